// Taking part on the real lesson screen, against the sample service's command channel, the
// test writing the lecturer's slots, with mouse events and the manual clock: a pen request's
// confirmation and its answers in the "@Join" slots, strokes drawn with the mouse on the board
// as the stroke command with the exact point list, the eraser, the student's and the
// lecturer's end flattening the pen work, the video request's join pop-up, the image request
// and its upload service out of reach, a request met during the first synchronisation, and
// the screen's removal during each kind of participation.

#include "ui/screens/LiveLessonFixture.h"

#include "screens/join/JoinViewController.h"
#include "screens/join/LessonParticipation.h"
#include "screens/lesson/LessonViewController.h"
#include "screens/tiles/DeliveryStreamHelper.h"
#include "screens/upload/UploadViewController.h"

#include "engine/BoardItem.h"
#include "engine/CommandHelper.h"
#include "engine/DrawBoardColor.h"
#include "engine/DrawLayer.h"
#include "engine/ICommandChannel.h"
#include "engine/LessonViewInfo.h"
#include "engine/StudentCommandHelper.h"
#include "platform/device/Device.h"
#include "platform/store/LocalStore.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/core/UncaughtErrorHandler.h"
#include "shell/login/LoginInfo.h"
#include "support/DevServer.h"

#include <QDir>
#include <QJsonObject>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

const QString kPenRequest = "#command: #allowstudentdraw, #data: [#studentId: \"s001\"]";
const QString kPenEnd = "#command: #endstudentdraw, #data: [#type: 1]";
QString movieRequest(int index)
{
    return QString("#command: #allowstudentmovie, #data: [#studentId: \"s001\", #index: %1]").arg(index);
}
const QString kUploadRequest = "#command: #allowstudentupload, #data: [#studentId: \"s001\", #url: \"http://127.0.0.1:1/\"]";

} // namespace

