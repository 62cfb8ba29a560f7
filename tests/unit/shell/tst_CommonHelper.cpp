/*
 * Checks shared helpers for platform names, server addresses, shortened login ids, time stamps,
 * list merging and text decoding, together with the parsing of a login's service list and the
 * starting state of the shared parameters. CommonHelper and SystemParams hold static state, so
 * both are reset before each test function and each data row. The table-driven tests make their
 * call with the values of one row and compare the result with a literal. The time zone and the
 * service root are set once at the start, and the expected local times and fallback URLs depend on
 * them.
 */
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/login/LoginInfo.h"
#include "shell/core/SystemParams.h"

#include "platform/time/ManualClock.h"

#include <QtTest>

#include <cmath>
#include <ctime>

using Table = SystemParams::Table;

class tst_CommonHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void platformFallbacks_data();
    void platformFallbacks();
    void makeSetupServerPath_data();
    void makeSetupServerPath();
    void rootAndShopUrls();
    void createAnStatus_data();
    void createAnStatus();
    void getNowStr_data();
    void getNowStr();
    void mergeArray_data();
    void mergeArray();
    void cloneSharesNothing();
    void getListValue();
    void encodeGetData();
    void appDescriptor();
    void descriptorText_data();
    void descriptorText();
    void parseIdList_data();
    void parseIdList();
    void addServiceList();
    void systemParamsStart();
};

void tst_CommonHelper::initTestCase()
{
    // A fixed zone without tzdata: Japan, UTC+9, no daylight saving.
    qputenv("TZ", "JST-9");
    // Makes the C library read TZ again after the change. POSIX counts the offset westwards, so
    // "JST-9" lies nine hours ahead of UTC.
    tzset();
    Const::loadSettings({QStringLiteral("--service-root=http://root.test/")});
}

// Without these resets a value or URL table set by one row would reach the next. The platform
// test, for instance, ends with "" stored, which would hide the fallback, and the URL test expects
// no tables at its start.
void tst_CommonHelper::init()
{
    CommonHelper::reset();
    SystemParams::reset();
}

// The number selects a getter and setter pair in the two switches of the test function; 3 is
// handled by their default branch.
void tst_CommonHelper::platformFallbacks_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("set");

    QTest::newRow("os type") << 0 << "iOS" << "Android";
    QTest::newRow("device type") << 1 << "iPad" << "Android";
    QTest::newRow("platform type") << 2 << "#iPad" << "#Android";
    QTest::newRow("role type") << 3 << "Studio" << "Student";
}

void tst_CommonHelper::platformFallbacks()
{
    QFETCH(int, which);
    QFETCH(QString, fallback);
    QFETCH(QString, set);
    const auto get = [which] {
        switch (which) {
        case 0: return CommonHelper::osType();
        case 1: return CommonHelper::deviceType();
        case 2: return CommonHelper::platformType();
        default: return CommonHelper::roleType();
        }
    };
    const auto put = [which](const QString& v) {
        switch (which) {
        case 0: CommonHelper::setOsType(v); break;
        case 1: CommonHelper::setDeviceType(v); break;
        case 2: CommonHelper::setPlatformType(v); break;
        default: CommonHelper::setRoleType(v); break;
        }
    };
    QCOMPARE(get(), fallback);
    // Reads a second time because the first read must not alter the answer.
    QCOMPARE(get(), fallback);
    put(set);
    QCOMPARE(get(), set);
    // A value set to "" is a value, not a reason to fall back.
    put(QStringLiteral(""));
    QCOMPARE(get(), QStringLiteral(""));
}

