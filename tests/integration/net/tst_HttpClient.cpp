#include "support/DevServer.h"

#include "platform/net/HttpClient.h"
#include "platform/time/Guard.h"
#include "platform/time/ManualClock.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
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
        QTest::newRow("404 still has its body") << 404;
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
