// changeScreenMode on real items with the manual clock: what each mode moves, hides and
// rescales, the video's four steps each way, the return to mode 0 that a quick switch away
// suppresses, an HLS lesson without a video plane, and the change parked during the first
// synchronisation until the lesson start.

#include "screens/layout/ScreenModeChanger.h"

#include "screens/layout/StageItemCtrl.h"
#include "engine/DrawPointer.h"
#include "platform/time/ManualClock.h"
#include "shell/views/ViewHelper.h"

#include <QQuickItem>
#include <QtTest>

#include <map>
#include <memory>

using namespace LessonLayout;

namespace {

const QSizeF kStage(1280, 700);
const QSizeF kDraw(1024, 768);

QRectF geometry(const QQuickItem* item)
{
    return QRectF(item->x(), item->y(), item->width(), item->height());
}

// The lesson screen's zoomable items laid out for mode 0 of "state16_9".
struct Screen {
    StageLayout layout = setStageCtrlSize(kStage, "state16_9", {40, 46, 90, 30}, kDraw, false);
    std::map<QString, std::unique_ptr<QQuickItem>> items;
    StageItemCtrl stage{int(kStage.width()), int(kStage.height())};
    std::unique_ptr<ScreenModeChanger> changer;
    int mode = 0;
    bool firstSync = false;
    bool hls = false;
    std::optional<QRectF> port;
    bool selectionShown = false;
    QList<QRectF> placed;
    QList<bool> fullScreen, screenItems;
    int seekHidden = 0;
    // The lecturer's pointer, as the engine's strokes move it.
    DrawPointer finger;

    QQuickItem* add(const QString& id, const QRectF& r)
    {
        auto& i = items[id];
        i = std::make_unique<QQuickItem>();
        i->setObjectName(id);
        i->setPosition(r.topLeft());
        i->setSize(r.size());
        return i.get();
    }
    QQuickItem* at(const QString& id) const
    {
        auto it = items.find(id);
        return it == items.end() ? nullptr : it->second.get();
    }
    Screen()
    {
        const QRectF board(0, 0, layout.boardWidth, layout.boardHeight);
        add("leftGroup", {0, 0, double(layout.movieWidth), 650});
        add("rightGroup", {double(layout.movieWidth), 0, kStage.width() - layout.movieWidth, 650});
        add("grpMain", {0, 50, kStage.width(), 650});
        add("videoClickCtrl", {0, 0, double(layout.movieWidth), double(layout.movieHeight)});
        add("areaActive", board);
        add("areaSelection", board)->setVisible(false);
        const QRectF shown(0, 0, kDraw.width() * layout.baseScale, kDraw.height() * layout.baseScale);
        for (int n = 1; n <= 8; ++n)
            add("activeDraw" + QString::number(n), shown);
        add("activeImgArea", shown);
        add("grpDrawArea", shown);
        for (int n = 1; n <= 4; ++n)
            add("itemSelection" + QString::number(n), {20, 40.0 + 90 * n, 320, 60});
        add("imgMovieZoom", {0, 0, 40, 40});
        finger.moveTo(195, 150);
        finger.setVisible(true);
        for (const char* id : {"videoClickCtrl", "areaActive", "areaSelection"})
            stage.addCtrls(at(id));
        ScreenModeChanger::Hooks h;
        h.item = [this](const QString& id) { return at(id); };
        h.pointer = [this] { return &finger; };
        h.firstSync = [this] { return firstSync; };
        h.screenMode = [this] { return mode; };
        h.hls = [this] { return hls; };
        h.hlsViewPort = [this] { return port; };
        h.setHlsViewPort = [this](const QRectF& r) { port = r; placed << r; };
        h.placeVideo = [this](const QRectF& r) { placed << r; };
        h.fullScreen = [this](bool on) { fullScreen << on; };
        h.hideVideoSeek = [this] { ++seekHidden; };
        h.visibleScreenItems = [this](bool v) { screenItems << v; };
        h.selectionShown = [this] { return selectionShown; };
        h.activeBoard = [] { return 1; };
        changer = std::make_unique<ScreenModeChanger>(&stage, h);
        changer->setLayout(layout);
    }
    // Sets screenMode and applies it, as every trigger does.
    void switchTo(int m)
    {
        mode = m;
        changer->changeScreenMode(m);
    }
};

QList<QRectF> reversed(QList<QRectF> l)
{
    std::reverse(l.begin(), l.end());
    return l;
}

} // namespace

