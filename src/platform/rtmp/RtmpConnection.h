#pragma once

// One client connection to an RTMP server over TCP: handshake, chunk stream and the
// protocol control that needs no caller (acknowledgements, window size, peer bandwidth,
// ping answers). Everything else is handed on as messageReceived.
//
//   RtmpConnection c;
//   QObject::connect(&c, &RtmpConnection::opened, ...);        // handshake done
//   QObject::connect(&c, &RtmpConnection::messageReceived, ...);
//   QObject::connect(&c, &RtmpConnection::failed, ...);        // never opened
//   QObject::connect(&c, &RtmpConnection::closed, ...);        // dropped after opening
//   c.open("127.0.0.1", 1935);  c.send(message);  c.close();   // close() signals nothing
// A handler may close or delete the connection from inside any of these signals.

#include "platform/rtmp/ChunkStream.h"
#include "platform/rtmp/Handshake.h"
#include "platform/time/Scheduler.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QTcpSocket;

namespace platform::rtmp {

class RtmpConnection : public QObject
{
    Q_OBJECT
public:
    explicit RtmpConnection(QObject* parent = nullptr);
    ~RtmpConnection() override;

    // Connects and runs the handshake. Gives up with failed() after timeoutMs.
    void open(const QString& host, quint16 port, qint64 timeoutMs = 30000);
    // Drops the socket at once; no signal follows.
    void close();
    bool isOpen() const { return m_state == State::Open; }

    // Sends a message; dropped unless open. Throws EncodeError on a message the chunk
    // stream cannot carry.
    void send(const Message& message);
    void sendUserControl(quint16 event, const QByteArray& data);
    // Announces a new chunk size for what this side sends.
    void setOutChunkSize(quint32 size);

    quint64 bytesReceived() const { return m_reader.bytesReceived(); }

signals:
    void opened();
    void messageReceived(const platform::rtmp::Message& message);
    void failed(const QString& error);
    void closed(const QString& reason);

private:
    enum class State { Idle, Connecting, Handshaking, Open };

    void onConnected();
    void onReadyRead();
    void onSocketGone(const QString& reason);
    // Returns false when the connection was closed or deleted while handling.
    bool handle(const Message& message);
    void acknowledge();
    void end(const QString& reason);

    State m_state = State::Idle;
    QTcpSocket* m_socket = nullptr;
    std::unique_ptr<Handshake> m_handshake;
    ChunkReader m_reader;
    ChunkWriter m_writer;
    quint32 m_windowAckSize = 0; // 0: the peer asked for no acknowledgements
    quint64 m_lastAck = 0;
    quint32 m_peerBandwidth = 0;
    TimerId m_timeout = 0;
};

} // namespace platform::rtmp
