// The lesson screen removed at the awkward moments, against the sample service's setup,
// pictures and command channel, with the manual clock: during the start chain, during a
// re-synchronisation and while the lesson end is pending, nothing the screen started
// outlives it (no timer pending, no channel user, no request, no navigation); and a start
// chain that fails lifts the veil and shows the alert whose OK leaves the screen.

#include "ui/shell/ShellFixture.h"
#include "BrowserRecord.h"

#include "screens/lesson/LessonViewController.h"

#include "engine/CommandHelper.h"
#include "engine/DrawItem.h"
#include "engine/ICommandChannel.h"
#include "engine/StudentCommandHelper.h"
#include "platform/device/AppState.h"
#include "platform/store/LocalStore.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/core/UncaughtErrorHandler.h"
#include "shell/login/LoginInfo.h"
#include "shell/net/ReadKVFFile.h"
#include "support/DevServer.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(path, target))
            return false;
    }
    return true;
}

// Lecturer stroke texts "@Koushi1" on, each a fat stroke of 20 points wandering over
// board 1 (short enough that 20,000 of them fit the channel's one first message).
QJsonObject strokeSlots(int count)
{
    QJsonObject texts;
    quint32 seed = 7;
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(range));
    };
    for (int s = 1; s <= count; ++s) {
        int x = 20 + next(600);
        int y = 20 + next(440);
        QString points;
        for (int k = 0; k < 20; ++k) {
            x = qBound(0, x + next(61) - 30, 640);
            y = qBound(0, y + next(61) - 30, 480);
            points += QStringLiteral("%1point(%2, %3)").arg(k ? ", " : "").arg(x).arg(y);
        }
        const QString body = QStringLiteral("#command: #canvas_displayStroke, #data: [#member: \"(member 2 of castLib 2)\", "
                                            "#from: \"koushi\", #options: [#ink: 8, #color: rgb( %1, 0, 0)], "
                                            "#strokelist: [%2]]")
                                 .arg(s % 2 ? 255 : 128)
                                 .arg(points);
        texts.insert(QStringLiteral("@Koushi%1").arg(s),
                     QStringLiteral("[#errorCode: 0, #recipients: [\"@Koushi\"], #senderID: \"koushi\", "
                                    "#subject: \"Whiteboard data\", #content: [%1]]")
                         .arg(body));
    }
    return texts;
}

} // namespace

class tst_LessonRemoval : public QObject
{
    Q_OBJECT

private:
    ShellFixture m_fx;
    std::unique_ptr<DevServer> m_server;
    QTemporaryDir m_root;
    QTemporaryDir m_stores;
    Browser m_browser;

