// The lesson screen's start chain, status request and free-space set-up against the sample
// service and its command channel: what the service hears and what the student sees when a
// board list is read again during the chain, when the lesson is reloaded or comes back from
// the background, and when a free-space start URL's unique key holds a comma.

#include "ui/shell/ShellFixture.h"
#include "LiveLessonFixture.h"

#include "engine/LessonViewInfo.h"
#include "engine/StudentCommandHelper.h"
#include "platform/device/AppState.h"
#include "shell/start/UrlStartInfo.h"
#include "shell/text/MessageResource.h"
#include "support/StartUrlCipher.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QtTest>

#include <functional>
#include <memory>

class tst_LessonResync : public QObject, public LiveLessonFixture
{
    Q_OBJECT

    bool waitFor(const std::function<bool()>& done, int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QTest::qWait(10);
            m_fx.clock->advance(10);
        }
        return true;
    }
    void pass(int ms)
    {
        waitFor([] { return false; }, ms);
    }
    int users(const QString& lesson) const { return m_server->sharedObject(lesson).value("users").toInt(); }
    // The status requests the service received, by the number of the connection that wrote
    // each.
    QList<int> statusWrites(const QString& lesson) const
    {
        QList<int> clients;
        for (const QJsonValue& w : m_server->sharedObject(lesson).value("writes").toArray()) {
            if (w.toObject().value("value").toString().contains("#getCurrentStatus"))
                clients << w.toObject().value("client").toInt();
        }
        return clients;
    }
    // The channel is used again and past its first synchronisation.
    bool synchronised(LessonViewController* c, const QString& lesson)
    {
        return waitFor([&] { return c->scHelper() && !c->initMode() && users(lesson) >= 1; });
    }

