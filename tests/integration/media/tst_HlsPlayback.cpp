#include "MediaTestSupport.h"
#include "support/NginxRtmp.h"
#include "support/PeakMemory.h"

#include "platform/media/HlsPlayer.h"
#include "platform/media/VideoPlane.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using namespace platform;
using mediatest::black;
using mediatest::difference;

namespace {

// A web server in the test that serves playlists by path, counts the requests it gets,
// and for "/trickle.m3u8" sends a playlist that never ends, a line every 100 ms.
class PlaylistServer : public QObject
{
public:
    explicit PlaylistServer(QHash<QString, QByteArray> playlists) : m_playlists(std::move(playlists))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    QStringList requests() const { return m_requests; }
    void set(const QString& path, const QByteArray& body) { m_playlists.insert(path, body); }

private:
    void serve(QTcpSocket* socket)
    {
        auto* request = new QByteArray;
        connect(socket, &QTcpSocket::disconnected, socket, [socket, request] {
            delete request;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            request->append(socket->readAll());
            if (!request->contains("\r\n\r\n") || request->startsWith("done"))
                return;
            const QString path = QString::fromLatin1(request->split(' ').value(1));
            request->prepend("done");
            m_requests << path;
            if (path == u"/trickle.m3u8") {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n"
                              "Connection: close\r\n\r\n#EXTM3U\n#EXT-X-TARGETDURATION:2\n");
                auto* timer = new QTimer(socket);
                QPointer<QTcpSocket> alive(socket);
                connect(timer, &QTimer::timeout, socket, [alive] {
                    if (alive)
                        alive->write("#EXT-X-PROGRAM-DATE-TIME:2026-01-01T00:00:00Z\n");
                });
                timer->start(100);
                return;
            }
            const QByteArray body = m_playlists.value(path);
            const QByteArray status = m_playlists.contains(path) ? "200 OK" : "404 Not Found";
            socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QString, QByteArray> m_playlists;
    QStringList m_requests;
};

QByteArray master(const QString& variant)
{
    return "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=500000,RESOLUTION=640x360\n" + variant.toUtf8() + "\n";
}

QByteArray media(const QString& segment)
{
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:2.0,\n"
        + segment.toUtf8() + "\n#EXT-X-ENDLIST\n";
}

} // namespace

class tst_HlsPlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void availabilityIsDeliveredOnSubscription();
    void liveStreamPlaysInsideTheViewPort();
    void recordedPlaylistPausesResumesAndSeeks();
    void badAddressesFail_data();
    void badAddressesFail();
    void playlistCannotReachLocalFiles();
    void playlistsThatNeverLeadToAPictureFail_data();
    void playlistsThatNeverLeadToAPictureFail();
    void closeReturnsWhateverTheReaderDoes_data();
    void closeReturnsWhateverTheReaderDoes();
    void hugePictureFailsWithoutItsMemory();

private:
    std::unique_ptr<NginxRtmp> m_nginx;
};

void tst_HlsPlayback::initTestCase()
{
    m_nginx = std::make_unique<NginxRtmp>();
    QVERIFY2(m_nginx->start(), qPrintable(m_nginx->errorString()));
}

void tst_HlsPlayback::availabilityIsDeliveredOnSubscription()
{
    VideoPlane plane;
    QObject subscriber;
    QList<bool> heard;
    plane.subscribeAvailability(&subscriber, [&](bool available) { heard << available; });
    // Not from inside the subscription, but soon after it, with the current state.
    QVERIFY(heard.isEmpty());
    QTRY_COMPARE(heard, QList<bool>{true});
    plane.setAvailable(false);
    QCOMPARE(heard, (QList<bool>{true, false}));

    QList<bool> late;
    auto* gone = new QObject;
    plane.subscribeAvailability(gone, [&](bool available) { late << available; });
    QTRY_COMPARE(late, QList<bool>{false});
    delete gone;
    plane.setAvailable(true);
    QCOMPARE(late, QList<bool>{false});
    QCOMPARE(heard, (QList<bool>{true, false, true}));
}

void tst_HlsPlayback::liveStreamPlaysInsideTheViewPort()
{
    m_nginx->publishTestSource("hlslive");
    QVERIFY(m_nginx->waitForPublishing("hlslive"));
    QVERIFY(m_nginx->waitForHls("hlslive"));

    mediatest::Stage stage({640, 480});
    auto* plane = new VideoPlane;
    stage.add(plane, {0, 0, 640, 480});
    plane->setViewPort({20, 30, 160, 120});
    HlsPlayer player(plane);
    QSignalSpy started(&player, &HlsPlayer::started);
    player.play(m_nginx->hlsUrl("hlslive"));
    QVERIFY(started.wait(30000));
    QVERIFY(player.isLive());
    QTRY_VERIFY_WITH_TIMEOUT(player.framesPresented() >= 5, 15000);

    QImage grab = stage.grab();
    QVERIFY(difference(grab.copy(20, 30, 160, 120), plane->currentFrame()) < 10);
    QVERIFY(difference(grab.copy(300, 250, 160, 120), black(160, 120)) < 1);
    const QImage before = grab.copy(20, 30, 160, 120);
    const quint64 shown = player.framesPresented();
    QTRY_VERIFY_WITH_TIMEOUT(player.framesPresented() >= shown + 12, 10000);
    QVERIFY(difference(stage.grab().copy(20, 30, 160, 120), before) > 0.5);

    // The view port moves the picture at once.
    plane->setViewPort({300, 250, 160, 120});
    grab = stage.grab();
    QVERIFY(difference(grab.copy(300, 250, 160, 120), plane->currentFrame()) < 10);
    QVERIFY(difference(grab.copy(20, 30, 160, 120), black(160, 120)) < 1);

    // The zero rectangle takes it off the screen while playing goes on.
    plane->setViewPort({});
    QVERIFY(!plane->showing());
    QVERIFY(difference(stage.grab(), black(640, 480)) < 0.01);
    const quint64 hidden = player.framesPresented();
    QTRY_VERIFY_WITH_TIMEOUT(player.framesPresented() > hidden + 3, 10000);
    QVERIFY(difference(stage.grab(), black(640, 480)) < 0.01);

    player.close();
    QVERIFY(!plane->hasFrame());
    m_nginx->stopPublishers();
}

void tst_HlsPlayback::recordedPlaylistPausesResumesAndSeeks()
{
    const QString dir = QDir(m_nginx->hlsDir()).filePath("rec");
    QVERIFY(QDir().mkpath(dir));
    QString errors;
    QVERIFY2(NginxRtmp::ffmpeg({"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                "testsrc=size=320x240:rate=25:duration=20", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=44100:duration=20", "-c:v", "libx264", "-preset",
                                "ultrafast", "-g", "25", "-c:a", "aac", "-f", "hls", "-hls_time", "2",
                                "-hls_playlist_type", "vod", QDir(dir).filePath("index.m3u8")},
                               60000, &errors),
             qPrintable(errors));
    const QString url = QStringLiteral("http://127.0.0.1:%1/hls/rec/index.m3u8").arg(m_nginx->httpPort());

    VideoPlane plane;
    plane.setSize({640, 480});
    plane.setViewPort({0, 0, 320, 240});
    HlsPlayer player(&plane);
    QCOMPARE(player.time(), 0.0);
    QSignalSpy started(&player, &HlsPlayer::started);
    player.play(url);
    QVERIFY(started.wait(20000));
    QVERIFY(!player.isLive());
    QVERIFY(player.duration() > 19 && player.duration() < 21);
    // Recorded frames come at their own pace from the start of the playlist.
    QTRY_VERIFY_WITH_TIMEOUT(player.time() >= 1.0, 10000);
    QVERIFY2(player.time() < 2.5, qPrintable(QString::number(player.time())));

    QSignalSpy presented(&player, &HlsPlayer::framePresented);
    player.pause();
    QVERIFY(player.isPaused());
    const double pausedAt = player.time();
    QVERIFY(!presented.wait(700));
    QCOMPARE(player.time(), pausedAt);
    player.resume();
    QTRY_VERIFY_WITH_TIMEOUT(player.time() > pausedAt + 0.4, 10000);

    // A seek lands on the frame asked for, not on the key frame before it.
    player.seek(12.5);
    QCOMPARE(player.time(), 12.5);
    QTRY_VERIFY_WITH_TIMEOUT(presented.count() > 0 && player.time() != 12.5, 10000);
    QVERIFY2(player.time() >= 12.5 && player.time() < 13.2, qPrintable(QString::number(player.time())));

    player.seek(3);
    QTRY_VERIFY_WITH_TIMEOUT(player.time() > 3.0 && player.time() < 4.0, 10000);

    QSignalSpy ended(&player, &HlsPlayer::ended);
    player.seek(19);
    QVERIFY(ended.wait(10000));
    // Playing again after the end.
    player.seek(5);
    QTRY_VERIFY_WITH_TIMEOUT(player.time() > 5.0 && player.time() < 6.0, 10000);
    player.close();
}

void tst_HlsPlayback::badAddressesFail_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("a local file") << "file:///etc/hostname";
    QTest::newRow("another protocol") << "rtmp://127.0.0.1:1/live/x";
    QTest::newRow("no playlist there") << "http://127.0.0.1:%1/hls/none.m3u8";
    QTest::newRow("not a playlist") << "http://127.0.0.1:%1/stat";
}

