/*
 * Puts an RTMP connection and its streams behind the shared player interfaces. The connection
 * hands its one NetConnection to each stream it creates, so commands and statuses of all its
 * streams run over the same server connection.
 */
#pragma once

#include "screens/PlayerConnection.h"

#include "platform/rtmp/NetStream.h"

#include <QPointer>

namespace platform {
class RtmpPlayer;
namespace rtmp {
class NetConnection;
}
}

// A connection to an RTMP media server; its streams decode onto a VideoSurface.
class RtmpPlayerConnection : public PlayerConnection
{
    Q_OBJECT
public:
    explicit RtmpPlayerConnection(QObject* parent = nullptr);
    ~RtmpPlayerConnection() override;

    void connect(const QString& url) override;
    void close() override;
    bool connected() const override;
    PlayerStream* createStream(QObject* parent) override;

private:
    platform::rtmp::NetConnection* m_nc = nullptr;
};

class RtmpPlayerStream : public PlayerStream
{
    Q_OBJECT
public:
    RtmpPlayerStream(platform::rtmp::NetConnection* nc, QObject* parent);
    ~RtmpPlayerStream() override;

    void attachOutput(QQuickItem* output) override;
    void play(const QString& name) override;
    void pause() override;
    void resume() override;
    void seek(double seconds) override;
    void close() override;
    double time() const override;

    platform::RtmpPlayer* player() const { return m_player; }

private:
    // A weak pointer, tested by resume and close before use. The player below is a plain pointer,
    // as it is a child of this stream.
    QPointer<platform::rtmp::NetStream> m_stream;
    platform::RtmpPlayer* m_player = nullptr;
    // Set by close and never cleared, so a replay needs a new stream.
    bool m_closed = false;
};