class tst_TakingPart : public QObject, private LiveLessonFixture
{
    Q_OBJECT

private:
    void lecturerDoes(const QStringList& bodies)
    {
        lecturerSays(bodies);
        deliver();
        deliver(5000);
    }
    // With SORVANTI_PICTURES set, the window as drawn goes to a PNG file there.
    void savePicture(const QString& name)
    {
        const QString folder = qEnvironmentVariable("SORVANTI_PICTURES");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QVERIFY(m_fx.window->window()->grabWindow().save(QDir(folder).filePath(name)));
    }
    // "@JoinN command" for every participation slot, by serial.
    QStringList joinSlots() const
    {
        QMap<int, QString> bySerial;
        const QJsonObject values = channelSlots();
        static const QRegularExpression name("^@Join(\\d+)$");
        static const QRegularExpression command("#command: (#\\w+)");
        for (auto it = values.begin(); it != values.end(); ++it) {
            const auto m = name.match(it.key());
            if (m.hasMatch())
                bySerial.insert(m.captured(1).toInt(), it.key() + " " + command.match(it.value().toString()).captured(1));
        }
        return bySerial.values();
    }
    QString joinSlot(int serial) const
    {
        return channelSlots().value(QString("@Join%1").arg(serial)).toString();
    }
    QStringList chatSent() const
    {
        QStringList out;
        const QJsonObject values = channelSlots();
        static const QRegularExpression msg("#command: #showstudentsrespons, #data: \\[#name:\"s001\", #msg: \"([^\"]*)\"");
        for (auto it = values.begin(); it != values.end(); ++it) {
            const auto m = msg.match(it.value().toString());
            if (m.hasMatch())
                out << m.captured(1);
        }
        return out;
    }
    QQuickItem* popUp(const QString& name) const
    {
        for (QQuickItem* p : m_fx.popUps()) {
            if (p->objectName() == name && p->isVisible())
                return p;
        }
        return nullptr;
    }
    void clickIn(QQuickItem* popup, const char* button)
    {
        QVERIFY(popup);
        click(item(popup, button));
        flushDeletes();
    }
    // A press, moves and a release on the drawing surface at board points (640 x 480 board
    // units over the surface); returns the points as the surface received them, in board
    // units rounded down.
    QStringList drawOnBoard(LessonViewController* c, const QList<QPointF>& board)
    {
        QQuickItem* surface = itemOf(c, "grpDrawArea");
        const double sx = surface->width() / 640;
        const double sy = surface->height() / 480;
        QWindow* w = m_fx.window->window();
        QStringList got;
        for (qsizetype i = 0; i < board.size(); ++i) {
            const QPoint scene = surface->mapToScene(QPointF(board[i].x() * sx, board[i].y() * sy)).toPoint();
            const QPointF local = surface->mapFromScene(scene);
            got.prepend(QString("point(%1, %2)").arg(int(std::floor(local.x() / sx))).arg(int(std::floor(local.y() / sy))));
            if (i == 0)
                QTest::mousePress(w, Qt::LeftButton, {}, scene);
            else
                QTest::mouseMove(w, scene);
            if (i == board.size() - 1) {
                QTest::mouseRelease(w, Qt::LeftButton, {}, scene);
                got.prepend(got.first());
            }
        }
        return got;
    }
    bool inkAt(LessonViewController* c, const char* layer, QPointF board) const
    {
        DrawLayer* l = BoardItem::layerOf(c->control(QString::fromLatin1(layer)));
        if (!l || l->image().isNull())
            return false;
        return qAlpha(l->image().pixel((board * l->resolution()).toPoint())) > 0;
    }
    LessonViewController* penParticipation()
    {
        LessonViewController* c = open();
        if (!c)
            return nullptr;
        lecturerDoes({kPenRequest});
        QQuickItem* alert = popUp("AlertView");
        if (!alert)
            return nullptr;
        click(item(alert, "btnOK"));
        flushDeletes();
        deliver(200);
        return c;
    }

private slots:
    void initTestCase()
    {
        startService();
        // As the app does: an error nobody answers becomes the application's alert.
        UncaughtErrorHandler::install();
        DeliveryStreamHelper::setSourceKind(platform::Publisher::Source::Synthetic);
    }
    void init()
    {
        setUpLesson();
        // A desktop computer: the join pop-up asks for no permissions.
        CommonHelper::setOsType(Const::OS_TYPE_PC);
    }
    void cleanup()
    {
        tearDownLesson();
        CommonHelper::setOsType({});
    }

