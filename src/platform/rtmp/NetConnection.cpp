#include "platform/rtmp/NetConnection.h"

#include "platform/rtmp/NetStream.h"
#include "platform/rtmp/RtmpCommand.h"
#include "platform/rtmp/RtmpConnection.h"
#include "platform/rtmp/RtmpConstants.h"
#include "platform/rtmp/SharedObject.h"
#include "platform/rtmp/SharedObjectMessage.h"
#include "platform/time/Guard.h"

#include <QDebug>

namespace platform::rtmp {

namespace {

const QString kCodeSuccess = QStringLiteral("NetConnection.Connect.Success");
const QString kCodeFailed = QStringLiteral("NetConnection.Connect.Failed");
const QString kCodeRejected = QStringLiteral("NetConnection.Connect.Rejected");
const QString kCodeClosed = QStringLiteral("NetConnection.Connect.Closed");
const QString kCodeCallFailed = QStringLiteral("NetConnection.Call.Failed");
const QString kLevelStatus = QStringLiteral("status");
const QString kLevelError = QStringLiteral("error");

QVariantMap firstMap(const QVariantList& values, qsizetype from)
{
    for (qsizetype i = from; i < values.size(); ++i) {
        if (values[i].typeId() == QMetaType::QVariantMap)
            return values[i].toMap();
    }
    return {};
}

} // namespace

QVariantMap statusInfo(const QString& code, const QString& level, const QVariantMap& extra)
{
    QVariantMap info = extra;
    info.insert(QStringLiteral("code"), code);
    info.insert(QStringLiteral("level"), level);
    return info;
}

NetConnection::NetConnection(QObject* parent) : QObject(parent)
{
}

NetConnection::~NetConnection()
{
    ++m_generation;
    dropTransport();
}

bool NetConnection::splitUrl(const QString& url, QString* host, quint16* port, QString* app)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.scheme().compare(QLatin1String("rtmp"), Qt::CaseInsensitive) != 0
        || u.host().isEmpty())
        return false;
    const int p = u.port(1935);
    if (p <= 0 || p > 65535)
        return false;
    QString path = u.path(QUrl::FullyEncoded);
    while (path.startsWith('/'))
        path.remove(0, 1);
    if (u.hasQuery())
        path += '?' + u.query(QUrl::FullyEncoded);
    *host = u.host();
    *port = quint16(p);
    *app = path;
    return true;
}

void NetConnection::connect(const QString& url, const QVariantList& arguments)
{
    if (m_state != State::Idle)
        close();
    ++m_generation;
    m_uri = url;
    m_connectArguments = arguments;
    m_pending.clear();
    m_nextTransaction = 2;

    if (url.isEmpty()) {
        // A connection to no server succeeds at once; it carries no streams.
        m_state = State::Connected;
        emit connectedChanged();
        postStatus(statusInfo(kCodeSuccess, kLevelStatus));
        return;
    }
    QString host;
    quint16 port = 0;
    if (!splitUrl(url, &host, &port, &m_app)) {
        postStatus(statusInfo(kCodeFailed, kLevelError,
                              {{QStringLiteral("description"), QStringLiteral("not an rtmp:// URL")}}));
        return;
    }
    m_state = State::Connecting;
    // One limit for the whole connect: the line, the handshake and the server's answer.
    m_connectTimer = platform::Time::scheduler().startOnce(
        m_connectTimeoutMs,
        [this] {
            m_connectTimer = 0;
            if (m_state == State::Connecting)
                finish(kCodeFailed, kLevelError,
                       {{QStringLiteral("description"), QStringLiteral("no answer from the server in time")}});
        },
        this);
    m_transport = new RtmpConnection(this);
    QObject::connect(m_transport, &RtmpConnection::opened, this, [this] { onOpened(); });
    QObject::connect(m_transport, &RtmpConnection::messageReceived, this,
                     [this](const Message& m) { onMessage(m); });
    QObject::connect(m_transport, &RtmpConnection::failed, this, [this] { onTransportGone(false); });
    QObject::connect(m_transport, &RtmpConnection::closed, this, [this] { onTransportGone(true); });
    m_transport->open(host, port, m_connectTimeoutMs);
}

void NetConnection::stopConnectTimer()
{
    if (m_connectTimer != 0)
        platform::Time::scheduler().cancel(std::exchange(m_connectTimer, 0));
}

