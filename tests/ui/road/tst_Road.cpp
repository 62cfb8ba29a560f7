// The road as a student meets it, through the app's own screens in its window offscreen,
// against the sample service: only clicks and keys at the controls' positions, checked by
// the controls, the service's record and the window's pixels. Also the faults met on the
// road: a service that hangs while a screen waits for it.

#include "support/DevServer.h"
#include "support/NginxRtmp.h"

#include "engine/BoardItem.h"
#include "engine/CommandHelper.h"
#include "engine/DrawLayer.h"
#include "engine/CommandParser.h"
#include "engine/EngineTypes.h"
#include "engine/ICommandChannel.h"
#include "platform/media/MediaTypes.h"
#include "platform/media/VideoSurface.h"
#include "screens/lesson/LessonViewController.h"

#include "menus/ClassListViewController.h"
#include "platform/device/InvokeChannel.h"
#include "platform/store/LocalStore.h"
#include "platform/time/Guard.h"
#include "platform/time/ManualClock.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/core/UncaughtErrorHandler.h"
#include "shell/login/CommonLoginController.h"
#include "shell/login/LoginViewController.h"
#include "shell/login/MenuScreens.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/start/NotificationLogic.h"
#include "shell/start/UrlStartHolder.h"
#include "shell/text/MessageResource.h"
#include "shell/views/ViewHelper.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

namespace {

const QString TOP = QStringLiteral("/services/sample/menuConfigs/recentMenu.kvf");
const QString WELCOME = QStringLiteral("サンプル講座へようこそ");
const QString LIVE_ROW = QStringLiteral("ライブ授業 第1回");

// The lecturer of the walk: a picture, a red stroke on board 1 and a chat line before the
// student (s004, student1 in the live lesson's roster) comes in, so that the first
// synchronisation brings them.
const char* kLecturer = R"script(lesson live01
0 #command: #showstudentsrespons, #data: [#name: "koushi", #msg: "[授業開始]"]
100 #command: #sendsetspritemember, #data: [#wbno: 1, #name: "表紙"]
150 #command: #sendshowsprite, #data: [#wbno: 1]
200 #command: #execcommand, #data: [#msg: #setwbno, #Option: 1]
300 #command: #canvas_displayStroke, #data: [#member: "(member 12 of castLib 2)", #from: "koushi", #options: [#ink: 8, #color: rgb( 255, 0, 0)], #strokelist: [point(300, 200), point(200, 150), point(100, 100)]]
400 #command: #showstudentsrespons, #data: [#name: "koushi", #msg: "グラフの傾きに注目してください"]
)script";

// Whether a red stroke shows near a point of a board (board units), where the board's
// stroke layer shows it: some pixel there is clearly redder than the board 10 pixels
// above, whatever the board picture and the veils over it.
bool redStrokeNear(const QImage& shot, QQuickItem* board, QPointF at)
{
    const qreal scale = shot.width() / board->window()->width();
    const DrawLayer* layer = BoardItem::layerOf(board);
    const QPointF local(layer->x() + at.x() * layer->scaleX(), layer->y() + at.y() * layer->scaleY());
    const QPoint centre = (board->parentItem()->mapToScene(local) * scale).toPoint();
    const auto redness = [](QColor c) { return c.red() - std::max(c.green(), c.blue()) / 2 - c.blue() / 2; };
    const int beside = redness(shot.pixelColor(centre - QPoint(0, 10)));
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (redness(shot.pixelColor(centre + QPoint(dx, dy))) > beside + 15)
                return true;
    return false;
}

// Takes the URLs that would go to the system browser.
class BrowserRecord : public QObject
{
    Q_OBJECT
public:
    QStringList urls;
public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

} // namespace

