#include "engine/DrawItem.h"
#include "engine/DrawLayer.h"
#include "engine/DrawPointer.h"
#include "platform/time/ManualClock.h"

#include <QPainter>
#include <QTest>
#include <QVariantMap>

#include <memory>

namespace {

QVariantList path(const QList<QPointF>& list)
{
    QVariantList out;
    for (const QPointF& p : list)
        out.append(QVariantMap{{"x", p.x()}, {"y", p.y()}});
    return out;
}

// A straight stroke of several points, so the smoothing keeps it straight.
QVariantList straight(QPointF from, QPointF to, int count = 5)
{
    QList<QPointF> list;
    for (int k = 0; k < count; ++k)
        list.append(from + (to - from) * (qreal(k) / (count - 1)));
    return path(list);
}

QRgb at(const QImage& image, int x, int y)
{
    if (image.isNull())
        return 0;
    return image.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(at(image, x, y));
}

bool isBlank(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) != 0)
                return false;
    return true;
}

bool near(int a, int b, int tolerance = 3)
{
    return qAbs(a - b) <= tolerance;
}

// Clock first: it must outlive the drawer's timers.
struct Rig {
    platform::ManualClock clock;
    DrawLayer layer;
    DrawLayer marge;
    std::unique_ptr<DrawItem> item;

    explicit Rig(const QString& boardKey = QStringLiteral("#white"), bool linesOnly = false,
                 qreal resolution = 1)
        : layer(200, 100, resolution)
        , marge(200, 100, resolution)
        , item(std::make_unique<DrawItem>(&layer, boardKey, nullptr, linesOnly))
    {
        item->setMargeImage(&marge);
    }
    void finish() { clock.advance(5000); }
};

} // namespace

class tst_DrawItemPixels : public QObject
{
    Q_OBJECT
private slots:
    void penInkHasItsColourAtHalfOpacity()
    {
        Rig rig;
        rig.item->drawStart(straight({20, 50}, {180, 50}), 0xFF0010, 4, 8, 0);
        const QRgb ink = at(rig.layer.image(), 100, 50);
        QVERIFY2(near(qAlpha(ink), 128), qPrintable(QString::number(qAlpha(ink))));
        QVERIFY(near(qRed(ink), 0xFF) && near(qGreen(ink), 0x00) && near(qBlue(ink), 0x10));
    }

    void oneLayerShowsAtHalfOpacityWhereStrokesCross()
    {
        Rig rig;
        rig.item->drawStart(straight({20, 50}, {180, 50}), 0xFF0000, 4, 8, 0);
        rig.item->drawStart(straight({100, 10}, {100, 90}), 0x0000FF, 4, 8, 0);
        const QRgb crossing = at(rig.layer.image(), 100, 50);
        QVERIFY2(near(qAlpha(crossing), 128), qPrintable(QString::number(qAlpha(crossing))));
        QVERIFY(near(qBlue(crossing), 0xFF) && near(qRed(crossing), 0)); // the later on top
    }

    void lineWidthIsTheThickness_data()
    {
        QTest::addColumn<qreal>("thickness");
        QTest::newRow("thin") << qreal(2);
        QTest::newRow("thick") << qreal(4);
        QTest::newRow("eraser-wide pen") << qreal(32);
    }

    void lineWidthIsTheThickness()
    {
        QFETCH(qreal, thickness);
        Rig rig;
        rig.item->drawStart(straight({20, 50}, {180, 50}), 0xFF0000, thickness, 8, 0);
        const QImage image = rig.layer.image();
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            rows += alphaAt(image, 100, y) > 0 ? 1 : 0;
        QCOMPARE(rows, int(thickness));
    }

    void endsAreRound()
    {
        Rig rig;
        rig.item->drawStart(straight({60, 50}, {140, 50}), 0xFF0000, 32, 8, 0);
        const QImage image = rig.layer.image();
        QVERIFY(alphaAt(image, 48, 50) > 100);  // 12 units before the end, on the axis
        QVERIFY(alphaAt(image, 50, 41) > 100);  // 13 units from the end point
        QCOMPARE(alphaAt(image, 47, 37), 0);    // inside a square cap, outside a round one
        QCOMPARE(alphaAt(image, 152, 63), 0);
        QCOMPARE(alphaAt(image, 40, 50), 0);
    }

