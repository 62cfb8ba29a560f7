/*
 * Signs in, checks sessions and re-validates them by id against a web application that is started
 * afresh for each test. The server writes a settings file, Const loads it, and the service list
 * read through it fills the endpoint addresses in SystemParams, so init has to finish these steps
 * in that order before a request can go out. LoginLogic and NetworkHelper then send the requests
 * and leave their result in callbacks and in the login info that SystemParams shares across the
 * process. The tests compare these with the server's own record of the posts it received and with
 * the errors that reached the uncaught handler.
 */
#include "support/DevServer.h"

#include "UncaughtErrors.h"
#include "ui/shell/WebAppRecord.h"

#include "shell/login/CommonLoginController.h"
#include "shell/core/Const.h"
#include "shell/login/LoginInfo.h"
#include "shell/login/LoginLogic.h"
#include "shell/text/MessageResource.h"
#include "shell/net/NetworkHelper.h"
#include "shell/login/ServiceListLogic.h"
#include "shell/core/SystemParams.h"
#include "shell/start/UrlStartHolder.h"
#include "shell/start/UrlStartInfo.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// The sign-in requests against the sample web application over loopback: the session that
// a sign-in opens is what the session check and the re-validation by session id know.
class tst_LoginLogic : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DevServer> m_server;

    int webAppPort() const { return m_server->port(QStringLiteral("WEBAPP")); }
    // The record begins with the server that init started, so the counts in a test include no
    // posts from an earlier one.
    QList<QJsonObject> posts(const QString& path) const { return webAppRecordOf(webAppPort(), path); }

    // What one request of the logic ended in.
    struct Outcome {
        // The two fields are separate because a request can end in either callback. An errorStatus
        // without a value means that the error callback did not run.
        bool after = false;
        std::optional<int> errorStatus;
    };

    void signIn(LoginLogic& logic)
    {
        bool done = false;
        logic.authLogin(QStringLiteral("student1"), QStringLiteral("pass-1"), [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        // The callback alone does not prove success: a re-validation with an unknown id runs it
        // too and leaves a message. An empty message is what tells them apart.
        QCOMPARE(logic.lastLoinResuleMsg(), QString());
        QVERIFY(SystemParams::loginInfo());
        QVERIFY(!SystemParams::loginInfo()->SessionId().isEmpty());
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        const QString settings = m_dir.filePath(QStringLiteral("sorvanti.ini"));
        m_server = std::make_unique<DevServer>(QString(), QStringList{"--web-app", "--write-settings", settings},
                                               QStringList{"HTTP", "WEBAPP"});
        // Checked before the settings are loaded, because the file is written by the server.
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        Const::loadSettings({QStringLiteral("--settings"), settings});
        // The login info outlives a test, as it is shared by the process. The last test relies on
        // this reset when it expects no login info after a failed sign-in.
        SystemParams::reset();
        UrlStartHolder::setUrlStartInfo(nullptr);
        // The endpoints come from the sample service list, as on the login road.
        ServiceListLogic list;
        bool read = false;
        list.readServiceList(CommonLoginController::appKey, [&] { read = true; });
        QTRY_VERIFY_WITH_TIMEOUT(read, 10000);
        // Shows that the service list was applied and points to this server's port.
        QCOMPARE(SystemParams::IdCheckUrl(), QStringLiteral("http://127.0.0.1:%1/app/sessioncheck").arg(webAppPort()));
    }
    void cleanup()
    {
        UrlStartHolder::setUrlStartInfo(nullptr);
        m_server.reset();
    }

    void sessionOfASignInIsKnownToTheWebApp()
    {
        UncaughtErrors errors;
        LoginLogic logic;
        signIn(logic);
        const QString session = SystemParams::loginInfo()->SessionId();

        // The session status check passes for it.
        std::optional<bool> passed;
        // An optional tells an answer of false from no answer yet, so the wait ends in both cases
        // and the value is checked afterwards.
        NetworkHelper::chkSession([&] { passed = true; }, [&] { passed = false; });
        QTRY_VERIFY_WITH_TIMEOUT(passed.has_value(), 10000);
        QVERIFY(*passed);

        // Re-validation by session id: the login id now comes from the reply's <id>.
        SystemParams::setLoginInfo(LoginInfo{});
        Outcome out;
        logic.sessionIdLogin(session, [&] { out.after = true; }, [&](int status) { out.errorStatus = status; });
        QTRY_VERIFY_WITH_TIMEOUT(out.after, 10000);
        QVERIFY(!out.errorStatus);
        QCOMPARE(logic.lastLoinResuleMsg(), QString());
        QCOMPARE(SystemParams::loginInfo()->LoginId(), QStringLiteral("student1"));
        QCOMPARE(SystemParams::loginInfo()->ServiceListOrder(), QStringList{"sample"});
        const QList<QJsonObject> checks = posts(QStringLiteral("/app/sessioncheck"));
        // The session check before it posts to /app/status, so one post is expected here, with the
        // session id as its sole form field.
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks.first().value("form").toObject(), (QJsonObject{{"discernmentid", session}}));
        QVERIFY(errors.messages.isEmpty());
    }

    void sessionCheckOfAnUnknownSessionFails()
    {
        LoginInfo stale;
        stale.setLoginId(QStringLiteral("student1"));
        stale.setSessionId(QStringLiteral("no-such-session"));
        // Puts a session in place without a sign-in, so the web application has never heard of it.
        SystemParams::setLoginInfo(stale);
        std::optional<bool> passed;
        NetworkHelper::chkSession([&] { passed = true; }, [&] { passed = false; });
        QTRY_VERIFY_WITH_TIMEOUT(passed.has_value(), 10000);
        QVERIFY(!*passed);
        QCOMPARE(posts(QStringLiteral("/app/status")).first().value("form").toObject(),
                 (QJsonObject{{"sessionid", "no-such-session"}}));
    }

    void sessionIdLoginOutcomes_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("after");
        QTest::addColumn<int>("errorStatus"); // 0: none
        QTest::addColumn<QString>("message");
        // The web application answers this request, so it ends in the normal callback with a
        // message set and without an error status.
        QTest::newRow("unknown id") << "no-such-session" << true << true << 0 << MessageResource::MSG_ERROR_INVOKE();
        // Here the status goes to the error callback, the normal one does not run, and the message
        // stays empty.
        QTest::newRow("status other than 200") << "D-FAIL" << true << false << 503 << "";
        QTest::newRow("empty id sends nothing") << "" << false << false << 0 << "";
    }
    void sessionIdLoginOutcomes()
    {
        QFETCH(QString, sessionId);
        QFETCH(bool, sent);
        QFETCH(bool, after);
        QFETCH(int, errorStatus);
        QFETCH(QString, message);
        UncaughtErrors errors;
        LoginLogic logic;
        signIn(logic);
        // A copy and not a reference, since the call below works on the shared login info and the
        // old session id is needed for the comparison.
        const LoginInfo before = *SystemParams::loginInfo();
        Outcome out;
        logic.sessionIdLogin(sessionId, [&] { out.after = true; }, [&](int status) { out.errorStatus = status; });
        // Either callback ends the wait. Waiting for the expected one alone would turn a wrong
        // outcome into a slow timeout.
        if (sent)
            QTRY_VERIFY_WITH_TIMEOUT(out.after || out.errorStatus, 10000);
        else
            QTest::qWait(200); // a request sent by mistake would be answered meanwhile
        QCOMPARE(int(posts(QStringLiteral("/app/sessioncheck")).size()), sent ? 1 : 0);
        QCOMPARE(out.after, after);
        // value_or(0) turns "no error callback" into the 0 that the table uses for none.
        QCOMPARE(out.errorStatus.value_or(0), errorStatus);
        QCOMPARE(logic.lastLoinResuleMsg(), message);
        // A failed re-validation keeps the session of the sign-in.
        QCOMPARE(SystemParams::loginInfo()->SessionId(), before.SessionId());
        QVERIFY(errors.messages.isEmpty());
    }

    void discernmentIdCheckGoesOnceUntilArmedAgain()
    {
        UncaughtErrors errors;
        // startIdCheck is given callbacks and no id, so the start information has to be set before
        // it is called.
        UrlStartHolder::setUrlStartInfo(std::make_shared<UrlStartInfoStudent>(QStringLiteral("sample/menu/M1/D-1001")));
        LoginLogic logic;
        int after = 0;
        const auto count = [&] { ++after; };
        logic.startIdCheck(count, [](int) { QFAIL("no error expected"); });
        // The second call comes before the first is answered and must send nothing, so its
        // callback is not counted either.
        logic.startIdCheck(count, [](int) { QFAIL("no error expected"); });
        QTRY_COMPARE_WITH_TIMEOUT(after, 1, 10000);
        QCOMPARE(SystemParams::loginInfo()->LoginId(), QStringLiteral("student1"));
        // Arms the check again, so the third call goes out: three calls, two posts and two
        // callbacks.
        logic.resetIdCheck();
        logic.startIdCheck(count, [](int) { QFAIL("no error expected"); });
        QTRY_COMPARE_WITH_TIMEOUT(after, 2, 10000);
        // The wait above ends as soon as the count reaches 2. This pause leaves time for a surplus
        // callback to arrive before the count is compared again.
        QTest::qWait(100);
        QCOMPARE(after, 2);
        QCOMPARE(posts(QStringLiteral("/app/sessioncheck")).size(), 2);
        QVERIFY(errors.messages.isEmpty());
    }

    void passwordSignInAnswered500RaisesTheStatusError()
    {
        UncaughtErrors errors;
        // Replaces the sign-in address that init took from the service list. The reply is scripted
        // before the request is sent, so the server has the 500 ready.
        SystemParams::setAuthUrl(m_server->url(QStringLiteral("failing/login")));
        QVERIFY(m_server->script(QJsonObject{{"path", "/failing/login"}, {"status", 500}}));
        LoginLogic logic;
        bool after = false;
        logic.authLogin(QStringLiteral("student1"), QStringLiteral("pass-1"), [&] { after = true; });
        // authLogin is given no error callback, so the failure is expected at the uncaught
        // handler, where errors records it.
        QTRY_COMPARE_WITH_TIMEOUT(errors.messages.size(), 1, 10000);
        QCOMPARE(errors.messages.first(),
                 QStringLiteral("ネットワークの接続に失敗しました。\nステータス:500"));
        QVERIFY(!after);
        QVERIFY(!SystemParams::loginInfo());
    }
};

QTEST_GUILESS_MAIN(tst_LoginLogic)
#include "tst_LoginLogic.moc"
