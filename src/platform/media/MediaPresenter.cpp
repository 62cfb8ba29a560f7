#include "platform/media/MediaPresenter.h"

#include "platform/media/AudioSink.h"

#include <cmath>

namespace platform {

namespace {

constexpr qint64 kTickMs = 10;
// A timestamp this far from the clock is a jump in the stream (a live restart, a new
// recording): the clock follows it instead of waiting or racing.
constexpr qint64 kResyncMs = 2000;
// Sound timestamps are rounded to milliseconds: differences this small are not gaps.
constexpr double kAudioSlackMs = 15;

double durationMs(qint64 bytes, int rate, int channels)
{
    return rate > 0 && channels > 0 ? double(bytes / (2 * channels)) * 1000.0 / rate : 0.0;
}

} // namespace

MediaPresenter::MediaPresenter(MediaQueue<VideoFrame>* frames, MediaQueue<AudioChunk>* audio, Show show,
                               QObject* parent)
    : QObject(parent), m_frames(frames), m_audio(audio), m_show(std::move(show)), m_sink(makeAudioSink())
{
}

MediaPresenter::~MediaPresenter()
{
    stop();
}

void MediaPresenter::start()
{
    if (m_timer != 0)
        return;
    m_timer = Time::scheduler().startRepeating(kTickMs, [this] { tick(); }, 0, this);
}

void MediaPresenter::stop()
{
    if (m_timer != 0)
        Time::scheduler().cancel(m_timer);
    m_timer = 0;
    dropAudio();
    m_sink->stop();
    m_sinkRate = 0;
    m_sinkChannels = 0;
}

void MediaPresenter::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    if (paused) {
        m_pausedAtMs = Time::nowMs();
    } else {
        // The sound's clock stood still with the sink; the wall clock restarts at the
        // next frame (a server may resend from a key frame).
        m_audioClockWallMs += Time::nowMs() - m_pausedAtMs;
        m_anchored = false;
    }
    m_paused = paused;
    m_sink->setPaused(paused);
}

void MediaPresenter::flush(quint64 generation)
{
    m_generation = generation;
    m_anchored = false;
    m_shownSinceFlush = false;
    dropAudio();
    m_sink->reset();
}

void MediaPresenter::dropAudio()
{
    m_pending.clear();
    m_audioTimeline = false;
    m_audioMaster = false;
    m_audioHeld = false;
}

qint64 MediaPresenter::clockMs() const
{
    const qint64 now = m_paused ? m_pausedAtMs : Time::nowMs();
    if (m_audioMaster)
        return qint64(std::floor(m_audioClockPts)) + (now - m_audioClockWallMs);
    return m_anchorPtsMs + (now - m_anchorWallMs);
}

void MediaPresenter::anchorWallClock(qint64 ptsMs)
{
    m_anchored = true;
    m_audioMaster = false;
    m_anchorPtsMs = ptsMs;
    m_anchorWallMs = m_paused ? m_pausedAtMs : Time::nowMs();
}

void MediaPresenter::present(VideoFrame&& frame)
{
    m_hasPresented = true;
    m_shownSinceFlush = true;
    m_lastPtsMs = frame.ptsMs;
    ++m_framesPresented;
    if (m_show)
        m_show(frame.picture);
    emit framePresented(frame.ptsMs);
}

bool MediaPresenter::place(PendingAudio& pending)
{
    pending.placed = true;
    AudioChunk& c = pending.chunk;
    // An empty sink (the start, or it ran dry) begins the timeline again at this chunk.
    if (!m_audioTimeline || m_sink->bytesQueued() == 0) {
        m_audioTimeline = true;
        m_audioHeld = false;
        m_audioEndPts = double(c.ptsMs);
        return true;
    }
    const double gap = double(c.ptsMs) - m_audioEndPts;
    if (std::abs(gap) > kResyncMs) {
        m_audioHeld = false;
        m_audioEndPts = double(c.ptsMs);
        return true;
    }
    const qsizetype frameBytes = qsizetype(c.channels) * 2;
    if (gap > kAudioSlackMs) {
        // Silence where the stream has none, so the chunk plays at its own time.
        PendingAudio silence;
        silence.placed = true;
        silence.chunk.ptsMs = qint64(m_audioEndPts);
        silence.chunk.sampleRate = c.sampleRate;
        silence.chunk.channels = c.channels;
        silence.chunk.generation = c.generation;
        silence.chunk.pcm = QByteArray(qsizetype(gap * c.sampleRate / 1000.0) * frameBytes, '\0');
        m_pending.push_front(std::move(silence));
    } else if (gap < -kAudioSlackMs) {
        // Sound for a time already played (a server resending after a resume) is cut off.
        const qsizetype cut = qsizetype(-gap * c.sampleRate / 1000.0) * frameBytes;
        if (cut >= c.pcm.size())
            return false;
        pending.offset = cut;
    }
    return true;
}

