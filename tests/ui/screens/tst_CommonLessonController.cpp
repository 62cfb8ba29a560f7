// The lesson controller base on a probe view with the board controls, against the sample
// service for the setup read and with the manual clock: creation from the lesson start
// data, board switch, free-space capacity and roster, clip commands without a clip, the
// not-available notice, the lesson finish and the repeating-timer registry.

#include "ui/shell/ShellFixture.h"
#include "BrowserRecord.h"

#include "screens/CommonLessonController.h"
#include "screens/StreamVideoHelper.h"

#include "engine/BoardItem.h"
#include "engine/DrawLayer.h"
#include "engine/EngineTypes.h"
#include "engine/ICommandChannel.h"
#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "engine/StudentCommandHelper.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/start/UrlStartInfo.h"
#include "support/DevServer.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

// Stands in for a real lesson screen: hooks that would act on a callout or a participation only
// record their arguments, and the join mode is a plain field, so a test can set the state and read
// back what the base class asked for.
class ProbeController : public CommonLessonController
{
public:
    QString getOSType() const override { return Const::OS_TYPE_ANDROID; }
    void closeCallout(const QString& data) override { callouts << data; }
    int joinMode() const override { return join; }
    // Flattens the four arguments into strings, so that a test compares a whole call with one
    // QStringList; leaveOnce expects for instance {"hana<<k7>>", "1", "1", ""}.
    void endJoinLecture(const QString& studentId, int mode, int type, const QString& fileName) override
    {
        ends << QStringList{studentId, QString::number(mode), QString::number(type), fileName};
    }
    // Returned by joinMode(); set it before leaveLesson, which passes it on to endJoinLecture as
    // the mode.
    int join = 0;
    QList<QStringList> ends;
    // Hands clip metadata straight to the base class, so the watch can be started without a stream
    // that delivers any.
    void clipMetaData(const QVariantMap& info) { onClipMetaData(info); }
    // The base handler runs first, then the clip surface is made inside the view's videoContainer;
    // video() and the clip tests depend on this second step.
    void creationCompleteHandler() override
    {
        CommonLessonController::creationCompleteHandler();
        makeClipSurface(platform::Controls::item(view(), QStringLiteral("videoContainer")));
    }
    // One entry for each closeCallout call, holding its argument; leaveOnce clears it midway to
    // count only the later calls.
    QStringList callouts;
};

// Start data that puts the lesson into free-space mode. The first array element is the capacity;
// "k7" and "hana" are the two halves of the own roster entry "hana<<k7>>" that giveChannel also
// uses.
class FreeSpaceStart : public UrlStartInfo
{
public:
    explicit FreeSpaceStart(int capacity) { setFreeSpaceItem(QJsonArray{capacity, "k7", "hana", 1, 2, ""}); }
};

// A channel whose "STUDENTS" slot holds what the test says.
class StudentsChannel : public ICommandChannel
{
public:
    // Keeps pointers, not copies: a test may change the list after the channel exists and the next
    // read sees it. Both targets must outlive the channel. A null closes means that disconnects
    // are not counted.
    explicit StudentsChannel(QStringList* students, int* closes = nullptr) : m_students(students), m_closes(closes) {}
    bool initMode() const override { return false; }
    void cmdSend(const QString&) override {}
    void sendRecipients(const QString&) override {}
    void reConnect() override {}
    void disConnected() override
    {
        if (m_closes)
            ++*m_closes;
    }
    // Returns the same list as getStudentsWithoutUpdate, so a result cannot depend on which of the
    // two the caller picks.
    QStringList getStudents() override { return *m_students; }
    QStringList getStudentsWithoutUpdate() const override { return *m_students; }
    void setStudents() override {}
    void setIsShowSelection(bool) override {}

private:
    QStringList* m_students;
    int* m_closes;
};

// Needs SORVANTI_SOURCE_DIR in the environment. When it is unset the path starts at "/tests", and
// the probe view is looked for at the root of the file system.
QUrl probeUrl()
{
    return QUrl::fromLocalFile(qEnvironmentVariable("SORVANTI_SOURCE_DIR") + "/tests/ui/screens/LessonProbe.qml");
}

} // namespace

