#pragma once

// One stream on a NetConnection, Flash style: play (live or recorded), pause, resume,
// seek, close, or publish live with audio and video messages (FLV tag bodies).
//
//   auto* ns = new NetStream(nc, owner);    // nc connected; creates the server stream
//   QObject::connect(ns, &NetStream::netStatus, ...);      // info["code"] "NetStream.*"
//   QObject::connect(ns, &NetStream::mediaMessage, ...);   // type 8 audio / 9 video
//   ns->setBufferTime(0); ns->play("name");                 // queued until the stream exists
//
// Besides every status the server sends, the stream raises from its own state:
//   "NetStream.Connect.Success" / "NetStream.Connect.Failed"  the server stream was / was not made
//   "NetStream.SeekStart.Notify"  at seek();  "NetStream.Seek.Complete" with the first media
//       after the server's seek notice (at once when paused)
//   "NetStream.Buffer.Full"   once media covering bufferTime arrived after a (re)start
//   "NetStream.Buffer.Empty"  when the data ends (stream end, play stop) while full
// A handler may close or delete the stream from inside any signal.

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>

namespace platform::rtmp {

class NetConnection;
struct Message;

class NetStream : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double time READ time)
    Q_PROPERTY(double bufferTime READ bufferTime WRITE setBufferTime)

public:
    explicit NetStream(NetConnection* connection, QObject* parent = nullptr);
    ~NetStream() override;

    // start: -2 live or recorded, -1 live only, >= 0 recorded from that second;
    // length: -1 to the end, 0 a single frame, > 0 seconds.
    void play(const QString& name, double start = -2, double length = -1);
    void pause();
    void resume();
    void seek(double seconds);
    void publish(const QString& name, const QString& type = QStringLiteral("live"));
    // Media for a published stream: FLV tag bodies with their timestamps in ms. Dropped
    // unless publishing.
    void sendAudio(quint32 timestampMs, const QByteArray& payload);
    void sendVideo(quint32 timestampMs, const QByteArray& payload);
    void sendMetaData(const QVariantMap& metaData);
    // Ends the stream on the server; the stream does nothing afterwards.
    void close();

    // Stream position in seconds: the timestamp of the last media delivered.
    double time() const { return double(m_timeMs) / 1000.0; }
    double bufferTime() const { return m_bufferTime; }
    void setBufferTime(double seconds);
    QVariantMap metaData() const { return m_metaData; }
    quint32 streamId() const { return m_streamId; }
    bool isClosed() const { return m_closed; }
    // Paused as last asked by pause() and resume(); the server's notices do not change it.
    bool isPaused() const { return m_paused; }

signals:
    void netStatus(const QVariantMap& info);
    void mediaMessage(int type, qint64 timestampMs, const QByteArray& payload);
    void metaDataReceived(const QVariantMap& metaData);
    // Every data message: onMetaData, onPlayStatus, onXMPData, onCuePoint, ...
    void dataMessage(const QString& handler, const QVariantList& args);

private:
    friend class NetConnection;
    enum class Mode { None, Play, Publish };

    // From NetConnection.
    void handleMessage(const Message& message);
    void handleUserControl(quint16 event);
    void connectionClosed();

    void whenCreated(std::function<void()> op);
    void onCreated(quint32 streamId);
    void sendStreamCommand(const QString& name, const QVariantList& args);
    void sendBufferLength();
    void handleStatus(const QVariantMap& info);
    // Returns false when the stream was closed or deleted by a handler.
    bool deliverMedia(int type, quint32 timestamp, const QByteArray& payload);
    bool deliverAggregate(const Message& message);
    void handleData(const Message& message);
    void restartBuffer();
    bool raise(const QString& code, const QString& level = QStringLiteral("status"));
    void post(const QString& code, const QString& level = QStringLiteral("status"));
    void sendMedia(quint8 type, quint32 csid, quint32 timestampMs, const QByteArray& payload);

    QPointer<NetConnection> m_connection;
    quint32 m_streamId = 0;
    bool m_creating = false;
    bool m_closed = false;
    QList<std::function<void()>> m_waiting;
    Mode m_mode = Mode::None;
    bool m_paused = false;
    bool m_seeking = false;
    bool m_awaitSeekData = false;
    bool m_bufferFull = false;
    qint64 m_bufferStartMs = -1;
    qint64 m_timeMs = 0;
    double m_bufferTime = 0.1;
    QVariantMap m_metaData;
    quint64 m_seekTimeout = 0;
};

} // namespace platform::rtmp
