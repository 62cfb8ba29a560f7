/*
 * Checks how a student's chat lines are gathered and written as one envelope 150 ms after the
 * first of them. say() and SendCommand pass a line to the helper, which echoes it on the fake
 * screen at once and holds the text back until the manual clock has been advanced far enough. The
 * tests then compare the screen's calls, the channel's writes and the on-demand chat log. In each
 * test the clock is declared before the lesson, so it exists when the helper is built and outlives
 * it.
 */
#include "StudentLessonFixture.h"

#include "platform/time/ManualClock.h"
#include "shell/net/ReadKVFFile.h"

#include <QTest>

using namespace studentfixture;

namespace {

// Ends just inside the #content bracket, so an expected text is this head, a body and "]]", which
// closes the content and the envelope.
const QString kHead = QStringLiteral(
    "[#errorCode: 0, #recipients: [\"@Canvas_u1\"], #senderID: \"u1\", #subject: \"Response data\", #content: [");

QVariantMap line(const QString& msg)
{
    return {{"name", "u1"}, {"msg", msg}, {"loginId", "L1"}};
}

// The "to" key is the only difference from a public line; without it the screen records "-" as the
// recipient.
QVariantMap privateLine(const QString& msg, const QString& to)
{
    QVariantMap m = line(msg);
    m.insert(QStringLiteral("to"), to);
    return m;
}

QString say(Lesson& l, const QString& msg)
{
    return l.helper->SendCommand(QStringLiteral("#showstudentsrespons"), line(msg));
}

// The expected text of one line. #loginId stands beside #data, not inside it.
QString body(const QString& msg)
{
    return QStringLiteral("#command: #showstudentsrespons, #data: [#name:\"u1\", #msg: \"%1\"], #loginId: \"L1\"").arg(msg);
}

} // namespace

class tst_ChatBatch : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and each data row, so no signed-in user carries
    // over to the next.
    void cleanup() { SystemParams::reset(); }

    void equalLinesGoOutOnce();
    void batchOpensWithTheFirstLineOnly();
    void publicAndPrivateLinesStack();
    void chatTextCannotLeaveItsQuotes();
    void specialWords_data();
    void specialWords();
    void onDemandChatLog();
    void removalDropsOpenBatch();
};

// Equal lines inside one window are echoed twice but written once.
void tst_ChatBatch::equalLinesGoOutOnce()
{
    platform::ManualClock clock;
    Lesson l;
    // The empty result means the text was held back, not that the line was refused.
    QCOMPARE(say(l, QStringLiteral("hi")), QString());
    clock.advance(50);
    QCOMPARE(say(l, QStringLiteral("hi")), QString());
    // Both are shown at once on the own screen; nothing is written yet.
    QCOMPARE(l.screen.calls, (QStringList{"addChatMsg(u1,hi,own,-)", "addChatMsg(u1,hi,own,-)"}));
    QVERIFY(l.log.events.isEmpty());
    // 50 + 99 = 149 ms since the first line; the single step that follows completes the 150.
    clock.advance(99);
    QVERIFY(l.log.events.isEmpty());
    clock.advance(1);
    // A lone body goes out as it is, without a #msgstack around it.
    QCOMPARE(l.log.events, QStringList{QStringLiteral("write ") + kHead + body(QStringLiteral("hi")) + "]]"});

    // The same line again later is a batch of its own.
    clock.advance(50);
    // Typed at 200 ms and written at 350: equal lines are merged only inside one open batch, not
    // against earlier ones.
    say(l, QStringLiteral("hi"));
    clock.advance(150);
    QCOMPARE(l.log.written().size(), 2);
    QCOMPARE(l.log.written().last(), l.log.written().first());
    QVERIFY(!l.helper->batchOpen());
}

// The window runs from the line that opens it: "a" at 0 and "b" at 140 both leave at 150. "c" at
// 151 opens a new window and leaves at 301.
void tst_ChatBatch::batchOpensWithTheFirstLineOnly()
{
    platform::ManualClock clock;
    Lesson l;
    say(l, QStringLiteral("a"));
    clock.advance(140);
    say(l, QStringLiteral("b"));
    clock.advance(10); // 150 ms after "a": a later line does not postpone the batch
    QCOMPARE(l.log.written().size(), 1);
    // Of the three closing brackets the first ends the second body; the other two end the content
    // and the envelope.
    QCOMPARE(l.log.written().first(), kHead + "#command: #msgstack, #data: [" + body("a") + "], [" + body("b") + "]]]");
    clock.advance(1);
    say(l, QStringLiteral("c"));
    // It is now 300 ms. A fixed 150 ms beat would write here, but the window of "c" still lacks
    // one step.
    clock.advance(149);
    QCOMPARE(l.log.written().size(), 1);
    clock.advance(1);
    QCOMPARE(l.log.written().size(), 2);
    QCOMPARE(l.log.written().last(), kHead + body("c") + "]]");
}