class tst_Road : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<platform::ManualClock> m_clock;
    std::unique_ptr<platform::AppWindow> m_window;
    BrowserRecord m_browser;
    std::unique_ptr<platform::InvokeChannel> m_channel;

    platform::Navigator& nav() const { return m_window->navigator(); }
    QQuickItem* top() const { return nav().topView(); }
    QQuickItem* item(QQuickItem* view, const QString& name) const { return platform::Controls::item(view, name); }
    static QString textOf(QQuickItem* view, const QString& name)
    {
        QObject* o = platform::Controls::find(view, name);
        return o ? o->property("text").toString() : QString();
    }
    QList<QQuickItem*> popUps(const QString& name) const
    {
        QList<QQuickItem*> out;
        for (QQuickItem* p : m_window->popUps())
            if (p->objectName() == name)
                out << p;
        return out;
    }

    // A click where the control lies on the window, as a finger would.
    void clickAt(QQuickItem* target, QPointF local = {-1, -1})
    {
        QVERIFY(target);
        QVERIFY2(target->isVisible(), qPrintable(target->objectName()));
        if (local.x() < 0)
            local = QPointF(target->width() / 2, target->height() / 2);
        QTest::mouseClick(m_window->window(), Qt::LeftButton, {}, target->mapToScene(local).toPoint());
    }
    void clickNamed(QQuickItem* view, const QString& name) { clickAt(item(view, name)); }
    // Keys with their text, as a keyboard or an input method delivers them.
    void typeKeys(const QString& text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_window->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Into a text field: a click on it, then the keys.
    void typeInto(QQuickItem* view, const QString& field, const QString& text)
    {
        clickNamed(view, field);
        QTRY_VERIFY(item(view, field)->hasActiveFocus());
        typeKeys(text);
    }
    void pressAlertOk()
    {
        const QList<QQuickItem*> alerts = popUps(QStringLiteral("AlertView"));
        QVERIFY(!alerts.isEmpty());
        clickNamed(alerts.last(), QStringLiteral("btnOK"));
    }

    // The menu list's drawn rows, in order.
    QList<QQuickItem*> menuRows() const
    {
        QList<QQuickItem*> rows;
        QQuickItem* list = item(top(), QStringLiteral("lstMenu"));
        for (int i = 0; list; ++i) {
            QQuickItem* row = item(list, QStringLiteral("menuRow%1").arg(i));
            if (!row)
                break;
            rows << row;
        }
        return rows;
    }
    QStringList rowTitles() const
    {
        QStringList titles;
        for (QQuickItem* row : menuRows())
            titles << textOf(row, QStringLiteral("lblTitle"));
        return titles;
    }
    QQuickItem* row(const QString& title) const
    {
        for (QQuickItem* r : menuRows())
            if (textOf(r, QStringLiteral("lblTitle")) == title)
                return r;
        return nullptr;
    }
    // The menu screen is in sight and takes taps: rows shown, opaque, no wait pop-up.
    bool menuUsable() const
    {
        return nav().topKind() == MenuScreens::ClassListView && !nav().isTransitioning() && top()->opacity() == 1.0
            && rowTitles().value(0) == WELCOME && !ViewHelper::waitView();
    }
    void waitForMenu()
    {
        nav().finishTransition();
        QTRY_VERIFY_WITH_TIMEOUT(menuUsable(), 15000);
    }

    // The app's start: its screens registered as it registers them, the login screen first.
    void launch()
    {
        m_channel = std::make_unique<platform::InvokeChannel>(QStringLiteral("sorvanti-road-")
                                                              + QUuid::createUuid().toString(QUuid::WithoutBraces));
        QCOMPARE(m_channel->start({}), platform::InvokeChannel::Role::Primary);
        CommonLoginController::setInvokeChannel(m_channel.get());
        ViewHelper::install(m_window.get());
        LoginViewController::registerView();
        ClassListViewController::registerViews();
        LessonViewController::registerView();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        ViewHelper::gotoNextView(MenuScreens::LoginView, {}, {}, platform::Transition::immediate());
    }

    // Sign-in as a student does it: the launch's notice closed, the login id and the
    // password typed, the button tapped.
    void signIn()
    {
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::LoginView, 10000);
        // The service list's notice at the launch.
        QTRY_VERIFY_WITH_TIMEOUT(!popUps(QStringLiteral("AlertView")).isEmpty(), 10000);
        pressAlertOk();
        QTRY_VERIFY(popUps(QStringLiteral("AlertView")).isEmpty());
        typeInto(top(), QStringLiteral("userId"), QStringLiteral("student1"));
        typeInto(top(), QStringLiteral("password"), QStringLiteral("pass-1"));
        QCOMPARE(textOf(top(), QStringLiteral("userId")), QStringLiteral("student1"));
        clickNamed(top(), QStringLiteral("btnLogin"));
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::ClassListView, 15000);
        waitForMenu();
    }

    void logOut()
    {
        clickNamed(top(), QStringLiteral("imgConfig"));
        QTRY_COMPARE(popUps(QStringLiteral("MenuCalloutView")).size(), 1);
        clickNamed(popUps(QStringLiteral("MenuCalloutView")).first(), QStringLiteral("menuItem0"));
        nav().finishTransition();
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::LoginView, 10000);
        QVERIFY(popUps(QStringLiteral("MenuCalloutView")).isEmpty());
    }

    LessonViewController* lesson() const { return qobject_cast<LessonViewController*>(nav().topController()); }
    // The lesson screen is in sight and takes taps: started, opaque, no wait pop-up.
    bool lessonUsable() const
    {
        return nav().topKind() == LessonViewController::KIND && !nav().isTransitioning() && lesson()
            && !lesson()->initMode() && top()->opacity() == 1.0 && !ViewHelper::waitView();
    }
    QImage shot() const { return m_window->window()->grabWindow(); }

    void startService(const QStringList& extra = {}, const QStringList& waitFor = {"HTTP", "WEBAPP"})
    {
        const QString settings = m_dir.filePath(QStringLiteral("sorvanti.ini"));
        m_server = std::make_unique<DevServer>(QString(), QStringList{"--web-app", "--write-settings", settings} + extra,
                                               waitFor);
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        Const::loadSettings({QStringLiteral("--settings"), settings});
    }

