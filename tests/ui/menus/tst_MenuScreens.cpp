#include "support/DevServer.h"
#include "support/NginxRtmp.h"
#include "support/StartUrlCipher.h"
#include "ui/screens/BrowserRecord.h"
#include "ui/shell/WebAppRecord.h"

#include "menus/ClassListViewController.h"
#include "menus/KeyWordViewController.h"
#include "menus/MenuScreenHost.h"
#include "menus/LivePreview.h"
#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"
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
#include "shell/start/UrlStartInfo.h"
#include "shell/text/MessageResource.h"
#include "shell/views/AlertViewController.h"
#include "shell/views/CommonMainViewController.h"
#include "shell/views/ViewHelper.h"

#include <QDesktopServices>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// Stands for the lesson and movie screens: records what each was pushed with.
class LessonProbe : public CommonMainViewController
{
public:
    struct Pushed {
        QString kind;
        QVariantMap data;
    };
    static inline QList<Pushed> pushed;

    void creationCompleteHandler() override
    {
        CommonMainViewController::creationCompleteHandler();
        pushed << Pushed{viewId(), navigationData().toMap()};
    }
};

QVariantMap lessonData(const QString& playMode, const QString& classId)
{
    return {{"playMode", playMode}, {"classID", classId}};
}

QString encipher(const QString& json)
{
    return encipherStartUrl(json, Const::DECRYPTKEY());
}

const QString TOP = QStringLiteral("/services/sample/menuConfigs/recentMenu.kvf");

} // namespace

