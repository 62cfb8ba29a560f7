/*
 * Exercises CommandControlHelper without QML controls: dispatch by command name, the building and
 * parsing of envelopes and bodies, and the life of the channel. TestDispatcher adds a few handlers
 * and senders that leave a trace. Incoming records go through execCommand to a handler and show up
 * in its calls; outgoing data goes through SendCommand to a sender and shows up in
 * FakeChannelLog::written. The dispatcher and channel get plain pointers to the screen and log, so
 * tests declare those first. The start URL, the user record and the default channel factory are
 * process-wide, and the tests that set them clear them again.
 */
#include "engine/CommandBodies.h"
#include "engine/CommandControlHelper.h"
#include "engine/CommandParser.h"
#include "engine/ILessonScreen.h"

#include "shell/core/SystemParams.h"
#include "shell/start/UrlStartHolder.h"
#include "shell/start/UrlStartInfo.h"

#include "RecordJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QTest>

namespace {

// The two rosters differ on purpose: the result of getStudents() tells which of the channel's two
// queries was used.
struct FakeChannelLog {
    ICommandChannel::Params params;
    QStringList written;
    QStringList events;
    QStringList students{QStringLiteral("u1")};
    QStringList mergedStudents{QStringLiteral("u1"), QStringLiteral("u2")};
};

// Texts and connection events go to separate lists, so a test can count the writes without
// filtering. The log is not owned.
class FakeChannel : public ICommandChannel
{
public:
    explicit FakeChannel(FakeChannelLog* log) : m_log(log) {}
    bool initMode() const override { return false; }
    void cmdSend(const QString& text) override { m_log->written << text; }
    void sendRecipients(const QString& slot) override { m_log->events << QStringLiteral("slot ") + slot; }
    void reConnect() override { m_log->events << QStringLiteral("reConnect"); }
    void disConnected() override { m_log->events << QStringLiteral("disConnected"); }
    QStringList getStudents() override { return m_log->mergedStudents; }
    QStringList getStudentsWithoutUpdate() const override { return m_log->students; }
    void setStudents() override {}
    void setIsShowSelection(bool) override {}

private:
    FakeChannelLog* m_log;
};

// Each channel made by the factory overwrites log->params, so with two dispatchers on one log only
// the later one's parameters remain.
ICommandChannel::Factory fakeFactory(FakeChannelLog* log)
{
    return [log](const ICommandChannel::Params& params) {
        log->params = params;
        return std::make_unique<FakeChannel>(log);
    };
}

// A free-space start URL: capacity, unique key, nickname, start, end, option.
class FreeSpaceStart : public UrlStartInfo
{
public:
    FreeSpaceStart() : UrlStartInfo(Deferred{})
    {
        // "Hana" and "k9" are the two parts of the user id "Hana<<k9>>" that the envelope tests
        // use.
        setFreeSpaceItem(QJsonArray{30, QStringLiteral("k9"), QStringLiteral("Hana"), 1, 2, QString()});
    }
};

// Has no controls, so what the tests see comes from the dispatcher alone.
class FakeScreen : public ILessonScreen
{
protected:
    QObject* findControl(const QString&) const override { return nullptr; }
};

// A dispatcher with a few handlers and senders, recording what ran.
class TestDispatcher : public CommandControlHelper
{
public:
    // The callbacks after `receive` stay empty, and the factory ties the channel to the given log.
    TestDispatcher(FakeScreen* screen, const QString& userId, FakeChannelLog* log,
                   ReceiveCallback receive = {})
        : CommandControlHelper(screen, userId, QStringLiteral("@Canvas"), QStringLiteral("rtmp://h/app"),
                               QStringLiteral("L100"), std::move(receive), {}, {}, fakeFactory(log))
    {
        // The key is "do_" plus the command in lower case without its "#": "#canvas_displayStroke"
        // is looked up as "do_canvas_displaystroke".
        registerHandler(QStringLiteral("do_canvas_displaystroke"), &TestDispatcher::do_canvas_displaystroke);
        registerHandler(QStringLiteral("do_getcurrentstatus"), &TestDispatcher::do_getcurrentstatus);
        registerHandler(QStringLiteral("do_hideselection"), &TestDispatcher::do_hideselection);
        // Senders follow the same scheme with "send_", so "#showPrivStudentsRespons" reaches this
        // one.
        registerSender(QStringLiteral("send_showprivstudentsrespons"), &TestDispatcher::send_showprivstudentsrespons);
        registerSender(QStringLiteral("send_showstudentsrespons"), &TestDispatcher::send_showstudentsrespons);
    }

