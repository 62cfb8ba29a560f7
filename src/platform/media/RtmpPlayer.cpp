#include "platform/media/RtmpPlayer.h"

#include "platform/media/FlvDecoder.h"
#include "platform/media/MediaPresenter.h"
#include "platform/media/MediaQueue.h"
#include "platform/media/VideoSurface.h"
#include "platform/rtmp/NetStream.h"
#include "platform/time/Guard.h"

#include <QThread>

namespace platform {

namespace {

constexpr int kMessageAudio = 8;
constexpr int kMessageVideo = 9;
// A recorded stream may arrive much faster than it plays: room for a minute of
// compressed media before the oldest is given up.
constexpr qsizetype kPacketCapacity = 8192;
// A server sending huge messages would fill memory long before the count runs out.
constexpr qint64 kPacketBudgetBytes = 64 * 1024 * 1024;
constexpr qsizetype kFrameCapacity = 8;

struct Packet
{
    int type = 0;
    qint64 timestampMs = 0;
    QByteArray payload;
    quint64 generation = 0;
};

} // namespace

// The reader side (the stream's signals on the UI thread) feeds packets; one decoding
// thread turns them into frames and audio for the presenter.
struct RtmpPlayer::Pipeline
{
    MediaQueue<Packet> packets{kPacketCapacity, kPacketBudgetBytes,
                               [](const Packet& p) { return qint64(p.payload.size()); }};
    MediaQueue<VideoFrame> frames{kFrameCapacity};
    MediaQueue<AudioChunk> audio{kAudioQueueCapacity, kAudioQueueBudgetMs, chunkDurationMs};
    std::atomic<quint64> generation{0};
    std::atomic<bool> stopping{false};
    bool overflowed = false; // UI thread only
    QThread* thread = nullptr;

    void run()
    {
        FlvDecoder decoder;
        quint64 decoding = 0;
        while (!stopping) {
            auto packet = packets.pop();
            if (!packet)
                break;
            if (packet->generation != decoding) {
                decoder.flush();
                decoding = packet->generation;
            }
            if (packet->generation != generation)
                continue;
            if (packet->type == kMessageVideo) {
                decoder.decodeVideo(packet->timestampMs, packet->payload, [&](VideoFrame&& f) {
                    f.generation = decoding;
                    frames.push(std::move(f));
                });
            } else {
                decoder.decodeAudio(packet->timestampMs, packet->payload, [&](AudioChunk&& a) {
                    a.generation = decoding;
                    audio.push(std::move(a));
                });
            }
        }
    }

    void stop()
    {
        stopping = true;
        packets.abort();
        frames.abort();
        audio.abort();
        if (thread) {
            thread->wait();
            delete thread;
            thread = nullptr;
        }
    }
};

RtmpPlayer::RtmpPlayer(QObject* parent) : QObject(parent), m_pipeline(std::make_unique<Pipeline>())
{
    Pipeline* p = m_pipeline.get();
    p->thread = QThread::create([p] { p->run(); });
    p->thread->setObjectName(QStringLiteral("RtmpPlayer decoder"));
    p->thread->start();
    m_presenter = new MediaPresenter(&p->frames, &p->audio, [this](const VideoPicture& picture) { show(picture); }, this);
    connect(m_presenter, &MediaPresenter::framePresented, this, &RtmpPlayer::framePresented);
    m_presenter->start();
}

RtmpPlayer::~RtmpPlayer()
{
    m_presenter->stop();
    m_pipeline->stop();
}

void RtmpPlayer::attach(rtmp::NetStream* stream)
{
    for (const auto& c : std::as_const(m_streamConnections))
        disconnect(c);
    m_streamConnections.clear();
    m_stream = stream;
    if (!stream || m_closed)
        return;
    m_streamConnections << connect(stream, &rtmp::NetStream::mediaMessage, this, &RtmpPlayer::onMedia);
    m_streamConnections << connect(stream, &rtmp::NetStream::netStatus, this, &RtmpPlayer::onStatus);
}

void RtmpPlayer::setSurface(VideoSurface* surface)
{
    m_surface = surface;
}

void RtmpPlayer::play(const QString& name, double start, double length)
{
    if (m_stream && !m_closed)
        m_stream->play(name, start, length);
}

void RtmpPlayer::pause()
{
    if (!m_stream || m_closed)
        return;
    m_presenter->setPaused(true);
    m_stream->pause();
}

void RtmpPlayer::resume()
{
    if (!m_stream || m_closed)
        return;
    m_presenter->setPaused(false);
    m_stream->resume();
}

void RtmpPlayer::seek(double seconds)
{
    if (!m_stream || m_closed)
        return;
    m_stream->seek(seconds);
    flushStages(seconds);
}

void RtmpPlayer::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_stream)
        m_stream->close();
    attach(nullptr);
    m_presenter->stop();
    m_pipeline->stop();
    if (m_surface)
        m_surface->clear();
}

