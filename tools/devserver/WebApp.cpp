#include "WebApp.h"

#include "platform/text/PercentEncoding.h"
#include "platform/text/ShiftJis.h"

#include <httplib.h>

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

#include <mutex>
#include <thread>

namespace {

QString base(int port)
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

QString idList(const QJsonArray& ids)
{
    QStringList parts;
    for (const QJsonValue& v : ids)
        parts << quoted(v.toString());
    return u'[' + parts.join(u',') + u']';
}

} // namespace

struct WebApp::State {
    Options options;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    QJsonObject config;

    std::mutex mutex;
    QJsonArray requests;
    QHash<QString, QString> sessions; // session id -> login id
    int downStatus = 0;                 // while not 0, every request of the app gets it

    QJsonObject account(const QString& loginId) const
    {
        for (const QJsonValue& v : config.value("accounts").toArray()) {
            if (v.toObject().value("loginid").toString() == loginId)
                return v.toObject();
        }
        return {};
    }

    QString success(const QJsonObject& account)
    {
        const QString loginId = account.value("loginid").toString();
        QString sessionId;
        if (!account.value("noSession").toBool(false)) {
            sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            std::lock_guard lock(mutex);
            sessions.insert(sessionId, loginId);
        }
        QStringList lines{QStringLiteral("<result>"),
                          QStringLiteral("<name>%1</name>").arg(quoted(account.value("name").toString())),
                          QStringLiteral("<id>%1</id>").arg(quoted(loginId)),
                          QStringLiteral("<sessionId>%1</sessionId>").arg(quoted(sessionId)),
                          QStringLiteral("<timeMode>%1</timeMode>").arg(quoted(account.value("timeMode").toString()))};
        for (const QJsonValue& v : account.value("services").toArray()) {
            const QJsonObject s = v.toObject();
            lines << QStringLiteral("<service>")
                  << QStringLiteral("#serviceID:%1").arg(quoted(s.value("serviceID").toString()))
                  << QStringLiteral("#serviceName:%1").arg(quoted(s.value("serviceName").toString()))
                  << QStringLiteral("#classID:%1").arg(idList(s.value("classID").toArray()))
                  << QStringLiteral("#groupID:%1").arg(idList(s.value("groupID").toArray()));
            if (s.contains("contentDownload"))
                lines << QStringLiteral("#contentDownload:%1").arg(quoted(s.value("contentDownload").toString()));
            lines << QStringLiteral("</service>");
        }
        lines << QStringLiteral("</result>");
        return lines.join(u'\r') + u'\r';
    }

    static QString failure(const QString& type)
    {
        return QStringLiteral("<result>\r<name>\"\"</name>\r<error>\r#type:\"%1\"\r</error>\r</result>\r").arg(type);
    }

    void record(const httplib::Request& req, const QList<QPair<QString, QString>>& form)
    {
        QJsonObject fields;
        for (const auto& [name, value] : form)
            fields.insert(name, value);
        QJsonObject entry{{"method", QString::fromStdString(req.method)},
                          {"path", QString::fromStdString(req.path)},
                          {"form", fields}};
        std::lock_guard lock(mutex);
        requests.append(entry);
    }

