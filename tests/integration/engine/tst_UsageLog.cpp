// Usage logs and the questionnaire page as the sample service and the browser receive them:
// the exact queries at lesson start and once a minute, the values percent-encoded, and
// where nothing is sent.

#include "LessonTestHost.h"

#include "engine/LectureLogic.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/core/SystemParams.h"
#include "support/DevServer.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QtTest>

namespace {

// The leading slash matches the path of recorded requests; mid(1) drops it where the server builds
// the receiver's address.
const QString kLog = QStringLiteral("/usagelog/access.txt");

// Receives what would go to the system browser.
class Browser : public QObject
{
    Q_OBJECT
public:
    // Kept in the order of opening, so index 0 belongs to the first call a test makes.
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this by its name as a string, so it must stay a slot taking one QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

// Accepts both shapes queryFields can have: an object, or an array of [name, value] pairs. The
// result is a map, so comparisons ignore the order of the fields. In the array form a repeated
// name keeps its last value, and a request without the field gives an empty map.
QMap<QString, QString> fields(const QJsonObject& request)
{
    QMap<QString, QString> out;
    const QJsonValue q = request.value("queryFields");
    if (q.isObject()) {
        const QJsonObject o = q.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(it.key(), it.value().toString());
    } else {
        for (const QJsonValue& pair : q.toArray())
            out.insert(pair.toArray().at(0).toString(), pair.toArray().at(1).toString());
    }
    return out;
}

} // namespace

class tst_UsageLog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DevServer> m_server;

    // Puts the login id into both the session and the user record, so the two agree. The user's
    // own id, s001, differs from it on purpose: a request that carried the wrong one would fail
    // the comparisons.
    void signIn(const QString& loginId)
    {
        LoginInfo session;
        session.setLoginId(loginId);
        SystemParams::setLoginInfo(session);
        User own;
        own.setId("s001");
        own.setLoginId(loginId);
        SystemParams::setUserInfo(own);
    }

    // The logic is built on pointers into host, so host must outlive it; the tests declare host
    // first for that reason. An empty receiver stands for a lesson without a log address.
    std::unique_ptr<LectureLogic> logicFor(LessonTestHost& host, const QString& receiver)
    {
        host.info.setLoginAccess(receiver);
        return std::make_unique<LectureLogic>(&host.info, &host.comu, &host.names, &host.order);
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    }
    void init()
    {
        // Runs before every test and every data row, so each count of requests starts from zero.
        QVERIFY(m_server->reset());
        // Shared parameters are reset before the service id and the login are set, since a later
        // reset would undo them.
        SystemParams::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        SystemParams::setServiceId("sample");
        signIn("student01");
    }

    void lessonStartLog_data()
    {
        QTest::addColumn<QString>("playMode");
        QTest::addColumn<QString>("status");
        QTest::newRow("live") << "#live" << "live";
        QTest::newRow("on demand") << "#od" << "ondemand";
    }
    void lessonStartLog()
    {
        QFETCH(QString, playMode);
        QFETCH(QString, status);
        // The id holds a space and an ampersand, the two characters that would break an unencoded
        // query.
        LessonTestHost host("L 1&2", playMode);
        auto logic = logicFor(host, m_server->url(kLog.mid(1)));
        logic->sendLessonStartLog();
        // The request leaves asynchronously, so the test polls for it for up to five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestsTo(kLog).size(), 1, 5000);
        const QJsonObject req = m_server->requestsTo(kLog)[0].toObject();
        QCOMPARE(req.value("method").toString(), QString("GET"));
        const QMap<QString, QString> expected{{"sorvantiid", "L 1&2"}, {"loginid", "student01"}, {"status", status}};
        QCOMPARE(fields(req), expected);
        // The lesson id cannot add fields of its own.
        const QString query = req.value("query").toString();
        // Three fields need exactly two separators. An ampersand left raw in the lesson id would
        // make a third; encoded, the id reads L%201%262.
        QVERIFY2(!query.contains(' ') && query.count('&') == 2, qPrintable(query));
        QVERIFY(query.contains("sorvantiid=L%201%262"));
    }

