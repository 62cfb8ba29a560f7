#include "engine/CommandHelper.h"

#include "engine/RtmpCommandTransport.h"

#include "platform/time/Guard.h"
#include "shell/text/StringHelper.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

Q_LOGGING_CATEGORY(lcChannel, "sorvanti.engine.channel")

namespace {

const QString kConnectSuccess = QStringLiteral("NetConnection.Connect.Success");
const QString kConnectClosed = QStringLiteral("NetConnection.Connect.Closed");
const QString kKoushiPrefix = QStringLiteral("@Koushi");
const QString kJoinPrefix = QStringLiteral("@Join");
const QString kCanvasPrefix = QStringLiteral("@Canvas");
const QString kLogStartPos = QStringLiteral("LOGSTPOS");
const QString kStartWbNo = QStringLiteral("STARTWBNO");
const QString kStudents = QStringLiteral("STUDENTS");

// A whole number in a slot, whether it travelled as an integer, a double or a text.
std::optional<qint64> wholeNumber(const QVariant& value)
{
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (ok)
        return n;
    const double d = value.toDouble(&ok);
    if (ok && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
        return qint64(d);
    return std::nullopt;
}

// The serial of a slot named prefix + decimal digits.
std::optional<qint64> serialOf(const QString& name, const QString& prefix)
{
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return std::nullopt;
    const QStringView digits = QStringView(name).mid(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 serial = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(serial) : std::nullopt;
}

bool hasValue(const QVariantMap& data, const QString& slot)
{
    const auto it = data.constFind(slot);
    return it != data.constEnd() && it.value().isValid() && !it.value().isNull();
}

bool holdsAfterFirst(const QString& text, const QString& word)
{
    return text.indexOf(word, 1) >= 0;
}

bool isHeldVideoCommand(const QString& text)
{
    static const QString words[] = {QStringLiteral("#playondemand"), QStringLiteral("#pauseondemand"),
                                    QStringLiteral("#seekondemand"), QStringLiteral("#resumeondemand")};
    return std::any_of(std::begin(words), std::end(words), [&](const QString& w) { return holdsAfterFirst(text, w); });
}

} // namespace

CommandHelper::CommandHelper(const Params& params, ICommandTransport::Factory transports, QObject* parent)
    : QObject(parent)
    , m_serverUrl(params.serverUrl)
    , m_sharedObjectName(params.sharedObjectName)
    , m_sendRecipients(params.ownSlot)
    , m_receive(params.receive)
    , m_board(params.board)
    , m_afterInit(params.afterInit)
    , m_join(params.join)
{
    if (m_serverUrl.isEmpty())
        return;
    m_transport = transports ? transports() : RtmpCommandTransport::factory()();
    if (!m_transport)
        return;
    ICommandTransport::Listener listener;
    listener.connectionStatus = [this](const QString& code) { onConnectionStatus(code); };
    listener.sharedObjectStatus = [this](const QString& code) { onSharedObjectStatus(code); };
    listener.sync = [this](const QVariantList& changes) { onSync(changes); };
    m_transport->setListener(std::move(listener));
    connectNow();
}

CommandHelper::~CommandHelper()
{
    disConnected();
}

ICommandChannel::Factory CommandHelper::factory(ICommandTransport::Factory transports)
{
    return [transports](const Params& params) -> std::unique_ptr<ICommandChannel> {
        return std::make_unique<CommandHelper>(params, transports);
    };
}

void CommandHelper::connectNow()
{
    if (!m_transport)
        return;
    m_open = true;
    m_transport->connect(m_serverUrl);
}

void CommandHelper::reConnect()
{
    disConnected();
    if (!m_serverUrl.isEmpty())
        connectNow();
}

void CommandHelper::disConnected()
{
    ++m_generation;
    m_open = false;
    m_sending = false;
    m_resumeOnSync = false;
    for (const platform::TimerId id : std::as_const(m_retryTimers))
        platform::Time::scheduler().cancel(id);
    m_retryTimers.clear();
    m_connectionRetry = 0;
    m_sharedObjectRetry = 0;
    if (m_transport)
        m_transport->close();
    ++m_studentsRevision;
}

platform::TimerId CommandHelper::startRetry(qint64 delayMs, std::function<void()> action)
{
    auto id = std::make_shared<platform::TimerId>(0);
    *id = platform::Time::scheduler().startOnce(
        delayMs,
        [this, id, action = std::move(action)] {
            m_retryTimers.removeOne(*id);
            action();
        },
        this);
    m_retryTimers.append(*id);
    return *id;
}

void CommandHelper::onConnectionStatus(const QString& code)
{
    if (!m_open)
        return;
    if (code == kConnectSuccess) {
        m_initMode = true;
        m_newView = true;
        m_transport->openSharedObject(m_sharedObjectName);
        ++m_studentsRevision;
        m_sending = true;
        return;
    }
    // A close that follows a failure already has its retry; any other close while the
    // channel is open (also after a shared-object failure turned sending off) is a drop.
    if (m_connectionRetry != 0)
        return;
    if (code != kConnectClosed)
        m_sending = false;
    qCInfo(lcChannel) << "connection status" << code << "- connecting again in" << ConnectionRetryMs << "ms";
    m_connectionRetry = startRetry(ConnectionRetryMs, [this] {
        m_connectionRetry = 0;
        reConnect();
    });
}

void CommandHelper::onSharedObjectStatus(const QString& code)
{
    if (!m_open || code == kConnectSuccess || code == kConnectClosed)
        return;
    m_sending = false;
    if (m_sharedObjectRetry != 0)
        return;
    qCInfo(lcChannel) << "shared object status" << code << "- using it again in" << SharedObjectRetryMs << "ms";
    m_sharedObjectRetry = startRetry(SharedObjectRetryMs, [this] {
        m_sharedObjectRetry = 0;
        m_resumeOnSync = true;
        m_newView = true;
        m_transport->reconnectSharedObject();
        ++m_studentsRevision;
    });
}

bool CommandHelper::canWrite() const
{
    return m_sending && m_transport && m_transport->isSynchronised();
}

void CommandHelper::cmdSend(const QString& text)
{
    if (!m_transport)
        return;
    m_queue.append({m_sendRecipients, text});
    flushWrites();
}

int CommandHelper::queuedCount() const
{
    return int(std::count_if(m_queue.cbegin(), m_queue.cend(), [](const Write& w) { return !w.written; }));
}

int CommandHelper::unconfirmedCount() const
{
    return int(m_queue.size()) - queuedCount();
}

void CommandHelper::flushWrites()
{
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        Write& w = m_queue[i];
        if (w.written)
            continue;
        // A text that had to wait is one of a burst: it replaces the text before it only
        // once the server has answered that one, so that the other clients have read it.
        const bool waits = !canWrite() || std::any_of(m_queue.cbegin(), m_queue.cbegin() + i, [&](const Write& e) {
            return e.written && e.slot == w.slot && (e.held || w.held);
        });
        if (waits) {
            // Everything behind it waits too: the lecturer reads them in the order sent.
            for (qsizetype j = i; j < m_queue.size(); ++j)
                m_queue[j].held = true;
            return;
        }
        // Texts that waited for this slot and that the dispatcher can join go out as one,
        // past other slots' texts: a client that comes back after them finds them all.
        for (qsizetype j = i + 1; m_join && j < m_queue.size();) {
            if (m_queue[j].slot != w.slot) {
                ++j;
                continue;
            }
            const QString joined = m_join(w.text, m_queue[j].text);
            if (joined.isEmpty())
                break;
            w.text = joined;
            m_queue.removeAt(j);
        }
        w.written = true;
        // A copy: the transport must not see the entry change under it.
        const QString slot = w.slot;
        const QString text = w.text;
        m_transport->write(slot, text);
    }
}

// The server's answer to a change request confirms the oldest written text of that slot.
void CommandHelper::confirmWrites(const QVariantList& changes)
{
    for (const QVariant& item : changes) {
        const QVariantMap change = item.toMap();
        const QString code = change.value(QStringLiteral("code")).toString();
        if (code != QLatin1String("success") && code != QLatin1String("reject"))
            continue;
        const QString name = change.value(QStringLiteral("name")).toString();
        const auto it = std::find_if(m_queue.begin(), m_queue.end(),
                                     [&](const Write& w) { return w.written && w.slot == name; });
        if (it != m_queue.end())
            m_queue.erase(it);
    }
}

// Written texts whose answer was lost with the old view: per slot, the last one that the
// slot holds in the new view arrived, and so did those written before it; the others
// were lost on the way and are written again, in their places.
void CommandHelper::settleWrites(const QVariantMap& data)
{
    QHash<QString, qsizetype> arrivedUpTo;
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        const Write& w = m_queue[i];
        const auto held = data.constFind(w.slot);
        if (w.written && held != data.constEnd() && held.value().toString() == w.text)
            arrivedUpTo.insert(w.slot, i);
    }
    QList<Write> kept;
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        Write w = m_queue[i];
        if (w.written && i <= arrivedUpTo.value(w.slot, -1))
            continue;
        w.written = false;
        w.held = true;
        kept.append(w);
    }
    m_queue = kept;
}