    void cornersAreRoundInLinesOnlyMode()
    {
        Rig rig(QStringLiteral("#white"), true);
        rig.item->drawStart(path({{40, 80}, {100, 20}, {160, 80}}), 0xFF0000, 20, 8, 0);
        const QImage image = rig.layer.image();
        QVERIFY(alphaAt(image, 100, 12) > 100); // within the round join above the corner
        QCOMPARE(alphaAt(image, 100, 8), 0);    // where a mitre join would reach
    }

    void turnsAreRoundForEveryWidth_data()
    {
        QTest::addColumn<qreal>("thickness");
        QTest::newRow("pen of 4") << qreal(4);
        QTest::newRow("pen of 8") << qreal(8);
        QTest::newRow("wide pen") << qreal(16);
    }

    void turnsAreRoundForEveryWidth()
    {
        QFETCH(qreal, thickness);
        // Out and back along one line: the smoothed curve turns at (60, 50), where only a
        // round join reaches on beyond the turn, by half the width.
        Rig rig;
        rig.item->drawStart(path({{20, 50}, {100, 50}, {20, 50}}), 0xFF0000, thickness, 8, 0);
        const QImage image = rig.layer.image();
        const int beyond = 60 + int(thickness / 4);
        QVERIFY2(alphaAt(image, beyond, 50) > 50,
                 qPrintable(QString::number(alphaAt(image, beyond, 50))));
        QCOMPARE(alphaAt(image, 60 + int(thickness / 2) + 2, 50), 0);
    }

    void strokesAreSmoothedIntoCurves_data()
    {
        QTest::addColumn<bool>("linesOnly");
        QTest::addColumn<QPoint>("inked");
        QTest::addColumn<QPoint>("empty");
        // (20, 90) (100, 10) (180, 90): the curve's apex is (100, 50); the lines meet at
        // (100, 10).
        QTest::newRow("curve through the midpoint") << false << QPoint(100, 49) << QPoint(100, 12);
        QTest::newRow("lines only through the corner") << true << QPoint(100, 11) << QPoint(100, 49);
    }

    void strokesAreSmoothedIntoCurves()
    {
        QFETCH(bool, linesOnly);
        QFETCH(QPoint, inked);
        QFETCH(QPoint, empty);
        Rig rig(QStringLiteral("#white"), linesOnly);
        rig.item->drawStart(path({{20, 90}, {100, 10}, {180, 90}}), 0xFF0000, 2, 8, 0);
        const QImage image = rig.layer.image();
        QVERIFY(alphaAt(image, inked.x(), inked.y()) > 0);
        QCOMPARE(alphaAt(image, empty.x(), empty.y()), 0);
    }

    void twoEqualPointsLeaveADiagonalDot()
    {
        Rig rig;
        rig.item->drawStart(path({{10, 10}, {10, 10}}), 0xFF0000, 1, 8, 0);
        const QImage image = rig.layer.image();
        QVERIFY(alphaAt(image, 10, 10) > 0);
        QVERIFY(alphaAt(image, 11, 11) > 0);
        QCOMPARE(alphaAt(image, 13, 13), 0);
        QCOMPARE(alphaAt(image, 8, 8), 0);
    }

    void onePointDrawsNothing()
    {
        Rig rig;
        rig.item->drawStart(path({{50, 50}}), 0xFF0000, 32, 8, 0);
        QVERIFY(isBlank(rig.layer.image()));
    }

