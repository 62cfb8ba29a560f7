// Board coordinates on the real recorded lesson screen and its chapter list, against the
// sample service and nginx-rtmp: a short recorded lesson of the test's own whose lecture log
// puts the lecturer's dots at the centre (320, 240) and the lower-right corner (639, 479) of the
// 640 x 480 board over a plain board picture; they lie at the centre and the corner of that
// picture on the board, its thumbnail and the minute's chapter tile.

#include "RecordedFixture.h"
#include "BoardPoints.h"

#include "screens/chapters/AnalysisLstViewController.h"
#include "screens/lesson/LessonViewController.h"

#include "support/DevServer.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace BoardPoints;

namespace {

// The fill of the board picture and the colour dotsAt compares pixels with; both must use this one
// value, or plain picture would count as ink.
constexpr QRgb kPicture = qRgb(200, 200, 200);

// Replaces the file at path. A failed or short write returns false, since the count written must
// equal the text's size.
bool write(const QString& path, const QByteArray& text)
{
    // The result needs no check: without the directory, the open below fails.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Copies files only, so empty directories are left behind. An empty or missing source still
// returns true; makeTree then fails on opening od02.kvf.
bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        // QFile::copy does not overwrite, so a target that already exists fails the whole copy.
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(path, target))
            return false;
    }
    return true;
}

// One log line: entry(60, "X") gives [#ticks:60,#datalist:[X]] and a newline.
QByteArray entry(int tick, const QString& command)
{
    return QStringLiteral("[#ticks:%1,#datalist:[%2]]\n").arg(tick).arg(command).toUtf8();
}

} // namespace

class tst_RecordedBoardCoordinates : public QObject
{
    Q_OBJECT

    RecordedFixture m_rec;
    QTemporaryDir m_root;

    // The item's whole area in scene units, used as pixels of the grabbed window; that holds at a
    // device pixel ratio of 1.
    static QRectF sceneRect(const QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }
    // The dots at the centre and the lower-right corner of picture rectangle r of the window.
    static bool dotsAt(const QRectF& r, const QImage& shot, QString* why = nullptr)
    {
        // The corner is the last point of the board, so a wrong scale that happens to suit the
        // centre still shows there.
        for (const QPointF p : {QPointF(320, 240), QPointF(639, 479)}) {
            const QPoint px = at(r, p);
            if (!inked(shot.pixel(px), kPicture)) {
                // Tells of the first point without ink, its pixel counted from the rectangle's own
                // corner; why stays untouched on success.
                if (why)
                    *why = QString("no ink at board point (%1, %2), pixel (%3, %4) of %5 x %6: %7")
                               .arg(p.x()).arg(p.y()).arg(px.x() - r.x()).arg(px.y() - r.y())
                               .arg(r.width()).arg(r.height()).arg(hex(shot.pixel(px)));
                return false;
            }
        }
        return true;
    }

