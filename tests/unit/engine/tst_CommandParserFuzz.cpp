/*
 * Feeds the command reader generated and oversized texts with two goals: every call must return,
 * and text built by a known writer must read back equal. soup() makes near-miss syntax,
 * randomRecord() and write() make valid records, and hostileShapes_data() supplies texts of about
 * 200,000 characters or more. Each random test owns a generator with a fixed seed, so a run
 * repeats the same inputs in the same order, and adding or removing one draw shifts the later
 * inputs of that test.
 */
#include "engine/CommandBodies.h"
#include "engine/CommandControlHelper.h"
#include "engine/CommandParser.h"

#include <QRandomGenerator>
#include <QTest>

// Random and hostile texts: the reader must come to the end of every one of them without a
// crash, and well-formed random records must come back unchanged.
class tst_CommandParserFuzz : public QObject
{
    Q_OBJECT
private slots:
    void bracketAndQuoteSoup();
    void hostileShapes_data();
    void hostileShapes();
    void randomRecordsRoundTrip();
    void randomChatTextsRoundTrip();
};

namespace {

// Mixes single characters with whole syntax fragments, about one fragment in four draws, so the
// text often comes close to a real command. The length is a lower bound: fragments are added whole
// and nothing is trimmed, so a length of 1 can return all of #showstudentsrespons.
QString soup(QRandomGenerator& rng, int length)
{
    // 0xFF02 is the full-width quotation mark, a different character from the ASCII quote that
    // stands earlier in the alphabet.
    static const QString alphabet = QStringLiteral("[]\",:# ()aZ09_.-") + QChar(0xFF02) + u'\t';
    static const QStringList words = {QStringLiteral("#command"), QStringLiteral("#data"),
                                      QStringLiteral("#content"), QStringLiteral("#msgstack"),
                                      QStringLiteral("#showstudentsrespons"),
                                      QStringLiteral("#showprivstudentsrespons"),
                                      QStringLiteral("#ticks:"), QStringLiteral("#datalist:"),
                                      QStringLiteral("#color"), QStringLiteral("#strokelist"),
                                      QStringLiteral("#msg"), QStringLiteral("#name"),
                                      QStringLiteral("#to"), QStringLiteral("#loginId"),
                                      QStringLiteral("rgb("), QStringLiteral("point("),
                                      QStringLiteral(", [#command:"), QStringLiteral("\"]"),
                                      QStringLiteral("\",")};
    QString text;
    while (text.size() < length) {
        if (rng.bounded(4) == 0)
            text += words.at(rng.bounded(int(words.size())));
        else
            text += alphabet.at(rng.bounded(int(alphabet.size())));
    }
    return text;
}

// A random record whose values the writer below can put in text unambiguously.
QVariantMap randomRecord(QRandomGenerator& rng, int depth)
{
    // Keys run from #k0 to #k5 and a repeated key replaces the earlier value, so four draws may
    // leave fewer than four entries, but never none.
    QVariantMap record;
    const int pairs = 1 + rng.bounded(4);
    for (int i = 0; i < pairs; ++i) {
        const QString key = QStringLiteral("#k") + QString::number(rng.bounded(6));
        // The caller starts at depth 1 and nesting stops at 5, which bounds the recursion. Leaves
        // are stored as strings, numbers too, because the record is later compared with what the
        // reader makes from text.
        if (depth < 5 && rng.bounded(3) == 0)
            record.insert(key, randomRecord(rng, depth + 1));
        else if (rng.bounded(2) == 0)
            record.insert(key, QString::number(rng.bounded(100000)));
        else
            record.insert(key, QStringLiteral("w") + QString::number(rng.bounded(100)) + QStringLiteral(" x"));
    }
    return record;
}

// Inverse of the reader for these records. A value with a space goes through quoted(), the others
// stay bare: #k1 = 42 and #k3 = "w7 x" become [#k1: 42, #k3: ...] with only the second one quoted.
// Nested maps recurse and bring their own brackets.
QString write(const QVariantMap& record)
{
    QStringList pairs;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        const QVariant& v = it.value();
        QString value;
        if (v.typeId() == QMetaType::QVariantMap)
            value = write(v.toMap());
        else if (v.toString().contains(u' '))
            value = CommandParser::quoted(v.toString());
        else
            value = v.toString();
        pairs << it.key() + QStringLiteral(": ") + value;
    }
    return u'[' + pairs.join(QStringLiteral(", ")) + u']';
}

} // namespace

void tst_CommandParserFuzz::bracketAndQuoteSoup()
{
    QRandomGenerator rng(20261227);
    for (int i = 0; i < 3000; ++i) {
        const QString text = soup(rng, 1 + rng.bounded(400));
        const QVariantList messages = CommandParser::createMsgList(text);
        // Even text without any readable command must yield at least one message. The calls that
        // follow have no checked result: they pass by returning.
        QVERIFY2(!messages.isEmpty(), qPrintable(text));
        CommandParser::analysisData(text);
        CommandParser::analysisData(u'[' + text + u']');
        // Inside an envelope the soup reaches the batch splitter and the chat reader.
        CommandParser::createMsgList(QStringLiteral("[#senderID: \"u\", #content: [#command: #msgstack, #data: [")
                                     + text + QStringLiteral("]]]"));
        CommandParser::createMsgList(QStringLiteral("[#content: [#command: #showstudentsrespons, #data: [")
                                     + text + QStringLiteral("]]"));
    }
}