    void resolutionScalesThePicture()
    {
        Rig rig(QStringLiteral("#white"), false, 0.5);
        QCOMPARE(rig.layer.pixelSize(), QSize(100, 50));
        rig.item->drawStart(straight({20, 50}, {180, 50}), 0xFF0000, 4, 8, 0);
        const QImage image = rig.layer.image();
        QCOMPARE(image.size(), QSize(100, 50));
        QVERIFY(alphaAt(image, 50, 25) > 0);
        QCOMPARE(alphaAt(image, 50, 28), 0); // 4 units are 2 pixels
    }

    void eraserKinds_data()
    {
        QTest::addColumn<QString>("boardKey");
        QTest::addColumn<quint32>("colour");
        QTest::addColumn<bool>("erases");

        QTest::newRow("white board, white") << "#white" << 0xFFFFFFu << true;
        QTest::newRow("white board, dark green is a pen") << "#white" << 0x003300u << false;
        QTest::newRow("black board, dark green") << "#black" << 0x003300u << true;
        QTest::newRow("black board, white is a pen") << "#black" << 0xFFFFFFu << false;
        QTest::newRow("quoted black board") << "\"#black\"" << 0x003300u << true;
        QTest::newRow("unknown key is white") << "#grey" << 0xFFFFFFu << true;
        QTest::newRow("near the board colour is a pen") << "#black" << 0x003301u << false;
    }

    void eraserKinds()
    {
        QFETCH(QString, boardKey);
        QFETCH(quint32, colour);
        QFETCH(bool, erases);

        Rig rig(boardKey);
        rig.item->drawStart(straight({20, 50}, {180, 50}), 0xFF0000, 4, 8, 0);
        rig.item->drawStart(straight({100, 10}, {100, 90}), colour, 8, 8, 0);
        const QImage image = rig.layer.image();
        if (erases) {
            QCOMPARE(alphaAt(image, 100, 50), 0);  // the red line is cut
            QCOMPARE(alphaAt(image, 100, 20), 0);  // and the eraser shows nowhere
            QVERIFY(alphaAt(image, 60, 50) > 100); // the rest of the line stays
        } else {
            const QRgb top = at(image, 100, 20);
            QVERIFY(near(qAlpha(top), 128));
            QCOMPARE(qRgb(qRed(top), qGreen(top), qBlue(top)) & 0xF0F0F0u,
                     QRgb(0xFF000000u | colour) & 0xF0F0F0u);
        }
    }

    void penEraserPenOnOneSurface()
    {
        Rig rig;
        rig.item->drawStart(straight({20, 50}, {180, 50}), 0xFF0000, 4, 8, 0);
        rig.item->drawStart(straight({100, 10}, {100, 90}), 0xFFFFFF, 16, 8, 0);
        rig.item->drawStart(straight({20, 52}, {180, 52}), 0x0000FF, 2, 8, 0);
        QCOMPARE(rig.item->layerCount(), 3);
        const QImage image = rig.layer.image();
        QCOMPARE(alphaAt(image, 100, 49), 0);       // first pen erased where they cross
        const QRgb second = at(image, 100, 52);     // second pen drawn over the cut
        QVERIFY(near(qAlpha(second), 128) && near(qBlue(second), 255) && near(qRed(second), 0));
    }

    void eraserPenEraserKeepsPenBlending()
    {
        Rig rig;
        rig.item->drawStart(straight({20, 50}, {180, 50}), 0xFFFFFF, 16, 8, 0);
        rig.item->drawStart(straight({20, 50}, {180, 50}), 0xFF0000, 4, 8, 0);
        rig.item->drawStart(straight({100, 10}, {100, 90}), 0xFFFFFF, 16, 8, 0);
        QCOMPARE(rig.item->layerCount(), 3);
        const QImage image = rig.layer.image();
        QCOMPARE(alphaAt(image, 100, 50), 0);
        const QRgb pen = at(image, 40, 50);
        QVERIFY(near(qAlpha(pen), 128) && near(qRed(pen), 255));
    }

