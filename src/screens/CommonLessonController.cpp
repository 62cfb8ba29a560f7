#include "screens/CommonLessonController.h"

#include "platform/ui/Controls.h"

#include "screens/StreamHelper.h"
#include "screens/StreamVideoHelper.h"

#include "engine/BoardItem.h"
#include "engine/CommandControlHelper.h"
#include "engine/DrawLayer.h"
#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "shell/views/AlertHelper.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/text/MessageResource.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/text/StringHelper.h"
#include "shell/core/SystemParams.h"
#include "shell/start/UrlStartInfo.h"
#include "shell/core/User.h"
#include "shell/views/ViewHelper.h"

#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"

#include <QMetaProperty>
#include <QSet>
#include <QQuickItem>

#include <algorithm>

namespace {

platform::Scheduler& scheduler()
{
    return platform::Time::scheduler();
}

// The horizontal and vertical scale of a board's stroke layer: the layer itself or the one
// its board item shows (1 without one).
QPointF scaleOf(QObject* control)
{
    if (const DrawLayer* layer = BoardItem::layerOf(control))
        return {layer->scaleX(), layer->scaleY()};
    return {1, 1};
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

// The clip's own client, so that its data notices never reach the lesson video's handlers.
class CommonLessonController::ClipClient : public IStreamClient
{
public:
    explicit ClipClient(CommonLessonController* owner) : m_owner(owner) {}
    void onMetaData(const QVariantMap& info) override { m_owner->onClipMetaData(info); }

private:
    CommonLessonController* m_owner;
};

CommonLessonController::CommonLessonController(QObject* parent)
    : CommonMainViewController(parent),
      _comuHelper(std::make_unique<ComuServerHelper>()),
      m_clipClient(std::make_unique<ClipClient>(this)),
      m_saveAlert(std::make_unique<AlertHelper>(this))
{
}

CommonLessonController::~CommonLessonController()
{
    for (platform::TimerId id : {m_videoTimer, m_noUseTimer, m_exitTimer})
        scheduler().cancel(id);
    stopAllRepeatingTimer();
    // The players go before the client they report to.
    m_clip.reset();
    m_ccHelper.reset();
    m_logic.reset();
}

bool CommonLessonController::isFreeSpace()
{
    const auto start = CommonHelper::urlStartInfo();
    return start && start->isFreeSpace();
}

void CommonLessonController::setViewRect(const QRectF& rect)
{
    _viewRect = rect;
    if (auto* hls = qobject_cast<StreamHelper*>(m_clip.get()))
        hls->setViewPort(rect);
}

LectureLogic* CommonLessonController::makeLectureLogicInstance()
{
    return new LectureLogic(lessonInfo(), comuHelper(), studentNameList(), studentOrderList());
}

QString CommonLessonController::getOSType() const
{
    return Const::OS_TYPE_IOS;
}

void CommonLessonController::creationCompleteHandler()
{
    CommonMainViewController::creationCompleteHandler();
    stopAllRepeatingTimer();
    m_initView = true;
    const QVariantMap data = navigationData().toMap();
    _lessonInfo = std::make_unique<LessonViewInfo>(data.value(QStringLiteral("classID")).toString(),
                                                   data.value(QStringLiteral("playMode")).toString(), getOSType());
    _lessonInfo->setChatMode(Const::CHAT_PERMIT_OK);
    _lessonInfo->setChatModePrv(Const::CHAT_PERMIT_OK);
    m_logic.reset(makeLectureLogicInstance());
    m_setupLoader = ReadKVFFile::readClassInfo(
        _lessonInfo->ClassID(), _lessonInfo->PlayMode(),
        [this](const QString& text) {
            if (m_logic && !m_removed)
                m_logic->getServerTime(text);
        },
        this);
    // Registered before any removal handler of a subclass, so this one runs first.
    onClose([this] { removingEvent(); });
}

void CommonLessonController::removingEvent()
{
    if (m_removed)
        return;
    m_removed = true;
    _comuHelper->clear();
    if (m_clip)
        m_clip->close();
    stopAllRepeatingTimer();
    // What the screen started ends with it: the command channel, the clip watch, the
    // notice, the finish delay and its alert.
    if (m_ccHelper)
        m_ccHelper->close();
    stopClipWatch();
    scheduler().cancel(m_noUseTimer);
    scheduler().cancel(m_exitTimer);
    m_noUseTimer = m_exitTimer = 0;
    m_saveAlert->remove();
    if (m_setupLoader)
        m_setupLoader->close();
}

QObject* CommonLessonController::findControl(const QString& id) const
{
    return control(id);
}

bool CommonLessonController::setCtl(QObject* target, const char* property, const QVariant& value) const
{
    return platform::Controls::set(target, property, value);
}

bool CommonLessonController::setCtl(const QString& id, const char* property, const QVariant& value) const
{
    return setCtl(control(id), property, value);
}

void CommonLessonController::setActiveWb(int n)
{
    // The lecturer's number comes unchecked: one outside the boards changes nothing.
    if (!_lessonInfo || n < 1 || n > Const::CNT_WB)
        return;
    QObject* finger = control(QStringLiteral("finger"));
    const int shown = _lessonInfo->ActiveWbNo();
    if (finger && finger->property("visible").toBool()) {
        const QPointF scale = scaleOf(control(QStringLiteral("activeDraw"), shown));
        m_fingerCtrl.insert(shown, QPointF(finger->property("x").toDouble() / scale.x(),
                                           finger->property("y").toDouble() / scale.y()));
        setCtl(finger, "visible", false);
    }
    _lessonInfo->setActiveWbNo(n);
    QObject* thumb = control(QStringLiteral("readyImg"), n);
    if (QObject* large = control(QStringLiteral("activeImg")); large && thumb) {
        setCtl(large, "visible", thumb->property("visible"));
        setCtl(large, "source", thumb->property("source"));
    }
    QObject* layer = control(QStringLiteral("activeDraw"), n);
    setCtl(layer, "visible", true);
    if (finger && m_fingerCtrl.contains(n)) {
        const QPointF scale = scaleOf(layer);
        const QPointF at = m_fingerCtrl.value(n);
        setCtl(finger, "x", at.x() * scale.x());
        setCtl(finger, "y", at.y() * scale.y());
        setCtl(finger, "visible", true);
    }
    for (int i = 1; i <= Const::CNT_WB; ++i) {
        if (i != n)
            setCtl(control(QStringLiteral("activeDraw"), i), "visible", false);
    }
    m_activeScreen = n;
    if (QObject* group = control(QStringLiteral("readyGroup"), n)) {
        QObject* frame = control(QStringLiteral("activePos"));
        setCtl(frame, "x", group->property("x").toDouble() - 2);
        setCtl(frame, "y", group->property("y").toDouble() - 2);
    }
}

void CommonLessonController::setAfterInitFunc()
{
    if (m_removed || !isFreeSpace())
        return;
    const auto start = CommonHelper::urlStartInfo();
    const QStringList students = m_ccHelper ? m_ccHelper->getStudents() : QStringList();
    const int capacity = start->lessonCapacity();
    const qsizetype position = students.indexOf(start->studentID());
    const bool refused = (position < 0 && students.size() >= capacity) || position >= capacity;
    if (!refused)
        return;
    ViewHelper::showErrorAlert(StringHelper::replaceParamMsg(MessageResource::MSG_FREESPACE_CAPACITY_CRACKING(),
                                                             {QString::number(capacity)}));
    ViewHelper::gotoFirstView();
}

void CommonLessonController::setScHelper(CommandControlHelper* helper)
{
    if (m_ccHelper.get() == helper)
        return;
    // One channel per screen: a newer dispatcher replaces the one before.
    if (m_ccHelper)
        m_ccHelper->close();
    m_ccHelper.reset(helper);
    m_rosterRevision = 0;
}

void CommonLessonController::cbReadFiles(const QString& text)
{
    if (m_logic && !m_removed)
        m_logic->cbReadFiles(text);
}

void CommonLessonController::updateStudentOrderList()
{
    refreshStudentRoster();
}

bool CommonLessonController::refreshStudentRoster()
{
    if (!isFreeSpace() || !m_ccHelper || !_lessonInfo)
        return false;
    // Every text the channel delivers asks for the roster; it changes only with the list.
    const quint64 revision = m_ccHelper->studentsRevision();
    if (revision != 0 && revision == m_rosterRevision)
        return false;
    m_rosterRevision = revision;
    const auto start = CommonHelper::urlStartInfo();
    const QString own = start->studentID();
    const QStringList entries = m_ccHelper->getStudents();
    QSet<QString> known(_studentOrderList.cbegin(), _studentOrderList.cend());
    QList<User> users;
    users.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString& entry = entries.at(i);
        const qsizetype cut = entry.indexOf(QStringLiteral("<<"));
        const QString name = cut < 0 ? QString() : entry.left(cut);
        const QString place = (QStringLiteral("0") + QString::number(i + 1)).right(2);
        User user;
        user.setId(name + QStringLiteral("(stu") + place + QStringLiteral(")"));
        user.setName(name);
        user.setLoginId(name);
        if (!known.contains(user.Id())) {
            known.insert(user.Id());
            _studentOrderList.append(user.Id());
        }
        if (!_studentNameList.contains(user.Id()))
            _studentNameList.insert(user.Id(), QVariantMap{{QStringLiteral("name"), name},
                                                           {QStringLiteral("realName"), QString()}});
        users.append(user);
        if (entry == own)
            SystemParams::setUserInfo(user);
    }
    _lessonInfo->setStudentList(users);
    _lessonInfo->setStudentAllList(users);
    return true;
}

void CommonLessonController::connectOndemand(const QString& server, const QString& stream)
{
    closeClip();
    if (stream.contains(QStringLiteral("mp4:")) && CommonHelper::osType() == Const::OS_TYPE_IOS) {
        const qsizetype scheme = server.indexOf(QStringLiteral("://"));
        const QString url = QStringLiteral("http") + (scheme < 0 ? QStringLiteral("://") + server : server.mid(scheme))
                            + QStringLiteral("/_definst_/") + stream + QStringLiteral("/playlist.m3u8");
        m_clip = std::make_unique<StreamHelper>(m_clipClient.get(), url, stageVideoPlane(), _viewRect);
    } else {
        m_clip = std::make_unique<StreamVideoHelper>(m_clipClient.get(), server, stream, m_video.data());
    }
    m_clip->setStreamPause([this](PlayerStream*) { streamLiveOndemandPause(); });
    m_clip->setStreamUnpause([this](PlayerStream*) { streamLiveOndemandUnpause(); });
    m_clip->setStreamSeekComplete([this](PlayerStream*) { streamSeekComplete_resume(); });
    m_clip->connect();
}

void CommonLessonController::playOndemand(const QString& server, const QString& stream)
{
    if (m_removed)
        return;
    stopClipWatch();
    m_isPause = false;
    connectOndemand(server, stream);
}

void CommonLessonController::stopOndemand()
{
    m_isPause = false;
    closeClip();
    stopClipWatch();
}

void CommonLessonController::pauseOndemand(double seconds)
{
    if (!m_clip)
        return;
    m_clip->setStreamSeekComplete([this](PlayerStream*) { streamSeekComplete_pause(); });
    m_clip->pause();
    m_clip->seek(seconds);
}

void CommonLessonController::seekOndemand(double seconds)
{
    if (!m_clip)
        return;
    m_clip->pause();
    m_clip->seek(seconds);
}

void CommonLessonController::resumeOndemand(double seconds)
{
    if (!m_clip)
        return;
    m_clip->setStreamSeekComplete([this](PlayerStream*) { streamSeekComplete_resume(); });
    m_clip->seek(seconds);
}

void CommonLessonController::streamSeekComplete_pause()
{
}

void CommonLessonController::streamSeekComplete_resume()
{
    if (m_clip)
        m_clip->resume();
}

void CommonLessonController::streamLiveOndemandPause()
{
    m_isPause = true;
}

void CommonLessonController::streamLiveOndemandUnpause()
{
    m_isPause = false;
}

void CommonLessonController::onClipMetaData(const QVariantMap& info)
{
    if (m_removed)
        return;
    // One watch at a time, bound to the newest clip metadata.
    stopClipWatch();
    const QVariant duration = info.value(QStringLiteral("duration"));
    const bool known = isNumber(duration);
    const double seconds = duration.toDouble();
    m_videoTimer = scheduler().startRepeating(
        CLIP_WATCH_INTERVAL,
        [this, known, seconds] {
            if (!m_clip || (known && seconds - m_clip->time() < CLIP_END_MARGIN)) {
                const platform::TimerId self = m_videoTimer;
                stopOndemand();
                scheduler().cancel(self);
                if (m_videoTimer == self)
                    m_videoTimer = 0;
            }
        },
        0, this);
}

platform::VideoSurface* CommonLessonController::video() const
{
    return m_video;
}

bool CommonLessonController::clipWatchRunning() const
{
    return m_videoTimer != 0 && scheduler().isActive(m_videoTimer);
}

void CommonLessonController::closeClip()
{
    if (!m_clip)
        return;
    m_clip->close();
    // Its callbacks may be running: it goes once they are done.
    m_clip.release()->deleteLater();
}

void CommonLessonController::stopClipWatch()
{
    scheduler().cancel(m_videoTimer);
    m_videoTimer = 0;
}

void CommonLessonController::makeClipSurface(QQuickItem* container)
{
    if (!container)
        return;
    auto* surface = new platform::VideoSurface(container);
    surface->setSize(container->size());
    QObject::connect(container, &QQuickItem::widthChanged, surface,
                     [surface, container] { surface->setWidth(container->width()); });
    QObject::connect(container, &QQuickItem::heightChanged, surface,
                     [surface, container] { surface->setHeight(container->height()); });
    m_video = surface;
}

void CommonLessonController::showMsgNoUse(QObject* anchor, int offset)
{
    QObject* notice = noUseTimerObject();
    if (!notice || !anchor || m_removed)
        return;
    double x = anchor->property("x").toDouble();
    double y = anchor->property("y").toDouble() + offset;
    // Kept inside what its parent shows, so that it is seen wherever its anchor lies.
    if (auto* placed = qobject_cast<QQuickItem*>(notice); placed && placed->parentItem()) {
        const QQuickItem* parent = placed->parentItem();
        x = std::clamp(x, 0.0, std::max(0.0, parent->width() - placed->width()));
        y = std::clamp(y, 0.0, std::max(0.0, parent->height() - placed->height()));
    }
    setCtl(notice, "x", x);
    setCtl(notice, "y", y);
    setCtl(notice, "visible", true);
    scheduler().cancel(m_noUseTimer);
    m_noUseTimer = scheduler().startOnce(NO_USE_TIMER, [this] { noUseTimerEvent(); }, this);
}

QObject* CommonLessonController::noUseTimerObject() const
{
    return control(QStringLiteral("msgNoUsePop"));
}

void CommonLessonController::noUseTimerEvent()
{
    m_noUseTimer = 0;
    setCtl(noUseTimerObject(), "visible", false);
}

void CommonLessonController::errorFunc(const QString& reason)
{
    Q_UNUSED(reason);
    if (m_removed)
        return;
    m_saveAlert->show(view(), MessageResource::MSG_SAVE_FAILD(), MessageResource::ERROR(), false);
}

bool CommonLessonController::armExit(qint64 delayMs, std::function<void()> leave)
{
    if (m_removed || exitPending())
        return false;
    m_exitTimer = scheduler().startOnce(
        delayMs,
        [this, leave = std::move(leave)] {
            m_exitTimer = 0;
            if (!m_removed)
                leave();
        },
        this);
    return true;
}

bool CommonLessonController::exitPending() const
{
    return m_exitTimer != 0 && scheduler().isActive(m_exitTimer);
}

void CommonLessonController::finishLesson()
{
    const bool freeSpace = isFreeSpace();
    armExit(Const::SHOW_ANCURL_DELAY, [this, freeSpace] {
        if (freeSpace)
            finishLessonForFreespace();
        else
            finishLessonForNormal();
    });
}

void CommonLessonController::leaveLesson(std::function<void()> func)
{
    if (m_removed || exitPending())
        return;
    if (const auto own = SystemParams::UserInfo())
        endJoinLecture(own->Id(), joinMode(), Const::JOIN_END);
    armExit(Const::LEAVE_WAIT, [this, func = std::move(func)] {
        closeCallout(QString());
        if (func)
            func();
    });
}

void CommonLessonController::finishLessonForNormal()
{
    stopAllRepeatingTimer();
    if (m_logic)
        m_logic->showAnHTML();
    closeCallout(QString());
    ViewHelper::gotoPrevView();
}

void CommonLessonController::finishLessonForFreespace()
{
    stopAllRepeatingTimer();
    if (m_logic)
        m_logic->showAnHTMLForFreespace();
    closeCallout(QString());
    ViewHelper::gotoFirstView();
}

void CommonLessonController::setRepeatingTimer(platform::TimerId timer)
{
    if (timer != 0)
        m_repeatingTimer.append(timer);
}

void CommonLessonController::stopAllRepeatingTimer()
{
    if (m_repeatingTimer.isEmpty())
        return;
    for (platform::TimerId id : std::as_const(m_repeatingTimer)) {
        if (scheduler().isActive(id))
            scheduler().cancel(id);
    }
    m_repeatingTimer.clear();
}
