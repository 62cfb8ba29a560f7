#include "support/DevServer.h"
#include "WebAppRecord.h"
#include "ui/views/TextFormats.h"

#include "platform/device/InvokeChannel.h"
#include "platform/store/LocalStore.h"
#include "platform/time/Guard.h"
#include "platform/time/ManualClock.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "shell/core/CommonHelper.h"
#include "shell/login/CommonLoginController.h"
#include "shell/core/Const.h"
#include "shell/login/LoginInfo.h"
#include "shell/login/LoginViewController.h"
#include "shell/login/MenuScreens.h"
#include "shell/text/MessageResource.h"
#include "shell/start/NotificationLogic.h"
#include "shell/text/StringHelper.h"
#include "shell/core/SystemParams.h"
#include "shell/core/UncaughtErrorHandler.h"
#include "shell/start/UrlStartHolder.h"
#include "shell/start/UrlStartInfo.h"
#include "shell/views/AlertViewController.h"
#include "shell/views/ViewHelper.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <thread>

namespace {

// Stands for the menu screen: records each creation and what it was pushed with, and
// disables a waiting start URL as the menu screen does once it has acted on it.
class MenuProbe : public CommonMainViewController
{
public:
    struct Created {
        QVariant data;
        bool waitShown = false;
        bool startUrlWaiting = false;
    };
    static inline QList<Created> created;

    void creationCompleteHandler() override
    {
        CommonMainViewController::creationCompleteHandler();
        created << Created{navigationData(), ViewHelper::waitView() != nullptr, UrlStartHolder::hasUrlStartInfo()};
        if (UrlStartHolder::hasUrlStartInfo())
            UrlStartHolder::urlStartInfo()->setEnabled(false);
    }
    void errorFunc() override { showFirstView(); }
};

// A later launch of the app with these arguments, which hands them to the running one.
// It runs in a thread of its own: the hand-over waits for the running app to take them.
platform::InvokeChannel::Role laterLaunch(const QString& name, const QStringList& arguments)
{
    std::atomic<int> role{-1};
    std::thread launch([&] {
        platform::InvokeChannel second(name);
        role = int(second.start(arguments, 5000));
    });
    while (role.load() < 0)
        QTest::qWait(5);
    launch.join();
    return platform::InvokeChannel::Role(role.load());
}

const QString ServiceListPath = QStringLiteral("/MPLQmodules/serviceList.kvf");

QString probeScreenUrl()
{
    return QUrl::fromLocalFile(qEnvironmentVariable("SORVANTI_SOURCE_DIR") + "/tests/ui/shell/ShellScreen.qml")
        .toString();
}

} // namespace

