/*
 * Feeds random, truncated and very large texts to the readers of served text, checking general
 * properties more than exact values. A generator glues tag and key fragments together, and one
 * shared routine runs the readers on a text and checks what must hold for whatever input. The test
 * functions differ in where their texts come from: random pieces, cuts of one valid text, or
 * masses of repeated tags.
 */
#include "shell/net/KvfText.h"
#include "shell/text/StringHelper.h"
#include "shell/net/ValidTimeData.h"

#include <QRandomGenerator>
#include <QTest>

namespace {
const QStringList Fragments = {
    u"<validTime>"_qs, u"</validTime>"_qs, u"<VALIDTIME>"_qs, u"</validtime"_qs, u"<validTime"_qs,
    u"#from"_qs, u"#to"_qs, u"#nagativeFlg"_qs, u":"_qs, u" "_qs, u"\""_qs, u"#true"_qs,
    u"2026/01/10 10:00:00"_qs, u"9999/99/99 99:99:99"_qs, u"0/0/0"_qs, u"/"_qs, u"\r"_qs, u"\n"_qs,
    u"\r\n"_qs, u"\u2028"_qs, u"授業"_qs, u"<"_qs, u">"_qs, u"</"_qs, u"#title"_qs, u"x"_qs,
};

QString randomText(QRandomGenerator& rng, int pieces)
{
    QString text;
    for (int i = 0; i < pieces; ++i) {
        // About one piece in eight is an arbitrary UTF-16 unit, so lone surrogates and control
        // characters can turn up between the fragments.
        if (rng.bounded(8) == 0)
            text += QChar(char16_t(rng.bounded(0x10000)));
        else
            text += Fragments.at(rng.bounded(Fragments.size()));
    }
    return text;
}

// Everything a reader of served text may run on it; results are checked for the
// properties every input must keep.
void exercise(const QString& text, qint64 now)
{
    const QString filtered = ValidTimeData::editValidTimeData(text, now, u"GMT+0900"_qs);
    QVERIFY(filtered.size() <= text.size());
    // Removing windows keeps everything outside them in order: the result is a
    // subsequence of the input.
    qsizetype at = 0;
    // Each match moves at one past the character found, so a repeated character needs its own
    // later copy: "aa" out of "ab" fails on the second a.
    for (QChar c : filtered) {
        at = text.indexOf(c, at);
        QVERIFY(at >= 0);
        ++at;
    }
    for (const QString& block : KvfText::blocks(text, u"validTime"_qs, true)) {
        QVERIFY(block.startsWith(u"<validTime>"_qs, Qt::CaseInsensitive));
        QVERIFY(block.endsWith(u"</validTime>"_qs, Qt::CaseInsensitive));
    }
    KvfText::quotedValue(text, u"title"_qs);
    KvfText::quotedValue(text, u"from"_qs, true);
    QVERIFY(!StringHelper::splitLines(text).isEmpty());
    ValidTimeData::parseDate(text.left(40), u"GMT+0900"_qs);
}
} // namespace

class tst_KvfFuzz : public QObject
{
    Q_OBJECT
private slots:
    void randomTexts()
    {
        // The fixed seed lets a failing run be repeated.
        QRandomGenerator rng(1103);
        for (int round = 0; round < 3000; ++round) {
            // The time starts at 08:06:40 on 10 January 2026 in GMT+0900 and moves on by less than
            // twelve days, so it can fall before or after the 10:00 date in Fragments.
            exercise(randomText(rng, rng.bounded(1, 60)), 1'768'000'000'000 + rng.bounded(1'000'000) * 1000LL);
            // A failed QVERIFY only leaves exercise, so the loop has to stop itself.
            if (QTest::currentTestFailed())
                return;
        }
    }

    void everyTruncationOfAValidText()
    {
        const QString text = QStringLiteral(
            "<menu>\r#title:\"授業\"\r<validTime>\r#from : \"2026/01/10 10:00:00\"\r#to:\"2026/01/10 11:00:00\"\r"
            "#nagativeFlg:#TRUE\r<item>\r#id:\"1\"\r</item>\r</validTime>\r<validTime>\r#to:\"2020/1/1\"\rOLD\r"
            "</validTime>\r</menu>\r");
        // Running n up to size() itself covers the whole text and the empty one, from both ends.
        for (qsizetype n = 0; n <= text.size(); ++n) {
            exercise(text.left(n), 1'768'000'000'000);
            exercise(text.mid(n), 1'768'000'000'000);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void largeTextsStayLinear()
    {
        // Many openings without closings and many small windows: a scanner that rescans
        // the text per tag would take minutes here.
        QString opens;
        for (int i = 0; i < 40'000; ++i)
            opens += u"\r<validTime>#from:\""_qs;
        exercise(opens, 0);
        QString windows;
        for (int i = 0; i < 20'000; ++i)
            windows += u"\r<validTime>#to:\"2000/01/01 00:00:00\"</validTime>"_qs;
        // Every window closed in 2000, so each block goes and only the CR in front of it stays.
        const QString filtered = ValidTimeData::editValidTimeData(windows, 1'768'000'000'000, u"GMT+0900"_qs);
        QCOMPARE(filtered, QString(20'000, u'\r'));
    }
};

QTEST_GUILESS_MAIN(tst_KvfFuzz)
#include "tst_KvfFuzz.moc"
