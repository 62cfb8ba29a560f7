#pragma once

// Plays a NetStream's audio and video messages: a decoding thread turns them into frames
// and samples, and the presentation stage on the UI thread shows the frames on a
// VideoSurface at their timestamps and sends the sound to the default output.
//
//   auto* player = new RtmpPlayer(owner);
//   player->setSurface(surface);
//   player->attach(stream);          // stream: a NetStream; its media goes to the player
//   player->play("name");            // the same as stream->play("name")
//   player->seek(12.5); player->pause(); player->resume(); player->time();
//
// Pause, resume and seek may also be called on the stream itself: the player follows the
// stream's status events (a seek flushes the decoding and presentation stages in order).

#include "platform/rtmp/NetStream.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <atomic>
#include <memory>

class QThread;

namespace platform {

class MediaPresenter;
class VideoPicture;
class VideoSurface;

class RtmpPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double time READ time)

public:
    explicit RtmpPlayer(QObject* parent = nullptr);
    ~RtmpPlayer() override;

    // The stream whose media the player decodes; nullptr detaches. The player never
    // owns the stream.
    void attach(rtmp::NetStream* stream);
    rtmp::NetStream* stream() const { return m_stream; }
    void setSurface(VideoSurface* surface);
    VideoSurface* surface() const { return m_surface; }

    void play(const QString& name, double start = -2, double length = -1);
    void pause();
    void resume();
    void seek(double seconds);
    // Closes the stream, stops decoding and clears the surface.
    void close();

    // Position in seconds: the timestamp of the frame on the surface; the target of a
    // seek until its first frame; the sound's clock, or else the stream's time, for a
    // stream without video.
    double time() const;
    // Present every frame as soon as it is decoded, with no clock.
    void setRealTime(bool realTime);
    quint64 framesPresented() const;
    // Decoded audio so far (sample frames) and its rate and channel count.
    qint64 audioSamples() const;
    int audioSampleRate() const;
    int audioChannels() const;
    QSize videoSize() const { return m_videoSize; }

signals:
    void framePresented(qint64 ptsMs);
    void videoSizeChanged(QSize size);

private:
    struct Pipeline;

    void onMedia(int type, qint64 timestampMs, const QByteArray& payload);
    void onStatus(const QVariantMap& info);
    void flushStages(double targetSeconds);
    void show(const VideoPicture& picture);

    std::unique_ptr<Pipeline> m_pipeline;
    MediaPresenter* m_presenter = nullptr;
    QPointer<rtmp::NetStream> m_stream;
    QPointer<VideoSurface> m_surface;
    QList<QMetaObject::Connection> m_streamConnections;
    bool m_seekPending = false;
    double m_seekTarget = 0;
    QSize m_videoSize;
    bool m_closed = false;
};

} // namespace platform
