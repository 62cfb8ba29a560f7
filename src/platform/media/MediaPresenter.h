#pragma once

// The presentation stage of a player, on the UI thread: takes decoded frames and audio
// from the decoding stage's queues and shows each frame when the player's one clock
// reaches its timestamp.
//
// The sound is the master: each chunk goes to the audio sink at the place its timestamp
// gives it (a gap is filled with silence, an overlap is cut off), and is held back,
// never dropped, while the sink has no room. The clock is then the timestamp of the
// sample the sink is playing. A stream without sound (or before its first sound) runs
// on the wall clock from its first frame instead. The clock stands still while paused;
// after a flush it starts again with the next frame or sound. Frames and audio of an
// older generation (before the last flush) are dropped.

#include "platform/media/FfmpegUtil.h"
#include "platform/media/MediaQueue.h"
#include "platform/time/Scheduler.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>

namespace platform {

class AudioSink;

class MediaPresenter : public QObject
{
    Q_OBJECT

public:
    using Show = std::function<void(const VideoPicture&)>;

    MediaPresenter(MediaQueue<VideoFrame>* frames, MediaQueue<AudioChunk>* audio, Show show,
                   QObject* parent = nullptr);
    ~MediaPresenter() override;

    void start();
    void stop();
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // Frames shown as soon as they are decoded, with no clock, and the sound only
    // counted (benchmarks, tests).
    void setRealTime(bool realTime) { m_realTime = realTime; }
    // Drops everything older than generation; the clock restarts at the next frame.
    void flush(quint64 generation);

    bool hasPresented() const { return m_hasPresented; }
    qint64 lastPtsMs() const { return m_lastPtsMs; }
    quint64 framesPresented() const { return m_framesPresented; }
    // Audio taken from the decoder (sample frames) and its format.
    qint64 audioSamples() const { return m_audioSamples; }
    int audioSampleRate() const { return m_audioRate; }
    int audioChannels() const { return m_audioChannels; }
    // The clock's position (stream milliseconds), and whether the sound drives it.
    qint64 clockMs() const;
    bool audioIsMaster() const { return m_audioMaster; }

    // One presentation step; the player's timer calls it, tests may too.
    void tick();

signals:
    void framePresented(qint64 ptsMs);

private:
    struct PendingAudio
    {
        AudioChunk chunk;
        qsizetype offset = 0;   // bytes already written
        bool placed = false;    // its place on the sound's timeline was decided
    };

    void present(VideoFrame&& frame);
    void feedAudio();
    // Decides where a chunk goes; false when nothing of it is left to play.
    bool place(PendingAudio& pending);
    void dropAudio();
    void anchorWallClock(qint64 ptsMs);

    MediaQueue<VideoFrame>* m_frames;
    MediaQueue<AudioChunk>* m_audio;
    Show m_show;
    std::unique_ptr<AudioSink> m_sink;
    TimerId m_timer = 0;
    quint64 m_generation = 0;
    bool m_paused = false;
    bool m_realTime = true;
    qint64 m_pausedAtMs = 0;

    // Wall clock, for streams without sound.
    bool m_anchored = false;
    qint64 m_anchorPtsMs = 0;
    qint64 m_anchorWallMs = 0;

    // The sound's timeline: the timestamp at the end of what the sink was given.
    std::deque<PendingAudio> m_pending;
    int m_sinkRate = 0;
    int m_sinkChannels = 0;
    bool m_sinkFailed = false;
    bool m_audioTimeline = false;
    double m_audioEndPts = 0;
    bool m_audioMaster = false;
    bool m_audioHeld = false; // the picture jumped; the sound leads again once it jumps too
    double m_audioClockPts = 0;
    qint64 m_audioClockWallMs = 0;

    bool m_hasPresented = false;
    bool m_shownSinceFlush = true; // a frame of the current generation is on the plane
    qint64 m_lastPtsMs = 0;
    quint64 m_framesPresented = 0;
    qint64 m_audioSamples = 0;
    int m_audioRate = 0;
    int m_audioChannels = 0;
};

} // namespace platform
