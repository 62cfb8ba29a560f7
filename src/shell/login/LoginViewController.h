#pragma once

#include "shell/login/CommonLoginController.h"

#include <QtQml/qqmlregistration.h>
#include <QRectF>

// Controller of the login screen: the form, the login button, the saved-login pre-fill
// and the invoke event's reading of a start URL.
class LoginViewController : public CommonLoginController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")

public:
    static constexpr int INPUT_HEIGHT = -150;
    static const QString DIRECT_PROTOCOL;

    explicit LoginViewController(QObject* parent = nullptr);

    // Registers the login screen's kind (MenuScreens::LoginView).
    static void registerView();

    QQuickItem* targetView() const override { return view(); }
    void initialized(QQuickItem* view, const QString& id) override;
    void creationCompleteHandler() override;
    void afterCbLogin() override;
    // Pops to the first screen; an error shown over the login screen also ends the
    // sign-in in progress, so that the button works again.
    void errorFunc() override;

    // The invoke event: a first argument "mplq://..." (percent-decoded) is a start URL;
    // no argument reads the service list; any other first argument does nothing.
    static void invokeHandler(const QStringList& arguments);

    Q_INVOKABLE void btnLogin_clickHandler();
    // Moves the screen up while the soft keyboard covers the fields.
    void softKeyboardChanged(const QRectF& keyboard);

protected:
    InvokeHandler wholeRunInvokeHandler() const override { return &LoginViewController::invokeHandler; }

private:
    QString fieldText(const QString& name) const;
    bool fieldHasFocus() const;
};
