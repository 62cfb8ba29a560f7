#include "screens/lesson/LessonViewController.h"

#include "screens/BaseStreamHelper.h"
#include "screens/StreamHelper.h"
#include "screens/StreamVideoHelper.h"
#include "screens/chat/ChatListModel.h"
#include "screens/chat/GrpResponse.h"
#include "screens/chat/LessonChat.h"
#include "screens/layout/ScreenModeChanger.h"
#include "screens/join/LessonParticipation.h"
#include "screens/lesson/BoardLayers.h"
#include "screens/strip/ReadyStrip.h"

#include "engine/BoardItem.h"
#include "engine/CommandHelper.h"
#include "engine/DrawLayer.h"
#include "engine/DrawPointer.h"
#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "engine/LogChangeHelper.h"
#include "engine/StudentCommandHelper.h"
#include "engine/StudentLectureLogic.h"
#include "platform/device/AppState.h"
#include "platform/device/Memory.h"
#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"
#include "platform/time/Guard.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/MenuType.h"
#include "shell/core/SystemParams.h"
#include "shell/core/User.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/start/UrlStartInfo.h"
#include "shell/text/MessageResource.h"
#include "shell/text/StringHelper.h"
#include "shell/views/AlertHelper.h"
#include "shell/views/ViewHelper.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QQuickWindow>
#include <QUrl>

namespace {

platform::Scheduler& scheduler()
{
    return platform::Time::scheduler();
}

const QString& kLive = MenuType::MENU_KIND_LIVE;
const QString& kOd = MenuType::MENU_KIND_OD;

} // namespace

LessonViewController::LessonViewController(QObject* parent)
    : LessonScreenController(false, parent),
      m_layers(std::make_unique<BoardLayers>()),
      // The view binds to these when it is built, before the screen's creation completes.
      m_chatList(std::make_unique<ChatListModel>()),
      m_response(std::make_unique<GrpResponse>()),
      m_illegalCharAlert(std::make_unique<AlertHelper>(this))
{
    // The tiles and the upload pop-up are declared with the screen: their controllers exist
    // before the view that names them.
    m_tile1 = new StudentLiveController(this);
    m_tile2 = new StudentLiveController(this);
    m_upload = new UploadViewController(this);
    LessonParticipation::Host host;
    host.initMode = [this] { return initMode(); };
    host.ownId = [] {
        const auto own = SystemParams::UserInfo();
        return own ? own->Id() : QString();
    };
    host.lessonInfo = [this] { return lessonInfo(); };
    host.logic = [this] { return logic(); };
    host.scHelper = [this] { return scHelper(); };
    host.sendChat = [this](const QString& text) { sendMessage(text); };
    host.control = [this](const QString& id) { return control(id); };
    host.screen = [this] { return view(); };
    host.osType = [] { return CommonHelper::osType(); };
    host.layoutState = [this] { return currentState(); };
    host.activeScreen = [this] { return activeScreen(); };
    host.setRepeatingTimer = [this](platform::TimerId id) { setRepeatingTimer(id); };
    host.upload = [this] { return m_upload.data(); };
    m_join = std::make_unique<LessonParticipation>(host);
    connect(m_join.get(), &LessonParticipation::joinModeChanged, this, &LessonViewController::joinModeChanged);
}

LessonViewController::~LessonViewController()
{
    m_join.reset();
    for (platform::TimerId id : std::as_const(m_resyncTimers))
        scheduler().cancel(id);
    scheduler().cancel(m_waitLimit);
    scheduler().cancel(m_reconnectTimer);
    dropPlayer();
    QObject::disconnect(m_alertWatch);
}

void LessonViewController::registerView()
{
    ViewHelper::registerView(KIND, QUrl(QStringLiteral("qrc:/qt/qml/Sorvanti/Screens/LessonView.qml")),
                             [] { return new LessonViewController; });
}

void LessonViewController::initialized(QQuickItem* view, const QString& id)
{
    CommonLessonController::initialized(view, id);
    if (QInputMethod* input = QGuiApplication::inputMethod()) {
        connect(input, &QInputMethod::keyboardRectangleChanged, this, [this, input] {
            platform::guarded([&] { onKeyboardChange(input->keyboardRectangle()); });
        });
    }
}

bool LessonViewController::initMode() const
{
    const StudentCommandHelper* helper = scHelper();
    return helper && helper->initMode();
}

LectureLogic* LessonViewController::makeLectureLogicInstance()
{
    return new StudentLectureLogic(this);
}

// ---------------------------------------------------------------- set-up and removal