class tst_CommonLessonController : public QObject
{
    Q_OBJECT

private:
    ShellFixture m_fx;
    // One server for the whole run, started in initTestCase; init resets it before each test.
    std::unique_ptr<DevServer> m_server;
    // Read by the channel through a pointer, so it can be filled before or after giveChannel.
    QStringList m_students;
    // Counts disConnected calls over every channel made in one test, not per channel.
    int m_channelCloses = 0;

    // Pushes the probe screen over Login and Menu with the lesson start data.
    ProbeController* open(const QString& playMode = "#live", const QString& classID = "live01")
    {
        // Two screens below the probe let a test tell "back one screen" (Menu) from "back to the
        // first" (Login).
        m_fx.stack({"Login", "Menu"});
        // The immediate transition makes the probe the current controller by the time
        // nowController() is asked in the next statement. Were another controller current, the
        // cast would give null.
        ViewHelper::gotoNextView("LessonProbe", QVariantMap{{"playMode", playMode}, {"classID", classID}}, {},
                                 platform::Transition::immediate());
        auto* c = dynamic_cast<ProbeController*>(ViewHelper::nowController());
        return c;
    }
    QObject* ctlOf(ProbeController* c, const QString& name) const { return c->control(name); }
    void giveChannel(ProbeController* c)
    {
        // The controller takes the helper over: oneCommandChannel shows that a replaced one is
        // deleted. The factory captures this fixture, so each channel it makes shares m_students
        // and m_channelCloses.
        c->setScHelper(new StudentCommandHelper(c, "hana<<k7>>", "@Canvas", "", "live01", {}, {}, {},
                                                [this](const ICommandChannel::Params&) {
                                                    return std::make_unique<StudentsChannel>(&m_students,
                                                                                             &m_channelCloses);
                                                }));
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        // The service root is taken from the running server, so the server has to be up before the
        // settings are loaded.
        Const::loadSettings({"--service-root=" + m_server->url()});
    }
    void init()
    {
        // Types are registered before a test loads the probe's QML, whose activeDraw items are
        // BoardItems.
        registerEngineTypes();
        m_fx.setUp();
        ViewHelper::registerView("LessonProbe", probeUrl(), [] { return new ProbeController; });
        m_server->reset();
        m_students.clear();
        m_channelCloses = 0;
        // The start info and SystemParams are static state. Without this reset a FreeSpaceStart
        // from one test would turn the next one into a free-space lesson.
        CommonHelper::setUrlStartInfo(nullptr);
        SystemParams::reset();
    }
    void cleanup()
    {
        CommonHelper::setUrlStartInfo(nullptr);
        m_fx.tearDown();
    }

    // The two play modes must read their setup from different folders, each with the class id as
    // the file name.
    void creationMakesTheModelAndReadsTheSetup_data()
    {
        QTest::addColumn<QString>("playMode");
        QTest::addColumn<QString>("classID");
        QTest::addColumn<QString>("path");
        QTest::newRow("on demand") << "#od" << "X" << "/MPLQmodules/setupConfigurationsOD/X.kvf";
        QTest::newRow("live") << "#live" << "live01" << "/MPLQmodules/setupConfigurations/live01.kvf";
    }
    void creationMakesTheModelAndReadsTheSetup()
    {
        QFETCH(QString, playMode);
        QFETCH(QString, classID);
        QFETCH(QString, path);
        ProbeController* c = open(playMode, classID);
        QVERIFY(c);
        QCOMPARE(ViewHelper::NowView(), c->view());
        QVERIFY(c->initView());
        LessonViewInfo* info = c->lessonInfo();
        QVERIFY(info);
        QCOMPARE(info->ClassID(), classID);
        QCOMPARE(info->PlayMode(), playMode);
        QCOMPARE(info->ChatMode(), 1);
        QCOMPARE(info->ChatModePrv(), 1);
        QVERIFY(c->logic());
        QCOMPARE(c->logic()->lessonInfo(), info);
        // The read is asynchronous, so the check polls until the server has logged the request.
        QTRY_COMPARE(m_server->requestsTo(path).size(), 1);
        if (playMode == "#live") // the plain logic reads the text into the model
            QTRY_COMPARE(info->WbLib(), m_server->url("contents/sample01/"));
        // The clip surface lies in the video container at its size and follows it.
        QVERIFY(c->video());
        QCOMPARE(c->video()->parentItem()->objectName(), QString("videoContainer"));
        QCOMPARE(c->video()->size(), QSizeF(320, 180));
        // Only the container is resized; the surface must take the new width without a call to the
        // controller.
        platform::Controls::item(c->view(), "videoContainer")->setWidth(400);
        QCOMPARE(c->video()->width(), 400.0);
    }

