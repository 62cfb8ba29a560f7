/*
 * Compares the Shift-JIS converter with fixed byte tables and with Qt's own Shift_JIS codec. The
 * reference function turns bytes into the text the codec gives, and the pair and random tests
 * require ShiftJis::decode to match it exactly. Other tests cover vendor characters, damaged bytes
 * and characters that have no Shift-JIS form.
 */
#include "platform/text/ShiftJis.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextCodec>

using platform::ShiftJis;

namespace {

// The codec over the whole text at once, a lead byte cut off at the end shown as U+FFFD:
// what the fast decoder must give, character for character.
QString reference(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString(u""_qs);
    // Walks from the start because a byte's role depends on the one before it. In 82 81 the 81 is
    // a trail byte and nothing is cut; in 61 81 it is a lead byte with no partner.
    qsizetype i = 0;
    bool cutLead = false;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes.at(i));
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            if (i + 1 == bytes.size()) {
                cutLead = true;
                break;
            }
            // Skips the second byte without checking it; judging bad pairs is left to the codec.
            i += 2;
        } else {
            ++i;
        }
    }
    // A cut lead byte is held back from the codec and marked by hand: 61 81 passes only 61 and
    // then gains one U+FFFD.
    QString text = QTextCodec::codecForName("Shift_JIS")
                       ->toUnicode(bytes.constData(), int(cutLead ? bytes.size() - 1 : bytes.size()));
    if (cutLead)
        text.append(QChar::ReplacementCharacter);
    return text;
}

} // namespace

class tst_ShiftJis : public QObject
{
    Q_OBJECT
private slots:
    void knownBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("#title:\"abc\"\r") << QByteArray("#title:\"abc\"\r");
        QTest::newRow("kanji") << QStringLiteral("授業") << QByteArray("\x8e\xf6\x8b\xc6");
        // 81 60 goes with U+FF5E, as in Windows code page 932, and not with the wave dash U+301C
        // of other Shift-JIS tables.
        QTest::newRow("wave dash as fullwidth tilde") << QStringLiteral("\uFF5E") << QByteArray("\x81\x60");
        QTest::newRow("circled one") << QStringLiteral("①") << QByteArray("\x87\x40");
        // Half-width katakana take one byte each, in a range that is not used for lead bytes.
        QTest::newRow("half-width katakana") << QStringLiteral("ｱｲｳ") << QByteArray("\xb1\xb2\xb3");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void knownBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(ShiftJis::encode(text), bytes);
        QCOMPARE(ShiftJis::decode(bytes), text);
    }

    void vendorCharactersRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("lesson end") << QStringLiteral("授業終了～①髙");
        QTest::newRow("mixed line ends") << QStringLiteral("<a>\r#k:\"値②\"\r\n</a>\n");
        QTest::newRow("numero and roman") << QStringLiteral("№Ⅲ㈱∵");
    }
    void vendorCharactersRoundTrip()
    {
        QFETCH(QString, text);
        const QByteArray bytes = ShiftJis::encode(text);
        // The encoder writes '?' for what it can't map, and no row contains one. A trail byte
        // can't be mistaken for it, since trail bytes start at 0x40 and '?' is 0x3F.
        QVERIFY(!bytes.contains('?'));
        QCOMPARE(ShiftJis::decode(bytes), text);
    }

    void invalidBytesKeepTheirNeighbours_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("lead byte cut at end") << QByteArray("ab\x81") << "ab" << "";
        // The literal is split because a hex escape runs on over hex digits and would swallow the
        // "cd".
        QTest::newRow("byte 0xFF") << QByteArray("ab\xff" "cd") << "ab" << "cd";
        // 0x01 is no valid trail byte. How many marks the bad bytes leave is open; only the text
        // on both sides is fixed.
        QTest::newRow("lead byte then control") << QByteArray("ab\x81\x01" "cd") << "ab" << "cd";
    }
    void invalidBytesKeepTheirNeighbours()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        const QString text = ShiftJis::decode(bytes);
        QVERIFY2(text.startsWith(prefix), qPrintable(text));
        QVERIFY2(text.endsWith(suffix), qPrintable(text));
        // "ab" and "cd" make four characters, so at least five are needed to show that the bad
        // byte wasn't silently dropped.
        QVERIFY2(text.length() > prefix.length() + suffix.length(), "the bad byte left no mark");
    }

    // Every byte pair, alone, before a blank and before another pair, decodes as the codec
    // decodes it.
    void everyBytePairAsTheCodec()
    {
        QByteArray bytes(2, '\0');
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b) {
                bytes[0] = char(a);
                bytes[1] = char(b);
                // The tails test where a pair ends: nothing leaves a second byte that may be a cut
                // lead, a blank can't be a trail byte, 82 A0 may lose its 82 to a lead before it,
                // and 81 is itself cut.
                for (const QByteArray& tail : {QByteArray(), QByteArray(" "), QByteArray("\x82\xa0"),
                                               QByteArray("\x81")}) {
                    const QByteArray text = bytes + tail;
                    QCOMPARE(ShiftJis::decode(text), reference(text));
                }
            }
        }
    }

    // Random mixes of ASCII, lead, trail and stray bytes, and cut real text: the codec's
    // result every time.
    void randomBytesAsTheCodec()
    {
        QRandomGenerator rng(2026);
        // Slices of this text start and stop at any byte, so they often split a two-byte
        // character.
        const QByteArray real = ShiftJis::encode(QStringLiteral("<menu>\r#title:\"授業一覧～①髙ｱｲｳ\"\r</menu>\r"));
        for (int round = 0; round < 20000; ++round) {
            QByteArray bytes;
            // Counts pieces, not bytes: a slice of the real text adds between none and seven
            // bytes.
            const int size = rng.bounded(48);
            for (int k = 0; k < size; ++k) {
                switch (rng.bounded(6)) {
                // The first four cases aim at byte classes: 0x20 to 0x7F for single bytes, 0x81 to
                // 0x9F and 0xE0 to 0xFF for lead bytes with a few invalid ones above 0xFC, and
                // 0x40 to 0xFF for trail bytes.
                case 0: bytes += char(0x20 + rng.bounded(0x60)); break;
                case 1: bytes += char(0x81 + rng.bounded(0x1F)); break;
                case 2: bytes += char(0xE0 + rng.bounded(0x20)); break;
                case 3: bytes += char(0x40 + rng.bounded(0xC0)); break;
                case 4: bytes += char(rng.bounded(256)); break;
                default: bytes += real.mid(rng.bounded(int(real.size())), rng.bounded(8)); break;
                }
            }
            QCOMPARE(ShiftJis::decode(bytes), reference(bytes));
        }
    }

    // Looks at no result; it passes if decoding random bytes and encoding the outcome both return.
    void randomBytesNeverCrash()
    {
        QRandomGenerator rng(932);
        for (int round = 0; round < 2000; ++round) {
            QByteArray bytes(rng.bounded(64), '\0');
            for (char& c : bytes)
                c = static_cast<char>(rng.bounded(256));
            const QString text = ShiftJis::decode(bytes);
            // Whatever decoded must encode again without failing.
            ShiftJis::encode(text);
        }
    }

    void unmappableCharacterBecomesQuestionMark()
    {
        // The emoji is two UTF-16 units in a QString but must give one '?', so a surrogate pair
        // has to be replaced as a whole.
        QCOMPARE(ShiftJis::encode(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
    }
};

QTEST_GUILESS_MAIN(tst_ShiftJis)
#include "tst_ShiftJis.moc"
