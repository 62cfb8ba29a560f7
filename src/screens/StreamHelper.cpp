/*
 * Plays one playlist URL on a video plane. Each stream handed to playStream gets the plane first
 * and the URL second, and closing ends the stream before it empties the view port.
 */
#include "screens/StreamHelper.h"

#include "screens/HlsPlayerConnection.h"

#include "platform/media/VideoPlane.h"

StreamHelper::StreamHelper(IStreamClient* client, const QString& url, platform::VideoPlane* video,
                           const QRectF& viewPort, QObject* parent)
    : StreamHelper(client, url, video, viewPort, std::make_unique<HlsPlayerConnection>(), parent)
{
}

StreamHelper::StreamHelper(IStreamClient* client, const QString& url, platform::VideoPlane* video,
                           const QRectF& viewPort, std::unique_ptr<PlayerConnection> connection, QObject* parent)
    : BaseStreamHelper(client, std::move(connection), parent), m_video(video), m_viewPort(viewPort), m_playUrl(url)
{
}

void StreamHelper::playStream(PlayerStream* stream)
{
    // setViewPort never writes m_viewPort, so each play starts again from the rectangle given at
    // construction.
    if (m_video)
        m_video->setViewPort(m_viewPort);
    // Has to precede play: an HLS stream without a plane ignores the call.
    stream->attachOutput(m_video);
    stream->play(m_playUrl);
}

void StreamHelper::close()
{
    setFailedReload(false);
    closeStream();
    if (m_video)
        m_video->setViewPort(QRectF());
}

QRectF StreamHelper::viewPort() const
{
    return m_video ? m_video->viewPort() : QRectF();
}

void StreamHelper::setViewPort(const QRectF& rect)
{
    if (m_video)
        m_video->setViewPort(rect);
}
