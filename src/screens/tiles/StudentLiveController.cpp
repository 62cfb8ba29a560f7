#include "screens/tiles/StudentLiveController.h"

#include "engine/LectureLogic.h"
#include "platform/media/VideoSurface.h"
#include "platform/ui/Controls.h"
#include "screens/StreamVideoHelper.h"
#include "screens/tiles/DeliveryStreamHelper.h"
#include "shell/text/MessageResource.h"
#include "shell/views/AlertHelper.h"

StudentLiveController::StudentLiveController(QObject* parent)
    : CommonViewController(parent)
{
}

StudentLiveController::~StudentLiveController()
{
    if (m_endAlert)
        m_endAlert->remove();
    stop();
}

void StudentLiveController::setCtl(const QString& id, const char* property, const QVariant& value) const
{
    setControl(id, property, value);
}

bool StudentLiveController::startPending() const
{
    return platform::Time::scheduler().isActive(m_startTimer);
}

void StudentLiveController::createVideo()
{
    QQuickItem* tile = view();
    const QSizeF size = tile ? tile->size() : QSizeF(120, 90);
    setCtl(QStringLiteral("grpStudentCamera"), "width", size.width());
    setCtl(QStringLiteral("grpStudentCamera"), "height", size.height());
    auto* container = qobject_cast<QQuickItem*>(control(QStringLiteral("cameraContainer")));
    m_video = new platform::VideoSurface(container);
    m_video->setParentItem(container);
    m_video->setSize(size);
}

void StudentLiveController::showStreaming()
{
    setCtl(QStringLiteral("grpCameraWait"), "visible", false);
    setCtl(QStringLiteral("lblStatus"), "text", MessageResource::AUDIO_PARTICIPATING());
    setCtl(QStringLiteral("lblStudentID"), "text", StudentId);
}

void StudentLiveController::start()
{
    stop();
    if (IsDeliveryStreamMode) {
        m_publisher = std::make_unique<DeliveryStreamHelper>(this);
        m_publisher->width = 120;
        m_publisher->height = 90;
        m_publisher->fps = 8;
        m_publisher->streamType = StreamType;
        m_publisher->setAfterPublish([this] { showStreaming(); });
        m_publisher->setConnectFailed([this] {
            setCtl(QStringLiteral("grpCameraWait"), "visible", false);
            setCtl(QStringLiteral("lblStatus"), "text", MessageResource::ERROR_NETWORK_OTHER());
        });
        createVideo();
        setCtl(QStringLiteral("grpCameraWait"), "visible", true);
        m_startTimer = platform::Time::scheduler().startOnce(START_DELAY, [this] {
            m_startTimer = 0;
            if (StreamType == 0)
                m_publisher->showPreview(m_video);
            if (!Url.isEmpty()) {
                m_publisher->connect(Url, StreamName);
            } else {
                // Nowhere to publish to: said on the tile instead of waiting for ever.
                setCtl(QStringLiteral("grpCameraWait"), "visible", false);
                setCtl(QStringLiteral("lblStatus"), "text", MessageResource::ERROR_NETWORK_OTHER());
            }
        }, this);
    } else {
        createVideo();
        setCtl(QStringLiteral("grpCameraWait"), "visible", true);
        m_player = std::make_unique<StreamVideoHelper>(nullptr, Url, StreamName, m_video);
        m_player->setStreamStart([this](PlayerStream*) { showStreaming(); });
        m_player->connect();
        LectureLogic::reverseStudentMovie(m_video, Mode);
    }
    setCtl(QStringLiteral("cameraContainer"), "visible", StreamType == 0);
    setCtl(QStringLiteral("grpSoundOnly"), "visible", StreamType != 0);
    setCtl(QStringLiteral("grpEnd"), "visible", IsDeliveryStreamMode);
    setCtl(QStringLiteral("cameraBorder"), "visible", IsDeliveryStreamMode);
    setCtl(QStringLiteral("imgStudent"), "visible", false);
    setCtl(QStringLiteral("imgStudent"), "width", 0);
    setCtl(QStringLiteral("imgStudent"), "height", 0);
}

void StudentLiveController::stop()
{
    platform::Time::scheduler().cancel(m_startTimer);
    m_startTimer = 0;
    if (m_publisher) {
        m_publisher->close();
        m_publisher.reset();
    }
    if (m_video) {
        m_video->clear();
        m_video->setParentItem(nullptr);
        delete m_video;
    }
}

void StudentLiveController::hide()
{
    stop();
    if (m_player) {
        m_player->closeStudentLiveMovie();
        m_player->close();
        m_player.reset();
    }
    if (QQuickItem* tile = view()) {
        tile->setVisible(false);
        tile->setWidth(0);
    }
}

void StudentLiveController::btnEnd_clickHandler()
{
    fromView([this] {
        if (m_endAlert)
            m_endAlert->remove();
        m_endAlert = std::make_unique<AlertHelper>(this);
        m_endAlert->setOkCloseFunction([this] {
            if (EndStudentMovie)
                EndStudentMovie();
            stop();
            hide();
        });
        m_endAlert->show(view(), MessageResource::MSG_JOIN_END_STUDENT(), QString(), true, QStringLiteral("OK"),
                         MessageResource::CANCEL());
    });
}
