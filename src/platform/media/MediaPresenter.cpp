#include "platform/media/MediaPresenter.h"

#include "platform/media/AudioOutput.h"

namespace platform {

namespace {

constexpr qint64 kTickMs = 10;
// A timestamp this far from the clock is a jump in the stream (a live restart, a new
// recording): the clock follows it instead of waiting or racing.
constexpr qint64 kResyncMs = 2000;

} // namespace

MediaPresenter::MediaPresenter(MediaQueue<VideoFrame>* frames, MediaQueue<AudioChunk>* audio, Show show,
                               QObject* parent)
    : QObject(parent), m_frames(frames), m_audio(audio), m_show(std::move(show)),
      m_output(new AudioOutput(this))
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
    m_output->stop();
}

void MediaPresenter::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    m_output->setPaused(paused);
    if (paused)
        m_pausedAtMs = Time::nowMs();
    else
        m_anchored = false; // a server may resend from a key frame: restart the clock there
}

void MediaPresenter::flush(quint64 generation)
{
    m_generation = generation;
    m_anchored = false;
    m_output->reset();
}

qint64 MediaPresenter::clockMs() const
{
    const qint64 now = m_paused ? m_pausedAtMs : Time::nowMs();
    return m_anchorPtsMs + (now - m_anchorWallMs);
}

void MediaPresenter::present(VideoFrame&& frame)
{
    m_hasPresented = true;
    m_lastPtsMs = frame.ptsMs;
    ++m_framesPresented;
    if (m_show)
        m_show(frame.image);
    emit framePresented(frame.ptsMs);
}

void MediaPresenter::tick()
{
    if (m_audio) {
        while (auto chunk = m_audio->tryPop()) {
            if (chunk->generation != m_generation || chunk->channels <= 0)
                continue;
            m_audioSamples += chunk->pcm.size() / (2 * chunk->channels);
            m_audioRate = chunk->sampleRate;
            m_audioChannels = chunk->channels;
            m_output->write(*chunk);
        }
    }
    if (!m_frames)
        return;
    if (!m_realTime) {
        while (auto frame = m_frames->tryPop()) {
            if (frame->generation == m_generation)
                present(std::move(*frame));
        }
        return;
    }
    if (m_paused)
        return;
    std::optional<VideoFrame> due;
    while (auto head = m_frames->peek()) {
        if (head->generation != m_generation) {
            m_frames->tryPop();
            continue;
        }
        if (!m_anchored) {
            m_anchored = true;
            m_anchorPtsMs = head->ptsMs;
            m_anchorWallMs = Time::nowMs();
        }
        const qint64 clock = clockMs();
        if (head->ptsMs > clock + kResyncMs || head->ptsMs < clock - kResyncMs) {
            // The frame before the jump still gets its turn.
            if (due)
                break;
            m_anchorPtsMs = head->ptsMs;
            m_anchorWallMs = Time::nowMs();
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
