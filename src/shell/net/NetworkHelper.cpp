/*
 * Sends form requests and turns the transport's callbacks into one outcome for the caller. post()
 * and get() share formCallbacks(), where the status decides at the head and a decoded body is
 * handed on only after a 200; keep() then lets the request live until it is done and ties it to
 * its owner. chkSession() goes through post(), while chkUrl() sets up callbacks of its own,
 * because there a failure is merely the answer false and raises nothing.
 */
#include "shell/net/NetworkHelper.h"

#include "platform/device/Device.h"
#include "platform/net/HttpClient.h"
#include "platform/text/PercentEncoding.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/text/MessageResource.h"
#include "shell/text/StringHelper.h"
#include "shell/core/SystemError.h"
#include "shell/core/SystemParams.h"

#include <QObject>
#include <QUrl>

#include <memory>

namespace {

// A type of its own, so that ownsFailure() can recognise it inside a std::function. Wrapping such
// a handler in another lambda hides the type, and the connect error is raised again.
struct OwnedFailure {
    std::function<void(int)> fn;
    void operator()(int code) const
    {
        // An empty fn still counts as an owned failure: nothing runs and no connect error follows.
        if (fn)
            fn(code);
    }
};

platform::HttpFields toFields(const QVariantMap& fields)
{
    // QVariantMap iterates in key order, so the variables go out sorted by name, not in the order
    // they were inserted.
    platform::HttpFields out;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        out.append({it.key(), it.value().toString()});
    return out;
}

void keep(std::unique_ptr<platform::HttpRequest> request, QObject* owner)
{
    if (owner) {
        platform::HttpRequest* raw = request.get();
        // The request is the context object of the connection, so Qt removes the connection when
        // the request is deleted, and an owner that dies later does not touch a dangling pointer.
        QObject::connect(owner, &QObject::destroyed, raw, [raw] { raw->cancel(); });
    }
    platform::HttpRequest::keepUntilDone(std::move(request));
}

// The shared routine of post and get: the status decides at the head, the body is
// decoded once it is whole.
platform::HttpCallbacks formCallbacks(NetworkHelper::TextFunc callBack, NetworkHelper::StatusFunc errorFunc,
                                      NetworkHelper::FailFunc failFunc)
{
    // Shared, because the three callbacks run after this function has returned and must see the
    // same flag.
    auto failed = std::make_shared<bool>(false);
    platform::HttpCallbacks cb;
    cb.head = [failed, errorFunc](const platform::HttpHead& head) {
        if (head.status == 200)
            return;
        *failed = true;
        if (errorFunc) {
            errorFunc(head.status);
            return;
        }
        NetworkHelper::raiseStatusError(head.status);
    };
    cb.body = [failed, callBack](const QByteArray& body) {
        if (*failed || !callBack)
            return;
        callBack(CommonHelper::encodeGetData(body));
    };
    cb.failure = [failed, failFunc](const platform::HttpFailure& failure) {
        // The status was answered already; a cut body after it adds nothing.
        if (*failed)
            return;
        // The handler runs before the raise, so a caller can undo its waiting state first. Only
        // one made by ownFailure() stops here; after a plain or missing handler the connect error
        // is raised.
        if (failFunc)
            failFunc(failure.code);
        if (!NetworkHelper::ownsFailure(failFunc))
            NetworkHelper::raiseConnectError(failure.code);
    };
    return cb;
}

} // namespace

NetworkHelper::FailFunc NetworkHelper::ownFailure(FailFunc fn)
{
    return OwnedFailure{std::move(fn)};
}

bool NetworkHelper::ownsFailure(const FailFunc& fn)
{
    return fn && fn.target<OwnedFailure>() != nullptr;
}

void NetworkHelper::raiseStatusError(int status)
{
    throw SystemError(StringHelper::replaceParamMsg(MessageResource::ERROR_NETWORK_STATUS(), {status}), status);
}

void NetworkHelper::raiseConnectError(int errorId)
{
    throw SystemError(StringHelper::replaceParamMsg(MessageResource::ERROR_NETWORK_CONNECT(), {errorId}), errorId);
}

void NetworkHelper::post(const QString& url, const QVariantMap& fields, TextFunc callBack, StatusFunc errorFunc,
                         FailFunc failFunc, QObject* owner)
{
    keep(platform::HttpClient::postForm(QUrl(url), toFields(fields),
                                        formCallbacks(std::move(callBack), std::move(errorFunc), std::move(failFunc))),
         owner);
}

void NetworkHelper::get(const QString& url, const QVariantMap& fields, TextFunc callBack, StatusFunc errorFunc,
                        FailFunc failFunc, QObject* owner)
{
    QString full = url;
    const QByteArray query = platform::PercentEncoding::encodeForm(toFields(fields));
    if (!query.isEmpty()) {
        // With the field b=2, "a" becomes "a?b=2" and "a?x=1" becomes "a?x=1&b=2". Without fields
        // the URL stays as it is.
        full += full.contains(u'?') ? u'&' : u'?';
        full += QString::fromLatin1(query);
    }
    keep(platform::HttpClient::get(QUrl(full), formCallbacks(std::move(callBack), std::move(errorFunc),
                                                             std::move(failFunc))),
         owner);
}

void NetworkHelper::chkSession(std::function<void()> afterFunc, std::function<void()> errorFunc, FailFunc failFunc,
                               QObject* owner)
{
    const std::optional<LoginInfo> session = SystemParams::loginInfo();
    const QString loginId = session ? session->LoginId() : QString();
    if (loginId == Const::NO_LOGIN_USER_ID()) {
        if (afterFunc)
            afterFunc();
        return;
    }
    const QString sessionId = session ? session->SessionId() : QString();
    // No status handler is passed, so a status other than 200 is raised as the status error and
    // neither afterFunc nor errorFunc runs.
    post(SystemParams::SessionUrl(), {{QStringLiteral("sessionid"), sessionId}},
         [afterFunc, errorFunc](const QString& reply) {
             // A disconnect reply without an errorFunc ends here; afterFunc does not run in its
             // place.
             if (reply.contains(u"<disconnect>"_qs, Qt::CaseInsensitive)) {
                 if (errorFunc)
                     errorFunc();
             } else if (afterFunc) {
                 afterFunc();
             }
         },
         {}, std::move(failFunc), owner);
}

void NetworkHelper::chkUrl(const QString& url, std::function<void(bool)> callBack, QObject* owner)
{
    // One answer whatever the platform reports, and in that order.
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered, callBack](bool found) {
        if (*answered)
            return;
        *answered = true;
        if (callBack)
            callBack(found);
    };
    auto ok = std::make_shared<bool>(false);
    platform::HttpCallbacks cb;
    cb.head = [ok](const platform::HttpHead& head) { *ok = head.status == 200; };
    // The answer waits for the whole body, so a reply that starts with 200 but is cut off comes
    // out as false through the failure callback.
    cb.body = [ok, answer](const QByteArray&) { answer(*ok); };
    cb.failure = [answer](const platform::HttpFailure&) { answer(false); };
    keep(platform::HttpClient::get(QUrl(url), cb), owner);
}

bool NetworkHelper::showUrlToBrowser(const QString& url)
{
    return platform::Device::openInBrowser(QUrl(url));
}
