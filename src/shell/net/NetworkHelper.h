#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

class QObject;

// Form requests to the web application and other endpoints, whose replies are
// Shift-JIS text; the session status check, the URL probe and the system browser.
//
// A status other than 200 goes to errorFunc, or, without one, is raised as the status
// error. A request that gets no reply (refused, cut off, no answer within the time-out)
// raises the connect error; failFunc, when given, runs first with the transport's error
// number so that a caller waiting for the reply can undo its waiting state. With an
// owner, the request ends silently when the owner is destroyed.
class NetworkHelper
{
public:
    NetworkHelper() = delete;

    using TextFunc = std::function<void(const QString&)>;
    using StatusFunc = std::function<void(int)>;
    using FailFunc = std::function<void(int)>;

    // A failure handler that answers a transport failure itself: no connect error is raised
    // after it, so the caller's screen decides what the user sees. Any other handler runs
    // first and the connect error follows. The reads of ReadKVFFile take it too.
    static FailFunc ownFailure(FailFunc fn);
    static bool ownsFailure(const FailFunc& fn);

    // Every entry of fields becomes one form variable (UTF-8, urlencoded) in the body.
    static void post(const QString& url, const QVariantMap& fields, TextFunc callBack = {},
                     StatusFunc errorFunc = {}, FailFunc failFunc = {}, QObject* owner = nullptr);
    // The same variables appended to the URL as its query.
    static void get(const QString& url, const QVariantMap& fields, TextFunc callBack = {},
                    StatusFunc errorFunc = {}, FailFunc failFunc = {}, QObject* owner = nullptr);

    // Passes at once for the no-login account; otherwise posts the session id to the
    // status path: a reply holding "<disconnect>" (any case) runs errorFunc, any other
    // afterFunc; a failed request raises its error and runs neither (failFunc runs first
    // when it got no reply).
    static void chkSession(std::function<void()> afterFunc = {}, std::function<void()> errorFunc = {},
                           FailFunc failFunc = {}, QObject* owner = nullptr);

    // GET of the URL as it is: callBack(true) for a complete reply with status 200,
    // callBack(false) for any failure; exactly once.
    static void chkUrl(const QString& url, std::function<void(bool)> callBack, QObject* owner = nullptr);

    // Hands an http or https URL to the system browser; any other URL is not opened.
    // Returns whether the URL was handed over.
    static bool showUrlToBrowser(const QString& url);

    // The status error and the connect error, raised by every reader of served texts.
    [[noreturn]] static void raiseStatusError(int status);
    [[noreturn]] static void raiseConnectError(int errorId);
};
