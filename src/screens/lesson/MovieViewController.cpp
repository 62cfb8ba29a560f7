#include "screens/lesson/MovieViewController.h"

#include "screens/StreamHelper.h"
#include "screens/StreamVideoHelper.h"
#include "screens/layout/LessonLayout.h"
#include "screens/layout/StageItemCtrl.h"
#include "screens/lesson/LessonViewController.h"

#include "engine/LectureLogic.h"
#include "engine/StudentCommandHelper.h"
#include "engine/StudentMovieLogic.h"
#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "shell/core/Const.h"
#include "shell/core/MenuType.h"
#include "shell/core/SystemParams.h"
#include "shell/net/CustomURLLoader.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/text/MessageResource.h"
#include "shell/views/AlertHelper.h"
#include "shell/views/ViewHelper.h"

#include <QQuickWindow>
#include <QUrl>

namespace {

platform::Scheduler& scheduler()
{
    return platform::Time::scheduler();
}

// Out of sight, where a waiting HLS plane is parked.
const QRectF kParked(-1, -1, 1, 1);

} // namespace

MovieViewController::MovieViewController(QObject* parent)
    : CommonLessonController(parent),
      m_playback(std::make_unique<OnDemandPlayback>(static_cast<OnDemandPlayback::Host*>(this), true)),
      m_refusedAlert(std::make_unique<AlertHelper>())
{
}

