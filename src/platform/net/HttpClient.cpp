#include "platform/net/HttpClient.h"

#include "platform/text/PercentEncoding.h"
#include "platform/time/Guard.h"
#include "platform/time/Scheduler.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <utility>

namespace platform {

namespace {
qint64 g_timeoutMs = HttpClient::DefaultTimeoutMs;
constexpr qint64 ReadBufferBytes = 1024 * 1024;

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
    // The body cap bounds the decoded body as it arrives; Qt's own check of compressed
    // bodies would end a well-compressed one below the cap, so it is left off.
    request.setDecompressedSafetyCheckThreshold(-1);
    return request;
}

// Content and server errors (2xx and 4xx codes, and "invalid operation" for 400 and 418)
// only name an HTTP status of 400 or more, which the caller sees in the head. Any other
// error, also one of those beside a good status (a body that could not be decoded), is
// the transport's.
bool isTransportError(QNetworkReply::NetworkError error, int status)
{
    if (error == QNetworkReply::NoError)
        return false;
    const int code = static_cast<int>(error);
    const bool namesStatus = (code >= 200 && code < 300) || (code >= 400 && code < 500)
        || error == QNetworkReply::ProtocolInvalidOperationError;
    return !(namesStatus && status >= 400);
}
} // namespace

HttpLimits HttpLimits::text() { return {}; }
HttpLimits HttpLimits::picture() { return {30'000, 64 * 1024 * 1024}; }
HttpLimits HttpLimits::download() { return {60 * 60'000, qint64(8) * 1024 * 1024 * 1024}; }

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

HttpRequest::HttpRequest(QNetworkReply* reply, HttpCallbacks callbacks, QHttpMultiPart* multipart,
                         const HttpLimits& limits)
    : m_url(reply->url())
    , m_reply(reply)
    , m_multipart(multipart)
    , m_callbacks(std::move(callbacks))
    , m_limits(limits)
{
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { onMetaData(); });
    // Qt stops reading from the connection while that much waits unread, so a body is
    // never decoded far ahead of the cap's check.
    reply->setReadBufferSize(ReadBufferBytes);
    connect(reply, &QNetworkReply::readyRead, this, [this] { onProgress(); });
    connect(reply, &QNetworkReply::uploadProgress, this, [this] { armTimeout(); });
    connect(reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    armTimeout();
    armDeadline(m_limits.deadlineMs);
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
    if (m_deadlineTimer) {
        Time::scheduler().cancel(m_deadlineTimer);
        m_deadlineTimer = 0;
    }
    m_body = QByteArray();
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        // Deleting the reply stops its transfer. It is not aborted: an error that its
        // transport thread already posted would then arrive as a second error report.
        // Nor is it deleted here, inside what may be one of its own signals: once control
        // is back in the event loop, and nothing reaches us after.
        // The body it sends goes after it.
        QHttpMultiPart* multipart = std::exchange(m_multipart, nullptr);
        QMetaObject::invokeMethod(
            reply,
            [reply, multipart] {
                delete reply;
                delete multipart;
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

void HttpRequest::armDeadline(qint64 inMs)
{
    if (!m_reply)
        return;
    m_deadlineTimer = Time::scheduler().startOnce(std::max<qint64>(inMs, 0), [this] { onDeadline(); }, this);
}

void HttpRequest::onDeadline()
{
    m_deadlineTimer = 0;
    if (!m_reply)
        return;
    HttpFailure failure;
    failure.code = static_cast<int>(QNetworkReply::TimeoutError);
    failure.message = QStringLiteral("not done within %1 ms").arg(m_limits.deadlineMs);
    failure.timedOut = true;
    fail(failure);
}

bool HttpRequest::takeBody()
{
    if (!m_reply)
        return false;
    // Read out as it arrives, so that the cap bounds what is held.
    const qint64 room = m_limits.maxBodyBytes - m_received;
    const qint64 available = m_reply->bytesAvailable();
    QByteArray piece;
    if (available > 0)
        piece = m_reply->read(std::min(available, room + 1));
    m_received += piece.size();
    if (m_received > m_limits.maxBodyBytes) {
        failTooLarge();
        return false;
    }
    if (piece.isEmpty())
        return true;
    if (!m_callbacks.chunk)
        m_body.append(piece);
    // The caller may end or drop the request from inside either callback.
    QPointer<HttpRequest> alive(this);
    if (auto chunk = m_callbacks.chunk)
        guarded([&] { chunk(piece); });
    if (!alive || !m_reply)
        return false;
    if (auto progress = m_callbacks.progress) {
        bool announced = false;
        const qint64 total = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        const qint64 received = m_received;
        guarded([&] { progress(received, announced ? total : -1); });
        if (!alive)
            return false;
    }
    return m_reply != nullptr;
}

void HttpRequest::failTooLarge()
{
    HttpFailure failure;
    failure.code = static_cast<int>(QNetworkReply::UnknownNetworkError);
    failure.message = QStringLiteral("reply body over %1 bytes").arg(m_limits.maxBodyBytes);
    failure.tooLarge = true;
    fail(failure);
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
    // An announced body over the cap is refused before anyone hears of the reply.
    bool announced = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    if (announced && length > m_limits.maxBodyBytes) {
        failTooLarge();
        return;
    }
    deliverHead();
}

void HttpRequest::onProgress()
{
    if (!m_reply)
        return;
    armTimeout();
    if (deliverHead())
        takeBody();
}

void HttpRequest::onFinished()
{
    if (!m_reply)
        return;
    const QNetworkReply::NetworkError error = m_reply->error();
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportError(error, status.toInt())) {
        HttpFailure failure;
        failure.code = static_cast<int>(error == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : error);
        failure.message = m_reply->errorString();
        fail(failure);
        return;
    }
    if (!deliverHead() || !takeBody())
        return;
    const QByteArray body = std::exchange(m_body, QByteArray());
    auto callback = m_callbacks.body;
    QPointer<HttpRequest> alive(this);
    // Ended before the callback runs: the caller may start a new request or drop this one
    // from inside it.
    if (m_timer) {
        Time::scheduler().cancel(m_timer);
        m_timer = 0;
    }
    if (m_deadlineTimer) {
        Time::scheduler().cancel(m_deadlineTimer);
        m_deadlineTimer = 0;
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

std::unique_ptr<HttpRequest> HttpClient::get(const QUrl& url, HttpCallbacks callbacks, const HttpLimits& limits)
{
    QNetworkReply* reply = manager().get(makeRequest(url));
    return std::unique_ptr<HttpRequest>(new HttpRequest(reply, std::move(callbacks), nullptr, limits));
}

std::unique_ptr<HttpRequest> HttpClient::postForm(const QUrl& url, const HttpFields& fields,
                                                  HttpCallbacks callbacks)
{
    QNetworkRequest request = makeRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    QNetworkReply* reply = manager().post(request, PercentEncoding::encodeForm(fields));
    return std::unique_ptr<HttpRequest>(new HttpRequest(reply, std::move(callbacks), nullptr, HttpLimits::text()));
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
    return std::unique_ptr<HttpRequest>(
        new HttpRequest(reply, std::move(callbacks), multipart, HttpLimits::text()));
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