// Two address forms are covered. A service with its own setup URL gets "live/" or "ondemand/"
// appended to that URL; one without gets a folder below the service root, whose name ends in OD
// for on demand lessons. The lesson id is percent-encoded in both.
void tst_CommonHelper::makeSetupServerPath_data()
{
    QTest::addColumn<Table>("setupUrls");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("lesson");
    QTest::addColumn<bool>("live");
    QTest::addColumn<QString>("expected");

    const Table urls{{QStringLiteral("svc"), QStringLiteral("http://setup.test/cfg/")}};
    QTest::newRow("own setup URL, live") << urls << "svc" << "L1" << true << "http://setup.test/cfg/live/L1.kvf";
    QTest::newRow("own setup URL, on demand") << urls << "svc" << "L1" << false << "http://setup.test/cfg/ondemand/L1.kvf";
    QTest::newRow("other service, live")
        << urls << "other" << "L1" << true << "http://root.test/MPLQmodules/setupConfigurations/L1.kvf";
    QTest::newRow("other service, on demand")
        << urls << "other" << "L1" << false << "http://root.test/MPLQmodules/setupConfigurationsOD/L1.kvf";
    QTest::newRow("no service list read yet")
        << Table() << "svc" << "L1" << true << "http://root.test/MPLQmodules/setupConfigurations/L1.kvf";
    // What counts is whether the table has the service, not whether its text is filled. The empty
    // text is used as the prefix, which leaves the relative path "live/L1.kvf" instead of the
    // service root address.
    QTest::newRow("empty setup URL is still an entry") << Table{{QStringLiteral("svc"), QString("")}} << "svc"
                                                       << "L1" << true << "live/L1.kvf";
    // The slashes become %2F and the question mark %3F, so the id can neither climb to another
    // folder nor start a query. The dots stay, as percent-encoding leaves them alone.
    QTest::newRow("id with path steps stays one segment")
        << urls << "svc" << "../x/y?z" << true << "http://setup.test/cfg/live/..%2Fx%2Fy%3Fz.kvf";
    // The braces turn into %7B and %7D, so the id no longer looks like a placeholder once it
    // stands in the address.
    QTest::newRow("id with a placeholder is not filled again")
        << Table() << "svc" << "{0}" << false << "http://root.test/MPLQmodules/setupConfigurationsOD/%7B0%7D.kvf";
}

void tst_CommonHelper::makeSetupServerPath()
{
    QFETCH(Table, setupUrls);
    QFETCH(QString, service);
    QFETCH(QString, lesson);
    QFETCH(bool, live);
    QFETCH(QString, expected);
    // Rows with an empty table stand for the time before a login has supplied the list, and must
    // end at the service root.
    SystemParams::setSetupUrlList(setupUrls);
    QCOMPARE(CommonHelper::makeSetupServerPath(service, lesson, live), expected);
}

// The two lookups differ in what they do without an entry: the root URL falls back to the
// configured service root, the shop URL to an empty text. The last two lines show that this is
// decided for each service, even once the tables are filled.
void tst_CommonHelper::rootAndShopUrls()
{
    QCOMPARE(CommonHelper::makeRootUrl(QStringLiteral("svc")), QStringLiteral("http://root.test/"));
    QCOMPARE(CommonHelper::makeEcUrl(QStringLiteral("svc")), QStringLiteral(""));
    SystemParams::setRootUrlList({{QStringLiteral("svc"), QStringLiteral("http://svc.test/")}});
    SystemParams::setEcUrlList({{QStringLiteral("svc"), QStringLiteral("http://shop.test/")}});
    QCOMPARE(CommonHelper::makeRootUrl(QStringLiteral("svc")), QStringLiteral("http://svc.test/"));
    QCOMPARE(CommonHelper::makeEcUrl(QStringLiteral("svc")), QStringLiteral("http://shop.test/"));
    QCOMPARE(CommonHelper::makeRootUrl(QStringLiteral("other")), QStringLiteral("http://root.test/"));
    QCOMPARE(CommonHelper::makeEcUrl(QStringLiteral("other")), QStringLiteral(""));
}

