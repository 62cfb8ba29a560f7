#include "RtmpServer.h"

#include "platform/rtmp/RtmpCommand.h"
#include "platform/rtmp/RtmpConstants.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

using namespace platform::rtmp;

namespace {

constexpr quint32 kServerWindow = 2'500'000;
constexpr quint32 kServerChunkSize = 4096;

QByteArray be32(quint32 v)
{
    ByteWriter w;
    w.u32(v);
    return w.take();
}

QByteArray userControl(quint16 event, const QByteArray& data)
{
    ByteWriter w;
    w.u16(event);
    w.bytes(data);
    return w.take();
}

QVariantMap status(const QString& level, const QString& code, const QString& description)
{
    return {{"level", level}, {"code", code}, {"description", description}};
}

} // namespace

RtmpServerSession::RtmpServerSession(QTcpSocket* socket, SoServer& sharedObjects, QObject* parent)
    : QObject(parent), m_socket(socket), m_sharedObjects(sharedObjects)
{
    m_socket->setParent(this);
    QObject::connect(m_socket, &QTcpSocket::readyRead, this, &RtmpServerSession::onReadyRead);
    QObject::connect(m_socket, &QTcpSocket::disconnected, this, [this] { close({}); });
}

RtmpServerSession::~RtmpServerSession()
{
    m_sharedObjects.clientGone(this);
}

void RtmpServerSession::close(const QString& reason)
{
    if (m_closed)
        return;
    m_closed = true;
    if (!reason.isEmpty())
        std::fprintf(stderr, "devserver: rtmp client dropped: %s\n", qPrintable(reason));
    m_sharedObjects.clientGone(this);
    m_socket->disconnect(this);
    m_socket->abort();
    emit finished();
}

void RtmpServerSession::onReadyRead()
{
    // Nothing a client sends may end the server: a broken client is dropped.
    try {
        QByteArray data = m_socket->readAll();
        while (!m_handshake.isDone() && !data.isEmpty()) {
            QByteArray reply;
            const qsizetype used = m_handshake.feed(data.constData(), data.size(), reply);
            if (!reply.isEmpty())
                m_socket->write(reply);
            if (m_handshake.hasFailed()) {
                close(m_handshake.errorString());
                return;
            }
            if (used <= 0)
                break;
            data.remove(0, used);
        }
        if (!m_handshake.isDone() || data.isEmpty())
            return;
        const bool ok = m_reader.feed(data);
        while (m_reader.hasMessage() && !m_closed)
            onMessage(m_reader.takeMessage());
        if (m_closed)
            return;
        if (!ok) {
            close(m_reader.errorString());
            return;
        }
        if (m_peerWindow && m_reader.bytesReceived() - m_ackedBytes >= m_peerWindow) {
            m_ackedBytes = m_reader.bytesReceived();
            sendMessage(kCsidProtocolControl, MessageType::Acknowledgement,
                        be32(quint32(m_ackedBytes & 0xffffffffu)));
        }
    } catch (const std::exception& e) {
        close(QString::fromUtf8(e.what()));
    }
}

void RtmpServerSession::sendMessage(quint32 csid, quint8 type, const QByteArray& payload)
{
    if (m_closed)
        return;
    Message m;
    m.csid = csid;
    m.type = type;
    m.payload = payload;
    m_socket->write(m_writer.encode(m));
}

// An RTMP message's length has 24 bits. A shared object's events that do not fit one
// message (the listing of a long lesson) go out in several, in their order, the slots of a
// change spread over them; a client takes each as a synchronisation of its own.
QList<SharedObjectMessage> RtmpServerSession::splitToFit(const SharedObjectMessage& message) const
{
    constexpr qsizetype kMaxPayload = 0xFFFFFF;
    SharedObjectMessage empty = message;
    empty.events.clear();
    const qsizetype header = empty.encode(m_encoding).size();
    const auto eventSize = [&](const SoEvent& e) {
        SharedObjectMessage one = empty;
        one.events = {e};
        return one.encode(m_encoding).size() - header;
    };
    QList<SharedObjectMessage> parts{empty};
    qsizetype size = header;
    const auto add = [&](const SoEvent& e, qsizetype bytes) {
        if (size + bytes > kMaxPayload && !parts.last().events.isEmpty()) {
            parts.append(empty);
            size = header;
        }
        if (size + bytes > kMaxPayload)
            throw EncodeError("a single event is too long for one RTMP message");
        parts.last().events.append(e);
        size += bytes;
    };
    for (const SoEvent& e : message.events) {
        if (e.type != SoEventType::Change || e.properties.size() < 2) {
            add(e, eventSize(e));
            continue;
        }
        // Each slot as a change of its own, merged into the change before it in the same
        // message (an event's own header is then counted once too many, which only errs
        // on the safe side).
        for (const SoProperty& p : e.properties) {
            SoEvent one = SoEvent::change(SoEventType::Change, p.name, p.value);
            const qsizetype bytes = eventSize(one);
            SharedObjectMessage& last = parts.last();
            if (size + bytes <= kMaxPayload && !last.events.isEmpty() && last.events.last().type == SoEventType::Change) {
                last.events.last().properties.append(p);
                size += bytes;
            } else {
                add(one, bytes);
            }
        }
    }
    return parts;
}

