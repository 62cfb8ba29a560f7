// The lesson screen's geometry without a window: the layout of both states for given control
// heights, the video's step rectangles, the chat input's wrap, and what each screen mode puts
// where, also when the lecturer switches straight from one full-screen mode to the other.

#include "screens/layout/LessonLayout.h"

#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "platform/store/LocalStore.h"
#include "shell/core/Const.h"
#include "shell/net/ComuServerHelper.h"

#include <QtTest>

using namespace LessonLayout;

namespace {

// Size of the drawing surface the boards are scaled from, exactly 4:3. Every board scale expected
// below is a laid-out width or height divided by these numbers.
const QSizeF kDraw(1024, 768);
// The first height is activeCtrl, which stageLayout replaces row by row. With a 1280 x 700 stage
// the expected numbers subtract 46 at the bottom of the board column, 90 between readyY and
// responseY in 4:3, and 30 from the chat along with its input row.
const ControlHeights kHeights{40, 46, 90, 30};

} // namespace

// Each geometry function is called with plain sizes and its result compared with hand-worked pixel
// values, so a changed rounding or margin shows up as an exact number. Only stateKeptOnTheDevice
// needs live objects and a store on disk.
class tst_LessonLayout : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name: a slot ending in _data fills a table, then the slot without
    // the suffix runs once per row. Renaming one of the two breaks the pair.
    void keptState_data();
    void keptState();
    void stateKeptOnTheDevice();
    void rectFullOfStage_data();
    void rectFullOfStage();
    void stageLayout_data();
    void stageLayout();
    void stepRectangles_data();
    void stepRectangles();
    void chatInputWrap_data();
    void chatInputWrap();
    void screenModes_data();
    void screenModes();
    void modeTriggers_data();
    void modeTriggers();
    void fingerKeepsItsBoardPoint();
    void videoSeekBar();
};

void tst_LessonLayout::keptState_data()
{
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("switched");
    // The last column is the state after one switch, starting from the kept text rather than from
    // the opened state.
    QTest::newRow("wide") << "state16_9" << "state16_9" << "state4_3";
    QTest::newRow("narrow") << "state4_3" << "state4_3" << "state16_9";
    QTest::newRow("none kept") << "" << "state16_9" << "state16_9";
    // Matching is case sensitive. An unrecognised text opens as state16_9, and one switch from it
    // also gives state16_9, because only the exact text state16_9 switches to state4_3.
    QTest::newRow("other case") << "State4_3" << "state16_9" << "state16_9";
    QTest::newRow("garbage") << "state5_4" << "state16_9" << "state16_9";
}

void tst_LessonLayout::keptState()
{
    // QFETCH finds the column by the variable's name, and the type must match the one given to
    // addColumn, otherwise the test aborts at run time.
    QFETCH(QString, kept);
    QFETCH(QString, opened);
    QFETCH(QString, switched);
    QCOMPARE(normalState(kept), opened);
    QCOMPARE(nextState(kept), switched);
    // Two switches give the first state back.
    QCOMPARE(nextState(nextState(opened)), opened);
}

// Follows the chosen state through the local store: the default, the value written by a change,
// its reuse by a second lesson, and the fallback for values that are no known state.
void tst_LessonLayout::stateKeptOnTheDevice()
{
    QTemporaryDir dir;
    // Set before the first screen is created, so that the test starts from an empty store and
    // finds no state16_9 or state4_3 left by an earlier run.
    platform::LocalStore::setFolder(dir.filePath("stores"));
    ComuServerHelper comu;
    QVariantMap names;
    QStringList order;
    // Builds the logic for one lesson. LectureLogic gets a raw pointer to the info, so both are
    // returned together and the caller holds the info for as long as the logic. The helper, names
    // and order are shared by both lessons.
    auto screen = [&](const QString& lesson) {
        auto info = std::make_shared<LessonViewInfo>(lesson, "#live", "Android");
        auto logic = std::make_shared<LectureLogic>(info.get(), &comu, &names, &order);
        return std::pair{info, logic};
    };

    auto [info1, first] = screen("L100");
    QCOMPARE(LessonLayout::keptState(*first), QString("state16_9"));
    // changeState takes the current state, returns the other one and also saves it under the key
    // "state", which the comparison after next reads back.
    QString state = LessonLayout::changeState("state16_9", *first);
    QCOMPARE(state, QString("state4_3"));
    QCOMPARE(first->loadLocalSharedObjectData("state").toString(), QString("state4_3"));
    state = LessonLayout::changeState(state, *first);
    QCOMPARE(state, QString("state16_9"));
    // The third change leaves state4_3 in the store. Ending on the default instead would let the
    // second lesson pass even if nothing had been kept.
    state = LessonLayout::changeState(state, *first);

    // Another lesson's screen opens in the state chosen last.
    auto [info2, second] = screen("L200");
    QCOMPARE(LessonLayout::keptState(*second), QString("state4_3"));

    // A well-formed but unknown state is read back as the default, just like an empty store.
    second->saveLocalSharedObjectData("state", "state21_9");
    QCOMPARE(LessonLayout::keptState(*second), QString("state16_9"));
    // A stored number instead of a text must also end in the default.
    second->saveLocalSharedObjectData("state", 43);
    QCOMPARE(LessonLayout::keptState(*second), QString("state16_9"));
}