// An id shorter than four characters gives an empty text. From four on, the result is the first
// two characters followed by the last two; at exactly four they meet without overlapping, so
// "abcd" comes back whole. "student0042" becomes "st" plus "42".
void tst_CommonHelper::createAnStatus_data()
{
    QTest::addColumn<QString>("loginId");
    QTest::addColumn<QString>("expected");

    QTest::newRow("absent") << QString() << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("three characters") << "abc" << "";
    QTest::newRow("four characters") << "abcd" << "abcd";
    QTest::newRow("longer: first two and last two") << "student0042" << "st42";
    // Counted in characters, not bytes: of the seven characters the first two and the last two
    // remain.
    QTest::newRow("Japanese characters") << "学生番号一二三" << "学生二三";
}

void tst_CommonHelper::createAnStatus()
{
    QFETCH(QString, loginId);
    QFETCH(QString, expected);
    const QString status = CommonHelper::createAnStatus(loginId);
    QCOMPARE(status, expected);
    // Checks that the shortened text is made of characters from the id itself, with no filler
    // added.
    if (!expected.isEmpty()) {
        for (const QChar c : status)
            QVERIFY(loginId.contains(c));
    }
}

// The inputs are UTC and the results nine hours later. 22:08:09 on 4 March becomes 07:08:09 on 5
// March, and 14:59:59 on 31 December is the last second of the year in Japan, so one second more
// changes each part of the date.
void tst_CommonHelper::getNowStr_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");

    // The local time in Japan, not the UTC date.
    QTest::newRow("morning, zero filled") << QDateTime(QDate(2024, 3, 4), QTime(22, 8, 9), Qt::UTC) << "20240305070809";
    QTest::newRow("last second of a year")
        << QDateTime(QDate(2024, 12, 31), QTime(14, 59, 59), Qt::UTC) << "20241231235959";
    QTest::newRow("first second of a year") << QDateTime(QDate(2024, 12, 31), QTime(15, 0, 0), Qt::UTC) << "20250101000000";
    QTest::newRow("milliseconds dropped") << QDateTime(QDate(2024, 3, 4), QTime(22, 8, 9, 999), Qt::UTC) << "20240305070809";
}

void tst_CommonHelper::getNowStr()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    // getNowStr() takes no clock as an argument, so creating this one is what sets the time it
    // reports.
    platform::ManualClock clock(now.toMSecsSinceEpoch());
    QCOMPARE(CommonHelper::getNowStr(), expected);
    // One second on, the text has to differ, which rules out a remembered result. The 14
    // characters are four for the year and two each for month, day, hour, minute and second.
    clock.advance(1000);
    QCOMPARE(CommonHelper::getNowStr().size(), 14);
    QVERIFY(CommonHelper::getNowStr() != expected);
}

// Each row is a list of arguments for one call. Arguments that are lists are joined in order, an
// element already present is dropped, and arguments that are not lists are skipped without an
// error.
void tst_CommonHelper::mergeArray_data()
{
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QVariantList>("expected");

    QTest::newRow("union in order, text argument skipped")
        << QVariantList{QVariantList{1, 2}, QVariantList{2, 3}, QStringLiteral("text")} << QVariantList{1, 2, 3};
    QTest::newRow("duplicates inside one list") << QVariantList{QVariantList{1, 1, 2, 1}} << QVariantList{1, 2};
    QTest::newRow("text is not the number") << QVariantList{QVariantList{1, QStringLiteral("1")}}
                                            << QVariantList{1, QStringLiteral("1")};
    // The first occurrence stays, with its own type. 1.0 is dropped as equal to 1, and 2.0 from
    // the second list as equal to 2LL, so the result holds the long long and not the double.
    QTest::newRow("numbers compare by value") << QVariantList{QVariantList{1, 1.0, 2LL}, QVariantList{2.0}}
                                              << QVariantList{1, 2LL};
    // A boolean is not treated as a number here, so both elements stay, unlike 1 and 1.0 in the
    // row above.
    QTest::newRow("true is not 1") << QVariantList{QVariantList{true, 1}} << QVariantList{true, 1};
    QTest::newRow("text lists count as lists")
        << QVariantList{QStringList{"a", "b"}, QVariantList{QStringLiteral("b"), QStringLiteral("c")}}
        << QVariantList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("records are not lists")
        << QVariantList{QVariantMap{{"a", 1}}, QVariantList{3}, 7} << QVariantList{3};
    QTest::newRow("no arguments") << QVariantList{} << QVariantList{};
}

