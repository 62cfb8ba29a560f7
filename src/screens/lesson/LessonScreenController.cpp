#include "screens/lesson/LessonScreenController.h"

#include "screens/StreamHelper.h"
#include "screens/StreamVideoHelper.h"

#include "engine/LessonViewInfo.h"
#include "engine/StudentCommandHelper.h"
#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"
#include "platform/ui/Controls.h"
#include "shell/core/Const.h"
#include "shell/core/MenuType.h"
#include "shell/core/SystemParams.h"
#include "shell/net/CustomURLLoader.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/text/MessageResource.h"
#include "shell/text/StringHelper.h"
#include "shell/views/AlertHelper.h"
#include "shell/views/ViewHelper.h"

#include <cmath>
#include <limits>

namespace {

platform::Scheduler& scheduler()
{
    return platform::Time::scheduler();
}

// Out of sight, where a waiting HLS plane is parked.
const QRectF kParked(-1, -1, 1, 1);

} // namespace

LessonScreenController::LessonScreenController(bool movie, QObject* parent)
    : CommonLessonController(parent),
      m_playback(std::make_unique<OnDemandPlayback>(static_cast<OnDemandPlayback::Host*>(this), movie)),
      m_refusedAlert(std::make_unique<AlertHelper>(this))
{
}

LessonScreenController::~LessonScreenController()
{
    scheduler().cancel(m_allTimer);
    m_stHelper.reset();
}

QString LessonScreenController::getOSType() const
{
    return Const::OS_TYPE_ANDROID;
}

StudentCommandHelper* LessonScreenController::scHelper() const
{
    return qobject_cast<StudentCommandHelper*>(ccHelper());
}

QQuickItem* LessonScreenController::item(const QString& id) const
{
    return qobject_cast<QQuickItem*>(control(id));
}

platform::VideoPlane* LessonScreenController::stageVideoPlane() const
{
    return qobject_cast<platform::VideoPlane*>(control(QStringLiteral("videoPlane")));
}

void LessonScreenController::errorFunc()
{
    if (isRemoved())
        return;
    if (!SystemParams::UserInfo()) {
        ViewHelper::gotoPrevView();
        return;
    }
    // The start chain stopped: the alert about to open is seen over a visible screen.
    if (initView()) {
        liftStartWait();
        startChainStopped();
    }
}

void LessonScreenController::closeStart()
{
    m_refusedAlert->remove();
    if (m_raisedWait && ViewHelper::waitView())
        ViewHelper::hideWaitView();
    if (m_chainLoader)
        m_chainLoader->close();
}

// ---------------------------------------------------------------- start chain

void LessonScreenController::completeLoadFiles()
{
    // A board list read again, later or while the chain reads, does not start it again.
    if (!isRemoved() && initView() && !m_started)
        readQTSMTData();
}

void LessonScreenController::readQTSMTData()
{
    if (isRemoved() || m_started || m_chainRunning)
        return;
    m_chainRunning = true;
    if (lessonInfo()->PlayMode() != MenuType::MENU_KIND_OD) {
        startLesson();
        return;
    }
    m_chainLoader = ReadKVFFile::readQTSMTInfo(
        lessonInfo()->WbLib(),
        [this](const QString& text) {
            if (isRemoved())
                return;
            if (const auto start = readStartTimeInfo(text))
                lessonInfo()->setStartTime(*start);
            readHLSSMTData();
        },
        this);
}

void LessonScreenController::readHLSSMTData()
{
    probeAndRead(&ReadKVFFile::checkExistsHLSSMTInfo, &ReadKVFFile::readHLSSMTInfo, &LessonViewInfo::setStartTimeHls,
                 &LessonScreenController::readRTMPSMTData);
}

void LessonScreenController::readRTMPSMTData()
{
    probeAndRead(&ReadKVFFile::checkExistsRTMPSMTInfo, &ReadKVFFile::readRTMPSMTInfo, &LessonViewInfo::setStartTimeRtmp,
                 &LessonScreenController::readLogData);
}

void LessonScreenController::probeAndRead(Probe probe, Read read, void (LessonViewInfo::*set)(qint64),
                                          void (LessonScreenController::*then)())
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
                (this->*then)();
                return;
            }
            m_chainLoader = read(
                base,
                [this, set, then](const QString& text) {
                    if (isRemoved())
                        return;
                    if (const auto start = readStartTimeInfo(text))
                        (lessonInfo()->*set)(*start);
                    (this->*then)();
                },
                this);
        },
        this);
}

void LessonScreenController::readLogData()
{
    if (isRemoved())
        return;
    m_chainLoader = ReadKVFFile::readLogInfo(
        lessonInfo()->WbLib(),
        [this](const QString& text) {
            if (isRemoved())
                return;
            cbLogRead(text);
            startLesson();
        },
        this);
}

std::optional<int> LessonScreenController::readStartTimeInfo(const QString& text)
{
    for (const QString& raw : StringHelper::splitLines(text)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        qsizetype i = 0;
        if (line.at(0) == u'+' || line.at(0) == u'-')
            ++i;
        if (i >= line.size() || !line.at(i).isDigit())
            continue;
        bool ok = false;
        const double value = line.toDouble(&ok);
        if (!ok)
            return 0;
        // Cut toward zero, kept within the model's 32-bit range.
        const double cut = std::trunc(value);
        if (cut > std::numeric_limits<int>::max() || cut < std::numeric_limits<int>::min())
            return 0;
        return int(cut);
    }
    return std::nullopt;
}