void RtmpServerSession::sendSharedObject(const SharedObjectMessage& message)
{
    try {
        QByteArray payload = message.encode(m_encoding);
        if (payload.size() <= 0xFFFFFF) {
            sendMessage(kCsidCommand, SharedObjectMessage::typeId(m_encoding), payload);
            return;
        }
        payload.clear();
        for (const SharedObjectMessage& part : splitToFit(message))
            sendMessage(kCsidCommand, SharedObjectMessage::typeId(m_encoding), part.encode(m_encoding));
    } catch (const EncodeError& e) {
        // The client would wait for what it never gets: it loses the connection instead.
        std::fprintf(stderr, "devserver: shared object %s not sent: %s\n", qPrintable(message.name), e.what());
        close(QStringLiteral("shared object %1 not sent: %2").arg(message.name, QString::fromUtf8(e.what())));
    }
}

void RtmpServerSession::onMessage(const Message& m)
{
    switch (m.type) {
    case MessageType::WindowAckSize: {
        ByteReader in(m.payload);
        m_peerWindow = in.u32();
        break;
    }
    case MessageType::UserControl: {
        ByteReader in(m.payload);
        if (in.u16() == UserControlEvent::PingRequest)
            sendMessage(kCsidProtocolControl, MessageType::UserControl,
                        userControl(UserControlEvent::PingResponse, in.bytes(4)));
        break;
    }
    case MessageType::CommandAmf0:
    case MessageType::CommandAmf3:
        handleCommand(m);
        break;
    case MessageType::SharedObjectAmf0:
    case MessageType::SharedObjectAmf3: {
        if (!m_connected)
            break;
        // Answers go in the form the client writes.
        m_encoding = SharedObjectMessage::encodingOf(m.type);
        SharedObjectMessage so;
        try {
            so = SharedObjectMessage::decode(m.payload, m_encoding);
        } catch (const DecodeError& e) {
            std::fprintf(stderr, "devserver: bad shared-object message: %s\n", e.what());
            break;
        }
        m_sharedObjects.handle(this, so);
        break;
    }
    default:
        break; // acknowledgements, bandwidth, media: nothing to do here
    }
}

void RtmpServerSession::handleCommand(const Message& m)
{
    Command c;
    try {
        c = decodeCommand(m);
    } catch (const DecodeError& e) {
        std::fprintf(stderr, "devserver: bad command: %s\n", e.what());
        return;
    }
    if (c.name == QLatin1String("connect")) {
        const QVariantMap object = c.args.value(0).toMap();
        m_encoding = object.value("objectEncoding").toDouble() == 3 ? ObjectEncoding::Amf3 : ObjectEncoding::Amf0;
        sendMessage(kCsidProtocolControl, MessageType::WindowAckSize, be32(kServerWindow));
        QByteArray bandwidth = be32(kServerWindow);
        bandwidth.append(char(PeerBandwidthLimit::Dynamic));
        sendMessage(kCsidProtocolControl, MessageType::SetPeerBandwidth, bandwidth);
        m_socket->write(m_writer.setChunkSize(kServerChunkSize));
        sendMessage(kCsidProtocolControl, MessageType::UserControl,
                    userControl(UserControlEvent::StreamBegin, be32(0)));
        QVariantMap info = status("status", "NetConnection.Connect.Success", "Connection succeeded.");
        info.insert("objectEncoding", double(m_encoding));
        const QVariantMap properties{{"fmsVer", "FMS/3,5,7,7009"}, {"capabilities", 31.0}, {"mode", 1.0}};
        sendMessage(kCsidCommand, MessageType::CommandAmf0, encodeCommand("_result", c.transactionId, {properties, info}));
        m_connected = true;
        return;
    }
    if (!m_connected || c.transactionId <= 0)
        return;
    if (c.name == QLatin1String("createStream")) {
        sendMessage(kCsidCommand, MessageType::CommandAmf0, encodeCommand("_result", c.transactionId, {amfNull(), 1.0}));
        return;
    }
    sendMessage(kCsidCommand, MessageType::CommandAmf0,
                encodeCommand("_error", c.transactionId,
                              {amfNull(), status("error", "NetConnection.Call.Failed",
                                                 QStringLiteral("Method not found (%1).").arg(c.name))}));
}

RtmpServer::RtmpServer(QObject* parent) : QObject(parent)
{
    QObject::connect(&m_server, &QTcpServer::newConnection, this, &RtmpServer::onNewConnection);
}

RtmpServer::~RtmpServer()
{
    // Sessions tell the shared objects when they end, so they go before them.
    qDeleteAll(findChildren<RtmpServerSession*>(Qt::FindDirectChildrenOnly));
}

bool RtmpServer::listen(quint16 port)
{
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return false;
    m_port = m_server.serverPort();
    return true;
}

bool RtmpServer::drop(qint64 downMs)
{
    if (!m_server.isListening())
        return false;
    m_server.close();
    qDeleteAll(findChildren<RtmpServerSession*>(Qt::FindDirectChildrenOnly));
    QTimer::singleShot(std::chrono::milliseconds(downMs), this, [this] {
        if (!m_server.listen(QHostAddress::LocalHost, m_port))
            std::fprintf(stderr, "devserver: cannot listen on the RTMP port %d again\n", int(m_port));
    });
    return true;
}

void RtmpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto* session = new RtmpServerSession(socket, m_sharedObjects, this);
        QObject::connect(session, &RtmpServerSession::finished, session, &QObject::deleteLater);
    }
}
