// The live sample lesson on the real lesson screen, against the sample service's command
// channel, with mouse and key events and the manual clock: chat lines typed and sent (to
// all and privately), the lecturer's lines and four-choice question with the student's
// answer and the tallies, the response buttons and bars, the screen modes, the gear menu,
// the board strip and its snapshots, and leaving.

#include "ui/screens/LiveLessonFixture.h"

#include "screens/chat/ChatListModel.h"
#include "screens/chat/GrpResponse.h"
#include "screens/join/LessonParticipation.h"
#include "screens/lesson/BoardLayers.h"
#include "screens/lesson/LessonViewController.h"
#include "screens/strip/ReadyStrip.h"

#include "engine/CommandHelper.h"
#include "engine/ICommandChannel.h"
#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "engine/StudentCommandHelper.h"
#include "platform/device/CameraRoll.h"
#include "platform/device/Device.h"
#include "platform/media/VideoSurface.h"
#include "platform/store/LocalStore.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/login/LoginInfo.h"
#include "shell/views/MenuCalloutView.h"
#include "support/DevServer.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

QString chatFrom(const QString& name, const QString& msg)
{
    return QStringLiteral("#command: #showstudentsrespons, #data: [#name: \"%1\", #msg: \"%2\"]").arg(name, msg);
}

QRectF geometry(const QQuickItem* i)
{
    return i ? QRectF(i->position(), i->size()) : QRectF();
}

