/*
 * Checks the static text functions of StringHelper: replacing, trimming, line ends, message
 * placeholders, time texts, zero filling, the comma check and the reading of HTTP dates. Each
 * _data function fills a table of inputs and expected results, and Qt Test runs the function of
 * the same name without _data once for each row. The two are tied only by column names and types,
 * which are matched at run time, so a column changed in one must be changed in the other.
 */
#include "shell/text/StringHelper.h"

#include <QtTest>

class tst_StringHelper : public QObject
{
    Q_OBJECT

private slots:
    void replace_data();
    void replace();
    void trim_data();
    void trim();
    void removeNewLineStr_data();
    void removeNewLineStr();
    void splitLines_data();
    void splitLines();
    void replaceParamMsg_data();
    void replaceParamMsg();
    void createTimeText_data();
    void createTimeText();
    void createTimeTextFractional_data();
    void createTimeTextFractional();
    void formatZero_data();
    void formatZero();
    void isIllegalChar_data();
    void isIllegalChar();
    void convertToDate2_data();
    void convertToDate2();
};

void tst_StringHelper::replace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");

    QTest::newRow("every occurrence") << "a.b.c" << "." << "-" << "a-b-c";
    // The search goes on behind the match: the first two letters become "b" and the third is left
    // over, which gives "ba" and not "ab".
    QTest::newRow("left to right, no overlap") << "aaa" << "aa" << "b" << "ba";
    // Inserted text is not searched again. Otherwise replacing "a" by "aa" would never come to an
    // end.
    QTest::newRow("replacement holding find is not replaced again") << "ab" << "a" << "aa" << "aab";
    QTest::newRow("nothing found") << "abc" << "x" << "y" << "abc";
    // QString::replace would put the replacement around every character here, so the empty find
    // text needs a case of its own.
    QTest::newRow("empty find changes nothing") << "abc" << "" << "y" << "abc";
    QTest::newRow("case matters") << "Aa" << "a" << "b" << "Ab";
    QTest::newRow("full-width text") << "［授業終了］" << "授業" << "x" << "［x終了］";
}

void tst_StringHelper::replace()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    QCOMPARE(StringHelper::replace(text, find, replacement), expected);
    // A null text stays null, whereas trim turns it into an empty text that is not null.
    QVERIFY(StringHelper::replace(QString(), find, replacement).isNull());
}

void tst_StringHelper::trim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ch");
    QTest::addColumn<QString>("expected");

    QTest::newRow("blanks both ends") << "  a b  " << " " << "a b";
    QTest::newRow("only the character") << "    " << " " << "";
    // Only the given character is cut, unlike QString::trimmed, which would also take the tab and
    // the line end.
    QTest::newRow("tabs and line ends stay") << "\t a \r\n" << " " << "\t a \r\n";
    QTest::newRow("full-width blank is not a blank") << "\u3000a " << " " << "\u3000a";
    // All quotes at the two ends go, two in front and three behind; the one between b and c stays.
    QTest::newRow("double quotes, all of them") << "\"\"ab\"c\"\"\"" << "\"" << "ab\"c";
    // Only "x" counts out of "xy". The front loses its x and the end stays whole because it is a
    // y, which leaves "yaxy".
    QTest::newRow("longer text: first character only") << "xyaxy" << "xy" << "yaxy";
    QTest::newRow("empty character changes nothing") << " a " << "" << " a ";
    QTest::newRow("empty text") << "" << " " << "";
    QTest::newRow("null text gives empty") << QString() << " " << "";
}

void tst_StringHelper::trim()
{
    QFETCH(QString, text);
    QFETCH(QString, ch);
    QFETCH(QString, expected);
    const QString result = StringHelper::trim(text, ch);
    QCOMPARE(result, expected);
    // QCOMPARE treats a null and an empty QString as equal, so the promise never to return null
    // needs this check of its own.
    QVERIFY(!result.isNull());
}

void tst_StringHelper::removeNewLineStr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Line ends vanish without a blank in their place, so the last word of a line and the first of
    // the next run together.
    QTest::newRow("CR LF, LF and CR") << "a\r\nb\nc\rd" << "abcd";
    QTest::newRow("LF CR is two line ends") << "a\n\rb" << "ab";
    QTest::newRow("only line ends") << "\r\n\r\n\n" << "";
    QTest::newRow("other blanks stay") << " a\tb " << " a\tb ";
}

void tst_StringHelper::removeNewLineStr()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(StringHelper::removeNewLineStr(text), expected);
}

