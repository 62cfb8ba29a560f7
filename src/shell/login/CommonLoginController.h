#pragma once

#include "shell/views/CommonMainViewController.h"

#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class LoginLogic;
class ServiceListLogic;
class UrlStartInfo;
namespace platform {
class InvokeChannel;
}

// Base of the login screen's controller, and the login road behind it. The road is one
// object for the whole run: its request logic, the credentials waiting for the service
// list, the sign-in in progress and the one invoke handler outlive the login screens,
// which are rebuilt each time navigation returns to the first screen. Replies act on the
// login screen alive when they arrive.
class CommonLoginController : public CommonMainViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")

public:
    using InvokeHandler = std::function<void(const QStringList&)>;

    // The service list's key of the web application.
    static const QString appKey;

    explicit CommonLoginController(QObject* parent = nullptr);
    ~CommonLoginController() override;

    // The base's, then: keep-awake, reset of the selection (a waiting start URL stays),
    // the whole-run invoke handler on the first creation, the design size.
    void creationCompleteHandler() override;

    static void showNotifyIfNeedFunc();
    static void readServiceList(std::function<void()> after);
    static void afterCbServiceLogin();
    static void afterCbServiceList();
    // One required-field line per empty field, each ended by "\n"; "" when both are set.
    static QString checkInputData(const QString& loginId, const QString& password);
    // Sign-in; reads the service list first while no sign-in URL is known.
    static void authLogin(const QString& loginId, const QString& password);
    // After a failed reply: the screen shown again, a waiting start URL dropped.
    virtual void afterCbLogin();
    static void actionUrlStart(std::shared_ptr<UrlStartInfo> startUrl);

    // The source of the invoke events (set by the app before the first login screen).
    static void setInvokeChannel(platform::InvokeChannel* channel);
    static LoginLogic& loginLogic();
    static ServiceListLogic& serviceListLogic();
    // The login screen alive now, or null.
    static CommonLoginController* current();
    // True from a login tap that starts a sign-in until its reply or its failure.
    static bool signInPending();
    // Forgets the road (tests; the app keeps it for the run).
    static void resetRoad();

protected:
    // The handler that takes every invoke of the run; none in the base.
    virtual InvokeHandler wholeRunInvokeHandler() const { return {}; }
    static void beginSignIn();
    static void releaseSignIn();
    // The reply's end of the road: the login screen's afterCbLogin, or without a login
    // screen the same steps.
    static void finishLogin();
    // Pushes the menu screen after a success, else shows the failure in the error alert.
    static void pushMenuOrAlert();

private:
    static void resetConfiguration(bool dropStartUrl = false);
    static void startIdCheck();
    static void afterErrRequest(int status);
    static void afterFailRequest(int errorId);
    static void showScreenAgain();
};
