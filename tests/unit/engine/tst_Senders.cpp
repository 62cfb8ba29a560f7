/*
 * Checks the texts a student's command helper makes, the slots it writes them into and the entries
 * of the gear menu. SendCommand turns a command and its parameters into a text, and the fixture's
 * log keeps slot switches and writes in one list, so content and order are compared together.
 * Participation commands go into numbered @Join slots and switch back to @Canvas_u1 after the
 * write, with the running number held by the helper. The menu part calls a static function and
 * needs no lesson, clock or channel.
 */
#include "StudentLessonFixture.h"

#include "platform/time/ManualClock.h"

#include <QTest>

using namespace studentfixture;

namespace {

// Leaves two brackets open, the outer list and #content, so the rows close them: "]]" after the
// empty #data string, "]]]" after a flat #data list, and "]]]]" where a stroke list ends inside
// #data.
QString head(const QString& subject)
{
    return QStringLiteral("[#errorCode: 0, #recipients: [\"@Canvas_u1\"], #senderID: \"u1\", #subject: \"%1\", "
                          "#content: [")
        .arg(subject);
}

} // namespace

class tst_Senders : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this after each data row as well as after each plain test, so settings one row
    // leaves in SystemParams do not reach the next.
    void cleanup() { SystemParams::reset(); }

    void senderTexts_data();
    void senderTexts();
    void joinSerials();
    void withoutChannelNothingIsWritten();
    void gearMenuList_data();
    void gearMenuList();
};

// Texts are compared character by character, so uneven blanks belong to the expected format: the
// movie rows have none after the commas inside #data, while the stroke rows do.
void tst_Senders::senderTexts_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("slot"); // "" for the own slot without a switch
    QTest::addColumn<QString>("text");

    const QString wb = QStringLiteral("Whiteboard data");
    const QString st = QStringLiteral("Streaming data");
    const QString rs = QStringLiteral("Response data");

    // The request is not a #command of its own: it travels as #msg inside #execcommand, and the
    // "name" parameter ends up in #Option.
    QTest::newRow("status request")
        << "#getCurrentStatus" << QVariantMap{{"name", "u1"}} << ""
        << head(wb) + "#command: #execcommand, #data: [#flg:#sendSprite, #msg: #getCurrentStatus, #Option: \"u1\"]]]";
    QTest::newRow("pen start") << "#startstudentdraw" << QVariantMap{} << "@Join0"
                               << head(wb) + "#command: #startstudentdraw, #data: \"\"]]";
    // No reverseStudentMovie is given here, yet the text must still carry the field with "0". The
    // next row passes 1 to show that a given value is taken over.
    QTest::newRow("camera start carries mirror flag 0")
        << "#startstudentmovie"
        << QVariantMap{{"url", "rtmp://m/app"}, {"streamName", "L100-1"}, {"studentId", "u1"}, {"streamType", 0}}
        << "@Join0"
        << head(st) + "#command: #startstudentmovie, #data: [#url: \"rtmp://m/app\",#streamName: \"L100-1\","
                      "#studentId: \"u1\",#reverseStudentMovie: \"0\",#streamType:\"0\"]]]";
    QTest::newRow("voice start with a mirror flag")
        << "#startstudentmovie"
        << QVariantMap{{"url", "rtmp://m/app"}, {"streamName", "L100-2"}, {"studentId", "u1"}, {"streamType", 1},
                       {"reverseStudentMovie", 1}}
        << "@Join0"
        << head(st) + "#command: #startstudentmovie, #data: [#url: \"rtmp://m/app\",#streamName: \"L100-2\","
                      "#studentId: \"u1\",#reverseStudentMovie: \"1\",#streamType:\"1\"]]]";
    QTest::newRow("pen end") << "#endstudentdraw" << QVariantMap{{"type", 1}} << "@Join0"
                             << head(wb) + "#command: #endstudentdraw, #data: [#type: \"1\"]]]";
    QTest::newRow("camera end") << "#endstudentmovie" << QVariantMap{{"type", 0}, {"studentId", "u1"}} << "@Join0"
                                << head(st) + "#command: #endstudentmovie, #data: [#type: \"0\", #studentId: \"u1\"]]]";
    QTest::newRow("upload end") << "#endstudentupload" << QVariantMap{{"type", 1}, {"fileName", "(L1)map"}}
                                << "@Join0"
                                << head(rs) + "#command: #endstudentupload, #data: [#type: \"1\",#fileName: \"(L1)map\"]]]";
    // Quotes, CR and LF are taken out of the name while brackets stay: (L1)m"], #x: ["a\r\np
    // becomes (L1)m], #x: [ap, which remains one quoted value.
    QTest::newRow("upload end with a typed name that tries to leave its quotes")
        << "#endstudentupload" << QVariantMap{{"type", 1}, {"fileName", "(L1)m\"], #x: [\"a\r\np"}}
        << "@Join0"
        << head(rs) + "#command: #endstudentupload, #data: [#type: \"1\",#fileName: \"(L1)m], #x: [ap\"]]]";
    // A numeric colour is split into its bytes, 0xFF0000 giving rgb( 255, 0, 0), and the stroke
    // list is put between brackets as it came.
    QTest::newRow("pen stroke")
        << "#canvas_displayStroke_student"
        << QVariantMap{{"member", "(member 11 of castLib 2)"}, {"from", "u1"}, {"ink", 8}, {"color", 0xFF0000},
                       {"strokelist", "point(30, 40), point(10, 20)"}}
        << "@Join0"
        << head(wb) + "#command: #canvas_displayStroke_student, #data: [#member: \"(member 11 of castLib 2)\", "
                      "#from: \"u1\", #options: [#ink: 8, #color: rgb( 255, 0, 0)], "
                      "#strokelist: [point(30, 40), point(10, 20)]]]]";
    // The colour may also arrive as text: "0x00FF80" is read as hexadecimal, so its last byte 80
    // becomes 128.
    QTest::newRow("pointer stroke with a hexadecimal colour text")
        << "#canvas_displayStroke_student"
        << QVariantMap{{"member", "(member 12 of castLib 2)"}, {"from", "u1"}, {"ink", 37}, {"color", "0x00FF80"},
                       {"strokelist", "point(1, 2)"}}
        << "@Join0"
        << head(wb) + "#command: #canvas_displayStroke_student, #data: [#member: \"(member 12 of castLib 2)\", "
                      "#from: \"u1\", #options: [#ink: 37, #color: rgb( 0, 255, 128)], #strokelist: [point(1, 2)]]]]";
    // Spelling decides the slot: with a small s in "stroke" no @Join slot is taken, although the
    // text written still uses the capital S.
    QTest::newRow("stroke spelled in lower case goes into the own slot")
        << "#canvas_displaystroke_student"
        << QVariantMap{{"member", "m"}, {"from", "u1"}, {"ink", 8}, {"color", 0}, {"strokelist", "point(1, 2)"}}
        << ""
        << head(wb) + "#command: #canvas_displayStroke_student, #data: [#member: \"m\", #from: \"u1\", "
                      "#options: [#ink: 8, #color: rgb( 0, 0, 0)], #strokelist: [point(1, 2)]]]]";
}

