/*
 * Checks how time-limited blocks are cut out of a text: a block between validTime tags stays or
 * goes, tags included, by comparing an instant in milliseconds with its #from and #to. The bounds
 * are wall-clock times, so the zone designation in shared parameters decides which instants they
 * mean, and those parameters are reset before each row. When no instant is passed, the current
 * clock supplies it. Text outside a removed block has to come through unchanged, down to single
 * line ends.
 */
#include "platform/time/ManualClock.h"
#include "shell/core/SystemParams.h"
#include "shell/net/ValidTimeData.h"

#include <QDateTime>
#include <QTest>

namespace {
// Instant of a wall-clock time on 2026-01-10 at UTC+9, the default designation.
qint64 jst(int h, int m, int s, int ms = 0)
{
    // The fixed offset makes the result independent of the machine's own zone: 10:00 here is 01:00
    // UTC.
    return QDateTime(QDate(2026, 1, 10), QTime(h, m, s, ms), Qt::OffsetFromUTC, 9 * 3600).toMSecsSinceEpoch();
}

QString window(const QString& keys)
{
    return u"<validTime>\r"_qs + keys + u"\rBODY\r</validTime>"_qs;
}

QString wrap(const QString& w)
{
    // The opening tag is recognised after a line end, hence the line in front of it. The outer
    // lines also let a comparison notice damage around the block.
    return u"#title:\"a\"\r"_qs + w + u"\r#tail:\"z\"\r"_qs;
}

const QString FROM10 = QStringLiteral("#from:\"2026/01/10 10:00:00\"");
const QString TO11 = QStringLiteral("#to : \"2026/01/10 11:00:00\"");
} // namespace

