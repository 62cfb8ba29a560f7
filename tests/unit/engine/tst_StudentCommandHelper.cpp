#include "StudentLessonFixture.h"

#include "engine/DrawItem.h"

#include "platform/time/ManualClock.h"

#include <QRandomGenerator>
#include <QTest>

using namespace studentfixture;
using SlotKind = ICommandChannel::SlotKind;

namespace {

// Board-number keyed map as "1:a.png,3:b.png".
QString joinMap(const QVariantMap& map)
{
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts << it.key() + u':' + it.value().toString();
    return parts.join(u',');
}

QString modelValue(const Lesson& l, const QString& key)
{
    const LessonViewInfo& m = l.screen.model;
    if (key == u"ChatMode")
        return QString::number(m.ChatMode());
    if (key == u"ChatModePrv")
        return QString::number(m.ChatModePrv());
    if (key == u"IsShowChatList")
        return describe(m.IsShowChatList());
    if (key == u"Title")
        return m.Title();
    if (key == u"SelectionShow")
        return describe(m.SelectionShow());
    if (key == u"SelectionAnswer")
        return describe(m.SelectionAnswer());
    if (key == u"ShowName")
        return joinMap(m.ImageShowName());
    if (key == u"ShowStatus")
        return joinMap(m.ImageShowStatus());
    if (key == u"ChgMovieUrl")
        return m.ChgMovieUrl();
    if (key == u"ChgMovieSlv")
        return m.ChgMovieSlv();
    if (key == u"ChgMovieLv")
        return m.ChgMovieLv();
    if (key == u"channelSelection")
        return describe(l.log.showSelection);
    return QStringLiteral("<unknown key>");
}

void applyPreset(Lesson& l, const QString& preset)
{
    FakeLessonScreen& s = l.screen;
    if (preset == u"shown12") {
        s.ctrl(QStringLiteral("readyImg1"))->setProperty("visible", true);
        s.ctrl(QStringLiteral("readyImg2"))->setProperty("visible", true);
        s.ctrl(QStringLiteral("activeImg"))->setProperty("visible", true);
        s.model.setImageShowStatus({{QStringLiteral("1"), 1}, {QStringLiteral("2"), 1}});
    } else if (preset == u"names") {
        s.model.setImageShowName({{QStringLiteral("1"), QStringLiteral("b.png")},
                                  {QStringLiteral("3"), QStringLiteral("a.png")}});
    } else if (preset == u"hls") {
        s.model.setStreamingTypeAndroid(QStringLiteral("#HLS"));
    } else if (preset == u"chatOff") {
        s.model.setChatMode(0);
        s.model.setChatModePrv(0);
        s.ctrl(QStringLiteral("sendExec"))->setProperty("labelColor", QStringLiteral("#c0c0c0"));
        s.ctrl(QStringLiteral("lblSendArrow"))->setProperty("visible", false);
    } else if (preset == u"question3") {
        s.model.setSelectionShow(true);
        s.ctrl(QStringLiteral("itemSelection3"))->setProperty("visible", true);
    } else if (preset == u"answered") {
        s.model.setSelectionAnswer(true);
    } else if (preset == u"screenMode1") {
        s.setScreenMode(1);
    } else if (preset == u"selecting") {
        l.log.showSelection = true;
    } else if (preset == u"roster") {
        s.names.insert(QStringLiteral("u2"), QVariantMap{{QStringLiteral("name"), QStringLiteral("花子")},
                                                        {QStringLiteral("realName"), QStringLiteral("山田花子")}});
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown preset ") + preset));
    }
}


} // namespace

class tst_StudentCommandHelper : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { SystemParams::reset(); }

    void handlerTable_data();
    void handlerTable();

    void lecturerStrokeIsAnimatedAndSeekDrawsAtOnce();
    void participantStrokes();
    void eraseDropsWaitingStrokesAndClearsPictures();

    void firstSynchronisationRecordsAndReplaysOnce();
    void firstSynchronisationDrawnOffTheUiThreadAsOnOne();
    void seekReplayDrawnOffTheUiThreadAsOnOne();
    void eraseInFirstSynchronisationLeavesEmptyBoard();
    void firstSynchronisationSkipsReacquisition();
    void noReplayWithoutAfterInitCallback();

    void canvasSlotRunsOnlyChatAndStatus_data();
    void canvasSlotRunsOnlyChatAndStatus();

    void ownTextsAreDropped_data();
    void ownTextsAreDropped();

    void lecturerTextWaitsWritingDelay();
    void fasterDelayNeverOvertakesOlderText();
    void writingDelaySteps();
    void waitingTextsSurviveCloseButNotRemoval();
    void malformedRecordsAreHarmless_data();
    void malformedRecordsAreHarmless();
};