void LessonViewController::creationCompleteHandler()
{
    m_layers->attach(controls());
    if (QQuickItem* tile = item(QStringLiteral("studentLive")))
        m_tile1->initialized(tile, QStringLiteral("studentLive"));
    if (QQuickItem* tile = item(QStringLiteral("studentLive2")))
        m_tile2->initialized(tile, QStringLiteral("studentLive2"));
    if (QQuickItem* upload = item(QStringLiteral("uploadView")))
        m_upload->initialized(upload, QStringLiteral("uploadView"));
    m_join->initStudentLives(StudentLiveCollection::DEFAULT_MAX_STUDENTS, {m_tile1, m_tile2});
    showWaitLimited(true);
    CommonLessonController::creationCompleteHandler();
    stageInit();
    if (lessonInfo()->PlayMode() == kLive) {
        auto& events = platform::AppEvents::instance();
        m_activation << connect(&events, &platform::AppEvents::activated, this, [this] { onActivateEvent(); })
                     << connect(&events, &platform::AppEvents::deactivated, this, [this] { onDeactiveEvent(); });
    }
    onClose([this] { removingLesson(); });

    m_stageItemCtrl = std::make_unique<StageItemCtrl>(platform::AppWindow::DesignWidth, platform::AppWindow::DesignHeight);
    makeInteraction();
    rectFull = LessonLayout::rectFull(QSizeF(platform::AppWindow::DesignWidth, platform::AppWindow::DesignHeight));

    const QString kept = LessonLayout::keptState(*logic());
    if (kept != currentState())
        changeState();
    else
        setStageCtrlSize();

    // The configuration is not read yet, so the stream type is still its default: RTMP.
    if (lessonInfo()->StreamingType() == Const::STREAMING_TYPE_RTMP || !available)
        makeLiveVideo();
    SystemParams::setUserInfo(std::nullopt);

    const bool od = lessonInfo()->PlayMode() == kOd;
    for (const char* id : {"grpMoviePlay", "slVideo", "lblTime"})
        setCtl(QString::fromLatin1(id), "visible", od);
    // Known from the start, so a lesson that never starts shows no recorded-lesson control.
    setCtl(QStringLiteral("btnAnalysis"), "visible", lessonInfo()->PlayMode() != kLive);
    for (int n = 2; n <= Const::CNT_WB; ++n)
        setCtl(control(QStringLiteral("activeDraw"), n), "visible", false);
    makeClipSurface(item(QStringLiteral("videoContainer")));
    // The chat lines show from the start: their label offers to hide them.
    setCtl(QStringLiteral("lblChatList"), "text",
           LessonChat::chatListLabel(platform::Controls::get(control(QStringLiteral("imgShutter")), "visible").toBool()));
    if (isFreeSpace())
        freeSpaceInitialized();
}

void LessonViewController::stageInit()
{
    if (QQuickItem* v = view()) {
        v->setWidth(platform::AppWindow::DesignWidth);
        v->setHeight(platform::AppWindow::DesignHeight);
    }
}

void LessonViewController::freeSpaceInitialized()
{
    setCtl(QStringLiteral("btnClassList"), "visible", false);
    const auto start = CommonHelper::urlStartInfo();
    // Only a notice: the student record is still empty here, so the error alert's hook
    // would leave the screen, which stays open and goes on starting.
    if (start && StringHelper::isIllegalChar(start->studentUniqueKey()))
        m_illegalCharAlert->show(view(), MessageResource::ERROR_ILLEGAL_CHAR(), MessageResource::ERROR(), false);
}

void LessonViewController::onKeyboardChange(const QRectF& keyboard)
{
    QQuickItem* chat = item(QStringLiteral("areaChat"));
    QQuickItem* video = item(QStringLiteral("grpVideoWrapper"));
    if (!chat || isRemoved())
        return;
    const bool shown = keyboard.isValid() && keyboard.top() != 0;
    chat->setY(shown ? CHAT_KEYBOARD_Y : (video ? video->height() : 0));
}

void LessonViewController::removingLesson()
{
    // The chapter list goes with the screen, without its exit.
    if (m_analysis) {
        m_analysis->setExitFunction({});
        closeAnalysis();
    }
    m_join->removeAll();
    m_illegalCharAlert->remove();
    closeCallout(QString());
    for (platform::TimerId id : std::as_const(m_resyncTimers))
        scheduler().cancel(id);
    m_resyncTimers.clear();
    scheduler().cancel(m_reconnectTimer);
    m_reconnectTimer = 0;
    scheduler().cancel(m_waitLimit);
    m_waitLimit = 0;
    if (stageVideoPlane())
        stageVideoPlane()->disconnect(this);
    if (ccHelper())
        ccHelper()->close();
    scheduler().cancel(m_frameTimer);
    m_frameTimer = 0;
    closeStream();
    for (const auto& c : std::as_const(m_activation))
        QObject::disconnect(c);
    m_activation.clear();
    QObject::disconnect(m_alertWatch);
    closeStart();
}

