/*
 * Checks when a drawer reveals the points of a stroke, how it queues strokes that arrive
 * meanwhile, and which layers and pictures hold the ink afterwards. A Rig joins one drawer to a
 * surface, a merge picture, a pointer and a manual clock; tests start strokes, advance the clock
 * and compare signals or pixels. Strokes with a drawing time are stepped by a timer and merged at
 * the end, while those with time 0 are drawn whole and stay unmerged. Time moves only through the
 * clock, so the millisecond values are exact.
 */
#include "engine/DrawBoardColor.h"
#include "engine/DrawItem.h"
#include "engine/DrawLayer.h"
#include "engine/DrawPointer.h"
#include "platform/time/ManualClock.h"

#include <QTest>
#include <QVariantMap>

#include <memory>

namespace {

// Builds points on a straight line: count 3 with the defaults gives (10, 20), (13, 21), (16, 22).
// A count of 0 gives an empty list, which the pacing rows use on purpose.
QVariantList points(int count, QPointF from = {10, 20}, QPointF step = {3, 1})
{
    QVariantList list;
    for (int k = 0; k < count; ++k) {
        const QPointF p = from + step * k;
        list.append(QVariantMap{{"x", p.x()}, {"y", p.y()}});
    }
    return list;
}

// A null image has no rows and therefore counts as blank.
bool isBlank(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) != 0)
                return false;
    return true;
}

// A board layer with its merge picture and the pointer, on virtual time. The clock is
// declared first so that it outlives the drawer's timers.
struct Rig {
    platform::ManualClock clock;
    DrawLayer layer{200, 100};
    DrawLayer marge{200, 100};
    DrawPointer finger;
    // Declared after the pictures and the pointer, so it is destroyed before them; the drawer is
    // given their plain addresses.
    std::unique_ptr<DrawItem> item;
    // Start of the test's own time scale: now() counts milliseconds from the construction of the
    // rig, whatever value the clock starts with.
    qint64 t0 = clock.nowMs();

    explicit Rig(const QString& boardKey = QStringLiteral("#white"))
        : item(std::make_unique<DrawItem>(&layer, boardKey, &finger))
    {
        item->setMargeImage(&marge);
    }
    qint64 now() const { return clock.nowMs() - t0; }
};

} // namespace

class tst_DrawItem : public QObject
{
    Q_OBJECT
private slots:
    // Script: "time:action" items. Actions: sN a pen stroke of N points drawn in 500 ms,
    // iN the same drawn at once, pN a pointer stroke of N points in 500 ms, "all"
    // drawAllData, "break" drawBreak, "clear" removeAll, "erase" the board's erase.
    // Trace: "time:reached/total" per step, "+M" merged or "+D" done unmerged on the step
    // that completes a stroke, "idle@time" when isDraw() turns false.
    void pacing_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("trace");