double RtmpPlayer::time() const
{
    if (m_seekPending)
        return m_seekTarget;
    if (m_presenter->hasPresented())
        return double(m_presenter->lastPtsMs()) / 1000.0;
    // Sound before (or without) any picture: where the sound is.
    if (m_presenter->audioIsMaster())
        return double(std::max<qint64>(0, m_presenter->clockMs())) / 1000.0;
    return m_stream ? m_stream->time() : 0.0;
}

void RtmpPlayer::setRealTime(bool realTime)
{
    m_presenter->setRealTime(realTime);
}

quint64 RtmpPlayer::framesPresented() const
{
    return m_presenter->framesPresented();
}

qint64 RtmpPlayer::audioSamples() const
{
    return m_presenter->audioSamples();
}

int RtmpPlayer::audioSampleRate() const
{
    return m_presenter->audioSampleRate();
}

int RtmpPlayer::audioChannels() const
{
    return m_presenter->audioChannels();
}

void RtmpPlayer::onMedia(int type, qint64 timestampMs, const QByteArray& payload)
{
    if (m_closed || (type != kMessageAudio && type != kMessageVideo))
        return;
    Pipeline* p = m_pipeline.get();
    if (p->overflowed) {
        // After an overflow decoding starts again at a key frame.
        if (type != kMessageVideo || payload.isEmpty() || (uchar(payload[0]) >> 4) != 1)
            return;
        p->overflowed = false;
    }
    if (!p->packets.tryPush(Packet{type, timestampMs, payload, p->generation})) {
        p->overflowed = true;
        p->packets.flush();
    }
}

void RtmpPlayer::onStatus(const QVariantMap& info)
{
    const QString code = info.value(QStringLiteral("code")).toString();
    if (code == QLatin1String("NetStream.Pause.Notify")) {
        m_presenter->setPaused(true);
    } else if (code == QLatin1String("NetStream.Unpause.Notify")) {
        m_presenter->setPaused(false);
    } else if (code == QLatin1String("NetStream.SeekStart.Notify")) {
        // A seek made on the stream directly; one made through seek() was flushed already.
        if (!m_seekPending && m_stream)
            flushStages(m_stream->time());
    }
}

void RtmpPlayer::flushStages(double targetSeconds)
{
    Pipeline* p = m_pipeline.get();
    const quint64 generation = ++p->generation;
    // In order: reader, decoder (it flushes its codecs at the first packet of the new
    // generation), then presentation.
    p->packets.flush();
    p->overflowed = false;
    p->frames.flush();
    p->audio.flush();
    m_presenter->flush(generation);
    m_seekPending = true;
    m_seekTarget = targetSeconds;
}

void RtmpPlayer::show(const VideoPicture& picture)
{
    m_seekPending = false;
    if (picture.size() != m_videoSize) {
        m_videoSize = picture.size();
        emit videoSizeChanged(m_videoSize);
    }
    if (m_surface)
        m_surface->present(picture);
}

} // namespace platform
