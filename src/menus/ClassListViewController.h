#pragma once

#include "menus/CommonClassListController.h"
#include "menus/LivePreview.h"
#include "menus/MenuScreenHost.h"

#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <memory>
#include <type_traits>

// The menu screen's controller: lessons open in the lesson screen, or in the movie
// screen when the screen is built for a start URL with the play view "movie"; "#koushi"
// rows are not shown; the buy button, the gear menu and the live preview.
class ClassListViewController : public CommonClassListController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")

public:
    // preview: where the live preview plays; none for a screen without one.
    explicit ClassListViewController(IClassListHost& host, ILivePreviewHost* preview = nullptr,
                                     QObject* parent = nullptr);
    ~ClassListViewController() override;

    // Registers the menu and buy screens' kinds.
    static void registerViews();

    QStringList exclusionMenuTypes() const override;
    void creationCompleteHandler() override;
    void deactivateEvent() override;
    void removingEvent() override;
    void setMenuInfo() override;

    // The video plane's availability, at each subscription and change.
    void stageVideoState(bool available);
    LivePreview* livePreview() const { return m_preview.get(); }

    void buyLesson_clickHandler();
    void screenButton_clickHandler() override { fromView([this] { buyLesson_clickHandler(); }); }
    // The gear menu's entries: records of `data` and `label`.
    static QVariantList configCalloutEntries();
    QVariantList calloutEntries() const override { return configCalloutEntries(); }
    int calloutHeight() const override;
    // The gear menu's committed choice: "logout", "loginSetting" or "about".
    void configCallout_closeHandler(const QString& data) override;
    // Before an error alert: back to the login screen.
    void errorFunc() override;

private:
    std::unique_ptr<LivePreview> m_preview;
};

// The buy screen's controller: the selected service's buy catalogue; left by its
// class-list button, the back key or an error, each returning the menu screen to its top
// menu.
class BuyLessonListViewController : public CommonClassListController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")

public:
    explicit BuyLessonListViewController(IClassListHost& host, QObject* parent = nullptr);
    ~BuyLessonListViewController() override;

    void initialized(QQuickItem* view, const QString& id) override;
    QStringList exclusionMenuTypes() const override;
    // The buy screen does not handle the user's change of the service: its commit alone
    // sets the buy catalogue's service (a change would read that service's top menu).
    void serviceChanged(const QVariantMap& service) override { Q_UNUSED(service) }
    void serviceCommitted(const QVariantMap& service) override;

    void classList_clickHandler();
    void screenButton_clickHandler() override { fromView([this] { classList_clickHandler(); }); }
    // The device's back key.
    void backKeyHandler();
    static QVariantList configCalloutEntries();
    QVariantList calloutEntries() const override { return configCalloutEntries(); }
    void configCallout_closeHandler(const QString& data) override;
    void errorFunc() override;

private:
    quint64 m_backKeyWatch = 0;
};

// A menu or buy screen's controller of that class (a subclass of one of the two above)
// with the host of its real screen, which goes with it.
template <typename Controller>
Controller* makeMenuScreenController()
{
    auto* host = new MenuScreenHost;
    Controller* controller = nullptr;
    if constexpr (std::is_base_of_v<ClassListViewController, Controller>) {
        controller = new Controller(*host, host);
        host->bind(controller, [controller](bool available) { controller->stageVideoState(available); });
    } else {
        controller = new Controller(*host);
        host->bind(controller);
    }
    host->setParent(controller);
    return controller;
}
