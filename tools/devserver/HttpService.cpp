#include "HttpService.h"

#include "platform/text/PercentEncoding.h"
#include "platform/text/ShiftJis.h"

#include <httplib.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

struct Script {
    QString path;
    QString method;
    int status = 200;
    QByteArray body;
    QByteArray contentType;
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 delayMs = 0;
    QByteArray date;
    qint64 dateOffsetMs = 0;
    bool hasDateOffset = false;
    bool noDate = false;
    // -1 switches the cut off, while 0 is a real cut that sends no body byte at all.
    qint64 truncateAfterBytes = -1;
    qint64 pauseAfterBytes = -1;
    qint64 pauseMs = 0;
    // 0 means no limit; otherwise the script drops out once used has reached this number.
    int times = 0;
    int used = 0;
    // Only the delay applies then: the request goes on to the normal file answer and the script's
    // status, body and headers are not used.
    bool serve = false;
};

// Formats the Date header from fixed English names, so the locale has no influence. Part seconds
// are dropped: 1700000000000 gives "Tue, 14 Nov 2023 22:13:20 GMT". gmtime_r fills a local struct,
// so parallel requests don't share a buffer.
QByteArray httpDate(qint64 epochMs)
{
    const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
    std::tm tm {};
    gmtime_r(&seconds, &tm);
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return QByteArray(buf);
}

// Must name the same suffixes that contentTypeFor labels as Shift_JIS, or the label and the bytes
// would disagree.
bool isServedAsText(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"kvf" || suffix == u"txt";
}

// Texts are kept in the repository as UTF-8 with LF; the service side sends Shift-JIS
// with CR line ends.
QByteArray toServedText(const QByteArray& utf8, int port, int rtmpPort, int mediaPort, int mediaHttpPort)
{
    QString text = QString::fromUtf8(utf8);
    text.replace(u"{{HTTP_BASE}}"_qs, QStringLiteral("http://127.0.0.1:%1/").arg(port));
    // A port that isn't set falls back to the usual one of its protocol, 1935 for RTMP and 80 for
    // HTTP below.
    text.replace(u"{{RTMP_BASE}}"_qs, QStringLiteral("rtmp://127.0.0.1:%1/").arg(rtmpPort > 0 ? rtmpPort : 1935));
    text.replace(u"{{MEDIA_BASE}}"_qs, QStringLiteral("rtmp://127.0.0.1:%1/").arg(mediaPort > 0 ? mediaPort : 1935));
    text.replace(u"{{MEDIA_HTTP_BASE}}"_qs, QStringLiteral("http://127.0.0.1:%1/").arg(mediaHttpPort > 0 ? mediaHttpPort : 80));
    // Pairs go first: if single LFs were replaced before them, "a\r\nb" would become "a\r\rb" with
    // an extra line.
    text.replace(u"\r\n"_qs, u"\r"_qs);
    text.replace(u'\n', u'\r');
    return platform::ShiftJis::encode(text);
}

QString contentTypeFor(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"kvf" || suffix == u"txt")
        return QStringLiteral("text/plain; charset=Shift_JIS");
    if (suffix == u"jpg" || suffix == u"jpeg")
        return QStringLiteral("image/jpeg");
    if (suffix == u"png")
        return QStringLiteral("image/png");
    if (suffix == u"html" || suffix == u"htm")
        return QStringLiteral("text/html");
    return QStringLiteral("application/octet-stream");
}

QJsonObject headersToJson(const httplib::Headers& headers)
{
    QJsonObject out;
    // Names are lower-cased so that a lookup needs no case rule. When a header is repeated, the
    // last value replaces the earlier ones.
    for (const auto& [name, value] : headers)
        out.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
    return out;
}

// A JSON object holds one value for each name, so of repeated fields only the last is kept.
QJsonObject fieldsToJson(const QList<QPair<QString, QString>>& fields)
{
    QJsonObject out;
    for (const auto& [name, value] : fields)
        out.insert(name, value);
    return out;
}

} // namespace

struct HttpService::State {
    Options options;
    httplib::Server server;
    std::thread thread;
    int port = 0;

    // Guards stopping, scripts and requests. The options and the port are set before the server
    // thread starts and are read without it. The mutex is not recursive, so pause() and
    // stoppingNow() must not be called while it is held.
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    QList<Script> scripts;
    QJsonArray requests;

