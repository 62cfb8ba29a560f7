#include "support/DevServer.h"

#include "platform/net/HttpClient.h"
#include "platform/time/Guard.h"
#include "platform/time/ManualClock.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <stdexcept>

using namespace platform;

namespace {
// What one request reported, in order.
struct Trace {
    QStringList events;
    HttpHead head;
    QByteArray body;
    HttpFailure failure;

    HttpCallbacks callbacks()
    {
        return {[this](const HttpHead& h) { events << QStringLiteral("head"); head = h; },
                [this](const QByteArray& b) { events << QStringLiteral("body"); body = b; },
                [this](const HttpFailure& f) { events << QStringLiteral("failure"); failure = f; }};
    }
    bool ended() const { return events.contains(u"body"_qs) || events.contains(u"failure"_qs); }
};

// A server in the test itself, so that the test decides when each byte of a reply goes
// out: it takes one connection and writes what it is told.
class ScriptedPeer : public QObject
{
public:
    ScriptedPeer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            connect(m_socket, &QTcpSocket::readyRead, this, [this] { m_request += m_socket->readAll(); });
        });
    }
    QUrl url(const QString& path = u"x"_qs) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()) + path);
    }
    bool requested() const { return m_request.contains("\r\n\r\n"); }
    void send(const QByteArray& bytes)
    {
        if (m_socket)
            m_socket->write(bytes);
    }
    void close()
    {
        if (m_socket)
            m_socket->disconnectFromHost();
    }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_request;
};

QByteArray okHead(qint64 contentLength)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    if (contentLength >= 0)
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    else
        head += "Connection: close\r\n";
    return head + "\r\n";
}

int freeClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}
} // namespace