void tst_LessonLayout::rectFullOfStage_data()
{
    QTest::addColumn<QSizeF>("stage");
    QTest::addColumn<QRectF>("full");
    // Full height at 4:3: 700 * 4 / 3 = 933.33 is cut to 933, and the left edge (1280 - 933) / 2 =
    // 173.5 to 173.
    QTest::newRow("design size") << QSizeF(1280, 700) << QRectF(173, 0, 933, 700);
    QTest::newRow("exact 4:3") << QSizeF(1024, 768) << QRectF(0, 0, 1024, 768);
    QTest::newRow("full hd") << QSizeF(1920, 1080) << QRectF(240, 0, 1440, 1080);
    // The height still decides the size, so the picture is wider than the stage and overhangs it
    // on both sides. (800 - 933) / 2 = -66.5 is cut toward zero to -66; rounding down would give
    // -67.
    QTest::newRow("narrower than 4:3") << QSizeF(800, 700) << QRectF(-66, 0, 933, 700);
}

void tst_LessonLayout::rectFullOfStage()
{
    QFETCH(QSizeF, stage);
    QFETCH(QRectF, full);
    QCOMPARE(rectFull(stage), full);
}

void tst_LessonLayout::stageLayout_data()
{
    QTest::addColumn<QSizeF>("stage");
    QTest::addColumn<QString>("state");
    QTest::addColumn<double>("activeCtrl");
    QTest::addColumn<QString>("laidOut");
    QTest::addColumn<double>("stripHeight");
    QTest::addColumn<QSize>("board");
    QTest::addColumn<QList<double>>("ys"); // areaActiveCtrl, areaReady, areaResponse
    QTest::addColumn<QSize>("movie");
    QTest::addColumn<QList<double>>("groups"); // leftGroup, rightGroup
    QTest::addColumn<QList<double>>("chat");   // areaChat height, areaChatBG height, shutter height

    // The strip is 700 - 50 = 650 high. The board gets 650 - 40 - 46 = 564, and 564 * 4 / 3 = 752
    // in width. The right group is 140 wider, 892, which leaves 1280 - 892 = 388 for the video and
    // 291 for its height. The chat takes the remaining 650 - 291 = 359, the shutter 359 - 60 - 30
    // = 269. readyY is -1 in this state.
    QTest::newRow("16:9 design size")
        << QSizeF(1280, 700) << "state16_9" << 40.0 << "state16_9" << 650.0 << QSize(752, 564)
        << QList<double>{564, -1, 604} << QSize(388, 291) << QList<double>{388, 892} << QList<double>{359, 60, 269};
    // Here the ready area takes its 90 out of the board column: 650 - 40 - 90 - 46 = 474, so the
    // board is 632 wide. The right group is no wider than the board, and the video gets 1280 - 632
    // = 648. stripHeight is -1 in this state.
    QTest::newRow("4:3 design size")
        << QSizeF(1280, 700) << "state4_3" << 40.0 << "state4_3" << -1.0 << QSize(632, 474)
        << QList<double>{474, 514, 604} << QSize(648, 486) << QList<double>{648, 632} << QList<double>{164, 60, 74};
    // One more pixel of controls makes the board 563 high; 563 * 4 / 3 = 750.67 is cut to 750. The
    // right group shrinks with it and the video gains two pixels, with 390 * 3 / 4 = 292.5 cut to
    // 292.
    QTest::newRow("board width truncated")
        << QSizeF(1280, 700) << "state16_9" << 41.0 << "state16_9" << 650.0 << QSize(750, 563)
        << QList<double>{563, -1, 604} << QSize(390, 292) << QList<double>{390, 890} << QList<double>{358, 60, 268};
    QTest::newRow("unknown state lays out as 16:9")
        << QSizeF(1280, 700) << "portrait" << 40.0 << "state16_9" << 650.0 << QSize(752, 564)
        << QList<double>{564, -1, 604} << QSize(388, 291) << QList<double>{388, 892} << QList<double>{359, 60, 269};
    // The stage width is picked so that 1141 - 892 leaves 249. The wrapped input is 120 high
    // instead of 60, so the shutter loses the difference: 464 - 120 - 30 = 314.
    QTest::newRow("video 249 wraps the chat input")
        << QSizeF(1141, 700) << "state16_9" << 40.0 << "state16_9" << 650.0 << QSize(752, 564)
        << QList<double>{564, -1, 604} << QSize(249, 186) << QList<double>{249, 892} << QList<double>{464, 120, 314};
    QTest::newRow("video 250 keeps one row")
        << QSizeF(1142, 700) << "state16_9" << 40.0 << "state16_9" << 650.0 << QSize(752, 564)
        << QList<double>{564, -1, 604} << QSize(250, 187) << QList<double>{250, 892} << QList<double>{463, 60, 373};
}

