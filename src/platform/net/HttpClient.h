#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkReply;
class QHttpMultiPart;

namespace platform {

// Status line and headers of a reply, handed over before its body.
struct HttpHead {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;

    // The first header of that name (any case), or a null array.
    QByteArray header(const QByteArray& name) const;
    // Every header of that name, in reply order.
    QList<QByteArray> headerValues(const QByteArray& name) const;
};

// A request that got no complete reply: connection refused, reset, cut mid-body, nothing
// heard for the inactivity timeout, not done by its deadline (timedOut), or a body over
// its cap (tooLarge). code is the transport's error number (QNetworkReply::NetworkError:
// 4 for a timeout, 99 for a body over its cap, 301 for a URL without a known scheme).
struct HttpFailure {
    int code = 0;
    QString message;
    bool timedOut = false;
    bool tooLarge = false;
};

// What one request may take in all, by the kind of thing it fetches. A server that sends
// its reply a few bytes at a time still meets the deadline, and no body grows without end.
struct HttpLimits {
    // From the start of the request to its whole body, however the bytes come.
    qint64 deadlineMs = 30'000;
    // A larger body (announced or received) ends the request as a transport failure.
    qint64 maxBodyBytes = 16 * 1024 * 1024;

    // Texts, and the replies of posts: 30 s in all, 16 MiB.
    static HttpLimits text();
    // Pictures: 30 s in all, 64 MiB.
    static HttpLimits picture();
    // Files stored as they arrive (lesson videos, not kept in memory): an hour in all,
    // 8 GiB; a reply that stops sending still ends at the inactivity timeout.
    static HttpLimits download();
};

// Each callback runs inside platform::guarded on the UI thread. A request calls head at
// most once and then either body (the whole raw body, also for error statuses) or
// failure; failure may also come without a head. A callback that throws ends the request.
//
// progress (if set) runs after each piece of the body with the bytes received so far and
// the length the reply announced (-1 when it announced none). With chunk set, each piece
// goes there as it arrives and is not kept: body then gets an empty array at the end.
struct HttpCallbacks {
    std::function<void(const HttpHead&)> head;
    std::function<void(const QByteArray&)> body;
    std::function<void(const HttpFailure&)> failure;
    std::function<void(qint64 received, qint64 total)> progress;
    std::function<void(const QByteArray&)> chunk;
};

struct HttpFilePart {
    QString fieldName;
    QString fileName;
    QByteArray contentType = "application/octet-stream";
    QByteArray data;
};

using HttpFields = QList<QPair<QString, QString>>;

// One request in flight. The caller owns it: destroying it, or cancel(), ends the
// transfer and no callback runs after that.
class HttpRequest : public QObject
{
    Q_OBJECT
public:
    ~HttpRequest() override;

    void cancel();
    // True from the start until a callback has ended it or it was cancelled.
    bool isActive() const { return m_reply != nullptr; }
    QUrl url() const { return m_url; }
    // Body bytes received so far (a progress figure).
    qint64 bodyBytes() const { return m_received; }

    // For fire-and-forget requests: the request deletes itself once it has ended.
    static void keepUntilDone(std::unique_ptr<HttpRequest> request);

private:
    friend class HttpClient;
    HttpRequest(QNetworkReply* reply, HttpCallbacks callbacks, QHttpMultiPart* multipart,
                const HttpLimits& limits);

    void onMetaData();
    void onProgress();
    void onFinished();
    void onTimeout();
    void onDeadline();
    void armDeadline(qint64 inMs);
    // Takes what has arrived into the body; false (and failed) once it is over the cap.
    bool takeBody();
    void failTooLarge();
    bool deliverHead();
    void end();
    void armTimeout();
    void fail(const HttpFailure& failure);

    QUrl m_url;
    QNetworkReply* m_reply = nullptr;
    QHttpMultiPart* m_multipart = nullptr;
    HttpCallbacks m_callbacks;
    bool m_headDelivered = false;
    bool m_selfOwned = false;
    quint64 m_timer = 0;
    quint64 m_deadlineTimer = 0;
    HttpLimits m_limits;
    QByteArray m_body;
    qint64 m_received = 0;
};

// HTTP on the UI thread over one shared QNetworkAccessManager. Every request has an
// inactivity timeout (default 30 s) and the deadline and body cap of its limits (posts:
// those of a text); each ends it as a transport failure. Time is the platform scheduler's.
class HttpClient
{
public:
    static constexpr qint64 DefaultTimeoutMs = 30'000;

    static std::unique_ptr<HttpRequest> get(const QUrl& url, HttpCallbacks callbacks,
                                            const HttpLimits& limits = HttpLimits::text());
    // application/x-www-form-urlencoded, names and values as UTF-8.
    static std::unique_ptr<HttpRequest> postForm(const QUrl& url, const HttpFields& fields,
                                                 HttpCallbacks callbacks);
    // multipart/form-data: the fields first, then the files.
    static std::unique_ptr<HttpRequest> postMultipart(const QUrl& url, const HttpFields& fields,
                                                      const QList<HttpFilePart>& files,
                                                      HttpCallbacks callbacks);

    static void setTimeoutMs(qint64 ms);
    static qint64 timeoutMs();
};

} // namespace platform
