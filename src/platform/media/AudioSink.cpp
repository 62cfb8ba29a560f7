#include "platform/media/AudioSink.h"

#include "platform/media/PlayedAudio.h"
#include "platform/time/Scheduler.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <mutex>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace platform {

namespace {

std::mutex g_factoryMutex;
AudioSinkFactory g_factory;

// An output that also tells PlayedAudio what it plays and when, for the echo canceller.
class HeardAudioSink : public AudioSink
{
public:
    explicit HeardAudioSink(std::unique_ptr<AudioSink> inner) : m_inner(std::move(inner)) {}
    ~HeardAudioSink() override { swr_free(&m_swr); }

    bool start(int sampleRate, int channels) override
    {
        swr_free(&m_swr);
        m_rate = sampleRate;
        m_channels = channels;
        m_endMs = -1;
        return m_inner->start(sampleRate, channels);
    }
    void stop() override { m_inner->stop(); }
    qint64 bytesFree() override { return m_inner->bytesFree(); }
    qint64 bytesQueued() override { return m_inner->bytesQueued(); }
    void setPaused(bool paused) override { m_inner->setPaused(paused); }
    void reset() override
    {
        m_inner->reset();
        m_endMs = -1;
    }

    qint64 write(const char* data, qint64 bytes) override
    {
        if (!PlayedAudio::hasListeners() || m_rate <= 0 || m_channels <= 0)
            return m_inner->write(data, bytes);
        const double startMs = double(Time::nowMs()) + double(m_inner->bytesQueued()) * 1000.0 / (m_rate * m_channels * 2);
        const qint64 n = m_inner->write(data, bytes);
        if (n > 0)
            tell(startMs, data, n);
        return n;
    }

private:
    void tell(double startMs, const char* data, qint64 bytes)
    {
        if (!m_swr) {
            AVChannelLayout in, out;
            av_channel_layout_default(&in, m_channels);
            av_channel_layout_default(&out, 1);
            if (swr_alloc_set_opts2(&m_swr, &out, AV_SAMPLE_FMT_S16, PlayedAudio::kSampleRate, &in,
                                    AV_SAMPLE_FMT_S16, m_rate, 0, nullptr) < 0
                || swr_init(m_swr) < 0) {
                swr_free(&m_swr);
                return;
            }
        }
        const int frames = int(bytes / (m_channels * 2));
        const int room = int(swr_get_out_samples(m_swr, frames)) + 16;
        std::vector<qint16> mono(size_t(std::max(room, 0)));
        auto* dst = reinterpret_cast<uint8_t*>(mono.data());
        const auto* src = reinterpret_cast<const uint8_t*>(data);
        const int got = swr_convert(m_swr, &dst, room, &src, frames);
        if (got <= 0)
            return;
        // An output that keeps playing plays each write right after the last: the small
        // jitter of the measured queue is not taken for a jump in time.
        if (m_endMs >= 0 && std::abs(startMs - m_endMs) < 30)
            startMs = m_endMs;
        m_endMs = startMs + got * 1000.0 / PlayedAudio::kSampleRate;
        PlayedAudio::played(startMs, mono.data(), got);
    }

    std::unique_ptr<AudioSink> m_inner;
    SwrContext* m_swr = nullptr;
    int m_rate = 0;
    int m_channels = 0;
    double m_endMs = -1;
};

std::unique_ptr<AudioSink> makePlainAudioSink()
{
    {
        std::lock_guard lock(g_factoryMutex);
        if (g_factory)
            return g_factory();
    }
    if (DeviceAudioSink::deviceAvailable())
        return std::make_unique<DeviceAudioSink>();
    return std::make_unique<PacedAudioSink>();
}

} // namespace

DeviceAudioSink::DeviceAudioSink() = default;

DeviceAudioSink::~DeviceAudioSink()
{
    stop();
}

bool DeviceAudioSink::deviceAvailable()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

