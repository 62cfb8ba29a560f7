#pragma once

#include "screens/CommonLessonController.h"
#include "screens/lesson/OnDemandPlayback.h"

#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AlertHelper;
class CustomURLLoader;
class StudentCommandHelper;

namespace platform {
class VideoPlane;
class VideoSurface;
}

// What the lesson screen and the movie screen share above the lesson base. The start chain
// from the loaded board pictures to the lesson start: for a recorded lesson the start-time
// files and the lecture log, each read started by the reply of the one before, once per
// screen; the start refused without a student record; the error hook while the screen starts.
// The lesson video: its player, made again at every availability notice and reload, with the
// playback core's callbacks, the seek bar, the elapsed time and the pause button; the lesson
// timer; the video's part of the wait hooks. The screens add their own start, what they do
// with the lecture log, their wait callbacks and their view ports.
class LessonScreenController : public CommonLessonController, protected OnDemandPlayback::Host
{
    Q_OBJECT
    QML_ANONYMOUS
    // The pause button's picture: "assets/pause.png" while the recorded video plays.
    Q_PROPERTY(QString pauseImage READ pauseImage NOTIFY pauseImageChanged)

public:
    static constexpr int ALL_TIMER_INTERVAL = 1000;

    ~LessonScreenController() override;

    QString getOSType() const override;
    // The command helper, as the lesson logic stores it.
    StudentCommandHelper* scHelper() const;
    // Pops the screen while the student record is empty; while the screen is starting, a
    // failure of the start chain also lifts the veil.
    void errorFunc() override;

    // The start chain (the lesson logic calls these two): goes on only while the screen starts.
    void readQTSMTData() override;
    void completeLoadFiles() override;
    // The first non-empty line that begins with an integer, read whole as a number (a line
    // holding more than one number gives 0, a fraction is cut off); none without one.
    static std::optional<int> readStartTimeInfo(const QString& text);
    // The end of the chain; the screens' own start follows beginLesson().
    virtual void startLesson() = 0;
    bool isRefused() const { return m_refused; }

    // The lesson video.
    void connectStream(bool reload = false) override;
    void stageVideoState(bool available);
    double videoPosition() const override;
    BaseStreamHelper* stHelper() const { return m_stHelper.get(); }
    platform::VideoSurface* liveVideo() const { return m_liveVideo; }
    void onMetaData(const QVariantMap& info) override;

    // The wait pop-up's hooks: hide makes the screen transparent (and back); an HLS plane is
    // parked out of sight while the pop-up is up.
    void beforeWaitFunc(bool hide = true);
    void afterWaitFunc(bool hide = true) override;

    bool seekFlg() const override { return m_playback->seekFlg(); }
    OnDemandPlayback* playback() const { return m_playback.get(); }
    QString pauseImage() const { return m_pauseImage; }
    bool allTimerRunning() const;

    // The seek bar's data tip: the time of the place value stands for.
    Q_INVOKABLE QString myDataTipFunc(double value) const { return m_playback->myDataTipFunc(value); }
    Q_INVOKABLE void slVideo_thumbPressHandler();
    Q_INVOKABLE void slVideo_thumbReleaseHandler();

    QRectF rectFull;
    int movieWidth = 0;
    int movieHeight = 0;
    bool available = false;

signals:
    void pauseImageChanged();

protected:
    // movie: the movie screen's playback (no replay, the lesson end at the video's end).
    LessonScreenController(bool movie, QObject* parent);

    platform::VideoPlane* stageVideoPlane() const override;
    QQuickItem* item(const QString& id) const;

    // The head of every lesson start, run once: the screen leaves its starting state; without
    // a student record the veil goes and an alert whose OK pops the screen is shown. False
    // when the lesson does not start.
    bool beginLesson();
    bool started() const { return m_started; }
    // A recorded lesson's lecture log, read last before the start.
    virtual void cbLogRead(const QString& text) { Q_UNUSED(text); }
    // The start's wait veil goes: at the start, at a refused start, at a stopped chain.
    virtual void liftStartWait();
    // The chain stopped at a failure whose alert is about to show.
    virtual void startChainStopped() {}
    // A wait pop-up this screen raised goes with it at the removal.
    void markWaitRaised() { m_raisedWait = true; }
    bool waitRaised() const { return m_raisedWait; }
    // Removal: the chain's read, the refusal alert and the raised wait.
    void closeStart();

    // The RTMP surface, movie width by movie height, in liveVideoContainer.
    void makeLiveVideo();
    // The HLS player's view port when it is made, and when a wait has gone.
    virtual QRectF connectViewPort() const { return rectFull; }
    virtual QRectF shownViewPort() const { return rectFull; }
    // The wait callbacks of a new player, before the playback core's.
    virtual void setWaitCallbacks(BaseStreamHelper* player) = 0;
    // The screen shows (veiled false) or hides behind the wait veil.
    virtual void setVeiled(bool veiled) { Q_UNUSED(veiled); }
    void closeStream();
    // The player reports to the controller: a destructor drops it first.
    void dropPlayer();

    // The lesson timer, every ALL_TIMER_INTERVAL ms from the start.
    void startLessonTimer();
    void stopLessonTimer();
    platform::TimerId lessonTimer() const { return m_allTimer; }
    virtual void allTimeHandler();

    // The seek bar let go: the playback core seeks to its value.
    void seekBarChangeEnd();

    LessonViewInfo* playbackInfo() const override { return lessonInfo(); }
    BaseStreamHelper* playbackPlayer() const override { return m_stHelper.get(); }
    void setPauseImage(const QString& source) override;
    void setSeekRange(double minimum, double maximum) override;
    void setSeekValue(double value) override;
    void setElapsedText(const QString& text) override;
    void requestLessonEnd() override { finishLesson(); }

private:
    // An optional start-time file: read when the probe finds it, skipped when it does not.
    using Probe = void (*)(const QString&, std::function<void(bool)>, QObject*);
    using Read = std::shared_ptr<CustomURLLoader> (*)(const QString&, std::function<void(const QString&)>, QObject*);
    void probeAndRead(Probe probe, Read read, void (LessonViewInfo::*set)(qint64), void (LessonScreenController::*then)());
    void readHLSSMTData();
    void readRTMPSMTData();
    void readLogData();

    std::unique_ptr<OnDemandPlayback> m_playback;
    std::unique_ptr<BaseStreamHelper> m_stHelper;
    QPointer<platform::VideoSurface> m_liveVideo;
    std::shared_ptr<CustomURLLoader> m_chainLoader;
    std::unique_ptr<AlertHelper> m_refusedAlert;
    platform::TimerId m_allTimer = 0;
    QString m_pauseImage = QStringLiteral("assets/pause.png");
    bool m_started = false;
    // The start chain has begun: it runs once, whatever the board list does meanwhile.
    bool m_chainRunning = false;
    bool m_refused = false;
    bool m_raisedWait = false;
};