void tst_CommonHelper::mergeArray()
{
    QFETCH(QVariantList, arguments);
    QFETCH(QVariantList, expected);
    const QVariantList merged = CommonHelper::mergeArray(arguments);
    // Comes before the loop because a mismatch ends the test here, which keeps expected[i] within
    // its range.
    QCOMPARE(merged.size(), expected.size());
    for (qsizetype i = 0; i < merged.size(); ++i) {
        // QVariant compares numbers across types, so a 2.0 would pass for 2LL in the next line.
        // The type check catches a merge that keeps the wrong one of two equal elements.
        QCOMPARE(merged[i].userType(), expected[i].userType());
        QCOMPARE(merged[i], expected[i]);
    }
}

void tst_CommonHelper::cloneSharesNothing()
{
    QVariantMap inner{{QStringLiteral("#x"), 1}};
    const QVariant original = QVariantMap{{QStringLiteral("#list"), QVariantList{inner, 2}}};
    QVariant copy = CommonHelper::clone(original);
    QCOMPARE(copy, original);

    // toMap() and toList() hand out values, so changing the innermost record means writing it back
    // level by level: first into list, list into top, and top into copy.
    QVariantMap top = copy.toMap();
    QVariantList list = top[QStringLiteral("#list")].toList();
    QVariantMap first = list[0].toMap();
    first[QStringLiteral("#x")] = 99;
    list[0] = first;
    top[QStringLiteral("#list")] = list;
    copy = top;

    QCOMPARE(original.toMap()[QStringLiteral("#list")].toList()[0].toMap()[QStringLiteral("#x")].toInt(), 1);
}

void tst_CommonHelper::getListValue()
{
    const QVariantMap record{{QStringLiteral("#serviceID"), QStringLiteral("s1")}, {QStringLiteral("#n"), 3}};
    QCOMPARE(CommonHelper::getListValue(record, QStringLiteral("#serviceID")).toString(), QStringLiteral("s1"));
    QCOMPARE(CommonHelper::getListValue(record, QStringLiteral("#n")).toInt(), 3);
    const QVariant missing = CommonHelper::getListValue(record, QStringLiteral("#none"));
    // A missing key gives a text, not an invalid QVariant. An invalid one would also turn into ""
    // in the next line, so only the type tells them apart.
    QCOMPARE(missing.userType(), QMetaType::QString);
    QCOMPARE(missing.toString(), QStringLiteral(""));
    // Keys keep their "#" and their case.
    QCOMPARE(CommonHelper::getListValue(record, QStringLiteral("serviceID")).toString(), QStringLiteral(""));
}

void tst_CommonHelper::encodeGetData()
{
    // "授業終了～①" in code page 932, with CR line ends kept.
    const QByteArray body = QByteArray::fromHex("8EF68BC68F4997B981608740") + "\r#a:1\r";
    QCOMPARE(CommonHelper::encodeGetData(body), QStringLiteral("授業終了～①\r#a:1\r"));
    // No bytes at all decode to an empty text.
    QCOMPARE(CommonHelper::encodeGetData(QByteArray()), QStringLiteral(""));
}

void tst_CommonHelper::appDescriptor()
{
    // Pinned to a literal, so a new version number has to be entered here as well.
    QCOMPARE(CommonHelper::getAppVersion(), QStringLiteral("1.0.0"));
    QCOMPARE(CommonHelper::isAirApp(), false);
}

