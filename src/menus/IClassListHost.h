#pragma once

#include "platform/ui/Navigator.h"

#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

// The keyword pop-up as the menu controller fills it.
class IKeywordPopup
{
public:
    virtual ~IKeywordPopup() = default;
    virtual void setKeyword(const QString& keyword) = 0;
    virtual void setMsg(const QString& message) = 0;
    virtual void setSuccessFunc(std::function<void()> fn) = 0;
    virtual void setFailFunc(std::function<void()> fn) = 0;
    virtual void setCloseFunc(std::function<void()> fn) = 0;
    // Centred on the screen, then moved up by that many pixels.
    virtual void centreAndRaise(int pixels) = 0;
    // Takes the pop-up away without running a callback.
    virtual void remove() = 0;
};

// What a menu screen's controller does to its screen and through the shell: its controls,
// navigation, pop-ups, alerts and the browser. The screens implement it over their view
// and ViewHelper; tests record it.
class IClassListHost
{
public:
    using Transition = std::optional<platform::Transition>;

    virtual ~IClassListHost() = default;

    // The screen.
    virtual void makeCurrent() = 0;
    virtual void showScreen() = 0;
    virtual void hideScreen() = 0;
    virtual QSize stageSize() const = 0;

    // The service list: its rows, the selection shown (no commit is raised by it), the
    // list's and its group's visibility.
    virtual void setServices(const QVariantList& services) = 0;
    virtual void selectService(int index) = 0;
    virtual void setServiceListVisible(bool visible) = 0;
    virtual void setServiceGroupVisible(bool visible) = 0;
    // The buy button (menu screen) or the class-list button (buy screen).
    virtual void setScreenButtonVisible(bool visible) = 0;

    // The menu rows, each a checked menu item.
    virtual void setMenuRows(const QVariantList& rows) = 0;
    // The background picture; an attached tap handler stays for the screen's life.
    virtual void showBackground(const QString& url) = 0;
    virtual void attachBackgroundTap(std::function<void()> tap) = 0;

    // Shell services.
    virtual void showWaitView() = 0;
    virtual void hideWaitView() = 0;
    virtual void gotoNextView(const QString& kind, const QVariant& data, Transition transition) = 0;
    virtual void gotoPrevView() = 0;
    virtual void gotoFirstView() = 0;
    // The error alert, which runs the current screen's errorFunc first.
    virtual void showErrorAlert(const QString& message) = 0;
    // A modal alert with OK only.
    virtual void showAlert(const QString& message, const QString& title, std::function<void()> onOk) = 0;
    // A modal alert with OK and cancel.
    virtual void showConfirm(const QString& message, const QString& title, std::function<void()> onOk,
                             std::function<void()> onCancel) = 0;
    // The one progress pop-up: shown (nothing when it already is), its title message, its
    // bar (value of maxVal) and the handler of its cancel button.
    virtual void showProgressView() = 0;
    virtual void hideProgressView() = 0;
    virtual void setProgressMessage(const QString& message) = 0;
    virtual void setProgressValues(int maxVal, int value) = 0;
    virtual void setProgressCancel(std::function<void()> cancel) = 0;
    virtual void showBoughtAlert() = 0;
    virtual bool showUrlToBrowser(const QString& url) = 0;
    virtual void showLoginSettingDialog() = 0;
    virtual void showAboutDialog() = 0;
    virtual std::shared_ptr<IKeywordPopup> openKeywordPopup() = 0;
};
