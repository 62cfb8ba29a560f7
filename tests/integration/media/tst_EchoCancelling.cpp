// The enhanced microphone on nginx-rtmp: a microphone hears the app's own sound again
// after 120 ms (the echo) mixed with another voice in another band, the app plays that
// sound through its sound output, and the published stream, read back by ffmpeg, is
// measured by band: with the enhanced microphone the echo is cancelled and the other voice
// kept; with the default microphone the echo goes out as it came in.

#include "MediaTestSupport.h"
#include "support/EchoRoom.h"
#include "support/NginxRtmp.h"

#include "platform/media/AudioSink.h"
#include "platform/media/MediaSources.h"
#include "platform/media/Publisher.h"

using namespace platform;
using namespace echoscene;

class tst_EchoCancelling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void publishedEcho_data();
    void publishedEcho();

private:
    std::unique_ptr<NginxRtmp> m_nginx;
    Scene m_scene;
};

void tst_EchoCancelling::initTestCase()
{
    m_nginx = std::make_unique<NginxRtmp>();
    QVERIFY2(m_nginx->start(), qPrintable(m_nginx->errorString()));
    m_scene = makeScene(30, 120);
    // A sound output that plays in silence on the clock, whatever the machine has.
    setAudioSinkFactory([] { return std::make_unique<PacedAudioSink>(1000); });
    setMicrophoneFactory([this](QObject* parent) { return new RoomMicrophone(m_scene, parent); });
}

void tst_EchoCancelling::cleanupTestCase()
{
    setMicrophoneFactory({});
    setAudioSinkFactory({});
}

void tst_EchoCancelling::publishedEcho_data()
{
    QTest::addColumn<bool>("enhanced");
    QTest::addColumn<bool>("autoGain");
    QTest::newRow("default microphone") << false << false;
    QTest::newRow("enhanced microphone") << true << false;
    QTest::newRow("enhanced microphone with automatic gain") << true << true;
}

void tst_EchoCancelling::publishedEcho()
{
    QFETCH(bool, enhanced);
    QFETCH(bool, autoGain);
    const QString name = QStringLiteral("echo-%1-%2").arg(int(enhanced)).arg(int(autoGain));

    mediatest::RtmpStream out;
    QVERIFY(out.open(m_nginx->rtmpUrl("live")));
    Publisher publisher;
    publisher.setAudioSource(Publisher::Source::Device);
    publisher.setSilenceLevel(0, 2000);
    publisher.setEnhancedMicrophone(enhanced);
    publisher.setEchoSuppression(true);
    publisher.setAutoGain(autoGain);
    publisher.attach(out.ns.get());
    out.ns->publish(name);
    QVERIFY(out.waitFor("NetStream.Publish.Start"));
    QVERIFY(m_nginx->waitForPublishing(name));

    const std::vector<double> sent = readBack(m_nginx->rtmpUrl("live") + "/" + name, 9);
    publisher.close();
    QVERIFY2(sent.size() > size_t(8 * kRate), qPrintable(QString::number(sent.size())));

    // The first 3 s read back are the canceller's time to learn the room.
    const size_t from = 3 * kRate;
    const double m = 50; // measured a little inside each band
    const double farDb = bandDb(m_scene.far, kFarLow + m, kFarHigh - m);
    const double heardEchoDb = bandDb(m_scene.near, kFarLow + m, kFarHigh - m);
    const double otherDb = bandDb(m_scene.other, kOtherLow + m, kOtherHigh - m);
    const double sentEchoDb = bandDb(sent, kFarLow + m, kFarHigh - m, from);
    const double sentOtherDb = bandDb(sent, kOtherLow + m, kOtherHigh - m, from);
    const QString figures = QStringLiteral("far end %1 dB, echo heard %2 dB, echo sent %3 dB (%4 dB below the far end); "
                                           "other voice %5 dB, sent %6 dB")
                                .arg(farDb, 0, 'f', 1).arg(heardEchoDb, 0, 'f', 1).arg(sentEchoDb, 0, 'f', 1)
                                .arg(farDb - sentEchoDb, 0, 'f', 1).arg(otherDb, 0, 'f', 1).arg(sentOtherDb, 0, 'f', 1);
    qInfo().noquote() << QTest::currentDataTag() << ":" << figures;
    if (enhanced) {
        QVERIFY2(sentEchoDb <= farDb - 20, qPrintable(figures));
        // Automatic gain lifts the quiet voice; without it the voice keeps most of its
        // power (the suppression while both talk and the noise reduction take a few dB).
        if (autoGain)
            QVERIFY2(sentOtherDb >= otherDb + 3, qPrintable(figures));
        else
            QVERIFY2(sentOtherDb >= otherDb - 10 && sentOtherDb <= otherDb + 1, qPrintable(figures));
    } else {
        QVERIFY2(std::abs(sentEchoDb - heardEchoDb) < 2, qPrintable(figures));
        QVERIFY2(std::abs(sentOtherDb - otherDb) < 2, qPrintable(figures));
    }
}

QTEST_MAIN(tst_EchoCancelling)
#include "tst_EchoCancelling.moc"