    // Board 2 with the pointer shown, to board 5 and back: the pointer comes back to its
    // place on board 2 at that board's current scale; board 5 shows none.
    void boardSwitch()
    {
        ProbeController* c = open();
        // Each large board shows a stroke layer; the pointer follows its scale.
        std::vector<std::unique_ptr<DrawLayer>> layers;
        // layers[i - 1] belongs to activeDraw i, so layers[1] further down is board 2.
        for (int i = 1; i <= 8; ++i) {
            layers.push_back(std::make_unique<DrawLayer>(800, 600));
            static_cast<BoardItem*>(ctlOf(c, "activeDraw" + QString::number(i)))->setDrawLayer(layers.back().get());
        }
        QObject* finger = ctlOf(c, "finger");
        QObject* large = ctlOf(c, "activeImg");
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        // Board 5 alone gets a picture on its small image. The large image must therefore stay
        // hidden on board 2 and show this picture on board 5.
        ctlOf(c, "readyImg5")->setProperty("source", picture);
        ctlOf(c, "readyImg5")->setProperty("visible", true);

        c->setActiveWb(2);
        QCOMPARE(c->lessonInfo()->ActiveWbNo(), 2);
        QCOMPARE(c->activeScreen(), 2);
        QVERIFY(!large->property("visible").toBool());
        for (int i = 1; i <= 8; ++i)
            QCOMPARE(ctlOf(c, "activeDraw" + QString::number(i))->property("visible").toBool(), i == 2);
        QCOMPARE(ctlOf(c, "activePos")->property("x").toDouble(), 1098.0);
        // The marker moves 75 down per board, from 60 - 2 for board 1: board 2 gives 60 + 75 - 2 =
        // 133, board 5 gives 60 + 300 - 2 = 358. Its x stays at 1098.
        QCOMPARE(ctlOf(c, "activePos")->property("y").toDouble(), 60 + 75 - 2.0);

        // Different factors for x and y expose a mix-up of the axes. The pointer at (100, 50) is
        // remembered as (100 / 0.5, 50 / 0.25) = (200, 200).
        layers[1]->setScaleX(0.5);
        layers[1]->setScaleY(0.25);
        finger->setProperty("x", 100);
        finger->setProperty("y", 50);
        finger->setProperty("visible", true);
        c->setActiveWb(5);
        QCOMPARE(c->fingerCtrl().value(2), QPointF(200, 200)); // board units
        QVERIFY(!finger->property("visible").toBool());
        QVERIFY(large->property("visible").toBool());
        QCOMPARE(large->property("source").value<QImage>(), picture);
        QCOMPARE(ctlOf(c, "activePos")->property("y").toDouble(), 60 + 4 * 75 - 2.0);

        layers[1]->setScaleX(1.0); // the layout changed meanwhile
        layers[1]->setScaleY(2.0);
        // The remembered (200, 200) is multiplied by the scale of now, not by the one at leaving:
        // 200 * 1.0 = 200 and 200 * 2.0 = 400.
        c->setActiveWb(2);
        QVERIFY(finger->property("visible").toBool());
        QCOMPARE(finger->property("x").toDouble(), 200.0);
        QCOMPARE(finger->property("y").toDouble(), 400.0);

        // The pointer hidden in between: coming back to board 2 shows it at the remembered place.
        c->setActiveWb(5);
        QVERIFY(!finger->property("visible").toBool());
        // Two boards without a pointer are visited in a row; leaving them must not overwrite what
        // is stored for board 2.
        c->setActiveWb(3);
        c->setActiveWb(2);
        QVERIFY(finger->property("visible").toBool());
        QCOMPARE(finger->property("x").toDouble(), 200.0);

        // A number outside the boards changes nothing.
        for (int bad : {0, 9, -1}) {
            c->setActiveWb(bad);
            QCOMPARE(c->lessonInfo()->ActiveWbNo(), 2);
            QVERIFY(ctlOf(c, "activeDraw2")->property("visible").toBool());
        }
    }

