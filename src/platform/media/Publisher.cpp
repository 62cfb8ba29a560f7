#include "platform/media/Publisher.h"

#include "platform/media/AudioProcessor.h"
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

struct Publisher::Job
{
    enum Kind { Video, Audio, Played };
    Kind kind = Audio;
    // Video: the next frame is a key frame. Audio: the first sound of the published stream.
    bool restart = false;
    // Audio that only goes through the processing (before the stream is published).
    bool publish = true;
    int silenceLevel = 0;
    int silenceTimeoutMs = 0;
    quint32 timestampMs = 0;
    QImage picture;
    QByteArray samples;
};

namespace {

// The level (0..100) of a run of samples: its peak against full scale.
int levelOf(const QByteArray& samples)
{
    const auto* s = reinterpret_cast<const qint16*>(samples.constData());
    int peak = 0;
    for (qsizetype i = 0; i < samples.size() / 2; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak * 100 / 32768;
}

// A slow encoder loses frames rather than delaying them.
constexpr qsizetype kJobCapacity = 32;

} // namespace

struct Publisher::Encoder
{
    MediaQueue<Job> jobs{kJobCapacity};
    QPointer<Publisher> owner;
    QThread* thread = nullptr;
    int width = 120, height = 90, fps = 8, keyFrameInterval = 8, quality = 80;
    bool enhanced = false;
    AudioProcessor::Options processing;

    void run()
    {
        FlvEncoder encoder;
        const bool videoOk = encoder.openVideo(width, height, fps, keyFrameInterval, quality);
        const bool audioOk = encoder.openAudio();
        std::unique_ptr<AudioProcessor> processor;
        if (enhanced)
            processor = std::make_unique<AudioProcessor>(processing);
        qint64 quietSamples = 0;
        while (auto job = jobs.pop()) {
            if (job->kind == Job::Played) {
                if (processor)
                    processor->addFarEnd(job->samples);
                continue;
            }
            if (job->kind == Job::Video) {
                if (!videoOk)
                    continue;
                if (job->restart)
                    encoder.restart();
                bool key = false;
                const QByteArray body = encoder.encodeVideo(job->picture, &key);
                if (!body.isEmpty())
                    deliver([ts = job->timestampMs, body, key](Publisher* p) { p->sendVideo(ts, body, key); });
            } else if (audioOk) {
                const QByteArray samples = processor ? processor->process(job->samples) : job->samples;
                if (!job->publish)
                    continue;
                if (job->restart)
                    quietSamples = 0;
                // Silence is judged on what would be sent, so a cancelled echo is silence.
                if (job->silenceLevel > 0) {
                    if (levelOf(samples) >= job->silenceLevel)
                        quietSamples = 0;
                    else
                        quietSamples += samples.size() / 2;
                    if (quietSamples * 1000 >= qint64(job->silenceTimeoutMs) * AudioSource::kSampleRate)
                        continue;
                }
                const QByteArray body = encoder.encodeAudio(samples);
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
            m_audio = makeMicrophone(this);
        if (m_audio) {
            connect(m_audio, &AudioSource::samplesCaptured, this, &Publisher::onSamples);
            ok = m_audio->start() && ok;
        } else {
            ok = false;
        }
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
        e->enhanced = m_enhanced && m_audioKind != Source::None;
        e->processing.echoSuppression = m_echoSuppression;
        e->processing.autoGain = m_autoGain;
        if (e->enhanced)
            m_played = std::make_unique<PlayedAudio::Listener>();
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
    m_restartAudio = true;
    m_audioWaiting.reset();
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
    job.kind = Job::Video;
    job.restart = std::exchange(m_restartVideo, false);
    job.timestampMs = quint32(at);
    job.picture = frame;
    if (!m_encoder->jobs.tryPush(std::move(job)))
        m_restartVideo = true; // the next frame that fits starts with a key frame
}

void Publisher::onSamples(const QByteArray& samples)
{
    if (m_closed || !m_encoder)
        return;
    // The canceller hears what was played up to now before the sound captured by now, and
    // goes on learning the room while the stream is not published yet. Sound is never
    // dropped when the encoder falls behind: a gap in either side would move the echo
    // against its far end. It waits for the next turn instead.
    if (m_played) {
        m_playedWaiting += m_played->take(double(Time::nowMs()));
        if (!m_playedWaiting.isEmpty()) {
            Job played;
            played.kind = Job::Played;
            played.samples = m_playedWaiting;
            if (m_encoder->jobs.tryPush(std::move(played)))
                m_playedWaiting.clear();
        }
    } else if (!m_publishing) {
        return;
    }
    if (m_audioWaiting && m_audioWaiting->publish != m_publishing)
        m_audioWaiting.reset();
    if (!m_audioWaiting) {
        Job job;
        job.publish = m_publishing;
        if (m_publishing) {
            // Audio is timed by its sample count, so that it never drifts from its own rate.
            job.timestampMs = quint32(m_audioSamples * 1000 / AudioSource::kSampleRate);
            job.restart = std::exchange(m_restartAudio, false);
            job.silenceLevel = m_silenceLevel;
            job.silenceTimeoutMs = m_silenceTimeoutMs;
        }
        m_audioWaiting = std::make_unique<Job>(std::move(job));
    }
    if (m_publishing)
        m_audioSamples += samples.size() / 2;
    m_audioWaiting->samples += samples;
    if (m_encoder->jobs.tryPush(*m_audioWaiting))
        m_audioWaiting.reset();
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
    m_played.reset();
    if (m_stream)
        disconnect(m_stream, nullptr, this, nullptr);
    m_stream = nullptr;
    if (m_preview)
        m_preview->clear();
}

} // namespace platform
