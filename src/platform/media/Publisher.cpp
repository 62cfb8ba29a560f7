#include "platform/media/Publisher.h"

#include "platform/media/FlvEncoder.h"
#include "platform/media/MediaQueue.h"
#include "platform/media/MediaSources.h"
#include "platform/media/VideoSurface.h"
#include "platform/rtmp/NetStream.h"
#include "platform/time/Guard.h"
#include "platform/time/Scheduler.h"

#include <QThread>

#include <atomic>

namespace platform {

namespace {

struct Job
{
    bool video = false;
    bool restart = false;
    quint32 timestampMs = 0;
    QImage picture;
    QByteArray samples;
};

// A slow encoder loses frames rather than delaying them.
constexpr qsizetype kJobCapacity = 32;

} // namespace

struct Publisher::Encoder
{
    MediaQueue<Job> jobs{kJobCapacity};
    QPointer<Publisher> owner;
    QThread* thread = nullptr;
    int width = 120, height = 90, fps = 8, keyFrameInterval = 8, quality = 80;

    void run()
    {
        FlvEncoder encoder;
        const bool videoOk = encoder.openVideo(width, height, fps, keyFrameInterval, quality);
        const bool audioOk = encoder.openAudio();
        while (auto job = jobs.pop()) {
            if (job->video) {
                if (!videoOk)
                    continue;
                if (job->restart)
                    encoder.restart();
                bool key = false;
                const QByteArray body = encoder.encodeVideo(job->picture, &key);
                if (!body.isEmpty())
                    deliver([ts = job->timestampMs, body, key](Publisher* p) { p->sendVideo(ts, body, key); });
            } else if (audioOk) {
                const QByteArray body = encoder.encodeAudio(job->samples);
                if (!body.isEmpty())
                    deliver([ts = job->timestampMs, body](Publisher* p) { p->sendAudio(ts, body); });
            }
        }
    }

    template <typename Fn>
    void deliver(Fn fn)
    {
        QPointer<Publisher> target = owner;
        if (!target)
            return;
        QMetaObject::invokeMethod(
            target.data(), [target, fn] { if (target) guarded([&] { fn(target.data()); }); }, Qt::QueuedConnection);
    }