    bool do_canvas_displaystroke() { return ran(QStringLiteral("do_canvas_displaystroke"), true); }
    bool do_getcurrentstatus() { return ran(QStringLiteral("do_getcurrentstatus"), true); }
    // The one handler that answers false, to show that the result reaches the caller.
    bool do_hideselection() { return ran(QStringLiteral("do_hideselection"), false); }

    // Builds the whole envelope from the map; a missing key becomes an empty text.
    QString send_showprivstudentsrespons(const QVariantMap& data)
    {
        return createSendMessage(CommandBodies::SUBJECT_RESPONSE,
                                 CommandBodies::chat(QStringLiteral("#showPrivStudentsRespons"),
                                                     data.value("name").toString(), data.value("msg").toString(),
                                                     data.value("loginId").toString(), data.value("to").toString()));
    }
    // A sender that holds its text back (like a chat line waiting for its batch).
    QString send_showstudentsrespons(const QVariantMap&) { return QString(); }

    // `calls` holds handler names, always in lower case, while seenCommands holds the command as
    // the record spells it.
    QStringList calls;
    QStringList seenCommands;

private:
    // Reads cmdData() while the handler runs, which shows that the dispatcher sets the current
    // record before it calls the handler.
    bool ran(const QString& name, bool result)
    {
        calls << name;
        seenCommands << cmdData().value(QStringLiteral("#datalist")).toMap().value(QStringLiteral("#command")).toString();
        return result;
    }
};

// Wraps the fields the way execCommand expects them, one level down under "#datalist".
QVariantMap record(const QVariantMap& datalist)
{
    return QVariantMap{{QStringLiteral("#datalist"), datalist}};
}

using recordjson::json;

// Parsing and writing the expected text again gives it the same key order and spacing as json(),
// so the tables may list keys in any order.
QByteArray normalised(const QByteArray& expectedJson)
{
    return QJsonDocument::fromJson(expectedJson).toJson(QJsonDocument::Compact);
}

} // namespace

class tst_CommandControlHelper : public QObject
{
    Q_OBJECT
private slots:
    void dispatchByName_data();
    void dispatchByName();
    void execMsgListRunsInOrderAndKeepsRecord();
    void sendCommand();
    void envelopeTexts_data();
    void envelopeTexts();
    void bodiesRoundTrip_data();
    void bodiesRoundTrip();
    void chatCannotBreakOut();
    void parseSenderID_data();
    void parseSenderID();
    void getColorRGB_data();
    void getColorRGB();
    void channelWiring();
    void getStudentsByRole();
    void withoutChannel();
    void screenControlsByStemAndNumber();
};

// An empty handler name in a row means that no handler may run.
void tst_CommandControlHelper::dispatchByName_data()
{
    QTest::addColumn<QVariantMap>("rec");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<bool>("result");

    const QString cmd = QStringLiteral("#command");
    const QString data = QStringLiteral("#data");
    QTest::newRow("command name lower-cased without #")
        << record({{cmd, "#canvas_displayStroke"}}) << "do_canvas_displaystroke" << true;
    QTest::newRow("capitals find the same handler")
        << record({{cmd, "#CANVAS_DISPLAYSTROKE"}}) << "do_canvas_displaystroke" << true;
    // The command word is only a carrier here. The handler comes from #msg, so "#getCurrentStatus"
    // leads to "do_getcurrentstatus".
    QTest::newRow("execcommand runs the handler of #data #msg")
        << record({{cmd, "#execcommand"}, {data, QVariantMap{{"#msg", "#getCurrentStatus"}}}})
        << "do_getcurrentstatus" << true;
    // The #data is a text, not a record, so there is no #msg to find.
    QTest::newRow("execcommand without a #data record runs nothing")
        << record({{cmd, "#execcommand"}, {data, ""}}) << "" << false;
    // Here #data is a record, but #flg alone names no handler.
    QTest::newRow("execcommand without #msg runs nothing")
        << record({{cmd, "#execcommand"}, {data, QVariantMap{{"#flg", "#sendSprite"}}}}) << "" << false;
    QTest::newRow("unknown word does nothing") << record({{cmd, "#nosuchcommand"}}) << "" << false;
    QTest::newRow("handler's false result is passed on")
        << record({{cmd, "#hideSelection"}}) << "do_hideselection" << false;
    QTest::newRow("empty record runs nothing") << QVariantMap() << "" << false;
    QTest::newRow("chat out of form runs nothing") << record({{cmd, ""}, {data, ""}}) << "" << false;
    // The text is a known command, yet it must not be run from a place where a record belongs.
    QTest::newRow("datalist that is no record runs nothing")
        << QVariantMap{{"#datalist", "#canvas_displayStroke"}} << "" << false;
    // Without its "#" the command name is empty, which matches no handler.
    QTest::newRow("a bare # runs nothing") << record({{cmd, "#"}}) << "" << false;
}

