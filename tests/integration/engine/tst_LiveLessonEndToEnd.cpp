// A live lesson from start to strokes, over real HTTP and a real shared object against the
// sample service: the setup chain with its appended files and roster fills the model, the
// student's own record is found, the lesson logic's dispatcher connects its channel, and
// the scripted lecturer's strokes land in the fake screen's board layers in order, each
// only after the lesson's writing delay.

#include "../../unit/engine/StudentLessonFixture.h"

#include "engine/CommandHelper.h"
#include "engine/ILectureLogicHost.h"
#include "engine/StudentLectureLogic.h"
#include "platform/time/Scheduler.h"
#include "shell/core/CommonHelper.h"
#include "shell/net/ComuServerHelper.h"
#include "shell/core/Const.h"
#include "shell/net/ReadKVFFile.h"
#include "support/DevServer.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace studentfixture;

namespace {

// The lecturer's timeline starts when the server starts; the strokes come late enough that
// the student has joined and finished its first synchronisation by then.
const char* kScript = "lesson live01\n"
                      "subject Whiteboard data\n"
                      "0 #command: #showstudentsrespons, #data: [#name: \"koushi\", #msg: \"[授業開始]\"]\n"
                      "6000 #command: #execcommand, #data: [#msg: #setwbno, #Option: 1]\n"
                      "6100 #command: #canvas_displayStroke, #data: [#member: \"#fat\", #from: \"koushi\", "
                      "#options: [#ink: 8, #color: rgb( 255, 0, 0)], #strokelist: [point(150, 120), point(40, 30)]]\n"
                      "6800 #command: #execcommand, #data: [#msg: #setwbno, #Option: 2]\n"
                      "6900 #command: #canvas_displayStroke, #data: [#member: \"#thin\", #from: \"koushi\", "
                      "#options: [#ink: 8, #color: rgb( 0, 0, 255)], #strokelist: [point(20, 20), point(180, 140)]]\n";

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

// The lesson screen: the fake screen's controls and recording controller, plus what the
// lesson logic needs of its controller; the channel's texts go to the dispatcher as the
// real controller hands them on.
class LiveScreen : public FakeLessonScreen, public ILectureLogicHost
{
public:
    LiveScreen() : FakeLessonScreen(QStringLiteral("#live")) {}

    LessonViewInfo* lessonInfo() const override { return &live; }
    ComuServerHelper* comuHelper() const override { return &comu; }
    QVariantMap* studentNameList() const override { return &liveNames; }
    QStringList* studentOrderList() const override { return &order; }
    ILessonScreen* targetScreen() const override { return const_cast<LiveScreen*>(this); }
    void setScHelper(CommandControlHelper* dispatcher) override
    {
        owned.reset(dispatcher);
        helper = qobject_cast<StudentCommandHelper*>(dispatcher);
    }
    void completeLoadFiles() override { ++completions; }

    void setActiveWb(int boardNo) override
    {
        calls << QStringLiteral("setActiveWb(%1)").arg(boardNo);
        live.setActiveWbNo(boardNo);
    }
    void getMessage(const QString& text, ICommandChannel::SlotKind kind) override
    {
        if (!SystemParams::UserInfo() || !helper)
            return;
        const bool stroke = text.contains(QStringLiteral("#canvas_displayStroke"));
        const_cast<StudentCommandHelper*>(helper)->parseAndExecMessage(text, live.WritingSpeed(), kind);
        if (stroke && !helper->initMode()) {
            strokeArrivals << platform::Time::nowMs();
            waitingAfterArrival << helper->waitingTextCount();
        }
    }
    void setAfterInitFunc() override
    {
        ++afterInits;
        if (helper)
            const_cast<StudentCommandHelper*>(helper)->initDrawLines();
    }

    mutable LessonViewInfo live{QStringLiteral("live01"), QStringLiteral("#live"), QStringLiteral("Android")};
    mutable ComuServerHelper comu;
    mutable QVariantMap liveNames;
    mutable QStringList order;
    std::unique_ptr<CommandControlHelper> owned;
    int completions = 0;
    int afterInits = 0;
    QList<qint64> strokeArrivals;
    QList<int> waitingAfterArrival;
};

bool drawing(const LiveScreen& screen, int board)
{
    return screen.helper && screen.helper->drawCtrl(QStringLiteral("activeDraw%1").arg(board));
}

} // namespace

