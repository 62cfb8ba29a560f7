/*
 * Checks the way from a served notification text to the one record that is chosen for showing.
 * readMessages sorts the blocks of the text into an announcement list and an information list in
 * SystemParams, the target checks judge a record by service, platform, application and version,
 * and getNotification picks from the lists. Two helpers build blocks that are valid by default, so
 * a test changes just the line it is about. Platform, role, start info, lists and the shown flag
 * outlive a single test, so init puts them back to known values before the next one.
 */
#include "shell/core/CommonHelper.h"
#include "shell/start/NotificationLogic.h"
#include "shell/start/NotificationTargetLogic.h"
#include "shell/text/SemVer.h"
#include "shell/core/SystemParams.h"
#include "shell/start/UrlStartHolder.h"
#include "shell/start/UrlStartInfo.h"

#include <QTest>

namespace {

// One notification block; lines are joined by CR, the served line end.
QString block(const QString& tag, const QStringList& lines)
{
    // arg fills in the tag alone; the lines are appended afterwards, so a percent sign in a line
    // is not taken for a place marker. The tag ends with CR before the first line, which puts the
    // first key at the beginning of a line, as the reader requires.
    return QStringLiteral("<%1>\r").arg(tag) + lines.join(QLatin1Char('\r')) + QStringLiteral("\r</%1>\r").arg(tag);
}

// The defaults give a valid block for everybody. service and platform are whole lines, so a caller
// can swap the key itself, as "#other : 1" does; title is just the value and gets its quotes here.
QStringList announcementLines(const QString& service = QStringLiteral("#service : #all"),
                              const QString& platform = QStringLiteral("#platform : #all"),
                              const QString& title = QStringLiteral("T"))
{
    return {service, platform, QStringLiteral("#title : \"%1\"").arg(title), QStringLiteral("#message : \"M\"")};
}

// Appends the three further keys to a default announcement. version is quoted here, while range
// goes in as a bare word and must bring its own #, as in "#greaterThan". The title stays "T", so
// records made here can be told apart by range or version, not by title.
QStringList informationLines(const QString& range, const QString& version,
                             const QString& application = QStringLiteral("#application : #all"))
{
    return announcementLines() + QStringList{application, QStringLiteral("#version : \"%1\"").arg(version),
                                             QStringLiteral("#range : %1").arg(range)};
}

} // namespace

// Qt Test runs the private slots as tests, takes the rows from the slot of the same name with
// _data added, and calls init before each row.
class tst_Notification : public QObject
{
    Q_OBJECT
private slots:
    // The fixed values are set after the resets, so they hold whatever the resets leave behind.
    // Platform #Android and role Student are the baseline for the expected results below: a record
    // for #Android is for this device, one for #iPad is not.
    void init()
    {
        CommonHelper::reset();
        SystemParams::reset();
        CommonHelper::setPlatformType(QStringLiteral("#Android"));
        CommonHelper::setRoleType(QStringLiteral("Student"));
        // Null stands for a start without a URL, which the rows with an empty startService rely
        // on.
        UrlStartHolder::setUrlStartInfo(nullptr);
        // A flag left set by oneNotificationPerRun would make getNotification give nothing in the
        // tests after it.
        NotificationLogic::setShown(false);
    }

