// scripts/demo as a user runs it: the whole sample service comes up on loopback, the app
// runs against it, and nothing the script started is left running afterwards, whether the
// app quits or the script is stopped. The script runs in a session of its own, so that
// every process it started, however deep, can be found by that session.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

struct Proc
{
    int pid = 0;
    QString name;
};

// The processes of a session, by /proc/PID/stat ("pid (comm) state ppid pgrp session ...").
QList<Proc> sessionProcesses(int session)
{
    QList<Proc> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        // state ppid pgrp session; a zombie has ended already.
        if (fields.size() > 3 && fields[0] != "Z" && fields[3].toInt() == session)
            found.append({pid, QString::fromLatin1(stat.mid(open + 1, close - open - 1))});
    }
    return found;
}

QString names(const QList<Proc>& procs)
{
    QStringList out;
    for (const Proc& p : procs)
        out << QStringLiteral("%1 %2").arg(p.pid).arg(p.name);
    return out.join(QStringLiteral(", "));
}

bool hasProcess(const QList<Proc>& procs, const QString& name)
{
    return std::any_of(procs.begin(), procs.end(), [&](const Proc& p) { return p.name == name; });
}

} // namespace

class tst_DemoScript : public QObject
{
    Q_OBJECT

    QString m_source;
    QString m_build;
    QTemporaryDir m_home;

    // Starts the demo in a session of its own; its pid is the session's id.
    void startDemo(QProcess& demo, const QStringList& appOptions)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SORVANTI_NO_SETUP"), QStringLiteral("1"));
        env.insert(QStringLiteral("SORVANTI_BUILD"), m_build);
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        demo.setProcessEnvironment(env);
        demo.setProcessChannelMode(QProcess::SeparateChannels);
        demo.setChildProcessModifier([] { ::setsid(); });
        demo.start(m_source + QStringLiteral("/scripts/demo"), appOptions);
        QVERIFY(demo.waitForStarted(10000));
    }

    // Waits until the app runs in the demo's session.
    static bool waitForApp(QProcess& demo)
    {
        const int session = int(demo.processId());
        for (int i = 0; i < 3000; ++i) {
            if (demo.state() == QProcess::NotRunning)
                return false;
            if (hasProcess(sessionProcesses(session), QStringLiteral("sorvanti")))
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    // Everything of the session is gone, at most a few seconds after the script ended.
    static void expectSessionEmpty(int session, const QStringList& allowed = {})
    {
        QList<Proc> left;
        for (int i = 0; i < 100; ++i) {
            left = sessionProcesses(session);
            left.removeIf([&](const Proc& p) { return allowed.contains(p.name); });
            if (left.isEmpty())
                return;
            QTest::qWait(100);
        }
        QFAIL(qPrintable(QStringLiteral("still running: ") + names(left)));
    }

    static void killSession(int session)
    {
        for (const Proc& p : sessionProcesses(session))
            ::kill(p.pid, SIGKILL);
    }

private slots:
    void initTestCase()
    {
        m_source = qEnvironmentVariable("SORVANTI_SOURCE_DIR");
        m_build = qEnvironmentVariable("SORVANTI_BUILD_DIR");
        if (!QFileInfo(m_build + QStringLiteral("/src/sorvanti")).isExecutable()
            || !QFileInfo(m_build + QStringLiteral("/tools/devserver/devserver")).isExecutable())
            QSKIP("the app or the sample service is not built");
        QVERIFY(m_home.isValid());
    }

    // The app draws its first screen against the running service and quits; the service,
    // the video server and its feeders end with it.
    void appQuitEndsEverything()
    {
        const QString png = m_home.filePath(QStringLiteral("first.png"));
        QProcess demo;
        startDemo(demo, {QStringLiteral("--screenshot"), png});
        const int session = int(demo.processId());
        const bool ended = demo.waitForFinished(280000);
        if (!ended)
            killSession(session);
        QVERIFY2(ended, "the demo did not end");
        const QByteArray errors = demo.readAllStandardError();
        QVERIFY2(demo.exitStatus() == QProcess::NormalExit && demo.exitCode() == 0, errors.constData());
        QVERIFY2(errors.contains("demo: sample service at http://127.0.0.1:"), errors.constData());
        QCOMPARE(QImage(png).size(), QSize(1280, 700));
        expectSessionEmpty(session);
    }

    // The script stopped by a signal, while the videos are still being made or while the
    // app runs, stops everything it started, the app too.
    void signalEndsEverything_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("appRunning");
        QTest::newRow("SIGTERM while the videos are made") << int(SIGTERM) << false;
        QTest::newRow("SIGINT while the app runs") << int(SIGINT) << true;
        QTest::newRow("SIGHUP while the app runs") << int(SIGHUP) << true;
    }
    void signalEndsEverything()
    {
        QFETCH(int, signal);
        QFETCH(bool, appRunning);
        QProcess demo;
        startDemo(demo, {});
        const int session = int(demo.processId());
        if (appRunning) {
            const bool up = waitForApp(demo);
            if (!up)
                killSession(session);
            QVERIFY2(up, demo.readAllStandardError().constData());
        } else {
            // Until the video server's ffmpeg runs.
            bool making = false;
            for (int i = 0; i < 300 && !making; ++i) {
                making = hasProcess(sessionProcesses(session), QStringLiteral("ffmpeg"));
                if (!making)
                    QTest::qWait(20);
            }
            QVERIFY(making);
        }
        ::kill(pid_t(session), signal);
        const bool ended = demo.waitForFinished(20000);
        if (!ended)
            killSession(session);
        QVERIFY2(ended, "the demo did not end at the signal");
        expectSessionEmpty(session);
    }

    // Killed outright, the script cannot stop anything itself: the services see their
    // input pipe close and end on their own. The app is the user's window and stays.
    void killedScriptLeavesOnlyTheApp()
    {
        QProcess demo;
        startDemo(demo, {});
        const int session = int(demo.processId());
        const bool up = waitForApp(demo);
        if (!up)
            killSession(session);
        QVERIFY2(up, demo.readAllStandardError().constData());
        const QList<Proc> running = sessionProcesses(session);
        QVERIFY2(hasProcess(running, QStringLiteral("devserver")) && hasProcess(running, QStringLiteral("nginx")),
                 qPrintable(names(running)));
        ::kill(pid_t(session), SIGKILL);
        QVERIFY(demo.waitForFinished(10000));
        expectSessionEmpty(session, {QStringLiteral("sorvanti")});
        killSession(session);
    }
};

QTEST_GUILESS_MAIN(tst_DemoScript)
#include "tst_DemoScript.moc"
