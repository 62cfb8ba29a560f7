/*
 * Plays the server end of an RTMP connection inside the test process, driven by the same event
 * loop as the client. Incoming bytes pass through the handshake and then the chunk reader; each
 * finished message is stored, answered by the default script and handed to onMessage, in that
 * order. The outgoing helpers build a Message and pass it to send(), which encodes it with the
 * connection's one chunk writer. Tests set the public switches before the client connects and
 * afterwards read back what was received.
 */
#pragma once

// A scripted RTMP server on loopback for client tests: one connection, server-side
// handshake and chunk stream, every received message kept. By default it accepts connect
// and answers createStream with stream id 1; tests send whatever else they need.

#include "platform/rtmp/Amf.h"
#include "platform/rtmp/ChunkStream.h"
#include "platform/rtmp/Handshake.h"
#include "platform/rtmp/RtmpCommand.h"
#include "platform/rtmp/RtmpConstants.h"
#include "platform/rtmp/SharedObjectMessage.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

// Not a QObject, so its signal connections use the server and the socket as context objects and
// end with them.
class FakeRtmpPeer
{
public:
    using Message = platform::rtmp::Message;

    FakeRtmpPeer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket* s = m_server.nextPendingConnection();
            // Counts each incoming connection, including those turned away just below.
            ++connections;
            // m_socket stays set after a client has gone, so without takeNewClients even a client
            // that reconnects after closing is refused.
            if (m_socket && !takeNewClients) {
                s->abort();
                return;
            }
            if (m_socket) {
                m_socket->abort();
                m_socket->deleteLater();
                // Handshake progress and chunk header history belong to a single connection. Kept
                // over, they would make the new client's first bytes be read as the middle of the
                // old conversation.
                m_handshake = platform::rtmp::Handshake{platform::rtmp::Handshake::Role::Server};
                m_reader = platform::rtmp::ChunkReader{};
                m_writer = platform::rtmp::ChunkWriter{};
            }
            m_socket = s;
            QObject::connect(s, &QTcpSocket::readyRead, s, [this] { onRead(); });
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& app = QStringLiteral("app")) const
    {
        return QStringLiteral("rtmp://127.0.0.1:%1/%2").arg(port()).arg(app);
    }
    // Stays true after the client has closed its line; clientGone() tells the two apart.
    bool hasClient() const { return m_socket != nullptr; }
    // The client's line was there and has been closed.
    bool clientGone() const { return m_socket && m_socket->state() == QAbstractSocket::UnconnectedState; }
    // Cuts the line at once, dropping unsent data. The socket pointer is kept, so clientGone() is
    // true afterwards.
    void dropClient()
    {
        if (m_socket)
            m_socket->abort();
    }

    // Answers of the default script.
    bool acceptConnect = true;
    // false: completes the handshake and then never answers "connect".
    bool answerConnect = true;
    // true: a new connection replaces the current client (for clients that try again).
    bool takeNewClients = false;
    int connections = 0;
    // Sent as the info object of the "_error" answer when acceptConnect is false.
    QVariantMap rejectInfo{{"code", "NetConnection.Connect.Rejected"}, {"level", "error"},
                           {"description", "not allowed"}};
    // Given out for each createStream, so two streams of one client would share it. A test that
    // changes it must pass the same id to media() and data(), whose default is 1.
    double streamId = 1;
    // Called for every message after the default script.
    std::function<void(const Message&)> onMessage;

    // In order of arrival since the peer was made; a replaced client does not clear it.
    QList<Message> received;

    // Decodes the stored messages anew on each call and skips those that are not commands.
    QList<platform::rtmp::Command> commands() const
    {
        QList<platform::rtmp::Command> out;
        for (const Message& m : received) {
            if (platform::rtmp::isCommandType(m.type))
                out << platform::rtmp::decodeCommand(m);
        }
        return out;
    }
    QStringList commandNames() const
    {
        QStringList out;
        for (const auto& c : commands())
            out << c.name;
        return out;
    }
    QList<Message> ofType(quint8 type) const
    {
        QList<Message> out;
        for (const Message& m : received)
            if (m.type == type)
                out << m;
        return out;
    }

    // Dropped silently when no client has connected. The writer keeps state from one message to
    // the next, so messages must reach the wire in the order they are encoded.
    void send(Message m)
    {
        if (m_socket)
            m_socket->write(m_writer.encode(m));
    }
    // Goes past the chunk writer, for tests that need byte sequences of their own. The writer
    // knows nothing of these bytes.
    void raw(const QByteArray& bytes)
    {
        if (m_socket)
            m_socket->write(bytes);
    }
    void command(const QString& name, double txn, const QVariantList& args, quint32 msid = 0)
    {
        Message m;
        // Commands for the connection use chunk stream 3, those for a message stream use 5.
        m.csid = msid ? 5 : 3;
        m.type = platform::rtmp::MessageType::CommandAmf0;
        m.streamId = msid;
        m.payload = platform::rtmp::encodeCommand(name, txn, args);
        send(m);
    }
    // A status is an "onStatus" command with transaction id 0, since no reply is expected, and
    // null in place of the command object.
    void status(quint32 msid, const QString& code, const QString& level = QStringLiteral("status"))
    {
        command("onStatus", 0, {platform::rtmp::amfNull(), QVariantMap{{"code", code}, {"level", level}}}, msid);
    }
    void media(quint8 type, quint32 ts, const QByteArray& payload, quint32 msid = 1)
    {
        Message m;
        // Audio and the other media get separate chunk streams, so that each keeps its own header
        // history when they alternate.
        m.csid = type == platform::rtmp::MessageType::Audio ? 6 : 7;
        m.type = type;
        m.timestamp = ts;
        m.streamId = msid;
        m.payload = payload;
        send(m);
    }
    void data(const QString& handler, const QVariantList& args, quint32 msid = 1)
    {
        Message m;
        m.csid = 5;
        m.type = platform::rtmp::MessageType::DataAmf0;
        m.streamId = msid;
        m.payload = platform::rtmp::encodeData(handler, args);
        send(m);
    }
    void userControl(quint16 event, const QByteArray& body)
    {
        Message m;
        // RTMP reserves chunk stream 2 for protocol control messages.
        m.csid = 2;
        m.type = platform::rtmp::MessageType::UserControl;
        // The event type goes first as two bytes, high byte first: event 3 becomes 00 03, followed
        // by its data.
        m.payload.append(char(event >> 8)).append(char(event & 0xff)).append(body);
        send(m);
    }
    void control(quint8 type, const QByteArray& payload)
    {
        Message m;
        m.csid = 2;
        m.type = type;
        m.payload = payload;
        send(m);
    }
    // The message type and the payload must name the same encoding, so both are derived from enc.
    void sharedObject(const platform::rtmp::SharedObjectMessage& so,
                      platform::rtmp::ObjectEncoding enc = platform::rtmp::ObjectEncoding::Amf3)
    {
        Message m;
        m.csid = 3;
        m.type = platform::rtmp::SharedObjectMessage::typeId(enc);
        m.payload = so.encode(enc);
        send(m);
    }
    QList<platform::rtmp::SharedObjectMessage> sharedObjectMessages() const
    {
        QList<platform::rtmp::SharedObjectMessage> out;
        for (const Message& m : received) {
            if (platform::rtmp::SharedObjectMessage::isSharedObjectType(m.type))
                out << platform::rtmp::SharedObjectMessage::decode(
                    m.payload, platform::rtmp::SharedObjectMessage::encodingOf(m.type));
        }
        return out;
    }

    // Four bytes, highest first, for the bodies of control messages: 0x01020304 becomes 01 02 03
    // 04.
    static QByteArray be32(quint32 v)
    {
        QByteArray out;
        for (int i = 3; i >= 0; --i)
            out.append(char((v >> (8 * i)) & 0xff));
        return out;
    }

