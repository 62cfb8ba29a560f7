/*
 * Checks how launches that share a channel name find each other: the first becomes the primary,
 * and a later one hands its arguments over and ends as secondary. Most tests start a primary on a
 * fresh name, let launchInThread() or a raw socket play the other side, and compare the argument
 * lists that reach the primary's handler. The primary lives on the test's own thread, so its event
 * loop has to turn, through qWait or the QTRY macros, before anything arrives. The last tests
 * cover a real second process and the choice of the default name.
 */
#include "platform/device/InvokeChannel.h"
#include "platform/time/Guard.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace platform;

// A launch running alongside the primary: in its own thread, as the primary's event loop
// must keep turning while the hand-over waits for its answer.
static InvokeChannel::Role launchInThread(const QString& name, const QStringList& args)
{
    // -1 means no answer yet; the loop below ends once the launch stores its role.
    std::atomic<int> role{-1};
    std::thread t([&] {
        InvokeChannel second(name);
        role = int(second.start(args, 5000));
    });
    // Joining straight away would block the primary's event loop, and the launch would wait for an
    // answer that could not come. qWait keeps the loop turning until the role is there.
    while (role.load() < 0)
        QTest::qWait(5);
    t.join();
    return InvokeChannel::Role(role.load());
}

// A random name for each use keeps a test from meeting the socket of another test or of a running
// app.
static QString freshName() { return QStringLiteral("sorvanti-test-") + QUuid::createUuid().toString(QUuid::Id128); }

class tst_InvokeChannel : public QObject
{
    Q_OBJECT
private slots:
    // The primary's own start counts as an invoke too, here with an empty argument list.
    void plainLaunchGivesOneInvokeWithoutArguments()
    {
        InvokeChannel first(freshName());
        QCOMPARE(first.start({}), InvokeChannel::Role::Primary);
        QList<QStringList> got;
        first.setHandler([&](const QStringList& a) { got << a; });
        QVERIFY(got.isEmpty()); // delivered as an event of its own
        QTRY_COMPARE(got.size(), 1);
        QCOMPARE(got.first(), QStringList());
        // Further rounds of the event loop would bring out a second delivery of the same invoke.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(got.size(), 1);
    }

    // Covers both sides of setHandler(): invokes that came before it are kept and then delivered
    // in launch order, later ones go straight to the handler. The URLs must come through
    // unchanged, with %2F still encoded and the Japanese text intact.
    void laterLaunchesHandTheirUrlsOverInOrder()
    {
        const QString name = freshName();
        InvokeChannel first(name);
        QCOMPARE(first.start({QStringLiteral("mplq://S/menu/M/D")}), InvokeChannel::Role::Primary);
        // Invokes wait for the handler, which the first screen sets later.
        QCOMPARE(launchInThread(name, {QStringLiteral("mplq://S/od/L%2F1/D2")}), InvokeChannel::Role::Secondary);
        QCOMPARE(launchInThread(name, {}), InvokeChannel::Role::Secondary);
        QCOMPARE(launchInThread(name, {QStringLiteral("mplq://日本/live/C/D")}), InvokeChannel::Role::Secondary);
        // Four are pending: one from the primary's own start and three from the launches, the one
        // without arguments included.
        QTRY_COMPARE(first.pendingCount(), 4);

        QList<QStringList> got;
        first.setHandler([&](const QStringList& a) { got << a; });
        QTRY_COMPARE(got.size(), 4);
        QCOMPARE(got[0], QStringList{QStringLiteral("mplq://S/menu/M/D")});
        QCOMPARE(got[1], QStringList{QStringLiteral("mplq://S/od/L%2F1/D2")});
        QCOMPARE(got[2], QStringList());
        QCOMPARE(got[3], QStringList{QStringLiteral("mplq://日本/live/C/D")});

        // With the handler set, a new launch arrives straight away.
        QCOMPARE(launchInThread(name, {QStringLiteral("mplq://x")}), InvokeChannel::Role::Secondary);
        QTRY_COMPARE(got.size(), 5);
    }