// ---------------------------------------------------------------- start chain

void LessonViewController::showBoardColour()
{
    const QString board = lessonInfo()->WbbgColorCode();
    setCtl(QStringLiteral("wbBackColor"), "color", board);
    for (int n = 1; n <= Const::CNT_WB; ++n)
        setCtl(control(QStringLiteral("wbBackColor"), n), "color", board);
}

// The configuration is read when the lesson logic hands over the dispatcher or, without a
// content base, goes on with the start files: the boards take the lesson's colour then, so
// that a start still under way, or one that fails, shows the lesson's boards.
void LessonViewController::setScHelper(CommandControlHelper* helper)
{
    LessonScreenController::setScHelper(helper);
    if (!isRemoved())
        showBoardColour();
}

void LessonViewController::readQTSMTData()
{
    if (!isRemoved())
        showBoardColour();
    LessonScreenController::readQTSMTData();
}

void LessonViewController::completeLoadFiles()
{
    if (isRemoved())
        return;
    LessonViewInfo* info = lessonInfo();
    const QVariantMap names = info->ImageShowName();
    const QVariantMap shown = info->ImageShowStatus();
    const QVariantMap files = info->ImageFiles();
    for (int n = 1; n <= Const::CNT_WB; ++n) {
        QObject* thumb = control(QStringLiteral("readyImg"), n);
        const QString key = QString::number(n);
        if (names.contains(key)) {
            const QVariant picture = files.value(names.value(key).toString());
            setCtl(thumb, "source", picture.typeId() == QMetaType::QImage ? picture.value<QImage>() : QImage());
        }
        setCtl(thumb, "visible", shown.contains(key) && shown.value(key).toInt() == 1);
    }
    if (QObject* active = control(QStringLiteral("readyImg"), info->ActiveWbNo())) {
        setCtl(QStringLiteral("activeImg"), "source", active->property("source"));
        setCtl(QStringLiteral("activeImg"), "visible", active->property("visible"));
    }
    // A board list read again later only refreshes the thumbnails.
    LessonScreenController::completeLoadFiles();
}

void LessonViewController::cbLogRead(const QString& text)
{
    logic()->readOndemandLog(LogChangeHelper::displayStroke(text));
    m_replay.load(*lessonInfo());
}

void LessonViewController::startLesson()
{
    if (!beginLesson())
        return;
    const std::optional<User> own = SystemParams::UserInfo();
    const auto start = CommonHelper::urlStartInfo();
    const QString name = isFreeSpace() && start ? start->studentNickname() : own->Id();
    if (StringHelper::isIllegalChar(name))
        ViewHelper::showErrorAlert(MessageResource::ERROR_ILLEGAL_CHAR());

    LessonViewInfo* info = lessonInfo();
    // The setup has set the streaming type now: an HLS lesson's video lies under the header.
    setStageCtrlSize();
    if (platform::VideoPlane* plane = stageVideoPlane())
        plane->subscribeAvailability(this, [this](bool on) { stageVideoState(on); });
    setCtl(QStringLiteral("lblLessonTitle"), "text", info->Title().trimmed());
    showBoardColour();
    setCtl(QStringLiteral("activePos"), "visible", true);
    commonChatSend.clear();
    User all;
    all.setId(Const::CHAT_ALL_STRING);
    User lecturer;
    lecturer.setId(Const::CHAT_KOUSHI_STRING);
    commonChatSend << all << lecturer;
    setChatSendList();
    setResponseInfo();
    setCtl(QStringLiteral("btnAnalysis"), "visible", info->PlayMode() != kLive);
    if (info->PlayMode() == kLive)
        SyncNowLesson();
    logic()->sendLessonStartLog();
    liftStartWait();
    lastResponseTime = ReadKVFFile::ServerDate();
    startAllTimer();
    if (initZoomFlg) {
        changeScreenMode(m_screenMode);
        initZoomFlg = false;
    }
    m_join->askParked();
}

void LessonViewController::startAllTimer()
{
    startLessonTimer();
    setRepeatingTimer(lessonTimer());
}

