#pragma once

#include "engine/ILectureLogicHost.h"
#include "engine/ILessonViewController.h"
#include "screens/IStreamClient.h"
#include "shell/core/Const.h"
#include "shell/views/CommonMainViewController.h"
#include "shell/net/ComuServerHelper.h"

#include "platform/time/Scheduler.h"

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AlertHelper;
class BaseStreamHelper;
class CommandControlHelper;
class CustomURLLoader;
class LectureLogic;
class LessonViewInfo;

namespace platform {
class VideoPlane;
class VideoSurface;
}

// The base of the lesson screens' controllers: the lesson model made from the lesson start
// data ({playMode, classID}), the lesson logic, the read of the setup configuration, the
// board switch, the free-space roster and capacity check, the lecturer's clip and its watch,
// the not-available notice, the lesson finish, and the registry of repeating timers that is
// stopped whenever the screen starts, goes away or finishes. The lesson engine calls it back
// through the interfaces it implements.
//
// Its own data notices (onMetaData, ...) are those of the lesson video; the clip's go to the
// clip watch only.
class CommonLessonController : public CommonMainViewController,
                               public ILessonViewController,
                               public ILectureLogicHost,
                               public IStreamClient
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    static constexpr int NO_USE_TIMER = 1000;
    static constexpr int CLIP_WATCH_INTERVAL = 1000;
    // The clip watch stops a clip with less than this left, in seconds.
    static constexpr double CLIP_END_MARGIN = 0.15;
    static constexpr int SCREEN_DRAW = 0;
    static constexpr int SCREEN_ERASER = 1;
    static constexpr int SCREEN_POINT = 2;
    static constexpr double ALPHA_DRAW = 0.6;
    static constexpr double ALPHA_ERASER = 1;

    explicit CommonLessonController(QObject* parent = nullptr);

    using platform::ViewController::control;
    ~CommonLessonController() override;

    // Whether the command channel is in its first synchronisation.
    virtual bool initMode() const { return false; }
    LessonViewInfo* lessonInfo() const override { return _lessonInfo.get(); }
    QVariantMap* studentNameList() const override { return &_studentNameList; }
    QStringList* studentOrderList() const override { return &_studentOrderList; }
    ComuServerHelper* comuHelper() const override { return _comuHelper.get(); }
    // A start URL with a free-space part is active.
    static bool isFreeSpace();
    // The view port of an HLS clip; applied at once to an HLS clip player.
    void setViewRect(const QRectF& rect);
    QRectF viewRect() const { return _viewRect; }

    QQuickItem* targetView() const override { return view(); }
    ILessonScreen* targetScreen() const override { return const_cast<CommonLessonController*>(this); }

    virtual LectureLogic* makeLectureLogicInstance();
    virtual QString getOSType() const;
    void creationCompleteHandler() override;
    virtual void removingEvent();

    void setActiveWb(int boardNo) override;
    void setAfterInitFunc() override;
    void setScHelper(CommandControlHelper* helper) override;
    CommandControlHelper* ccHelper() const { return m_ccHelper.get(); }
    void cbReadFiles(const QString& text) override;
    void updateStudentOrderList() override;
    // The free-space roster, rebuilt only when the channel's student list may have changed
    // since the last build; true when it was rebuilt.
    bool refreshStudentRoster();

    // The lecturer's clip.
    void connectOndemand(const QString& server, const QString& stream);
    void playOndemand(const QString& server, const QString& stream) override;
    void stopOndemand() override;
    void pauseOndemand(double seconds) override;
    void seekOndemand(double seconds) override;
    void resumeOndemand(double seconds) override;
    BaseStreamHelper* clipPlayer() const { return m_clip.get(); }
    bool isPause() const { return m_isPause; }
    bool clipWatchRunning() const;

    // The not-available notice `msgNoUsePop`, shown at the anchor's position moved down by
    // offset for NO_USE_TIMER ms after the last showing.
    void showMsgNoUse(QObject* anchor, int offset);
    QObject* noUseTimerObject() const;
    void noUseTimerEvent();

    // The alert of a board snapshot that could not be saved.
    using CommonMainViewController::errorFunc;
    void errorFunc(const QString& reason);

    // The lesson finish: SHOW_ANCURL_DELAY ms later the questionnaire page opens and the
    // screen goes back (to the first screen in a free-space lesson). The first finish arms
    // the screen's one exit; later ones do nothing, and removal cancels it.
    void finishLesson();
    bool exitPending() const;
    // Leaving the lesson: ends the own participation and runs func LEAVE_WAIT ms later. The
    // screen leaves once: a leave or finish already pending makes this do nothing.
    void leaveLesson(std::function<void()> func);
    // The student's own participation (Const::JOIN_MODE_*).
    virtual int joinMode() const { return Const::JOIN_MODE_NO; }
    // Ends or refuses a participation; the base has none to end.
    virtual void endJoinLecture(const QString& studentId, int mode, int type = 0, const QString& fileName = {})
    {
        Q_UNUSED(studentId) Q_UNUSED(mode) Q_UNUSED(type) Q_UNUSED(fileName)
    }

    void setRepeatingTimer(platform::TimerId timer);
    void stopAllRepeatingTimer();
    QList<platform::TimerId> repeatingTimers() const { return m_repeatingTimer; }

    bool initView() const { return m_initView; }
    int activeScreen() const { return m_activeScreen; }
    LectureLogic* logic() const { return m_logic.get(); }
    // Per board, the lecturer's pointer position remembered when the board was switched away.
    QHash<int, QPointF> fingerCtrl() const { return m_fingerCtrl; }
    platform::VideoSurface* video() const;
    bool isRemoved() const { return m_removed; }