// The namespace that counts is the first one declared on the root element, whether or not it has a
// prefix. The search goes through nested elements, takes the first match in document order and
// returns a null text if there is none.
void tst_CommonHelper::descriptorText_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("expected"); // "<null>" = none

    QTest::newRow("own namespace") << QByteArray("<a xmlns=\"urn:x\"><versionNumber>2.1</versionNumber></a>")
                                   << "versionNumber" << "2.1";
    // The prefixed element comes first in the text but belongs to "urn:o". "urn:x" was declared
    // first, so 9 is passed over and 2.1 is taken.
    QTest::newRow("same name in another namespace is skipped")
        << QByteArray("<a xmlns=\"urn:x\" xmlns:o=\"urn:o\"><o:versionNumber>9</o:versionNumber>"
                      "<versionNumber>2.1</versionNumber></a>")
        << "versionNumber" << "2.1";
    // Here the prefixed namespace is declared before the default one, so the plain element with 1
    // is skipped and 3 is the result.
    QTest::newRow("first declared namespace, with a prefix")
        << QByteArray("<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\"><versionNumber>1</versionNumber>"
                      "<p:versionNumber>3</p:versionNumber></p:a>")
        << "versionNumber" << "3";
    QTest::newRow("nested element") << QByteArray("<a xmlns=\"urn:x\"><b><isair>true</isair></b></a>") << "isair" << "true";
    QTest::newRow("first of two") << QByteArray("<a xmlns=\"urn:x\"><isair>false</isair><isair>true</isair></a>")
                                  << "isair" << "false";
    // The leading blank is kept, so code that compares the result with "true" would see a
    // different text.
    QTest::newRow("text kept as written") << QByteArray("<a xmlns=\"urn:x\"><isair> true</isair></a>") << "isair" << " true";
    QTest::newRow("missing element") << QByteArray("<a xmlns=\"urn:x\"><name>n</name></a>") << "isair" << "<null>";
    QTest::newRow("not XML") << QByteArray("versionNumber") << "versionNumber" << "<null>";
    QTest::newRow("empty") << QByteArray() << "versionNumber" << "<null>";
}

void tst_CommonHelper::descriptorText()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, element);
    QFETCH(QString, expected);
    const QString text = CommonHelper::descriptorText(xml, element);
    // The marker is needed because QCOMPARE treats a null and an empty QString as equal; only
    // isNull() can confirm that no element was found.
    if (expected == QLatin1String("<null>"))
        QVERIFY(text.isNull());
    else
        QCOMPARE(text, expected);
}

// The value is split at the commas, and each part yields what lies between its first and last
// quote. A part with fewer than two quotes still yields an entry, but an empty one, so "c1,c2"
// without quotes gives two empty ids. An empty value counts as one part and gives one empty id.
void tst_CommonHelper::parseIdList_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("two quoted ids") << "\"c1\",\"c2\"" << QStringList{"c1", "c2"};
    QTest::newRow("blanks around") << " \"c1\" , \"c2\" " << QStringList{"c1", "c2"};
    QTest::newRow("empty value gives one empty id") << "" << QStringList{""};
    QTest::newRow("no quotes") << "c1,c2" << QStringList{"", ""};
    QTest::newRow("empty quotes") << "\"\"" << QStringList{""};
    // The first and the last quote are the same character here, so nothing lies between them.
    QTest::newRow("one quote") << "\"c1" << QStringList{""};
    // Only the outer quotes are removed; the one in the middle stays part of the id.
    QTest::newRow("first to last quote") << "\"a\"b\"" << QStringList{"a\"b"};
    QTest::newRow("single character") << "\"x\"" << QStringList{"x"};
}

void tst_CommonHelper::parseIdList()
{
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    QCOMPARE(LoginInfo::parseIdList(value), expected);
}

