#include "support/DevServer.h"
#include "WebAppRecord.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The app itself, started as a process against the sample service: its start-up order
// and the hand-over of a later launch's start URL.
class tst_AppStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<DevServer> m_server;
    QString m_settings;

    int webAppPort() const { return m_server->port(QStringLiteral("WEBAPP")); }
    int serviceListReads() const { return int(m_server->requestsTo("/MPLQmodules/serviceList.kvf").size()); }
    // The files a process has mapped (its program, libraries, fonts).
    static QString mappedFiles(const QProcess& app)
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
        return maps.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(maps.readAll()) : QString();
    }

    // A launch of the app in a home folder of its own (its own invoke channel and stores).
    void start(QProcess& app, const QStringList& arguments) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(qEnvironmentVariable("SORVANTI_BUILD_DIR") + "/src/sorvanti",
                  QStringList{"--settings", m_settings} + arguments);
    }

private slots:
    void init()
    {
        QVERIFY(m_home.isValid());
        m_settings = m_home.filePath("sorvanti.ini");
        m_server = std::make_unique<DevServer>(QString(), QStringList{"--web-app", "--write-settings", m_settings},
                                               QStringList{"HTTP", "WEBAPP"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    }
    void cleanup() { m_server.reset(); }

    void launchShowsTheNotificationForThisPlatform()
    {
        // The sample notification is aimed at "#Android": it shows only when the platform
        // values are set before the login screen reads the service list.
        const QString shot = m_home.filePath("shot.png");
        QProcess app;
        start(app, {"--screenshot", shot});
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(serviceListReads(), 1);
        QVERIFY(webAppRecord(webAppPort()).isEmpty());
        const QImage image(shot);
        QCOMPARE(image.size(), QSize(1280, 700));
        // The alert's title bar, centred over the login screen.
        const QColor title = image.pixelColor(480, 262);
        QVERIFY2(qAbs(title.red() - 0x2b) < 8 && qAbs(title.green() - 0x5f) < 8 && qAbs(title.blue() - 0x8e) < 8,
                 qPrintable(title.name()));
    }

    void laterLaunchHandsItsStartUrlToTheRunningApp()
    {
        QProcess running;
        start(running, {});
        QVERIFY(running.waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(serviceListReads(), 1, 30000);
        // The login screen starts without the menu and lesson screens, and so without FFmpeg.
        QVERIFY(mappedFiles(running).contains(QStringLiteral("libQt6Quick")));
        QVERIFY(!mappedFiles(running).contains(QStringLiteral("sorvanti-screens")));
        QVERIFY(!mappedFiles(running).contains(QStringLiteral("libavcodec")));

        QProcess later;
        start(later, {"mplq://sample/menu/M1/D-1001"});
        QVERIFY(later.waitForFinished(30000));
        QCOMPARE(later.exitCode(), 0);
        // The start URL's menu read on the menu screen marks the hand-over as done, however
        // slowly the app runs (each session check before a load may lead to a read).
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->requestsTo("/services/sample/menuConfigs/M1.kvf").isEmpty(), 60000);
        // Its id is checked once, first; the menu screen then checks the session it got
        // before each of its menu loads.
        const QList<QJsonObject> checks = webAppRecordOf(webAppPort(), "/app/sessioncheck");
        QVERIFY(!checks.isEmpty());
        QCOMPARE(checks.first().value("form").toObject(), (QJsonObject{{"discernmentid", "D-1001"}}));
        for (qsizetype i = 1; i < checks.size(); ++i) {
            const QString id = checks.at(i).value("form").toObject().value("discernmentid").toString();
            QVERIFY2(!id.isEmpty() && id != u"D-1001", qPrintable(id));
        }
        QCOMPARE(serviceListReads(), 2);
        QCOMPARE(running.state(), QProcess::Running);
        // The menu screen came with the module of the screens.
        QVERIFY(mappedFiles(running).contains(QStringLiteral("sorvanti-screens")));
        running.terminate();
        if (!running.waitForFinished(10000)) {
            running.kill();
            running.waitForFinished(5000);
        }
    }
};

QTEST_GUILESS_MAIN(tst_AppStartup)
#include "tst_AppStartup.moc"