void tst_ChatBatch::publicAndPrivateLinesStack()
{
    platform::ManualClock clock;
    Lesson l;
    say(l, QStringLiteral("all"));
    // The command is given in mixed case and written in lower case, as the expected text below
    // shows.
    l.helper->SendCommand(QStringLiteral("#showPrivStudentsRespons"), privateLine(QStringLiteral("you"), QStringLiteral("koushi")));
    // A private line equal to the public one but for its recipient is a body of its own.
    l.helper->SendCommand(QStringLiteral("#showPrivStudentsRespons"), privateLine(QStringLiteral("all"), QStringLiteral("u3")));
    QCOMPARE(l.screen.calls, (QStringList{"addChatMsg(u1,all,own,-)", "addChatMsg(u1,you,own,koushi)",
                                          "addChatMsg(u1,all,own,u3)"}));
    clock.advance(150);
    const QString priv = QStringLiteral(
        "#command: #showprivstudentsrespons, #data: [#name:\"u1\", #msg: \"%1\", #to: \"%2\"], #loginId: \"L1\"");
    QCOMPARE(l.log.written(), QStringList{kHead + "#command: #msgstack, #data: [" + body("all") + "], ["
                                          + priv.arg("you", "koushi") + "], [" + priv.arg("all", "u3") + "]]]"});
    // The receiving side splits it back into the three lines, in order.
    const QVariantList messages = CommandParser::createMsgList(l.log.written().first());
    QCOMPARE(messages.size(), 3);
    QCOMPARE(messages[1].toMap().value("#data").toMap().value("#to").toString(), QStringLiteral("koushi"));
    QCOMPARE(messages[2].toMap().value("#data").toMap().value("#msg").toString(), QStringLiteral("all"));
}

// The typed text holds quotes, brackets, a whole command and a line break. The screen shows it as
// typed, while the written form must still parse as one chat line.
void tst_ChatBatch::chatTextCannotLeaveItsQuotes()
{
    platform::ManualClock clock;
    Lesson l;
    const QString typed = QStringLiteral("say \"x\"], [#command: #setwbno, #data: [#Option: 3]]\r\nmore");
    say(l, typed);
    QCOMPARE(l.screen.calls, QStringList{QStringLiteral("addChatMsg(u1,%1,own,-)").arg(typed)});
    clock.advance(150);
    // value(0) gives an empty string when nothing was written, so the test fails in the checks
    // below instead of reading past the list.
    const QString sent = l.log.written().value(0);
    QVERIFY(!sent.contains(u'\r') && !sent.contains(u'\n'));
    const QVariantList messages = CommandParser::createMsgList(sent);
    QCOMPARE(messages.size(), 1);
    // Straight quotes arrive as full-width ones and the line break is gone, which joins "]]" and
    // "more". Brackets may stay, since they are inside the quotes.
    QCOMPARE(messages[0].toMap().value("#data").toMap().value("#msg").toString(),
             QStringLiteral("say ＂x＂], [#command: #setwbno, #data: [#Option: 3]]more"));

    // Another student reading it runs the chat line and nothing else.
    Lesson other;
    // The Lesson just built has signed in u1 again, so u2 must be set after it.
    User me;
    me.setId(QStringLiteral("u2"));
    SystemParams::setUserInfo(me);
    other.helper->parseAndExecMessage(sent, 3000, ICommandChannel::SlotKind::Canvas);
    QCOMPARE(other.screen.calls.size(), 1);
    QVERIFY(other.screen.calls.first().startsWith(u"addChatMsg(u1,say ＂x＂"));
}

