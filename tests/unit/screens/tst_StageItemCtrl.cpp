// The store of the zoomable controls' default geometry: recording, replacing, the zoom to the
// whole stage and back in two 1 ms steps on the manual clock, unrecorded controls left alone.

#include "screens/layout/StageItemCtrl.h"

#include "platform/time/ManualClock.h"

#include <QQuickItem>
#include <QtTest>

namespace {

QRectF geometry(const QQuickItem& item)
{
    return QRectF(item.x(), item.y(), item.width(), item.height());
}

// Sets the object name along with the geometry because StageItemCtrl finds its records by that
// name. An item must therefore be named before addCtrls is called.
void place(QQuickItem& item, const QString& id, const QRectF& r)
{
    item.setObjectName(id);
    item.setX(r.x());
    item.setY(r.y());
    item.setWidth(r.width());
    item.setHeight(r.height());
}

} // namespace

class tst_StageItemCtrl : public QObject
{
    Q_OBJECT
private slots:
    // Follows one item out and back at 1 ms per step, with a fractional width to show which reads
    // are rounded and which are not.
    void zoomToStageAndBack()
    {
        platform::ManualClock clock;
        StageItemCtrl ctrl(1280, 700);
        QQuickItem board;
        place(board, "areaActive", QRectF(0, 0, 752.75, 564));
        ctrl.addCtrls(&board);
        // The integer getter drops the fraction, 752.75 to 752, but the record itself keeps it:
        // the return at the end of this test gives 752.75 again.
        QCOMPARE(ctrl.getCtrlWidth("areaActive"), 752);

        ctrl.setMaxSize(&board);
        QCOMPARE(geometry(board), QRectF(0, 0, 752.75, 564)); // the steps wait for the timer
        clock.advance(1);
        const QRectF half = geometry(board);
        // Only demands a width strictly between start and target. The exact midpoint would be
        // (752.75 + 1280) / 2 = 1016.375, but the test does not fix how the first step is
        // weighted.
        QVERIFY2(half.width() > 752.75 && half.width() < 1280, qPrintable(QString::number(half.width())));
        clock.advance(1);
        QCOMPARE(geometry(board), QRectF(0, 0, 1280, 700));
        // A long wait after the second step shows that the zoom has ended and does not overshoot
        // the stage.
        clock.advance(100);
        QCOMPARE(geometry(board), QRectF(0, 0, 1280, 700));

        ctrl.setDefaultSize(&board);
        clock.advance(2);
        QCOMPARE(geometry(board), QRectF(0, 0, 752.75, 564));
    }

    // Records the same id twice with different sizes, first 388 x 291 and then 648 x 486. The trip
    // to the stage size and back must end at the second.
    void laterRecordReplacesTheFirst()
    {
        platform::ManualClock clock;
        StageItemCtrl ctrl(1280, 700);
        QQuickItem video;
        place(video, "videoClickCtrl", QRectF(0, 0, 388, 291));
        ctrl.addCtrls(&video);
        place(video, "videoClickCtrl", QRectF(0, 0, 648, 486));
        ctrl.addCtrls(&video);
        QCOMPARE(ctrl.getCtrlWidth("videoClickCtrl"), 648);

        ctrl.setMaxSize(&video);
        clock.advance(2);
        ctrl.setDefaultSize(&video);
        clock.advance(2);
        QCOMPARE(geometry(video), QRectF(0, 0, 648, 486));
    }

    // No record means no known default to come back to, so neither zoom may begin. The pending
    // count of 0 proves that not even a timer was started, which unchanged geometry alone would
    // not show. Null items are accepted too.
    void unrecordedControlIsLeftAlone()
    {
        platform::ManualClock clock;
        StageItemCtrl ctrl(1280, 700);
        QQuickItem picture;
        place(picture, "activeImgArea", QRectF(10, 20, 300, 200));
        ctrl.setMaxSize(&picture);
        ctrl.setDefaultSize(&picture);
        clock.advance(10);
        QCOMPARE(geometry(picture), QRectF(10, 20, 300, 200));
        QCOMPARE(clock.pendingCount(), 0);
        QCOMPARE(ctrl.getCtrlWidth("activeImgArea"), 0);
        ctrl.setMaxSize(nullptr);
        ctrl.addCtrls(nullptr);
        QVERIFY(!ctrl.hasRecord(""));
    }
};

QTEST_MAIN(tst_StageItemCtrl)
#include "tst_StageItemCtrl.moc"
