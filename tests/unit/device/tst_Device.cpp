#include "platform/device/AppState.h"
#include "platform/device/CameraRoll.h"
#include "platform/device/Device.h"
#include "platform/device/Permissions.h"
#include "platform/time/Guard.h"
#include "platform/time/ManualClock.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QDesktopServices>
#include <QDir>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

// Receives what would go to the system browser.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class tst_Device : public QObject
{
    Q_OBJECT
private slots:
    void meminfoFigure_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("bytes");
        const QByteArray real = "MemTotal:       16318888 kB\nMemFree:         1000000 kB\n"
                                "MemAvailable:    8123456 kB\nBuffers:          300000 kB\n";
        QTest::newRow("available wins over free") << real << qint64(8123456) * 1024;
        QTest::newRow("free when no available") << QByteArray("MemTotal: 10 kB\nMemFree: 7 kB\n") << qint64(7 * 1024);
        QTest::newRow("name must match whole") << QByteArray("MemAvailableX: 5 kB\nMemFree: 2 kB\n") << qint64(2048);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
        QTest::newRow("garbage value") << QByteArray("MemAvailable: lots kB\n") << qint64(-1);
        QTest::newRow("negative") << QByteArray("MemAvailable: -5 kB\n") << qint64(-1);
        QTest::newRow("overflow") << QByteArray("MemAvailable: 9223372036854775807 kB\n") << qint64(-1);
    }
    void meminfoFigure()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, bytes);
        QCOMPARE(Device::parseMeminfo(text), bytes);
    }

    void thisMachineHasAFreeMemoryFigure() { QVERIFY(Device::freeMemoryBytes() > 0); }

    void onlyHttpAndHttpsGoToTheBrowser_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << "http://example.com/a?b=1" << true;
        QTest::newRow("https upper-case scheme") << "HTTPS://example.com/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("own scheme") << "mplq://S/menu/M/D" << false;
        QTest::newRow("no host") << "http:///path" << false;
        QTest::newRow("relative") << "example.com" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyHttpAndHttpsGoToTheBrowser()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        UrlSink sink;
        for (const char* scheme : {"http", "https", "file", "javascript", "mplq"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &sink, "open");
        const bool handed = Device::openInBrowser(QUrl(url));
        for (const char* scheme : {"http", "https", "file", "javascript", "mplq"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        QCOMPARE(handed, opened);
        QCOMPARE(sink.opened.size(), opened ? 1 : 0);
    }

    void foldersAreCreatedWhereTheyAreSet()
    {
        QTemporaryDir dir;
        Device::setDocumentsFolder(dir.filePath(QStringLiteral("docs/deep")));
        Device::setAppStorageFolder(dir.filePath(QStringLiteral("private")));
        QCOMPARE(Device::documentsFolder(), dir.filePath(QStringLiteral("docs/deep")));
        QVERIFY(QDir(Device::documentsFolder()).exists());
        QVERIFY(QDir(Device::appStorageFolder()).exists());
        QVERIFY(Device::documentsFolder() != Device::appStorageFolder());
        Device::setDocumentsFolder({});
        Device::setAppStorageFolder({});
    }

    // What the desktop's inhibitors do with it is the keep-awake test's (tst_KeepAwake).
    void keepAwakeIsTakenUntilLetGo()
    {
        QVERIFY(Device::setKeepAwake(true));
        QVERIFY(Device::keepAwake());
        Device::setKeepAwake(false);
        QVERIFY(!Device::keepAwake());
    }

    void cameraRollNamesFromTimeWithoutOverwriting()
    {
        ManualClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)).toMSecsSinceEpoch());
        QTemporaryDir dir;
        CameraRoll::setFolder(dir.filePath(QStringLiteral("Pictures")));
        CameraRoll roll;
        QSignalSpy added(&roll, &CameraRoll::added);
        QImage image(4, 3, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QString first = roll.addImage(image);
        const QString second = roll.addImage(image);
        const QString third = roll.addImage(image);
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("sorvanti_20260304_050607.png"));
        QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("sorvanti_20260304_050607_2.png"));
        QCOMPARE(QFileInfo(third).fileName(), QStringLiteral("sorvanti_20260304_050607_3.png"));
        QCOMPARE(added.size(), 3);
        QImage back(second);
        QCOMPARE(back.size(), QSize(4, 3));
        QCOMPARE(back.pixelColor(1, 1), QColor(Qt::red));
        CameraRoll::setFolder({});
    }

    void cameraRollReportsFailures()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        CameraRoll::setFolder(blocker.fileName() + QStringLiteral("/below"));
        CameraRoll roll;
        QSignalSpy failed(&roll, &CameraRoll::addFailed);
        QImage image(2, 2, QImage::Format_RGB32);
        QVERIFY(roll.addImage(image).isEmpty());
        QVERIFY(roll.addImage(QImage()).isEmpty());
        QCOMPARE(failed.size(), 2);
        CameraRoll::setFolder({});
    }

    void desktopPermissionsFollowTheDevices_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("present");
        QTest::newRow("camera") << int(PermissionKind::Camera) << !QMediaDevices::videoInputs().isEmpty();
        QTest::newRow("microphone") << int(PermissionKind::Microphone) << !QMediaDevices::audioInputs().isEmpty();
        QTest::newRow("camera roll") << int(PermissionKind::CameraRoll) << true;
    }
    void desktopPermissionsFollowTheDevices()
    {
        QFETCH(int, kind);
        QFETCH(bool, present);
        DesktopPermissions p;
        const auto k = PermissionKind(kind);
        const PermissionStatus expected = present ? PermissionStatus::Granted : PermissionStatus::Unsupported;
        QCOMPARE(p.isSupported(k), present);
        QCOMPARE(p.status(k), expected);

        // The answer comes as a later event; a request made while one is open is answered
        // after it, never refused.
        QStringList answers;
        QVERIFY(p.request(k, [&](PermissionStatus s) { answers << QStringLiteral("first %1").arg(int(s)); }));
        QVERIFY(p.request(k, [&](PermissionStatus s) { answers << QStringLiteral("second %1").arg(int(s)); }));
        QVERIFY(answers.isEmpty());
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers, QStringList({QStringLiteral("first %1").arg(int(expected)),
                                       QStringLiteral("second %1").arg(int(expected))}));
    }

    void answerAfterTheBackendIsGoneIsDropped()
    {
        bool called = false;
        {
            DesktopPermissions p;
            p.request(PermissionKind::CameraRoll, [&](PermissionStatus) { called = true; });
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    void activateAndDeactivateOnChangesOnly()
    {
        AppState state;
        QStringList seen;
        state.setActivateHandler([&] { seen << "active"; });
        state.setDeactivateHandler([&] { seen << "inactive"; });
        // The offscreen platform may report the app active from the start: begin inactive.
        state.applicationStateChanged(Qt::ApplicationInactive);
        seen.clear();
        state.applicationStateChanged(Qt::ApplicationActive);
        state.applicationStateChanged(Qt::ApplicationActive);
        state.applicationStateChanged(Qt::ApplicationHidden);
        state.applicationStateChanged(Qt::ApplicationSuspended);
        state.applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(seen, QStringList({"active", "inactive", "active"}));
    }

    void handlerFailureDoesNotEscape()
    {
        std::exception_ptr seen;
        setUncaughtHandler([&](std::exception_ptr e) { seen = e; });
        AppState state;
        state.setActivateHandler([] { throw std::runtime_error("boom"); });
        state.applicationStateChanged(Qt::ApplicationInactive);
        state.applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(seen);
        setUncaughtHandler({});
    }
};

QTEST_MAIN(tst_Device)
#include "tst_Device.moc"