    // The capacity is 3 in each row. With the own id absent the list length decides: 3 entries
    // refuse, 2 admit. With it present only its index from zero counts: index 2 is admitted though
    // the list holds 5, index 3 is refused.
    void freeSpaceCapacity_data()
    {
        QTest::addColumn<QStringList>("students");
        QTest::addColumn<bool>("refused");
        const QString own = "hana<<k7>>";
        QTest::newRow("own id absent, list full") << QStringList{"a<<1>>", "b<<2>>", "c<<3>>"} << true;
        QTest::newRow("own id absent, room left") << QStringList{"a<<1>>", "b<<2>>"} << false;
        QTest::newRow("own id at position 2 of 5") << QStringList{"a<<1>>", "b<<2>>", own, "d<<4>>", "e<<5>>"} << false;
        QTest::newRow("own id at position 3") << QStringList{"a<<1>>", "b<<2>>", "c<<3>>", own, "e<<5>>"} << true;
    }
    void freeSpaceCapacity()
    {
        QFETCH(QStringList, students);
        QFETCH(bool, refused);
        CommonHelper::setUrlStartInfo(std::make_shared<FreeSpaceStart>(3));
        ProbeController* c = open();
        giveChannel(c);
        m_students = students;
        // Runs the capacity check, so the channel and its list have to be in place first.
        c->setAfterInitFunc();
        flushDeletes();
        QCOMPARE(m_fx.window->popUps().size(), refused ? 1 : 0);
        if (refused) {
            QCOMPARE(ctl(m_fx.window->popUps().first(), "lblMsg")->property("text").toString(),
                     QString("定員数を超えているため参加出来ません。\n定員：3"));
            // A refusal leads to the first screen, past Menu, and not at once, hence the polling.
            QTRY_COMPARE(m_fx.window->navigator().topKind(), QString("Login"));
        } else {
            QCOMPARE(m_fx.window->navigator().topKind(), QString("LessonProbe"));
        }
    }

    // init has cleared the start info, so this is an ordinary lesson: four students raise no
    // alert, and the roster call leaves the lists empty even though a channel exists.
    void outsideFreeSpaceNoCheckAndNoRoster()
    {
        ProbeController* c = open();
        giveChannel(c);
        m_students = QStringList{"a<<1>>", "b<<2>>", "c<<3>>", "d<<4>>"};
        c->setAfterInitFunc();
        QVERIFY(m_fx.window->popUps().isEmpty());
        c->updateStudentOrderList();
        QVERIFY(c->lessonInfo()->StudentList().isEmpty());
        QVERIFY(c->studentOrderList()->isEmpty());
    }

    void freeSpaceRoster()
    {
        // A capacity well above the 100 entries keeps the limit out of this test.
        CommonHelper::setUrlStartInfo(std::make_shared<FreeSpaceStart>(200));
        ProbeController* c = open();
        c->updateStudentOrderList(); // no command helper yet: nothing
        QVERIFY(c->studentOrderList()->isEmpty());
        giveChannel(c);
        m_students = QStringList{"hana<<k7>>", "nokey"};
        // Two entries are there already, so s3 to s100 make exactly 100, and entry "sN" sits at
        // index N - 1.
        for (int i = 3; i <= 100; ++i)
            m_students << "s" + QString::number(i) + "<<x>>";
        c->updateStudentOrderList();

        const QList<User> users = c->lessonInfo()->StudentList();
        QCOMPARE(users.size(), 100);
        QCOMPARE(users[0].Id(), QString("hana(stu01)"));
        QCOMPARE(users[0].Name(), QString("hana"));
        QCOMPARE(users[0].LoginId(), QString("hana"));
        QCOMPARE(users[0].RealName(), QString());
        QCOMPARE(users[1].Id(), QString("(stu02)")); // no "<<": an empty name
        QCOMPARE(users[9].Id(), QString("s10(stu10)"));
        // The number has two digits and wraps at 100: position 10 gives stu10, position 100 gives
        // stu00.
        QCOMPARE(users[99].Id(), QString("s100(stu00)"));
        QCOMPARE(c->lessonInfo()->StudentAllList().size(), 100);
        QVERIFY(SystemParams::UserInfo());
        // The own user record is taken from the roster entry that matches the own id, here the
        // first one.
        QCOMPARE(SystemParams::UserInfo()->Id(), QString("hana(stu01)"));
        QCOMPARE(c->studentNameList()->value("hana(stu01)").toMap().value("name").toString(), QString("hana"));

        // Ids once added stay; the lists hold only the current entries.
        m_students = QStringList{"taro<<q>>"};
        c->updateStudentOrderList();
        QCOMPARE(c->lessonInfo()->StudentList().size(), 1);
        QCOMPARE(c->lessonInfo()->StudentList()[0].Id(), QString("taro(stu01)"));
        // The 100 earlier ids plus "taro(stu01)". The number 01 is used again, but the name in
        // front makes it a new id, appended after the old ones.
        QCOMPARE(c->studentOrderList()->size(), 101);
        QCOMPARE(c->studentOrderList()->first(), QString("hana(stu01)"));
        QVERIFY(c->studentNameList()->contains("hana(stu01)"));
    }

