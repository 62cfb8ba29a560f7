#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include "platform/time/Scheduler.h"

class BaseStreamHelper;
class LessonViewInfo;

// The playback core of the lesson screens: the lesson video's callbacks and the seek and
// buffer pairs (init after a connect, reload after a reconnect, then normal), the video's
// metadata with the seek to the recorded lesson start, the seek bar, its data tip and the
// elapsed-time label, and the pause button. The screen's controller owns it, makes the
// players and answers what it asks through Host; the lesson screen replays the lecture log
// there, the movie screen does not.
class OnDemandPlayback : public QObject
{
    Q_OBJECT
public:
    // The stage's frame rate: seek-bar values are video seconds times it, hence ticks.
    static constexpr double FRAME_RATE = 60;
    // The delay between the first metadata and the seek to the recorded lesson start.
    static constexpr qint64 META_SEEK_DELAY = 50;
    // Movie screen: an empty buffer ends the lesson only this close to the video's end.
    static constexpr double END_MARGIN = 2;

    class Host
    {
    public:
        virtual ~Host() = default;
        virtual LessonViewInfo* playbackInfo() const = 0;
        // The lesson video's player, or null.
        virtual BaseStreamHelper* playbackPlayer() const = 0;
        // The wait pop-up over the screen left visible, and its removal.
        virtual void showPlaybackWait() {}
        virtual void hidePlaybackWait() {}
        virtual void setPauseImage(const QString& source) { Q_UNUSED(source); }
        virtual void setSeekRange(double minimum, double maximum)
        {
            Q_UNUSED(minimum);
            Q_UNUSED(maximum);
        }
        virtual void setSeekValue(double value) { Q_UNUSED(value); }
        virtual void setElapsedText(const QString& text) { Q_UNUSED(text); }
        // After the first metadata: the screen lays itself out again.
        virtual void relayout() {}
        // Lesson screen: the replay from the start (the clip command held back when asked)
        // and the per-frame replay attached; the movie screen replays nothing.
        virtual void replayFromStart(bool deferClip) { Q_UNUSED(deferClip); }
        virtual void requestLessonEnd() {}
    };

    enum class Pair { None, Init, Normal, Reload };

    // movie: the movie screen's variant (no replay, the lesson end at the video's end).
    OnDemandPlayback(Host* host, bool movie, QObject* parent = nullptr);
    ~OnDemandPlayback() override;

    // The callbacks of a new lesson-video player; reload picks the reload pair.
    void setCommonConnectEvents(BaseStreamHelper* player, bool reload);

    void onMetaData(const QVariantMap& info);
    // The lesson timer's playback part: seek-bar value (unless its thumb is held) and the
    // elapsed-time label.
    void allTimeHandler();
    QString myDataTipFunc(double value) const;
    // The seek bar's change end with its value and maximum.
    void slVideo_changeEndHandler(double value, double maximum);
    void slVideo_thumbPressHandler() { m_flgSlideVideo = true; }
    void slVideo_thumbReleaseHandler() { m_flgSlideVideo = false; }
    void grpPause_clickHandler();

    bool seekFlg() const { return m_seekFlg; }
    bool streamPlayFlg() const { return m_streamPlayFlg; }
    bool metaRefresedFlg() const { return m_metaRefresedFlg; }
    bool flgSlideVideo() const { return m_flgSlideVideo; }
    double reloadTime() const { return m_reloadTime; }
    void setReloadTime(double seconds) { m_reloadTime = seconds; }
    Pair pair() const { return m_pair; }
    double duration() const { return m_duration; }

private:
    bool onDemand() const;
    BaseStreamHelper* player() const;
    void install(Pair pair);
    void streamSeekStart();
    void streamBufferFull();
    void streamEmpty();
    void resume();
    void refreshAfteronMetaData();

    Host* m_host;
    bool m_movie;
    QPointer<BaseStreamHelper> m_player;
    Pair m_pair = Pair::None;
    bool m_seekFlg = false;
    bool m_streamPlayFlg = false;
    bool m_metaRefresedFlg = false;
    bool m_flgSlideVideo = false;
    // The stream was sent to its end while the picture was still short of it: the lesson
    // ends when the picture gets there.
    bool m_endSent = false;
    double m_reloadTime = 0;
    double m_duration = -1;
    platform::TimerId m_metaTimer = 0;
};
