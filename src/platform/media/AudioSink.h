#pragma once

// Where a player's sound goes: a sound device, or where the machine has none, a sink
// that plays nothing but takes the samples at the pace a device would. Either way the
// player's clock follows what the sink has played. Used on the UI thread only.

#include <QByteArray>

#include <functional>
#include <memory>

class QAudioSink;
class QIODevice;

namespace platform {

class AudioSink
{
public:
    virtual ~AudioSink() = default;

    // Starts (again) for interleaved signed 16-bit samples of this format; false when
    // the format cannot be played.
    virtual bool start(int sampleRate, int channels) = 0;
    virtual void stop() = 0;
    // Room for this many bytes without blocking.
    virtual qint64 bytesFree() = 0;
    // Written but not played yet, in bytes.
    virtual qint64 bytesQueued() = 0;
    // Takes at most bytesFree() bytes; returns how many it took.
    virtual qint64 write(const char* data, qint64 bytes) = 0;
    virtual void setPaused(bool paused) = 0;
    // Drops what has not been played yet.
    virtual void reset() = 0;
};

// The default sound output through Qt Multimedia.
class DeviceAudioSink : public AudioSink
{
public:
    DeviceAudioSink();
    ~DeviceAudioSink() override;

    static bool deviceAvailable();

    bool start(int sampleRate, int channels) override;
    void stop() override;
    qint64 bytesFree() override;
    qint64 bytesQueued() override;
    qint64 write(const char* data, qint64 bytes) override;
    void setPaused(bool paused) override;
    void reset() override;

private:
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_device = nullptr;
    bool m_paused = false;
};

// Plays in silence at the pace of the clock (Time::nowMs()): each sample is "played" at
// the time a device with an endless supply would reach it, later when the sink ran dry
// or was paused. An observer hears, for every write, when its first sample plays.
class PacedAudioSink : public AudioSink
{
public:
    using Observer = std::function<void(double startMs, const char* data, qint64 bytes, int sampleRate, int channels)>;

    explicit PacedAudioSink(int bufferMs = 300);

    void setObserver(Observer observer) { m_observer = std::move(observer); }

    bool start(int sampleRate, int channels) override;
    void stop() override;
    qint64 bytesFree() override;
    qint64 bytesQueued() override;
    qint64 write(const char* data, qint64 bytes) override;
    void setPaused(bool paused) override;
    void reset() override;

private:
    double queuedMs() const;
    qint64 msToBytes(double ms) const;

    Observer m_observer;
    int m_bufferMs;
    int m_rate = 0;
    int m_channels = 0;
    // The time at which everything written so far has been played (while running).
    double m_endMs = 0;
    bool m_paused = false;
    double m_pausedAtMs = 0;
};

// Makes the sink of each new player: a device where there is one, else a paced sink.
// Tests install their own. Whatever it makes tells PlayedAudio what it plays.
using AudioSinkFactory = std::function<std::unique_ptr<AudioSink>()>;
void setAudioSinkFactory(AudioSinkFactory factory);
std::unique_ptr<AudioSink> makeAudioSink();

} // namespace platform
