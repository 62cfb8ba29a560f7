#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace platform::rtmp {
class NetConnection;
}

// The communication-server object that every menu and lesson screen creates and hands to
// its logic. It never connects; what is used of it is its time-mode constant and clear().
class ComuServerHelper : public QObject
{
    Q_OBJECT
public:
    // The login reply's time mode under which the device clock replaces the server clock.
    static const QString USED_LOCAL_TIME;

    explicit ComuServerHelper(QObject* parent = nullptr);
    ~ComuServerHelper() override;

    // Detaches the status listener; the screens call it when they are removed.
    void clear();
    bool listening() const { return m_listening; }

private:
    void netStatusHandler(const QVariantMap& info);

    platform::rtmp::NetConnection* m_connection = nullptr;
    bool m_listening = false;
};
