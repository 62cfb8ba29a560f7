#include "platform/media/HlsPlayer.h"

#include "platform/media/FfmpegUtil.h"
#include "platform/media/MediaPresenter.h"
#include "platform/media/MediaQueue.h"
#include "platform/media/VideoPlane.h"
#include "platform/time/Guard.h"

#include <QThread>
#include <QUrl>

#include <cmath>

#include <atomic>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace platform {

namespace {

constexpr qsizetype kFrameCapacity = 8;
constexpr qsizetype kAudioCapacity = 256;
constexpr qint64 kNoSeek = -1;

struct FormatDeleter { void operator()(AVFormatContext* f) const { avformat_close_input(&f); } };
using FormatPtr = std::unique_ptr<AVFormatContext, FormatDeleter>;

} // namespace

struct HlsPlayer::Worker
{
    QString url;
    QPointer<HlsPlayer> owner;
    MediaQueue<VideoFrame> frames{kFrameCapacity};
    MediaQueue<AudioChunk> audio{kAudioCapacity};
    std::atomic<bool> stopping{false};
    std::atomic<qint64> seekMs{kNoSeek};
    std::atomic<quint64> generation{0};
    QThread* thread = nullptr;

    static int interrupted(void* opaque)
    {
        return static_cast<Worker*>(opaque)->stopping ? 1 : 0;
    }

    template <typename Fn>
    void toOwner(Fn fn)
    {
        QPointer<HlsPlayer> target = owner;
        if (!target)
            return;
        QMetaObject::invokeMethod(
            target.data(), [target, fn] { if (target) guarded([&] { fn(target.data()); }); }, Qt::QueuedConnection);
    }

    CodecContextPtr openDecoder(const AVStream* stream)
    {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            return {};
        CodecContextPtr c(avcodec_alloc_context3(codec));
        if (!c || avcodec_parameters_to_context(c.get(), stream->codecpar) < 0)
            return {};
        c->pkt_timebase = stream->time_base;
        if (avcodec_open2(c.get(), codec, nullptr) < 0)
            return {};
        return c;
    }

    void run()
    {
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) {
            toOwner([](HlsPlayer* p) { p->onFailed(QStringLiteral("out of memory")); });
            return;
        }
        raw->interrupt_callback.callback = &Worker::interrupted;
        raw->interrupt_callback.opaque = this;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "rw_timeout", "15000000", 0);
        const QByteArray address = url.toUtf8();
        int rc = avformat_open_input(&raw, address.constData(), nullptr, &options);
        av_dict_free(&options);
        if (rc < 0) {
            const QString message = ffmpegError(rc);
            toOwner([message](HlsPlayer* p) { p->onFailed(message); });
            return;
        }
        FormatPtr format(raw);
        if ((rc = avformat_find_stream_info(format.get(), nullptr)) < 0) {
            const QString message = ffmpegError(rc);
            toOwner([message](HlsPlayer* p) { p->onFailed(message); });
            return;
        }
        const int videoIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const int audioIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        CodecContextPtr video = videoIndex >= 0 ? openDecoder(format->streams[videoIndex]) : CodecContextPtr();
        CodecContextPtr sound = audioIndex >= 0 ? openDecoder(format->streams[audioIndex]) : CodecContextPtr();
        if (!video && !sound) {
            toOwner([](HlsPlayer* p) { p->onFailed(QStringLiteral("no playable stream")); });
            return;
        }
        // Times are given from the start of the playlist.
        const qint64 startMs = format->start_time != AV_NOPTS_VALUE ? format->start_time / 1000 : 0;
        const bool live = format->duration == AV_NOPTS_VALUE || format->duration <= 0;
        const double duration = live ? 0.0 : double(format->duration) / AV_TIME_BASE;
        toOwner([live, duration](HlsPlayer* p) { p->onOpened(live, duration); });

        ImageConverter images;
        SampleConverter samples;
        PacketPtr packet(av_packet_alloc());
        FramePtr frame(av_frame_alloc());
        quint64 current = generation;
        qint64 dropBeforeMs = kNoSeek;
        auto toMs = [&](int64_t ts, AVRational base) {
            return ts == AV_NOPTS_VALUE ? qint64(0) : av_rescale_q(ts, base, AVRational{1, 1000}) - startMs;
        };
        auto drain = [&](AVCodecContext* c, AVRational base) {
            while (avcodec_receive_frame(c, frame.get()) == 0) {
                const qint64 pts = toMs(frame->best_effort_timestamp, base);
                if (dropBeforeMs == kNoSeek || pts >= dropBeforeMs) {
                    if (c == video.get()) {
                        dropBeforeMs = kNoSeek;
                        VideoFrame out;
                        out.ptsMs = pts;
                        out.image = images.convert(frame.get());
                        out.generation = current;
                        if (!out.image.isNull())
                            frames.push(std::move(out));
                    } else {
                        AudioChunk out;
                        out.ptsMs = pts;
                        out.generation = current;
                        if (samples.convert(frame.get(), &out))
                            audio.tryPush(std::move(out));
                    }
                }
                av_frame_unref(frame.get());
            }
        };
        while (!stopping) {
            const qint64 target = seekMs.exchange(kNoSeek);
            // The presenter already waits for the new generation, even when a live
            // playlist (not known as such when the seek was asked) does not move.
            if (target != kNoSeek)
                current = generation;
            if (target != kNoSeek && !live) {
                const int64_t ts = (target + startMs) * 1000;
                avformat_seek_file(format.get(), -1, INT64_MIN, ts, ts, 0);
                if (video)
                    avcodec_flush_buffers(video.get());
                if (sound)
                    avcodec_flush_buffers(sound.get());
                // Frames before the target are decoded but not shown, so the picture and
                // time() land on the position asked for.
                dropBeforeMs = target;
            }
            rc = av_read_frame(format.get(), packet.get());
            if (rc == AVERROR_EOF) {
                if (video) {
                    avcodec_send_packet(video.get(), nullptr);
                    drain(video.get(), format->streams[videoIndex]->time_base);
                    avcodec_flush_buffers(video.get());
                }
                toOwner([](HlsPlayer* p) { p->onEnded(); });
                // Wait for a seek back into the recording or the end of the player.
                while (!stopping && seekMs == kNoSeek)
                    QThread::msleep(20);
                continue;
            }
            if (rc < 0) {
                if (stopping)
                    break;
                const QString message = ffmpegError(rc);
                toOwner([message](HlsPlayer* p) { p->onFailed(message); });
                return;
            }
            if (packet->stream_index == videoIndex && video) {
                if (avcodec_send_packet(video.get(), packet.get()) >= 0)
                    drain(video.get(), format->streams[videoIndex]->time_base);
            } else if (packet->stream_index == audioIndex && sound) {
                if (avcodec_send_packet(sound.get(), packet.get()) >= 0)
                    drain(sound.get(), format->streams[audioIndex]->time_base);
            }
            av_packet_unref(packet.get());
        }
    }

    void stop()
    {
        stopping = true;
        frames.abort();
        audio.abort();
        if (thread) {
            thread->wait();
            delete thread;
            thread = nullptr;
        }
    }
};

