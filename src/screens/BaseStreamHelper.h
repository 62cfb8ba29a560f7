#pragma once

#include "platform/time/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "screens/PlayerConnection.h"

class IStreamClient;

// Base of the stream players: owns the media-server connection and the current stream,
// turns the stream's status codes into replaceable callbacks, and while its replay switch
// is on plays a failed stream again, and connects a failed connection again, 10 s later.
// A player plays one stream and ends for good with close().
//
// At most one replay or reconnection is pending at a time; a replay closes the stream it
// replaces, so that stream reports nothing more.
class BaseStreamHelper : public QObject
{
    Q_OBJECT
public:
    using StreamCallback = std::function<void(PlayerStream* stream)>;

    static constexpr qint64 RETRY_DELAY = 10000;

    ~BaseStreamHelper() override;

    // Opens the connection (to no server without a URL); the stream plays on its success.
    void connect();
    // A new stream on the connection, played at once; nothing while not connected or closed.
    void playMovie();

    double time() const;
    void seek(double seconds);
    void pause();
    void resume();
    PlayerStream* Stream() const { return m_stream; }

    void setFailedReload(bool on) { m_failedReload = on; }
    bool failedReload() const { return m_failedReload; }

    void setStreamConnet(StreamCallback fn) { m_streamConnect = std::move(fn); }
    void setStreamStart(StreamCallback fn) { m_streamStart = std::move(fn); }
    void setStreamFailed(StreamCallback fn) { m_streamFailed = std::move(fn); }
    void setStreamNotFound(StreamCallback fn) { m_streamNotFound = std::move(fn); }
    void setStreamPause(StreamCallback fn) { m_streamPause = std::move(fn); }
    void setStreamUnpause(StreamCallback fn) { m_streamUnpause = std::move(fn); }
    void setStreamSeekStart(StreamCallback fn) { m_streamSeekStart = std::move(fn); }
    // The default resumes the stream.
    void setStreamSeekComplete(StreamCallback fn) { m_streamSeekComplete = std::move(fn); }
    void setStreamBufferFull(StreamCallback fn) { m_streamBufferFull = std::move(fn); }
    void setStreamConnectFailed(StreamCallback fn) { m_streamConnectFailed = std::move(fn); }
    void setStreamEmpty(StreamCallback fn) { m_streamEmpty = std::move(fn); }

    // Stops the player for good.
    virtual void close() = 0;
    // Closes the stream and the connection, leaving the output and the replay switch; the
    // player is not reopened either.
    void closeStudentLiveMovie();

    bool isClosed() const { return m_closed; }
    bool retryPending() const;
    bool publishNotified() const { return m_playPublishNotifyFlag; }
    PlayerConnection* connection() const { return m_nc.get(); }

protected:
    // client: null for a player whose data messages nobody reads. The connection is the
    // player's own; the replay switch starts on.
    BaseStreamHelper(IStreamClient* client, std::unique_ptr<PlayerConnection> connection, QObject* parent);

    // Attaches the new stream to the output and starts it.
    virtual void playStream(PlayerStream* stream) = 0;
    // Marks the player closed, stops pending retries and closes the current stream.
    void closeStream();

    QString m_url;
    QString m_name;

private:
    void onConnectionStatus(const QString& code);
    void onStreamStatus(PlayerStream* stream, const QString& code);
    void onStreamData(const QString& handler, const QVariantMap& info);
    void scheduleRetry(std::function<void()> fn);
    void dropStream();
    static void run(const StreamCallback& fn, PlayerStream* stream);

    IStreamClient* m_client = nullptr;
    std::unique_ptr<PlayerConnection> m_nc;
    QPointer<PlayerStream> m_stream;
    bool m_playPublishNotifyFlag = false;
    bool m_failedReload = true;
    bool m_closed = false;
    platform::TimerId m_retry = 0;

    StreamCallback m_streamConnect;
    StreamCallback m_streamStart;
    StreamCallback m_streamFailed;
    StreamCallback m_streamNotFound;
    StreamCallback m_streamPause;
    StreamCallback m_streamUnpause;
    StreamCallback m_streamSeekStart;
    StreamCallback m_streamSeekComplete;
    StreamCallback m_streamBufferFull;
    StreamCallback m_streamConnectFailed;
    StreamCallback m_streamEmpty;
};
