#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class QQuickItem;

// One stream of a player as the stream players drive it: the commands and the events of a
// Flash-style NetStream. Made by a PlayerConnection; the RTMP and HLS kinds live beside it,
// and tests give the players a fake kind.
class PlayerStream : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Where the pictures go: a VideoSurface (RTMP) or a VideoPlane (HLS).
    virtual void attachOutput(QQuickItem* output) = 0;
    // The stream name (RTMP) or the full playlist URL (HLS).
    virtual void play(const QString& name) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void seek(double seconds) = 0;
    // Ends the stream; it reports nothing afterwards.
    virtual void close() = 0;
    // Position in seconds of what is shown.
    virtual double time() const = 0;

signals:
    // "NetStream.Play.Start", "NetStream.Buffer.Empty", ...
    void status(const QString& code);
    // A data message: handler "onMetaData", "onPlayStatus", "onXMPData", ... and its record.
    void data(const QString& handler, const QVariantMap& info);
};

// The media-server connection a player plays its streams on.
class PlayerConnection : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // An empty URL connects to no server (Success follows). Statuses come later, never from
    // inside the call.
    virtual void connect(const QString& url) = 0;
    virtual void close() = 0;
    virtual bool connected() const = 0;
    // A new stream on this connection, owned by parent.
    virtual PlayerStream* createStream(QObject* parent) = 0;

signals:
    // "NetConnection.Connect.Success", "NetConnection.Connect.Failed", ...
    void status(const QString& code);
};