    // Waits up to ms, cut short when the service stops.
    void pause(qint64 ms)
    {
        if (ms <= 0)
            return;
        std::unique_lock lock(mutex);
        // The flag is tested before sleeping too, so a pause begun after the stop returns at once.
        // The lock is released during the wait, and other requests go on.
        wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    void record(const httplib::Request& req)
    {
        QJsonObject entry;
        entry.insert("method", QString::fromStdString(req.method));
        entry.insert("path", QString::fromStdString(req.path));
        const std::string& target = req.target;
        entry.insert("target", QString::fromLatin1(QByteArray::fromStdString(target)));
        const auto q = target.find('?');
        // Cut from the raw target so that the log shows the query as sent: "/a?x=1&y=%20" gives
        // "x=1&y=%20", and only queryFields holds decoded values.
        const QByteArray query = q == std::string::npos ? QByteArray() : QByteArray::fromStdString(target.substr(q + 1));
        entry.insert("query", QString::fromUtf8(query));
        entry.insert("queryFields", fieldsToJson(platform::PercentEncoding::decodeForm(query)));
        entry.insert("headers", headersToJson(req.headers));
        const QByteArray body = QByteArray::fromStdString(req.body);
        entry.insert("body", QString::fromUtf8(body));
        QList<QPair<QString, QString>> form;
        // Tests for a prefix, so a type followed by "; charset=..." still counts as a form.
        if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
            form = platform::PercentEncoding::decodeForm(body);
        QJsonArray files;
        for (const auto& [name, part] : req.files) {
            // A part without a file name is an ordinary form field and joins the form; the others
            // are uploads, kept as Base64 because a JSON string can't hold arbitrary bytes.
            if (part.filename.empty()) {
                form.append({QString::fromStdString(part.name), QString::fromUtf8(QByteArray::fromStdString(part.content))});
                continue;
            }
            QJsonObject file;
            file.insert("name", QString::fromStdString(part.name));
            file.insert("filename", QString::fromStdString(part.filename));
            file.insert("contentType", QString::fromStdString(part.content_type));
            file.insert("size", static_cast<qint64>(part.content.size()));
            file.insert("contentBase64", QString::fromLatin1(QByteArray::fromStdString(part.content).toBase64()));
            files.append(file);
        }
        entry.insert("form", fieldsToJson(form));
        entry.insert("files", files);
        entry.insert("receivedMs", QDateTime::currentMSecsSinceEpoch());
        // Locked only for the append, so decoding a large upload doesn't hold up other requests.
        std::lock_guard lock(mutex);
        requests.append(entry);
    }

    // The newest script that matches, counted as used.
    std::optional<Script> takeScript(const QString& method, const QString& path)
    {
        std::lock_guard lock(mutex);
        // Goes from the newest to the oldest. With an unlimited script and a later one of times 1
        // for the same path, the first request gets the later script and the next ones fall back
        // to the older.
        for (qsizetype i = scripts.size() - 1; i >= 0; --i) {
            Script& s = scripts[i];
            // An empty method in the script matches any method; the path must be equal to the last
            // character.
            if (s.path != path || (!s.method.isEmpty() && s.method.compare(method, Qt::CaseInsensitive) != 0))
                continue;
            if (s.times > 0 && s.used >= s.times)
                continue;
            // Counted on the stored entry through the reference, while the caller gets a copy that
            // it can read without the lock.
            ++s.used;
            return s;
        }
        return std::nullopt;
    }

    static void setDate(httplib::Response& res, const QByteArray& date)
    {
        res.set_header("Date", date.toStdString());
    }

    void answerScripted(const Script& s, httplib::Response& res)
    {
        pause(s.delayMs);
        res.status = s.status;
        for (const auto& [name, value] : s.headers)
            res.set_header(name.toStdString(), value.toStdString());
        // noDate wins over a fixed date, and a fixed date over the offset. An offset of -60000
        // dates the answer one minute back.
        if (!s.noDate) {
            if (!s.date.isEmpty())
                setDate(res, s.date);
            else
                setDate(res, httpDate(QDateTime::currentMSecsSinceEpoch() + (s.hasDateOffset ? s.dateOffsetMs : 0)));
        }
        const std::string type = s.contentType.isEmpty() ? "text/plain; charset=Shift_JIS" : s.contentType.toStdString();
        if (s.truncateAfterBytes < 0 && s.pauseAfterBytes < 0) {
            res.set_content(s.body.toStdString(), type);
            return;
        }
        // The length promised is the whole body; the provider may stall or stop early.
        const auto body = std::make_shared<std::string>(s.body.toStdString());
        // The server calls the provider after handle() has returned and its script copy is gone,
        // so the provider keeps these numbers by value and shares ownership of the body.
        const qint64 cut = s.truncateAfterBytes;
        const qint64 stallAt = s.pauseAfterBytes;
        const qint64 stallMs = s.pauseMs;
        res.set_content_provider(body->size(), type,
            [this, body, cut, stallAt, stallMs](size_t offset, size_t length, httplib::DataSink& sink) {
                // Called again for the rest until the body is sent or it returns false. With 100
                // bytes, a stall at 40 and a cut at 70, the first call writes 0 to 39 and pauses;
                // the second writes 40 to 69 and ends the connection 30 bytes short.
                size_t end = offset + length;
                if (cut >= 0 && end > static_cast<size_t>(cut))
                    end = static_cast<size_t>(cut);
                if (stallAt >= 0 && offset < static_cast<size_t>(stallAt) && end > static_cast<size_t>(stallAt))
                    end = static_cast<size_t>(stallAt);
                if (end > offset)
                    sink.write(body->data() + offset, end - offset);
                if (stallAt >= 0 && end == static_cast<size_t>(stallAt))
                    pause(stallMs);
                if (cut >= 0 && end >= static_cast<size_t>(cut))
                    return false; // closes the connection mid-body
                // Ends the transfer when the service stops during a stall, so that stop() needn't
                // wait for the remaining bytes.
                return !stoppingNow();
            });
    }

    bool stoppingNow()
    {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // A file below the root, or an empty string when the path leaves it or names none.
    QString resolveFile(const std::string& urlPath) const
    {
        QString path = QString::fromUtf8(QByteArray::fromStdString(urlPath));
        // A folder's text is its "index.kvf" (the shop's catalogue is asked for by folder).
        if (path.endsWith(u'/'))
            path += QStringLiteral("index.kvf");
        // Empty parts are skipped, so "//a" and "/a" name the same file.
        const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
        for (const QString& seg : segments) {
            if (seg == u"." || seg == u".." || seg.contains(u'\\'))
                return {};
        }
        // The extra root comes first, so a file there hides one with the same path below the main
        // root.
        for (const QString& root : {options.extraRoot, options.root}) {
            if (root.isEmpty())
                continue;
            const QString rootPath = QDir(root).canonicalPath();
            // The canonical path has links resolved and is empty for a missing file. The slash in
            // the prefix test matters: without it, root "/srv/www" would also accept
            // "/srv/www2/x".
            const QString candidate = QFileInfo(rootPath + u'/' + segments.join(u'/')).canonicalFilePath();
            if (!candidate.isEmpty() && candidate.startsWith(rootPath + u'/') && QFileInfo(candidate).isFile())
                return candidate;
        }
        return {};
    }

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        const QString path = QString::fromUtf8(QByteArray::fromStdString(req.path));
        // Handled before record() and takeScript(), so control calls never show in the log or use
        // up a script.
        if (path.startsWith(u"/__control/")) {
            control(req, res, path);
            return;
        }
        record(req);
        const QString method = QString::fromStdString(req.method);
        // Scripts come before files, so a script can replace an existing file or answer a path
        // that has none.
        if (auto script = takeScript(method, path)) {
            if (!script->serve) {
                answerScripted(*script, res);
                return;
            }
            pause(script->delayMs);
        }
        setDate(res, httpDate(QDateTime::currentMSecsSinceEpoch()));
        if (req.method == "GET" || req.method == "HEAD") {
            const QString file = resolveFile(req.path);
            if (file.isEmpty()) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly)) {
                res.status = 403;
                return;
            }
            QByteArray bytes = f.readAll();
            if (isServedAsText(file))
                bytes = toServedText(bytes, port, options.rtmpPort, options.mediaPort, options.mediaHttpPort);
            res.status = 200;
            res.set_content(bytes.toStdString(), contentTypeFor(file).toStdString());
            return;
        }
        // Form posts and uploads are accepted anywhere else.
        res.status = 200;
        res.set_content("", "text/plain; charset=Shift_JIS");
    }

    void control(const httplib::Request& req, httplib::Response& res, const QString& path)
    {
        if (path == u"/__control/requests" && req.method == "GET") {
            std::lock_guard lock(mutex);
            res.set_content(QJsonDocument(requests).toJson(QJsonDocument::Compact).toStdString(), "application/json");
            return;
        }
        if (path == u"/__control/reset" && req.method == "POST") {
            // Scripts and log are emptied under one lock, so no other request sees one cleared and
            // the other not.
            std::lock_guard lock(mutex);
            scripts.clear();
            requests = QJsonArray();
            res.set_content("{}", "application/json");
            return;
        }
        if (path == u"/__control/script" && req.method == "POST") {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
            QJsonArray items;
            if (doc.isObject())
                items.append(doc.object());
            else if (doc.isArray())
                items = doc.array();
            // Collected here first and stored only when all are good: one bad entry among three
            // gives a 400 and adds none.
            QList<Script> parsed;
            QString problem = doc.isNull() ? error.errorString() : QString();
            for (const QJsonValue& v : items) {
                if (!problem.isEmpty())
                    break;
                auto s = parseScript(v.toObject(), &problem);
                if (s)
                    parsed.append(*s);
            }
            // Reached for valid JSON without entries, such as "[]". A bare "{}" counts as one
            // script and fails on its missing path instead.
            if (items.isEmpty() && problem.isEmpty())
                problem = QStringLiteral("no script given");
            if (!problem.isEmpty()) {
                res.status = 400;
                res.set_content(problem.toStdString(), "text/plain");
                return;
            }
            std::lock_guard lock(mutex);
            // Added at the end, which makes these the newest and lets them win over earlier
            // scripts for the same path.
            scripts.append(parsed);
            res.set_content("{}", "application/json");
            return;
        }
        res.status = 404;
    }

    // Returns nothing and fills problem only when the path doesn't start with '/'. Other missing
    // or wrongly typed values take their defaults.
    static std::optional<Script> parseScript(const QJsonObject& o, QString* problem)
    {
        Script s;
        s.path = o.value("path").toString();
        if (!s.path.startsWith(u'/')) {
            *problem = QStringLiteral("script without an absolute path");
            return std::nullopt;
        }
        s.method = o.value("method").toString();
        s.status = o.value("status").toInt(200);
        const QString body = o.value("body").toString();
        // Any name other than utf-8 and base64, even an unknown one, means Shift-JIS. Base64
        // allows bodies that are no valid text.
        const QString encoding = o.value("bodyEncoding").toString(QStringLiteral("shift-jis")).toLower();
        if (encoding == u"utf-8")
            s.body = body.toUtf8();
        else if (encoding == u"base64")
            s.body = QByteArray::fromBase64(body.toLatin1());
        else
            s.body = platform::ShiftJis::encode(body);
        s.contentType = o.value("contentType").toString().toUtf8();
        const QJsonObject headers = o.value("headers").toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            s.headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
        s.delayMs = o.value("delayMs").toInteger(0);
        s.date = o.value("date").toString().toUtf8();
        s.hasDateOffset = o.contains("dateOffsetMs");
        s.dateOffsetMs = o.value("dateOffsetMs").toInteger(0);
        s.noDate = o.value("noDate").toBool(false);
        s.truncateAfterBytes = o.value("truncateAfterBytes").toInteger(-1);
        // Overrides truncateAfterBytes and needs the encoded body set above: a body of 101 bytes
        // is cut after 50.
        if (o.value("closeMidBody").toBool(false))
            s.truncateAfterBytes = s.body.size() / 2;
        s.pauseAfterBytes = o.value("pauseAfterBytes").toInteger(-1);
        s.pauseMs = o.value("pauseMs").toInteger(0);
        s.times = o.value("times").toInt(0);
        s.serve = o.value("serve").toBool(false);
        return s;
    }
};

