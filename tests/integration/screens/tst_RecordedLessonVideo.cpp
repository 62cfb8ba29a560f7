// The recorded sample lessons' video on nginx-rtmp: the video made by the sample's script is
// as long as the lecture log (its last entry falls within the video's last seconds), the
// setup configurations name the server's "vod" stream and HLS VOD playlist, and both play
// through the app's players with that duration in their metadata, as ffprobe reads it too.

#include "screens/CommonLessonController.h"
#include "screens/StreamHelper.h"
#include "screens/StreamVideoHelper.h"

#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "shell/core/Const.h"
#include "shell/net/ReadKVFFile.h"
#include "support/RecordedVideo.h"

#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"

#include <QProcess>
#include <QtTest>

namespace {

class VideoHost : public CommonLessonController
{
public:
    // The players report stream metadata through this callback. Every map is kept in order of
    // arrival, and the tests read the duration from the first one.
    void onMetaData(const QVariantMap& info) override { meta << info; }
    QList<QVariantMap> meta;
};

} // namespace

class tst_RecordedLessonVideo : public QObject
{
    Q_OBJECT

    RecordedVideo m_video;
    // Length of the recorded video in seconds, set once in initTestCase after the server has
    // started. The probed and reported durations may differ from it by less than 1.5 s.
    double m_seconds = 0;

    // Reads the lesson's setup configuration and lecture log as the lesson screen does.
    void readLesson(LessonViewInfo& info, LectureLogic& logic, const QString& id)
    {
        bool read = false;
        // The configuration is awaited before info.WbLib() is read for the log, because logic
        // works on the same info and what it takes from this text shows up there.
        ReadKVFFile::readKvf(m_video.server->url("MPLQmodules/setupConfigurationsOD/" + id + ".kvf"), [&](const QString& text) {
            logic.getServerTime(text);
            read = true;
        });
        QTRY_VERIFY(read);
        // One flag serves both reads. Left true, it would let the second wait pass at once, before
        // the log has arrived.
        read = false;
        ReadKVFFile::readLogInfo(info.WbLib(), [&](const QString& text) {
            logic.readOndemandLog(text);
            read = true;
        });
        QTRY_VERIFY(read);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_video.start("sample02", "od02"), qPrintable(m_video.error));
        m_seconds = m_video.seconds;
        // This has to follow start(), since the service root is the address of the server just
        // started.
        Const::loadSettings({"--service-root=" + m_video.server->url()});
    }

    void videoIsAsLongAsTheLectureLog()
    {
        LessonViewInfo info("od02", "#od", "Android");
        QVariantMap names;
        QStringList order;
        LectureLogic logic(&info, nullptr, &names, &order);
        readLesson(info, logic, "od02");
        QVERIFY(info.OndemandLogsOrder().size() > 100);
        info.setStartTimeRtmp(120); // LecLog/RTMPSMT.kvf
        const qint64 last = info.OndemandLogsOrder().last().toLongLong();
        // The chapter list of this log has ten minutes or more.
        QVERIFY(last - info.OndemandStartTimeFromTicks() > 10 * 3600);
        int lastSecond = 0;
        // Finds the first whole second whose tick count reaches the last entry. If the entry lies
        // between the counts of seconds 900 and 901, lastSecond becomes 901 and a video of 901 to
        // 911 s is accepted.
        while (info.calcOndemandTicksCount(lastSecond) < last)
            ++lastSecond;
        QVERIFY2(m_seconds >= lastSecond && m_seconds <= lastSecond + 10,
                 qPrintable(QString("video %1 s, last entry at %2 s").arg(m_seconds).arg(lastSecond)));

        // These options make ffprobe print the bare number of seconds, without a section name.
        // Text that is not a number converts to 0 and fails the comparison.
        const QString probed = NginxRtmp::ffprobe({"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                                   m_video.nginx->rtmpUrl("vod") + "/mp4:od02"});
        QVERIFY2(qAbs(probed.trimmed().toDouble() - m_seconds) < 1.5, qPrintable(probed));
        const QString probedHls = NginxRtmp::ffprobe({"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                                      m_video.nginx->hlsUrl("od02")});
        QVERIFY2(qAbs(probedHls.trimmed().toDouble() - m_seconds) < 1.5, qPrintable(probedHls));
    }

    void rtmpLessonPlaysFromTheVodApplication()
    {
        LessonViewInfo info("od02", "#od", "Android");
        QVariantMap names;
        QStringList order;
        LectureLogic logic(&info, nullptr, &names, &order);
        readLesson(info, logic, "od02");
        QCOMPARE(info.StreamingType(), QString("#RTMP"));
        // RTMP needs the address in two parts: the application to connect to, then the name of the
        // stream to play in it.
        QCOMPARE(info.MovieRtmpSlv(), m_video.nginx->rtmpUrl("vod"));
        QCOMPARE(info.MovieRtmpLv(), QString("mp4:od02"));

        VideoHost host;
        platform::VideoSurface surface;
        // The host and the surface are declared before the player that points to them, so they are
        // destroyed after it.
        StreamVideoHelper video(&host, info.MovieRtmpSlv(), info.MovieRtmpLv(), &surface);
        video.connect();
        QTRY_VERIFY_WITH_TIMEOUT(surface.framesShown() > 5, 20000);
        QCOMPARE(surface.frameSize(), QSize(320, 180));
        // Frames on the surface do not prove that the metadata was reported, so it gets a wait of
        // its own.
        QTRY_VERIFY_WITH_TIMEOUT(!host.meta.isEmpty(), 10000);
        QVERIFY2(qAbs(host.meta.first().value("duration").toDouble() - m_seconds) < 1.5,
                 qPrintable(host.meta.first().value("duration").toString()));
        video.close();
    }

    void hlsLessonPlaysItsVodPlaylist()
    {
        LessonViewInfo info("od03", "#od", "Android");
        QVariantMap names;
        QStringList order;
        LectureLogic logic(&info, nullptr, &names, &order);
        readLesson(info, logic, "od03");
        QCOMPARE(info.StreamingType(), QString("#HLS"));
        // The lesson od03 has its own configuration but plays the recording of od02, so one video
        // serves both players.
        QCOMPARE(info.MovieUrl(), m_video.nginx->hlsUrl("od02"));

        VideoHost host;
        platform::VideoPlane plane;
        StreamHelper video(&host, info.MovieUrl(), &plane, QRectF(0, 50, 320, 180));
        video.connect();
        QTRY_VERIFY_WITH_TIMEOUT(plane.framesShown() > 5, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!host.meta.isEmpty(), 10000);
        QVERIFY2(qAbs(host.meta.first().value("duration").toDouble() - m_seconds) < 1.5,
                 qPrintable(host.meta.first().value("duration").toString()));
        video.close();
    }
};

QTEST_MAIN(tst_RecordedLessonVideo)
#include "tst_RecordedLessonVideo.moc"
