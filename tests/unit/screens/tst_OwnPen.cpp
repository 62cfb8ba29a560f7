// The student's own pen without a window: the palette's state after tap sequences, the stroke
// command's data for gesture sequences (points newest first, clamped exit point, a new stroke
// on re-entry with the button held), and the flattening of pen and eraser strokes into the
// board's merge pictures.

#include "screens/join/OwnPen.h"

#include "engine/CommandParser.h"
#include "engine/DrawLayer.h"
#include "platform/ui/Controls.h"
#include "shell/core/Const.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

#include <memory>

namespace {

// The palette's images and frame as the view has them.
const char* kPalette = R"(
import QtQuick
Item {
    Item { objectName: "grpSelectColor" }
    Repeater {
        model: ["imgColorDefault", "imgColorRed", "imgColorGreen", "imgColorYellow", "imgColorBlue", "imgColorWater"]
        Item { objectName: modelData; x: 10 + 40 * index; y: 6; property url source }
    }
    Item { objectName: "imgModeDraw"; property url source }
    Item { objectName: "imgModeEraser"; property url source }
    Item { objectName: "imgModePoint"; property url source }
    Item { objectName: "imgThicknessThin"; property url source }
    Item { objectName: "imgThicknessThick"; property url source }
}
)";

// Runs an OwnPen with no session behind it. The host callbacks read active, board and layers when
// they are called, so a test can change them between taps and gestures, and each stroke command
// the pen sends is appended to sent. The callbacks hold the address of this object, so it has to
// stay where it was built.
struct Pen
{
    QQmlEngine engine;
    // Declared after the engine that creates it, so it is destroyed before that engine.
    std::unique_ptr<QQuickItem> palette;
    // Lookup table only, it deletes nothing: the layers are created with the palette as their
    // parent.
    QHash<QString, QObject*> layers;
    bool active = true;
    QString board = QStringLiteral("#black");
    QList<QVariantMap> sent;
    // Declared last and so destroyed first, while the layers and palette its callbacks look up
    // still exist.
    std::unique_ptr<OwnPen> pen;

    Pen()
    {
        QQmlComponent c(&engine);
        c.setData(kPalette, QUrl("qrc:/palette.qml"));
        palette.reset(qobject_cast<QQuickItem*>(c.create()));
        // Both a QML error and a root that is no QQuickItem end here as null. Going on would only
        // crash later in a lookup, so the run stops with the QML message.
        if (!palette)
            qFatal("%s", qPrintable(c.errorString()));
        // The size matches the range that exit points are clamped to in strokes_data: x from 0 to
        // 800, y from 0 to 600.
        for (const char* name : {"spcDrawArea", "spcReadyDrawArea1", "imgDrawArea", "readyKeepDraw1"})
            layers.insert(QString::fromLatin1(name), new DrawLayer(800, 600, 0.25, palette.get()));
        OwnPen::Host host;
        host.penActive = [this] { return active; };
        host.control = [this](const QString& id) -> QObject* {
            // An id missing from the hash yields null and falls through to the palette, so layers
            // and palette images share one lookup.
            if (QObject* l = layers.value(id))
                return l;
            return platform::Controls::find(palette.get(), id);
        };
        // Fixed at board 1, which is why the layers with a board number exist only with the suffix
        // 1.
        host.activeScreen = [] { return 1; };
        host.boardColor = [this] { return board; };
        // An eraser stroke is expected to carry this code with 0x in place of the #: "#003300"
        // arrives as "0x003300" in strokeData_data.
        host.boardColorCode = [this] { return board == u"#black" ? QStringLiteral("#003300") : QStringLiteral("#ffffff"); };
        host.sendStroke = [this](const QVariantMap& d) { sent << d; };
        pen = std::make_unique<OwnPen>(host);
    }
    // The id has to be the objectName of a palette item that declares a source property.
    QString source(const char* id) const
    {
        return palette->findChild<QObject*>(id)->property("source").toUrl().toString();
    }
    void tap(const QString& id)
    {
        // An id with neither prefix goes to the thickness handler, so a mistyped name ends up
        // there too.
        if (id.startsWith("imgColor"))
            pen->imgColor_clickHandler(id);
        else if (id.startsWith("imgMode"))
            pen->imgMode_clickHandler(id);
        else
            pen->imgThicknessChange_clickHandler(id);
    }
    // The pen start: thin, default colour, draw mode.
    void start()
    {
        // Draw mode is not tapped here, yet the rows without further taps expect mode 0 with the
        // draw image on.
        tap("imgThicknessThin");
        tap("imgColorDefault");
    }
    // "d x y", "m x y", "u x y", "o x y" (roll out), "h x y" / "r x y" (back over, button held / released)
    void gesture(const QString& script)
    {
        // Each step needs a letter and two numbers, as both are read without a length check. The
        // trim drops the blank after a semicolon, so "d 1 1; m 5.9 5" is a press at (1, 1) and a
        // move to (5.9, 5). An unlisted letter does nothing.
        for (const QString& step : script.split(';', Qt::SkipEmptyParts)) {
            const QStringList w = step.trimmed().split(' ');
            const QPointF p(w[1].toDouble(), w[2].toDouble());
            switch (w[0][0].toLatin1()) {
            case 'd': pen->grpDrawArea_mouseDownHandler(p); break;
            case 'm': pen->grpDrawArea_mouseMoveHandler(p); break;
            case 'u': pen->grpDrawArea_mouseUpHandler(p); break;
            case 'o': pen->grpDrawArea_rollOutHandler(p); break;
            // Differs from 'r' only in the flag for the held button, which decides whether a new
            // stroke starts.
            case 'h': pen->grpDrawArea_rollOverHandler(p, true); break;
            case 'r': pen->grpDrawArea_rollOverHandler(p, false); break;
            }
        }
    }
    static QString points(const QVariantMap& d) { return CommandParser::writeStrokelist(d.value("strokelist").toList()); }
    // The cast holds because the constructor puts nothing but DrawLayer objects into the hash.
    DrawLayer* layer(const char* name) const { return static_cast<DrawLayer*>(layers.value(name)); }
};