// The list always has one element more than the text has line ends: "a\rb\r" has two and gives
// three elements, and an empty text gives one empty element, not an empty list.
void tst_StringHelper::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("mixed line ends") << "a\r\nb\nc\rd" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("final line end gives a last empty element") << "a\rb\r" << QStringList{"a", "b", ""};
    QTest::newRow("final CR LF is one line end") << "a\r\n" << QStringList{"a", ""};
    // Only CR followed by LF forms a pair. In the reverse order each counts alone, with an empty
    // line between them.
    QTest::newRow("LF CR is two line ends") << "a\n\rb" << QStringList{"a", "", "b"};
    QTest::newRow("empty lines kept") << "a\r\rb" << QStringList{"a", "", "b"};
    QTest::newRow("no line end") << "abc" << QStringList{"abc"};
    QTest::newRow("empty text") << "" << QStringList{""};
    QTest::newRow("blanks are not line ends") << "a b\tc" << QStringList{"a b\tc"};
}

void tst_StringHelper::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(StringHelper::splitLines(text), expected);
}

void tst_StringHelper::replaceParamMsg_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("expected");

    QTest::newRow("every occurrence") << "{0}-{0}" << QVariantList{"a"} << "a-a";
    QTest::newRow("in order") << "{0}/{1}" << QVariantList{"a", "b"} << "a/b";
    QTest::newRow("order in the text is free") << "{1}{0}" << QVariantList{"a", "b"} << "ba";
    // A placeholder whose number has no value in the list is left in the text as it stands.
    QTest::newRow("beyond the list stays") << "{0} {1}" << QVariantList{"x"} << "x {1}";
    QTest::newRow("without values unchanged") << "{0}は必ず入力してください" << QVariantList{}
                                              << "{0}は必ず入力してください";
    QTest::newRow("number value") << "ステータス:{0}" << QVariantList{404} << "ステータス:404";
    // The message is gone through once and inserted values are not looked at again. Replacing {0}
    // first and {1} afterwards would give "b/b" instead of "{1}/b".
    QTest::newRow("value bringing a placeholder stays") << "{0}/{1}" << QVariantList{"{1}", "b"} << "{1}/b";
    QTest::newRow("value bringing its own placeholder") << "{0}" << QVariantList{"{0}"} << "{0}";
    QTest::newRow("two-digit placeholder")
        << "{10}{1}" << QVariantList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"} << "ten1";
    // There is a value number 1, so reading "01" leniently as a number would wrongly put "b" here.
    QTest::newRow("leading zero is no placeholder") << "{01}" << QVariantList{"a", "b"} << "{01}";
    QTest::newRow("unclosed brace") << "{0" << QVariantList{"a"} << "{0";
    // Doubling a brace does not escape it: the inner {0} is filled in and the outer pair stays.
    QTest::newRow("doubled braces") << "{{0}}" << QVariantList{"a"} << "{a}";
    QTest::newRow("blank inside braces") << "{ 0}" << QVariantList{"a"} << "{ 0}";
    // The number does not fit into 64 bits. It must not wrap round to an index that exists.
    QTest::newRow("huge number") << "{99999999999999999999}" << QVariantList{"a"} << "{99999999999999999999}";
    QTest::newRow("empty value") << "a{0}b" << QVariantList{""} << "ab";
}

void tst_StringHelper::replaceParamMsg()
{
    QFETCH(QString, message);
    QFETCH(QVariantList, values);
    QFETCH(QString, expected);
    QCOMPARE(StringHelper::replaceParamMsg(message, values), expected);
}

void tst_StringHelper::createTimeText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("under a minute") << 59 << "00:59";
    QTest::newRow("just over a minute") << 61 << "01:01";
    // The hour part appears only from 3600 seconds on and is not filled with a zero, unlike the
    // minutes and seconds.
    QTest::newRow("an hour: no zero fill") << 3600 << "1:00:00";
    QTest::newRow("just under an hour") << 3599 << "59:59";
    QTest::newRow("ten hours") << 36000 << "10:00:00";
    QTest::newRow("zero") << 0 << "00:00";
    // C++ division cuts toward zero, so -5 gives 0 minutes and a remainder of -5. "-5" already has
    // two characters and gets no zero.
    QTest::newRow("negative seconds") << -5 << "00:-5";
    // Each part carries its own sign: -3661 is -1 hour with -61 seconds left, which is -1 minute
    // and -1 second.
    QTest::newRow("negative hour") << -3661 << "-1:-1:-1";
    // 596523 hours are 2147482800 seconds; the 847 left over are 14 minutes and 7 seconds.
    QTest::newRow("largest") << 2147483647 << "596523:14:07";
}

void tst_StringHelper::createTimeText()
{
    QFETCH(int, seconds);
    QFETCH(QString, expected);
    QCOMPARE(StringHelper::createTimeText(seconds), expected);
    // The 64-bit argument must give the same text as the int one, negative values included.
    QCOMPARE(StringHelper::createTimeText(qint64(seconds)), expected);
}

