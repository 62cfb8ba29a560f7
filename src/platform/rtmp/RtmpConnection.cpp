#include "platform/rtmp/RtmpConnection.h"

#include "platform/rtmp/RtmpConstants.h"
#include "platform/time/Guard.h"

#include <QTcpSocket>

namespace platform::rtmp {

namespace {

QByteArray be32(quint32 v)
{
    QByteArray out(4, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (8 * (3 - i))) & 0xff);
    return out;
}

quint32 readBe32(const QByteArray& b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

Message control(quint8 type, const QByteArray& payload)
{
    Message m;
    m.csid = kCsidProtocolControl;
    m.type = type;
    m.payload = payload;
    return m;
}

} // namespace

RtmpConnection::RtmpConnection(QObject* parent) : QObject(parent)
{
}

RtmpConnection::~RtmpConnection()
{
    close();
}

void RtmpConnection::open(const QString& host, quint16 port, qint64 timeoutMs)
{
    close();
    m_state = State::Connecting;
    m_reader = ChunkReader{};
    m_writer = ChunkWriter{};
    m_windowAckSize = 0;
    m_lastAck = 0;
    m_peerBandwidth = 0;
    m_handshake = std::make_unique<Handshake>(Handshake::Role::Client);
    m_socket = new QTcpSocket(this);
    QTcpSocket* socket = m_socket;
    QObject::connect(socket, &QTcpSocket::connected, this, [this] { guarded([this] { onConnected(); }); });
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this] { guarded([this] { onReadyRead(); }); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        guarded([this, socket] { onSocketGone(socket->errorString()); });
    });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this] {
        guarded([this] { onSocketGone(QStringLiteral("the server closed the connection")); });
    });
    m_timeout = Time::scheduler().startOnce(
        timeoutMs,
        [this] {
            if (m_state != State::Open)
                end(QStringLiteral("no answer from the server in time"));
        },
        this);
    socket->connectToHost(host, port);
}

void RtmpConnection::close()
{
    Time::scheduler().cancel(m_timeout);
    m_timeout = 0;
    m_state = State::Idle;
    if (m_socket) {
        QTcpSocket* socket = std::exchange(m_socket, nullptr);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_handshake.reset();
}

void RtmpConnection::end(const QString& reason)
{
    const bool wasOpen = m_state == State::Open;
    if (m_state == State::Idle)
        return;
    close();
    if (wasOpen)
        emit closed(reason);
    else
        emit failed(reason);
}

void RtmpConnection::onConnected()
{
    if (m_state != State::Connecting)
        return;
    m_state = State::Handshaking;
    m_socket->write(m_handshake->start());
}

void RtmpConnection::onSocketGone(const QString& reason)
{
    end(reason);
}

void RtmpConnection::onReadyRead()
{
    QPointer<RtmpConnection> self(this);
    while (self && m_socket && m_socket->bytesAvailable() > 0) {
        QTcpSocket* socket = m_socket;
        const QByteArray data = socket->read(64 * 1024);
        qsizetype at = 0;
        if (m_state == State::Handshaking) {
            QByteArray reply;
            at = m_handshake->feed(data.constData(), data.size(), reply);
            if (!reply.isEmpty())
                socket->write(reply);
            if (m_handshake->hasFailed()) {
                end(m_handshake->errorString());
                return;
            }
            if (!m_handshake->isDone())
                continue;
            m_handshake.reset();
            m_state = State::Open;
            Time::scheduler().cancel(m_timeout);
            m_timeout = 0;
            emit opened();
            if (!self || m_socket != socket)
                return;
        }
        if (m_state != State::Open)
            return;
        if (!m_reader.feed(data.constData() + at, data.size() - at)) {
            // Messages completed before the fault are still handled, then the line ends.
            while (m_reader.hasMessage()) {
                if (!handle(m_reader.takeMessage()) || !self || m_socket != socket)
                    return;
            }
            end(QStringLiteral("RTMP protocol error: ") + m_reader.errorString());
            return;
        }
        while (m_reader.hasMessage()) {
            if (!handle(m_reader.takeMessage()) || !self || m_socket != socket)
                return;
        }
        // After handling, so that a window size in this very read already counts.
        acknowledge();
    }
}

void RtmpConnection::acknowledge()
{
    if (m_windowAckSize == 0)
        return;
    const quint64 total = m_reader.bytesReceived();
    if (total - m_lastAck < m_windowAckSize)
        return;
    m_lastAck = total;
    send(control(MessageType::Acknowledgement, be32(quint32(total & 0xffffffffu))));
}

bool RtmpConnection::handle(const Message& m)
{
    switch (m.type) {
    case MessageType::Acknowledgement:
        return true;
    case MessageType::WindowAckSize:
        if (m.payload.size() >= 4)
            m_windowAckSize = readBe32(m.payload, 0);
        return true;
    case MessageType::SetPeerBandwidth:
        // Answered with our window size, as the peer expects before it sends at full rate.
        if (m.payload.size() >= 4) {
            const quint32 size = readBe32(m.payload, 0);
            if (size != m_peerBandwidth) {
                m_peerBandwidth = size;
                send(control(MessageType::WindowAckSize, be32(size)));
            }
        }
        return true;
    case MessageType::UserControl:
        if (m.payload.size() >= 2) {
            const quint16 event = quint16(quint8(m.payload.at(0)) << 8 | quint8(m.payload.at(1)));
            if (event == UserControlEvent::PingRequest) {
                sendUserControl(UserControlEvent::PingResponse, m.payload.mid(2, 4));
                return true;
            }
            if (event == UserControlEvent::PingResponse)
                return true;
        }
        break;
    default:
        break;
    }
    QPointer<RtmpConnection> self(this);
    emit messageReceived(m);
    return bool(self) && m_state == State::Open;
}

void RtmpConnection::send(const Message& message)
{
    if (m_state != State::Open || !m_socket)
        return;
    QByteArray out;
    m_writer.encode(message, out);
    m_socket->write(out);
}

void RtmpConnection::sendUserControl(quint16 event, const QByteArray& data)
{
    QByteArray payload;
    payload.append(char(event >> 8)).append(char(event & 0xff)).append(data);
    send(control(MessageType::UserControl, payload));
}

void RtmpConnection::setOutChunkSize(quint32 size)
{
    if (m_state != State::Open || !m_socket)
        return;
    m_socket->write(m_writer.setChunkSize(size));
}

} // namespace platform::rtmp