void tst_StudentCommandHelper::handlerTable_data()
{
    QTest::addColumn<QString>("playMode");
    QTest::addColumn<QStringList>("presets");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("controls"); // "id.property=value"
    QTest::addColumn<QStringList>("calls");    // every controller call, in order
    QTest::addColumn<QStringList>("model");    // "Key=value"

    const QString live = QStringLiteral("#live");
    const QString od = QStringLiteral("#od");
    const QStringList none;

    // Board pictures and the active board (board 1 is active).
    QTest::newRow("sprite member: loaded picture on thumbnail and main board")
        << live << none << "#command: #sendsetspritemember, #data: [#wbno: 1, #name: \"a.png\"]"
        << QStringList{"readyImg1.source=a.png", "activeImg.source=a.png"} << none
        << QStringList{"ShowName=1:a.png"};
    QTest::newRow("sprite member: unloaded picture keeps the thumbnail, name stored")
        << live << none << "#command: #sendsetspritemember, #data: [#wbno: 2, #name: \"b.png\"]"
        << QStringList{"readyImg2.source=none", "activeImg.source=none"} << none
        << QStringList{"ShowName=2:b.png"};
    QTest::newRow("sprite member on an inactive board leaves the main board")
        << live << none << "#command: #sendsetspritemember, #data: [#wbno: 3, #name: \"a.png\"]"
        << QStringList{"readyImg3.source=a.png", "activeImg.source=none"} << none
        << QStringList{"ShowName=3:a.png"};
    QTest::newRow("sprite member with a board out of range does nothing")
        << live << none << "#command: #sendsetspritemember, #data: [#wbno: 9, #name: \"a.png\"]"
        << QStringList{"activeImg.source=none"} << none << QStringList{"ShowName="};
    QTest::newRow("show sprite mirrors onto the main board")
        << live << none << "#command: #sendshowsprite, #data: [#wbno: 1]"
        << QStringList{"readyImg1.visible=true", "activeImg.visible=true"} << none
        << QStringList{"ShowStatus=1:1"};
    QTest::newRow("hide sprite")
        << live << QStringList{"shown12"} << "#command: #hidesprite, #data: [#Option: 1]"
        << QStringList{"readyImg1.visible=false", "readyImg2.visible=true", "activeImg.visible=false"} << none
        << QStringList{"ShowStatus=2:1"};
    QTest::newRow("hide all sprites")
        << live << QStringList{"shown12"} << "#command: #hideallsprites, #data: \"\""
        << QStringList{"readyImg1.visible=false", "readyImg2.visible=false", "activeImg.visible=false"} << none
        << QStringList{"ShowStatus="};
    QTest::newRow("set board") << live << none << "#command: #setwbno, #data: [#Option: 3]" << none
                               << QStringList{"setActiveWb(3)"} << none;
    QTest::newRow("set board that is no number does nothing")
        << live << none << "#command: #setwbno, #data: [#Option: x]" << none << none << none;

    // Status answer.
    QTest::newRow("status answer to me: pictures, board and RTMP stream")
        << live << QStringList{"names"}
        << "#command: #sendsetcurrentstatus, #data: [#to: \"u1\", #data: [#wbspritevisible1: 1, "
           "#wbSprite1: \"a.png\", #wbspritevisible2: 0, #wbSprite2: \"b.png\", #wbno: 2, "
           "#slv: \"rtmp://s2/app\", #lv: \"live2\"]]"
        << QStringList{"readyImg1.visible=true", "readyImg1.source=a.png", "readyImg2.visible=false",
                       "readyImg2.source=none", "readyImg3.source=none"}
        << QStringList{"setActiveWb(2)", "connectStream"}
        << QStringList{"ShowStatus=1:1", "ShowName=1:a.png", "ChgMovieSlv=rtmp://s2/app", "ChgMovieLv=live2"};
    QTest::newRow("status answer with the stream already playing does not reconnect")
        << live << none
        << "#command: #sendsetcurrentstatus, #data: [#to: \"u1\", #data: [#wbno: 1, #slv: \"rtmp://s/app\", "
           "#lv: \"live1\"]]"
        << none << QStringList{"setActiveWb(1)"} << QStringList{"ChgMovieSlv=", "ChgMovieLv="};
    QTest::newRow("status answer over HLS takes the HLS address")
        << live << QStringList{"hls"}
        << "#command: #sendsetcurrentstatus, #data: [#to: \"u1\", #data: [#wbno: 1, #hlsurl: \"http://h/new.m3u8\", "
           "#slv: \"rtmp://s2/app\", #lv: \"live2\"]]"
        << none << QStringList{"setActiveWb(1)", "connectStream"}
        << QStringList{"ChgMovieUrl=http://h/new.m3u8", "ChgMovieSlv="};
    QTest::newRow("status answer to another student changes nothing")
        << live << none
        << "#command: #sendsetcurrentstatus, #data: [#to: \"u2\", #data: [#wbspritevisible1: 1, #wbno: 2]]"
        << QStringList{"readyImg1.visible=false"} << none << QStringList{"ShowStatus="};
    QTest::newRow("status answer in an on-demand lesson changes nothing")
        << od << none
        << "#command: #sendsetcurrentstatus, #data: [#to: \"u1\", #data: [#wbspritevisible1: 1, #wbno: 2]]"
        << QStringList{"readyImg1.visible=false"} << none << QStringList{"ShowStatus="};

    // Stream changes.
    QTest::newRow("HLS change to the playing address does not reconnect")
        << live << QStringList{"hls"} << "#command: #sendchangehlsurl, #data: \"http://h/live.m3u8\"" << none
        << none << QStringList{"ChgMovieUrl="};
    QTest::newRow("HLS change to a new address")
        << live << QStringList{"hls"} << "#command: #sendchangehlsurl, #data: \"http://h/b.m3u8\"" << none
        << QStringList{"connectStream"} << QStringList{"ChgMovieUrl=http://h/b.m3u8"};
    QTest::newRow("HLS change in an RTMP lesson does nothing")
        << live << none << "#command: #sendchangehlsurl, #data: \"http://h/b.m3u8\"" << none << none
        << QStringList{"ChgMovieUrl="};
    QTest::newRow("RTMP change to a new stream")
        << live << none << "#command: #sendchangertmpurl, #data: [#slv: \"rtmp://s/app\", #lv: \"live9\"]" << none
        << QStringList{"connectStream"} << QStringList{"ChgMovieSlv=rtmp://s/app", "ChgMovieLv=live9"};
    QTest::newRow("RTMP change in an on-demand lesson does nothing")
        << od << none << "#command: #sendchangertmpurl, #data: [#slv: \"rtmp://x/app\", #lv: \"live9\"]" << none
        << none << QStringList{"ChgMovieLv="};
    QTest::newRow("QuickTime change does nothing")
        << live << none << "#command: #sendchangeqturl, #data: [#url: \"x\"]" << none << none << none;

    // Chat, permissions and title.
    QTest::newRow("public chat line")
        << live << none << "#command: #showstudentsrespons, #data: [#name:\"u2\", #msg: \"hello, all\"]" << none
        << QStringList{"addChatMsg(u2,hello, all,other,-)"} << none;
    QTest::newRow("private line between two others is hidden")
        << live << none << "#command: #showprivstudentsrespons, #data: [#name:\"u2\", #msg: \"secret\", #to: \"u3\"]"
        << none << QStringList{"addChatMsg(u2,・・・・・・,other,u3)"} << none;
    QTest::newRow("private line to me shows its text")
        << live << none << "#command: #showprivstudentsrespons, #data: [#name:\"koushi\", #msg: \"see me\", #to: \"u1\"]"
        << none << QStringList{"addChatMsg(koushi,see me,other,u1)"} << none;
    QTest::newRow("private line from me shows its text")
        << live << none << "#command: #showprivstudentsrespons, #data: [#name:\"u1\", #msg: \"q\", #to: \"koushi\"]"
        << none << QStringList{"addChatMsg(u1,q,other,koushi)"} << none;
    QTest::newRow("disable chat") << live << none << "#command: #disablechat, #data: \"\""
                                  << QStringList{"sendExec.labelColor=#c0c0c0"} << none << QStringList{"ChatMode=0"};
    QTest::newRow("enable chat")
        << live << QStringList{"chatOff"} << "#command: #enablechat, #data: \"\""
        << QStringList{"sendExec.labelColor=#ffffff", "lblSendArrow.visible=true"} << QStringList{"setChatSendList"}
        << QStringList{"ChatMode=1", "ChatModePrv=1"};
    QTest::newRow("enable private chat")
        << live << QStringList{"chatOff"} << "#command: #enableprivatechat, #data: \"\""
        << QStringList{"sendExec.labelColor=#ffffff", "lblSendArrow.visible=true"} << QStringList{"setChatSendList"}
        << QStringList{"ChatMode=1", "ChatModePrv=1"};
    QTest::newRow("disable private chat")
        << live << QStringList{"chatOff"} << "#command: #disableprivatechat, #data: \"\""
        << QStringList{"sendExec.labelColor=#ffffff", "chatSendTo.visible=false", "lblSendArrow.visible=false"}
        << QStringList{"setChatSendList"} << QStringList{"ChatMode=1", "ChatModePrv=0"};
    QTest::newRow("private chat to the lecturer only")
        << live << QStringList{"chatOff"} << "#command: #privatechattokoushi, #data: \"\""
        << QStringList{"sendExec.labelColor=#ffffff", "chatSendTo.selectedIndex=1", "lblSendArrow.visible=false"}
        << QStringList{"setChatSendList"} << QStringList{"ChatMode=1", "ChatModePrv=2"};
    QTest::newRow("shutter lock") << live << none << "#command: #shutterlock, #data: \"\"" << none
                                  << QStringList{"CtrlChatList(false)"} << QStringList{"IsShowChatList=false"};
    QTest::newRow("shutter unlock") << live << none << "#command: #shutterunlock, #data: \"\"" << none
                                    << QStringList{"CtrlChatList(true)"} << QStringList{"IsShowChatList=true"};
    QTest::newRow("lecture title")
        << live << none << "#command: #setlecturetitle, #data: [#Option: \"第3回 復習\"]"
        << QStringList{"lblLessonTitle.text=第3回 復習"} << none << QStringList{"Title=第3回 復習"};

    // Four-choice questions.
    QTest::newRow("show a choice: tallies reset, area shown")
        << live << none << "#command: #showselectionlist, #data: [#no: 2, #contents: \"B案\"]"
        << QStringList{"itemSelection2.text=B案", "itemSelection2.visible=true", "itemSelection2.opacity=0.8",
                       "itemSelection1.visible=false", "labelSelection1.text=0%", "labelSelection4.text=0%",
                       "graphSelection1.width=0", "graphSelection4.width=0", "areaSelection.visible=true"}
        << none << QStringList{"SelectionShow=true", "SelectionAnswer=false", "channelSelection=true"};
    QTest::newRow("show a choice in video full screen keeps the area hidden")
        << live << QStringList{"screenMode1"} << "#command: #showselectionlist, #data: [#no: 1, #contents: \"A\"]"
        << QStringList{"itemSelection1.visible=true", "areaSelection.visible=false"} << none
        << QStringList{"SelectionShow=true"};
    QTest::newRow("hide a choice while unanswered")
        << live << QStringList{"question3"} << "#command: #hideselectionlist, #data: [#no: 3]"
        << QStringList{"itemSelection3.visible=false"} << none << none;
    QTest::newRow("hide a choice after the answer leaves it")
        << live << QStringList{"question3", "answered"} << "#command: #hideselectionlist, #data: [#no: 3]"
        << QStringList{"itemSelection3.visible=true"} << none << none;
    QTest::newRow("end the question")
        << live << QStringList{"selecting"} << "#command: #hideselection, #data: \"\"" << none
        << QStringList{"clearSelectItems"} << QStringList{"channelSelection=false"};

    // Video and screen mode.
    QTest::newRow("play clip")
        << live << none << "#command: #playondemand, #data: [#serverName: \"rtmp://v/app\", #streamName: \"clip1\"]"
        << none << QStringList{"playOndemand(rtmp://v/app,clip1)"} << none;
    QTest::newRow("stop clip") << live << none << "#command: #stopondemand, #data: \"\"" << none
                               << QStringList{"stopOndemand"} << none;
    QTest::newRow("pause clip") << live << none << "#command: #pauseondemand, #data: [#seek: 12.5]" << none
                                << QStringList{"pauseOndemand(12.5)"} << none;
    QTest::newRow("seek clip") << live << none << "#command: #seekondemand, #data: [#seek: 30]" << none
                               << QStringList{"seekOndemand(30)"} << none;
    QTest::newRow("resume clip") << live << none << "#command: #resumeondemand, #data: [#seek: 31]" << none
                                 << QStringList{"resumeOndemand(31)"} << none;
    QTest::newRow("download mode skips the clip commands")
        << "#DL" << none
        << "#command: #msgstack, #data: [#command: #playondemand, #data: [#serverName: \"s\", #streamName: \"c\"]], "
           "[#command: #seekondemand, #data: [#seek: 3]], [#command: #reversemovie, #data: [#Option: 1]]"
        << none << QStringList{"reverseVideo(1)"} << none;
    QTest::newRow("mirror video") << live << none << "#command: #reversemovie, #data: [#Option: 1]" << none
                                  << QStringList{"reverseVideo(1)"} << none;
    QTest::newRow("video zoom") << live << none << "#command: #videozoom, #data: \"\"" << none
                                << QStringList{"changeScreenMode(1)"} << none;
    QTest::newRow("whiteboard zoom") << live << none << "#command: #whiteboardzoom, #data: \"\"" << none
                                     << QStringList{"changeScreenMode(2)"} << none;
    QTest::newRow("zoom off") << live << QStringList{"screenMode1"} << "#command: #zoomoff, #data: \"\"" << none
                              << QStringList{"changeScreenMode(0)"} << none;

    // Participation.
    QTest::newRow("pen request") << live << none << "#command: #allowstudentdraw, #data: [#studentId: \"u1\"]"
                                 << none << QStringList{"checkAllowStudent(u1,1,0,)"} << none;
    QTest::newRow("pen request in an on-demand lesson is ignored")
        << od << none << "#command: #allowstudentdraw, #data: [#studentId: \"u1\"]" << none << none << none;
    QTest::newRow("camera request with its stream index")
        << live << none << "#command: #allowstudentmovie, #data: [#studentId: \"u1\", #index: 2]" << none
        << QStringList{"checkAllowStudent(u1,2,2,)"} << none;
    QTest::newRow("upload request with the upload address")
        << live << none << "#command: #allowstudentupload, #data: [#studentId: \"u1\", #url: \"http://up/\"]" << none
        << QStringList{"checkAllowStudent(u1,3,0,http://up/)"} << none;
    QTest::newRow("upload approval") << live << none << "#command: #uploadapproval, #data: [#approvalState: \"true\"]"
                                     << none << QStringList{"changeCaptureUploadState(true)"} << none;
    QTest::newRow("another student's camera, mirrored")
        << live << none
        << "#command: #startstudentmovie, #data: [#url: \"rtmp://m/app\",#streamName: \"L100-1\",#studentId: \"u2\","
           "#reverseStudentMovie: \"1\",#streamType:\"0\"]"
        << none << QStringList{"startJoinLecture_Movie(rtmp://m/app,L100-1,u2,0,1)"} << none;
    QTest::newRow("voice without a mirror flag")
        << live << none
        << "#command: #startstudentmovie, #data: [#url: \"rtmp://m/app\",#streamName: \"L100-2\",#studentId: \"u2\","
           "#streamType:\"1\"]"
        << none << QStringList{"startJoinLecture_Movie(rtmp://m/app,L100-2,u2,1,0)"} << none;
    QTest::newRow("own camera start in a live lesson is already shown")
        << live << none
        << "#command: #startstudentmovie, #data: [#url: \"rtmp://m/app\",#streamName: \"L100-1\",#studentId: \"u1\","
           "#streamType:\"0\"]"
        << none << none << none;
    QTest::newRow("own camera start replayed on demand plays")
        << od << none
        << "#command: #startstudentmovie, #data: [#url: \"rtmp://m/app\",#streamName: \"L100-1\",#studentId: \"u1\","
           "#streamType:\"0\"]"
        << none << QStringList{"startJoinLecture_Movie(rtmp://m/app,L100-1,u1,0,0)"} << none;
    QTest::newRow("pen end") << live << none << "#command: #endstudentdraw, #data: [#type: \"1\"]" << none
                             << QStringList{"endJoinLectureView(-,1,-)"} << none;
    QTest::newRow("camera end of a student")
        << live << none << "#command: #endstudentmovie, #data: [#type: \"1\", #studentId: \"u2\"]" << none
        << QStringList{"endJoinLectureView(u2,2,-)"} << none;
    QTest::newRow("camera end without a student")
        << live << none << "#command: #endstudentmovie, #data: [#type: \"1\"]" << none
        << QStringList{"endJoinLectureView(-,2,-)"} << none;
    QTest::newRow("upload end") << live << none << "#command: #endstudentupload, #data: [#type: \"1\"]" << none
                                << QStringList{"endJoinLectureView(-,3,-)"} << none;
    QTest::newRow("upload end on demand is ignored")
        << od << none << "#command: #endstudentupload, #data: [#type: \"1\"]" << none << none << none;
    QTest::newRow("zoom a student's video")
        << live << none << "#command: #zoomstudentmovie, #data: [#studentId: \"u2\"]" << none
        << QStringList{"zoomStudentMovie(u2)"} << none;
    QTest::newRow("zoom out without a student") << live << none << "#command: #zoomoutstudentmovie, #data: \"\""
                                                << none << QStringList{"zoomOutStudentMovie(-)"} << none;

    // Entry notice.
    QTest::newRow("another student enters")
        << live << QStringList{"roster"}
        << "#command: #execcommand, #data: [#flg:#sendSprite, #msg: #getCurrentStatus, #Option: \"u2\"]" << none
        << QStringList{"updateStudentOrderList", "addChatMsg(u2,花子さんが入場しました。,other,-)"} << none;
    QTest::newRow("an unknown student enters without a name")
        << live << QStringList{"roster"}
        << "#command: #execcommand, #data: [#flg:#sendSprite, #msg: #getCurrentStatus, #Option: \"u5\"]" << none
        << QStringList{"updateStudentOrderList", "addChatMsg(u5,さんが入場しました。,other,-)"} << none;
    QTest::newRow("own login id: roster only")
        << live << QStringList{"roster"}
        << "#command: #execcommand, #data: [#flg:#sendSprite, #msg: #getCurrentStatus, #Option: \"L1\"]" << none
        << QStringList{"updateStudentOrderList"} << none;

    // Unhandled commands.
    QTest::newRow("nickname list does nothing and the rest of the text runs")
        << live << none
        << "#command: #msgstack, #data: [#command: #nicknamelist, #data: [#nickname: \"x\"]], "
           "[#command: #setwbno, #data: [#Option: 4]]"
        << none << QStringList{"setActiveWb(4)"} << none;
    QTest::newRow("unknown command") << live << none << "#command: #nosuchcommand, #data: [#Option: 1]" << none
                                     << none << none;
}