class tst_ScreenModeChanger : public QObject
{
    Q_OBJECT
private slots:
    void videoFullScreenAndBack();
    void boardsFullScreenAndBack();
    void quickSwitchAwaySuppressesTheReturn();
    void lecturerSwitchesStraightFromVideoToBoards();
    void hlsWithoutPlaneReturnsAtTheFirstTick();
    void parkedDuringFirstSync();
};

void tst_ScreenModeChanger::videoFullScreenAndBack()
{
    platform::ManualClock clock;
    Screen s;
    s.switchTo(1);
    QCOMPARE(s.seekHidden, 1);
    QCOMPARE(s.fullScreen, QList<bool>{true});
    QCOMPARE(s.screenItems, QList<bool>{false});
    QCOMPARE(s.at("rightGroup")->width(), 0.0);
    QCOMPARE(s.at("grpMain")->y(), 0.0);
    QVERIFY(!s.at("areaSelection")->isVisible());
    QCOMPARE(s.at("imgMovieZoom")->property("source"), QVariant("assets/zoomout.png"));
    clock.advance(4);
    QCOMPARE(s.placed, s.layout.rectLists);
    QCOMPARE(s.placed.last(), s.layout.rectFull);
    QCOMPARE(geometry(s.at("videoClickCtrl")), QRectF(QPointF(0, 0), kStage));

    s.placed.clear();
    s.selectionShown = true;
    s.switchTo(0);
    QCOMPARE(s.at("rightGroup")->width(), kStage.width() - s.layout.movieWidth);
    QCOMPARE(s.at("grpMain")->y(), 50.0);
    QCOMPARE(s.fullScreen, QList<bool>{true}); // the normal layout waits for the four steps
    clock.advance(4);
    QCOMPARE(s.placed, reversed(s.layout.rectLists));
    QCOMPARE(s.fullScreen, (QList<bool>{true, false}));
    QCOMPARE(s.screenItems, (QList<bool>{false, true}));
    QVERIFY(s.at("areaSelection")->isVisible());
    clock.advance(10);
    QCOMPARE(geometry(s.at("videoClickCtrl")), QRectF(0, 0, s.layout.movieWidth, s.layout.movieHeight));
    QCOMPARE(s.at("imgMovieZoom")->property("source"), QVariant("assets/zoomin.png"));
}

void tst_ScreenModeChanger::boardsFullScreenAndBack()
{
    platform::ManualClock clock;
    Screen s;
    const QPointF finger(s.finger.x(), s.finger.y());
    s.switchTo(2);
    QCOMPARE(s.at("leftGroup")->width(), 0.0);
    // The pointer keeps its board point: read at the boards' scale before the change.
    const double base = s.layout.boardWidth * 1.0 / kDraw.width();
    QCOMPARE(QPointF(s.finger.x(), s.finger.y()), fingerToFull(finger, QPointF(base, base), s.layout));
    clock.advance(10);
    QVERIFY(s.placed.isEmpty()); // the video stays where it is
    QCOMPARE(geometry(s.at("areaActive")), QRectF(QPointF(0, 0), kStage));
    QCOMPARE(geometry(s.at("areaSelection")), QRectF(QPointF(0, 0), kStage));
    const QRectF full = s.layout.rectFull;
    for (const char* id : {"activeDraw1", "activeDraw8", "activeImgArea", "grpDrawArea"})
        QCOMPARE(geometry(s.at(id)), full);
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(s.at("itemSelection" + QString::number(n))->width(), 640.0);
    QCOMPARE(s.at("itemSelection2")->y(), 220.0);

    s.switchTo(0);
    clock.advance(20);
    QCOMPARE(geometry(s.at("areaActive")), QRectF(0, 0, s.layout.boardWidth, s.layout.boardHeight));
    QCOMPARE(QPointF(s.finger.x(), s.finger.y()), finger);
    for (const char* id : {"activeDraw3", "grpDrawArea"})
        QCOMPARE(geometry(s.at(id)), QRectF(0, 0, kDraw.width() * base, kDraw.height() * base));
    QCOMPARE(s.at("itemSelection4")->width(), 320.0);
}

