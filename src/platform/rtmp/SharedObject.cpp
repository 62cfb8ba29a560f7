#include "platform/rtmp/SharedObject.h"

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/RtmpConstants.h"
#include "platform/rtmp/SharedObjectMessage.h"

#include <utility>

namespace platform::rtmp {

namespace {

QVariantMap change(const QString& code, const QString& name = {})
{
    QVariantMap item{{QStringLiteral("code"), code}};
    if (!name.isNull())
        item.insert(QStringLiteral("name"), name);
    return item;
}

// Values compare by content; QVariant's == treats 1 and 1.0 alike, which is what a
// change request should.
bool same(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (a.typeId() == QMetaType::Nullptr || b.typeId() == QMetaType::Nullptr)
        return a.typeId() == b.typeId();
    return a == b;
}

} // namespace

SharedObject::SharedObject(const QString& name, const QString& uri, bool persistent, QObject* parent)
    : QObject(parent), m_name(name), m_uri(uri), m_persistent(persistent)
{
}

SharedObject::~SharedObject()
{
    close();
}

SharedObject* SharedObject::getRemote(const QString& name, const QString& uri, bool persistent, QObject* parent)
{
    return new SharedObject(name, uri, persistent, parent);
}

void SharedObject::connect(NetConnection* connection)
{
    if (m_connection && m_connection != connection)
        close();
    m_connection = connection;
    if (!connection)
        return;
    connection->attachSharedObject(this);
    if (connection->connected() && connection->hasServer())
        sendUse();
}

void SharedObject::close()
{
    if (m_connection) {
        if (m_useSent && m_connection->connected())
            sendEvents({SoEvent::of(SoEventType::Release)});
        m_connection->detachSharedObject(this);
    }
    m_connection = nullptr;
    m_synchronised = false;
    m_useSent = false;
    m_pending.clear();
}

void SharedObject::connectionOpened()
{
    if (m_connection && !m_useSent)
        sendUse();
}

void SharedObject::connectionClosed()
{
    m_synchronised = false;
    m_useSent = false;
    m_pending.clear();
}

void SharedObject::sendUse()
{
    m_useSent = true;
    sendEvents({SoEvent::of(SoEventType::Use)});
}

void SharedObject::sendEvents(const QList<SoEvent>& events)
{
    if (!m_connection || !m_connection->hasServer())
        return;
    SharedObjectMessage message;
    message.name = m_name;
    message.version = m_version;
    message.flags = m_persistent ? SharedObjectMessage::kPersistentFlag : 0;
    message.events = events;
    const ObjectEncoding encoding = m_connection->objectEncoding();
    Message m;
    m.csid = kCsidCommand;
    m.type = SharedObjectMessage::typeId(encoding);
    m.payload = message.encode(encoding);
    m_connection->sendMessage(m);
}

void SharedObject::hold(const QString& name, const QVariant& value, bool force)
{
    for (qsizetype i = 0; i < m_held.size(); ++i) {
        if (m_held[i].name == name) {
            force = force || (m_held[i].force && value.isValid());
            m_held.removeAt(i);
            break;
        }
    }
    m_held.append({name, value, force});
}

bool SharedObject::sendHeld()
{
    const QList<Held> held = std::exchange(m_held, {});
    bool touched = false;
    for (const Held& h : held) {
        const auto it = m_data.constFind(h.name);
        if (!h.value.isValid()) {
            if (it == m_data.constEnd())
                continue;
            m_data.remove(h.name);
            touched = true;
            sendEvents({SoEvent::named(SoEventType::RequestRemove, h.name)});
            continue;
        }
        if (!h.force && it != m_data.constEnd() && same(it.value(), h.value))
            continue;
        m_data.insert(h.name, h.value);
        touched = true;
        requestChange(h.name);
    }
    return touched;
}

void SharedObject::setProperty(const QString& name, const QVariant& value)
{
    if (!m_synchronised) {
        const bool changed = value.isValid() ? !(m_data.contains(name) && same(m_data.value(name), value))
                                             : m_data.contains(name);
        hold(name, value, false);
        if (value.isValid())
            m_data.insert(name, value);
        else
            m_data.remove(name);
        if (changed)
            emit dataChanged();
        return;
    }
    const auto it = m_data.constFind(name);
    if (!value.isValid()) {
        if (it == m_data.constEnd())
            return;
        m_data.remove(name);
        emit dataChanged();
        if (m_synchronised)
            sendEvents({SoEvent::named(SoEventType::RequestRemove, name)});
        return;
    }
    if (it != m_data.constEnd() && same(it.value(), value))
        return;
    m_data.insert(name, value);
    emit dataChanged();
    requestChange(name);
}

void SharedObject::setDirty(const QString& name)
{
    if (!m_data.contains(name))
        return;
    if (m_synchronised)
        requestChange(name);
    else
        hold(name, m_data.value(name), true);
}

void SharedObject::requestChange(const QString& name)
{
    if (!m_synchronised)
        return;
    m_pending.insert(name);
    sendEvents({SoEvent::change(SoEventType::RequestChange, name, m_data.value(name))});
}

void SharedObject::send(const QString& handler, const QVariantList& args)
{
    if (!m_synchronised)
        return;
    SoEvent event = SoEvent::of(SoEventType::SendMessage);
    event.values = QVariantList{handler} + args;
    sendEvents({event});
}

void SharedObject::handleMessage(const SharedObjectMessage& incoming)
{
    QPointer<SharedObject> self(this);
    m_version = incoming.version;
    QVariantList changes;
    bool dataTouched = false;
    QList<QVariantMap> statuses;
    QList<QVariantList> messages;
    bool freshView = false;
    for (const SoEvent& e : incoming.events) {
        switch (e.type) {
        case SoEventType::UseSuccess:
            // A fresh view of the object: the server lists what it holds next.
            m_synchronised = true;
            freshView = true;
            m_data.clear();
            m_pending.clear();
            dataTouched = true;
            changes << change(QStringLiteral("clear"));
            break;
        case SoEventType::Clear:
            m_data.clear();
            dataTouched = true;
            if (changes.isEmpty() || changes.last().toMap().value(QStringLiteral("code")) != QLatin1String("clear"))
                changes << change(QStringLiteral("clear"));
            break;
        case SoEventType::Change:
            for (const SoProperty& p : e.properties) {
                m_data.insert(p.name, p.value);
                dataTouched = true;
                // The server's value for a slot this client asked to change overrides it.
                changes << change(m_pending.remove(p.name) ? QStringLiteral("reject") : QStringLiteral("change"),
                                  p.name);
            }
            break;
        case SoEventType::Success:
            for (const QString& name : e.names) {
                m_pending.remove(name);
                changes << change(QStringLiteral("success"), name);
            }
            break;
        case SoEventType::Remove:
            for (const QString& name : e.names) {
                m_data.remove(name);
                dataTouched = true;
                changes << change(QStringLiteral("delete"), name);
            }
            break;
        case SoEventType::Status:
            statuses << statusInfo(e.code, e.level.isEmpty() ? QStringLiteral("status") : e.level);
            break;
        case SoEventType::SendMessage:
            messages << e.values;
            break;
        default:
            break;
        }
    }
    // The server lists what it holds in the message of its use success; what was set
    // meanwhile goes out now, over that view.
    if (freshView && m_synchronised && sendHeld())
        dataTouched = true;
    if (dataTouched) {
        emit dataChanged();
        if (!self)
            return;
    }
    if (!changes.isEmpty()) {
        emit sync(changes);
        if (!self)
            return;
    }
    for (const QVariantMap& info : std::as_const(statuses)) {
        emit netStatus(info);
        if (!self)
            return;
    }
    for (const QVariantList& values : std::as_const(messages)) {
        if (values.isEmpty())
            continue;
        emit message(values.first().toString(), values.mid(1));
        if (!self)
            return;
    }
}

} // namespace platform::rtmp