void tst_CommonHelper::addServiceList()
{
    LoginInfo info;
    // Builds a service block as the login data would carry it. The default for download is a null
    // text, which leaves the key out altogether, so a block without the key can be told from one
    // with a value.
    const auto block = [](const QString& id, const QString& name, const QString& download = {}) {
        QVariantMap b{{QStringLiteral("#serviceID"), id}, {QStringLiteral("#serviceName"), name},
                      {QStringLiteral("#classID"), QStringLiteral("\"c1\",\"c2\"")}};
        if (!download.isNull())
            b.insert(QStringLiteral("#contentDownload"), download);
        return b;
    };

    info.addServiceList(block(QStringLiteral("s1"), QStringLiteral("First")));
    info.addServiceList(block(QStringLiteral(""), QStringLiteral("No id")));
    // Here the key is absent, while the block before has it with an empty value. Both must be
    // ignored.
    info.addServiceList(QVariantMap{{QStringLiteral("#serviceName"), QStringLiteral("Id missing")}});
    info.addServiceList(block(QStringLiteral("s2"), QStringLiteral("Second"), QStringLiteral("#disable")));
    info.addServiceList(block(QStringLiteral("s1"), QStringLiteral("First again")));

    // An entry without id changes nothing; a repeated id keeps its place with the later entry.
    QCOMPARE(info.ServiceListOrder(), (QStringList{"s1", "s2"}));
    QCOMPARE(info.ServiceList().size(), 2);
    const QVariantMap s1 = info.ServiceList().value(QStringLiteral("s1")).toMap();
    QCOMPARE(s1.value(QStringLiteral("id")).toString(), QStringLiteral("s1"));
    QCOMPARE(s1.value(QStringLiteral("name")).toString(), QStringLiteral("First again"));
    // The names change on the way: "#classID" with its quoted text is stored as "classId", already
    // split into a list by the rules of parseIdList().
    QCOMPARE(s1.value(QStringLiteral("classId")).toStringList(), (QStringList{"c1", "c2"}));
    // A missing id list is an empty value: one empty id.
    QCOMPARE(s1.value(QStringLiteral("groupId")).toStringList(), QStringList{""});
    // This block had no "#contentDownload", so the default applies; the second service shows that
    // a given value is carried over unchanged.
    QCOMPARE(s1.value(QStringLiteral("contentDownload")).toString(), QStringLiteral("#enable"));
    const QVariantMap s2 = info.ServiceList().value(QStringLiteral("s2")).toMap();
    QCOMPARE(s2.value(QStringLiteral("contentDownload")).toString(), QStringLiteral("#disable"));
}

// Runs straight after SystemParams::reset(), so it describes the state after a reset. ServiceId()
// is empty but not null, while IdentificationId() is null; callers that test with isNull() see a
// difference between the two.
void tst_CommonHelper::systemParamsStart()
{
    QCOMPARE(SystemParams::ServiceId(), QStringLiteral(""));
    QVERIFY(!SystemParams::ServiceId().isNull());
    QVERIFY(SystemParams::IdentificationId().isNull());
    QVERIFY(!SystemParams::UserInfo().has_value());
    QVERIFY(!SystemParams::loginInfo().has_value());
    QVERIFY(SystemParams::timeZoneDesignationList().isEmpty());

    User user;
    user.setPassword(QStringLiteral("pw"));
    SystemParams::setUserInfo(user);
    QCOMPARE(SystemParams::UserInfo()->Password(), QStringLiteral("pw"));
    // Only the password was set, so the id has to come back as an empty text.
    QCOMPARE(SystemParams::UserInfo()->Id(), QStringLiteral(""));
    // Storing nullopt takes the user away again, so has_value() tells whether there is one at
    // present.
    SystemParams::setUserInfo(std::nullopt);
    QVERIFY(!SystemParams::UserInfo().has_value());
}

QTEST_GUILESS_MAIN(tst_CommonHelper)
#include "tst_CommonHelper.moc"
