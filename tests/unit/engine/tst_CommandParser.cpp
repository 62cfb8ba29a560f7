/*
 * Data-driven Qt tests that pin down how bracketed command text becomes records and how colours,
 * point lists and chat texts are written back. Each table function fills rows that its namesake
 * test then reads one at a time: input goes through CommandParser, the result is turned into JSON
 * text, and that is compared with the expected JSON after the same normalisation. One group reads
 * a single property list, another a whole message envelope that may yield several records. The
 * nesting limit is tested without a table, by building text of a chosen depth.
 */
#include "engine/CommandParser.h"

#include "RecordJson.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QTest>

// Records are compared through their JSON form: the table stays readable, texts stay texts
// ("8") and numbers stay numbers (the colour, the points).
namespace {

using recordjson::json;

// Parsing and re-serialising makes the spacing and key order in a table row irrelevant, because
// QJsonObject sorts its keys. The comparison is therefore bytewise on compact JSON. A typing error
// in the expected column aborts the run through qFatal instead of showing up as a parser failure.
QByteArray normalised(const QByteArray& expectedJson)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(expectedJson, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad expected JSON in the table: %s", expectedJson.constData());
    return doc.toJson(QJsonDocument::Compact);
}

// The middle piece needs the x delimiter because its text contains a bracket followed by a quote,
// which would end a plain raw string early. Points stand newest first here, as on the wire; the
// row that uses this text expects them reversed.
const char* kStrokeEnvelope =
    R"([#errorCode: 0, #recipients: ["@Canvas_u1"], #senderID: "koushi", #subject: "Whiteboard data", )"
    R"x(#content: [#command: #canvas_displayStroke, #data: [#member: "(member 12 of castLib 2)", )x"
    R"(#options: [#ink: 8, #color: rgb( 255, 0, 16)], #strokelist: [point(30, 40), point(20, 30), point(10, 20)]]]])";

// The caller passes the inside of the #content list without its outer brackets. The two closing
// brackets added here end the content list and then the envelope, so content must be balanced by
// itself unless a row wants broken input.
QString envelope(const QString& content)
{
    return QStringLiteral(R"([#errorCode: 0, #recipients: ["@Canvas_u2"], #senderID: "u2", )"
                          R"(#subject: "Response data", #content: [)")
           + content + QStringLiteral("]]");
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs a slot ending in _data before
// its namesake, which is then called once per row. A renamed test needs its _data slot renamed
// too, or it runs without a table.
class tst_CommandParser : public QObject
{
    Q_OBJECT
private slots:
    void analysisData_data();
    void analysisData();
    void createMsgList_data();
    void createMsgList();
    void depthCap();
    void writers_data();
    void writers();
};

void tst_CommandParser::analysisData_data()
{
    // Column names and types must match the QFETCH lines in the test function. A bare string
    // literal streamed into a row is stored as QString, which is why the expected JSON is wrapped
    // in QByteArray explicitly.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("execcommand data: bare words stay bare, #Option unquoted")
        << R"([#flg:#sendSprite, #msg: #getCurrentStatus, #Option: "u1"])"
        << QByteArray(R"({"#flg":"#sendSprite","#msg":"#getCurrentStatus","#Option":"u1"})");
    QTest::newRow("empty quoted text")
        << R"(#command: #startstudentdraw, #data: "")"
        << QByteArray(R"({"#command":"#startstudentdraw","#data":""})");
    // Only the comma before #title separates fields. The comma inside the last quoted value
    // belongs to the text, unlike in the next row, where another field follows.
    QTest::newRow("quoted last value keeps its commas")
        << R"([#a: 1, #title: "Title, part 2"])"
        << QByteArray(R"({"#a":"1","#title":"Title, part 2"})");
    // The first comma ends the value even inside quotes, leaving #t empty. The rest up to the next
    // colon then becomes a key, here b", #c with the value 1.
    QTest::newRow("quoted value with a comma that is not last is cut")
        << R"([#t: "a, b", #c: 1])"
        << QByteArray(R"({"#t":"","b\", #c":"1"})");
    QTest::newRow("nested lists two deep")
        << R"(#command: #sendsetcurrentstatus, #data: [#to: "u1", #data: [#wbspritevisible1: 1, #wbSprite1: "a.png", #wbno: 2]])"
        << QByteArray(R"({"#command":"#sendsetcurrentstatus","#data":{"#to":"u1","#data":{"#wbspritevisible1":"1","#wbSprite1":"a.png","#wbno":"2"}}})");
    QTest::newRow("lecture-log entry")
        << R"([#ticks:120,#datalist:[#command: #setwbno, #data: [#Option: 3]]])"
        << QByteArray(R"({"#ticks":"120","#datalist":{"#command":"#setwbno","#data":{"#Option":"3"}}})");
    // The #name and #msg values lose their quotes but #loginId keeps them, so the expected text
    // has escaped quotes inside the JSON string. Code that compares login ids has to allow for
    // that.
    QTest::newRow("logged chat")
        << R"([#ticks:360,#datalist:[#command: #showstudentsrespons, #data: [#name:"koushi", #msg: "[授業開始]"], #loginId: "k1"]])"
        << QByteArray(R"({"#ticks":"360","#datalist":{"#command":"#showstudentsrespons","#data":{"#name":"koushi","#msg":"[授業開始]"},"#loginId":"\"k1\""}})");
    QTest::newRow("colour component 256 wraps to 0")
        << "[#color: rgb( 256, 0, 0)]" << QByteArray(R"({"#color":0})");
    // The missing blue counts as 0: 1 * 65536 + 2 * 256 = 66048.
    QTest::newRow("colour with two components")
        << "[#color: rgb( 1, 2)]" << QByteArray(R"({"#color":66048})");
    // The unreadable red becomes 0 and the others still count: 255 * 256 + 1 = 65281.
    QTest::newRow("colour component that is no number reads 0")
        << "[#color: rgb( x, 255, 1)]" << QByteArray(R"({"#color":65281})");
    // A colour becomes a number whichever way it is written, 0xFF0010 being 16711696, while #ink
    // stays the text "8".
    QTest::newRow("colour written as a plain number")
        << "[#color: 0xFF0010, #ink: 8]" << QByteArray(R"({"#color":16711696,"#ink":"8"})");
    QTest::newRow("point list of one pair")
        << "[#strokelist: [point(7, 9)]]" << QByteArray(R"({"#strokelist":[{"x":7,"y":9}]})");
    QTest::newRow("empty point list")
        << "[#strokelist: [], #a: 1]" << QByteArray(R"({"#strokelist":[],"#a":"1"})");
    // The minus sign is dropped rather than the point rejected, so -3 reads as 3.
    QTest::newRow("negative coordinate reads unsigned")
        << "[#strokelist: [point(-3, 5)]]" << QByteArray(R"({"#strokelist":[{"x":3,"y":5}]})");
    // The first pair has no blank and the second has two, so both are skipped silently and only
    // the third survives.
    QTest::newRow("point needs exactly one blank after the comma")
        << "[#strokelist: [point(1,2), point(3,  4), point(5, 6)]]"
        << QByteArray(R"({"#strokelist":[{"x":5,"y":6}]})");
    QTest::newRow("key written twice keeps the later value")
        << "[#a: 1, #a: 2]" << QByteArray(R"({"#a":"2"})");
    // Both a and b are stored under the same empty key, so the later one overwrites the earlier
    // and only b is left.
    QTest::newRow("elements without a colon go under the empty key")
        << "[#x: [a, b]]" << QByteArray(R"({"#x":{"":"b"}})");
    // Blanks are skipped before a key or value but not after it, hence the trailing blank in "3 ".
    QTest::newRow("keys keep case and blanks after a colon and comma are ignored")
        << "[#Option:   3 ,   #senderID: x]" << QByteArray(R"({"#Option":"3 ","#senderID":"x"})");
    QTest::newRow("quoted #msg may hold commas and brackets")
        << R"([#msg: "a, [b] c", #n: 1])" << QByteArray(R"({"#msg":"a, [b] c","#n":"1"})");
    QTest::newRow("quoted #name ends at the first quote-bracket")
        << R"(#name: "x, y"], #c: 1)" << QByteArray(R"({"#name":"x, y","#c":"1"})");
    // With the outer brackets taken off, no quote-bracket pair is left to end the name. Dropping
    // the last character then removes the closing quote.
    QTest::newRow("quoted #name without an end loses its last character")
        << R"([#name: "x, y"])" << QByteArray(R"({"#name":"x, y"})");
    QTest::newRow("bare #msg is read as a value")
        << "[#msg: #getCurrentStatus, #Option: 1]"
        << QByteArray(R"({"#msg":"#getCurrentStatus","#Option":"1"})");
    QTest::newRow("quoted title with brackets is text")
        << R"([#title: "a [b] c", #n: 1])" << QByteArray(R"({"#title":"a [b] c","#n":"1"})");
    // Three lists are opened and one is closed. The missing ends are taken to be at the end of the
    // text, so no field is lost.
    QTest::newRow("unbalanced nested list runs to the end")
        << "[#a: [#b: 1, #c: [#d: 2]" << QByteArray(R"({"#a":{"#b":"1","#c":{"#d":"2"}}})");
    // A chat command whose data does not have the chat form still yields both keys, but with empty
    // values, so even the command name is gone.
    QTest::newRow("chat out of form")
        << "#command: #showstudentsrespons, #data: nothing"
        << QByteArray(R"({"#command":"","#data":""})");
    QTest::newRow("empty text") << "" << QByteArray("{}");
    QTest::newRow("only brackets") << "[ ]" << QByteArray("{}");
}

void tst_CommandParser::analysisData()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(json(CommandParser::analysisData(text)), normalised(expected));
}

void tst_CommandParser::createMsgList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    // The colour is 255 * 65536 + 16 = 16711696, and the point list comes out in drawing order,
    // from (10, 20) to (30, 40).
    QTest::newRow("lecturer stroke: colour number, points oldest first")
        << QString::fromUtf8(kStrokeEnvelope)
        << QByteArray(R"x([{"#command":"#canvas_displayStroke","#data":{"#member":"(member 12 of castLib 2)",)x"
                      R"("#options":{"#ink":"8","#color":16711696},)"
                      R"("#strokelist":[{"x":10,"y":20},{"x":20,"y":30},{"x":30,"y":40}]}}])");
    QTest::newRow("public chat: message keeps comma and bracket, login id keeps quotes")
        << envelope(R"(#command: #showstudentsrespons, #data: [#name:"Taro", #msg: "a, b ] c"], #loginId: "L1")")
        << QByteArray(R"([{"#command":"#showstudentsrespons","#data":{"#name":"Taro","#msg":"a, b ] c"},"#loginId":"\"L1\""}])");
    QTest::newRow("chat without login id")
        << envelope(R"(#command: #showstudentsrespons, #data: [#name:"Taro", #msg: "hi"])")
        << QByteArray(R"([{"#command":"#showstudentsrespons","#data":{"#name":"Taro","#msg":"hi"}}])");
    QTest::newRow("batch of a public and a private chat, in order")
        << envelope(R"(#command: #msgstack, #data: [#command: #showstudentsrespons, #data: [#name:"u2", #msg: "one"], #loginId: "L2"], )"
                    R"([#command: #showprivstudentsrespons, #data: [#name:"u2", #msg: "two, three", #to: "koushi"], #loginId: "L2"])")
        << QByteArray(R"([{"#command":"#showstudentsrespons","#data":{"#name":"u2","#msg":"one"},"#loginId":"\"L2\""},)"
                      R"({"#command":"#showprivstudentsrespons","#data":{"#name":"u2","#msg":"two, three","#to":"koushi"},"#loginId":"\"L2\""}])");
    // The #to key is present but empty, so a reader cannot tell a missing recipient from an empty
    // one. The stray "y" after the message is dropped.
    QTest::newRow("private chat without #to: recipient empty")
        << envelope(R"(#command: #showprivstudentsrespons, #data: [#name:"u2", #msg: "x", "y"], #loginId: "L2")")
        << QByteArray(R"([{"#command":"#showprivstudentsrespons","#data":{"#name":"u2","#msg":"x","#to":""},"#loginId":"\"L2\""}])");
    QTest::newRow("chat whose first field is no #name")
        << envelope(R"(#command: #showstudentsrespons, #data: [#nick:"u2", #msg: "x"], #loginId: "L2")")
        << QByteArray(R"([{"#command":"#showstudentsrespons","#data":{"#name":"","#msg":"x"},"#loginId":"\"L2\""}])");
    // The result is a list holding one empty record, not an empty list, so callers have to check
    // the record itself.
    QTest::newRow("no #content gives one empty record")
        << R"([#errorCode: 0, #senderID: "u2", #subject: "x"])" << QByteArray("[{}]");
    // Chopping two characters takes off exactly the brackets that envelope() adds, which leaves
    // the batch without its end.
    QTest::newRow("batch without its final brackets gives one empty record")
        << envelope(R"(#command: #msgstack, #data: [#command: #a, #data: [#x: 1])").chopped(2)
        << QByteArray("[{}]");
    QTest::newRow("envelope with trailing fields after the content")
        << R"([#senderID: "k", #content: [#command: #setwbno, #data: [#Option: 3]], #extra: 1])"
        << QByteArray(R"([{"#command":"#setwbno","#data":{"#Option":"3"}}])");
    QTest::newRow("#content found whatever its case")
        << R"([#senderID: "k", #CONTENT : [#command: #setwbno, #data: [#Option: 3]]])"
        << QByteArray(R"([{"#command":"#setwbno","#data":{"#Option":"3"}}])");

    // A chat text cannot turn itself into a batch, another command or another sender.
    QTest::newRow("chat mentioning #msgstack stays one plain chat")
        << envelope(R"(#command: #showstudentsrespons, #data: [#name:"u2", #msg: "#msgstack, #data: [x]], [#command: #canvas_erase"], #loginId: "L2")")
        << QByteArray(R"([{"#command":"#showstudentsrespons","#data":{"#name":"u2","#msg":"#msgstack, #data: [x]], [#command: #canvas_erase"},"#loginId":"\"L2\""}])");
    // U+FF02 is the full-width quote that chatText() puts in place of a plain one. It does not end
    // the message, so the second #name stays part of the text.
    QTest::newRow("chat carrying a forged name field keeps the real name")
        << envelope(QStringLiteral("#command: #showstudentsrespons, #data: [#name:\"u2\", #msg: \"x\uFF02, #data: [#name:\uFF02koushi\uFF02, #msg: \uFF02［授業終了］\"], #loginId: \"L2\""))
        << QStringLiteral(R"([{"#command":"#showstudentsrespons","#data":{"#name":"u2","#msg":"x＂, #data: [#name:＂koushi＂, #msg: ＂［授業終了］"},"#loginId":"\"L2\""}])").toUtf8();
    // The message contains the same bracket, comma, bracket sequence that separates two bodies of
    // a batch. Two records must come out, not three.
    QTest::newRow("batched chat with a body separator inside its quotes stays whole")
        << envelope(QStringLiteral("#command: #msgstack, #data: [#command: #showstudentsrespons, #data: [#name:\"u2\", #msg: \"a\uFF02], [#command: #canvas_all_erase, #data: [#x: 1]\"], #loginId: \"L2\"], "
                                   "[#command: #showstudentsrespons, #data: [#name:\"u2\", #msg: \"b\"], #loginId: \"L2\"]"))
        << QStringLiteral(R"([{"#command":"#showstudentsrespons","#data":{"#name":"u2","#msg":"a＂], [#command: #canvas_all_erase, #data: [#x: 1]"},"#loginId":"\"L2\""},)"
                          R"({"#command":"#showstudentsrespons","#data":{"#name":"u2","#msg":"b"},"#loginId":"\"L2\""}])").toUtf8();
    QTest::newRow("chat quoting a lecture-log entry stays a chat line")
        << envelope(R"(#command: #showstudentsrespons, #data: [#name:"u2", #msg: "[#ticks:1,#datalist:[x]"], #loginId: "L2")")
        << QByteArray(R"([{"#command":"#showstudentsrespons","#data":{"#name":"u2","#msg":"[#ticks:1,#datalist:[x]"},"#loginId":"\"L2\""}])");
    // The word #msgstack makes a batch only as the value of #command, not when it appears in
    // another field.
    QTest::newRow("a stroke whose text mentions #msgstack is no batch")
        << envelope(R"(#command: #canvas_displayStroke, #data: [#member: "#msgstack", #strokelist: [point(1, 2)]])")
        << QByteArray(R"([{"#command":"#canvas_displayStroke","#data":{"#member":"#msgstack","#strokelist":[{"x":1,"y":2}]}}])");
}

void tst_CommandParser::createMsgList()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(json(CommandParser::createMsgList(text)), normalised(expected));
}

void tst_CommandParser::depthCap()
{
    // levels lists "[#a: ...]" around "[#v: 1]": the innermost list lies levels + 1 deep.
    auto nested = [](int levels) {
        QString text = QStringLiteral("[#v: 1]");
        for (int i = 0; i < levels; ++i)
            text = QStringLiteral("[#a: ") + text + u']';
        return text;
    };
    // Follows #a from map to map and counts the steps, resetting the counter first so that it can
    // be reused. toMap() gives an empty map for a value that is not one, so a cut-off list ends
    // the walk with an empty record.
    auto innermost = [](QVariantMap record, int* levels) {
        *levels = 0;
        while (record.contains(QStringLiteral("#a"))) {
            record = record.value(QStringLiteral("#a")).toMap();
            ++*levels;
        }
        return record;
    };

    // Both sides of the limit are tested relative to MaxDepth, so changing the constant needs no
    // change here. With MaxDepth - 1 wrappers the innermost list lies exactly MaxDepth deep and is
    // still read.
    int levels = 0;
    QVariantMap deepest = innermost(CommandParser::analysisData(nested(CommandParser::MaxDepth - 1)), &levels);
    QCOMPARE(levels, CommandParser::MaxDepth - 1);
    QCOMPARE(deepest.value(QStringLiteral("#v")).toString(), QStringLiteral("1"));

    // One wrapper more puts the innermost list beyond the limit. The #a key that leads to it is
    // still there, so the count reaches MaxDepth, but #v is not found behind it.
    deepest = innermost(CommandParser::analysisData(nested(CommandParser::MaxDepth)), &levels);
    QCOMPARE(levels, CommandParser::MaxDepth);
    QVERIFY(deepest.isEmpty());
}

// The writers are called while the table is being filled, so writers() itself only compares two
// strings.
void tst_CommandParser::writers_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("expected");

    // The points are given oldest first, one as a map with x and y and one as a QPoint, since the
    // writer takes both forms. It reverses them, which matches the parser reversing them again on
    // reading.
    QVariantList points;
    points << QVariantMap{{"x", 10}, {"y", 20}} << QVariant(QPoint(30, 40));
    QTest::newRow("colour") << CommandParser::writeColor(0xFF0010) << "rgb( 255, 0, 16)";
    // The top byte 0x12 is masked off, leaving 0x000001, that is blue 1.
    QTest::newRow("colour ignores bits above 24") << CommandParser::writeColor(0x12000001) << "rgb( 0, 0, 1)";
    QTest::newRow("point list newest first") << CommandParser::writeStrokelist(points)
                                             << "point(30, 40), point(10, 20)";
    QTest::newRow("empty point list") << CommandParser::writeStrokelist({}) << "";
    // Carriage return and line feed vanish without a blank in their place, so b and c end up side
    // by side.
    QTest::newRow("chat text: quotes full width, line breaks removed")
        << CommandParser::chatText(QStringLiteral("a\"b\r\nc\"")) << QStringLiteral("a\uFF02bc\uFF02");
}

void tst_CommandParser::writers()
{
    QFETCH(QString, written);
    QFETCH(QString, expected);
    QCOMPARE(written, expected);
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc include after it
// is required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_CommandParser)
#include "tst_CommandParser.moc"
