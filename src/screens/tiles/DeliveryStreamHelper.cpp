#include "screens/tiles/DeliveryStreamHelper.h"

#include "platform/device/Device.h"
#include "platform/media/MediaSources.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/device/CameraSettingHelper.h"

namespace {

platform::Publisher::Source g_sourceKind = platform::Publisher::Source::Device;

} // namespace

void DeliveryStreamHelper::setSourceKind(platform::Publisher::Source kind)
{
    g_sourceKind = kind;
}

platform::Publisher::Source DeliveryStreamHelper::sourceKind()
{
    return g_sourceKind;
}

DeliveryStreamHelper::DeliveryStreamHelper(QObject* client, QObject* parent)
    : QObject(parent)
    , m_client(client)
{
    if (g_sourceKind == platform::Publisher::Source::Synthetic) {
        m_cameraIndex = 0;
        m_microphone = true;
    } else if (g_sourceKind == platform::Publisher::Source::Device) {
        m_cameraIndex = CameraSettingHelper::chooseCameraIndex();
        const QStringList names = platform::Device::cameraNames();
        if (m_cameraIndex >= 0 && m_cameraIndex < names.size())
            m_cameraName = names.at(m_cameraIndex);
        else
            m_cameraIndex = -1;
        m_microphone = platform::microphoneAvailable();
    }
    // The enhanced microphone where the camera settings ask for it; their echo cancel
    // setting switches its automatic gain on, on desktop computers. (Its loop-back, the
    // microphone played on the speakers, is not made: the canceller would take the
    // student's own voice coming back a moment later for an echo and cut it.)
    const QString os = CommonHelper::osType();
    m_enhancedMicrophone = m_microphone && CameraSettingHelper::existEnhancedMicrophone()
        && (os == Const::OS_TYPE_PC || os == Const::OS_TYPE_IOS || os == Const::OS_TYPE_ANDROID);
    m_autoGain = m_enhancedMicrophone && CameraSettingHelper::audioEchoCancelOn() && os == Const::OS_TYPE_PC;
}

DeliveryStreamHelper::~DeliveryStreamHelper()
{
    close();
}

void DeliveryStreamHelper::configure(platform::Publisher& publisher) const
{
    if (m_cameraIndex >= 0 && streamType == 0)
        publisher.setVideoSource(g_sourceKind, m_cameraName);
    if (m_microphone) {
        publisher.setAudioSource(g_sourceKind);
        publisher.setSilenceLevel(0, 2000);
        publisher.setEnhancedMicrophone(m_enhancedMicrophone);
        publisher.setEchoSuppression(true);
        publisher.setAutoGain(m_autoGain);
    }
    publisher.setMode(width, height, fps);
    publisher.setKeyFrameInterval(keyFrameInterval);
    publisher.setQuality(80);
}

void DeliveryStreamHelper::ensurePublisher()
{
    if (m_publisher)
        return;
    m_publisher = new platform::Publisher(this);
    configure(*m_publisher);
    if (m_preview)
        m_publisher->setPreview(m_preview);
}

void DeliveryStreamHelper::showPreview(platform::VideoSurface* surface)
{
    m_preview = surface;
    if (m_cameraIndex < 0 || streamType != 0)
        return;
    ensurePublisher();
    m_publisher->setPreview(surface);
    m_publisher->startPreview();
}

void DeliveryStreamHelper::connect(const QString& server, const QString& streamName)
{
    m_server = server;
    m_streamName = streamName;
    platform::Time::scheduler().cancel(m_publishTimer);
    m_publishTimer = 0;
    if (m_stream)
        m_stream->close();
    if (m_connection) {
        m_connection->close();
        m_connection->deleteLater();
    }
    m_connection = new platform::rtmp::NetConnection(this);
    QObject::connect(m_connection, &platform::rtmp::NetConnection::netStatus, this, &DeliveryStreamHelper::onStatus);
    m_connection->connect(server);
}

void DeliveryStreamHelper::onStatus(const QVariantMap& info)
{
    const QString code = info.value(QStringLiteral("code")).toString();
    if (code == u"NetConnection.Connect.Success") {
        prepareStream();
    } else if (code == u"NetConnection.Connect.Failed" || code == u"NetConnection.Connect.Rejected") {
        // Not retried; the tile tells the student instead of waiting for ever.
        if (m_connectFailed)
            m_connectFailed();
    }
}

void DeliveryStreamHelper::prepareStream()
{
    if (!m_connection)
        return;
    m_stream = new platform::rtmp::NetStream(m_connection, this);
    ensurePublisher();
    m_publisher->attach(m_stream);
    m_publishTimer = platform::Time::scheduler().startOnce(PUBLISH_DELAY, [this] {
        m_publishTimer = 0;
        publish();
    }, this);
}

void DeliveryStreamHelper::publish()
{
    if (!m_stream)
        return;
    m_stream->publish(m_streamName);
    if (m_afterPublish)
        m_afterPublish();
}

void DeliveryStreamHelper::close()
{
    platform::Time::scheduler().cancel(m_publishTimer);
    m_publishTimer = 0;
    if (m_publisher) {
        m_publisher->close();
        m_publisher->deleteLater();
        m_publisher = nullptr;
    }
    if (m_stream) {
        m_stream->close();
        m_stream->deleteLater();
        m_stream = nullptr;
    }
    if (m_connection) {
        m_connection->close();
        m_connection->deleteLater();
        m_connection = nullptr;
    }
}

bool DeliveryStreamHelper::isPublishing() const
{
    return m_publisher && m_publisher->isPublishing();
}

bool DeliveryStreamHelper::publishPending() const
{
    return platform::Time::scheduler().isActive(m_publishTimer);
}