void LessonViewController::allTimeHandler()
{
    const QDateTime now = ReadKVFFile::ServerDate();
    // The idle notice, 5 minutes after the student's last own message and every 5 minutes
    // of silence after it; stamped here too, so that no channel means no notice each second.
    if (lastResponseTime.isValid() && lastResponseTime.addMSecs(IDLE_NOTICE_AFTER) < now) {
        sendMessage(Const::CHAT_SPECIAL_ZZZ);
        lastResponseTime = now;
    }
    if (lessonInfo()->PlayMode() == kOd && stHelper() && stHelper()->Stream())
        logic()->sendLessonLog(now, stHelper()->time());
    LessonScreenController::allTimeHandler();
}

// ---------------------------------------------------------------- status request and re-synchronisation

void LessonViewController::SyncNowLesson()
{
    const std::optional<User> own = SystemParams::UserInfo();
    if (!ccHelper() || !own || isRemoved())
        return;
    // Written now on an open channel or not at all: a request kept for a later connection
    // would ask for a state that the new first synchronisation brings anyway, and the
    // lecturer would answer it twice.
    const auto* channel = dynamic_cast<const CommandHelper*>(ccHelper()->channel());
    if (!channel || !channel->isSending())
        return;
    ccHelper()->SendCommand(QStringLiteral("#getCurrentStatus"), QVariantMap{{QStringLiteral("name"), own->Id()}});
}

void LessonViewController::SyncAll()
{
    if (isRemoved())
        return;
    showWaitLimited(false);
    if (lessonInfo()->PlayMode() == kLive)
        SyncNowLesson();
    else if (stHelper())
        playback()->setReloadTime(stHelper()->time());
    connectStream(true);
    if (ccHelper()) {
        reConnectAfterWrites(0);
        return;
    }
    const auto start = CommonHelper::urlStartInfo();
    const std::optional<User> own = SystemParams::UserInfo();
    if (!isFreeSpace() && !own)
        return;
    const QString id = isFreeSpace() && start ? start->studentID() : own->Id();
    LessonViewInfo* info = lessonInfo();
    ILessonScreen* screen = this;
    setScHelper(new StudentCommandHelper(
        screen, id, Const::SEND_RECIPIENTS, info->FlashUrl(), info->ClassID(),
        [screen](const QString& text, ICommandChannel::SlotKind kind) { screen->getMessage(text, kind); }));
}

void LessonViewController::reConnectAfterWrites(int waited)
{
    // What was just written, the status request above all, leaves on the old connection:
    // the reconnection waits for the server's answer to it, a moment at most.
    const auto* channel = dynamic_cast<const CommandHelper*>(ccHelper() ? ccHelper()->channel() : nullptr);
    if (!channel || channel->unconfirmedCount() == 0 || waited >= WRITE_ANSWER_LIMIT) {
        if (ccHelper())
            ccHelper()->reConnect();
        return;
    }
    scheduler().cancel(m_reconnectTimer);
    m_reconnectTimer = scheduler().startOnce(
        WRITE_ANSWER_POLL, [this, waited] {
            m_reconnectTimer = 0;
            if (!isRemoved())
                reConnectAfterWrites(waited + WRITE_ANSWER_POLL);
        },
        this);
}

void LessonViewController::onActivateEvent()
{
    if (isRemoved())
        return;
    if (started() && !allTimerRunning())
        startAllTimer();
    const platform::TimerId id = scheduler().startOnce(
        RESYNC_DELAY, [this] {
            m_resyncTimers.removeFirst();
            SyncAll();
        },
        this);
    m_resyncTimers << id;
}

void LessonViewController::onDeactiveEvent()
{
    if (isRemoved())
        return;
    // A reload's reconnection still waiting does not open the channel in the background.
    scheduler().cancel(m_reconnectTimer);
    m_reconnectTimer = 0;
    if (ccHelper())
        ccHelper()->close();
    if (QQuickItem* v = view(); v && v->window())
        v->window()->update();
}

void LessonViewController::onViewDeactivateEvent()
{
    if (QQuickItem* v = view(); v && v->window())
        v->window()->update();
    if (stHelper())
        stHelper()->close();
}

// ---------------------------------------------------------------- channel entry

void LessonViewController::getMessage(const QString& text, ICommandChannel::SlotKind kind)
{
    if (isRemoved())
        return;
    if (isFreeSpace())
        updateStudentOrderList();
    if (!SystemParams::UserInfo())
        return;
    if (StudentCommandHelper* helper = scHelper())
        helper->parseAndExecMessage(text, lessonInfo()->WritingSpeed(), kind);
}

