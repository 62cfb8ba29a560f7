// The student's own voice published by the tile's publisher on nginx-rtmp, with the
// microphone chosen by the camera settings file: the microphone hears the app's own sound
// again after 150 ms mixed with the student's voice in another band, and the stream read
// back by ffmpeg is measured by band. The enhanced microphone ("EnhancedMicrophone")
// cancels the echo on the desktop and keeps the voice; "AudioEchoCancel" adds automatic
// gain; without the enhanced microphone, or with it off, the echo goes out as it came in.

#include "screens/tiles/DeliveryStreamHelper.h"

#include "platform/device/Device.h"
#include "platform/media/AudioSink.h"
#include "platform/media/MediaSources.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/device/CameraSettingHelper.h"
#include "support/EchoRoom.h"
#include "support/NginxRtmp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace echoscene;

class tst_OwnMicrophone : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void settingsChooseTheMicrophone_data();
    void settingsChooseTheMicrophone();

private:
    QTemporaryDir m_docs;
    std::unique_ptr<NginxRtmp> m_nginx;
    Scene m_scene;
};

void tst_OwnMicrophone::initTestCase()
{
    m_nginx = std::make_unique<NginxRtmp>();
    QVERIFY2(m_nginx->start(), qPrintable(m_nginx->errorString()));
    platform::Device::setDocumentsFolder(m_docs.path());
    QVERIFY(QDir().mkpath(m_docs.filePath(QStringLiteral("sorvanti"))));
    m_scene = makeScene(30, 150);
    platform::setAudioSinkFactory([] { return std::make_unique<platform::PacedAudioSink>(1000); });
    platform::setMicrophoneFactory([this](QObject* parent) { return new RoomMicrophone(m_scene, parent); });
}

void tst_OwnMicrophone::cleanupTestCase()
{
    platform::setMicrophoneFactory({});
    platform::setAudioSinkFactory({});
    platform::Device::setDocumentsFolder({});
    CommonHelper::setOsType({});
}

void tst_OwnMicrophone::settingsChooseTheMicrophone_data()
{
    QTest::addColumn<QString>("os");
    QTest::addColumn<QByteArray>("settings"); // the file's bytes; empty: no file
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("gain");
    QTest::newRow("no settings file") << Const::OS_TYPE_PC << QByteArray() << false << false;
    QTest::newRow("enhanced microphone off") << Const::OS_TYPE_PC
                                             << QByteArray("#EnhancedMicrophone:\"on\"\r\n#AudioEchoCancel:\"ON\"\r\n")
                                             << false << false;
    QTest::newRow("enhanced microphone") << Const::OS_TYPE_PC << QByteArray("#EnhancedMicrophone:\"ON\"\r\n") << true
                                         << false;
    QTest::newRow("enhanced microphone with echo cancel") << Const::OS_TYPE_PC
                                                          << QByteArray("#EnhancedMicrophone:\"ON\"\r\n#AudioEchoCancel:\"ON\"\r\n")
                                                          << true << true;
    QTest::newRow("echo cancel on a tablet") << Const::OS_TYPE_ANDROID
                                             << QByteArray("#EnhancedMicrophone:\"ON\"\r\n#AudioEchoCancel:\"ON\"\r\n")
                                             << true << false;
}

void tst_OwnMicrophone::settingsChooseTheMicrophone()
{
    QFETCH(QString, os);
    QFETCH(QByteArray, settings);
    QFETCH(bool, cancelled);
    QFETCH(bool, gain);
    CommonHelper::setOsType(os);
    QFile::remove(CameraSettingHelper::filePath());
    if (!settings.isEmpty()) {
        QFile f(CameraSettingHelper::filePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(settings);
    }
    CameraSettingHelper::getSetting();

    const QString name = QStringLiteral("class1-%1").arg(QTest::currentDataTag()).replace(' ', '-');
    QObject client;
    DeliveryStreamHelper helper(&client);
    helper.streamType = 1;
    QVERIFY(helper.hasMicrophone());
    helper.connect(m_nginx->rtmpUrl("live"), name);
    QVERIFY(m_nginx->waitForPublishing(name));
    const std::vector<double> sent = readBack(m_nginx->rtmpUrl("live") + "/" + name, 8);
    helper.close();
    QVERIFY2(sent.size() > size_t(7 * kRate), qPrintable(QString::number(sent.size())));

    const size_t from = 3 * kRate;
    const double m = 50;
    const double farDb = bandDb(m_scene.far, kFarLow + m, kFarHigh - m);
    const double heardEchoDb = bandDb(m_scene.near, kFarLow + m, kFarHigh - m);
    const double otherDb = bandDb(m_scene.other, kOtherLow + m, kOtherHigh - m);
    const double sentEchoDb = bandDb(sent, kFarLow + m, kFarHigh - m, from);
    const double sentOtherDb = bandDb(sent, kOtherLow + m, kOtherHigh - m, from);
    const QString figures = QStringLiteral("far end %1 dB, echo heard %2 dB, echo sent %3 dB (%4 dB below the far end); "
                                           "voice %5 dB, sent %6 dB")
                                .arg(farDb, 0, 'f', 1).arg(heardEchoDb, 0, 'f', 1).arg(sentEchoDb, 0, 'f', 1)
                                .arg(farDb - sentEchoDb, 0, 'f', 1).arg(otherDb, 0, 'f', 1).arg(sentOtherDb, 0, 'f', 1);
    qInfo().noquote() << QTest::currentDataTag() << ":" << figures;
    if (cancelled)
        QVERIFY2(sentEchoDb <= farDb - 20, qPrintable(figures));
    else
        QVERIFY2(std::abs(sentEchoDb - heardEchoDb) < 2, qPrintable(figures));
    if (gain)
        QVERIFY2(sentOtherDb >= otherDb + 3, qPrintable(figures));
    else
        QVERIFY2(sentOtherDb >= otherDb - 10 && sentOtherDb <= otherDb + 1, qPrintable(figures));
}

QTEST_MAIN(tst_OwnMicrophone)
#include "tst_OwnMicrophone.moc"
