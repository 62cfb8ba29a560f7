#include "engine/CommandControlHelper.h"

#include "shell/core/SystemParams.h"
#include "shell/start/UrlStartHolder.h"
#include "shell/start/UrlStartInfo.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDispatch, "sorvanti.engine.dispatch")

namespace {

const QString kDataList = QStringLiteral("#datalist");
const QString kCommand = QStringLiteral("#command");
const QString kData = QStringLiteral("#data");
const QString kMsg = QStringLiteral("#msg");
const QString kExecCommand = QStringLiteral("#execcommand");
const QString kKoushi = QStringLiteral("koushi");

QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

} // namespace

CommandControlHelper::CommandControlHelper(ILessonScreen* target, const QString& userId,
                                           const QString& slotPrefix, const QString& serverUrl,
                                           const QString& sharedObjectName, ReceiveCallback receive,
                                           BoardCallback board, AfterInitCallback afterInit,
                                           ICommandChannel::Factory channelFactory, QObject* parent)
    : QObject(parent)
    , m_target(target)
    , m_userId(userId)
    , m_ownSlot(slotPrefix + u'_' + userId)
    , m_serverUrl(serverUrl)
    , m_sharedObjectName(sharedObjectName)
    , m_receive(std::move(receive))
{
    const ICommandChannel::Factory factory = channelFactory ? channelFactory : ICommandChannel::defaultFactory();
    if (!factory) {
        qCWarning(lcDispatch) << "no command channel available; nothing is sent or received";
        return;
    }
    ICommandChannel::Params params;
    params.serverUrl = m_serverUrl;
    params.sharedObjectName = m_sharedObjectName;
    params.ownSlot = m_ownSlot;
    params.receive = [this](const QString& text, SlotKind kind) { this->receive(text, kind); };
    params.board = std::move(board);
    params.afterInit = std::move(afterInit);
    params.join = [this](const QString& earlier, const QString& later) { return joinQueued(earlier, later); };
    m_channel = factory(params);
}

QString CommandControlHelper::joinQueued(const QString&, const QString&) const
{
    return {};
}

CommandControlHelper::~CommandControlHelper()
{
    if (m_channel)
        m_channel->disConnected();
}

QString CommandControlHelper::userId() const
{
    // In a free-space lesson the student writes under its roster id once the roster is known.
    const auto start = UrlStartHolder::urlStartInfo();
    if (start && start->isFreeSpace()) {
        if (const auto own = SystemParams::UserInfo())
            return own->Id();
    }
    return m_userId;
}

void CommandControlHelper::reConnect()
{
    if (m_channel)
        m_channel->reConnect();
}

void CommandControlHelper::close()
{
    if (m_channel)
        m_channel->disConnected();
}

void CommandControlHelper::receive(const QString& text, SlotKind kind)
{
    if (m_receive)
        m_receive(text, kind);
}

QString CommandControlHelper::SendCommand(const QString& command, const QVariantMap& data)
{
    const QString text = runSender(senderName(command), data);
    if (!text.isEmpty() && m_channel)
        m_channel->cmdSend(text);
    return text;
}

QString CommandControlHelper::runSender(const QString& name, const QVariantMap& data)
{
    const auto it = m_senders.constFind(name);
    if (it == m_senders.constEnd())
        return QString();
    return it.value()(data);
}

bool CommandControlHelper::execCommand(const QVariantMap& record)
{
    m_cmdData = record;
    return doCommand();
}

bool CommandControlHelper::doCommand()
{
    const QString name = handlerName(m_cmdData);
    if (name.isEmpty())
        return false;
    const auto it = m_handlers.constFind(name);
    if (it == m_handlers.constEnd())
        return false;
    // The handler may replace the table's entries (or the record); run a copy.
    const Handler handler = it.value();
    return handler();
}

void CommandControlHelper::execMsgList(const QVariantList& messages)
{
    for (const QVariant& message : messages)
        execCommand(QVariantMap{{kDataList, message}});
}

