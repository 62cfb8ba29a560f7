// Board coordinates on the real live lesson screen, against the sample service's command
// channel, with mouse events and the manual clock: the lecturer's dots at the centre
// (320, 240) and the lower-right corner (639, 479) of the 640 x 480 board lie at the centre and
// the corner of the board picture on the board, its thumbnail and the 800 x 600 snapshot; the
// lecturer's pointer rests on its board point; the student's own pen stroke is drawn under the
// finger and sent in the same board units.

#include "LiveLessonFixture.h"
#include "BoardPoints.h"

#include "engine/LessonViewInfo.h"
#include "engine/StudentCommandHelper.h"
#include "platform/device/CameraRoll.h"

#include <QColor>
#include <QImage>
#include <QtTest>

using namespace BoardPoints;

class tst_BoardCoordinates : public QObject, private LiveLessonFixture
{
    Q_OBJECT

private:
    static QRectF sceneRect(const QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }
    QRgb colourOf(LessonViewController* c, const char* id) const
    {
        return c->control(QString::fromLatin1(id))->property("color").value<QColor>().rgb();
    }
    QStringList savedPictures() const
    {
        QStringList out;
        for (const QString& folder : {m_dir.filePath("Pictures"), m_dir.filePath("Documents")})
            for (const QString& f : QDir(folder).entryList({"*.jpg", "*.png"}, QDir::Files))
                out << QDir(folder).filePath(f);
        return out;
    }
    // Lets the writing delay pass and the strokes be drawn to their end.
    void drawn(LessonViewController* c)
    {
        deliver();
        deliver(5000);
        QTRY_VERIFY(c->scHelper()->waitingTextCount() == 0);
        for (int i = 0; i < 40 && !c->scHelper()->checkAllDraw(); ++i)
            deliver(100);
        QVERIFY(c->scHelper()->checkAllDraw());
        QTest::qWait(20);
    }
    // The lecturer's ink at the centre and the lower-right corner of picture rectangle r.
    static void dotsAt(const QImage& shot, const QRectF& r, QRgb under, const char* where)
    {
        for (const QPointF p : {QPointF(320, 240), QPointF(639, 479)}) {
            const QPoint px = at(r, p);
            QVERIFY2(inked(shot.pixel(px), under),
                     qPrintable(QString("%1: no ink at board point (%2, %3), pixel (%4, %5) of %6 x %7: %8")
                                    .arg(where).arg(p.x()).arg(p.y()).arg(px.x() - r.x()).arg(px.y() - r.y())
                                    .arg(r.width()).arg(r.height()).arg(hex(shot.pixel(px)))));
        }
    }

private slots:
    void initTestCase() { startService(); }
    void init()
    {
        setUpLesson();
        platform::CameraRoll::setFolder(m_dir.filePath("Pictures"));
        QDir(m_dir.filePath("Pictures")).removeRecursively();
    }
    void cleanup()
    {
        tearDownLesson();
        platform::CameraRoll::setFolder({});
    }

    void lecturerPointsOnBoardThumbnailAndSnapshot()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        QCOMPARE(c->lessonInfo()->ActiveWbNo(), 1);
        lecturerSays({dot(320, 240), dot(639, 479), pointer(100, 400)});
        drawn(c);
        const QImage shot = m_fx.window->grab();

        // The board shown large: its picture area, on the board's colour.
        const QRectF board = sceneRect(itemOf(c, "activeImg"));
        QVERIFY(board.width() > 600);
        dotsAt(shot, board, colourOf(c, "wbBackColor"), "board");
        // Its thumbnail.
        dotsAt(shot, sceneRect(itemOf(c, "readyImg1")), colourOf(c, "wbBackColor1"), "thumbnail");

        // The pointer's tip rests on its last board point.
        QObject* finger = c->control("finger");
        QVERIFY(finger->property("visible").toBool());
        const QPointF tip = itemOf(c, "areaActive")->mapToScene(
            QPointF(finger->property("x").toDouble() + Const::IMGFINGER_OFFSETX, finger->property("y").toDouble()));
        const QPointF want = at(board, {100, 400});
        QVERIFY2((tip - want).manhattanLength() < 3,
                 qPrintable(QString("the pointer at (%1, %2), its board point at (%3, %4)")
                                .arg(tip.x()).arg(tip.y()).arg(want.x()).arg(want.y())));

        // The board's snapshot: 800 x 600, the dots at its centre and corner.
        click(itemOf(c, "btnSnapShot"));
        QTRY_COMPARE(savedPictures().size(), 1);
        const QImage saved(savedPictures().value(0));
        QCOMPARE(saved.size(), QSize(800, 600));
        dotsAt(saved, QRectF(0, 0, 800, 600), colourOf(c, "wbBackColor"), "snapshot");
    }

    void ownPenUnderTheFinger()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        lecturerSays({"#command: #allowstudentdraw, #data: [#studentId: \"s001\"]"});
        deliver();
        deliver(5000);
        QQuickItem* alert = nullptr;
        for (QQuickItem* p : m_fx.popUps())
            if (p->objectName() == "AlertView" && p->isVisible())
                alert = p;
        QVERIFY(alert);
        click(item(alert, "btnOK"));
        flushDeletes();
        deliver(200);
        QCOMPARE(c->joinMode(), 1);
        click(itemOf(c, "imgThicknessThick"));

        // A stroke from the board's centre to (480, 360), as the finger draws it.
        const QRectF board = sceneRect(itemOf(c, "grpDrawArea"));
        QCOMPARE(board, sceneRect(itemOf(c, "activeImg")));
        const QImage before = m_fx.window->grab();
        QWindow* w = m_fx.window->window();
        const QPoint from = at(board, {320, 240});
        const QPoint to = at(board, {480, 360});
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(w, from + (to - from) * i / 4);
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
        deliver(200);

        // Sent in board units, newest point first.
        const QString slot = "@Join1";
        QTRY_VERIFY(channelSlots().value(slot).toString().contains("#canvas_displayStroke_student"));
        const QList<QPoint> sent = points(channelSlots().value(slot).toString());
        QVERIFY2(sent.size() >= 2, qPrintable(channelSlots().value(slot).toString()));
        for (const auto& [got, want] : {std::pair{sent.first(), QPoint(480, 360)}, std::pair{sent.last(), QPoint(320, 240)}})
            QVERIFY2((got - want).manhattanLength() <= 3,
                     qPrintable(QString("sent (%1, %2) for (%3, %4)").arg(got.x()).arg(got.y()).arg(want.x()).arg(want.y())));
        // Drawn where the finger went.
        const QImage shot = m_fx.window->grab();
        for (const QPoint px : {from, at(board, {400, 300}), to - (to - from) / 8})
            QVERIFY2(qGray(shot.pixel(px)) < qGray(before.pixel(px)) - 60,
                     qPrintable(QString("no ink at (%1, %2): %3 over %4")
                                    .arg(px.x()).arg(px.y()).arg(hex(shot.pixel(px)), hex(before.pixel(px)))));
    }
};

QTEST_MAIN(tst_BoardCoordinates)
#include "tst_BoardCoordinates.moc"