void LessonViewController::setAfterInitFunc()
{
    CommonLessonController::setAfterInitFunc();
    if (StudentCommandHelper* helper = scHelper(); helper && !isRemoved())
        helper->initDrawLines();
    // The screen's first synchronisation may end after the lesson start: a request it parked
    // is asked for once the synchronisation is over, instead of being lost.
    if (started() && !m_firstSyncDone) {
        QPointer<LessonViewController> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && !self->isRemoved() && !self->initMode())
                    self->m_join->askParked();
            },
            Qt::QueuedConnection);
    }
    m_firstSyncDone = true;
}

void LessonViewController::updateStudentOrderList()
{
    // In a free-space lesson the targets follow the roster, so they change only with it.
    if (refreshStudentRoster() || !isFreeSpace())
        setChatSendList();
}

// ---------------------------------------------------------------- wait

void LessonViewController::showWaitLimited(bool hide)
{
    if (ViewHelper::waitView())
        return;
    markWaitRaised();
    ViewHelper::showWaitView([this](bool h) { beforeWaitFunc(h); }, hide);
    scheduler().cancel(m_waitLimit);
    m_waitLimit = scheduler().startOnce(
        WAIT_LIMIT, [this, hide] {
            m_waitLimit = 0;
            ViewHelper::hideWaitView([this](bool h) { afterWaitFunc(h); }, hide);
        },
        this);
}

void LessonViewController::showWait()
{
    markWaitRaised();
    ViewHelper::showWaitView([this](bool h) { beforeWaitFunc(h); }, true);
}

void LessonViewController::hideWait()
{
    ViewHelper::hideWaitView([this](bool h) { afterWaitFunc(h); }, true);
}

void LessonViewController::setVeiled(bool veiled)
{
    setCtl(QStringLiteral("areaShowChat"), "visible", !veiled);
}

QRectF LessonViewController::shownViewPort() const
{
    return m_screenMode == 0 ? rectNormal : rectFull;
}

void LessonViewController::liftStartWait()
{
    scheduler().cancel(m_waitLimit);
    m_waitLimit = 0;
    LessonScreenController::liftStartWait();
}

void LessonViewController::startChainStopped()
{
    platform::AppWindow* window = ViewHelper::window();
    if (!window || m_leaveOnAlert)
        return;
    m_leaveOnAlert = true;
    QObject::disconnect(m_alertWatch);
    m_alertWatch = connect(window, &platform::AppWindow::popUpOpened, this, [this, window](QQuickItem* alert) {
        QObject::disconnect(m_alertWatch);
        QPointer<QQuickItem> shown(alert);
        m_alertWatch = connect(window, &platform::AppWindow::popUpClosed, this, [this, shown](QQuickItem* closed) {
            if (closed != shown)
                return;
            QObject::disconnect(m_alertWatch);
            if (!isRemoved())
                ViewHelper::gotoPrevView();
        });
    });
}

// ---------------------------------------------------------------- lesson video

void LessonViewController::setWaitCallbacks(BaseStreamHelper* player)
{
    const auto lifted = [this](PlayerStream*) {
        if (!ViewHelper::waitView())
            return;
        scheduler().cancel(m_waitLimit);
        m_waitLimit = 0;
        ViewHelper::hideWaitView([this](bool h) { afterWaitFunc(h); }, false);
    };
    player->setStreamStart(lifted);
    player->setStreamBufferFull(lifted);
    player->setStreamNotFound(lifted);
    player->setStreamFailed(lifted);
}

// ---------------------------------------------------------------- recorded lessons

void LessonViewController::showPlaybackWait()
{
    showWaitLimited(false);
}

void LessonViewController::hidePlaybackWait()
{
    scheduler().cancel(m_waitLimit);
    m_waitLimit = 0;
    ViewHelper::hideWaitView([this](bool h) { afterWaitFunc(h); }, false);
}

void LessonViewController::relayout()
{
    setStageCtrlSize();
}

qint64 LessonViewController::replayTick() const
{
    return lessonInfo()->calcOndemandTicksCount(videoPosition());
}

void LessonViewController::replayFromStart(bool deferClip)
{
    if (isRemoved())
        return;
    m_replay.replayFromStart(replayTick(), ccHelper(), {deferClip, seekFlg()}, [this] { clearAll(); });
    if (m_frameTimer == 0)
        m_frameTimer = scheduler().startRepeating(FRAME_INTERVAL, [this] { cbEnterFrame(); }, 0, this);
}

void LessonViewController::cbEnterFrame()
{
    if (isRemoved() || !playback()->streamPlayFlg() || playback()->seekFlg())
        return;
    m_replay.walk(replayTick(), ccHelper());
}

