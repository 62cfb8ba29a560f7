#include "platform/media/AudioSink.h"

#include "platform/time/Scheduler.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

std::mutex g_factoryMutex;
AudioSinkFactory g_factory;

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
    {
        std::lock_guard lock(g_factoryMutex);
        if (g_factory)
            return g_factory();
    }
    if (DeviceAudioSink::deviceAvailable())
        return std::make_unique<DeviceAudioSink>();
    return std::make_unique<PacedAudioSink>();
}

} // namespace platform
