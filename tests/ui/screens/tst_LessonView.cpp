// The lesson screen as the menus push it (screen kind "LessonView" with the lesson start
// data), against the sample service for its setup read and with the manual clock: every
// named control resolves and takes the engine's writes, both layout states apply their
// geometry from the layout classes, and the set-up prepares the screen.

#include "ui/shell/ShellFixture.h"

#include "screens/lesson/BoardLayers.h"
#include "screens/lesson/LessonViewController.h"

#include "engine/BoardItem.h"
#include "engine/DrawLayer.h"
#include "engine/DrawPointer.h"
#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "platform/media/VideoSurface.h"
#include "platform/store/LocalStore.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/core/User.h"
#include "shell/login/LoginInfo.h"
#include "support/DevServer.h"

#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every named control of the screen: single ids, and stems numbered by board or choice.
QStringList screenIds()
{
    // A control missing from this list is not covered by everyNamedControlResolves, so a new named
    // control has to be added here too. "imgDrawArea" and "wbBackColor" stand here bare and again
    // below as numbered stems; the bare and the numbered ids are separate lookups.
    QStringList ids{
        // header and navigation
        "grpHeader", "headerIcon", "lblLessonTitle", "btnClassList", "imgReload", "imgConfig", "configCallout",
        "viewCallout", "grpMain", "leftGroup", "rightGroup", "grpSep",
        // video
        "grpVideoWrapper", "liveVideoContainer", "videoContainer", "videoClickCtrl", "videoSeek", "grpMoviePlay",
        "scMoviePlay", "imgPause", "slVideo", "lblTime", "grpMovieZoom", "scMovieZoom", "imgMovieZoom", "studentLive",
        "studentLive2", "studentCameraContainer",
        // boards
        "areaActive", "areaActiveCtrl", "wbBackColor", "activeImgArea", "activeImg", "grpDrawArea", "spcDrawArea",
        "imgDrawArea", "finger", "grpDrawZoom", "scDrawZoom", "btnSnapShot", "imgCameraRoll", "savedCameraRoll",
        "btnAnalysis", "grpItemPanel", "imgColorDefault", "imgColorRed", "imgColorGreen", "imgColorYellow",
        "imgColorBlue", "imgColorWater", "grpSelectColor", "imgModeDraw", "imgModeEraser", "imgModePoint",
        "imgThicknessThick", "imgThicknessThin", "btnEndDraw", "uploadView",
        // strip
        "areaReady", "areaReadyScroller", "activePos", "grpReadyScrollLeft", "grpReadyScrollRight",
        "scReadyScrollLeft", "scReadyScrollRight", "configSnapShot", "lblSubSnapShot", "saveSubImage",
        "savedCameraRollSub",
        // chat, choices and responses
        "areaChat", "areaChatBG", "grpSendChatWrraper", "grpSendSep1", "grpSendSep2", "grpSendTo", "lblSendTo",
        "lblSendArrow", "chatSendTo", "grpSendMsg", "chatInput", "sendExec", "grpShowChatWrapper", "areaShowChat",
        "lblChatList", "imgShutter", "showShutter", "closeShutter", "msgNoUsePop", "areaSelection", "areaResponse",
        "cmpntStuResponse", "graphResponseAll", "graphResponseYes", "graphResponseNo", "showFade", "hideFade"};
    // Ten stems for each of eight boards give 80 ids, from activeDraw1 to readyKeepDraw8.
    for (int n = 1; n <= 8; ++n)
        for (const char* stem : {"activeDraw", "imgDrawArea", "readyGroup", "wbBackColor", "readyImg", "readyDraw",
                                 "imgReadyDrawArea", "spcReadyDrawArea", "readyGrp", "readyKeepDraw"})
            ids << QString::fromLatin1(stem) + QString::number(n);
    for (int n = 1; n <= 4; ++n)
        for (const char* stem : {"itemSelection", "labelSelection", "graphSelection"})
            ids << QString::fromLatin1(stem) + QString::number(n);
    return ids;
}