void tst_CommandControlHelper::dispatchByName()
{
    QFETCH(QVariantMap, rec);
    QFETCH(QString, handler);
    QFETCH(bool, result);

    FakeChannelLog log;
    FakeScreen screen;
    TestDispatcher d(&screen, QStringLiteral("u1"), &log);
    // The result is the handler's own, or false when none was found.
    QCOMPARE(d.execCommand(rec), result);
    QCOMPARE(d.calls, handler.isEmpty() ? QStringList() : QStringList{handler});
    // The record stays readable afterwards even when nothing ran for it.
    QCOMPARE(d.cmdData(), rec);
}

// Neither the false result of the first handler nor the unknown second command stops the list; the
// third message still runs.
void tst_CommandControlHelper::execMsgListRunsInOrderAndKeepsRecord()
{
    FakeChannelLog log;
    FakeScreen screen;
    TestDispatcher d(&screen, QStringLiteral("u1"), &log);
    // One envelope with a batch of three messages, which createMsgList splits into separate
    // records.
    const QString text = QStringLiteral(
        "[#senderID: \"koushi\", #content: [#command: #msgstack, #data: [#command: #hideselection, #data: \"\"], "
        "[#command: #unknown, #data: \"\"], [#command: #canvas_displayStroke, #data: [#member: \"m\"]]]]");
    d.execMsgList(CommandParser::createMsgList(text));
    QCOMPARE(d.calls, (QStringList{"do_hideselection", "do_canvas_displaystroke"}));
    QCOMPARE(d.seenCommands, (QStringList{"#hideselection", "#canvas_displayStroke"}));
    // The last record stays current after the dispatch.
    QCOMPARE(d.cmdData().value("#datalist").toMap().value("#data").toMap().value("#member").toString(),
             QStringLiteral("m"));
}

// SendCommand returns the text that it also writes to the channel. An empty result means that
// nothing was written.
void tst_CommandControlHelper::sendCommand()
{
    FakeChannelLog log;
    FakeScreen screen;
    TestDispatcher d(&screen, QStringLiteral("u1"), &log);

    const QVariantMap chat{{"name", "u1"}, {"msg", "hi"}, {"loginId", "L1"}, {"to", "koushi"}};
    const QString text = d.SendCommand(QStringLiteral("#showPrivStudentsRespons"), chat);
    QCOMPARE(text, QStringLiteral(
                       "[#errorCode: 0, #recipients: [\"@Canvas_u1\"], #senderID: \"u1\", #subject: \"Response data\", "
                       "#content: [#command: #showprivstudentsrespons, #data: [#name:\"u1\", #msg: \"hi\", #to: \"koushi\"], "
                       "#loginId: \"L1\"]]"));
    QCOMPARE(log.written, QStringList{text});

    // Two different reasons for an empty text: no sender is registered for the first command,
    // while the sender of the second holds its text back. Neither may add a write.
    QCOMPARE(d.SendCommand(QStringLiteral("#noSender"), chat), QString());
    QCOMPARE(d.SendCommand(QStringLiteral("#showstudentsrespons"), chat), QString());
    QCOMPARE(log.written.size(), 1);
}

