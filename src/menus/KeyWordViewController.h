#pragma once

#include "menus/IClassListHost.h"
#include "menus/KeyWordCheck.h"
#include "shell/views/CommonSubViewController.h"

#include <QtQml/qqmlregistration.h>

class AlertHelper;

// The keyword pop-up: the typed text is checked against the item's keyword by OK or
// Enter; a mismatch alerts over the pop-up, whose OK reports the failure, and the pop-up
// stays for another try or a cancel.
class KeyWordViewController : public CommonSubViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")

public:
    static constexpr int WIDTH = 460;
    static constexpr int HEIGHT = 250;

    explicit KeyWordViewController(QObject* parent = nullptr);
    ~KeyWordViewController() override;

    // Opens a new pop-up over the current screen.
    static KeyWordViewController* open();
    // The pop-up as the menu controller fills it; it knows when the pop-up has gone.
    static std::shared_ptr<IKeywordPopup> handle(KeyWordViewController* popup);

    QQuickItem* targetView() const override { return view(); }
    void initialized(QQuickItem* view, const QString& id) override;
    void creationCompleteHandler();

    void setKeyword(const QString& keyword) { m_check.setKeyword(keyword); }
    void setMsg(const QString& message);
    void setSuccessFunc(KeyWordCheck::Fn fn) { m_check.setSuccessFunc(std::move(fn)); }
    void setFailFunc(KeyWordCheck::Fn fn) { m_check.setFailFunc(std::move(fn)); }
    void setCloseFunc(KeyWordCheck::Fn fn) { m_check.setCloseFunc(std::move(fn)); }
    // Centred on the screen, then moved up.
    void centreAndRaise(int pixels);
    // Takes the pop-up and its alert away without a callback.
    void remove();

    Q_INVOKABLE void btnOK_clickHandler();
    Q_INVOKABLE void txtKeyword_enterHandler();
    Q_INVOKABLE void btnCancel_clickHandler();

private:
    void check();

    KeyWordCheck m_check;
    QPointer<AlertHelper> m_alert;
};
