// A lesson's start chain over real HTTP against the sample service: the setup
// configuration with its appended files and roster, the command dispatcher, the board
// image list and its pictures, the on-demand lecture log, and the chain's guards.

#include "LessonTestHost.h"

#include "engine/LogChangeHelper.h"
#include "engine/StudentLectureLogic.h"
#include "engine/StudentMovieLogic.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/core/SystemParams.h"
#include "shell/start/UrlStartInfo.h"
#include "support/DevServer.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

// Counts load-error alerts instead of opening them.
template <typename Logic>
class AlertCounting : public Logic
{
public:
    using Logic::Logic;
    // Error ids in the order they came in. A failed download is reported with its HTTP status, so
    // a missing picture adds 404.
    QList<int> alerts;

protected:
    void showLoadErrorAlert(int errorId, ILectureLogicHost*) override { alerts.append(errorId); }
};

// A start without a roster record. The entries "k7" and "たろう" are the ones the free space test
// finds again in the user's id and slot name.
class FreeSpaceStart : public UrlStartInfo
{
public:
    FreeSpaceStart() { setFreeSpaceItem(QJsonArray{10, "k7", "たろう", 1, 2, ""}); }
};

// The login id is what the chain looks for in the roster: in a row such as "s1,p,R,N,student01"
// the last field is compared with it, and the first becomes the user's id.
void signIn(const QString& loginId)
{
    LoginInfo session;
    session.setLoginId(loginId);
    SystemParams::setLoginInfo(session);
}

// Keeps the order of arrival and any repeats, so the result can be compared with the expected
// course of the chain.
QStringList paths(const QJsonArray& requests)
{
    QStringList out;
    for (const QJsonValue& r : requests)
        out << r.toObject().value("path").toString();
    return out;
}

} // namespace

