#pragma once

#include "menus/CommonClassListController.h"

#include <QVariantList>

// The menu screen's controller: lessons open in the lesson screen, or in the movie
// screen when the screen is built for a start URL with the play view "movie"; "#koushi"
// rows are not shown; the buy button and the gear menu.
class ClassListViewController : public CommonClassListController
{
    Q_OBJECT

public:
    explicit ClassListViewController(IClassListHost& host, QObject* parent = nullptr);

    QStringList exclusionMenuTypes() const override;

    void buyLesson_clickHandler();
    // The gear menu's entries: records of `data` and `label`.
    static QVariantList configCalloutEntries();
    // The gear menu's committed choice: "logout", "loginSetting" or "about".
    void closeCallout(const QString& data) override;
    // Before an error alert: back to the login screen.
    void errorFunc() override;
};

// The buy screen's controller: the selected service's buy catalogue; left by its
// class-list button, the back key or an error, each returning the menu screen to its top
// menu.
class BuyLessonListViewController : public CommonClassListController
{
    Q_OBJECT

public:
    explicit BuyLessonListViewController(IClassListHost& host, QObject* parent = nullptr);

    QStringList exclusionMenuTypes() const override;
    void serviceCommitted(const QVariantMap& service) override;

    void classList_clickHandler();
    // The device's back key.
    void backKeyHandler();
    static QVariantList configCalloutEntries();
    void closeCallout(const QString& data) override;
    void errorFunc() override;
};