// Builds the expected log from the row: a participation command gives switch, write, switch back,
// while an empty slot column gives a single write with no switch at all.
void tst_Senders::senderTexts()
{
    QFETCH(QString, command);
    QFETCH(QVariantMap, params);
    QFETCH(QString, slot);
    QFETCH(QString, text);

    platform::ManualClock clock;
    Lesson l;
    QCOMPARE(l.helper->SendCommand(command, params), text);
    QStringList expected;
    if (!slot.isEmpty())
        expected << QStringLiteral("slot ") + slot;
    expected << QStringLiteral("write ") + text;
    if (!slot.isEmpty())
        expected << QStringLiteral("slot @Canvas_u1");
    QCOMPARE(l.log.events, expected);
    // What is written reads back as the same command.
    const QVariantMap parsed = CommandParser::createMsgList(text).first().toMap();
    // Compared in lower case because the helper may change the spelling, as the lower-case stroke
    // row shows. The status request reads back under its wrapper #execcommand.
    QCOMPARE(parsed.value(QStringLiteral("#command")).toString().toLower(),
             command == u"#getCurrentStatus" ? QStringLiteral("#execcommand") : command.toLower());
}

// Runs one helper through a mixed series, since the serial is state carried from one command to
// the next and a single call could not show its wrap.
void tst_Senders::joinSerials()
{
    platform::ManualClock clock;
    Lesson l;
    const QVariantMap stroke{{"member", "m"}, {"from", "u1"}, {"ink", 8}, {"color", 0}, {"strokelist", "point(1, 2)"}};
    const QVariantMap movie{{"url", "rtmp://m/app"}, {"streamName", "L100-1"}, {"studentId", "u1"}, {"streamType", 0}};
    const QList<std::pair<QString, QVariantMap>> steps{
        {"#startstudentdraw", {}},
        {"#canvas_displayStroke_student", stroke},
        {"#getCurrentStatus", {{"name", "u1"}}}, // own slot: takes no serial
        {"#canvas_displayStroke_student", stroke},
        {"#endstudentdraw", {{"type", 1}}},
        {"#nosuchcommand", {}}, // no sender: writes nothing, takes no serial
        {"#startstudentmovie", movie},
        {"#endstudentmovie", {{"type", 1}, {"studentId", "u1"}}},
        {"#startstudentdraw", {}},
        {"#endstudentupload", {{"type", 0}, {"fileName", "x"}}},
    };
    for (const auto& [command, params] : steps)
        l.helper->SendCommand(command, params);

    // "slot " is five characters long, so mid(5) leaves the bare slot name.
    QStringList joinSlots;
    for (const QString& e : std::as_const(l.log.events))
        if (e.startsWith(u"slot @Join"))
            joinSlots << e.mid(5);
    // Eight of the ten steps take a serial. It counts 0 to 5 and then starts again at 0, so the
    // seventh participation command is back on @Join0.
    QCOMPARE(joinSlots, (QStringList{"@Join0", "@Join1", "@Join2", "@Join3", "@Join4", "@Join5", "@Join0", "@Join1"}));
    // Eight participation writes plus the status request make nine; the unknown command adds none.
    QCOMPARE(l.log.written().size(), 9);
    // Every participation write is followed by the switch back to the own slot.
    for (qsizetype i = 0; i < l.log.events.size(); ++i) {
        // value() gives an empty string past the end of the list, so a missing write or switch
        // fails the comparison instead of reading out of range.
        if (l.log.events[i].startsWith(u"slot @Join")) {
            QVERIFY(l.log.events.value(i + 1).startsWith(u"write "));
            QCOMPARE(l.log.events.value(i + 2), QStringLiteral("slot @Canvas_u1"));
        }
    }
    // The serial names the next slot to use: after the wrap, 0 and 1 are taken, which leaves 2.
    QCOMPARE(l.helper->msgSerial(), 2);
}