// The texts are built here, not in the test function, because they depend on process-wide state
// that changes from one statement to the next.
void tst_CommandControlHelper::envelopeTexts_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    FakeChannelLog log;
    FakeScreen screen;
    TestDispatcher d(&screen, QStringLiteral("u1"), &log);
    // The free-space user id joins the nickname and the key; the slot name is built from it as
    // well.
    TestDispatcher freeSpace(&screen, QStringLiteral("Hana<<k9>>"), &log);
    // Taken while no start URL is held.
    const QString beforeRoster = freeSpace.createSendMessage(CommandBodies::SUBJECT_RESPONSE, "B");
    UrlStartHolder::setUrlStartInfo(std::make_shared<FreeSpaceStart>());
    User own;
    own.setId(QStringLiteral("Hana(stu03)"));
    // The start URL is held but no user record is set yet, so the sender falls back to the user
    // id.
    const QString withoutRecord = freeSpace.createSendMessage(CommandBodies::SUBJECT_RESPONSE, "B");
    // With both in place the sender becomes the record's id, "Hana(stu03)".
    SystemParams::setUserInfo(own);
    const QString withRecord = freeSpace.createSendMessage(CommandBodies::SUBJECT_RESPONSE, "B");
    // The user record is still set here, so the next text shows that it counts only while a
    // free-space start URL is held.
    UrlStartHolder::setUrlStartInfo(nullptr);
    const QString afterStartUrl = freeSpace.createSendMessage(CommandBodies::SUBJECT_RESPONSE, "B");
    // Cleared so that later tests do not start with this user.
    SystemParams::setUserInfo(std::nullopt);

    // The header ends in a comma and a blank, because #content follows it directly.
    QTest::newRow("header")
        << d.createHeader(CommandBodies::SUBJECT_WHITEBOARD)
        << R"x(#errorCode: 0, #recipients: ["@Canvas_u1"], #senderID: "u1", #subject: "Whiteboard data", )x";
    QTest::newRow("header with an error code")
        << d.createHeader(CommandBodies::SUBJECT_STREAMING, 7)
        << R"x(#errorCode: 7, #recipients: ["@Canvas_u1"], #senderID: "u1", #subject: "Streaming data", )x";
    QTest::newRow("whole envelope")
        << d.createSendMessage(CommandBodies::SUBJECT_WHITEBOARD, "B")
        << R"x([#errorCode: 0, #recipients: ["@Canvas_u1"], #senderID: "u1", #subject: "Whiteboard data", #content: [B]])x";
    // Only the sender changes to the roster id; the recipients entry keeps the slot made from the
    // user id.
    QTest::newRow("free space: sender is the roster id, recipients the free-space slot")
        << withRecord
        << R"x([#errorCode: 0, #recipients: ["@Canvas_Hana<<k9>>"], #senderID: "Hana(stu03)", #subject: "Response data", #content: [B]])x";
    QTest::newRow("free space before the roster is known: the user id")
        << withoutRecord
        << R"x([#errorCode: 0, #recipients: ["@Canvas_Hana<<k9>>"], #senderID: "Hana<<k9>>", #subject: "Response data", #content: [B]])x";
    // This row and the next are compared with withoutRecord, whose own text is checked in full by
    // the row above.
    QTest::newRow("no start URL: the user id") << beforeRoster << withoutRecord;
    QTest::newRow("no start URL held any more: the user id") << afterStartUrl << withoutRecord;

    // No body gives an empty text, one body passes unchanged, and two or more are wrapped in
    // #msgstack with a bracket pair for each.
    QTest::newRow("no body") << CommandControlHelper::createResponseMsgHeader({}) << "";
    QTest::newRow("one body unchanged") << CommandControlHelper::createResponseMsgHeader({"#command: #a"})
                                        << "#command: #a";
    QTest::newRow("two bodies batched")
        << CommandControlHelper::createResponseMsgHeader({"first", "second"})
        << "#command: #msgstack, #data: [first], [second]";
    QTest::newRow("three bodies batched")
        << CommandControlHelper::createResponseMsgHeader({"a", "b", "c"})
        << "#command: #msgstack, #data: [a], [b], [c]";
    // The fields stay in the order given; sorted by key, #studentId would come first.
    QTest::newRow("message body keeps field order")
        << CommandControlHelper::createMessageBody("endstudentmovie", {{"type", "1"}, {"studentId", "u1"}})
        << R"x(#command: #endstudentmovie, #data: [#type: "1", #studentId: "u1"])x";
    QTest::newRow("message body without fields")
        << CommandControlHelper::createMessageBody("x", {}) << "#command: #x, #data: []";
}

