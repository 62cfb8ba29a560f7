#include "platform/media/AudioOutput.h"

#include "platform/media/FfmpegUtil.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace platform {

AudioOutput::AudioOutput(QObject* parent) : QObject(parent) {}

AudioOutput::~AudioOutput()
{
    stop();
}

bool AudioOutput::deviceAvailable()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

bool AudioOutput::open(int sampleRate, int channels)
{
    if (m_sink && sampleRate == m_sampleRate && channels == m_channels)
        return true;
    stop();
    if (m_disabled)
        return false;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        m_disabled = true;
        return false;
    }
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
    m_sampleRate = sampleRate;
    m_channels = channels;
    if (m_paused)
        m_sink->suspend();
    return true;
}

void AudioOutput::write(const AudioChunk& chunk)
{
    if (chunk.pcm.isEmpty() || !open(chunk.sampleRate, chunk.channels))
        return;
    // A device that falls behind loses the excess rather than holding the player up.
    const qsizetype room = m_sink->bytesFree();
    const qsizetype frameBytes = qsizetype(chunk.channels) * 2;
    const qsizetype n = std::min(room - room % frameBytes, chunk.pcm.size());
    if (n > 0)
        m_device->write(chunk.pcm.constData(), n);
}

void AudioOutput::setPaused(bool paused)
{
    m_paused = paused;
    if (!m_sink)
        return;
    if (paused)
        m_sink->suspend();
    else
        m_sink->resume();
}

void AudioOutput::reset()
{
    if (m_sink) {
        m_sink->reset();
        m_device = m_sink->start();
        if (!m_device)
            m_sink.reset();
    }
}

void AudioOutput::stop()
{
    if (m_sink)
        m_sink->stop();
    m_sink.reset();
    m_device = nullptr;
    m_sampleRate = 0;
    m_channels = 0;
}

} // namespace platform
