// Rules of taking part that need no window: where the video tiles and the board strip's
// scroll parts go for each layout state and tile count, the tiles' slots, and the upload
// pop-up's input checks, reply reading and file name.

#include "screens/tiles/StudentLiveCollection.h"
#include "screens/tiles/StudentLiveController.h"
#include "screens/tiles/TileArrangement.h"
#include "screens/upload/UploadViewController.h"

#include <QtTest>

// Calls the rules directly, with no window or server. Most tests are tables whose _data function
// supplies the rows, and QTEST compares a value with the named column of the current row.
class tst_TakingPartRules : public QObject
{
    Q_OBJECT
private slots:
    void arrangement_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("held");
        QTest::addColumn<double>("scrollLeftY");
        QTest::addColumn<double>("scrollRightRight");
        QTest::addColumn<double>("scrollerWidth"); // -1: the full width
        QTest::addColumn<double>("scrollerY");
        QTest::addColumn<QPointF>("first");  // in a parent of 140 x 650 ("state16_9") or 1000 x 90
        QTest::addColumn<QPointF>("second");

        // Expected corners of 120 x 90 tiles. In the 16:9 column they stand at x 10, 100 apart: y
        // 10 and 110. In the 4:3 row they run from the right edge: 1000 - 120 = 880 and 1000 - 240
        // = 760.
        const QPointF col1(10, 10), col2(10, 110), row1(880, 0), row2(760, 0);
        // For 16:9 each held tile pushes the scroll parts down to where the next tile would start:
        // 110 with one, 210 with two.
        QTest::newRow("16:9, none") << "state16_9" << 0 << 0.0 << 0.0 << -1.0 << 0.0 << col1 << col2;
        QTest::newRow("16:9, one") << "state16_9" << 1 << 110.0 << 0.0 << -1.0 << 110.0 << col1 << col2;
        QTest::newRow("16:9, two") << "state16_9" << 2 << 210.0 << 0.0 << -1.0 << 210.0 << col1 << col2;
        // For 4:3 the tiles take width instead of height: each one moves the right scroll part in
        // by 120, and the scroller shrinks by the same amount, 450 to 330. The tile corners do not
        // depend on how many are held.
        QTest::newRow("4:3, none") << "state4_3" << 0 << 0.0 << 0.0 << -1.0 << 0.0 << row1 << row2;
        QTest::newRow("4:3, one") << "state4_3" << 1 << 0.0 << 120.0 << 450.0 << 0.0 << row1 << row2;
        QTest::newRow("4:3, two") << "state4_3" << 2 << 0.0 << 240.0 << 330.0 << 0.0 << row1 << row2;
    }
    void arrangement()
    {
        QFETCH(QString, state);
        QFETCH(int, held);
        const TileArrangement a = TileArrangement::rearrange(state, held);
        QTEST(a.scrollLeftY, "scrollLeftY");
        QTEST(a.scrollRightRight, "scrollRightRight");
        // An empty optional means the full width. The table needs a plain number, so -1, which no
        // real width can have, stands for it.
        QTEST(a.scrollerWidth.value_or(-1), "scrollerWidth");
        QTEST(a.scrollerY, "scrollerY");
        // Must agree with the parent sizes the expected corners were worked out for, since the 4:3
        // positions depend on the parent's width.
        const QSizeF parent = state == "state4_3" ? QSizeF(1000, 90) : QSizeF(140, 650);
        // Both positions are present even when no tile is held. QCOMPARE leaves the test on
        // failure, so the indexing below cannot run past the end.
        QCOMPARE(a.positions.size(), 2);
        QTEST(TileArrangement::place(a.positions[0], {120, 90}, parent), "first");
        QTEST(TileArrangement::place(a.positions[1], {120, 90}, parent), "second");
    }

    // The trailing underscore is needed because slots is a macro in Qt and would vanish from the
    // declaration.
    void slots_()
    {
        // Declared before the collection, which keeps pointers to them, so they outlive it.
        StudentLiveController one, two;
        StudentLiveCollection c(2, {&one, &two});
        QCOMPARE(c.joinLive("a"), 0);
        QCOMPARE(c.joinLive("b"), 1);
        // Both slots are taken, so the third participant is turned away with -1 and the others are
        // not disturbed.
        QCOMPARE(c.joinLive("c"), -1);
        QCOMPARE(c.getJoinedStudentNum(), 2);
        // A participant who holds a tile keeps it.
        QCOMPARE(c.joinLive("a"), 0);
        QCOMPARE(c.getJoinedStudentNum(), 2);
        // Leaving returns the slot that was freed, here 0. A second call for the same participant
        // finds nothing and returns -1 without changing the count.
        QCOMPARE(c.leaveLive("a"), 0);
        QCOMPARE(c.leaveLive("a"), -1);
        QCOMPARE(c.getJoinedStudentNum(), 1);
        // The one held tile, in slot 2, comes first among the held ones.
        QCOMPARE(c.joinedViews(), QList<StudentLiveController*>{&two});
        QCOMPARE(c.getStudentLiveView("b"), &two);
        QCOMPARE(c.getStudentLiveView("a"), nullptr);
        QVERIFY(!c.isJoined(""));
        // The newcomer gets the free slot 0, and "b" is not moved up from slot 1 when "a" leaves.
        // A tile therefore keeps its participant for as long as it is held.
        QCOMPARE(c.joinLive("c"), 0);
        QCOMPARE(c.getStudentLiveView("c"), &one);
    }

    void inputChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("message");

        const QString empty = "名前は必ず入力してください\n";
        const QString dup = "既に登録されている名前です\n";
        const QString none = "画像を選択・撮影するか、PDFを選択してください\n";
        // An empty message means the input is accepted. Every message ends in a line break, so two
        // of them can be joined into two lines.
        QTest::newRow("name and picture") << "図1" << true << "";
        QTest::newRow("empty name") << "" << true << empty;
        QTest::newRow("empty name, no picture: two lines") << "" << false << empty + none;
        QTest::newRow("a board picture's name") << "表紙" << true << dup;
        QTest::newRow("a name stored by an earlier upload") << "図2" << true << dup;
        // With the picture missing, the duplicate is not mentioned, whereas an empty name is
        // reported together with the missing picture.
        QTest::newRow("a board picture's name without a picture: only the picture line") << "表紙" << false << none;
        QTest::newRow("another's upload of the same name is no duplicate") << "図3" << true << "";
    }
    void inputChecks()
    {
        QFETCH(QString, name);
        QFETCH(bool, preview);
        // Board pictures appear under their bare names and uploads with the login id in front. For
        // student01 the name "図2" therefore clashes with the third entry, while "図3" belongs to
        // student02 and stays free.
        const QStringList order{"表紙", "グラフ", "(student01)図2", "(student02)図3"};
        QTEST(UploadViewController::checkInput(name, preview, order, "student01"), "message");
    }

    void addressReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("key");

        QTest::newRow("the service's form") << "<uri>\"http://h/up\"</uri>\r<connectKey>\"k1\"</connectKey>\r" << "http://h/up" << "k1";
        QTest::newRow("tag names in capitals") << "<URI>\"http://h/up\"</URI><CONNECTKEY>\"k1\"</CONNECTKEY>" << "http://h/up" << "k1";
        QTest::newRow("the first of each") << "<uri>\"a\"</uri><uri>\"b\"</uri><connectKey>\"k1\"</connectKey><connectKey>\"k2\"</connectKey>" << "a" << "k1";
        // The value runs up to the quote that stands directly before the closing tag, so a quote
        // or line break in the middle belongs to it.
        QTest::newRow("a value over lines, with a quote inside") << "<uri>\"http://h/\nup\"x\"</uri><connectKey>\"k\"</connectKey>" << "http://h/\nup\"x" << "k";
        // Address and key count only as a pair. The key k1 is present here but is discarded,
        // because the address is empty.
        QTest::newRow("empty address") << "<uri>\"\"</uri><connectKey>\"k1\"</connectKey>" << "" << "";
        QTest::newRow("no key") << "<uri>\"http://h/up\"</uri>" << "" << "";
        QTest::newRow("a value without quotes") << "<uri>http://h/up</uri><connectKey>\"k\"</connectKey>" << "" << "";
        QTest::newRow("an error page") << "<html>500</html>" << "" << "";
    }
    void addressReply()
    {
        QFETCH(QString, reply);
        const auto parsed = UploadViewController::parseCastUri(reply);
        // A reply that cannot be used gives no pair at all, which the table writes as two empty
        // columns.
        QTEST(parsed ? parsed->first : QString(), "uri");
        QTEST(parsed ? parsed->second : QString(), "key");
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("login id in brackets") << "図1" << "(student01)図1";
        // The quote, carriage return and line feed vanish without a replacement character, so the
        // letters close up to "abc".
        QTest::newRow("line breaks and quotes taken out") << "a\"b\r\nc" << "(student01)abc";
        // The name must be joined on as plain text. If it went through a formatting step, "{0}"
        // could be taken for a slot to fill.
        QTest::newRow("a placeholder in the name stays") << "{0}" << "(student01){0}";
    }
    void fileName()
    {
        QFETCH(QString, name);
        QTEST(UploadViewController::uploadFileName("student01", name), "fileName");
    }
};

QTEST_MAIN(tst_TakingPartRules)
#include "tst_TakingPartRules.moc"
