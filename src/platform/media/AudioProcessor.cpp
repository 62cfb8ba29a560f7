#include "platform/media/AudioProcessor.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr float kScale = 32768.0f;

void appendSamples(std::vector<float>& to, const QByteArray& samples)
{
    const auto* s = reinterpret_cast<const qint16*>(samples.constData());
    const qsizetype n = samples.size() / 2;
    to.reserve(to.size() + size_t(n));
    for (qsizetype i = 0; i < n; ++i)
        to.push_back(float(s[i]) / kScale);
}

} // namespace

AudioProcessor::AudioProcessor(Options options)
{
    webrtc::Config config;
    // Played sound reaches the microphone after the output's and the input's buffers, which
    // nobody reports exactly: the canceller finds the delay itself and covers long rooms.
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    // The experimental gain would drive the analog input level, which the app does not own.
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    m_apm.reset(webrtc::AudioProcessing::Create(config));
    if (!m_apm)
        return;
    const auto mono = webrtc::AudioProcessing::kMono;
    bool ok = m_apm->Initialize(kSampleRate, kSampleRate, kSampleRate, mono, mono, mono) == 0;
    auto* echo = m_apm->echo_cancellation();
    ok = ok && echo->enable_drift_compensation(false) == 0;
    ok = ok && echo->set_suppression_level(options.echoSuppression ? webrtc::EchoCancellation::kHighSuppression
                                                                   : webrtc::EchoCancellation::kLowSuppression) == 0;
    ok = ok && echo->Enable(true) == 0;
    ok = ok && m_apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate) == 0;
    ok = ok && m_apm->noise_suppression()->Enable(true) == 0;
    ok = ok && m_apm->high_pass_filter()->Enable(true) == 0;
    if (options.autoGain) {
        ok = ok && m_apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital) == 0;
        ok = ok && m_apm->gain_control()->Enable(true) == 0;
    }
    if (!ok)
        m_apm.reset();
    // The first output frame is silence: the output runs one frame behind the input.
    m_out.assign(kFrameSamples, 0.0f);
}

AudioProcessor::~AudioProcessor() = default;

void AudioProcessor::addFarEnd(const QByteArray& samples)
{
    if (m_apm)
        appendSamples(m_farPending, samples);
}

void AudioProcessor::feedFarFrame()
{
    const webrtc::StreamConfig stream(kSampleRate, 1);
    const float* src = m_farPending.data() + m_farUsed;
    float frame[kFrameSamples];
    float* dest = frame;
    m_apm->ProcessReverseStream(&src, stream, stream, &dest);
    m_farUsed += kFrameSamples;
    m_farFed += kFrameSamples;
}

void AudioProcessor::processFrame(const float* in, float* out)
{
    const webrtc::StreamConfig stream(kSampleRate, 1);
    // The far end goes in at the moment it is heard: what is left is the room and the
    // capture, which the canceller measures itself.
    m_apm->set_stream_delay_ms(0);
    if (m_apm->ProcessStream(&in, stream, stream, &out) != 0)
        std::copy(in, in + kFrameSamples, out);
}

QByteArray AudioProcessor::process(const QByteArray& samples)
{
    if (!m_apm)
        return samples;
    appendSamples(m_nearPending, samples);
    size_t used = 0;
    for (; used + kFrameSamples <= m_nearPending.size(); used += kFrameSamples) {
        // Each frame of the far end goes in just before the captured frame of the same
        // moment, whatever pieces either side came in: the canceller takes the order of
        // its calls for their timing. A far end that runs ahead (the capture lost
        // sound) is caught up.
        while (m_farPending.size() - m_farUsed >= kFrameSamples
               && (m_farFed <= m_nearDone || m_farPending.size() - m_farUsed > kMaxFarLead))
            feedFarFrame();
        m_nearDone += kFrameSamples;
        const size_t at = m_out.size();
        m_out.resize(at + kFrameSamples);
        processFrame(m_nearPending.data() + used, m_out.data() + at);
    }
    m_nearPending.erase(m_nearPending.begin(), m_nearPending.begin() + qsizetype(used));
    m_farPending.erase(m_farPending.begin(), m_farPending.begin() + qsizetype(m_farUsed));
    m_farUsed = 0;

    const qsizetype n = samples.size() / 2;
    QByteArray result(n * 2, Qt::Uninitialized);
    auto* r = reinterpret_cast<qint16*>(result.data());
    for (qsizetype i = 0; i < n; ++i)
        r[i] = qint16(std::clamp(std::lround(m_out[size_t(i)] * kScale), -32768L, 32767L));
    m_out.erase(m_out.begin(), m_out.begin() + n);
    return result;
}

} // namespace platform