    void animatedStrokeIsMergedAndTheSurfaceEmptied()
    {
        Rig rig;
        rig.item->drawStart(straight({20, 50}, {180, 50}, 30), 0xFF0000, 4, 8, 500);
        rig.finish();
        QVERIFY(isBlank(rig.layer.image()));
        QCOMPARE(rig.item->layerCount(), 1);
        const QRgb merged = at(rig.marge.image(), 100, 50);
        QVERIFY(near(qAlpha(merged), 128) && near(qRed(merged), 255));
    }

    void mergeKeepsEarlierMergedInkAndInstantStrokes()
    {
        Rig rig;
        rig.item->drawStart(straight({20, 20}, {180, 20}), 0x00FF00, 4, 8, 500);
        rig.finish();
        rig.item->drawStart(straight({20, 80}, {180, 80}), 0x0000FF, 4, 8, 0); // not merged
        QVERIFY(alphaAt(rig.layer.image(), 100, 80) > 0);
        QCOMPARE(alphaAt(rig.marge.image(), 100, 80), 0);
        rig.item->drawStart(straight({20, 50}, {180, 50}), 0xFF0000, 4, 8, 500);
        rig.finish();
        const QImage merged = rig.marge.image();
        QVERIFY(near(qGreen(at(merged, 100, 20)), 255));
        QVERIFY(near(qBlue(at(merged, 100, 80)), 255));
        QVERIFY(near(qRed(at(merged, 100, 50)), 255));
        QVERIFY(isBlank(rig.layer.image()));
    }

    void withoutAMergePictureTheInkStaysOnTheSurface()
    {
        platform::ManualClock clock;
        DrawLayer layer(200, 100);
        DrawItem item(&layer, QStringLiteral("#white"));
        item.drawStart(straight({20, 50}, {180, 50}, 30), 0xFF0000, 4, 8, 500);
        clock.advance(1000);
        QVERIFY(alphaAt(layer.image(), 100, 50) > 0);
    }

    void drawBreakLeavesTheDrawnPartUnmerged()
    {
        Rig rig;
        rig.item->drawStart(straight({10, 50}, {190, 50}, 30), 0xFF0000, 4, 8, 500);
        rig.clock.advance(60); // 21 of 30 points
        rig.item->drawBreak();
        rig.finish();
        const QImage surface = rig.layer.image();
        QVERIFY(alphaAt(surface, 30, 50) > 0);
        QCOMPARE(alphaAt(surface, 180, 50), 0);
        QVERIFY(isBlank(rig.marge.image()));
    }

    void removeAllMidStrokeShowsNothingOfTheRest()
    {
        Rig rig;
        rig.item->drawStart(straight({10, 50}, {190, 50}, 30), 0xFF0000, 4, 8, 500);
        rig.clock.advance(10);
        rig.item->removeAll();
        rig.finish();
        QVERIFY(isBlank(rig.layer.image()));
        QVERIFY(isBlank(rig.marge.image()));
    }

    // The eraser removes merged ink from the merge picture but never the board picture
    // or the background, which are separate pictures under it.
    void eraserRemovesMergedInkOnly_data()
    {
        QTest::addColumn<QString>("boardKey");
        QTest::addColumn<quint32>("eraser");
        QTest::addColumn<int>("eraserTime");

        QTest::newRow("white board, instant eraser") << "#white" << 0xFFFFFFu << 0;
        QTest::newRow("white board, animated eraser") << "#white" << 0xFFFFFFu << 500;
        QTest::newRow("black board, instant eraser") << "#black" << 0x003300u << 0;
        QTest::newRow("black board, animated eraser") << "#black" << 0x003300u << 500;
    }

