/*
 * Drives the login screen: it fills the form from the saved login, turns a button press into one
 * sign-in at a time and acts on the arguments of an application start. A press marks the sign-in
 * as pending before the request goes out; afterCbLogin leads on to the menu, and errorFunc
 * releases the mark. The pending state and the request itself come from the base class.
 */
#include "shell/login/LoginViewController.h"

#include "platform/time/Guard.h"
#include "shell/core/Const.h"
#include "shell/login/LoginSettingHelper.h"
#include "shell/login/MenuScreens.h"
#include "shell/start/UrlStartInfo.h"
#include "shell/views/ViewHelper.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QPointer>
#include <QUrl>

const QString LoginViewController::DIRECT_PROTOCOL = QStringLiteral("mplq://");

LoginViewController::LoginViewController(QObject* parent)
    : CommonLoginController(parent)
{
}

void LoginViewController::registerView()
{
    ViewHelper::registerView(MenuScreens::LoginView, QUrl(QStringLiteral("qrc:/qt/qml/Sorvanti/Shell/LoginView.qml")),
                             [] { return new LoginViewController; });
}

void LoginViewController::initialized(QQuickItem* view, const QString& id)
{
    CommonLoginController::initialized(view, id);
    if (QInputMethod* input = QGuiApplication::inputMethod()) {
        // Passing this as the context ends the connection with the controller; the input method
        // belongs to the application and outlives the screen.
        connect(input, &QInputMethod::keyboardRectangleChanged, this, [this, input] {
            platform::guarded([&] { softKeyboardChanged(input->keyboardRectangle()); });
        });
    }
}

void LoginViewController::creationCompleteHandler()
{
    CommonLoginController::creationCompleteHandler();
    if (!LoginSettingHelper::existSettings())
        return;
    // The password may arrive after the screen has closed, so the callback checks that the
    // controller still exists.
    QPointer<LoginViewController> self(this);
    LoginSettingHelper::getSetting([self] {
        if (!self)
            return;
        if (QObject* id = self->control(QStringLiteral("userId")))
            platform::Controls::set(id, "text", LoginSettingHelper::getLoginID());
        if (QObject* pw = self->control(QStringLiteral("password")))
            platform::Controls::set(pw, "text", LoginSettingHelper::getPassword());
    });
}

void LoginViewController::afterCbLogin()
{
    CommonLoginController::afterCbLogin();
    pushMenuOrAlert();
}

void LoginViewController::errorFunc()
{
    releaseSignIn();
    showFirstView();
}

void LoginViewController::invokeHandler(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        readServiceList(&CommonLoginController::afterCbServiceList);
        return;
    }
    const QString first = QUrl::fromPercentEncoding(arguments.first().toUtf8());
    if (!first.startsWith(DIRECT_PROTOCOL))
        return;
    // A free-space part that cannot be read throws the launch error here; nothing is kept.
    auto startUrl = std::make_shared<UrlStartInfoStudent>(first.mid(DIRECT_PROTOCOL.size()));
    actionUrlStart(std::move(startUrl));
}

void LoginViewController::btnLogin_clickHandler()
{
    fromView([this] {
        // A second press while a request is under way is dropped, so it does not send another one.
        if (signInPending())
            return;
        QString loginId = fieldText(QStringLiteral("userId"));
        QString password = fieldText(QStringLiteral("password"));
        // Both fields must match the visitor pair. The no-login id and password are then sent in
        // their place, and checkInputData is skipped.
        if (loginId == Const::VISITOR_USER_ID() && password == Const::VISITOR_USER_PASSWORD()) {
            loginId = Const::NO_LOGIN_USER_ID();
            password = Const::NO_LOGIN_PASSWORD();
        } else if (const QString missing = checkInputData(loginId, password); !missing.isEmpty()) {
            // Returns before beginSignIn, so the button works again as soon as the input is
            // corrected.
            ViewHelper::showErrorAlert(missing);
            return;
        }
        beginSignIn();
        // If the request throws, the pending mark must be taken back before the error travels on;
        // otherwise later presses would be dropped as if a sign-in were still running.
        try {
            authLogin(loginId, password);
        } catch (...) {
            releaseSignIn();
            throw;
        }
    });
}

void LoginViewController::softKeyboardChanged(const QRectF& keyboard)
{
    if (!view())
        return;
    // A keyboard top of 0 is taken as hidden. With the top at 400 and a focused field the view
    // moves to y = -150; when the top returns to 0, or neither field has focus, it goes back to 0.
    view()->setY(keyboard.top() != 0 && fieldHasFocus() ? INPUT_HEIGHT : 0);
}

QString LoginViewController::fieldText(const QString& name) const
{
    const QObject* field = control(name);
    return platform::Controls::get(field, "text").toString();
}

bool LoginViewController::fieldHasFocus() const
{
    for (const QString& name : {QStringLiteral("userId"), QStringLiteral("password")}) {
        // A control that is missing or is not a QQuickItem counts as not focused.
        if (const auto* field = qobject_cast<const QQuickItem*>(control(name)); field && field->hasActiveFocus())
            return true;
    }
    return false;
}