    // Two invokes wait when the handler is set, and the handler throws on both. Getting "a" and
    // "b" shows that the first exception did not stop the second delivery, and two errors show
    // that both exceptions reached the uncaught handler.
    void handlerFailureStaysInsideAndLaterInvokesStillCome()
    {
        const QString name = freshName();
        InvokeChannel first(name);
        first.start({QStringLiteral("a")});
        launchInThread(name, {QStringLiteral("b")});
        int errors = 0;
        setUncaughtHandler([&](std::exception_ptr) { ++errors; });
        QStringList got;
        first.setHandler([&](const QStringList& a) {
            got << a;
            throw std::runtime_error("handler failed");
        });
        QTRY_COMPARE(got, QStringList({"a", "b"}));
        QCOMPARE(errors, 2);
        // The handler refers to the local errors, so it is removed before that variable goes out
        // of scope.
        setUncaughtHandler({});
    }

    void leftoverSocketOfACrashedRunIsTakenOver()
    {
        // A socket file bound and never unlinked, as a crashed run leaves it.
        const QString name = freshName();
        // On Unix, QLocalServer places a plain name in the temp folder, so this is the path the
        // channel will want to listen on.
        const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        ::close(fd);
        // Closing the descriptor does not remove the file. This makes sure the leftover is really
        // there before the channel meets it.
        QVERIFY(QFile::exists(QFile::decodeName(path)));

        InvokeChannel first(name);
        QCOMPARE(first.start({}, 300), InvokeChannel::Role::Primary);
        // Being primary is not enough: a later launch must also reach the new socket behind the
        // old name.
        QCOMPARE(launchInThread(name, {QStringLiteral("u")}), InvokeChannel::Role::Secondary);
    }

    void peerThatNeverAnswersDoesNotTakeTheUrl()
    {
        // Something listens on the name but never acknowledges: the launch must not
        // believe its URL was handed over.
        const QString name = freshName();
        // The connection succeeds, but no code here reads from it or replies, so the launch has to
        // give up by its own time limit.
        QLocalServer mute;
        QVERIFY(mute.listen(name));
        std::atomic<int> role{-1};
        std::thread t([&] {
            InvokeChannel second(name);
            role = int(second.start({QStringLiteral("mplq://S/menu/M/D")}, 300));
        });
        while (role.load() < 0)
            QTest::qWait(5);
        t.join();
        // The test leaves open which other role comes out; it rules out Secondary, which would
        // mean that the URL was delivered.
        QVERIFY(InvokeChannel::Role(role.load()) != InvokeChannel::Role::Secondary);
    }

