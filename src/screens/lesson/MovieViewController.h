#pragma once

#include "screens/CommonLessonController.h"
#include "screens/lesson/OnDemandPlayback.h"
#include "engine/LessonViewInfo.h"

#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <memory>

class CustomURLLoader;
class StageItemCtrl;
class StudentCommandHelper;

namespace platform {
class VideoPlane;
class VideoSurface;
}

// Controller of the movie screen (MovieView): the lesson video alone, always full screen,
// with the seek bar, the elapsed time and the pause button. The lesson logic still runs the
// start chain and may open the command channel, but the screen acts on none of its texts.
// The lesson ends when the video runs out at its end or the seek bar is let go at its end;
// removal closes the video, the channel and the timer it started.
class MovieViewController : public CommonLessonController, private OnDemandPlayback::Host
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")
    // The pause button's picture: "assets/pause.png" while the video plays.
    Q_PROPERTY(QString pauseImage READ pauseImage NOTIFY pauseImageChanged)

public:
    // The screen kind the menus push, with the lesson start data {playMode, classID}.
    static inline const QString KIND = QStringLiteral("MovieView");
    static void registerView();

    static constexpr int MOVIE_Y = 50;
    static constexpr int ALL_TIMER_INTERVAL = 1000;

    explicit MovieViewController(QObject* parent = nullptr);
    ~MovieViewController() override;

    QQuickItem* targetView() const override { return view(); }
    bool initMode() const override { return false; }
    LectureLogic* makeLectureLogicInstance() override;
    QString getOSType() const override;
    void creationCompleteHandler() override;
    // Pops the screen while no student record is set; a failed start chain lifts the veil.
    void errorFunc() override;

    StudentCommandHelper* scHelper() const;

    // The start chain: start-time files and the lecture log (read, not replayed).
    void readQTSMTData() override;
    void completeLoadFiles() override;
    void startLesson();

    // Every channel text is ignored here.
    void getMessage(const QString& text, ICommandChannel::SlotKind kind) override;

    void connectStream(bool reload = false) override;
    void stageVideoState(bool available);
    double videoPosition() const override;
    BaseStreamHelper* stHelper() const { return m_stHelper.get(); }
    platform::VideoSurface* liveVideo() const { return m_liveVideo; }
    void onMetaData(const QVariantMap& info) override;

    int screenMode() const override { return 1; }
    void setScreenMode(int mode) override { Q_UNUSED(mode); }
    // Always full screen, whatever the mode asked for.
    void changeScreenMode(int mode) override;

    void beforeWaitFunc(bool hide = true);
    void afterWaitFunc(bool hide = true) override;

    bool seekFlg() const override { return m_playback->seekFlg(); }
    OnDemandPlayback* playback() const { return m_playback.get(); }
    QString pauseImage() const { return m_pauseImage; }
    bool allTimerRunning() const;
    bool isRefused() const { return m_refused; }

    Q_INVOKABLE void videoClickCtrl_clickHandler();
    Q_INVOKABLE void grpPause_clickHandler();
    Q_INVOKABLE void slVideo_changeEndHandler();
    Q_INVOKABLE void slVideo_thumbPressHandler();
    Q_INVOKABLE void slVideo_thumbReleaseHandler();
    Q_INVOKABLE QString myDataTipFunc(double value) const;

    QRectF rectFull;
    int movieWidth = 0;
    int movieHeight = 0;
    bool available = false;

signals:
    void pauseImageChanged();

protected:
    platform::VideoPlane* stageVideoPlane() const override;

private:
    QQuickItem* item(const QString& id) const;
    void removingMovie();
    void closeStream();
    void readStartFile(void (*probe)(const QString&, std::function<void(bool)>, QObject*),
                       std::shared_ptr<CustomURLLoader> (*read)(const QString&, std::function<void(const QString&)>, QObject*),
                       void (LessonViewInfo::*set)(qint64), std::function<void()> then);
    void readLogData();

    LessonViewInfo* playbackInfo() const override { return lessonInfo(); }
    BaseStreamHelper* playbackPlayer() const override { return m_stHelper.get(); }
    void showPlaybackWait() override;
    void hidePlaybackWait() override;
    void setPauseImage(const QString& source) override;
    void setSeekRange(double minimum, double maximum) override;
    void setSeekValue(double value) override;
    void setElapsedText(const QString& text) override;
    void requestLessonEnd() override { finishLesson(); }

    std::unique_ptr<OnDemandPlayback> m_playback;
    std::unique_ptr<StageItemCtrl> m_stageItemCtrl;
    std::unique_ptr<BaseStreamHelper> m_stHelper;
    QPointer<platform::VideoSurface> m_liveVideo;
    std::shared_ptr<CustomURLLoader> m_chainLoader;
    std::unique_ptr<class AlertHelper> m_refusedAlert;
    platform::TimerId m_allTimer = 0;
    QString m_pauseImage = QStringLiteral("assets/pause.png");
    Qt::WindowStates m_windowStates;
    bool m_fullScreen = false;
    bool m_started = false;
    bool m_refused = false;
    bool m_raisedWait = false;
};