private slots:
    void initTestCase() { startService(); }
    void init() { setUpLesson(); }
    void cleanup() { tearDownLesson(); }

    // The lecturer has the board list read again while a recorded lesson's chain still
    // reads its start-time file: the list's pictures come again, but the start-time files
    // and the lecture log are read once and the log is filed once.
    void startChainReadOnceWhenTheListIsReadAgain()
    {
        const QString lesson = QStringLiteral("od04");
        const QString qtsmt = QStringLiteral("/contents/sample01/LecLog/QTSMT.kvf");
        const QString log = QStringLiteral("/contents/sample01/LecLog/LecLog.kvf");
        const QString list = QStringLiteral("/contents/sample01/WBLib/files.kvf");
        // The lesson's shared object holds a value, so that its first synchronisation comes.
        QVERIFY(m_server->writeSlots(lesson, QJsonObject{{"lessonNote", "od04"}}) >= 0);
        QVERIFY(m_server->hang(qtsmt, 4000, 1));
        m_fx.stack({"Login", "Menu"});
        ViewHelper::gotoNextView(LessonViewController::KIND, QVariantMap{{"playMode", "#od"}, {"classID", lesson}}, {},
                                 platform::Transition::immediate());
        auto* c = qobject_cast<LessonViewController*>(ViewHelper::nowController());
        QVERIFY(c);
        QVERIFY(waitFor([&] { return m_server->requestsTo(qtsmt).size() == 1; }));
        QVERIFY2(synchronised(c, lesson), qPrintable(QString("helper %1 init %2 users %3")
                                                     .arg(c->scHelper() != nullptr).arg(c->initMode()).arg(users(lesson))));
        QVERIFY(c->initView());
        QJsonObject reread;
        reread.insert(QStringLiteral("@Koushi1"), lecturer("#command: #reacquisition, #data: \"\""));
        QVERIFY(m_server->writeSlots(lesson, reread) >= 0);
        QVERIFY(waitFor([&] { return m_server->requestsTo(list).size() == 2; }));
        QVERIFY(waitFor([c] { return !c->initView(); }));
        pass(1500);
        QCOMPARE(m_server->requestsTo(qtsmt).size(), 1);
        QCOMPARE(m_server->requestsTo(log).size(), 1);
        // Each tick filed once.
        const QStringList order = c->lessonInfo()->OndemandLogsOrder();
        QVERIFY(order.size() >= 5);
        QCOMPARE(QSet<QString>(order.begin(), order.end()).size(), order.size());
        QFile file(DevServer::sampleDataRoot() + log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The log's entries once (an entry may hold more than one record), not twice.
        const int entries = int(file.readAll().count("[#ticks:"));
        QVERIFY2(c->replay().size() >= entries && c->replay().size() < 2 * entries,
                 qPrintable(QString("%1 records of %2 entries").arg(c->replay().size()).arg(entries)));
        QCOMPARE(ViewHelper::nowController(), c);
    }

    // The status request goes out only on a channel that is open at that moment: the
    // start's, and the reload's on the old channel before it reconnects; after the app
    // comes back from the background the channel is still closed, and nothing is sent.
    void statusRequestOnlyOnTheOpenChannel()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        // The start chain under a loaded machine and the address checker may take a while.
        QVERIFY(waitFor([&] { return !statusWrites(kLesson).isEmpty(); }, 60000));
        QVERIFY(synchronised(c, kLesson));
        QCOMPARE(statusWrites(kLesson).size(), 1);
        const int first = statusWrites(kLesson).first();

        // (The lesson has no video server: the wait of each re-synchronisation goes only at
        // its time limit, which the status request does not need.)
        click(itemOf(c, "imgReload"));
        QVERIFY(waitFor([&] { return statusWrites(kLesson).size() >= 2; }, 60000));
        QVERIFY(synchronised(c, kLesson));
        pass(1000);
        QVERIFY(synchronised(c, kLesson));
        QCOMPARE(statusWrites(kLesson), QList<int>({first, first}));

        platform::AppState app;
        app.applicationStateChanged(Qt::ApplicationActive);
        app.applicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(waitFor([&] { return users(kLesson) == 0; }));
        app.applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(waitFor([] { return ViewHelper::waitView() != nullptr; }, 3000));
        QVERIFY(synchronised(c, kLesson));
        pass(1500);
        QCOMPARE(statusWrites(kLesson).size(), 2);
    }

    // A free-space start URL whose unique key holds a comma: the alert says so, and the
    // screen stays open, before and after its OK.
    void freeSpaceKeyWithACommaAlertsAndStays()
    {
        const QString part = encipherStartUrl(QStringLiteral("[200,\"k,7\",\"hana\",1,2,\"\"]"), Const::DECRYPTKEY());
        auto start = std::make_shared<UrlStartInfoStudent>(u"sample/live/live01/D-1001/"_qs + part);
        QVERIFY(start->isFreeSpace());
        CommonHelper::setUrlStartInfo(start);
        m_fx.stack({"Login", "Menu"});
        ViewHelper::gotoNextView(LessonViewController::KIND, QVariantMap{{"playMode", "#live"}, {"classID", kLesson}},
                                 {}, platform::Transition::immediate());
        auto* c = qobject_cast<LessonViewController*>(ViewHelper::nowController());
        QVERIFY(c);
        QQuickItem* alert = nullptr;
        QVERIFY(waitFor([&] {
            for (QQuickItem* p : m_fx.window->popUps()) {
                if (ctl(p, "lblMsg")
                    && ctl(p, "lblMsg")->property("text").toString() == MessageResource::ERROR_ILLEGAL_CHAR())
                    alert = p;
            }
            return alert != nullptr;
        }, 5000));
        QCOMPARE(ctl(alert, "lblTitle")->property("text").toString(), QString("エラー"));
        flushDeletes();
        platform::Navigator& nav = m_fx.window->navigator();
        pass(500);
        QCOMPARE(nav.topKind(), LessonViewController::KIND);
        QCOMPARE(ViewHelper::nowController(), c);
        click(item(alert, "btnOK"));
        flushDeletes();
        pass(500);
        QCOMPARE(nav.topKind(), LessonViewController::KIND);
        QCOMPARE(ViewHelper::nowController(), c);
        CommonHelper::setUrlStartInfo(nullptr);
    }
};

QTEST_MAIN(tst_LessonResync)
#include "tst_LessonResync.moc"
