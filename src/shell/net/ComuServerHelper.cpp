/*
 * Owns a NetConnection and listens to its status signal from construction until clear; the handler
 * itself does nothing.
 */
#include "shell/net/ComuServerHelper.h"

#include "platform/rtmp/NetConnection.h"

const QString ComuServerHelper::USED_LOCAL_TIME = QStringLiteral("local");

// The connection is a child of this object, so Qt deletes it along with the helper.
ComuServerHelper::ComuServerHelper(QObject* parent)
    : QObject(parent), m_connection(new platform::rtmp::NetConnection(this))
{
    connect(m_connection, &platform::rtmp::NetConnection::netStatus, this, &ComuServerHelper::netStatusHandler);
    m_listening = true;
}

ComuServerHelper::~ComuServerHelper() = default;

void ComuServerHelper::clear()
{
    // Ends the listening only; the connection object stays.
    disconnect(m_connection, &platform::rtmp::NetConnection::netStatus, this, &ComuServerHelper::netStatusHandler);
    m_listening = false;
}

void ComuServerHelper::netStatusHandler(const QVariantMap&)
{
    // The connection is never opened: there is no status to act on.
}