void tst_StudentCommandHelper::handlerTable()
{
    QFETCH(QString, playMode);
    QFETCH(QStringList, presets);
    QFETCH(QString, body);
    QFETCH(QStringList, controls);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, model);

    platform::ManualClock clock;
    Lesson l(playMode);
    for (const QString& p : presets)
        applyPreset(l, p);
    l.exec(body);

    for (const QString& c : controls) {
        const qsizetype dot = c.indexOf(u'.');
        const qsizetype eq = c.indexOf(u'=');
        const QString id = c.left(dot);
        const QByteArray name = c.mid(dot + 1, eq - dot - 1).toUtf8();
        QCOMPARE(id + u'.' + QString::fromUtf8(name) + u'=' + l.screen.prop(id, name.constData()), c);
    }
    QCOMPARE(l.screen.calls, calls);
    for (const QString& m : model) {
        const QString key = m.left(m.indexOf(u'='));
        QCOMPARE(key + u'=' + modelValue(l, key), m);
    }
    QCOMPARE(clock.pendingCount(), 0);
}

namespace {

const char* kStroke = "#command: #canvas_displayStroke, #data: [#member: \"(member 12 of castLib 2)\", "
                      "#options: [#ink: 8, #color: rgb( 255, 0, 0)], "
                      "#strokelist: [point(150, 120), point(100, 80), point(40, 30), point(10, 10)]]";

QString participantStroke(const QString& from)
{
    return QStringLiteral("#command: #canvas_displayStroke_student, #data: [#member: \"(member 11 of castLib 2)\", "
                          "#from: \"%1\", #options: [#ink: 8, #color: rgb( 0, 0, 255)], "
                          "#strokelist: [point(120, 100), point(20, 20)]]")
        .arg(from);
}

} // namespace

