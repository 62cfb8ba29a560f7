// Keep-awake as the desktop offers it, on the real app: a private bus (dbus-daemon) with a
// stand-in screen saver service, or a stand-in logind, that records its calls; the app
// starts on that bus as its session and system bus, draws its first screen and quits (its
// screenshot option).

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <poll.h>
#include <unistd.h>

namespace {

// org.freedesktop.ScreenSaver as a desktop's screen saver offers it.
class ScreenSaverStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList inhibits;
    QList<uint> uninhibits;

public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        inhibits << application + " / " + reason;
        return 7000 + uint(inhibits.size());
    }
    void UnInhibit(uint cookie) { uninhibits << cookie; }
};

// logind's manager as far as its inhibitors go: each one is held for as long as the caller
// keeps the descriptor it is given open.
class LogindStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    QStringList inhibits;
    int heldUntil = -1; // the read end: end of file once the caller let go

    ~LogindStandIn() override
    {
        if (heldUntil >= 0)
            ::close(heldUntil);
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        inhibits << what + " / " + who + " / " + mode;
        Q_UNUSED(why)
        int ends[2];
        if (::pipe(ends) != 0)
            return {};
        heldUntil = ends[0];
        QDBusUnixFileDescriptor lock(ends[1]); // a copy of its own goes to the caller
        ::close(ends[1]);
        return lock;
    }
};

// Whether every writer of the pipe has closed it (a read finds its end).
bool letGo(int readEnd)
{
    pollfd p{readEnd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char byte;
    return ::read(readEnd, &byte, 1) == 0;
}

} // namespace

class tst_KeepAwake : public QObject
{
    Q_OBJECT

    QString m_app;
    QTemporaryDir m_home;
    QTcpServer m_silentService;
    QProcess m_bus;
    QString m_address;

    // Runs the app on the private bus until it quits; its exit code, -1 when it did not end.
    int runApp(const QString& png, const std::function<void()>& whileRunning = {})
    {
        const QString root = QStringLiteral("http://127.0.0.1:%1/").arg(m_silentService.serverPort());
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        // Both buses are the private one, so nothing of this machine's is held.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(m_app, QStringList{QStringLiteral("--settings"),
                                     qEnvironmentVariable("SORVANTI_SOURCE_DIR") + QStringLiteral("/assets/sorvanti.ini"),
                                     QStringLiteral("--service-root"), root,
                                     QStringLiteral("--identification-url"), root + QStringLiteral("id"),
                                     QStringLiteral("--usage-log-url"), root + QStringLiteral("log"),
                                     QStringLiteral("--screenshot"), png});
        // The stand-in answers on this thread while the app runs.
        const auto ended = [&] {
            if (whileRunning)
                whileRunning();
            return app.state() == QProcess::NotRunning;
        };
        if (!QTest::qWaitFor(ended, 60000)) {
            app.kill();
            app.waitForFinished();
            return -1;
        }
        return app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        m_app = qEnvironmentVariable("SORVANTI_BUILD_DIR") + QStringLiteral("/src/sorvanti");
        if (!QFileInfo(m_app).isExecutable())
            QSKIP("the app is not built");
        QVERIFY(m_home.isValid());
        QVERIFY(m_silentService.listen(QHostAddress::LocalHost));
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY2(m_bus.waitForStarted(), "dbus-daemon does not start");
        QVERIFY(QTest::qWaitFor([&] { return m_bus.canReadLine(); }, 10000));
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }
    void cleanupTestCase()
    {
        m_bus.terminate();
        if (!m_bus.waitForFinished(5000))
            m_bus.kill();
        m_bus.waitForFinished();
    }

    // One inhibitor from the first screen on, given back once as the app quits.
    void inhibitsOnceAndLetsGoOnQuit()
    {
        ScreenSaverStandIn standIn;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("standin"));
            QVERIFY(bus.isConnected());
            QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &standIn,
                                       QDBusConnection::ExportAllSlots));
            QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        }
        const QString png = m_home.filePath(QStringLiteral("with.png"));
        const int code = runApp(png);
        {
            QDBusConnection bus(QStringLiteral("standin"));
            bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
            bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("standin"));
        QCOMPARE(code, 0);
        QCOMPARE(standIn.inhibits.size(), 1);
        QVERIFY2(standIn.inhibits.first().startsWith("sorvanti / "), qPrintable(standIn.inhibits.first()));
        QCOMPARE(standIn.uninhibits, QList<uint>{7001});
        QCOMPARE(QImage(png).size(), QSize(1280, 700));
    }

    // Without a screen saver service, logind's idle inhibitor, held until the app quits.
    void withoutAScreenSaverLogindKeepsItAwake()
    {
        LogindStandIn standIn;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("logind"));
            QVERIFY(bus.isConnected());
            QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &standIn,
                                       QDBusConnection::ExportAllSlots));
            QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.login1")));
        }
        const QString png = m_home.filePath(QStringLiteral("logind.png"));
        bool heldWhileRunning = false;
        const int code = runApp(png, [&] {
            if (standIn.heldUntil >= 0 && !letGo(standIn.heldUntil))
                heldWhileRunning = true;
        });
        {
            QDBusConnection bus(QStringLiteral("logind"));
            bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
            bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
        QCOMPARE(code, 0);
        QCOMPARE(standIn.inhibits.size(), 1);
        QVERIFY2(standIn.inhibits.first().startsWith("idle / sorvanti / block"), qPrintable(standIn.inhibits.first()));
        QVERIFY(heldWhileRunning);
        QTRY_VERIFY(letGo(standIn.heldUntil));
    }

    // No screen saver service and no logind: the app starts and draws as ever.
    void withoutAnyServiceStartsAsEver()
    {
        const QString png = m_home.filePath(QStringLiteral("without.png"));
        QCOMPARE(runApp(png), 0);
        QCOMPARE(QImage(png).size(), QSize(1280, 700));
    }
};

QTEST_GUILESS_MAIN(tst_KeepAwake)
#include "tst_KeepAwake.moc"
