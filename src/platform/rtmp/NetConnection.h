#pragma once

// The client's connection to a media server application, Flash style:
//   auto* nc = new NetConnection(owner);
//   QObject::connect(nc, &NetConnection::netStatus, ..., [](const QVariantMap& info) {
//       info["code"]: "NetConnection.Connect.Success" | ".Failed" | ".Rejected" | ".Closed"
//   });
//   nc->connect("rtmp://host:1935/app/instance");
//   nc->call("someMethod", {onResult, onStatus}, {arg1, arg2});
//   nc->close();
// A server that does not answer "connect" within the connect timeout (30 s, handshake
// included) gives ".Failed". connect() with an empty URL connects to no server: Success
// follows, and streams and shared objects made on it do nothing. Status events come
// asynchronously, never from inside connect(), close() or call().

#include "platform/rtmp/Amf.h"
#include "platform/rtmp/ChunkStream.h"
#include "platform/time/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace platform::rtmp {

class NetStream;
class RtmpConnection;
class SharedObject;

class NetConnection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(QString uri READ uri NOTIFY connectedChanged)

public:
    // Handlers of a call's answer: result gets the values after the command object of a
    // "_result", status those of an "_error" (usually one info map).
    struct Responder
    {
        std::function<void(const QVariantList&)> result;
        std::function<void(const QVariantList&)> status;
    };

    explicit NetConnection(QObject* parent = nullptr);
    ~NetConnection() override;

    // Closes any current connection first. The extra arguments follow the connect
    // command object.
    void connect(const QString& url, const QVariantList& arguments = {});
    void close();
    // Calls a method of the server application; without a connection nothing is sent
    // and the responder's status gets "NetConnection.Call.Failed".
    void call(const QString& command, Responder responder = {}, const QVariantList& arguments = {});

    bool connected() const { return m_state == State::Connected; }
    // The URL given to the last connect(); empty for a connection to no server.
    QString uri() const { return m_uri; }
    // True when connected to a real server (not the empty URL).
    bool hasServer() const { return m_transport != nullptr; }

    ObjectEncoding objectEncoding() const { return m_objectEncoding; }
    void setObjectEncoding(ObjectEncoding encoding) { m_objectEncoding = encoding; }
    // The whole connect, from connect() to the server's answer, fails after this long.
    void setConnectTimeoutMs(qint64 ms) { m_connectTimeoutMs = ms; }

    // The "app" and "tcUrl" fields for a URL; false for a URL that is not rtmp://host/app.
    static bool splitUrl(const QString& url, QString* host, quint16* port, QString* app);

signals:
    void netStatus(const QVariantMap& info);
    void connectedChanged();

private:
    friend class NetStream;
    friend class SharedObject;

    enum class State { Idle, Connecting, Connected };

    void onOpened();
    void onMessage(const Message& message);
    void onTransportGone(bool wasOpen);
    void handleCommand(const Message& message);
    void handleConnectAnswer(bool accepted, const QVariantList& args);
    void handleSharedObject(const Message& message);
    void handleUserControl(const Message& message);
    void routeToStream(const Message& message);
    // Ends the connection; the status (empty: none) is delivered asynchronously.
    void finish(const QString& code, const QString& level, const QVariantMap& extra = {});
    void postStatus(const QVariantMap& info);
    void dropTransport();
    void stopConnectTimer();

    // Used by NetStream and SharedObject.
    void sendCommand(quint32 streamId, quint32 csid, const QString& name, double transactionId,
                     const QVariantList& args);
    double callOnStream(const QString& command, Responder responder, const QVariantList& args);
    void sendMessage(const Message& message);
    void attachStream(quint32 streamId, NetStream* stream);
    void detachStream(quint32 streamId, NetStream* stream);
    void attachSharedObject(SharedObject* object);
    void detachSharedObject(SharedObject* object);

    State m_state = State::Idle;
    RtmpConnection* m_transport = nullptr;
    QString m_uri;
    ObjectEncoding m_objectEncoding = ObjectEncoding::Amf3;
    qint64 m_connectTimeoutMs = 30000;
    TimerId m_connectTimer = 0;
    QVariantList m_connectArguments;
    QString m_app;
    double m_nextTransaction = 2; // 1 is the connect command
    QHash<double, Responder> m_pending;
    QHash<quint32, QPointer<NetStream>> m_streams;
    QList<QPointer<SharedObject>> m_sharedObjects;
    quint64 m_generation = 0; // statuses of an older connection are not delivered
};

// Status record helper: {"code": code, "level": level} plus extra fields.
QVariantMap statusInfo(const QString& code, const QString& level, const QVariantMap& extra = {});

} // namespace platform::rtmp
