#include "platform/rtmp/NetStream.h"

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/RtmpCommand.h"
#include "platform/rtmp/RtmpConnection.h"
#include "platform/rtmp/RtmpConstants.h"
#include "platform/time/Guard.h"
#include "platform/time/Scheduler.h"

#include <QDebug>

#include <cmath>

namespace platform::rtmp {

namespace {

constexpr qint64 kSeekNoticeTimeoutMs = 5000;

double ms(double seconds)
{
    return std::isfinite(seconds) ? std::max(0.0, std::round(seconds * 1000.0)) : 0.0;
}

} // namespace

NetStream::NetStream(NetConnection* connection, QObject* parent) : QObject(parent), m_connection(connection)
{
    if (!connection || !connection->connected()) {
        post(QStringLiteral("NetStream.Connect.Failed"), QStringLiteral("error"));
        return;
    }
    if (!connection->hasServer())
        return;
    m_creating = true;
    QPointer<NetStream> self(this);
    NetConnection::Responder responder;
    responder.result = [self](const QVariantList& values) {
        if (!self)
            return;
        const QVariant id = values.value(0);
        const double value = id.canConvert<double>() ? id.toDouble() : 0;
        if (value >= 1 && value <= 0xFFFFFFFFu && value == std::floor(value))
            self->onCreated(quint32(value));
        else
            self->raise(QStringLiteral("NetStream.Connect.Failed"), QStringLiteral("error"));
    };
    responder.status = [self](const QVariantList&) {
        if (self) {
            self->m_creating = false;
            self->m_waiting.clear();
            self->raise(QStringLiteral("NetStream.Connect.Failed"), QStringLiteral("error"));
        }
    };
    connection->callOnStream(QStringLiteral("createStream"), responder, {amfNull()});
}

NetStream::~NetStream()
{
    close();
}

void NetStream::onCreated(quint32 streamId)
{
    m_creating = false;
    if (m_closed || !m_connection)
        return;
    m_streamId = streamId;
    m_connection->attachStream(streamId, this);
    QPointer<NetStream> self(this);
    if (!raise(QStringLiteral("NetStream.Connect.Success")))
        return;
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto& op : waiting) {
        if (!self || m_closed)
            return;
        op();
    }
}

void NetStream::whenCreated(std::function<void()> op)
{
    if (m_closed)
        return;
    if (m_streamId != 0)
        op();
    else if (m_creating)
        m_waiting.append(std::move(op));
}

void NetStream::sendStreamCommand(const QString& name, const QVariantList& args)
{
    if (!m_connection || m_streamId == 0)
        return;
    QVariantList all{amfNull()};
    all += args;
    m_connection->sendCommand(m_streamId, kCsidStreamCommand, name, 0, all);
}

void NetStream::sendBufferLength()
{
    if (!m_connection || !m_connection->m_transport || m_streamId == 0)
        return;
    QByteArray data;
    const quint32 bufferMs = quint32(ms(m_bufferTime));
    for (quint32 v : {m_streamId, bufferMs}) {
        for (int i = 3; i >= 0; --i)
            data.append(char((v >> (8 * i)) & 0xff));
    }
    m_connection->m_transport->sendUserControl(UserControlEvent::SetBufferLength, data);
}

void NetStream::setBufferTime(double seconds)
{
    m_bufferTime = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    if (m_mode == Mode::Play)
        sendBufferLength();
}

void NetStream::play(const QString& name, double start, double length)
{
    whenCreated([this, name, start, length] {
        m_mode = Mode::Play;
        m_paused = false;
        m_timeMs = start > 0 ? qint64(ms(start)) : 0;
        restartBuffer();
        // The server's buffer length first, so that it paces a recorded stream from the start.
        sendBufferLength();
        sendStreamCommand(QStringLiteral("play"), {name, start, length});
    });
}

void NetStream::pause()
{
    whenCreated([this] {
        if (m_mode != Mode::Play)
            return;
        m_paused = true;
        sendStreamCommand(QStringLiteral("pause"), {true, double(m_timeMs)});
    });
}

void NetStream::resume()
{
    whenCreated([this] {
        if (m_mode != Mode::Play)
            return;
        m_paused = false;
        sendStreamCommand(QStringLiteral("pause"), {false, double(m_timeMs)});
    });
}

