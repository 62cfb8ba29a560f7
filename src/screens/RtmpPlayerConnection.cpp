/*
 * Forwards the player interface to the RTMP classes and reduces their netStatus maps to the plain
 * code string. The connection wraps one NetConnection and builds each of its streams on it. A
 * stream pairs a NetStream, from which statuses and data come, with an RtmpPlayer, which takes the
 * commands. Closing is final: play, pause, resume, seek and the forwarded signals then do nothing.
 */
#include "screens/RtmpPlayerConnection.h"

#include "platform/media/RtmpPlayer.h"
#include "platform/media/VideoSurface.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"

using platform::rtmp::NetConnection;
using platform::rtmp::NetStream;

RtmpPlayerConnection::RtmpPlayerConnection(QObject* parent)
    : PlayerConnection(parent), m_nc(new NetConnection(this))
{
    // Written with QObject:: because the class's own connect(url) hides the inherited one.
    QObject::connect(m_nc, &NetConnection::netStatus, this, [this](const QVariantMap& info) {
        emit status(info.value(QStringLiteral("code")).toString());
    });
}

RtmpPlayerConnection::~RtmpPlayerConnection()
{
    m_nc->disconnect(this);
}

void RtmpPlayerConnection::connect(const QString& url)
{
    m_nc->connect(url);
}

void RtmpPlayerConnection::close()
{
    m_nc->close();
}

bool RtmpPlayerConnection::connected() const
{
    return m_nc->connected();
}

PlayerStream* RtmpPlayerConnection::createStream(QObject* parent)
{
    return new RtmpPlayerStream(m_nc, parent);
}

RtmpPlayerStream::RtmpPlayerStream(NetConnection* nc, QObject* parent)
    : PlayerStream(parent), m_stream(new NetStream(nc, this)), m_player(new platform::RtmpPlayer(this))
{
    m_stream->setBufferTime(0);
    m_player->attach(m_stream);
    QObject::connect(m_stream, &NetStream::netStatus, this, [this](const QVariantMap& info) {
        if (!m_closed)
            emit status(info.value(QStringLiteral("code")).toString());
    });
    QObject::connect(m_stream, &NetStream::dataMessage, this, [this](const QString& handler, const QVariantList& args) {
        // Only the first argument is passed on. A message without arguments, or whose first one is
        // no map, gives an empty record.
        if (!m_closed)
            emit data(handler, args.value(0).toMap());
    });
}

RtmpPlayerStream::~RtmpPlayerStream()
{
    close();
}

void RtmpPlayerStream::attachOutput(QQuickItem* output)
{
    // An item that is not a VideoSurface casts to null, which leaves the player without a surface.
    m_player->setSurface(qobject_cast<platform::VideoSurface*>(output));
}

void RtmpPlayerStream::play(const QString& name)
{
    if (!m_closed)
        m_player->play(name);
}

void RtmpPlayerStream::pause()
{
    if (!m_closed)
        m_player->pause();
}

void RtmpPlayerStream::resume()
{
    // As a Flash stream, resuming one that is not paused does nothing: the server would
    // otherwise seek back and play a finished recording's tail again.
    if (!m_closed && m_stream && m_stream->isPaused())
        m_player->resume();
}

void RtmpPlayerStream::seek(double seconds)
{
    if (!m_closed)
        m_player->seek(seconds);
}

void RtmpPlayerStream::close()
{
    if (m_closed)
        return;
    // Set before the teardown, so a second close, such as the destructor's, returns at once.
    m_closed = true;
    if (m_stream)
        m_stream->disconnect(this);
    // The surface stays as it is: a replay's new stream may already draw on it, and the
    // players clear it themselves when they close.
    m_player->setSurface(nullptr);
    m_player->close();
}

double RtmpPlayerStream::time() const
{
    // Also asked after close: the player is a child and lives as long as the stream.
    return m_player->time();
}
