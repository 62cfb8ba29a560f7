// The board strip on the manual clock: the scroll buttons' steps in each layout state, the
// clamped target at both ends, the 400 ms animation (also two overlapping ones), and the
// long press on a thumbnail at 999 and 1000 ms.

#include "screens/strip/ReadyStrip.h"

#include "platform/time/ManualClock.h"

#include <QtTest>

namespace {

// The properties of a Flickable that a scroll reads and writes.
class FakeScroller : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double contentX MEMBER contentX)
    Q_PROPERTY(double contentY MEMBER contentY)
    Q_PROPERTY(double originX MEMBER originX)
    Q_PROPERTY(double originY MEMBER originY)
    Q_PROPERTY(double contentWidth MEMBER contentWidth)
    Q_PROPERTY(double contentHeight MEMBER contentHeight)
    Q_PROPERTY(double width MEMBER width)
    Q_PROPERTY(double height MEMBER height)
public:
    double contentX = 0, contentY = 0, originX = 0, originY = 0;
    // Gives 1360 by 740. With the viewport below, a row can scroll to 1360 - 700 = 660 and a
    // column to 740 - 650 = 90.
    double contentWidth = 8 * 170, contentHeight = 60 + 8 * 85;
    double width = 700, height = 650;
};

} // namespace

class tst_ReadyStrip : public QObject
{
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void targetClamps_data();
    void targetClamps();
    void scrollAnimatesToTheTarget();
    void overlappingScrollsEndOnTheLaterTarget();
    void longPress_data();
    void longPress();
    void thumbnailNumber_data();
    void thumbnailNumber();
};

void tst_ReadyStrip::steps_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("pixels");
    // The sign carries the direction: back is negative, forward positive, with 111 pixels for the
    // column and 170 for the row.
    QTest::newRow("column up") << "state16_9" << false << true << -111;
    QTest::newRow("column down") << "state16_9" << true << true << 111;
    QTest::newRow("row left") << "state4_3" << false << false << -170;
    QTest::newRow("row right") << "state4_3" << true << false << 170;
    QTest::newRow("unknown state is the column") << "state5_4" << true << true << 111;
}

void tst_ReadyStrip::steps()
{
    QFETCH(QString, state);
    QFETCH(bool, forward);
    const ReadyStrip::Step step = ReadyStrip::scrollStep(state, forward);
    QTEST(step.vertical, "vertical");
    QTEST(step.pixels, "pixels");
}

void tst_ReadyStrip::targetClamps_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("origin");
    QTest::addColumn<double>("content");
    QTest::addColumn<double>("viewport");
    QTest::addColumn<double>("target");
    QTest::newRow("inside") << 100.0 << 170.0 << 0.0 << 1360.0 << 700.0 << 270.0;
    // 600 + 170 would be 770, but the last position that still fills the viewport is 0 + 1360 -
    // 700 = 660.
    QTest::newRow("near the end stops at the end") << 600.0 << 170.0 << 0.0 << 1360.0 << 700.0 << 660.0;
    QTest::newRow("at the end stays") << 660.0 << 170.0 << 0.0 << 1360.0 << 700.0 << 660.0;
    QTest::newRow("back from the start stops at the start") << 50.0 << -170.0 << 0.0 << 1360.0 << 700.0 << 0.0;
    // 30 - 111 gives -81, which is raised to the origin 20 and not to 0.
    QTest::newRow("origin not zero") << 30.0 << -111.0 << 20.0 << 740.0 << 650.0 << 20.0;
    // The end clamp would go before the start when everything fits: the start wins.
    QTest::newRow("content shorter than viewport") << 0.0 << 170.0 << 0.0 << 500.0 << 700.0 << 0.0;
    // The step gives -170, which lies above the end of 500 - 700 = -200, so it is the start clamp
    // that brings it to 0.
    QTest::newRow("shorter content, step back") << 0.0 << -170.0 << 0.0 << 500.0 << 700.0 << 0.0;
}

void tst_ReadyStrip::targetClamps()
{
    QFETCH(double, current);
    QFETCH(double, step);
    QFETCH(double, origin);
    QFETCH(double, content);
    QFETCH(double, viewport);
    QTEST(ReadyStrip::scrollTarget(current, step, origin, content, viewport), "target");
}