    void stop()
    {
        jobs.abort();
        if (thread) {
            thread->wait();
            delete thread;
            thread = nullptr;
        }
    }
};

Publisher::Publisher(QObject* parent) : QObject(parent) {}

Publisher::~Publisher()
{
    close();
}

void Publisher::setVideoSource(Source source, const QString& cameraName)
{
    m_videoKind = source;
    m_cameraName = cameraName;
}

void Publisher::setAudioSource(Source source)
{
    m_audioKind = source;
}

void Publisher::setMode(int width, int height, int fps)
{
    m_width = std::clamp(width, 16, 1920);
    m_height = std::clamp(height, 16, 1080);
    m_fps = std::clamp(fps, 1, 60);
}

void Publisher::setKeyFrameInterval(int frames)
{
    m_keyFrameInterval = std::clamp(frames, 1, 300);
}

void Publisher::setQuality(int quality)
{
    m_quality = std::clamp(quality, 1, 100);
}

void Publisher::setSilenceLevel(int level, int timeoutMs)
{
    m_silenceLevel = std::clamp(level, 0, 100);
    m_silenceTimeoutMs = std::max(0, timeoutMs);
}

void Publisher::setPreview(VideoSurface* surface)
{
    m_preview = surface;
}

bool Publisher::startSources()
{
    if (m_closed)
        return false;
    bool ok = true;
    if (!m_video && m_videoKind != Source::None) {
        if (m_videoKind == Source::Synthetic)
            m_video = new SyntheticVideoSource(QSize(320, 240), this);
        else
            m_video = new CameraVideoSource(m_cameraName, this);
        connect(m_video, &VideoSource::frameCaptured, this, &Publisher::onFrame);
        ok = m_video->start(m_fps) && ok;
    }
    if (!m_audio && m_audioKind != Source::None) {
        if (m_audioKind == Source::Synthetic)
            m_audio = new ToneAudioSource(this);
        else
            m_audio = new MicrophoneAudioSource(this);
        connect(m_audio, &AudioSource::samplesCaptured, this, &Publisher::onSamples);
        ok = m_audio->start() && ok;
    }
    return ok;
}

bool Publisher::startPreview()
{
    return startSources();
}

void Publisher::attach(rtmp::NetStream* stream)
{
    if (m_closed || !stream)
        return;
    if (m_stream)
        disconnect(m_stream, nullptr, this, nullptr);
    m_stream = stream;
    connect(stream, &rtmp::NetStream::netStatus, this, &Publisher::onStatus);
    if (!m_encoder) {
        m_encoder = std::make_unique<Encoder>();
        Encoder* e = m_encoder.get();
        e->owner = this;
        e->width = m_width;
        e->height = m_height;
        e->fps = m_fps;
        e->keyFrameInterval = m_keyFrameInterval;
        e->quality = m_quality;
        e->thread = QThread::create([e] { e->run(); });
        e->thread->setObjectName(QStringLiteral("Publisher encoder"));
        e->thread->start();
    }
    startSources();
}

void Publisher::onStatus(const QVariantMap& info)
{
    if (info.value(QStringLiteral("code")).toString() != QLatin1String("NetStream.Publish.Start") || m_closed)
        return;
    m_publishing = true;
    m_startMs = Time::nowMs();
    m_nextFrameMs = 0;
    m_audioSamples = 0;
    m_quietSinceMs = -1;
    QVariantMap meta;
    if (m_videoKind != Source::None) {
        meta[QStringLiteral("width")] = m_width;
        meta[QStringLiteral("height")] = m_height;
        meta[QStringLiteral("framerate")] = m_fps;
        meta[QStringLiteral("videocodecid")] = 2;
    }
    if (m_audioKind != Source::None) {
        meta[QStringLiteral("audiocodecid")] = 7;
        meta[QStringLiteral("audiosamplerate")] = AudioSource::kSampleRate;
        meta[QStringLiteral("audiosamplesize")] = 16;
        meta[QStringLiteral("stereo")] = false;
    }
    if (m_stream)
        m_stream->sendMetaData(meta);
    m_restartVideo = true;
}

void Publisher::onFrame(const QImage& frame)
{
    if (m_closed)
        return;
    if (m_preview)
        m_preview->present(frame);
    if (!m_publishing || !m_encoder)
        return;
    // Frames are timed by the clock; a source faster than the rate is thinned out.
    const qint64 at = Time::nowMs() - m_startMs;
    if (at < m_nextFrameMs && !m_restartVideo)
        return;
    const qint64 interval = 1000 / m_fps;
    m_nextFrameMs = std::max(m_nextFrameMs + interval, at + interval / 2);
    Job job;
    job.video = true;
    job.restart = std::exchange(m_restartVideo, false);
    job.timestampMs = quint32(at);
    job.picture = frame;
    if (!m_encoder->jobs.tryPush(std::move(job)))
        m_restartVideo = true; // the next frame that fits starts with a key frame
}

bool Publisher::silent(const QByteArray& samples)
{
    if (m_silenceLevel <= 0)
        return false;
    const auto* s = reinterpret_cast<const qint16*>(samples.constData());
    int peak = 0;
    for (qsizetype i = 0; i < samples.size() / 2; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    const int level = peak * 100 / 32768;
    const qint64 now = Time::nowMs();
    if (level >= m_silenceLevel) {
        m_quietSinceMs = -1;
        return false;
    }
    if (m_quietSinceMs < 0)
        m_quietSinceMs = now;
    return now - m_quietSinceMs >= m_silenceTimeoutMs;
}

void Publisher::onSamples(const QByteArray& samples)
{
    if (m_closed || !m_publishing || !m_encoder)
        return;
    // Audio is timed by its sample count, so that it never drifts from its own rate.
    const quint32 at = quint32(m_audioSamples * 1000 / AudioSource::kSampleRate);
    m_audioSamples += samples.size() / 2;
    if (silent(samples))
        return;
    Job job;
    job.timestampMs = at;
    job.samples = samples;
    m_encoder->jobs.tryPush(std::move(job));
}

void Publisher::sendVideo(quint32 timestampMs, const QByteArray& body, bool key)
{
    if (m_closed || !m_stream)
        return;
    m_stream->sendVideo(timestampMs, body);
    ++m_videoSent;
    emit videoSent(timestampMs, key);
}

void Publisher::sendAudio(quint32 timestampMs, const QByteArray& body)
{
    if (m_closed || !m_stream)
        return;
    m_stream->sendAudio(timestampMs, body);
    ++m_audioSent;
    emit audioSent(timestampMs);
}

void Publisher::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_publishing = false;
    if (m_video)
        m_video->stop();
    if (m_audio)
        m_audio->stop();
    if (m_encoder)
        m_encoder->stop();
    if (m_stream)
        disconnect(m_stream, nullptr, this, nullptr);
    m_stream = nullptr;
    if (m_preview)
        m_preview->clear();
}

} // namespace platform