private slots:
    void initTestCase()
    {
        registerEngineTypes();
        platform::registerMediaTypes();
        QVERIFY(m_dir.isValid());
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    void init()
    {
        platform::LocalStore::setFolder(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        SystemParams::reset();
        CommonHelper::reset();
        ReadKVFFile::reset();
        CommonHelper::setOsType(Const::OS_TYPE_ANDROID);
        CommonHelper::setDeviceType(Const::DEVICE_TYPE_ANDROID);
        CommonHelper::setPlatformType(Const::PLATFORM_TYPE_ANDROID);
        CommonHelper::setRoleType(Const::ROLE_TYPE_STUDENT);
        UrlStartHolder::setUrlStartInfo(nullptr);
        ICommandChannel::setDefaultFactory(CommandHelper::factory());
        NotificationLogic::setShown(false);
        CommonLoginController::resetRoad();
        UncaughtErrorHandler::clearPending();
        UncaughtErrorHandler::install();
        m_browser.urls.clear();
        m_window = std::make_unique<platform::AppWindow>();
    }

    void cleanup()
    {
        // The screens go while the window still draws, so that their pictures' textures go
        // with them.
        ViewHelper::gotoFirstView(platform::Transition::immediate());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_window->window()->grabWindow();
        ViewHelper::uninstall();
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CommonLoginController::resetRoad();
        m_channel.reset();
        m_clock.reset();
        m_server.reset();
        platform::setUncaughtHandler({});
        UrlStartHolder::setUrlStartInfo(nullptr);
    }

    // Sign-in, the menu, logout: the road's ends.
    void signInMenuLogout()
    {
        startService();
        launch();
        signIn();
        QVERIFY(rowTitles().contains(QStringLiteral("ライブ授業 第1回")));
        QCOMPARE(SystemParams::ServiceId(), QStringLiteral("sample"));
        logOut();
    }

    // The live lesson from the menu: the lecturer's board and video; back to the menu, a
    // recorded lesson opened and left, and out.
    void liveAndRecordedLesson()
    {
        NginxRtmp media;
        QVERIFY2(media.start(), qPrintable(media.errorString()));
        media.publishTestSource(QStringLiteral("live01"));
        QVERIFY(media.waitForPublishing(QStringLiteral("live01")));
        const QString script = m_dir.filePath(QStringLiteral("walk.script"));
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(kLecturer);
        }
        startService({"--rtmp-port", "0", "--lecturer-script", script, "--media-port",
                      QString::number(media.rtmpPort()), "--media-http-port", QString::number(media.httpPort())},
                     {"HTTP", "WEBAPP", "LESSON", "RTMP", "SO_CONTROL"});
        QTRY_VERIFY2_WITH_TIMEOUT(m_server->sharedObject(QStringLiteral("live01")).value("slots").toObject().contains("@Koushi5"),
                                  qPrintable(m_server->sharedObject(QStringLiteral("live01")).value("slots").toObject().keys().join(u' ')),
                                  15000);

        launch();
        signIn();
        clickAt(row(LIVE_ROW));
        nav().finishTransition();
        QTRY_VERIFY_WITH_TIMEOUT(lessonUsable(), 30000);
        LessonViewController* c = lesson();

        // The lecturer's red stroke on board 1, drawn where the board shows it.
        QQuickItem* board = item(top(), QStringLiteral("activeDraw1"));
        QVERIFY(board && board->isVisible());
        // Points of the stroke, and a point of the board picture away from it.
        QTRY_VERIFY_WITH_TIMEOUT(redStrokeNear(shot(), board, {250, 175}), 15000);
        QVERIFY(redStrokeNear(shot(), board, {150, 125}));
        QVERIFY(!redStrokeNear(shot(), board, {760, 60}));

        // The lecturer's video: frames arrive and are drawn.
        platform::VideoSurface* video = c->liveVideo();
        QVERIFY(video);
        QTRY_VERIFY_WITH_TIMEOUT(video->framesShown() > 5, 20000);

        // Leaving: back on the menu.
        clickNamed(top(), QStringLiteral("btnClassList"));
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::ClassListView, 15000);
        waitForMenu();

        // A recorded lesson opens from the menu and is left again.
        clickAt(row(QStringLiteral("オンデマンド授業 第1回")));
        nav().finishTransition();
        QTRY_VERIFY_WITH_TIMEOUT(lessonUsable(), 30000);
        clickNamed(top(), QStringLiteral("btnClassList"));
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::ClassListView, 15000);
        waitForMenu();
        logOut();
    }

    // A file of the lesson's start chain hangs: the menu screen is left for the lesson
    // screen, which waits and then starts and takes taps once the file comes.
    void hungServiceDuringALessonStart()
    {
        startService({"--rtmp-port", "0"}, {"HTTP", "WEBAPP", "LESSON", "RTMP", "SO_CONTROL"});
        launch();
        signIn();
        const QString stream = QStringLiteral("/MPLQmodules/setupConfigurations/live01-stream.kvf");
        QVERIFY(m_server->hang(stream, 4000, 1));
        clickAt(row(LIVE_ROW));
        nav().finishTransition();
        QTRY_COMPARE_WITH_TIMEOUT(int(m_server->requestsTo(stream).size()), 1, 15000);
        QCOMPARE(nav().topKind(), LessonViewController::KIND);
        QTRY_VERIFY_WITH_TIMEOUT(lessonUsable(), 30000);
        QVERIFY(popUps(QStringLiteral("AlertView")).isEmpty());
        clickNamed(top(), QStringLiteral("btnClassList"));
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::ClassListView, 15000);
        waitForMenu();
    }

    // The media server crashes and comes back ten times while the student types into the
    // chat input and the lecturer draws: each time the lesson's channel is back soon after
    // the server, nothing typed is lost, and the board ends with every stroke of the
    // lecturer, also those drawn while the student was cut off.
    void mediaServerRestartsDuringALesson()
    {
        QString lecturer = QStringLiteral("lesson live01\n0 #command: #execcommand, #data: [#msg: #setwbno, #Option: 1]\n");
        for (int k = 0; k < 10; ++k)
            lecturer += QStringLiteral("%1 #command: #canvas_displayStroke, #data: [#member: \"(member 12 of castLib 2)\", "
                                       "#from: \"koushi\", #options: [#ink: 8, #color: rgb( 255, 0, 0)], "
                                       "#strokelist: [point(400, %2), point(100, %2)]]\n")
                            .arg(8000 + 1500 * k)
                            .arg(40 + 50 * k);
        const QString script = m_dir.filePath(QStringLiteral("restarts.script"));
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(lecturer.toUtf8());
        }
        startService({"--rtmp-port", "0", "--lecturer-script", script},
                     {"HTTP", "WEBAPP", "LESSON", "RTMP", "SO_CONTROL"});
        launch();
        signIn();
        clickAt(row(LIVE_ROW));
        nav().finishTransition();
        QTRY_VERIFY_WITH_TIMEOUT(lessonUsable(), 30000);
        const auto users = [this] { return m_server->sharedObject(QStringLiteral("live01")).value("users").toInt(); };
        QTRY_COMPARE_WITH_TIMEOUT(users(), 2, 10000);

        QString typed;
        clickNamed(top(), QStringLiteral("chatInput"));
        for (int i = 0; i < 10; ++i) {
            QVERIFY(m_server->dropMediaServer(700));
            QElapsedTimer sinceReturn;
            const QString part = QStringLiteral("ab%1 ").arg(i);
            typeKeys(part);
            typed += part;
            QTest::qWait(700);
            sinceReturn.start();
            QTRY_COMPARE_WITH_TIMEOUT(users(), 2, 20000);
            QVERIFY2(sinceReturn.elapsed() <= 2000, qPrintable(QStringLiteral("restart %1: back after %2 ms").arg(i).arg(sinceReturn.elapsed())));
            QVERIFY(lessonUsable());
            QTest::qWait(500);
        }
        QCOMPARE(textOf(top(), QStringLiteral("chatInput")), typed);

        QQuickItem* board = item(top(), QStringLiteral("activeDraw1"));
        for (int k = 0; k < 10; ++k)
            QTRY_VERIFY2_WITH_TIMEOUT(redStrokeNear(shot(), board, QPointF(250, 40 + 50 * k)),
                                      qPrintable(QStringLiteral("stroke %1 missing").arg(k)), 30000);
    }

    // The menu file hangs during a refresh: the screen stays in sight with its rows and
    // takes taps meanwhile, and is whole once the file comes (within the read's deadline)
    // or, when it never comes in time, shows the network alert, whose OK leaves the screen
    // usable and the next tick reading again.
    void hungServiceDuringAMenuRefresh()
    {
        startService();
        m_clock = std::make_unique<platform::ManualClock>();
        launch();
        signIn();
        const QStringList shown = rowTitles();

        // Served late, within the deadline.
        QVERIFY(m_server->hang(TOP, 3000, 1));
        const int reads = int(m_server->requestsTo(TOP).size());
        m_clock->advance(300'000);
        QTRY_COMPARE_WITH_TIMEOUT(int(m_server->requestsTo(TOP).size()), reads + 1, 10000);
        QCOMPARE(nav().topKind(), MenuScreens::ClassListView);
        QCOMPARE(top()->opacity(), 1.0);
        QCOMPARE(rowTitles(), shown);
        clickAt(row(QStringLiteral("講座のホームページ")));
        QTRY_COMPARE_WITH_TIMEOUT(m_browser.urls.size(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(menuUsable(), 15000);
        QCOMPARE(rowTitles(), shown);

        // Never served in time: the read gives up at its deadline.
        QVERIFY(m_server->hang(TOP, 60'000, 1));
        m_clock->advance(300'000);
        QTRY_COMPARE_WITH_TIMEOUT(int(m_server->requestsTo(TOP).size()), reads + 2, 10000);
        for (int i = 0; i < 12 && popUps(QStringLiteral("AlertView")).isEmpty(); ++i) {
            m_clock->advance(10'000);
            QTest::qWait(50);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!popUps(QStringLiteral("AlertView")).isEmpty(), 10000);
        QCOMPARE(textOf(popUps(QStringLiteral("AlertView")).last(), QStringLiteral("lblMsg")),
                 MessageResource::ERROR_NETWORK_OTHER());
        QCOMPARE(nav().topKind(), MenuScreens::ClassListView);
        pressAlertOk();
        QTRY_VERIFY_WITH_TIMEOUT(menuUsable(), 15000);
        QVERIFY(popUps(QStringLiteral("AlertView")).isEmpty());
        clickAt(row(QStringLiteral("講座のホームページ")));
        QTRY_COMPARE_WITH_TIMEOUT(m_browser.urls.size(), 2, 10000);
        m_clock->advance(300'000);
        QTRY_COMPARE_WITH_TIMEOUT(int(m_server->requestsTo(TOP).size()), reads + 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(menuUsable(), 15000);
        QCOMPARE(rowTitles(), shown);
    }
};

QTEST_MAIN(tst_Road)
#include "tst_Road.moc"