    // Pause, seek, resume and stop can arrive with no clip playing; none may create a player, set
    // the pause flag or start the watch.
    void clipCommandsWithoutAClipChangeNothing()
    {
        ProbeController* c = open();
        c->pauseOndemand(3);
        c->seekOndemand(4);
        c->resumeOndemand(5);
        QVERIFY(!c->clipPlayer());
        c->stopOndemand();
        QVERIFY(!c->isPause());
        QVERIFY(!c->clipWatchRunning());
    }

    // A second "#playondemand" closes the first clip player: one clip at a time. A clip's
    // watch without a numeric duration ends only when the clip goes.
    void oneClipAtATimeAndTheWatch()
    {
        ProbeController* c = open();
        c->playOndemand("rtmp://127.0.0.1:9/vod", "a.flv");
        // A QPointer, because the replaced player may be deleted at once or only closed and
        // deleted later; the check below accepts both.
        QPointer<BaseStreamHelper> first = c->clipPlayer();
        QVERIFY(first);
        QCOMPARE(static_cast<StreamVideoHelper*>(first.data())->video(), c->video());
        c->playOndemand("rtmp://127.0.0.1:9/vod", "b.flv");
        QVERIFY(c->clipPlayer() != first);
        QVERIFY(!first || first->isClosed());

        // The text "120" is not converted. The watch starts all the same, but without an end time.
        c->clipMetaData({{"duration", "120"}}); // not a number
        QVERIFY(c->clipWatchRunning());
        m_fx.clock->advance(5000);
        QVERIFY(c->clipPlayer());
        QVERIFY(c->clipWatchRunning());
        c->stopOndemand();
        QVERIFY(!c->clipPlayer());
        QVERIFY(!c->clipWatchRunning());

        // A watch whose clip is gone stops the clip road at its first tick.
        c->clipMetaData({{"duration", 120.0}});
        m_fx.clock->advance(1000);
        QVERIFY(!c->clipWatchRunning());
    }

    // Two notices 600 ms apart: it stays until 1000 ms after the second.
    void notAvailableNotice()
    {
        ProbeController* c = open();
        QObject* notice = ctlOf(c, "msgNoUsePop");
        QObject* anchor = ctlOf(c, "videoContainer");
        c->showMsgNoUse(anchor, 30);
        QVERIFY(notice->property("visible").toBool());
        QCOMPARE(notice->property("x").toDouble(), 0.0);
        QCOMPARE(notice->property("y").toDouble(), 80.0);
        m_fx.clock->advance(600);
        // The second notice restarts the time: it ends at 600 + 1000 = 1600 ms. Had the first
        // timer lived on, the notice would vanish at 1000 ms, and the check at 1599 ms would fail.
        c->showMsgNoUse(anchor, 10);
        m_fx.clock->advance(999);
        QVERIFY(notice->property("visible").toBool());
        m_fx.clock->advance(1);
        QVERIFY(!notice->property("visible").toBool());
    }