void tst_LessonLayout::stageLayout()
{
    QFETCH(QSizeF, stage);
    QFETCH(QString, state);
    QFETCH(double, activeCtrl);
    QFETCH(QString, laidOut);
    QFETCH(double, stripHeight);
    QFETCH(QSize, board);
    QFETCH(QList<double>, ys);
    QFETCH(QSize, movie);
    QFETCH(QList<double>, groups);
    QFETCH(QList<double>, chat);

    ControlHeights heights = kHeights;
    heights.activeCtrl = activeCtrl;
    // The last argument selects the HLS video placement, which stepRectangles covers; with false
    // the normal video rectangle starts at y 0.
    const StageLayout l = setStageCtrlSize(stage, state, heights, kDraw, false);
    QCOMPARE(l.state, laidOut);
    QCOMPARE(l.stripHeight, stripHeight);
    QCOMPARE(QSize(l.boardWidth, l.boardHeight), board);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    QCOMPARE((QList<double>{l.activeCtrlY, l.readyY, l.responseY}), ys);
    QCOMPARE(QSize(l.movieWidth, l.movieHeight), movie);
    QCOMPARE((QList<double>{l.leftGroupWidth, l.rightGroupWidth}), groups);
    QCOMPARE((QList<double>{l.chatHeight, l.chatInput.chatBgHeight, l.shutterHeight}), chat);
    QCOMPARE(l.chatWidth, double(movie.width()));
    QCOMPARE(l.shutterWidth, double(movie.width()));
    // The base scale comes from the truncated board width alone, for example 752 / 1024 =
    // 0.734375, and serves both axes.
    QCOMPARE(l.baseScale, board.width() / kDraw.width());
    QCOMPARE(l.rectFull, rectFull(stage));
    QCOMPARE(l.rectNormal, QRectF(0, 0, movie.width(), movie.height()));
}

void tst_LessonLayout::stepRectangles_data()
{
    QTest::addColumn<bool>("hls");
    QTest::addColumn<QList<QRectF>>("steps");
    // From the normal video (388 x 291) to rectFull (173, 0, 933, 700): the places one and two
    // thirds of the way, each cut toward zero (2 * 173 / 3 = 115.33 gives 115).
    QTest::newRow("software video from the top")
        << false
        << QList<QRectF>{{0, 0, 388, 291}, {57, 0, 569, 427}, {115, 0, 751, 563}, {173, 0, 933, 700}};
    // Only y differs from the row above: it starts at 50 and shrinks to 0 in thirds, 33.33 cut to
    // 33 and 16.67 cut to 16.
    QTest::newRow("hls plane under the header")
        << true
        << QList<QRectF>{{0, 50, 388, 291}, {57, 33, 569, 427}, {115, 16, 751, 563}, {173, 0, 933, 700}};
}