void NetConnection::dropTransport()
{
    stopConnectTimer();
    if (m_transport) {
        RtmpConnection* t = std::exchange(m_transport, nullptr);
        t->disconnect(this);
        t->close();
        t->deleteLater();
    }
    m_pending.clear();
    const auto streams = std::exchange(m_streams, {});
    for (const QPointer<NetStream>& s : streams) {
        if (s)
            s->connectionClosed();
    }
    const auto objects = m_sharedObjects;
    for (const QPointer<SharedObject>& so : objects) {
        if (so)
            so->connectionClosed();
    }
}

void NetConnection::close()
{
    if (m_state == State::Idle && !m_transport)
        return;
    finish(kCodeClosed, kLevelStatus);
}

void NetConnection::finish(const QString& code, const QString& level, const QVariantMap& extra)
{
    const bool wasConnected = m_state == State::Connected;
    m_state = State::Idle;
    ++m_generation;
    dropTransport();
    if (wasConnected)
        emit connectedChanged();
    if (!code.isEmpty())
        postStatus(statusInfo(code, level, extra));
}

void NetConnection::postStatus(const QVariantMap& info)
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, info] {
            guarded([&] {
                if (generation == m_generation)
                    emit netStatus(info);
            });
        },
        Qt::QueuedConnection);
}

void NetConnection::onOpened()
{
    m_transport->setOutChunkSize(kClientOutChunkSize);
    QVariantMap object{
        {QStringLiteral("app"), m_app},
        {QStringLiteral("flashVer"), QStringLiteral("LNX 32,0,0,0")},
        {QStringLiteral("tcUrl"), m_uri},
        {QStringLiteral("fpad"), false},
        {QStringLiteral("capabilities"), kConnectCapabilities},
        {QStringLiteral("audioCodecs"), kConnectAudioCodecs},
        {QStringLiteral("videoCodecs"), kConnectVideoCodecs},
        {QStringLiteral("videoFunction"), kConnectVideoFunction},
        {QStringLiteral("objectEncoding"), double(quint8(m_objectEncoding))},
    };
    QVariantList args{object};
    args += m_connectArguments;
    sendCommand(0, kCsidCommand, QStringLiteral("connect"), 1, args);
}

void NetConnection::onTransportGone(bool wasOpen)
{
    Q_UNUSED(wasOpen);
    if (m_state == State::Connected)
        finish(kCodeClosed, kLevelStatus);
    else
        finish(kCodeFailed, kLevelError);
}

void NetConnection::onMessage(const Message& m)
{
    try {
        if (isCommandType(m.type)) {
            handleCommand(m);
        } else if (SharedObjectMessage::isSharedObjectType(m.type)) {
            handleSharedObject(m);
        } else if (m.type == MessageType::UserControl) {
            handleUserControl(m);
        } else if (m.streamId != 0) {
            routeToStream(m);
        }
    } catch (const DecodeError& e) {
        // One malformed message from the server is dropped; the connection goes on.
        qWarning() << "RTMP: dropped a malformed message of type" << m.type << ":" << e.what();
    }
}

void NetConnection::handleCommand(const Message& m)
{
    const Command c = decodeCommand(m);
    const bool answer = c.name == QLatin1String("_result") || c.name == QLatin1String("_error");
    if (answer) {
        const bool ok = c.name == QLatin1String("_result");
        if (c.transactionId == 1 && m_state == State::Connecting) {
            handleConnectAnswer(ok, c.args);
            return;
        }
        const auto it = m_pending.find(c.transactionId);
        if (it == m_pending.end())
            return;
        const Responder responder = it.value();
        m_pending.erase(it);
        const QVariantList values = c.args.mid(1);
        if (ok && responder.result)
            responder.result(values);
        else if (!ok && responder.status)
            responder.status(values);
        return;
    }
    if (m.streamId != 0) {
        routeToStream(m);
        return;
    }
    if (c.name == QLatin1String("onStatus")) {
        QVariantMap info = firstMap(c.args, 0);
        if (!info.contains(QStringLiteral("code")))
            return;
        if (m_state == State::Connected && info.value(QStringLiteral("code")).toString() == kCodeClosed) {
            finish(kCodeClosed, kLevelStatus, info);
            return;
        }
        postStatus(info);
        return;
    }
    if (c.name == QLatin1String("close") && m_state == State::Connected) {
        finish(kCodeClosed, kLevelStatus);
        return;
    }
    // Other server-to-client calls (onBWDone, ...) have no handler here.
}

