#pragma once

#include "shell/core/ILogic.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class LoginInfo;

// The web application's sign-in requests (form posts to "login" and "sessioncheck") and
// the login reply, which becomes the session record. One instance remembers one pending
// request: a request sent before the previous reply replaces its login id, callback and
// message.
class LoginLogic : public QObject, public ILogic
{
    Q_OBJECT

public:
    using After = std::function<void()>;
    using OnError = std::function<void(int)>;
    // A request that got no reply; the request service raises the connect error after it.
    using OnFail = std::function<void(int)>;

    explicit LoginLogic(QObject* parent = nullptr);

    // Password sign-in; a status other than 200 takes the request service's default error.
    void authLogin(const QString& loginId, const QString& password, After after, OnFail onFail = {});
    // The start URL's discernment-id check, sent at most once until resetIdCheck.
    void startIdCheck(After after, OnError onError, OnFail onFail = {});
    // Re-validation by session id (the menu screen, before each menu load).
    void sessionIdLogin(const QString& sessionId, After after, OnError onError, OnFail onFail = {});
    void resetIdCheck() { m_idCheck = true; }
    bool idCheckArmed() const { return m_idCheck; }

    // "" after a successful reply, else the message to show.
    QString lastLoinResuleMsg() const { return m_lastMsg; }

    // The reply handler: a success replaces loginInfo of SystemParams; then the remembered
    // callback runs.
    virtual void cbLogin(const QString& reply);

    // The session record of a successful reply (a non-empty <name>), else none; the
    // message of a failed one goes to failMessage.
    static std::optional<LoginInfo> parseReply(const QString& reply, const QString& pendingLoginId,
                                               QString* failMessage);
    // The keys of one <service> block's lines.
    static QVariantMap parseServiceBlock(const QString& block);

private:
    void send(const QString& url, const QVariantMap& fields, OnError onError, OnFail onFail);

    After m_after;
    QString m_pendingLoginId = QStringLiteral("");
    QString m_lastMsg = QStringLiteral("");
    bool m_idCheck = true;
};