void tst_LessonLayout::stepRectangles()
{
    QFETCH(bool, hls);
    QFETCH(QList<QRectF>, steps);
    const StageLayout l = setStageCtrlSize(QSizeF(1280, 700), stateKey169(), kHeights, kDraw, hls);
    QCOMPARE(l.rectLists, steps);
    // The first step has to equal the normal rectangle, including the HLS offset, so that the
    // growth starts where the video already stands.
    QCOMPARE(l.rectNormal, steps.first());
}

void tst_LessonLayout::chatInputWrap_data()
{
    QTest::addColumn<int>("movieWidth");
    QTest::addColumn<bool>("wrapped");
    // A width of zero takes the wrapped branch like any other width below 250.
    QTest::newRow("0") << 0 << true;
    QTest::newRow("249") << 249 << true;
    QTest::newRow("250") << 250 << false;
    QTest::newRow("648") << 648 << false;
}

void tst_LessonLayout::chatInputWrap()
{
    QFETCH(int, movieWidth);
    QFETCH(bool, wrapped);
    const ChatInputRow row = chatInputRow(movieWidth);
    QCOMPARE(row.wrapped, wrapped);
    if (wrapped) {
        QCOMPARE(row.sendToPercentWidth, 120.0);
        // Exactly one of the two widths is set in each layout and the other is -1: a percentage
        // when wrapped, 111 pixels when in one row.
        QCOMPARE(row.sendToWidth, -1.0);
        QCOMPARE(row.sendMsgPos, QPointF(0, 60));
        QCOMPARE(row.chatBgHeight, 120.0);
        QCOMPARE(row.showChatWrapperY, 120.0);
    } else {
        QCOMPARE(row.sendToPercentWidth, -1.0);
        QCOMPARE(row.sendToWidth, 111.0);
        // In one row the message field starts 3 pixels after the 111 wide field; when wrapped it
        // moves to x 0 on a second row, 60 lower.
        QCOMPARE(row.sendMsgPos, QPointF(114, 0));
        QCOMPARE(row.chatBgHeight, 60.0);
        QCOMPARE(row.showChatWrapperY, 60.0);
    }
}

void tst_LessonLayout::screenModes_data()
{
    QTest::addColumn<QString>("state");
    // The modes are applied in sequence, and the expected columns describe the geometry after the
    // last one: 0 is normal, 1 the full video, 2 the full boards.
    QTest::addColumn<QList<int>>("modes");
    QTest::addColumn<QList<double>>("groups"); // leftGroup, rightGroup, grpMain y
    QTest::addColumn<QRectF>("areaActive");
    QTest::addColumn<QRectF>("videoClick");
    QTest::addColumn<QString>("video"); // "normal" or "full"
    QTest::addColumn<QPointF>("boardPos");
    QTest::addColumn<QString>("boardScale"); // "base" or "full"
    QTest::addColumn<double>("itemWidth");
    QTest::addColumn<bool>("selectionVisible");
    QTest::addColumn<bool>("fullScreen");

    const QRectF stage(0, 0, 1280, 700);
    const QRectF wideBoard(0, 0, 752, 564), narrowBoard(0, 0, 632, 474);
    const QRectF wideVideo(0, 0, 388, 291), narrowVideo(0, 0, 648, 486);
    const QPointF origin(0, 0), fullCorner(173, 0);

    QTest::newRow("16:9 video full")
        << "state16_9" << QList<int>{1} << QList<double>{388, 0, 0} << wideBoard << stage << "full" << origin
        << "base" << 320.0 << false << true;
    QTest::newRow("16:9 boards full")
        << "state16_9" << QList<int>{2} << QList<double>{0, 892, 0} << stage << wideVideo << "normal"
        << fullCorner << "full" << 640.0 << true << true;
    QTest::newRow("16:9 video full and back")
        << "state16_9" << QList<int>{1, 0} << QList<double>{388, 892, 50} << wideBoard << wideVideo << "normal"
        << origin << "base" << 320.0 << true << false;
    // Mode 2 does not undo what mode 1 changed. Mode 1 set the right group to 0 and hid the
    // selection, mode 2 then sets the left group to 0 and enlarges the boards, so both groups end
    // at 0 and the video stays full.
    QTest::newRow("16:9 lecturer from video to boards")
        << "state16_9" << QList<int>{1, 2} << QList<double>{0, 0, 0} << stage << stage << "full" << fullCorner
        << "full" << 640.0 << false << true;
    QTest::newRow("4:3 video full")
        << "state4_3" << QList<int>{1} << QList<double>{648, 0, 0} << narrowBoard << stage << "full" << origin
        << "base" << 320.0 << false << true;
    QTest::newRow("4:3 boards full")
        << "state4_3" << QList<int>{2} << QList<double>{0, 632, 0} << stage << narrowVideo << "normal"
        << fullCorner << "full" << 640.0 << true << true;
    QTest::newRow("4:3 boards full and back")
        << "state4_3" << QList<int>{2, 0} << QList<double>{648, 632, 50} << narrowBoard << narrowVideo << "normal"
        << origin << "base" << 320.0 << true << false;
    // The reverse order ends in the same geometry: the board position, board scale and item width
    // of 640 set by mode 2 survive the change to mode 1.
    QTest::newRow("4:3 lecturer from boards to video")
        << "state4_3" << QList<int>{2, 1} << QList<double>{0, 0, 0} << stage << stage << "full" << fullCorner
        << "full" << 640.0 << false << true;
}

