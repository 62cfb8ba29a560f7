/*
 * Publishes synthetic picture and sound over RTMP to a local nginx server, then reads the stream
 * back with ffprobe and with a second connection and player. A test opens an RtmpStream, sets up
 * the Publisher, attaches it to the stream and only then calls publish(). Sending depends on this
 * thread's event loop, so every wait has to keep that loop running. The checks cover codecs, frame
 * rate, key frame spacing, a stream without video, and silence after close().
 */
#include "MediaTestSupport.h"
#include "support/NginxRtmp.h"

#include "platform/media/Publisher.h"
#include "platform/media/RtmpPlayer.h"
#include "platform/media/VideoSurface.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace platform;
using mediatest::difference;

namespace {

// Runs ffprobe while this process's event loop goes on publishing.
QJsonObject probe(const QString& url, int seconds)
{
    QProcess p;
    // The interval becomes %+4 for four seconds: read that long from the start of the stream,
    // since a live stream has no end of its own.
    p.start("ffprobe", {"-v", "error", "-of", "json", "-show_streams", "-show_frames", "-read_intervals",
                        QStringLiteral("%+%1").arg(seconds), url});
    // waitForFinished() would block the event loop and stop the very stream being probed, so the
    // state is polled while events are handled.
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000)) {
        p.kill();
        p.waitForFinished();
        // The empty object makes the callers' checks on stream values fail.
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Gives the first stream of the type, or an empty object if there is none, which is how a missing
// video stream is recognised.
QJsonObject streamOf(const QJsonObject& probed, const QString& type)
{
    for (const QJsonValue& s : probed.value("streams").toArray()) {
        if (s.toObject().value("codec_type").toString() == type)
            return s.toObject();
    }
    return {};
}

} // namespace

class tst_Publisher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void publishedStreamIsSparkAndAlawAtTheCaptureSettings();
    void voiceOnlyPublishesNoVideo();
    void closeStopsSendingAndClearsThePreview();

private:
    std::unique_ptr<NginxRtmp> m_nginx;
};

void tst_Publisher::initTestCase()
{
    m_nginx = std::make_unique<NginxRtmp>();
    QVERIFY2(m_nginx->start(), qPrintable(m_nginx->errorString()));
}

void tst_Publisher::publishedStreamIsSparkAndAlawAtTheCaptureSettings()
{
    VideoSurface preview;
    preview.setSize({120, 90});
    mediatest::RtmpStream out;
    QVERIFY(out.open(m_nginx->rtmpUrl("live")));
    Publisher publisher;
    publisher.setVideoSource(Publisher::Source::Synthetic);
    publisher.setAudioSource(Publisher::Source::Synthetic);
    // Width, height and frames per second; the probe below must find the same values.
    publisher.setMode(120, 90, 8);
    publisher.setKeyFrameInterval(8);
    publisher.setQuality(80);
    publisher.setSilenceLevel(0, 2000);
    publisher.setPreview(&preview);
    publisher.attach(out.ns.get());
    out.ns->publish("student-1");
    // Two separate confirmations: the client has its publish status, and the server lists the
    // stream and can serve it to others.
    QVERIFY(out.waitFor("NetStream.Publish.Start"));
    QVERIFY(m_nginx->waitForPublishing("student-1"));
    QTRY_VERIFY_WITH_TIMEOUT(preview.hasFrame(), 5000);

    const QJsonObject probed = probe(m_nginx->rtmpUrl("live") + "/student-1", 4);
    const QJsonObject video = streamOf(probed, "video");
    const QJsonObject audio = streamOf(probed, "audio");
    QCOMPARE(video.value("codec_name").toString(), QString("flv1"));
    QCOMPARE(video.value("width").toInt(), 120);
    QCOMPARE(video.value("height").toInt(), 90);
    QCOMPARE(audio.value("codec_name").toString(), QString("pcm_alaw"));
    // ffprobe writes the sample rate as a string but the channel count as a number, hence the
    // different conversions.
    QCOMPARE(audio.value("sample_rate").toString(), QString("8000"));
    QCOMPARE(audio.value("channels").toInt(), 1);

    QList<double> times;
    // Holds positions in times, not timestamps, so that differences count frames.
    QList<int> keys;
    for (const QJsonValue& v : probed.value("frames").toArray()) {
        const QJsonObject f = v.toObject();
        if (f.value("media_type").toString() != "video")
            continue;
        // Noted before the append, while the size of times is still this frame's own index.
        if (f.value("key_frame").toInt() == 1)
            keys << times.size();
        times << f.value("pts_time").toString().toDouble();
    }
    // Four seconds at 8 per second would be about 32 frames; half of them is enough to judge the
    // rate.
    QVERIFY2(times.size() >= 16, qPrintable(QString::number(times.size())));
    // Frames enclose one interval fewer than their number: 17 frames over 2 s give 16 / 2 = 8 per
    // second.
    const double fps = (times.size() - 1) / (times.last() - times.first());
    QVERIFY2(fps > 7 && fps < 9, qPrintable(QString::number(fps)));
    QVERIFY(keys.size() >= 2);
    // The probe may join anywhere, so only the distance between neighbouring key frames is
    // checked, such as 3, 11, 19.
    for (qsizetype i = 1; i < keys.size(); ++i)
        QCOMPARE(keys[i] - keys[i - 1], 8);

    // The same stream plays on a second surface.
    VideoSurface second;
    mediatest::RtmpStream in;
    QVERIFY(in.open(m_nginx->rtmpUrl("live")));
    RtmpPlayer player;
    player.setSurface(&second);
    player.attach(in.ns.get());
    // A start of -1 asks for the live stream only, not a recording.
    player.play("student-1", -1);
    QTRY_VERIFY_WITH_TIMEOUT(second.framesShown() >= 3, 15000);
    QCOMPARE(second.frameSize(), QSize(120, 90));
    const QImage first = second.currentFrame();
    const quint64 shown = second.framesShown();
    // Four more frames leave time for the synthetic picture to move, so a repeated still would
    // fail the comparison.
    QTRY_VERIFY_WITH_TIMEOUT(second.framesShown() >= shown + 4, 10000);
    QVERIFY(difference(first, second.currentFrame()) > 0.5);
    // More than 4000 samples at 8000 per second is over half a second of sound.
    QTRY_VERIFY_WITH_TIMEOUT(player.audioSamples() > 4000, 10000);
    QCOMPARE(player.audioSampleRate(), 8000);
    publisher.close();
}