    // result is 1 when a ranks above b, -1 when below, and 0 when they are equal or when either
    // text does not parse.
    void semVerCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("equal") << "1.2.3" << "1.2.3" << 0;
        // Compared as numbers 10 is above 2; compared as texts "10" would stand before "2" and
        // give -1.
        QTest::newRow("numbers not texts") << "1.10.0" << "1.2.0" << 1;
        QTest::newRow("major first") << "2.0.0" << "1.99.99" << 1;
        QTest::newRow("patch") << "1.2.2" << "1.2.3" << -1;
        QTest::newRow("leading zeros") << "01.002.3" << "1.2.3" << 0;
        // The last parts have 21 digits, too many for a 64-bit integer, and differ in the final
        // digit alone, so a conversion to a built-in number would lose the difference.
        QTest::newRow("huge numbers") << "1.2.123456789012345678901" << "1.2.123456789012345678900" << 1;
        // A number behind the dash is a build and ranks above no build. Semantic Versioning would
        // call it a pre-release and rank it lower.
        QTest::newRow("build ranks above none") << "1.2.3-1" << "1.2.3" << 1;
        QTest::newRow("builds as numbers") << "1.2.3-10" << "1.2.3-9" << 1;
        QTest::newRow("build with trailing dash") << "1.2.3-2-" << "1.2.3-2" << 0;
        QTest::newRow("no tag ranks above a tag") << "1.2.3" << "1.2.3beta" << 1;
        // Tags are compared character by character: at "beta.1" against "beta.9" the 1 is below
        // the 9, so beta.10 ranks lower. Builds two rows up go by number, where 10 is above 9.
        QTest::newRow("tags as whole texts") << "1.2.3beta.10" << "1.2.3beta.9" << -1;
        // Both sides have build 4, so the tag rc decides, and a tag ranks below none.
        QTest::newRow("tag after build") << "1.2.3-4rc" << "1.2.3-4" << -1;
        // A letter behind the dash starts a tag instead of a build, so the result turns round
        // compared with "1.2.3-1".
        QTest::newRow("dash tag") << "1.2.3-alpha" << "1.2.3" << -1;
        QTest::newRow("equal tags") << "1.2.3+x:y" << "1.2.3+x:y" << 0;
        QTest::newRow("prefix and blanks") << " v=v 1.2.3 " << "1.2.3" << 0;
        // Two parts are not enough to parse. The result is then 0 whatever the other side is, not
        // an error.
        QTest::newRow("unparsed left equals all") << "1.2" << "9.9.9" << 0;
        // The blank keeps this from parsing. Read as the tag beta it would give 1, as in the row
        // "no tag ranks above a tag".
        QTest::newRow("unparsed right equals all") << "1.2.3" << "1.2.3 beta" << 0;
        // Against 0.0.0 a parsed 1.2.3 would give 1, so the 0 shows that the fourth part spoils
        // the parse.
        QTest::newRow("tag must start with a letter") << "1.2.3.4" << "0.0.0" << 0;
        QTest::newRow("dash before a dot starts the tag") << "1.2.3-1-.x" << "1.2.3-1" << -1;
    }
    void semVerCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(SemVer::compare(a, b), result);
        QCOMPARE(SemVer::eq(a, b), result == 0);
        QCOMPARE(SemVer::gt(a, b), result == 1);
        // lt is checked by swapping the arguments, so the comparison is tested in both directions.
        // For a text that does not parse, eq, gte and lte are all true while gt and lt are false.
        QCOMPARE(SemVer::lt(a, b), SemVer::compare(b, a) == 1);
        QCOMPARE(SemVer::gte(a, b), !SemVer::lt(a, b));
        QCOMPARE(SemVer::lte(a, b), result != 1);
    }

    // The app version is 1.2.3 in all these rows, and the range reads from the app's side:
    // "#greaterThan" with 1.2.2 asks whether 1.2.3 is above 1.2.2.
    void versionRangeAgainstTheApp_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("target");
        QTest::newRow("greater than older") << "#greaterThan" << "1.2.2" << true;
        QTest::newRow("greater than same") << "#greaterThan" << "1.2.3" << false;
        QTest::newRow("less or equal same") << "#lessThanOrEqualTo" << "1.2.3" << true;
        // 1.2.3-1 ranks above 1.2.3, so a build is enough to make the versions unequal.
        QTest::newRow("equal to build") << "#equalTo" << "1.2.3-1" << false;
        QTest::newRow("greater than tagged") << "#greaterThan" << "1.2.3beta" << true;
        QTest::newRow("less than by number") << "#lessThan" << "1.10.0" << true;
        QTest::newRow("greater or equal newer") << "#greaterThanOrEqualTo" << "1.2.4" << false;
        QTest::newRow("all") << "#all" << "9.9.9" << true;
        // A version that does not parse compares as 0, that is as equal. So #equalTo lets it
        // through, while the strict ranges in the next two rows do not.
        QTest::newRow("unparsed equal passes") << "#equalTo" << "1.2.3 beta" << true;
        QTest::newRow("unparsed greater fails") << "#greaterThan" << "1.2.3 beta" << false;
        QTest::newRow("unparsed less fails") << "#lessThan" << "1.2.3 beta" << false;
        // The version equals the app's, so only the unknown word can make this fail; it is not
        // treated as #all.
        QTest::newRow("unknown range") << "#between" << "1.2.3" << false;
        // A blank version is refused even under #all, which takes any version in the row "all".
        QTest::newRow("blank version") << "#all" << "" << false;
    }
    void versionRangeAgainstTheApp()
    {
        QFETCH(QString, range);
        QFETCH(QString, version);
        QFETCH(bool, target);
        const QVariantMap r{{"range", range}, {"version", version}};
        // The app version is passed in, so the expected results do not change with the version of
        // the build.
        QCOMPARE(NotificationTargetLogic::isTargetVersion(r, QStringLiteral("1.2.3")), target);
    }

    // The two numbers are the records kept of either kind. A block that breaks one rule is dropped
    // as a whole, hence 0 and not a partly filled record.
    void validation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("announcements");
        QTest::addColumn<int>("information");
        const QString a = QStringLiteral("announcement");
        const QString i = QStringLiteral("information");
        QTest::newRow("valid announcement") << block(a, announcementLines()) << 1 << 0;
        // The word for all services may be in any case. Platform words are strict, as "#android"
        // below shows.
        QTest::newRow("unquoted ALL for all services") << block(a, announcementLines("#service : #ALL")) << 1 << 0;
        QTest::newRow("one quoted service") << block(a, announcementLines("#service : \"S\"")) << 1 << 0;
        // A quoted service and #all together contradict each other, so neither is preferred and
        // the block is dropped.
        QTest::newRow("both service forms") << block(a, announcementLines("#service : \"S\"") << "#service : #all")
                                            << 0 << 0;
        QTest::newRow("no service") << block(a, announcementLines("#other : 1")) << 0 << 0;
        QTest::newRow("platform in lower case") << block(a, announcementLines("#service : #all", "#platform : #android"))
                                                << 0 << 0;
        // The blank at the end counts as part of the word, so "#Android " is not a known platform.
        QTest::newRow("platform with trailing blank")
            << block(a, announcementLines("#service : #all", "#platform : #Android ")) << 0 << 0;
        QTest::newRow("platform quoted is not a word")
            << block(a, announcementLines("#service : #all", "#platform : \"#all\"")) << 0 << 0;
        QTest::newRow("empty title") << block(a, announcementLines("#service : #all", "#platform : #all", "")) << 0 << 0;
        QTest::newRow("key case free, blanks around colon")
            << block(a, {"#SERVICE:#all", "#Platform   :   #iPad", "#TITLE:\"t\"", "#message\t:\t\"m\""}) << 1 << 0;
        // The blank before #service hides that key, and without a service the block is dropped.
        QTest::newRow("key must begin its line")
            << block(a, {" #service : #all", "#platform : #all", "#title : \"t\"", "#message : \"m\""}) << 0 << 0;
        // #nowhere alone would drop the block; the later #all replaces it before the value is
        // judged.
        QTest::newRow("last occurrence counts")
            << block(a, announcementLines("#service : #all", "#platform : #nowhere") << "#platform : #all") << 1 << 0;
        // Built by hand, because block() writes both tags alike and on lines of their own.
        QTest::newRow("tags in any case, mid-line") << QStringLiteral("x <ANNOUNCEMENT>\r") + announcementLines().join('\r')
                                                           + QStringLiteral("\r</Announcement> y")
                                                    << 1 << 0;
        QTest::newRow("unclosed block") << QStringLiteral("<announcement>\r") + announcementLines().join('\r') << 0 << 0;
        QTest::newRow("LF and CR LF lines") << QStringLiteral("<announcement>\n") + announcementLines().join("\r\n")
                                                   + QStringLiteral("\n</announcement>")
                                            << 1 << 0;
        QTest::newRow("valid information") << block(i, informationLines("#greaterThan", "1.2.0")) << 0 << 1;
        QTest::newRow("information needs a version") << block(i, informationLines("#all", "1.2")) << 0 << 0;
        // Validation just looks for three numbers somewhere in the text. SemVer does not parse
        // "1.2.3 beta", so a record can be valid here and still be compared as equal to any app
        // version.
        QTest::newRow("version found inside text") << block(i, informationLines("#all", "v1.2.3 beta")) << 0 << 1;
        QTest::newRow("unknown range") << block(i, informationLines("#between", "1.2.3")) << 0 << 0;
        QTest::newRow("unknown application")
            << block(i, informationLines("#all", "1.2.3", "#application : #viewer")) << 0 << 0;
        // The same kind of line drops an information block, but the range is not read for
        // announcements.
        QTest::newRow("information keys ignored in announcements")
            << block(a, announcementLines() << "#range : #bogus") << 1 << 0;
        QTest::newRow("both kinds, several")
            << block(a, announcementLines()) + block(i, informationLines("#all", "1.0.0")) + block(a, announcementLines())
            << 2 << 1;
    }
    void validation()
    {
        QFETCH(QString, text);
        QFETCH(int, announcements);
        QFETCH(int, information);
        // The left-over entry shows that reading replaces the list. If it were kept, the rows that
        // expect 0 announcements would find 1.
        SystemParams::setAnnouncementList({QVariantMap{{"title", "stale"}}});
        NotificationLogic::readMessages(text);
        QCOMPARE(SystemParams::announcementList().size(), announcements);
        QCOMPARE(SystemParams::informationList().size(), information);
    }

    void recordFields()
    {
        // The title has quotes inside. Its value runs from the first quote to the last one of the
        // line, giving a "b" c; stopping at the next quote would give just "a ".
        NotificationLogic::readMessages(block(QStringLiteral("information"),
                                              {"#service : \"S1\"", "#platform : #Android", "#title : \"a \"b\" c\"",
                                               "#message : \"m\"", "#url : \"https://x/y\"", "#application : #player",
                                               "#version : \"1.0.0\"", "#range : #all"})
                                        + block(QStringLiteral("announcement"), announcementLines()));
        const QVariantMap info = SystemParams::informationList().value(0).toMap();
        QCOMPARE(info.value("service").toString(), QStringLiteral("S1"));
        QCOMPARE(info.value("allService").toBool(), false);
        QCOMPARE(info.value("platform").toString(), QStringLiteral("#Android"));
        QCOMPARE(info.value("title").toString(), QStringLiteral("a \"b\" c"));
        QCOMPARE(info.value("url").toString(), QStringLiteral("https://x/y"));
        QCOMPARE(info.value("application").toString(), QStringLiteral("#player"));
        QCOMPARE(info.value("range").toString(), QStringLiteral("#all"));
        const QVariantMap ann = SystemParams::announcementList().value(0).toMap();
        // #url is optional: without it the block is still kept and the value reads as empty.
        QCOMPARE(ann.value("url").toString(), QString(""));
        QVERIFY(ann.value("allService").toBool());
        // A record for all services carries the flag and no service name, so code that reads
        // service has to look at allService first.
        QVERIFY(!ann.contains("service"));
    }

    // The records are built by hand rather than read from text, so the target check also meets
    // records that validation would have dropped, such as those without service or platform.
    void targeting_data()
    {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("startService"); // "" = no start URL
        QTest::addColumn<bool>("target");
        const QVariantMap all{{"allService", true}, {"platform", "#all"}};
        // The maps below are copies with one key changed, so a row differs from its neighbour in a
        // single point.
        QVariantMap forT{{"allService", false}, {"service", "T"}, {"platform", "#all"}};
        QVariantMap forS = forT;
        forS["service"] = "S";
        // Without a start URL there is no service to compare with, so a record for T passes.
        QTest::newRow("no start URL: any service") << forT << "" << true;
        QTest::newRow("other service") << forT << "S" << false;
        QTest::newRow("own service") << forS << "S" << true;
        QTest::newRow("all services") << all << "S" << true;
        QVariantMap blankService{{"allService", false}, {"platform", "#all"}};
        // Once a start service is known, a record that names none is not for it.
        QTest::newRow("blank service with start URL") << blankService << "S" << false;
        QVariantMap android = all;
        android["platform"] = "#Android";
        QTest::newRow("own platform") << android << "" << true;
        QVariantMap ipad = all;
        ipad["platform"] = "#iPad";
        QTest::newRow("other platform") << ipad << "" << false;
        QVariantMap air = all;
        air["platform"] = "#AIR";
        QTest::newRow("AIR without the descriptor flag") << air << "" << false;
        QVariantMap noPlatform{{"allService", true}};
        QTest::newRow("blank platform") << noPlatform << "" << false;
    }
    void targeting()
    {
        QFETCH(QVariantMap, record);
        QFETCH(QString, startService);
        QFETCH(bool, target);
        // For S the start text becomes "S/menu/M/D", whose first part is the service. An empty
        // startService keeps the null set by init.
        if (!startService.isEmpty())
            UrlStartHolder::setUrlStartInfo(std::make_shared<UrlStartInfoStudent>(startService + "/menu/M/D"));
        QCOMPARE(NotificationTargetLogic::isTargetAnnouncement(record), target);
    }

    void applicationByRole_data()
    {
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("target");
        QTest::newRow("all") << "#all" << "Student" << true;
        QTest::newRow("player for students") << "#player" << "Student" << true;
        QTest::newRow("studio not for students") << "#studio" << "Student" << false;
        QTest::newRow("studio for studio") << "#studio" << "Studio" << true;
        // An unknown application word matches no role; it is not read as #all.
        QTest::newRow("other") << "#viewer" << "Student" << false;
    }
    void applicationByRole()
    {
        QFETCH(QString, application);
        QFETCH(QString, role);
        QFETCH(bool, target);
        CommonHelper::setRoleType(role);
        QCOMPARE(NotificationTargetLogic::isTargetApplication({{"application", application}}), target);
    }

    // The third block stands last but is for another platform, so the choice is the last one among
    // those that match. Taking the first match would give "first", taking the last block "ipad".
    void lastTargetedAnnouncementWins()
    {
        NotificationLogic::readMessages(block("announcement", announcementLines("#service : #all", "#platform : #all", "first"))
                                        + block("announcement", announcementLines("#service : #all", "#platform : #all", "second"))
                                        + block("announcement", announcementLines("#service : #all", "#platform : #iPad", "ipad")));
        const auto n = NotificationLogic::getNotification();
        QVERIFY(n);
        QCOMPARE(n->value("title").toString(), QStringLiteral("second"));
    }

    void announcementBeatsInformationWhereverItStands()
    {
        const QString app = CommonHelper::getAppVersion();
        NotificationLogic::readMessages(block("information", informationLines("#equalTo", app))
                                        + block("announcement", announcementLines()));
        QCOMPARE(NotificationLogic::getNotification()->value("title").toString(), QStringLiteral("T"));
    }

    void informationWhenNoAnnouncementTargets()
    {
        const QString app = CommonHelper::getAppVersion();
        // With an app version that does not parse, #equalTo would pass and #greaterThan fail
        // through the 0 result alone, and the test would prove nothing.
        QVERIFY(SemVer::parses(app));
        NotificationLogic::readMessages(
            block("announcement", announcementLines("#service : #all", "#platform : #Windows"))
            + block("information", informationLines("#equalTo", app))
            + block("information", informationLines("#greaterThan", app)));
        const auto n = NotificationLogic::getNotification();
        QVERIFY(n);
        // Both information records have the title "T", so the range tells which was taken. The
        // second one fails because the app's version is not greater than itself.
        QCOMPARE(n->value("range").toString(), QStringLiteral("#equalTo"));
    }

    // The block is valid and is kept in the list; it is the choice that comes back empty, so
    // callers must test the result before using it.
    void nothingTargetedGivesNone()
    {
        NotificationLogic::readMessages(block("announcement", announcementLines("#service : #all", "#platform : #Mac")));
        QVERIFY(!NotificationLogic::getNotification());
    }

    void oneNotificationPerRun()
    {
        NotificationLogic::readMessages(block("announcement", announcementLines()));
        QVERIFY(NotificationLogic::getNotification());
        NotificationLogic::setShown(true);
        NotificationLogic::readMessages(block("announcement", announcementLines("#service : #all", "#platform : #all", "new")));
        // Reading still fills the list after a notification was shown; only the choice is held
        // back.
        QCOMPARE(SystemParams::announcementList().size(), 1);
        QVERIFY(!NotificationLogic::getNotification());
    }
};

// No window or image is needed, so a core application object is enough.
QTEST_GUILESS_MAIN(tst_Notification)
#include "tst_Notification.moc"