void tst_ReadyStrip::scrollAnimatesToTheTarget()
{
    // The strip is never handed this clock, yet advance() drives it. Declared first, the clock
    // also outlives the strip.
    platform::ManualClock clock;
    ReadyStrip strip;
    FakeScroller column;
    // Leaves room for a full step: the end is now 740 - 400 = 340, whereas the default height
    // would stop the scroll at 90.
    column.height = 400;
    strip.scroll(&column, "state16_9", true);
    clock.advance(200);
    // Only a position between start and target is asked for, so the easing curve can change
    // without breaking this.
    QVERIFY(column.contentY > 0 && column.contentY < 111);
    QCOMPARE(strip.runningScrolls(), 1);
    clock.advance(200);
    QCOMPARE(column.contentY, 111.0);
    QCOMPARE(column.contentX, 0.0);
    QCOMPARE(strip.runningScrolls(), 0);

    FakeScroller row;
    row.contentX = 600;
    // 600 + 170 is cut to 660, the end of the row.
    strip.scroll(&row, "state4_3", true);
    clock.advance(400);
    QCOMPARE(row.contentX, 660.0);
    // No time passes between these two calls, so both read 660 and aim at 490; the steps do not
    // add up to 320.
    strip.scroll(&row, "state4_3", false);
    strip.scroll(&row, "state4_3", false);
    clock.advance(400);
    // Both started from 660: the later one decides.
    QCOMPARE(row.contentX, 490.0);
}

void tst_ReadyStrip::overlappingScrollsEndOnTheLaterTarget()
{
    platform::ManualClock clock;
    ReadyStrip strip;
    FakeScroller row;
    strip.scroll(&row, "state4_3", true);
    clock.advance(200);
    const double reached = row.contentX;
    QVERIFY(reached > 0 && reached < 170);
    // Starts from the position reached halfway, so its target is reached + 170 and not the 340 of
    // two full steps.
    strip.scroll(&row, "state4_3", true);
    clock.advance(200);
    // 400 ms after the first call that scroll has finished, while the second is halfway through
    // its own 400 ms.
    QCOMPARE(strip.runningScrolls(), 1);
    clock.advance(200);
    QCOMPARE(strip.runningScrolls(), 0);
    QCOMPARE(row.contentX, reached + 170);
}

void tst_ReadyStrip::longPress_data()
{
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<bool>("released");
    QTest::addColumn<bool>("opens");
    // Together the rows pin the limit from both sides: 999 ms must not open the menu, 1000 ms
    // must.
    QTest::newRow("released after 999 ms") << 999 << true << false;
    QTest::newRow("held 1000 ms") << 1000 << false << true;
}

void tst_ReadyStrip::longPress()
{
    QFETCH(int, heldMs);
    QFETCH(bool, released);
    platform::ManualClock clock;
    ReadyStrip strip;
    QObject thumb3, thumb5;
    thumb3.setObjectName("readyGroup3");
    thumb5.setObjectName("readyGroup5");
    QList<QObject*> opened;
    connect(&strip, &ReadyStrip::snapMenuRequested, this, [&](QObject* t) { opened << t; });

    // A press given up after 500 ms must leave nothing behind. If its time still counted, the menu
    // would open 500 ms into the press on thumb3, and the 999 ms row would fail.
    strip.press(&thumb5);
    clock.advance(500);
    strip.exit();
    strip.press(&thumb3);
    clock.advance(heldMs);
    QFETCH(bool, opens);
    // Compares the objects themselves, so a menu opened for thumb5 fails as well.
    QCOMPARE(opened, opens ? QList<QObject*>{&thumb3} : QList<QObject*>{});
    // A release after the menu opened leaves it as it is; nothing opens twice.
    if (released || opens)
        strip.exit();
    // Five more hold times pass, so a timer that repeated or kept running after the exit would
    // show up as an extra entry.
    clock.advance(5000);
    QCOMPARE(opened.size(), opens ? 1 : 0);
    // The stored target stays until the next press.
    QCOMPARE(strip.subSnapMenuTimer()->targetObject(), &thumb3);
    // Holds in both rows: the timer was stopped by the exit or had already fired.
    QVERIFY(!strip.subSnapMenuTimer()->running());
}

void tst_ReadyStrip::thumbnailNumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("n");
    QTest::newRow("first") << "readyGroup1" << 1;
    QTest::newRow("last") << "readyGroup8" << 8;
    // Only 1 to 8 count as thumbnails; a higher number gives 0, just like a name without one.
    QTest::newRow("beyond the strip") << "readyGroup9" << 0;
    QTest::newRow("the board shown large") << "areaActive" << 0;
    QTest::newRow("no number") << "readyGroup" << 0;
}

void tst_ReadyStrip::thumbnailNumber()
{
    QFETCH(QString, name);
    QObject o;
    o.setObjectName(name);
    QTEST(ReadyStrip::thumbnailNumber(&o), "n");
    QCOMPARE(ReadyStrip::thumbnailNumber(nullptr), 0);
}

// The scroller is a plain QObject with the properties a scroll uses, so the tests run without a
// GUI application.
QTEST_GUILESS_MAIN(tst_ReadyStrip)
#include "tst_ReadyStrip.moc"