class tst_ValidTimeData : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row too, so a designation set by one row cannot shift
    // the bounds of the next.
    void init() { SystemParams::reset(); }

    void windows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("kept");

        // Both bounds belong to the window: exactly 10:00 and exactly 11:00 keep it, and one
        // millisecond beyond either removes it.
        const QString positive = wrap(window(FROM10 + u'\r' + TO11));
        QTest::newRow("positive at #from") << positive << jst(10, 0, 0) << true;
        QTest::newRow("positive at #to") << positive << jst(11, 0, 0) << true;
        QTest::newRow("positive inside") << positive << jst(10, 30, 0) << true;
        QTest::newRow("positive 1 ms before") << positive << jst(9, 59, 59, 999) << false;
        QTest::newRow("positive 1 ms after") << positive << jst(11, 0, 0, 1) << false;

        // A negative window is removed strictly between its bounds, so an instant equal to either
        // one keeps it. The key is recognised in this spelling, and its value is matched without
        // regard to case.
        const QString negative = wrap(window(FROM10 + u'\r' + TO11 + u"\r#nagativeFlg : #TRUE"_qs));
        QTest::newRow("negative inside") << negative << jst(10, 30, 0) << false;
        QTest::newRow("negative at #from") << negative << jst(10, 0, 0) << true;
        QTest::newRow("negative at #to") << negative << jst(11, 0, 0) << true;
        QTest::newRow("negative outside") << negative << jst(12, 0, 0) << true;
        const QString falseFlag = wrap(window(FROM10 + u'\r' + TO11 + u"\r#nagativeFlg:#false"_qs));
        QTest::newRow("flag other than true is positive") << falseFlag << jst(12, 0, 0) << false;

        // With one bound missing there is no "between", so a negative window is kept on both sides
        // of the other bound.
        const QString negFromOnly = wrap(window(FROM10 + u"\r#nagativeFlg:#true"_qs));
        QTest::newRow("negative #from only, after") << negFromOnly << jst(12, 0, 0) << true;
        QTest::newRow("negative #from only, before") << negFromOnly << jst(9, 0, 0) << true;

        const QString fromOnly = wrap(window(FROM10));
        QTest::newRow("#from only, before") << fromOnly << jst(9, 59, 59) << false;
        QTest::newRow("#from only, after") << fromOnly << jst(23, 0, 0) << true;
        const QString toOnly = wrap(window(TO11));
        QTest::newRow("#to only, before") << toOnly << jst(1, 0, 0) << true;
        QTest::newRow("#to only, after") << toOnly << jst(11, 0, 1) << false;

        // The bad #from is treated as missing, which leaves no bounds at all. A readable 10:00
        // would have removed the block at 9:00.
        QTest::newRow("letters in the date count as absent")
            << wrap(window(u"#from:\"2026/01/10 10:00:00x\""_qs)) << jst(9, 0, 0) << true;
        QTest::newRow("letters in one bound, the other bound rules")
            << wrap(window(u"#from:\"soon\"\r"_qs + TO11)) << jst(12, 0, 0) << false;
        // The layout is right but month 13 and day 40 do not exist. In the next row a readable #to
        // and the negative flag are added, and the block is still kept at 10:30.
        QTest::newRow("unreadable bound never removes positive")
            << wrap(window(u"#from:\"2026/13/40 10:00:00\""_qs)) << jst(9, 0, 0) << true;
        QTest::newRow("unreadable bound never removes negative")
            << wrap(window(u"#from:\"2026/13/40 10:00:00\"\r"_qs + TO11 + u"\r#nagativeFlg:#true"_qs))
            << jst(10, 30, 0) << true;
        QTest::newRow("empty date is no value") << wrap(window(u"#from:\"\""_qs)) << jst(0, 0, 0) << true;
        QTest::newRow("keys are case-sensitive")
            << wrap(window(u"#FROM:\"2026/01/10 10:00:00\""_qs)) << jst(9, 0, 0) << true;
        // At 11:00 the first bound (10:00) keeps the block and the second (12:00) would remove it,
        // so the result tells which one was used.
        QTest::newRow("first #from counts")
            << wrap(window(FROM10 + u"\r#from:\"2026/01/10 12:00:00\""_qs)) << jst(11, 0, 0) << true;
        QTest::newRow("an unreadable first #from is absent, a later one is not used")
            << wrap(window(u"#from:\"soon\"\r#from:\"2026/01/10 12:00:00\""_qs)) << jst(11, 0, 0) << true;
        QTest::newRow("an unreadable first #to is absent, a later one is not used")
            << wrap(window(FROM10 + u"\r#to:\"10:30 or so\"\r#to:\"2026/01/10 10:30:00\""_qs)) << jst(11, 0, 0)
            << true;
        QTest::newRow("an empty first #from is absent, a later one is not used")
            << wrap(window(u"#from:\"\"\r#from:\"2026/01/10 12:00:00\""_qs)) << jst(11, 0, 0) << true;
        QTest::newRow("keys need not begin a line")
            << wrap(window(u"x "_qs + FROM10)) << jst(9, 0, 0) << false;
        QTest::newRow("tags in any case")
            << wrap(u"<VALIDTIME>\r"_qs + FROM10 + u"\rBODY\r</ValidTime>"_qs) << jst(9, 0, 0) << false;
        QTest::newRow("tag not at a line start is no window")
            << u"#a:\"1\" <validTime>"_qs + FROM10 + u" BODY </validTime>\r"_qs << jst(9, 0, 0) << true;
        QTest::newRow("after LF counts as a line start")
            << u"#a:\"1\"\n<validTime>"_qs + FROM10 + u" BODY </validTime>\n"_qs << jst(9, 0, 0) << false;
        QTest::newRow("no closing tag is no window")
            << u"<validTime>\r"_qs + FROM10 + u"\rBODY\r"_qs << jst(9, 0, 0) << true;
        QTest::newRow("window inside another block")
            << u"<item>\r#id:\"1\"\r"_qs + window(FROM10) + u"\r</item>\r"_qs << jst(9, 0, 0) << false;
        QTest::newRow("one-digit fields") << wrap(window(u"#from:\"2026/1/10 9:05:00\""_qs)) << jst(9, 4, 59)
                                          << false;
        // A bare date opens at midnight, so one second before it, late on the 10th, the block is
        // still removed.
        QTest::newRow("date without time") << wrap(window(u"#from:\"2026/01/11\""_qs)) << jst(23, 59, 59) << false;
    }
    void windows()
    {
        QFETCH(QString, text);
        QFETCH(qint64, now);
        QFETCH(bool, kept);
        const QString result = ValidTimeData::editValidTimeData(text, now);
        if (kept) {
            QCOMPARE(result, text);
        } else {
            QVERIFY2(!result.contains(u"BODY"_qs), qPrintable(result));
            // The search ignores case because some rows write the tags in mixed case. It also
            // finds a closing tag left behind.
            QVERIFY2(!result.contains(u"validTime"_qs, Qt::CaseInsensitive), qPrintable(result));
        }
    }

    void windowWithoutBoundsStaysWithItsTags()
    {
        const QString text = wrap(window(u"#nagativeFlg:#true"_qs));
        QCOMPARE(ValidTimeData::editValidTimeData(text, jst(10, 0, 0)), text);
    }

    void removalKeepsTheLineEndAfterTheClosingTag()
    {
        const QString text = u"A\r"_qs + window(FROM10) + u"\rZ"_qs;
        // The cut runs from "<" to ">", so the line ends before and after it both remain and leave
        // an empty line.
        QCOMPARE(ValidTimeData::editValidTimeData(text, jst(9, 0, 0)), u"A\r\rZ"_qs);
    }

    void identicalWindowsAreBothRemoved()
    {
        const QString w = window(FROM10);
        const QString text = u"A\r"_qs + w + u"\rB\r"_qs + w + u"\rC"_qs;
        // The two windows are the same text, so a cut that looks for the text must cope with a
        // repeated match. Four line ends stay, two at each gap.
        QCOMPARE(ValidTimeData::editValidTimeData(text, jst(9, 0, 0)), u"A\r\rB\r\rC"_qs);
    }

    void onlyFailingWindowsGo()
    {
        const QString early = window(u"#to:\"2026/01/10 09:00:00\""_qs).replace(u"BODY"_qs, u"EARLY"_qs);
        const QString late = window(u"#from:\"2026/01/10 09:30:00\""_qs).replace(u"BODY"_qs, u"LATE"_qs);
        const QString result = ValidTimeData::editValidTimeData(early + u'\r' + late, jst(10, 0, 0));
        QCOMPARE(result, u"\r"_qs + late);
    }

    void designationOfTheSelectedServiceWins_data()
    {
        QTest::addColumn<QString>("serviceDesignation");
        QTest::addColumn<QString>("defaultDesignation");
        QTest::addColumn<bool>("kept");
        // 10:00 at UTC+9 is 01:00 UTC; the window opens at 10:00 in its own zone.
        QTest::newRow("built-in GMT+0900") << "" << "" << true;
        // The window opens at 10:00 UTC, nine hours after the tested instant of 01:00 UTC, so the
        // block goes.
        QTest::newRow("default distribution GMT+0000") << "" << "GMT+0000" << false;
        QTest::newRow("service GMT+0900 over default GMT+0000") << "GMT+0900" << "GMT+0000" << true;
        // 10:00 at UTC-1 is 11:00 UTC, still ahead of 01:00 UTC. The default alone would have kept
        // the block.
        QTest::newRow("service GMT-0100 over default GMT+0900") << "GMT-0100" << "GMT+0900" << false;
    }
    void designationOfTheSelectedServiceWins()
    {
        QFETCH(QString, serviceDesignation);
        QFETCH(QString, defaultDesignation);
        QFETCH(bool, kept);
        SystemParams::setServiceId(u"s1"_qs);
        // The entry of a service that is not selected has to be ignored; using its GMT+0000 would
        // remove the block in the first row.
        SystemParams::Table table{{u"other"_qs, u"GMT+0000"_qs}};
        // An empty designation adds no entry, so the default decides, and GMT+0900 when that is
        // empty as well.
        if (!serviceDesignation.isEmpty())
            table.insert(u"s1"_qs, serviceDesignation);
        SystemParams::setTimeZoneDesignationList(table);
        SystemParams::setTimeZoneDesignation(defaultDesignation);
        const QString text = wrap(window(FROM10));
        QCOMPARE(ValidTimeData::editValidTimeData(text, jst(10, 0, 0)) == text, kept);
    }

    void withoutATimeTheDeviceClockDecides()
    {
        // The clock is not passed to the calls below; they have to find it as the current clock,
        // so it must exist before the first of them.
        platform::ManualClock clock(jst(9, 0, 0));
        const QString text = wrap(window(FROM10));
        QVERIFY(ValidTimeData::editValidTimeData(text) != text);
        clock.setNow(jst(10, 0, 0));
        QCOMPARE(ValidTimeData::editValidTimeData(text), text);
    }

    void designations_data()
    {
        QTest::addColumn<QString>("designation");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("valid");
        QTest::newRow("GMT+0900") << "GMT+0900" << 32400 << true;
        // The sign covers the minutes too: -(5 * 3600 + 30 * 60) = -19800.
        QTest::newRow("GMT-0530") << "GMT-0530" << -19800 << true;
        QTest::newRow("GMT+09:00") << "GMT+09:00" << 32400 << true;
        QTest::newRow("GMT+9") << "GMT+9" << 32400 << true;
        QTest::newRow("GMT") << "GMT" << 0 << true;
        QTest::newRow("JST") << "JST" << 0 << false;
        // The layout fits but the hour is out of range, while the next row has one digit too many.
        // The 0 given for invalid rows is not compared.
        QTest::newRow("GMT+2500") << "GMT+2500" << 0 << false;
        QTest::newRow("GMT+09000") << "GMT+09000" << 0 << false;
    }
    void designations()
    {
        QFETCH(QString, designation);
        QFETCH(int, seconds);
        QFETCH(bool, valid);
        const auto offset = ValidTimeData::parseDesignation(designation);
        QCOMPARE(offset.has_value(), valid);
        if (valid)
            QCOMPARE(*offset, seconds);
    }
};

QTEST_GUILESS_MAIN(tst_ValidTimeData)
#include "tst_ValidTimeData.moc"
