#include "MediaTestSupport.h"
#include "support/NginxRtmp.h"

#include "platform/media/HlsPlayer.h"
#include "platform/media/VideoPlane.h"

#include <QDir>

using namespace platform;
using mediatest::black;
using mediatest::difference;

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

QTEST_MAIN(tst_HlsPlayback)
#include "tst_HlsPlayback.moc"