// No video source is set, and that alone must keep video out of the stream.
void tst_Publisher::voiceOnlyPublishesNoVideo()
{
    mediatest::RtmpStream out;
    QVERIFY(out.open(m_nginx->rtmpUrl("live")));
    Publisher publisher;
    publisher.setAudioSource(Publisher::Source::Synthetic);
    publisher.attach(out.ns.get());
    out.ns->publish("voice-1");
    QVERIFY(out.waitFor("NetStream.Publish.Start"));
    QVERIFY(m_nginx->waitForPublishing("voice-1"));
    const QJsonObject probed = probe(m_nginx->rtmpUrl("live") + "/voice-1", 2);
    QCOMPARE(streamOf(probed, "audio").value("codec_name").toString(), QString("pcm_alaw"));
    QVERIFY(streamOf(probed, "video").isEmpty());
    // The stream lacks video because none was sent, not because the probe missed it.
    QCOMPARE(publisher.videoFramesSent(), 0u);
    publisher.close();
}

void tst_Publisher::closeStopsSendingAndClearsThePreview()
{
    VideoSurface preview;
    mediatest::RtmpStream out;
    QVERIFY(out.open(m_nginx->rtmpUrl("live")));
    Publisher publisher;
    publisher.setVideoSource(Publisher::Source::Synthetic);
    publisher.setAudioSource(Publisher::Source::Synthetic);
    publisher.setPreview(&preview);
    publisher.attach(out.ns.get());
    out.ns->publish("closing-1");
    QVERIFY(out.waitFor("NetStream.Publish.Start"));
    // Both kinds must be flowing first, or the silence checked after close() would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(publisher.videoFramesSent() >= 2 && publisher.audioPacketsSent() >= 2, 10000);
    publisher.close();
    // Checked with no return to the event loop, so close() itself must clear the preview.
    QVERIFY(!preview.hasFrame());
    const quint64 video = publisher.videoFramesSent();
    const quint64 audio = publisher.audioPacketsSent();
    QSignalSpy sent(&publisher, &Publisher::videoSent);
    // The wait runs the event loop, which gives a timer or capture left active the chance to send
    // and be noticed.
    QVERIFY(!sent.wait(600));
    QCOMPARE(publisher.videoFramesSent(), video);
    // The spy hears only video, so the sound is checked through its packet count.
    QCOMPARE(publisher.audioPacketsSent(), audio);
}

QTEST_MAIN(tst_Publisher)
#include "tst_Publisher.moc"