MovieViewController::~MovieViewController()
{
    scheduler().cancel(m_allTimer);
    // The video's player reports to this controller: it goes first.
    m_stHelper.reset();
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

QString MovieViewController::getOSType() const
{
    return Const::OS_TYPE_ANDROID;
}

StudentCommandHelper* MovieViewController::scHelper() const
{
    return qobject_cast<StudentCommandHelper*>(ccHelper());
}

QQuickItem* MovieViewController::item(const QString& id) const
{
    return qobject_cast<QQuickItem*>(control(id));
}

platform::VideoPlane* MovieViewController::stageVideoPlane() const
{
    return qobject_cast<platform::VideoPlane*>(control(QStringLiteral("videoPlane")));
}

// ---------------------------------------------------------------- set-up and removal

void MovieViewController::creationCompleteHandler()
{
    m_raisedWait = !ViewHelper::waitView();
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
    if (QQuickItem* holder = item(QStringLiteral("liveVideoContainer"))) {
        auto* surface = new platform::VideoSurface(holder);
        surface->setObjectName(QStringLiteral("liveVideo"));
        surface->setSize(QSizeF(movieWidth, movieHeight));
        m_liveVideo = surface;
    }
    SystemParams::setUserInfo(std::nullopt);
    makeClipSurface(item(QStringLiteral("videoContainer")));
}

void MovieViewController::removingMovie()
{
    if (platform::VideoPlane* plane = stageVideoPlane())
        plane->disconnect(this);
    scheduler().cancel(m_allTimer);
    m_allTimer = 0;
    if (ccHelper())
        ccHelper()->close();
    closeStream();
    m_refusedAlert->remove();
    if (m_chainLoader)
        m_chainLoader->close();
    if (m_fullScreen) {
        if (QQuickWindow* window = view() ? view()->window() : nullptr)
            window->setWindowStates(m_windowStates);
        m_fullScreen = false;
    }
    // The wait this screen raised goes with it.
    if (m_raisedWait && ViewHelper::waitView())
        ViewHelper::hideWaitView();
}

void MovieViewController::errorFunc()
{
    if (isRemoved())
        return;
    if (!SystemParams::UserInfo()) {
        ViewHelper::gotoPrevView();
        return;
    }
    // The start chain stopped: the alert about to open is seen over a visible screen.
    if (initView())
        ViewHelper::hideWaitView([this](bool h) { afterWaitFunc(h); }, true);
}

// ---------------------------------------------------------------- start chain

void MovieViewController::completeLoadFiles()
{
    if (!isRemoved() && initView() && !m_started)
        readQTSMTData();
}

void MovieViewController::readQTSMTData()
{
    if (isRemoved() || m_started)
        return;
    if (lessonInfo()->PlayMode() != MenuType::MENU_KIND_OD) {
        startLesson();
        return;
    }
    m_chainLoader = ReadKVFFile::readQTSMTInfo(
        lessonInfo()->WbLib(),
        [this](const QString& text) {
            if (isRemoved())
                return;
            if (const auto start = LessonViewController::readStartTimeInfo(text))
                lessonInfo()->setStartTime(*start);
            readStartFile(&ReadKVFFile::checkExistsHLSSMTInfo, &ReadKVFFile::readHLSSMTInfo,
                          &LessonViewInfo::setStartTimeHls, [this] {
                              readStartFile(&ReadKVFFile::checkExistsRTMPSMTInfo, &ReadKVFFile::readRTMPSMTInfo,
                                            &LessonViewInfo::setStartTimeRtmp, [this] { readLogData(); });
                          });
        },
        this);
}

void MovieViewController::readStartFile(void (*probe)(const QString&, std::function<void(bool)>, QObject*),
                                        std::shared_ptr<CustomURLLoader> (*read)(const QString&, std::function<void(const QString&)>, QObject*),
                                        void (LessonViewInfo::*set)(qint64), std::function<void()> then)
{
    if (isRemoved())
        return;
    const QString base = lessonInfo()->WbLib();
    probe(
        base,
        [this, base, read, set, then](bool found) {
            if (isRemoved())
                return;
            if (!found) {
                then();
                return;
            }
            m_chainLoader = read(
                base,
                [this, set, then](const QString& text) {
                    if (isRemoved())
                        return;
                    if (const auto start = LessonViewController::readStartTimeInfo(text))
                        (lessonInfo()->*set)(*start);
                    then();
                },
                this);
        },
        this);
}

void MovieViewController::readLogData()
{
    if (isRemoved())
        return;
    // Only read to go on: the movie screen replays nothing of it.
    m_chainLoader = ReadKVFFile::readLogInfo(
        lessonInfo()->WbLib(), [this](const QString&) { startLesson(); }, this);
}

void MovieViewController::startLesson()
{
    if (isRemoved() || m_started)
        return;
    m_started = true;
    setInitView(false);
    if (!SystemParams::UserInfo()) {
        m_refused = true;
        ViewHelper::hideWaitView([this](bool hide) { afterWaitFunc(hide); }, true);
        m_refusedAlert->setOkCloseFunction([this] {
            if (!isRemoved())
                ViewHelper::gotoPrevView();
        });
        m_refusedAlert->show(view(), MessageResource::ERROR_NO_STUDENT(), MessageResource::ERROR(), false);
        return;
    }
    if (platform::VideoPlane* plane = stageVideoPlane())
        plane->subscribeAvailability(this, [this](bool on) { stageVideoState(on); });
    ViewHelper::hideWaitView([this](bool hide) { afterWaitFunc(hide); }, true);
    m_allTimer = scheduler().startRepeating(ALL_TIMER_INTERVAL, [this] {
        if (!isRemoved())
            m_playback->allTimeHandler();
    }, 0, this);
    changeScreenMode(1);
}

bool MovieViewController::allTimerRunning() const
{
    return m_allTimer != 0 && scheduler().isActive(m_allTimer);
}

void MovieViewController::getMessage(const QString& text, ICommandChannel::SlotKind kind)
{
    Q_UNUSED(text);
    Q_UNUSED(kind);
}

// ---------------------------------------------------------------- wait

void MovieViewController::beforeWaitFunc(bool hide)
{
    if (hide) {
        if (QQuickItem* v = view())
            v->setOpacity(0);
    }
    if (auto* hls = qobject_cast<StreamHelper*>(m_stHelper.get()))
        hls->setViewPort(kParked);
}

void MovieViewController::afterWaitFunc(bool hide)
{
    if (isRemoved())
        return;
    if (hide) {
        if (QQuickItem* v = view())
            v->setOpacity(1);
    }
    if (lessonInfo() && lessonInfo()->StreamingType() == Const::STREAMING_TYPE_HLS) {
        if (auto* hls = qobject_cast<StreamHelper*>(m_stHelper.get()))
            hls->setViewPort(rectFull);
    }
}

void MovieViewController::showPlaybackWait()
{
    m_raisedWait = m_raisedWait || !ViewHelper::waitView();
    ViewHelper::showWaitView([this](bool h) { beforeWaitFunc(h); }, false);
}

void MovieViewController::hidePlaybackWait()
{
    ViewHelper::hideWaitView([this](bool h) { afterWaitFunc(h); }, false);
}

// ---------------------------------------------------------------- the video

void MovieViewController::stageVideoState(bool on)
{
    if (isRemoved())
        return;
    available = on;
    connectStream();
}

void MovieViewController::closeStream()
{
    if (!m_stHelper)
        return;
    m_stHelper->close();
    // Its callbacks may be running: it goes once they are done.
    m_stHelper.release()->deleteLater();
}

void MovieViewController::connectStream(bool reload)
{
    if (isRemoved())
        return;
    closeStream();
    LessonViewInfo* info = lessonInfo();
    if (info->StreamingType() == Const::STREAMING_TYPE_HLS) {
        if (!available)
            return;
        m_stHelper = std::make_unique<StreamHelper>(this, info->MovieUrl(), stageVideoPlane(), rectFull);
    } else {
        m_stHelper = std::make_unique<StreamVideoHelper>(this, info->MovieRtmpSlv(), info->MovieRtmpLv(),
                                                         m_liveVideo.data());
    }
    m_stHelper->setStreamStart([this](PlayerStream*) { hidePlaybackWait(); });
    m_playback->setCommonConnectEvents(m_stHelper.get(), reload);
    m_stHelper->connect();
}

double MovieViewController::videoPosition() const
{
    return m_stHelper ? m_stHelper->time() : 0.0;
}

void MovieViewController::onMetaData(const QVariantMap& info)
{
    if (!isRemoved())
        m_playback->onMetaData(info);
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
        if (auto* hls = qobject_cast<StreamHelper*>(m_stHelper.get()); hls && available)
            hls->setViewPort(rectFull);
    } else if (m_liveVideo) {
        LectureLogic::resizeLiveVideo(m_liveVideo.data(), rectFull, MOVIE_Y, control(QStringLiteral("liveVideoContainer")));
    }
}