// Key presses with their text, one a character (Japanese ones too).
void typeText(QWindow* window, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace

class tst_LessonInteraction : public QObject, private LiveLessonFixture
{
    Q_OBJECT

private:
    // Every slot value on the server that holds text.
    QStringList slotValues(const QString& holding) const
    {
        QStringList out;
        const QJsonObject values = channelSlots();
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it.value().toString().contains(holding))
                out << it.value().toString();
        return out;
    }
    QString chatItem(LessonViewController* c, int row) const { return c->chatList()->chatItem(row); }
    static QString chat(const QString& name, const QString& msg) { return chatFrom(name, msg); }
    static QRectF rect(const QQuickItem* i) { return geometry(i); }
    // Where an item shows on the screen, in the screen's own 1280 x 700 units.
    QRectF onScreen(const QQuickItem* i) const
    {
        return i->mapRectToItem(ViewHelper::NowView(), QRectF(0, 0, i->width(), i->height()));
    }

private slots:
    void initTestCase() { startService(); }
    void init()
    {
        setUpLesson();
        platform::CameraRoll::setFolder(m_dir.filePath("Pictures"));
    }
    void cleanup()
    {
        tearDownLesson();
        platform::CameraRoll::setFolder({});
    }

    // A typed line shows at once and reaches the channel as the chat command after the
    // 150 ms batch; Enter and the send button alike.
    void typedLineIsShownAndSent_data()
    {
        QTest::addColumn<bool>("enter");
        QTest::newRow("Enter") << true;
        QTest::newRow("send button") << false;
    }
    void typedLineIsShownAndSent()
    {
        QFETCH(bool, enter);
        LessonViewController* c = open();
        QVERIFY(c && !c->initView());
        QQuickItem* input = itemOf(c, "chatInput");
        click(input);
        typeText(m_fx.window->window(), "Hello <b>1.</b>");
        if (enter)
            QTest::keyClick(m_fx.window->window(), Qt::Key_Return);
        else
            click(itemOf(c, "sendExec"));
        QCOMPARE(input->property("text").toString(), QString());
        QCOMPARE(chatItem(c, 0), QString("s001: はなこ> Hello <b>1.</b>"));
        deliver(149);
        QVERIFY(slotValues("Hello").isEmpty());
        deliver(1);
        QTRY_COMPARE(slotValues("Hello").size(), 1);
        QCOMPARE(slotValues("Hello").value(0),
                 QString("[#errorCode: 0, #recipients: [\"@Canvas_s001\"], #senderID: \"s001\", #subject: \"Response "
                         "data\", #content: [#command: #showstudentsrespons, #data: [#name:\"s001\", #msg: \"Hello "
                         "<b>1.</b>\"], #loginId: \"student01\"]]"));
    }

    // A private line goes to the target chosen in the list; once the lecturer limits
    // private chat to the lecturer, the list no longer opens and the lecturer is chosen.
    void privateTargets()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        QCOMPARE(itemOf(c, "lblSendTo")->property("text").toString(), QString("- 全員に送信 -"));
        QCOMPARE(c->chatTargets(), (QStringList{"- 全員に送信 -", "koushi", "s001", "s002", "s004"}));
        click(itemOf(c, "grpSendTo"));
        QQuickItem* list = itemOf(c, "chatSendTo");
        QVERIFY(list->isVisible());
        click(row(list, 1));
        QCOMPARE(itemOf(c, "lblSendTo")->property("text").toString(), QString("koushi"));
        QVERIFY(!list->isVisible());
        click(itemOf(c, "chatInput"));
        typeText(m_fx.window->window(), "質問です");
        QTest::keyClick(m_fx.window->window(), Qt::Key_Return);
        QCOMPARE(chatItem(c, 0), QString("s001: はなこ(koushi) > 質問です"));
        deliver(150);
        QTRY_COMPARE(slotValues("質問です").size(), 1);
        QVERIFY2(slotValues("質問です").value(0).contains("#command: #showprivstudentsrespons"), qPrintable(slotValues("質問です").value(0)));
        QVERIFY2(slotValues("質問です").value(0).contains("koushi"), qPrintable(slotValues("質問です").value(0)));

        lecturerSays({"#command: #privatechattokoushi, #data: \"\""});
        deliver(2000);
        QTRY_COMPARE(c->lessonInfo()->ChatModePrv(), 2);
        QCOMPARE(c->chatTargets(), (QStringList{"- 全員に送信 -", "koushi"}));
        QCOMPARE(itemOf(c, "lblSendTo")->property("text").toString(), QString("koushi"));
        click(itemOf(c, "grpSendTo"));
        QVERIFY(!list->isVisible());
    }

    // The chat pane as the student meets it: the list's label from the start, the target
    // label whole, the target list closed by a tap in the input, the not-available notices
    // in sight, wrapped lines as high as their text, a student's line in the lecturer's name.
    void chatPane()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        QQuickItem* label = itemOf(c, "lblChatList");
        QCOMPARE(label->property("text").toString(), QString("チャットを非表示にする"));

        // "- 全員に送信 -" whole: not cut, its last "-" drawn inside the label.
        QQuickItem* to = itemOf(c, "lblSendTo");
        QCOMPARE(to->property("text").toString(), QString("- 全員に送信 -"));
        QVERIFY(!to->property("truncated").toBool());
        QVERIFY2(to->property("contentWidth").toDouble() <= to->width(),
                 qPrintable(QString("%1 > %2").arg(to->property("contentWidth").toDouble()).arg(to->width())));
        {
            const QImage shot = m_fx.window->grab();
            const QRectF r = to->mapRectToScene(QRectF(0, 0, to->width(), to->height()));
            const double end = r.left() + to->property("contentWidth").toDouble();
            int ink = 0;
            for (int x = int(end) - 8; x <= int(end); ++x)
                for (int y = int(r.top()); y < int(r.bottom()); ++y)
                    ink += qGray(shot.pixel(x, y)) > 170 ? 1 : 0;
            QVERIFY2(ink >= 3, qPrintable(QString::number(ink)));
        }

        // The target list opens on the label and closes when the input is tapped.
        QQuickItem* list = itemOf(c, "chatSendTo");
        click(itemOf(c, "grpSendTo"));
        QVERIFY(list->isVisible());
        click(itemOf(c, "chatInput"));
        QVERIFY(!list->isVisible());

        // An older line, then a long one that wraps: the long row is as high as its text and
        // the older line stays in sight under it.
        const auto fromStudent = [&](const QString& name, const QString& msg) {
            QVERIFY(m_server->writeSlots(kLesson, {{"@Canvas_s002",
                "[#errorCode: 0, #recipients: [\"@Canvas_s002\"], #senderID: \"s002\", #subject: \"Response data\", "
                "#content: [#command: #showstudentsrespons, #data: [#name:\"" + name + "\", #msg: \"" + msg
                    + "\"], #loginId: \"student02\"]]"}}) >= 0);
        };
        fromStudent("s002", "前の行です");
        QTRY_COMPARE(c->chatList()->count(), 1);
        fromStudent("s002", QString("長い行が折り返されます。").repeated(8));
        QTRY_COMPARE(c->chatList()->count(), 2);
        QQuickItem* chat = itemOf(c, "areaShowChat");
        QTRY_VERIFY(row(chat, 1));
        deliver();
        QQuickItem* longRow = row(chat, 0);
        QQuickItem* olderRow = row(chat, 1);
        auto* longLabel = qobject_cast<QQuickItem*>(platform::Controls::find(longRow, "rowLabel"));
        const double text = longLabel->property("contentHeight").toDouble();
        QVERIFY2(text > 60, qPrintable(QString::number(text)));
        QVERIFY2(std::abs(longRow->height() - (text + 12)) <= 1,
                 qPrintable(QString("row %1, text %2").arg(longRow->height()).arg(text)));
        const QRectF sight = chat->mapRectToScene(QRectF(0, 0, chat->width(), chat->height()));
        auto* olderLabel = qobject_cast<QQuickItem*>(platform::Controls::find(olderRow, "rowLabel"));
        const QRectF older = olderLabel->mapRectToScene(QRectF(0, 0, olderLabel->property("contentWidth").toDouble(),
                                                               olderLabel->property("contentHeight").toDouble()));
        QVERIFY2(sight.contains(older), qPrintable(QString("%1 in %2").arg(older.bottom()).arg(sight.bottom())));
        {
            const QImage shot = m_fx.window->grab();
            int ink = 0;
            for (int y = int(older.top()); y < int(older.bottom()); ++y)
                for (int x = int(older.left()); x < int(older.right()); ++x)
                    ink += qGray(shot.pixel(x, y)) < 110 ? 1 : 0;
            QVERIFY2(ink > 20, qPrintable(QString::number(ink)));
        }

        // A student's slot in the lecturer's name: an ordinary line; the lesson goes on.
        fromStudent("koushi", "［授業終了］");
        QTRY_COMPARE(c->chatList()->count(), 3);
        QCOMPARE(chatItem(c, 0), QString("koushi: > ［授業終了］"));
        deliver(3000);
        QCOMPARE(m_fx.window->navigator().topKind(), LessonViewController::KIND);

        // Chat not allowed: the notice by the send button, in sight over the chat area.
        lecturerSays({"#command: #disablechat, #data: \"\"", "#command: #shutterlock, #data: \"\""});
        deliver(2000);
        QTRY_COMPARE(c->lessonInfo()->ChatMode(), 0);
        QTRY_VERIFY(!c->lessonInfo()->IsShowChatList());
        QQuickItem* notice = itemOf(c, "msgNoUsePop");
        QQuickItem* column = itemOf(c, "leftGroup");
        const double offset = itemOf(c, "areaChat")->y() - notice->height() / 2;
        const auto seen = [&](QQuickItem* by, const char* what) {
            QVERIFY2(notice->isVisible(), what);
            QCOMPARE(notice->parentItem(), column);
            QCOMPARE(notice->y(), by->y() + offset);
            const QRectF r = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
            QVERIFY2(column->mapRectToScene(QRectF(0, 0, column->width(), column->height())).contains(r), what);
            const QImage shot = m_fx.window->grab();
            const QRgb fill = shot.pixel((r.topLeft() + QPointF(8, r.height() / 2)).toPoint());
            QVERIFY2(qGray(fill) < 70, qPrintable(QString("%1: %2").arg(what).arg(qGray(fill))));
            int white = 0;
            for (int x = int(r.left()); x < int(r.right()); ++x)
                white += qGray(shot.pixel(x, int(r.center().y()))) > 200 ? 1 : 0;
            QVERIFY2(white > 5, what);
            deliver(1000);
            QVERIFY(!notice->isVisible());
        };
        click(itemOf(c, "chatInput"));
        typeText(m_fx.window->window(), "x");
        click(itemOf(c, "sendExec"));
        seen(itemOf(c, "sendExec"), "send");
        click(label);
        seen(label, "chat list");
    }

    // The percentages of the four-choice question are readable on the white and on the
    // black board that the lesson's setup gives: at least 4.5:1 between their text and what
    // is behind it. The lecturer puts the question on board 4, which has no picture, so the
    // board colour itself lies around them.
    void selectionPercentagesReadable_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("white") << "#white" << qRgb(0xff, 0xff, 0xff);
        QTest::newRow("black") << "#black" << qRgb(0x00, 0x33, 0x00);
    }
    void selectionPercentagesReadable()
    {
        QFETCH(QString, board);
        QFETCH(QRgb, colour);
        serveFileReplacing("live01.kvf", "#WBBgColor: #white", "#WBBgColor: " + board);
        LessonViewController* c = open();
        QVERIFY(c);
        lecturerSays({"#command: #execcommand, #data: [#msg: #setwbno, #Option: 4]",
                      "#command: #showselectionlist, #data: [#no: 1, #contents: \"1. 増加\"]",
                      "#command: #showselectionlist, #data: [#no: 2, #contents: \"2. 減少\"]"});
        deliver(2000);
        QTRY_VERIFY(itemOf(c, "itemSelection2")->isVisible());
        QTRY_COMPARE(c->lessonInfo()->ActiveWbNo(), 4);
        deliver();
        const QImage shot = m_fx.window->grab();
        // Left of each percentage, between the item and the label, the board shows its colour.
        for (int n = 1; n <= 4; ++n) {
            QQuickItem* label = itemOf(c, QStringLiteral("labelSelection%1").arg(n));
            const QPointF beside = label->mapToScene(QPointF(-4, label->height() / 2));
            QCOMPARE(QColor(shot.pixel(beside.toPoint())).name(), QColor(colour).name());
        }
        const auto luminance = [](QRgb px) {
            const auto lin = [](int v) {
                const double c = v / 255.0;
                return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * lin(qRed(px)) + 0.7152 * lin(qGreen(px)) + 0.0722 * lin(qBlue(px));
        };
        for (int n = 1; n <= 4; ++n) {
            QQuickItem* label = itemOf(c, QStringLiteral("labelSelection%1").arg(n));
            const QRectF r = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
            double dark = 1;
            double light = 0;
            for (int y = int(r.top()); y < int(r.bottom()); ++y)
                for (int x = int(r.left()); x < int(r.right()); ++x) {
                    const double l = luminance(shot.pixel(x, y));
                    dark = std::min(dark, l);
                    light = std::max(light, l);
                }
            const double ratio = (light + 0.05) / (dark + 0.05);
            QVERIFY2(ratio >= 4.5, qPrintable(QString("labelSelection%1 on %2: %3").arg(n).arg(board).arg(ratio)));
        }
    }

    // The lecturer's line and question; another student's answer and the student's own tap
    // make the tally; every shown line raises the bars for 2 s.
    void questionTallyAndBars()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        lecturerSays({chat("koushi", "グラフの傾きに注目してください"),
                      "#command: #showselectionlist, #data: [#no: 1, #contents: \"1. 増加\"]",
                      "#command: #showselectionlist, #data: [#no: 2, #contents: \"2. 減少\"]",
                      "#command: #showselectionlist, #data: [#no: 3, #contents: \"3. 一定\"]",
                      "#command: #showselectionlist, #data: [#no: 4, #contents: \"4. わからない\"]"});
        deliver(1999);
        QVERIFY2(c->chatList()->count() == 0, qPrintable(chatItem(c, 0))); // the writing delay
        deliver(1);
        QTRY_COMPARE(c->chatList()->count(), 1);
        QTRY_VERIFY(itemOf(c, "itemSelection4")->isVisible());
        QCOMPARE(chatItem(c, 0), QString("koushi: > グラフの傾きに注目してください"));
        QVERIFY(itemOf(c, "areaSelection")->isVisible());
        QCOMPARE(itemOf(c, "itemSelection2")->property("text").toString(), QString("2. 減少"));
        QCOMPARE(itemOf(c, "itemSelection2")->opacity(), 0.8);
        QQuickItem* all = itemOf(c, "graphResponseAll");
        QCOMPARE(all->height(), 10.0);

        // Another student answers 1, then the student taps 2.
        QVERIFY(m_server->writeSlots(kLesson, {{"@Canvas_s002",
            "[#errorCode: 0, #recipients: [\"@Canvas_s002\"], #senderID: \"s002\", #subject: \"Response data\", "
            "#content: [#command: #showstudentsrespons, #data: [#name:\"s002\", #msg: \"1. 増加\"], #loginId: \"student02\"]]"}}) >= 0);
        QTRY_COMPARE(itemOf(c, "labelSelection1")->property("text").toString(), QString("100%"));
        QCOMPARE(itemOf(c, "graphSelection1")->width(), 10.0);
        click(itemOf(c, "itemSelection2"));
        const QStringList labels{"50%", "50%", "0%", "0%"};
        const QList<double> bars{10, 10, 0, 0};
        for (int n = 1; n <= 4; ++n) {
            QCOMPARE(itemOf(c, QStringLiteral("labelSelection%1").arg(n))->property("text").toString(), labels[n - 1]);
            QCOMPARE(itemOf(c, QStringLiteral("graphSelection%1").arg(n))->width(), bars[n - 1]);
            QCOMPARE(itemOf(c, QStringLiteral("itemSelection%1").arg(n))->opacity(), 0.0);
        }
        QVERIFY(c->lessonInfo()->SelectionAnswer());
        QCOMPARE(chatItem(c, 0), QString("s001: はなこ> 2. 減少"));
        QCOMPARE(all->height(), 30.0);
        // A transparent item sends nothing.
        click(itemOf(c, "itemSelection3"));
        QCOMPARE(c->chatList()->count(), 3);
        deliver(150);
        QTRY_COMPARE(slotValues("2. 減少").filter("s001").size(), 1);
        QVERIFY(slotValues("3. 一定").filter("s001").isEmpty());
        // The bars fall back 2 s after each raise.
        deliver(2000);
        QCOMPARE(all->height(), 0.0);

        lecturerSays({"#command: #hideselection, #data: \"\""});
        deliver(2000);
        QTRY_VERIFY(!itemOf(c, "areaSelection")->isVisible());
        QVERIFY(!itemOf(c, "itemSelection1")->isVisible());
    }

    // Each tap sends the current word with the face of its level; the last configured word
    // is sent again, the default ladder's stop word takes no taps; 3 s after the last
    // accepted tap both ladders and the face start again.
    void responseLadder_data()
    {
        QTest::addColumn<bool>("defaults");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QList<int>>("faces");
        QTest::addColumn<QString>("stopLabel");
        QStringList ten;
        QList<int> tenFaces;
        for (int i = 0; i < 10; ++i) {
            ten << "なるほど";
            tenFaces << 7;
        }
        QTest::newRow("configured words") << false << QStringList{"はい", "わかった", "わかった"} << QList<int>{5, 6, 6}
                                          << "わかった";
        QTest::newRow("default words, to the stop")
            << true << QStringList{"うん", "うんうん"} + ten + QStringList{"感動的!!"}
            << QList<int>{5, 6} + tenFaces + QList<int>{8, 8} << "[送信不可]";
    }
    void responseLadder()
    {
        QFETCH(bool, defaults);
        QFETCH(QStringList, sent);
        QFETCH(QList<int>, faces);
        QFETCH(QString, stopLabel);
        if (defaults)
            serveSetupWithout("#responseWordList");
        LessonViewController* c = open();
        QVERIFY(c);
        QQuickItem* yes = itemOf(c, "btnResYes");
        QQuickItem* no = itemOf(c, "btnResNo");
        QQuickItem* face = itemOf(c, "imgRes");
        const auto faceIs = [face](int n) {
            return face->property("source").toString().endsWith(QStringLiteral("assets/feeling%1.png").arg(n));
        };
        const QString firstYes = defaults ? "うん" : "はい";
        const QString firstNo = defaults ? "え?" : "いいえ";
        QCOMPARE(yes->property("text").toString(), firstYes);
        QCOMPARE(no->property("text").toString(), firstNo);
        QVERIFY(faceIs(9));
        for (int i = 0; i < faces.size(); ++i) {
            click(yes);
            QVERIFY2(faceIs(faces[i]), qPrintable(face->property("source").toString()));
        }
        QCOMPARE(yes->property("text").toString(), stopLabel);
        QStringList lines;
        for (int row = c->chatList()->count() - 1; row >= 0; --row)
            lines << c->chatList()->line(row).value("msg").toString();
        QCOMPARE(lines, sent);
        click(no);
        QVERIFY(faceIs(1));
        QCOMPARE(itemOf(c, "graphResponseYes")->height(), 10.0 * sent.size());
        QCOMPARE(itemOf(c, "graphResponseNo")->height(), 10.0);
        QCOMPARE(itemOf(c, "graphResponseAll")->height(), 10.0 * (sent.size() + 1));
        deliver(150);
        QTRY_VERIFY(!slotValues(sent.last()).filter("s001").isEmpty());
        QVERIFY(slotValues("[送信不可]").isEmpty());
        deliver(2999 - 150);
        QCOMPARE(yes->property("text").toString(), stopLabel);
        QCOMPARE(itemOf(c, "graphResponseAll")->height(), 0.0);
        deliver(1);
        QCOMPARE(yes->property("text").toString(), firstYes);
        QCOMPARE(no->property("text").toString(), firstNo);
        QVERIFY(faceIs(9));
    }

    // Other people's text is shown as its characters: markup and entities are not applied.
    void markupShownLiterally()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        lecturerSays({chat("koushi", "&amp;"), chat("koushi", "&")});
        deliver(2000);
        QTRY_COMPARE(c->chatList()->count(), 2);
        QQuickItem* list = itemOf(c, "areaShowChat");
        QTRY_VERIFY(row(list, 1));
        auto label = [&](int index) {
            return qobject_cast<QQuickItem*>(platform::Controls::find(row(list, index), "rowLabel"));
        };
        QCOMPARE(label(1)->property("text").toString(), QString("koushi: > &amp;"));
        // The entity takes the room of its five characters, four more than the one it names.
        const double plain = label(0)->property("contentWidth").toDouble();
        const double entity = label(1)->property("contentWidth").toDouble();
        QVERIFY2(entity - plain > 3 * plain / QString("koushi: > &").size(),
                 qPrintable(QString("%1 %2").arg(plain).arg(entity)));
    }

    // The screen modes from the student's double taps and zoom button and from the
    // lecturer's commands, in both layout states, with the geometry of each mode.
    void screenModes_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("16:9") << "state16_9";
        QTest::newRow("4:3") << "state4_3";
    }
    void screenModes()
    {
        QFETCH(QString, state);
        LessonViewController* c = open();
        QVERIFY(c);
        if (c->currentState() != state)
            c->changeState();
        const LessonLayout::StageLayout l = c->stageLayout();
        const QRectF stage(0, 0, 1280, 700);
        QQuickItem* video = itemOf(c, "videoClickCtrl");
        QQuickItem* board = itemOf(c, "areaActive");
        QQuickItem* seek = itemOf(c, "videoSeek");

        // A tap shows the control bar under the video; the double tap's mode change hides it.
        tap(video);
        QVERIFY2(seek->isVisible(), qPrintable(QString("%1 %2").arg(c->screenMode()).arg(m_fx.window->window()->mouseGrabberItem() ? m_fx.window->window()->mouseGrabberItem()->objectName() : "")));
        QCOMPARE(seek->mapToScene(QPointF(0, seek->height())).y(), video->mapToScene(QPointF(0, video->height())).y());
        doubleTap(video);
        deliver(10);
        QCOMPARE(c->screenMode(), 1);
        QVERIFY(!seek->isVisible());
        QCOMPARE(onScreen(video), stage);
        QCOMPARE(itemOf(c, "rightGroup")->width(), 0.0);
        QVERIFY(!itemOf(c, "grpHeader")->isVisible());
        QVERIFY(!itemOf(c, "areaChat")->isVisible());
        QCOMPARE(c->liveVideo()->size(), l.rectFull.size());
        doubleTap(video);
        deliver(10);
        QCOMPARE(c->screenMode(), 0);
        QCOMPARE(rect(video), QRectF(0, 0, l.movieWidth, l.movieHeight));
        QVERIFY(itemOf(c, "grpHeader")->isVisible());
        QCOMPARE(c->liveVideo()->size(), QSizeF(l.movieWidth, l.movieHeight));

        click(itemOf(c, "grpDrawZoom"));
        deliver(10);
        QCOMPARE(c->screenMode(), 2);
        QCOMPARE(onScreen(board), stage);
        QCOMPARE(onScreen(itemOf(c, "activeDraw1")), l.rectFull);
        QCOMPARE(itemOf(c, "leftGroup")->width(), 0.0);
        // In mode 2 a tap on the board shows the bar, one on the video does nothing.
        tap(board);
        QVERIFY(seek->isVisible());
        tap(board);
        QVERIFY(!seek->isVisible());

        // The lecturer switches straight to the video and back to normal.
        lecturerSays({"#command: #videozoom, #data: \"\""});
        deliver(2000);
        deliver(10);
        QTRY_COMPARE(c->screenMode(), 1);
        QCOMPARE(onScreen(video), stage);
        lecturerSays({"#command: #zoomoff, #data: \"\""});
        deliver(2000);
        deliver(10);
        QTRY_COMPARE(c->screenMode(), 0);
        QCOMPARE(onScreen(board), QRectF(l.movieWidth, 50, l.boardWidth, l.boardHeight));
        QCOMPARE(rect(itemOf(c, "activeDraw1")), QRectF(0, 0, BoardLayers::BOARD_WIDTH * l.baseScale, BoardLayers::BOARD_HEIGHT * l.baseScale));
        QCOMPARE(rect(video), QRectF(0, 0, l.movieWidth, l.movieHeight));
        QCOMPARE(itemOf(c, "leftGroup")->width(), double(l.movieWidth));
    }

    // The lecturer's pointer stays on its board point when the boards go full screen, come
    // back, and change with the layout state: where it is and what the window shows there.
    void pointerKeepsItsBoardPoint()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        lecturerSays({QStringLiteral("#command: #canvas_displayStroke, #data: [#member: \"#fat\", #from: \"koushi\", "
                                     "#options: [#ink: 8, #color: rgb( 0, 0, 255)], #strokelist: [point(%1, %2), "
                                     "point(%3, %4)]]")
                          .arg(BoardLayers::BOARD_WIDTH * 0.2).arg(BoardLayers::BOARD_HEIGHT * 0.2)
                          .arg(BoardLayers::BOARD_WIDTH * 0.4).arg(BoardLayers::BOARD_HEIGHT * 0.4)});
        deliver(2000);
        QTRY_VERIFY(c->scHelper()->waitingTextCount() == 0);
        for (int i = 0; i < 20 && !c->scHelper()->checkAllDraw(); ++i)
            deliver(100);
        QVERIFY(c->scHelper()->checkAllDraw());
        QObject* finger = c->control("finger");
        QVERIFY(finger->property("visible").toBool());
        QQuickItem* board = itemOf(c, "activeDraw1");
        QQuickItem* area = itemOf(c, "areaActive");
        // The tip of the pointer image, in the window and in board units.
        const auto tip = [&] {
            return area->mapToScene(QPointF(finger->property("x").toDouble() + Const::IMGFINGER_OFFSETX,
                                            finger->property("y").toDouble()));
        };
        const auto onBoard = [&](QPointF scene) {
            const QPointF p = board->mapFromScene(scene);
            return QPointF(p.x() * BoardLayers::BOARD_WIDTH / board->width(), p.y() * BoardLayers::BOARD_HEIGHT / board->height());
        };
        const QPointF kept = onBoard(tip());
        QVERIFY2(QRectF(0, 0, BoardLayers::BOARD_WIDTH, BoardLayers::BOARD_HEIGHT).contains(kept),
                 qPrintable(QString("(%1, %2)").arg(kept.x()).arg(kept.y())));
        const auto check = [&](const char* when) {
            const QPointF at = onBoard(tip());
            QVERIFY2((at - kept).manhattanLength() < 3,
                     qPrintable(QString("%1: the pointer at board point (%2, %3), not (%4, %5)").arg(when).arg(at.x())
                                    .arg(at.y()).arg(kept.x()).arg(kept.y())));
            // The red arrow lies under the tip of the board point as the window shows it.
            const QPointF point = board->mapToScene(QPointF(kept.x() * board->width() / BoardLayers::BOARD_WIDTH,
                                                            kept.y() * board->height() / BoardLayers::BOARD_HEIGHT));
            const QImage shot = m_fx.window->grab();
            int red = 0;
            for (int dy = 1; dy < 14; ++dy)
                for (int dx = -4; dx < 10; ++dx) {
                    const QRgb px = shot.pixel((point + QPointF(dx, dy)).toPoint());
                    red += qRed(px) > 180 && qGreen(px) < 110 && qBlue(px) < 110 ? 1 : 0;
                }
            QVERIFY2(red >= 10, qPrintable(QString("%1: %2 red pixels at the board point").arg(when).arg(red)));
        };
        check("normal");
        click(itemOf(c, "grpDrawZoom"));
        deliver(10);
        QCOMPARE(c->screenMode(), 2);
        check("boards full screen");
        doubleTap(area);
        deliver(10);
        QCOMPARE(c->screenMode(), 0);
        check("back to normal");
        c->changeState();
        QCOMPARE(c->currentState(), QString("state4_3"));
        check("state4_3");
        click(itemOf(c, "grpDrawZoom"));
        deliver(10);
        QCOMPARE(c->screenMode(), 2);
        check("state4_3, boards full screen");
    }

    // The gear menu of the live lesson, its writing-delay steps, the layout change and the
    // return to the lesson list, which leaves once whatever is tapped after it.
    void gearMenu()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        click(itemOf(c, "imgConfig"));
        QVERIFY(c->gearMenu() && c->gearMenu()->isOpen());
        QStringList labels;
        for (const QVariant& e : c->gearMenu()->entries())
            labels << e.toMap().value("label").toString();
        QCOMPARE(labels, (QStringList{"ページを更新する", "板書のタイミングを速める", "板書のタイミングを遅らせる",
                                      "チャットを非表示にする", "ログアウト", "このアプリについて",
                                      "画面表示を切り替える", "授業選択画面に戻る"}));
        // All eight entries in sight at once, "ログアウト" and the last one whole.
        QQuickItem* menu = c->gearMenu()->view();
        QCOMPARE(menu->size(), QSizeF(320, 42 + 8 * 60));
        const QRectF sight = menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()));
        QVERIFY(QRectF(0, 0, 1280, 700).contains(sight));
        const QImage shot = m_fx.window->grab();
        for (int i = 0; i < 8; ++i) {
            auto* entry = qobject_cast<QQuickItem*>(platform::Controls::find(menu, "menuItem" + QString::number(i)));
            QVERIFY2(entry, qPrintable(QString::number(i)));
            const QRectF r = entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height()));
            QVERIFY2(sight.contains(r), qPrintable(entry->property("text").toString()));
            // The label's ink is drawn inside the entry.
            int ink = 0;
            for (int y = int(r.top()) + 5; y < int(r.bottom()) - 5; ++y)
                for (int x = int(r.left()) + 5; x < int(r.right()) - 5; x += 2)
                    ink += qGray(shot.pixel(x, y)) < 110 ? 1 : 0;
            QVERIFY2(ink > 20, qPrintable(QString("%1: %2").arg(entry->property("text").toString()).arg(ink)));
        }
        click(itemOf(c, "imgConfig"));
        QVERIFY(!c->gearMenu());

        QCOMPARE(c->lessonInfo()->WritingSpeed(), 2000);
        const QList<std::pair<QString, int>> steps{{"drawFaster", 1700}, {"drawSlower", 2000}, {"drawSlower", 2000}};
        for (const auto& [entry, speed] : steps) {
            choose(c, entry);
            QVERIFY(!c->gearMenu());
            QCOMPARE(c->lessonInfo()->WritingSpeed(), speed);
        }
        choose(c, "changeState");
        QCOMPARE(c->currentState(), QString("state4_3"));
        QCOMPARE(c->logic()->loadLocalSharedObjectData("state").toString(), QString("state4_3"));

        choose(c, "returnMenu");
        click(itemOf(c, "btnClassList"));
        deliver(1499);
        QCOMPARE(m_fx.window->navigator().topKind(), LessonViewController::KIND);
        deliver(1);
        QTRY_COMPARE(m_fx.window->navigator().topKind(), QString("Menu"));
        deliver(5000);
        QCOMPARE(m_fx.window->navigator().topKind(), QString("Menu"));
        QCOMPARE(m_fx.window->navigator().depth(), 2);
    }

    // The back key (Escape on the desktop) with the gear menu open closes the menu only; the
    // next one goes back as ever.
    void backKeyClosesTheGearMenuOnly()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        click(itemOf(c, "imgConfig"));
        QVERIFY(c->gearMenu() && c->gearMenu()->isOpen());
        QTest::keyClick(m_fx.window->window(), Qt::Key_Escape);
        QVERIFY(!c->gearMenu());
        deliver(5000);
        QCOMPARE(m_fx.window->navigator().topKind(), LessonViewController::KIND);
        QCOMPARE(m_fx.window->navigator().depth(), 3);
        QTest::keyClick(m_fx.window->window(), Qt::Key_Escape);
        deliver(5000);
        QTRY_COMPARE(m_fx.window->navigator().topKind(), QString("Menu"));
    }

    // Logging out during a pen participation ends it first, then returns to the login screen.
    void logoutDuringPen()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        // The accepted pen participation.
        c->participation()->startJoinLecture(Const::JOIN_MODE_PEN);
        QCOMPARE(c->joinMode(), Const::JOIN_MODE_PEN);
        choose(c, "logout");
        deliver();
        QTRY_COMPARE(slotValues("#endstudentdraw").size(), 1);
        QVERIFY2(slotValues("#endstudentdraw").value(0).contains("#type: \"1\""), qPrintable(slotValues("#endstudentdraw").value(0)));
        QCOMPARE(m_fx.window->navigator().topKind(), LessonViewController::KIND);
        deliver(1500);
        QTRY_COMPARE(m_fx.window->navigator().topKind(), QString("Login"));
    }

    // The strip's buttons scroll by their step and stop exactly at either end.
    void stripScroll_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<double>("step");
        QTest::newRow("column") << "state16_9" << true << 111.0;
        QTest::newRow("row") << "state4_3" << false << 170.0;
    }
    void stripScroll()
    {
        QFETCH(QString, state);
        QFETCH(bool, vertical);
        QFETCH(double, step);
        LessonViewController* c = open();
        QVERIFY(c);
        if (c->currentState() != state)
            c->changeState();
        QObject* scroller = c->control("areaReadyScroller");
        const char* pos = vertical ? "contentY" : "contentX";
        const double end = scroller->property(vertical ? "contentHeight" : "contentWidth").toDouble()
            - scroller->property(vertical ? "height" : "width").toDouble();
        QVERIFY2(end > 0, qPrintable(QString::number(end)));
        click(itemOf(c, "grpReadyScrollRight"));
        deliver(200);
        QVERIFY(scroller->property(pos).toDouble() > 0);
        deliver(200);
        QCOMPARE(scroller->property(pos).toDouble(), std::min(step, end));
        for (int i = 0; i < 10; ++i) {
            click(itemOf(c, "grpReadyScrollRight"));
            deliver(400);
        }
        QCOMPARE(scroller->property(pos).toDouble(), end);
        for (int i = 0; i < 10; ++i) {
            click(itemOf(c, "grpReadyScrollLeft"));
            deliver(400);
        }
        QCOMPARE(scroller->property(pos).toDouble(), 0.0);
    }

    // A press held 999 ms opens nothing; 1000 ms opens the snapshot menu, whose entry saves
    // the thumbnail's board; the board shown large is saved by its button.
    void longPressAndSnapshots()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        QQuickItem* thumb = itemOf(c, "readyGroup2");
        QObject* menu = c->control("configSnapShot");
        const QPoint at = thumb->mapToScene(QPointF(thumb->width() / 2, thumb->height() / 2)).toPoint();
        QTest::mousePress(m_fx.window->window(), Qt::LeftButton, {}, at);
        deliver(999);
        QTest::mouseRelease(m_fx.window->window(), Qt::LeftButton, {}, at);
        deliver(5000);
        QVERIFY(!menu->property("opened").toBool());
        QTest::mousePress(m_fx.window->window(), Qt::LeftButton, {}, at);
        deliver(1000);
        QTRY_VERIFY(menu->property("opened").toBool());
        QTest::mouseRelease(m_fx.window->window(), Qt::LeftButton, {}, at);
        QCOMPARE(c->snapSubTarget(), thumb);
        QVERIFY(menu->property("opened").toBool());

        click(itemOf(c, "lblSubSnapShot"));
        QTRY_VERIFY(!menu->property("opened").toBool());
        QTRY_COMPARE(savedPictures().size(), 1);
        QCOMPARE(QImage(savedPictures().value(0)).size(), QSize(800, 600));
        QTRY_VERIFY(c->control("savedCameraRollSub")->property("running").toBool());
        // Each feedback shows the saved picture, framed, over the place it was taken from.
        const auto shown = [&](const char* id, QQuickItem* over) {
            QQuickItem* feedback = itemOf(c, id);
            QVERIFY2(feedback->isVisible(), id);
            QCOMPARE(feedback->mapRectToScene(QRectF(0, 0, feedback->width(), feedback->height())),
                     over->mapRectToScene(QRectF(0, 0, over->width(), over->height())));
            QCOMPARE(feedback->property("source").value<QImage>().size(), QSize(800, 600));
            const QImage shot = m_fx.window->grab();
            const QRectF r = over->mapRectToScene(QRectF(0, 0, over->width(), over->height()));
            for (const QPointF& edge : {QPointF(r.center().x(), r.top() + 1), QPointF(r.left() + 1, r.center().y())}) {
                const QRgb px = shot.pixel(edge.toPoint());
                QVERIFY2(qRed(px) > 200 && qGreen(px) > 150 && qBlue(px) < 90,
                         qPrintable(QString("%1: %2").arg(id).arg(px, 0, 16)));
            }
        };
        shown("saveSubImage", thumb);

        click(itemOf(c, "btnSnapShot"));
        QTRY_COMPARE(savedPictures().size(), 2);
        QTRY_VERIFY(c->control("savedCameraRoll")->property("running").toBool());
        shown("imgCameraRoll", itemOf(c, "areaActive"));
        // Gone again after a moment.
        deliver(1300);
        QTRY_VERIFY(!itemOf(c, "imgCameraRoll")->isVisible());
    }

    // The double tap on the video takes it to full screen in steps: from its normal rectangle
    // (0, 0, 447 x 335) the places one and two thirds of the way to the full one (173, 0,
    // 933 x 700), each cut to a whole pixel toward zero (2 * 173 / 3 = 115.33 gives x 115,
    // 335 + 2 * 365 / 3 = 578.33 gives 578), then the full one; the way back passes them in
    // reverse.
    void videoZoomSteps()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        QQuickItem* video = c->liveVideo();
        QVERIFY(video);
        // Where the video shows after each tick of the step timer, from the first.
        const auto steps = [&] {
            QList<QRectF> seen{onScreen(video)};
            for (int i = 0; i < 8; ++i) {
                m_fx.clock->advance(1);
                QTest::qWait(1);
                if (onScreen(video) != seen.last())
                    seen << onScreen(video);
            }
            return seen;
        };
        const QList<QRectF> forth{{0, 0, 447, 335}, {57, 0, 609, 456}, {115, 0, 771, 578}, {173, 0, 933, 700}};
        QCOMPARE(onScreen(video), QRectF(0, 50, 447, 335)); // under the header
        doubleTap(itemOf(c, "videoClickCtrl"));
        QCOMPARE(steps(), forth);
        QCOMPARE(c->screenMode(), 1);
        doubleTap(itemOf(c, "videoClickCtrl"));
        const QList<QRectF> back = steps();
        QCOMPARE(c->screenMode(), 0);
        // The header is back at once, so the steps lie 50 lower.
        QList<QRectF> expected;
        for (auto it = forth.crbegin(); it != forth.crend(); ++it)
            expected << it->translated(0, 50);
        QCOMPARE(back, expected);
        QCOMPARE(onScreen(video), QRectF(0, 50, 447, 335));
    }

    // The layout is computed again once the setup names the streaming type: the video of an
    // HLS lesson lies under the header on the video plane.
    void layoutFollowsTheStreamingType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("videoY");
        QTest::newRow("RTMP") << "#RTMP" << 0.0;
        QTest::newRow("HLS") << "#HLS" << 50.0;
    }
    void layoutFollowsTheStreamingType()
    {
        QFETCH(QString, type);
        serveFileReplacing("live01-stream.kvf", "#andoridStreamingType: #RTMP", "#andoridStreamingType: " + type);
        LessonViewController* c = open();
        QVERIFY(c);
        QCOMPARE(c->lessonInfo()->StreamingType(), type);
        QTEST(c->rectNormal.y(), "videoY");
        QCOMPARE(c->stageLayout().rectLists.value(0), c->rectNormal);
    }

