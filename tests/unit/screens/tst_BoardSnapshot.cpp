// Board snapshots from the screen's layers: a thumbnail's and the large board's layers in
// their order (a hidden board picture left out, each stroke layer over its flattened
// picture), drawn into an 800 x 600 picture, saved as JPEG into the documents folder or to
// the camera roll, and the "saved" feedback only after a save that succeeded.

#include "screens/strip/BoardSnapshot.h"

#include "engine/BoardItem.h"
#include "engine/DrawLayer.h"
#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "platform/device/CameraRoll.h"
#include "platform/device/Device.h"
#include "platform/time/ManualClock.h"
#include "shell/core/CommonHelper.h"
#include "shell/net/ComuServerHelper.h"

#include <QPainter>
#include <QQuickItem>
#include <QtTest>

namespace {

// Lets a test choose between the documents folder and the camera roll, by overriding the virtual
// check with a plain flag.
class Logic : public LectureLogic
{
public:
    using LectureLogic::LectureLogic;
    bool cameraRoll = false;

protected:
    bool canAddToCameraRoll() const override { return cameraRoll; }
};

// Stands for the control that holds the board colour. The colour is a Qt property, so it can be
// read by name through a bare QObject pointer.
class Background : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor color MEMBER m_color)
public:
    QColor m_color;
};

// A layer of 800 x 600 units with a filled square at a given place.
std::unique_ptr<DrawLayer> inkAt(const QRect& square, QColor color)
{
    auto layer = std::make_unique<DrawLayer>(800, 600);
    QImage img = layer->blankImage();
    // The painter is a temporary that ends with this statement. It has to be finished before the
    // image is handed to the layer on the next line.
    QPainter(&img).fillRect(square, color);
    layer->setImage(img);
    return layer;
}

// The controls of one board as the screen names them.
struct Board {
    // byId points into this object and at the layers it owns, so a Board must stay where it was
    // built. It can't be copied or moved, because Background is a QObject.
    Background background;
    BoardItem pictureItem;
    std::unique_ptr<DrawLayer> merged, strokes, keep, participants;
    BoardItem strokesItem;
    QHash<QString, QObject*> byId;

    // strokeIds needs four ids in the order merged, strokes, keep, participants.
    Board(const QString& suffix, const QString& pictureId, const QStringList& strokeIds, bool pictureShown)
    {
        background.m_color = QColor("#003300");
        // The picture has the 4:3 shape of the 800 x 600 board, so it can fill the board when
        // enlarged ten times.
        QImage pic(80, 60, QImage::Format_RGB32);
        pic.fill(QColor(0, 0, 255));
        pictureItem.setSource(pic);
        pictureItem.setVisible(pictureShown);
        // The four squares lie side by side along the top edge, 100 units wide each, so one pixel
        // per square shows whether its layer was drawn.
        merged = inkAt({0, 0, 100, 100}, Qt::red);
        strokes = inkAt({100, 0, 100, 100}, Qt::yellow);
        keep = inkAt({200, 0, 100, 100}, Qt::magenta);
        participants = inkAt({300, 0, 100, 100}, Qt::cyan);
        strokesItem.setDrawLayer(strokes.get());
        byId.insert("wbBackColor" + suffix, &background);
        byId.insert(pictureId, &pictureItem);
        byId.insert(strokeIds[0], merged.get());
        // This id leads to a BoardItem that carries its layer, while the other three stroke ids
        // lead to a DrawLayer directly. The snapshot has to handle both kinds.
        byId.insert(strokeIds[1], &strokesItem);
        byId.insert(strokeIds[2], keep.get());
        byId.insert(strokeIds[3], participants.get());
    }
    BoardSnapshot::Lookup lookup() const
    {
        // The lookup keeps a pointer to this Board and must not outlive it. An unknown id gives
        // null.
        return [this](const QString& id) { return byId.value(id); };
    }
};

} // namespace

class tst_BoardSnapshot : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void layers_data();
    void layers();
    void savedFeedbackOnlyAfterSuccess_data();
    void savedFeedbackOnlyAfterSuccess();

private:
    // Shared by all tests and rows, which is why init() has to empty the documents folder.
    QTemporaryDir m_dir;
};

void tst_BoardSnapshot::init()
{
    // Qt Test calls init() before each data row. Starting with an empty folder keeps a JPEG from
    // an earlier row from passing for the one just saved.
    platform::Device::setDocumentsFolder(m_dir.filePath("Documents"));
    QDir(m_dir.filePath("Documents")).removeRecursively();
    QDir().mkpath(m_dir.filePath("Documents"));
}

void tst_BoardSnapshot::layers_data()
{
    QTest::addColumn<bool>("thumbnail");
    QTest::addColumn<bool>("pictureShown");
    QTest::newRow("thumbnail with its picture") << true << true;
    QTest::newRow("thumbnail, picture hidden") << true << false;
    QTest::newRow("large board with its picture") << false << true;
    QTest::newRow("large board, picture hidden") << false << false;
}