void LessonViewController::clearAll()
{
    setActiveWb(1);
    setCtl(QStringLiteral("activeImg"), "source", QImage());
    StudentCommandHelper* helper = scHelper();
    for (int n = 1; n <= Const::CNT_WB; ++n) {
        if (helper) {
            helper->clearDrawElement(QStringLiteral("activeDraw") + QString::number(n));
            helper->clearDrawElement(QStringLiteral("readyDraw") + QString::number(n));
        }
        setCtl(control(QStringLiteral("readyImg"), n), "source", QImage());
        for (const char* picture : {"imgDrawArea", "imgReadyDrawArea", "readyKeepDraw"}) {
            if (DrawLayer* layer = BoardItem::layerOf(control(QString::fromLatin1(picture), n)))
                layer->clear();
        }
    }
    setCtl(QStringLiteral("finger"), "visible", false);
    if (helper) {
        helper->clearFingerInfo();
        helper->clearAllDrawCtrl();
    }
    clearSelectItems();
    m_chatList->clear();
}

void LessonViewController::playOndemand(const QString& server, const QString& stream)
{
    if (initView() || isRemoved())
        return;
    CommonLessonController::playOndemand(server, stream);
    setCtl(QStringLiteral("areaActive"), "visible", qobject_cast<StreamVideoHelper*>(clipPlayer()) != nullptr);
}

void LessonViewController::stopOndemand()
{
    if (initView())
        return;
    CommonLessonController::stopOndemand();
    setCtl(QStringLiteral("areaActive"), "visible", true);
}

// ---------------------------------------------------------------- layout

QString LessonViewController::currentState() const
{
    return view() ? LessonLayout::normalState(view()->state()) : STATE_KEY_16_9;
}

void LessonViewController::changeState()
{
    if (!view())
        return;
    const QString next = LessonLayout::changeState(currentState(), *logic());
    view()->setState(next);
    setCtl(QStringLiteral("videoSeek"), "visible", false);
    setStageCtrlSize();
    setActiveWb(lessonInfo()->ActiveWbNo());
}

