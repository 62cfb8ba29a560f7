#include "platform/media/PlayedAudio.h"

#include "platform/time/Scheduler.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

std::vector<PlayedAudio::Listener*>& listeners()
{
    static std::vector<PlayedAudio::Listener*> all;
    return all;
}

// Sound more than this far ahead of the listener is not kept (an output cannot queue
// that much).
constexpr qint64 kMaxAheadSamples = 5 * PlayedAudio::kSampleRate;

} // namespace

PlayedAudio::Listener::Listener() : m_originMs(double(Time::nowMs()))
{
    listeners().push_back(this);
}

PlayedAudio::Listener::~Listener()
{
    auto& all = listeners();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void PlayedAudio::Listener::mix(double startMs, const qint16* samples, qsizetype count)
{
    const qint64 at = std::llround((startMs - m_originMs) * kSampleRate / 1000.0);
    // What falls before the part not yet taken came too late to count.
    const qint64 skip = std::max<qint64>(0, m_taken - at);
    const qint64 from = at + skip - m_taken;
    const qint64 end = std::min<qint64>(from + (count - skip), kMaxAheadSamples);
    if (end <= from)
        return;
    if (qint64(m_ahead.size()) < end)
        m_ahead.resize(size_t(end), 0);
    for (qint64 i = from; i < end; ++i)
        m_ahead[size_t(i)] += samples[skip + i - from];
}

QByteArray PlayedAudio::Listener::take(double untilMs)
{
    const qint64 until = qint64(std::floor((untilMs - m_originMs) * kSampleRate / 1000.0));
    const qint64 n = until - m_taken;
    if (n <= 0)
        return {};
    QByteArray out(qsizetype(n) * 2, Qt::Uninitialized);
    auto* s = reinterpret_cast<qint16*>(out.data());
    const qint64 have = std::min<qint64>(n, qint64(m_ahead.size()));
    for (qint64 i = 0; i < have; ++i)
        s[i] = qint16(std::clamp<qint32>(m_ahead[size_t(i)], -32768, 32767));
    std::fill(s + have, s + n, qint16(0));
    m_ahead.erase(m_ahead.begin(), m_ahead.begin() + have);
    m_taken = until;
    return out;
}

bool PlayedAudio::hasListeners()
{
    return !listeners().empty();
}

void PlayedAudio::played(double startMs, const qint16* samples, qsizetype count)
{
    for (Listener* l : listeners())
        l->mix(startMs, samples, count);
}

} // namespace platform
