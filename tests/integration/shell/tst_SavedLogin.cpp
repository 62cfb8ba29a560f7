#include "platform/store/EncryptedStore.h"
#include "platform/store/LocalStore.h"
#include "platform/time/ManualClock.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "shell/login/CommonLoginController.h"
#include "shell/device/LocalSharedObjectHelper.h"
#include "shell/login/LoginSettingHelper.h"
#include "shell/login/LoginSettingViewController.h"
#include "shell/login/LoginViewController.h"
#include "shell/login/MenuScreens.h"
#include "shell/text/MessageResource.h"
#include "shell/text/ScrambleHelper.h"
#include "shell/core/SystemParams.h"
#include "shell/views/ViewHelper.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <optional>

// The saved login through the real encrypted store (a D-Bus session with an unlocked
// keyring, as scripts/test provides), its record in the local store, the login-settings
// pop-up and the login screen that it fills.
class tst_SavedLogin : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_service;
    std::unique_ptr<platform::ManualClock> m_clock;
    std::unique_ptr<platform::AppWindow> m_window;

    static QString storedRecord()
    {
        return ScrambleHelper::decode(LocalSharedObjectHelper(LoginSettingHelper::LOGIN_SETTING)
                                          .getData(LoginSettingHelper::PROPERTY_NAME)
                                          .toString());
    }
    std::optional<platform::EncryptedStore::Result> secret() const
    {
        platform::EncryptedStore store(m_service);
        std::optional<platform::EncryptedStore::Result> got;
        store.read(LoginSettingHelper::SECRET_KEY, [&](const platform::EncryptedStore::Result& r) { got = r; });
        if (!QTest::qWaitFor([&] { return got.has_value(); }, 20000))
            return std::nullopt;
        return got;
    }
    static void save(const QString& id, const QString& password, const QString& flag)
    {
        LoginSettingHelper::changeSetting({{LoginSettingHelper::LOGIN_ID_LABEL, id},
                                           {LoginSettingHelper::PASSWORD_LABEL, password},
                                           {LoginSettingHelper::AUTO_LOGIN_LABEL, flag}});
        std::optional<bool> ok;
        LoginSettingHelper::setSetting([&](bool written) { ok = written; });
        QTRY_VERIFY_WITH_TIMEOUT(ok.has_value(), 20000);
        QVERIFY(*ok);
    }
    static void read()
    {
        bool done = false;
        LoginSettingHelper::getSetting([&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    }

    // The UI: an app window with the login screen's kind.
    void openWindow()
    {
        m_clock = std::make_unique<platform::ManualClock>();
        m_window = std::make_unique<platform::AppWindow>();
        ViewHelper::install(m_window.get());
        LoginViewController::registerView();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
    }
    QQuickItem* openDialog()
    {
        ViewHelper::showLoginSettingDialog();
        const QList<QQuickItem*> popUps = m_window->popUps();
        return popUps.isEmpty() ? nullptr : popUps.last();
    }
    static LoginSettingViewController* controllerOf(QQuickItem* dialog)
    {
        return qobject_cast<LoginSettingViewController*>(platform::ViewController::of(dialog));
    }
    static QObject* control(QQuickItem* view, const char* name)
    {
        return platform::Controls::find(view, QString::fromLatin1(name));
    }
    static QString text(QQuickItem* view, const char* name)
    {
        QObject* o = control(view, name);
        return o ? o->property("text").toString() : QStringLiteral("<missing>");
    }
    static void click(QQuickItem* view, const char* name)
    {
        auto* button = qobject_cast<QQuickItem*>(control(view, name));
        QVERIFY(button);
        const QPointF centre(button->width() / 2, button->height() / 2);
        QTest::mouseClick(button->window(), Qt::LeftButton, {}, button->mapToScene(centre).toPoint());
    }
    static QColor messageColor(QQuickItem* dialog) { return control(dialog, "message")->property("color").value<QColor>(); }
    // With SORVANTI_PICTURES set, the window as drawn goes to a PNG file there.
    void savePicture(const QString& name)
    {
        const QString folder = qEnvironmentVariable("SORVANTI_PICTURES");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QVERIFY(m_window->window()->grabWindow().save(QDir(folder).filePath(name)));
    }
    QQuickItem* newLoginScreen()
    {
        ViewHelper::gotoNextView(MenuScreens::LoginView, {}, {}, platform::Transition::immediate());
        CommonLoginController* c = CommonLoginController::current();
        return c ? c->view() : nullptr;
    }

private slots:
    void initTestCase()
    {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const bool defaultBus = !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && !defaultBus)
            QSKIP("No D-Bus session bus: run inside dbus-run-session with an unlocked "
                  "gnome-keyring (scripts/test does this).");
    }

    void init()
    {
        QVERIFY(m_dir.isValid());
        platform::LocalStore::setFolder(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        m_service = QStringLiteral("sorvanti-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        LoginSettingHelper::setSecretService(m_service);
        SystemParams::reset();
        CommonLoginController::resetRoad();
    }

    void cleanup()
    {
        ViewHelper::uninstall();
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_clock.reset();
        CommonLoginController::resetRoad();
        bool removed = false;
        platform::EncryptedStore store(m_service);
        store.remove(LoginSettingHelper::SECRET_KEY, [&](const auto&) { removed = true; });
        QVERIFY(QTest::qWaitFor([&] { return removed; }, 20000));
    }

    void recordAndPasswordRoundTrip()
    {
        QVERIFY(!LoginSettingHelper::existSettings());
        save(QStringLiteral("学生U"), QStringLiteral("p w\"①"), LoginSettingHelper::OFF);
        QVERIFY(LoginSettingHelper::existSettings());
        // Login id, an empty password field and the flag, separated by blanks.
        QCOMPARE(storedRecord(), QStringLiteral("学生U  OFF"));
        const auto held = secret();
        QVERIFY(held && held->ok && held->found);
        QCOMPARE(held->value, QStringLiteral("p w\"①"));

        LoginSettingHelper::changeSetting({{LoginSettingHelper::LOGIN_ID_LABEL, "other"}});
        read();
        QCOMPARE(LoginSettingHelper::getLoginID(), QStringLiteral("学生U"));
        QCOMPARE(LoginSettingHelper::getPassword(), QStringLiteral("p w\"①"));
        QVERIFY(!LoginSettingHelper::getAutoLoginFlag());
    }

    void oldFormIsMovedOnFirstRead_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("autoLogin");
        QTest::newRow("on") << "ON" << true;
        QTest::newRow("anything else reads as off") << "on" << false;
    }
    void oldFormIsMovedOnFirstRead()
    {
        QFETCH(QString, flag);
        QFETCH(bool, autoLogin);
        LocalSharedObjectHelper(LoginSettingHelper::LOGIN_SETTING)
            .saveData(LoginSettingHelper::PROPERTY_NAME, ScrambleHelper::encode("U oldpw " + flag));
        read();
        QCOMPARE(LoginSettingHelper::getLoginID(), QStringLiteral("U"));
        QCOMPARE(LoginSettingHelper::getPassword(), QStringLiteral("oldpw"));
        QCOMPARE(LoginSettingHelper::getAutoLoginFlag(), autoLogin);
        QTRY_COMPARE_WITH_TIMEOUT(storedRecord(), "U  " + flag, 20000);
        const auto held = secret();
        QVERIFY(held && held->found);
        QCOMPARE(held->value, QStringLiteral("oldpw"));
        read();
        QCOMPARE(LoginSettingHelper::getPassword(), QStringLiteral("oldpw"));
    }

    void deleteRemovesRecordAndPassword()
    {
        save(QStringLiteral("U"), QStringLiteral("pw"), LoginSettingHelper::ON);
        bool done = false;
        LoginSettingHelper::deleteSetting([&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QVERIFY(!LoginSettingHelper::existSettings());
        const auto held = secret();
        QVERIFY(held && held->ok);
        QVERIFY(!held->found);
        read();
        QCOMPARE(LoginSettingHelper::getLoginID(), QString());
        QCOMPARE(LoginSettingHelper::getPassword(), QString());
    }

    void dialogOpensCentredEachTime()
    {
        openWindow();
        newLoginScreen();
        QQuickItem* first = openDialog();
        QVERIFY(first);
        QCOMPARE(first->objectName(), QStringLiteral("LoginSettingView"));
        QCOMPARE(first->size(), QSizeF(480, 360));
        QCOMPARE(first->position(), QPointF((1280 - 480) / 2, (700 - 360) / 2));
        QCOMPARE(controllerOf(first)->messageText(), MessageResource::THERE_ARE_NO_SETTING_FILES() + "\r");
        QCOMPARE(control(first, "password")->property("echoMode").toInt(), 2); // masked
        QQuickItem* second = openDialog();
        QVERIFY(second && second != first);
        QCOMPARE(m_window->popUps().size(), 2);
        click(second, "btnClose");
        QCOMPARE(m_window->popUps().size(), 1);
        QVERIFY(!LoginSettingHelper::existSettings());
    }

    void refusedSaves_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("lines");
        const QString idLine = MessageResource::LOGIN_ID_IS_BLANK() + "\r";
        const QString pwLine = MessageResource::PASSWORD_IS_BLANK() + "\r";
        QTest::newRow("both empty") << "" << "" << idLine + pwLine + MessageResource::WHEN_CANCELING_ALL_SETTING_2() + "\r";
        QTest::newRow("id empty") << "" << "pw" << idLine;
        QTest::newRow("password empty") << "U" << "" << pwLine;
        QTest::newRow("id with a blank") << "U V" << "pw" << idLine;
    }
    void refusedSaves()
    {
        QFETCH(QString, id);
        QFETCH(QString, password);
        QFETCH(QString, lines);
        openWindow();
        newLoginScreen();
        QQuickItem* dialog = openDialog();
        QVERIFY(dialog);
        control(dialog, "loginID")->setProperty("text", id);
        control(dialog, "password")->setProperty("text", password);
        click(dialog, "setButton");
        const QString message = MessageResource::IT_COULD_NOT_BE_ESTABLSHED() + "\r" + lines;
        QCOMPARE(controllerOf(dialog)->messageText(), message);
        // Shown line by line: the label breaks where each CR ends a line.
        QObject* label = control(dialog, "message");
        QCOMPARE(label->property("text").toString(), QString(message).replace('\r', '\n'));
        // The closing CR opens a last, empty line.
        QCOMPARE(label->property("lineCount").toInt(), int(message.count('\r')) + 1);
        // All of them in sight, above the buttons.
        auto* shown = qobject_cast<QQuickItem*>(label);
        const int lineCount = label->property("lineCount").toInt();
        const qreal textHeight = shown->property("contentHeight").toReal() * (lineCount - 1) / lineCount;
        QVERIFY2(textHeight <= shown->height(), qPrintable(QString::number(textHeight)));
        QVERIFY(shown->mapToItem(dialog, QPointF(0, shown->height())).y()
                <= qobject_cast<QQuickItem*>(control(dialog, "setButton"))->mapToItem(dialog, QPointF(0, 0)).y());
        savePicture(QString("login-settings-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'));
        QCOMPARE(messageColor(dialog), LoginSettingViewController::ERROR_COLOR);
        QCOMPARE(text(dialog, "loginID"), id);
        QVERIFY(!LoginSettingHelper::existSettings());
        // The error flag lasts for one display only.
        controllerOf(dialog)->deleteSetting();
        QCOMPARE(messageColor(dialog), LoginSettingViewController::MESSAGE_COLOR);
        QCOMPARE(controllerOf(dialog)->messageText(), MessageResource::IT_WAS_NOT_MADE() + "\r");
        QCOMPARE(text(dialog, "loginID"), id);
    }

    void savedLoginFillsTheNextLoginScreen()
    {
        openWindow();
        QQuickItem* login = newLoginScreen();
        QCOMPARE(text(login, "userId"), QString());
        QQuickItem* dialog = openDialog();
        control(dialog, "loginID")->setProperty("text", QStringLiteral("student1"));
        control(dialog, "password")->setProperty("text", QStringLiteral("pass-1"));
        click(dialog, "setButton");
        QTRY_COMPARE_WITH_TIMEOUT(controllerOf(dialog)->messageText(),
                                  MessageResource::A_PASSWORD_WAS_SET_AS_THE_LOGIN_ID() + "\r", 20000);
        QCOMPARE(messageColor(dialog), LoginSettingViewController::MESSAGE_COLOR);
        QCOMPARE(storedRecord(), QStringLiteral("student1  OFF"));
        click(dialog, "btnClose");

        // A screen on top, then back: the login screen is made afresh and filled.
        ViewHelper::registerView(QStringLiteral("Other"),
                                 QUrl::fromLocalFile(qEnvironmentVariable("SORVANTI_SOURCE_DIR")
                                                     + "/tests/ui/shell/ShellScreen.qml"),
                                 nullptr);
        ViewHelper::gotoNextView(QStringLiteral("Other"), {}, {}, platform::Transition::immediate());
        ViewHelper::gotoFirstView(platform::Transition::immediate());
        login = CommonLoginController::current()->view();
        QTRY_COMPARE_WITH_TIMEOUT(text(login, "userId"), QStringLiteral("student1"), 20000);
        QCOMPARE(text(login, "password"), QStringLiteral("pass-1"));
        QCOMPARE(control(login, "password")->property("echoMode").toInt(), 2); // masked

        // The next pop-up reads it, and its delete empties everything.
        dialog = openDialog();
        QTRY_COMPARE_WITH_TIMEOUT(controllerOf(dialog)->messageText(), MessageResource::A_SETTING_FILE_WAS_READ() + "\r", 20000);
        QCOMPARE(text(dialog, "loginID"), QStringLiteral("student1"));
        QCOMPARE(text(dialog, "password"), QStringLiteral("pass-1"));
        click(dialog, "deleteButton");
        QTRY_COMPARE_WITH_TIMEOUT(controllerOf(dialog)->messageText(), MessageResource::SETTING_WAS_ELIMINATED() + "\r", 20000);
        QCOMPARE(text(dialog, "loginID"), QString());
        QCOMPARE(text(dialog, "password"), QString());
        QVERIFY(!LoginSettingHelper::existSettings());
        ViewHelper::gotoNextView(QStringLiteral("Other"), {}, {}, platform::Transition::immediate());
        ViewHelper::gotoFirstView(platform::Transition::immediate());
        QCOMPARE(text(CommonLoginController::current()->view(), "userId"), QString());
    }
};

QTEST_MAIN(tst_SavedLogin)
#include "tst_SavedLogin.moc"