void LessonViewController::setStageCtrlSize()
{
    QQuickItem* v = view();
    if (!v)
        return;
    const QSizeF stage(platform::AppWindow::DesignWidth, platform::AppWindow::DesignHeight);
    LessonLayout::ControlHeights heights;
    const auto heightOf = [this](const char* id) {
        QQuickItem* i = item(QString::fromLatin1(id));
        return i ? i->height() : 0.0;
    };
    heights.activeCtrl = heightOf("areaActiveCtrl");
    heights.response = heightOf("areaResponse");
    heights.ready = heightOf("areaReady");
    heights.chatList = heightOf("lblChatList");
    const bool isHls = lessonInfo() && lessonInfo()->StreamingType() == Const::STREAMING_TYPE_HLS;
    m_layout = LessonLayout::setStageCtrlSize(stage, currentState(), heights,
                                              QSizeF(BoardLayers::BOARD_WIDTH, BoardLayers::BOARD_HEIGHT), isHls);
    const LessonLayout::StageLayout& l = m_layout;
    movieWidth = l.movieWidth;
    movieHeight = l.movieHeight;
    rectFull = l.rectFull;
    rectLists = l.rectLists;
    rectNormal = l.rectNormal;
    const LessonLayout::ScreenGeometry g = LessonLayout::normalGeometry(l, false);

    const auto place = [this](const QString& id, const QRectF& r) {
        if (QQuickItem* i = item(id)) {
            i->setPosition(r.topLeft());
            i->setSize(r.size());
        }
    };
    const auto setWidth = [this](const QString& id, double w) {
        if (QQuickItem* i = item(id))
            i->setWidth(w);
    };
    const auto setY = [this](const QString& id, double y) {
        if (QQuickItem* i = item(id))
            i->setY(y);
    };
    setWidth(QStringLiteral("leftGroup"), g.leftGroupWidth);
    setWidth(QStringLiteral("headerIcon"), l.movieWidth);
    if (QQuickItem* right = item(QStringLiteral("rightGroup"))) {
        right->setX(g.leftGroupWidth);
        right->setWidth(g.rightGroupWidth);
    }
    if (QQuickItem* sep = item(QStringLiteral("grpSep")))
        sep->setX(g.leftGroupWidth);
    const QRectF movie(0, 0, l.movieWidth, l.movieHeight);
    for (const char* id : {"grpVideoWrapper", "liveVideoContainer", "videoContainer"})
        place(QString::fromLatin1(id), movie);
    place(QStringLiteral("videoClickCtrl"), g.videoClickCtrl);
    // The video follows the new normal rectangle: an HLS lesson's plane too.
    if (auto* hls = qobject_cast<StreamHelper*>(stHelper()); hls && isHls)
        hls->setViewPort(rectNormal);
    else if (liveVideo())
        liveVideo()->setSize(movie.size());
    place(QStringLiteral("areaActive"), g.areaActive);
    place(QStringLiteral("areaSelection"), g.areaSelection);
    setY(QStringLiteral("areaActiveCtrl"), l.activeCtrlY);
    setWidth(QStringLiteral("areaActiveCtrl"), l.boardWidth);
    setY(QStringLiteral("areaResponse"), l.responseY);
    setWidth(QStringLiteral("areaResponse"), l.boardWidth);
    if (l.stripHeight >= 0) {
        if (QQuickItem* strip = item(QStringLiteral("areaReady")))
            strip->setHeight(l.stripHeight);
    }
    if (l.readyY >= 0)
        setY(QStringLiteral("areaReady"), l.readyY);
    const QRectF board(g.boardPos, QSizeF(BoardLayers::BOARD_WIDTH * g.boardScale.x(),
                                          BoardLayers::BOARD_HEIGHT * g.boardScale.y()));
    // The lecturer's pointer keeps its board point: it is rescaled from the active board's
    // scale before the boards move.
    auto* pointer = qobject_cast<DrawPointer*>(control(QStringLiteral("finger")));
    QPointF pointerScale;
    if (QQuickItem* active = item(QStringLiteral("activeDraw%1").arg(lessonInfo()->ActiveWbNo())))
        pointerScale = QPointF(active->width() / BoardLayers::BOARD_WIDTH, active->height() / BoardLayers::BOARD_HEIGHT);
    place(QStringLiteral("activeImgArea"), board);
    place(QStringLiteral("grpDrawArea"), board);
    for (int n = 1; n <= Const::CNT_WB; ++n)
        place(QStringLiteral("activeDraw%1").arg(n), board);
    if (pointer && pointer->isVisible() && pointerScale.x() > 0 && pointerScale.y() > 0) {
        const QPointF at = LessonLayout::fingerRescaled(QPointF(pointer->x(), pointer->y()), pointerScale, l.baseScale);
        pointer->moveTo(at.x(), at.y());
    }
    // The chat area under the video.
    place(QStringLiteral("areaChat"), QRectF(0, l.movieHeight, l.chatWidth, l.chatHeight));
    // The chat input row wraps on a narrow video column; the shutter covers the chat lines.
    const LessonLayout::ChatInputRow& row = l.chatInput;
    if (row.wrapped)
        setCtl(QStringLiteral("grpSendTo"), "width", movieWidth * row.sendToPercentWidth / 100);
    else
        setCtl(QStringLiteral("grpSendTo"), "width", row.sendToWidth);
    setCtl(QStringLiteral("grpSendMsg"), "x", row.sendMsgPos.x());
    setCtl(QStringLiteral("grpSendMsg"), "y", row.sendMsgPos.y());
    setCtl(QStringLiteral("areaChatBG"), "height", row.chatBgHeight);
    setCtl(QStringLiteral("grpShowChatWrapper"), "y", row.showChatWrapperY);
    setCtl(QStringLiteral("imgShutter"), "width", l.shutterWidth);
    setCtl(QStringLiteral("imgShutter"), "height", l.shutterHeight);
    setCtl(QStringLiteral("showShutter"), "to", l.shutterHeight);
    setCtl(QStringLiteral("closeShutter"), "from", l.shutterHeight);
    if (m_modes)
        m_modes->setLayout(m_layout);
    if (m_stageItemCtrl) {
        for (const char* id : {"videoClickCtrl", "areaActive", "areaSelection", "videoContainer"})
            m_stageItemCtrl->addCtrls(item(QString::fromLatin1(id)));
        for (int n = 1; n <= Const::CNT_WB; ++n)
            m_stageItemCtrl->addCtrls(item(QStringLiteral("activeDraw%1").arg(n)));
    }
    // The tiles and the strip's scroll parts follow the state and the number of tiles.
    m_join->rearrange(currentState(), m_join->tiles().getJoinedStudentNum());
}

// ---------------------------------------------------------------- event stubs

void LessonViewController::btnClassList_clickHandler()
{
    fromView([this] { leaveLesson([] { ViewHelper::gotoPrevView(); }); });
}

void LessonViewController::imgReload_clickHandler()
{
    fromView([this] { SyncAll(); });
}

