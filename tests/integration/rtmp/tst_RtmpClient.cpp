/*
 * Tests NetConnection and NetStream against a real nginx RTMP server: connecting, live and
 * recorded playback, publishing, and loss of the server. One server is started in initTestCase()
 * and shared by all tests, so a test that starts publishers or kills the server has to put things
 * back. A test connects through connectTo(), attaches a StreamLog or a signal spy to a stream, and
 * waits in the event loop until the expected status codes or media have come in. The publishing
 * test replays the tags of a generated FLV file and has ffprobe read the live stream back.
 */
#include "support/NginxRtmp.h"

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"
#include "platform/rtmp/RtmpConstants.h"
#include "platform/time/Scheduler.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using namespace platform::rtmp;

namespace {

struct Media
{
    int type;
    qint64 timestamp;
    QByteArray payload;
};

// Everything a stream reports, in order.
struct StreamLog
{
    QStringList codes;
    QList<Media> media;
    QVariantMap metaData;

    // Attach before play() or publish, as only what is signalled from then on is recorded.
    void follow(NetStream* ns)
    {
        QObject::connect(ns, &NetStream::netStatus, ns,
                         [this](const QVariantMap& info) { codes << info.value("code").toString(); });
        QObject::connect(ns, &NetStream::mediaMessage, ns,
                         [this](int type, qint64 ts, const QByteArray& payload) { media.append({type, ts, payload}); });
        QObject::connect(ns, &NetStream::metaDataReceived, ns, [this](const QVariantMap& m) { metaData = m; });
    }
    // Counts media of one type with a timestamp later than after. The default of -1 lets timestamp
    // 0 count as well.
    int count(int type, qint64 after = -1) const
    {
        int n = 0;
        for (const Media& m : media)
            n += m.type == type && m.timestamp > after;
        return n;
    }
    // The timestamp of the latest arrival of either kind, which need not be the highest; -1 when
    // nothing has come.
    qint64 lastTimestamp() const { return media.isEmpty() ? -1 : media.last().timestamp; }
};

// The status codes in the order they were signalled, for comparing a whole sequence at once.
QStringList codesOf(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << args.at(0).toMap().value("code").toString();
    return out;
}

// Connects and waits for the first status.
QString connectTo(NetConnection& nc, const QString& url)
{
    // The spy is in place before connect(), so the first status can't slip past it.
    QSignalSpy spy(&nc, &NetConnection::netStatus);
    nc.connect(url);
    // The text returned on a timeout matches no status code, so the caller's comparison fails and
    // prints it.
    if (!spy.wait(10000))
        return QStringLiteral("(no status)");
    return spy.first().at(0).toMap().value("code").toString();
}

struct FlvTag
{
    // FLV tags and RTMP messages share their type numbers, so the publishing test compares this
    // with MessageType directly.
    quint8 type;
    quint32 timestamp;
    QByteArray body;
};

// The tags of a plain FLV file (header, then tag + previous-size pairs).
QList<FlvTag> readFlv(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray d = f.readAll();
    QList<FlvTag> tags;
    // 13 bytes are the smallest valid start: the 9-byte header and the 4-byte previous-size field
    // that follows it.
    if (d.size() < 13 || !d.startsWith("FLV"))
        return tags;
    const auto* p = reinterpret_cast<const uchar*>(d.constData());
    // Bytes 5 to 8 hold the header's length, high byte first. With the usual 9, the first tag
    // begins at 9 + 4 = 13.
    qsizetype at = (quint32(p[5]) << 24 | quint32(p[6]) << 16 | quint32(p[7]) << 8 | p[8]) + 4;
    // Each tag starts with 11 bytes: type, 24-bit body length, timestamp and stream id.
    while (d.size() - at >= 11) {
        const quint32 len = quint32(p[at + 1]) << 16 | quint32(p[at + 2]) << 8 | p[at + 3];
        // The timestamp's highest byte is stored after the other three. Bytes 00 00 28 followed by
        // 00 give 40 ms; 00 00 00 followed by 01 give 16,777,216 ms.
        const quint32 ts = quint32(p[at + 7]) << 24 | quint32(p[at + 4]) << 16 | quint32(p[at + 5]) << 8 | p[at + 6];
        // A tag whose body is cut off ends the list; the complete tags before it are kept.
        if (d.size() - at - 11 < qsizetype(len))
            break;
        // The low five bits are the tag type; the bits above them are flags.
        tags.append({quint8(p[at] & 0x1f), ts, d.mid(at + 11, len)});
        // Skips the tag header, the body and the previous-size field: a body of 100 bytes moves on
        // by 115.
        at += 11 + len + 4;
    }
    return tags;
}

} // namespace

