#include "shell/text/RegHelper.h"

#include <QtTest>

class tst_RegHelper : public QObject
{
    Q_OBJECT

private slots:
    void getMatchString_data();
    void getMatchString();
    void globalPatternStartsAgainAfterUse();
    void getMatchResultKeepsPosition();
    void emptyMatchEnds();
};

void tst_RegHelper::getMatchString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("expected");

    const QString key = QStringLiteral("^#id:(.*)$");
    QTest::newRow("global: last of two, LF") << "#id:a\n#id:b\n" << key << "gm" << "b";
    QTest::newRow("not global: first of two") << "#id:a\n#id:b\n" << key << "m" << "a";
    QTest::newRow("CR line ends") << "#id:a\r#id:b\r" << key << "gm" << "b";
    QTest::newRow("CR LF line ends: no CR in the value") << "#id:a\r\n#id:b\r\n" << key << "gm" << "b";
    QTest::newRow("CR LF, first") << "#id:a\r\n#id:b\r\n" << key << "m" << "a";
    QTest::newRow("line separator ends a line") << "#id:a\u2028#id:b" << key << "gm" << "b";
    QTest::newRow("paragraph separator ends a line") << "#id:a\u2029#id:b" << key << "gm" << "b";
    QTest::newRow("dot stops at the line separator") << "#id:a\u2028b" << "#id:(.*)" << "g" << "a";
    QTest::newRow("$ before the line separator") << "#id:a\u2028" << "#id:(a)$" << "m" << "a";
    // Only CR, LF, CR LF and the two separators end lines: form feed, vertical tab and
    // NEL are characters of the line.
    QTest::newRow("form feed is in the line") << "#id:a\f#id:b" << key << "gm" << "a\f#id:b";
    QTest::newRow("vertical tab is in the line") << "#id:a\v#id:b" << key << "gm" << "a\v#id:b";
    QTest::newRow("NEL is in the line") << "#id:a\u0085#id:b" << key << "gm" << "a\u0085#id:b";
    QTest::newRow("dot takes the form feed") << "#id:a\fb" << "#id:(.*)" << "g" << "a\fb";
    QTest::newRow("$ not before a form feed") << "#id:a\fb" << "#id:(a)$" << "m" << "DEFAULT";
    QTest::newRow("no match gives the default") << "#name:a" << key << "gm" << "DEFAULT";
    QTest::newRow("without multi-line ^ is the text start") << "x\n#id:a" << key << "g" << "DEFAULT";
    QTest::newRow("without multi-line $ is the text end only") << "#id:a\n" << "#id:(a)$" << "g" << "DEFAULT";
    QTest::newRow("without multi-line $ at the end") << "#id:a" << "#id:(a)$" << "" << "a";
    QTest::newRow("escaped $ is a character") << "#id:$5" << "#id:\\$(\\d)" << "" << "5";
    QTest::newRow("$ in a class is a character") << "#id:$" << "#id:([$])" << "" << "$";
    QTest::newRow("ignore case") << "#ID:up" << key << "gmi" << "up";
    QTest::newRow("case matters without i") << "#ID:up" << key << "gm" << "DEFAULT";
    QTest::newRow("dot stops at line end") << "#id:a\nb" << "#id:(.*)" << "g" << "a";
    QTest::newRow("dot-all crosses line ends") << "#id:a\nb" << "#id:(.*)" << "gs" << "a\nb";
    QTest::newRow("\\s takes CR and LF") << "#id:\r\n v" << "#id:\\s*(\\S+)" << "g" << "v";
    QTest::newRow("\\s takes the full-width blank") << "#id:\u3000v" << "#id:\\s(\\S+)" << "g" << "v";
    QTest::newRow("\\s in a class takes it too") << "#id:\u3000v" << "#id:[\\s,]+(v)" << "g" << "v";
    QTest::newRow("\\w is ASCII only") << "#id:\u00e9t\u00e9" << "#id:(\\w*)" << "g" << "";
    QTest::newRow("[^] takes line ends") << "a\nb" << "a([^])b" << "" << "\n";
    QTest::newRow("[] matches nothing") << "ab" << "a([]?)b" << "" << "";
    QTest::newRow("group that took no part") << "b" << "(a)?b" << "" << "";
    QTest::newRow("quoted value, lazy") << "#title:\"x\",#c:\"y\"" << "#title:\"(.*?)\"" << "gm" << "x";
}