// The position is relative to the item's parent, so expected rectangles are written in the
// parent's coordinates. A null item gives an empty rectangle, which lets a comparison with a real
// size fail with a message instead of crashing.
QRectF geometry(QQuickItem* i)
{
    return i ? QRectF(i->position(), i->size()) : QRectF();
}

} // namespace

class tst_LessonView : public QObject
{
    Q_OBJECT

private:
    ShellFixture m_fx;
    std::unique_ptr<DevServer> m_server;
    // The directory itself lasts as long as the test object; only its "stores" subfolder is
    // emptied between tests.
    QTemporaryDir m_stores;

    // Puts Login and Menu underneath and pushes the lesson screen without animation, so that the
    // current controller can be read straight after. The result is null if the top screen is of
    // another type. The pointer is borrowed: it must not be used once the screen was popped and
    // its deletion ran.
    LessonViewController* open(const QString& playMode = "#live", const QString& classID = "live01")
    {
        m_fx.stack({"Login", "Menu"});
        ViewHelper::gotoNextView(LessonViewController::KIND,
                                 QVariantMap{{"playMode", playMode}, {"classID", classID}}, {},
                                 platform::Transition::immediate());
        return qobject_cast<LessonViewController*>(ViewHelper::nowController());
    }
    // Gives null when the id is unknown or the control is not an item. The tests mostly
    // dereference the result directly, so pass ids that resolve to items.
    QQuickItem* itemOf(LessonViewController* c, const QString& id) const
    {
        return qobject_cast<QQuickItem*>(c->control(id));
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        // The settings need the running server's address, so this comes after the check above,
        // which ends the function if the server did not start.
        Const::loadSettings({"--service-root=" + m_server->url()});
    }
    void init()
    {
        m_fx.setUp();
        LessonViewController::registerView();
        // SystemParams is shared by all tests; setUp() for one stores a user in it, which must not
        // reach the next test.
        SystemParams::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        // Each test opens its first screen in the initial state.
        QDir(m_stores.filePath("stores")).removeRecursively();
        // layoutStates and nextScreenOpensInTheKeptState leave "state4_3" as the kept state.
        // Without the emptied folder a later screen would open in it, and the first check of
        // layoutStates, which expects "state16_9", would fail.
        platform::LocalStore::setFolder(m_stores.filePath("stores"));
    }
    void cleanup() { m_fx.tearDown(); }

