/*
 * Feeds service-list texts to ServiceListLogic::cbReadServiceList and checks what SystemParams
 * then holds: endpoint addresses, tables of addresses by service, time zones and announcements.
 * The texts are mostly put together by dist, which wraps setting lines in one distribution block,
 * and list, which sets blocks one below the other. SystemParams is static state, so init clears it
 * before each test function and each data row. A test that reads twice therefore sees only what
 * its own first read left behind.
 */
#include "shell/login/ServiceListLogic.h"
#include "shell/core/SystemParams.h"

#include <QTest>

using Table = SystemParams::Table;

// What one read of a service-list text leaves in SystemParams.
class tst_ServiceListLogic : public QObject
{
    Q_OBJECT

    static QString list(const QStringList& blocks) { return blocks.join(u'\n'); }
    // The closing tag gets no line feed after it; list supplies the one between two blocks.
    static QString dist(const QStringList& lines)
    {
        return QStringLiteral("<distribution>\n") + lines.join(u'\n') + QStringLiteral("\n</distribution>");
    }

private slots:
    void init() { SystemParams::reset(); }

    // The webApp column holds only the base address, since endpoints() adds the paths to it. A row
    // expecting "/" is one in which no address is taken from the text.
    void endpoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("webApp");
        QTest::newRow("no default distribution") << list({dist({"#distributionID:\"s1\"", "#serviceID:\"s1\""})})
                                                 << "/";
        QTest::newRow("default without the key") << list({dist({"#distributionID:\"default\""})}) << "/";
        QTest::newRow("slash appended") << list({dist({"#distributionID:\"default\"", "#webAppURL:\"http://h/app\""})})
                                        << "http://h/app/";
        QTest::newRow("no second slash")
            << list({dist({"#distributionID:\"default\"", "#webAppURL:\"http://h/app/\""})}) << "http://h/app/";
        // For this key the first line of a block counts, while for rootURL the last one does, as
        // serviceTables_data shows. A common reader for both would break one of the two.
        QTest::newRow("first occurrence of the key wins")
            << list({dist({"#distributionID:\"default\"", "#webAppURL:\"http://first/\"", "#webAppURL:\"http://second/\""})})
            << "http://first/";
        // Blanks are allowed on both sides of the colon here, which is not so for the time zone
        // key in timeZones_data.
        QTest::newRow("key name in any case, blanks round the colon")
            << list({dist({"#DistributionID : \"default\"", "#WEBAPPURL : \"http://h/\""})}) << "http://h/";
        // Key names ignore case but the value does not: "Default" is not "default", so this
        // block's address is not used for the endpoints.
        QTest::newRow("Default is a service's distribution")
            << list({dist({"#distributionID:\"Default\"", "#webAppURL:\"http://h/\""})}) << "/";
        // A single blank before the # is enough for the key to be missed, although a distribution
        // tag may follow other text on its line.
        QTest::newRow("key not at a line start")
            << list({dist({"#distributionID:\"default\"", " #webAppURL:\"http://h/\""})}) << "/";
    }
    void endpoints()
    {
        QFETCH(QString, text);
        QFETCH(QString, webApp);
        ServiceListLogic::cbReadServiceList(text, QStringLiteral("webAppURL"));
        QCOMPARE(SystemParams::WebAppUrl(), webApp);
        QCOMPARE(SystemParams::AuthUrl(), webApp + "login");
        QCOMPARE(SystemParams::IdAuthUrl(), webApp + "log");
        QCOMPARE(SystemParams::SessionUrl(), webApp + "status");
        QCOMPARE(SystemParams::IdCheckUrl(), webApp + "sessioncheck");
    }

    // A read whose default block lacks the key leaves the earlier address in force, unlike the
    // service tables, which each read starts afresh.
    void webAppKeptWhenTheNextReadHasNone()
    {
        ServiceListLogic::cbReadServiceList(dist({"#distributionID:\"default\"", "#webAppURL:\"http://h/\""}),
                                            "webAppURL");
        ServiceListLogic::cbReadServiceList(dist({"#distributionID:\"default\""}), "webAppURL");
        QCOMPARE(SystemParams::AuthUrl(), QStringLiteral("http://h/login"));
    }

    // The tables map a service id to an address and are compared whole, so an entry too many fails
    // a row just as a missing one does.
    void serviceTables_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Table>("roots");
        QTest::addColumn<Table>("shops");
        QTest::addColumn<Table>("setups");
        // The entries are filed under the serviceID "s1", not under the distributionID "a". The
        // comuServerURL line must not turn up in any of the three tables.
        QTest::newRow("one service")
            << dist({"#distributionID:\"a\"", "#serviceID:\"s1\"", "#rootURL:\"http://r/\"", "#ecURL:\"http://e/\"",
                     "#setupConfigURL:\"http://c/\"", "#comuServerURL:\"rtmp://x/\""})
            << Table{{"s1", "http://r/"}} << Table{{"s1", "http://e/"}} << Table{{"s1", "http://c/"}};
        QTest::newRow("last rootURL of a block wins")
            << dist({"#serviceID:\"s1\"", "#rootURL:\"http://one/\"", "#rootURL:\"http://two/\""})
            << Table{{"s1", "http://two/"}} << Table{} << Table{};
        // The distributionID does not stand in for a missing serviceID: the address goes under "",
        // not under "a".
        QTest::newRow("no serviceID: the empty id")
            << dist({"#distributionID:\"a\"", "#rootURL:\"http://r/\""}) << Table{{"", "http://r/"}} << Table{}
            << Table{};
        // An empty rootURL leaves no entry for s1 instead of an entry with empty text, and it does
        // not stop the ecURL of the same block from being stored.
        QTest::newRow("empty values stored nowhere")
            << dist({"#serviceID:\"s1\"", "#rootURL:\"\"", "#ecURL:\"http://e/\""}) << Table{}
            << Table{{"s1", "http://e/"}} << Table{};
        // Blocks are merged key by key: r2 takes the place of r1, while e1 stays because the
        // second block has no ecURL.
        QTest::newRow("later block of the same service replaces only its keys")
            << list({dist({"#serviceID:\"s1\"", "#rootURL:\"http://r1/\"", "#ecURL:\"http://e1/\""}),
                     dist({"#serviceID:\"s1\"", "#rootURL:\"http://r2/\""})})
            << Table{{"s1", "http://r2/"}} << Table{{"s1", "http://e1/"}} << Table{};
        QTest::newRow("default block gives no service entry")
            << dist({"#distributionID:\"default\"", "#serviceID:\"s1\"", "#rootURL:\"http://r/\""}) << Table{}
            << Table{} << Table{};
        QTest::newRow("tags in any case, anywhere in a line")
            << QStringLiteral("x <DISTRIBUTION>\n#serviceID:\"s1\"\n#rootURL:\"http://r/\"\n</Distribution>")
            << Table{{"s1", "http://r/"}} << Table{} << Table{};
    }
    void serviceTables()
    {
        QFETCH(QString, text);
        QFETCH(Table, roots);
        QFETCH(Table, shops);
        QFETCH(Table, setups);
        // No row expects "old", so this entry shows that a read replaces the root table and does
        // not add to it, even when the text brings no root address.
        SystemParams::setRootUrlList({{"old", "http://old/"}});
        ServiceListLogic::cbReadServiceList(text, "webAppURL");
        QCOMPARE(SystemParams::RootUrlList(), roots);
        QCOMPARE(SystemParams::EcUrlList(), shops);
        QCOMPARE(SystemParams::SetupUrlList(), setups);
    }

    // Each line is put into a default block and into a block of service s1, so one row covers both
    // places where a zone is kept.
    void timeZones_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("zone");
        QTest::newRow("no blank") << "#timeZoneDesignation:\"GMT+0900\"" << "GMT+0900";
        QTest::newRow("blank before the colon") << "#timeZoneDesignation :\"GMT+0100\"" << "GMT+0100";
        QTest::newRow("blank after the colon is not read") << "#timeZoneDesignation : \"GMT+0900\"" << "";
        QTest::newRow("any case") << "#TIMEZONEDESIGNATION:\"GMT-0500\"" << "GMT-0500";
    }
    void timeZones()
    {
        QFETCH(QString, line);
        QFETCH(QString, zone);
        ServiceListLogic::cbReadServiceList(list({dist({"#distributionID:\"default\"", line}),
                                                  dist({"#serviceID:\"s1\"", line})}),
                                            "webAppURL");
        QCOMPARE(SystemParams::timeZoneDesignation(), zone);
        // value() gives an empty text for an id that is not in the table, so the row expecting ""
        // passes whether the zone was left out or stored empty.
        QCOMPARE(SystemParams::timeZoneDesignationList().value("s1"), zone);
    }

    // Zones pile up over reads while root addresses do not: after the second read s1 has lost its
    // rootURL but still has GMT+0100 beside the new zone of s2.
    void secondReadDropsUrlsButKeepsZones()
    {
        ServiceListLogic::cbReadServiceList(
            dist({"#serviceID:\"s1\"", "#rootURL:\"http://r/\"", "#timeZoneDesignation:\"GMT+0100\""}), "webAppURL");
        ServiceListLogic::cbReadServiceList(dist({"#serviceID:\"s2\"", "#timeZoneDesignation:\"GMT+0200\""}),
                                            "webAppURL");
        QVERIFY(SystemParams::RootUrlList().isEmpty());
        QCOMPARE(SystemParams::timeZoneDesignationList(), (Table{{"s1", "GMT+0100"}, {"s2", "GMT+0200"}}));
    }

    void defaultZoneKeptWhenTheReadHasNone()
    {
        ServiceListLogic::cbReadServiceList(dist({"#distributionID:\"default\"", "#timeZoneDesignation:\"GMT+0100\""}),
                                            "webAppURL");
        ServiceListLogic::cbReadServiceList(dist({"#distributionID:\"default\""}), "webAppURL");
        QCOMPARE(SystemParams::timeZoneDesignation(), QStringLiteral("GMT+0100"));
    }

    // The text has no distribution block at all, so this also shows that announcements are read
    // without one.
    void notificationsGoToTheirLists()
    {
        ServiceListLogic::cbReadServiceList(
            QStringLiteral("<announcement>\n#service : #all\n#platform : #all\n#title : \"T\"\n#message : \"M\"\n"
                           "</announcement>"),
            "webAppURL");
        QCOMPARE(SystemParams::announcementList().size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_ServiceListLogic)
#include "tst_ServiceListLogic.moc"
