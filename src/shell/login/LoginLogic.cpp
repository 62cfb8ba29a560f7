/*
 * Posts sign-ins and session checks, and turns the reply text into a LoginInfo in SystemParams or
 * a failure text in m_lastMsg. The three request methods set the pending login id, the callback
 * and an empty message, then call send; cbLogin parses the reply and runs the callback, which
 * learns the outcome from the message, empty meaning success. These fields exist once and belong
 * to the latest request. Errors and failed requests are left to the handlers passed along to
 * NetworkHelper.
 */
#include "shell/login/LoginLogic.h"

#include "shell/net/KvfText.h"
#include "shell/login/LoginInfo.h"
#include "shell/text/MessageResource.h"
#include "shell/net/NetworkHelper.h"
#include "shell/text/StringHelper.h"
#include "shell/core/SystemParams.h"
#include "shell/start/UrlStartHolder.h"
#include "shell/start/UrlStartInfo.h"
#include "shell/core/User.h"

namespace {

// The quoted text of the first <tag>"..."</tag> (tag in any case, value may span lines):
// from the quote behind the opening tag to the first quote directly before a closing tag.
std::optional<QString> tagValue(const QString& text, const QString& tag)
{
    // The quotes are part of both markers: <name>"Ann"</name> gives Ann, while <name>Ann</name>
    // counts as missing.
    const QString open = u'<' + tag + QStringLiteral(">\"");
    const QString close = QStringLiteral("\"</") + tag + u'>';
    const qsizetype at = text.indexOf(open, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + open.size();
    const qsizetype end = text.indexOf(close, from, Qt::CaseInsensitive);
    if (end < 0)
        return std::nullopt;
    return text.mid(from, end - from);
}

QString tagText(const QString& text, const QString& tag)
{
    return tagValue(text, tag).value_or(QStringLiteral(""));
}

// The contents between each "<name>" and the next "</name>".
QStringList blockBodies(const QString& text, const QString& name)
{
    QStringList bodies;
    // The sizes cover the brackets and the slash: for "error" the tags take 7 and 8 characters, so
    // a span of 20 leaves a body of 5.
    const qsizetype openSize = name.size() + 2;
    const qsizetype closeSize = name.size() + 3;
    for (const auto& [pos, len] : KvfText::blockSpans(text, name))
        bodies << text.mid(pos + openSize, len - openSize - closeSize);
    return bodies;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The value of the last line "#type" [blanks] ":" [blanks] "..." ending its line.
std::optional<QString> errorType(const QString& block)
{
    std::optional<QString> found;
    for (const QString& line : StringHelper::splitLines(block)) {
        if (!line.startsWith(u"#type"))
            continue;
        // Starts right behind "#type", which is 5 characters long. In the line #type : "x" the
        // scan stops at the quote at index 8 of 11 characters, and the value is the 1 character
        // from index 9.
        qsizetype p = 5;
        while (p < line.size() && isBlank(line.at(p)))
            ++p;
        if (p >= line.size() || line.at(p) != u':')
            continue;
        ++p;
        while (p < line.size() && isBlank(line.at(p)))
            ++p;
        // At least two characters must remain, or a lone quote would serve as both the opening and
        // the closing one.
        if (p >= line.size() || line.at(p) != u'"' || line.size() - p < 2 || !line.endsWith(u'"'))
            continue;
        found = line.mid(p + 1, line.size() - p - 2);
    }
    return found;
}

} // namespace

LoginLogic::LoginLogic(QObject* parent)
    : QObject(parent)
{
}

void LoginLogic::authLogin(const QString& loginId, const QString& password, After after, OnFail onFail)
{
    // A manual sign-in wins over a start URL.
    if (UrlStartHolder::hasUrlStartInfo())
        UrlStartHolder::urlStartInfo()->setEnabled(false);
    User user;
    user.setPassword(password);
    SystemParams::setUserInfo(user);
    m_pendingLoginId = loginId;
    m_after = std::move(after);
    m_lastMsg = QStringLiteral("");
    send(SystemParams::AuthUrl(), {{QStringLiteral("loginid"), loginId}, {QStringLiteral("password"), password}},
         {}, std::move(onFail));
}

void LoginLogic::startIdCheck(After after, OnError onError, OnFail onFail)
{
    // No callback runs on this return, so a caller must not wait for one.
    if (SystemParams::IdCheckUrl().isEmpty() || !m_idCheck)
        return;
    const auto info = UrlStartHolder::urlStartInfo();
    m_pendingLoginId = QStringLiteral("");
    m_after = std::move(after);
    m_lastMsg = QStringLiteral("");
    // The password of an earlier sign-in belongs to another account than this one.
    if (auto user = SystemParams::UserInfo(); user && !user->Password().isEmpty()) {
        user->setPassword(QStringLiteral(""));
        SystemParams::setUserInfo(user);
    }
    send(SystemParams::IdCheckUrl(),
         {{QStringLiteral("discernmentid"), info ? info->discernmentId() : QStringLiteral("")}},
         std::move(onError), std::move(onFail));
    // Cleared only once the request is handed over, so a throw from send leaves the check
    // available.
    m_idCheck = false;
}

// Posts the same field as startIdCheck, but with the caller's session id; it neither tests nor
// clears m_idCheck, so it can be repeated.
void LoginLogic::sessionIdLogin(const QString& sessionId, After after, OnError onError, OnFail onFail)
{
    if (SystemParams::IdCheckUrl().isEmpty() || sessionId.isEmpty())
        return;
    m_pendingLoginId = QStringLiteral("");
    m_after = std::move(after);
    m_lastMsg = QStringLiteral("");
    send(SystemParams::IdCheckUrl(), {{QStringLiteral("discernmentid"), sessionId}}, std::move(onError),
         std::move(onFail));
}

void LoginLogic::send(const QString& url, const QVariantMap& fields, OnError onError, OnFail onFail)
{
    // The lambda uses this object, which is therefore also passed as the context of the request.
    NetworkHelper::post(url, fields, [this](const QString& reply) { cbLogin(reply); }, std::move(onError),
                        std::move(onFail), this);
}

void LoginLogic::cbLogin(const QString& reply)
{
    QString message;
    // On a failure the LoginInfo stored earlier stays as it was; only the message changes.
    if (auto info = parseReply(reply, m_pendingLoginId, &message)) {
        SystemParams::setLoginInfo(*info);
        m_lastMsg = QStringLiteral("");
    } else {
        m_lastMsg = message;
    }
    // The callback may start the next request, which replaces m_after.
    const After after = m_after;
    if (after)
        after();
}

std::optional<LoginInfo> LoginLogic::parseReply(const QString& reply, const QString& pendingLoginId,
                                                QString* failMessage)
{
    const QString name = tagText(reply, QStringLiteral("name"));
    // The name alone decides success: a reply without one, or with an empty one, fails even if it
    // carries a session id.
    if (name.isEmpty()) {
        if (failMessage) {
            const QStringList errors = blockBodies(reply, QStringLiteral("error"));
            std::optional<QString> type;
            for (const QString& block : errors) {
                // The last error block with a readable type wins; blocks without one do not clear
                // it.
                if (auto t = errorType(block))
                    type = t;
            }
            if (!type)
                *failMessage = MessageResource::ERROR_NETWORK_OTHER();
            else if (type->toLower() == u"sessioncheck")
                *failMessage = MessageResource::MSG_ERROR_INVOKE();
            else
                *failMessage = MessageResource::MSG_ERROR_LOGIN();
        }
        return std::nullopt;
    }
    LoginInfo info;
    // A typed login id wins over the reply's. Session checks leave the pending id empty and so
    // take the one in the reply.
    info.setLoginId(pendingLoginId.isEmpty() ? tagText(reply, QStringLiteral("id")) : pendingLoginId);
    info.setName(name);
    info.setSessionId(tagText(reply, QStringLiteral("sessionId")));
    info.setTimeMode(tagText(reply, QStringLiteral("timeMode")));
    for (const QString& block : blockBodies(reply, QStringLiteral("service")))
        info.addServiceList(parseServiceBlock(block));
    return info;
}

QVariantMap LoginLogic::parseServiceBlock(const QString& block)
{
    QVariantMap keys;
    for (const QString& line : StringHelper::splitLines(block)) {
        if (!line.startsWith(u'#'))
            continue;
        // The value runs from the first colon to the end of the line, so that a URL or a
        // time in it stays whole.
        const qsizetype colon = line.indexOf(u':');
        const QString key = (colon < 0 ? line : line.left(colon)).trimmed();
        QString value = colon < 0 ? QString() : line.mid(colon + 1).trimmed();
        // Strips one outer pair only: ["a","b"] becomes "a","b", with the inner quotes that
        // LoginInfo::parseIdList needs.
        if (value.startsWith(u'"') || value.startsWith(u'['))
            value = value.size() >= 2 ? value.mid(1, value.size() - 2) : QString();
        // A key without a value is stored as an empty text, not a null one, and a repeated key
        // keeps its last value.
        keys.insert(key, value.isNull() ? QStringLiteral("") : value);
    }
    return keys;
}
