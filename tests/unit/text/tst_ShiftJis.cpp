#include "platform/text/ShiftJis.h"

#include <QRandomGenerator>
#include <QTest>

using platform::ShiftJis;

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
        QTest::newRow("wave dash as fullwidth tilde") << QStringLiteral("\uFF5E") << QByteArray("\x81\x60");
        QTest::newRow("circled one") << QStringLiteral("①") << QByteArray("\x87\x40");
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
        QVERIFY(!bytes.contains('?'));
        QCOMPARE(ShiftJis::decode(bytes), text);
    }

    void invalidBytesKeepTheirNeighbours_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("lead byte cut at end") << QByteArray("ab\x81") << "ab" << "";
        QTest::newRow("byte 0xFF") << QByteArray("ab\xff" "cd") << "ab" << "cd";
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
        QVERIFY2(text.length() > prefix.length() + suffix.length(), "the bad byte left no mark");
    }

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
        QCOMPARE(ShiftJis::encode(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
    }
};

QTEST_GUILESS_MAIN(tst_ShiftJis)
#include "tst_ShiftJis.moc"