void tst_StudentCommandHelper::lecturerStrokeIsAnimatedAndSeekDrawsAtOnce()
{
    platform::ManualClock clock;
    Lesson l;
    l.screen.setActiveWb(2);
    l.exec(QString::fromLatin1(kStroke));
    DrawItem* full = l.helper->drawCtrl(QStringLiteral("activeDraw2"));
    QVERIFY(full);
    QVERIFY(l.helper->drawCtrl(QStringLiteral("readyDraw2")));
    QVERIFY(!l.helper->drawCtrl(QStringLiteral("activeDraw1")));
    QCOMPARE(full->pointer(), qobject_cast<DrawPointer*>(l.screen.ctrl(QStringLiteral("finger"))));
    QVERIFY(!l.helper->drawCtrl(QStringLiteral("readyDraw2"))->pointer());
    QCOMPARE(full->margeImage(), l.screen.layer(QStringLiteral("imgDrawArea2")));
    QVERIFY(full->isDraw());
    QVERIFY(!l.helper->checkAllDraw());
    clock.advance(2000);
    QVERIFY(l.helper->checkAllDraw());
    QVERIFY(hasInk(l.screen.layer(QStringLiteral("activeDraw2"))) || hasInk(l.screen.layer(QStringLiteral("imgDrawArea2"))));
    QVERIFY(hasInk(l.screen.layer(QStringLiteral("readyDraw2"))) || hasInk(l.screen.layer(QStringLiteral("imgReadyDrawArea2"))));

    // While an on-demand seek runs, strokes are drawn whole at once, off the UI thread once
    // the replay is back in the event loop.
    l.screen.seeking = true;
    l.screen.setActiveWb(3);
    l.exec(QString::fromLatin1(kStroke));
    QVERIFY(!l.helper->checkAllDraw());
    QTRY_VERIFY(l.helper->checkAllDraw());
    QCOMPARE(clock.pendingCount(), 0);
    QVERIFY(hasInk(l.screen.layer(QStringLiteral("activeDraw3"))));
    QVERIFY(hasInk(l.screen.layer(QStringLiteral("readyDraw3"))));

    // drawAllData finishes a running stroke at once; clearAllDrawCtrl stops one.
    l.screen.seeking = false;
    l.exec(QString::fromLatin1(kStroke));
    QVERIFY(!l.helper->checkAllDraw());
    l.helper->drawAllData();
    clock.advance(50);
    QVERIFY(l.helper->checkAllDraw());
    l.exec(QString::fromLatin1(kStroke));
    l.helper->clearAllDrawCtrl();
    QVERIFY(l.helper->checkAllDraw());
}

