#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace platform {

// The invoke event of the app: its launch arguments, and those of every later launch.
// The first launch of a user's session listens on a local socket; a later launch hands
// its arguments ("mplq://..." URL or nothing) to that one and should exit. The running
// app receives one invoke per launch, in arrival order, delivered to the handler on the
// UI thread inside guarded(); invokes that arrive before a handler is set wait for it.
class InvokeChannel : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process listens and receives the invokes
        Secondary, // another instance took the arguments: this process should exit
        Failed,    // neither listening nor handing over worked; run on alone
    };
    Q_ENUM(Role)

    // Per-user channel name of the app: a socket in $XDG_RUNTIME_DIR when that folder
    // exists, else a name in the temporary folder.
    static QString defaultServerName();

    explicit InvokeChannel(QString serverName = defaultServerName(), QObject* parent = nullptr);
    ~InvokeChannel() override;

    // arguments are the launch arguments without the program name. As Primary (or
    // Failed) they become this process's first invoke.
    Role start(const QStringList& arguments, int handoverTimeoutMs = 3000);
    Role role() const { return m_role; }

    // One handler for the whole run; a later call replaces it. Invokes that waited are
    // delivered after the call returns, in order.
    void setHandler(std::function<void(const QStringList&)> handler);
    int pendingCount() const { return int(m_pending.size()); }

    // Largest accepted hand-over frame; bigger ones drop the connection.
    static constexpr qint64 kMaxFrameBytes = 64 * 1024;

private:
    void receive(const QStringList& arguments);
    void scheduleDelivery();
    void deliver();
    void onNewConnection();
    void readFrom(QLocalSocket* socket);
    bool handOver(const QStringList& arguments, int timeoutMs);

    QString m_serverName;
    QLocalServer* m_server = nullptr;
    Role m_role = Role::Failed;
    std::function<void(const QStringList&)> m_handler;
    QList<QStringList> m_pending;
    bool m_deliveryQueued = false;
};

} // namespace platform