void tst_HlsPlayback::badAddressesFail()
{
    QFETCH(QString, url);
    if (url.contains("%1"))
        url = url.arg(m_nginx->httpPort());
    VideoPlane plane;
    HlsPlayer player(&plane);
    QSignalSpy failed(&player, &HlsPlayer::failed);
    QSignalSpy started(&player, &HlsPlayer::started);
    player.play(url);
    QVERIFY(failed.wait(20000));
    QVERIFY(!failed.first().first().toString().isEmpty());
    QCOMPARE(started.count(), 0);
    QVERIFY(!plane.hasFrame());
}

// A playlist comes from a server: a segment it names as a local file is not read.
void tst_HlsPlayback::playlistCannotReachLocalFiles()
{
    QTemporaryDir local;
    QVERIFY(local.isValid());
    const QString segment = local.filePath("local.ts");
    QString errors;
    QVERIFY2(NginxRtmp::ffmpeg({"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                "testsrc=size=160x120:rate=10:duration=2", "-c:v", "libx264", "-preset", "ultrafast",
                                "-f", "mpegts", segment},
                               30000, &errors),
             qPrintable(errors));
    QFile playlist(QDir(m_nginx->hlsDir()).filePath("local.m3u8"));
    QVERIFY(playlist.open(QIODevice::WriteOnly));
    playlist.write(QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n"
                                  "#EXTINF:2.0,\nfile://%1\n#EXT-X-ENDLIST\n")
                      .arg(segment)
                      .toUtf8());
    playlist.close();

    VideoPlane plane;
    HlsPlayer player(&plane);
    QSignalSpy failed(&player, &HlsPlayer::failed);
    QSignalSpy ended(&player, &HlsPlayer::ended);
    QSignalSpy started(&player, &HlsPlayer::started);
    player.play(QStringLiteral("http://127.0.0.1:%1/hls/local.m3u8").arg(m_nginx->httpPort()));
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || !ended.isEmpty() || !started.isEmpty(), 20000);
    QCOMPARE(started.count(), 0);
    QVERIFY(!plane.hasFrame());
}