class tst_LiveLessonEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void scriptedLecturerDrawsIntoTheBoardsAfterTheWritingDelay()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(copyTree(DevServer::sampleDataRoot(), root.path()));
        const QString scriptPath = root.filePath(QStringLiteral("lecturer.script"));
        {
            QFile f(scriptPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kScript);
        }
        DevServer server(root.path(), {"--rtmp-port", "0", "--lecturer-script", scriptPath},
                         {"HTTP", "RTMP", "SO_CONTROL"});
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));


        Const::loadSettings({"--service-root=" + server.url()});
        SystemParams::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        ReadKVFFile::reset();
        LoginInfo session;
        session.setLoginId(QStringLiteral("student01"));
        SystemParams::setLoginInfo(session);

        // The channel the app makes: a real one over the media server.
        ICommandChannel::setDefaultFactory(CommandHelper::factory());
        LiveScreen screen;
        StudentLectureLogic logic(&screen);
        SystemParams::setUserInfo(std::nullopt);
        ReadKVFFile::readClassInfo(QStringLiteral("live01"), QStringLiteral("#live"),
                                   [&logic](const QString& t) { logic.getServerTime(t); }, &logic);
        QTRY_COMPARE_WITH_TIMEOUT(screen.completions, 1, 10000);

        // The chain: the appended stream file and roster are in the model, the own record found.
        QCOMPARE(screen.live.Title(), QString("サンプル授業（ライブ・第1回）"));
        QCOMPARE(screen.live.WritingSpeed(), 2000);
        QCOMPARE(screen.live.FlashUrl(), QString("rtmp://127.0.0.1:%1/sorvanti").arg(server.port("RTMP")));
        const auto own = SystemParams::UserInfo();
        QVERIFY(own);
        QCOMPARE(own->Id(), QString("s001"));
        QCOMPARE(screen.order, (QStringList{"s001", "s002", "s004"}));
        QVERIFY(screen.helper);

        // The channel connects and synchronises: the lesson-start marker already in the
        // lecturer's slot is not acted on, the after-synchronisation step runs once.
        QTRY_COMPARE_WITH_TIMEOUT(screen.afterInits, 1, 10000);
        const qsizetype callsAtStart = screen.calls.size();
        QVERIFY(!drawing(screen, 1));

        // The lecturer's strokes arrive live and wait for the writing delay.
        QTRY_COMPARE_WITH_TIMEOUT(screen.strokeArrivals.size(), 1, 15000);
        QVERIFY(screen.waitingAfterArrival.at(0) >= 1);
        QVERIFY(!drawing(screen, 1));
        QTRY_VERIFY_WITH_TIMEOUT(drawing(screen, 1), 10000);
        const qint64 firstDrawn = platform::Time::nowMs();
        QVERIFY2(firstDrawn - screen.strokeArrivals.at(0) >= 1900,
                 qPrintable(QString::number(firstDrawn - screen.strokeArrivals.at(0))));
        QVERIFY(!drawing(screen, 2));
        QVERIFY(screen.helper->drawCtrl(QStringLiteral("readyDraw1")));

        QTRY_COMPARE_WITH_TIMEOUT(screen.strokeArrivals.size(), 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(drawing(screen, 2), 10000);
        QVERIFY(platform::Time::nowMs() - screen.strokeArrivals.at(1) >= 1900);
        QTRY_VERIFY_WITH_TIMEOUT(hasInk(screen.layer(QStringLiteral("activeDraw1")))
                                     || hasInk(screen.layer(QStringLiteral("imgDrawArea1"))),
                                 5000);
        QTRY_VERIFY_WITH_TIMEOUT(screen.helper->checkAllDraw(), 10000);
        QVERIFY(hasInk(screen.layer(QStringLiteral("activeDraw2"))) || hasInk(screen.layer(QStringLiteral("imgDrawArea2"))));
        QVERIFY(hasInk(screen.layer(QStringLiteral("readyDraw2"))) || hasInk(screen.layer(QStringLiteral("imgReadyDrawArea2"))));
        // Each stroke went to the board the lecturer had made active just before it.
        QVERIFY(!screen.helper->drawCtrl(QStringLiteral("activeDraw3")));
        QCOMPARE(screen.calls.mid(callsAtStart).filter(QStringLiteral("setActiveWb")),
                 (QStringList{"setActiveWb(1)", "setActiveWb(2)"}));

        screen.owned.reset();
        screen.helper = nullptr;
        ICommandChannel::setDefaultFactory({});
        SystemParams::reset();
        ReadKVFFile::reset();
    }
};

QTEST_MAIN(tst_LiveLessonEndToEnd)
#include "tst_LiveLessonEndToEnd.moc"
