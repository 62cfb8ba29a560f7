// The live sample lesson's lecturer video and clips on nginx-rtmp: the sample service names
// the video server the test started, the lesson video plays from the server and stream name
// of its setup configuration, and the lecturer's clip commands play a recorded clip on the
// clip surface, pause, seek and resume it, and the clip watch stops it at its end. Each
// player's metadata reaches only its own handlers.

#include "screens/CommonLessonController.h"
#include "screens/StreamHelper.h"
#include "screens/StreamVideoHelper.h"

#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "shell/core/Const.h"
#include "shell/net/ReadKVFFile.h"
#include "support/DevServer.h"
#include "support/NginxRtmp.h"

#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"

#include <QQuickItem>
#include <QtTest>

namespace {

// A lesson controller without a screen: the clip surface lies in a bare container, and the
// lesson video's metadata handler counts what reaches it.
class ClipHost : public CommonLessonController
{
public:
    ClipHost()
    {
        container.setSize({320, 180});
        makeClipSurface(&container);
    }
    void onMetaData(const QVariantMap& info) override { lessonVideoMeta << info; }

    QQuickItem container;
    QList<QVariantMap> lessonVideoMeta;
};

} // namespace

class tst_LecturerVideo : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<NginxRtmp> m_nginx;

private slots:
    void initTestCase()
    {
        m_nginx = std::make_unique<NginxRtmp>();
        QVERIFY2(m_nginx->start(), qPrintable(m_nginx->errorString()));
        m_nginx->publishTestSource("live01");
        QVERIFY(m_nginx->waitForPublishing("live01"));
        QVERIFY2(!m_nginx->writeRecordedFlv("clip01.flv", 3).isEmpty(), qPrintable(m_nginx->errorString()));
    }

    void sampleLessonNamesTheVideoServerAndItsStreamPlays()
    {
        DevServer server({}, {"--media-port", QString::number(m_nginx->rtmpPort())});
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        Const::loadSettings({"--service-root=" + server.url()});
        LessonViewInfo info("live01", "#live", "Android");
        QVariantMap names;
        QStringList order;
        LectureLogic logic(&info, nullptr, &names, &order);
        bool read = false;
        ReadKVFFile::readKvf(server.url("MPLQmodules/setupConfigurations/live01-stream.kvf"),
                             [&](const QString& text) {
                                 logic.getServerTime(text);
                                 read = true;
                             });
        QTRY_VERIFY(read);
        QCOMPARE(info.MovieRtmpSlv(), m_nginx->rtmpUrl("live"));
        QCOMPARE(info.MovieRtmpLv(), QString("live01"));
        QCOMPARE(info.StreamingType(), QString("#RTMP"));

        ClipHost host;
        platform::VideoSurface surface;
        StreamVideoHelper video(&host, info.MovieRtmpSlv(), info.MovieRtmpLv(), &surface);
        bool started = false;
        video.setStreamStart([&](PlayerStream*) { started = true; });
        video.connect();
        QTRY_VERIFY_WITH_TIMEOUT(started, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(surface.framesShown() > 5, 15000);
        QCOMPARE(surface.frameSize(), QSize(320, 240));
        // The lesson video's metadata reaches the lesson video's handler and starts no clip watch.
        QTRY_VERIFY_WITH_TIMEOUT(!host.lessonVideoMeta.isEmpty(), 15000);
        QVERIFY(!host.clipWatchRunning());
        video.close();
        QVERIFY(!surface.hasFrame());
    }

    // The HLS player reports its playlist as an RTMP stream would: start and buffer full, its
    // metadata to its client; a playlist that is not there fails and is replayed later.
    void hlsPlayerOnTheLessonsPlaylist()
    {
        QVERIFY(m_nginx->waitForHls("live01"));
        ClipHost host;
        platform::VideoPlane plane;
        StreamHelper video(&host, m_nginx->hlsUrl("live01"), &plane, QRectF(0, 50, 320, 180));
        QStringList heard;
        video.setStreamStart([&](PlayerStream*) { heard << "start"; });
        video.setStreamBufferFull([&](PlayerStream*) { heard << "full"; });
        video.setStreamFailed([&](PlayerStream*) { heard << "failed"; });
        video.connect();
        QTRY_VERIFY_WITH_TIMEOUT(heard.size() >= 2, 20000);
        QCOMPARE(heard.mid(0, 2), (QStringList{"start", "full"}));
        QCOMPARE(plane.viewPort(), QRectF(0, 50, 320, 180));
        QTRY_VERIFY_WITH_TIMEOUT(plane.framesShown() > 5, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(host.lessonVideoMeta.size(), 1, 5000);
        QVERIFY(!host.lessonVideoMeta.first().contains("duration")); // a live playlist
        QVERIFY(!host.clipWatchRunning());
        video.close();
        QVERIFY(plane.viewPort().isEmpty());

        StreamHelper missing(&host, m_nginx->hlsUrl("nothing"), &plane, QRectF(0, 0, 64, 36));
        bool failed = false;
        missing.setStreamFailed([&](PlayerStream*) { failed = true; });
        missing.connect();
        QTRY_VERIFY_WITH_TIMEOUT(failed, 20000);
        QVERIFY(missing.retryPending());
        missing.close();
        QVERIFY(!missing.retryPending());
    }

    void clipCommandsOnARecordedFile()
    {
        ClipHost host;
        platform::VideoSurface* surface = host.video();
        QVERIFY(surface);
        host.playOndemand(m_nginx->rtmpUrl("vod"), "clip01.flv");
        QVERIFY(host.clipPlayer());
        QTRY_VERIFY_WITH_TIMEOUT(surface->framesShown() > 3, 15000);
        // The clip's metadata starts the watch and never reaches the lesson video's handler.
        QTRY_VERIFY_WITH_TIMEOUT(host.clipWatchRunning(), 10000);
        QVERIFY(host.lessonVideoMeta.isEmpty());

        // Pause at 1 s: it stays paused, also after a seek to 2 s.
        host.pauseOndemand(1);
        QTRY_VERIFY_WITH_TIMEOUT(host.isPause(), 10000);
        host.seekOndemand(2);
        QTest::qWait(600);
        const quint64 frozen = surface->framesShown();
        QTest::qWait(600);
        QCOMPARE(surface->framesShown(), frozen);
        QVERIFY(host.isPause());
        QVERIFY2(qAbs(host.clipPlayer()->time() - 2.0) < 0.5, qPrintable(QString::number(host.clipPlayer()->time())));

        // Resume from 2 s: it plays on, and the watch stops it before its end (3 s).
        host.resumeOndemand(2);
        QTRY_VERIFY_WITH_TIMEOUT(surface->framesShown() > frozen, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!host.isPause(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!host.clipPlayer(), 10000);
        QVERIFY(!host.clipWatchRunning());
        QVERIFY(!surface->hasFrame());
        QVERIFY(host.lessonVideoMeta.isEmpty());
    }
};

QTEST_MAIN(tst_LecturerVideo)
#include "tst_LecturerVideo.moc"