void NetConnection::handleConnectAnswer(bool accepted, const QVariantList& args)
{
    stopConnectTimer();
    QVariantMap info = firstMap(args, 1);
    if (accepted) {
        info.insert(QStringLiteral("code"), kCodeSuccess);
        if (!info.contains(QStringLiteral("level")))
            info.insert(QStringLiteral("level"), kLevelStatus);
        m_state = State::Connected;
        emit connectedChanged();
        postStatus(info);
        for (const QPointer<SharedObject>& so : std::as_const(m_sharedObjects)) {
            if (so)
                so->connectionOpened();
        }
        return;
    }
    // A refusal ends the connection: the rejection, then the close, as a player sees it.
    info.insert(QStringLiteral("code"), kCodeRejected);
    info.insert(QStringLiteral("level"), kLevelError);
    const quint64 generation = m_generation;
    postStatus(info);
    m_state = State::Idle;
    dropTransport();
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            guarded([&] {
                if (generation == m_generation)
                    emit netStatus(statusInfo(kCodeClosed, kLevelStatus));
            });
        },
        Qt::QueuedConnection);
}

void NetConnection::handleSharedObject(const Message& m)
{
    const SharedObjectMessage message =
        SharedObjectMessage::decode(m.payload, SharedObjectMessage::encodingOf(m.type));
    const auto objects = m_sharedObjects;
    for (const QPointer<SharedObject>& so : objects) {
        if (so && so->name() == message.name && so->m_connection == this) {
            so->handleMessage(message);
            return;
        }
    }
}

void NetConnection::handleUserControl(const Message& m)
{
    if (m.payload.size() < 6)
        return;
    const auto* p = reinterpret_cast<const uchar*>(m.payload.constData());
    const quint16 event = quint16(p[0] << 8 | p[1]);
    const quint32 streamId = quint32(p[2]) << 24 | quint32(p[3]) << 16 | quint32(p[4]) << 8 | p[5];
    const QPointer<NetStream> stream = m_streams.value(streamId);
    if (stream)
        stream->handleUserControl(event);
}

void NetConnection::routeToStream(const Message& m)
{
    const QPointer<NetStream> stream = m_streams.value(m.streamId);
    if (stream)
        stream->handleMessage(m);
}

void NetConnection::call(const QString& command, Responder responder, const QVariantList& arguments)
{
    if (m_state != State::Connected || !m_transport) {
        if (responder.status) {
            const QVariantList values{statusInfo(kCodeCallFailed, kLevelError)};
            const quint64 generation = m_generation;
            QMetaObject::invokeMethod(
                this,
                [this, generation, responder, values] {
                    guarded([&] {
                        if (generation == m_generation)
                            responder.status(values);
                    });
                },
                Qt::QueuedConnection);
        }
        return;
    }
    QVariantList args{amfNull()};
    args += arguments;
    callOnStream(command, std::move(responder), args);
}

double NetConnection::callOnStream(const QString& command, Responder responder, const QVariantList& args)
{
    const double txn = m_nextTransaction++;
    if (responder.result || responder.status)
        m_pending.insert(txn, std::move(responder));
    sendCommand(0, kCsidCommand, command, txn, args);
    return txn;
}

void NetConnection::sendCommand(quint32 streamId, quint32 csid, const QString& name, double transactionId,
                                const QVariantList& args)
{
    Message m;
    m.csid = csid;
    m.type = MessageType::CommandAmf0;
    m.streamId = streamId;
    m.payload = encodeCommand(name, transactionId, args);
    sendMessage(m);
}

void NetConnection::sendMessage(const Message& message)
{
    if (m_transport)
        m_transport->send(message);
}

void NetConnection::attachStream(quint32 streamId, NetStream* stream)
{
    m_streams.insert(streamId, stream);
}

void NetConnection::detachStream(quint32 streamId, NetStream* stream)
{
    const auto it = m_streams.find(streamId);
    if (it != m_streams.end() && it.value() == stream)
        m_streams.erase(it);
}

void NetConnection::attachSharedObject(SharedObject* object)
{
    m_sharedObjects.removeAll(QPointer<SharedObject>());
    if (!m_sharedObjects.contains(object))
        m_sharedObjects.append(object);
}

void NetConnection::detachSharedObject(SharedObject* object)
{
    m_sharedObjects.removeAll(QPointer<SharedObject>(object));
    m_sharedObjects.removeAll(QPointer<SharedObject>());
}

} // namespace platform::rtmp