void tst_LessonLayout::screenModes()
{
    QFETCH(QString, state);
    QFETCH(QList<int>, modes);
    QFETCH(QList<double>, groups);
    QFETCH(QRectF, areaActive);
    QFETCH(QRectF, videoClick);
    QFETCH(QString, video);
    QFETCH(QPointF, boardPos);
    QFETCH(QString, boardScale);
    QFETCH(double, itemWidth);
    QFETCH(bool, selectionVisible);
    QFETCH(bool, fullScreen);

    const StageLayout l = setStageCtrlSize(QSizeF(1280, 700), state, kHeights, kDraw, false);
    ScreenGeometry g = normalGeometry(l, true);
    // Each result is the input of the next step. Starting again from the normal geometry would
    // lose the carried-over values that the two lecturer rows check.
    for (int mode : modes)
        g = applyScreenMode(g, l, mode, true);

    QCOMPARE(g.mode, modes.last());
    QCOMPARE((QList<double>{g.leftGroupWidth, g.rightGroupWidth, g.mainY}), groups);
    QCOMPARE(g.areaActive, areaActive);
    QCOMPARE(g.areaSelection, areaActive);
    QCOMPARE(g.videoClickCtrl, videoClick);
    QCOMPARE(g.video, video == "full" ? l.rectFull : l.rectNormal);
    QCOMPARE(g.boardPos, boardPos);
    // The two axes differ slightly, 933 / 1024 = 0.91113 against 700 / 768 = 0.91146, because the
    // full width was cut to whole pixels. Hence the scale is a point and not one number.
    const QPointF full(933 / kDraw.width(), 700 / kDraw.height());
    QCOMPARE(g.boardScale, boardScale == "full" ? full : QPointF(l.baseScale, l.baseScale));
    QCOMPARE(g.selectionItemWidth, itemWidth);
    QCOMPARE(g.selectionVisible, selectionVisible);
    QCOMPARE(g.fullScreen, fullScreen);
    QCOMPARE(g.screenItemsVisible, !fullScreen);
    QCOMPARE(g.zoomIcon, fullScreen ? QString("assets/zoomout.png") : QString("assets/zoomin.png"));
}

