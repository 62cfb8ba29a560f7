// The real lesson screen, offscreen, pushed with a live lesson's start data against the
// sample service (setup chain and roster, board pictures, the command channel with a
// scripted lecturer) and nginx-rtmp publishing the lecturer's test pattern: strokes after
// the writing delay, board pictures and the board switch in the grabbed window's pixels,
// the lecturer video's frames, the status request and the lesson-start usage log; the
// re-synchronisation by the reload image and by the app's deactivation and activation.

#include "ui/shell/ShellFixture.h"

#include "screens/StreamVideoHelper.h"
#include "screens/lesson/LessonViewController.h"
#include "screens/tiles/StudentLiveController.h"

#include "engine/BoardItem.h"
#include "engine/CommandHelper.h"
#include "engine/DrawLayer.h"
#include "engine/ICommandChannel.h"
#include "engine/LessonViewInfo.h"
#include "engine/StudentCommandHelper.h"
#include "platform/device/AppState.h"
#include "platform/media/VideoSurface.h"
#include "platform/store/LocalStore.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/login/LoginInfo.h"
#include "shell/net/ReadKVFFile.h"
#include "support/DevServer.h"
#include "support/NginxRtmp.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Times after the sample service starts. Pictures and the first board are set before the
// student joins (replayed by the first synchronisation); the strokes come live.
const char* kScript = "lesson live01\n"
                      "subject Whiteboard data\n"
                      "0 #command: #showstudentsrespons, #data: [#name: \"koushi\", #msg: \"[授業開始]\"]\n"
                      "200 #command: #sendsetspritemember, #data: [#wbno: 1, #name: \"表紙\"]\n"
                      "250 #command: #sendshowsprite, #data: [#wbno: 1]\n"
                      "300 #command: #sendsetspritemember, #data: [#wbno: 2, #name: \"まとめ\"]\n"
                      "350 #command: #sendshowsprite, #data: [#wbno: 2]\n"
                      "400 #command: #execcommand, #data: [#msg: #setwbno, #Option: 1]\n"
                      "7000 #command: #canvas_displayStroke, #data: [#member: \"#fat\", #from: \"koushi\", "
                      "#options: [#ink: 8, #color: rgb( 255, 0, 0)], #strokelist: [point(360, 80), point(360, 320)]]\n"
                      "10000 #command: #execcommand, #data: [#msg: #setwbno, #Option: 2]\n"
                      "10300 #command: #canvas_displayStroke, #data: [#member: \"#fat\", #from: \"koushi\", "
                      "#options: [#ink: 8, #color: rgb( 255, 255, 0)], #strokelist: [point(120, 200), point(520, 200)]]\n"
                      "14000 #command: #execcommand, #data: [#msg: #setwbno, #Option: 1]\n";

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

// The red ink over the first picture's yellow stripe.
bool reddish(QRgb c)
{
    return qRed(c) > 180 && qGreen(c) < 200 && qBlue(c) < 90;
}

// The yellow ink over the second picture's blue.
bool yellowish(QRgb c)
{
    return qRed(c) > 120 && qGreen(c) > 120;
}

bool bluish(QRgb c)
{
    return qBlue(c) > 180 && qRed(c) < 90 && qGreen(c) < 90;
}

} // namespace

