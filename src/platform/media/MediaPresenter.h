#pragma once

// The presentation stage of a player, on the UI thread: takes decoded frames and audio
// from the decoding stage's queues and shows each frame when the one clock reaches its
// timestamp. The clock starts at the first frame after a (re)start, stands still while
// paused and starts again at the next frame after a flush. Frames and audio of an older
// generation (before the last flush) are dropped.

#include "platform/media/FfmpegUtil.h"
#include "platform/media/MediaQueue.h"
#include "platform/time/Scheduler.h"

#include <QObject>

#include <atomic>
#include <functional>

namespace platform {

class AudioOutput;

class MediaPresenter : public QObject
{
    Q_OBJECT

public:
    using Show = std::function<void(const QImage&)>;

    MediaPresenter(MediaQueue<VideoFrame>* frames, MediaQueue<AudioChunk>* audio, Show show,
                   QObject* parent = nullptr);
    ~MediaPresenter() override;

    void start();
    void stop();
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // Frames shown as soon as they are decoded, with no clock (benchmarks, tests).
    void setRealTime(bool realTime) { m_realTime = realTime; }
    // Drops everything older than generation; the clock restarts at the next frame.
    void flush(quint64 generation);

    bool hasPresented() const { return m_hasPresented; }
    qint64 lastPtsMs() const { return m_lastPtsMs; }
    quint64 framesPresented() const { return m_framesPresented; }
    // Audio handed on to the output (sample frames) and its format.
    qint64 audioSamples() const { return m_audioSamples; }
    int audioSampleRate() const { return m_audioRate; }
    int audioChannels() const { return m_audioChannels; }

    // One presentation step; the player's timer calls it, tests may too.
    void tick();

signals:
    void framePresented(qint64 ptsMs);

private:
    qint64 clockMs() const;
    void present(VideoFrame&& frame);

    MediaQueue<VideoFrame>* m_frames;
    MediaQueue<AudioChunk>* m_audio;
    Show m_show;
    AudioOutput* m_output = nullptr;
    TimerId m_timer = 0;
    quint64 m_generation = 0;
    bool m_paused = false;
    bool m_realTime = true;
    bool m_anchored = false;
    qint64 m_anchorPtsMs = 0;
    qint64 m_anchorWallMs = 0;
    qint64 m_pausedAtMs = 0;
    bool m_hasPresented = false;
    qint64 m_lastPtsMs = 0;
    quint64 m_framesPresented = 0;
    qint64 m_audioSamples = 0;
    int m_audioRate = 0;
    int m_audioChannels = 0;
};

} // namespace platform