bool LessonScreenController::beginLesson()
{
    if (isRemoved() || m_started)
        return false;
    m_started = true;
    setInitView(false);
    if (SystemParams::UserInfo())
        return true;
    m_refused = true;
    liftStartWait();
    m_refusedAlert->setOkCloseFunction([this] {
        if (!isRemoved())
            ViewHelper::gotoPrevView();
    });
    m_refusedAlert->show(view(), MessageResource::ERROR_NO_STUDENT(), MessageResource::ERROR(), false);
    return false;
}

void LessonScreenController::liftStartWait()
{
    ViewHelper::hideWaitView([this](bool hide) { afterWaitFunc(hide); }, true);
}

// ---------------------------------------------------------------- lesson timer

void LessonScreenController::startLessonTimer()
{
    m_allTimer = scheduler().startRepeating(ALL_TIMER_INTERVAL, [this] {
        if (!isRemoved())
            allTimeHandler();
    }, 0, this);
}

void LessonScreenController::stopLessonTimer()
{
    scheduler().cancel(m_allTimer);
    m_allTimer = 0;
}

bool LessonScreenController::allTimerRunning() const
{
    return m_allTimer != 0 && scheduler().isActive(m_allTimer);
}

void LessonScreenController::allTimeHandler()
{
    m_playback->allTimeHandler();
}

// ---------------------------------------------------------------- wait

void LessonScreenController::beforeWaitFunc(bool hide)
{
    if (hide) {
        if (QQuickItem* v = view())
            v->setOpacity(0);
        setVeiled(true);
    }
    if (auto* hls = qobject_cast<StreamHelper*>(m_stHelper.get()))
        hls->setViewPort(kParked);
}

void LessonScreenController::afterWaitFunc(bool hide)
{
    if (isRemoved())
        return;
    if (hide) {
        if (QQuickItem* v = view())
            v->setOpacity(1);
        setVeiled(false);
    }
    if (lessonInfo() && lessonInfo()->StreamingType() == Const::STREAMING_TYPE_HLS) {
        if (auto* hls = qobject_cast<StreamHelper*>(m_stHelper.get()))
            hls->setViewPort(shownViewPort());
    }
}

// ---------------------------------------------------------------- lesson video

void LessonScreenController::makeLiveVideo()
{
    if (QQuickItem* holder = item(QStringLiteral("liveVideoContainer"))) {
        auto* surface = new platform::VideoSurface(holder);
        surface->setObjectName(QStringLiteral("liveVideo"));
        surface->setSize(QSizeF(movieWidth, movieHeight));
        m_liveVideo = surface;
    }
}

void LessonScreenController::dropPlayer()
{
    m_stHelper.reset();
}

void LessonScreenController::stageVideoState(bool on)
{
    if (isRemoved())
        return;
    available = on;
    connectStream();
}

void LessonScreenController::closeStream()
{
    if (!m_stHelper)
        return;
    m_stHelper->close();
    // Its callbacks may be running: it goes once they are done.
    m_stHelper.release()->deleteLater();
}

void LessonScreenController::connectStream(bool reload)
{
    if (isRemoved())
        return;
    closeStream();
    LessonViewInfo* info = lessonInfo();
    if (info->StreamingType() == Const::STREAMING_TYPE_HLS) {
        if (!available)
            return;
        m_stHelper = std::make_unique<StreamHelper>(this, info->MovieUrl(), stageVideoPlane(), connectViewPort());
    } else {
        m_stHelper = std::make_unique<StreamVideoHelper>(this, info->MovieRtmpSlv(), info->MovieRtmpLv(),
                                                         m_liveVideo.data());
    }
    setWaitCallbacks(m_stHelper.get());
    m_playback->setCommonConnectEvents(m_stHelper.get(), reload);
    m_stHelper->connect();
}

double LessonScreenController::videoPosition() const
{
    return m_stHelper ? m_stHelper->time() : 0.0;
}

void LessonScreenController::onMetaData(const QVariantMap& info)
{
    if (!isRemoved())
        m_playback->onMetaData(info);
}

// ---------------------------------------------------------------- seek bar, time, pause

void LessonScreenController::setPauseImage(const QString& source)
{
    if (m_pauseImage == source)
        return;
    m_pauseImage = source;
    emit pauseImageChanged();
}

void LessonScreenController::setSeekRange(double minimum, double maximum)
{
    setCtl(QStringLiteral("slVideo"), "from", minimum);
    setCtl(QStringLiteral("slVideo"), "to", maximum);
}

void LessonScreenController::setSeekValue(double value)
{
    setCtl(QStringLiteral("slVideo"), "value", value);
}

void LessonScreenController::setElapsedText(const QString& text)
{
    setCtl(QStringLiteral("lblTime"), "text", text);
}

void LessonScreenController::seekBarChangeEnd()
{
    QObject* bar = control(QStringLiteral("slVideo"));
    if (!bar)
        return;
    m_playback->slVideo_changeEndHandler(platform::Controls::get(bar, "value").toDouble(),
                                         platform::Controls::get(bar, "to").toDouble());
}

void LessonScreenController::slVideo_thumbPressHandler()
{
    m_playback->slVideo_thumbPressHandler();
}

void LessonScreenController::slVideo_thumbReleaseHandler()
{
    m_playback->slVideo_thumbReleaseHandler();
}
