/*
 * Pins down how tagged blocks and quoted key values are cut out of served text. Each test function
 * runs once per row of its _data table, always with the tag name a or the key k, so a row only has
 * to vary the text and one flag. Tags and keys match in any case, and a line may end in CR or LF.
 */
#include "shell/net/KvfText.h"

#include <QTest>

class tst_KvfText : public QObject
{
    Q_OBJECT
private slots:
    void blocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("atLineStart");
        QTest::addColumn<QStringList>("blocks");
        QTest::newRow("two in order") << "<a>1</a>x<A>2</A>" << false << QStringList({"<a>1</a>", "<A>2</A>"});
        // Tags do not nest: the block runs from the first opening to the first closing, and the
        // leftover "2</a>" has no opening of its own.
        QTest::newRow("ends at the first closing tag") << "<a><a>1</a>2</a>" << false << QStringList({"<a><a>1</a>"});
        QTest::newRow("mixed case tags") << "<a>1</A>" << false << QStringList({"<a>1</A>"});
        QTest::newRow("no closing tag") << "<a>1" << false << QStringList();
        QTest::newRow("closing before opening") << "</a><a>" << false << QStringList();
        QTest::newRow("line start required, not met") << "x<a>1</a>" << true << QStringList();
        QTest::newRow("line start after CR") << "x\r<a>1</a>" << true << QStringList({"<a>1</a>"});
        // The <a> after x is passed over without using up the closing tag, which then ends the
        // block opened after the CR.
        QTest::newRow("line start skips to the next candidate") << "x<a>\r<a>2</a>" << true << QStringList({"<a>2</a>"});
        QTest::newRow("other names ignored") << "<ab>1</ab>" << false << QStringList();
    }
    void blocks()
    {
        QFETCH(QString, text);
        QFETCH(bool, atLineStart);
        QFETCH(QStringList, blocks);
        QCOMPARE(KvfText::blocks(text, u"a"_qs, atLineStart), blocks);
    }

    void quotedValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("firstWins");
        QTest::addColumn<QString>("value");
        QTest::newRow("last wins") << "#k:\"1\"\r#k:\"2\"\r" << false << "2";
        QTest::newRow("first wins") << "#k:\"1\"\r#k:\"2\"\r" << true << "1";
        QTest::newRow("blanks around the colon") << "#K \t:  \"v\"" << false << "v";
        // The value runs to the last quote on the line, so "a"b"" gives a"b" with its inner
        // quotes.
        QTest::newRow("inner quotes kept") << "#k:\"a\"b\"\"" << false << "a\"b\"";
        // An empty value does not count as a later match, so the earlier 1 stands.
        QTest::newRow("empty value is none") << "#k:\"1\"\n#k:\"\"" << false << "1";
        QTest::newRow("not at a line start") << "x #k:\"1\"" << false << "";
        QTest::newRow("longer key is another key") << "#kk:\"1\"" << false << "";
        QTest::newRow("one quote only") << "#k:\"1" << false << "";
        // The second quote lies on the next line, so it cannot close the value.
        QTest::newRow("value ends at the line end") << "#k:\"1\r\"" << false << "";
    }
    void quotedValue()
    {
        QFETCH(QString, text);
        QFETCH(bool, firstWins);
        QFETCH(QString, value);
        QCOMPARE(KvfText::quotedValue(text, u"k"_qs, firstWins), value);
    }
};

QTEST_GUILESS_MAIN(tst_KvfText)
#include "tst_KvfText.moc"
