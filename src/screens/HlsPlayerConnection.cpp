/*
 * Presents a platform HLS player through the connection and stream interfaces, with no real
 * connection behind them. The connection keeps only a flag and a generation counter, and its
 * statuses go out as queued calls. A stream makes its player at the first play that finds a
 * VideoPlane, so attachOutput has to come before play. From then on the player's signals become
 * status codes, which post emits from the event loop unless the stream has closed by then.
 */
#include "screens/HlsPlayerConnection.h"

#include "platform/media/HlsPlayer.h"
#include "platform/media/VideoPlane.h"
#include "platform/time/Guard.h"

namespace {

const QString kSuccess = QStringLiteral("NetConnection.Connect.Success");
const QString kClosed = QStringLiteral("NetConnection.Connect.Closed");

} // namespace

void HlsPlayerConnection::connect(const QString& url)
{
    Q_UNUSED(url); // the playlist URL goes to each stream
    // Outdates a success still queued from an earlier call. Connect, close, connect count 1, 2, 3:
    // the queued call that holds 1 returns, and the one that holds 3 reports.
    const quint64 generation = ++m_generation;
    m_connected = false;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != m_generation)
                return;
            m_connected = true;
            platform::guarded([&] { emit status(kSuccess); });
        },
        Qt::QueuedConnection);
}

void HlsPlayerConnection::close()
{
    ++m_generation;
    // Closed before the success was delivered: the raised counter has already cancelled it, so
    // there is no connection to report as closed.
    if (!m_connected)
        return;
    m_connected = false;
    QMetaObject::invokeMethod(
        this, [this] { platform::guarded([&] { emit status(kClosed); }); }, Qt::QueuedConnection);
}

PlayerStream* HlsPlayerConnection::createStream(QObject* parent)
{
    return new HlsPlayerStream(parent);
}

HlsPlayerStream::~HlsPlayerStream()
{
    close();
}

void HlsPlayerStream::attachOutput(QQuickItem* output)
{
    // Only play reads this, so an output attached later does not reach a player that already runs.
    m_plane = output;
}

void HlsPlayerStream::play(const QString& url)
{
    auto* plane = qobject_cast<platform::VideoPlane*>(m_plane.data());
    // A stream with a player ignores further calls, whatever their URL; another playlist needs
    // another stream.
    if (m_closed || m_player || !plane)
        return;
    m_player = new platform::HlsPlayer(plane, this);
    connect(m_player, &platform::HlsPlayer::started, this, [this] {
        post(QStringLiteral("NetStream.Play.Start"));
        post(QStringLiteral("NetStream.Buffer.Full"));
        QVariantMap meta;
        // A live stream, or one without a known length, still gives onMetaData, but with an empty
        // record. The call is queued after the two statuses above, so it arrives behind them.
        if (m_player && !m_player->isLive() && m_player->duration() > 0)
            meta.insert(QStringLiteral("duration"), m_player->duration());
        QMetaObject::invokeMethod(
            this,
            [this, meta] {
                if (!m_closed)
                    platform::guarded([&] { emit data(QStringLiteral("onMetaData"), meta); });
            },
            Qt::QueuedConnection);
    });
    connect(m_player, &platform::HlsPlayer::failed, this, [this] { post(QStringLiteral("NetStream.Play.Failed")); });
    connect(m_player, &platform::HlsPlayer::ended, this, [this] {
        post(QStringLiteral("NetStream.Buffer.Empty"));
        post(QStringLiteral("NetStream.Play.Stop"));
    });
    connect(m_player, &platform::HlsPlayer::framePresented, this, &HlsPlayerStream::onFramePresented);
    m_player->play(url);
}

void HlsPlayerStream::pause()
{
    if (m_closed || !m_player)
        return;
    m_player->pause();
    // Lets resume act; without a pause before it, resume does nothing and posts no status.
    m_paused = true;
    post(QStringLiteral("NetStream.Pause.Notify"));
}

void HlsPlayerStream::resume()
{
    if (m_closed || !m_player || !m_paused)
        return;
    m_player->resume();
    m_paused = false;
    post(QStringLiteral("NetStream.Unpause.Notify"));
}

void HlsPlayerStream::seek(double seconds)
{
    if (m_closed || !m_player)
        return;
    m_player->seek(seconds);
    post(QStringLiteral("NetStream.SeekStart.Notify"));
    // A live stream shows no new frame to complete the seek with.
    if (m_player->isLive()) {
        post(QStringLiteral("NetStream.Seek.Complete"));
        return;
    }
    // A recorded stream completes the seek at its next presented frame. Several seeks before that
    // frame share one completion.
    m_seekPending = true;
}

void HlsPlayerStream::onFramePresented()
{
    if (!m_seekPending)
        return;
    m_seekPending = false;
    // The first picture where the seek landed, shown even while paused: the buffer is
    // full again from there, as an RTMP server reports after a seek.
    post(QStringLiteral("NetStream.Seek.Complete"));
    post(QStringLiteral("NetStream.Buffer.Full"));
}

void HlsPlayerStream::close()
{
    if (m_closed)
        return;
    // Set first, because the queued calls test it on delivery: statuses posted before the close
    // are dropped too.
    m_closed = true;
    if (m_player) {
        // Cut off before the player closes, so nothing it signals while closing comes back here.
        // The player object stays as a child until the stream is deleted, and time() still asks
        // it.
        m_player->disconnect(this);
        m_player->close();
    }
}

double HlsPlayerStream::time() const
{
    return m_player ? m_player->time() : 0.0;
}

// The closed flag is tested when the call is delivered, not when it is posted. Codes posted one
// after another arrive in that order.
void HlsPlayerStream::post(const QString& code)
{
    QMetaObject::invokeMethod(
        this,
        [this, code] {
            if (!m_closed)
                platform::guarded([&] { emit status(code); });
        },
        Qt::QueuedConnection);
}