// The rows fall into three groups: an ordinary line does all four things, the local words are only
// echoed, and the two notices are sent and reset the idle time without being shown or logged.
void tst_ChatBatch::specialWords_data()
{
    QTest::addColumn<QString>("msg");
    QTest::addColumn<bool>("echoed");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("idleReset");
    QTest::addColumn<bool>("logged");

    QTest::newRow("ordinary line") << "hello" << true << true << true << true;
    QTest::newRow("status word is shown locally only") << "showgStatus" << true << false << false << false;
    QTest::newRow("setup word") << "showgMPLQsetup" << true << false << false << false;
    QTest::newRow("free-memory word") << "showFreeBytes" << true << false << false << false;
    QTest::newRow("idle notice is sent unseen") << "zzz" << false << true << true << false;
    QTest::newRow("keep-alive is sent unseen") << "-alive-" << false << true << true << false;
}

void tst_ChatBatch::specialWords()
{
    QFETCH(QString, msg);
    QFETCH(bool, echoed);
    QFETCH(bool, sent);
    QFETCH(bool, idleReset);
    QFETCH(bool, logged);

    platform::ManualClock clock;
    // An on-demand lesson is needed here, since a live one keeps no own chat log and the last
    // column could not be tested.
    Lesson l(QStringLiteral("#od"));
    say(l, msg);
    // Any recorded call counts as the echo. The idle reset does not disturb this, as the screen
    // counts it in a field of its own.
    QCOMPARE(!l.screen.calls.isEmpty(), echoed);
    QCOMPARE(l.screen.lastResponseSets > 0, idleReset);
    if (idleReset)
        QCOMPARE(l.screen.lastResponseTime, ReadKVFFile::ServerDate());
    clock.advance(150);
    QCOMPARE(l.log.written().size(), sent ? 1 : 0);
    QCOMPARE(!l.screen.model.OdChatLogOrder().isEmpty(), logged);
}

// Own lines are logged under the tick of the current video position. Of the four lines sent, the
// notice is left out and the repeated "a" is logged once, which leaves two records.
void tst_ChatBatch::onDemandChatLog()
{
    platform::ManualClock clock;
    Lesson od(QStringLiteral("#od"));
    od.screen.position = 75.4;
    // Taken from the model's own conversion, so the test does not depend on how seconds map to
    // ticks.
    const qint64 tick = od.screen.model.calcOndemandTicksCount(75.4);
    od.helper->SendCommand(QStringLiteral("#showPrivStudentsRespons"), privateLine(QStringLiteral("q"), QStringLiteral("koushi")));
    say(od, QStringLiteral("zzz"));
    say(od, QStringLiteral("a"));
    say(od, QStringLiteral("a"));
    clock.advance(150);
    // The position does not move, so the records share a single key.
    QCOMPARE(od.screen.model.OdChatLogOrder(), QStringList{QString::number(tick)});
    const QVariantList records = od.screen.model.OdChatLog().value(QString::number(tick)).toList();
    QCOMPARE(records.size(), 2);
    const QVariantMap first = records[0].toMap();
    QCOMPARE(first.value("odChat").toBool(), true);
    const QVariantMap datalist = first.value("#datalist").toMap();
    QCOMPARE(datalist.value("#command").toString(), QStringLiteral("#showprivstudentsrespons"));
    QCOMPARE(datalist.value("#loginId").toString(), QStringLiteral("L1"));
    QCOMPARE(datalist.value("#data").toMap(),
             (QVariantMap{{"#name", "u1"}, {"#msg", "q"}, {"#to", "koushi"}}));
    // A public line has no "#to" entry at all, rather than an empty one.
    QCOMPARE(records[1].toMap().value("#datalist").toMap().value("#data").toMap(),
             (QVariantMap{{"#name", "u1"}, {"#msg", "a"}}));

    // A live lesson keeps no own chat log.
    Lesson live;
    say(live, QStringLiteral("a"));
    clock.advance(150);
    QVERIFY(live.screen.model.OdChatLogOrder().isEmpty());
    QCOMPARE(live.log.written().size(), 1);
}

// Destroying the helper before the 150 ms are over discards the held line.
void tst_ChatBatch::removalDropsOpenBatch()
{
    platform::ManualClock clock;
    Lesson l;
    say(l, QStringLiteral("bye"));
    QVERIFY(l.helper->batchOpen());
    l.helper.reset();
    clock.advance(500);
    QVERIFY(l.log.events.isEmpty());
    // The timer itself must be gone, not just find nothing to write.
    QCOMPARE(clock.pendingCount(), 0);
}

// The fixture builds Quick items and pictures, so this needs more than a core application.
QTEST_MAIN(tst_ChatBatch)
#include "tst_ChatBatch.moc"