    void finish_data()
    {
        QTest::addColumn<bool>("freeSpace");
        QTest::addColumn<QString>("backTo");
        QTest::newRow("normal: back one screen, page with its query") << false << "Menu";
        QTest::newRow("free space: first screen, page without query") << true << "Login";
    }
    void finish()
    {
        QFETCH(bool, freeSpace);
        QFETCH(QString, backTo);
        if (freeSpace)
            CommonHelper::setUrlStartInfo(std::make_shared<FreeSpaceStart>(3));
        Browser browser;
        // Sends http links to the recorder's open slot instead of the system browser, so the test
        // can count them and look at their query.
        QDesktopServices::setUrlHandler("http", &browser, "open");
        LoginInfo session;
        session.setLoginId("student01");
        SystemParams::setLoginInfo(session);
        ProbeController* c = open("#live", "live01");
        // AnHTML is filled some time after the screen opens. This waits in real time, since the
        // manual clock drives timers but not the network.
        QTRY_VERIFY(!c->lessonInfo()->AnHTML().isEmpty());
        // The callback is empty; only whether the timer is still active matters. Once registered
        // it must run until the exit and stop with it.
        const platform::TimerId lessonTimer = m_fx.clock->startRepeating(1000, [] {});
        c->setRepeatingTimer(lessonTimer);

        c->finishLesson();
        c->finishLesson(); // the exit is armed once
        // The exit comes 12000 ms after finishLesson: at 11999 the screen and its timer are still
        // there, one millisecond later the timer stops and the page opens.
        m_fx.clock->advance(11999);
        QCOMPARE(m_fx.window->navigator().topKind(), QString("LessonProbe"));
        QVERIFY(m_fx.clock->isActive(lessonTimer));
        m_fx.clock->advance(1);
        QDesktopServices::unsetUrlHandler("http");
        QVERIFY(!m_fx.clock->isActive(lessonTimer));
        QCOMPARE(browser.opened.size(), 1);
        QCOMPARE(browser.opened[0].hasQuery(), !freeSpace);
        QTRY_COMPARE(m_fx.window->navigator().topKind(), backTo);
        // Long enough for a second 12000 ms exit to show itself, had the repeated finishLesson
        // armed one.
        m_fx.clock->advance(30000);
        QCOMPARE(browser.opened.size(), 1);
    }

    // Leaving ends the own participation at once and leaves 1.5 s later, once: a second
    // leave or a lesson end while it is pending does nothing, and the first action runs.
    void leaveOnce_data()
    {
        QTest::addColumn<bool>("ownRecord");
        QTest::addColumn<int>("join");
        QTest::addColumn<QString>("second"); // "leave", "finish" or ""
        QTest::newRow("pen participation, back twice") << true << 1 << "leave";
        QTest::newRow("no participation") << true << 0 << "";
        QTest::newRow("no student record yet") << false << 1 << "leave";
        QTest::newRow("lesson end while leaving") << true << 2 << "finish";
    }
    void leaveOnce()
    {
        QFETCH(bool, ownRecord);
        QFETCH(int, join);
        QFETCH(QString, second);
        ProbeController* c = open();
        std::optional<User> own;
        if (ownRecord) {
            own.emplace();
            own->setId("hana<<k7>>");
        }
        // Set after the screen is open, and also when empty, so that leaveLesson finds exactly the
        // record the row asks for.
        SystemParams::setUserInfo(own);
        c->join = join;
        QStringList actions;
        c->leaveLesson([&] { actions << "first"; });
        // Forgets callouts closed by the first leaveLesson, so the later comparison sees only the
        // close that belongs to the delayed action.
        c->callouts.clear();
        if (second == "leave")
            c->leaveLesson([&] { actions << "second"; });
        else if (second == "finish")
            c->finishLesson();
        // Mode 0 is reported too: the row without participation expects {"hana<<k7>>", "0", "1",
        // ""}. Only a missing own record suppresses the call.
        const QList<QStringList> ends = ownRecord ? QList<QStringList>{{"hana<<k7>>", QString::number(join), "1", ""}}
                                                  : QList<QStringList>{};
        // Compared before the clock moves, which proves that the participation ends at once and
        // not with the delayed action.
        QCOMPARE(c->ends, ends);
        m_fx.clock->advance(1499);
        QVERIFY(actions.isEmpty());
        m_fx.clock->advance(1);
        QCOMPARE(actions, QStringList{"first"});
        QCOMPARE(c->callouts, QStringList{""}); // the gear menu closed before the action
        // Goes past the 12000 ms of a lesson end, so a finish wrongly armed during the leave would
        // show up here.
        m_fx.clock->advance(20000);
        QCOMPARE(actions, QStringList{"first"});
        QCOMPARE(c->ends, ends);
    }

