#include "platform/net/HttpClient.h"

#include "platform/text/PercentEncoding.h"
#include "platform/time/Guard.h"
#include "platform/time/Scheduler.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform {

namespace {
qint64 g_timeoutMs = HttpClient::DefaultTimeoutMs;

QNetworkAccessManager& manager()
{
    static QNetworkAccessManager* const instance = new QNetworkAccessManager();
    return *instance;
}

QNetworkRequest makeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    // The platform scheduler owns time-outs; Qt's own would bypass injected time.
    request.setTransferTimeout(0);
    return request;
}

// Errors below 200 are the transport's (connection, socket, proxy); the others only
// name the HTTP status, which the caller sees in the head.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && static_cast<int>(error) < 200;
}
} // namespace

QByteArray HttpHead::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QList<QByteArray> HttpHead::headerValues(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            values.append(h.second);
    }
    return values;
}

HttpRequest::HttpRequest(QNetworkReply* reply, HttpCallbacks callbacks, QHttpMultiPart* multipart)
    : m_url(reply->url())
    , m_reply(reply)
    , m_multipart(multipart)
    , m_callbacks(std::move(callbacks))
{
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { onMetaData(); });
    connect(reply, &QNetworkReply::readyRead, this, [this] { onProgress(); });
    connect(reply, &QNetworkReply::uploadProgress, this, [this] { armTimeout(); });
    connect(reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    armTimeout();
}

HttpRequest::~HttpRequest()
{
    end();
}

void HttpRequest::cancel()
{
    end();
}

void HttpRequest::keepUntilDone(std::unique_ptr<HttpRequest> request)
{
    if (!request)
        return;
    HttpRequest* raw = request.release();
    if (!raw->isActive()) {
        raw->deleteLater();
        return;
    }
    raw->m_selfOwned = true;
}

void HttpRequest::end()
{
    if (m_timer) {
        Time::scheduler().cancel(m_timer);
        m_timer = 0;
    }
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        // Aborting from inside one of the reply's own signals upsets its state machine;
        // it is stopped once control is back in the event loop. Nothing reaches us after.
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                if (reply->isRunning())
                    reply->abort();
                reply->deleteLater();
            },
            Qt::QueuedConnection);
    }
    if (m_multipart) {
        m_multipart->deleteLater();
        m_multipart = nullptr;
    }
    m_callbacks = {};
    if (m_selfOwned) {
        m_selfOwned = false;
        deleteLater();
    }
}

void HttpRequest::armTimeout()
{
    if (!m_reply)
        return;
    if (m_timer)
        Time::scheduler().cancel(m_timer);
    m_timer = Time::scheduler().startOnce(HttpClient::timeoutMs(), [this] { onTimeout(); }, this);
}

bool HttpRequest::deliverHead()
{
    if (m_headDelivered || !m_reply)
        return true;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return true;
    m_headDelivered = true;
    HttpHead head;
    head.status = status.toInt();
    head.headers = m_reply->rawHeaderPairs();
    auto callback = m_callbacks.head;
    if (!callback)
        return true;
    QPointer<HttpRequest> alive(this);
    bool threw = false;
    guarded([&] {
        try {
            callback(head);
        } catch (...) {
            threw = true;
            throw;
        }
    });
    if (!alive)
        return false;
    if (threw)
        end();
    return m_reply != nullptr;
}

void HttpRequest::onMetaData()
{
    if (!m_reply)
        return;
    // Under automatic redirects a 3xx head is not the reply the caller waits for.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400 && m_reply->hasRawHeader("Location"))
        return;
    armTimeout();
    deliverHead();
}

void HttpRequest::onProgress()
{
    if (!m_reply)
        return;
    armTimeout();
    deliverHead();
}

void HttpRequest::onFinished()
{
    if (!m_reply)
        return;
    const QNetworkReply::NetworkError error = m_reply->error();
    const bool hasStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (!hasStatus || isTransportError(error)) {
        HttpFailure failure;
        failure.code = static_cast<int>(error == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : error);
        failure.message = m_reply->errorString();
        fail(failure);
        return;
    }
    if (!deliverHead())
        return;
    const QByteArray body = m_reply->readAll();
    auto callback = m_callbacks.body;
    QPointer<HttpRequest> alive(this);
    // Ended before the callback runs: the caller may start a new request or drop this one
    // from inside it.
    if (m_timer) {
        Time::scheduler().cancel(m_timer);
        m_timer = 0;
    }
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    if (callback)
        guarded([&] { callback(body); });
    if (alive)
        end();
}

void HttpRequest::onTimeout()
{
    m_timer = 0;
    if (!m_reply)
        return;
    HttpFailure failure;
    failure.code = static_cast<int>(QNetworkReply::TimeoutError);
    failure.message = QStringLiteral("no reply within %1 ms").arg(HttpClient::timeoutMs());
    failure.timedOut = true;
    fail(failure);
}

void HttpRequest::fail(const HttpFailure& failure)
{
    auto callback = m_callbacks.failure;
    QPointer<HttpRequest> alive(this);
    // The transfer is stopped before the caller hears of it, so nothing more arrives.
    const bool selfOwned = m_selfOwned;
    m_selfOwned = false;
    end();
    if (callback)
        guarded([&] { callback(failure); });
    if (alive && selfOwned)
        deleteLater();
}

std::unique_ptr<HttpRequest> HttpClient::get(const QUrl& url, HttpCallbacks callbacks)
{
    QNetworkReply* reply = manager().get(makeRequest(url));
    return std::unique_ptr<HttpRequest>(new HttpRequest(reply, std::move(callbacks), nullptr));
}

std::unique_ptr<HttpRequest> HttpClient::postForm(const QUrl& url, const HttpFields& fields,
                                                  HttpCallbacks callbacks)
{
    QNetworkRequest request = makeRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    QNetworkReply* reply = manager().post(request, PercentEncoding::encodeForm(fields));
    return std::unique_ptr<HttpRequest>(new HttpRequest(reply, std::move(callbacks), nullptr));
}

std::unique_ptr<HttpRequest> HttpClient::postMultipart(const QUrl& url, const HttpFields& fields,
                                                       const QList<HttpFilePart>& files,
                                                       HttpCallbacks callbacks)
{
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // Quotes and line ends in names would break the part header; they are not allowed
    // in a disposition's quoted string.
    const auto quoted = [](const QString& s) {
        QByteArray utf8 = s.toUtf8();
        utf8.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
        return utf8;
    };
    for (const auto& field : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArray("form-data; name=\"") + quoted(field.first) + '"');
        part.setBody(field.second.toUtf8());
        multipart->append(part);
    }
    for (const auto& file : files) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArray("form-data; name=\"") + quoted(file.fieldName) + "\"; filename=\""
                           + quoted(file.fileName) + '"');
        part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
        part.setBody(file.data);
        multipart->append(part);
    }
    QNetworkReply* reply = manager().post(makeRequest(url), multipart);
    return std::unique_ptr<HttpRequest>(new HttpRequest(reply, std::move(callbacks), multipart));
}

void HttpClient::setTimeoutMs(qint64 ms)
{
    g_timeoutMs = ms > 0 ? ms : DefaultTimeoutMs;
}

qint64 HttpClient::timeoutMs()
{
    return g_timeoutMs;
}

} // namespace platform
