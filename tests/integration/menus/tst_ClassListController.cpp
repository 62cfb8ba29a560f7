#include "support/DevServer.h"
#include "support/StartUrlCipher.h"

#include "RecordingMenuHost.h"
#include "integration/shell/UncaughtErrors.h"
#include "ui/shell/WebAppRecord.h"

#include "menus/ClassListViewController.h"
#include "platform/device/Device.h"
#include "platform/store/LocalStore.h"
#include "platform/time/ManualClock.h"
#include "shell/core/CommonHelper.h"
#include "shell/login/CommonLoginController.h"
#include "shell/core/Const.h"
#include "shell/login/LoginInfo.h"
#include "shell/login/LoginLogic.h"
#include "shell/login/MenuScreens.h"
#include "shell/text/MessageResource.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/login/ServiceListLogic.h"
#include "shell/text/StringHelper.h"
#include "shell/core/SystemParams.h"
#include "shell/device/DownloadLogic.h"
#include "shell/device/LocalSharedObjectHelper.h"
#include "shell/start/UrlStartInfo.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString TOP = QStringLiteral("/services/sample/menuConfigs/recentMenu.kvf");
const QString PRACTICE = QStringLiteral("/services/sample/menuConfigs/practice.kvf");
const QString EXTRA_TOP = QStringLiteral("/services/extra/menuConfigs/recentMenu.kvf");
const QString CATALOGUE = QStringLiteral("/shop/plugin/RecentMenu/");

// The rows of the sample top menu that a student of the classes c1 and c2 sees.
const QStringList TOP_ROWS{"サンプル講座へようこそ", "ライブ授業 第1回", "オンデマンド授業 第1回",
                           "キーワードで開く授業", "クラス c1 の授業", "クラス c2 の授業",
                           "演習メニュー", "講座のホームページ", "録画授業 第2回", "2000 年の外なら出るお知らせ"};
const QStringList EXTRA_ROWS{"補習講座", "補習 第1回", "録画授業 (RTMP)", "録画授業 (HLS)", "ライブ中継 (HLS)"};
const QStringList PRACTICE_ROWS{"トップメニューへ戻る", "購入済みの授業", "購入できる授業", "演習はまだありません"};

QVariantMap lessonData(const QString& playMode, const QString& classId)
{
    return {{"playMode", playMode}, {"classID", classId}};
}

QString encipher(const QString& json)
{
    return encipherStartUrl(json, Const::DECRYPTKEY());
}

// A loopback port of the test's own that drops every connection at once: a request to
// it fails in transport, and no other process can take the port meanwhile.
class DroppingServer : public QTcpServer
{
public:
    DroppingServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                socket->abort();
                ++dropped;
            }
        });
    }
    int dropped = 0;
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort()); }
};

} // namespace