    // Removal cancels the pending finish, the clip and its watch, and the registered timers;
    // the command channel is closed and nothing navigates for the removed screen.
    void removalEndsWhatTheScreenStarted()
    {
        ProbeController* c = open();
        giveChannel(c);
        const platform::TimerId registered = m_fx.clock->startRepeating(200, [] {});
        c->setRepeatingTimer(registered);
        // Id 0 stands for no timer and must not be added, so the registry holds one entry.
        c->setRepeatingTimer(0); // a missing timer is ignored
        QCOMPARE(c->repeatingTimers().size(), 1);
        c->playOndemand("rtmp://127.0.0.1:9/vod", "a.flv");
        QPointer<BaseStreamHelper> clip = c->clipPlayer();
        c->clipMetaData({{"duration", 120.0}});
        c->finishLesson();
        c->showMsgNoUse(ctlOf(c, "videoContainer"), 0);
        // Removal may delete the controller at once or later; its state is looked at only while it
        // still exists.
        QPointer<ProbeController> alive(c);

        ViewHelper::gotoPrevView(platform::Transition::immediate());
        QVERIFY(!m_fx.clock->isActive(registered));
        QVERIFY(!clip || clip->isClosed());
        QCOMPARE(m_channelCloses, 1);
        if (alive) {
            QVERIFY(alive->isRemoved());
            QVERIFY(!alive->clipWatchRunning());
            QVERIFY(!alive->exitPending());
        }
        // The pending finish was due after 12000 ms. If it survived, it would go back once more,
        // from Menu to Login, and the depth would drop below 2.
        m_fx.clock->advance(20000);
        QCOMPARE(m_fx.window->navigator().topKind(), QString("Menu"));
        QCOMPARE(m_fx.window->navigator().depth(), 2);
    }

    // One command channel per screen: a newer dispatcher closes and replaces the one before.
    void oneCommandChannel()
    {
        ProbeController* c = open();
        giveChannel(c);
        QPointer<CommandControlHelper> first = c->ccHelper();
        // Passing the helper already held must not close or delete it, or the controller would be
        // left with a dangling pointer.
        c->setScHelper(first); // the same one again changes nothing
        QCOMPARE(m_channelCloses, 0);
        QCOMPARE(c->ccHelper(), first.data());
        giveChannel(c);
        // The old helper is gone as soon as the new one is set, without waiting for deferred
        // deletes.
        QVERIFY(!first);
        QVERIFY(c->ccHelper());
        QVERIFY(m_channelCloses >= 1);
    }

    void snapshotSaveFailureAlert()
    {
        ProbeController* c = open();
        // The text passed in does not reach the user: the alert shows a fixed title and message.
        c->errorFunc(QString("camera roll refused"));
        QCOMPARE(m_fx.window->popUps().size(), 1);
        QQuickItem* alert = m_fx.window->popUps().first();
        QCOMPARE(ctl(alert, "lblTitle")->property("text").toString(), QString("エラー"));
        QCOMPARE(ctl(alert, "lblMsg")->property("text").toString(), QString("保存に失敗しました。"));
        // Either form will do: no cancel button at all, or one that is hidden.
        QVERIFY(!ctl(alert, "btnCancel") || !ctl(alert, "btnCancel")->property("visible").toBool());
        QCOMPARE(m_fx.window->navigator().topKind(), QString("LessonProbe"));
        // Its OK takes the alert away; the screen's later removal frees it once.
        QPointer<ProbeController> alive(c);
        click(item(alert, "btnOK"));
        // Runs the deferred deletes, so the alert is really gone before the screen that raised it
        // is removed.
        flushDeletes();
        QVERIFY(m_fx.window->popUps().isEmpty());
        ViewHelper::gotoPrevView(platform::Transition::immediate());
        flushDeletes();
        QVERIFY(!alive);
        QCOMPARE(m_fx.window->navigator().topKind(), QString("Menu"));
    }
};

QTEST_MAIN(tst_CommonLessonController)
#include "tst_CommonLessonController.moc"
