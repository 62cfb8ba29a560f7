#pragma once

// The sample media server's RTMP side on loopback: handshake, chunk stream, protocol
// control, the connect and createStream commands, and remote shared objects (SoServer).
// It plays no streams; video comes from nginx-rtmp in the tests that need it.
// Everything runs on the thread that created it.

#include "SoServer.h"

#include "platform/rtmp/ChunkStream.h"
#include "platform/rtmp/Handshake.h"

#include <QObject>
#include <QTcpServer>

#include <memory>

class QTcpSocket;

class RtmpServerSession : public QObject, public SoClient
{
    Q_OBJECT

public:
    RtmpServerSession(QTcpSocket* socket, SoServer& sharedObjects, QObject* parent = nullptr);
    ~RtmpServerSession() override;

    void sendSharedObject(const platform::rtmp::SharedObjectMessage& message) override;

signals:
    void finished();

private:
    void onReadyRead();
    void onMessage(const platform::rtmp::Message& message);
    void handleCommand(const platform::rtmp::Message& message);
    void sendMessage(quint32 csid, quint8 type, const QByteArray& payload);
    QList<platform::rtmp::SharedObjectMessage> splitToFit(const platform::rtmp::SharedObjectMessage& message) const;
    void close(const QString& reason);

    QTcpSocket* m_socket = nullptr;
    SoServer& m_sharedObjects;
    platform::rtmp::Handshake m_handshake{platform::rtmp::Handshake::Role::Server};
    platform::rtmp::ChunkReader m_reader;
    platform::rtmp::ChunkWriter m_writer;
    bool m_connected = false;
    bool m_closed = false;
    platform::rtmp::ObjectEncoding m_encoding = platform::rtmp::ObjectEncoding::Amf0;
    quint32 m_peerWindow = 0;
    quint64 m_ackedBytes = 0;
};

class RtmpServer : public QObject
{
    Q_OBJECT

public:
    explicit RtmpServer(QObject* parent = nullptr);
    ~RtmpServer() override;

    // Binds 127.0.0.1:port (0 picks a free port).
    bool listen(quint16 port);
    quint16 port() const { return m_port; }
    SoServer& sharedObjects() { return m_sharedObjects; }

    // A crash and a restart: every connection is cut at once and nothing is accepted for
    // downMs; then the server listens on the same port again. The shared objects keep
    // their slots, as a server that stores them would.
    bool drop(qint64 downMs);

private:
    void onNewConnection();

    QTcpServer m_server;
    quint16 m_port = 0;
    SoServer m_sharedObjects;
};

// Starts the RTMP server and the control listener of its shared objects, printing
// "RTMP_PORT=<n>" and "SO_CONTROL_PORT=<n>". Null when a port cannot be bound.
class RtmpServices;
// Port 0 picks one outside the ephemeral range (see LoopbackPort.h); boundPort tells which.
std::shared_ptr<RtmpServices> startRtmpServices(quint16 rtmpPort, quint16* boundPort = nullptr);
