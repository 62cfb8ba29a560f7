/*
 * Exercises NetworkHelper's form requests, session check, URL probe and browser hand-off over real
 * HTTP against a local DevServer. The usual path is to script a reply for a path, send the
 * request, spin the event loop until a callback or an error shows up, then compare what the caller
 * got with what the server recorded. Errors that no caller handles are collected by
 * UncaughtErrors. To show that something did not happen, several tests send a later "witness"
 * request and look at the results once that one is answered. The server and the session URL are
 * set up anew for each data row, so the first recorded request to a path belongs to the row at
 * hand.
 */
#include "support/DevServer.h"

#include "UncaughtErrors.h"

#include "platform/net/HttpClient.h"
#include "platform/time/Guard.h"
#include "platform/time/ManualClock.h"
#include "shell/core/Const.h"
#include "shell/login/LoginInfo.h"
#include "shell/net/NetworkHelper.h"
#include "shell/core/SystemError.h"
#include "shell/core/SystemParams.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

// Receives the URLs that would go to the system browser.
class BrowserSpy : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // This has to be a slot, because QDesktopServices::setUrlHandler finds its target by name and
    // is given "open" below.
    void open(const QUrl& url) { opened << url; }
};

class tst_NetworkHelper : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again for each data row, so neither scripts
    // nor recorded requests carry over.
    void init()
    {
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        SystemParams::reset();
        // chkSession takes no URL argument; it reads this one. It is set after the reset, which
        // would otherwise come last and decide the value.
        SystemParams::setSessionUrl(m_server->url("app/status"));
    }
    void cleanup() { m_server.reset(); }

    void postSendsUtf8FormAndDecodesShiftJisReply()
    {
        // ① lies outside JIS X 0208 and exists only in the Windows extension of Shift_JIS, so a
        // decoder for the plain standard would fail the comparison below.
        QVERIFY(m_server->script(QJsonObject{{"path", "/app/login"}, {"body", QStringLiteral("<name>\"山田①\"</name>")}}));
        std::optional<QString> reply;
        // The password is made of characters that form encoding uses itself: & parts fields, =
        // parts name from value, + means a blank and % starts an escape. Sent raw,
        // "password=p&w=+%" would arrive as password "p" plus a further field "w".
        NetworkHelper::post(m_server->url("app/login"),
                            {{"loginid", QStringLiteral("学生 一号")}, {"password", "p&w=+%"}},
                            [&](const QString& text) { reply = text; });
        QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 10'000);
        QCOMPARE(*reply, QStringLiteral("<name>\"山田①\"</name>"));
        // The path is looked up with its leading slash, as the server records it, although url()
        // is given the path without one.
        const QJsonObject got = m_server->requestsTo("/app/login").first().toObject();
        QVERIFY(got.value("headers").toObject().value("content-type").toString().startsWith(
            u"application/x-www-form-urlencoded"_qs));
        const QJsonObject form = got.value("form").toObject();
        QCOMPARE(form.value("loginid").toString(), QStringLiteral("学生 一号"));
        QCOMPARE(form.value("password").toString(), u"p&w=+%"_qs);
        // Two fields went in, so a third would mean that a value was split at its &.
        QCOMPARE(form.size(), 2);
        // The fields travel in the body alone; the login data must not turn up in the URL.
        QVERIFY(got.value("query").toString().isEmpty());
    }

    // An empty field list still makes a POST with an empty body; it must not turn into a GET or be
    // dropped.
    void postWithoutFieldsSendsAnEmptyForm()
    {
        bool done = false;
        NetworkHelper::post(m_server->url("app/log"), {}, [&](const QString&) { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10'000);
        const QJsonObject got = m_server->requestsTo("/app/log").first().toObject();
        QCOMPARE(got.value("method").toString(), u"POST"_qs);
        QCOMPARE(got.value("body").toString(), QString());
    }

    // firstField names the field that the URL brings along itself; empty stands for none.
    void getAppendsTheFieldsAsQuery_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("firstField");
        QTest::newRow("plain URL") << "recv" << "";
        QTest::newRow("URL with a query") << "recv?fixed=1" << "fixed";
    }
    void getAppendsTheFieldsAsQuery()
    {
        QFETCH(QString, path);
        QFETCH(QString, firstField);
        // The script is keyed by path without the query, so it answers both rows.
        QVERIFY(m_server->script(QJsonObject{{"path", "/recv"}, {"body", ""}}));
        bool done = false;
        NetworkHelper::get(m_server->url(path), {{"loginid", QStringLiteral("山&田")}, {"status", "live"}},
                           [&](const QString&) { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10'000);
        const QJsonObject got = m_server->requestsTo("/recv").first().toObject();
        QCOMPARE(got.value("method").toString(), u"GET"_qs);
        const QJsonObject fields = got.value("queryFields").toObject();
        QCOMPARE(fields.value("loginid").toString(), QStringLiteral("山&田"));
        QCOMPARE(fields.value("status").toString(), u"live"_qs);
        // "recv?fixed=1" must be continued with &, giving fixed, loginid and status, so 3 fields;
        // the plain URL gives 2. A second ? would make the added text part of the value of
        // "fixed".
        QCOMPARE(fields.size(), firstField.isEmpty() ? 2 : 3);
        // No cache-buster on form requests.
        QVERIFY(!got.value("query").toString().contains(QRegularExpression(u"\\d{10,}"_qs)));
    }

    // 204 is a success in HTTP terms but still counts as a failure here, since only 200 reaches
    // the success callback. The 302 carries no Location, so there is nowhere to go on to and its
    // status is reported like the others.
    void statusOtherThan200_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("withErrorFunc");
        QTest::newRow("204 to errorFunc") << 204 << true;
        QTest::newRow("500 to errorFunc") << 500 << true;
        QTest::newRow("404 raised") << 404 << false;
        QTest::newRow("302 without Location raised") << 302 << false;
    }
    // A status other than 200 has two ways out: to errorFunc when one is given, and then no error
    // is raised, or as an uncaught error with the status in its message. The success callback
    // stays silent in both cases.
    void statusOtherThan200()
    {
        QFETCH(int, status);
        QFETCH(bool, withErrorFunc);
        QVERIFY(m_server->script(QJsonObject{{"path", "/app/x"}, {"status", status}, {"body", "err"}}));
        UncaughtErrors errors;
        QList<int> statuses;
        bool called = false;
        NetworkHelper::StatusFunc errorFunc;
        if (withErrorFunc)
            errorFunc = [&](int s) { statuses << s; };
        NetworkHelper::post(m_server->url("app/x"), {{"a", "1"}}, [&](const QString&) { called = true; }, errorFunc);
        // A witness request sent later and answered proves the first had its turn.
        bool witness = false;
        // Which of the two lists fills depends on the row. Waiting for either lets the checks
        // below tell a wrong route from no outcome at all.
        QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty() || !errors.ids.isEmpty(), 10'000);
        // Nothing is scripted for this path; the witness relies on the server answering such a
        // POST with 200.
        NetworkHelper::post(m_server->url("app/other"), {}, [&](const QString&) { witness = true; });
        QTRY_VERIFY_WITH_TIMEOUT(witness, 10'000);
        QVERIFY(!called);
        if (withErrorFunc) {
            // Comparing the whole list also catches a second report of the same failure, for which
            // the witness has left time.
            QCOMPARE(statuses, QList<int>({status}));
            QVERIFY(errors.messages.isEmpty());
        } else {
            QCOMPARE(errors.messages,
                     QStringList({QStringLiteral("ネットワークの接続に失敗しました。\nステータス:%1").arg(status)}));
        }
    }

    // No reply means no status, so errorFunc is left out. The failure function is told first and
    // the error is raised afterwards, both with the same id.
    void transportFailureRaisesAndTellsTheWaitingCaller()
    {
        QTcpServer probe;
        // Port 0 lets the system pick a free port. Closing the socket again leaves a port number
        // on which nobody listens, so the connection is refused.
        probe.listen(QHostAddress::LocalHost, 0);
        const QString url = QStringLiteral("http://127.0.0.1:%1/login").arg(probe.serverPort());
        probe.close();
        UncaughtErrors errors;
        QList<int> failed;
        bool called = false;
        bool statusCalled = false;
        NetworkHelper::post(url, {}, [&](const QString&) { called = true; }, [&](int) { statusCalled = true; },
                            [&](int id) {
                                // QVERIFY in a lambda leaves only the lambda, but the failure is
                                // still recorded against the test.
                                failed << id;
                                QVERIFY(errors.messages.isEmpty()); // told before the alert
                            });
        QTRY_COMPARE_WITH_TIMEOUT(errors.messages.size(), 1, 10'000);
        QCOMPARE(errors.messages.first(), u"ネットワークの接続に失敗しました。\nエラーID:1"_qs);
        QCOMPARE(failed, QList<int>({1}));
        QVERIFY(!called && !statusCalled);
    }

    // A caller that answers the failure itself gets it, and no error alert follows.
    void ownedTransportFailureRaisesNothing()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const QString url = QStringLiteral("http://127.0.0.1:%1/status").arg(probe.serverPort());
        probe.close();
        UncaughtErrors errors;
        QList<int> failed;
        // ownFailure marks the function it wraps, and ownsFailure recognises that mark. A bare
        // lambda and an empty function do not carry it, so a failure reported to them is still
        // raised.
        const NetworkHelper::FailFunc owned = NetworkHelper::ownFailure([&](int id) { failed << id; });
        QVERIFY(NetworkHelper::ownsFailure(owned));
        QVERIFY(!NetworkHelper::ownsFailure([](int) {}));
        QVERIFY(!NetworkHelper::ownsFailure({}));
        NetworkHelper::post(url, {}, {}, {}, owned);
        // Points the session check at the dead port too; the next init() sets the URL again.
        SystemParams::setSessionUrl(url);
        NetworkHelper::chkSession({}, {}, owned);
        // One failure from the post and one from the session check, both through the same marked
        // function.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, 10'000);
        // An alert would follow the failure callback, so the loop gets one more turn before its
        // absence is checked.
        QCoreApplication::processEvents();
        QVERIFY(errors.messages.isEmpty());
    }

    // The time-out runs on the manual clock, so 800 ms pass without waiting for them. The scripted
    // delay of 30 s is longer than the 10 s the test is ready to wait, so no reply can get in
    // first.
    void timeoutIsATransportFailure()
    {
        platform::ManualClock clock;
        platform::HttpClient::setTimeoutMs(800);
        QVERIFY(m_server->script(QJsonObject{{"path", "/app/slow"}, {"delayMs", 30'000}}));
        UncaughtErrors errors;
        NetworkHelper::post(m_server->url("app/slow"), {});
        // The request must be under way before the clock moves; otherwise the advance could pass
        // before there is a time-out to expire.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestsTo("/app/slow").size(), 1, 10'000);
        clock.advance(800);
        // There is no wait here: the error has to be raised from within advance().
        QCOMPARE(errors.messages, QStringList({u"ネットワークの接続に失敗しました。\nエラーID:4"_qs}));
        // The time-out is a static setting shared by the whole process, so the default is put back
        // for the tests that follow.
        platform::HttpClient::setTimeoutMs(platform::HttpClient::DefaultTimeoutMs);
    }

    void ownerGoneMeansNoCallback()
    {
        QVERIFY(m_server->script(QJsonObject{{"path", "/app/late"}, {"delayMs", 300}, {"body", "x"}}));
        bool called = false;
        auto owner = std::make_unique<QObject>();
        // The last argument is the object that the callback depends on; once it is destroyed the
        // reply must be dropped.
        NetworkHelper::post(m_server->url("app/late"), {}, [&](const QString&) { called = true; }, {}, {}, owner.get());
        // Destroying the owner after the server has the request, but within the 300 ms delay, hits
        // the time between sending and reply.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestsTo("/app/late").size(), 1, 10'000);
        owner.reset();
        bool witness = false;
        // Same path and same delay but sent later, so by the time this is answered the first reply
        // has been due.
        NetworkHelper::post(m_server->url("app/late"), {}, [&](const QString&) { witness = true; });
        QTRY_VERIFY_WITH_TIMEOUT(witness, 10'000);
        QVERIFY(!called);
    }

    // "after" and "error" are the very words that the two callbacks record, so the outcome column
    // can be compared with them directly. The tag is found in any letter case and with text around
    // it. With status 500 the body does not count, and the failure is raised instead.
    void sessionCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("open session") << 200 << "<ok>" << "after";
        QTest::newRow("disconnect") << 200 << "<result><disconnect></result>" << "error";
        QTest::newRow("disconnect in capitals") << 200 << "x<DISCONNECT>y" << "error";
        QTest::newRow("disconnect with status 500") << 500 << "<disconnect>" << "raised";
    }
    void sessionCheck()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, outcome);
        LoginInfo session;
        session.setLoginId(u"student1"_qs);
        // The & checks the escaping: sent raw, the session id would arrive as "S".
        session.setSessionId(u"S&1"_qs);
        SystemParams::setLoginInfo(session);
        QVERIFY(m_server->script(QJsonObject{{"path", "/app/status"}, {"status", status}, {"body", reply}}));
        UncaughtErrors errors;
        QStringList seen;
        NetworkHelper::chkSession([&] { seen << u"after"_qs; }, [&] { seen << u"error"_qs; });
        // With a real login the answer comes from the event loop, not from within the call.
        QVERIFY(seen.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty() || !errors.messages.isEmpty(), 10'000);
        if (outcome == u"raised") {
            QCOMPARE(errors.messages, QStringList({u"ネットワークの接続に失敗しました。\nステータス:500"_qs}));
            QVERIFY(seen.isEmpty());
        } else {
            QCOMPARE(seen, QStringList({outcome}));
        }
        const QJsonObject got = m_server->requestsTo("/app/status").first().toObject();
        QCOMPARE(got.value("form").toObject().value("sessionid").toString(), u"S&1"_qs);
    }

    // For this account the check succeeds without asking the server, and the callback runs before
    // chkSession returns. Callers must therefore be ready for both a direct and a later answer.
    void sessionCheckPassesTheNoLoginAccountAtOnce()
    {
        LoginInfo session;
        session.setLoginId(Const::NO_LOGIN_USER_ID());
        SystemParams::setLoginInfo(session);
        int after = 0;
        NetworkHelper::chkSession([&] { ++after; }, [] { QFAIL("no error expected"); });
        QCOMPARE(after, 1);
        // Both callbacks may be left out, also on this direct path.
        NetworkHelper::chkSession();
        QVERIFY(m_server->requests().isEmpty());
    }

    // A file whose body breaks off counts as not found, even though its reply had begun. An empty
    // script column leaves the path unscripted, so the server has nothing there.
    void probeAnswersOnce_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("found");
        QTest::newRow("existing") << "ok" << true;
        QTest::newRow("missing") << "" << false;
        QTest::newRow("cut mid-body") << "cut" << false;
    }
    void probeAnswersOnce()
    {
        QFETCH(QString, script);
        QFETCH(bool, found);
        if (!script.isEmpty())
            QVERIFY(m_server->script(QJsonObject{{"path", "/c/LecLog/HLSSMT.kvf"}, {"body", QString(400, u'1')},
                                                 {"closeMidBody", script == u"cut"}}));
        UncaughtErrors errors;
        QList<bool> answers;
        NetworkHelper::chkUrl(m_server->url("c/LecLog/HLSSMT.kvf"), [&](bool f) { answers << f; });
        QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), 10'000);
        bool witness = false;
        // Gives a second answer, or an error raised late, time to show before the list is
        // compared.
        NetworkHelper::post(m_server->url("w"), {}, [&](const QString&) { witness = true; });
        QTRY_VERIFY_WITH_TIMEOUT(witness, 10'000);
        QCOMPARE(answers, QList<bool>({found}));
        QVERIFY(errors.messages.isEmpty());
        QCOMPARE(m_server->requestsTo("/c/LecLog/HLSSMT.kvf").first().toObject().value("query").toString(), QString());
    }

    void browserGetsOnlyWebUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << "http://example.com/a?b=1" << true;
        QTest::newRow("https") << "HTTPS://example.com/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("own scheme") << "mplq://s/live/x/y" << false;
        QTest::newRow("relative") << "index.html" << false;
        QTest::newRow("empty") << "" << false;
    }
    void browserGetsOnlyWebUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        BrowserSpy spy;
        const QStringList schemes{u"http"_qs, u"https"_qs, u"file"_qs, u"javascript"_qs, u"mplq"_qs};
        // The refused schemes get a handler as well, so a URL let through by mistake ends in the
        // spy and does not start a program on the machine.
        for (const QString& scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &spy, "open");
        const bool handed = NetworkHelper::showUrlToBrowser(url);
        // The handlers go before the comparisons, because a failing QCOMPARE returns at once and
        // would leave them pointing at the destroyed spy.
        for (const QString& scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        QCOMPARE(handed, opened);
        QCOMPARE(spy.opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(spy.opened.first(), QUrl(url));
    }

private:
    std::unique_ptr<DevServer> m_server;
};

// QDesktopServices belongs to Qt Gui, hence the application object with GUI support.
QTEST_MAIN(tst_NetworkHelper)
#include "tst_NetworkHelper.moc"