void MediaPresenter::feedAudio()
{
    if (!m_audio)
        return;
    if (!m_realTime) {
        while (auto chunk = m_audio->tryPop()) {
            if (chunk->generation != m_generation || chunk->channels <= 0)
                continue;
            m_audioSamples += chunk->pcm.size() / (2 * chunk->channels);
            m_audioRate = chunk->sampleRate;
            m_audioChannels = chunk->channels;
        }
        return;
    }
    if (m_paused)
        return;
    for (;;) {
        if (m_pending.empty()) {
            auto chunk = m_audio->tryPop();
            if (!chunk)
                break;
            if (chunk->generation != m_generation || chunk->channels <= 0 || chunk->sampleRate <= 0)
                continue;
            m_audioSamples += chunk->pcm.size() / (2 * chunk->channels);
            m_audioRate = chunk->sampleRate;
            m_audioChannels = chunk->channels;
            m_pending.push_back(PendingAudio{std::move(*chunk)});
        }
        PendingAudio* front = &m_pending.front();
        const int rate = front->chunk.sampleRate;
        const int channels = front->chunk.channels;
        if (rate != m_sinkRate || channels != m_sinkChannels) {
            m_sinkRate = rate;
            m_sinkChannels = channels;
            m_sinkFailed = !m_sink->start(rate, channels);
            m_audioTimeline = false;
        }
        if (m_sinkFailed) {
            // A format the output cannot play: the picture keeps the wall clock.
            m_pending.pop_front();
            m_audioMaster = false;
            continue;
        }
        if (!front->placed) {
            if (!place(*front)) {
                m_pending.pop_front();
                continue;
            }
            front = &m_pending.front(); // silence may have gone in before it
        }
        const QByteArray& pcm = front->chunk.pcm;
        const qint64 left = pcm.size() - front->offset;
        const qint64 n = left > 0 ? m_sink->write(pcm.constData() + front->offset, left) : 0;
        front->offset += n;
        m_audioEndPts += durationMs(n, rate, channels);
        if (n < left)
            break; // the sink is full: the rest waits for the next step
        m_pending.pop_front();
    }
    if (!m_audioTimeline || m_sinkFailed)
        return;
    const qint64 queued = m_sink->bytesQueued();
    if (queued > 0 && !m_audioHeld) {
        m_audioMaster = true;
        m_audioClockPts = m_audioEndPts - durationMs(queued, m_sinkRate, m_sinkChannels);
        m_audioClockWallMs = Time::nowMs();
    }
}

void MediaPresenter::tick()
{
    feedAudio();
    if (!m_frames)
        return;
    if (!m_realTime) {
        while (auto frame = m_frames->tryPop()) {
            if (frame->generation == m_generation)
                present(std::move(*frame));
        }
        return;
    }
    if (m_paused) {
        // A seek while paused still shows the picture it lands on, and the clock stands there.
        while (!m_shownSinceFlush) {
            auto head = m_frames->tryPop();
            if (!head)
                break;
            if (head->generation != m_generation)
                continue;
            anchorWallClock(head->ptsMs);
            present(std::move(*head));
        }
        return;
    }
    std::optional<VideoFrame> due;
    while (auto head = m_frames->peek()) {
        if (head->generation != m_generation) {
            m_frames->tryPop();
            continue;
        }
        if (!m_audioMaster && !m_anchored)
            anchorWallClock(head->ptsMs);
        const qint64 clock = clockMs();
        if (head->ptsMs > clock + kResyncMs || head->ptsMs < clock - kResyncMs) {
            // The frame before the jump still gets its turn.
            if (due)
                break;
            // The picture jumped away from the sound: the wall clock carries it until
            // the sound's timeline starts again or jumps too.
            m_audioHeld = m_audioMaster || m_audioHeld;
            anchorWallClock(head->ptsMs);
        } else if (head->ptsMs > clock) {
            break;
        }
        // Frames that are late give way to the newest one that is due.
        due = m_frames->tryPop();
    }
    if (due)
        present(std::move(*due));
}

} // namespace platform
