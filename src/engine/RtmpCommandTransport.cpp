#include "engine/RtmpCommandTransport.h"

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/SharedObject.h"
#include "platform/time/Guard.h"

using platform::rtmp::NetConnection;
using platform::rtmp::ObjectEncoding;
using platform::rtmp::SharedObject;

RtmpCommandTransport::RtmpCommandTransport(QObject* parent) : QObject(parent) {}

RtmpCommandTransport::~RtmpCommandTransport()
{
    close();
}

ICommandTransport::Factory RtmpCommandTransport::factory()
{
    return [] { return std::make_unique<RtmpCommandTransport>(); };
}

void RtmpCommandTransport::setListener(Listener listener)
{
    m_listener = std::move(listener);
}

void RtmpCommandTransport::connect(const QString& url)
{
    close();
    auto* connection = new NetConnection(this);
    connection->setObjectEncoding(ObjectEncoding::Amf3);
    m_connection = connection;
    QObject::connect(connection, &NetConnection::netStatus, this, [this](const QVariantMap& info) {
        platform::guarded([&] {
            // A copy: the listener may close or destroy this transport while it runs.
            const auto fn = m_listener.connectionStatus;
            if (fn)
                fn(info.value(QStringLiteral("code")).toString());
        });
    });
    connection->connect(url);
}

void RtmpCommandTransport::openSharedObject(const QString& name)
{
    closeSharedObject();
    if (!m_connection)
        return;
    SharedObject* so = SharedObject::getRemote(name, m_connection->uri(), false, this);
    m_sharedObject = so;
    QObject::connect(so, &SharedObject::sync, this, [this](const QVariantList& changes) {
        platform::guarded([&] {
            const auto fn = m_listener.sync;
            if (fn)
                fn(changes);
        });
    });
    QObject::connect(so, &SharedObject::netStatus, this, [this](const QVariantMap& info) {
        platform::guarded([&] {
            const auto fn = m_listener.sharedObjectStatus;
            if (fn)
                fn(info.value(QStringLiteral("code")).toString());
        });
    });
    so->connect(m_connection);
}

void RtmpCommandTransport::reconnectSharedObject()
{
    if (!m_sharedObject || !m_connection)
        return;
    // Release first, so that the server answers the new use with its whole view again.
    m_sharedObject->close();
    m_sharedObject->connect(m_connection);
}

void RtmpCommandTransport::closeSharedObject()
{
    if (!m_sharedObject)
        return;
    SharedObject* so = m_sharedObject;
    m_sharedObject = nullptr;
    // Events may be on their way up from this very object: cut them off now and delete it
    // later, also when this transport goes first.
    QObject::disconnect(so, nullptr, this, nullptr);
    so->close();
    so->setParent(nullptr);
    so->deleteLater();
}

void RtmpCommandTransport::close()
{
    closeSharedObject();
    if (!m_connection)
        return;
    NetConnection* connection = m_connection;
    m_connection = nullptr;
    QObject::disconnect(connection, nullptr, this, nullptr);
    connection->close();
    connection->setParent(nullptr);
    connection->deleteLater();
}

bool RtmpCommandTransport::hasSharedObject() const
{
    return m_sharedObject != nullptr;
}

bool RtmpCommandTransport::isSynchronised() const
{
    return m_sharedObject && m_sharedObject->isConnected();
}

QVariantMap RtmpCommandTransport::data() const
{
    return m_sharedObject ? m_sharedObject->data() : QVariantMap();
}

void RtmpCommandTransport::write(const QString& slot, const QVariant& value)
{
    if (!m_sharedObject)
        return;
    // setProperty skips a value equal to the local one and setDirty sends the local one,
    // so one of the two always makes exactly one request.
    const QVariantMap current = m_sharedObject->data();
    const auto it = current.constFind(slot);
    if (it != current.constEnd() && it.value() == value)
        m_sharedObject->setDirty(slot);
    else
        m_sharedObject->setProperty(slot, value);
}
