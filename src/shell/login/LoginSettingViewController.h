/*
 * Declares a pop-up controller whose QML-callable handlers work on private copies of the form's
 * values, with one signal telling the view that they have been shown.
 */
#pragma once

#include "shell/views/CommonSubViewController.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>

// Controller of the login-settings pop-up: shows, saves and deletes the saved login.
class LoginSettingViewController : public CommonSubViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")
    Q_PROPERTY(QString messageText READ messageText NOTIFY displayed)

public:
    static inline const QColor MESSAGE_COLOR{0x1e, 0x50, 0xc8};
    static inline const QColor ERROR_COLOR{0xd0, 0x20, 0x20};

    explicit LoginSettingViewController(QObject* parent = nullptr);

    void initialized(QQuickItem* view, const QString& id) override;
    QQuickItem* targetView() const override { return view(); }

    void creationCompleteHandler();
    Q_INVOKABLE void setup();
    Q_INVOKABLE void deleteSetting();
    Q_INVOKABLE void loginID_handler();
    Q_INVOKABLE void password_handler();
    Q_INVOKABLE void btnClose_clickHandler();

    // QML reads this again only on displayed, so m_message can be changed several times beforehand
    // without the view seeing the steps between.
    QString messageText() const { return m_message; }

signals:
    // The fields and the message were shown (also after an answer of the encrypted store).
    void displayed();

private:
    void init(std::function<void()> then = {});
    void display();
    QString fieldText(const QString& name) const;
    void setFieldText(const QString& name, const QString& text);

    // The values that display writes into the controls; a change made here stays invisible until
    // display runs.
    QString m_loginId = QStringLiteral("");
    QString m_password = QStringLiteral("");
    // Replaced by each init: off when nothing is saved, else the saved flag.
    bool m_autoLogin = false;
    QString m_message = QStringLiteral("");
    bool m_error = false;
};