HlsPlayer::HlsPlayer(VideoPlane* plane, QObject* parent) : QObject(parent), m_plane(plane)
{
    quietFfmpegLog();
}

HlsPlayer::~HlsPlayer()
{
    close();
}

void HlsPlayer::play(const QString& url)
{
    if (m_closed || m_worker)
        return;
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Only web addresses reach the demuxer: a file or another protocol is refused.
        const QString message = QStringLiteral("not an http(s) playlist: %1").arg(url);
        QMetaObject::invokeMethod(
            this, [this, message] { guarded([&] { onFailed(message); }); }, Qt::QueuedConnection);
        return;
    }
    m_worker = std::make_unique<Worker>();
    Worker* w = m_worker.get();
    w->url = url;
    w->owner = this;
    m_presenter = new MediaPresenter(&w->frames, &w->audio, [this](const QImage& image) {
        m_seekPending = false;
        if (m_plane)
            m_plane->present(image);
        if (!m_startedSent) {
            m_startedSent = true;
            emit started();
        }
    }, this);
    connect(m_presenter, &MediaPresenter::framePresented, this, &HlsPlayer::framePresented);
    m_presenter->start();
    w->thread = QThread::create([w] { w->run(); });
    w->thread->setObjectName(QStringLiteral("HlsPlayer reader"));
    w->thread->start();
}

void HlsPlayer::pause()
{
    if (m_presenter && !m_closed)
        m_presenter->setPaused(true);
}

void HlsPlayer::resume()
{
    if (m_presenter && !m_closed)
        m_presenter->setPaused(false);
}

bool HlsPlayer::isPaused() const
{
    return m_presenter && m_presenter->isPaused();
}

void HlsPlayer::seek(double seconds)
{
    if (!m_worker || m_closed || m_live || !std::isfinite(seconds))
        return;
    const qint64 target = qint64(std::max(0.0, seconds) * 1000.0);
    Worker* w = m_worker.get();
    const quint64 generation = ++w->generation;
    // Presentation first drops what it holds, then the reader moves (it flushes its
    // decoders when it takes the request).
    w->frames.flush();
    w->audio.flush();
    m_presenter->flush(generation);
    w->seekMs = target;
    m_seekPending = true;
    m_seekTarget = double(target) / 1000.0;
}

void HlsPlayer::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_presenter)
        m_presenter->stop();
    if (m_worker)
        m_worker->stop();
    if (m_plane)
        m_plane->clear();
}

double HlsPlayer::time() const
{
    if (m_seekPending)
        return m_seekTarget;
    return m_presenter && m_presenter->hasPresented() ? double(m_presenter->lastPtsMs()) / 1000.0 : 0.0;
}

quint64 HlsPlayer::framesPresented() const
{
    return m_presenter ? m_presenter->framesPresented() : 0;
}

void HlsPlayer::onOpened(bool live, double durationSeconds)
{
    m_live = live;
    m_durationSeconds = durationSeconds;
}

void HlsPlayer::onFailed(const QString& message)
{
    if (!m_closed)
        emit failed(message);
}

void HlsPlayer::onEnded()
{
    if (!m_closed)
        emit ended();
}

} // namespace platform
