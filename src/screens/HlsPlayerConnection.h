#pragma once

#include "screens/PlayerConnection.h"

#include "platform/media/HlsPlayer.h"

#include <QPointer>
#include <QQuickItem>

// HLS needs no media server: the connection is one to no server, and each stream reads its
// playlist over HTTP onto a VideoPlane. The HLS player's events are turned into the status
// codes an RTMP stream would give, so both players share one status table.
class HlsPlayerConnection : public PlayerConnection
{
    Q_OBJECT
public:
    using PlayerConnection::PlayerConnection;

    void connect(const QString& url) override;
    void close() override;
    bool connected() const override { return m_connected; }
    PlayerStream* createStream(QObject* parent) override;

private:
    bool m_connected = false;
    quint64 m_generation = 0;
};

class HlsPlayerStream : public PlayerStream
{
    Q_OBJECT
public:
    using PlayerStream::PlayerStream;
    ~HlsPlayerStream() override;

    void attachOutput(QQuickItem* output) override;
    void play(const QString& url) override;
    void pause() override;
    void resume() override;
    void seek(double seconds) override;
    void close() override;
    double time() const override;

    platform::HlsPlayer* player() const { return m_player; }

private:
    // Delivered from the event loop, as a media server's statuses would be.
    void post(const QString& code);
    void onFramePresented();

    QPointer<platform::HlsPlayer> m_player;
    QPointer<QQuickItem> m_plane;
    bool m_closed = false;
    bool m_paused = false;
    bool m_seekPending = false;
};
