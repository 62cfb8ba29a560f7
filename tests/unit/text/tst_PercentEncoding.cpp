/*
 * Checks percent-encoding through tables of values and their exact encoded bytes. The query and
 * path tables run both ways: the value must encode to the bytes, and the bytes must decode to the
 * value. Input that no encoder would write is tested through decode alone, and whole forms go
 * through encodeForm and decodeForm.
 */
#include "platform/text/PercentEncoding.h"

#include <QTest>

using platform::PercentEncoding;

class tst_PercentEncoding : public QObject
{
    Q_OBJECT
private slots:
    void queryValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("unreserved stay") << "Az09-._~" << QByteArray("Az09-._~");
        QTest::newRow("separators escaped") << "a&b=c?d#e/f+g" << QByteArray("a%26b%3Dc%3Fd%23e%2Ff%2Bg");
        // A blank becomes %20 and a real plus %2B (row above), so the two stay apart whichever way
        // a reader takes '+'.
        QTest::newRow("blank") << "a b" << QByteArray("a%20b");
        QTest::newRow("percent itself") << "100%" << QByteArray("100%25");
        // Each kanji is three bytes in UTF-8, so two characters give six escapes.
        QTest::newRow("japanese as utf-8") << QStringLiteral("授業") << QByteArray("%E6%8E%88%E6%A5%AD");
        QTest::newRow("line ends") << "a\r\nb" << QByteArray("a%0D%0Ab");
        QTest::newRow("empty") << "" << QByteArray("");
    }
    void queryValue()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        QCOMPARE(PercentEncoding::encodeQueryValue(value), encoded);
        QCOMPARE(PercentEncoding::decode(encoded), value);
    }

    void pathSegment_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("plain name") << "lesson_01.kvf" << QByteArray("lesson_01.kvf");
        QTest::newRow("slash") << "a/b" << QByteArray("a%2Fb");
        QTest::newRow("backslash") << "a\\b" << QByteArray("a%5Cb");
        // Dots are escaped only when they are the whole segment, which would otherwise be read as
        // a step in the path. In "../x" the escaped slash already makes one ordinary segment, so
        // its dots stay.
        QTest::newRow("dot") << "." << QByteArray("%2E");
        QTest::newRow("dot dot") << ".." << QByteArray("%2E%2E");
        QTest::newRow("traversal") << "../x" << QByteArray("..%2Fx");
        QTest::newRow("query") << "id?x=1" << QByteArray("id%3Fx%3D1");
    }
    void pathSegment()
    {
        QFETCH(QString, segment);
        QFETCH(QByteArray, encoded);
        QCOMPARE(PercentEncoding::encodePathSegment(segment), encoded);
        QCOMPARE(PercentEncoding::decode(encoded), segment);
    }

    void decodeOddInput_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<bool>("plusAsSpace");
        QTest::addColumn<QString>("decoded");
        // A broken escape is kept as it stands: "a%4" has one digit where two are needed, so all
        // three characters come back.
        QTest::newRow("lone percent at end") << QByteArray("a%") << false << "a%";
        QTest::newRow("one hex digit at end") << QByteArray("a%4") << false << "a%4";
        QTest::newRow("not hex") << QByteArray("%zz1") << false << "%zz1";
        QTest::newRow("lower-case hex") << QByteArray("%e6%8e%88") << false << QStringLiteral("授");
        QTest::newRow("plus in form") << QByteArray("a+b") << true << "a b";
        QTest::newRow("plus in query value") << QByteArray("a+b") << false << "a+b";
        // 0xFF never occurs in UTF-8, so it turns into U+FFFD while its neighbours survive.
        QTest::newRow("byte that is not utf-8") << QByteArray("a%FFb") << false
                                                 << QStringLiteral("a\uFFFDb");
    }
    void decodeOddInput()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(bool, plusAsSpace);
        QFETCH(QString, decoded);
        QCOMPARE(PercentEncoding::decode(encoded, plusAsSpace), decoded);
    }

    void formRoundTrip()
    {
        // The password holds '&', '=' and '+', which would split or change the field if they were
        // left raw.
        const QList<QPair<QString, QString>> fields = {
            {"loginid", QStringLiteral("山田 太郎")}, {"password", "p&ss=w+rd"}, {"empty", ""}};
        const QByteArray body = PercentEncoding::encodeForm(fields);
        // Three fields need two separators; a third '&' would be the one from the password.
        QCOMPARE(body.count('&'), 2);
        QCOMPARE(PercentEncoding::decodeForm(body), fields);
        QVERIFY(PercentEncoding::decodeForm("").isEmpty());
        // The empty piece between the two '&' is dropped, while "a" without '=' still counts as a
        // field.
        QCOMPARE(PercentEncoding::decodeForm("a&&b=1").size(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_PercentEncoding)
#include "tst_PercentEncoding.moc"