// The login road end to end: the real login screen offscreen, the app's settings and
// the sample service's web application over loopback HTTP.
class tst_LoginRoad : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<platform::ManualClock> m_clock;
    std::unique_ptr<platform::AppWindow> m_window;
    std::unique_ptr<platform::InvokeChannel> m_channel;
    QString m_channelName;

    QJsonArray webAppRequests() const { return webAppRecord(m_server->port(QStringLiteral("WEBAPP"))); }
    QList<QJsonObject> webAppRequestsTo(const QString& path) const
    {
        return webAppRecordOf(m_server->port(QStringLiteral("WEBAPP")), path);
    }
    int serviceListReads() const { return int(m_server->requestsTo(ServiceListPath).size()); }

    QList<QQuickItem*> alerts() const
    {
        QList<QQuickItem*> out;
        for (QQuickItem* p : m_window->popUps())
            if (p->objectName() == u"AlertView")
                out << p;
        return out;
    }
    static QString textOf(QQuickItem* view, const char* name)
    {
        QObject* o = platform::Controls::find(view, QString::fromLatin1(name));
        return o ? o->property("text").toString() : QString();
    }
    QString lastAlertMessage() const { return alerts().isEmpty() ? QString() : textOf(alerts().last(), "lblMsg"); }
    void pressOk(QQuickItem* alert)
    {
        qobject_cast<AlertViewController*>(platform::ViewController::of(alert))->btnOK_clickHandler();
    }
    void closeAlerts()
    {
        for (QQuickItem* a : alerts())
            pressOk(a);
    }

    QQuickItem* loginView() const
    {
        CommonLoginController* c = CommonLoginController::current();
        return c ? c->view() : nullptr;
    }
    void type(const char* field, const QString& text)
    {
        QObject* o = platform::Controls::find(loginView(), QString::fromLatin1(field));
        QVERIFY(o);
        o->setProperty("text", text);
    }
    void tapLogin()
    {
        auto* button = platform::Controls::item(loginView(), QStringLiteral("btnLogin"));
        QVERIFY(button);
        const QPointF centre(button->width() / 2, button->height() / 2);
        QTest::mouseClick(button->window(), Qt::LeftButton, {}, button->mapToScene(centre).toPoint());
    }

    // A launch with these arguments: the login screen as first screen, the invoke channel
    // delivering them as the first invoke.
    void launch(const QStringList& arguments)
    {
        m_channel = std::make_unique<platform::InvokeChannel>(m_channelName);
        QCOMPARE(m_channel->start(arguments), platform::InvokeChannel::Role::Primary);
        CommonLoginController::setInvokeChannel(m_channel.get());
        ViewHelper::gotoNextView(MenuScreens::LoginView, {}, {}, platform::Transition::immediate());
        QVERIFY(loginView());
    }
    // Signs in with the password account once the launch's own read is done.
    void signIn()
    {
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 10000);
        closeAlerts();
        type("userId", QStringLiteral("student1"));
        type("password", QStringLiteral("pass-1"));
        tapLogin();
        QTRY_COMPARE_WITH_TIMEOUT(MenuProbe::created.size(), 1, 10000);
        m_window->navigator().finishTransition();
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        platform::LocalStore::setFolder(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        const QString settings = m_dir.filePath(QStringLiteral("sorvanti.ini"));
        m_server = std::make_unique<DevServer>(QString(), QStringList{"--web-app", "--write-settings", settings},
                                               QStringList{"HTTP", "WEBAPP"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        Const::loadSettings({QStringLiteral("--settings"), settings});

        SystemParams::reset();
        CommonHelper::reset();
        CommonHelper::setOsType(Const::OS_TYPE_ANDROID);
        CommonHelper::setDeviceType(Const::DEVICE_TYPE_ANDROID);
        CommonHelper::setPlatformType(Const::PLATFORM_TYPE_ANDROID);
        CommonHelper::setRoleType(Const::ROLE_TYPE_STUDENT);
        UrlStartHolder::setUrlStartInfo(nullptr);
        NotificationLogic::setShown(false);
        CommonLoginController::resetRoad();
        UncaughtErrorHandler::clearPending();
        UncaughtErrorHandler::install();
        MenuProbe::created.clear();
        m_channelName = QStringLiteral("sorvanti-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

        m_clock = std::make_unique<platform::ManualClock>();
        m_window = std::make_unique<platform::AppWindow>();
        ViewHelper::install(m_window.get());
        LoginViewController::registerView();
        ViewHelper::registerView(MenuScreens::ClassListView, QUrl(probeScreenUrl()), [] { return new MenuProbe; });
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
    }

    void cleanup()
    {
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

    void plainLaunchReadsTheListOnceAndShowsTheNotification()
    {
        launch({});
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 10000);
        QCOMPARE(textOf(alerts().first(), "lblTitle"), QStringLiteral("お知らせ"));
        QCOMPARE(lastAlertMessage(), QStringLiteral("サンプルサービスへようこそ。"));
        QCOMPARE(serviceListReads(), 1);
        QCOMPARE(SystemParams::AuthUrl(),
                 QStringLiteral("http://127.0.0.1:%1/app/login").arg(m_server->port(QStringLiteral("WEBAPP"))));
        QVERIFY(webAppRequests().isEmpty());
        QVERIFY(NotificationLogic::shown());
        // A second login screen neither registers a second handler nor reads the list.
        ViewHelper::gotoNextView(MenuScreens::ClassListView, {}, {}, platform::Transition::immediate());
        ViewHelper::gotoFirstView(platform::Transition::immediate());
        QVERIFY(loginView());
        QCOMPARE(serviceListReads(), 1);
    }

    // The service's announcement is someone else's text: its markup is shown as it is and
    // the picture it names is never fetched.
    void aServedAnnouncementShowsItsMarkupAsText()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        const QString picture = QStringLiteral("<img src='http://127.0.0.1:%1/a.png'>").arg(listener.serverPort());
        const QString title = QStringLiteral("<font color='red'>お知らせ</font>") + picture;
        const QString message = QStringLiteral("<b>ようこそ</b><a href='http://127.0.0.1:%1/'>ここ</a>").arg(listener.serverPort()) + picture;
        QFile sample(DevServer::sampleDataRoot() + ServiceListPath);
        QVERIFY(sample.open(QIODevice::ReadOnly));
        QString list = QString::fromUtf8(sample.readAll());
        list.replace(QStringLiteral("{{HTTP_BASE}}"), m_server->url());
        list.replace(QStringLiteral("\"お知らせ\""), u'"' + title + u'"');
        list.replace(QStringLiteral("\"サンプルサービスへようこそ。\""), u'"' + message + u'"');
        QVERIFY(m_server->script(QJsonObject{{"path", ServiceListPath}, {"body", list}}));

        launch({});
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 10000);
        QQuickItem* alert = alerts().first();
        QCOMPARE(textOf(alert, "lblTitle"), title);
        QCOMPARE(lastAlertMessage(), message);
        const QStringList rich = textItemsNotPlain(alert);
        QVERIFY2(rich.isEmpty(), qPrintable(rich.join(u'\n')));
        // Drawn, and given the time a fetch of the picture would take to arrive.
        QVERIFY(!m_window->window()->grabWindow().isNull());
        QVERIFY(!QTest::qWaitFor([&] { return listener.hasPendingConnections(); }, 1000));
    }

    void passwordSignInPushesTheMenuScreen()
    {
        launch({});
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 10000);
        closeAlerts();
        type("userId", QStringLiteral("student1"));
        type("password", QStringLiteral("pass-1"));
        tapLogin();
        QVERIFY(CommonLoginController::signInPending());
        tapLogin(); // inert while the first sign-in is pending
        QTRY_COMPARE_WITH_TIMEOUT(MenuProbe::created.size(), 1, 10000);
        QVERIFY(!MenuProbe::created.first().data.isValid());
        QCOMPARE(m_window->navigator().topKind(), MenuScreens::ClassListView);
        QVERIFY(m_window->navigator().isTransitioning()); // the default, animated transition
        const QList<QJsonObject> posts = webAppRequestsTo("/app/login");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().value("form").toObject(),
                 (QJsonObject{{"loginid", "student1"}, {"password", "pass-1"}}));
        const auto info = SystemParams::loginInfo();
        QVERIFY(info);
        QCOMPARE(info->LoginId(), QStringLiteral("student1"));
        QCOMPARE(info->Name(), QStringLiteral("山田 花子"));
        QVERIFY(!info->SessionId().isEmpty());
        QCOMPARE(info->ServiceListOrder(), QStringList{"sample"});
        QCOMPARE(SystemParams::UserInfo()->Password(), QStringLiteral("pass-1"));
        QVERIFY(!CommonLoginController::signInPending());
        QCOMPARE(serviceListReads(), 1);
    }

    void loginBeforeTheListReadsItFirstWithoutANotification()
    {
        // No invoke at all: the tap reads the list, then signs in.
        ViewHelper::gotoNextView(MenuScreens::LoginView, {}, {}, platform::Transition::immediate());
        type("userId", QStringLiteral("student1"));
        type("password", QStringLiteral("pass-1"));
        tapLogin();
        QTRY_COMPARE_WITH_TIMEOUT(MenuProbe::created.size(), 1, 10000);
        QCOMPARE(serviceListReads(), 1);
        QVERIFY(alerts().isEmpty());
        QVERIFY(!NotificationLogic::shown());
    }

    void loginTappedDuringTheLaunchReadSignsInOnce()
    {
        launch({}); // its invoke is delivered after this test's tap
        type("userId", QStringLiteral("student1"));
        type("password", QStringLiteral("pass-1"));
        tapLogin();
        QTRY_COMPARE_WITH_TIMEOUT(serviceListReads(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(MenuProbe::created.size(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(NotificationLogic::shown(), 10000);
        QTest::qWait(200); // a second sign-in sent by mistake would reach the server meanwhile
        QCOMPARE(webAppRequestsTo("/app/login").size(), 1);
        QCOMPARE(MenuProbe::created.size(), 1);
        QCOMPARE(alerts().size(), 1);
    }

    void launchReadFailingUnderATapCancelsTheTap()
    {
        // The launch's read fails while the tap's own read is still under way: the error
        // alert ends the tap, so the tap's read, when it arrives, signs nobody in.
        QFile file(DevServer::sampleDataRoot() + QStringLiteral("/MPLQmodules/serviceList.kvf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString list = QString::fromUtf8(file.readAll());
        list.replace(QStringLiteral("{{HTTP_BASE}}app/"),
                     QStringLiteral("http://127.0.0.1:%1/app/").arg(m_server->port(QStringLiteral("WEBAPP"))));
        list.replace(QStringLiteral("{{HTTP_BASE}}"), m_server->url());
        // The newest script answers first: the launch's read, then the tap's.
        QVERIFY(m_server->script(QJsonObject{{"path", ServiceListPath}, {"body", list}, {"delayMs", 2500}, {"times", 1}}));
        QVERIFY(m_server->script(QJsonObject{{"path", ServiceListPath}, {"status", 500}, {"delayMs", 1000}, {"times", 1}}));
        launch({});
        QTRY_COMPARE_WITH_TIMEOUT(serviceListReads(), 1, 10000);
        type("userId", QStringLiteral("student1"));
        type("password", QStringLiteral("pass-1"));
        tapLogin();
        QVERIFY(CommonLoginController::signInPending());
        QTRY_COMPARE_WITH_TIMEOUT(lastAlertMessage(),
                                  StringHelper::replaceParamMsg(MessageResource::ERROR_NETWORK_STATUS(), {500}), 10000);
        QVERIFY(!CommonLoginController::signInPending());
        QTRY_VERIFY_WITH_TIMEOUT(!SystemParams::AuthUrl().isEmpty(), 10000);
        QTest::qWait(200); // a sign-in sent by mistake would be answered meanwhile
        QVERIFY(webAppRequests().isEmpty());
        QCOMPARE(alerts().size(), 1);
        QVERIFY(MenuProbe::created.isEmpty());
        // The form kept its text; the next tap signs in.
        closeAlerts();
        tapLogin();
        QTRY_COMPARE_WITH_TIMEOUT(MenuProbe::created.size(), 1, 10000);
        QCOMPARE(webAppRequestsTo("/app/login").first().value("form").toObject(),
                 (QJsonObject{{"loginid", "student1"}, {"password", "pass-1"}}));
    }

    void failedListReadLeavesTheButtonWorking()
    {
        QVERIFY(m_server->script(QJsonObject{{"path", ServiceListPath}, {"status", 500}, {"times", 1}}));
        ViewHelper::gotoNextView(MenuScreens::LoginView, {}, {}, platform::Transition::immediate());
        type("userId", QStringLiteral("student1"));
        type("password", QStringLiteral("pass-1"));
        tapLogin();
        QTRY_COMPARE_WITH_TIMEOUT(lastAlertMessage(),
                                  StringHelper::replaceParamMsg(MessageResource::ERROR_NETWORK_STATUS(), {500}), 10000);
        QVERIFY(!CommonLoginController::signInPending());
        QVERIFY(webAppRequests().isEmpty());
        closeAlerts();
        tapLogin();
        QTRY_COMPARE_WITH_TIMEOUT(MenuProbe::created.size(), 1, 10000);
        QCOMPARE(serviceListReads(), 2);
    }

    void softKeyboardAndEnter()
    {
        ViewHelper::gotoNextView(MenuScreens::LoginView, {}, {}, platform::Transition::immediate());
        auto* controller = qobject_cast<LoginViewController*>(CommonLoginController::current());
        QVERIFY(controller);
        QCOMPARE(loginView()->size(), QSizeF(1280, 700));
        const QRectF keyboard(0, 400, 1280, 300);
        controller->softKeyboardChanged(keyboard);
        QCOMPARE(loginView()->y(), 0.0); // no field has the focus
        auto* userId = platform::Controls::item(loginView(), QStringLiteral("userId"));
        auto* password = platform::Controls::item(loginView(), QStringLiteral("password"));
        userId->forceActiveFocus();
        controller->softKeyboardChanged(keyboard);
        QCOMPARE(loginView()->y(), qreal(LoginViewController::INPUT_HEIGHT));
        controller->softKeyboardChanged(QRectF());
        QCOMPARE(loginView()->y(), 0.0);
        QTest::keyClick(m_window->window(), Qt::Key_Return);
        QVERIFY(password->hasActiveFocus());
        QVERIFY(webAppRequests().isEmpty());
    }

    void emptyFieldsSendNothing_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        const QString idLine = QStringLiteral("ログインIDは必ず入力してください\n");
        const QString pwLine = QStringLiteral("パスワードは必ず入力してください\n");
        QTest::newRow("both") << "" << "" << idLine + pwLine;
        QTest::newRow("id") << "" << "pw" << idLine;
        QTest::newRow("password") << "u" << "" << pwLine;
    }
    void emptyFieldsSendNothing()
    {
        QFETCH(QString, id);
        QFETCH(QString, password);
        QFETCH(QString, message);
        launch({});
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 10000);
        closeAlerts();
        type("userId", id);
        type("password", password);
        tapLogin();
        QCOMPARE(alerts().size(), 1);
        QCOMPARE(lastAlertMessage(), message);
        QCOMPARE(textOf(alerts().first(), "lblTitle"), MessageResource::ERROR());
        QVERIFY(!CommonLoginController::signInPending());
        QCOMPARE(textOf(loginView(), "userId"), id);
        QCOMPARE(textOf(loginView(), "password"), password);
        QTest::qWait(100); // a request sent by mistake would reach the server meanwhile
        QVERIFY(webAppRequests().isEmpty());
    }

    void credentials_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QJsonObject>("sent");
        QTest::addColumn<QString>("loginId"); // "" = the sign-in fails with the login error
        QTest::newRow("wrong password") << "student1" << "nope"
                                        << QJsonObject{{"loginid", "student1"}, {"password", "nope"}} << "";
        QTest::newRow("visitor signs in as the no-login account")
            << "visitor" << "visitor" << QJsonObject{{"loginid", "guest"}, {"password", "guest"}} << "guest";
        QTest::newRow("visitor id with another password is sent as typed")
            << "visitor" << "Visitor" << QJsonObject{{"loginid", "visitor"}, {"password", "Visitor"}} << "";
        QTest::newRow("nothing trimmed") << " student1" << "pass-1"
                                         << QJsonObject{{"loginid", " student1"}, {"password", "pass-1"}} << "";
    }
    void credentials()
    {
        QFETCH(QString, id);
        QFETCH(QString, password);
        QFETCH(QJsonObject, sent);
        QFETCH(QString, loginId);
        launch({});
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 10000);
        closeAlerts();
        type("userId", id);
        type("password", password);
        tapLogin();
        QTRY_VERIFY_WITH_TIMEOUT(!CommonLoginController::signInPending(), 10000);
        const QList<QJsonObject> posts = webAppRequestsTo("/app/login");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().value("form").toObject(), sent);
        if (loginId.isEmpty()) {
            QCOMPARE(alerts().size(), 1);
            QCOMPARE(lastAlertMessage(), MessageResource::MSG_ERROR_LOGIN());
            QVERIFY(MenuProbe::created.isEmpty());
            QVERIFY(!SystemParams::loginInfo());
            QVERIFY(loginView());
            QCOMPARE(loginView()->opacity(), 1.0);
            return;
        }
        QTRY_COMPARE(MenuProbe::created.size(), 1);
        QCOMPARE(SystemParams::loginInfo()->LoginId(), loginId);
        QCOMPARE(SystemParams::loginInfo()->SessionId(), QString());
        QCOMPARE(SystemParams::UserInfo()->Password(), Const::NO_LOGIN_PASSWORD());
    }

    void startUrlLaunchSignsInByDiscernmentId()
    {
        User earlier;
        earlier.setPassword(QStringLiteral("left over"));
        SystemParams::setUserInfo(earlier);
        SystemParams::setServiceId(QStringLiteral("other"));
        launch({QStringLiteral("mplq%3A%2F%2Fsample%2Fmenu%2FM1%2FD-1001")});
        QTRY_COMPARE_WITH_TIMEOUT(MenuProbe::created.size(), 1, 10000);
        QVERIFY(MenuProbe::created.first().waitShown);
        QVERIFY(ViewHelper::waitView());
        QVERIFY(!MenuProbe::created.first().data.isValid());
        QVERIFY(!m_window->navigator().isTransitioning()); // zero duration
        const QList<QJsonObject> checks = webAppRequestsTo("/app/sessioncheck");
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks.first().value("form").toObject(), (QJsonObject{{"discernmentid", "D-1001"}}));
        QVERIFY(webAppRequestsTo("/app/login").isEmpty());
        QCOMPARE(SystemParams::loginInfo()->LoginId(), QStringLiteral("student1"));
        QCOMPARE(SystemParams::UserInfo()->Password(), QString());
        // Still waiting when the menu screen comes: it carries the URL out and disables it.
        QVERIFY(MenuProbe::created.first().startUrlWaiting);
        QCOMPARE(UrlStartHolder::urlStartInfo()->opt(), QStringLiteral("M1"));
        QCOMPARE(SystemParams::ServiceId(), QString());
        QCOMPARE(serviceListReads(), 1);
    }

    void startUrlHandedToTheRunningApp()
    {
        launch({});
        signIn();
        QCOMPARE(m_window->navigator().depth(), 2);
        QCOMPARE(laterLaunch(m_channelName, {QStringLiteral("mplq://sample/od/L7/D-1001")}),
                 platform::InvokeChannel::Role::Secondary);
        QTRY_COMPARE_WITH_TIMEOUT(MenuProbe::created.size(), 2, 10000);
        QVERIFY(MenuProbe::created.last().waitShown);
        QVERIFY(!m_window->navigator().isTransitioning());
        QCOMPARE(m_window->navigator().depth(), 2);
        QCOMPARE(webAppRequestsTo("/app/sessioncheck").size(), 1);
        QCOMPARE(serviceListReads(), 2);
        QCOMPARE(UrlStartHolder::urlStartInfo()->type(), QStringLiteral("od"));
    }

    void failedCheckShowsTheLoginScreenAgain_data()
    {
        QTest::addColumn<QString>("discernmentId");
        QTest::addColumn<QString>("message");
        QTest::newRow("status other than 200")
            << "D-FAIL" << StringHelper::replaceParamMsg(MessageResource::ERROR_NETWORK_STATUS(), {503});
        QTest::newRow("unknown id") << "D-NONE" << MessageResource::MSG_ERROR_INVOKE();
    }
    void failedCheckShowsTheLoginScreenAgain()
    {
        QFETCH(QString, discernmentId);
        QFETCH(QString, message);
        SystemParams::setLoadMenu(QStringLiteral("M9"));
        launch({QStringLiteral("mplq://sample/menu/M1/") + discernmentId});
        QTRY_COMPARE_WITH_TIMEOUT(webAppRequestsTo("/app/sessioncheck").size(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!alerts().isEmpty() && lastAlertMessage() == message, 10000);
        QVERIFY(MenuProbe::created.isEmpty());
        QVERIFY(loginView());
        QVERIFY(loginView()->isVisible());
        QCOMPARE(loginView()->opacity(), 1.0);
        QVERIFY(!ViewHelper::waitView());
        QVERIFY(!UrlStartHolder::urlStartInfo());
        QCOMPARE(SystemParams::LoadMenu(), QString());
        // The form works again: a password sign-in goes through.
        closeAlerts();
        type("userId", QStringLiteral("student1"));
        type("password", QStringLiteral("pass-1"));
        tapLogin();
        QTRY_COMPARE_WITH_TIMEOUT(MenuProbe::created.size(), 1, 10000);
    }

    // Requests of the road that end without a login reply to read: a status other than 200
    // or no answer at all. The alert tells why, nothing stays hidden or waiting, and the
    // next tap starts a sign-in again.
    void failedRequestsReleaseTheScreen_data()
    {
        QTest::addColumn<QString>("startUrl"); // "": a password sign-in
        QTest::addColumn<bool>("refused");     // the web application's port takes no connection
        QTest::addColumn<QString>("message");
        const QString refused = StringHelper::replaceParamMsg(MessageResource::ERROR_NETWORK_CONNECT(),
                                                              {int(QNetworkReply::ConnectionRefusedError)});
        QTest::newRow("sign-in answered 500")
            << "" << false << StringHelper::replaceParamMsg(MessageResource::ERROR_NETWORK_STATUS(), {500});
        QTest::newRow("sign-in without an answer") << "" << true << refused;
        QTest::newRow("check without an answer") << "mplq://sample/menu/M1/D-1001" << true << refused;
    }
    void failedRequestsReleaseTheScreen()
    {
        QFETCH(QString, startUrl);
        QFETCH(bool, refused);
        QFETCH(QString, message);
        QString webApp;
        if (refused) {
            QTcpServer closed; // a free port, closed again before the request
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            webApp = QStringLiteral("http://127.0.0.1:%1/app/").arg(closed.serverPort());
        } else {
            webApp = m_server->url(QStringLiteral("failing/"));
            QVERIFY(m_server->script(QJsonObject{{"path", "/failing/login"}, {"status", 500}}));
        }
        const QString list =
            QStringLiteral("<distribution>\r#distributionID:\"default\"\r#webAppURL:\"%1\"\r</distribution>\r")
                .arg(webApp);
        QVERIFY(m_server->script(QJsonObject{{"path", ServiceListPath}, {"body", list}}));

        if (startUrl.isEmpty()) {
            ViewHelper::gotoNextView(MenuScreens::LoginView, {}, {}, platform::Transition::immediate());
            type("userId", QStringLiteral("student1"));
            type("password", QStringLiteral("pass-1"));
            tapLogin();
            QVERIFY(CommonLoginController::signInPending());
        } else {
            launch({startUrl});
        }
        QTRY_VERIFY_WITH_TIMEOUT(!alerts().isEmpty(), 10000);
        QCOMPARE(alerts().size(), 1);
        QCOMPARE(lastAlertMessage(), message);
        QVERIFY(!CommonLoginController::signInPending());
        QVERIFY(MenuProbe::created.isEmpty());
        QVERIFY(loginView());
        QVERIFY(loginView()->isVisible());
        QCOMPARE(loginView()->opacity(), 1.0);
        QVERIFY(!ViewHelper::waitView());
        QVERIFY(!UrlStartHolder::urlStartInfo());
        QCOMPARE(SystemParams::ServiceId(), QString());

        closeAlerts();
        type("userId", QStringLiteral("student1"));
        type("password", QStringLiteral("pass-1"));
        tapLogin();
        QVERIFY(CommonLoginController::signInPending());
        QTRY_VERIFY_WITH_TIMEOUT(!alerts().isEmpty(), 10000);
        QCOMPARE(lastAlertMessage(), message);
        QVERIFY(!CommonLoginController::signInPending());
        QCOMPARE(serviceListReads(), 1);
    }

    void invokesThatStartNothing_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("alert");
        QTest::newRow("prefix in capitals") << "MPLQ://sample/menu/M1/D-1001" << "";
        QTest::newRow("no prefix") << "sample/menu/M1/D-1001" << "";
        QTest::newRow("unreadable free-space part")
            << "mplq://sample/menu/M1/D-1001/%21%21" << MessageResource::ERROR_ANALYSIS_JSONDATA();
        QTest::newRow("part that leaves its place")
            << "mplq://sample/menu/M1/..%2F..%2Fx" << MessageResource::ERROR_ANALYSIS_JSONDATA();
    }
    void invokesThatStartNothing()
    {
        QFETCH(QString, argument);
        QFETCH(QString, alert);
        launch({argument});
        if (!alert.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(lastAlertMessage(), alert, 10000);
        else
            QTest::qWait(200); // the invoke is delivered in this time
        QCOMPARE(alerts().size(), alert.isEmpty() ? 0 : 1);
        QCOMPARE(serviceListReads(), 0);
        QVERIFY(!UrlStartHolder::urlStartInfo());
        QVERIFY(webAppRequests().isEmpty());
    }

    void waitingStartUrlSendsOneCheckPerUrl()
    {
        // A second invoke without arguments is queued behind the start URL, so the list is
        // read twice while the check is under way.
        m_channel = std::make_unique<platform::InvokeChannel>(m_channelName);
        QCOMPARE(m_channel->start({QStringLiteral("mplq://sample/menu/M1/D-1001")}),
                 platform::InvokeChannel::Role::Primary);
        QCOMPARE(laterLaunch(m_channelName, {}), platform::InvokeChannel::Role::Secondary);
        CommonLoginController::setInvokeChannel(m_channel.get());
        QTRY_COMPARE_WITH_TIMEOUT(m_channel->pendingCount(), 2, 10000);
        ViewHelper::gotoNextView(MenuScreens::LoginView, {}, {}, platform::Transition::immediate());
        QTRY_COMPARE_WITH_TIMEOUT(serviceListReads(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(MenuProbe::created.size(), 1, 10000);
        QTest::qWait(200); // a second check sent by mistake would reach the server meanwhile
        QCOMPARE(webAppRequestsTo("/app/sessioncheck").size(), 1);
        QCOMPARE(MenuProbe::created.size(), 1);
        QCOMPARE(m_window->navigator().topKind(), MenuScreens::ClassListView);
    }
};

QTEST_MAIN(tst_LoginRoad)
#include "tst_LoginRoad.moc"