class tst_HttpClient : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Every request stops its reply once: a second error report is a fault.
        QTest::failOnWarning(QRegularExpression(u"must only be called once"_qs));
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        HttpClient::setTimeoutMs(HttpClient::DefaultTimeoutMs);
    }
    void cleanup()
    {
        m_server.reset();
        setUncaughtHandler({});
    }

    void getDeliversHeadBeforeRawBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("200") << 200;
        QTest::newRow("400 still has its body") << 400;
        QTest::newRow("404 still has its body") << 404;
        QTest::newRow("418 still has its body") << 418;
        QTest::newRow("500 still has its body") << 500;
        QTest::newRow("204") << 204;
    }
    void getDeliversHeadBeforeRawBody()
    {
        QFETCH(int, status);
        QByteArray raw;
        for (int i = 0; i < 256; ++i)
            raw.append(char(i));
        if (status == 204)
            raw.clear();
        QVERIFY(m_server->script(QJsonObject{{"path", "/raw"}, {"status", status},
                                             {"body", QString::fromLatin1(raw.toBase64())},
                                             {"bodyEncoding", "base64"},
                                             {"headers", QJsonObject{{"X-Lesson", "abc"}}}}));
        Trace t;
        auto request = HttpClient::get(QUrl(m_server->url("raw?x=1")), t.callbacks());
        QTRY_VERIFY_WITH_TIMEOUT(t.ended(), 10'000);
        QCOMPARE(t.events, QStringList({"head", "body"}));
        QCOMPARE(t.head.status, status);
        QCOMPARE(t.head.header("x-lesson"), QByteArray("abc"));
        QVERIFY(!t.head.header("Date").isEmpty());
        QCOMPARE(t.body, raw);
        QVERIFY(!request->isActive());
        QCOMPARE(m_server->requestsTo("/raw").first().toObject().value("query").toString(), u"x=1"_qs);
    }

    void formPostSendsUtf8Urlencoded()
    {
        Trace t;
        const HttpFields fields{{"loginid", QStringLiteral("山田 太郎")}, {"password", "a&b=c+d"}, {"empty", ""}};
        auto request = HttpClient::postForm(QUrl(m_server->url("login")), fields, t.callbacks());
        QTRY_VERIFY_WITH_TIMEOUT(t.ended(), 10'000);
        QCOMPARE(t.events, QStringList({"head", "body"}));
        QCOMPARE(t.head.status, 200);
        const QJsonObject got = m_server->requestsTo("/login").first().toObject();
        QCOMPARE(got.value("method").toString(), u"POST"_qs);
        QVERIFY(got.value("headers").toObject().value("content-type").toString().startsWith(
            u"application/x-www-form-urlencoded"_qs));
        const QJsonObject form = got.value("form").toObject();
        QCOMPARE(form.value("loginid").toString(), QStringLiteral("山田 太郎"));
        QCOMPARE(form.value("password").toString(), u"a&b=c+d"_qs);
        QVERIFY(form.contains("empty"));
        QCOMPARE(form.size(), 3);
        QVERIFY(got.value("body").toString().contains(u"%E5%B1%B1"_qs));
    }

    void multipartCarriesFieldsAndFiles()
    {
        QByteArray zip("PK\x03\x04\x00\xff binary", 14);
        Trace t;
        auto request = HttpClient::postMultipart(QUrl(m_server->url("upload")), {{"connectkey", "k\"1"}},
                                                 {{"mplqfiles", "20260101120000.zip", "application/zip", zip}},
                                                 t.callbacks());
        QTRY_VERIFY_WITH_TIMEOUT(t.ended(), 10'000);
        QCOMPARE(t.head.status, 200);
        const QJsonObject got = m_server->requestsTo("/upload").first().toObject();
        QCOMPARE(got.value("form").toObject().value("connectkey").toString(), u"k\"1"_qs);
        const QJsonArray files = got.value("files").toArray();
        QCOMPARE(files.size(), 1);
        const QJsonObject file = files.first().toObject();
        QCOMPARE(file.value("name").toString(), u"mplqfiles"_qs);
        QCOMPARE(file.value("filename").toString(), u"20260101120000.zip"_qs);
        QCOMPARE(QByteArray::fromBase64(file.value("contentBase64").toString().toLatin1()), zip);
    }

    void endedRequestNeverCallsBack_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("cancel") << false;
        QTest::newRow("destroy the handle") << true;
    }
    void endedRequestNeverCallsBack()
    {
        QFETCH(bool, destroy);
        QVERIFY(m_server->script(QJsonObject{{"path", "/slow"}, {"delayMs", 300}, {"body", "x"}}));
        Trace dropped;
        auto first = HttpClient::get(QUrl(m_server->url("slow")), dropped.callbacks());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestsTo("/slow").size(), 1, 10'000);
        if (destroy)
            first.reset();
        else
            first->cancel();
        // A second request sent later with the same delay ends after the first would have.
        Trace witness;
        auto second = HttpClient::get(QUrl(m_server->url("slow")), witness.callbacks());
        QTRY_VERIFY_WITH_TIMEOUT(witness.ended(), 10'000);
        QCOMPARE(witness.events, QStringList({"head", "body"}));
        QVERIFY2(dropped.events.isEmpty(), qPrintable(dropped.events.join(',')));
        if (first)
            QVERIFY(!first->isActive());
    }

    void cancelBetweenHeadAndBody_data()
    {
        QTest::addColumn<bool>("cancelInHead");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("left alone") << false << QStringList({"head", "body"});
        QTest::newRow("cancelled at the head") << true << QStringList({"head"});
    }
    void cancelBetweenHeadAndBody()
    {
        QFETCH(bool, cancelInHead);
        QFETCH(QStringList, events);
        QVERIFY(m_server->script(QJsonObject{{"path", "/stall"}, {"body", QString(2000, u'a')},
                                             {"pauseAfterBytes", 100}, {"pauseMs", 300}}));
        Trace t;
        std::unique_ptr<HttpRequest> request;
        HttpCallbacks cb = t.callbacks();
        auto head = cb.head;
        cb.head = [&, head](const HttpHead& h) {
            head(h);
            if (cancelInHead)
                request->cancel();
        };
        request = HttpClient::get(QUrl(m_server->url("stall")), cb);
        Trace witness;
        QTRY_VERIFY_WITH_TIMEOUT(!t.events.isEmpty(), 10'000);
        auto second = HttpClient::get(QUrl(m_server->url("stall")), witness.callbacks());
        QTRY_VERIFY_WITH_TIMEOUT(witness.ended(), 10'000);
        QTRY_COMPARE_WITH_TIMEOUT(t.events, events, 10'000);
        if (t.events.contains(u"body"_qs))
            QCOMPARE(t.body.size(), 2000);
    }

    void timeoutEndsAsTransportFailure_data()
    {
        QTest::addColumn<qint64>("timeoutMs");
        QTest::newRow("every request without a setting: 30 s") << qint64(0);
        QTest::newRow("set to 2 s") << qint64(2'000);
    }
    void timeoutEndsAsTransportFailure()
    {
        QFETCH(qint64, timeoutMs);
        ManualClock clock;
        if (timeoutMs > 0)
            HttpClient::setTimeoutMs(timeoutMs);
        const qint64 expectedMs = timeoutMs > 0 ? timeoutMs : 30'000;
        QVERIFY(m_server->script(QJsonObject{{"path", "/never"}, {"delayMs", 40'000}}));
        Trace t;
        auto request = HttpClient::get(QUrl(m_server->url("never")), t.callbacks());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestsTo("/never").size(), 1, 10'000);
        clock.advance(expectedMs - 1);
        QVERIFY(t.events.isEmpty());
        clock.advance(1);
        QCOMPARE(t.events, QStringList({"failure"}));
        QVERIFY(t.failure.timedOut);
        QCOMPARE(t.failure.code, int(QNetworkReply::TimeoutError));
        QVERIFY(!request->isActive());
        QCOMPARE(clock.pendingCount(), 0);
    }

    // A reply that keeps coming a byte a second ends at the overall deadline, 30 s after
    // the request whatever its kind, however often a byte arrives.
    void overallDeadlineEndsATrickle_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "text";
        QTest::newRow("post") << "post";
        QTest::newRow("picture") << "picture";
    }
    void overallDeadlineEndsATrickle()
    {
        QFETCH(QString, kind);
        ManualClock clock;
        const qint64 start = clock.nowMs();
        ScriptedPeer peer;
        Trace t;
        qint64 endedAt = -1;
        HttpCallbacks cb = t.callbacks();
        cb.failure = [&](const HttpFailure& f) {
            endedAt = clock.nowMs() - start;
            t.events << QStringLiteral("failure");
            t.failure = f;
        };
        std::unique_ptr<HttpRequest> request;
        if (kind == u"post")
            request = HttpClient::postForm(peer.url(), {{"a", "b"}}, cb);
        else
            request = HttpClient::get(peer.url(), cb, kind == u"picture" ? HttpLimits::picture() : HttpLimits::text());
        QTRY_VERIFY_WITH_TIMEOUT(peer.requested(), 10'000);
        peer.send(okHead(10'000'000));
        qint64 sent = 0;
        while (t.events.count(u"failure"_qs) == 0 && clock.nowMs() - start <= 60'000) {
            peer.send("a");
            ++sent;
            QTRY_COMPARE_WITH_TIMEOUT(request->bodyBytes(), sent, 10'000);
            clock.advance(1'000);
        }
        QCOMPARE(t.events, QStringList({"head", "failure"}));
        QCOMPARE(endedAt, qint64(30'000));
        QCOMPARE(sent, qint64(30));
        QVERIFY(t.failure.timedOut);
        QCOMPARE(t.failure.code, int(QNetworkReply::TimeoutError));
        QVERIFY(!request->isActive());
        QCOMPARE(clock.pendingCount(), 0);
    }

    // The body is held up to a cap by kind (texts and posts 16 MiB, pictures 64 MiB); one
    // byte more ends the request as a transport failure, announced or not.
    void bodyOverItsCapIsATransportFailure_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("announced"); // Content-Length given
        QTest::addColumn<bool>("compressed"); // sent deflated; the cap is on the decoded body
        QTest::addColumn<bool>("delivered");
        const qint64 MiB = 1024 * 1024;
        QTest::newRow("text at its cap") << "text" << 16 * MiB << true << false << true;
        QTest::newRow("text over its cap, announced") << "text" << 16 * MiB + 1 << true << false << false;
        QTest::newRow("text over its cap, not announced") << "text" << 16 * MiB + 1 << false << false << false;
        QTest::newRow("compressed text at its cap") << "text" << 16 * MiB << true << true << true;
        QTest::newRow("compressed text over its cap") << "text" << 16 * MiB + 1 << true << true << false;
        QTest::newRow("post reply over the cap") << "post" << 16 * MiB + 1 << false << false << false;
        QTest::newRow("picture above the text cap") << "picture" << 16 * MiB + 1 << false << false << true;
        QTest::newRow("picture over its cap, announced") << "picture" << 64 * MiB + 1 << true << false << false;
        QTest::newRow("picture over its cap, not announced") << "picture" << 64 * MiB + 1 << false << false << false;
    }
    void bodyOverItsCapIsATransportFailure()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, size);
        QFETCH(bool, announced);
        QFETCH(bool, compressed);
        QFETCH(bool, delivered);
        ScriptedPeer peer;
        Trace t;
        std::unique_ptr<HttpRequest> request;
        if (kind == u"post")
            request = HttpClient::postForm(peer.url(), {{"a", "b"}}, t.callbacks());
        else
            request = HttpClient::get(peer.url(), t.callbacks(),
                                      kind == u"picture" ? HttpLimits::picture() : HttpLimits::text());
        QTRY_VERIFY_WITH_TIMEOUT(peer.requested(), 10'000);
        if (compressed) {
            // A zlib stream: qCompress less its length prefix.
            const QByteArray deflated = qCompress(QByteArray(size, 'a'), 9).mid(4);
            QByteArray head = okHead(deflated.size());
            head.insert(head.size() - 2, "Content-Encoding: deflate\r\n");
            peer.send(head + deflated);
        } else {
            peer.send(okHead(announced ? size : -1));
            const QByteArray block(1024 * 1024, 'a');
            for (qint64 left = size; left > 0; left -= block.size())
                peer.send(left >= block.size() ? block : block.left(left));
        }
        if (!announced)
            peer.close();
        QTRY_VERIFY_WITH_TIMEOUT(t.ended(), 30'000);
        if (delivered) {
            QCOMPARE(t.events, QStringList({"head", "body"}));
            QCOMPARE(t.body.size(), size);
            QCOMPARE(t.body.count('a'), size);
            return;
        }
        QVERIFY2(!t.events.contains(u"body"_qs), qPrintable(t.events.join(',')));
        QCOMPARE(t.events.last(), u"failure"_qs);
        QVERIFY(t.failure.tooLarge);
        QVERIFY(!t.failure.timedOut);
        QVERIFY(t.failure.code > 0 && t.failure.code < 200);
        QVERIFY(!request->isActive());
    }

    // A body taken piece by piece: every byte reaches the chunk callback in order and none
    // is kept for the body callback; progress counts up to the length announced (-1 when
    // none is). Pieces not kept are no reason to stop below the download cap.
    void streamedBodyArrivesInPiecesWithItsProgress_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("length announced") << true;
        QTest::newRow("no length") << false;
    }
    void streamedBodyArrivesInPiecesWithItsProgress()
    {
        QFETCH(bool, announced);
        const qint64 size = 17 * 1024 * 1024; // above the text cap
        ScriptedPeer peer;
        Trace t;
        QByteArray pieces;
        QList<std::pair<qint64, qint64>> progress;
        HttpCallbacks callbacks = t.callbacks();
        callbacks.chunk = [&pieces](const QByteArray& piece) { pieces += piece; };
        callbacks.progress = [&progress](qint64 received, qint64 total) { progress.append({received, total}); };
        auto request = HttpClient::get(peer.url(), std::move(callbacks), HttpLimits::download());
        QTRY_VERIFY_WITH_TIMEOUT(peer.requested(), 10'000);
        peer.send(okHead(announced ? size : -1));
        QByteArray sent;
        for (int i = 0; sent.size() < size; ++i) {
            const QByteArray block(1024 * 1024, char('a' + i % 26));
            sent += block;
            peer.send(block);
        }
        if (!announced)
            peer.close();
        QTRY_VERIFY_WITH_TIMEOUT(t.ended(), 30'000);
        QCOMPARE(t.events, QStringList({"head", "body"}));
        QVERIFY(t.body.isEmpty());
        QCOMPARE(pieces.size(), sent.size());
        QVERIFY(pieces == sent);
        QVERIFY(progress.size() > 1);
        QCOMPARE(progress.last(), std::make_pair(size, announced ? size : qint64(-1)));
        for (qsizetype i = 1; i < progress.size(); ++i)
            QVERIFY(progress.at(i).first > progress.at(i - 1).first);
        QCOMPARE(request->bodyBytes(), size);
    }

    void transportFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("connection refused") << "refused" << QStringList({"failure"});
        QTest::newRow("closed mid-body") << "cut" << QStringList({"head", "failure"});
    }
    void transportFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, events);
        QUrl url;
        if (kind == u"refused") {
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(freeClosedPort()));
        } else {
            QVERIFY(m_server->script(QJsonObject{{"path", "/cut"}, {"body", QString(4000, u'b')}, {"closeMidBody", true}}));
            url = QUrl(m_server->url("cut"));
        }
        Trace t;
        auto request = HttpClient::get(url, t.callbacks());
        QTRY_VERIFY_WITH_TIMEOUT(t.ended(), 10'000);
        QCOMPARE(t.events, events);
        QVERIFY(t.failure.code > 0 && t.failure.code < 200);
        QVERIFY(!t.failure.timedOut);
        if (kind == u"refused")
            QCOMPARE(t.failure.code, int(QNetworkReply::ConnectionRefusedError));
    }

    void throwingCallbackReachesHandlerAndEndsRequest()
    {
        int reported = 0;
        setUncaughtHandler([&](std::exception_ptr) { ++reported; });
        Trace t;
        HttpCallbacks cb = t.callbacks();
        cb.head = [&](const HttpHead&) {
            t.events << QStringLiteral("head");
            throw std::runtime_error("status refused");
        };
        auto request = HttpClient::get(QUrl(m_server->url("missing.kvf")), cb);
        QTRY_COMPARE_WITH_TIMEOUT(reported, 1, 10'000);
        QVERIFY(!request->isActive());
        Trace witness;
        auto second = HttpClient::get(QUrl(m_server->url("missing.kvf")), witness.callbacks());
        QTRY_VERIFY_WITH_TIMEOUT(witness.ended(), 10'000);
        QCOMPARE(t.events, QStringList({"head"}));
    }

    void fireAndForgetDeletesItself()
    {
        Trace t;
        auto request = HttpClient::postForm(QUrl(m_server->url("log")), {}, t.callbacks());
        QSignalSpy destroyed(request.get(), &QObject::destroyed);
        HttpRequest::keepUntilDone(std::move(request));
        QVERIFY(destroyed.wait(10'000));
        QCOMPARE(t.events, QStringList({"head", "body"}));
        QCOMPARE(m_server->requestsTo("/log").first().toObject().value("body").toString(), QString());
    }

private:
    std::unique_ptr<DevServer> m_server;
};

QTEST_GUILESS_MAIN(tst_HttpClient)
#include "tst_HttpClient.moc"
