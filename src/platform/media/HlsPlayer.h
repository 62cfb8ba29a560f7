#pragma once

// Plays an HLS playlist (live or recorded) on a VideoPlane: a reading and decoding
// thread opens the http URL with FFmpeg's demuxer and feeds the presentation stage on the
// UI thread, which shows the frames inside the plane's view port at their timestamps.
//
//   auto* player = new HlsPlayer(plane, owner);
//   connect(player, &HlsPlayer::started, ...);      // first frame decoded
//   connect(player, &HlsPlayer::failed, ...);       // the playlist could not be opened or read
//   player->play("http://host/hls/name.m3u8");
//   player->seek(30); player->pause(); player->resume(); player->time(); player->close();

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <memory>

namespace platform {

class MediaPresenter;
class VideoPlane;

class HlsPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double time READ time)

public:
    explicit HlsPlayer(VideoPlane* plane, QObject* parent = nullptr);
    ~HlsPlayer() override;

    VideoPlane* plane() const { return m_plane; }
    void play(const QString& url);
    void pause();
    void resume();
    // Recorded playlists only; a live one ignores it.
    void seek(double seconds);
    // Stops reading; the plane keeps its view port (the caller decides what it shows).
    void close();

    bool isPaused() const;
    bool isLive() const { return m_live; }
    // Seconds from the start of the playlist of the frame on the plane (the seek target
    // until the first frame after a seek).
    double time() const;
    double duration() const { return m_durationSeconds; }
    quint64 framesPresented() const;

signals:
    void started();
    void failed(const QString& message);
    // A recorded playlist played to its end.
    void ended();
    void framePresented(qint64 ptsMs);

private:
    struct Worker;

    void onOpened(bool live, double durationSeconds);
    void sendStarted();
    void onFailed(const QString& message);
    void onEnded();

    QPointer<VideoPlane> m_plane;
    std::shared_ptr<Worker> m_worker;
    MediaPresenter* m_presenter = nullptr;
    bool m_live = false;
    double m_durationSeconds = 0;
    bool m_seekPending = false;
    double m_seekTarget = 0;
    bool m_startedSent = false;
    bool m_opened = false;
    bool m_pictureShown = false;
    bool m_closed = false;
};

} // namespace platform