// The menu and buy screens in the real app window offscreen, driven by clicks, against the
// sample service: what they draw, where each row leads, and what the server hears.
class tst_MenuScreens : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<NginxRtmp> m_nginx; // for the live preview, started by its first test
    std::unique_ptr<platform::ManualClock> m_clock;
    std::unique_ptr<platform::AppWindow> m_window;
    Browser m_browser;
    QStringList browserUrls() const
    {
        QStringList urls;
        for (const QUrl& url : m_browser.opened)
            urls << url.toString();
        return urls;
    }

    platform::Navigator& nav() const { return m_window->navigator(); }
    QList<QJsonObject> posts(const QString& path) const
    {
        return webAppRecordOf(m_server->port(QStringLiteral("WEBAPP")), u"/app/"_qs + path);
    }
    int gets(const QString& path) const { return int(m_server->requestsTo(path).size()); }

    QList<QQuickItem*> popUps(const char* name) const
    {
        QList<QQuickItem*> out;
        for (QQuickItem* p : m_window->popUps())
            if (p->objectName() == QLatin1String(name))
                out << p;
        return out;
    }
    static QString textOf(QQuickItem* view, const char* name)
    {
        QObject* o = platform::Controls::find(view, QString::fromLatin1(name));
        return o ? o->property("text").toString() : QString();
    }
    QString lastAlert() const
    {
        const auto alerts = popUps("AlertView");
        return alerts.isEmpty() ? QString() : textOf(alerts.last(), "lblMsg");
    }
    void clickAt(QQuickItem* target, QPointF local = {-1, -1})
    {
        QVERIFY(target);
        if (local.x() < 0)
            local = QPointF(target->width() / 2, target->height() / 2);
        QTest::mouseClick(m_window->window(), Qt::LeftButton, {}, target->mapToScene(local).toPoint());
    }
    void clickButton(QQuickItem* view, const char* name) { clickAt(platform::Controls::item(view, QString::fromLatin1(name))); }
    void typeText(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window->window(), c.toLatin1());
    }
    void pressOk(QQuickItem* alert) { clickButton(alert, "btnOK"); }

    QQuickItem* top() const { return nav().topView(); }
    CommonClassListController* menuController() const
    {
        return qobject_cast<CommonClassListController*>(nav().topController());
    }
    MenuScreenHost* screen() const { return menuController() ? menuController()->screenHost() : nullptr; }

    // The menu list's drawn rows, in order.
    QList<QQuickItem*> menuRows() const
    {
        QList<QQuickItem*> rows;
        auto* list = platform::Controls::item(top(), QStringLiteral("lstMenu"));
        if (!list)
            return rows;
        for (int i = 0;; ++i) {
            QQuickItem* row = platform::Controls::item(list, QStringLiteral("menuRow%1").arg(i));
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
            titles << textOf(row, "lblTitle");
        return titles;
    }
    QQuickItem* row(const QString& title) const
    {
        for (QQuickItem* r : menuRows())
            if (textOf(r, "lblTitle") == title)
                return r;
        return nullptr;
    }
    void tapRow(const QString& title)
    {
        QQuickItem* r = row(title);
        QVERIFY2(r, qPrintable(title));
        clickAt(r);
    }
    // Waits for the menu screen to show rows, the transition done and the wait lowered.
    void waitForRows(const QString& firstTitle, const QString& kind = MenuScreens::ClassListView)
    {
        nav().finishTransition();
        QTRY_VERIFY_WITH_TIMEOUT(nav().topKind() == kind && !rowTitles().isEmpty()
                                     && rowTitles().first() == firstTitle && !ViewHelper::waitView(),
                                 10000);
        QCOMPARE(top()->opacity(), 1.0);
    }
    QColor pixel(QQuickItem* item, QPointF local) const
    {
        const QImage shot = m_window->window()->grabWindow();
        const QPointF scene = item->mapToScene(local);
        const qreal scale = shot.width() / m_window->window()->width();
        return shot.pixelColor((scene * scale).toPoint());
    }

    // The application leaves the front or comes back to it, as the platform reports it.
    // (Reported, not set: the offscreen platform would set the state back at the next
    // change of the focus window.)
    static void setAppActive(bool active)
    {
        emit qGuiApp->applicationStateChanged(active ? Qt::ApplicationActive : Qt::ApplicationInactive);
    }

    void signIn(const QString& loginId, const QString& password, const QString& firstRow)
    {
        ViewHelper::gotoNextView(MenuScreens::LoginView, {}, {}, platform::Transition::immediate());
        QQuickItem* login = top();
        QVERIFY(login);
        platform::Controls::find(login, QStringLiteral("userId"))->setProperty("text", loginId);
        platform::Controls::find(login, QStringLiteral("password"))->setProperty("text", password);
        clickButton(login, "btnLogin");
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::ClassListView, 10000);
        waitForRows(firstRow);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
    }
    void cleanupTestCase()
    {
        m_nginx.reset();
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    void init()
    {
        platform::LocalStore::setFolder(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        const QString settings = m_dir.filePath(QStringLiteral("sorvanti.ini"));
        QStringList args{"--web-app", "--write-settings", settings};
        // The live preview plays from the video server, in real time.
        const bool preview = QByteArray(QTest::currentTestFunction()).startsWith("preview");
        if (preview) {
            if (!m_nginx) {
                m_nginx = std::make_unique<NginxRtmp>();
                QVERIFY2(m_nginx->start(), qPrintable(m_nginx->errorString()));
                m_nginx->publishTestSource("live01");
                QVERIFY(m_nginx->waitForPublishing("live01"));
            }
            args << "--media-port" << QString::number(m_nginx->rtmpPort()) << "--media-http-port"
                 << QString::number(m_nginx->httpPort());
        }
        m_server = std::make_unique<DevServer>(QString(), args, QStringList{"HTTP", "WEBAPP"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        Const::loadSettings({QStringLiteral("--settings"), settings});
        SystemParams::reset();
        CommonHelper::reset();
        ReadKVFFile::reset();
        CommonHelper::setOsType(Const::OS_TYPE_ANDROID);
        CommonHelper::setDeviceType(Const::DEVICE_TYPE_ANDROID);
        CommonHelper::setPlatformType(Const::PLATFORM_TYPE_ANDROID);
        CommonHelper::setRoleType(Const::ROLE_TYPE_STUDENT);
        UrlStartHolder::setUrlStartInfo(nullptr);
        NotificationLogic::setShown(true);
        CommonLoginController::resetRoad();
        UncaughtErrorHandler::clearPending();
        UncaughtErrorHandler::install();
        LessonProbe::pushed.clear();
        m_browser.opened.clear();

        if (!preview)
            m_clock = std::make_unique<platform::ManualClock>();
        m_window = std::make_unique<platform::AppWindow>();
        ViewHelper::install(m_window.get());
        LoginViewController::registerView();
        ClassListViewController::registerViews();
        const QUrl probe = QUrl::fromLocalFile(qEnvironmentVariable("SORVANTI_SOURCE_DIR") + "/tests/ui/shell/ShellScreen.qml");
        for (const QString kind : {"LessonView", "MovieView"})
            ViewHelper::registerView(kind, probe, [] { return new LessonProbe; });
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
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
        m_clock.reset();
        m_server.reset();
        platform::setUncaughtHandler({});
        UrlStartHolder::setUrlStartInfo(nullptr);
    }

    // First of all: media played after a test that ran on the manual clock shows no frames
    // (the players' timing outlives that clock in this process).
    // The second service's top menu plays the live stream by RTMP on a surface in the
    // preview's container; its sub-menu plays the stream's HLS playlist on the video plane
    // behind the background, which is drawn around it; back on the top menu the plane is
    // emptied and the background whole again.
    void previewRtmpThenHls()
    {
        signIn("student2", "pass-2", "サンプル講座へようこそ");
        QVERIFY(!screen()->previewPlayer());
        auto* services = platform::Controls::item(top(), QStringLiteral("lstService"));
        clickAt(platform::Controls::item(services, QStringLiteral("serviceRow1")));
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles().value(0), u"補習講座"_qs, 10000);
        // Each full read starts the preview again (the change and the commit read once each):
        // the surface that plays is the last one.
        QTRY_VERIFY_WITH_TIMEOUT(screen()->previewSurface() && screen()->previewSurface()->framesShown() > 5, 30000);
        QPointer<platform::VideoSurface> surface = screen()->previewSurface();
        auto* container = platform::Controls::item(top(), QStringLiteral("rtmpVideoContainer"));
        QCOMPARE(surface->parentItem(), container);
        QCOMPARE(surface->size(), container->size());
        QVERIFY(!screen()->masked());

        tapRow(u"ライブ中継 (HLS)"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles().value(0), u"補習講座のメニューへ戻る"_qs, 10000);
        QVERIFY(screen()->masked());
        QCOMPARE(screen()->backgroundRects().size(), LivePreview::maskRects().size());
        // The RTMP player is closed: its surface shows nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!surface || !surface->hasFrame(), 10000);
        QVERIFY(m_nginx->waitForHls("live01"));
        QTRY_VERIFY_WITH_TIMEOUT(screen()->previewPlane() && screen()->previewPlane()->framesShown() > 5, 30000);
        QCOMPARE(screen()->previewPlane()->viewPort(), QRectF(LivePreview::viewPort()));
        // The background is drawn around the preview, not over it.
        auto* main = platform::Controls::item(top(), QStringLiteral("grpMain"));
        QTRY_VERIFY_WITH_TIMEOUT(pixel(main, QPointF(LivePreview::MOVIE_WIDTH + 40, 100))
                                     != pixel(main, QPointF(40, 100)),
                                 10000);

        tapRow(u"補習講座のメニューへ戻る"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles().value(0), u"補習講座"_qs, 10000);
        QVERIFY(!screen()->masked());
        QVERIFY(screen()->previewPlane()->viewPort().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(screen()->previewSurface(), 10000); // the RTMP preview again

        // Leaving the screen stops the preview.
        QPointer<platform::VideoSurface> last = screen()->previewSurface();
        clickButton(top(), "imgConfig");
        QTRY_COMPARE(popUps("MenuCalloutView").size(), 1);
        clickButton(popUps("MenuCalloutView").first(), "menuItem0"); // logout
        nav().finishTransition();
        QTRY_COMPARE(nav().topKind(), MenuScreens::LoginView);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!last);
    }

    // A full read that completes after the screen's deactivation starts no preview: the
    // player that the deactivation closed stays closed until the screen is active again.
    void previewNotStartedByAReadAfterDeactivation()
    {
        const QString extraTop = u"/services/extra/menuConfigs/recentMenu.kvf"_qs;
        signIn("student2", "pass-2", "サンプル講座へようこそ");
        // The platform tells the app's activation when the window first takes the focus: it
        // must have come before the test tells its own, or it would undo a deactivation.
        QVERIFY(QTest::qWaitForWindowActive(top()->window()));
        auto* services = platform::Controls::item(top(), QStringLiteral("lstService"));
        clickAt(platform::Controls::item(services, QStringLiteral("serviceRow1")));
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles().value(0), u"補習講座"_qs, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(screen()->previewPlayer(), 10000);
        // The change and the commit of the service read once each: both are done.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(menuController()->loaders().begin(), menuController()->loaders().end(),
                                             [](const auto& loader) { return loader->complete(); }),
                                 10000);
        setAppActive(false);
        QVERIFY(!screen()->previewPlayer());
        QVERIFY(!menuController()->refreshTimerRunning());

        // The read of the next activation is held back until the screen is deactivated again.
        QVERIFY(m_server->script(QJsonObject{{"path", extraTop}, {"serve", true}, {"delayMs", 1500}, {"times", 1}}));
        const int reads = gets(extraTop);
        setAppActive(true);
        setAppActive(false);
        QVERIFY(!menuController()->refreshTimerRunning());
        // Its new refresh timer tells that the read has come.
        QTRY_VERIFY_WITH_TIMEOUT(menuController()->refreshTimerRunning(), 10000);
        QCOMPARE(gets(extraTop), reads + 1);
        QVERIFY(!screen()->previewPlayer());

        setAppActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(screen()->previewPlayer(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(screen()->previewSurface() && screen()->previewSurface()->framesShown() > 2, 30000);
    }

    // Sign-in leads to the menu screen: its services, its rows by their renderers, the
    // message row's gradient against a plain row's white, and a service change reloads.
    void signInShowsServicesAndRows()
    {
        signIn("student2", "pass-2", "サンプル講座へようこそ");
        QVERIFY(platform::Controls::item(top(), QStringLiteral("grpService"))->isVisible());
        auto* services = platform::Controls::item(top(), QStringLiteral("lstService"));
        QCOMPARE(textOf(platform::Controls::item(services, QStringLiteral("serviceRow0")), "lblName"), u"サンプル講座"_qs);
        QCOMPARE(textOf(platform::Controls::item(services, QStringLiteral("serviceRow1")), "lblName"), u"補習講座"_qs);
        QVERIFY(platform::Controls::item(top(), QStringLiteral("buyLesson"))->isVisible());

        const QList<QQuickItem*> rows = menuRows();
        QVERIFY(rows.size() >= 3);
        QCOMPARE(rows.first()->property("rendererName").toString(), u"MenuRendererTC"_qs);
        QCOMPARE(rows.last()->property("rendererName").toString(), u"MenuRendererBC"_qs);
        for (int i = 1; i < rows.size() - 1; ++i)
            QCOMPARE(rows.at(i)->property("rendererName").toString(), u"MenuRenderer"_qs);
        // The message row (no icon) centres its content; the lesson row shows its icon.
        QQuickItem* welcome = rows.first();
        QVERIFY(!platform::Controls::item(welcome, QStringLiteral("imgIcon"))->isVisible());
        QQuickItem* live = row(u"ライブ授業 第1回"_qs);
        QVERIFY(platform::Controls::item(live, QStringLiteral("imgIcon"))->isVisible());
        QCOMPARE(textOf(live, "lblComment"), u"講師が板書します"_qs);
        QVERIFY(platform::Controls::item(row(u"演習メニュー"_qs), QStringLiteral("imgSubIcon"))->isVisible());
        // Each row's texts take its alignment.
        const auto alignment = [this](const QString& title) {
            return platform::Controls::find(row(title), QStringLiteral("lblTitle"))->property("horizontalAlignment").toInt();
        };
        QCOMPARE(alignment(u"オンデマンド授業 第1回"_qs), int(Qt::AlignRight));
        QCOMPARE(alignment(u"講座のホームページ"_qs), int(Qt::AlignHCenter));
        QCOMPARE(alignment(u"ライブ授業 第1回"_qs), int(Qt::AlignLeft));
        QVERIFY(!platform::Controls::item(live, QStringLiteral("imgSubIcon"))->isVisible());
        const QColor message = pixel(welcome, QPointF(welcome->width() - 8, welcome->height() / 2));
        QVERIFY2(message.blue() > 0xD0 && message.red() < 0xB0, qPrintable(message.name()));
        const QColor plain = pixel(live, QPointF(live->width() - 8, live->height() / 2));
        QCOMPARE(plain, QColor(Qt::white));

        // The second service: its own menu, no shop.
        const int extraReads = gets(u"/services/extra/menuConfigs/recentMenu.kvf"_qs);
        clickAt(platform::Controls::item(services, QStringLiteral("serviceRow1")));
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles(),
                                  (QStringList{"補習講座", "補習 第1回", "録画授業 (RTMP)", "録画授業 (HLS)", "ライブ中継 (HLS)"}),
                                  10000);
        QCOMPARE(SystemParams::ServiceId(), u"extra"_qs);
        QVERIFY(gets(u"/services/extra/menuConfigs/recentMenu.kvf"_qs) > extraReads);
        QVERIFY(!platform::Controls::item(top(), QStringLiteral("buyLesson"))->isVisible());
        QCOMPARE(menuRows().first()->property("rendererName").toString(), u"MenuRendererTC"_qs);
        QCOMPARE(menuRows().last()->property("rendererName").toString(), u"MenuRendererBC"_qs);
    }

    void subMenuAndBack()
    {
        signIn("student1", "pass-1", "サンプル講座へようこそ");
        tapRow(u"演習メニュー"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles().value(0), u"トップメニューへ戻る"_qs, 10000);
        QCOMPARE(SystemParams::LoadMenu(), u"practice"_qs);
        QVERIFY(gets(u"/services/sample/menuConfigs/practice.kvf"_qs) >= 1);
        tapRow(u"トップメニューへ戻る"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles().value(0), u"サンプル講座へようこそ"_qs, 10000);
        QCOMPARE(SystemParams::LoadMenu(), QString());
    }

    // A keyword row asks; a wrong keyword alerts over the pop-up and, after its OK, logs
    // "false"; the right one closes the pop-up, logs "true" and opens the lesson.
    void keywordRowAsks()
    {
        signIn("student1", "pass-1", "サンプル講座へようこそ");
        tapRow(u"キーワードで開く授業"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(popUps("KeyWordView").size(), 1, 10000);
        QQuickItem* popup = popUps("KeyWordView").first();
        QCOMPARE(textOf(popup, "lblMsg"), u"キーワードを入力してください"_qs);
        QVERIFY(posts("status").isEmpty());
        // The screen beneath takes no taps meanwhile.
        tapRow(u"ライブ授業 第1回"_qs);
        QVERIFY(LessonProbe::pushed.isEmpty());

        auto* field = qobject_cast<QQuickItem*>(platform::Controls::find(popup, QStringLiteral("txtKeyword")));
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(QStringLiteral("Sesame"));
        clickButton(popup, "btnOK");
        QTRY_COMPARE(lastAlert(), MessageResource::ERROR_AUTH_KEYWORD());
        QVERIFY(posts("log").isEmpty());
        pressOk(popUps("AlertView").last());
        QTRY_COMPARE_WITH_TIMEOUT(posts("log").size(), 1, 10000);
        QCOMPARE(posts("log").last().value("form").toObject().value("result"), QJsonValue("false"));
        QCOMPARE(popUps("KeyWordView").size(), 1);
        QCOMPARE(field->property("text").toString(), u"Sesame"_qs);

        field->setProperty("text", QString());
        typeText(QStringLiteral("sesame"));
        QTest::keyClick(m_window->window(), Qt::Key_Return); // Enter acts as OK
        QTRY_COMPARE_WITH_TIMEOUT(LessonProbe::pushed.size(), 1, 10000);
        QVERIFY(popUps("KeyWordView").isEmpty());
        QCOMPARE(LessonProbe::pushed.first().kind, u"LessonView"_qs);
        QCOMPARE(LessonProbe::pushed.first().data, lessonData("#od", "od01"));
        QCOMPARE(posts("log").last().value("form").toObject().value("result"), QJsonValue("true"));
    }

    // A screen removed while its keyword pop-up is up takes the pop-up with it; nothing it
    // started acts afterwards.
    void removalTakesTheKeywordPopUp()
    {
        signIn("student1", "pass-1", "サンプル講座へようこそ");
        tapRow(u"キーワードで開く授業"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(popUps("KeyWordView").size(), 1, 10000);
        const int reads = gets(TOP);
        ViewHelper::gotoFirstView(platform::Transition::immediate());
        QCOMPARE(nav().topKind(), MenuScreens::LoginView);
        QTRY_VERIFY(popUps("KeyWordView").isEmpty());
        QCoreApplication::processEvents();
        QVERIFY(posts("log").isEmpty());
        QCOMPARE(gets(TOP), reads);
        QVERIFY(LessonProbe::pushed.isEmpty());
    }

    // Lesson rows push their screen with the lesson start data, after the session check.
    void lessonRowsPushTheLessonScreen_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QVariantMap>("data");
        QTest::newRow("#live") << u"ライブ授業 第1回"_qs << lessonData("#live", "live01");
        QTest::newRow("#od") << u"オンデマンド授業 第1回"_qs << lessonData("#od", "od01");
        QTest::newRow("class rule held") << u"クラス c1 の授業"_qs << lessonData("#live", "live01");
    }
    void lessonRowsPushTheLessonScreen()
    {
        QFETCH(QString, title);
        signIn("student1", "pass-1", "サンプル講座へようこそ");
        tapRow(title);
        tapRow(title); // a second tap while the first is under way opens nothing more
        QTRY_COMPARE_WITH_TIMEOUT(LessonProbe::pushed.size(), 1, 10000);
        QCOMPARE(LessonProbe::pushed.first().kind, u"LessonView"_qs);
        QTEST(LessonProbe::pushed.first().data, "data");
        QVERIFY(nav().isTransitioning()); // the default transition
        nav().finishTransition();
        QCOMPARE(nav().topKind(), u"LessonView"_qs);
        QTest::qWait(50);
        QCOMPARE(LessonProbe::pushed.size(), 1);
    }

    // "#hp" and "#buy" go to the browser, "#bought" alerts.
    void browserRowsAndBoughtAlert()
    {
        signIn("student1", "pass-1", "サンプル講座へようこそ");
        tapRow(u"講座のホームページ"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(browserUrls(), QStringList{m_server->url("services/sample/about.html")}, 10000);
        // The same row acts again once its tap has run.
        tapRow(u"講座のホームページ"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(int(m_browser.opened.size()), 2, 10000);
        // A tap on the background opens the logo link.
        auto* background = platform::Controls::item(top(), QStringLiteral("bgImage"));
        QVERIFY(background->isVisible());
        QCOMPARE(background->property("source").toString(), m_server->url("services/sample/images/bg-169.png"));
        clickAt(background, QPointF(300, 200));
        QTRY_COMPARE_WITH_TIMEOUT(int(m_browser.opened.size()), 3, 10000);
        QCOMPARE(browserUrls().last(), m_server->url("services/sample/about.html"));
        tapRow(u"演習メニュー"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles().value(0), u"トップメニューへ戻る"_qs, 10000);
        tapRow(u"購入できる授業"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(int(m_browser.opened.size()), 4, 10000);
        QCOMPARE(browserUrls().last(), m_server->url("shop/lesson01.html"));
        tapRow(u"購入済みの授業"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(lastAlert(), MessageResource::MSG_BOUGHT_LESSON(), 10000);
        QCOMPARE(textOf(popUps("AlertView").last(), "lblTitle"), MessageResource::MSG_LESSON_BUY_SCREEN());
        pressOk(popUps("AlertView").last());
        QTRY_VERIFY(popUps("AlertView").isEmpty());
        QCOMPARE(nav().topKind(), MenuScreens::ClassListView);
    }

    // A failed class rule logs "false", pops the menu screen and alerts over the login
    // screen.
    void failedRuleAlertsOverTheLoginScreen()
    {
        signIn("student1", "pass-1", "サンプル講座へようこそ");
        QVERIFY(!row(u"クラス c9 の授業"_qs)); // not listed: the check hides it
        tapRow(u"クラス c2 の授業"_qs); // held: the keyword pop-up follows the auto log
        QTRY_COMPARE_WITH_TIMEOUT(popUps("KeyWordView").size(), 1, 10000);
        QCOMPARE(posts("log").last().value("form").toObject().value("type"), QJsonValue("auto"));
        QCOMPARE(posts("log").last().value("form").toObject().value("result"), QJsonValue("true"));
        clickButton(popUps("KeyWordView").first(), "btnCancel");
        QTRY_VERIFY(popUps("KeyWordView").isEmpty());
        QCOMPARE(posts("log").size(), 1);
    }

    // The buy screen opens by its button and is left by its button, the back key and its
    // error hook, each time to the menu screen's top menu.
    void buyScreenWaysOut()
    {
        signIn("student1", "pass-1", "サンプル講座へようこそ");
        for (const QString way : {"button", "back key", "error"}) {
            clickButton(top(), "buyLesson");
            waitForRows(u"購入できる授業 第2回"_qs, MenuScreens::BuyLessonListView);
            QCOMPARE(SystemParams::LoadMenu(), u"Buy"_qs);
            QVERIFY(platform::Controls::item(top(), QStringLiteral("classList"))->isVisible());
            const QJsonArray reads = m_server->requestsTo(u"/shop/plugin/RecentMenu/"_qs);
            QVERIFY(!reads.isEmpty());
            QCOMPARE(reads.last().toObject().value("queryFields").toObject().value("discernmentid").toString(),
                     SystemParams::loginInfo()->SessionId());
            if (way == u"button")
                clickButton(top(), "classList");
            else if (way == u"back key")
                m_window->pressBackKey();
            else
                platform::guarded([] { ViewHelper::showErrorAlert(QStringLiteral("テスト")); });
            waitForRows(u"サンプル講座へようこそ"_qs);
            QCOMPARE(SystemParams::LoadMenu(), QString());
            for (QQuickItem* alert : popUps("AlertView"))
                pressOk(alert);
        }
    }

    // The gear opens its callout; a second tap closes it without a choice; logout returns
    // to the login screen without a request.
    void gearMenu()
    {
        signIn("student1", "pass-1", "サンプル講座へようこそ");
        clickButton(top(), "imgConfig");
        QTRY_COMPARE(popUps("MenuCalloutView").size(), 1);
        QCOMPARE(menuController()->calloutEntries().size(), 3);
        clickButton(top(), "imgConfig");
        QTRY_VERIFY(popUps("MenuCalloutView").isEmpty());
        QCOMPARE(nav().topKind(), MenuScreens::ClassListView);

        clickButton(top(), "imgConfig");
        QTRY_COMPARE(popUps("MenuCalloutView").size(), 1);
        const int requests = int(m_server->requests().size() + webAppRecord(m_server->port(QStringLiteral("WEBAPP"))).size());
        clickButton(popUps("MenuCalloutView").first(), "menuItem0"); // logout
        nav().finishTransition();
        QTRY_COMPARE(nav().topKind(), MenuScreens::LoginView);
        QVERIFY(popUps("MenuCalloutView").isEmpty());
        QCOMPARE(int(m_server->requests().size() + webAppRecord(m_server->port(QStringLiteral("WEBAPP"))).size()), requests);
    }

    // A tap under the open gear callout closes the callout and then acts: on a row, on the
    // buy button, on the service list and on a lesson row.
    void tapUnderTheGearCalloutActs()
    {
        signIn("student2", "pass-2", "サンプル講座へようこそ");
        const auto openGear = [this] {
            clickButton(top(), "imgConfig");
            QTRY_COMPARE(popUps("MenuCalloutView").size(), 1);
        };
        const auto tapLeftOf = [this](const QString& title) {
            QQuickItem* r = row(title);
            QVERIFY2(r, qPrintable(title));
            clickAt(r, QPointF(40, r->height() / 2));
        };

        openGear();
        tapLeftOf(u"講座のホームページ"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(browserUrls(), QStringList{m_server->url("services/sample/about.html")}, 10000);
        QTRY_VERIFY(popUps("MenuCalloutView").isEmpty());

        openGear();
        clickButton(top(), "buyLesson");
        waitForRows(u"購入できる授業 第2回"_qs, MenuScreens::BuyLessonListView);
        QVERIFY(popUps("MenuCalloutView").isEmpty());
        clickButton(top(), "classList");
        waitForRows(u"サンプル講座へようこそ"_qs);

        openGear();
        auto* services = platform::Controls::item(top(), QStringLiteral("lstService"));
        clickAt(platform::Controls::item(services, QStringLiteral("serviceRow1")));
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles().value(0), u"補習講座"_qs, 10000);
        QCOMPARE(SystemParams::ServiceId(), u"extra"_qs);
        QVERIFY(popUps("MenuCalloutView").isEmpty());

        openGear();
        tapLeftOf(u"補習 第1回"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(LessonProbe::pushed.size(), 1, 10000);
        QCOMPARE(LessonProbe::pushed.first().data, lessonData("#od", "od01"));
        QVERIFY(popUps("MenuCalloutView").isEmpty());
    }

    // The buy screen takes a tap on another service as a commit alone: that service has no
    // shop, so the screen says so and shows no rows, and no top menu is read (the no-login
    // account reads at once, without a re-validation in between).
    void buyScreenServiceTapReadsNoTopMenu()
    {
        signIn("guest", "guest", "サンプル講座へようこそ");
        clickButton(top(), "buyLesson");
        waitForRows(u"購入できる授業 第2回"_qs, MenuScreens::BuyLessonListView);
        const QString extraTop = u"/services/extra/menuConfigs/recentMenu.kvf"_qs;
        QCOMPARE(gets(extraTop), 0);
        auto* services = platform::Controls::item(top(), QStringLiteral("lstService"));
        clickAt(platform::Controls::item(services, QStringLiteral("serviceRow1")));
        QTRY_COMPARE_WITH_TIMEOUT(lastAlert(), MessageResource::MSG_LESSON_BUY_NOTFOUND(), 10000);
        QCOMPARE(SystemParams::ServiceId(), u"extra"_qs);
        QCOMPARE(SystemParams::LoadMenu(), u"Buy"_qs);
        QVERIFY(!platform::Controls::item(top(), QStringLiteral("classList"))->isVisible());
        pressOk(popUps("AlertView").last());
        QTRY_VERIFY(popUps("AlertView").isEmpty());

        // Back to the service with a shop: its catalogue again, and still no top menu read.
        clickAt(platform::Controls::item(services, QStringLiteral("serviceRow0")));
        waitForRows(u"購入できる授業 第2回"_qs, MenuScreens::BuyLessonListView);
        QCOMPARE(nav().topKind(), MenuScreens::BuyLessonListView);
        QCOMPARE(gets(extraTop), 0);
        QVERIFY(!rowTitles().contains(u"補習講座"_qs));
    }

    // A tap on the service already selected is no change: the open sub-menu stays, also
    // across the next refresh.
    void reTapOfTheSelectedServiceKeepsTheSubMenu()
    {
        signIn("student2", "pass-2", "サンプル講座へようこそ");
        tapRow(u"演習メニュー"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles().value(0), u"トップメニューへ戻る"_qs, 10000);
        auto* services = platform::Controls::item(top(), QStringLiteral("lstService"));
        clickAt(platform::Controls::item(services, QStringLiteral("serviceRow0")));
        QCOMPARE(SystemParams::LoadMenu(), u"practice"_qs);
        QCOMPARE(SystemParams::ServiceId(), u"sample"_qs);
        const int reads = gets(u"/services/sample/menuConfigs/practice.kvf"_qs);
        m_clock->advance(300'000);
        QTRY_COMPARE_WITH_TIMEOUT(gets(u"/services/sample/menuConfigs/practice.kvf"_qs), reads + 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles().value(0), u"トップメニューへ戻る"_qs, 10000);
        QCOMPARE(gets(TOP), 1);
    }

    // The arrows of rows that lead elsewhere point forward (their tip at the right), and the
    // last service row closes the panel with its bottom frame line.
    void rowPictures()
    {
        signIn("student2", "pass-2", "サンプル講座へようこそ");
        const QImage shot = m_window->window()->grabWindow();
        const qreal scale = shot.width() / m_window->window()->width();
        // The mean x of the arrow's grey pixels in a band of rows of the icon.
        const auto inkX = [&](QQuickItem* icon, qreal fromY, qreal toY) {
            const QRectF r = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height()));
            double sum = 0;
            int n = 0;
            for (int y = int((r.top() + fromY * r.height()) * scale); y < int((r.top() + toY * r.height()) * scale); ++y)
                for (int x = int(r.left() * scale); x < int(r.right() * scale); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    if (c.red() < 180 && qAbs(c.red() - c.blue()) < 24) {
                        sum += x;
                        ++n;
                    }
                }
            return n ? sum / n : -1.0;
        };
        auto* services = platform::Controls::item(top(), QStringLiteral("lstService"));
        QQuickItem* lastService = platform::Controls::item(services, QStringLiteral("serviceRow1"));
        for (QQuickItem* icon : {platform::Controls::item(row(u"演習メニュー"_qs), QStringLiteral("imgSubIcon")),
                                 platform::Controls::item(lastService, QStringLiteral("imgArrow"))}) {
            QVERIFY(icon && icon->isVisible());
            const double tips = inkX(icon, 0.4, 0.6);
            const double ends = inkX(icon, 0.1, 0.3);
            QVERIFY2(tips > 0 && ends > 0 && tips > ends + 2, qPrintable(QStringLiteral("%1 %2").arg(tips).arg(ends)));
        }
        QCOMPARE(pixel(lastService, QPointF(lastService->width() / 2, lastService->height() - 1)), QColor(0xCC, 0xCC, 0xCC));
        QCOMPARE(pixel(lastService, QPointF(lastService->width() / 2, lastService->height() - 3)), QColor(Qt::white));
        // Menu rows are parted by the grey top edge of the next row; the last row's fill
        // reaches its bottom.
        const QList<QQuickItem*> rows = menuRows();
        QVERIFY(rows.size() > 2);
        QQuickItem* lastRow = rows.last();
        QQuickItem* nextToLast = rows.at(rows.size() - 2);
        QCOMPARE(pixel(lastRow, QPointF(lastRow->width() / 2, 0)), QColor(0xCC, 0xCC, 0xCC));
        QCOMPARE(pixel(nextToLast, QPointF(nextToLast->width() / 2, nextToLast->height() - 1)), QColor(Qt::white));
        QCOMPARE(lastRow->property("rendererName").toString(), u"MenuRendererBC"_qs);
        const QColor bottom = pixel(lastRow, QPointF(lastRow->width() / 2, lastRow->height() - 1));
        QVERIFY2(bottom != QColor(0xCC, 0xCC, 0xCC), qPrintable(bottom.name()));
        QCOMPARE(bottom, pixel(lastRow, QPointF(lastRow->width() / 2, lastRow->height() - 2)));
    }

    // A refresh that fails in transport leaves the menu screen where it is, with its rows
    // and the network alert over it; the next tick reads the menu again.
    void transportFailureKeepsTheScreenAndRetries()
    {
        signIn("guest", "guest", "サンプル講座へようこそ");
        const QStringList shown = rowTitles();
        QVERIFY(m_server->script(QJsonObject{{"path", TOP}, {"closeMidBody", true}, {"times", 1},
                                             {"body", u"<menuItem>\r#type:#msg\r#title:\"cut\"\r</menuItem>\r"_qs}}));
        const int reads = gets(TOP);
        m_clock->advance(300'000);
        QTRY_COMPARE_WITH_TIMEOUT(lastAlert(), MessageResource::ERROR_NETWORK_OTHER(), 10000);
        QCOMPARE(gets(TOP), reads + 1);
        QCOMPARE(nav().topKind(), MenuScreens::ClassListView);
        QCOMPARE(rowTitles(), shown);
        pressOk(popUps("AlertView").last());
        QTRY_VERIFY(popUps("AlertView").isEmpty());
        m_clock->advance(300'000);
        QTRY_COMPARE_WITH_TIMEOUT(gets(TOP), reads + 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles(), shown, 10000);
        QVERIFY(popUps("AlertView").isEmpty());
        // The rows take taps again.
        tapRow(u"講座のホームページ"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(int(m_browser.opened.size()), 1, 10000);
    }

    // With the service gone (the web application's session check fails first), every refresh
    // fails in transport: one network alert while it is up, the timer still trying.
    void unreachableServiceShowsOneNetworkAlert()
    {
        signIn("student1", "pass-1", "サンプル講座へようこそ");
        m_server->kill();
        for (int tick = 1; tick <= 4; ++tick) {
            m_clock->advance(300'000);
            QTRY_COMPARE_WITH_TIMEOUT(lastAlert(), MessageResource::ERROR_NETWORK_OTHER(), 10000);
            // Let the failure of this tick arrive before the next.
            QTest::qWait(200);
            QCOMPARE(popUps("AlertView").size(), 1);
        }
        QCOMPARE(nav().topKind(), MenuScreens::ClassListView);
        pressOk(popUps("AlertView").last());
        QTRY_VERIFY(popUps("AlertView").isEmpty());
        m_clock->advance(300'000);
        QTRY_COMPARE_WITH_TIMEOUT(popUps("AlertView").size(), 1, 10000);
    }

    // Only the web application goes away while the menu files are still served: every
    // refresh fails at its sign-in by session id, and the user is told once, not once per
    // refresh; the timer keeps trying, and after OK the screen takes taps again.
    void unreachableWebAppShowsOneNetworkAlert()
    {
        signIn("student1", "pass-1", "サンプル講座へようこそ");
        QVERIFY(m_server->closeWebApp());
        for (int tick = 1; tick <= 4; ++tick) {
            m_clock->advance(300'000);
            QTRY_VERIFY_WITH_TIMEOUT(!popUps("AlertView").isEmpty(), 10000);
            // Let the failure of this tick arrive before the next.
            QTest::qWait(300);
            QCOMPARE(popUps("AlertView").size(), 1);
            QCOMPARE(lastAlert(), MessageResource::ERROR_NETWORK_OTHER());
        }
        QCOMPARE(nav().topKind(), MenuScreens::ClassListView);
        pressOk(popUps("AlertView").last());
        QTRY_VERIFY(popUps("AlertView").isEmpty());
        QCOMPARE(nav().topKind(), MenuScreens::ClassListView);
        QVERIFY(top()->isVisible());
        m_clock->advance(300'000);
        QTRY_COMPARE_WITH_TIMEOUT(popUps("AlertView").size(), 1, 10000);
        QTest::qWait(300);
        QCOMPARE(popUps("AlertView").size(), 1);
    }

    // The web application is down behind its web server, which answers each request with
    // 503: every refresh's session check fails, and the user is told once while that alert
    // is up, also when the application then stops answering at all; the timer keeps trying,
    // on the menu screen and on the buy screen.
    void webAppDownShowsOneAlertAtATime_data()
    {
        QTest::addColumn<bool>("buy");
        QTest::addColumn<bool>("thenRefused");
        QTest::newRow("menu screen") << false << false;
        QTest::newRow("buy screen") << true << false;
        QTest::newRow("503, then refused") << false << true;
    }
    void webAppDownShowsOneAlertAtATime()
    {
        QFETCH(bool, buy);
        QFETCH(bool, thenRefused);
        signIn("student1", "pass-1", "サンプル講座へようこそ");
        const QString kind = buy ? MenuScreens::BuyLessonListView : MenuScreens::ClassListView;
        if (buy) {
            clickButton(top(), "buyLesson");
            waitForRows(u"購入できる授業 第2回"_qs, kind);
        }
        QVERIFY(m_server->webAppDown(503));
        for (int tick = 1; tick <= 4; ++tick) {
            const qsizetype checks = posts("sessioncheck").size();
            if (thenRefused && tick == 3)
                QVERIFY(m_server->closeWebApp());
            m_clock->advance(300'000);
            if (!(thenRefused && tick >= 3))
                QTRY_COMPARE_WITH_TIMEOUT(posts("sessioncheck").size(), checks + 1, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!popUps("AlertView").isEmpty(), 10000);
            // Let the failure of this tick arrive before the next.
            QTest::qWait(300);
            QCOMPARE(popUps("AlertView").size(), 1);
            QCOMPARE(lastAlert(), MessageResource::MSG_LESSON_CANT_LOGIN_BY_SESSID());
            QCOMPARE(nav().topKind(), kind);
        }
        pressOk(popUps("AlertView").last());
        QTRY_VERIFY(popUps("AlertView").isEmpty());
        QCOMPARE(nav().topKind(), kind);
        QVERIFY(top()->isVisible());
        m_clock->advance(300'000);
        QTRY_COMPARE_WITH_TIMEOUT(popUps("AlertView").size(), 1, 10000);
        QTest::qWait(300);
        QCOMPARE(popUps("AlertView").size(), 1);
    }

    // An account without a session id asks the web application for its identification at
    // every refresh of the buy screen: while that answers 503 the user is told once, the
    // timer keeps trying, and the alert's OK leads back to the first screen.
    void identificationFailsOneAlertAtATime()
    {
        signIn("guest", "guest", "サンプル講座へようこそ");
        clickButton(top(), "buyLesson");
        waitForRows(u"購入できる授業 第2回"_qs, MenuScreens::BuyLessonListView);
        QVERIFY(m_server->webAppDown(503));
        const QString asks = u"api/util/getIdentification"_qs;
        for (int tick = 1; tick <= 4; ++tick) {
            const qsizetype before = posts(asks).size();
            m_clock->advance(300'000);
            QTRY_COMPARE_WITH_TIMEOUT(posts(asks).size(), before + 1, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!popUps("AlertView").isEmpty(), 10000);
            QTest::qWait(300);
            QCOMPARE(popUps("AlertView").size(), 1);
            QCOMPARE(lastAlert(), MessageResource::MSG_LESSON_BUY_ID_NOTFOUND());
            QCOMPARE(nav().topKind(), MenuScreens::BuyLessonListView);
        }
        pressOk(popUps("AlertView").last());
        nav().finishTransition();
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::LoginView, 10000);
        QTRY_VERIFY(popUps("AlertView").isEmpty());
    }

    // A start URL acts at once: the movie screen with the zero-duration transition, and
    // the menu screen no longer waits for it.
    void startUrlOpensTheMovieScreenAtOnce()
    {
        ViewHelper::gotoNextView(MenuScreens::LoginView, {}, {}, platform::Transition::immediate());
        // Signed in as the login road leaves it, with the start URL still to act on.
        platform::Controls::find(top(), QStringLiteral("userId"))->setProperty("text", u"student1"_qs);
        platform::Controls::find(top(), QStringLiteral("password"))->setProperty("text", u"pass-1"_qs);
        clickButton(top(), "btnLogin");
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::ClassListView, 10000);
        waitForRows(u"サンプル講座へようこそ"_qs);
        ViewHelper::gotoFirstView(platform::Transition::immediate());
        auto info = std::make_shared<UrlStartInfoStudent>(u"sample/od/od01/D-1001/"_qs
                                                          + encipher(QStringLiteral("{\"a\":1}")) + u"/movie"_qs);
        QVERIFY(info->enabled());
        UrlStartHolder::setUrlStartInfo(info);
        ViewHelper::gotoNextView(MenuScreens::ClassListView, {}, {}, ViewHelper::urlStartTransition(info));
        QCOMPARE(LessonProbe::pushed.size(), 1);
        QCOMPARE(LessonProbe::pushed.first().kind, u"MovieView"_qs);
        QCOMPARE(LessonProbe::pushed.first().data, lessonData("#od", "od01"));
        QVERIFY(!nav().isTransitioning());
        QCOMPARE(nav().topKind(), u"MovieView"_qs);
        QVERIFY(!info->enabled());
    }
};

QTEST_MAIN(tst_MenuScreens)
#include "tst_MenuScreens.moc"
