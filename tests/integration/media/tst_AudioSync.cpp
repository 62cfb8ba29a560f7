// The sound leads: what a player shows must match what it plays. The machine has no
// sound card, so the players play into a paced sink that tells when each sample plays.

#include "MediaTestSupport.h"
#include "support/NginxRtmp.h"

#include "platform/media/AudioSink.h"
#include "platform/media/RtmpPlayer.h"
#include "platform/media/VideoSurface.h"
#include "platform/time/Scheduler.h"

#include <cmath>

using namespace platform;

namespace {

// Everything a paced sink played: when each write began and its samples (mono mix).
struct Played
{
    struct Write
    {
        double startMs;
        int rate;
        QList<qint16> samples;
    };
    QList<Write> writes;

    qint64 sampleCount() const
    {
        qint64 n = 0;
        for (const Write& w : writes)
            n += w.samples.size();
        return n;
    }
    // When a click began: the first loud sample after at least 300 ms of quiet.
    QList<double> clicks() const
    {
        QList<double> out;
        double quietSinceMs = -1e9;
        double lastLoudMs = -1e9;
        for (const Write& w : writes) {
            for (qsizetype i = 0; i < w.samples.size(); ++i) {
                const double at = w.startMs + double(i) * 1000.0 / w.rate;
                if (std::abs(int(w.samples[i])) > 8000) {
                    if (at - lastLoudMs > 300 && at - quietSinceMs > 300)
                        out << at;
                    lastLoudMs = at;
                } else if (at - lastLoudMs > 5) {
                    quietSinceMs = std::max(quietSinceMs, lastLoudMs);
                }
            }
        }
        return out;
    }
    // The time the sink ran dry between two writes, after the first.
    double gapsMs() const
    {
        double gaps = 0;
        for (qsizetype i = 1; i < writes.size(); ++i) {
            const Write& p = writes[i - 1];
            const double end = p.startMs + double(p.samples.size()) * 1000.0 / p.rate;
            gaps += std::max(0.0, writes[i].startMs - end);
        }
        return gaps;
    }
};

bool isWhite(const QImage& image)
{
    if (image.isNull())
        return false;
    return qGray(image.pixel(image.width() / 2, image.height() / 2)) > 200;
}

// SECONDS of black picture that flashes white for one frame, with a click in the sound
// at the same instant, 0.52 s after each full second (a frame's time at 25 per second).
QStringList flashSource(int seconds)
{
    return {"-f", "lavfi", "-i",
            QStringLiteral("color=c=black:s=160x120:r=25:d=%1,drawbox=c=white:t=fill:"
                           "enable='between(mod(t+0.5\\,1)\\,0.01\\,0.05)'").arg(seconds),
            "-f", "lavfi", "-i",
            QStringLiteral("aevalsrc='0.9*sin(2*PI*1000*t+1)*between(mod(t+0.5\\,1)\\,0.02\\,0.03)':s=44100:d=%1")
                .arg(seconds)};
}

// A recorded file played from nginx-rtmp onto a small stage; notes when each flash is shown.
struct FlashPlayback
{
    mediatest::Stage stage{QSize(160, 120)};
    VideoSurface* surface = new VideoSurface;
    mediatest::RtmpStream rtmp;
    RtmpPlayer player;
    QList<double> flashes;
    bool wasWhite = false;

    bool open(const QString& url, double bufferTime)
    {
        stage.add(surface, {0, 0, 160, 120});
        if (!rtmp.open(url))
            return false;
        player.setSurface(surface);
        player.attach(rtmp.ns.get());
        rtmp.ns->setBufferTime(bufferTime);
        QObject::connect(&player, &RtmpPlayer::framePresented, &player, [this] {
            const bool white = isWhite(surface->currentFrame());
            if (white && !wasWhite)
                flashes << double(Time::nowMs());
            wasWhite = white;
        });
        return true;
    }
};

} // namespace

class tst_AudioSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void flashesAndClicksMeet_data();
    void flashesAndClicksMeet();
    void burstOfTenSecondsLosesNoSound();

private:
    QString writeFlashFile(const QString& name, int seconds, const QStringList& codecArgs);
    std::unique_ptr<NginxRtmp> m_nginx;
    std::shared_ptr<Played> m_played;
};

void tst_AudioSync::initTestCase()
{
    m_nginx = std::make_unique<NginxRtmp>();
    QVERIFY2(m_nginx->start(), qPrintable(m_nginx->errorString()));
    QDir().mkpath(m_nginx->vodDir());
    setAudioSinkFactory([this] {
        auto sink = std::make_unique<PacedAudioSink>();
        std::shared_ptr<Played> played = m_played;
        sink->setObserver([played](double startMs, const char* data, qint64 bytes, int rate, int channels) {
            if (!played)
                return;
            const auto* s = reinterpret_cast<const qint16*>(data);
            Played::Write w{startMs, rate, {}};
            for (qint64 i = 0; i + channels <= bytes / 2; i += channels)
                w.samples << s[i];
            played->writes << w;
        });
        return sink;
    });
}