    // Status and Shift-JIS reply of one web-application request.
    std::pair<int, QString> answer(const QString& path, const QHash<QString, QString>& form)
    {
        if (path == u"/app/login") {
            const QJsonObject a = account(form.value("loginid"));
            if (!a.isEmpty() && a.value("password").toString() == form.value("password"))
                return {200, success(a)};
            return {200, failure(QStringLiteral("login"))};
        }
        if (path == u"/app/sessioncheck") {
            const QString id = form.value("discernmentid");
            for (const QJsonValue& v : config.value("discernmentIds").toArray()) {
                const QJsonObject d = v.toObject();
                if (id.isEmpty() || d.value("id").toString() != id)
                    continue;
                if (d.contains("status"))
                    return {d.value("status").toInt(500), QStringLiteral("error")};
                return {200, success(account(d.value("loginid").toString()))};
            }
            QString loginId;
            {
                std::lock_guard lock(mutex);
                loginId = sessions.value(id);
            }
            if (!loginId.isEmpty())
                return {200, success(account(loginId))};
            return {200, failure(QStringLiteral("sessioncheck"))};
        }
        if (path == u"/app/status") {
            std::lock_guard lock(mutex);
            return {200, sessions.contains(form.value("sessionid")) ? QStringLiteral("<connect>\r")
                                                                   : QStringLiteral("<disconnect>\r")};
        }
        if (path == u"/app/log") {
            // An access log of a session the app does not know is refused; the no-login
            // account has none and is always taken.
            const QString session = form.value("sessionid");
            std::lock_guard lock(mutex);
            if (!session.isEmpty() && !sessions.contains(session))
                return {200, QStringLiteral("<error>\r#type:\"session\"\r</error>\r")};
            return {200, QStringLiteral("<success>\r")};
        }
        if (path == u"/app/api/util/getIdentification") {
            const QJsonObject a = account(form.value("loginid"));
            if (a.isEmpty() || a.value("password").toString() != form.value("password"))
                return {200, QStringLiteral("<error>\r#type:\"identification\"\r</error>\r")};
            return {200, QStringLiteral("<success>\r#ID:\"ID-%1\"\r</success>\r").arg(a.value("loginid").toString())};
        }
        return {404, QStringLiteral("not found")};
    }

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        const QString path = QString::fromStdString(req.path);
        if (path == u"/__control/requests" && req.method == "GET") {
            std::lock_guard lock(mutex);
            res.set_content(QJsonDocument(requests).toJson(QJsonDocument::Compact).toStdString(), "application/json");
            return;
        }
        if (path == u"/__control/close" && req.method == "POST") {
            // The web application goes away as a crashed one would: its port refuses
            // connections from now on while the file server still answers.
            res.set_content("{}", "application/json");
            server.stop(); // closes the listener only; this reply still goes out
            return;
        }
        if (path == u"/__control/down" && req.method == "POST") {
            // The application behind its web server goes away: the web server answers every
            // request with the given status (502, 503) until a status of 0 brings it back.
            const int status = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object().value("status").toInt();
            std::lock_guard lock(mutex);
            downStatus = status;
            res.set_content("{}", "application/json");
            return;
        }
        if (path == u"/__control/reset" && req.method == "POST") {
            std::lock_guard lock(mutex);
            requests = QJsonArray();
            sessions.clear();
            downStatus = 0;
            res.set_content("{}", "application/json");
            return;
        }
        const auto form = platform::PercentEncoding::decodeForm(QByteArray::fromStdString(req.body));
        record(req, form);
        int down = 0;
        {
            std::lock_guard lock(mutex);
            down = downStatus;
        }
        if (down != 0) {
            res.status = down;
            res.set_content("<html><body>Service Unavailable</body></html>", "text/html");
            return;
        }
        QHash<QString, QString> fields;
        for (const auto& [name, value] : form)
            fields.insert(name, value);
        const auto [status, text] = req.method == "POST" ? answer(path, fields)
                                                         : std::pair<int, QString>{405, QStringLiteral("post only")};
        res.status = status;
        res.set_content(platform::ShiftJis::encode(text).toStdString(), "text/plain; charset=Shift_JIS");
    }
};

WebApp::WebApp(Options options)
    : m_state(std::make_unique<State>())
{
    m_state->options = std::move(options);
}

WebApp::~WebApp()
{
    stop();
}

bool WebApp::start(QString* error)
{
    State& st = *m_state;
    QFile file(st.options.root + QStringLiteral("/app/accounts.json"));
    QJsonParseError parseError;
    const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &parseError)
                                                             : QJsonDocument();
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return false;
    }
    st.config = doc.object();
    auto handler = [&st](const httplib::Request& req, httplib::Response& res) { st.handle(req, res); };
    st.server.Get(".*", handler);
    st.server.Post(".*", handler);
    st.server.set_keep_alive_timeout(1);
    // One request a connection: a closed app then refuses at once, with no connection
    // kept open that would take a request and never answer it.
    st.server.set_keep_alive_max_count(1);
    st.port = st.options.port == 0 ? st.server.bind_to_any_port("127.0.0.1")
                                   : (st.server.bind_to_port("127.0.0.1", st.options.port) ? st.options.port : -1);
    if (st.port <= 0) {
        if (error)
            *error = QStringLiteral("cannot bind the web application's port");
        return false;
    }
    st.thread = std::thread([&st] { st.server.listen_after_bind(); });
    return true;
}

void WebApp::stop()
{
    State& st = *m_state;
    if (st.thread.joinable()) {
        st.server.stop();
        st.thread.join();
    }
}

int WebApp::port() const
{
    return m_state->port;
}

QString WebApp::serviceListText(int httpPort) const
{
    QFile file(m_state->options.root + QStringLiteral("/MPLQmodules/serviceList.kvf"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("{{HTTP_BASE}}app/"), base(port()) + QStringLiteral("app/"));
    text.replace(QStringLiteral("{{HTTP_BASE}}"), base(httpPort));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    text.replace(u'\n', u'\r');
    return text;
}

bool WebApp::writeSettings(const QString& path, int httpPort, QString* error) const
{
    const QJsonObject& c = m_state->config;
    const QString noLogin = c.value("noLoginUser").toString();
    const QJsonObject visitor = c.value("visitor").toObject();
    const QStringList lines{
        QStringLiteral("; Written by devserver --write-settings for a server on loopback."),
        QStringLiteral("[service]"),
        QStringLiteral("root=") + base(httpPort),
        QStringLiteral("identification=") + base(port()) + QStringLiteral("app/api/util/getIdentification"),
        QStringLiteral("usage_log=") + base(httpPort) + QStringLiteral("mplq/logreceiver.php"),
        QStringLiteral("[accounts]"),
        QStringLiteral("no_login_user=") + noLogin,
        QStringLiteral("no_login_password=") + m_state->account(noLogin).value("password").toString(),
        QStringLiteral("visitor_user=") + visitor.value("user").toString(),
        QStringLiteral("visitor_password=") + visitor.value("password").toString(),
        QStringLiteral("[start_url]"),
        QStringLiteral("key=") + c.value("startUrlKey").toString(),
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