    void malformedAndOversizedFramesAreDropped_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QByteArray oversized;
        // The length is one above the limit and just 128 bytes follow, so the frame has to be
        // refused by its length: the announced body does not come.
        QDataStream(&oversized, QIODevice::WriteOnly) << quint32(InvokeChannel::kMaxFrameBytes + 1);
        oversized.append(QByteArray(128, 'x'));
        QTest::newRow("oversized length") << oversized;
        QByteArray junk;
        // The length matches the six bytes that follow, so the frame is complete and the fault
        // lies in the body alone.
        QDataStream(&junk, QIODevice::WriteOnly) << quint32(6);
        junk.append("\xff\xff\xff\xff\x00\x01", 6);
        QTest::newRow("body not a list") << junk;
        QByteArray trailing;
        {
            QByteArray body;
            QDataStream b(&body, QIODevice::WriteOnly);
            b.setVersion(QDataStream::Qt_6_4);
            b << QStringList{QStringLiteral("x")};
            body.append("zz");
            // The length covers the extra bytes too. The list takes 10 bytes (4 for the count, 4
            // for the string's length, 2 for "x") and "zz" makes 12, so a reader that stops after
            // the list leaves two over.
            QDataStream(&trailing, QIODevice::WriteOnly) << quint32(body.size());
            trailing.append(body);
        }
        QTest::newRow("bytes after the list") << trailing;
    }
    void malformedAndOversizedFramesAreDropped()
    {
        QFETCH(QByteArray, frame);
        const QString name = freshName();
        InvokeChannel first(name);
        first.start({});
        QList<QStringList> got;
        first.setHandler([&](const QStringList& a) { got << a; });
        // Waits for the primary's own invoke first, so that a count still at 1 later proves the
        // bad frame delivered nothing.
        QTRY_COMPARE(got.size(), 1);

        QLocalSocket raw;
        raw.connectToServer(name);
        QVERIFY(raw.waitForConnected(2000));
        raw.write(frame);
        raw.flush();
        // The raw socket does not close itself; reaching this state means the channel hung up on
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(raw.state(), QLocalSocket::UnconnectedState, 5000);
        QCOMPARE(got.size(), 1);
        // The channel still works for the next launch.
        QCOMPARE(launchInThread(name, {QStringLiteral("ok")}), InvokeChannel::Role::Secondary);
        QTRY_COMPARE(got.size(), 2);
    }

    // Runs this test program again, limited to childLaunch(), and passes the channel's name
    // through the environment.
    void secondLaunchInAnotherProcess()
    {
        const QString name = freshName();
        InvokeChannel first(name);
        QCOMPARE(first.start({}), InvokeChannel::Role::Primary);
        QList<QStringList> got;
        first.setHandler([&](const QStringList& a) { got << a; });
        QTRY_COMPARE(got.size(), 1);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SORVANTI_INVOKE_CHILD"), name);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childLaunch")});
        QVERIFY(child.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 10000);
        QCOMPARE(got[1], QStringList{QStringLiteral("mplq://S/menu/M/D")});
        QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 10000);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // A Qt test program exits with its number of failures, so 0 means the child's own check
        // for Secondary passed.
        QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
    }

    void defaultNameFollowsTheRuntimeFolder_data()
    {
        QTest::addColumn<QString>("runtime"); // "@tmp" is a fresh folder; "" leaves it unset
        QTest::addColumn<bool>("inside");
        QTest::newRow("runtime folder") << "@tmp" << true;
        QTest::newRow("unset") << "" << false;
        QTest::newRow("missing folder") << "@tmp/none" << false;
        QTest::newRow("relative") << "run" << false;
        // The 90 characters and "/sorvanti-invoke-" make 107 before the temp path is counted,
        // while a socket path on Linux has room for 108 bytes with its end mark.
        QTest::newRow("too long for a socket") << "@tmp/" + QString(90, u'd') << false;
    }
    void defaultNameFollowsTheRuntimeFolder()
    {
        QFETCH(QString, runtime);
        QFETCH(bool, inside);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        runtime.replace(QStringLiteral("@tmp"), tmp.path());
        // The long folder is created so that its length is the one reason to refuse it;
        // "@tmp/none" stays missing on purpose.
        if (runtime.endsWith(QString(90, u'd')))
            QVERIFY(QDir().mkpath(runtime));
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        // qgetenv gives an empty value for an unset variable too, so this flag decides whether to
        // restore or to unset. Restoring comes before the checks, as a failed one returns at once.
        const bool had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        const QString name = InvokeChannel::defaultServerName();
        if (had)
            qputenv("XDG_RUNTIME_DIR", saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");

        QVERIFY(name.contains(QStringLiteral("sorvanti-invoke-")));
        QCOMPARE(name.startsWith(tmp.path() + u'/'), inside);
        // A name inside the runtime folder is a full path; the fallback is a bare name without a
        // slash.
        QCOMPARE(name.contains(u'/'), inside);
        if (!inside)
            return;
        // The channel works there and leaves nothing behind when it ends.
        {
            // The inner scope destroys the channel before the check that its socket file is gone.
            InvokeChannel first(name);
            QCOMPARE(first.start({}), InvokeChannel::Role::Primary);
            QVERIFY(QFileInfo::exists(name));
            QCOMPARE(launchInThread(name, {QStringLiteral("mplq://S/od/L/D")}), InvokeChannel::Role::Secondary);
        }
        QVERIFY(!QFileInfo::exists(name));
    }

    // The second process of secondLaunchInAnotherProcess.
    void childLaunch()
    {
        // As a private slot this also runs in the normal pass, where the variable is not set and
        // the test is skipped.
        const QString name = qEnvironmentVariable("SORVANTI_INVOKE_CHILD");
        if (name.isEmpty())
            QSKIP("runs only as the second process of secondLaunchInAnotherProcess");
        InvokeChannel second(name);
        QCOMPARE(second.start({QStringLiteral("mplq://S/menu/M/D")}), InvokeChannel::Role::Secondary);
    }
};

QTEST_GUILESS_MAIN(tst_InvokeChannel)
#include "tst_InvokeChannel.moc"