QStringList CommandControlHelper::getStudents()
{
    if (!m_channel)
        return {};
    return userId() == kKoushi ? m_channel->getStudents() : m_channel->getStudentsWithoutUpdate();
}

quint64 CommandControlHelper::studentsRevision() const
{
    if (!m_channel || userId() == kKoushi)
        return 0;
    return m_channel->studentsRevision();
}

QString CommandControlHelper::createHeader(const QString& subject, int errorCode) const
{
    return QStringLiteral("#errorCode: ") + QString::number(errorCode) + QStringLiteral(", #recipients: [")
           + quoted(m_ownSlot) + QStringLiteral("], #senderID: ") + quoted(userId())
           + QStringLiteral(", #subject: ") + quoted(subject) + QStringLiteral(", ");
}

QString CommandControlHelper::createSendMessage(const QString& subject, const QString& body,
                                                int errorCode) const
{
    return u'[' + createHeader(subject, errorCode) + QStringLiteral("#content: [") + body
           + QStringLiteral("]]");
}

QString CommandControlHelper::createResponseMsgHeader(const QStringList& bodies)
{
    if (bodies.isEmpty())
        return QString();
    if (bodies.size() == 1)
        return bodies.first();
    return QStringLiteral("#command: #msgstack, #data: [") + bodies.join(QStringLiteral("], ["))
           + u']';
}

QString CommandControlHelper::createMessageBody(const QString& commandWord, const Fields& fields)
{
    QStringList pairs;
    pairs.reserve(fields.size());
    for (const auto& [name, value] : fields)
        pairs.append(u'#' + name + QStringLiteral(": ") + quoted(value));
    return QStringLiteral("#command: #") + commandWord + QStringLiteral(", #data: [")
           + pairs.join(QStringLiteral(", ")) + u']';
}

std::array<int, 3> CommandControlHelper::getColorRGB(const QVariant& color)
{
    quint32 rgb = 0;
    if (color.typeId() == QMetaType::QString) {
        const QString text = color.toString().trimmed();
        bool ok = false;
        const uint n = text.startsWith(u"0x", Qt::CaseInsensitive) ? text.mid(2).toUInt(&ok, 16)
                                                                    : text.toUInt(&ok, 10);
        rgb = ok ? n : 0;
    } else {
        bool ok = false;
        const qlonglong n = color.toLongLong(&ok);
        rgb = ok ? quint32(n) : 0;
    }
    return {int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)};
}

std::optional<QString> CommandControlHelper::parseSenderID(const QString& envelope)
{
    const QStringView t(envelope);
    for (qsizetype at = t.indexOf(u"#senderID"); at >= 0; at = t.indexOf(u"#senderID", at + 1)) {
        qsizetype j = at + 9;
        while (j < t.size() && t[j] == u' ')
            ++j;
        if (j >= t.size() || t[j] != u':')
            continue;
        ++j;
        while (j < t.size() && t[j] == u' ')
            ++j;
        if (j >= t.size() || t[j] != u'"')
            continue;
        const qsizetype close = t.indexOf(u'"', j + 1);
        if (close < 0)
            continue;
        return t.sliced(j + 1, close - j - 1).toString();
    }
    return std::nullopt;
}

QString CommandControlHelper::handlerName(const QVariantMap& record)
{
    const QVariantMap message = record.value(kDataList).toMap();
    QString name = message.value(kCommand).toString();
    if (name.compare(kExecCommand, Qt::CaseInsensitive) == 0)
        name = message.value(kData).toMap().value(kMsg).toString();
    name.remove(u'#');
    if (name.isEmpty())
        return QString();
    return QStringLiteral("do_") + name.toLower();
}

QString CommandControlHelper::senderName(const QString& command)
{
    QString name = command;
    name.remove(u'#');
    return QStringLiteral("send_") + name.toLower();
}
