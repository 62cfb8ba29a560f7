/*
 * Two rigs with equal layers take the same seeded strokes: one draws them through drawStart with a
 * last argument of 0, the other hands them over as a batch to drawAtOnceInBackground. The batch
 * starts on return, but its result is waited for by running the event loop, and after that the
 * pictures and signal traces of both rigs are compared. The remaining tests look at what surrounds
 * a batch: how many threads the process gains, what later calls do, and what stays when the drawer
 * is destroyed. A ManualClock is made before the rigs in each test, so it outlives them, and its
 * time moves when a test advances it.
 */
#include "engine/DrawItem.h"
#include "engine/DrawLayer.h"
#include "engine/DrawPointer.h"
#include "platform/time/ManualClock.h"

#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QTest>
#include <QVariantMap>

#include <algorithm>
#include <memory>

// Strokes drawn at once on a worker thread equal, pixel for pixel, those drawn one after
// the other on the UI thread: the surface, the merge picture their erasers cut, the layer
// count, the signals and the pointer.
namespace {

struct Spec {
    QVariantList points;
    quint32 color;
    qreal thickness;
    int ink;
};

// A seeded generator gives the same list on each run, so a failing stroke can be reproduced. The
// strokes cover the odd cases by their index: short ones, erasers, another ink number and both
// forms of point.
QList<Spec> randomStrokes(int count, quint32 seed, quint32 eraser, bool pointers)
{
    QRandomGenerator rng(seed);
    QList<Spec> strokes;
    for (int s = 0; s < count; ++s) {
        QVariantList points;
        qreal x = rng.bounded(200);
        qreal y = rng.bounded(150);
        // The upper bound is exclusive: strokes 0, 7, 14 and so on get 0 to 2 points, the others 0
        // to 39. Empty strokes and single dots are therefore part of the input.
        const int n = rng.bounded(s % 7 == 0 ? 3 : 40);
        for (int k = 0; k < n; ++k) {
            // A step is -10 to 10, since bounded(21) gives 0 to 20. The clamp includes 200 and
            // 150, one past the last pixel of a 200 by 150 surface, so strokes also run along the
            // border.
            x = qBound<qreal>(0, x + rng.bounded(21) - 10, 200);
            y = qBound<qreal>(0, y + rng.bounded(21) - 10, 150);
            // Points alternate between a map with x and y and a QPoint, so both forms are read
            // within one stroke. The coordinates are whole numbers, and the cast to int loses
            // nothing.
            points << (k % 2 ? QVariant(QPoint(int(x), int(y))) : QVariant(QVariantMap{{"x", x}, {"y", y}}));
        }
        const bool erases = s % 5 == 4;
        // With pointers on, strokes 8, 17, 26 and so on carry ink 37. Stroke 44 meets both
        // conditions (44 % 5 is 4, 44 % 9 is 8), so an eraser with that ink occurs too.
        const int ink = pointers && s % 9 == 8 ? 37 : 8;
        // The shift walks through the pen colours: index 0 gives 0xFF0000, 1 gives 0x00FF00, 2
        // gives 0x0000FF. Erasers are 32 wide against 2 or 4 for pens, so they cut across many
        // earlier strokes.
        strokes.append({points, erases ? eraser : 0xFF0000u >> (8 * (s % 3)), erases ? 32.0 : (s % 2 ? 4.0 : 2.0), ink});
    }
    return strokes;
}

// The item is given the addresses of both layers and the pointer, so it is declared after them and
// destroyed before them. The signal handlers capture this, so a rig must stay at its address: the
// tests keep it on the stack or behind a unique_ptr.
struct Rig {
    DrawLayer layer;
    DrawLayer marge;
    DrawPointer finger;
    std::unique_ptr<DrawItem> item;
    QStringList signalTrace;

