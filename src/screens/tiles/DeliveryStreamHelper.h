#pragma once

#include "platform/media/Publisher.h"
#include "platform/media/VideoSurface.h"
#include "platform/time/Scheduler.h"

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace platform {
namespace rtmp {
class NetConnection;
class NetStream;
}
}

// Publishes the student's own camera and microphone (or the microphone alone) on the media
// server: connects, and 1.5 s after the connection succeeded publishes the stream under its
// name. Nothing is retried; a close before the publish drops it.
class DeliveryStreamHelper : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 PUBLISH_DELAY = 1500;

    // client: what the connection reports to (the tile's controller). The camera and the
    // microphone are chosen at once.
    explicit DeliveryStreamHelper(QObject* client, QObject* parent = nullptr);
    ~DeliveryStreamHelper() override;

    int width = 400;
    int height = 300;
    int fps = 8;
    int keyFrameInterval = 8;
    // 0 camera and microphone, 1 microphone alone.
    int streamType = 0;

    // Runs once the stream is published.
    void setAfterPublish(std::function<void()> fn) { m_afterPublish = std::move(fn); }
    // Runs when the connection fails or is refused (the tile shows it).
    void setConnectFailed(std::function<void()> fn) { m_connectFailed = std::move(fn); }

    // Shows the chosen camera on surface (local preview).
    void showPreview(platform::VideoSurface* surface);
    void connect(const QString& server, const QString& streamName);
    void close();

    // Where the sources come from: the devices, or synthetic ones on machines without.
    static void setSourceKind(platform::Publisher::Source kind);
    static platform::Publisher::Source sourceKind();

    // The camera chosen for a camera participation (-1: none) and whether a microphone is.
    int cameraIndex() const { return m_cameraIndex; }
    bool hasMicrophone() const { return m_microphone; }
    // The microphone chosen is the enhanced (echo-cancelling) one, with automatic gain.
    bool enhancedMicrophone() const { return m_enhancedMicrophone; }
    bool autoGain() const { return m_autoGain; }
    bool isPublishing() const;
    bool publishPending() const;
    QString server() const { return m_server; }
    QString streamName() const { return m_streamName; }
    platform::Publisher* publisher() const { return m_publisher; }
    QObject* client() const { return m_client; }

private:
    void onStatus(const QVariantMap& info);
    void prepareStream();
    void publish();
    void configure(platform::Publisher& publisher) const;
    void ensurePublisher();

    QPointer<QObject> m_client;
    QPointer<platform::rtmp::NetConnection> m_connection;
    QPointer<platform::rtmp::NetStream> m_stream;
    QPointer<platform::Publisher> m_publisher;
    QPointer<platform::VideoSurface> m_preview;
    std::function<void()> m_afterPublish;
    std::function<void()> m_connectFailed;
    QString m_server;
    QString m_streamName;
    QString m_cameraName;
    int m_cameraIndex = -1;
    bool m_microphone = false;
    bool m_enhancedMicrophone = false;
    bool m_autoGain = false;
    platform::TimerId m_publishTimer = 0;
};