    void nothingSentInDownloadModeOrWithoutReceiver()
    {
        LessonTestHost dl("L1", "#DL");
        auto downloaded = logicFor(dl, m_server->url(kLog.mid(1)));
        downloaded->sendLessonStartLog();
        // An hour ahead is well past the one-minute limit, so only the download mode can keep this
        // log back.
        downloaded->sendLessonLog(QDateTime::currentDateTimeUtc().addSecs(3600), 600);
        LessonTestHost live("L1", "#live");
        auto silent = logicFor(live, "");
        silent->sendLessonStartLog();
        // A log that is sent afterwards is the first and only one the receiver sees.
        LessonTestHost marker("MARK", "#live");
        auto sent = logicFor(marker, m_server->url(kLog.mid(1)));
        sent->sendLessonStartLog();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestsTo(kLog).size(), 1, 5000);
        // Both silent lessons are called L1, so this id shows that the single request came from
        // neither.
        QCOMPARE(fields(m_server->requestsTo(kLog)[0].toObject()).value("sorvantiid"), QString("MARK"));
    }

    void onceAMinuteOnlyAfterMoreThanAMinute()
    {
        LessonTestHost host("od01", "#od");
        // Minutes count from this start, in seconds: 125.7 gives (125.7 - 5) / 60, cut to 2.
        host.info.setStartRealTime(5);
        auto logic = logicFor(host, m_server->url(kLog.mid(1)));
        logic->sendLessonStartLog();
        // The start log sets the reference for the first minute, and each minute log that is sent
        // moves it to its own time. The times below are therefore fixed offsets from this value,
        // with no real waiting.
        const qint64 ref = logic->lessonLogReferenceMs();
        QVERIFY(qAbs(ref - ReadKVFFile::serverNowMs()) < 5000);
        logic->sendLessonLog(QDateTime::fromMSecsSinceEpoch(ref + 60000), 65.0);  // exactly a minute: no
        logic->sendLessonLog(QDateTime::fromMSecsSinceEpoch(ref + 60001), 125.7); // more: yes, min 2
        // The reference is now ref + 60001, so only 29999 ms have passed.
        logic->sendLessonLog(QDateTime::fromMSecsSinceEpoch(ref + 90000), 150.0); // within a minute of it: no
        // This is 60001 ms after the last log sent, just over the limit.
        logic->sendLessonLog(QDateTime::fromMSecsSinceEpoch(ref + 120002), 4.0);  // before the replay start
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestsTo(kLog).size(), 3, 5000);
        // The requests run side by side, so they may arrive in any order.
        QList<QMap<QString, QString>> got;
        for (const QJsonValue& r : m_server->requestsTo(kLog))
            got << fields(r.toObject());
        const QMap<QString, QString> start{{"sorvantiid", "od01"}, {"loginid", "student01"}, {"status", "ondemand"}};
        const QMap<QString, QString> minute{{"serviceid", "sample"}, {"sorvantiid", "od01"}, {"loginid", "student01"},
                                            {"min", "2"}};
        QMap<QString, QString> early = minute;
        early.insert("min", "0"); // -1/60 cut toward zero
        // Whole maps are counted, so an extra or missing field fails too. Three requests with one
        // match each leave no room for a refused log.
        QCOMPARE(got.count(start), 1);
        QCOMPARE(got.count(minute), 1);
        QCOMPARE(got.count(early), 1);
        // The reference stands at the last log that was sent.
        QCOMPARE(logic->lessonLogReferenceMs(), ref + 120002);
    }

    void questionnairePage_data()
    {
        QTest::addColumn<QString>("loginId");
        QTest::addColumn<QString>("playMode");
        QTest::addColumn<QString>("anHTML");
        QTest::addColumn<QString>("expected"); // "" = nothing opened
        QTest::newRow("student") << "student01" << "#live" << "http://q/a.html"
                                 << "http://q/a.html?srvID=sample&lecID=live01&id=student01&status=st01";
        // The status is the first two and the last two characters of the login id: student01 gives
        // st01, and "a&b c" gives "a& c", encoded as a%26%20c.
        QTest::newRow("values encoded") << "a&b c" << "#od" << "http://q/a.html"
                                        << "http://q/a.html?srvID=sample&lecID=live01&id=a%26b%20c&status=a%26%20c";
        // This account gets the bare address, with no query added.
        QTest::newRow("no-login account") << Const::NO_LOGIN_USER_ID() << "#live" << "http://q/a.html" << "http://q/a.html";
        QTest::newRow("download mode") << "student01" << "#DL" << "http://q/a.html" << "";
        QTest::newRow("no page") << "student01" << "#live" << "" << "";
    }
    void questionnairePage()
    {
        QFETCH(QString, loginId);
        QFETCH(QString, playMode);
        QFETCH(QString, anHTML);
        QFETCH(QString, expected);
        Browser browser;
        // From here http addresses go to the local browser object, which must be unregistered
        // before it goes out of scope.
        QDesktopServices::setUrlHandler("http", &browser, "open");
        // Replaces the login made by init with the one of this row.
        signIn(loginId);
        LessonTestHost host("live01", playMode);
        host.info.setAnHTML(anHTML);
        auto logic = logicFor(host, {});
        logic->showAnHTML();
        logic->showAnHTMLForFreespace();
        // Done ahead of the first check, because a failing check returns at once and would leave a
        // handler pointing to a destroyed object.
        QDesktopServices::unsetUrlHandler("http");
        if (expected.isEmpty()) {
            QVERIFY(browser.opened.isEmpty());
            return;
        }
        QCOMPARE(browser.opened.size(), 2);
        // The fully encoded form keeps %26 and %20 visible, so the escapes themselves are
        // compared.
        QCOMPARE(browser.opened[0].toString(QUrl::FullyEncoded), expected);
        QCOMPARE(browser.opened[1].toString(QUrl::FullyEncoded), anHTML); // the free-space form adds nothing
    }
};

QTEST_MAIN(tst_UsageLog)
#include "tst_UsageLog.moc"
