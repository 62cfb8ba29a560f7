/*
 * Checks how a login reply becomes either a session record or the message shown for a failure. The
 * reply is tagged text in which a filled name marks success; without one, the type line of the
 * error block picks the message. Service blocks within a successful reply are parsed line by line
 * into key maps and gathered by service id, with a separate list keeping their order.
 */
#include "shell/login/LoginInfo.h"
#include "shell/login/LoginLogic.h"
#include "shell/text/MessageResource.h"

#include <QTest>

// The login reply read into the session record, or into the message of a failure.
class tst_LoginReply : public QObject
{
    Q_OBJECT

private slots:
    void failures_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        // The tag alone is not enough: an empty name fails just like a missing one.
        QTest::newRow("empty name, no error block")
            << "<name>\"\"</name>" << MessageResource::ERROR_NETWORK_OTHER();
        QTest::newRow("no name at all") << "" << MessageResource::ERROR_NETWORK_OTHER();
        QTest::newRow("error block without a type line")
            << "<error>\r#code:\"1\"\r</error>" << MessageResource::ERROR_NETWORK_OTHER();
        QTest::newRow("login type") << "<error>\r#type:\"login\"\r</error>" << MessageResource::MSG_ERROR_LOGIN();
        QTest::newRow("sessioncheck in any case, blanks round the colon")
            << "<ERROR>\r#type : \"SessionCheck\"\r</Error>" << MessageResource::MSG_ERROR_INVOKE();
        // The last type is "other", which gives the login message. Only sessioncheck has a message
        // of its own here; had the first line counted, the result would be MSG_ERROR_INVOKE.
        QTest::newRow("last type line counts")
            << "<error>\n#type:\"sessioncheck\"\n#type:\"other\"\n</error>" << MessageResource::MSG_ERROR_LOGIN();
        // The stray x keeps the line from being read as a type line, so the reply falls back to
        // the general message.
        QTest::newRow("type value must end its line")
            << "<error>\r#type:\"sessioncheck\" x\r</error>" << MessageResource::ERROR_NETWORK_OTHER();
        QTest::newRow("type line outside the error block")
            << "#type:\"sessioncheck\"\r<error>\r</error>" << MessageResource::ERROR_NETWORK_OTHER();
    }
    void failures()
    {
        QFETCH(QString, reply);
        QFETCH(QString, message);
        QString got;
        QVERIFY(!LoginLogic::parseReply(reply, "u", &got));
        QCOMPARE(got, message);
    }

    void success_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QStringList>("fields"); // LoginId, Name, SessionId, TimeMode
        // The id the user typed is kept even when the reply names another; only an empty pending
        // id lets <id> through.
        QTest::newRow("pending id wins over <id>")
            << "<name>\"山田\"</name><id>\"other\"</id><sessionId>\"S1\"</sessionId><timeMode>\"local\"</timeMode>"
            << "typed" << QStringList{"typed", "山田", "S1", "local"};
        QTest::newRow("discernment request takes <id>")
            << "<NAME>\"N\"</NAME>\r<Id>\"u7\"</Id>" << "" << QStringList{"u7", "N", "", ""};
        // The first name ends at the first quote followed by its closing tag, so the second name
        // is not swallowed, and the CR inside the value is kept.
        QTest::newRow("value spans lines, shortest match")
            << "<name>\"a\rb\"</name><name>\"c\"</name>" << "x" << QStringList{"x", "a\rb", "", ""};
        // The inner quote does not end the value because no closing tag follows it.
        QTest::newRow("quote inside the value") << "<name>\"a\"b\"</name>" << "x" << QStringList{"x", "a\"b", "", ""};
    }
    void success()
    {
        QFETCH(QString, reply);
        QFETCH(QString, pending);
        QFETCH(QStringList, fields);
        // A successful parse has no message to hand back, so the message pointer may be null.
        const auto info = LoginLogic::parseReply(reply, pending, nullptr);
        QVERIFY(info);
        QCOMPARE((QStringList{info->LoginId(), info->Name(), info->SessionId(), info->TimeMode()}), fields);
    }

    void serviceBlocks()
    {
        const QString reply = QStringLiteral(
            "<name>\"N\"</name>\r"
            "<service>\r#serviceID:\"s1\"\r#serviceName : \"first\"\r#classID:[\"c1\",\"c2\"]\r</service>\r"
            "<service>\r#serviceID:\"s2\"\rnot a key line\r#contentDownload:\"#disable\"\r</service>\r"
            "<service>\r#serviceName:\"no id\"\r</service>\r"
            "<service>\r#serviceID:\"s1\"\r#serviceName:\"again\"\r</service>\r");
        const auto info = LoginLogic::parseReply(reply, "u", nullptr);
        QVERIFY(info);
        // The block without an id is left out, and the repeated s1 keeps its first place instead
        // of being listed twice.
        QCOMPARE(info->ServiceListOrder(), (QStringList{"s1", "s2"}));
        const QVariantMap s1 = info->ServiceList().value("s1").toMap();
        // The later block with the same id supplies the name.
        QCOMPARE(s1.value("name").toString(), QStringLiteral("again"));
        // Neither s1 block has a contentDownload line, so the value comes from the default.
        QCOMPARE(s1.value("contentDownload").toString(), QStringLiteral("#enable"));
        QCOMPARE(info->ServiceList().value("s2").toMap().value("contentDownload").toString(), QStringLiteral("#disable"));
    }

    void serviceLines_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QVariantMap>("keys");
        // Only the outer pair is removed: the brackets go from ["1","2"], but the quotes around
        // its items stay.
        QTest::newRow("quotes and brackets lose their ends")
            << "#a:\"x\"\n#b:[\"1\",\"2\"]" << QVariantMap{{"#a", "x"}, {"#b", "\"1\",\"2\""}};
        QTest::newRow("blanks trimmed") << "  \n#a :  \"x y\"  " << QVariantMap{{"#a", "x y"}};
        // The line is split at its first colon only, otherwise the URL would be cut after http.
        QTest::newRow("value keeps the colons after the first")
            << "#url:\"http://h:80/p\"" << QVariantMap{{"#url", "http://h:80/p"}};
        QTest::newRow("no colon: empty value") << "#flag" << QVariantMap{{"#flag", ""}};
        QTest::newRow("later line replaces, CR LF and CR end lines")
            << "#a:\"1\"\r\n#a:\"2\"\r#b:\"3\"" << QVariantMap{{"#a", "2"}, {"#b", "3"}};
        // A single quote is both the start and the end of the value, so removing the ends must
        // cope with a length of one and give an empty value.
        QTest::newRow("a lone quote") << "#a:\"" << QVariantMap{{"#a", ""}};
    }
    void serviceLines()
    {
        QFETCH(QString, block);
        QFETCH(QVariantMap, keys);
        QCOMPARE(LoginLogic::parseServiceBlock(block), keys);
    }
};

QTEST_GUILESS_MAIN(tst_LoginReply)
#include "tst_LoginReply.moc"