void tst_RegHelper::getMatchString()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, flags);
    QFETCH(QString, expected);
    const RegPattern re(pattern, flags);
    // Checked first, so that a broken pattern is reported as such and not taken for a text without
    // a match.
    QVERIFY(re.isValid());
    QCOMPARE(RegHelper::getMatchString(text, re, QStringLiteral("DEFAULT")), expected);
}

void tst_RegHelper::globalPatternStartsAgainAfterUse()
{
    const RegPattern re(QStringLiteral("^#id:(.*)$"), QStringLiteral("gm"));
    QCOMPARE(RegHelper::getMatchString(QStringLiteral("#id:a\n#id:b"), re), QStringLiteral("b"));
    // The walk ends with a search that fails, and that failure puts the position back to 0. The
    // pattern is const, yet its position changes with use.
    QCOMPARE(re.lastIndex(), 0);
    // A shorter text read next with the same pattern is searched from its start.
    QCOMPARE(RegHelper::getMatchString(QStringLiteral("#id:c"), re), QStringLiteral("c"));
    QCOMPARE(RegHelper::getMatchString(QStringLiteral("none"), re), QStringLiteral(""));
}

void tst_RegHelper::getMatchResultKeepsPosition()
{
    const QString text = QStringLiteral("#a\n#b");
    const RegPattern global(QStringLiteral("^#[ab]$"), QStringLiteral("gm"));
    // Each search of a global pattern goes on behind the previous match.
    QCOMPARE(RegHelper::getMatchResult(text, global), true);
    // The two lines match one after the other, the third search fails and goes back to the start,
    // so the fourth matches again.
    QCOMPARE(RegHelper::getMatchResult(text, global), true);
    QCOMPARE(RegHelper::getMatchResult(text, global), false);
    QCOMPARE(RegHelper::getMatchResult(text, global), true);

    // Without g no position is kept, so the same match is found as often as one asks.
    const RegPattern once(QStringLiteral("^#[ab]$"), QStringLiteral("m"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(RegHelper::getMatchResult(text, once), true);

    // A position beyond a shorter text fails and starts again.
    const RegPattern tail(QStringLiteral("b"), QStringLiteral("g"));
    // The match ends at 5, beyond the one character of the next text. That search fails and resets
    // the position, and the one after it succeeds.
    QVERIFY(RegHelper::getMatchResult(QStringLiteral("aaaab"), tail));
    QVERIFY(!RegHelper::getMatchResult(QStringLiteral("b"), tail));
    QVERIFY(RegHelper::getMatchResult(QStringLiteral("b"), tail));
}

void tst_RegHelper::emptyMatchEnds()
{
    // A global pattern that matches empty text must not loop for ever.
    const RegPattern re(QStringLiteral("(x*)"), QStringLiteral("g"));
    // The empty match at 0 is found again at 0, which ends the walk. It still counts as a match,
    // so the result is "" and not "D".
    QCOMPARE(RegHelper::getMatchString(QStringLiteral("abc"), re, QStringLiteral("D")), QStringLiteral(""));
    // "xx" at 0, then the empty match at 2 is the last one: found again at 2, the walk ends.
    const RegPattern xs(QStringLiteral("(x*)"), QStringLiteral("g"));
    QCOMPARE(RegHelper::getMatchString(QStringLiteral("xxa"), xs, QStringLiteral("D")), QStringLiteral(""));
    QCOMPARE(xs.lastIndex(), 2);
    const RegPattern ys(QStringLiteral("a(x*)"), QStringLiteral("g"));
    // "axx" at 0 gives xx, then the a at 3 gives an empty group, and the last match counts. In the
    // next text the order is reversed, so xx comes last.
    QCOMPARE(RegHelper::getMatchString(QStringLiteral("axxa"), ys, QStringLiteral("D")), QStringLiteral(""));
    QCOMPARE(RegHelper::getMatchString(QStringLiteral("aaxx"), ys, QStringLiteral("D")), QStringLiteral("xx"));
}

QTEST_GUILESS_MAIN(tst_RegHelper)
#include "tst_RegHelper.moc"