// Triggers are stored as int and cast back in the test. A result of -1 means the trigger is
// ignored and the mode stays as it is.
void tst_LessonLayout::modeTriggers_data()
{
    QTest::addColumn<int>("trigger");
    QTest::addColumn<int>("screenMode");
    QTest::addColumn<int>("joinMode");
    QTest::addColumn<int>("next");
    using T = ModeTrigger;
    const int pen = Const::JOIN_MODE_PEN, none = Const::JOIN_MODE_NO, camera = Const::JOIN_MODE_MOVIE;
    QTest::newRow("video double tap opens video") << int(T::VideoDoubleTap) << 0 << none << 1;
    QTest::newRow("video double tap closes boards") << int(T::VideoDoubleTap) << 2 << none << 0;
    QTest::newRow("video zoom opens video") << int(T::VideoZoomButton) << 0 << pen << 1;
    QTest::newRow("video zoom closes video") << int(T::VideoZoomButton) << 1 << none << 0;
    QTest::newRow("board double tap opens boards") << int(T::BoardDoubleTap) << 0 << camera << 2;
    QTest::newRow("board double tap closes video") << int(T::BoardDoubleTap) << 1 << none << 0;
    // While the join mode is pen, a double tap on the board does nothing in mode 0 or mode 2; the
    // zoom button still works, as the row for it below shows.
    QTest::newRow("board double tap during pen ignored") << int(T::BoardDoubleTap) << 0 << pen << -1;
    QTest::newRow("board double tap during pen ignored in 2") << int(T::BoardDoubleTap) << 2 << pen << -1;
    QTest::newRow("board zoom during pen opens boards") << int(T::BoardZoomButton) << 0 << pen << 2;
    QTest::newRow("board zoom closes boards") << int(T::BoardZoomButton) << 2 << none << 0;
    // A user's trigger toggles: from any full-screen mode it goes back to 0. The lecturer's
    // triggers name their target instead, so 2 goes straight to 1, and asking for boards in mode 2
    // stays at 2.
    QTest::newRow("lecturer video from boards") << int(T::LecturerVideoZoom) << 2 << none << 1;
    QTest::newRow("lecturer boards from video") << int(T::LecturerBoardZoom) << 1 << pen << 2;
    QTest::newRow("lecturer boards again") << int(T::LecturerBoardZoom) << 2 << none << 2;
    QTest::newRow("lecturer zoom off") << int(T::LecturerZoomOff) << 1 << none << 0;
}

void tst_LessonLayout::modeTriggers()
{
    QFETCH(int, trigger);
    QFETCH(int, screenMode);
    QFETCH(int, joinMode);
    QFETCH(int, next);
    QCOMPARE(nextScreenMode(ModeTrigger(trigger), screenMode, joinMode), next);
}

// Converts a finger position from normal to full-screen boards and back, which must return the
// starting point.
void tst_LessonLayout::fingerKeepsItsBoardPoint()
{
    const StageLayout l = setStageCtrlSize(QSizeF(1280, 700), stateKey169(), kHeights, kDraw, false);
    const QPointF base(l.baseScale, l.baseScale);
    const QPointF full(933 / kDraw.width(), 700 / kDraw.height());
    // Finger positions have a horizontal offset of 5 against the board, so x 95 stands for 100 on
    // the scaled board. The y axis has no offset.
    const QPointF finger(95, 100);

    // Board point (100 / base, 100 / base) lies at the same point of the full boards.
    const QPointF onFull = fingerToFull(finger, base, l);
    // Worked through: 100 / 0.734375 = 136.17 on the drawing, times 0.91113 is 124.07, plus the
    // full board's left edge 173 and minus 5 gives a finger x of about 292.07.
    QCOMPARE(onFull.x() + 5 - 173, 100 / l.baseScale * full.x());
    QCOMPARE(onFull.y(), 100 / l.baseScale * full.y());
    const QPointF back = fingerToNormal(onFull, full, l);
    // The way there and back divides and multiplies by fractions, so a tiny tolerance replaces an
    // exact comparison.
    QVERIFY(qAbs(back.x() - finger.x()) < 1e-9);
    QVERIFY(qAbs(back.y() - finger.y()) < 1e-9);

    // The offset is added before scaling and taken off after it: (95 + 5) / 0.5 * 1 - 5 = 195,
    // while y is simply 100 / 0.5 = 200.
    QCOMPARE(fingerRescaled(finger, QPointF(0.5, 0.5), 1.0), QPointF(195, 200));
}

void tst_LessonLayout::videoSeekBar()
{
    const QRectF area(0, 0, 388, 291);
    // With true the bar sits 10 below the video, at 291 + 10; with false it lies inside the lower
    // edge, at 291 - 40 = 251.
    QCOMPARE(videoSeekRect(area, 40, true), QRectF(0, 301, 388, 40));
    QCOMPARE(videoSeekRect(area, 40, false), QRectF(0, 251, 388, 40));
    // The bar follows the left edge and width of the area it is given, here the full-screen
    // rectangle.
    QCOMPARE(videoSeekRect(QRectF(173, 0, 933, 700), 40, false), QRectF(173, 660, 933, 40));
}

// Supplies main and runs the slots. The moc include after it is required because a class with
// Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(tst_LessonLayout)
#include "tst_LessonLayout.moc"