private:
    // One read can hold the end of the handshake together with the first chunks, or only part of
    // either. The handshake reports how many bytes it used, and the rest goes to the chunk reader.
    void onRead()
    {
        const QByteArray bytes = m_socket->readAll();
        qsizetype at = 0;
        if (!m_handshake.isDone()) {
            QByteArray reply;
            at = m_handshake.feed(bytes.constData(), bytes.size(), reply);
            m_socket->write(reply);
            if (!m_handshake.isDone())
                return;
        }
        m_reader.feed(bytes.constData() + at, bytes.size() - at);
        // A read may complete no message or several.
        while (m_reader.hasMessage()) {
            // The handlers get this local copy and not a reference into the list, so it stays
            // valid whatever they do to received.
            const Message m = m_reader.takeMessage();
            received << m;
            script(m);
            if (onMessage)
                onMessage(m);
        }
    }

    // Answers connect and createStream under the transaction id of the request, which is how the
    // client matches a reply to its call. Other commands get no answer here and are left to
    // onMessage.
    void script(const Message& m)
    {
        if (!platform::rtmp::isCommandType(m.type))
            return;
        const platform::rtmp::Command c = platform::rtmp::decodeCommand(m);
        if (c.name == "connect") {
            if (!answerConnect)
                return;
            if (acceptConnect)
                command("_result", c.transactionId,
                        {QVariantMap{{"fmsVer", "FMS/3,5,7,7009"}},
                         QVariantMap{{"code", "NetConnection.Connect.Success"}, {"level", "status"},
                                     {"objectEncoding", 3.0}}});
            else
                command("_error", c.transactionId, {platform::rtmp::amfNull(), rejectInfo});
        } else if (c.name == "createStream") {
            command("_result", c.transactionId, {platform::rtmp::amfNull(), streamId});
        }
    }

    QTcpServer m_server;
    // Owned by the server object, which is the parent of the sockets it hands out.
    QTcpSocket* m_socket = nullptr;
    platform::rtmp::Handshake m_handshake{platform::rtmp::Handshake::Role::Server};
    platform::rtmp::ChunkReader m_reader;
    platform::rtmp::ChunkWriter m_writer;
};