        // The delay between steps is the drawing time divided by the point count, but at least 50
        // ms: 500 / 30 is 16, so 50 applies. The first step reveals the pen-down point and ten
        // more, later ones ten each: 11, 21, then 31 capped at 30.
        QTest::newRow("30 points: pen-down and ten at once, ten, then nine 50 ms apart, merged")
            << "0:s30" << "0:11/30 50:21/30 100:30/30+M idle@100";
        QTest::newRow("11 points: pen-down and ten are the whole stroke")
            << "0:s11" << "0:11/11+M idle@50";
        QTest::newRow("12 points: the delay floor is 50 ms")
            << "0:s12" << "0:11/12 50:12/12+M idle@50";
        // The stroke is complete at 0, yet its timer of 500 / 5 = 100 ms still has to run out, and
        // isDraw() stays true until then.
        QTest::newRow("5 points: whole and merged at once, the timer still ticks once")
            << "0:s5" << "0:5/5+M idle@100";
        // The first stroke's tick at 100 takes the waiting one from the queue, which then waits
        // its own 100 ms and appears at 200. Only a stroke that finds the drawer idle is drawn at
        // once.
        QTest::newRow("a stroke arriving in that tick waits for it, then its own delay")
            << "0:s5 40:s5" << "0:5/5+M 200:5/5+M idle@200";
        QTest::newRow("9 points pace at 55 ms")
            << "0:s9 10:s9" << "0:9/9+M 110:9/9+M idle@110";
        // Pointer strokes advance by three points: 4, 7, then 10 capped at 9. The delay is 500 /
        // 9, cut to 55.
        QTest::newRow("pointer stroke: pen-down and three at once, then three a step")
            << "0:p9" << "0:4/9 55:7/9 110:9/9+M idle@110";
        // The call at 20 replaces the running delay with 1 ms, so the rest of the first stroke
        // appears at 21. The three waiting strokes follow whole, at 71, 121 and 171.
        QTest::newRow("drawAllData over a backlog: 1 ms, then one tick of 50 ms each")
            << "0:s100 5:s10 6:s10 7:s10 20:all"
            << "0:11/100 21:100/100+M 71:10/10+M 121:10/10+M 171:10/10+M idle@171";
        // The instant stroke keeps its place in the queue: it is drawn in the same tick that
        // completes the first stroke, and the third is taken up there too, waiting 50 ms until
        // 150.
        QTest::newRow("instant stroke in a backlog is drawn whole when its turn comes")
            << "0:s30 10:i20 20:s30"
            << "0:11/30 50:21/30 100:30/30+M 100:20/20+D 150:11/30 200:21/30 250:30/30+M "
               "idle@250";
        // Such a stroke finishes inside the drawStart() call, so isDraw() is false again before it
        // is looked at and the trace has no idle entry.
        QTest::newRow("instant strokes from idle never start the timer")
            << "0:i20 5:i3" << "0:20/20+D 5:3/3+D";
        QTest::newRow("one point paces at the whole drawing time")
            << "0:s1 10:s5" << "0:1/1+M 600:5/5+M idle@600";
        QTest::newRow("no points: complete at once, paced like one point")
            << "0:s0" << "0:0/0+M idle@500";
        QTest::newRow("drawBreak drops the rest and the backlog")
            << "0:s30 10:s30 60:break 70:s10" << "0:11/30 50:21/30 idle@60 70:10/10+M idle@120";
        // Clearing removes ink but not the position in the running stroke, so the steps and the
        // merge come at the usual times.
        QTest::newRow("removeAll mid-stroke keeps the pace")
            << "0:s30 60:clear" << "0:11/30 50:21/30 100:30/30+M idle@100";
        // The request is remembered while idle and used up by the next stroke: all 30 points
        // appear at 10, a single 50 ms tick follows, and the stroke at 70 is stepped normally.
        QTest::newRow("drawAllData when idle: next stroke whole at once, then normal pace")
            << "0:all 10:s30 70:s30"
            << "10:30/30+M idle@60 70:11/30 120:21/30 170:30/30+M idle@170";
        // At 21 the second stroke is taken up with the flat 50 ms of draw-all mode instead of its
        // own 100 ms, which gives 71.
        QTest::newRow("drawAllData during the tail tick of a short stroke")
            << "0:s5 10:s5 20:all" << "0:5/5+M 71:5/5+M idle@71";
        QTest::newRow("erase during a backlog: the waiting strokes never run")
            << "0:s30 10:s30 20:s30 60:erase 300:s10"
            << "0:11/30 50:21/30 idle@60 300:10/10+M idle@350";
        // Two actions may share a time; they run in the order of the script, so erase() here
        // cancels the draw-all request made just before it.
        QTest::newRow("a stroke after erase animates again (draw-all is off)")
            << "0:s30 10:s30 20:all 20:erase 30:s30" << "0:11/30 idle@20 30:11/30 80:21/30 "
                                                        "130:30/30+M idle@130";
    }

    void pacing()
    {
        QFETCH(QString, script);
        QFETCH(QString, trace);

        Rig rig;
        QStringList events;
        // Each step adds an entry and the completion only extends the last one, so this relies on
        // stepped being emitted before strokeCompleted.
        connect(rig.item.get(), &DrawItem::stepped, this, [&](int reached, int total) {
            events << QStringLiteral("%1:%2/%3").arg(rig.now()).arg(reached).arg(total);
        });
        connect(rig.item.get(), &DrawItem::strokeCompleted, this, [&](bool merged) {
            QVERIFY(!events.isEmpty());
            events.last() += merged ? QStringLiteral("+M") : QStringLiteral("+D");
        });

        QList<QPair<qint64, QString>> actions;
        for (const QString& item : script.split(u' ', Qt::SkipEmptyParts)) {
            const qsizetype colon = item.indexOf(u':');
            actions.append({item.left(colon).toLongLong(), item.mid(colon + 1)});
        }

        bool busy = false;
        // Records only the change from drawing to idle. It runs after each action and after each
        // millisecond, so the recorded time is exact.
        auto watchIdle = [&] {
            if (busy && !rig.item->isDraw())
                events << QStringLiteral("idle@%1").arg(rig.now());
            busy = rig.item->isDraw();
        };
        // Advancing from t - 1 fires the ticks due at t before the actions scripted for t are run.
        // A tick and an action at the same time therefore happen in that order.
        for (qint64 t = 0; t <= 1000; ++t) {
            for (const auto& [at, a] : actions) {
                if (at != t)
                    continue;
                if (a == "all")
                    rig.item->drawAllData();
                else if (a == "break")
                    rig.item->drawBreak();
                else if (a == "clear")
                    rig.item->removeAll();
                else if (a == "erase")
                    rig.item->erase();
                else {
                    const int n = a.mid(1).toInt();
                    const int ink = a[0] == u'p' ? 37 : 8;
                    const int time = a[0] == u'i' ? 0 : 500;
                    rig.item->drawStart(points(n), 0xFF0000, 4, ink, time);
                }
                watchIdle();
            }
            rig.clock.advance(1);
            watchIdle();
        }
        QCOMPARE(events.join(u' '), trace);
        QVERIFY(!rig.item->isDraw());
        // An idle drawer must leave no timer pending, or it would go on waking up without work.
        QCOMPARE(rig.clock.pendingCount(), 0);
    }

    void isDrawCoversRunningAndQueued()
    {
        Rig rig;
        QVERIFY(!rig.item->isDraw());
        rig.item->drawStart(points(30), 0xFF0000, 4, 8, 500);
        QVERIFY(rig.item->isDraw());
        rig.item->drawStart(points(30), 0xFF0000, 4, 8, 500);
        rig.item->drawStart(points(30), 0xFF0000, 4, 8, 0);
        // The running stroke is not counted: three were started and two wait.
        QCOMPARE(rig.item->queuedCount(), 2);
        rig.clock.advance(100); // first complete, second taken from the queue
        QCOMPARE(rig.item->queuedCount(), 1);
        QVERIFY(rig.item->isDraw());
        rig.clock.advance(1000);
        QCOMPARE(rig.item->queuedCount(), 0);
        QVERIFY(!rig.item->isDraw());
        QVERIFY(!rig.item->isDrawingAll());
    }

    // 100,000 lecturer strokes in one second: the backlog stays short, every stroke is
    // drawn, and the board is idle soon after the flood instead of minutes behind.
    void floodIsCaughtUpWithoutDroppingInk()
    {
        Rig rig;
        int completed = 0;
        connect(rig.item.get(), &DrawItem::strokeCompleted, this, [&] { ++completed; });
        constexpr int perMs = 100;
        int longest = 0;
        for (int t = 0; t < 1000; ++t) {
            for (int k = 0; k < perMs; ++k) {
                const bool last = t == 999 && k == perMs - 1;
                // The last stroke is placed apart from the rest. The others stay left of x = 80
                // and above y = 55, while this one runs from (150, 80) to (166, 80), so ink at
                // (160, 80) can come only from it.
                const QPointF from = last ? QPointF(150, 80) : QPointF(10 + k % 50, 10 + k % 40);
                rig.item->drawStart(points(5, from, {4, 0}), 0xFF0000, 4, 8, 500);
                longest = qMax(longest, rig.item->queuedCount());
            }
            rig.clock.advance(1);
        }
        // The limit is tested against the longest queue seen after any single drawStart(), not
        // just the length at the end of a millisecond.
        QVERIFY2(longest <= 64, qPrintable(QString::number(longest)));
        rig.clock.advance(1000);
        QCOMPARE(completed, 1000 * perMs);
        QVERIFY(!rig.item->isDraw());
        const auto inked = [](const QImage& image) {
            return !image.isNull() && qAlpha(image.pixel(160, 80)) > 0;
        };
        // The last stroke may have been merged or may still lie on the surface, depending on how
        // the backlog was worked off, so either picture will do.
        QVERIFY(inked(rig.layer.image()) || inked(rig.marge.image()));
    }

    void pointerFollowsAnimatedStrokes_data()
    {
        QTest::addColumn<int>("ink");
        QTest::addColumn<int>("drawingTime");
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QList<QPointF>>("positions"); // after each time
        QTest::addColumn<bool>("visible");

        // Points (10k, 5k) on a layer at (100, 50) scaled 0.5 x 2: x * 0.5 - 5 + 100,
        // y * 2 + 50.
        QTest::newRow("pointer stroke: pen-down and three at once, then three a step, shown")
            << 37 << 500 << QList<qint64>{0, 54, 55, 110}
            << QList<QPointF>{{110, 80}, {110, 80}, {125, 110}, {135, 130}} << true;
        QTest::newRow("line stroke moves it by ten points")
            << 8 << 500 << QList<qint64>{0}
            << QList<QPointF>{{135, 130}} << true;
        QTest::newRow("instant stroke: moves to the last point, stays hidden")
            << 8 << 0 << QList<qint64>{0} << QList<QPointF>{{135, 130}} << false;
    }

    void pointerFollowsAnimatedStrokes()
    {
        QFETCH(int, ink);
        QFETCH(int, drawingTime);
        QFETCH(QList<qint64>, times);
        QFETCH(QList<QPointF>, positions);
        QFETCH(bool, visible);

        Rig rig;
        rig.layer.setX(100);
        rig.layer.setY(50);
        rig.layer.setScaleX(0.5);
        rig.layer.setScaleY(2);
        rig.item->drawStart(points(9, {0, 0}, {10, 5}), 0xFF0000, 4, ink, drawingTime);
        QCOMPARE(rig.finger.isVisible(), visible);
        for (int i = 0; i < times.size(); ++i) {
            // The listed times are absolute, so only the difference to the present time is
            // advanced.
            rig.clock.advance(times[i] - rig.now());
            QCOMPARE(QPointF(rig.finger.x(), rig.finger.y()), positions[i]);
        }
        // A pointer stroke moves the pointer but must leave no ink, neither on the surface nor
        // after its merge.
        if (ink == 37)
            QVERIFY(isBlank(rig.layer.image()) && isBlank(rig.marge.image()));
    }

    void layersFollowStrokeKinds_data()
    {
        QTest::addColumn<QString>("boardKey");
        QTest::addColumn<QList<quint32>>("colours");
        QTest::addColumn<int>("layers");

        const quint32 red = 0xFF0000;
        const quint32 white = 0xFFFFFF;
        const quint32 dark = 0x003300;
        // A new layer begins when the kind changes between pen and eraser, not when the colour
        // does. The first stroke uses the layer that already exists, whichever kind it is.
        QTest::newRow("pens share a layer") << "#white" << QList<quint32>{red, 0x00FF00, red} << 1;
        QTest::newRow("pen, eraser, pen") << "#white" << QList<quint32>{red, white, red} << 3;
        QTest::newRow("eraser, pen, eraser") << "#white" << QList<quint32>{white, red, white} << 3;
        QTest::newRow("erasers share a layer") << "#white" << QList<quint32>{white, white} << 1;
        QTest::newRow("black board: 0x003300 erases") << "#black" << QList<quint32>{red, dark} << 2;
        QTest::newRow("black board: white is a pen") << "#black" << QList<quint32>{red, white} << 1;
        QTest::newRow("white board: 0x003300 is a pen") << "#white" << QList<quint32>{red, dark} << 1;
        QTest::newRow("quoted black key is black") << "\"#black\"" << QList<quint32>{red, dark} << 2;
        QTest::newRow("other keys are white") << "#Black" << QList<quint32>{red, white} << 2;
    }

    void layersFollowStrokeKinds()
    {
        QFETCH(QString, boardKey);
        QFETCH(QList<quint32>, colours);
        QFETCH(int, layers);

        Rig rig(boardKey);
        for (quint32 colour : colours)
            rig.item->drawStart(points(5), colour, 4, 8, 0);
        QCOMPARE(rig.item->layerCount(), layers);
        rig.item->removeAll();
        QCOMPARE(rig.item->layerCount(), 1);
    }

    void mergeLeavesOneEmptyLayer()
    {
        Rig rig;
        rig.item->drawStart(points(5), 0xFFFFFF, 4, 8, 0);
        rig.item->drawStart(points(5), 0xFF0000, 4, 8, 0);
        QCOMPARE(rig.item->layerCount(), 2);
        // The animated stroke completes at 100 ms, and its merge takes the two earlier layers
        // along with it.
        rig.item->drawStart(points(30), 0xFF0000, 4, 8, 500);
        rig.clock.advance(100);
        QCOMPARE(rig.item->layerCount(), 1);
        QVERIFY(isBlank(rig.item->surfaceImage()));
        QVERIFY(!isBlank(rig.marge.image()));
    }

    void badPointsAreSkipped()
    {
        Rig rig;
        // Starts at a value no step can report, so a missing signal is noticed as well.
        int total = -1;
        connect(rig.item.get(), &DrawItem::stepped, this, [&](int, int t) { total = t; });
        const QVariantList list{
            QVariantMap{{"x", 10}, {"y", 10}},
            QVariantMap{{"x", "abc"}, {"y", 5}},
            QVariantMap{{"y", 5}},
            QVariant(QStringLiteral("point(1, 2)")),
            QVariantMap{{"x", qQNaN()}, {"y", 1}},
            QVariantMap{{"x", 1e300}, {"y", -1e300}},
            QVariantMap{{"x", "30"}, {"y", "10"}},
        };
        rig.item->drawStart(list, 0xFF0000, qInf(), 8, 0);
        // Of seven entries, three count: the first, the huge but finite pair, and the pair given
        // as numeric text. Text that is no number, a missing x, an entry that is no map and NaN
        // drop out. The infinite thickness must not stop the call either.
        QCOMPARE(total, 3);
    }

    void destroyedItemLeavesItsInkAndNoTimer()
    {
        Rig rig;
        rig.item->drawStart(points(30), 0xFF0000, 4, 8, 500);
        rig.item->drawStart(points(5), 0xFF0000, 4, 8, 0);
        rig.item.reset();
        // The pixels belong to the layer, so ink already shown outlives the drawer, even with one
        // stroke half drawn and another waiting.
        QVERIFY(!isBlank(rig.layer.image()));
        QCOMPARE(rig.clock.pendingCount(), 0);
        rig.clock.advance(1000); // nothing left to fire into a dead drawer
    }

    void boardColourRule_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("black");

        // The key must equal #black exactly, after at most one enclosing pair of quotes is taken
        // off. A lone quote is both first and last character, and still must not be treated as a
        // pair.
        QTest::newRow("#black") << "#black" << true;
        QTest::newRow("quoted #black") << "\"#black\"" << true;
        QTest::newRow("#white") << "#white" << false;
        QTest::newRow("other case") << "#BLACK" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("one quote only") << "\"#black" << false;
        QTest::newRow("two pairs of quotes") << "\"\"#black\"\"" << false;
        QTest::newRow("blank inside quotes") << "\" #black\"" << false;
        QTest::newRow("lone quote") << "\"" << false;
    }

    void boardColourRule()
    {
        QFETCH(QString, key);
        QFETCH(bool, black);
        QCOMPARE(DrawBoardColor::isBlack(key), black);
        QCOMPARE(DrawBoardColor::code(key), black ? QStringLiteral("#003300") : QStringLiteral("#ffffff"));
        QCOMPARE(DrawBoardColor::eraserColor(key), black ? 0x003300u : 0xFFFFFFu);
    }
};

QTEST_MAIN(tst_DrawItem)
#include "tst_DrawItem.moc"
