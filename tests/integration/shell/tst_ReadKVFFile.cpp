#include "support/DevServer.h"

#include "UncaughtErrors.h"

#include "platform/device/Device.h"
#include "platform/net/HttpClient.h"
#include "platform/text/ShiftJis.h"
#include "platform/time/Guard.h"
#include "platform/time/ManualClock.h"
#include "shell/core/Const.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/core/SystemError.h"
#include "shell/core/SystemParams.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr qint64 DeviceNow = 1'790'000'000'000;
const QString HttpDate = QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT");
const qint64 HttpDateMs = QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC).toMSecsSinceEpoch();


void writeUtf8(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}
} // namespace

class tst_ReadKVFFile : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_root.isValid());
        writeUtf8(m_root.filePath("MPLQmodules/serviceList.kvf"),
                  QStringLiteral("<distribution>\n#title:\"授業終了～①髙\"\n</distribution>\n"));
        writeUtf8(m_root.filePath("c/LecLog/LecLog.kvf"), QStringLiteral("#1:\"ｱ②\"\r\n#2:\"x\""));
        writeUtf8(m_root.filePath("c/LecLog/QTSMT.kvf"), QString());
        m_server = std::make_unique<DevServer>(m_root.path());
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        Const::loadSettings({u"--service-root="_qs + m_server->url()});
        SystemParams::reset();
        ReadKVFFile::reset();
        platform::HttpClient::setTimeoutMs(platform::HttpClient::DefaultTimeoutMs);
    }
    void cleanup()
    {
        m_server.reset();
        ReadKVFFile::reset();
        SystemParams::reset();
        platform::Device::setAppStorageFolder({});
    }

    void shiftJisBodiesAreDecoded_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("expected");
        QTest::newRow("service list, CR line ends")
            << "serviceList" << QStringLiteral("<distribution>\r#title:\"授業終了～①髙\"\r</distribution>\r");
        QTest::newRow("lecture log") << "log" << QStringLiteral("#1:\"ｱ②\"\r#2:\"x\"");
        QTest::newRow("empty body") << "qtsmt" << QString();
    }
    void shiftJisBodiesAreDecoded()
    {
        QFETCH(QString, which);
        QFETCH(QString, expected);
        UncaughtErrors errors;
        std::optional<QString> got;
        auto cb = [&](const QString& text) { got = text; };
        ReadKVFFile::Loader loader;
        if (which == u"serviceList")
            loader = ReadKVFFile::readServiceList(cb);
        else if (which == u"log")
            loader = ReadKVFFile::readLogInfo(m_server->url("c/"), cb);
        else
            loader = ReadKVFFile::readQTSMTInfo(m_server->url("c/"), cb);
        QVERIFY(loader && loader->started());
        QVERIFY(!got);
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 10'000);
        QCOMPARE(*got, expected);
        QVERIFY(loader->complete());
        QVERIFY(errors.messages.isEmpty());
    }

    void eachReadAsksForItsFile_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("path");
        QTest::newRow("board image list") << "files" << "/c/WBLib/files.kvf";
        QTest::newRow("HLS start times") << "hls" << "/c/LecLog/HLSSMT.kvf";
        QTest::newRow("RTMP start times") << "rtmp" << "/c/LecLog/RTMPSMT.kvf";
        QTest::newRow("appended file, URL unchanged") << "append" << "/c/more/append 1.kvf";
        QTest::newRow("main menu of the service") << "main" << "/root/services/svc/menuConfigs/recentMenu.kvf";
    }
    void eachReadAsksForItsFile()
    {
        QFETCH(QString, which);
        QFETCH(QString, path);
        const QString body = QStringLiteral("#本文:\"①\"");
        writeUtf8(m_root.filePath(path.mid(1)), body);
        SystemParams::setServiceId(u"svc"_qs);
        SystemParams::setRootUrlList({{u"svc"_qs, m_server->url("root/")}});
        UncaughtErrors errors;
        std::optional<QString> got;
        auto cb = [&](const QString& text) { got = text; };
        const QString base = m_server->url("c/");
        ReadKVFFile::Loader loader;
        if (which == u"files")
            loader = ReadKVFFile::readFiles(base, cb);
        else if (which == u"hls")
            loader = ReadKVFFile::readHLSSMTInfo(base, cb);
        else if (which == u"rtmp")
            loader = ReadKVFFile::readRTMPSMTInfo(base, cb);
        else if (which == u"append")
            loader = ReadKVFFile::readCommonInfo(m_server->url("c/more/append 1.kvf"), cb);
        else
            loader = ReadKVFFile::readMainMenu(u"svc"_qs, cb);
        QVERIFY(loader && loader->started());
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 10'000);
        QCOMPARE(*got, body);
        QCOMPARE(m_server->requestsTo(path).size(), 1);
        QVERIFY(errors.messages.isEmpty());
    }

    void startTimeProbesAnswerOnceWithoutError_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("exists");
        QTest::newRow("HLS, there") << "HLS" << true;
        QTest::newRow("HLS, missing") << "HLS" << false;
        QTest::newRow("RTMP, there") << "RTMP" << true;
        QTest::newRow("RTMP, missing") << "RTMP" << false;
    }
    void startTimeProbesAnswerOnceWithoutError()
    {
        QFETCH(QString, kind);
        QFETCH(bool, exists);
        const QString path = u"/c/LecLog/"_qs + kind + u"SMT.kvf"_qs;
        QFile::remove(m_root.filePath(path.mid(1)));
        if (exists)
            writeUtf8(m_root.filePath(path.mid(1)), u"#1:\"0\""_qs);
        UncaughtErrors errors;
        QList<bool> answers;
        const auto cb = [&](bool found) { answers << found; };
        if (kind == u"HLS")
            ReadKVFFile::checkExistsHLSSMTInfo(m_server->url("c/"), cb);
        else
            ReadKVFFile::checkExistsRTMPSMTInfo(m_server->url("c/"), cb);
        QVERIFY(answers.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 10'000);
        QCOMPARE(answers.first(), exists);
        // A probe is a plain GET: no cache-buster; a missing file is no error.
        const QJsonArray got = m_server->requestsTo(path);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().toObject().value("query").toString(), QString());
        QVERIFY(errors.messages.isEmpty());
    }

    void cacheBusterJoinsTheQuery_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::newRow("no query") << "c/LecLog/LecLog.kvf" << QString::number(DeviceNow);
        QTest::newRow("query already there") << "c/LecLog/LecLog.kvf?k=v" << "k=v&" + QString::number(DeviceNow);
    }
    void cacheBusterJoinsTheQuery()
    {
        QFETCH(QString, path);
        QFETCH(QString, query);
        platform::ManualClock clock(DeviceNow);
        bool called = false;
        auto loader = ReadKVFFile::readCommonInfo(m_server->url(path), [&](const QString&) { called = true; });
        QTRY_VERIFY_WITH_TIMEOUT(called, 10'000);
        const QJsonArray got = m_server->requestsTo("/c/LecLog/LecLog.kvf");
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().toObject().value("query").toString(), query);
    }

    void buyCatalogueEncodesItsValues()
    {
        platform::ManualClock clock(DeviceNow);
        SystemParams::setEcUrlList({{u"s&1"_qs, m_server->url("shop/")}});
        UncaughtErrors errors;
        auto loader = ReadKVFFile::readBuyLessonMenu(u"s&1"_qs, QStringLiteral("山田 太郎"), u"a=b#c"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(errors.ids, QList<int>({404}), 10'000);
        const QJsonObject fields =
            m_server->requestsTo("/shop/plugin/RecentMenu/").first().toObject().value("queryFields").toObject();
        QCOMPARE(fields.value("serviceid").toString(), u"s&1"_qs);
        QCOMPARE(fields.value("userid").toString(), QStringLiteral("山田 太郎"));
        QCOMPARE(fields.value("discernmentid").toString(), u"a=b#c"_qs);
        QVERIFY(fields.contains(QString::number(DeviceNow)));
        QCOMPARE(fields.size(), 4);
    }

    void menuReadsNeedASelectedService()
    {
        auto loader = ReadKVFFile::readMainMenu(u"svc"_qs, [](const QString&) { QFAIL("no read expected"); });
        QVERIFY(loader);
        QVERIFY(!loader->started());
        loader->close();
        loader->close();
        QVERIFY(!ReadKVFFile::readBuyLessonMenu({}, u"u"_qs, u"d"_qs)->started());

        SystemParams::setServiceId(u"svc"_qs);
        SystemParams::setRootUrlList({{u"svc"_qs, m_server->url("root/")}});
        UncaughtErrors errors;
        auto menu = ReadKVFFile::readSubMenu(u"svc"_qs, u"../menu 1"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(errors.ids, QList<int>({404}), 10'000);
        const QJsonArray all = m_server->requests();
        QCOMPARE(all.size(), 1);
        // The id stays one segment: no step out of the service's folder.
        QCOMPARE(all.first().toObject().value("path").toString(), u"/root/services/svc/menuConfigs/../menu 1.kvf"_qs);
        QVERIFY(all.first().toObject().value("headers").toObject().value("host").toString().contains(u"127.0.0.1"_qs));
    }

    // What goes on the wire, not the string built: an id that cannot travel as one path
    // segment is not sent at all and the read ends on its failure path.
    void idsInMenuPathsStayOneSegmentOnTheWire_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("menuId");
        QTest::addColumn<QString>("target"); // "" : nothing may be sent
        const QString menus = u"/root/services/%1/menuConfigs/"_qs;
        QTest::newRow("main menu, parent step") << "main" << ".." << "" << "";
        QTest::newRow("main menu, current step") << "main" << "." << "" << "";
        QTest::newRow("main menu, empty id") << "main" << "" << "" << "";
        QTest::newRow("sub-menu, parent step") << "sub" << ".." << "m1" << "";
        QTest::newRow("sub-menu, parent step as the menu") << "sub" << "svc" << ".."
                                                            << menus.arg("svc") + "...kvf";
        QTest::newRow("main menu, slash") << "main" << "a/b" << "" << menus.arg("a%2Fb") + "recentMenu.kvf";
        QTest::newRow("main menu, typed escapes") << "main" << "%2E%2E" << ""
                                                   << menus.arg("%252E%252E") + "recentMenu.kvf";
        QTest::newRow("main menu, three dots") << "main" << "..." << "" << menus.arg("...") + "recentMenu.kvf";
        QTest::newRow("sub-menu, backslash and blank") << "sub" << "a\\b" << "x y"
                                                        << menus.arg("a%5Cb") + "x%20y.kvf";
    }
    void idsInMenuPathsStayOneSegmentOnTheWire()
    {
        QFETCH(QString, which);
        QFETCH(QString, id);
        QFETCH(QString, menuId);
        QFETCH(QString, target);
        SystemParams::setServiceId(u"svc"_qs);
        SystemParams::setRootUrlList({{u"svc"_qs, m_server->url("root/")}});
        UncaughtErrors errors;
        bool called = false;
        auto cb = [&](const QString&) { called = true; };
        auto loader = which == u"main" ? ReadKVFFile::readMainMenu(id, cb) : ReadKVFFile::readSubMenu(id, menuId, cb);
        QVERIFY(loader);
        QList<int> heard;
        loader->addFailListener([&](const platform::HttpFailure& f) { heard << f.code; });
        QTRY_COMPARE_WITH_TIMEOUT(errors.messages.size(), 1, 10'000);
        QVERIFY(!called);
        // A later read proves that anything the first one sent has been recorded.
        bool witness = false;
        auto second = ReadKVFFile::readLogInfo(m_server->url("c/"), [&](const QString&) { witness = true; });
        QTRY_VERIFY_WITH_TIMEOUT(witness, 10'000);
        QJsonArray sent;
        for (const QJsonValue& r : m_server->requests()) {
            if (r.toObject().value("path").toString() != u"/c/LecLog/LecLog.kvf")
                sent.append(r);
        }
        if (target.isEmpty()) {
            QVERIFY2(sent.isEmpty(), qPrintable(sent.first().toObject().value("target").toString()));
            QCOMPARE(heard.size(), 1);
            QVERIFY(errors.messages.first().startsWith(QStringLiteral("ネットワークの接続に失敗しました。\nエラーID:")));
        } else {
            QCOMPARE(sent.size(), 1);
            const QString got = sent.first().toObject().value("target").toString();
            QCOMPARE(got.left(got.indexOf(u'?')), target);
            QCOMPARE(errors.ids, QList<int>({404})); // nothing is served there
            QVERIFY(heard.isEmpty());
        }
    }

    void statusOtherThan200RaisesAndNeverCallsBack_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
        QTest::newRow("204") << 204;
    }
    void statusOtherThan200RaisesAndNeverCallsBack()
    {
        QFETCH(int, status);
        platform::ManualClock clock(DeviceNow);
        QVERIFY(m_server->script(QJsonObject{{"path", "/x.kvf"}, {"status", status}, {"body", "本文"}, {"date", HttpDate}}));
        UncaughtErrors errors;
        bool called = false;
        auto loader = ReadKVFFile::readKvf(m_server->url("x.kvf"), [&](const QString&) { called = true; });
        QTRY_COMPARE_WITH_TIMEOUT(errors.messages.size(), 1, 10'000);
        QCOMPARE(errors.messages.first(), QStringLiteral("ネットワークの接続に失敗しました。\nステータス:%1").arg(status));
        QCOMPARE(errors.ids.first(), status);
        // A later good reply proves the first one had its chance to call back.
        bool witness = false;
        auto second = ReadKVFFile::readLogInfo(m_server->url("c/"), [&](const QString&) { witness = true; });
        QTRY_VERIFY_WITH_TIMEOUT(witness, 10'000);
        QVERIFY(!called);
        QVERIFY(!loader->complete());
        QVERIFY(ReadKVFFile::serverNowMs() != HttpDateMs);
    }

    void transportFailureRaisesTheConnectError_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("errorId");
        QTest::newRow("connection refused") << "refused" << 1;
        QTest::newRow("no reply within the time-out") << "timeout" << 4;
        QTest::newRow("a byte a second: ends at the 30 s deadline") << "trickle" << 4;
        QTest::newRow("cut off mid-body") << "cut" << 2;
        QTest::newRow("body over the cap of a text") << "huge" << 99;
    }
    void transportFailureRaisesTheConnectError()
    {
        QFETCH(QString, kind);
        QFETCH(int, errorId);
        const bool timeout = kind == u"timeout";
        platform::ManualClock clock(DeviceNow);
        UncaughtErrors errors;
        bool called = false;
        QString url;
        QTcpServer trickler;
        if (timeout) {
            platform::HttpClient::setTimeoutMs(1'500);
            QVERIFY(m_server->script(QJsonObject{{"path", "/slow.kvf"}, {"delayMs", 30'000}}));
            url = m_server->url("slow.kvf");
        } else if (kind == u"trickle") {
            trickler.listen(QHostAddress::LocalHost, 0);
            url = QStringLiteral("http://127.0.0.1:%1/trickle.kvf").arg(trickler.serverPort());
        } else if (kind == u"huge") {
            writeUtf8(m_root.filePath("huge.kvf"), QString(16 * 1024 * 1024 + 1, u'a'));
            url = m_server->url("huge.kvf");
        } else if (kind == u"cut") {
            QVERIFY(m_server->script(QJsonObject{{"path", "/cut.kvf"}, {"body", QString(900, u'x')}, {"truncateAfterBytes", 300}}));
            url = m_server->url("cut.kvf");
        } else {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            url = QStringLiteral("http://127.0.0.1:%1/a.kvf").arg(probe.serverPort());
        }
        auto loader = ReadKVFFile::readKvf(url, [&](const QString&) { called = true; });
        // A caller that waits for the reply hears of the failure before the error alert.
        QList<int> heard;
        loader->addFailListener([&](const platform::HttpFailure& f) {
            heard << f.code;
            QVERIFY(errors.messages.isEmpty());
        });
        if (timeout) {
            QTRY_COMPARE_WITH_TIMEOUT(m_server->requestsTo("/slow.kvf").size(), 1, 10'000);
            clock.advance(1'499);
            QVERIFY(errors.messages.isEmpty());
            clock.advance(1);
        }
        if (kind == u"trickle") {
            // The server answers at once and then sends one byte of the body a second.
            QTRY_VERIFY_WITH_TIMEOUT(trickler.hasPendingConnections(), 10'000);
            QTcpSocket* peer = trickler.nextPendingConnection();
            QByteArray request;
            QTRY_VERIFY_WITH_TIMEOUT((request += peer->readAll()).contains("\r\n\r\n"), 10'000);
            peer->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
            for (int second = 1; second <= 30; ++second) {
                QVERIFY2(errors.messages.isEmpty(), qPrintable(QString::number(second)));
                peer->write("a");
                QTRY_COMPARE_WITH_TIMEOUT(peer->bytesToWrite(), qint64(0), 10'000);
                clock.advance(second < 30 ? 1'000 : 999);
            }
            QVERIFY(errors.messages.isEmpty());
            clock.advance(1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(errors.messages.size(), 1, 10'000);
        QCOMPARE(errors.messages.first(), QStringLiteral("ネットワークの接続に失敗しました。\nエラーID:%1").arg(errorId));
        QCOMPARE(errors.ids.first(), errorId);
        QCOMPARE(heard, QList<int>({errorId}));
        QVERIFY(!called);
    }

    void dateHeaderMovesTheServerClockBeforeTheCallback()
    {
        platform::ManualClock clock(DeviceNow);
        QCOMPARE(ReadKVFFile::serverNowMs(), DeviceNow);
        QVERIFY(m_server->script(QJsonObject{{"path", "/dated.kvf"}, {"body", "a"}, {"date", HttpDate}}));
        qint64 seen = 0;
        auto loader = ReadKVFFile::readKvf(m_server->url("dated.kvf"), [&](const QString&) {
            seen = ReadKVFFile::serverNowMs();
        });
        QTRY_VERIFY_WITH_TIMEOUT(seen != 0, 10'000);
        QCOMPARE(seen, HttpDateMs);
        QCOMPARE(ReadKVFFile::ServerDate().toMSecsSinceEpoch(), HttpDateMs);
        // The server clock runs on with the device clock.
        clock.setNow(DeviceNow + 60'000);
        QCOMPARE(ReadKVFFile::serverNowMs(), HttpDateMs + 60'000);

        // A reply without a Date header leaves it alone.
        QVERIFY(m_server->script(QJsonObject{{"path", "/undated.kvf"}, {"body", "b"}, {"noDate", true}}));
        bool called = false;
        auto second = ReadKVFFile::readKvf(m_server->url("undated.kvf"), [&](const QString&) { called = true; });
        QTRY_VERIFY_WITH_TIMEOUT(called, 10'000);
        QCOMPARE(ReadKVFFile::serverNowMs(), HttpDateMs + 60'000);

        // Nor does one whose Date header gives no date.
        QVERIFY(m_server->script(QJsonObject{{"path", "/baddate.kvf"}, {"body", "c"}, {"date", "yesterday"}}));
        called = false;
        auto third = ReadKVFFile::readKvf(m_server->url("baddate.kvf"), [&](const QString&) { called = true; });
        QTRY_VERIFY_WITH_TIMEOUT(called, 10'000);
        QCOMPARE(ReadKVFFile::serverNowMs(), HttpDateMs + 60'000);
    }

    void closedLoaderNeverCallsBack_data()
    {
        QTest::addColumn<bool>("close");
        QTest::addColumn<bool>("called");
        QTest::newRow("left open") << false << true;
        QTest::newRow("closed between status and body end") << true << false;
    }
    void closedLoaderNeverCallsBack()
    {
        QFETCH(bool, close);
        QFETCH(bool, called);
        platform::ManualClock clock(DeviceNow);
        UncaughtErrors errors;
        QVERIFY(m_server->script(QJsonObject{{"path", "/stall.kvf"}, {"body", QString(3000, u'あ')},
                                             {"date", HttpDate}, {"pauseAfterBytes", 50}, {"pauseMs", 400}}));
        std::optional<QString> got;
        auto loader = ReadKVFFile::readKvf(m_server->url("stall.kvf"), [&](const QString& t) { got = t; });
        // The head has arrived once the Date header has moved the server clock.
        QTRY_COMPARE_WITH_TIMEOUT(ReadKVFFile::serverNowMs(), HttpDateMs, 10'000);
        QVERIFY(!got);
        if (close)
            loader->close();
        QVERIFY(m_server->script(QJsonObject{{"path", "/witness.kvf"}, {"body", "w"}, {"delayMs", 600}}));
        bool witness = false;
        auto second = ReadKVFFile::readKvf(m_server->url("witness.kvf"), [&](const QString&) { witness = true; });
        QTRY_VERIFY_WITH_TIMEOUT(witness, 10'000);
        QTRY_COMPARE_WITH_TIMEOUT(got.has_value(), called, 10'000);
        if (called)
            QCOMPARE(got->size(), 3000);
        QCOMPARE(loader->closed(), close);
        QCOMPARE(loader->complete(), called);
        QVERIFY(errors.messages.isEmpty());
    }

    void errorRaisedInTheCallbackReachesTheHandler()
    {
        UncaughtErrors errors;
        auto loader = ReadKVFFile::readServiceList([](const QString&) { throw SystemError(u"壊れた"_qs, 7); });
        QTRY_COMPARE_WITH_TIMEOUT(errors.messages, QStringList({u"壊れた"_qs}), 10'000);
        QCOMPARE(errors.ids, QList<int>({7}));
    }

    void identificationRequestIsAFormPost_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("withErrorFunc");
        QTest::newRow("200 to the callback") << 200 << true;
        QTest::newRow("500 to errorFunc") << 500 << true;
        QTest::newRow("500 without errorFunc does nothing") << 500 << false;
    }
    void identificationRequestIsAFormPost()
    {
        QFETCH(int, status);
        QFETCH(bool, withErrorFunc);
        const QString path = QStringLiteral("/app/api/util/getIdentification");
        Const::loadSettings({u"--service-root="_qs + m_server->url(), u"--identification-url="_qs + m_server->url(path)});
        QVERIFY(m_server->script(QJsonObject{{"path", path}, {"status", status}, {"body", QStringLiteral("#ID:\"識別\"")},
                                             {"date", HttpDate}}));
        UncaughtErrors errors;
        std::optional<QString> text;
        QList<int> statuses;
        ReadKVFFile::StatusFunc errorFunc;
        if (withErrorFunc)
            errorFunc = [&](int s) { statuses << s; };
        ReadKVFFile::readIdentificationID(QStringLiteral("学生"), u"pw&1"_qs, [&](const QString& t) { text = t; },
                                          errorFunc);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestsTo(path).size(), 1, 10'000);
        bool witness = false;
        auto second = ReadKVFFile::readLogInfo(m_server->url("c/"), [&](const QString&) { witness = true; });
        QTRY_VERIFY_WITH_TIMEOUT(witness, 10'000);
        QTRY_VERIFY_WITH_TIMEOUT(text.has_value() || !statuses.isEmpty() || !withErrorFunc, 10'000);
        if (status == 200) {
            QCOMPARE(*text, QStringLiteral("#ID:\"識別\""));
        } else {
            QVERIFY(!text);
            QCOMPARE(statuses, withErrorFunc ? QList<int>({500}) : QList<int>());
        }
        QVERIFY(errors.messages.isEmpty());
        const QJsonObject got = m_server->requestsTo(path).first().toObject();
        QCOMPARE(got.value("method").toString(), u"POST"_qs);
        QCOMPARE(got.value("query").toString(), QString());
        QCOMPARE(got.value("form").toObject().value("loginid").toString(), QStringLiteral("学生"));
        QCOMPARE(got.value("form").toObject().value("password").toString(), u"pw&1"_qs);
        // Form requests leave the server clock alone.
        QVERIFY(ReadKVFFile::serverNowMs() != HttpDateMs);
    }

    void downloadModeReadsTheLocalCopyAtOnce()
    {
        QTemporaryDir storage;
        platform::Device::setAppStorageFolder(storage.path());
        const auto write = [&](const QString& rel, const QString& text) {
            QDir().mkpath(QFileInfo(storage.filePath(rel)).absolutePath());
            QFile f(storage.filePath(rel));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(platform::ShiftJis::encode(text));
        };
        write("L1/setting.kvf", QStringLiteral("#設定:\"1\""));
        write("L1/append1.kvf", u"one"_qs);
        write("L1/append2.kvf", u"two"_qs);
        write("L1/WBLib/files.kvf", u"files"_qs);
        QStringList got;
        auto cb = [&](const QString& t) { got << t; };
        QVERIFY(!ReadKVFFile::readClassInfo(u"L1"_qs, u"#DL"_qs, cb));
        QVERIFY(!ReadKVFFile::readCommonInfo(m_server->url("ignored.kvf"), cb));
        QVERIFY(!ReadKVFFile::readCommonInfo(m_server->url("ignored.kvf"), cb));
        QVERIFY(!ReadKVFFile::readFiles(m_server->url("c/"), cb));
        QVERIFY(!ReadKVFFile::readHLSSMTInfo(m_server->url("c/"), cb));
        std::optional<bool> found;
        ReadKVFFile::checkExistsRTMPSMTInfo(m_server->url("c/"), [&](bool f) { found = f; });
        QCOMPARE(got, QStringList({QStringLiteral("#設定:\"1\""), u"one"_qs, u"two"_qs, u"files"_qs, u""_qs}));
        QCOMPARE(found, std::optional<bool>(false));
        QVERIFY_THROWS_EXCEPTION(std::exception, ReadKVFFile::readLogInfo(m_server->url("c/"), cb));
        QVERIFY_THROWS_EXCEPTION(std::exception, ReadKVFFile::readClassInfo(u".."_qs, u"#DL"_qs, cb));
        QVERIFY(m_server->requests().isEmpty());
    }

    void setupConfigurationFollowsThePlayMode_data()
    {
        QTest::addColumn<QString>("playMode");
        QTest::addColumn<QString>("path");
        QTest::newRow("live") << "#live" << "/MPLQmodules/setupConfigurations/L%2F2.kvf";
        QTest::newRow("on demand") << "#od" << "/MPLQmodules/setupConfigurationsOD/L%2F2.kvf";
    }
    void setupConfigurationFollowsThePlayMode()
    {
        QFETCH(QString, playMode);
        QFETCH(QString, path);
        UncaughtErrors errors;
        auto loader = ReadKVFFile::readClassInfo(u"L/2"_qs, playMode);
        QTRY_COMPARE_WITH_TIMEOUT(errors.ids, QList<int>({404}), 10'000);
        const QString target = m_server->requests().first().toObject().value("path").toString();
        QCOMPARE(QUrl::fromPercentEncoding(path.toUtf8()), target);
    }

private:
    QTemporaryDir m_root;
    std::unique_ptr<DevServer> m_server;
};

QTEST_GUILESS_MAIN(tst_ReadKVFFile)
#include "tst_ReadKVFFile.moc"