    QPointer<LessonViewController> open(const QString& playMode = "#live", const QString& classID = "live01")
    {
        m_fx.stack({"Login", "Menu"});
        ViewHelper::gotoNextView(LessonViewController::KIND, QVariantMap{{"playMode", playMode}, {"classID", classID}},
                                 {}, platform::Transition::immediate());
        return qobject_cast<LessonViewController*>(ViewHelper::nowController());
    }
    int channelUsers() const { return m_server->sharedObject("live01").value("users").toInt(); }
    qsizetype requests() const { return m_server->requests().size(); }
    // The screen is popped; what it started has ended once its deletion ran.
    void leave(const QPointer<LessonViewController>& c)
    {
        ViewHelper::gotoPrevView(platform::Transition::immediate());
        flushDeletes();
        QVERIFY(!c);
        QCOMPARE(m_fx.window->navigator().topKind(), QString("Menu"));
    }
    // Nothing of the screen comes back: no timer, no request, no channel user, no page.
    void nothingOutlives()
    {
        QCOMPARE(m_fx.clock->pendingCount(), 0);
        const qsizetype before = requests();
        for (int i = 0; i < 12; ++i) {
            m_fx.clock->advance(5000);
            QTest::qWait(20);
        }
        QCOMPARE(requests(), before);
        QTRY_COMPARE_WITH_TIMEOUT(channelUsers(), 1, 5000);
        QCOMPARE(m_fx.window->navigator().topKind(), QString("Menu"));
        QVERIFY(m_browser.opened.isEmpty());
    }
    bool running(LessonViewController* c) const
    {
        return c && !c->initView() && c->scHelper() && !c->initMode() && channelUsers() == 2;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(copyTree(DevServer::sampleDataRoot(), m_root.path()));
        // The recorded lesson's start-time file is missing: its start chain fails.
        QVERIFY(QFile::remove(m_root.filePath("contents/sample01/LecLog/QTSMT.kvf")));
        QFile script(m_root.filePath("lecturer.script"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("lesson live01\nsubject Whiteboard data\n"
                     "0 #command: #execcommand, #data: [#msg: #setwbno, #Option: 1]\n");
        script.close();
        m_server = std::make_unique<DevServer>(
            m_root.path(), QStringList{"--rtmp-port", "0", "--lecturer-script", m_root.filePath("lecturer.script")},
            QStringList{"HTTP", "RTMP", "SO_CONTROL"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        Const::loadSettings({"--service-root=" + m_server->url()});
        UncaughtErrorHandler::install();
        platform::LocalStore::setFolder(m_stores.filePath("stores"));
        QDesktopServices::setUrlHandler("http", &m_browser, "open");
        QDesktopServices::setUrlHandler("https", &m_browser, "open");
        QTRY_COMPARE_WITH_TIMEOUT(channelUsers(), 1, 10000);
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    void init()
    {
        m_fx.setUp();
        LessonViewController::registerView();
        SystemParams::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        ReadKVFFile::reset();
        LoginInfo session;
        session.setLoginId("student01");
        SystemParams::setLoginInfo(session);
        ICommandChannel::setDefaultFactory(CommandHelper::factory());
        m_browser.opened.clear();
        QVERIFY(m_server->reset());
    }
    void cleanup()
    {
        m_fx.tearDown();
        ICommandChannel::setDefaultFactory({});
        SystemParams::reset();
        ReadKVFFile::reset();
    }

    void removedDuringTheStartChain_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("before the setup answers") << "setup";
        QTest::newRow("while the pictures load") << "pictures";
    }
    void removedDuringTheStartChain()
    {
        QFETCH(QString, step);
        // A board picture hangs for a while before it is served.
        QVERIFY(m_server->script(QJsonObject{
            {"path", "/contents/sample01/WBLib/board2.jpg"}, {"delayMs", 3000}, {"serve", true}}));
        const QString setup = QStringLiteral("/MPLQmodules/setupConfigurations/live01.kvf");
        if (step == "setup")
            QVERIFY(m_server->script(QJsonObject{{"path", setup}, {"delayMs", 3000}, {"serve", true}}));
        QPointer<LessonViewController> c = open();
        QVERIFY(c);
        // Left once the server has the request: one still on its way would be counted as
        // coming after the screen.
        if (step == "setup")
            QTRY_VERIFY_WITH_TIMEOUT(!m_server->requestsTo(setup).isEmpty(), 10000);
        if (step == "pictures")
            QTRY_VERIFY_WITH_TIMEOUT(c->scHelper() && !m_server->requestsTo("/contents/sample01/WBLib/board2.jpg").isEmpty(),
                                     10000);
        QVERIFY(c->initView());
        leave(c);
        nothingOutlives();
        QVERIFY(m_server->requestsTo("/usagelog/access.txt").isEmpty());
        QVERIFY(!ViewHelper::waitView());
    }

    void removedDuringAResynchronisation()
    {
        QPointer<LessonViewController> c = open();
        QTRY_VERIFY_WITH_TIMEOUT(running(c), 10000);
        // The lesson video cannot reach its server: its replay is pending when the screen
        // goes, as the re-synchronisation's new player and the channel's reconnection are.
        click(qobject_cast<QQuickItem*>(c->control("imgReload")));
        QVERIFY(ViewHelper::waitView());
        leave(c);
        nothingOutlives();
    }

    void removedBeforeTheResynchronisationOfAReactivation()
    {
        QPointer<LessonViewController> c = open();
        QTRY_VERIFY_WITH_TIMEOUT(running(c), 10000);
        platform::AppState app;
        app.applicationStateChanged(Qt::ApplicationActive);
        app.applicationStateChanged(Qt::ApplicationInactive);
        app.applicationStateChanged(Qt::ApplicationActive);
        leave(c);
        nothingOutlives();
        // Later activations reach no removed screen.
        app.applicationStateChanged(Qt::ApplicationInactive);
        app.applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(m_fx.clock->pendingCount(), 0);
    }

    void removedWhileTheExitIsPending_data()
    {
        QTest::addColumn<QString>("exit");
        QTest::newRow("lesson end") << "finish";
        QTest::newRow("back to the lesson list") << "back";
    }
    void removedWhileTheExitIsPending()
    {
        QFETCH(QString, exit);
        QPointer<LessonViewController> c = open();
        QTRY_VERIFY_WITH_TIMEOUT(running(c), 10000);
        if (exit == "finish")
            c->finishLesson();
        else
            click(qobject_cast<QQuickItem*>(c->control("btnClassList")));
        QVERIFY(c->exitPending());
        leave(c);
        nothingOutlives();
    }

    // The student leaves while the boards still draw the strokes of a long lesson that the
    // first synchronisation brought: the drawing is dropped and the screen goes at once.
    void leavingWhileTheFirstSynchronisationDraws()
    {
        constexpr int kStrokes = 20000;
        const QJsonObject texts = strokeSlots(kStrokes);
        QVERIFY(m_server->writeSlots("live01", texts) > 0);

        // What the drawing takes on this machine now, measured from the moment the student
        // could leave: the bound below follows the machine's load.
        QPointer<LessonViewController> c = open();
        QTRY_VERIFY_WITH_TIMEOUT(running(c) && !ViewHelper::waitView(), 60000);
        QPointer<DrawItem> board = c->scHelper()->drawCtrl("activeDraw1");
        QVERIFY(board);
        QVERIFY2(board->isDrawingInBackground(), "the board was drawn before the student could leave");
        QElapsedTimer drawing;
        drawing.start();
        QTRY_VERIFY_WITH_TIMEOUT(!board->isDrawingInBackground(), 60000);
        const qint64 drawMs = drawing.elapsed();
        click(qobject_cast<QQuickItem*>(c->control("btnClassList")));
        m_fx.clock->advance(Const::LEAVE_WAIT + 1000);
        flushDeletes();
        QVERIFY(!c);

        c = open();
        QTRY_VERIFY_WITH_TIMEOUT(running(c) && !ViewHelper::waitView(), 60000);
        board = c->scHelper()->drawCtrl("activeDraw1");
        QVERIFY(board);
        QVERIFY2(board->isDrawingInBackground(), "the board was drawn before the student could leave");
        click(qobject_cast<QQuickItem*>(c->control("btnClassList")));
        QVERIFY(c->exitPending());
        QElapsedTimer gone;
        gone.start();
        m_fx.clock->advance(Const::LEAVE_WAIT + 1000); // the way back is animated
        flushDeletes();
        const qint64 ms = gone.elapsed();
        QVERIFY(!c);
        QVERIFY(!board);
        QCOMPARE(m_fx.window->navigator().topKind(), QString("Menu"));
        qInfo("the screen went in %lld ms; its drawing takes %lld ms", ms, drawMs);
#if !defined(__SANITIZE_ADDRESS__)
        // Waiting for the drawing would take about all of it. (Under the address checker the
        // drawing may be all but done by the time the student can leave; that run looks for
        // memory faults in the teardown, not for its time.)
        QVERIFY2(ms * 3 < drawMs,
                 qPrintable(QString("the screen took %1 ms to go, its drawing %2 ms").arg(ms).arg(drawMs)));
#endif
        QVERIFY(m_server->removeSlots("live01", texts.keys()) > 0);
        nothingOutlives();
    }

    // The recorded lesson's start-time file is missing: the veil goes, the alert shows,
    // and its OK leaves the screen; the lesson never starts.
    void failingStartChainLeavesOnOk()
    {
        QPointer<LessonViewController> c = open("#od", "od01");
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.popUps().size() == 1 && !ViewHelper::waitView(), 10000);
        QVERIFY(c);
        QCOMPARE(c->view()->opacity(), 1.0);
        QVERIFY(SystemParams::UserInfo());
        QQuickItem* alert = m_fx.popUps().first();
        QCOMPARE(platform::Controls::get(ctl(alert, "lblTitle"), "text").toString(), QString("エラー"));
        QVERIFY(platform::Controls::get(ctl(alert, "lblMsg"), "text").toString().contains("404"));
        click(item(alert, "btnOK"));
        m_fx.clock->advance(1000); // the way back is animated
        flushDeletes();
        QVERIFY(!c);
        QCOMPARE(m_fx.window->navigator().topKind(), QString("Menu"));
        QVERIFY(m_fx.popUps().isEmpty());
        QVERIFY(m_server->requestsTo("/usagelog/access.txt").isEmpty());
        nothingOutlives();
    }
};

QTEST_MAIN(tst_LessonRemoval)
#include "tst_LessonRemoval.moc"