void CommandHelper::onSync(const QVariantList& changes)
{
    if (!m_open || !m_transport || !m_transport->hasSharedObject())
        return;
    if (m_resumeOnSync && m_transport->isSynchronised()) {
        m_resumeOnSync = false;
        m_sending = true;
    }
    for (const QVariant& item : changes) {
        const QVariantMap change = item.toMap();
        if (change.value(QStringLiteral("name")).toString() == kStudents
            || change.value(QStringLiteral("code")).toString() == QLatin1String("clear")) {
            ++m_studentsRevision;
            break;
        }
    }
    const QVariantMap data = m_transport->data();
    if (m_newView && m_transport->isSynchronised()) {
        m_newView = false;
        settleWrites(data);
    } else {
        confirmWrites(changes);
    }
    if (data.isEmpty()) {
        flushWrites();
        return;
    }

    const QPointer<CommandHelper> self(this);
    const quint64 generation = m_generation;
    // A callback may close the channel or destroy it; the rest of the event is then left.
    const auto stillHere = [&] { return self && m_generation == generation; };
    const auto deliver = [&](const QString& text, SlotKind kind) {
        // A copy: the callback may destroy this channel, and with it m_receive.
        const ReceiveCallback receive = m_receive;
        if (receive)
            receive(text, kind);
        return stillHere();
    };

    qint64 startSerial = 0;
    if (m_initMode && hasValue(data, kLogStartPos))
        startSerial = wholeNumber(data.value(kLogStartPos)).value_or(0);

    if (m_initMode && m_board && hasValue(data, kStartWbNo)) {
        if (const auto boardNo = wholeNumber(data.value(kStartWbNo))) {
            const BoardCallback board = std::exchange(m_board, {});
            board(int(std::clamp<qint64>(*boardNo, INT_MIN, INT_MAX)));
            if (!stillHere())
                return;
        }
    }

    QList<std::pair<qint64, QString>> serials;
    // A slot changed twice in one server message is listed twice but holds one value:
    // its text is handled once, so no lecturer command runs twice.
    QSet<QString> seen;
    for (const QVariant& item : changes) {
        const QVariantMap change = item.toMap();
        const QString code = change.value(QStringLiteral("code")).toString();
        const QString name = change.value(QStringLiteral("name")).toString();
        if ((code != QLatin1String("success") && code != QLatin1String("change")) || !hasValue(data, name))
            continue;
        if (seen.contains(name))
            continue;
        seen.insert(name);
        if (const auto serial = serialOf(name, kKoushiPrefix)) {
            if (*serial >= startSerial && *serial >= m_nextSerial)
                serials.append({*serial, name});
            continue;
        }
        if (serialOf(name, kJoinPrefix) || !name.startsWith(kCanvasPrefix))
            continue;
        const QString text = StringHelper::removeNewLineStr(data.value(name).toString());
        if (m_checker.isDuplicatedCommand(text))
            continue;
        if (!deliver(text, SlotKind::Canvas))
            return;
    }

    std::stable_sort(serials.begin(), serials.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList held;
    for (const auto& [serial, name] : std::as_const(serials)) {
        const QString text = StringHelper::removeNewLineStr(data.value(name).toString());
        m_nextSerial = std::max(m_nextSerial, serial + 1);
        if (isHeldVideoCommand(text)) {
            held.append(text);
        } else if (holdsAfterFirst(text, QStringLiteral("#stopondemand"))) {
            held.clear();
            held.append(text);
        } else if (!deliver(text, SlotKind::Koushi)) {
            return;
        }
    }
    for (const QString& text : std::as_const(held)) {
        if (!deliver(text, SlotKind::Koushi))
            return;
    }

    if (m_initMode && m_afterInit) {
        const AfterInitCallback afterInit = m_afterInit;
        afterInit();
        if (!stillHere())
            return;
    }
    m_initMode = false;
    flushWrites();
}

QStringList CommandHelper::getStudentsWithoutUpdate() const
{
    if (!m_transport || !m_transport->hasSharedObject())
        return {};
    const QVariantMap data = m_transport->data();
    if (!hasValue(data, kStudents))
        return {};
    return data.value(kStudents).toStringList();
}

void CommandHelper::setStudents()
{
    if (!m_transport || !m_transport->hasSharedObject())
        return;
    QStringList students = getStudentsWithoutUpdate();
    bool appended = false;
    const QVariantMap data = m_transport->data();
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        if (!it.key().startsWith(kCanvasPrefix))
            continue;
        QString id = it.key().mid(kCanvasPrefix.size());
        if (id.startsWith(u'_'))
            id.remove(0, 1);
        if (id.isEmpty() || students.contains(id))
            continue;
        students.append(id);
        appended = true;
    }
    if (!appended)
        return;
    QVariantList list;
    for (const QString& id : std::as_const(students))
        list.append(id);
    m_transport->write(kStudents, list);
}

QStringList CommandHelper::getStudents()
{
    setStudents();
    return getStudentsWithoutUpdate();
}
