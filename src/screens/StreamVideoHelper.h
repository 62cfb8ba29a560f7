#pragma once

#include "screens/BaseStreamHelper.h"

#include "platform/media/VideoSurface.h"

#include <QPointer>

// Plays an RTMP stream, given by the media server's URL and the stream name, on a video
// surface among the screen's controls.
class StreamVideoHelper : public BaseStreamHelper
{
    Q_OBJECT
public:
    StreamVideoHelper(IStreamClient* client, const QString& url, const QString& name,
                      platform::VideoSurface* video, QObject* parent = nullptr);
    // The same on a connection of the caller's choice (tests give a fake one).
    StreamVideoHelper(IStreamClient* client, const QString& url, const QString& name,
                      platform::VideoSurface* video, std::unique_ptr<PlayerConnection> connection,
                      QObject* parent = nullptr);

    void close() override;
    platform::VideoSurface* video() const { return m_video; }

protected:
    void playStream(PlayerStream* stream) override;

private:
    QPointer<platform::VideoSurface> m_video;
};