private:
    // Serves a setup file of the live sample lesson with one text replaced.
    void serveFileReplacing(const QString& file, const QString& from, const QString& to)
    {
        QFile f(DevServer::sampleDataRoot() + "/MPLQmodules/setupConfigurations/" + file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString body = QString::fromUtf8(f.readAll());
        QVERIFY(body.contains(from));
        body.replace(from, to);
        body.replace("{{HTTP_BASE}}", m_server->url());
        body.replace("{{RTMP_BASE}}", QString("rtmp://127.0.0.1:%1/").arg(m_server->port("RTMP")));
        body.replace('\n', '\r');
        QVERIFY(m_server->script(QJsonObject{{"path", "/MPLQmodules/setupConfigurations/" + file}, {"body", body}}));
    }
    // The pictures saved so far, in the camera roll or the documents folder.
    QStringList savedPictures() const
    {
        QStringList out;
        for (const QString& folder : {m_dir.filePath("Pictures"), m_dir.filePath("Documents")})
            for (const QString& f : QDir(folder).entryList({"*.jpg", "*.png"}, QDir::Files))
                out << QDir(folder).filePath(f);
        return out;
    }
    // Opens the gear menu and taps the entry with that data.
    void choose(LessonViewController* c, const QString& data)
    {
        if (!c->gearMenu())
            click(itemOf(c, "imgConfig"));
        QVERIFY(c->gearMenu());
        const QVariantList entries = c->gearMenu()->entries();
        int index = -1;
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].toMap().value("data").toString() == data)
                index = i;
        QVERIFY2(index >= 0, qPrintable(data));
        // The menu scrolls to the entry, as the student would.
        QObject* list = platform::Controls::find(c->gearMenu()->view(), "lstMenu");
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 4));
        deliver();
        click(qobject_cast<QQuickItem*>(platform::Controls::find(c->gearMenu()->view(), "menuItem" + QString::number(index))));
    }
    // A single tap; the test events after a release lie a double-click interval apart.
    void tap(QQuickItem* target)
    {
        QTest::mouseClick(m_fx.window->window(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    void doubleTap(QQuickItem* target)
    {
        QTest::mouseDClick(m_fx.window->window(), Qt::LeftButton, {},
                           target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // Serves the live sample lesson's setup configuration without the lines holding key.
    void serveSetupWithout(const QString& key)
    {
        QFile f(DevServer::sampleDataRoot() + "/MPLQmodules/setupConfigurations/live01.kvf");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        lines.removeIf([&](const QString& l) { return l.startsWith(key); });
        const QString body = lines.join('\n').replace("{{HTTP_BASE}}", m_server->url()).replace('\n', '\r');
        QVERIFY(m_server->script(QJsonObject{{"path", "/MPLQmodules/setupConfigurations/live01.kvf"}, {"body", body}}));
    }
    QQuickItem* row(QQuickItem* list, int index) const
    {
        QQuickItem* r = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, r), Q_ARG(int, index));
        return r;
    }
};

QTEST_MAIN(tst_LessonInteraction)
#include "tst_LessonInteraction.moc"