    Rig(const QString& key, qreal resolution, bool linesOnly)
        : layer(200, 150, resolution)
        , marge(200, 150, resolution)
    {
        item = std::make_unique<DrawItem>(&layer, key, &finger, linesOnly);
        item->setMargeImage(&marge);
        // Ink already merged, for the erasers to cut.
        QImage merged = marge.blankImage();
        // Half transparent blue covers the whole merge picture, so an eraser stroke that cuts it
        // at another place or to another depth changes pixels the comparison sees.
        merged.fill(QColor(0, 0, 255, 128));
        marge.setImage(merged);
        // Both signals write to one list, so the comparison also covers their order among each
        // other: a step is noted as "3/10", a completed stroke as M or D.
        QObject::connect(item.get(), &DrawItem::stepped, [this](int r, int t) {
            signalTrace << QStringLiteral("%1/%2").arg(r).arg(t);
        });
        QObject::connect(item.get(), &DrawItem::strokeCompleted, [this](bool m) { signalTrace << (m ? "M" : "D"); });
    }
};

} // namespace

class tst_DrawThreads : public QObject
{
    Q_OBJECT
private slots:
    void backgroundEqualsOneThread_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qreal>("resolution");
        QTest::addColumn<bool>("linesOnly");
        QTest::addColumn<bool>("pointers");
        QTest::addColumn<int>("count");