// Qt Test runs the slots in the order they are declared here, after initTestCase().
class tst_RtmpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectSucceedsAndCloses();
    void unknownApplicationIsNotConnected();
    void refusedConnectionFails();
    void livePlayDeliversMediaAndMetaData();
    void recordedPlayPausesResumesAndSeeks();
    void missingRecordingIsNotFound();
    void publishedStreamIsReadBack();
    void droppedServerClosesTheConnection();

private:
    NginxRtmp m_nginx;
    QString m_clip;
};

// If a check fails here, Qt Test skips all the tests, as none can work without the server. The
// clip is 8 seconds long, which the playback test compares with the duration in the metadata.
void tst_RtmpClient::initTestCase()
{
    QVERIFY2(m_nginx.start(), qPrintable(m_nginx.errorString()));
    m_clip = m_nginx.writeRecordedFlv("clip.flv", 8);
    QVERIFY2(!m_clip.isEmpty(), qPrintable(m_nginx.errorString()));
}

void tst_RtmpClient::connectSucceedsAndCloses()
{
    NetConnection nc;
    QSignalSpy connected(&nc, &NetConnection::connectedChanged);
    QCOMPARE(connectTo(nc, m_nginx.rtmpUrl("live")), QStringLiteral("NetConnection.Connect.Success"));
    QVERIFY(nc.connected());
    QCOMPARE(connected.size(), 1);

    // A call the server answers: createStream gives a stream id.
    QVariantList result;
    // The braces hold the handlers for the result and for an error; the second is left empty, so
    // an error would show up as a timeout below.
    nc.call("createStream", {[&](const QVariantList& v) { result = v; }, {}});
    QTRY_VERIFY_WITH_TIMEOUT(!result.isEmpty(), 5000);
    QVERIFY(result.first().toDouble() >= 1);

    // A spy made only now sees the statuses of closing and not the earlier success.
    QSignalSpy spy(&nc, &NetConnection::netStatus);
    nc.close();
    QVERIFY(!nc.connected());
    // connected() is false as soon as close() returns, but the status follows from the event loop;
    // wait() counts only signals that come while it runs.
    QVERIFY(spy.wait(2000));
    QCOMPARE(codesOf(spy), QStringList{"NetConnection.Connect.Closed"});
    QCOMPARE(spy.first().at(0).toMap().value("level").toString(), QStringLiteral("status"));
}

void tst_RtmpClient::unknownApplicationIsNotConnected()
{
    NetConnection nc;
    const QString code = connectTo(nc, m_nginx.rtmpUrl("nosuchapp"));
    // Both codes are accepted: what matters is that the client reports an error and stays
    // unconnected.
    QVERIFY2(code == "NetConnection.Connect.Rejected" || code == "NetConnection.Connect.Failed", qPrintable(code));
    QVERIFY(!nc.connected());
}

