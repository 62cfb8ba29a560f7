#include "screens/join/LessonParticipation.h"

#include "engine/BoardItem.h"
#include "engine/DrawLayer.h"
#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "engine/StudentCommandHelper.h"
#include "platform/media/VideoSurface.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "screens/join/JoinViewController.h"
#include "screens/tiles/StudentLiveController.h"
#include "screens/tiles/TileArrangement.h"
#include "screens/upload/UploadViewController.h"
#include "shell/core/Const.h"
#include "shell/device/PrivateRightHelper.h"
#include "shell/text/MessageResource.h"
#include "shell/text/StringHelper.h"
#include "shell/views/AlertHelper.h"
#include "shell/views/ViewHelper.h"

#include <QPainter>

LessonParticipation::LessonParticipation(Host host, QObject* parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_pen(OwnPen::Host{
          [this] { return m_joinMode == Const::JOIN_MODE_PEN; },
          [this](const QString& id) { return control(id); },
          [this] { return m_host.activeScreen ? m_host.activeScreen() : 1; },
          [this] {
              LessonViewInfo* info = m_host.lessonInfo ? m_host.lessonInfo() : nullptr;
              return info ? info->WbbgColor() : QString();
          },
          [this] {
              LessonViewInfo* info = m_host.lessonInfo ? m_host.lessonInfo() : nullptr;
              return info ? info->WbbgColorCode() : QString();
          },
          [this](const QVariantMap& data) {
              QVariantMap d = data;
              d.insert(QStringLiteral("from"), ownId());
              send(QStringLiteral("#canvas_displayStroke_student"), d);
          }})
{
}

LessonParticipation::~LessonParticipation()
{
    // The host may be gone already: only what this object holds itself is ended here.
    platform::Time::scheduler().cancel(m_flattenTimer);
    for (const QPointer<AlertHelper>& alert : std::as_const(m_alerts)) {
        if (alert)
            alert->remove();
    }
    for (const QPointer<JoinViewController>& popup : std::as_const(m_popups)) {
        if (popup)
            popup->closePopUp();
    }
    for (StudentLiveController* tile : m_tiles.allViews()) {
        if (tile)
            tile->hide();
    }
}

void LessonParticipation::initStudentLives(int count, const QList<StudentLiveController*>& tiles)
{
    m_tiles = StudentLiveCollection(count, tiles);
}

// ---- the host ----

QObject* LessonParticipation::control(const QString& id) const
{
    return m_host.control ? m_host.control(id) : nullptr;
}

bool LessonParticipation::initMode() const
{
    return m_host.initMode && m_host.initMode();
}

QString LessonParticipation::ownId() const
{
    return m_host.ownId ? m_host.ownId() : QString();
}

bool LessonParticipation::isLive() const
{
    LessonViewInfo* info = m_host.lessonInfo ? m_host.lessonInfo() : nullptr;
    return info && info->PlayMode() == u"#live";
}

void LessonParticipation::send(const QString& command, const QVariantMap& data) const
{
    if (StudentCommandHelper* sc = m_host.scHelper ? m_host.scHelper() : nullptr)
        sc->SendCommand(command, data);
}

void LessonParticipation::chat(const QString& text) const
{
    if (m_host.sendChat)
        m_host.sendChat(text);
}

void LessonParticipation::clearParked()
{
    m_initShowAllow = 0;
    m_parkedIndex = 0;
    m_parkedUrl.clear();
}

void LessonParticipation::removeJoinHelper()
{
    if (m_joinHelper)
        m_joinHelper->remove();
}

void LessonParticipation::removeJoinPopup()
{
    if (m_joinPopup)
        m_joinPopup->closePopUp();
}

void LessonParticipation::setJoinMode(int mode)
{
    if (m_joinMode == mode)
        return;
    m_joinMode = mode;
    emit joinModeChanged();
}

// ---- requests ----

void LessonParticipation::checkAllowStudent(const QString& id, int mode, int index, const QString& url)
{
    if (id != ownId())
        return;
    if (initMode()) {
        m_initShowAllow = mode;
        m_parkedIndex = index;
        m_parkedUrl = url;
        return;
    }
    QString message;
    switch (mode) {
    case Const::JOIN_MODE_PEN:
        message = MessageResource::MSG_JOIN_PEN();
        break;
    case Const::JOIN_MODE_MOVIE:
        message = MessageResource::MSG_JOIN_MOVIE();
        break;
    case Const::JOIN_MODE_IMAGE:
        message = MessageResource::MSG_JOIN_IMAGE();
        break;
    default:
        return;
    }
    QQuickItem* screen = m_host.screen ? m_host.screen() : nullptr;
    if (mode == Const::JOIN_MODE_MOVIE) {
        LessonViewInfo* info = m_host.lessonInfo ? m_host.lessonInfo() : nullptr;
        const QString classId = info ? info->ClassID() : QString();
        const QString fms = info ? info->FmSSUrl() : QString();
        const QString streamName = StringHelper::replaceParamMsg(QStringLiteral("{0}-{1}"), {classId, index});
        JoinViewController* popup = JoinViewController::open(ViewHelper::NowView() ? ViewHelper::NowView() : screen);
        m_joinPopup = popup;
        m_popups.append(popup);
        popup->setMovieFunction([this, fms, streamName, id] {
            startJoinLecture_Movie(fms, streamName, id, Const::JOIN_MOVIE);
        });
        popup->setVoiceFunction([this, fms, streamName, id] {
            startJoinLecture_Movie(fms, streamName, id, Const::JOIN_VOICE);
        });
        popup->setCancelFunction([this, id] { endJoinLecture(id, Const::JOIN_MODE_MOVIE, Const::JOIN_CANCEL); });
        popup->setImpossibleFunction(
            [this, id] { endJoinLecture(id, Const::JOIN_MODE_MOVIE, Const::JOIN_IMPOSSIBLE); });
        const QString os = m_host.osType ? m_host.osType() : QString();
        // The pop-up opens centred; on the devices it waits for the permissions first.
        if (os == Const::OS_TYPE_IOS || os == Const::OS_TYPE_ANDROID) {
            QPointer<JoinViewController> shown(popup);
            m_nextFunc = [shown] {
                if (shown && shown->view() && shown->view()->parentItem()) {
                    QQuickItem* v = shown->view();
                    v->setPosition({(v->parentItem()->width() - v->width()) / 2,
                                    (v->parentItem()->height() - v->height()) / 2});
                }
            };
            m_cancelFunc = [this, id] { endJoinLecture(id, Const::JOIN_MODE_MOVIE, Const::JOIN_CANCEL); };
            m_permissionAsks = 0;
            checkPermission();
        }
        return;
    }
    auto* alert = new AlertHelper(this);
    m_joinHelper = alert;
    m_alerts.append(alert);
    alert->setOkCloseFunction([this, mode, url] { startJoinLecture(mode, url); });
    alert->setCancelCloseFunction([this, id, mode] { endJoinLecture(id, mode); });
    if (mode == Const::JOIN_MODE_IMAGE)
        alert->show(screen, message, MessageResource::PATICIPATION_CONFIRMATION(), true, MessageResource::UPLOAD(),
                    MessageResource::CANCEL());
    else
        alert->show(screen, message, MessageResource::PATICIPATION_CONFIRMATION(), true,
                    MessageResource::I_PARTICIPATE(), MessageResource::I_DONT_PARTICIPATE());
}

void LessonParticipation::checkPermission()
{
    using platform::PermissionStatus;
    const PermissionStatus camera = PrivateRightHelper::cameraStatus();
    const PermissionStatus mic = PrivateRightHelper::microphoneStatus();
    QPointer<LessonParticipation> self(this);
    auto again = [self] {
        if (self)
            self->checkPermission();
    };
    if (camera == PermissionStatus::Granted && mic == PermissionStatus::Granted) {
        if ((m_host.osType ? m_host.osType() : QString()) == Const::OS_TYPE_ANDROID)
            PrivateRightHelper::setActiveFunction(m_nextFunc);
        else if (m_nextFunc)
            m_nextFunc();
    } else if (camera == PermissionStatus::Undecided && m_permissionAsks < MAX_PERMISSION_ASKS) {
        ++m_permissionAsks;
        PrivateRightHelper::getFrontCamera(again);
    } else if (mic == PermissionStatus::Undecided && m_permissionAsks < MAX_PERMISSION_ASKS) {
        ++m_permissionAsks;
        PrivateRightHelper::getMicrophone(again);
    } else if (m_cancelFunc) {
        // Refused, or still undecided after asking: the participation is declined.
        m_cancelFunc();
    }
}

// The parked request is asked again with the index and upload URL it came with: asked with
// none, a video request would lose its tile and an image request its upload address.
void LessonParticipation::askParked()
{
    if (m_initShowAllow == 0)
        return;
    const int mode = m_initShowAllow;
    const int index = m_parkedIndex;
    const QString url = m_parkedUrl;
    clearParked();
    checkAllowStudent(ownId(), mode, index, url);
}

// ---- starts and ends ----

void LessonParticipation::startJoinLecture(int mode, const QString& url)
{
    setJoinMode(mode);
    if (initMode()) {
        clearParked();
        return;
    }
    if (mode == Const::JOIN_MODE_PEN) {
        send(QStringLiteral("#startstudentdraw"));
        chat(MessageResource::MSG_CHAT_JOIN_PEN_START());
        m_pen.imgThicknessChange_clickHandler(QStringLiteral("imgThicknessThin"));
        m_pen.imgColor_clickHandler(QStringLiteral("imgColorDefault"));
        platform::Controls::set(control(QStringLiteral("grpItemPanel")), "visible", true);
    } else if (mode == Const::JOIN_MODE_IMAGE) {
        chat(MessageResource::MSG_CHAT_JOIN_IMAGE_SELECT());
        showUpload(url);
    }
}

void LessonParticipation::showUpload(const QString& url)
{
    UploadViewController* upload = m_host.upload ? m_host.upload() : nullptr;
    if (!upload)
        return;
    upload->lessonInfo = m_host.lessonInfo ? m_host.lessonInfo() : nullptr;
    upload->logic = m_host.logic ? m_host.logic() : nullptr;
    upload->url = url;
    upload->setUploadComplete([this](const QString& id, int mode, int type, const QString& fileName) {
        endJoinLecture(id, mode, type, fileName);
    });
    upload->setUploadStart([this] { chat(MessageResource::MSG_CHAT_JOIN_IMAGE_UPLOAD()); });
    if (QQuickItem* v = upload->view()) {
        if (QQuickItem* parent = v->parentItem())
            v->setPosition({(parent->width() - v->width()) / 2, (parent->height() - v->height()) / 2});
        v->setZ(1000);
        v->setVisible(true);
    }
}

void LessonParticipation::hideUpload()
{
    UploadViewController* upload = m_host.upload ? m_host.upload() : nullptr;
    if (upload && upload->view())
        upload->view()->setVisible(false);
}

void LessonParticipation::endJoinLecture(const QString& studentId, int mode, int type, const QString& fileName)
{
    switch (mode) {
    case Const::JOIN_MODE_PEN:
        send(QStringLiteral("#endstudentdraw"), {{QStringLiteral("type"), type}});
        break;
    case Const::JOIN_MODE_MOVIE:
        send(QStringLiteral("#endstudentmovie"), {{QStringLiteral("type"), type}, {QStringLiteral("studentId"), studentId}});
        break;
    case Const::JOIN_MODE_IMAGE:
        send(QStringLiteral("#endstudentupload"),
             {{QStringLiteral("type"), type}, {QStringLiteral("fileName"), LectureLogic::cleanName(fileName)}});
        // Leaving with nothing uploaded ends the participation without saying it completed.
        if (type != Const::JOIN_CANCEL && !fileName.isEmpty())
            chat(MessageResource::MSG_CHAT_JOIN_IMAGE_COMPLETE());
        break;
    default:
        return;
    }
    endJoinLectureView(studentId, mode);
}

void LessonParticipation::btnEndDraw_clickHandler()
{
    endJoinLecture(ownId(), m_joinMode, Const::JOIN_END);
}

void LessonParticipation::endJoinLectureView(const std::optional<QString>& studentId, int mode,
                                             std::optional<int> targetScreen)
{
    if (initMode())
        clearParked();
    const int target = targetScreen && *targetScreen != -1 ? *targetScreen
                                                            : (m_host.activeScreen ? m_host.activeScreen() : 1);
    if (mode == Const::JOIN_MODE_PEN) {
        removeJoinHelper();
        if (!initMode() && m_joinMode == Const::JOIN_MODE_PEN)
            chat(MessageResource::MSG_CHAT_JOIN_PEN_END());
        StudentCommandHelper* sc = m_host.scHelper ? m_host.scHelper() : nullptr;
        if (sc)
            sc->drawAllData();
        auto& scheduler = platform::Time::scheduler();
        scheduler.cancel(m_flattenTimer);
        const bool busy = sc && !sc->checkAllDraw();
        QPointer<LessonParticipation> self(this);
        m_flattenTimer = scheduler.startRepeating(busy ? FLATTEN_POLL : 1, [self, target] {
            if (!self)
                return;
            StudentCommandHelper* helper = self->m_host.scHelper ? self->m_host.scHelper() : nullptr;
            if (helper && !helper->checkAllDraw())
                return;
            platform::Time::scheduler().cancel(self->m_flattenTimer);
            self->m_flattenTimer = 0;
            self->flattenPen(target);
        }, 0, this);
        if (m_host.setRepeatingTimer)
            m_host.setRepeatingTimer(m_flattenTimer);
        setJoinMode(Const::JOIN_MODE_NO);
    } else if (mode == Const::JOIN_MODE_MOVIE) {
        removeJoinPopup();
        leaveMovie(studentId.value_or(QString()));
        // Only the student's own tile is the student's participation.
        if (m_joinMode == Const::JOIN_MODE_MOVIE && !m_tiles.isJoined(ownId()))
            setJoinMode(Const::JOIN_MODE_NO);
    } else if (mode == Const::JOIN_MODE_IMAGE) {
        removeJoinHelper();
        hideUpload();
        setJoinMode(Const::JOIN_MODE_NO);
    }
}

namespace {

DrawLayer* layerOf(const std::function<QObject*(const QString&)>& control, const QString& id)
{
    return control ? BoardItem::layerOf(control(id)) : nullptr;
}

} // namespace

void LessonParticipation::flattenPen(int target)
{
    m_pen.convertDrawImage(target);
    const QString n = QString::number(target);
    DrawLayer* own = layerOf(m_host.control, QStringLiteral("imgDrawArea"));
    DrawLayer* board = layerOf(m_host.control, QStringLiteral("imgDrawArea") + n);
    if (own && board) {
        QImage merged = board->blankImage();
        {
            QPainter painter(&merged);
            const QImage under = board->image();
            if (!under.isNull())
                painter.drawImage(0, 0, under);
            const QImage over = own->image();
            if (!over.isNull())
                painter.drawImage(QRectF(QPointF(0, 0), merged.size()), over);
        }
        board->setImage(merged);
        if (DrawLayer* thumb = layerOf(m_host.control, QStringLiteral("imgReadyDrawArea") + n))
            thumb->setImage(merged.size() == thumb->pixelSize()
                                ? merged
                                : merged.scaled(thumb->pixelSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    if (own)
        own->clear();
    if (DrawLayer* keep = layerOf(m_host.control, QStringLiteral("readyKeepDraw") + n))
        keep->clear();
    platform::Controls::set(control(QStringLiteral("grpItemPanel")), "visible", false);
}

// ---- video tiles ----

void LessonParticipation::startJoinLecture_Movie(const QString& url, const QString& streamName,
                                                 const QString& studentId, int streamType, int mode)
{
    if (initMode()) {
        clearParked();
        return;
    }
    const int slot = m_tiles.joinLive(studentId);
    if (slot < 0)
        return;
    StudentLiveController* tile = m_tiles.getStudentLiveView(studentId);
    LessonViewInfo* info = m_host.lessonInfo ? m_host.lessonInfo() : nullptr;
    const bool own = studentId == ownId();
    if (tile) {
        tile->StudentId = studentId;
        tile->Url = isLive() ? url : (info ? info->MovieRtmpSlv() : QString());
        tile->StreamName = streamName;
        tile->StreamType = streamType;
        tile->IsDeliveryStreamMode = own && isLive();
        tile->EndStudentMovie = [this, studentId] {
            endJoinLecture(studentId, Const::JOIN_MODE_MOVIE, Const::JOIN_END);
        };
        tile->Logic = m_host.logic ? m_host.logic() : nullptr;
        tile->Mode = mode;
        if (QQuickItem* v = tile->view())
            v->setSize({MOVIE_WIDTH, MOVIE_HEIGHT});
        tile->start();
        if (QQuickItem* v = tile->view())
            v->setVisible(true);
    }
    rearrange(m_host.layoutState ? m_host.layoutState() : QString(), m_tiles.getJoinedStudentNum());
    if (own) {
        send(QStringLiteral("#startstudentmovie"), {{QStringLiteral("url"), info ? info->FmSSUrl() : QString()},
                                                   {QStringLiteral("streamName"), streamName},
                                                   {QStringLiteral("studentId"), ownId()},
                                                   {QStringLiteral("streamType"), streamType},
                                                   {QStringLiteral("reverseStudentMovie"), mode}});
        setJoinMode(Const::JOIN_MODE_MOVIE);
    }
}

int LessonParticipation::leaveMovie(const QString& studentId)
{
    StudentLiveController* tile = m_tiles.getStudentLiveView(studentId);
    if (m_tiles.leaveLive(studentId) < 0)
        return m_tiles.getJoinedStudentNum();
    if (tile) {
        if (m_zoomedTile == tile)
            zoomOutStudentMovie();
        tile->hide();
        if (QQuickItem* v = tile->view())
            v->setHeight(0);
    }
    rearrange(m_host.layoutState ? m_host.layoutState() : QString(), m_tiles.getJoinedStudentNum());
    return m_tiles.getJoinedStudentNum();
}

void LessonParticipation::setGeometry(QObject* item, std::optional<QPointF> pos, std::optional<QSizeF> size) const
{
    if (!item)
        return;
    if (pos) {
        platform::Controls::set(item, "x", pos->x());
        platform::Controls::set(item, "y", pos->y());
    }
    if (size) {
        platform::Controls::set(item, "width", size->width());
        platform::Controls::set(item, "height", size->height());
    }
}

void LessonParticipation::rearrange(const QString& state, int held)
{
    const TileArrangement a = TileArrangement::rearrange(state, held);
    auto parentSize = [](QQuickItem* item) {
        return item && item->parentItem() ? item->parentItem()->size() : QSizeF();
    };
    if (auto* left = qobject_cast<QQuickItem*>(control(QStringLiteral("grpReadyScrollLeft"))))
        platform::Controls::set(left, "y", a.scrollLeftY);
    if (auto* right = qobject_cast<QQuickItem*>(control(QStringLiteral("grpReadyScrollRight"))))
        platform::Controls::set(right, "x", parentSize(right).width() - right->width() - a.scrollRightRight);
    if (auto* scroller = qobject_cast<QQuickItem*>(control(QStringLiteral("areaReadyScroller")))) {
        platform::Controls::set(scroller, "width", a.scrollerWidth.value_or(parentSize(scroller).width()));
        platform::Controls::set(scroller, "y", a.scrollerY);
    }
    // The held tiles take the positions in slot order; hidden free tiles wait at the rest.
    QList<StudentLiveController*> order = m_tiles.joinedViews();
    for (StudentLiveController* tile : m_tiles.allViews()) {
        if (!order.contains(tile))
            order.append(tile);
    }
    // The offsets count in the strip's frame: the tiles stand at the head of its column or
    // at the right end of its row, whichever parent holds them.
    auto* strip = qobject_cast<QQuickItem*>(control(QStringLiteral("areaReady")));
    for (qsizetype k = 0; k < order.size() && k < a.positions.size(); ++k) {
        QQuickItem* v = order.at(k) ? order.at(k)->view() : nullptr;
        if (!v)
            continue;
        QRectF frame(QPointF(0, 0), parentSize(v));
        if (strip && v->parentItem())
            frame = strip->mapRectToItem(v->parentItem(), QRectF(0, 0, strip->width(), strip->height()));
        const QPointF p = TileArrangement::place(a.positions.at(k), QSizeF(MOVIE_WIDTH, MOVIE_HEIGHT), frame.size());
        v->setPosition(frame.topLeft() + p);
    }
    placeZoom();
}

void LessonParticipation::placeZoom()
{
    // The zoomed video lies over the board, where the board is.
    auto* container = qobject_cast<QQuickItem*>(control(QStringLiteral("studentCameraContainer")));
    auto* area = qobject_cast<QQuickItem*>(control(QStringLiteral("areaActive")));
    if (!m_zoomedTile || !container || !area)
        return;
    const QRectF board = container->parentItem()
        ? area->mapRectToItem(container->parentItem(), QRectF(0, 0, area->width(), area->height()))
        : QRectF(0, 0, area->width(), area->height());
    container->setPosition(board.topLeft());
    container->setSize(board.size());
    if (platform::VideoSurface* video = m_zoomedTile->StudentVideo(); video && video->parentItem() == container)
        video->setSize(container->size());
}

void LessonParticipation::zoomStudentMovie(const std::optional<QString>& studentId)
{
    const QString id = studentId.value_or(QString());
    if (!m_zoomedId.isEmpty() && id == m_zoomedId)
        return;
    zoomOutStudentMovie();
    m_zoomedId = id;
    StudentLiveController* tile = studentId ? m_tiles.getStudentLiveView(id) : nullptr;
    m_zoomedTile = tile;
    if (!tile)
        return;
    if (QQuickItem* v = tile->view())
        setGeometry(tile->control(QStringLiteral("imgStudent")), std::nullopt, v->size());
    platform::Controls::set(tile->control(QStringLiteral("imgStudent")), "visible", true);
    auto* container = qobject_cast<QQuickItem*>(control(QStringLiteral("studentCameraContainer")));
    auto* area = qobject_cast<QQuickItem*>(control(QStringLiteral("areaActive")));
    platform::VideoSurface* video = tile->StudentVideo();
    if (!container || !video)
        return;
    container->setVisible(true);
    container->setSize(area ? area->size() : QSizeF());
    m_zoomedVideoSize = video->size();
    video->setParentItem(container);
    video->setPosition({0, 0});
    placeZoom();
    video->setSize(container->size());
}

void LessonParticipation::zoomOutStudentMovie(const std::optional<QString>&)
{
    if (!m_zoomedTile) {
        m_zoomedId.clear();
        return;
    }
    StudentLiveController* tile = m_zoomedTile;
    auto* container = qobject_cast<QQuickItem*>(control(QStringLiteral("studentCameraContainer")));
    if (container) {
        container->setVisible(false);
        container->setSize({0, 0});
    }
    if (platform::VideoSurface* video = tile->StudentVideo()) {
        video->setSize(m_zoomedVideoSize);
        video->setParentItem(qobject_cast<QQuickItem*>(tile->control(QStringLiteral("cameraContainer"))));
    }
    QObject* picture = tile->control(QStringLiteral("imgStudent"));
    platform::Controls::set(picture, "visible", false);
    setGeometry(picture, std::nullopt, QSizeF(0, 0));
    m_zoomedTile = nullptr;
    m_zoomedId.clear();
}

void LessonParticipation::removeAll()
{
    platform::Time::scheduler().cancel(m_flattenTimer);
    m_flattenTimer = 0;
    for (const QPointer<AlertHelper>& alert : std::as_const(m_alerts)) {
        if (alert)
            alert->remove();
    }
    m_alerts.clear();
    for (const QPointer<JoinViewController>& popup : std::as_const(m_popups)) {
        if (popup)
            popup->closePopUp();
    }
    m_popups.clear();
    PrivateRightHelper::setActiveFunction({});
    m_nextFunc = {};
    m_cancelFunc = {};
    hideUpload();
    zoomOutStudentMovie();
    const QList<StudentLiveController*> tiles = m_tiles.allViews();
    for (StudentLiveController* tile : tiles) {
        if (tile)
            tile->hide();
    }
    m_tiles = StudentLiveCollection(int(tiles.size()), tiles);
    setJoinMode(Const::JOIN_MODE_NO);
}
