#include "screens/BaseStreamHelper.h"

#include "screens/IStreamClient.h"
#include "screens/PlayerConnection.h"
#include "shell/core/LogTarget.h"

#include "platform/time/Guard.h"

namespace {

const QString kClass = QStringLiteral("BaseStreamHelper");
const QString kMethod = QStringLiteral("StreamVideoHelper");

void log(const QString& method, const QString& message)
{
    LogTarget::getInstance().Log(kClass, method, message);
}

} // namespace

BaseStreamHelper::BaseStreamHelper(IStreamClient* client, std::unique_ptr<PlayerConnection> connection,
                                   QObject* parent)
    : QObject(parent), m_client(client), m_nc(std::move(connection))
{
    m_streamSeekComplete = [this](PlayerStream*) { resume(); };
    QObject::connect(m_nc.get(), &PlayerConnection::status, this, &BaseStreamHelper::onConnectionStatus);
}

BaseStreamHelper::~BaseStreamHelper()
{
    platform::Time::scheduler().cancel(m_retry);
    m_nc->disconnect(this);
    if (m_stream) {
        m_stream->disconnect(this);
        m_stream->close();
    }
}

void BaseStreamHelper::connect()
{
    if (m_closed)
        return;
    m_nc->connect(m_url);
}

void BaseStreamHelper::playMovie()
{
    log(kMethod, QStringLiteral("playMovie開始"));
    if (m_closed || !m_nc->connected())
        return;
    dropStream();
    PlayerStream* stream = m_nc->createStream(this);
    m_stream = stream;
    QObject::connect(stream, &PlayerStream::status, this,
                     [this, stream](const QString& code) { onStreamStatus(stream, code); });
    QObject::connect(stream, &PlayerStream::data, this, &BaseStreamHelper::onStreamData);
    playStream(stream);
    log(kMethod, QStringLiteral("playMovie終了"));
}

double BaseStreamHelper::time() const
{
    return m_stream ? m_stream->time() : 0.0;
}

void BaseStreamHelper::seek(double seconds)
{
    if (!m_stream)
        return;
    log(QStringLiteral("seek"), QString::number(seconds));
    m_stream->seek(seconds);
}

void BaseStreamHelper::pause()
{
    if (!m_stream)
        return;
    log(QStringLiteral("pause"), QStringLiteral("動画一時停止"));
    m_stream->pause();
}

void BaseStreamHelper::resume()
{
    if (!m_stream)
        return;
    log(QStringLiteral("resume"), QStringLiteral("動画再生"));
    m_stream->resume();
}

void BaseStreamHelper::closeStudentLiveMovie()
{
    closeStream();
    m_nc->close();
}

bool BaseStreamHelper::retryPending() const
{
    return m_retry != 0 && platform::Time::scheduler().isActive(m_retry);
}

void BaseStreamHelper::closeStream()
{
    m_closed = true;
    platform::Time::scheduler().cancel(m_retry);
    m_retry = 0;
    dropStream();
}

void BaseStreamHelper::dropStream()
{
    if (!m_stream)
        return;
    PlayerStream* old = m_stream;
    m_stream = nullptr;
    old->disconnect(this);
    old->close();
    old->deleteLater();
}

void BaseStreamHelper::onConnectionStatus(const QString& code)
{
    LogTarget::getInstance().Log(QStringLiteral("StreamVideoHelper"), QStringLiteral("NetConnection:status"), code);
    if (code == QLatin1String("NetConnection.Connect.Success")) {
        playMovie();
    } else if (code == QLatin1String("NetConnection.Connect.Failed")) {
        scheduleRetry([this] { connect(); });
    }
}

void BaseStreamHelper::onStreamStatus(PlayerStream* stream, const QString& code)
{
    if (code != QLatin1String("NetStream.Play.PublishNotify") && code != QLatin1String("NetStream.Play.UnpublishNotify"))
        log(kMethod, code);

    QPointer<BaseStreamHelper> self(this);
    bool failure = false;
    if (code == QLatin1String("NetStream.Connect.Success")) {
        run(m_streamConnect, stream);
    } else if (code == QLatin1String("NetStream.Play.PublishNotify")) {
        m_playPublishNotifyFlag = true;
    } else if (code == QLatin1String("NetStream.Play.UnpublishNotify")) {
        m_playPublishNotifyFlag = false;
    } else if (code == QLatin1String("NetStream.Play.Start")) {
        run(m_streamStart, stream);
    } else if (code == QLatin1String("NetStream.Play.Failed")) {
        run(m_streamFailed, stream);
        failure = true;
    } else if (code == QLatin1String("NetStream.Play.StreamNotFound")) {
        if (m_playPublishNotifyFlag) {
            run(m_streamNotFound, stream);
            failure = true;
        }
    } else if (code == QLatin1String("NetStream.Pause.Notify")) {
        run(m_streamPause, stream);
    } else if (code == QLatin1String("NetStream.Unpause.Notify")) {
        run(m_streamUnpause, stream);
    } else if (code == QLatin1String("NetStream.SeekStart.Notify")) {
        run(m_streamSeekStart, stream);
    } else if (code == QLatin1String("NetStream.Seek.Complete")) {
        run(m_streamSeekComplete, stream);
    } else if (code == QLatin1String("NetStream.Buffer.Full")) {
        run(m_streamBufferFull, stream);
    } else if (code == QLatin1String("NetStream.Connect.Failed")) {
        run(m_streamConnectFailed, stream);
        failure = true;
    } else if (code == QLatin1String("NetStream.Buffer.Empty")) {
        run(m_streamEmpty, stream);
        if (self && m_stream == stream)
            stream->resume();
    }
    // A callback may have closed or deleted the player.
    if (failure && self)
        scheduleRetry([this] { playMovie(); });
}

void BaseStreamHelper::onStreamData(const QString& handler, const QVariantMap& info)
{
    if (!m_client || m_closed)
        return;
    if (handler == QLatin1String("onMetaData"))
        m_client->onMetaData(info);
    else if (handler == QLatin1String("onPlayStatus"))
        m_client->onPlayStatus(info);
    else if (handler == QLatin1String("onXMPData"))
        m_client->onXMPData(info);
}

void BaseStreamHelper::scheduleRetry(std::function<void()> fn)
{
    if (m_closed || !m_failedReload || retryPending())
        return;
    m_retry = platform::Time::scheduler().startOnce(
        RETRY_DELAY,
        [this, fn = std::move(fn)] {
            m_retry = 0;
            if (!m_closed)
                fn();
        },
        this);
}

void BaseStreamHelper::run(const StreamCallback& fn, PlayerStream* stream)
{
    if (fn)
        fn(stream);
}