void NetStream::seek(double seconds)
{
    whenCreated([this, seconds] {
        if (m_mode != Mode::Play)
            return;
        m_seeking = true;
        // Media still in flight from the old position is dropped until the server's seek
        // notice; a server that never sends one does not stop the stream for good.
        Time::scheduler().cancel(m_seekTimeout);
        m_seekTimeout = Time::scheduler().startOnce(kSeekNoticeTimeoutMs, [this] { m_seeking = false; }, this);
        post(QStringLiteral("NetStream.SeekStart.Notify"));
        sendStreamCommand(QStringLiteral("seek"), {ms(seconds)});
        m_timeMs = qint64(ms(seconds));
    });
}

void NetStream::publish(const QString& name, const QString& type)
{
    whenCreated([this, name, type] {
        m_mode = Mode::Publish;
        sendStreamCommand(QStringLiteral("publish"), {name, type});
    });
}

void NetStream::sendMedia(quint8 type, quint32 csid, quint32 timestampMs, const QByteArray& payload)
{
    if (m_closed || m_mode != Mode::Publish || m_streamId == 0 || !m_connection)
        return;
    Message m;
    m.csid = csid;
    m.type = type;
    m.timestamp = timestampMs;
    m.streamId = m_streamId;
    m.payload = payload;
    m_connection->sendMessage(m);
}

void NetStream::sendAudio(quint32 timestampMs, const QByteArray& payload)
{
    sendMedia(MessageType::Audio, kCsidAudio, timestampMs, payload);
}

void NetStream::sendVideo(quint32 timestampMs, const QByteArray& payload)
{
    sendMedia(MessageType::Video, kCsidVideo, timestampMs, payload);
}

void NetStream::sendMetaData(const QVariantMap& metaData)
{
    if (m_closed || m_mode != Mode::Publish || m_streamId == 0 || !m_connection)
        return;
    Message m;
    m.csid = kCsidData;
    m.type = MessageType::DataAmf0;
    m.streamId = m_streamId;
    m.payload = encodeData(QStringLiteral("@setDataFrame"), {QStringLiteral("onMetaData"), metaData});
    m_connection->sendMessage(m);
}

void NetStream::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_waiting.clear();
    if (m_connection && m_streamId != 0) {
        sendStreamCommand(QStringLiteral("closeStream"), {});
        m_connection->sendCommand(0, kCsidCommand, QStringLiteral("deleteStream"), 0,
                                  {amfNull(), double(m_streamId)});
        m_connection->detachStream(m_streamId, this);
    }
    m_mode = Mode::None;
}

void NetStream::connectionClosed()
{
    m_streamId = 0;
    m_creating = false;
    m_waiting.clear();
    m_closed = true;
    m_mode = Mode::None;
}

bool NetStream::raise(const QString& code, const QString& level)
{
    QPointer<NetStream> self(this);
    emit netStatus(statusInfo(code, level));
    return self && !m_closed;
}

void NetStream::post(const QString& code, const QString& level)
{
    const QVariantMap info = statusInfo(code, level);
    QMetaObject::invokeMethod(
        this, [this, info] { guarded([&] { emit netStatus(info); }); }, Qt::QueuedConnection);
}

void NetStream::restartBuffer()
{
    m_bufferFull = false;
    m_bufferStartMs = -1;
}

void NetStream::handleUserControl(quint16 event)
{
    if (m_closed || m_mode != Mode::Play)
        return;
    if (event == UserControlEvent::StreamEof && m_bufferFull && !m_paused && !m_seeking) {
        restartBuffer();
        raise(QStringLiteral("NetStream.Buffer.Empty"));
    }
}

void NetStream::handleMessage(const Message& m)
{
    if (m_closed)
        return;
    switch (m.type) {
    case MessageType::Audio:
    case MessageType::Video:
        deliverMedia(m.type, m.timestamp, m.payload);
        return;
    case MessageType::Aggregate:
        deliverAggregate(m);
        return;
    case MessageType::DataAmf0:
    case MessageType::DataAmf3:
        handleData(m);
        return;
    case MessageType::CommandAmf0:
    case MessageType::CommandAmf3: {
        const Command c = decodeCommand(m);
        if (c.name == QLatin1String("onStatus")) {
            for (const QVariant& v : c.args) {
                if (v.typeId() == QMetaType::QVariantMap) {
                    handleStatus(v.toMap());
                    return;
                }
            }
        }
        return;
    }
    default:
        return;
    }
}