void tst_StudentCommandHelper::participantStrokes()
{
    platform::ManualClock clock;
    Lesson l;
    l.screen.setActiveWb(4);
    // The student's own stroke came back through the lecturer: the screen drew it already.
    l.exec(participantStroke(QStringLiteral("u1")));
    QVERIFY(!l.helper->drawCtrl(QStringLiteral("grpDrawArea")));
    l.exec(participantStroke(QStringLiteral("u2")));
    DrawItem* surface = l.helper->drawCtrl(QStringLiteral("grpDrawArea"));
    QVERIFY(surface);
    QCOMPARE(surface->margeImage(), l.screen.layer(QStringLiteral("imgDrawArea")));
    QCOMPARE(l.helper->drawCtrl(QStringLiteral("readyGrp4"))->margeImage(), l.screen.layer(QStringLiteral("readyKeepDraw4")));
    QVERIFY(!l.helper->drawCtrl(QStringLiteral("activeDraw4")));
    clock.advance(2000);
    QVERIFY(hasInk(l.screen.layer(QStringLiteral("grpDrawArea"))) || hasInk(l.screen.layer(QStringLiteral("imgDrawArea"))));

    // On demand the own strokes are part of the replay.
    platform::ManualClock clock2;
    Lesson od(QStringLiteral("#od"));
    od.exec(participantStroke(QStringLiteral("u1")));
    QVERIFY(od.helper->drawCtrl(QStringLiteral("grpDrawArea")));
}

void tst_StudentCommandHelper::eraseDropsWaitingStrokesAndClearsPictures()
{
    platform::ManualClock clock;
    Lesson l;
    QImage filled(200, 150, QImage::Format_ARGB32_Premultiplied);
    filled.fill(Qt::blue);
    l.exec(QString::fromLatin1(kStroke));
    l.exec(QString::fromLatin1(kStroke)); // waits behind the first
    l.exec(participantStroke(QStringLiteral("u2")));
    for (const QString& id : {QStringLiteral("imgDrawArea1"), QStringLiteral("imgDrawArea"),
                              QStringLiteral("imgReadyDrawArea1"), QStringLiteral("readyKeepDraw1"),
                              QStringLiteral("imgDrawArea2")})
        l.screen.layer(id)->setImage(filled);
    l.screen.ctrl(QStringLiteral("readyImg1"))->setProperty("source", namedPicture(QStringLiteral("a.png")));
    l.screen.ctrl(QStringLiteral("finger"))->setProperty("visible", true);

    l.exec(QStringLiteral("#command: #canvas_erase, #data: \"\""));
    QVERIFY(l.helper->checkAllDraw());
    clock.advance(5000);
    for (const QString& id : {QStringLiteral("activeDraw1"), QStringLiteral("readyDraw1"), QStringLiteral("grpDrawArea"),
                              QStringLiteral("readyGrp1"), QStringLiteral("imgDrawArea1"), QStringLiteral("imgDrawArea"),
                              QStringLiteral("imgReadyDrawArea1"), QStringLiteral("readyKeepDraw1")})
        QVERIFY2(!hasInk(l.screen.layer(id)), qPrintable(id));
    // Other boards and the board picture stay.
    QVERIFY(hasInk(l.screen.layer(QStringLiteral("imgDrawArea2"))));
    QCOMPARE(l.screen.prop(QStringLiteral("readyImg1"), "source"), QStringLiteral("a.png"));
    QCOMPARE(l.screen.prop(QStringLiteral("finger"), "visible"), QStringLiteral("false"));

    // Erasing every board reaches board 2 too.
    l.helper->canvas_all_erase();
    QVERIFY(!hasInk(l.screen.layer(QStringLiteral("imgDrawArea2"))));
}

// The replay draws each layer on a worker thread, the board on screen first; the boards
// then equal, pixel for pixel, the same strokes drawn one after the other on one thread.
void tst_StudentCommandHelper::firstSynchronisationDrawnOffTheUiThreadAsOnOne()
{
    platform::ManualClock clock;
    Lesson l;
    l.screen.model.setWbbgColor(QStringLiteral("#white"));
    l.log.initMode = true;
    QRandomGenerator rng(8);
    struct Drawn {
        QVariantList points;
        quint32 color;
        qreal thickness;
    };
    QHash<int, QList<Drawn>> perBoard;
    for (int s = 0; s < 400; ++s) {
        const int board = 1 + rng.bounded(8);
        l.screen.setActiveWb(board);
        QVariantList points;
        int x = rng.bounded(200);
        int y = rng.bounded(150);
        for (int k = 0, n = 2 + rng.bounded(30); k < n; ++k) {
            x = qBound(0, x + rng.bounded(21) - 10, 200);
            y = qBound(0, y + rng.bounded(21) - 10, 150);
            points << QVariant(QPoint(x, y));
        }
        const bool eraser = s % 6 == 5;
        const quint32 color = eraser ? 0xFFFFFFu : 0xFF0000u >> (8 * (s % 3));
        const QString text =
            QStringLiteral("#command: #canvas_displayStroke, #data: [#member: \"(member %1 of castLib 2)\", "
                           "#options: [#ink: 8, #color: %2], #strokelist: [%3]]")
                .arg(eraser ? 2 : 12)
                .arg(CommandParser::writeColor(color), CommandParser::writeStrokelist(points));
        l.receive(QStringLiteral("koushi"), text);
        perBoard[board].append({points, color, eraser ? 32.0 : 4.0});
    }
    l.screen.setActiveWb(5);
    l.log.initMode = false;
    l.log.params.afterInit();
    QTRY_VERIFY(l.helper->checkAllDraw());

    for (int b = 1; b <= 8; ++b) {
        const QString n = QString::number(b);
        for (const auto& [layerName, mergeName] :
             {std::pair{QStringLiteral("activeDraw") + n, QStringLiteral("imgDrawArea") + n},
              std::pair{QStringLiteral("readyDraw") + n, QStringLiteral("imgReadyDrawArea") + n}}) {
            DrawLayer* shown = l.screen.layer(layerName);
            DrawLayer* shownMerge = l.screen.layer(mergeName);
            DrawLayer layer(shown->width(), shown->height(), shown->resolution());
            DrawLayer merge(shownMerge->width(), shownMerge->height(), shownMerge->resolution());
            DrawItem item(&layer, QStringLiteral("#white"));
            item.setMargeImage(&merge);
            for (const Drawn& d : perBoard.value(b))
                item.drawStart(d.points, d.color, d.thickness, 8, 0);
            QVERIFY2(shown->image() == layer.image(), qPrintable(layerName));
            QVERIFY2(shownMerge->image() == merge.image(), qPrintable(mergeName));
            QVERIFY2(hasInk(shown), qPrintable(layerName));
        }
    }
}

