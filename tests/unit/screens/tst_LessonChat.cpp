// Chat texts reaching the lesson screen, without a window: which become lines and how they
// read, the lesson markers and diagnostics they carry, the four-choice tally they feed, the
// response bars they raise and lower on the manual clock, and the chat list's rows.

#include "screens/chat/ChatListModel.h"
#include "screens/chat/LessonChat.h"

#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "platform/time/ManualClock.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/SystemParams.h"
#include "shell/core/User.h"
#include "shell/net/ComuServerHelper.h"
#include "shell/text/LocalizeHelper.h"

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QtTest>

namespace {

struct Rig
{
    platform::ManualClock clock;
    LessonViewInfo info{"L100", "#live", "Android"};
    ComuServerHelper comu;
    QVariantMap names{{"s1", QVariantMap{{"name", "はなこ"}, {"realName", "山田"}}}};
    QStringList order;
    LectureLogic logic{&info, &comu, &names, &order};
    ChatListModel list;
    QStringList events;
    bool initMode = false;
    bool seeking = false;
    bool freeSpace = false;
    QQuickItem all, yes, no;
    LessonChat chat{&info, &logic, &list, hooks()};

    LessonChat::Hooks hooks()
    {
        LessonChat::Hooks h;
        h.initMode = [this] { return initMode; };
        h.seeking = [this] { return seeking; };
        h.freeSpace = [this] { return freeSpace; };
        h.eraseBoards = [this] { events << "eraseBoards"; };
        h.checkSession = [this] { events << "checkSession"; };
        h.finishLesson = [this] { events << "finishLesson"; };
        h.responseGraph = [this](const QString& msg) {
            events << "graph";
            logic.setResponseGraph(msg, &all, &yes, &no);
        };
        h.scrollToTop = [this] { events << "scroll"; };
        h.updateStudentOrderList = [this] { events << "roster"; };
        h.sendCommand = [this](const QString& command, const QVariantMap& record) {
            QStringList fields;
            for (auto it = record.begin(); it != record.end(); ++it)
                fields << it.key() + "=" + it.value().toString();
            events << command + " " + fields.join(',');
        };
        h.clearSelectItemsOnly = [this](bool transparent) { events << (transparent ? "items transparent" : "items cleared"); };
        return h;
    }
};

QString expand(const QString& shown, LectureLogic& logic)
{
    if (shown == "<status>")
        return logic.makeStatusMessage();
    if (shown == "<setup>")
        return logic.makeSystemMessage();
    return shown;
}

} // namespace

class tst_LessonChat : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The catalogue is worked out at its first read: a bundle set now reaches it, so the
        // labels below show whether they come from the catalogue.
        LocalizeHelper::setBundle({{QStringLiteral("チャットを非表示にする"), QStringLiteral("Hide chat")},
                                   {QStringLiteral("チャットを表示する"), QStringLiteral("Show chat")}});
    }

    void init()
    {
        SystemParams::reset();
        User me;
        me.setId("me");
        me.setLoginId("student01");
        SystemParams::setUserInfo(me);
        CommonHelper::reset();
        CommonHelper::setUrlStartInfo(nullptr);
    }

    void addChatMsgRules_data();
    void addChatMsgRules();
    void linesShowTheirCharactersLiterally();
    void newestLineFirst();
    void freeSpaceRebuildsTheRosterAtEveryLine();
    void selectionTally_data();
    void selectionTally();
    void responseBarsFallAfterTwoSeconds();
    void sending_data();
    void sending();
    void chatTargets_data();
    void chatTargets();
    void shutter();
};