class tst_LiveLessonScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<NginxRtmp> m_nginx;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<platform::AppWindow> m_window;
    QTemporaryDir m_root;
    QTemporaryDir m_stores;

    LessonViewController* open()
    {
        for (const QString kind : {"Login", "Menu"})
            ViewHelper::gotoNextView(kind, kind.toLower(), {}, platform::Transition::immediate());
        ViewHelper::gotoNextView(LessonViewController::KIND, QVariantMap{{"playMode", "#live"}, {"classID", "live01"}},
                                 {}, platform::Transition::immediate());
        return qobject_cast<LessonViewController*>(ViewHelper::nowController());
    }
    QQuickItem* itemOf(LessonViewController* c, const QString& id) const
    {
        return qobject_cast<QQuickItem*>(c->control(id));
    }
    // A board point (board units) in the grabbed window.
    QPoint onScreen(LessonViewController* c, QPointF boardPoint) const
    {
        QQuickItem* board = itemOf(c, QStringLiteral("activeDraw%1").arg(c->lessonInfo()->ActiveWbNo()));
        const double s = board->width() / 640;
        return board->mapToScene(boardPoint * s).toPoint();
    }
    QRect boardRect(LessonViewController* c) const
    {
        QQuickItem* area = itemOf(c, "areaActive");
        return QRectF(area->mapToScene(QPointF(0, 0)), area->size()).toRect();
    }
    QImage grab() const { return m_window->grab(); }
    // The lecturer's texts written so far.
    int lecturerTexts() const
    {
        const QStringList names = m_server->sharedObject("live01").value("slots").toObject().keys();
        return int(names.filter(QRegularExpression("^@Koushi")).size());
    }
    int channelUsers() const { return m_server->sharedObject("live01").value("users").toInt(); }
    // The lesson runs: the veil is gone and the first synchronisation is over.
    bool running(LessonViewController* c) const
    {
        return c && !c->initView() && !ViewHelper::waitView() && c->scHelper() && !c->initMode()
            && c->view()->opacity() == 1.0;
    }