// A seek's replay hands its strokes over when it is back in the event loop; an erase in
// the middle of it still erases exactly the strokes before it.
void tst_StudentCommandHelper::seekReplayDrawnOffTheUiThreadAsOnOne()
{
    platform::ManualClock clock;
    Lesson l;
    l.screen.model.setWbbgColor(QStringLiteral("#white"));
    l.screen.setActiveWb(2);
    l.screen.seeking = true;
    QRandomGenerator rng(2);
    QList<QVariantList> after;
    for (int s = 0; s < 90; ++s) {
        if (s == 60)
            l.exec(QStringLiteral("#command: #canvas_erase, #data: \"\""));
        QVariantList points;
        for (int k = 0, n = 2 + rng.bounded(20); k < n; ++k)
            points << QVariant(QPoint(rng.bounded(200), rng.bounded(150)));
        l.exec(QStringLiteral("#command: #canvas_displayStroke, #data: [#member: \"(member 12 of castLib 2)\", "
                              "#options: [#ink: 8, #color: rgb( 255, 0, 0)], #strokelist: [%1]]")
                   .arg(CommandParser::writeStrokelist(points)));
        if (s >= 60)
            after.append(points);
    }
    QVERIFY(!l.helper->checkAllDraw());
    QTRY_VERIFY(l.helper->checkAllDraw());
    QCOMPARE(clock.pendingCount(), 0);

    for (const QString& name : {QStringLiteral("activeDraw2"), QStringLiteral("readyDraw2")}) {
        DrawLayer* shown = l.screen.layer(name);
        DrawLayer layer(shown->width(), shown->height(), shown->resolution());
        DrawItem item(&layer, QStringLiteral("#white"));
        for (const QVariantList& points : std::as_const(after))
            item.drawStart(points, 0xFF0000, 4, 8, 0);
        QVERIFY2(shown->image() == layer.image(), qPrintable(name));
    }
}

void tst_StudentCommandHelper::firstSynchronisationRecordsAndReplaysOnce()
{
    platform::ManualClock clock;
    Lesson l;
    l.log.initMode = true;

    l.receive(QStringLiteral("koushi"), QString::fromLatin1(kStroke));
    QCOMPARE(l.helper->waitingTextCount(), 0); // no writing delay in a first synchronisation
    l.log.params.board(8);                     // the channel's starting board
    l.receive(QStringLiteral("koushi"), QString::fromLatin1(kStroke));
    l.receive(QStringLiteral("koushi"), participantStroke(QStringLiteral("u1")));
    l.receive(QStringLiteral("koushi"), QStringLiteral("#command: #endstudentdraw, #data: [#type: \"1\"]"));
    l.receive(QStringLiteral("koushi"), QStringLiteral("#command: #allowstudentdraw, #data: [#studentId: \"u1\"]"));
    l.receive(QStringLiteral("koushi"),
              QStringLiteral("#command: #showstudentsrespons, #data: [#name:\"koushi\", #msg: \"［授業終了］\"]"));

    // Nothing is drawn yet; the strokes wait in the record of the board active at arrival.
    QVERIFY(!l.helper->drawCtrl(QStringLiteral("activeDraw1")));
    QVERIFY(!l.helper->drawCtrl(QStringLiteral("activeDraw8")));
    const auto record = l.helper->drawInitInfo();
    QCOMPARE(record.keys(), (QList<int>{1, 8}));
    QCOMPARE(record.value(1).size(), 1);
    QStringList words;
    for (const QVariant& e : record.value(8))
        words << e.toMap().value(QStringLiteral("word")).toString();
    QCOMPARE(words, (QStringList{"canvas_displaystroke", "canvas_displaystroke_student", "endstudentdraw"}));
    // The controller sees the first synchronisation on each call, so it can park the
    // request and leave the lecturer's lesson markers alone.
    QCOMPARE(l.screen.calls, (QStringList{"setActiveWb(8)", "endJoinLectureView(-,1,-) init",
                                          "checkAllowStudent(u1,1,0,) init",
                                          "addChatMsg(koushi,［授業終了］,other,-)"}));
    QCOMPARE(clock.pendingCount(), 0);

    l.screen.calls.clear();
    l.log.params.afterInit();
    QCOMPARE(l.screen.calls, (QStringList{"showWait", "endJoinLectureView(-,1,8) init", "hideWait"}));
    // Drawn whole on the boards' lecturer layers off the UI thread, the participant's stroke included;
    // the boards show the strokes once drawn.
    QTRY_VERIFY(l.helper->checkAllDraw());
    for (const QString& id : {QStringLiteral("activeDraw1"), QStringLiteral("readyDraw1"), QStringLiteral("activeDraw8"),
                              QStringLiteral("readyDraw8")})
        QVERIFY2(hasInk(l.screen.layer(id)), qPrintable(id));
    QVERIFY(!l.helper->drawCtrl(QStringLiteral("grpDrawArea")));
    QVERIFY(l.helper->drawInitInfo().isEmpty());

    // The next connection's first synchronisation does not draw the old strokes again.
    l.helper->clearDrawElement(QStringLiteral("activeDraw8"));
    QVERIFY(!hasInk(l.screen.layer(QStringLiteral("activeDraw8"))));
    l.screen.calls.clear();
    l.log.params.afterInit();
    QCOMPARE(l.screen.calls, QStringList());
    QVERIFY(!hasInk(l.screen.layer(QStringLiteral("activeDraw8"))));

    // Once synchronised, a lecturer text waits its writing delay.
    l.log.initMode = false;
    l.receive(QStringLiteral("koushi"), QString::fromLatin1(kStroke));
    QCOMPARE(l.helper->waitingTextCount(), 1);
}