void tst_LessonChat::addChatMsgRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("initMode");
    QTest::addColumn<bool>("seeking");
    QTest::addColumn<QString>("shown"); // the line's chatItem, empty for no line
    QTest::addColumn<QStringList>("events");

    const QStringList line{"graph", "scroll"};
    QTest::newRow("alive from a student") << "s1" << "-alive-" << false << "" << false << false << "" << QStringList{};
    QTest::newRow("alive from the lecturer") << "koushi" << "-alive-" << false << "" << false << false << ""
                                             << QStringList{};
    QTest::newRow("lecturer's start marker") << "koushi" << "[授業開始]" << false << "" << false << false << ""
                                             << QStringList{"eraseBoards", "checkSession"};
    QTest::newRow("start marker in the first sync") << "koushi" << "[授業開始]" << false << "" << true << false
                                                    << "" << QStringList{};
    QTest::newRow("start marker from a student") << "s1" << "[授業開始]" << false << "" << false << false
                                                 << "s1: はなこ> [授業開始]" << line;
    QTest::newRow("lecturer's end marker") << "koushi" << "［授業終了］" << false << "" << false << false << ""
                                           << QStringList{"finishLesson"};
    QTest::newRow("end marker in the first sync shows") << "koushi" << "［授業終了］" << false << "" << true
                                                        << false << "koushi: > ［授業終了］" << line;
    QTest::newRow("end marker from a student") << "s2" << "［授業終了］" << false << "" << false << false
                                               << "s2: > ［授業終了］" << line;
    QTest::newRow("own status request") << "me" << "showgStatus" << true << "" << false << false << "<status>"
                                        << QStringList{"scroll"};
    QTest::newRow("free bytes from the lecturer") << "koushi" << "showFreeBytes" << false << "" << false << false
                                                  << "<bytes>" << QStringList{"scroll"};
    QTest::newRow("setup text") << "s1" << "showgMPLQsetup" << false << "" << false << false << "<setup>"
                                << QStringList{"scroll"};
    QTest::newRow("idle notice") << "s1" << "zzz" << false << "" << false << false << "" << QStringList{};
    QTest::newRow("own private line") << "me" << "hi" << true << "koushi" << false << false << "me: (koushi) > hi"
                                      << line;
    QTest::newRow("private line to a listed recipient") << "s1" << "ok" << false << "me" << false << false
                                                        << "s1: はなこ(me) > ok" << line;
    QTest::newRow("masked private line of others") << "s2" << "・・・・・・" << false << "" << false << false
                                                   << "s2: > ・・・・・・" << line;
    QTest::newRow("during a seek no bars, no scroll") << "s1" << "hello" << false << "" << false << true
                                                      << "s1: はなこ> hello" << QStringList{};
    QTest::newRow("diagnostic during a seek") << "me" << "showgStatus" << true << "" << false << true << "<status>"
                                              << QStringList{};
}

void tst_LessonChat::addChatMsgRules()
{
    QFETCH(QString, name);
    QFETCH(QString, msg);
    QFETCH(bool, own);
    QFETCH(QString, to);
    QFETCH(bool, initMode);
    QFETCH(bool, seeking);
    QFETCH(QString, shown);
    QFETCH(QStringList, events);

    Rig rig;
    rig.initMode = initMode;
    rig.seeking = seeking;
    rig.chat.addChatMsg(name, msg, own, to);

    QCOMPARE(rig.events, events);
    if (shown.isEmpty()) {
        QCOMPARE(rig.list.count(), 0);
        return;
    }
    QCOMPARE(rig.list.count(), 1);
    const QVariantMap line = rig.list.line(0);
    QCOMPARE(line.value("name").toString(), name);
    QCOMPARE(line.value("msg").toString(), msg);
    if (shown == "<bytes>") {
        // The free memory moves between two reads; the line is the free-memory text.
        const QString item = line.value("chatItem").toString();
        QVERIFY2(item.startsWith("----:localSystem > ") && item.endsWith("KB"), qPrintable(item));
    } else {
        QCOMPARE(line.value("chatItem").toString(), expand(shown, rig.logic));
    }
    QVERIFY(!line.value("chatItem").toString().isEmpty());
    // The bars rise for ordinary lines outside a seek only.
    QCOMPARE(rig.all.height(), events.contains("graph") ? 10.0 : 0.0);
}

void tst_LessonChat::linesShowTheirCharactersLiterally()
{
    Rig rig;
    QAbstractItemModelTester tester(&rig.list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString markup = "<b>bold</b> &amp; &lt;i&gt; <img src=x>";
    rig.chat.addChatMsg("s1", markup);
    rig.chat.addChatMsg("<i>x</i>", "a&nbsp;b");

    const QModelIndex older = rig.list.index(1);
    const QString expected = "s1: はなこ> " + markup;
    QCOMPARE(rig.list.data(older, ChatListModel::ChatItemRole).toString(), expected);
    QCOMPARE(rig.list.data(older, Qt::DisplayRole).toString(), expected);
    QCOMPARE(rig.list.data(older, ChatListModel::MsgRole).toString(), markup);
    QCOMPARE(rig.list.data(rig.list.index(0), ChatListModel::ChatItemRole).toString(), QString("<i>x</i>: > a&nbsp;b"));
    QCOMPARE(rig.list.data(rig.list.index(0), ChatListModel::NameRole).toString(), QString("<i>x</i>"));
    QCOMPARE(rig.list.roleNames().value(ChatListModel::ChatItemRole), QByteArray("chatItem"));
}

void tst_LessonChat::newestLineFirst()
{
    ChatListModel list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 5; ++i)
        list.addLine("s1", QString::number(i), "s1: > " + QString::number(i));
    QCOMPARE(list.rowCount(), 5);
    QCOMPARE(inserted.size(), 5);
    for (const auto& args : inserted) {
        QCOMPARE(args.at(1).toInt(), 0); // every line goes in as the single top row
        QCOMPARE(args.at(2).toInt(), 0);
    }
    QStringList rows;
    for (int r = 0; r < list.rowCount(); ++r)
        rows << list.data(list.index(r), ChatListModel::MsgRole).toString();
    QCOMPARE(rows, (QStringList{"4", "3", "2", "1", "0"}));
    QVERIFY(list.line(5).isEmpty());
    QVERIFY(list.line(-1).isEmpty());
    QVERIFY(!list.data(list.index(0), Qt::UserRole + 99).isValid());

    list.clear();
    QCOMPARE(list.rowCount(), 0);
    list.addLine("s2", "again", "s2: > again");
    QCOMPARE(list.chatItem(0), QString("s2: > again"));
}