void tst_CommandParserFuzz::hostileShapes_data()
{
    QTest::addColumn<QString>("text");
    // Repeat counts are n divided by roughly the length of the repeated piece, so the rows have
    // similar sizes: "[#a: " has 5 characters and is repeated 40,000 times. At this size one stack
    // frame per bracket can exhaust the stack, and a rescan from each position costs about 40
    // billion steps.
    const int n = 200000;
    QTest::newRow("very deep opening brackets") << QString(n, u'[');
    QTest::newRow("very deep balanced nesting") << QString(n, u'[') + QString(n, u']');
    QTest::newRow("deep nesting of keyed lists")
        << QStringLiteral("[#a: ").repeated(n / 5) + QString(n / 5, u']');
    QTest::newRow("long flat list of commas") << u'[' + QString(n, u',') + u']';
    QTest::newRow("long flat list of keys") << u'[' + QStringLiteral("#a: 1, ").repeated(n / 7) + u']';
    QTest::newRow("many colours without parentheses")
        << u'[' + QStringLiteral("#color: x, ").repeated(n / 11) + u']';
    QTest::newRow("many point lists without brackets")
        << QStringLiteral("#strokelist: 1, 2 ").repeated(n / 18);
    QTest::newRow("many quoted names without an end")
        << QStringLiteral("#name: \"a").repeated(n / 9);
    QTest::newRow("quote soup") << QString(n, u'"');
    QTest::newRow("batch of many tiny bodies")
        << QStringLiteral("[#content: [#command: #msgstack, #data: [")
               + QStringLiteral("[#command: #a], ").repeated(n / 16) + QStringLiteral("[#command: #b]]]");
    QTest::newRow("chat with many data separators")
        << QStringLiteral("#command: #showstudentsrespons") + QStringLiteral(", #data: [").repeated(n / 10);
    QTest::newRow("many tick markers")
        << QStringLiteral("[#ticks: 1, #datalist:#showstudentsrespons ").repeated(n / 42);
}

void tst_CommandParserFuzz::hostileShapes()
{
    QFETCH(QString, text);
    // The shape is read bare, as a plain record, and inside an envelope, since each entry takes
    // the text in a different form. There is no time limit here, so slow scanning shows only as a
    // long run.
    QCOMPARE(CommandParser::createMsgList(text).size() >= 1, true);
    CommandParser::analysisData(text);
    CommandParser::createMsgList(QStringLiteral("[#content: [") + text + QStringLiteral("]]"));
}

void tst_CommandParserFuzz::randomRecordsRoundTrip()
{
    QRandomGenerator rng(4242);
    for (int i = 0; i < 2000; ++i) {
        const QVariantMap record = randomRecord(rng, 1);
        const QString text = write(record);
        QCOMPARE(CommandParser::analysisData(text), record);
    }
}

void tst_CommandParserFuzz::randomChatTextsRoundTrip()
{
    // Whatever a student types comes back as its own plain chat line, alone or batched.
    QRandomGenerator rng(777);
    // Leaves two brackets open, the envelope and its #content list, which is why each use below
    // appends "]]" after the body.
    const QString head = QStringLiteral("[#errorCode: 0, #recipients: [\"@Canvas_u1\"], #senderID: \"u1\", "
                                        "#subject: \"Response data\", #content: [");
    for (int i = 0; i < 3000; ++i) {
        const QString typed = soup(rng, 1 + rng.bounded(120));
        // Typed text may itself contain fragments such as ", [#command:" or a closing quote and
        // bracket, which look like the end of a body or the start of another.
        const QString other = soup(rng, 1 + rng.bounded(40));
        const QString line = CommandBodies::chat(QStringLiteral("#showstudentsrespons"), QStringLiteral("u1"), typed,
                                                 QStringLiteral("L1"));
        const QString priv = CommandBodies::chat(QStringLiteral("#showprivstudentsrespons"), QStringLiteral("u1"), other,
                                                 QStringLiteral("L1"), QStringLiteral("koushi"));
        const QVariantList one = CommandParser::createMsgList(head + line + QStringLiteral("]]"));
        QCOMPARE(one.size(), 1);
        // The expected value is chatText() of the typed text rather than the raw text, so changes
        // made by that function are accepted and further ones are not.
        QCOMPARE(one.first().toMap().value("#data").toMap().value("#msg").toString(), CommandParser::chatText(typed));

        const QVariantList two = CommandParser::createMsgList(
            head + CommandControlHelper::createResponseMsgHeader({line, priv}) + QStringLiteral("]]"));
        // Exactly two messages means that neither typed text split a body in two nor swallowed its
        // neighbour.
        QCOMPARE(two.size(), 2);
        QCOMPARE(two.first().toMap().value("#data").toMap().value("#msg").toString(), CommandParser::chatText(typed));
        const QVariantMap second = two.last().toMap().value("#data").toMap();
        QCOMPARE(second.value("#msg").toString(), CommandParser::chatText(other));
        // The recipient follows the typed text's body in the batch, so it also shows that the
        // second body was read with its own fields.
        QCOMPARE(second.value("#to").toString(), QStringLiteral("koushi"));
    }
}

QTEST_GUILESS_MAIN(tst_CommandParserFuzz)
#include "tst_CommandParserFuzz.moc"