void tst_RtmpClient::refusedConnectionFails()
{
    quint16 port = 0;
    {
        // The probe finds a free port and gives it up at the end of this block, so the client then
        // meets a port without a listener.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    NetConnection nc;
    QSignalSpy spy(&nc, &NetConnection::netStatus);
    nc.connect(QStringLiteral("rtmp://127.0.0.1:%1/live").arg(port));
    QVERIFY(spy.wait(10000));
    QCOMPARE(codesOf(spy), QStringList{"NetConnection.Connect.Failed"});
    QCOMPARE(spy.first().at(0).toMap().value("level").toString(), QStringLiteral("error"));
    QVERIFY(!nc.connected());
    // Nothing else follows the failure.
    QVERIFY(!spy.wait(300));
}

void tst_RtmpClient::livePlayDeliversMediaAndMetaData()
{
    m_nginx.publishTestSource("cam1");
    // The source needs time to come up; playing before it is on the server would test something
    // else.
    QVERIFY(m_nginx.waitForPublishing("cam1"));

    NetConnection nc;
    QCOMPARE(connectTo(nc, m_nginx.rtmpUrl("live")), QStringLiteral("NetConnection.Connect.Success"));
    NetStream ns(&nc);
    StreamLog log;
    log.follow(&ns);
    ns.setBufferTime(0);
    // A start of -1 asks for a live stream, while the recorded tests pass 0 for the beginning of
    // the file.
    ns.play("cam1", -1);
    // Both kinds must arrive in number, so that the order check below has something to compare.
    QTRY_VERIFY_WITH_TIMEOUT(log.count(MessageType::Video) >= 30 && log.count(MessageType::Audio) >= 20, 15000);

    QVERIFY2(log.codes.contains("NetStream.Connect.Success"), qPrintable(log.codes.join(',')));
    QVERIFY2(log.codes.contains("NetStream.Play.Start"), qPrintable(log.codes.join(',')));
    QVERIFY2(log.codes.contains("NetStream.Buffer.Full"), qPrintable(log.codes.join(',')));
    QVERIFY(!log.metaData.isEmpty());
    QCOMPARE(log.metaData.value("width").toInt(), 320);
    QCOMPARE(log.metaData.value("height").toInt(), 240);

    // FLV tag bodies: H.264 video (codec id 7), AAC audio (sound format 10).
    for (const Media& m : log.media) {
        QVERIFY(!m.payload.isEmpty());
        // The first payload byte holds the format. A video key frame starts with 0x17, whose low
        // half is 7; AAC audio starts with 0xAF, whose high half is 10.
        if (m.type == MessageType::Video)
            QCOMPARE(quint8(m.payload.at(0)) & 0x0f, 7);
        else
            QCOMPARE(quint8(m.payload.at(0)) >> 4, 10);
    }
    // Timestamps move forward per kind, and time() follows them.
    for (int type : {int(MessageType::Audio), int(MessageType::Video)}) {
        // Starting from -1 accepts a first timestamp of 0. Equal timestamps pass; only a step
        // backwards fails.
        qint64 last = -1;
        for (const Media& m : log.media) {
            if (m.type != type)
                continue;
            QVERIFY(m.timestamp >= last);
            last = m.timestamp;
        }
    }
    // time() is in seconds as a floating-point number; adding 0.5 rounds it to the nearest
    // millisecond where a plain conversion might cut 1233.9999 to 1233. No event loop runs between
    // the two readings, so no new message can come between them.
    QCOMPARE(qint64(ns.time() * 1000 + 0.5), log.lastTimestamp());
    ns.close();
    // Media still on its way when the stream was closed must not be delivered during the wait.
    const int afterClose = log.media.size();
    QTest::qWait(300);
    QCOMPARE(log.media.size(), afterClose);
    // The server is shared, so the source would otherwise go on publishing through the following
    // tests.
    m_nginx.stopPublishers();
}

void tst_RtmpClient::recordedPlayPausesResumesAndSeeks()
{
    NetConnection nc;
    QCOMPARE(connectTo(nc, m_nginx.rtmpUrl("vod")), QStringLiteral("NetConnection.Connect.Success"));
    NetStream ns(&nc);
    StreamLog log;
    log.follow(&ns);
    ns.setBufferTime(0.5);
    ns.play("clip.flv", 0);
    QTRY_VERIFY_WITH_TIMEOUT(log.codes.contains("NetStream.Play.Start"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!log.metaData.isEmpty(), 10000);
    // The encoder ends on whole frames, so the duration may differ a little from the 8 seconds
    // asked for.
    QVERIFY(qAbs(log.metaData.value("duration").toDouble() - 8.0) < 0.5);
    QTRY_VERIFY_WITH_TIMEOUT(log.count(MessageType::Video) > 10, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(log.codes.contains("NetStream.Buffer.Full"), 10000);
    QCOMPARE(log.metaData, ns.metaData());

    // Pause: the server confirms; resume: it confirms and media goes on from there.
    ns.pause();
    QTRY_VERIFY_WITH_TIMEOUT(log.codes.contains("NetStream.Pause.Notify"), 5000);
    // Taken after the confirmation, so video later than this can only have come with the resume.
    const qint64 pausedAt = log.lastTimestamp();
    ns.resume();
    QTRY_VERIFY_WITH_TIMEOUT(log.codes.contains("NetStream.Unpause.Notify"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(log.count(MessageType::Video, pausedAt) > 5, 10000);

    // Seek forward: start notice from the client, the server's notice, completion, and
    // media from the sought position on (the server starts at a key frame near it; key
    // frames come every second), none from before.
    log.codes.clear();
    // Emptied before the seek so that the codes and timestamps checked below belong to it.
    log.media.clear();
    ns.seek(5);
    QTRY_VERIFY_WITH_TIMEOUT(log.codes.contains("NetStream.Seek.Complete"), 10000);
    const qsizetype start = log.codes.indexOf("NetStream.SeekStart.Notify");
    const qsizetype notify = log.codes.indexOf("NetStream.Seek.Notify");
    const qsizetype complete = log.codes.indexOf("NetStream.Seek.Complete");
    // indexOf() gives -1 for a missing code, so the test for start also covers a notice that never
    // came, and the comparisons cover the order.
    QVERIFY2(start >= 0 && notify > start && complete > notify, qPrintable(log.codes.join(',')));
    QTRY_VERIFY_WITH_TIMEOUT(log.count(MessageType::Video) > 0, 10000);
    qint64 firstVideo = -1;
    for (const Media& m : log.media) {
        if (m.type == MessageType::Video) {
            firstVideo = m.timestamp;
            break;
        }
    }
    // With key frames one second apart, the one chosen for 5000 ms may lie up to a second to
    // either side; the upper bound leaves 100 ms more.
    QVERIFY2(firstVideo >= 4000 && firstVideo <= 6100, qPrintable(QString::number(firstVideo)));
    // Covers audio as well, which may begin slightly before the key frame; anything earlier would
    // be left over from before the seek.
    for (const Media& m : log.media)
        QVERIFY2(m.timestamp >= 3900, qPrintable(QString::number(m.timestamp)));
    QVERIFY(ns.time() >= 3.9);

    // The end of the recording: the buffer runs empty.
    QTRY_VERIFY_WITH_TIMEOUT(log.codes.contains("NetStream.Buffer.Empty"), 15000);
}

void tst_RtmpClient::missingRecordingIsNotFound()
{
    NetConnection nc;
    QCOMPARE(connectTo(nc, m_nginx.rtmpUrl("vod")), QStringLiteral("NetConnection.Connect.Success"));
    NetStream ns(&nc);
    StreamLog log;
    log.follow(&ns);
    // The connection itself succeeds; the missing file is reported as a status of the stream, with
    // no media.
    ns.play("absent.flv", 0);
    QTRY_VERIFY_WITH_TIMEOUT(log.codes.contains("NetStream.Play.StreamNotFound"), 10000);
    QVERIFY(log.media.isEmpty());
}

void tst_RtmpClient::publishedStreamIsReadBack()
{
    // What the app publishes: Sorenson Spark video and G.711 A-law audio.
    const QString source = m_nginx.writeRecordedFlv(
        "source.flv", 6, {"-c:v", "flv1", "-g", "8", "-c:a", "pcm_alaw", "-ar", "8000", "-ac", "1"});
    QVERIFY2(!source.isEmpty(), qPrintable(m_nginx.errorString()));
    const QList<FlvTag> tags = readFlv(source);
    // Guards against a source that is nearly empty, with which the rest would prove little.
    QVERIFY(tags.size() > 50);
    QFile::remove(source); // so that only the published stream can answer

    NetConnection nc;
    QCOMPARE(connectTo(nc, m_nginx.rtmpUrl("live")), QStringLiteral("NetConnection.Connect.Success"));
    NetStream ns(&nc);
    QSignalSpy status(&ns, &NetStream::netStatus);
    ns.publish("mine");
    // The server must have accepted the stream before metadata and media are sent on it.
    QTRY_VERIFY_WITH_TIMEOUT(codesOf(status).contains("NetStream.Publish.Start"), 10000);
    // The codec numbers are those of the FLV format, 2 for Sorenson Spark and 7 for A-law, and
    // match the tags sent below.
    ns.sendMetaData({{"width", 320.0}, {"height", 240.0}, {"videocodecid", 2.0}, {"audiocodecid", 7.0}});

    // Tags go out in real time while ffprobe reads the live stream.
    qsizetype next = 0;
    const qint64 startedAt = platform::Time::nowMs();
    auto pump = [&] {
        const qint64 elapsed = platform::Time::nowMs() - startedAt;
        // Sends each tag whose time has come and leaves the rest for the next tick: 100 ms after
        // the start, those stamped 0 to 100 have gone out. A late tick thus catches up by itself.
        while (next < tags.size() && tags[next].timestamp <= elapsed) {
            // The index moves on for every tag, also for script tags, which are passed over
            // because the metadata was sent separately.
            const FlvTag& t = tags[next++];
            if (t.type == MessageType::Audio)
                ns.sendAudio(t.timestamp, t.body);
            else if (t.type == MessageType::Video)
                ns.sendVideo(t.timestamp, t.body);
        }
    };
    const platform::TimerId timer = platform::Time::scheduler().startRepeating(20, pump);
    QProcess probe;
    probe.start("ffprobe", {"-hide_banner", "-loglevel", "error", "-show_streams", "-of", "json",
                            m_nginx.rtmpUrl("live") + "/mine"});
    // Waits through the event loop, since the timer that feeds the stream runs there; a blocking
    // wait for the process would starve ffprobe of data.
    QTRY_VERIFY_WITH_TIMEOUT(probe.state() == QProcess::NotRunning, 20000);
    // The pump works on local variables of this function, so it must not run after they are gone.
    platform::Time::scheduler().cancel(timer);
    const QJsonArray streams = QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("streams").toArray();
    QStringList codecs;
    for (const QJsonValue& s : streams)
        codecs << s.toObject().value("codec_name").toString();
    // ffprobe may list audio or video first, so the names are sorted before they are compared.
    codecs.sort();
    QCOMPARE(codecs, (QStringList{"flv1", "pcm_alaw"}));
    for (const QJsonValue& s : streams) {
        if (s.toObject().value("codec_name") == "flv1")
            QCOMPARE(s.toObject().value("width").toInt(), 320);
    }
    ns.close();
}

void tst_RtmpClient::droppedServerClosesTheConnection()
{
    NetConnection nc;
    QCOMPARE(connectTo(nc, m_nginx.rtmpUrl("live")), QStringLiteral("NetConnection.Connect.Success"));
    QSignalSpy spy(&nc, &NetConnection::netStatus);
    // The server vanishes without an RTMP goodbye, yet the client reports the loss as a single
    // Closed status, the same code as after its own close().
    m_nginx.kill();
    QVERIFY(spy.wait(10000));
    QCOMPARE(codesOf(spy), QStringList{"NetConnection.Connect.Closed"});
    QVERIFY(!nc.connected());
    QVERIFY(!spy.wait(300));
    // Up again for whatever runs next.
    QVERIFY2(m_nginx.start(), qPrintable(m_nginx.errorString()));
}

// Gives the tests an event loop for sockets, timers and processes without needing a display.
QTEST_GUILESS_MAIN(tst_RtmpClient)
#include "tst_RtmpClient.moc"
