#pragma once

// A room for echo tests, at 8 kHz mono: the far end (what the app plays, a voice-like
// sound in the high band), and the microphone hearing that sound again after a delay
// through a small room response, mixed with another voice-like sound in the low band (the
// student). The two bands are apart, so band energies tell the echo from the other voice
// whatever the processing does to their timing.

#include <QByteArray>
#include <QRandomGenerator>

#include <array>
#include <cmath>
#include <vector>

namespace echoscene {

constexpr int kRate = 8000;
constexpr double kPi = 3.14159265358979323846;

// One RBJ biquad section.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    static Biquad lowPass(double hz)
    {
        return make(hz, [](double c, double) { return std::array<double, 3>{(1 - c) / 2, 1 - c, (1 - c) / 2}; });
    }
    static Biquad highPass(double hz)
    {
        return make(hz, [](double c, double) { return std::array<double, 3>{(1 + c) / 2, -(1 + c), (1 + c) / 2}; });
    }
    template <typename B>
    static Biquad make(double hz, B numerator)
    {
        const double w = 2 * kPi * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * 0.7071);
        const auto b = numerator(c, alpha);
        const double a0 = 1 + alpha;
        Biquad q;
        q.b0 = b[0] / a0;
        q.b1 = b[1] / a0;
        q.b2 = b[2] / a0;
        q.a1 = -2 * c / a0;
        q.a2 = (1 - alpha) / a0;
        return q;
    }
    double step(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A band from low to high Hz, steep on both sides (four sections each).
struct Band
{
    std::vector<Biquad> sections;
    Band(double low, double high)
    {
        for (int i = 0; i < 4; ++i) {
            sections.push_back(Biquad::highPass(low));
            sections.push_back(Biquad::lowPass(high));
        }
    }
    double step(double x)
    {
        for (Biquad& s : sections)
            x = s.step(x);
        return x;
    }
};

// Noise in a band with a syllable-like envelope: bursts of about 200 ms at rateHz with
// short pauses between them.
inline std::vector<double> voiceLike(int samples, double low, double high, double syllableHz, quint32 seed)
{
    QRandomGenerator random(seed);
    Band band(low, high);
    std::vector<double> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        const double noise = random.generateDouble() * 2 - 1;
        const double phase = std::fmod(double(i) * syllableHz / kRate, 1.0);
        const double envelope = phase < 0.75 ? std::pow(std::sin(kPi * phase / 0.75), 2) : 0.0;
        out[size_t(i)] = band.step(noise) * envelope;
    }
    // To a peak of about a third of full scale.
    double peak = 0;
    for (double v : out)
        peak = std::max(peak, std::abs(v));
    for (double& v : out)
        v = peak > 0 ? v / peak * 0.33 : 0;
    return out;
}

inline QByteArray toPcm(const std::vector<double>& v)
{
    QByteArray pcm(qsizetype(v.size()) * 2, Qt::Uninitialized);
    auto* s = reinterpret_cast<qint16*>(pcm.data());
    for (size_t i = 0; i < v.size(); ++i)
        s[i] = qint16(std::clamp(std::lround(v[i] * 32767.0), -32768L, 32767L));
    return pcm;
}

inline std::vector<double> fromPcm(const QByteArray& pcm)
{
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    std::vector<double> v(static_cast<size_t>(pcm.size() / 2));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = s[i] / 32768.0;
    return v;
}

// Mean power in dB (full scale 0 dB) of the band of v, from sample `from` on.
inline double bandDb(const std::vector<double>& v, double low, double high, size_t from = 0)
{
    Band band(low, high);
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const double y = band.step(v[i]);
        if (i >= from) {
            sum += y * y;
            ++n;
        }
    }
    return n && sum > 0 ? 10 * std::log10(sum / double(n)) : -200;
}

// The bands of the far end's voice and of the other voice; measure a little inside them.
constexpr double kFarLow = 2300, kFarHigh = 3300;
constexpr double kOtherLow = 300, kOtherHigh = 1100;

struct Scene
{
    std::vector<double> far;   // what the app plays
    std::vector<double> other; // the student's voice
    std::vector<double> near;  // what the microphone hears
};

// seconds of sound; the echo arrives delayMs after it was played, at echoGain (plus two
// weaker reflections).
inline Scene makeScene(double seconds, int delayMs, double echoGain = 0.5)
{
    const int n = int(seconds * kRate);
    Scene s;
    s.far = voiceLike(n, kFarLow, kFarHigh, 3.1, 11);
    s.other = voiceLike(n, kOtherLow, kOtherHigh, 4.3, 29);
    s.near.assign(size_t(n), 0.0);
    const int d = delayMs * kRate / 1000;
    const std::array<std::pair<int, double>, 3> taps{{{d, echoGain}, {d + 37, echoGain * 0.35}, {d + 101, echoGain * 0.15}}};
    for (int i = 0; i < n; ++i) {
        double v = s.other[size_t(i)];
        for (const auto& [lag, gain] : taps) {
            if (i - lag >= 0)
                v += gain * s.far[size_t(i - lag)];
        }
        s.near[size_t(i)] = v;
    }
    return s;
}

} // namespace echoscene
