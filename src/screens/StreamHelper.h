#pragma once

#include "screens/BaseStreamHelper.h"

#include "platform/media/VideoPlane.h"

#include <QPointer>
#include <QRectF>

// Plays an HLS stream, given by its full URL, on the video plane inside a view port.
class StreamHelper : public BaseStreamHelper
{
    Q_OBJECT
public:
    StreamHelper(IStreamClient* client, const QString& url, platform::VideoPlane* video, const QRectF& viewPort,
                 QObject* parent = nullptr);
    // The same on a connection of the caller's choice (tests give a fake one).
    StreamHelper(IStreamClient* client, const QString& url, platform::VideoPlane* video, const QRectF& viewPort,
                 std::unique_ptr<PlayerConnection> connection, QObject* parent = nullptr);

    void close() override;

    // The plane's current view port; writing moves the picture at once and leaves the
    // rectangle a replay returns to as it was.
    QRectF viewPort() const;
    void setViewPort(const QRectF& rect);
    platform::VideoPlane* video() const { return m_video; }
    QString playUrl() const { return m_playUrl; }

protected:
    void playStream(PlayerStream* stream) override;

private:
    QPointer<platform::VideoPlane> m_video;
    QRectF m_viewPort;
    QString m_playUrl;
};