void tst_LessonChat::freeSpaceRebuildsTheRosterAtEveryLine()
{
    Rig rig;
    rig.freeSpace = true;
    rig.chat.addChatMsg("s1", "hello");
    rig.chat.addChatMsg("me", "showgStatus", true);
    rig.chat.addChatMsg("s1", "zzz");
    QCOMPARE(rig.events, (QStringList{"graph", "scroll", "roster", "scroll", "roster"}));
}

void tst_LessonChat::selectionTally_data()
{
    QTest::addColumn<bool>("questionShown");
    QTest::addColumn<QStringList>("answers"); // "sender:text"
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<int>>("bars");

    const QStringList none{"0%", "0%", "0%", "0%"};
    QTest::newRow("later answer of a sender replaces the first")
        << true << QStringList{"A:1.", "A:2.", "B:2."} << QStringList{"0%", "100%", "0%", "0%"}
        << QList<int>{0, 20, 0, 0};
    QTest::newRow("three senders, percentages truncated")
        << true << QStringList{"A:1.", "B:1.", "C:2."} << QStringList{"66%", "33%", "0%", "0%"}
        << QList<int>{20, 10, 0, 0};
    QTest::newRow("anything may follow the full stop")
        << true << QStringList{"A:3.はい", "B:4. いいえ"} << QStringList{"0%", "0%", "50%", "50%"}
        << QList<int>{0, 0, 10, 10};
    QTest::newRow("not answers")
        << true << QStringList{"A:1", "B: 1.", "C:1。", "D:5.", "E:0.", "F:.1", "G:・・・・・・", "H:１."} << none
        << QList<int>{0, 0, 0, 0};
    QTest::newRow("lecturer and own line count") << true << QStringList{"koushi:1.", "me:4."}
                                                 << QStringList{"50%", "0%", "0%", "50%"} << QList<int>{10, 0, 0, 10};
    QTest::newRow("no question shown") << false << QStringList{"A:1.", "B:2."} << none << QList<int>{0, 0, 0, 0};

    QStringList hundred;
    for (int i = 0; i < 100; ++i)
        hundred << QString("s%1:%2.").arg(i).arg(i < 29 ? 1 : 2);
    QTest::newRow("29 of 100 reads 29") << true << hundred << QStringList{"29%", "71%", "0%", "0%"}
                                        << QList<int>{290, 710, 0, 0};
}

void tst_LessonChat::selectionTally()
{
    QFETCH(bool, questionShown);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, bars);

    Rig rig;
    rig.info.setSelectionShow(questionShown);
    QSignalSpy changed(&rig.chat, &LessonChat::selectionTallyChanged);
    int counted = 0;
    for (const QString& a : answers) {
        const qsizetype colon = a.indexOf(u':');
        const QString text = a.mid(colon + 1);
        if (questionShown && !LessonChat::choiceOf(text).isEmpty())
            ++counted;
        rig.chat.addChatMsg(a.left(colon), text, a.startsWith("me:"));
    }
    QCOMPARE(rig.chat.selectionLabels(), labels);
    QCOMPARE(rig.chat.selectionBarWidths(), bars);
    QCOMPARE(changed.size(), counted);
    // Every answer is also an ordinary line.
    QCOMPARE(rig.list.count(), answers.size());
}

void tst_LessonChat::responseBarsFallAfterTwoSeconds()
{
    Rig rig;
    rig.chat.addChatMsg("s1", "うん");
    rig.clock.advance(1000);
    rig.chat.addChatMsg("me", "え?", true);
    rig.chat.addChatMsg("s2", "other");
    rig.chat.addChatMsg("s2", "showgStatus"); // diagnostics raise nothing
    QCOMPARE((QList<double>{rig.all.height(), rig.yes.height(), rig.no.height()}), (QList<double>{30, 10, 10}));

    rig.clock.advance(999);
    QCOMPARE((QList<double>{rig.all.height(), rig.yes.height(), rig.no.height()}), (QList<double>{30, 10, 10}));
    rig.clock.advance(1);
    QCOMPARE((QList<double>{rig.all.height(), rig.yes.height(), rig.no.height()}), (QList<double>{20, 0, 10}));
    rig.clock.advance(999);
    QCOMPARE((QList<double>{rig.all.height(), rig.yes.height(), rig.no.height()}), (QList<double>{20, 0, 10}));
    rig.clock.advance(1);
    QCOMPARE((QList<double>{rig.all.height(), rig.yes.height(), rig.no.height()}), (QList<double>{0, 0, 0}));
}