void tst_BoardSnapshot::layers()
{
    QFETCH(bool, thumbnail);
    QFETCH(bool, pictureShown);
    // The file name checked at the end is built from getNowStr() a second time, so the time must
    // not move between the save and that check.
    platform::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0)).toMSecsSinceEpoch());
    // Both branches build the Board in place; the conditional compiles without a copy or move.
    const Board board = thumbnail
        ? Board("3", "readyImg3", {"imgReadyDrawArea3", "readyDraw3", "readyKeepDraw3", "readyGrp3"}, pictureShown)
        : Board("", "activeImg", {"imgDrawArea5", "activeDraw5", "imgDrawArea", "grpDrawArea"}, pictureShown);
    const QVariantList layers = thumbnail ? BoardSnapshot::thumbnailLayers(3, board.lookup())
                                          : BoardSnapshot::activeLayers(5, board.lookup());
    // Six layers are the colour, the picture and four stroke layers; a hidden picture is left out
    // of the list altogether.
    QCOMPARE(layers.size(), pictureShown ? 6 : 5);

    LessonViewInfo info("L100", "#live", "Android");
    ComuServerHelper comu;
    QVariantMap names;
    QStringList order;
    Logic logic(&info, &comu, &names, &order);
    const auto shot = logic.makeBitmapFromObject(layers);
    QVERIFY(shot);
    QCOMPARE(shot->size(), QSize(800, 600));
    // Bottom: the picture when shown, else the board colour; every stroke layer on top.
    QCOMPARE(QColor(shot->pixel(400, 400)), pictureShown ? QColor(0, 0, 255) : QColor("#003300"));
    // Each point is the middle of one square, from (50, 50) in steps of 100.
    QCOMPARE(QColor(shot->pixel(50, 50)), QColor(Qt::red));
    QCOMPARE(QColor(shot->pixel(150, 50)), QColor(Qt::yellow));
    QCOMPARE(QColor(shot->pixel(250, 50)), QColor(Qt::magenta));
    QCOMPARE(QColor(shot->pixel(350, 50)), QColor(Qt::cyan));

    const QString file = QDir(platform::Device::documentsFolder()).filePath("IMG" + CommonHelper::getNowStr() + ".jpg");
    // A missing or unreadable file loads as a null image of size 0 x 0, so the size check also
    // proves that the file exists.
    const QImage saved(file);
    QCOMPARE(saved.size(), QSize(800, 600));
}

void tst_BoardSnapshot::savedFeedbackOnlyAfterSuccess_data()
{
    QTest::addColumn<bool>("cameraRoll");
    QTest::addColumn<bool>("rollWritable");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("failed");
    // The documents folder row never touches the camera roll, so its rollWritable value has no
    // bearing on the result.
    QTest::newRow("documents folder") << false << true << true << false;
    QTest::newRow("camera roll takes it") << true << true << true << false;
    QTest::newRow("camera roll refuses it") << true << false << false << true;
}

void tst_BoardSnapshot::savedFeedbackOnlyAfterSuccess()
{
    QFETCH(bool, cameraRoll);
    QFETCH(bool, rollWritable);
    platform::ManualClock clock;
    // A file where the camera roll's folder should be makes every add fail.
    const QString roll = m_dir.filePath(rollWritable ? "Pictures" : "not-a-folder");
    if (!rollWritable) {
        QFile f(roll);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The folder is a static setting that outlives this row, so it is set back at the end.
    platform::CameraRoll::setFolder(roll);
    LessonViewInfo info("L100", "#live", "Android");
    ComuServerHelper comu;
    QVariantMap names;
    QStringList order;
    Logic logic(&info, &comu, &names, &order);
    logic.cameraRoll = cameraRoll;
    int saved = 0, failed = 0;
    const Board board("1", "readyImg1", {"imgReadyDrawArea1", "readyDraw1", "readyKeepDraw1", "readyGrp1"}, true);
    // The callbacks are failure first, then success. The bitmap is returned even when the roll
    // refuses it: a failed save is reported through the callback alone.
    QVERIFY(logic.makeBitmapFromObject(BoardSnapshot::thumbnailLayers(1, board.lookup()),
                                       [&](const QString&) { ++failed; }, [&] { ++saved; }));
    // The feedback may arrive later through the event loop, so this waits until one callback has
    // run. QTEST then compares with the current row's column.
    QTRY_COMPARE(saved + failed, 1);
    QTEST(saved == 1, "saved");
    QTEST(failed == 1, "failed");
    platform::CameraRoll::setFolder({});
}

QTEST_MAIN(tst_BoardSnapshot)
#include "tst_BoardSnapshot.moc"