    void eraserRemovesMergedInkOnly()
    {
        QFETCH(QString, boardKey);
        QFETCH(quint32, eraser);
        QFETCH(int, eraserTime);

        Rig rig(boardKey);
        QImage background(200, 100, QImage::Format_ARGB32_Premultiplied);
        background.fill(QColor(0x00, 0x33, 0x00));
        QImage board(200, 100, QImage::Format_ARGB32_Premultiplied);
        board.fill(Qt::transparent);
        {
            QPainter p(&board);
            p.fillRect(QRect(0, 30, 200, 40), QColor(0x20, 0x40, 0xC0));
        }
        const QImage backgroundBefore = background.copy();
        const QImage boardBefore = board.copy();

        rig.item->drawStart(straight({20, 50}, {180, 50}, 30), 0xFF0000, 4, 8, 500);
        rig.finish();
        QVERIFY(alphaAt(rig.marge.image(), 100, 50) > 100);
        rig.item->drawStart(straight({100, 5}, {100, 95}), eraser, 32, 8, eraserTime);
        rig.finish();

        QCOMPARE(alphaAt(rig.marge.image(), 100, 50), 0);       // merged ink gone
        QVERIFY(alphaAt(rig.marge.image(), 40, 50) > 100);      // elsewhere kept
        QCOMPARE(alphaAt(rig.layer.image(), 100, 50), 0);       // eraser paints nothing
        QCOMPARE(board, boardBefore);
        QCOMPARE(background, backgroundBefore);

        // What the screen shows: background, board picture, merge picture, stroke layer.
        QImage screen = background.copy();
        {
            QPainter p(&screen);
            p.drawImage(0, 0, board);
            p.drawImage(0, 0, rig.marge.image());
            p.drawImage(0, 0, rig.layer.image());
        }
        QCOMPARE(at(screen, 100, 50), at(board, 100, 50));      // the board picture shows
        QCOMPARE(at(screen, 100, 10), at(background, 100, 10)); // and the background
        QVERIFY(at(screen, 40, 50) != at(board, 40, 50));       // ink still over it
    }

    // An erase while strokes wait: none of them ever appears.
    void eraseDuringABacklog()
    {
        Rig rig;
        rig.item->drawStart(straight({10, 20}, {190, 20}, 40), 0xFF0000, 4, 8, 500);
        rig.item->drawStart(straight({10, 50}, {190, 50}, 40), 0x00FF00, 4, 8, 500);
        rig.item->drawStart(straight({10, 80}, {190, 80}, 40), 0x0000FF, 4, 8, 0);
        rig.clock.advance(60);
        QVERIFY(alphaAt(rig.layer.image(), 20, 20) > 0);
        rig.item->erase();
        QVERIFY(!rig.item->isDraw());
        rig.finish();
        QVERIFY(isBlank(rig.layer.image()));
        QVERIFY(isBlank(rig.marge.image()));

        // The next stroke draws normally.
        rig.item->drawStart(straight({10, 50}, {190, 50}, 10), 0x00FF00, 4, 8, 500);
        rig.finish();
        QVERIFY(alphaAt(rig.marge.image(), 100, 50) > 0);
        QCOMPARE(alphaAt(rig.marge.image(), 100, 20), 0);
        QCOMPARE(alphaAt(rig.marge.image(), 100, 80), 0);
    }

    // Alternating pen and eraser folds the layers under the top one: the result equals
    // drawing them one by one.
    void manyAlternatingLayersComposeInOrder()
    {
        Rig rig;
        for (int i = 0; i < 40; ++i) {
            const qreal y = 10 + 2 * i;
            rig.item->drawStart(straight({20, y}, {180, y}), 0xFF0000, 4, 8, 0);
            rig.item->drawStart(straight({30.0 + 3 * i, 5}, {30.0 + 3 * i, 95}), 0xFFFFFF, 2, 8, 0);
        }
        QCOMPARE(rig.item->layerCount(), 80);
        const QImage image = rig.layer.image();
        QCOMPARE(alphaAt(image, 30 + 3 * 39, 88), 0);  // the last eraser cut the last line
        QVERIFY(alphaAt(image, 170, 88) > 100);        // beyond every eraser, ink stays
        QCOMPARE(alphaAt(image, 30, 9), 0);            // the first eraser cut the first line
        // The first two lines overlap on rows 10 and 11, each on its own half-opaque layer.
        QVERIFY(near(alphaAt(image, 170, 11), 191));
    }
};

QTEST_MAIN(tst_DrawItemPixels)
#include "tst_DrawItemPixels.moc"