// Fractional seconds are brought to a 32-bit integer first. A plain C++ cast is undefined for NaN
// and for values out of range, so the last two rows fix results that such a cast does not
// guarantee.
void tst_StringHelper::createTimeTextFractional_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("cut toward zero") << 61.9 << "01:01";
    QTest::newRow("negative cut toward zero") << -0.9 << "00:00";
    // 4294967296 is 2 to the power of 32 and drops out when the value wraps, which leaves 61
    // seconds.
    QTest::newRow("wraps as a 32-bit integer") << 4294967296.0 + 61 << "01:01";
    QTest::newRow("not a number") << std::nan("") << "00:00";
}

void tst_StringHelper::createTimeTextFractional()
{
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    QCOMPARE(StringHelper::createTimeText(seconds), expected);
}

void tst_StringHelper::formatZero_data()
{
    QTest::addColumn<qlonglong>("number");
    QTest::addColumn<uint>("width");
    QTest::addColumn<QString>("expected");

    QTest::newRow("filled") << 5LL << 2u << "05";
    // The width is a fixed length and not a minimum: the last two characters are kept and the
    // leading 1 is lost.
    QTest::newRow("cut from the front") << 123LL << 2u << "23";
    // The number is filled as text, so the zero lands in front of the minus sign.
    QTest::newRow("minus sign is a character") << -5LL << 3u << "0-5";
    QTest::newRow("width zero") << 7LL << 0u << "";
    // No more than 25 zeros are put in front, so a width of 30 gives only 26 characters here.
    QTest::newRow("wider than the fill") << 1LL << 30u << QString(25, QLatin1Char('0')) + "1";
}

void tst_StringHelper::formatZero()
{
    QFETCH(qlonglong, number);
    QFETCH(uint, width);
    QFETCH(QString, expected);
    QCOMPARE(StringHelper::formatZero(number, width), expected);
    QCOMPARE(StringHelper::formatZeroStr(QString::number(number), width), expected);
}

// Only the ASCII comma makes a text illegal; the full-width one is a different character and
// passes.
void tst_StringHelper::isIllegalChar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("no comma") << "taro_01" << false;
    QTest::newRow("comma") << "ta,ro" << true;
    QTest::newRow("full-width comma is allowed") << "ta，ro" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_StringHelper::isIllegalChar()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(StringHelper::isIllegalChar(text), expected);
}

void tst_StringHelper::convertToDate2_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid = cannot be read

    // One moment in UTC that all the differently written dates below must give.
    const QDateTime nov6(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    QTest::newRow("IMF-fixdate") << "Sun, 06 Nov 1994 08:49:37 GMT" << nov6;
    // The two-digit year 94 has to be read as 1994.
    QTest::newRow("RFC 850") << "Sunday, 06-Nov-94 08:49:37 GMT" << nov6;
    // This form names no zone and is taken as UTC. A day below ten is padded with a blank, so two
    // blanks follow the month.
    QTest::newRow("asctime") << "Sun Nov  6 08:49:37 1994" << nov6;
    QTest::newRow("month in any case, no weekday") << "06 NOV 1994 08:49:37 GMT" << nov6;
    // 17:49:37 at nine hours ahead is 08:49:37 UTC. In the next row, 03:49:37 at five hours behind
    // gives the same moment.
    QTest::newRow("numeric zone") << "Sun, 06 Nov 1994 17:49:37 +0900" << nov6;
    QTest::newRow("negative zone") << "Sun, 06 Nov 1994 03:49:37 -0500" << nov6;
    QTest::newRow("leap day") << "Thu, 29 Feb 2024 23:59:59 GMT"
                              << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC);
    // A day that does not exist makes the date invalid and is not carried over into March.
    QTest::newRow("no such day") << "Thu, 30 Feb 2024 00:00:00 GMT" << QDateTime();
    QTest::newRow("bad hour") << "Sun, 06 Nov 1994 25:00:00 GMT" << QDateTime();
    QTest::newRow("unknown month") << "Sun, 06 Foo 1994 08:49:37 GMT" << QDateTime();
    // An unknown zone is an error; it is not quietly read as UTC.
    QTest::newRow("unknown zone") << "Sun, 06 Nov 1994 08:49:37 XYZ" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
    QTest::newRow("garbage") << "yesterday" << QDateTime();
}

void tst_StringHelper::convertToDate2()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime result = StringHelper::convertToDate2(text);
    // Validity is compared first because an invalid QDateTime has no usable millisecond value.
    // Comparing milliseconds then checks the moment alone, whatever time zone the result is
    // expressed in.
    QCOMPARE(result.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(result.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
}

QTEST_GUILESS_MAIN(tst_StringHelper)
#include "tst_StringHelper.moc"