    // The recorded lesson "odgrid": the sample tree with one lesson more.
    bool makeTree()
    {
        const QString root = m_root.path();
        if (!copyTree(DevServer::sampleDataRoot(), root))
            return false;
        QFile od(root + "/MPLQmodules/setupConfigurationsOD/od02.kvf");
        if (!od.open(QIODevice::ReadOnly))
            return false;
        // The new lesson differs from od02 only in its content folder and its id; od02 itself
        // stays in the tree.
        const QByteArray setup = od.readAll().replace("contents/sample02/", "contents/grid/").replace("od02", "odgrid");
        // Half the board's size each way: if log coordinates were taken for picture pixels, the
        // centre dot would land at the picture's corner.
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(kPicture);
        QByteArray log = "-- Dots at the board's centre and lower-right corner over a plain picture.\n";
        log += entry(60, "#command: #execcommand, #data: [#msg: #setwbno, #Option: 1]");
        log += entry(120, "#command: #showstudentsrespons, #data: [#name:\"koushi\", #msg: \"[授業開始]\"]");
        // The name must match the one in files.kvf below, which leads to grey.png.
        log += entry(180, "#command: #sendsetspritemember, #data: [#wbno: 1, #name: \"grey\"]");
        log += entry(190, "#command: #sendshowsprite, #data: [#wbno: 1]");
        // At 60 ticks a second from the start at 120, (300 - 120) / 60 puts this dot at 3 s.
        log += entry(300, dot(320, 240));
        log += entry(310, dot(639, 479));
        log += entry(320, pointer(100, 400));
        // (1500 - 120) / 60 = 23 s, later than the 20 s the test waits for the dots.
        log += entry(1500, "#command: #showstudentsrespons, #data: [#name:\"koushi\", #msg: \"end\"]");
        const QByteArray start = "-- start of the recording in ticks\n120\n";
        const QString content = root + "/contents/grid/";
        // The order matters: writing files.kvf creates WBLib, which QImage::save would not do for
        // grey.png.
        return write(root + "/MPLQmodules/setupConfigurationsOD/odgrid.kvf", setup)
            && write(content + "WBLib/files.kvf", "<files>\n#fileName: \"grey.png\"\n#name: \"grey\"\n</files>\n")
            && picture.save(content + "WBLib/grey.png") && write(content + "LecLog/LecLog.kvf", log)
            && write(content + "LecLog/QTSMT.kvf", start) && write(content + "LecLog/RTMPSMT.kvf", start)
            && write(content + "LecLog/HLSSMT.kvf", start);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(makeTree());
        QVERIFY2(m_rec.video.startIn(m_root.path(), "grid", "odgrid"), qPrintable(m_rec.video.error));
        // The service root comes from the running server, so this has to follow startIn.
        Const::loadSettings({"--service-root=" + m_rec.video.server->url()});
    }
    void init()
    {
        m_rec.setUp();
        LessonViewController::registerView();
    }
    void cleanup() { m_rec.tearDown(); }

    void recordedBoardThumbnailAndChapterTile()
    {
        auto* c = m_rec.push<LessonViewController>(LessonViewController::KIND, "odgrid");
        QVERIFY(c);
        QVERIFY(m_rec.settled(c));
        QQuickItem* picture = item(c->view(), "activeImg");
        QQuickItem* thumb = item(c->view(), "readyImg1");
        QString why;
        // The dots come three seconds into the lesson.
        const bool shown = m_rec.waitFor([&] {
            if (!picture->isVisible() || !thumb->isVisible())
                return false;
            // One grab serves both checks, so board and thumbnail are judged at the same moment.
            const QImage shot = picture->window()->grabWindow();
            return dotsAt(sceneRect(picture), shot) && dotsAt(sceneRect(thumb), shot);
        }, 20000);
        const QImage shot = picture->window()->grabWindow();
        // When the wait ran out, dotsAt runs again on the fresh grab and fills why; otherwise it
        // is skipped.
        QVERIFY2(shown || dotsAt(sceneRect(picture), shot, &why), qPrintable("board: " + why));
        QVERIFY2(shown || dotsAt(sceneRect(thumb), shot, &why), qPrintable("thumbnail: " + why));
        // dotsAt works within whatever rectangle it gets, so it would not notice a board drawn too
        // small.
        QVERIFY(sceneRect(picture).width() > 600);

        // The chapter list: the first minute's tile.
        click(item(c->view(), "btnAnalysis"));
        AnalysisLstViewController* list = c->analysisController();
        QVERIFY(list);
        QVERIFY(m_rec.waitFor([list] { return list->built(); }, 5000));
        auto* loader = qobject_cast<QQuickItem*>(c->control("analysisLoader"));
        QQuickItem* view = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        QVERIFY(view);
        QQuickItem* tile = platform::Controls::item(view, "cap1");
        QVERIFY(tile);
        // Searched from the tile down, because the lesson screen has an item of the same name.
        auto* tilePicture = tile->findChild<QQuickItem*>("activeImg");
        QVERIFY(tilePicture);
        QVERIFY(m_rec.waitFor([tilePicture] { return tilePicture->isVisible(); }, 5000));
        m_rec.pass(100);
        // Unlike the board, the tile is judged on a single grab with no retry, so its dots must be
        // drawn by now.
        QVERIFY2(dotsAt(sceneRect(tilePicture), tilePicture->window()->grabWindow(), &why), qPrintable("chapter tile: " + why));
    }
};

QTEST_MAIN(tst_RecordedBoardCoordinates)
#include "tst_RecordedBoardCoordinates.moc"