void NetStream::handleStatus(const QVariantMap& info)
{
    const QString code = info.value(QStringLiteral("code")).toString();
    if (code.isEmpty())
        return;
    QPointer<NetStream> self(this);
    const bool wasFull = m_bufferFull;
    if (code == QLatin1String("NetStream.Play.Reset") || code == QLatin1String("NetStream.Play.Start")) {
        restartBuffer();
        m_seeking = false;
    } else if (code == QLatin1String("NetStream.Unpause.Notify")) {
        // The pause notices answer this stream's own requests, in their order, and may come
        // after a newer request was made (a seek's pause right after a resume): the stream
        // stays as it was last asked to be, so an old answer never undoes a newer request.
        restartBuffer();
    } else if (code == QLatin1String("NetStream.Seek.Notify")) {
        m_seeking = false;
        Time::scheduler().cancel(m_seekTimeout);
        m_awaitSeekData = true;
        restartBuffer();
    } else if (code.startsWith(QLatin1String("NetStream.Seek."))) {
        m_seeking = false; // failed or invalid time
        Time::scheduler().cancel(m_seekTimeout);
    } else if (code == QLatin1String("NetStream.Play.Stop")) {
        restartBuffer();
    }
    emit netStatus(info);
    if (!self || m_closed)
        return;
    if (code == QLatin1String("NetStream.Seek.Notify") && m_paused) {
        m_awaitSeekData = false;
        raise(QStringLiteral("NetStream.Seek.Complete"));
    } else if (code == QLatin1String("NetStream.Play.Stop") && wasFull && !m_paused) {
        raise(QStringLiteral("NetStream.Buffer.Empty"));
    }
}

bool NetStream::deliverMedia(int type, quint32 timestamp, const QByteArray& payload)
{
    if (m_mode != Mode::Play || m_seeking)
        return true;
    QPointer<NetStream> self(this);
    m_timeMs = timestamp;
    emit mediaMessage(type, qint64(timestamp), payload);
    if (!self || m_closed)
        return false;
    if (m_awaitSeekData) {
        m_awaitSeekData = false;
        if (!raise(QStringLiteral("NetStream.Seek.Complete")))
            return false;
    }
    if (!m_bufferFull) {
        if (m_bufferStartMs < 0)
            m_bufferStartMs = timestamp;
        if (qint64(timestamp) - m_bufferStartMs >= qint64(ms(m_bufferTime))) {
            m_bufferFull = true;
            if (!raise(QStringLiteral("NetStream.Buffer.Full")))
                return false;
        }
    }
    return true;
}

bool NetStream::deliverAggregate(const Message& m)
{
    // FLV tags back to back, each followed by its 4-byte size; timestamps are taken
    // relative to the first tag and placed at the message's own timestamp.
    const auto* p = reinterpret_cast<const uchar*>(m.payload.constData());
    const qsizetype size = m.payload.size();
    qsizetype at = 0;
    qint64 first = -1;
    while (size - at >= 11) {
        const quint8 type = p[at] & 0x1f;
        const quint32 length = quint32(p[at + 1]) << 16 | quint32(p[at + 2]) << 8 | p[at + 3];
        const quint32 ts = quint32(p[at + 7]) << 24 | quint32(p[at + 4]) << 16 | quint32(p[at + 5]) << 8 | p[at + 6];
        if (qsizetype(length) > size - at - 11)
            return true; // cut short: the rest is dropped
        if (first < 0)
            first = ts;
        const QByteArray body = m.payload.mid(at + 11, length);
        at += 11 + length + 4;
        const quint32 stamp = m.timestamp + quint32(qint64(ts) - first);
        if (type == MessageType::Audio || type == MessageType::Video) {
            if (!deliverMedia(type, stamp, body))
                return false;
        } else if (type == MessageType::DataAmf0) {
            Message data;
            data.type = type;
            data.timestamp = stamp;
            data.streamId = m.streamId;
            data.payload = body;
            QPointer<NetStream> self(this);
            handleData(data);
            if (!self || m_closed)
                return false;
        }
    }
    return true;
}

void NetStream::handleData(const Message& m)
{
    const DataMessage d = decodeData(m);
    QPointer<NetStream> self(this);
    if (d.handler == QLatin1String("onStatus")) {
        for (const QVariant& v : d.args) {
            if (v.typeId() == QMetaType::QVariantMap) {
                handleStatus(v.toMap());
                return;
            }
        }
        return;
    }
    if (d.handler == QLatin1String("onMetaData")) {
        const QVariant first = d.args.value(0);
        m_metaData = first.toMap();
        emit metaDataReceived(m_metaData);
        if (!self || m_closed)
            return;
    }
    emit dataMessage(d.handler, d.args);
}

} // namespace platform::rtmp