protected:
    QObject* findControl(const QString& id) const override;
    // Writes a declared property of a control; a control the view lacks is skipped, a
    // property the control lacks is a fault (logged) and changes nothing.
    bool setCtl(QObject* control, const char* property, const QVariant& value) const;
    bool setCtl(const QString& id, const char* property, const QVariant& value) const;

    // The clip surface inside container, at its size and following its resizes.
    void makeClipSurface(QQuickItem* container);
    // The stage's hardware video plane, where one exists.
    virtual platform::VideoPlane* stageVideoPlane() const { return nullptr; }

    void setInitView(bool on) { m_initView = on; }

    // The clip player's seek-complete callbacks and pause notices.
    void streamSeekComplete_pause();
    void streamSeekComplete_resume();
    void streamLiveOndemandPause();
    void streamLiveOndemandUnpause();
    // Metadata of the clip: starts its watch.
    void onClipMetaData(const QVariantMap& info);

    // The one exit of the screen after delayMs (D33): false when one is already armed or
    // the screen is gone.
    bool armExit(qint64 delayMs, std::function<void()> leave);


private:
    class ClipClient;

    void finishLessonForNormal();
    void finishLessonForFreespace();
    void closeClip();
    void stopClipWatch();

    bool m_initView = false;
    std::unique_ptr<LessonViewInfo> _lessonInfo;
    std::unique_ptr<ComuServerHelper> _comuHelper;
    mutable QVariantMap _studentNameList;
    mutable QStringList _studentOrderList;
    std::unique_ptr<LectureLogic> m_logic;
    std::shared_ptr<CustomURLLoader> m_setupLoader;
    std::unique_ptr<CommandControlHelper> m_ccHelper;
    quint64 m_rosterRevision = 0; // the channel's student list revision the roster was built from
    std::unique_ptr<ClipClient> m_clipClient;
    std::unique_ptr<BaseStreamHelper> m_clip;
    QPointer<platform::VideoSurface> m_video;
    platform::TimerId m_videoTimer = 0;
    bool m_isPause = false;
    int m_activeScreen = 1;
    QHash<int, QPointF> m_fingerCtrl;
    platform::TimerId m_noUseTimer = 0;
    platform::TimerId m_exitTimer = 0;
    QList<platform::TimerId> m_repeatingTimer;
    QRectF _viewRect;
    std::unique_ptr<AlertHelper> m_saveAlert;
    bool m_removed = false;
};