void tst_StudentCommandHelper::eraseInFirstSynchronisationLeavesEmptyBoard()
{
    platform::ManualClock clock;
    Lesson l;
    l.log.initMode = true;
    l.exec(QStringLiteral("#command: #setwbno, #data: [#Option: 3]"));
    l.exec(QString::fromLatin1(kStroke));
    l.exec(QString::fromLatin1(kStroke));
    l.exec(QStringLiteral("#command: #canvas_erase, #data: \"\""));
    QCOMPARE(l.helper->drawInitInfo().value(3).size(), 0);
    QVERIFY(l.helper->drawInitInfo().contains(3));
    l.screen.calls.clear();
    l.log.params.afterInit();
    QCOMPARE(l.screen.calls, (QStringList{"showWait", "hideWait"}));
    QVERIFY(!l.helper->drawCtrl(QStringLiteral("activeDraw3")));

    // Nothing recorded at all: no veil.
    l.log.params.afterInit();
    QCOMPARE(l.screen.calls, (QStringList{"showWait", "hideWait"}));
}

void tst_StudentCommandHelper::firstSynchronisationSkipsReacquisition()
{
    platform::ManualClock clock;
    Lesson l;
    l.log.initMode = true;
    const auto rec = [](const QString& body) {
        return QVariantMap{{QStringLiteral("#datalist"), CommandParser::createMsgList(Lesson::envelope("k", body)).first()}};
    };
    QVERIFY(!l.helper->execCommand(rec(QStringLiteral("#command: #reacquisition, #data: \"\""))));
    QVERIFY(!l.helper->execCommand(rec(QStringLiteral("#command: #uploadresponse, #data: [#url: \"u\"]"))));
    QVERIFY(l.helper->execCommand(rec(QStringLiteral("#command: #setwbno, #data: [#Option: 2]"))));
    QCOMPARE(l.screen.calls, QStringList{"setActiveWb(2)"});
}

void tst_StudentCommandHelper::noReplayWithoutAfterInitCallback()
{
    platform::ManualClock clock;
    Lesson l(QStringLiteral("#live"), false);
    QVERIFY(!l.log.params.afterInit);
    l.log.initMode = true;
    l.exec(QString::fromLatin1(kStroke));
    l.exec(QStringLiteral("#command: #endstudentdraw, #data: [#type: \"1\"]"));
    // Nothing is kept for a replay that never comes, and nothing is drawn.
    QVERIFY(l.helper->drawInitInfo().isEmpty());
    QVERIFY(!l.helper->drawCtrl(QStringLiteral("activeDraw1")));
    QCOMPARE(l.screen.calls, QStringList{"endJoinLectureView(-,1,-) init"});
}

void tst_StudentCommandHelper::canvasSlotRunsOnlyChatAndStatus_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("board change") << "u2" << "#command: #setwbno, #data: [#Option: 3]" << QStringList();
    QTest::newRow("pen request") << "u2" << "#command: #allowstudentdraw, #data: [#studentId: \"u1\"]"
                                 << QStringList();
    QTest::newRow("status answer")
        << "u2" << "#command: #sendsetcurrentstatus, #data: [#to: \"u1\", #data: [#wbno: 2]]" << QStringList();
    QTest::newRow("chat off") << "u2" << "#command: #disablechat, #data: \"\"" << QStringList();
    QTest::newRow("lecturer's sender name does not make a lecturer")
        << "koushi" << "#command: #videozoom, #data: \"\"" << QStringList();
    QTest::newRow("public chat") << "u2" << "#command: #showstudentsrespons, #data: [#name:\"u2\", #msg: \"hi\"]"
                                 << QStringList{"addChatMsg(u2,hi,other,-)"};
    QTest::newRow("private chat")
        << "u2" << "#command: #showprivstudentsrespons, #data: [#name:\"u2\", #msg: \"x\", #to: \"u1\"]"
        << QStringList{"addChatMsg(u2,x,other,u1)"};
    QTest::newRow("status request")
        << "u2" << "#command: #execcommand, #data: [#flg:#sendSprite, #msg: #getCurrentStatus, #Option: \"u2\"]"
        << QStringList{"updateStudentOrderList", "addChatMsg(u2,さんが入場しました。,other,-)"};
    // Shown as an ordinary line: the screen gives it none of the lecturer's effects.
    QTest::newRow("chat in the lecturer's name is a line")
        << "u2" << "#command: #showstudentsrespons, #data: [#name:\"koushi\", #msg: \"［授業終了］\"]"
        << QStringList{"addChatMsg(koushi,［授業終了］,other,-)"};
    QTest::newRow("a batch keeps only its chat")
        << "u2"
        << "#command: #msgstack, #data: [#command: #showstudentsrespons, #data: [#name:\"u2\", #msg: \"a\"], "
           "#loginId: \"L2\"], [#command: #setwbno, #data: [#Option: 5]]"
        << QStringList{"addChatMsg(u2,a,other,-)"};
}

void tst_StudentCommandHelper::canvasSlotRunsOnlyChatAndStatus()
{
    QFETCH(QString, sender);
    QFETCH(QString, body);
    QFETCH(QStringList, calls);

    platform::ManualClock clock;
    Lesson l;
    l.receive(sender, body, 3000, SlotKind::Canvas);
    // Students' texts are never held back by the writing delay.
    QCOMPARE(l.helper->waitingTextCount(), 0);
    QCOMPARE(l.screen.calls, calls);
    QCOMPARE(modelValue(l, QStringLiteral("ChatMode")), QStringLiteral("1"));
}

void tst_StudentCommandHelper::ownTextsAreDropped_data()
{
    QTest::addColumn<QString>("ownId");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("dropped");

    QTest::newRow("own id") << "u1" << "u1" << true;
    QTest::newRow("longer id") << "u1" << "u10" << false;
    QTest::newRow("free-space id") << "Hana(stu01)" << "Hana(stu01)" << true;
    QTest::newRow("free-space nickname alone") << "Hana(stu01)" << "Hana" << true;
    QTest::newRow("another nickname") << "Hana(stu01)" << "Hanako" << false;
    QTest::newRow("another place") << "Hana(stu01)" << "Hana(stu02)" << false;
    QTest::newRow("only the first group goes") << "A(x)(y)" << "A(y)" << true;
    QTest::newRow("a group needs letters or digits") << "A()" << "A" << false;
}

void tst_StudentCommandHelper::ownTextsAreDropped()
{
    QFETCH(QString, ownId);
    QFETCH(QString, sender);
    QFETCH(bool, dropped);

    platform::ManualClock clock;
    Lesson l;
    User own;
    own.setId(ownId);
    SystemParams::setUserInfo(own);
    l.receive(sender, QStringLiteral("#command: #showstudentsrespons, #data: [#name:\"x\", #msg: \"m\"]"), 3000,
              SlotKind::Canvas);
    QCOMPARE(l.screen.calls.isEmpty(), dropped);
}