// One server serves all the tests here, and sign-in, start info and settings are process-wide. The
// tests stay independent because init() puts that state back before each of them. Most start the
// chain with readSetup() and wait on the host's counters: completions rises when the pictures are
// in, nextSteps when the chain ends early.
class tst_LessonSetup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DevServer> m_server;

    // Returns at once; the rest of the chain runs from the callback in the event loop. The
    // callback holds logic by reference, so a test has to wait for the chain's outcome before
    // logic goes out of scope.
    template <typename Logic>
    void readSetup(Logic& logic, const QString& lessonId, const QString& playMode)
    {
        ReadKVFFile::readClassInfo(lessonId, playMode, [&logic](const QString& text) { logic.getServerTime(text); },
                                   &logic);
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        // The server's address is known once it runs, so the service root can't be set earlier. If
        // a check above fails, Qt Test skips the test functions, which use m_server without
        // looking.
        Const::loadSettings({"--service-root=" + m_server->url()});
    }
    // Runs before each test and also before each data row. The tests count requests from zero and
    // script the same paths with different bodies, so the server has to forget both.
    void init()
    {
        QVERIFY(m_server->reset());
        SystemParams::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        ReadKVFFile::reset();
        // Has to follow SystemParams::reset(), which would otherwise wipe the sign-in again. Tests
        // that need another user sign in once more themselves.
        signIn("student01");
    }

    void liveChainWithAppendedFilesAndRoster()
    {
        // Set up before the chain starts, so that the channel the dispatcher asks for ends up in
        // channels.made, where its parameters can be checked.
        ChannelRecorder channels;
        LessonTestHost host("live01", "#live");
        StudentLectureLogic logic(&host);
        SystemParams::setUserInfo(std::nullopt); // the screen clears it before the setup arrives
        readSetup(logic, "live01", "#live");
        // Completion comes after the last picture, so everything below can be read without further
        // waiting.
        QTRY_COMPARE_WITH_TIMEOUT(host.completions, 1, 10000);

        const LessonViewInfo& info = host.info;
        // The first appended file overrides the main title, the second brings the roster.
        QCOMPARE(info.Title(), QString("サンプル授業（ライブ・第1回）"));
        QCOMPARE(info.FlashUrl(), QString("rtmp://127.0.0.1:1935/sorvanti"));
        QCOMPARE(info.WbLib(), m_server->url("contents/sample01/"));
        QCOMPARE(info.WritingSpeed(), 2000);
        QCOMPARE(info.ResponseYesMessage(), (QStringList{"はい", "わかった"}));

        const auto own = SystemParams::UserInfo();
        QVERIFY(own);
        QCOMPARE(own->Id(), QString("s001"));
        QCOMPARE(own->Name(), QString("はなこ"));
        QCOMPARE(own->Password(), QString("pw001"));
        // The order has three ids while the full list has four records. "s003", whose real name
        // carries a leading "*", is missing from the order but can still be looked up in names.
        QCOMPARE(host.order, (QStringList{"s001", "s002", "s004"}));
        QCOMPARE(info.StudentAllList().size(), 4);
        QCOMPARE(info.StudentAllList().at(1).Password(), QString()); // another student's
        QCOMPARE(host.names.value("s003").toMap().value("realName").toString(), QString("*聴講 三郎"));
        QVERIFY(!host.names.contains("s900")); // the main file's roster was replaced

        // The dispatcher: own slot of the own record, the lesson's channel.
        QVERIFY(host.dispatcher);
        QCOMPARE(channels.made.size(), 1);
        QCOMPARE(channels.made[0].serverUrl, QString("rtmp://127.0.0.1:1935/sorvanti"));
        QCOMPARE(channels.made[0].sharedObjectName, QString("live01"));
        QCOMPARE(channels.made[0].ownSlot, QString("@Canvas_s001"));
        QCOMPARE(host.nextSteps, 0); // the screen's completion step goes on from here

        // The two lists run in parallel: the name at an index belongs to the file name at the same
        // index, so "表紙" is board1.png.
        QCOMPARE(info.ImageOrder(), (QStringList{"表紙", "グラフ", "まとめ"}));
        QCOMPARE(info.ImageFileNames(), (QStringList{"board1.png", "board2.jpg", "board3.png"}));
        for (const QString& name : info.ImageOrder()) {
            const QVariant picture = info.ImageFiles().value(name);
            // The type is compared before the value is taken, because QVariant can convert some
            // other types to QImage. A name without a picture gives an invalid variant and fails
            // here too.
            QCOMPARE(picture.metaType(), QMetaType::fromType<QImage>());
            QCOMPARE(picture.value<QImage>().size(), QSize(320, 240));
        }

        const QJsonArray requests = m_server->requests();
        const QStringList got = paths(requests);
        const QStringList chain{"/MPLQmodules/setupConfigurations/live01.kvf",
                                "/MPLQmodules/setupConfigurations/live01-stream.kvf",
                                "/MPLQmodules/setupConfigurations/live01-roster.kvf",
                                "/contents/sample01/WBLib/files.kvf"};
        // The four text files are read strictly one after another, since each is known from those
        // before it. The three pictures make up the rest of the 7 requests, and their order is
        // left open.
        QCOMPARE(got.mid(0, 4), chain);
        QCOMPARE(got.size(), 7);
        for (const QJsonValue& r : requests) {
            const QJsonObject o = r.toObject();
            if (o.value("path").toString().contains("/board"))
                QCOMPARE(o.value("query").toString(), QString()); // pictures carry no cache-buster
        }
    }

    void movieScreenGoesThroughTheSameChain()
    {
        ChannelRecorder channels;
        LessonTestHost host("live01", "#live");
        StudentMovieLogic logic(&host);
        readSetup(logic, "live01", "#live");
        QTRY_COMPARE_WITH_TIMEOUT(host.completions, 1, 10000);
        QVERIFY(host.dispatcher);
        QCOMPARE(SystemParams::UserInfo()->Id(), QString("s001"));
    }

    void freeSpaceStartUsesTheNicknameAndIgnoresTheRoster()
    {
        ChannelRecorder channels;
        // Has to be in place before the reading starts, because the chain decides from it whether
        // the roster counts. The sign-in from init() is still "student01", so without it the id
        // would be "s001".
        CommonHelper::setUrlStartInfo(std::make_shared<FreeSpaceStart>());
        LessonTestHost host("live01", "#live");
        StudentLectureLogic logic(&host);
        readSetup(logic, "live01", "#live");
        QTRY_COMPARE_WITH_TIMEOUT(host.completions, 1, 10000);
        CommonHelper::setUrlStartInfo(nullptr);
        QCOMPARE(SystemParams::UserInfo()->Id(), QString("たろう"));
        QVERIFY(host.order.isEmpty());
        QVERIFY(host.info.StudentAllList().isEmpty());
        QCOMPARE(channels.made.size(), 1);
        // The slot name is built from the nickname and the key: "たろう" and "k7" give
        // "@Canvas_たろう<<k7>>".
        QCOMPARE(channels.made[0].ownSlot, QString("@Canvas_たろう<<k7>>"));
    }

    void noOwnRecordOpensNoChannel()
    {
        ChannelRecorder channels;
        // Replaces the sign-in from init() with an id that no roster row has. The chain then
        // reports the next step to the host and stops before the dispatcher and the image list.
        signIn("nobody");
        LessonTestHost host("live01", "#live");
        StudentLectureLogic logic(&host);
        readSetup(logic, "live01", "#live");
        QTRY_COMPARE_WITH_TIMEOUT(host.nextSteps, 1, 10000);
        QVERIFY(!SystemParams::UserInfo());
        QVERIFY(!host.dispatcher);
        QVERIFY(channels.made.isEmpty());
        QVERIFY(m_server->requestsTo("/contents/sample01/WBLib/files.kvf").isEmpty());
    }

    void withoutContentBaseTheChainGoesOn()
    {
        ChannelRecorder channels;
        // Lines end in a carriage return, and the roster stands between <start> and <end> in the
        // main file itself. The file gives a title and a roster but no content base.
        QVERIFY(m_server->script(QJsonObject{{"path", "/MPLQmodules/setupConfigurations/bare.kvf"},
                                             {"body", "#LectureTitle: \"x\"\r<start>\rs1,p,R,N,student01\r<end>\r"}}));
        LessonTestHost host("bare", "#live");
        StudentLectureLogic logic(&host);
        readSetup(logic, "bare", "#live");
        QTRY_COMPARE_WITH_TIMEOUT(host.nextSteps, 1, 10000);
        QCOMPARE(SystemParams::UserInfo()->Id(), QString("s1"));
        // The own record was found, yet that alone opens no dispatcher. Without a content base
        // there is no image list to read either, so the chain ends with the next step and not with
        // a completion.
        QVERIFY(!host.dispatcher);
        QCOMPARE(host.completions, 0);
    }

    void chainStopsAtAUrlAlreadyRead()
    {
        ChannelRecorder channels;
        const QString a = "/MPLQmodules/setupConfigurations/loop.kvf";
        const QString b = "/chain/b.kvf";
        // The main file names b, and b names itself. The roster stands in b, so finding the own
        // record also shows that an appended file was taken in before the chain stopped.
        QVERIFY(m_server->script(QJsonArray{
            QJsonObject{{"path", a}, {"body", "#LectureTitle: \"a\"\r#appendConfig: \"" + m_server->url("chain/b.kvf") + "\"\r"}},
            QJsonObject{{"path", b},
                        {"body", "<start>\rs1,p,R,N,student01\r<end>\r#appendConfig: \"" + m_server->url("chain/b.kvf") + "\"\r"}},
        }));
        LessonTestHost host("loop", "#live");
        StudentLectureLogic logic(&host);
        readSetup(logic, "loop", "#live");
        QTRY_COMPARE_WITH_TIMEOUT(host.nextSteps, 1, 10000); // no content base: next step
        QCOMPARE(m_server->requestsTo(b).size(), 1);
        // The list holds the appended files; the main configuration is not in it.
        QCOMPARE(logic.chainRead(), QStringList{m_server->url("chain/b.kvf")});
    }

    // Every URL of the chain, the main configuration's included, is read once, however
    // the file that names it again spells it.
    void chainReadsEveryUrlOnce_data()
    {
        // A path below the server's root. The title column holds the title of the last file that
        // should be read, which also tells the test whether c.kvf is expected.
        QTest::addColumn<QString>("backTo"); // what the appended file names next
        QTest::addColumn<QString>("title");
        QTest::newRow("the main configuration, verbatim") << "MPLQmodules/setupConfigurations/back.kvf" << "b";
        // This row and the other dot and parent steps spell an address that has already been read
        // in another way. They pass if addresses are normalized before they are compared.
        QTest::newRow("the main configuration, with a dot step")
            << "MPLQmodules/./setupConfigurations/back.kvf" << "b";
        QTest::newRow("the main configuration, with a parent step")
            << "MPLQmodules/x/../setupConfigurations/back.kvf" << "b";
        QTest::newRow("itself, with a dot step") << "chain/./b.kvf" << "b";
        // The counter-check: a file not read before must still be followed, so a guard that simply
        // stopped after one appended file would fail here.
        QTest::newRow("a new file") << "chain/c.kvf" << "c";
    }
    void chainReadsEveryUrlOnce()
    {
        QFETCH(QString, backTo);
        QFETCH(QString, title);
        ChannelRecorder channels;
        const QString main = "/MPLQmodules/setupConfigurations/back.kvf";
        QVERIFY(m_server->script(QJsonArray{
            QJsonObject{{"path", main},
                        {"body", "#LectureTitle: \"main\"\r<start>\rs1,p,R,N,student01\r<end>\r#appendConfig: \""
                                     + m_server->url("chain/b.kvf") + "\"\r"}},
            QJsonObject{{"path", "/chain/b.kvf"},
                        {"body", "#LectureTitle: \"b\"\r#appendConfig: \"" + m_server->url(backTo) + "\"\r"}},
            QJsonObject{{"path", "/chain/c.kvf"}, {"body", "#LectureTitle: \"c\"\r"}},
        }));
        LessonTestHost host("back", "#live");
        StudentLectureLogic logic(&host);
        readSetup(logic, "back", "#live");
        QTRY_COMPARE_WITH_TIMEOUT(host.nextSteps, 1, 10000); // no content base: next step
        QCOMPARE(m_server->requestsTo(main).size(), 1);
        QCOMPARE(m_server->requestsTo("/chain/b.kvf").size(), 1);
        QCOMPARE(m_server->requestsTo("/chain/c.kvf").size(), title == "c" ? 1 : 0);
        QCOMPARE(host.info.Title(), title); // the appended values hold
        // The total catches what the counts per path can't: a request sent under an odd spelling
        // such as "/MPLQmodules/./setupConfigurations/back.kvf". Main, b and c make 3; without c
        // it is 2.
        QCOMPARE(m_server->requests().size(), title == "c" ? 3 : 2);
    }

    void chainStopsAfter32Files()
    {
        ChannelRecorder channels;
        QJsonArray scripts;
        scripts.append(QJsonObject{{"path", "/MPLQmodules/setupConfigurations/long.kvf"},
                                   {"body", "<start>\rs1,p,R,N,student01\r<end>\r#appendConfig: \"" + m_server->url("chain/1.kvf") + "\"\r"}});
        // 40 files are more than the chain may read, and each names the one after it. The stop can
        // therefore come from the limit alone and not from a file that isn't there.
        for (int i = 1; i <= 40; ++i)
            scripts.append(QJsonObject{{"path", QString("/chain/%1.kvf").arg(i)},
                                       {"body", QString("#LectureTitle: \"%1\"\r#appendConfig: \"%2\"\r")
                                                    .arg(i)
                                                    .arg(m_server->url(QString("chain/%1.kvf").arg(i + 1)))}});
        QVERIFY(m_server->script(scripts));
        LessonTestHost host("long", "#live");
        StudentLectureLogic logic(&host);
        readSetup(logic, "long", "#live");
        // The files are read one after another, 32 in a row, hence the longer timeout.
        QTRY_COMPARE_WITH_TIMEOUT(host.nextSteps, 1, 20000);
        QCOMPARE(host.info.Title(), QString("31")); // the main file and 31 appended ones
        QCOMPARE(m_server->requestsTo("/chain/32.kvf").size(), 0);
        QCOMPARE(m_server->requestsTo("/chain/31.kvf").size(), 1);
    }

    // Board pictures are held to the picture cap, not to that of a text (16 MiB).
    void boardPictureLargerThanATextLoads()
    {
        LessonTestHost host("live01", "#live");
        AlertCounting<StudentLectureLogic> logic(&host);
        // The setup is skipped: the content base is set by hand and the list text is passed
        // straight to cbReadFiles(). The picture is then fetched from the base plus "WBLib/" plus
        // the file name, here /lib/WBLib/big.bmp.
        host.info.setWbLib(m_server->url("lib/"));
        // At 3 bytes a pixel this makes 2600 × 2200 × 3 = 17,160,000 bytes, just above the
        // 16,777,216 of 16 MiB. BMP stores the pixels uncompressed, so a single color doesn't
        // shrink the file.
        QImage picture(2600, 2200, QImage::Format_RGB888);
        picture.fill(Qt::darkCyan);
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "BMP"));
        QVERIFY(bmp.size() > 16 * 1024 * 1024);
        // The script is JSON, which can't hold raw bytes, so the picture travels as base64 and the
        // server is told to decode it.
        QVERIFY(m_server->script(QJsonObject{{"path", "/lib/WBLib/big.bmp"},
                                             {"body", QString::fromLatin1(bmp.toBase64())},
                                             {"bodyEncoding", "base64"},
                                             {"contentType", "image/bmp"}}));
        logic.cbReadFiles("<files>\r#fileName: \"big.bmp\"\r#name: \"big\"\r</files>\r");
        // Success and failure are added up so that a failed load ends the wait at once; the next
        // line then tells the two apart.
        QTRY_COMPARE_WITH_TIMEOUT(host.completions + logic.alerts.size(), 1, 30000);
        QVERIFY(logic.alerts.isEmpty());
        QCOMPARE(host.info.ImageFiles().value("big").value<QImage>().size(), QSize(2600, 2200));
    }

    void newReadingCancelsTheLoadsItReplaces()
    {
        LessonTestHost host("live01", "#live");
        AlertCounting<StudentLectureLogic> logic(&host);
        host.info.setWbLib(m_server->url("lib/"));
        // The answer is late and a failure on purpose: if the load were not cancelled, it would
        // show up as an alert. The 2000 ms wait at the end is longer than this delay of 1500 ms.
        QVERIFY(m_server->script(QJsonArray{
            QJsonObject{{"path", "/lib/WBLib/slow.png"}, {"delayMs", 1500}, {"status", 404}},
        }));
        logic.cbReadFiles("<files>\r#fileName: \"slow.png\"\r#name: \"old\"\r</files>\r");
        // The request has to be at the server before the second reading starts, otherwise there
        // would be no running load to cancel.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestsTo("/lib/WBLib/slow.png").size(), 1, 5000);
        // Pending loads are listed by the picture's name, not by its file name.
        QCOMPARE(logic.pendingLoads(), QStringList{"old"});

        host.info.setWbLib(m_server->url("contents/sample01/"));
        logic.cbReadFiles("<files>\r#fileName: \"board3.png\"\r#name: \"new\"\r</files>\r");
        QTRY_COMPARE_WITH_TIMEOUT(host.completions, 1, 5000);
        QCOMPARE(host.info.ImageOrder(), QStringList{"new"});
        // The replaced load's late 404 reaches nobody: no alert, no second completion.
        QTest::qWait(2000);
        QVERIFY(logic.alerts.isEmpty());
        QCOMPARE(host.completions, 1);
        QVERIFY(logic.pendingLoads().isEmpty());
    }

    void pictureFailureAlertsOnceAndNeverCompletes()
    {
        LessonTestHost host("live01", "#live");
        AlertCounting<StudentLectureLogic> logic(&host);
        host.info.setWbLib(m_server->url("contents/sample01/"));
        // One good and one missing picture: the good one must not be enough for a completion.
        const QString list = "<files>\r#fileName: \"board1.png\"\r#name: \"a\"\r</files>\r"
                             "<files>\r#fileName: \"missing.png\"\r#name: \"b\"\r</files>\r";
        logic.cbReadFiles(list);
        QTRY_COMPARE_WITH_TIMEOUT(logic.alerts.size(), 1, 5000);
        QCOMPARE(logic.alerts[0], 404);
        // The failure ends the whole reading, so the good picture isn't left pending either.
        QVERIFY(logic.pendingLoads().isEmpty());
        logic.cbReadFiles(list); // a later reading fails again: no second alert
        // The second request proves that the later reading really tried again and that the missing
        // alert isn't due to a skipped load. The server sees the request before the client has
        // handled the 404, so the short wait after it gives an alert time to appear.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->requestsTo("/contents/sample01/WBLib/missing.png").size() == 2, 5000);
        QTest::qWait(300);
        QCOMPARE(logic.alerts.size(), 1);
        QCOMPARE(host.completions, 0);
    }

    void onDemandLectureLogByTick()
    {
        ChannelRecorder channels;
        LessonTestHost host("od01", "#od");
        StudentLectureLogic logic(&host);
        readSetup(logic, "od01", "#od");
        QTRY_COMPARE_WITH_TIMEOUT(host.completions, 1, 10000);
        QCOMPARE(host.info.Title(), QString("サンプル授業（オンデマンド）"));
        // The "#od" mode takes the setup from a directory of its own, setupConfigurationsOD.
        QVERIFY(m_server->requestsTo("/MPLQmodules/setupConfigurationsOD/od01.kvf").size() == 1);

        bool read = false;
        // The log is read separately, after the setup has supplied the content base. Its text goes
        // through displayStroke() before it is parsed, so the checks below see the changed
        // entries. The flag is set last, which means that the wait ends with the log fully taken
        // in.
        ReadKVFFile::readLogInfo(host.info.WbLib(), [&](const QString& text) {
            logic.readOndemandLog(LogChangeHelper::displayStroke(text));
            read = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(read, 10000);
        const LessonViewInfo& info = host.info;
        // Before the lecturer's start only board selection survives; the start entry's
        // tick is the lesson-start tick.
        QCOMPARE(info.OndemandLogsOrder(), (QStringList{"60", "240", "300", "420", "600", "900", "3600"}));
        QCOMPARE(info.OndemandStartTimeFromTicks(), 240);
        // The same moment in another unit: 240 × 1000 / 60 = 4000, which fits 60 ticks to the
        // second and a time in milliseconds.
        QCOMPARE(info.OndemandStartTime(), 4000);
        const QVariantMap logs = info.OndemandLogs();
        // Entries that share a tick are gathered in a list under that tick and don't replace each
        // other.
        QCOMPARE(logs.value("300").toList().size(), 2);
        const QVariantMap stroke = logs.value("420").toList().value(0).toMap().value("#datalist").toMap();
        QCOMPARE(stroke.value("#command").toString(), QString("#canvas_displayStroke"));
        QCOMPARE(stroke.value("#data").toMap().value("#strokelist").toList().size(), 3);
        const QVariantList stack = logs.value("600").toList();
        QCOMPARE(stack.size(), 3);
        QStringList said;
        for (const QVariant& r : stack)
            said << r.toMap().value("#datalist").toMap().value("#data").toMap().value("#msg").toString();
        // Entries of one tick keep their order, so the three messages at tick 600 are compared in
        // sequence.
        QCOMPARE(said, (QStringList{"はい", "わかった", "よくできました"}));
    }
};

QTEST_MAIN(tst_LessonSetup)
#include "tst_LessonSetup.moc"
