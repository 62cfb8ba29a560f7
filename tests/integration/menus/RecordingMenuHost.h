#pragma once

#include "menus/IClassListHost.h"
#include "menus/KeyWordCheck.h"

#include <QSize>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

// A keyword pop-up whose check is the real one; the test types into it.
class RecordingKeywordPopup : public IKeywordPopup
{
public:
    KeyWordCheck check{[this] { removed = true; }, [this](KeyWordCheck::Fn onOk) { mismatchOk = std::move(onOk); }};
    QString msg;
    int raisedBy = 0;
    bool removed = false;
    KeyWordCheck::Fn mismatchOk; // the mismatch alert's OK, while it is up

    void setKeyword(const QString& keyword) override { check.setKeyword(keyword); }
    void setMsg(const QString& message) override { msg = message; }
    void setSuccessFunc(std::function<void()> fn) override { check.setSuccessFunc(std::move(fn)); }
    void setFailFunc(std::function<void()> fn) override { check.setFailFunc(std::move(fn)); }
    void setCloseFunc(std::function<void()> fn) override { check.setCloseFunc(std::move(fn)); }
    void centreAndRaise(int pixels) override { raisedBy = pixels; }
    void remove() override { removed = true; }

    void type(const QString& text) { check.check(text); }
    void confirmMismatch()
    {
        auto ok = std::move(mismatchOk);
        mismatchOk = {};
        if (ok)
            ok();
    }
};

// Records what a menu controller does to its screen and through the shell.
class RecordingMenuHost : public IClassListHost
{
public:
    struct Push {
        QString kind;
        QVariant data;
        Transition transition;
    };
    struct Alert {
        QString message;
        QString title;
        std::function<void()> onOk;
    };

    QStringList events; // one word per call, in order
    bool screenShown = false;
    bool waitShown = false;
    bool serviceListVisible = false;
    std::optional<bool> serviceGroupVisible;
    std::optional<bool> buttonVisible;
    QVariantList services;
    int selectedService = -1;
    QVariantList rows;
    int rowUpdates = 0;
    QStringList backgrounds;
    std::function<void()> backgroundTap;
    int backgroundTapsAttached = 0;
    QList<Push> pushes;
    QStringList errorAlerts;
    QList<Alert> alerts;
    QStringList browser;
    int boughtAlerts = 0;
    std::shared_ptr<RecordingKeywordPopup> popup;
    QSize stage{1280, 700};

    void makeCurrent() override { events << "current"; }
    void showScreen() override { screenShown = true; }
    void hideScreen() override { screenShown = false; }
    QSize stageSize() const override { return stage; }
    void setServices(const QVariantList& list) override { services = list; }
    void selectService(int index) override { selectedService = index; }
    void setServiceListVisible(bool visible) override { serviceListVisible = visible; }
    void setServiceGroupVisible(bool visible) override { serviceGroupVisible = visible; }
    void setScreenButtonVisible(bool visible) override { buttonVisible = visible; }
    void setMenuRows(const QVariantList& list) override
    {
        rows = list;
        ++rowUpdates;
    }
    void showBackground(const QString& url) override { backgrounds << url; }
    void attachBackgroundTap(std::function<void()> tap) override
    {
        backgroundTap = std::move(tap);
        ++backgroundTapsAttached;
    }
    void showWaitView() override { waitShown = true; }
    void hideWaitView() override { waitShown = false; }
    void gotoNextView(const QString& kind, const QVariant& data, Transition transition) override
    {
        pushes << Push{kind, data, transition};
        events << "push";
    }
    void gotoPrevView() override { events << "prev"; }
    void gotoFirstView() override { events << "first"; }
    void showErrorAlert(const QString& message) override { errorAlerts << message; }
    void showAlert(const QString& message, const QString& title, std::function<void()> onOk) override
    {
        alerts << Alert{message, title, std::move(onOk)};
    }
    void showConfirm(const QString& message, const QString& title, std::function<void()> onOk,
                     std::function<void()> onCancel) override
    {
        Q_UNUSED(onCancel)
        alerts << Alert{message, title, std::move(onOk)};
        events << "confirm";
    }
    void showProgressView() override { events << "progress"; }
    void hideProgressView() override { events << "progressHidden"; }
    void setProgressMessage(const QString& message) override { events << "progress:" + message; }
    void setProgressValues(int maxVal, int value) override
    {
        Q_UNUSED(maxVal)
        Q_UNUSED(value)
    }
    void setProgressCancel(std::function<void()> cancel) override { Q_UNUSED(cancel) }
    void showBoughtAlert() override { ++boughtAlerts; }
    bool showUrlToBrowser(const QString& url) override
    {
        browser << url;
        return true;
    }
    void showLoginSettingDialog() override { events << "loginSetting"; }
    void showAboutDialog() override { events << "about"; }
    std::shared_ptr<IKeywordPopup> openKeywordPopup() override
    {
        popup = std::make_shared<RecordingKeywordPopup>();
        events << "keywordPopup";
        return popup;
    }

    QStringList rowTitles() const
    {
        QStringList titles;
        for (const QVariant& row : rows)
            titles << row.toMap().value("#title").toString();
        return titles;
    }
    // The row whose title is that, or an empty record.
    QVariantMap row(const QString& title) const
    {
        for (const QVariant& r : rows) {
            if (r.toMap().value("#title").toString() == title)
                return r.toMap();
        }
        return {};
    }
};