void tst_StudentCommandHelper::lecturerTextWaitsWritingDelay()
{
    platform::ManualClock clock;
    Lesson l;
    const QString title = QStringLiteral("#command: #setlecturetitle, #data: [#Option: \"T\"]");
    l.receive(QStringLiteral("koushi"), title, 3000);
    clock.advance(2999);
    QCOMPARE(modelValue(l, QStringLiteral("Title")), QString());
    clock.advance(1);
    QCOMPARE(modelValue(l, QStringLiteral("Title")), QStringLiteral("T"));

    // A lecturer slot whose sender is not the lecturer runs at once; so does a text without
    // a sender.
    l.receive(QStringLiteral("u7"), QStringLiteral("#command: #setwbno, #data: [#Option: 2]"), 3000);
    l.helper->parseAndExecMessage(QStringLiteral("[#content: [#command: #setwbno, #data: [#Option: 3]]]"), 3000,
                                  SlotKind::Koushi);
    QCOMPARE(l.screen.calls, (QStringList{"setActiveWb(2)", "setActiveWb(3)"}));
    QCOMPARE(l.helper->waitingTextCount(), 0);
}

namespace {

QString lecturerChat(const QString& msg)
{
    return QStringLiteral("#command: #showstudentsrespons, #data: [#name:\"koushi\", #msg: \"%1\"]").arg(msg);
}

} // namespace

void tst_StudentCommandHelper::fasterDelayNeverOvertakesOlderText()
{
    platform::ManualClock clock;
    Lesson l;
    LessonViewInfo& m = l.screen.model;
    l.receive(QStringLiteral("koushi"), lecturerChat(QStringLiteral("A")), m.WritingSpeed());
    for (int i = 0; i < 5; ++i)
        m.writingSpeedFaster();
    QCOMPARE(m.WritingSpeed(), 1500);
    clock.advance(100);
    l.receive(QStringLiteral("koushi"), lecturerChat(QStringLiteral("B")), m.WritingSpeed());
    clock.advance(2899);
    QCOMPARE(l.screen.calls, QStringList());
    clock.advance(1);
    QCOMPARE(l.screen.calls, (QStringList{"addChatMsg(koushi,A,other,-)", "addChatMsg(koushi,B,other,-)"}));

    // A text with a longer delay than the one before keeps its own delay.
    l.screen.calls.clear();
    l.receive(QStringLiteral("koushi"), lecturerChat(QStringLiteral("C")), 300);
    l.receive(QStringLiteral("koushi"), lecturerChat(QStringLiteral("D")), 3000);
    clock.advance(300);
    QCOMPARE(l.screen.calls, QStringList{"addChatMsg(koushi,C,other,-)"});
    clock.advance(2699);
    QCOMPARE(l.screen.calls.size(), 1);
    clock.advance(1);
    QCOMPARE(l.screen.calls.size(), 2);
}

void tst_StudentCommandHelper::writingDelaySteps()
{
    platform::ManualClock clock;
    Lesson l;
    LessonViewInfo& m = l.screen.model;
    // At the configured value "drawSlower" changes nothing.
    m.writingSpeedSlower();
    l.receive(QStringLiteral("koushi"), lecturerChat(QStringLiteral("A")), m.WritingSpeed());
    clock.advance(2999);
    QVERIFY(l.screen.calls.isEmpty());
    clock.advance(1);
    QCOMPARE(l.screen.calls.size(), 1);

    // Down to 1 ms, never 0; "drawSlower" from 1 ms gives 300 ms.
    for (int i = 0; i < 12; ++i)
        m.writingSpeedFaster();
    l.receive(QStringLiteral("koushi"), lecturerChat(QStringLiteral("B")), m.WritingSpeed());
    QCOMPARE(l.screen.calls.size(), 1);
    clock.advance(1);
    QCOMPARE(l.screen.calls.size(), 2);
    m.writingSpeedSlower();
    l.receive(QStringLiteral("koushi"), lecturerChat(QStringLiteral("C")), m.WritingSpeed());
    clock.advance(299);
    QCOMPARE(l.screen.calls.size(), 2);
    clock.advance(1);
    QCOMPARE(l.screen.calls.last(), QStringLiteral("addChatMsg(koushi,C,other,-)"));
}

void tst_StudentCommandHelper::waitingTextsSurviveCloseButNotRemoval()
{
    platform::ManualClock clock;
    Lesson l;
    l.receive(QStringLiteral("koushi"), lecturerChat(QStringLiteral("A")), 3000);
    l.helper->close();
    clock.advance(3000);
    QCOMPARE(l.screen.calls, QStringList{"addChatMsg(koushi,A,other,-)"});

    l.receive(QStringLiteral("koushi"), lecturerChat(QStringLiteral("B")), 3000);
    l.helper.reset();
    clock.advance(5000);
    QCOMPARE(l.screen.calls.size(), 1);
    QCOMPARE(clock.pendingCount(), 0);
}

void tst_StudentCommandHelper::malformedRecordsAreHarmless_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("stroke without points") << "#command: #canvas_displayStroke, #data: [#member: \"x\"]" << QStringList();
    QTest::newRow("stroke with a plain data value") << "#command: #canvas_displayStroke, #data: \"x\"" << QStringList();
    QTest::newRow("stroke of one point") << "#command: #canvas_displayStroke, #data: [#strokelist: [point(5, 5)]]"
                                         << QStringList();
    QTest::newRow("stroke far outside the board")
        << "#command: #canvas_displayStroke, #data: [#strokelist: [point(99999999, 99999999), point(-5, 7)]]"
        << QStringList();
    QTest::newRow("status answer without an inner record")
        << "#command: #sendsetcurrentstatus, #data: [#to: \"u1\", #data: \"x\"]" << QStringList();
    QTest::newRow("choice out of range") << "#command: #showselectionlist, #data: [#no: 5, #contents: \"E\"]"
                                         << QStringList();
    QTest::newRow("choice zero hides nothing") << "#command: #hideselectionlist, #data: [#no: 0]" << QStringList();
    QTest::newRow("hide sprite of board 0") << "#command: #hidesprite, #data: [#Option: 0]" << QStringList();
    QTest::newRow("execcommand without a message") << "#command: #execcommand, #data: \"\"" << QStringList();
    QTest::newRow("no command at all") << "#data: [#Option: 1]" << QStringList();
    QTest::newRow("seek that is no number") << "#command: #seekondemand, #data: [#seek: abc]"
                                            << QStringList{"seekOndemand(0)"};
}

void tst_StudentCommandHelper::malformedRecordsAreHarmless()
{
    QFETCH(QString, body);
    QFETCH(QStringList, calls);

    platform::ManualClock clock;
    Lesson l;
    l.exec(body);
    clock.advance(5000);
    QCOMPARE(l.screen.calls, calls);
    QCOMPARE(modelValue(l, QStringLiteral("ShowStatus")), QString());
    QVERIFY(l.helper->checkAllDraw());
}

QTEST_MAIN(tst_StudentCommandHelper)
#include "tst_StudentCommandHelper.moc"
