#include "MediaTestSupport.h"
#include "support/NginxRtmp.h"

#include "platform/media/RtmpPlayer.h"
#include "platform/media/VideoSurface.h"

using namespace platform;
using mediatest::black;
using mediatest::difference;

class tst_RtmpPlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void liveStreamShowsMovingFrames_data();
    void liveStreamShowsMovingFrames();
    void surfaceMirrorsAndMovesWhilePlaying();
    void recordedStreamPausesResumesAndSeeks_data();
    void recordedStreamPausesResumesAndSeeks();
    void closeClearsTheSurfaceAndStopsDecoding();

private:
    std::unique_ptr<NginxRtmp> m_nginx;
};

void tst_RtmpPlayback::initTestCase()
{
    m_nginx = std::make_unique<NginxRtmp>();
    QVERIFY2(m_nginx->start(), qPrintable(m_nginx->errorString()));
}

void tst_RtmpPlayback::liveStreamShowsMovingFrames_data()
{
    QTest::addColumn<QStringList>("codecArgs");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("channels");
    const QStringList spark{"-c:v", "flv1", "-g", "25"};
    QTest::newRow("H.264 and AAC") << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency",
                                                  "-g", "25", "-c:a", "aac", "-ac", "2"}
                                   << "h264" << 44100 << 2;
    QTest::newRow("Spark and MP3") << spark + QStringList{"-c:a", "libmp3lame", "-ar", "22050", "-ac", "1"} << "flv1"
                                   << 22050 << 1;
    QTest::newRow("Spark and Nellymoser") << spark + QStringList{"-c:a", "nellymoser", "-ar", "8000", "-ac", "1"}
                                          << "flv1" << 8000 << 1;
    QTest::newRow("Spark and Speex") << spark + QStringList{"-c:a", "libspeex", "-ar", "16000", "-ac", "1"} << "flv1"
                                     << 16000 << 1;
    QTest::newRow("Spark and A-law") << spark + QStringList{"-c:a", "pcm_alaw", "-ar", "8000", "-ac", "1"} << "flv1"
                                     << 8000 << 1;
    QTest::newRow("Spark and mu-law") << spark + QStringList{"-c:a", "pcm_mulaw", "-ar", "8000", "-ac", "1"} << "flv1"
                                      << 8000 << 1;
}

void tst_RtmpPlayback::liveStreamShowsMovingFrames()
{
    QFETCH(QStringList, codecArgs);
    QFETCH(int, sampleRate);
    QFETCH(int, channels);
    const QString name = QStringLiteral("live%1").arg(QTest::currentDataTag()).remove(' ');
    m_nginx->publishTestSource(name, codecArgs);
    QVERIFY(m_nginx->waitForPublishing(name));

    mediatest::Stage stage({320, 240});
    auto* surface = new VideoSurface;
    stage.add(surface, {0, 0, 320, 240});
    mediatest::RtmpStream rtmp;
    QVERIFY(rtmp.open(m_nginx->rtmpUrl("live")));
    RtmpPlayer player;
    player.setSurface(surface);
    player.attach(rtmp.ns.get());
    rtmp.ns->setBufferTime(0);
    player.play(name, -1);

    QTRY_VERIFY_WITH_TIMEOUT(surface->framesShown() >= 5, 15000);
    QCOMPARE(surface->frameSize(), QSize(320, 240));
    QCOMPARE(player.videoSize(), QSize(320, 240));
    const QImage first = stage.grab();
    QVERIFY2(difference(first, black(first.width(), first.height())) > 20, "the surface shows no picture");
    const quint64 shown = surface->framesShown();
    QTRY_VERIFY_WITH_TIMEOUT(surface->framesShown() >= shown + 12, 10000);
    const QImage second = stage.grab();
    QVERIFY2(difference(first, second) > 0.5, "the picture does not move");
    // The grab is what the surface was given.
    QVERIFY(difference(second, surface->currentFrame()) < 8);

    QTRY_VERIFY_WITH_TIMEOUT(player.audioSamples() > sampleRate / 2, 10000);
    QCOMPARE(player.audioSampleRate(), sampleRate);
    QCOMPARE(player.audioChannels(), channels);
    m_nginx->stopPublishers();
}