// ---------------------------------------------------------------- seek bar, time, pause

void MovieViewController::setPauseImage(const QString& source)
{
    if (m_pauseImage == source)
        return;
    m_pauseImage = source;
    emit pauseImageChanged();
}

void MovieViewController::setSeekRange(double minimum, double maximum)
{
    setCtl(QStringLiteral("slVideo"), "from", minimum);
    setCtl(QStringLiteral("slVideo"), "to", maximum);
}

void MovieViewController::setSeekValue(double value)
{
    setCtl(QStringLiteral("slVideo"), "value", value);
}

void MovieViewController::setElapsedText(const QString& text)
{
    setCtl(QStringLiteral("lblTime"), "text", text);
}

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
    fromView([this] { m_playback->grpPause_clickHandler(); });
}

void MovieViewController::slVideo_changeEndHandler()
{
    fromView([this] {
        QObject* bar = control(QStringLiteral("slVideo"));
        if (!bar)
            return;
        m_playback->slVideo_changeEndHandler(platform::Controls::get(bar, "value").toDouble(),
                                             platform::Controls::get(bar, "to").toDouble());
    });
}

void MovieViewController::slVideo_thumbPressHandler()
{
    m_playback->slVideo_thumbPressHandler();
}

void MovieViewController::slVideo_thumbReleaseHandler()
{
    m_playback->slVideo_thumbReleaseHandler();
}

QString MovieViewController::myDataTipFunc(double value) const
{
    return m_playback->myDataTipFunc(value);
}