// The menu controllers against the sample service, with the screen and the shell
// recorded and time in hand: what the server receives, what the screen shows, and where
// each reply or failure leads.
class tst_ClassListController : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<platform::ManualClock> m_clock;

    int webAppPort() const { return m_server->port(QStringLiteral("WEBAPP")); }
    QList<QJsonObject> posts(const QString& path) const
    {
        return webAppRecordOf(webAppPort(), u"/app/"_qs + path);
    }
    int gets(const QString& path) const { return int(m_server->requestsTo(path).size()); }

    void signIn(const QString& loginId, const QString& password)
    {
        LoginLogic logic;
        bool done = false;
        logic.authLogin(loginId, password, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(SystemParams::loginInfo());
        QCOMPARE(SystemParams::loginInfo()->LoginId(), loginId);
    }
    QString sessionId() const { return SystemParams::loginInfo()->SessionId(); }

    // A created and activated screen whose first menu is shown.
    template <typename Controller = ClassListViewController>
    std::unique_ptr<Controller> open(RecordingMenuHost& host, bool waitForRows = true)
    {
        auto controller = std::make_unique<Controller>(host);
        controller->creationCompleteHandler();
        controller->activateEvent();
        if (waitForRows)
            waitShown(host);
        return controller;
    }
    static void waitShown(RecordingMenuHost& host)
    {
        QTRY_VERIFY_WITH_TIMEOUT(host.screenShown && !host.waitShown && !host.rows.isEmpty(), 10000);
    }
    static void waitLoadersDone(const CommonClassListController& c)
    {
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(c.loaders().begin(), c.loaders().end(),
                                             [](const auto& l) { return l->complete() || l->closed() || !l->started(); }),
                                 10000);
    }
    void tap(CommonClassListController& c, RecordingMenuHost& host, const QString& title)
    {
        const QVariantMap row = host.row(title);
        QVERIFY2(!row.isEmpty(), qPrintable(title));
        c.menuRowCommitted(row);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        const QString settings = m_dir.filePath(QStringLiteral("sorvanti.ini"));
        m_server = std::make_unique<DevServer>(QString(), QStringList{"--web-app", "--write-settings", settings},
                                               QStringList{"HTTP", "WEBAPP"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        Const::loadSettings({QStringLiteral("--settings"), settings});
        m_clock = std::make_unique<platform::ManualClock>();
        SystemParams::reset();
        ReadKVFFile::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        CommonHelper::setOsType(Const::OS_TYPE_ANDROID);
        ServiceListLogic list;
        bool read = false;
        list.readServiceList(CommonLoginController::appKey, [&] { read = true; });
        QTRY_VERIFY_WITH_TIMEOUT(read, 10000);
    }
    void cleanup()
    {
        CommonHelper::setUrlStartInfo(nullptr);
        m_clock.reset();
        m_server.reset();
    }

    void signedInStudentSeesTheTopMenu()
    {
        UncaughtErrors errors;
        signIn("student1", "pass-1");
        const QString session = sessionId();
        RecordingMenuHost host;
        auto screen = open(host);

        QCOMPARE(host.events.first(), QStringLiteral("current"));
        QCOMPARE(host.services.size(), 1);
        QCOMPARE(host.serviceGroupVisible, std::optional<bool>(false));
        QCOMPARE(host.selectedService, 0);
        QCOMPARE(SystemParams::ServiceId(), QStringLiteral("sample"));
        QCOMPARE(host.buttonVisible, std::optional<bool>(true)); // the service has a shop
        QVERIFY(host.serviceListVisible);
        // Re-validated by the session id, then read.
        const QList<QJsonObject> checks = posts("sessioncheck");
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks.first().value("form").toObject(), (QJsonObject{{"discernmentid", session}}));
        QCOMPARE(gets(TOP), 1);
        QCOMPARE(host.rowTitles(), TOP_ROWS);
        for (int i = 0; i < host.rows.size(); ++i)
            QCOMPARE(host.rows.at(i).toMap().value("index"), QVariant(i));
        const QVariantMap od = host.row("オンデマンド授業 第1回");
        QCOMPARE(od.value("icon"), QVariant("assets/ja_JP/menuOD.png"));
        QCOMPARE(od.value("#alignment"), QVariant("right"));
        QCOMPARE(host.row("サンプル講座へようこそ").value("#alignment"), QVariant("center"));
        QVERIFY(!host.row("サンプル講座へようこそ").contains("icon"));
        QCOMPARE(host.row("演習メニュー").value("icon"), QVariant("assets/menuMenu.png"));
        QCOMPARE(host.row("ライブ授業 第1回").value("#comment"), QVariant("講師が板書します"));
        QCOMPARE(host.row("クラス c2 の授業").value("#comment"), QVariant(QString(QChar(0x3000))));

        // The wide stage takes the 16:9 picture; a tap on it opens the logo link.
        QCOMPARE(host.backgrounds, QStringList{m_server->url("services/sample/images/bg-169.png")});
        QVERIFY(host.backgroundTap);
        host.backgroundTap();
        QCOMPARE(host.browser, QStringList{m_server->url("services/sample/about.html")});
        QCOMPARE(screen->refreshPeriodMs(), 300'000);
        QVERIFY(screen->refreshTimerRunning());
        QVERIFY(screen->isActiveFlg());
        QVERIFY(errors.messages.isEmpty());

        // A 4:3 stage keeps the picture as named.
        RecordingMenuHost square;
        square.stage = QSize(1024, 768);
        auto other = open(square);
        QCOMPARE(square.backgrounds, QStringList{m_server->url("services/sample/images/bg.png")});
    }

    // Ten full reads with the same link leave one tap handler.
    void logoLinkHandlerOnce()
    {
        signIn("guest", "guest");
        RecordingMenuHost host;
        auto screen = open(host);
        for (int i = 0; i < 3; ++i) {
            const int before = gets(TOP);
            screen->reloadMenu();
            QTRY_COMPARE_WITH_TIMEOUT(host.backgrounds.size(), i + 2, 10000);
            QCOMPARE(gets(TOP), before + 1);
        }
        QCOMPARE(host.backgroundTapsAttached, 1);
        host.backgroundTap();
        QCOMPARE(host.browser.size(), 1);
    }

    void serviceChangeReloads()
    {
        signIn("student2", "pass-2");
        RecordingMenuHost host;
        auto screen = open(host);
        QCOMPARE(host.serviceGroupVisible, std::optional<bool>(true));
        QCOMPARE(host.services.size(), 2);
        QCOMPARE(host.services.at(0).toMap().value("id"), QVariant("sample"));
        QCOMPARE(host.services.at(1).toMap().value("id"), QVariant("extra"));
        // student2 is in c2 only: the c1 row is gone.
        QVERIFY(host.row("クラス c1 の授業").isEmpty());
        QVERIFY(!host.row("クラス c2 の授業").isEmpty());

        SystemParams::setLoadMenu(QStringLiteral("practice"));
        screen->serviceChanged(host.services.at(1).toMap());
        screen->serviceCommitted(host.services.at(1).toMap());
        QCOMPARE(SystemParams::ServiceId(), QStringLiteral("extra"));
        QCOMPARE(SystemParams::LoadMenu(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(host.rowTitles(), EXTRA_ROWS, 10000);
        QCOMPARE(host.buttonVisible, std::optional<bool>(false));

        // No shop for this service: the buy button alerts instead of opening the buy screen.
        host.waitShown = true;
        screen->buyLesson_clickHandler();
        QVERIFY(host.pushes.isEmpty());
        QCOMPARE(host.alerts.size(), 1);
        QCOMPARE(host.alerts.first().message, MessageResource::MSG_LESSON_BUY_NOTFOUND());
        host.alerts.first().onOk();
        QVERIFY(!host.waitShown);

        screen->serviceCommitted(host.services.at(0).toMap());
        screen->buyLesson_clickHandler();
        QCOMPARE(host.pushes.size(), 1);
        QCOMPARE(host.pushes.first().kind, MenuScreens::BuyLessonListView);
    }

    // What a refresh tick sends, by the session the screen holds at that moment.
    void revalidationOnTick_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("post");       // web application path, "" for none
        QTest::addColumn<QJsonObject>("form");
        QTest::addColumn<bool>("fullRead");
        QTest::newRow("no-login account") << "guest" << "" << QJsonObject() << false;
        QTest::newRow("session id") << "session" << "sessioncheck" << QJsonObject() << true;
        QTest::newRow("login id and kept password")
            << "password" << "login" << QJsonObject{{"loginid", "student1"}, {"password", "pass-1"}} << true;
        QTest::newRow("login id without password") << "bare" << "" << QJsonObject() << false;
    }
    void revalidationOnTick()
    {
        QFETCH(QString, account);
        QFETCH(QString, post);
        QFETCH(QJsonObject, form);
        QFETCH(bool, fullRead);
        signIn(account == u"guest" ? "guest" : "student1", account == u"guest" ? "guest" : "pass-1");
        RecordingMenuHost host;
        auto screen = open(host);

        LoginInfo info = *SystemParams::loginInfo();
        if (account == u"password" || account == u"bare") {
            info.setSessionId(QString());
            SystemParams::setLoginInfo(info);
            User user;
            user.setPassword(account == u"password" ? QStringLiteral("pass-1") : QString());
            SystemParams::setUserInfo(user);
        }
        if (account == u"session")
            form = QJsonObject{{"discernmentid", info.SessionId()}};
        const int before = post.isEmpty() ? 0 : int(posts(post).size());
        const int reads = gets(TOP);
        const int backgrounds = int(host.backgrounds.size());
        const int updates = host.rowUpdates;
        m_clock->advance(300'000);
        QTRY_VERIFY_WITH_TIMEOUT(host.rowUpdates > updates + 1, 10000);
        QCOMPARE(gets(TOP), reads + 1);
        if (!post.isEmpty()) {
            const QList<QJsonObject> sent = posts(post);
            QCOMPARE(sent.size(), before + 1);
            QCOMPARE(sent.last().value("form").toObject(), form);
        }
        // A full read takes the header again (the background), a reload read does not.
        QCOMPARE(host.backgrounds.size(), backgrounds + (fullRead ? 1 : 0));
        // The no-login account is in the class c1 only.
        QCOMPARE(host.rowTitles().size(), account == u"guest" ? TOP_ROWS.size() - 1 : TOP_ROWS.size());
    }

    void refreshTimerLifeCycle()
    {
        signIn("guest", "guest");
        RecordingMenuHost host;
        auto screen = open(host);
        QCOMPARE(gets(TOP), 1);
        QVERIFY(screen->refreshTimerRunning());
        m_clock->advance(299'999);
        QCOMPARE(gets(TOP), 1);
        m_clock->advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(gets(TOP), 2, 10000);
        waitLoadersDone(*screen);

        screen->deactivateEvent();
        QVERIFY(!screen->refreshTimerRunning());
        m_clock->advance(900'000);
        QCOMPARE(gets(TOP), 2);

        // Activation reads again and restarts the timer.
        screen->activateEvent();
        QVERIFY(screen->refreshTimerRunning());
        QTRY_COMPARE_WITH_TIMEOUT(gets(TOP), 3, 10000);
        waitLoadersDone(*screen);

        // The sub-menu's own period takes over at its full read.
        const int updates = host.rowUpdates;
        tap(*screen, host, "演習メニュー");
        QTRY_VERIFY_WITH_TIMEOUT(host.rowUpdates > updates + 1, 10000);
        QCOMPARE(host.rowTitles(), PRACTICE_ROWS);
        QCOMPARE(screen->refreshPeriodMs(), 60'000);
        m_clock->advance(60'000);
        QTRY_COMPARE_WITH_TIMEOUT(gets(PRACTICE), 2, 10000);
        waitLoadersDone(*screen);

        // Without a service a tick stops the timer; removal stops it for good.
        SystemParams::setServiceId(QString());
        m_clock->advance(60'000);
        QVERIFY(!screen->refreshTimerRunning());
        QCOMPARE(gets(PRACTICE), 2);
        SystemParams::setServiceId(QStringLiteral("sample"));
        screen->activateEvent();
        QVERIFY(screen->refreshTimerRunning());
        waitLoadersDone(*screen);
        screen->removingEvent();
        QVERIFY(!screen->refreshTimerRunning());
        const int after = gets(PRACTICE);
        m_clock->advance(600'000);
        screen->activateEvent();
        QCOMPARE(gets(PRACTICE), after);
        QCOMPARE(m_clock->pendingCount(), 0);
    }

    // A period of 0 or less, or unreadable as a number, refreshes every 300 s.
    void refreshPeriodFloor_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("period");
        QTest::newRow("digits and a letter") << "60s" << qint64(300'000);
        QTest::newRow("zero") << "0" << qint64(300'000);
        QTest::newRow("negative") << "-5" << qint64(300'000);
        QTest::newRow("fraction") << "1.5" << qint64(1'000);
    }
    void refreshPeriodFloor()
    {
        QFETCH(QString, value);
        QVERIFY(m_server->script(QJsonObject{
            {"path", TOP},
            {"body", u"#refreshSec : "_qs + value + u"\r<menuItem>\r#type:#msg\r#title:\"t\"\r</menuItem>\r"_qs}}));
        signIn("guest", "guest");
        RecordingMenuHost host;
        auto screen = open(host);
        QTEST(screen->refreshPeriodMs(), "period");
    }

    void replyForAServiceNoLongerSelectedIsIgnored()
    {
        signIn("guest", "guest");
        RecordingMenuHost host;
        auto screen = open(host);
        waitLoadersDone(*screen);
        QVERIFY(m_server->script(QJsonObject{
            {"path", TOP}, {"delayMs", 400}, {"body", u"<menuItem>\r#type:#msg\r#title:\"late\"\r</menuItem>\r"_qs}}));
        screen->reloadMenu();
        SystemParams::setServiceId(QStringLiteral("extra"));
        screen->reloadMenu();
        QTRY_COMPARE_WITH_TIMEOUT(host.rowTitles(), EXTRA_ROWS, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(gets(TOP), 2, 10000);
        waitLoadersDone(*screen);
        QCOMPARE(host.rowTitles(), EXTRA_ROWS);
    }

    void failedSessionCheckAlertsAndShowsTheScreen()
    {
        UncaughtErrors errors;
        LoginInfo info;
        info.setLoginId(QStringLiteral("student1"));
        info.setSessionId(QStringLiteral("D-FAIL")); // the web application answers 503
        info.setServiceList({{"sample", QVariantMap{{"id", "sample"}, {"name", "s"}}}});
        info.setServiceListOrder({"sample"});
        SystemParams::setLoginInfo(info);
        RecordingMenuHost host;
        auto screen = open(host, false);
        QTRY_COMPARE_WITH_TIMEOUT(host.alerts.size(), 1, 10000);
        QCOMPARE(host.alerts.first().message, MessageResource::MSG_LESSON_CANT_LOGIN_BY_SESSID());
        QCOMPARE(host.alerts.first().title, MessageResource::ERROR());
        QVERIFY(host.screenShown);
        QVERIFY(host.waitShown);
        host.alerts.first().onOk();
        QVERIFY(!host.waitShown);
        QCOMPARE(gets(TOP), 0);
        QVERIFY(host.events.filter("first").isEmpty());
        QVERIFY(errors.messages.isEmpty());
    }

    void buyCatalogue_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password"); // the kept password the identification sends
        QTest::addColumn<bool>("identified");
        QTest::newRow("session id is the discernment id") << "student1" << "pass-1" << false;
        QTest::newRow("identification first") << "guest" << "guest" << true;
        QTest::newRow("identification refused") << "guest" << "wrong" << true;
    }
    void buyCatalogue()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(bool, identified);
        UncaughtErrors errors;
        signIn(account, account == u"guest" ? "guest" : "pass-1");
        User user;
        user.setPassword(password);
        SystemParams::setUserInfo(user);
        const bool refused = password == u"wrong";
        RecordingMenuHost host;
        auto screen = open<BuyLessonListViewController>(host, !refused);
        QCOMPARE(SystemParams::LoadMenu(), QStringLiteral("Buy"));
        QCOMPARE(host.buttonVisible, std::optional<bool>(true));
        const QList<QJsonObject> ids = posts("api/util/getIdentification");
        if (refused) {
            QTRY_COMPARE_WITH_TIMEOUT(host.alerts.size(), 1, 10000);
            QCOMPARE(host.alerts.first().message, MessageResource::MSG_LESSON_BUY_ID_NOTFOUND());
            host.alerts.first().onOk();
            QVERIFY(!host.waitShown);
            QCOMPARE(host.events.filter("first").size(), 1);
            QCOMPARE(gets(CATALOGUE), 0);
        } else {
            QCOMPARE(host.rowTitles(), (QStringList{"購入できる授業 第2回", "購入済みの授業 第1回", "購入した授業を開く"}));
            const QJsonArray reads = m_server->requestsTo(CATALOGUE);
            QCOMPARE(reads.size(), 1);
            const QJsonObject query = reads.first().toObject().value("queryFields").toObject();
            QCOMPARE(query.value("serviceid").toString(), QStringLiteral("sample"));
            QCOMPARE(query.value("userid").toString(), account);
            QCOMPARE(query.value("discernmentid").toString(), identified ? u"ID-guest"_qs : sessionId());
        }
        QCOMPARE(posts("api/util/getIdentification").size(), identified ? 1 : 0);
        if (identified)
            QCOMPARE(posts("api/util/getIdentification").first().value("form").toObject(),
                     (QJsonObject{{"loginid", account}, {"password", password}}));
        QVERIFY(errors.messages.isEmpty());
        Q_UNUSED(ids)

        // Every way off the buy screen returns the menu screen to its top menu.
        for (auto leave : {&BuyLessonListViewController::classList_clickHandler,
                           &BuyLessonListViewController::backKeyHandler, &BuyLessonListViewController::errorFunc}) {
            SystemParams::setLoadMenu(QStringLiteral("Buy"));
            ((*screen).*leave)();
            QCOMPARE(SystemParams::LoadMenu(), QString());
        }
        QCOMPARE(host.events.filter("prev").size(), 3);
    }

    // The buy screen of a service without a shop: alert, no rows, no class-list button.
    void buyScreenWithoutShop()
    {
        signIn("student2", "pass-2");
        SystemParams::setServiceId(QStringLiteral("extra"));
        RecordingMenuHost host;
        BuyLessonListViewController screen(host);
        screen.creationCompleteHandler();
        QCOMPARE(host.buttonVisible, std::optional<bool>(false));
        QCOMPARE(host.alerts.size(), 1);
        QCOMPARE(host.alerts.first().message, MessageResource::MSG_LESSON_BUY_NOTFOUND());
        QVERIFY(host.rows.isEmpty());
        screen.activateEvent();
        QTest::qWait(50);
        QCOMPARE(gets(CATALOGUE), 0);
    }

    void readFailures_data()
    {
        QTest::addColumn<bool>("transport");
        QTest::newRow("status 404") << false;
        QTest::newRow("refused connection") << true;
    }
    void readFailures()
    {
        QFETCH(bool, transport);
        UncaughtErrors errors;
        signIn("guest", "guest");
        DroppingServer dropping;
        if (transport)
            SystemParams::setRootUrlList({{"sample", dropping.base()}});
        else
            SystemParams::setLoadMenu(QStringLiteral("nosuch"));
        RecordingMenuHost host;
        auto screen = open(host, false);
        if (!transport) {
            QTRY_COMPARE_WITH_TIMEOUT(errors.messages.size(), 1, 35000);
            QCOMPARE(errors.messages.first(), StringHelper::replaceParamMsg(MessageResource::ERROR_NETWORK_STATUS(), {404}));
            return;
        }
        // A transport failure is the screen's own network alert, not the error alert that
        // would pop the screen: it stays, is not left veiled, and the refresh timer tries
        // again.
        QTRY_COMPARE_WITH_TIMEOUT(host.alerts.size(), 1, 35000);
        QCOMPARE(host.alerts.first().message, MessageResource::ERROR_NETWORK_OTHER());
        QCOMPARE(host.alerts.first().title, MessageResource::ERROR());
        QVERIFY(errors.messages.isEmpty());
        QVERIFY(!host.events.contains("prev"));
        QVERIFY(host.screenShown);
        QVERIFY(!host.waitShown);
        QVERIFY(screen->refreshTimerRunning());
        // A retry that fails while the alert is up adds no second one; after its OK the
        // next failure tells again.
        const int tries = dropping.dropped;
        m_clock->advance(300'000);
        QTRY_VERIFY_WITH_TIMEOUT(dropping.dropped > tries, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isClickLesson() && screen->refreshTimerRunning(), 10000);
        QCOMPARE(host.alerts.size(), 1);
        host.alerts.first().onOk();
        m_clock->advance(300'000);
        QTRY_COMPARE_WITH_TIMEOUT(host.alerts.size(), 2, 35000);
        host.alerts.last().onOk();
        SystemParams::setRootUrlList({});
        m_clock->advance(300'000);
        QTRY_VERIFY_WITH_TIMEOUT(!host.rows.isEmpty(), 10000);
    }

    void noServiceComesIntoSight()
    {
        LoginInfo info;
        info.setLoginId(Const::NO_LOGIN_USER_ID());
        SystemParams::setLoginInfo(info);
        RecordingMenuHost host;
        ClassListViewController screen(host);
        screen.creationCompleteHandler();
        QVERIFY(host.screenShown);
        QVERIFY(!host.waitShown);
        QCOMPARE(host.selectedService, -1);
        screen.activateEvent();
        QVERIFY(host.screenShown);
        QCOMPARE(m_server->requests().size(), 1); // the service list of init() only
    }

    void authRuleHeldLogsAndActs()
    {
        signIn("student1", "pass-1");
        RecordingMenuHost host;
        auto screen = open(host);
        tap(*screen, host, "クラス c1 の授業");
        QTRY_COMPARE_WITH_TIMEOUT(host.pushes.size(), 1, 10000);
        const QList<QJsonObject> logs = posts("log");
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs.first().value("form").toObject(),
                 (QJsonObject{{"sessionid", sessionId()}, {"type", "auto"}, {"result", "true"}, {"classid", "c1"}}));
        QVERIFY(posts("status").isEmpty());
        QCOMPARE(host.pushes.first().kind, CommonClassListController::LESSON_VIEW);
        QCOMPARE(host.pushes.first().data.toMap(), lessonData("#live", "live01"));
        QVERIFY(!host.pushes.first().transition);
        QVERIFY(!screen->isClickLesson());
    }

    void authRuleFailedLogsFalseAndAlerts()
    {
        signIn("student1", "pass-1");
        RecordingMenuHost host;
        auto screen = open(host);
        screen->menuRowCommitted(QVariantMap{{"#type", "#live"}, {"#auth", "#classID"}, {"#classID", "c9"},
                                             {"#channelID", "live01"}});
        QCOMPARE(host.errorAlerts, QStringList{MessageResource::ERROR_AUTH_MENU()});
        QTRY_COMPARE_WITH_TIMEOUT(posts("log").size(), 1, 10000);
        QCOMPARE(posts("log").first().value("form").toObject(),
                 (QJsonObject{{"sessionid", sessionId()}, {"type", "auto"}, {"result", "false"}, {"classid", "c9"}}));
        QTest::qWait(100);
        QVERIFY(host.pushes.isEmpty());
        QVERIFY(posts("status").isEmpty());
        // The error alert pops the menu screen first.
        screen->errorFunc();
        QCOMPARE(host.events.filter("prev").size(), 1);
    }

    void ruleThenKeyword()
    {
        signIn("student1", "pass-1");
        RecordingMenuHost host;
        auto screen = open(host);
        tap(*screen, host, "クラス c2 の授業");
        QTRY_VERIFY_WITH_TIMEOUT(host.popup, 10000);
        QCOMPARE(posts("log").size(), 1);
        QCOMPARE(host.popup->check.keyword(), QStringLiteral("c2key"));
        QCOMPARE(host.popup->msg, QString());
        QVERIFY(posts("status").isEmpty());
    }

    void keywordRow()
    {
        signIn("student1", "pass-1");
        RecordingMenuHost host;
        auto screen = open(host);
        tap(*screen, host, "キーワードで開く授業");
        QVERIFY(host.popup);
        QCOMPARE(host.popup->msg, QStringLiteral("キーワードを入力してください"));
        QCOMPARE(host.popup->raisedBy, 200);
        QVERIFY(posts("status").isEmpty());
        QVERIFY(screen->isClickLesson());

        host.popup->type(QStringLiteral("Sesame"));
        QVERIFY(host.popup->mismatchOk);
        QVERIFY(posts("log").isEmpty());
        host.popup->confirmMismatch();
        QTRY_COMPARE_WITH_TIMEOUT(posts("log").size(), 1, 10000);
        QCOMPARE(posts("log").last().value("form").toObject(),
                 (QJsonObject{{"sessionid", sessionId()}, {"type", "keyword"}, {"result", "false"},
                              {"serviceid", "sample"}, {"sorvantiid", "od01"}}));
        QVERIFY(!host.popup->removed);

        const int checks = int(posts("sessioncheck").size());
        host.popup->type(QStringLiteral("sesame"));
        QVERIFY(host.popup->removed);
        QVERIFY(!screen->isClickLesson()); // the close callback ran
        QTRY_COMPARE_WITH_TIMEOUT(host.pushes.size(), 1, 10000);
        QCOMPARE(host.pushes.first().data.toMap(), lessonData("#od", "od01"));
        QCOMPARE(posts("log").size(), 2);
        QCOMPARE(posts("log").last().value("form").toObject().value("result"), QJsonValue("true"));
        // The close callback reloads the menu.
        QTRY_COMPARE_WITH_TIMEOUT(int(posts("sessioncheck").size()), checks + 1, 10000);
    }

    void keywordCancelReleasesTheTap()
    {
        signIn("guest", "guest");
        RecordingMenuHost host;
        auto screen = open(host);
        tap(*screen, host, "キーワードで開く授業");
        const int reads = gets(TOP);
        host.popup->check.cancel();
        QVERIFY(!screen->isClickLesson());
        QTRY_COMPARE_WITH_TIMEOUT(gets(TOP), reads + 1, 10000);
        QVERIFY(posts("log").isEmpty());
    }

    void plainRowPassesTheSessionCheck()
    {
        signIn("student1", "pass-1");
        RecordingMenuHost host;
        auto screen = open(host);
        tap(*screen, host, "ライブ授業 第1回");
        // A second tap while the check is under way is ignored: the first tap's row opens.
        tap(*screen, host, "オンデマンド授業 第1回");
        QCOMPARE(screen->menuInfo().value("#title"), QVariant("ライブ授業 第1回"));
        QTRY_COMPARE_WITH_TIMEOUT(host.pushes.size(), 1, 10000);
        QCOMPARE(posts("status").size(), 1);
        QCOMPARE(posts("status").first().value("form").toObject(), (QJsonObject{{"sessionid", sessionId()}}));
        QCOMPARE(host.pushes.first().data.toMap(), lessonData("#live", "live01"));
        QVERIFY(posts("log").isEmpty());
        // Once a lesson screen is pushed this screen pushes no other.
        tap(*screen, host, "オンデマンド授業 第1回");
        QTRY_COMPARE_WITH_TIMEOUT(posts("status").size(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isClickLesson(), 10000);
        QCOMPARE(host.pushes.size(), 1);
    }

    void lostSessionReturnsToTheFirstScreen()
    {
        signIn("student1", "pass-1");
        RecordingMenuHost host;
        auto screen = open(host);
        LoginInfo stale = *SystemParams::loginInfo();
        stale.setSessionId(QStringLiteral("stale"));
        SystemParams::setLoginInfo(stale);
        tap(*screen, host, "ライブ授業 第1回");
        QTRY_COMPARE_WITH_TIMEOUT(host.events.filter("first").size(), 1, 10000);
        QVERIFY(host.pushes.isEmpty());
        // An access log the web application refuses ("<error>") does the same.
        screen->removingEvent();
        RecordingMenuHost second;
        auto other = open(second);
        tap(*other, second, "クラス c1 の授業");
        QTRY_COMPARE_WITH_TIMEOUT(second.events.filter("first").size(), 1, 10000);
        QVERIFY(second.pushes.isEmpty());
    }

    void actionsWithoutRequests()
    {
        signIn("guest", "guest");
        RecordingMenuHost host;
        auto screen = open(host);
        const int before = int(webAppRecord(webAppPort()).size());

        tap(*screen, host, "講座のホームページ");
        QCOMPARE(host.browser, QStringList{m_server->url("services/sample/about.html")});
        tap(*screen, host, "サンプル講座へようこそ"); // a message row: nothing
        QVERIFY(!screen->isClickLesson());

        tap(*screen, host, "演習メニュー");
        QCOMPARE(SystemParams::LoadMenu(), QStringLiteral("practice"));
        QTRY_COMPARE_WITH_TIMEOUT(host.rowTitles(), PRACTICE_ROWS, 10000);
        QCOMPARE(host.row("トップメニューへ戻る").value("icon"), QVariant("assets/menuMenu.png"));
        QCOMPARE(host.row("購入済みの授業").value("icon"), QVariant("assets/icon_purchased.png"));
        tap(*screen, host, "購入済みの授業");
        QCOMPARE(host.boughtAlerts, 1);
        tap(*screen, host, "購入できる授業");
        QCOMPARE(host.browser.last(), m_server->url("shop/lesson01.html"));
        tap(*screen, host, "トップメニューへ戻る");
        QCOMPARE(SystemParams::LoadMenu(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(host.rowTitles().first(), TOP_ROWS.first(), 10000);

        // Lesson rows push at once for the no-login account; only the first push counts.
        tap(*screen, host, "オンデマンド授業 第1回");
        tap(*screen, host, "ライブ授業 第1回");
        QCOMPARE(host.pushes.size(), 1);
        QCOMPARE(host.pushes.first().data.toMap(), lessonData("#od", "od01"));
        QVERIFY(screen->isClickDuplicateDenial());
        QCOMPARE(int(webAppRecord(webAppPort()).size()), before);
    }

    // A request of a tap that gets no reply does not leave the screen locked.
    void tapTransportFailureReleasesTheGuard_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("access log") << "クラス c1 の授業";
        QTest::newRow("session check") << "ライブ授業 第1回";
    }
    void tapTransportFailureReleasesTheGuard()
    {
        QFETCH(QString, row);
        UncaughtErrors errors;
        signIn("student1", "pass-1");
        RecordingMenuHost host;
        auto screen = open(host);
        DroppingServer dropping;
        SystemParams::setIdAuthUrl(dropping.base() + u"log"_qs);
        SystemParams::setSessionUrl(dropping.base() + u"status"_qs);
        tap(*screen, host, row);
        QVERIFY(screen->isClickLesson());
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isClickLesson(), 35000);
        QVERIFY(errors.messages.isEmpty());
        QCOMPARE(host.alerts.size(), 1);
        QCOMPARE(host.alerts.first().message, MessageResource::ERROR_NETWORK_OTHER());
        QVERIFY(host.pushes.isEmpty());
    }

    void startUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("kind");    // pushed screen, "" for none
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QString>("loadMenu");
        QTest::addColumn<QStringList>("rows"); // rows once activated ({} when a lesson was pushed)
        const QString view = u"/"_qs + encipher(QStringLiteral("{\"a\":1}")) + u"/movie"_qs;
        QTest::newRow("od") << "sample/od/od01/D-1001" << "LessonView" << lessonData("#od", "od01") << ""
                            << QStringList();
        QTest::newRow("od, movie view") << "sample/od/od01/D-1001" + view << "MovieView" << lessonData("#od", "od01")
                                        << "" << QStringList();
        QTest::newRow("live") << "sample/live/live01/D-1001" << "LessonView" << lessonData("#live", "live01") << ""
                              << QStringList();
        QTest::newRow("menu") << "sample/menu/practice/D-1001" << "" << QVariantMap() << "practice" << PRACTICE_ROWS;
        QTest::newRow("movie type acts not") << "sample/movie/od01/D-1001" << "" << QVariantMap() << "" << TOP_ROWS;
    }
    void startUrls()
    {
        QFETCH(QString, url);
        QFETCH(QString, kind);
        QFETCH(QVariantMap, data);
        QFETCH(QStringList, rows);
        signIn("student1", "pass-1");
        auto info = std::make_shared<UrlStartInfoStudent>(url);
        QVERIFY(info->enabled());
        CommonHelper::setUrlStartInfo(info);
        RecordingMenuHost host;
        ClassListViewController screen(host);
        QCOMPARE(screen.nextViewClass(), info->isMovieView() ? CommonClassListController::MOVIE_VIEW
                                                             : CommonClassListController::LESSON_VIEW);
        screen.creationCompleteHandler();
        QVERIFY(!info->enabled());
        QTEST(SystemParams::LoadMenu(), "loadMenu");
        QCOMPARE(posts("log").size() + posts("status").size(), 0);
        if (!kind.isEmpty()) {
            QCOMPARE(host.pushes.size(), 1);
            QCOMPARE(host.pushes.first().kind, kind);
            QCOMPARE(host.pushes.first().data.toMap(), data);
            QVERIFY(host.pushes.first().transition);
            QCOMPARE(host.pushes.first().transition->durationMs, 0);
            QVERIFY(host.waitShown); // the lesson screen lowers it once started
            return;
        }
        QVERIFY(host.pushes.isEmpty());
        screen.activateEvent();
        QTRY_COMPARE_WITH_TIMEOUT(host.rowTitles(), rows, 10000);
        QVERIFY(host.screenShown);
        // Lessons opened later use the default transition.
        if (url.contains(u"/menu/")) {
            // The action's reload and the activation's run side by side: both read first.
            QTRY_COMPARE_WITH_TIMEOUT(gets(u"/services/sample/menuConfigs/practice.kvf"_qs), 2, 10000);
            waitLoadersDone(screen);
            SystemParams::setLoadMenu(QString());
            screen.reloadMenu();
            QTRY_COMPARE_WITH_TIMEOUT(host.rowTitles(), TOP_ROWS, 10000);
        }
        tap(screen, host, "ライブ授業 第1回");
        QTRY_COMPARE_WITH_TIMEOUT(host.pushes.size(), 1, 10000);
        QVERIFY(!host.pushes.first().transition);
    }

    // A menu screen built for a start URL with the play view "movie" opens every lesson in
    // the movie screen; the next screen, built without it, in the lesson screen.
    void movieViewHoldsForTheScreen()
    {
        signIn("student1", "pass-1");
        CommonHelper::setUrlStartInfo(std::make_shared<UrlStartInfoStudent>(
            u"sample/menu/practice/D-1001/"_qs + encipher(QStringLiteral("{\"a\":1}")) + u"/movie"_qs));
        RecordingMenuHost host;
        ClassListViewController screen(host);
        screen.creationCompleteHandler();
        QCOMPARE(screen.nextViewClass(), CommonClassListController::MOVIE_VIEW);
        RecordingMenuHost later;
        ClassListViewController next(later);
        QCOMPARE(next.nextViewClass(), CommonClassListController::LESSON_VIEW);
    }

    void removalWithRequestsInFlight()
    {
        signIn("student1", "pass-1");
        QVERIFY(m_server->script(QJsonObject{{"path", TOP},
                                             {"delayMs", 300},
                                             {"times", 2},
                                             {"body", u"<menuItem>\r#type:#msg\r#title:\"slow\"\r</menuItem>\r"_qs}}));
        RecordingMenuHost host;
        auto screen = open(host, false);
        QTRY_COMPARE_WITH_TIMEOUT(gets(TOP), 1, 10000);
        screen->removingEvent();
        // A read of the same file sent after it completes after it.
        bool witness = false;
        ReadKVFFile::readMainMenu(QStringLiteral("sample"), [&](const QString&) { witness = true; });
        QTRY_VERIFY_WITH_TIMEOUT(witness, 10000);
        QVERIFY(host.rows.isEmpty());
        QVERIFY(!host.screenShown);
        QVERIFY(!screen->refreshTimerRunning());
        QCOMPARE(m_clock->pendingCount(), 0);
        for (const auto& loader : screen->loaders())
            QVERIFY(loader->closed());

        // A re-validation in flight reads nothing after removal.
        RecordingMenuHost second;
        auto other = open(second, false);
        other->removingEvent();
        QTRY_COMPARE_WITH_TIMEOUT(posts("sessioncheck").size(), 2, 10000);
        QTest::qWait(200);
        QCOMPARE(gets(TOP), 2); // the witness's read only
        QVERIFY(second.rows.isEmpty());

        // An open keyword pop-up goes with the screen; its callbacks do nothing then.
        RecordingMenuHost third;
        auto keyed = open(third);
        tap(*keyed, third, "キーワードで開く授業");
        auto popup = third.popup;
        QVERIFY(popup);
        keyed->removingEvent();
        QVERIFY(popup->removed);
        popup->type(QStringLiteral("sesame"));
        QTest::qWait(100);
        QVERIFY(posts("log").isEmpty());
        QVERIFY(third.pushes.isEmpty());
    }

    // Downloads stay switched off: no row carries a download state, and each menu build
    // only purges the expired downloads (with their folders).
    void downloadsOnlyPurge()
    {
        QTemporaryDir root;
        platform::Device::setAppStorageFolder(root.filePath("private"));
        platform::LocalStore::setFolder(root.filePath("stores"));
        const QDateTime now = QDateTime::currentDateTimeUtc(); // the server's clock
        auto record = [](const QString& lesson, const QDateTime& limit) {
            return QVariantMap{{"serviceID", "sample"}, {"sorvantiID", lesson}, {"title", "t"}, {"comment", "c"},
                               {"downloadDate", limit.addDays(-30)}, {"limitDate", limit}};
        };
        LocalSharedObjectHelper(DownloadLogic::STORE_NAME)
            .saveData(DownloadLogic::LIST_KEY,
                      QVariantList{record("old01", now.addDays(-1)), record("od01", now.addDays(10))});
        for (const char* id : {"old01", "od01"}) {
            QVERIFY(QDir().mkpath(root.filePath(u"private/"_qs + id)));
        }
        signIn("guest", "guest");
        RecordingMenuHost host;
        auto screen = open(host);
        QVERIFY(!screen->isDownlodable());
        for (const QVariant& row : host.rows)
            QVERIFY(!row.toMap().contains("#contentDownload"));
        QVERIFY(!QDir(root.filePath("private/old01")).exists());
        QVERIFY(QDir(root.filePath("private/od01")).exists());
        const QVariantList kept
            = LocalSharedObjectHelper(DownloadLogic::STORE_NAME).getData(DownloadLogic::LIST_KEY).toList();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().toMap().value("sorvantiID"), QVariant("od01"));
        tap(*screen, host, "オンデマンド授業 第1回");
        QCOMPARE(host.pushes.size(), 1);
        QCOMPARE(host.pushes.first().data.toMap(), lessonData("#od", "od01"));
        platform::Device::setAppStorageFolder({});
        platform::LocalStore::setFolder({});
    }

    void gearMenus()
    {
        QCOMPARE(ClassListViewController::configCalloutEntries().size(), 3);
        QCOMPARE(ClassListViewController::configCalloutEntries().at(1).toMap().value("data"), QVariant("loginSetting"));
        QCOMPARE(BuyLessonListViewController::configCalloutEntries().size(), 2);
        RecordingMenuHost host;
        ClassListViewController menu(host);
        for (const QString& choice : QStringList{"logout", "loginSetting", "about", ""})
            menu.closeCallout(choice);
        QCOMPARE(host.events, (QStringList{"first", "loginSetting", "about"}));
        QVERIFY(m_server->requests().size() == 1);
    }
};

QTEST_GUILESS_MAIN(tst_ClassListController)
#include "tst_ClassListController.moc"
