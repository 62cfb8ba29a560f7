/*
 * Checks how a camera settings file is located, read and turned into a choice of camera. The file
 * tests write bytes to disk, call getSetting() and then query static accessors, while the two
 * camera selection tests skip the disk and hand their text straight to readText(). The parsed
 * settings are static and outlive a test, so a test loads its own text before it asks for values.
 * The documents folder points at a temporary directory from before the first test until after the
 * last.
 */
#include "shell/device/CameraSettingHelper.h"

#include "platform/device/Device.h"
#include "platform/text/ShiftJis.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_CameraSetting : public QObject
{
    Q_OBJECT

    QTemporaryDir m_docs;

    // A failing QVERIFY in here returns from this helper only: the test is marked as failed, but
    // the caller carries on. The file is closed when f goes out of scope, so the bytes are on disk
    // before the caller reads them.
    void writeFile(const QByteArray& bytes)
    {
        // QFile::open() does not create folders, and the temporary directory starts out empty.
        QDir().mkpath(m_docs.filePath(QStringLiteral("sorvanti")));
        QFile f(CameraSettingHelper::filePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void initTestCase() { platform::Device::setDocumentsFolder(m_docs.path()); }
    void cleanupTestCase() { platform::Device::setDocumentsFolder({}); }
    // Runs before every data row too, so no file is left over from the row before. Removing a file
    // that is not there just returns false.
    void init() { QFile::remove(m_docs.filePath(QStringLiteral("sorvanti/CameraSetting.kvf"))); }

    void fileLiesBelowTheAppFolderOfTheDocuments()
    {
        QCOMPARE(CameraSettingHelper::filePath(), m_docs.filePath(QStringLiteral("sorvanti/CameraSetting.kvf")));
    }

    // Loads a file with one setting on first. Without that step the untouched starting values
    // would pass, and a reader that kept old values when the file is gone would go unnoticed.
    void withoutAFileEverythingIsOff()
    {
        writeFile("#EnhancedMicrophone:\"ON\"\r");
        CameraSettingHelper::getSetting();
        QVERIFY(CameraSettingHelper::existEnhancedMicrophone());
        QVERIFY(QFile::remove(CameraSettingHelper::filePath()));
        CameraSettingHelper::getSetting(); // emptied at each read
        QCOMPARE(CameraSettingHelper::frontCamera(), QString(""));
        // A null QString compares equal to an empty one, so the comparison above cannot tell them
        // apart; this line demands a non-null text.
        QVERIFY(!CameraSettingHelper::frontCamera().isNull());
        QVERIFY(!CameraSettingHelper::existFrontCamera());
        QCOMPARE(CameraSettingHelper::connectFrontCamera(), -1);
        QVERIFY(!CameraSettingHelper::existEnhancedMicrophone());
        QVERIFY(!CameraSettingHelper::audioEchoCancelOn());
    }

    void lines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("front");      // expected frontCamera
        // Kept apart from the value, because a key may be present with nothing behind it: the row
        // without a colon expects an empty name together with true.
        QTest::addColumn<bool>("hasFront");
        QTest::addColumn<bool>("enhanced");
        QTest::addColumn<bool>("echo");
        QTest::newRow("spaces around the colon") << "#EnhancedMicrophone  :  \"ON\"" << "" << false << true << false;
        // The key is there, yet both microphone queries expect false. For this key "exist"
        // therefore depends on the value being exactly ON, not on the line being present.
        QTest::newRow("value in lower case") << "#EnhancedMicrophone:\"on\"" << "" << false << false << false;
        QTest::newRow("ON without quotes") << "#EnhancedMicrophone:ON" << "" << false << true << false;
        // The blank behind the closing quote stays part of the value, which then differs from ON.
        // Blanks next to the colon do no such harm, as the first row shows.
        QTest::newRow("space after closing quote") << "#EnhancedMicrophone:\"ON\" " << "" << false << false << false;
        QTest::newRow("key without #") << "AudioEchoCancel:\"ON\"" << "" << false << false << true;
        QTest::newRow("key case matters") << "#audioechocancel:\"ON\"" << "" << false << false << false;
        // The echo column expects true: ON from the first line is kept and the later OFF is
        // ignored.
        QTest::newRow("first line of a key wins") << "#AudioEchoCancel:\"ON\"\r#AudioEchoCancel:\"OFF\""
                                                  << "" << false << false << true;
        QTest::newRow("line without colon") << "#FrontCamera" << "" << true << false << false;
        // Every line end separates lines, and only the first colon splits.
        QTest::newRow("CR LF lines")
            << "#FrontCamera:\"Cam A\"\r\n#EnhancedMicrophone:\"ON\"\r\n#AudioEchoCancel:\"ON\"\r\n" << "Cam A" << true
            << true << true;
        QTest::newRow("LF lines") << "#FrontCamera:\"Cam A\"\n#EnhancedMicrophone:\"ON\"\n" << "Cam A" << true << true
                                  << false;
        QTest::newRow("CR lines") << "#AudioEchoCancel:\"ON\"\r#FrontCamera:\"B\"" << "B" << true << false << true;
        QTest::newRow("camera name with colons") << "#FrontCamera : \"USB Cam: 046d:0825\"" << "USB Cam: 046d:0825"
                                                 << true << false << false;
        QTest::newRow("quotes removed everywhere") << "#FrontCamera:\"a\"b\"\"" << "ab" << true << false << false;
        QTest::newRow("empty lines skipped") << "\r\r\n\n#FrontCamera:\"X\"\r\r" << "X" << true << false << false;
    }
    void lines()
    {
        QFETCH(QString, text);
        QFETCH(QString, front);
        QFETCH(bool, hasFront);
        QFETCH(bool, enhanced);
        QFETCH(bool, echo);
        // Encoded because getSetting() reads Shift-JIS bytes; readText(), used further down, takes
        // the decoded text.
        writeFile(platform::ShiftJis::encode(text));
        CameraSettingHelper::getSetting();
        QCOMPARE(CameraSettingHelper::frontCamera(), front);
        QCOMPARE(CameraSettingHelper::existFrontCamera(), hasFront);
        QCOMPARE(CameraSettingHelper::existEnhancedMicrophone(), enhanced);
        QCOMPARE(CameraSettingHelper::enhancedMicrophoneOn(), enhanced);
        QCOMPARE(CameraSettingHelper::audioEchoCancelOn(), echo);
    }

    void shiftJisCameraName()
    {
        // The circled digit belongs to the vendor extensions of code page 932, so a converter
        // limited to the standard JIS characters would lose it.
        writeFile(platform::ShiftJis::encode(QStringLiteral("#FrontCamera:\"内蔵カメラ①\"\r")));
        CameraSettingHelper::getSetting();
        QCOMPARE(CameraSettingHelper::frontCamera(), QStringLiteral("内蔵カメラ①"));
    }

    void connectedCamera_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("cameras");
        QTest::addColumn<int>("index");
        QTest::newRow("named camera connected") << "#FrontCamera:\"B\"" << QStringList{"A", "B"} << 1;
        QTest::newRow("named camera absent") << "#FrontCamera:\"C\"" << QStringList{"A", "B"} << -1;
        QTest::newRow("no cameras") << "#FrontCamera:\"A\"" << QStringList{} << -1;
        // The row before leaves "A" as the camera name, and "A" is also connected here. If
        // readText() kept old values, the result would be 0 instead of -1.
        QTest::newRow("no key") << "#EnhancedMicrophone:\"ON\"" << QStringList{"A"} << -1;
        // Neither case nor a trailing blank is evened out: "a" matches neither "A" nor "a ".
        QTest::newRow("exact name only") << "#FrontCamera:\"a\"" << QStringList{"A", "a "} << -1;
    }
    void connectedCamera()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, cameras);
        QFETCH(int, index);
        CameraSettingHelper::readText(text);
        QCOMPARE(CameraSettingHelper::connectFrontCamera(cameras), index);
    }

    // The rows pin an order of preference. On a desktop the named camera comes first, then a
    // camera facing the user, then the last in the list, and -1 if there are none. With "Gone" on
    // a desktop the name is not found, so the facing flag at position 1 decides; with no flag set,
    // three cameras give index 2.
    void cameraChoice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("cameras");
        // Runs parallel to the camera list, with one flag for each camera at the same position.
        QTest::addColumn<QList<bool>>("facing");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("index");
        const QStringList three{"Back", "Front", "USB"};
        const QList<bool> secondFaces{false, true, false};
        QTest::newRow("desktop: named camera") << "#FrontCamera:\"USB\"" << three << secondFaces << true << 2;
        QTest::newRow("desktop: named camera absent") << "#FrontCamera:\"Gone\"" << three << secondFaces << true << 1;
        QTest::newRow("tablet ignores the name") << "#FrontCamera:\"USB\"" << three << secondFaces << false << 1;
        QTest::newRow("no key: facing camera") << "" << three << secondFaces << true << 1;
        QTest::newRow("none facing: last") << "" << three << QList<bool>{false, false, false} << false << 2;
        QTest::newRow("no cameras") << "#FrontCamera:\"USB\"" << QStringList{} << QList<bool>{} << true << -1;
    }
    void cameraChoice()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, cameras);
        QFETCH(QList<bool>, facing);
        QFETCH(bool, desktop);
        QFETCH(int, index);
        CameraSettingHelper::readText(text);
        QCOMPARE(CameraSettingHelper::chooseCameraIndex(cameras, facing, desktop), index);
    }
};

QTEST_GUILESS_MAIN(tst_CameraSetting)
#include "tst_CameraSetting.moc"