void LessonViewController::grpDrawArea_mouseDownHandler(qreal x, qreal y)
{
    fromView([&] { m_join->pen().grpDrawArea_mouseDownHandler({x, y}); });
}
void LessonViewController::grpDrawArea_mouseMoveHandler(qreal x, qreal y)
{
    fromView([&] { m_join->pen().grpDrawArea_mouseMoveHandler({x, y}); });
}
void LessonViewController::grpDrawArea_mouseUpHandler(qreal x, qreal y)
{
    fromView([&] { m_join->pen().grpDrawArea_mouseUpHandler({x, y}); });
}
void LessonViewController::grpDrawArea_rollOverHandler(qreal x, qreal y, bool pressed)
{
    fromView([&] { m_join->pen().grpDrawArea_rollOverHandler({x, y}, pressed); });
}
void LessonViewController::grpDrawArea_rollOutHandler(qreal x, qreal y)
{
    fromView([&] { m_join->pen().grpDrawArea_rollOutHandler({x, y}); });
}
void LessonViewController::btnAnalysis_clickHandler()
{
    clickAnalysis();
}

void LessonViewController::clickAnalysis()
{
    if (isRemoved() || m_analysis || !lessonInfo() || lessonInfo()->PlayMode() == kLive)
        return;
    int minute = 0;
    if (stHelper()) {
        stHelper()->pause();
        minute = LectureLogic::conversionMinute(platform::Controls::get(control(QStringLiteral("lblTime")), "text").toString());
    }
    auto* list = new AnalysisLstViewController(this);
    list->setLessonInfo(lessonInfo());
    list->setNowTime(minute);
    list->setCreationInitFunction([this] {
        beforeWaitFunc(false);
        ViewHelper::showWaitView();
    });
    list->setCreationEndFunction([this] {
        ViewHelper::hideWaitView();
        afterWaitFunc(false);
    });
    QPointer<AnalysisLstViewController> guard(list);
    list->setExitFunction([this, guard] {
        if (!stHelper() || !guard)
            return;
        if (guard->SelectTime() > -1) {
            const double from = platform::Controls::get(control(QStringLiteral("slVideo")), "from").toDouble();
            stHelper()->seek(from / OnDemandPlayback::FRAME_RATE + guard->SelectTime() * 60.0);
        } else {
            stHelper()->resume();
        }
    });
    list->setRemoveFunction([this] { closeAnalysis(); });
    m_analysis = list;
    emit analysisControllerChanged();
}

void LessonViewController::closeAnalysis()
{
    if (!m_analysis)
        return;
    AnalysisLstViewController* list = m_analysis;
    m_analysis = nullptr;
    // The view goes with the property, after the click that closed it has returned.
    QMetaObject::invokeMethod(this, [this, list] {
        emit analysisControllerChanged();
        list->deleteLater();
        platform::releaseFreedMemorySoon(); // its tiles' pictures and items
    }, Qt::QueuedConnection);
}
void LessonViewController::grpPause_clickHandler()
{
    playback()->grpPause_clickHandler();
}

void LessonViewController::slVideo_changeEndHandler()
{
    seekBarChangeEnd();
}

void LessonViewController::imgColor_clickHandler(const QString& id)
{
    fromView([&] { m_join->pen().imgColor_clickHandler(id); });
}
void LessonViewController::imgMode_clickHandler(const QString& id)
{
    fromView([&] { m_join->pen().imgMode_clickHandler(id); });
}
void LessonViewController::imgThicknessChange_clickHandler(const QString& id)
{
    fromView([&] { m_join->pen().imgThicknessChange_clickHandler(id); });
}
void LessonViewController::btnEndDraw_clickHandler()
{
    fromView([&] { m_join->btnEndDraw_clickHandler(); });
}

// ---------------------------------------------------------------- taking part

int LessonViewController::joinMode() const
{
    return m_join->joinMode();
}

void LessonViewController::checkAllowStudent(const QString& studentId, int mode, int index, const QString& url)
{
    m_join->checkAllowStudent(studentId, mode, index, url);
}

void LessonViewController::endJoinLecture(const QString& studentId, int mode, int type, const QString& fileName)
{
    m_join->endJoinLecture(studentId, mode, type, fileName);
}

void LessonViewController::startJoinLecture_Movie(const QString& url, const QString& streamName,
                                                  const QString& studentId, int streamType, int mirror)
{
    m_join->startJoinLecture_Movie(url, streamName, studentId, streamType, mirror);
}

void LessonViewController::endJoinLectureView(const std::optional<QString>& studentId, int mode,
                                              std::optional<int> board)
{
    m_join->endJoinLectureView(studentId, mode, board);
}

void LessonViewController::zoomStudentMovie(const std::optional<QString>& studentId)
{
    m_join->zoomStudentMovie(studentId);
}

void LessonViewController::zoomOutStudentMovie(const std::optional<QString>& studentId)
{
    m_join->zoomOutStudentMovie(studentId);
}