    void penRequestAnswers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<int>("joinMode");
        QTest::addColumn<QStringList>("chat");
        QTest::newRow("take part") << "btnOK" << QStringList{"@Join0 #startstudentdraw"} << 1 << QStringList{"板書参加開始"};
        QTest::newRow("decline") << "btnCancel" << QStringList{"@Join0 #endstudentdraw"} << 0 << QStringList{};
    }
    void penRequestAnswers()
    {
        QFETCH(QString, button);
        LessonViewController* c = open();
        QVERIFY(c);
        lecturerDoes({kPenRequest});
        QQuickItem* alert = popUp("AlertView");
        QVERIFY(alert);
        QCOMPARE(platform::Controls::get(ctl(alert, "lblTitle"), "text").toString(), QString("参加確認"));
        QCOMPARE(platform::Controls::get(ctl(alert, "btnOK"), "text").toString(), QString("参加する"));
        QCOMPARE(platform::Controls::get(ctl(alert, "btnCancel"), "text").toString(), QString("参加しない"));
        clickIn(alert, button.toLatin1().constData());
        deliver(200);
        QFETCH(QStringList, written);
        QTRY_COMPARE(joinSlots(), written);
        QTEST(c->joinMode(), "joinMode");
        QCOMPARE(itemOf(c, "grpItemPanel")->isVisible(), c->joinMode() == 1);
        QTEST(chatSent(), "chat");
        if (button == "btnCancel")
            QVERIFY(joinSlot(0).contains("#type: \"0\""));
    }

    void strokesDrawnWithTheMouseAreSentExactly()
    {
        LessonViewController* c = penParticipation();
        QVERIFY(c);
        QCOMPARE(c->joinMode(), 1);
        // A stroke over three points, then a tap.
        const QStringList stroke = drawOnBoard(c, {{100, 120}, {180, 160}, {260, 140}});
        const QStringList tap = drawOnBoard(c, {{400, 300}});
        QCOMPARE(tap.size(), 2);
        deliver(200);
        QTRY_COMPARE(joinSlots(), (QStringList{"@Join0 #startstudentdraw", "@Join1 #canvas_displayStroke_student",
                                               "@Join2 #canvas_displayStroke_student"}));
        QVERIFY2(joinSlot(1).contains("#strokelist: [" + stroke.join(", ") + "]"), qPrintable(joinSlot(1) + "\n" + stroke.join(", ")));
        QVERIFY2(joinSlot(2).contains("#strokelist: [" + tap.join(", ") + "]"), qPrintable(joinSlot(2)));
        // The default colour is white on a black board, black on any other.
        const QString pen = DrawBoardColor::isBlack(c->lessonInfo()->WbbgColor()) ? "rgb( 255, 255, 255)" : "rgb( 0, 0, 0)";
        const QString board = DrawBoardColor::isBlack(c->lessonInfo()->WbbgColor()) ? "rgb( 0, 51, 0)" : "rgb( 255, 255, 255)";
        for (int serial : {1, 2}) {
            QVERIFY(joinSlot(serial).contains("#member: \"(member 11 of castLib 2)\""));
            QVERIFY(joinSlot(serial).contains("#from: \"s001\""));
            QVERIFY2(joinSlot(serial).contains("#options: [#ink: 8, #color: " + pen + "]"), qPrintable(joinSlot(serial)));
        }
        QVERIFY(inkAt(c, "imgDrawArea", {220, 150}));

        // The eraser: its width and the board's colour, and the ink under it gone.
        click(itemOf(c, "imgModeEraser"));
        drawOnBoard(c, {{210, 140}, {230, 160}});
        deliver(200);
        QTRY_COMPARE(joinSlots().size(), 4);
        QVERIFY2(joinSlot(3).contains("#member: \"(member 2 of castLib 2)\""), qPrintable(joinSlot(3)));
        QVERIFY(joinSlot(3).contains("#color: " + board));
        QVERIFY(!inkAt(c, "imgDrawArea", {220, 150}));

        // The student's end: the pen work goes into the board, the palette goes.
        click(itemOf(c, "btnEndDraw"));
        deliver(5);
        QTRY_COMPARE(joinSlots().value(4), QString("@Join4 #endstudentdraw"));
        QVERIFY(joinSlot(4).contains("#type: \"1\""));
        QCOMPARE(c->joinMode(), 0);
        QVERIFY(!itemOf(c, "grpItemPanel")->isVisible());
        QVERIFY(inkAt(c, "imgDrawArea1", {260, 140}));
        QVERIFY(!inkAt(c, "imgDrawArea", {260, 140}));
        deliver(200);
        QTRY_VERIFY(chatSent().contains("板書参加終了"));
        // Outside pen participation the surface takes nothing.
        drawOnBoard(c, {{500, 400}, {520, 420}});
        deliver(200);
        QCOMPARE(joinSlots().size(), 5);
    }

    void theLecturersEndFlattensThePenWork()
    {
        LessonViewController* c = penParticipation();
        QVERIFY(c);
        drawOnBoard(c, {{300, 300}, {360, 330}});
        deliver(200);
        QVERIFY(inkAt(c, "imgDrawArea", {330, 315}));
        lecturerDoes({kPenEnd});
        deliver(300);
        QCOMPARE(c->joinMode(), 0);
        QVERIFY(!itemOf(c, "grpItemPanel")->isVisible());
        QVERIFY(inkAt(c, "imgDrawArea1", {330, 315}));
        QVERIFY(!inkAt(c, "imgDrawArea", {330, 315}));
        // The lecturer ended it: the student writes no end of their own.
        QCOMPARE(joinSlots(), (QStringList{"@Join0 #startstudentdraw", "@Join1 #canvas_displayStroke_student"}));
    }

    void videoRequestJoinPopUp_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("joinMode");
        QTest::newRow("camera") << "btnMovie" << "@Join0 #startstudentmovie" << "#streamName: \"live01-4\"" << 2;
        QTest::newRow("voice") << "btnVoice" << "@Join0 #startstudentmovie" << "#streamType:\"1\"" << 2;
        QTest::newRow("decline") << "btnCancel" << "@Join0 #endstudentmovie" << "#type: \"0\", #studentId: \"s001\"" << 0;
        QTest::newRow("cannot") << "btnImpossible" << "@Join0 #endstudentmovie" << "#type: \"2\", #studentId: \"s001\"" << 0;
    }
    void videoRequestJoinPopUp()
    {
        QFETCH(QString, button);
        LessonViewController* c = open();
        QVERIFY(c);
        lecturerDoes({movieRequest(4)});
        QQuickItem* join = popUp("JoinView");
        QVERIFY(join);
        QCOMPARE(platform::Controls::get(ctl(join, "lblMsg"), "text").toString(),
                 QString("講師から映像音声参加の要請がありました\n映像または音声で授業に参加しますか？"));
        clickIn(join, button.toLatin1().constData());
        QVERIFY(!popUp("JoinView"));
        deliver(200);
        QFETCH(QString, written);
        QTRY_COMPARE(joinSlots(), QStringList{written});
        QFETCH(QString, data);
        QVERIFY2(joinSlot(0).contains(data), qPrintable(joinSlot(0)));
        QTEST(c->joinMode(), "joinMode");
        QCOMPARE(c->studentLiveController()->view()->isVisible(), c->joinMode() == 2);
    }

    void imageRequestCancelEndsWithTypeZeroAndNoChatLine()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        lecturerDoes({kUploadRequest});
        QQuickItem* alert = popUp("AlertView");
        QVERIFY(alert);
        QCOMPARE(platform::Controls::get(ctl(alert, "btnOK"), "text").toString(), QString("アップロード"));
        // The request's two lines, each whole on a line of its own.
        QCOMPARE(platform::Controls::get(ctl(alert, "lblMsg"), "lineCount").toInt(), 2);
        savePicture("upload-request.png");
        clickIn(alert, "btnOK");
        QCOMPARE(c->joinMode(), 3);
        QQuickItem* upload = itemOf(c, "uploadView");
        QVERIFY(upload->isVisible());
        click(item(upload, "btnUpCancel"));
        deliver(200);
        QTRY_COMPARE(joinSlots(), QStringList{"@Join0 #endstudentupload"});
        QVERIFY2(joinSlot(0).contains("#type: \"0\"") && joinSlot(0).contains("#fileName: \"\""), qPrintable(joinSlot(0)));
        QVERIFY(!upload->isVisible());
        QCOMPARE(c->joinMode(), 0);
        QTRY_VERIFY(chatSent().contains("ファイル選択中"));
        QVERIFY(!chatSent().contains("アップロード完了"));
    }

    void imageUploadWhoseAddressRequestFailsShowsOneNetworkAlert()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        // The request's upload service does not answer: nobody listens on port 1.
        lecturerDoes({kUploadRequest});
        clickIn(popUp("AlertView"), "btnOK");
        QQuickItem* upload = itemOf(c, "uploadView");
        QVERIFY(upload->isVisible());
        QImage picture(120, 90, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString path = m_dir.filePath("fig.png");
        QVERIFY(picture.save(path));
        UploadViewController::setFileChooser([path] { return path; });
        click(item(upload, "btnUpSelectImages"));
        UploadViewController::setFileChooser({});
        click(item(upload, "txtUpImages"));
        for (const char key : {'f', 'i', 'g'})
            QTest::keyClick(m_fx.window->window(), key);
        click(item(upload, "btnUpUpload"));
        QTRY_VERIFY_WITH_TIMEOUT(popUp("AlertView"), 10000);
        deliver(200);
        QStringList alerts;
        for (QQuickItem* p : m_fx.popUps()) {
            if (p->objectName() == "AlertView")
                alerts << platform::Controls::get(ctl(p, "lblMsg"), "text").toString();
        }
        QCOMPARE(alerts, QStringList{"ネットワークの接続に失敗しました。"});
        QVERIFY(upload->isVisible());
        QCOMPARE(c->joinMode(), 3);
    }

    void requestDuringTheFirstSynchronisation_data()
    {
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<QString>("shown"); // the pop-up the lesson start opens, or ""
        QTest::newRow("a pen request is asked for at the start") << QStringList{kPenRequest} << "AlertView";
        QTest::newRow("a pen request and its end: nothing") << QStringList{kPenRequest, kPenEnd} << "";
        QTest::newRow("a video request keeps its own index") << QStringList{movieRequest(7)} << "JoinView";
        QTest::newRow("an image request keeps its upload URL") << QStringList{kUploadRequest} << "AlertView";
        QTest::newRow("a later request replaces an earlier one") << QStringList{kPenRequest, movieRequest(7)} << "JoinView";
        QTest::newRow("another's video start clears it")
            << QStringList{movieRequest(7), "#command: #startstudentmovie, #data: [#url: \"rtmp://127.0.0.1:1/live\", "
                                            "#streamName: \"live01-2\", #studentId: \"u2\", #streamType: 0]"}
            << "";
    }
    void requestDuringTheFirstSynchronisation()
    {
        QFETCH(QStringList, history);
        QFETCH(QString, shown);
        lecturerSays(history);
        LessonViewController* c = open();
        QVERIFY(c);
        QVERIFY(!popUp(shown == "AlertView" ? "JoinView" : "AlertView"));
        if (shown.isEmpty()) {
            QVERIFY(!popUp("JoinView") && !popUp("AlertView"));
            return;
        }
        QQuickItem* p = popUp(shown);
        QVERIFY(p);
        if (shown == "JoinView") {
            clickIn(p, "btnMovie");
            deliver(200);
            QTRY_COMPARE(joinSlots(), QStringList{"@Join0 #startstudentmovie"});
            QVERIFY2(joinSlot(0).contains("#streamName: \"live01-7\""), qPrintable(joinSlot(0)));
        }
        if (history.first() == kUploadRequest) {
            QCOMPARE(platform::Controls::get(ctl(p, "btnOK"), "text").toString(), QString("アップロード"));
            clickIn(p, "btnOK");
            QVERIFY(itemOf(c, "uploadView")->isVisible());
            // The upload-address request goes where the lecturer said.
            QCOMPARE(c->uploadController()->url, QString("http://127.0.0.1:1/"));
        }
        QVERIFY(joinSlots().size() <= 1);
    }

    void removalDuringAParticipationWritesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pen request open") << "pen-asked";
        QTest::newRow("pen") << "pen";
        QTest::newRow("join pop-up open") << "video-asked";
        QTest::newRow("camera") << "video";
        QTest::newRow("image") << "image";
    }
    void removalDuringAParticipationWritesNothing()
    {
        QFETCH(QString, kind);
        LessonViewController* c = open();
        QVERIFY(c);
        lecturerDoes({kind.startsWith("pen") ? kPenRequest : kind.startsWith("video") ? movieRequest(3) : kUploadRequest});
        if (!kind.endsWith("asked"))
            clickIn(popUp(kind == "video" ? "JoinView" : "AlertView"), kind == "video" ? "btnMovie" : "btnOK");
        deliver(200);
        const QStringList before = joinSlots();
        QPointer<StudentLiveController> tile = c->studentLiveController();
        QPointer<LessonViewController> screen = c;
        ViewHelper::gotoPrevView(platform::Transition::immediate());
        flushDeletes();
        QVERIFY(!popUp("AlertView") && !popUp("JoinView"));
        QVERIFY(!screen);
        QVERIFY(!tile || !tile->publisher());
        deliver(5000);
        QCOMPARE(joinSlots(), before);
    }
};

QTEST_MAIN(tst_TakingPart)
#include "tst_TakingPart.moc"