void tst_LessonChat::sending_data()
{
    QTest::addColumn<int>("chatMode");
    QTest::addColumn<bool>("questionShown");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("answered");

    const int notAllowed = int(LessonChat::SendResult::NotAllowed), nothing = int(LessonChat::SendResult::Nothing),
              sent = int(LessonChat::SendResult::Sent);
    const QString all = "#showstudentsrespons loginId=student01,msg=", priv = "#showprivstudentsrespons loginId=student01,msg=";
    QTest::newRow("to everyone") << 1 << false << "hello" << "- 全員に送信 -" << sent
                                 << QStringList{all + "hello,name=me"} << false;
    QTest::newRow("private to the lecturer") << 1 << false << "hi" << "koushi" << sent
                                             << QStringList{priv + "hi,name=me,to=koushi"} << false;
    QTest::newRow("private to a student") << 1 << true << "1." << "s1" << sent
                                          << QStringList{priv + "1.,name=me,to=s1"} << false;
    QTest::newRow("answer to everyone") << 1 << true << "2.はい" << "- 全員に送信 -" << sent
                                        << QStringList{"items transparent", all + "2.はい,name=me"} << true;
    QTest::newRow("not an answer") << 1 << true << "2" << "- 全員に送信 -" << sent
                                   << QStringList{all + "2,name=me"} << false;
    QTest::newRow("answer without a question") << 1 << false << "1." << "- 全員に送信 -" << sent
                                               << QStringList{all + "1.,name=me"} << false;
    QTest::newRow("chat not allowed") << 0 << true << "1." << "- 全員に送信 -" << notAllowed << QStringList{}
                                      << false;
    QTest::newRow("empty input") << 1 << false << "" << "koushi" << nothing << QStringList{} << false;
    QTest::newRow("no target selected") << 1 << false << "hello" << "" << nothing << QStringList{} << false;
}

void tst_LessonChat::sending()
{
    QFETCH(int, chatMode);
    QFETCH(bool, questionShown);
    QFETCH(QString, input);
    QFETCH(QString, target);
    QFETCH(int, result);
    QFETCH(QStringList, events);
    QFETCH(bool, answered);

    Rig rig;
    rig.info.setChatMode(chatMode);
    rig.info.setSelectionShow(questionShown);
    QCOMPARE(int(rig.chat.sendExec(input, target)), result);
    QCOMPARE(rig.events, events);
    QCOMPARE(rig.info.SelectionAnswer(), answered);
    // Sending echoes nothing by itself: the command helper does.
    QCOMPARE(rig.list.count(), 0);
}

void tst_LessonChat::chatTargets_data()
{
    QTest::addColumn<int>("chatModePrv");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("opens");
    QTest::newRow("private with everyone") << 1 << QStringList{"- 全員に送信 -", "koushi", "s1", "s2"} << 0 << true;
    QTest::newRow("private to the lecturer only") << 2 << QStringList{"- 全員に送信 -", "koushi"} << 1 << false;
    QTest::newRow("no private chat") << 0 << QStringList{"- 全員に送信 -", "koushi", "s1", "s2"} << 0 << false;
}

void tst_LessonChat::chatTargets()
{
    QFETCH(int, chatModePrv);
    QFETCH(QStringList, ids);
    QFETCH(int, selected);
    QFETCH(bool, opens);
    QList<User> students(2);
    students[0].setId("s1");
    students[1].setId("s2");
    const LessonChat::ChatTargets targets = LessonChat::chatSendList(chatModePrv, students);
    QCOMPARE(targets.ids, ids);
    QCOMPARE(targets.selected, selected);
    QCOMPARE(LessonChat::targetListOpens(chatModePrv), opens);
}

void tst_LessonChat::shutter()
{
    // The chat lines show while the shutter is hidden.
    QCOMPARE(LessonChat::nextShutterShown(false, std::nullopt), true);
    QCOMPARE(LessonChat::nextShutterShown(true, std::nullopt), false);
    QCOMPARE(LessonChat::nextShutterShown(false, false), true); // the lecturer's lock
    QCOMPARE(LessonChat::nextShutterShown(true, false), true);
    QCOMPARE(LessonChat::nextShutterShown(true, true), false); // the unlock
    QCOMPARE(LessonChat::nextShutterShown(false, true), false);
    QCOMPARE(LessonChat::chatListLabel(false), QString("Hide chat"));
    QCOMPARE(LessonChat::chatListLabel(true), QString("Show chat"));
}

QTEST_MAIN(tst_LessonChat)
#include "tst_LessonChat.moc"
