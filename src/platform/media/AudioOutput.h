#pragma once

// Decoded audio to the default sound output. Where the machine has no output device
// the samples are dropped silently. Lives on the UI thread.

#include <QObject>

#include <memory>

class QAudioSink;
class QIODevice;

namespace platform {

struct AudioChunk;

class AudioOutput : public QObject
{
    Q_OBJECT

public:
    explicit AudioOutput(QObject* parent = nullptr);
    ~AudioOutput() override;

    // False on a machine without a sound output.
    static bool deviceAvailable();

    void write(const AudioChunk& chunk);
    void setPaused(bool paused);
    // Drops what the device has not played yet (after a seek).
    void reset();
    void stop();
    bool isOpen() const { return m_sink != nullptr; }

private:
    bool open(int sampleRate, int channels);

    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_device = nullptr;
    int m_sampleRate = 0;
    int m_channels = 0;
    bool m_paused = false;
    bool m_disabled = false;
};

} // namespace platform