    // Collects the ids that fail before judging, so one run names all missing controls and not
    // just the first.
    void everyNamedControlResolves()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        QStringList missing;
        for (const QString& id : screenIds())
            if (!c->control(id))
                missing << id;
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    }

    // What the lesson engine writes into the screen, and the stroke layers it draws on, on
    // the real items: every write is taken and reads back, every layer is there.
    void engineWritesAndLayers()
    {
        LessonViewController* c = open();
        QStringList faults;
        const auto previous = platform::Controls::setReporter([&](const QString& f) { faults << f; });
        QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::red);
        struct Write {
            QString id;
            const char* property;
            QVariant value;
        };
        QList<Write> writes{{"activeImg", "source", picture}, {"activeImg", "visible", true},
                            {"finger", "visible", true}, {"sendExec", "labelColor", QColor("#c0c0c0")},
                            {"lblSendArrow", "visible", false}, {"chatSendTo", "selectedIndex", 0},
                            {"lblLessonTitle", "text", QString("第3回")}, {"areaSelection", "visible", true}};
        for (int n = 1; n <= 8; ++n) {
            writes.append({QStringLiteral("readyImg%1").arg(n), "source", picture});
            writes.append({QStringLiteral("readyImg%1").arg(n), "visible", true});
        }
        for (int n = 1; n <= 4; ++n) {
            writes.append({QStringLiteral("itemSelection%1").arg(n), "text", QString("A案")});
            writes.append({QStringLiteral("itemSelection%1").arg(n), "opacity", 0.8});
            writes.append({QStringLiteral("labelSelection%1").arg(n), "text", QString("25%")});
            writes.append({QStringLiteral("graphSelection%1").arg(n), "width", 40.0});
        }
        for (const Write& w : writes) {
            QObject* target = c->control(w.id);
            QVERIFY2(target, qPrintable(w.id));
            QVERIFY2(platform::Controls::set(target, w.property, w.value), qPrintable(w.id));
            const QVariant read = platform::Controls::get(target, w.property);
            if (w.value.typeId() == QMetaType::QImage)
                QCOMPARE(read.value<QImage>(), w.value.value<QImage>());
            else
                QCOMPARE(read, w.value);
        }
        platform::Controls::setReporter(previous);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
        QVERIFY(qobject_cast<DrawPointer*>(c->control("finger")));

        QStringList layers{"grpDrawArea", "imgDrawArea"};
        for (int n = 1; n <= 8; ++n)
            for (const char* stem : {"activeDraw", "readyDraw", "readyGrp", "imgDrawArea", "imgReadyDrawArea", "readyKeepDraw"})
                layers << QString::fromLatin1(stem) + QString::number(n);
        for (const QString& id : layers) {
            DrawLayer* layer = BoardItem::layerOf(c->control(id));
            QVERIFY2(layer, qPrintable(id));
            QCOMPARE(layer->width(), 640.0);
            QCOMPARE(layer->height(), 480.0);
        }
        // The large boards' layers lie where their items are, at their scale.
        auto* board = itemOf(c, "activeDraw3");
        DrawLayer* layer = BoardItem::layerOf(board);
        QCOMPARE(layer->scaleX(), board->width() / 640);
        board->setX(12);
        board->setWidth(400);
        QCOMPARE(layer->x(), 12.0);
        QCOMPARE(layer->scaleX(), 400.0 / 640);
        QCOMPARE(BoardItem::layerOf(c->control("imgDrawArea3"))->scaleX(), 400.0 / 640);
    }

    // A board's ink reaches the screen as one texture per change: switching boards back and
    // forth shows each board's kept picture and makes no new texture for either.
    void boardSwitchReusesEachBoardsPicture()
    {
        LessonViewController* c = open();
        // A freshly opened screen is transparent under the wait veil until its setup is done. Both
        // are lifted by hand here, since the grabs below need the boards to be seen.
        c->view()->setOpacity(1);
        ViewHelper::hideWaitView();
        auto* one = static_cast<BoardItem*>(c->control("activeDraw1"));
        auto* two = static_cast<BoardItem*>(c->control("activeDraw2"));
        // Each board is filled with one plain colour, so a single pixel tells which board is
        // shown.
        for (BoardItem* board : {one, two}) {
            QImage ink = BoardItem::layerOf(board)->blankImage();
            ink.fill(board == one ? Qt::red : Qt::blue);
            BoardItem::layerOf(board)->setImage(ink);
        }
        // Taken from board 1 but used for both, which relies on the boards lying at the same
        // place. The scene point also serves as pixel index in the grabbed image, so it assumes
        // one image pixel per scene unit.
        const QPoint middle = one->mapToScene(QPointF(one->width() / 2, one->height() / 2)).toPoint();
        c->setActiveWb(1);
        QCOMPARE(m_fx.window->grab().pixel(middle), qRgb(255, 0, 0));
        c->setActiveWb(2);
        QCOMPARE(m_fx.window->grab().pixel(middle), qRgb(0, 0, 255));
        // The counts are read after each board was rendered once, so the first textures are left
        // out and only extra ones would show.
        const quint64 madeOne = one->texturesMade();
        const quint64 madeTwo = two->texturesMade();
        // Six switches in all. The grab after each one forces a rendering, without which a
        // needless new texture might never be made and so go unnoticed.
        for (int round = 0; round < 3; ++round) {
            c->setActiveWb(1);
            QCOMPARE(m_fx.window->grab().pixel(middle), qRgb(255, 0, 0));
            c->setActiveWb(2);
            QCOMPARE(m_fx.window->grab().pixel(middle), qRgb(0, 0, 255));
        }
        QCOMPARE(one->texturesMade(), madeOne);
        QCOMPARE(two->texturesMade(), madeTwo);
        // New ink on the board shown makes one new texture, of that board only.
        QImage more = BoardItem::layerOf(two)->blankImage();
        more.fill(Qt::green);
        BoardItem::layerOf(two)->setImage(more);
        QCOMPARE(m_fx.window->grab().pixel(middle), qRgb(0, 255, 0));
        // Exactly one more: no increase would mean the new ink was not uploaded, and a larger one
        // that a single change was uploaded repeatedly.
        QCOMPARE(two->texturesMade(), madeTwo + 1);
        QCOMPARE(one->texturesMade(), madeOne);
    }

    void layoutStates_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("16:9, strip at the right") << "state16_9";
        QTest::newRow("4:3, strip under the board") << "state4_3";
    }
    void layoutStates()
    {
        QFETCH(QString, state);
        LessonViewController* c = open();
        QCOMPARE(c->view()->state(), QString("state16_9"));
        if (state != c->currentState())
            c->changeState();
        QCOMPARE(c->view()->state(), state);
        const LessonLayout::StageLayout& l = c->stageLayout();
        QCOMPARE(l.state, state);

        // What the layout classes computed is on the items.
        QCOMPARE(geometry(itemOf(c, "areaActive")), QRectF(0, 0, l.boardWidth, l.boardHeight));
        QCOMPARE(geometry(itemOf(c, "areaSelection")), QRectF(0, 0, l.boardWidth, l.boardHeight));
        QCOMPARE(itemOf(c, "areaActiveCtrl")->y(), l.activeCtrlY);
        QCOMPARE(itemOf(c, "areaResponse")->y(), l.responseY);
        QCOMPARE(itemOf(c, "leftGroup")->width(), double(l.movieWidth));
        QCOMPARE(itemOf(c, "rightGroup")->x(), double(l.movieWidth));
        QCOMPARE(geometry(itemOf(c, "grpVideoWrapper")), QRectF(0, 0, l.movieWidth, l.movieHeight));
        QCOMPARE(itemOf(c, "areaChat")->y(), double(l.movieHeight));
        QCOMPARE(itemOf(c, "activeDraw1")->width(), 640 * l.baseScale);
        QCOMPARE(BoardItem::layerOf(c->control("activeDraw1"))->scaleX(), l.baseScale);
        QCOMPARE(c->liveVideo()->size(), QSizeF(l.movieWidth, l.movieHeight));

        QQuickItem* strip = itemOf(c, "areaReady");
        QQuickItem* right = itemOf(c, "rightGroup");
        // Flickable's directions: 1 horizontal, 2 vertical.
        const int direction = platform::Controls::get(c->control("areaReadyScroller"), "flickableDirection").toInt();
        const QPointF first = itemOf(c, "readyGroup1")->position();
        const QPointF second = itemOf(c, "readyGroup2")->position();
        if (state == "state16_9") {
            QCOMPARE(geometry(strip), QRectF(right->width() - 140, 0, 140, l.stripHeight));
            QCOMPARE(first, QPointF(20, 60));
            QCOMPARE(second - first, QPointF(0, 85));
            QCOMPARE(itemOf(c, "readyGroup8")->y(), 655.0);
            QCOMPARE(direction, 2);
            QCOMPARE(itemOf(c, "grpReadyScrollLeft")->position(), QPointF(0, 0));
            QCOMPARE(itemOf(c, "grpReadyScrollRight")->y(), strip->height() - 50);
            // The tiles stand at the head of the strip's column, under the header.
            const QPointF column = strip->mapToScene(QPointF(0, 0));
            QCOMPARE(column, QPointF(1280 - 140, 50));
            QCOMPARE(itemOf(c, "studentLive")->mapToScene(QPointF(0, 0)), column + QPointF(10, 10));
            QCOMPARE(itemOf(c, "studentLive2")->mapToScene(QPointF(0, 0)), column + QPointF(10, 110));
            QVERIFY(strip->x() >= l.boardWidth);
        } else {
            QCOMPARE(strip->position(), QPointF(0, l.readyY));
            QCOMPARE(strip->width(), right->width());
            QCOMPARE(first.y(), second.y());
            QVERIFY(second.x() > first.x() + 100);
            QCOMPARE(direction, 1);
            QCOMPARE(itemOf(c, "grpReadyScrollRight")->x() + itemOf(c, "grpReadyScrollRight")->width(), strip->width());
            // The tiles stand at the right end of the strip's row, over the response buttons.
            const QRectF row = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
            QCOMPARE(itemOf(c, "studentLive")->mapToScene(QPointF(0, 0)), row.bottomRight() - QPointF(120, 90));
            QCOMPARE(itemOf(c, "studentLive2")->mapToScene(QPointF(0, 0)), row.bottomRight() - QPointF(240, 90));
            // The strip lies between the board's control bar and the response buttons.
            QCOMPARE(l.readyY, l.activeCtrlY + itemOf(c, "areaActiveCtrl")->height());
            QCOMPARE(l.responseY, l.readyY + strip->height());
        }
        // The frame of the active board surrounds thumbnail 1 in either state.
        QCOMPARE(itemOf(c, "activePos")->position(), first - QPointF(2, 2));
    }

    // The chosen state is kept: the next lesson screen opens in it.
    void nextScreenOpensInTheKeptState()
    {
        QPointer<LessonViewController> c = open();
        c->changeState();
        QCOMPARE(c->currentState(), QString("state4_3"));
        ViewHelper::gotoPrevView(platform::Transition::immediate());
        flushDeletes();
        // The first screen is gone; its address may be handed to the next one, so only the
        // guard tells them apart.
        QVERIFY(!c);
        ViewHelper::gotoNextView(LessonViewController::KIND, QVariantMap{{"playMode", "#live"}, {"classID", "live01"}},
                                 {}, platform::Transition::immediate());
        auto* next = qobject_cast<LessonViewController*>(ViewHelper::nowController());
        QVERIFY(next);
        QCOMPARE(next->view()->state(), QString("state4_3"));
        QCOMPARE(itemOf(next, "areaReady")->y(), next->stageLayout().readyY);
    }

    void setUp_data()
    {
        QTest::addColumn<QString>("playMode");
        QTest::addColumn<QString>("classID");
        QTest::addColumn<bool>("onDemandControls");
        QTest::newRow("live") << "#live" << "live01" << false;
        QTest::newRow("on demand") << "#od" << "od01" << true;
    }
    void setUp()
    {
        QFETCH(QString, playMode);
        QFETCH(QString, classID);
        QFETCH(bool, onDemandControls);
        User left;
        left.setId("someone");
        SystemParams::setUserInfo(left);
        LessonViewController* c = open(playMode, classID);
        QVERIFY(c);
        QCOMPARE(c->lessonInfo()->PlayMode(), playMode);
        QCOMPARE(c->lessonInfo()->ClassID(), classID);
        // The veil is up and the student record is cleared until the setup names it.
        QVERIFY(ViewHelper::waitView());
        QCOMPARE(c->view()->opacity(), 0.0);
        QVERIFY(!SystemParams::UserInfo());
        QVERIFY(c->initView());
        QCOMPARE(c->view()->size(), QSizeF(1280, 700));
        // They lie on the video's control panel, shown when the video is tapped.
        itemOf(c, "videoSeek")->setVisible(true);
        for (const char* id : {"grpMoviePlay", "slVideo", "lblTime"})
            QCOMPARE(itemOf(c, id)->isVisible(), onDemandControls);
        // The chapter list is a recorded lesson's, from the start on.
        QCOMPARE(itemOf(c, "btnAnalysis")->isVisible(), onDemandControls);
        QVERIFY(itemOf(c, "activeDraw1")->isVisible());
        for (int n = 2; n <= 8; ++n)
            QVERIFY(!itemOf(c, QStringLiteral("activeDraw%1").arg(n))->isVisible());
        // The lesson video's surface and the clip's, each in its holder.
        QCOMPARE(c->liveVideo()->parentItem(), itemOf(c, "liveVideoContainer"));
        QCOMPARE(c->video()->parentItem(), itemOf(c, "videoContainer"));
        QCOMPARE(c->video()->size(), itemOf(c, "videoContainer")->size());
        QCOMPARE(c->rectFull, QRectF(173, 0, 933, 700));
        QVERIFY(c->stageItemCtrl()->hasRecord("areaActive"));
        QVERIFY(c->stageItemCtrl()->hasRecord("activeDraw8"));
    }

    // Before the lesson has started, and when its start fails, the boards already show the
    // lesson's own colour (the sample lesson's boards are white) and a live lesson has no
    // chapter button.
    void beforeTheStartTheScreenIsTheLessons_data()
    {
        QTest::addColumn<QString>("loginId");
        QTest::addColumn<QJsonObject>("picture");
        QTest::addColumn<QString>("alert"); // the start of the alert's message, "" for none
        QTest::newRow("pictures on their way")
            << "student01"
            << QJsonObject{{"path", "/contents/sample01/WBLib/board1.png"}, {"delayMs", 4000}, {"serve", true}, {"times", 1}}
            << "";
        QTest::newRow("a picture that fails")
            << "student01"
            << QJsonObject{{"path", "/contents/sample01/WBLib/board2.jpg"}, {"status", 404}, {"body", "gone"}, {"times", 1}}
            << "コンテンツ読み込み時にエラーが発生しました。";
        QTest::newRow("no place in the roster") << "nobody" << QJsonObject() << "この授業に対する受講情報が存在しません";
    }
    void beforeTheStartTheScreenIsTheLessons()
    {
        QFETCH(QString, loginId);
        QFETCH(QJsonObject, picture);
        QFETCH(QString, alert);
        LoginInfo session;
        session.setLoginId(loginId);
        SystemParams::setLoginInfo(session);
        if (!picture.isEmpty())
            QVERIFY(m_server->script(picture));
        QPointer<LessonViewController> c = open();
        QVERIFY(c);
        const QColor white(Qt::white);
        QTRY_COMPARE_WITH_TIMEOUT(itemOf(c, "wbBackColor")->property("color").value<QColor>(), white, 10000);
        if (alert.isEmpty()) {
            QVERIFY(c->initView());
        } else {
            const auto shownAlert = [&]() -> QQuickItem* {
                for (QQuickItem* p : m_fx.popUps())
                    if (p->objectName() == "AlertView")
                        return p;
                return nullptr;
            };
            QTRY_VERIFY_WITH_TIMEOUT(shownAlert(), 10000);
            const QString shown = ctl(shownAlert(), "lblMsg")->property("text").toString();
            QVERIFY2(shown.startsWith(alert), qPrintable(shown));
            // The screen is still there under the alert.
            QVERIFY(c);
            QCOMPARE(m_fx.window->navigator().topKind(), LessonViewController::KIND);
        }
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(itemOf(c, QStringLiteral("wbBackColor%1").arg(n))->property("color").value<QColor>(), white);
        QVERIFY(!itemOf(c, "btnAnalysis")->isVisible());
        QVERIFY(m_server->reset());
    }
};

// The class is declared in this source file, so the moc output has to be included after it;
// without that the Q_OBJECT parts would not link.
QTEST_MAIN(tst_LessonView)
#include "tst_LessonView.moc"