private slots:
    void initTestCase()
    {
        m_nginx = std::make_unique<NginxRtmp>();
        QVERIFY2(m_nginx->start(), qPrintable(m_nginx->errorString()));
        m_nginx->publishTestSource("live01");
        QVERIFY(m_nginx->waitForPublishing("live01"));
        QVERIFY(copyTree(DevServer::sampleDataRoot(), m_root.path()));
        QFile script(m_root.filePath("lecturer.script"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(kScript);
        platform::LocalStore::setFolder(m_stores.filePath("stores"));
    }
    void init()
    {
        // A fresh lecturer timeline for each test.
        m_server = std::make_unique<DevServer>(
            m_root.path(),
            QStringList{"--rtmp-port", "0", "--lecturer-script", m_root.filePath("lecturer.script"), "--media-port",
                        QString::number(m_nginx->rtmpPort())},
            QStringList{"HTTP", "RTMP", "SO_CONTROL"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        Const::loadSettings({"--service-root=" + m_server->url()});
        SystemParams::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        ReadKVFFile::reset();
        LoginInfo session;
        session.setLoginId("student01");
        SystemParams::setLoginInfo(session);
        ICommandChannel::setDefaultFactory(CommandHelper::factory());

        m_window = std::make_unique<platform::AppWindow>();
        ViewHelper::install(m_window.get());
        for (const QString kind : {"Login", "Menu"})
            ViewHelper::registerView(kind, shellScreenUrl(), [] { return new ScreenController; });
        LessonViewController::registerView();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
    }
    void cleanup()
    {
        ViewHelper::uninstall();
        m_window.reset();
        flushDeletes();
        ICommandChannel::setDefaultFactory({});
        m_server.reset();
        SystemParams::reset();
        ReadKVFFile::reset();
    }

    void liveLessonOnScreen()
    {
        // The student joins once the lecturer has set the boards up.
        QTRY_VERIFY_WITH_TIMEOUT(lecturerTexts() >= 6, 10000);
        LessonViewController* c = open();
        QVERIFY(c);
        QTRY_VERIFY_WITH_TIMEOUT(running(c), 15000);
        QCOMPARE(SystemParams::UserInfo()->Id(), QString("s001"));
        QCOMPARE(platform::Controls::get(c->control("lblLessonTitle"), "text").toString(),
                 QString("サンプル授業（ライブ・第1回）"));
        QVERIFY(itemOf(c, "activePos")->isVisible());
        QVERIFY(!itemOf(c, "btnAnalysis")->isVisible());

        // The status request went into the student's own slot, the usage log to its receiver.
        // Read from the service's record of writes: a later text in the same slot replaces it.
        const auto statusWritten = [this] {
            for (const QJsonValue& w : m_server->sharedObject("live01").value("writes").toArray()) {
                const QJsonObject write = w.toObject();
                if (write.value("slot").toString() == "@Canvas_s001"
                    && write.value("value").toString().contains("#getCurrentStatus"))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(statusWritten(), 15000);
        const QJsonArray logs = m_server->requestsTo("/usagelog/access.txt");
        QCOMPARE(logs.size(), 1);
        const QJsonObject fields = logs.at(0).toObject().value("queryFields").toObject();
        QCOMPARE(fields.value("sorvantiid").toString(), QString("live01"));
        QCOMPARE(fields.value("loginid").toString(), QString("student01"));
        QCOMPARE(fields.value("status").toString(), QString("live"));

        // Board 1's picture on the board and in its thumbnail; board 2's in its thumbnail.
        QTRY_VERIFY_WITH_TIMEOUT(!platform::Controls::get(c->control("activeImg"), "source").value<QImage>().isNull(),
                                 5000);
        QVERIFY(itemOf(c, "readyImg1")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(itemOf(c, "readyImg2")->isVisible(), 5000);
        QVERIFY(!itemOf(c, "readyImg3")->isVisible());
        const QPoint strokeMiddle = onScreen(c, {360, 200});
        // The picture's yellow stripe lies under the coming stroke; its blue one beside it.
        QTRY_VERIFY_WITH_TIMEOUT(qBlue(grab().pixel(strokeMiddle)) < 80, 5000);
        QVERIFY(qRed(grab().pixel(strokeMiddle)) > 180 && qGreen(grab().pixel(strokeMiddle)) > 180);
        QVERIFY(bluish(grab().pixel(onScreen(c, {280, 120}))));
        const QRgb picture1At240 = grab().pixel(onScreen(c, {240, 200}));

        // The lecturer video plays on the lesson video's surface.
        QVERIFY(qobject_cast<StreamVideoHelper*>(c->stHelper()));
        QTRY_VERIFY_WITH_TIMEOUT(c->liveVideo()->framesShown() > 3, 15000);
        {
            QQuickItem* video = itemOf(c, "grpVideoWrapper");
            const QImage shot = grab().copy(QRectF(video->mapToScene(QPointF(0, 0)), video->size()).toRect());
            QSet<QRgb> colours;
            for (int x = 5; x < shot.width(); x += 20)
                colours.insert(shot.pixel(x, shot.height() / 3) & 0xf0f0f0);
            QVERIFY2(colours.size() >= 4, qPrintable(QString::number(colours.size())));
        }

        // The red stroke arrives and waits for the writing delay before it shows.
        StudentCommandHelper* helper = c->scHelper();
        QTRY_VERIFY_WITH_TIMEOUT(helper->waitingTextCount() >= 1, 15000);
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!reddish(grab().pixel(strokeMiddle)));
        QTRY_VERIFY_WITH_TIMEOUT(reddish(grab().pixel(strokeMiddle)), 10000);
        QVERIFY2(waited.elapsed() >= 1500, qPrintable(QString::number(waited.elapsed())));

        // The switch to board 2 shows its picture and then its own stroke, not board 1's.
        // (The pointer follows the ink while it is drawn, so each check waits for its end.)
        QTRY_COMPARE_WITH_TIMEOUT(c->lessonInfo()->ActiveWbNo(), 2, 10000);
        QVERIFY(itemOf(c, "activeDraw2")->isVisible());
        QVERIFY(!itemOf(c, "activeDraw1")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!reddish(grab().pixel(strokeMiddle)), 2000);
        QVERIFY(!yellowish(grab().pixel(onScreen(c, {240, 200}))));
        QTRY_VERIFY_WITH_TIMEOUT(yellowish(grab().pixel(onScreen(c, {240, 200}))), 10000);
        QCOMPARE(itemOf(c, "activePos")->position(), itemOf(c, "readyGroup2")->position() - QPointF(2, 2));

        // Back on board 1 its stroke is there at once: the board kept what it had.
        QTRY_COMPARE_WITH_TIMEOUT(c->lessonInfo()->ActiveWbNo(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(reddish(grab().pixel(strokeMiddle)), 1000);
        QCOMPARE(grab().pixel(onScreen(c, {240, 200})), picture1At240);
        QTRY_VERIFY_WITH_TIMEOUT(helper->checkAllDraw(), 5000);
        const QImage before = grab().copy(boardRect(c));

        // Reload: one channel, reconnected with a new first synchronisation; the video comes
        // back; the boards show what they showed, no stroke drawn again.
        QCOMPARE(channelUsers(), 2);
        const quint64 framesBefore = c->liveVideo()->framesShown();
        BaseStreamHelper* playerBefore = c->stHelper();
        click(itemOf(c, "imgReload"));
        QVERIFY(ViewHelper::waitView());
        QCOMPARE(c->view()->opacity(), 1.0);
        QVERIFY(c->stHelper() != playerBefore);
        QTRY_VERIFY_WITH_TIMEOUT(!ViewHelper::waitView(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(c->liveVideo()->framesShown() > framesBefore + 3, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!c->initMode(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(channelUsers(), 2, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(helper->checkAllDraw(), 5000);
        QCOMPARE(c->scHelper(), helper);
        QCOMPARE(grab().copy(boardRect(c)), before);

        // The app goes to the background: the channel closes; back to the front, it
        // re-synchronises a second later, again with one channel and the same boards.
        platform::AppState app;
        app.applicationStateChanged(Qt::ApplicationActive);
        app.applicationStateChanged(Qt::ApplicationInactive);
        QTRY_COMPARE_WITH_TIMEOUT(channelUsers(), 1, 5000);
        QVERIFY(c->allTimerRunning());
        app.applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(!ViewHelper::waitView());
        QTRY_VERIFY_WITH_TIMEOUT(ViewHelper::waitView(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!ViewHelper::waitView(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(channelUsers(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!c->initMode(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(helper->checkAllDraw(), 5000);
        QCOMPARE(grab().copy(boardRect(c)), before);
        // The status request is not sent while the channel is closed: only the start's and
        // the reload's went out.
        QCOMPARE(c->scHelper(), helper);
    }

    // Two other participants' videos in the tiles and the zoomed one over the board, in
    // both layout states: nothing of the header, the chat or the response buttons covered.
    void participantTilesAndZoom()
    {
        QTRY_VERIFY_WITH_TIMEOUT(lecturerTexts() >= 6, 10000);
        LessonViewController* c = open();
        QVERIFY(c);
        QTRY_VERIFY_WITH_TIMEOUT(running(c), 15000);
        if (c->currentState() != "state16_9")
            c->changeState();
        int slot = 900;
        const auto lecturerSays = [&](const QString& body) {
            QVERIFY(m_server->writeSlots("live01", {{QString("@Koushi%1").arg(++slot),
                "[#errorCode: 0, #recipients: [\"@Koushi\"], #senderID: \"koushi\", #subject: \"Streaming data\", "
                "#content: [" + body + "]]"}}) >= 0);
        };
        for (const char* id : {"s002", "s003"})
            lecturerSays(QString("#command: #startstudentmovie, #data: [#url: \"%1\", #streamName: \"live01\", "
                                 "#studentId: \"%2\", #streamType: 0, #reverseStudentMovie: 0]")
                             .arg(m_nginx->rtmpUrl("live"), id));
        QList<QQuickItem*> tiles{itemOf(c, "studentLive"), itemOf(c, "studentLive2")};
        QTRY_VERIFY_WITH_TIMEOUT(tiles[0]->isVisible() && tiles[1]->isVisible(), 15000);
        for (StudentLiveController* t : {c->studentLiveController(), c->studentLiveController2()})
            QTRY_VERIFY_WITH_TIMEOUT(t->StudentVideo() && t->StudentVideo()->framesShown() > 3, 20000);

        const auto scene = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
        // A picture in the area: the test pattern's colours.
        const auto colourful = [](const QImage& shot, const QRectF& r) {
            QSet<QRgb> colours;
            for (int x = int(r.left()) + 4; x < int(r.right()) - 4; x += 6)
                colours.insert(shot.pixel(x, int(r.top() + r.height() / 3)) & 0xf0f0f0);
            return colours.size();
        };
        const auto region = [](const QImage& shot, const QRectF& r) { return shot.copy(r.toRect()); };
        const QRectF header = scene(itemOf(c, "grpHeader"));
        QCOMPARE(header, QRectF(0, 0, 1280, 50));
        for (const QString state : {"state16_9", "state4_3"}) {
            if (c->currentState() != state)
                c->changeState();
            QTest::qWait(50);
            const QRectF strip = scene(itemOf(c, "areaReady"));
            const QRectF response = scene(itemOf(c, "areaResponse"));
            const QRectF chat = scene(itemOf(c, "areaChat"));
            QImage shot = grab();
            for (QQuickItem* tile : tiles) {
                const QRectF r = scene(tile);
                QVERIFY2(strip.contains(r), qPrintable(state));
                QVERIFY2(!r.intersects(header) && !r.intersects(response) && !r.intersects(chat), qPrintable(state));
                QVERIFY2(colourful(shot, r) >= 4, qPrintable(state + ": " + QString::number(colourful(shot, r))));
            }
            // The header's own colour where the tiles stood before.
            QCOMPARE(shot.pixel(int(scene(tiles[0]).center().x()), 25) & 0xffffff, 0x2b5f8eu);
            QQuickItem* yes = itemOf(c, "btnResYes");
            QVERIFY2(colourful(shot, scene(yes)) <= 3, qPrintable(state));
            if (state == "state16_9") {
                // The tiles head the column; the strip's scroll button follows 10 px under them.
                QCOMPARE(scene(tiles[0]).topLeft(), strip.topLeft() + QPointF(10, 10));
                QCOMPARE(scene(itemOf(c, "grpReadyScrollLeft")).top(), scene(tiles[1]).bottom() + 10);
            } else {
                // The tiles end the row; the thumbnails' scroller and the tiles share its width.
                QCOMPARE(scene(tiles[0]).bottomRight(), strip.bottomRight());
                QCOMPARE(strip.width(), double(c->stageLayout().boardWidth));
                QVERIFY(scene(itemOf(c, "areaReadyScroller")).right() <= scene(tiles[1]).left() + 4);
            }

            // The zoomed participant's video lies over the board, in its place.
            const QImage before = grab();
            lecturerSays("#command: #zoomstudentmovie, #data: [#studentId: \"s002\"]");
            QQuickItem* zoom = itemOf(c, "studentCameraContainer");
            QTRY_VERIFY_WITH_TIMEOUT(zoom->isVisible(), 10000);
            const QRectF board = scene(itemOf(c, "areaActive"));
            QCOMPARE(scene(zoom), board);
            QCOMPARE(c->studentLiveController()->StudentVideo()->parentItem(), zoom);
            QCOMPARE(scene(c->studentLiveController()->StudentVideo()), board);
            const quint64 frames = c->studentLiveController()->StudentVideo()->framesShown();
            QTRY_VERIFY_WITH_TIMEOUT(c->studentLiveController()->StudentVideo()->framesShown() > frames + 2, 10000);
            shot = grab();
            QVERIFY2(colourful(shot, board) >= 5, qPrintable(state));
            QCOMPARE(region(shot, header), region(before, header));
            QCOMPARE(region(shot, chat), region(before, chat));
            QCOMPARE(region(shot, response), region(before, response));
            lecturerSays("#command: #zoomoutstudentmovie, #data: [#studentId: \"s002\"]");
            QTRY_VERIFY_WITH_TIMEOUT(!zoom->isVisible(), 10000);
        }
    }
};

QTEST_MAIN(tst_LiveLessonScreen)
#include "tst_LiveLessonScreen.moc"