void tst_RtmpPlayback::surfaceMirrorsAndMovesWhilePlaying()
{
    m_nginx->publishTestSource("mirror");
    QVERIFY(m_nginx->waitForPublishing("mirror"));
    mediatest::Stage stage({640, 240});
    auto* left = new QQuickItem;
    auto* right = new QQuickItem;
    stage.add(left, {0, 0, 320, 240});
    stage.add(right, {320, 0, 320, 240});
    auto* surface = new VideoSurface(left);
    surface->setSize({320, 240});
    mediatest::RtmpStream rtmp;
    QVERIFY(rtmp.open(m_nginx->rtmpUrl("live")));
    RtmpPlayer player;
    player.setSurface(surface);
    player.attach(rtmp.ns.get());
    player.play("mirror", -1);
    QTRY_VERIFY_WITH_TIMEOUT(surface->framesShown() >= 3, 15000);

    auto halves = [&](const QImage& grab) {
        return std::pair{grab.copy(0, 0, 320, 240), grab.copy(320, 0, 320, 240)};
    };
    QImage grab = stage.grab();
    QImage frame = surface->currentFrame();
    QVERIFY(difference(halves(grab).first, frame) < 8);
    QVERIFY(difference(halves(grab).first, frame.mirrored(true, false)) > 8);

    surface->setMirrored(true);
    grab = stage.grab();
    frame = surface->currentFrame();
    QVERIFY(difference(halves(grab).first, frame.mirrored(true, false)) < 8);
    QVERIFY(difference(halves(grab).first, frame) > 8);

    // Moved to another parent, it goes on showing the stream there.
    surface->setMirrored(false);
    surface->setParentItem(right);
    const quint64 shown = surface->framesShown();
    QTRY_VERIFY_WITH_TIMEOUT(surface->framesShown() >= shown + 5, 10000);
    grab = stage.grab();
    QVERIFY(difference(halves(grab).second, surface->currentFrame()) < 8);
    QVERIFY(difference(halves(grab).first, black(320, 240)) < 1);
    m_nginx->stopPublishers();
}

void tst_RtmpPlayback::recordedStreamPausesResumesAndSeeks_data()
{
    QTest::addColumn<QStringList>("codecArgs");
    QTest::newRow("Spark and MP3") << QStringList{"-c:v", "flv1", "-g", "25", "-c:a", "libmp3lame", "-ar", "44100"};
    QTest::newRow("H.264 and AAC") << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-bf", "2",
                                                  "-c:a", "aac"};
}

void tst_RtmpPlayback::recordedStreamPausesResumesAndSeeks()
{
    QFETCH(QStringList, codecArgs);
    const QString file = QStringLiteral("rec%1.flv").arg(QTest::currentDataTag()).remove(' ');
    QVERIFY2(!m_nginx->writeRecordedFlv(file, 20, codecArgs).isEmpty(), qPrintable(m_nginx->errorString()));

    VideoSurface surface;
    surface.setSize({320, 240});
    mediatest::RtmpStream rtmp;
    QVERIFY(rtmp.open(m_nginx->rtmpUrl("vod")));
    RtmpPlayer player;
    QCOMPARE(player.time(), 0.0);
    player.setSurface(&surface);
    player.attach(rtmp.ns.get());
    rtmp.ns->setBufferTime(1);
    player.play(file, 0);
    QTRY_VERIFY_WITH_TIMEOUT(player.time() >= 1.5, 15000);
    // Frames come at their own pace, not as fast as the server sends them.
    QVERIFY2(player.time() < 3.0, qPrintable(QString::number(player.time())));

    QSignalSpy presented(&player, &RtmpPlayer::framePresented);
    player.pause();
    const double pausedAt = player.time();
    QVERIFY(!presented.wait(800));
    QCOMPARE(player.time(), pausedAt);

    player.resume();
    QTRY_VERIFY_WITH_TIMEOUT(player.time() > pausedAt + 0.5, 10000);
    QVERIFY(player.time() < pausedAt + 3);

    player.seek(12);
    QCOMPARE(player.time(), 12.0);
    QVERIFY(rtmp.waitFor("NetStream.Seek.Complete"));
    QTRY_VERIFY_WITH_TIMEOUT(player.time() > 12.3, 10000);
    QVERIFY2(player.time() < 14, qPrintable(QString::number(player.time())));

    // Back, then on the stream itself: the player follows the stream's own seek.
    rtmp.codes.clear();
    rtmp.ns->seek(4);
    QVERIFY(rtmp.waitFor("NetStream.SeekStart.Notify"));
    QCOMPARE(player.time(), 4.0);
    QTRY_VERIFY_WITH_TIMEOUT(player.time() > 4.3 && player.time() < 6, 10000);

    // A seek while paused lands on the new position without running on.
    player.pause();
    rtmp.codes.clear();
    player.seek(15);
    QVERIFY(rtmp.waitFor("NetStream.Seek.Complete"));
    player.resume();
    QTRY_VERIFY_WITH_TIMEOUT(player.time() > 15.2, 10000);
    QVERIFY(player.time() < 17.5);
}

void tst_RtmpPlayback::closeClearsTheSurfaceAndStopsDecoding()
{
    m_nginx->publishTestSource("closing");
    QVERIFY(m_nginx->waitForPublishing("closing"));
    VideoSurface surface;
    mediatest::RtmpStream rtmp;
    QVERIFY(rtmp.open(m_nginx->rtmpUrl("live")));
    auto* player = new RtmpPlayer;
    player->setSurface(&surface);
    player->attach(rtmp.ns.get());
    player->play("closing", -1);
    QTRY_VERIFY_WITH_TIMEOUT(surface.hasFrame(), 15000);
    player->close();
    QVERIFY(!surface.hasFrame());
    QVERIFY(rtmp.ns->isClosed());
    const quint64 shown = surface.framesShown();
    QSignalSpy presented(player, &RtmpPlayer::framePresented);
    QVERIFY(!presented.wait(500));
    QCOMPARE(surface.framesShown(), shown);
    delete player;
    m_nginx->stopPublishers();
}

QTEST_MAIN(tst_RtmpPlayback)
#include "tst_RtmpPlayback.moc"
