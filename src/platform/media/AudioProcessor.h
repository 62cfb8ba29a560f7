#pragma once

// The enhanced microphone's processing, on WebRTC audio processing: the echo of what the
// app plays (the far end) is cancelled from the microphone (the near end), with the
// remaining echo suppressed, steady noise reduced and low rumble filtered; automatic gain
// on request. Mono 16-bit samples at 8 kHz both ways. One thread owns a processor.
//
//   AudioProcessor p({.echoSuppression = true});
//   p.addFarEnd(played);                  // as it was heard, up to now
//   const QByteArray sent = p.process(captured);   // as many samples as went in

#include <QByteArray>

#include <memory>
#include <vector>

namespace webrtc {
class AudioProcessing;
}

namespace platform {

class AudioProcessor
{
public:
    struct Options
    {
        // The echo left over after cancelling is suppressed too (the canceller's strongest
        // suppression rather than its mildest).
        bool echoSuppression = true;
        bool autoGain = false;
    };

    static constexpr int kSampleRate = 8000;
    // The library works on 10 ms frames.
    static constexpr int kFrameSamples = kSampleRate / 100;

    explicit AudioProcessor(Options options);
    ~AudioProcessor();
    AudioProcessor(const AudioProcessor&) = delete;
    AudioProcessor& operator=(const AudioProcessor&) = delete;

    bool isValid() const { return m_apm != nullptr; }

    // Sound the app has played, from where the last call ended. Far-end sample i and
    // captured sample i are of the same moment.
    void addFarEnd(const QByteArray& samples);
    // The captured samples, processed; one frame (10 ms) later than they went in, so the
    // output is exactly as long as the input.
    QByteArray process(const QByteArray& samples);

private:
    // Far-end sound waiting beyond this is fed at once.
    static constexpr size_t kMaxFarLead = kSampleRate / 2;

    void feedFarFrame();
    void processFrame(const float* in, float* out);

    std::unique_ptr<webrtc::AudioProcessing> m_apm;
    std::vector<float> m_farPending;
    std::vector<float> m_nearPending;
    std::vector<float> m_out;
    size_t m_farUsed = 0;
    qint64 m_farFed = 0;
    qint64 m_nearDone = 0;
};

} // namespace platform