void tst_Senders::withoutChannelNothingIsWritten()
{
    platform::ManualClock clock;
    // The null first argument is the channel, so SendCommand has nowhere to write.
    StudentCommandHelper helper(nullptr, QStringLiteral("u1"), QStringLiteral("@Canvas"), QString(), QStringLiteral("L1"));
    QVERIFY(!helper.channel());
    // The text is still made and its serial still used.
    QVERIFY(helper.SendCommand(QStringLiteral("#startstudentdraw"), {}).contains(u"#startstudentdraw"));
    QCOMPARE(helper.msgSerial(), 1);
    // An empty result is how a caller can tell that a command has no sender.
    QCOMPARE(helper.SendCommand(QStringLiteral("#nosuchcommand"), {}), QString());
}

void tst_Senders::gearMenuList_data()
{
    QTest::addColumn<QString>("playMode");
    QTest::addColumn<bool>("videoPlays");
    QTest::addColumn<bool>("chatHidden");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("chatLabel");

    // A live lesson offers neither play, stop nor analysis, even though videoPlays is true here.
    QTest::newRow("live") << "#live" << true << false
                          << QStringList{"reload", "drawFaster", "drawSlower", "chatList", "logout", "about"}
                          << "チャットを非表示にする";
    QTest::newRow("on demand, playing")
        << "#od" << true << false
        << QStringList{"reload", "drawFaster", "drawSlower", "stop", "chatList", "analysis", "logout", "about"}
        << "チャットを非表示にする";
    // The entry names the action, not the state: a paused video offers "play", and a hidden chat
    // gets the label for showing it.
    QTest::newRow("on demand, paused, chat hidden")
        << "#od" << false << true
        << QStringList{"reload", "drawFaster", "drawSlower", "play", "chatList", "analysis", "logout", "about"}
        << "チャットを表示する";
    QTest::newRow("download mode has no reload")
        << "#DL" << true << true
        << QStringList{"drawFaster", "drawSlower", "stop", "chatList", "analysis", "logout", "about"}
        << "チャットを表示する";
}

void tst_Senders::gearMenuList()
{
    QFETCH(QString, playMode);
    QFETCH(bool, videoPlays);
    QFETCH(bool, chatHidden);
    QFETCH(QStringList, entries);
    QFETCH(QString, chatLabel);

    const QVariantList list = StudentCommandHelper::makeLessonConfigMenuList(playMode, videoPlays, chatHidden);
    QStringList data;
    QHash<QString, QString> labels;
    // Keeps the entries twice: the list for their order, the hash for looking up a label whatever
    // its position.
    for (const QVariant& v : list) {
        const QVariantMap e = v.toMap();
        data << e.value(QStringLiteral("data")).toString();
        labels.insert(data.last(), e.value(QStringLiteral("label")).toString());
    }
    QCOMPARE(data, entries);
    QCOMPARE(labels.value(QStringLiteral("chatList")), chatLabel);
    QCOMPARE(labels.value(QStringLiteral("drawFaster")), QStringLiteral("板書のタイミングを速める"));
    QCOMPARE(labels.value(QStringLiteral("drawSlower")), QStringLiteral("板書のタイミングを遅らせる"));
    QCOMPARE(labels.value(QStringLiteral("about")), QStringLiteral("このアプリについて"));
    // Which of "stop" and "play" exists depends on the row, so a label is checked just where its
    // entry is present; the entries comparison above already catches a missing one.
    if (labels.contains(QStringLiteral("stop")))
        QCOMPARE(labels.value(QStringLiteral("stop")), QStringLiteral("動画を停止する"));
    if (labels.contains(QStringLiteral("play")))
        QCOMPARE(labels.value(QStringLiteral("play")), QStringLiteral("動画を再生する"));
}

// Expands to main(), so this file builds as its own test program. The moc include has to follow
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_Senders)
#include "tst_Senders.moc"