void tst_AudioSync::cleanupTestCase()
{
    setAudioSinkFactory({});
}

QString tst_AudioSync::writeFlashFile(const QString& name, int seconds, const QStringList& codecArgs)
{
    QString errors;
    const QString path = QDir(m_nginx->vodDir()).filePath(name);
    if (!NginxRtmp::ffmpeg(QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + flashSource(seconds)
                               + codecArgs + QStringList{"-f", "flv", path},
                           60000, &errors)) {
        qWarning("ffmpeg: %s", qPrintable(errors));
        return {};
    }
    return name;
}

void tst_AudioSync::flashesAndClicksMeet_data()
{
    QTest::addColumn<QStringList>("codecArgs");
    QTest::newRow("H.264 and AAC") << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-bf", "2",
                                                  "-c:a", "aac"};
    QTest::newRow("Spark and MP3") << QStringList{"-c:v", "flv1", "-g", "25", "-c:a", "libmp3lame"};
}

// Each flash is handed to the surface within 40 ms of the moment its click plays.
void tst_AudioSync::flashesAndClicksMeet()
{
    QFETCH(QStringList, codecArgs);
    const QString file = writeFlashFile(QStringLiteral("flash%1.flv").arg(QTest::currentDataTag()).remove(' '), 5,
                                        codecArgs);
    QVERIFY(!file.isEmpty());
    m_played = std::make_shared<Played>();

    FlashPlayback playback;
    QVERIFY(playback.open(m_nginx->rtmpUrl("vod"), 1));
    RtmpPlayer& player = playback.player;
    const QList<double>& flashes = playback.flashes;
    player.play(file, 0);
    QTRY_VERIFY_WITH_TIMEOUT(player.time() >= 4.0, 15000);
    QTest::qWait(100);

    const QList<double> clicks = m_played->clicks();
    m_played.reset();
    QVERIFY2(flashes.size() >= 4, qPrintable(QString::number(flashes.size())));
    QCOMPARE(clicks.size(), flashes.size());
    for (qsizetype i = 0; i < flashes.size(); ++i) {
        const double skew = flashes[i] - clicks[i];
        QVERIFY2(std::abs(skew) <= 40, qPrintable(QStringLiteral("flash %1: picture %2 ms after the click")
                                                      .arg(i).arg(skew)));
    }
}

// A recorded stream asked for with a buffer as long as itself arrives at once; its sound
// still plays whole and without a break, in step with its picture.
void tst_AudioSync::burstOfTenSecondsLosesNoSound()
{
    const QString file = writeFlashFile(QStringLiteral("burst.flv"), 10,
                                        {"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "aac"});
    QVERIFY(!file.isEmpty());
    m_played = std::make_shared<Played>();

    FlashPlayback playback;
    QVERIFY(playback.open(m_nginx->rtmpUrl("vod"), 12));
    RtmpPlayer& player = playback.player;
    const QList<double>& flashes = playback.flashes;
    player.play(file, 0);
    // All of it is there long before it has played.
    QTRY_VERIFY_WITH_TIMEOUT(playback.rtmp.ns->time() >= 9.5 && player.framesPresented() > 0, 5000);
    QVERIFY2(player.time() < 3, qPrintable(QString::number(player.time())));

    QTRY_VERIFY_WITH_TIMEOUT(m_played->sampleCount() >= player.audioSamples() && player.time() >= 9.8, 20000);
    QTest::qWait(100);
    const std::shared_ptr<Played> played = std::move(m_played);
    // Every decoded sample reached the sink, about ten seconds of them, played without a gap.
    QCOMPARE(played->sampleCount(), player.audioSamples());
    QVERIFY2(played->sampleCount() >= 44100 * 99 / 10, qPrintable(QString::number(played->sampleCount())));
    QVERIFY2(played->gapsMs() < 50, qPrintable(QString::number(played->gapsMs())));
    const QList<double> clicks = played->clicks();
    QCOMPARE(clicks.size(), 10);
    QCOMPARE(flashes.size(), 10);
    for (qsizetype i = 0; i < flashes.size(); ++i)
        QVERIFY2(std::abs(flashes[i] - clicks[i]) <= 40, qPrintable(QString::number(flashes[i] - clicks[i])));
}

QTEST_MAIN(tst_AudioSync)
#include "tst_AudioSync.moc"