void tst_HlsPlayback::playlistsThatNeverLeadToAPictureFail_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("read");     // a playlist that is read on the way
    QTest::addColumn<QString>("neverRead"); // a path that is never asked for
    QTest::newRow("a master naming itself") << "/self.m3u8" << "/self.m3u8" << "";
    QTest::newRow("masters naming each other") << "/a.m3u8" << "/b.m3u8" << "";
    QTest::newRow("variants 5 deep") << "/c0.m3u8" << "/c4.m3u8" << "/c5.m3u8";
    // Four deep is followed to its media playlist, whose segment is missing.
    QTest::newRow("variants 4 deep") << "/c1.m3u8" << "/c5.m3u8" << "";
    QTest::newRow("a playlist that never ends") << "/trickle.m3u8" << "/trickle.m3u8" << "";
    QTest::newRow("a master naming a local file") << "/local.m3u8" << "/local.m3u8" << "";
    QTest::newRow("a master naming another protocol") << "/rtmp.m3u8" << "/rtmp.m3u8" << "";
}

// A playlist that loops, nests too deep, never ends or names what is not on the web ends
// as a failure within 10 s, after a few requests and without a picture, and the player
// closes at once.
void tst_HlsPlayback::playlistsThatNeverLeadToAPictureFail()
{
    QFETCH(QString, start);
    QFETCH(QString, read);
    QFETCH(QString, neverRead);
    QHash<QString, QByteArray> playlists{
        {"/self.m3u8", master("self.m3u8")},
        {"/a.m3u8", master("b.m3u8")},
        {"/local.m3u8", master("file:///etc/hostname")},
        {"/rtmp.m3u8", master("rtmp://127.0.0.1:1/live/x.m3u8")},
        {"/c5.m3u8", media("missing.ts")},
    };
    for (int i = 0; i < 5; ++i)
        playlists.insert(QStringLiteral("/c%1.m3u8").arg(i), master(QStringLiteral("c%1.m3u8").arg(i + 1)));
    PlaylistServer server(playlists);
    server.set("/b.m3u8", master(server.url("/a.m3u8")));
    VideoPlane plane;
    HlsPlayer player(&plane);
    QSignalSpy failed(&player, &HlsPlayer::failed);
    QSignalSpy started(&player, &HlsPlayer::started);
    player.play(server.url(start));
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 10'000);
    QVERIFY2(server.requests().size() < 20, qPrintable(server.requests().mid(0, 30).join(u' ')));
    QVERIFY2(server.requests().contains(read), qPrintable(server.requests().join(u' ')));
    if (!neverRead.isEmpty())
        QVERIFY2(!server.requests().contains(neverRead), qPrintable(server.requests().join(u' ')));
    QElapsedTimer closing;
    closing.start();
    player.close();
    QVERIFY2(closing.elapsed() < 1000, qPrintable(QString::number(closing.elapsed())));
    const int requests = int(server.requests().size());
    QTest::qWait(300);
    QCOMPARE(int(server.requests().size()), requests);
    QCOMPARE(started.count(), 0);
    QVERIFY(!plane.hasFrame());
}

