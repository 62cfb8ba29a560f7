#include "screens/lesson/MovieViewController.h"

#include "screens/StreamHelper.h"
#include "screens/layout/LessonLayout.h"
#include "screens/layout/StageItemCtrl.h"

#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "engine/StudentCommandHelper.h"
#include "engine/StudentMovieLogic.h"
#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"
#include "platform/ui/AppWindow.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/views/ViewHelper.h"

#include <QQuickWindow>
#include <QUrl>

MovieViewController::MovieViewController(QObject* parent)
    : LessonScreenController(true, parent)
{
}

MovieViewController::~MovieViewController()
{
    dropPlayer();
}

void MovieViewController::registerView()
{
    ViewHelper::registerView(KIND, QUrl(QStringLiteral("qrc:/qt/qml/Sorvanti/Screens/MovieView.qml")),
                             [] { return new MovieViewController; });
}

LectureLogic* MovieViewController::makeLectureLogicInstance()
{
    return new StudentMovieLogic(this);
}

// ---------------------------------------------------------------- set-up and removal

void MovieViewController::creationCompleteHandler()
{
    if (!ViewHelper::waitView())
        markWaitRaised();
    ViewHelper::showWaitView([this](bool h) { beforeWaitFunc(h); }, true);
    CommonLessonController::creationCompleteHandler();
    QQuickItem* v = view();
    if (v) {
        v->setWidth(platform::AppWindow::DesignWidth);
        v->setHeight(platform::AppWindow::DesignHeight);
    }
    onClose([this] { removingMovie(); });

    const QSizeF stage(platform::AppWindow::DesignWidth, platform::AppWindow::DesignHeight);
    m_stageItemCtrl = std::make_unique<StageItemCtrl>(int(stage.width()), int(stage.height()));
    for (const char* id : {"videoClickCtrl", "videoContainer"})
        m_stageItemCtrl->addCtrls(item(QString::fromLatin1(id)));
    rectFull = LessonLayout::rectFull(stage);
    const double h = stage.height() - LessonLayout::HEADER_HEIGHT;
    movieWidth = int(stage.width()) - int(h / 3 * 4);
    movieHeight = int(movieWidth / 4.0 * 3);
    for (const char* id : {"grpVideoWrapper", "videoClickCtrl"}) {
        if (QQuickItem* i = item(QString::fromLatin1(id)))
            i->setSize(QSizeF(movieWidth, movieHeight));
    }
    m_stageItemCtrl->addCtrls(item(QStringLiteral("videoClickCtrl")));

    // The configuration is not read yet, so the stream type is still its default: RTMP.
    makeLiveVideo();
    SystemParams::setUserInfo(std::nullopt);
    makeClipSurface(item(QStringLiteral("videoContainer")));
}

void MovieViewController::removingMovie()
{
    if (platform::VideoPlane* plane = stageVideoPlane())
        plane->disconnect(this);
    stopLessonTimer();
    if (ccHelper())
        ccHelper()->close();
    closeStream();
    if (m_fullScreen) {
        if (QQuickWindow* window = view() ? view()->window() : nullptr)
            window->setWindowStates(m_windowStates);
        m_fullScreen = false;
    }
    closeStart();
}

void MovieViewController::startLesson()
{
    if (!beginLesson())
        return;
    if (platform::VideoPlane* plane = stageVideoPlane())
        plane->subscribeAvailability(this, [this](bool on) { stageVideoState(on); });
    liftStartWait();
    startLessonTimer();
    changeScreenMode(1);
}

void MovieViewController::getMessage(const QString& text, ICommandChannel::SlotKind kind)
{
    Q_UNUSED(text);
    Q_UNUSED(kind);
}

// ---------------------------------------------------------------- wait

void MovieViewController::showPlaybackWait()
{
    if (!ViewHelper::waitView())
        markWaitRaised();
    ViewHelper::showWaitView([this](bool h) { beforeWaitFunc(h); }, false);
}

void MovieViewController::hidePlaybackWait()
{
    ViewHelper::hideWaitView([this](bool h) { afterWaitFunc(h); }, false);
}

// ---------------------------------------------------------------- the video

void MovieViewController::setWaitCallbacks(BaseStreamHelper* player)
{
    player->setStreamStart([this](PlayerStream*) { hidePlaybackWait(); });
}

void MovieViewController::changeScreenMode(int mode)
{
    Q_UNUSED(mode);
    if (isRemoved())
        return;
    setCtl(QStringLiteral("videoSeek"), "visible", false);
    if (QQuickWindow* window = view() ? view()->window() : nullptr) {
        const Qt::WindowStates states = window->windowStates();
        if (!(states & Qt::WindowFullScreen)) {
            m_windowStates = states;
            m_fullScreen = true;
            window->setWindowStates(states | Qt::WindowFullScreen);
        }
    }
    if (m_stageItemCtrl)
        m_stageItemCtrl->setMaxSize(item(QStringLiteral("videoClickCtrl")));
    // The black backdrop covers the stage around the 4:3 picture.
    if (QQuickItem* wrapper = item(QStringLiteral("grpVideoWrapper")))
        wrapper->setSize(QSizeF(platform::AppWindow::DesignWidth, platform::AppWindow::DesignHeight));
    if (lessonInfo()->StreamingType() == Const::STREAMING_TYPE_HLS) {
        if (auto* hls = qobject_cast<StreamHelper*>(stHelper()); hls && available)
            hls->setViewPort(rectFull);
    } else if (liveVideo()) {
        LectureLogic::resizeLiveVideo(liveVideo(), rectFull, MOVIE_Y, control(QStringLiteral("liveVideoContainer")));
    }
}

// ---------------------------------------------------------------- seek bar, time, pause

void MovieViewController::videoClickCtrl_clickHandler()
{
    fromView([this] {
        QQuickItem* bar = item(QStringLiteral("videoSeek"));
        QQuickItem* area = item(QStringLiteral("videoClickCtrl"));
        if (!bar || !area)
            return;
        if (bar->isVisible()) {
            bar->setVisible(false);
            return;
        }
        bar->setX(area->x());
        bar->setWidth(area->width());
        bar->setY(area->y() + area->height() - bar->height());
        bar->setVisible(true);
    });
}

void MovieViewController::grpPause_clickHandler()
{
    fromView([this] { playback()->grpPause_clickHandler(); });
}

void MovieViewController::slVideo_changeEndHandler()
{
    fromView([this] { seekBarChangeEnd(); });
}