void tst_ScreenModeChanger::quickSwitchAwaySuppressesTheReturn()
{
    platform::ManualClock clock;
    Screen s;
    s.switchTo(1);
    clock.advance(4);
    s.switchTo(0);
    clock.advance(2);
    s.switchTo(1);
    clock.advance(20);
    // The return's steps ran out with mode 1 in force: nothing restored the normal layout.
    QCOMPARE(s.fullScreen, (QList<bool>{true, true}));
    QCOMPARE(s.at("rightGroup")->width(), 0.0);
    QCOMPARE(geometry(s.at("videoClickCtrl")), QRectF(QPointF(0, 0), kStage));
}

void tst_ScreenModeChanger::lecturerSwitchesStraightFromVideoToBoards()
{
    platform::ManualClock clock;
    Screen s;
    s.switchTo(1);
    clock.advance(4);
    s.placed.clear();
    s.switchTo(2);
    clock.advance(10);
    QVERIFY(s.placed.isEmpty()); // the video stays at the full rectangle
    QCOMPARE(s.at("leftGroup")->width(), 0.0);
    QCOMPARE(s.at("rightGroup")->width(), 0.0);
    QCOMPARE(geometry(s.at("areaActive")), QRectF(QPointF(0, 0), kStage));
    s.switchTo(0);
    clock.advance(4);
    QCOMPARE(s.placed, reversed(s.layout.rectLists));
}

void tst_ScreenModeChanger::hlsWithoutPlaneReturnsAtTheFirstTick()
{
    platform::ManualClock clock;
    Screen s;
    s.hls = true;
    s.switchTo(1);
    clock.advance(4);
    QVERIFY(s.placed.isEmpty());
    s.switchTo(0);
    clock.advance(1);
    QCOMPARE(s.fullScreen, (QList<bool>{true, false}));
    QCOMPARE(s.changer->runningVideoSteps(), 0);
    clock.advance(10);
    QCOMPARE(s.fullScreen, (QList<bool>{true, false}));
    QVERIFY(s.placed.isEmpty());

    // With a plane the view port steps out and back.
    s.port = s.layout.rectNormal;
    s.switchTo(1);
    clock.advance(4);
    QCOMPARE(s.port, std::optional<QRectF>(s.layout.rectFull));
    s.switchTo(0);
    clock.advance(4);
    QCOMPARE(s.port, std::optional<QRectF>(s.layout.rectNormal));
}

void tst_ScreenModeChanger::parkedDuringFirstSync()
{
    platform::ManualClock clock;
    Screen s;
    s.firstSync = true;
    s.switchTo(2);
    clock.advance(10);
    QVERIFY(s.changer->initZoomFlg());
    QCOMPARE(s.seekHidden, 0);
    QCOMPARE(s.at("leftGroup")->width(), double(s.layout.movieWidth));
    QVERIFY(s.fullScreen.isEmpty());
    s.firstSync = false;
    s.changer->applyWaiting();
    s.changer->applyWaiting(); // once
    clock.advance(10);
    QVERIFY(!s.changer->initZoomFlg());
    QCOMPARE(s.fullScreen, QList<bool>{true});
    QCOMPARE(geometry(s.at("areaActive")), QRectF(QPointF(0, 0), kStage));
}

QTEST_MAIN(tst_ScreenModeChanger)
#include "tst_ScreenModeChanger.moc"
