/*
 * Plays a named stream of an RTMP server on a video surface. Closing runs from the stream to its
 * connection and then to the picture.
 */
#include "screens/StreamVideoHelper.h"

#include "screens/RtmpPlayerConnection.h"

#include "platform/media/VideoSurface.h"

StreamVideoHelper::StreamVideoHelper(IStreamClient* client, const QString& url, const QString& name,
                                     platform::VideoSurface* video, QObject* parent)
    : StreamVideoHelper(client, url, name, video, std::make_unique<RtmpPlayerConnection>(), parent)
{
}

StreamVideoHelper::StreamVideoHelper(IStreamClient* client, const QString& url, const QString& name,
                                     platform::VideoSurface* video, std::unique_ptr<PlayerConnection> connection,
                                     QObject* parent)
    : BaseStreamHelper(client, std::move(connection), parent), m_video(video)
{
    // Both members are inherited, so they are assigned here and cannot stand in the initializer
    // list.
    m_url = url;
    m_name = name;
}

void StreamVideoHelper::playStream(PlayerStream* stream)
{
    stream->attachOutput(m_video);
    stream->play(m_name);
}

void StreamVideoHelper::close()
{
    setFailedReload(false);
    closeStream();
    if (connection()->connected())
        connection()->close();
    // An RTMP stream leaves its last picture on the surface when it closes, so it is cleared here.
    if (m_video)
        m_video->clear();
}