        QTest::newRow("white board, pens and erasers") << "#white" << 1.0 << false << false << 300;
        QTest::newRow("black board with pointer strokes") << "#black" << 1.0 << false << true << 300;
        QTest::newRow("thumbnail resolution") << "#white" << 0.125 << false << false << 300;
        QTest::newRow("high resolution, lines only") << "#white" << 2.0 << true << false << 120;
        // A single stroke is index 0, which has at most two points: the smallest batch, with
        // hardly anything to draw.
        QTest::newRow("one stroke") << "#white" << 1.0 << false << false << 1;
    }

    // The strokes are drawn one by one first, which gives the expected result, then the same list
    // goes to a second rig as one batch.
    void backgroundEqualsOneThread()
    {
        QFETCH(QString, key);
        QFETCH(qreal, resolution);
        QFETCH(bool, linesOnly);
        QFETCH(bool, pointers);
        QFETCH(int, count);

        platform::ManualClock clock;
        const quint32 eraser = key == u"#black" ? 0x003300u : 0xFFFFFFu;
        const QList<Spec> strokes = randomStrokes(count, 1234, eraser, pointers);

        Rig one(key, resolution, linesOnly);
        for (const Spec& s : strokes)
            one.item->drawStart(s.points, s.color, s.thickness, s.ink, 0);

        Rig threaded(key, resolution, linesOnly);
        // QImage shares its pixels until one side writes, so this copy keeps the old picture even
        // when the layer is painted later.
        const QImage before = threaded.layer.image();
        QList<DrawItem::StrokeArgs> batch;
        for (const Spec& s : strokes)
            batch.append({s.points, s.color, s.thickness, s.ink});
        threaded.item->drawAtOnceInBackground(batch);
        // The item has to report that it draws as soon as the call returns. No event is processed
        // between the call and the next comparison, so the picture must still be the old one,
        // however far the worker has come.
        QVERIFY(threaded.item->isDraw());
        // The screen shows what it showed until the drawing is done.
        QCOMPARE(threaded.layer.image(), before);
        // QTRY_VERIFY runs the event loop while it waits, so whatever the worker posts to this
        // thread can arrive.
        QTRY_VERIFY(!threaded.item->isDraw());

        QCOMPARE(threaded.layer.image(), one.layer.image());
        QCOMPARE(threaded.marge.image(), one.marge.image());
        QCOMPARE(threaded.item->layerCount(), one.item->layerCount());
        QCOMPARE(threaded.signalTrace, one.signalTrace);
        QCOMPARE(QPointF(threaded.finger.x(), threaded.finger.y()), QPointF(one.finger.x(), one.finger.y()));
        QCOMPARE(threaded.finger.isVisible(), one.finger.isVisible());
        // Neither way of drawing may leave a timer waiting on the clock.
        QCOMPARE(clock.pendingCount(), 0);
    }

    // Several boards at once, as a first synchronisation draws them, on the threads of the
    // drawing pool: all equal the boards drawn one stroke after the other.
    void boardsDrawnSideBySideEqualOneThread()
    {
        platform::ManualClock clock;
        struct Board {
            QString key;
            qreal resolution;
            quint32 seed;
        };
        // Different seeds give each board its own strokes, so a result delivered to the wrong
        // board shows up as a difference. Two colours and three resolutions are mixed in the same
        // run.
        const QList<Board> boards{{"#white", 1.0, 11}, {"#black", 1.0, 12}, {"#white", 0.125, 13}, {"#black", 2.0, 14}};
        std::vector<std::unique_ptr<Rig>> one;
        std::vector<std::unique_ptr<Rig>> threaded;
        for (const Board& b : boards) {
            const quint32 eraser = b.key == u"#black" ? 0x003300u : 0xFFFFFFu;
            const QList<Spec> strokes = randomStrokes(250, b.seed, eraser, false);
            one.push_back(std::make_unique<Rig>(b.key, b.resolution, false));
            for (const Spec& s : strokes)
                one.back()->item->drawStart(s.points, s.color, s.thickness, s.ink, 0);
            threaded.push_back(std::make_unique<Rig>(b.key, b.resolution, false));
            QList<DrawItem::StrokeArgs> batch;
            for (const Spec& s : strokes)
                batch.append({s.points, s.color, s.thickness, s.ink});
            // The batch starts inside the loop, so it can draw while this thread already works on
            // the expected picture of the next board.
            threaded.back()->item->drawAtOnceInBackground(batch);
        }
        // Waiting board by board is enough: the event loop that runs for one board also serves the
        // others, which may finish in any order.
        for (size_t n = 0; n < threaded.size(); ++n) {
            QTRY_VERIFY(!threaded[n]->item->isDraw());
            QCOMPARE(threaded[n]->layer.image(), one[n]->layer.image());
            QCOMPARE(threaded[n]->marge.image(), one[n]->marge.image());
            QCOMPARE(threaded[n]->item->layerCount(), one[n]->item->layerCount());
            QCOMPARE(threaded[n]->signalTrace, one[n]->signalTrace);
        }
    }

    // The boards of a lesson, with their thumbnails, drawn at once share one thread for each
    // CPU the process may run on: never a thread of their own each.
    void boardsShareThreadsSizedByTheCpus()
    {
        platform::ManualClock clock;
        // Linux lists the number of threads in this file as "Threads:" and a number; mid(8) cuts
        // the label off. Without the file or the line the result is -1, and the check on the
        // starting count fails.
        const auto threadCount = [] {
            QFile status(QStringLiteral("/proc/self/status"));
            if (!status.open(QIODevice::ReadOnly))
                return -1;
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("Threads:"))
                    return line.mid(8).trimmed().toInt();
            return -1;
        };
        const int before = threadCount();
        QVERIFY(before > 0);
        // Eight boards more than CPUs make a thread per board visible: with 4 CPUs there are 12
        // boards, but at most 4 more threads are allowed.
        const int boards = QThread::idealThreadCount() + 8;
        std::vector<std::unique_ptr<Rig>> rigs;
        for (int n = 0; n < boards; ++n) {
            rigs.push_back(std::make_unique<Rig>(QStringLiteral("#white"), 1.0, false));
            QList<DrawItem::StrokeArgs> batch;
            for (const Spec& s : randomStrokes(60, quint32(20 + n), 0xFFFFFFu, false))
                batch.append({s.points, s.color, s.thickness, s.ink});
            rigs.back()->item->drawAtOnceInBackground(batch);
        }
        int most = threadCount();
        const auto busy = [&] {
            return std::any_of(rigs.cbegin(), rigs.cend(), [](const auto& r) { return r->item->isDraw(); });
        };
        // The count is sampled between short rounds of event handling, and the highest value is
        // kept. The events must run here, or the items could not learn that their batches are
        // done.
        while (busy()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            most = std::max(most, threadCount());
        }
        QVERIFY2(most - before <= QThread::idealThreadCount(),
                 qPrintable(QStringLiteral("%1 threads more for %2 CPUs").arg(most - before).arg(QThread::idealThreadCount())));
    }

    // Calls that arrive while a batch draws act after it, as they would after strokes
    // drawn at once: a second batch, an animated stroke, an erase.
    void callsDuringBackgroundDrawingComeAfterIt_data()
    {
        // The word selects the branch in act; the row name is just for the test report.
        QTest::addColumn<QString>("call");
        QTest::newRow("second batch") << "batch";
        QTest::newRow("animated stroke") << "animated";
        QTest::newRow("removeAll") << "clear";
        QTest::newRow("erase") << "erase";
        QTest::newRow("drawAllData, then an instant batch") << "all";
    }

    void callsDuringBackgroundDrawingComeAfterIt()
    {
        QFETCH(QString, call);
        platform::ManualClock clock;
        const QList<Spec> first = randomStrokes(200, 99, 0xFFFFFF, false);
        const QList<Spec> second = randomStrokes(50, 7, 0xFFFFFF, false);
        const auto args = [](const QList<Spec>& specs) {
            QList<DrawItem::StrokeArgs> out;
            for (const Spec& s : specs)
                out.append({s.points, s.color, s.thickness, s.ink});
            return out;
        };
        // Both rigs go through the same calls in the same order. What differs is how instant
        // strokes are handed over: as a batch, or one drawStart after the other.
        const auto act = [&](Rig& rig, bool threaded) {
            if (threaded)
                rig.item->drawAtOnceInBackground(args(first));
            else
                for (const Spec& s : first)
                    rig.item->drawStart(s.points, s.color, s.thickness, s.ink, 0);
            if (call == u"batch") {
                if (threaded)
                    rig.item->drawAtOnceInBackground(args(second));
                else
                    for (const Spec& s : second)
                        rig.item->drawStart(s.points, s.color, s.thickness, s.ink, 0);
            } else if (call == u"animated") {
                // Stroke 1 is taken because stroke 0 of a list has at most two points. The last
                // argument is 500 here instead of 0, which makes this the animated case.
                rig.item->drawStart(second.at(1).points, 0x00FF00, 4, 8, 500);
            } else if (call == u"clear") {
                rig.item->removeAll();
            } else if (call == u"erase") {
                rig.item->erase();
            } else if (call == u"all") {
                rig.item->drawAllData();
                if (threaded)
                    rig.item->drawAtOnceInBackground(args(second));
                else
                    for (const Spec& s : second)
                        rig.item->drawStart(s.points, s.color, s.thickness, s.ink, 0);
            }
        };
        Rig one(QStringLiteral("#white"), 1.0, false);
        act(one, false);
        Rig threaded(QStringLiteral("#white"), 1.0, false);
        act(threaded, true);
        if (threaded.item)
            QTRY_VERIFY(!threaded.item->isDrawingInBackground());
        // The manual clock stands still during the wait, so an animated stroke has not moved on by
        // itself. Both rigs have the same clock, and 5000 is far beyond the 500 of the stroke.
        clock.advance(5000);
        QCOMPARE(threaded.layer.image(), one.layer.image());
        QCOMPARE(threaded.marge.image(), one.marge.image());
        QCOMPARE(threaded.signalTrace, one.signalTrace);
        if (one.item)
            QCOMPARE(threaded.item->isDraw(), one.item->isDraw());
    }
    // The drawer goes away while its batch draws (a screen left during its first
    // synchronisation): it does not wait for the batch, and its layers keep what they
    // showed before the batch began.
    void drawerDestroyedMidDrawingKeepsWhatWasShown()
    {
        platform::ManualClock clock;
        const QList<Spec> before = randomStrokes(20, 5, 0xFFFFFF, false);
        // The batch is a hundred times the size of the first list, so that it is still being drawn
        // when the item is destroyed.
        const QList<Spec> batch = randomStrokes(2000, 99, 0xFFFFFF, false);
        Rig rig(QStringLiteral("#white"), 1.0, false);
        for (const Spec& s : before)
            rig.item->drawStart(s.points, s.color, s.thickness, s.ink, 0);
        Rig shown(QStringLiteral("#white"), 1.0, false);
        for (const Spec& s : before)
            shown.item->drawStart(s.points, s.color, s.thickness, s.ink, 0);
        // The reference rig loses its item as well. Whatever the destructor itself does to the
        // layers then happens on both sides, and the comparison shows the effect of the batch
        // alone.
        shown.item.reset();
        QList<DrawItem::StrokeArgs> args;
        for (const Spec& s : batch)
            args.append({s.points, s.color, s.thickness, s.ink});
        rig.item->drawAtOnceInBackground(args);
        // Without a batch in progress the rest would prove nothing, so this is checked right
        // before the item goes.
        QVERIFY(rig.item->isDrawingInBackground());
        rig.item.reset();
        QCOMPARE(rig.layer.image(), shown.layer.image());
        QCOMPARE(rig.marge.image(), shown.marge.image());
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(tst_DrawThreads)
#include "tst_DrawThreads.moc"