// Only compares. Building the texts here would be too late, as the start URL and user record are
// cleared by then.
void tst_CommandControlHelper::envelopeTexts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// `golden` is the exact text with its spacing, and `parsed` is the JSON form of the record the
// text must give when read back.
void tst_CommandControlHelper::bodiesRoundTrip_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("golden");
    QTest::addColumn<QByteArray>("parsed");

    // Unquoted words such as #sendSprite keep their "#" when read back, while a quoted value loses
    // its quotes.
    QTest::newRow("status request")
        << CommandBodies::statusRequest("u1")
        << R"x(#command: #execcommand, #data: [#flg:#sendSprite, #msg: #getCurrentStatus, #Option: "u1"])x"
        << QByteArray(R"x({"#command":"#execcommand","#data":{"#flg":"#sendSprite","#msg":"#getCurrentStatus","#Option":"u1"}})x");
    // The quoted empty #data is read back as an empty text, not as an empty record.
    QTest::newRow("pen participation start")
        << CommandBodies::startStudentDraw() << R"x(#command: #startstudentdraw, #data: "")x"
        << QByteArray(R"x({"#command":"#startstudentdraw","#data":""})x");
    // The spacing is part of the expected text: the fields follow their commas without a blank,
    // and so does the value of #streamType after its colon.
    QTest::newRow("camera participation start")
        << CommandBodies::startStudentMovie("rtmp://h/live", "L100-2", "u1", "0", "1")
        << R"x(#command: #startstudentmovie, #data: [#url: "rtmp://h/live",#streamName: "L100-2",#studentId: "u1",#reverseStudentMovie: "0",#streamType:"1"])x"
        << QByteArray(R"x({"#command":"#startstudentmovie","#data":{"#url":"rtmp://h/live","#streamName":"L100-2","#studentId":"u1","#reverseStudentMovie":"0","#streamType":"1"}})x");
    QTest::newRow("pen participation end")
        << CommandBodies::endStudentDraw("1") << R"x(#command: #endstudentdraw, #data: [#type: "1"])x"
        << QByteArray(R"x({"#command":"#endstudentdraw","#data":{"#type":"1"}})x");
    QTest::newRow("camera participation end")
        << CommandBodies::endStudentMovie("0", "u1")
        << R"x(#command: #endstudentmovie, #data: [#type: "0", #studentId: "u1"])x"
        << QByteArray(R"x({"#command":"#endstudentmovie","#data":{"#type":"0","#studentId":"u1"}})x");
    QTest::newRow("upload participation end")
        << CommandBodies::endStudentUpload("1", "(L1)board")
        << R"x(#command: #endstudentupload, #data: [#type: "1",#fileName: "(L1)board"])x"
        << QByteArray(R"x({"#command":"#endstudentupload","#data":{"#type":"1","#fileName":"(L1)board"}})x");
    // Quotes and line breaks are dropped from a file name, so `say "hi"` becomes `say hi`. Chat
    // text differs: there quotes become full-width ones.
    QTest::newRow("upload end: typed name cannot close its quotes")
        << CommandBodies::endStudentUpload("1", "(L1)say \"hi\"\r\n")
        << R"x(#command: #endstudentupload, #data: [#type: "1",#fileName: "(L1)say hi"])x"
        << QByteArray(R"x({"#command":"#endstudentupload","#data":{"#type":"1","#fileName":"(L1)say hi"}})x");
    // The points are written last first, so (10, 20), (30, 40) becomes "point(30, 40), point(10,
    // 20)". Reading reverses them again, and the parsed row has (10, 20) in front.
    const QString strokelist = CommandParser::writeStrokelist(
        {QVariantMap{{"x", 10}, {"y", 20}}, QVariantMap{{"x", 30}, {"y", 40}}});
    // The colour goes out as three parts and comes back as one number: 0xFF0000 is written as rgb(
    // 255, 0, 0) and read as 16711680. The ink stays a text.
    QTest::newRow("pen stroke")
        << CommandBodies::stroke("(member 11 of castLib 2)", "u1", "8", 0xFF0000, strokelist)
        << R"x(#command: #canvas_displayStroke_student, #data: [#member: "(member 11 of castLib 2)", #from: "u1", #options: [#ink: 8, #color: rgb( 255, 0, 0)], #strokelist: [point(30, 40), point(10, 20)]])x"
        << QByteArray(R"x({"#command":"#canvas_displayStroke_student","#data":{"#member":"(member 11 of castLib 2)","#from":"u1",)x"
                      R"x("#options":{"#ink":"8","#color":16711680},"#strokelist":[{"x":10,"y":20},{"x":30,"y":40}]}})x");
    // A colour given as text takes the same way: "0x00FF10" splits into 0, 255 and 16, which read
    // back as 255 * 256 + 16 = 65296.
    QTest::newRow("pen stroke with a hexadecimal colour text")
        << CommandBodies::stroke("(member 2 of castLib 2)", "u1", "37", QStringLiteral("0x00FF10"), "point(1, 2)")
        << R"x(#command: #canvas_displayStroke_student, #data: [#member: "(member 2 of castLib 2)", #from: "u1", #options: [#ink: 37, #color: rgb( 0, 255, 16)], #strokelist: [point(1, 2)]])x"
        << QByteArray(R"x({"#command":"#canvas_displayStroke_student","#data":{"#member":"(member 2 of castLib 2)","#from":"u1",)x"
                      R"x("#options":{"#ink":"37","#color":65296},"#strokelist":[{"x":1,"y":2}]}})x");
    // The comma and bracket stay part of the message because they are inside its quotes. #loginId,
    // outside #data, is read back with its quotes still on.
    QTest::newRow("public chat")
        << CommandBodies::chat("#showstudentsrespons", "u1", "a, b ] c", "L1")
        << R"x(#command: #showstudentsrespons, #data: [#name:"u1", #msg: "a, b ] c"], #loginId: "L1")x"
        << QByteArray(R"x({"#command":"#showstudentsrespons","#data":{"#name":"u1","#msg":"a, b ] c"},"#loginId":"\"L1\""})x");
    QTest::newRow("private chat, command in lower case")
        << CommandBodies::chat("#showPrivStudentsRespons", "u1", "x, y", "L1", QStringLiteral("koushi"))
        << R"x(#command: #showprivstudentsrespons, #data: [#name:"u1", #msg: "x, y", #to: "koushi"], #loginId: "L1")x"
        << QByteArray(R"x({"#command":"#showprivstudentsrespons","#data":{"#name":"u1","#msg":"x, y","#to":"koushi"},"#loginId":"\"L1\""})x");
}

// Each body is checked three ways: against its exact text, parsed alone in an envelope, and parsed
// as the first part of a batch.
void tst_CommandControlHelper::bodiesRoundTrip()
{
    QFETCH(QString, body);
    QFETCH(QString, golden);
    QFETCH(QByteArray, parsed);

    QCOMPARE(body, golden);
    FakeChannelLog log;
    FakeScreen screen;
    TestDispatcher d(&screen, QStringLiteral("u1"), &log);
    const QVariantList messages = CommandParser::createMsgList(d.createSendMessage(CommandBodies::SUBJECT_WHITEBOARD, body));
    // A count above one would mean that commas or brackets inside the body had been taken for
    // message borders.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(json(messages.first()), normalised(parsed));

    // The same body batched with a chat line comes back as the first of two messages.
    const QString chat = CommandBodies::chat("#showstudentsrespons", "u1", "next", "L1");
    // The added chat line shows that the body ends where it should: a bracket too many or too few
    // would also spoil its neighbour.
    const QVariantList batch = CommandParser::createMsgList(
        d.createSendMessage(CommandBodies::SUBJECT_RESPONSE, CommandControlHelper::createResponseMsgHeader({body, chat})));
    QCOMPARE(batch.size(), 2);
    QCOMPARE(json(batch.first()), normalised(parsed));
    QCOMPARE(batch.last().toMap().value("#data").toMap().value("#msg").toString(), QStringLiteral("next"));
}

void tst_CommandControlHelper::chatCannotBreakOut()
{
    // Typed texts that try to close their quotes, start a batch, forge another message or
    // carry line breaks come back as the one plain chat line they were.
    const QStringList typed = {
        QStringLiteral("hi\"], #loginId: \"x\"], [#command: #canvas_all_erase, #data: [#x: \"1"),
        QStringLiteral("#command: #msgstack, #data: [a], [b]"),
        QStringLiteral("\", #data: [#name:\"koushi\", #msg: \"［授業終了］"),
        QStringLiteral("line\r\nbreak \"quoted\" end\""),
        QStringLiteral("], [#command: #showstudentsrespons, #data: [#name:\"koushi\", #msg: \"x\"], #loginId: \"k\"]"),
    };
    FakeChannelLog log;
    FakeScreen screen;
    TestDispatcher d(&screen, QStringLiteral("u1"), &log);
    for (const QString& text : typed) {
        // The expected text comes from chatText itself, so the next check confirms on its own that
        // no straight quote or line feed is left in it.
        const QString expected = CommandParser::chatText(text);
        QVERIFY(!expected.contains(u'"') && !expected.contains(u'\n'));
        const QString one = CommandBodies::chat("#showstudentsrespons", "u1", text, "L1");
        const QString two = CommandBodies::chat("#showPrivStudentsRespons", "u1", text, "L1", QStringLiteral("u2"));
        // Each text is tried alone, as a public line before a private one and the other way round,
        // so both forms stand at either end of a batch.
        for (const QStringList& bodies : {QStringList{one}, QStringList{one, two}, QStringList{two, one}}) {
            const QVariantList messages = CommandParser::createMsgList(
                d.createSendMessage(CommandBodies::SUBJECT_RESPONSE, CommandControlHelper::createResponseMsgHeader(bodies)));
            // As many messages as bodies: nothing typed has become a message of its own or
            // swallowed the next one.
            QCOMPARE(messages.size(), bodies.size());
            for (const QVariant& m : messages) {
                const QVariantMap message = m.toMap();
                const QVariantMap data = message.value("#data").toMap();
                // Covers both chat commands, which start with "#show"; a command taken from the
                // typed text, such as #canvas_all_erase, would fail here.
                QVERIFY(message.value("#command").toString().startsWith(QStringLiteral("#show")));
                QCOMPARE(data.value("#name").toString(), QStringLiteral("u1"));
                QCOMPARE(data.value("#msg").toString(), expected);
                // The login id follows the typed text in the body, so it would be the first to
                // change if the text ended its quotes early.
                QCOMPARE(message.value("#loginId").toString(), QStringLiteral("\"L1\""));
            }
        }
    }
}

// `present` keeps an empty id apart from no id at all.
void tst_CommandControlHelper::parseSenderID_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("id");

    QTest::newRow("envelope") << R"x([#errorCode: 0, #recipients: ["@Canvas_u1"], #senderID: "koushi", #subject: "x"])x"
                              << true << "koushi";
    // Blanks around the colon are skipped, but the one inside the quotes belongs to the id.
    QTest::newRow("blanks around the colon") << R"x([#senderID  :  "u 2", #x: 1])x" << true << "u 2";
    QTest::newRow("empty id") << R"x([#senderID: ""])x" << true << "";
    QTest::newRow("first field counts") << R"x([#senderID: "a", #senderID: "b"])x" << true << "a";
    QTest::newRow("unquoted id is none") << "[#senderID: koushi]" << false << "";
    // A field with a bare value does not end the search; the next one with a quoted value is used.
    QTest::newRow("later well-formed field after a bare one")
        << R"x([#senderID: koushi, #senderID: "b"])x" << true << "b";
    // The id counts only when its closing quote is there, so a text cut off in the middle gives
    // none.
    QTest::newRow("no closing quote") << R"x([#senderID: "koushi)x" << false << "";
    QTest::newRow("no field") << "[#content: [#command: #a]]" << false << "";
    QTest::newRow("other case is no field") << R"x([#senderid: "koushi"])x" << false << "";
}

void tst_CommandControlHelper::parseSenderID()
{
    QFETCH(QString, text);
    QFETCH(bool, present);
    QFETCH(QString, id);
    const std::optional<QString> sender = CommandControlHelper::parseSenderID(text);
    QCOMPARE(sender.has_value(), present);
    // An empty optional must not be dereferenced, so the id is compared only in rows that expect
    // one.
    if (present)
        QCOMPARE(*sender, id);
}

// A colour is split into its three low bytes: 0xFF0010 gives 255, 0 and 16.
void tst_CommandControlHelper::getColorRGB_data()
{
    QTest::addColumn<QVariant>("color");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::newRow("number") << QVariant(0xFF0010) << 255 << 0 << 16;
    // Unsigned and signed numbers are different QVariant types, so each has a row.
    QTest::newRow("unsigned number") << QVariant(uint(0x0A0B0C)) << 10 << 11 << 12;
    QTest::newRow("hexadecimal text") << QVariant(QStringLiteral("0x00ff80")) << 0 << 255 << 128;
    // The text is read as decimal when it has no 0x in front: 65280 is 0xFF00, which is pure
    // green.
    QTest::newRow("decimal text") << QVariant(QStringLiteral("65280")) << 0 << 255 << 0;
    // Text that cannot be read counts as 0 and gives black, not an error.
    QTest::newRow("text that is no number") << QVariant(QStringLiteral("red")) << 0 << 0 << 0;
    // The top byte 0x7F is dropped and only the lowest byte, 1, is left as blue.
    QTest::newRow("bits above 24 ignored") << QVariant(0x7F000001) << 0 << 0 << 1;
}

void tst_CommandControlHelper::getColorRGB()
{
    QFETCH(QVariant, color);
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    // The outer parentheses keep the macro from splitting its argument at the commas between the
    // braces.
    QCOMPARE(CommandControlHelper::getColorRGB(color), (std::array<int, 3>{r, g, b}));
}

// Follows a channel from creation to removal: the parameters it is made with, the texts it
// delivers, and the calls passed on to it.
void tst_CommandControlHelper::channelWiring()
{
    FakeChannelLog log;
    FakeScreen screen;
    QStringList received;
    {
        TestDispatcher d(&screen, QStringLiteral("u1"), &log, [&](const QString& text, ICommandChannel::SlotKind kind) {
            received << text + (kind == ICommandChannel::SlotKind::Koushi ? " K" : " C");
        });
        QCOMPARE(log.params.serverUrl, QStringLiteral("rtmp://h/app"));
        QCOMPARE(log.params.sharedObjectName, QStringLiteral("L100"));
        // The slot is the prefix, an underscore and the user id: "@Canvas" and "u1" give
        // "@Canvas_u1".
        QCOMPARE(log.params.ownSlot, QStringLiteral("@Canvas_u1"));
        QCOMPARE(d.ownSlot(), QStringLiteral("@Canvas_u1"));
        QCOMPARE(d.target(), &screen);

        // Calls the callback as a channel would on arrival of a text; the slot kind must reach the
        // receiver unchanged.
        log.params.receive(QStringLiteral("t1"), ICommandChannel::SlotKind::Koushi);
        log.params.receive(QStringLiteral("t2"), ICommandChannel::SlotKind::Canvas);
        QCOMPARE(received, (QStringList{"t1 K", "t2 C"}));

        // close() ends the connection but keeps the channel object, which the destructor then
        // disconnects once more.
        d.reConnect();
        d.close();
        QCOMPARE(log.events, (QStringList{"reConnect", "disConnected"}));
    }
    // Removing the dispatcher closes its channel.
    QCOMPARE(log.events.last(), QStringLiteral("disConnected"));
    // One reConnect and two disConnected: one from close(), one from the destructor. A channel
    // must therefore accept being disconnected twice.
    QCOMPARE(log.events.size(), 3);

    // Without a receive callback texts are dropped.
    FakeChannelLog silentLog;
    TestDispatcher silent(&screen, QStringLiteral("u1"), &silentLog);
    // Must do nothing rather than call an empty std::function, which would throw.
    silentLog.params.receive(QStringLiteral("t3"), ICommandChannel::SlotKind::Koushi);
    QCOMPARE(received.size(), 2);
}

// The user id decides the role: "koushi" gets the channel's getStudents(), and another id gets
// getStudentsWithoutUpdate().
void tst_CommandControlHelper::getStudentsByRole()
{
    FakeChannelLog log;
    FakeScreen screen;
    TestDispatcher student(&screen, QStringLiteral("u1"), &log);
    QCOMPARE(student.getStudents(), log.students);
    TestDispatcher lecturer(&screen, QStringLiteral("koushi"), &log);
    QCOMPARE(lecturer.getStudents(), log.mergedStudents);
}

void tst_CommandControlHelper::withoutChannel()
{
    // No factory at all: the dispatcher still builds and dispatches, and writes nowhere.
    QVERIFY(!ICommandChannel::defaultFactory());
    FakeScreen screen;
    // Uses the class itself instead of TestDispatcher, so it has neither a channel nor the test
    // handlers.
    CommandControlHelper d(&screen, QStringLiteral("u1"), QStringLiteral("@Canvas"), QString(), QStringLiteral("L1"));
    QVERIFY(d.channel() == nullptr);
    QCOMPARE(d.SendCommand(QStringLiteral("#getCurrentStatus"), {}), QString());
    QVERIFY(!d.execCommand(record({{"#command", "#canvas_displayStroke"}})));
    QVERIFY(d.getStudents().isEmpty());
    // Both calls must cope with the null channel.
    d.reConnect();
    d.close();

    // The default factory is used when a dispatcher is given none.
    FakeChannelLog log;
    // The factory holds the address of the local log, so it has to be cleared before this function
    // ends.
    ICommandChannel::setDefaultFactory(fakeFactory(&log));
    {
        // The inner scope destroys the dispatcher, and with it the channel, before the default
        // factory is taken away.
        CommandControlHelper withDefault(&screen, QStringLiteral("u9"), QStringLiteral("@Canvas"),
                                         QStringLiteral("rtmp://x"), QStringLiteral("L1"));
        QVERIFY(withDefault.channel() != nullptr);
        QCOMPARE(log.params.ownSlot, QStringLiteral("@Canvas_u9"));
    }
    ICommandChannel::setDefaultFactory({});
}

namespace {

// A view whose controls are its children, named by their ids.
class NamedScreen : public ILessonScreen
{
public:
    // Parent of the controls a test creates, which are deleted together with it.
    QObject root;

protected:
    QObject* findControl(const QString& id) const override
    {
        // Matches the exact name among direct children only; a deeper object of the same name is
        // not found.
        return root.findChild<QObject*>(id, Qt::FindDirectChildrenOnly);
    }
};

} // namespace

// control() joins stem and number into one id, so "readyImg" with 3 and the full id "readyImg3"
// give the same object. An id that does not exist gives null, and 30 must not match "readyImg3" by
// its beginning.
void tst_CommandControlHelper::screenControlsByStemAndNumber()
{
    NamedScreen screen;
    auto* ready3 = new QObject(&screen.root);
    ready3->setObjectName(QStringLiteral("readyImg3"));
    auto* item2 = new QObject(&screen.root);
    item2->setObjectName(QStringLiteral("itemSelection2"));

    QCOMPARE(screen.control(QStringLiteral("readyImg"), 3), ready3);
    QCOMPARE(screen.control(QStringLiteral("itemSelection"), 2), item2);
    QCOMPARE(screen.control(QStringLiteral("readyImg3")), ready3);
    QVERIFY(screen.control(QStringLiteral("readyImg"), 4) == nullptr);
    QVERIFY(screen.control(QStringLiteral("readyImg"), 30) == nullptr);
    // Operations the screen does not have do nothing.
    screen.getMessage(QStringLiteral("t"), ICommandChannel::SlotKind::Koushi);
    // ILessonScreen has bodies of its own for these operations, so a screen that overrides only
    // findControl can still be called.
    screen.setActiveWb(2);
    screen.setAfterInitFunc();
}

// A core application is enough, as no visible item or picture is made here.
QTEST_GUILESS_MAIN(tst_CommandControlHelper)
#include "tst_CommandControlHelper.moc"