bool DeviceAudioSink::start(int sampleRate, int channels)
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return false;
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_sink->setBufferSize(sampleRate * channels * 2 / 2); // half a second
    m_device = m_sink->start();
    if (!m_device) {
        m_sink.reset();
        return false;
    }
    if (m_paused)
        m_sink->suspend();
    return true;
}

void DeviceAudioSink::stop()
{
    if (m_sink)
        m_sink->stop();
    m_sink.reset();
    m_device = nullptr;
}

qint64 DeviceAudioSink::bytesFree()
{
    return m_sink ? m_sink->bytesFree() : 0;
}

qint64 DeviceAudioSink::bytesQueued()
{
    return m_sink ? std::max<qint64>(0, m_sink->bufferSize() - m_sink->bytesFree()) : 0;
}

qint64 DeviceAudioSink::write(const char* data, qint64 bytes)
{
    return m_device ? std::max<qint64>(0, m_device->write(data, bytes)) : 0;
}

void DeviceAudioSink::setPaused(bool paused)
{
    m_paused = paused;
    if (!m_sink)
        return;
    if (paused)
        m_sink->suspend();
    else
        m_sink->resume();
}

void DeviceAudioSink::reset()
{
    if (!m_sink)
        return;
    m_sink->reset();
    m_device = m_sink->start();
    if (!m_device)
        m_sink.reset();
    else if (m_paused)
        m_sink->suspend();
}

PacedAudioSink::PacedAudioSink(int bufferMs) : m_bufferMs(std::max(20, bufferMs)) {}

bool PacedAudioSink::start(int sampleRate, int channels)
{
    if (sampleRate <= 0 || channels <= 0)
        return false;
    m_rate = sampleRate;
    m_channels = channels;
    m_endMs = double(Time::nowMs());
    m_pausedAtMs = m_endMs;
    return true;
}

void PacedAudioSink::stop()
{
    m_rate = 0;
    m_channels = 0;
}

double PacedAudioSink::queuedMs() const
{
    const double now = m_paused ? m_pausedAtMs : double(Time::nowMs());
    return std::max(0.0, m_endMs - now);
}

qint64 PacedAudioSink::msToBytes(double ms) const
{
    return qint64(ms * m_rate / 1000.0) * m_channels * 2;
}

qint64 PacedAudioSink::bytesFree()
{
    if (m_rate <= 0)
        return 0;
    return std::max<qint64>(0, msToBytes(m_bufferMs) - bytesQueued());
}

qint64 PacedAudioSink::bytesQueued()
{
    return m_rate > 0 ? msToBytes(queuedMs()) : 0;
}

qint64 PacedAudioSink::write(const char* data, qint64 bytes)
{
    if (m_rate <= 0)
        return 0;
    const qint64 frameBytes = qint64(m_channels) * 2;
    const qint64 free = bytesFree();
    const qint64 n = std::min(bytes, free - free % frameBytes);
    if (n <= 0)
        return 0;
    const double now = m_paused ? m_pausedAtMs : double(Time::nowMs());
    // A sink that ran dry starts again now, not in the past.
    const double startMs = std::max(m_endMs, now);
    m_endMs = startMs + double(n / frameBytes) * 1000.0 / m_rate;
    if (m_observer)
        m_observer(startMs, data, n, m_rate, m_channels);
    return n;
}

void PacedAudioSink::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    const double now = double(Time::nowMs());
    if (paused) {
        m_pausedAtMs = now;
    } else if (m_endMs > m_pausedAtMs) {
        // What was still queued plays after the pause.
        m_endMs += now - m_pausedAtMs;
    }
    m_paused = paused;
}

void PacedAudioSink::reset()
{
    m_endMs = m_paused ? m_pausedAtMs : double(Time::nowMs());
}

void setAudioSinkFactory(AudioSinkFactory factory)
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

std::unique_ptr<AudioSink> makeAudioSink()
{
    std::unique_ptr<AudioSink> sink = makePlainAudioSink();
    if (!sink)
        return sink;
    return std::make_unique<HeardAudioSink>(std::move(sink));
}

} // namespace platform