HttpService::HttpService(Options options)
    : m_state(std::make_unique<State>())
{
    m_state->options = std::move(options);
}

// The thread must be joined before the state goes: destroying a joinable std::thread ends the
// program, and the handlers refer to the state.
HttpService::~HttpService()
{
    stop();
}

bool HttpService::start()
{
    State& st = *m_state;
    auto handler = [&st](const httplib::Request& req, httplib::Response& res) { st.handle(req, res); };
    st.server.Get(".*", handler);
    st.server.Post(".*", handler);
    st.server.Put(".*", handler);
    st.server.Delete(".*", handler);
    st.server.set_keep_alive_timeout(1);
    // Replies go out gzipped at most: brotli at its highest quality, which the library
    // takes whenever the client offers it, costs seconds on a two-hour lecture log.
    st.server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        auto& headers = const_cast<httplib::Request&>(req).headers;
        const auto offered = headers.find("Accept-Encoding");
        if (offered != headers.end() && offered->second.find("br") != std::string::npos) {
            const bool gzip = offered->second.find("gzip") != std::string::npos;
            headers.erase(offered);
            if (gzip)
                headers.emplace("Accept-Encoding", "gzip");
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    if (st.options.port == 0) {
        st.port = st.server.bind_to_any_port("127.0.0.1");
    } else {
        st.port = st.server.bind_to_port("127.0.0.1", st.options.port) ? st.options.port : -1;
    }
    if (st.port <= 0)
        return false;
    st.thread = std::thread([&st] { st.server.listen_after_bind(); });
    return true;
}

void HttpService::stop()
{
    State& st = *m_state;
    {
        // Set under the mutex, or a pause that has just tested the flag but isn't asleep yet would
        // miss the wake-up and sleep its full time.
        std::lock_guard lock(st.mutex);
        st.stopping = true;
    }
    st.wake.notify_all();
    // Not joinable when the service never started or has already stopped, so a second call, such
    // as the destructor's, does nothing here. The sleepers are woken before the join, which would
    // otherwise wait out their delays.
    if (st.thread.joinable()) {
        st.server.stop();
        st.thread.join();
    }
}

// 0 before start() and -1 after a failed bind to a fixed port.
int HttpService::port() const
{
    return m_state->port;
}