// Takes a point in board units and scales it to the layer's pixels: at a resolution of 0.25, (400,
// 300) reads pixel (100, 75). A layer with no image yet counts as transparent, and the point has
// to lie inside the picture.
int alphaAt(const DrawLayer* layer, QPointF unitPoint)
{
    const QImage img = layer->image();
    if (img.isNull())
        return 0;
    return qAlpha(img.pixel((unitPoint * layer->resolution()).toPoint()));
}

} // namespace

class tst_OwnPen : public QObject
{
    Q_OBJECT
private slots:
    void palette_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("thickness");
        QTest::addColumn<uint>("color");
        QTest::addColumn<QString>("images"); // draw, eraser, thin, thick: 1 on, 0 off
        QTest::addColumn<bool>("frame");

        // The default colour follows the board: white on black here, black on white in the next
        // row.
        QTest::newRow("start on a black board: thin white pen") << "#black" << QStringList{} << 0 << 2 << 0xFFFFFFu << "1010" << true;
        QTest::newRow("start on a white board: thin black pen") << "#white" << QStringList{} << 0 << 2 << 0x000000u << "1010" << true;
        QTest::newRow("red then thick") << "#black" << QStringList{"imgColorRed", "imgThicknessThick"} << 0 << 4 << 0xFF0000u << "1001" << true;
        QTest::newRow("water colour") << "#black" << QStringList{"imgColorWater"} << 0 << 2 << 0x00FFFFu << "1010" << true;
        QTest::newRow("eraser: 32 wide, frame hidden, both widths off")
            << "#black" << QStringList{"imgThicknessThick", "imgModeEraser"} << 1 << 32 << 0xFFFFFFu << "0100" << false;
        // The pen's own width outlives the eraser: thick sets 4, the eraser makes it 32, and draw
        // mode brings back 4, not 32.
        QTest::newRow("back to draw takes the pen's width again")
            << "#black" << QStringList{"imgThicknessThick", "imgModeEraser", "imgModeDraw"} << 0 << 4 << 0xFFFFFFu << "1001" << true;
        // Catches a second eraser tap that would remember the eraser's 32 as the pen's width; the
        // return to draw mode must still give 4.
        QTest::newRow("eraser twice keeps the pen's width")
            << "#black" << QStringList{"imgThicknessThick", "imgModeEraser", "imgModeEraser", "imgModeDraw"} << 0 << 4 << 0xFFFFFFu << "1001" << true;
        // Here the thick image lights up beside the eraser image, and the frame stays hidden
        // because the mode is still 1.
        QTest::newRow("a width tap while erasing changes the eraser and keeps the mode")
            << "#black" << QStringList{"imgModeEraser", "imgThicknessThick"} << 1 << 4 << 0xFFFFFFu << "0101" << false;
        QTest::newRow("a colour tap while erasing draws again")
            << "#black" << QStringList{"imgModeEraser", "imgColorBlue"} << 0 << 2 << 0x0000FFu << "1010" << true;
    }
    void palette()
    {
        QFETCH(QString, board);
        QFETCH(QStringList, taps);
        Pen p;
        // Set before start(), so that the default colour tap already meets the row's board.
        p.board = board;
        p.start();
        for (const QString& t : taps)
            p.tap(t);
        QTEST(p.pen->drawMode(), "mode");
        QTEST(p.pen->drawThickness(), "thickness");
        QTEST(uint(p.pen->drawColor()), "color");
        // Gives '?' when the source is neither the on nor the off image, so a wrong or empty path
        // shows up in the compared string instead of passing for off.
        const auto on = [&](const char* id, const char* stem) {
            return p.source(id) == QString("assets/%1_on.png").arg(stem) ? '1'
                   : p.source(id) == QString("assets/%1_off.png").arg(stem) ? '0' : '?';
        };
        // The empty QString in front makes each + append a character; without it the chars would
        // be added up as integers.
        const QString images = QString() + on("imgModeDraw", "drawPen") + on("imgModeEraser", "eraser")
                               + on("imgThicknessThin", "thicknessThin") + on("imgThicknessThick", "thicknessThick");
        QTEST(images, "images");
        QTEST(p.palette->findChild<QQuickItem*>("grpSelectColor")->isVisible(), "frame");
    }

    void colourFrameFollowsTheTappedColour()
    {
        Pen p;
        p.start();
        p.tap("imgColorYellow");
        auto* frame = p.palette->findChild<QQuickItem*>("grpSelectColor");
        // Yellow is index 3 in the Repeater, so it stands at (130, 6), and the frame belongs 2
        // units left of and above it, at (128, 4).
        QCOMPARE(frame->position(), QPointF(10 + 40 * 3 - 2, 6 - 2));
    }

    void strokes_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QStringList>("sent");

        // The release adds a point of its own even where the press was, and fractions are cut:
        // 10.7 becomes 10 and 20.2 becomes 20.
        QTest::newRow("a tap gives two points, release first")
            << "d 10.7 20.2; u 10.7 20.2" << QStringList{"point(10, 20), point(10, 20)"};
        QTest::newRow("points newest first, rounded down")
            << "d 1 1; m 5.9 5; m 9 3.99; u 12 4" << QStringList{"point(12, 4), point(9, 3), point(5, 5), point(1, 1)"};
        // Each axis is clamped by itself: 820 becomes 800 and -5 becomes 0. Leaving ends the
        // stroke, so no release is needed for it to be sent.
        QTest::newRow("leaving sends the clamped exit point")
            << "d 100 100; m 790 100; o 820 -5" << QStringList{"point(800, 0), point(790, 100), point(100, 100)"};
        // The exit at (-3, 650) closes the first stroke at (0, 600). The move to (5, 5) is dropped
        // although it lies inside the board, because no stroke is open until the roll over at
        // (700, 50).
        QTest::newRow("moves outside add nothing; back with the button held starts a new stroke")
            << "d 100 100; o -3 650; m 5 5; h 700 50; m 650 60; u 640 70"
            << QStringList{"point(0, 600), point(100, 100)", "point(640, 70), point(650, 60), point(700, 50)"};
        QTest::newRow("back with the button released starts none")
            << "d 100 100; o 900 100; r 700 50; m 650 60; u 640 70" << QStringList{"point(800, 100), point(100, 100)"};
        QTest::newRow("a release after leaving sends nothing more")
            << "d 100 100; o 900 100; u 900 120" << QStringList{"point(800, 100), point(100, 100)"};
        QTest::newRow("a move without a press draws nothing") << "m 5 5; u 6 6" << QStringList{};
    }
    void strokes()
    {
        QFETCH(QString, gesture);
        Pen p;
        p.start();
        p.gesture(gesture);
        QStringList sent;
        for (const QVariantMap& d : p.sent)
            sent << Pen::points(d);
        QTEST(sent, "sent");
        // Most rows press at (100, 100); once the stroke has ended, its ink there must be gone
        // from this layer.
        QVERIFY(p.layer("spcDrawArea")->image().isNull() || alphaAt(p.layer("spcDrawArea"), {100, 100}) == 0);
    }

    void nothingOutsidePenParticipation()
    {
        Pen p;
        p.start();
        // Switched off only after the palette taps, so the pen has to ask the host again when the
        // gesture comes.
        p.active = false;
        p.gesture("d 10 10; m 20 20; u 30 30");
        QVERIFY(p.sent.isEmpty());
        QVERIFY(!p.pen->drawFlg());
    }

    // The member depends on the tool: 11 for thin, 12 for thick, 2 for the eraser. The ink stays 8
    // throughout. Pen colours are numbers, while the eraser's is a text with the board's colour.
    void strokeData_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("ink");
        QTest::addColumn<QVariant>("color");

        QTest::newRow("thin pen") << "#black" << QStringList{} << "(member 11 of castLib 2)" << 8 << QVariant(0xFFFFFFu);
        QTest::newRow("thick green pen") << "#black" << QStringList{"imgColorGreen", "imgThicknessThick"}
                                         << "(member 12 of castLib 2)" << 8 << QVariant(0x00FF00u);
        QTest::newRow("eraser on a black board: the board's colour")
            << "#black" << QStringList{"imgModeEraser"} << "(member 2 of castLib 2)" << 8 << QVariant("0x003300");
        QTest::newRow("eraser on a white board") << "#white" << QStringList{"imgModeEraser"}
                                                 << "(member 2 of castLib 2)" << 8 << QVariant("0xffffff");
    }
    void strokeData()
    {
        QFETCH(QString, board);
        QFETCH(QStringList, taps);
        QFETCH(QVariant, color);
        Pen p;
        p.board = board;
        p.start();
        for (const QString& t : taps)
            p.tap(t);
        p.gesture("d 10 10; u 20 20");
        // A failed comparison leaves the function, so sent[0] below is read only when the stroke
        // exists.
        QCOMPARE(p.sent.size(), 1);
        QTEST(p.sent[0].value("member").toString(), "member");
        QTEST(p.sent[0].value("ink").toInt(), "ink");
        // Compared as text since the rows mix numbers and strings: 0x00FF00 becomes "65280", so a
        // pen colour sent as hex text would fail.
        QCOMPARE(p.sent[0].value("color").toString(), color.toString());
    }

    void strokesAreFlattenedAndTheEraserTakesInkOut()
    {
        Pen p;
        p.start();
        p.tap("imgThicknessThick");
        p.gesture("d 100 300; m 400 300; u 700 300");
        QVERIFY(alphaAt(p.layer("imgDrawArea"), {400, 300}) > 0);
        // The finished stroke has to reach both pictures, pixel for pixel the same.
        QCOMPARE(p.layer("readyKeepDraw1")->image(), p.layer("imgDrawArea")->image());
        QVERIFY(p.layer("spcDrawArea")->image().isNull() || alphaAt(p.layer("spcDrawArea"), {400, 300}) == 0);
        QVERIFY(p.layer("spcReadyDrawArea1")->image().isNull() || alphaAt(p.layer("spcReadyDrawArea1"), {400, 300}) == 0);

        p.tap("imgModeEraser");
        // A short stroke across (400, 300) that stays far from (200, 300), so the next checks tell
        // a local erase from a cleared layer. Alpha must fall to 0: painting over in the board's
        // colour would leave it opaque.
        p.gesture("d 380 300; u 420 300");
        QCOMPARE(alphaAt(p.layer("imgDrawArea"), {400, 300}), 0);
        QVERIFY(alphaAt(p.layer("imgDrawArea"), {200, 300}) > 0);
    }
};

// The palette is made of Quick items, so the test needs the GUI application this macro creates.
QTEST_MAIN(tst_OwnPen)
#include "tst_OwnPen.moc"