void tst_HlsPlayback::closeReturnsWhateverTheReaderDoes_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("afterMs");
    QTest::newRow("inside a playlist that keeps coming") << "/trickle.m3u8" << 300;
    QTest::newRow("among masters naming themselves") << "/self.m3u8" << 300;
}

// close() (and the player's end) does not wait for the reader, and nothing is told after.
void tst_HlsPlayback::closeReturnsWhateverTheReaderDoes()
{
    QFETCH(QString, start);
    QFETCH(int, afterMs);
    PlaylistServer server({{"/self.m3u8", master("self.m3u8")}});
    VideoPlane plane;
    auto* player = new HlsPlayer(&plane);
    QSignalSpy failed(player, &HlsPlayer::failed);
    player->play(server.url(start));
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), 10'000);
    QTest::qWait(afterMs);
    const int failures = int(failed.count());
    QElapsedTimer closing;
    closing.start();
    player->close();
    QVERIFY2(closing.elapsed() < 1000, qPrintable(QString::number(closing.elapsed())));
    delete player;
    QVERIFY2(closing.elapsed() < 1000, qPrintable(QString::number(closing.elapsed())));
    QTest::qWait(200);
    QCOMPARE(failed.count(), failures);
}

// A stream whose pictures declare 8192 x 8192 pixels fails as any other stream that cannot
// be played, and neither probing nor decoding takes the memory of such a picture.
void tst_HlsPlayback::hugePictureFailsWithoutItsMemory()
{
    if (PeakMemory::inChild()) {
        QFile file(qEnvironmentVariable("SORVANTI_HUGE_SEGMENT"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        PlaylistServer server({{"/m.m3u8", media("seg.ts")}, {"/seg.ts", file.readAll()}});
        const PeakMemory::Probe probe;
        VideoPlane plane;
        HlsPlayer player(&plane);
        QSignalSpy failed(&player, &HlsPlayer::failed);
        QSignalSpy started(&player, &HlsPlayer::started);
        player.play(server.url("/m.m3u8"));
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || plane.hasFrame(), 20'000);
        QCOMPARE(started.count(), 0);
        QVERIFY(!plane.hasFrame());
        player.close();
        probe.report();
        return;
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString segment = dir.filePath("huge.ts");
    QString errors;
    QVERIFY2(NginxRtmp::ffmpeg({"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                "color=c=gray:size=8192x8192:rate=10:duration=0.3", "-c:v", "libx264", "-preset",
                                "ultrafast", "-f", "mpegts", segment},
                               60000, &errors),
             qPrintable(errors));
    QProcessEnvironment env;
    env.insert(QStringLiteral("SORVANTI_HUGE_SEGMENT"), segment);
    QString output;
    const qint64 kb = PeakMemory::growthKb(QStringLiteral("hugePictureFailsWithoutItsMemory"), env, &output);
    QVERIFY2(kb >= 0, qPrintable(output));
    if (PeakMemory::kMeaningful)
        QVERIFY2(kb < 100 * 1024, qPrintable(QStringLiteral("peak grew by %1 KB").arg(kb)));
}

QTEST_MAIN(tst_HlsPlayback)
#include "tst_HlsPlayback.moc"
