/*
 * Checks the static helpers that change screens, show the wait and progress pop-ups and move
 * controls. Time passes only when a test advances the fixture's clock, so each step of a movement
 * can be inspected, and a pending count of 0 shows that nothing is left running. A test stacks its
 * screens first, because the helpers work on the current one. Views are deleted later rather than
 * at once, so flushDeletes comes before a check that an object is gone.
 */
#include "ShellFixture.h"

#include "shell/views/ProgressViewController.h"

#include <QPointer>

using platform::Transition;

class tst_ViewHelper : public QObject
{
    Q_OBJECT

private slots:
    void init() { f.setUp(); }
    void cleanup()
    {
        // The helpers keep their pop-ups in static state, so one left open by a failed test would
        // reach the next. Both calls may be made when nothing is open.
        ViewHelper::hideWaitView();
        ViewHelper::hideProgressView();
        f.tearDown();
    }

    void nowViewFollowsEachCompletedCreation()
    {
        // Before the first screen there is no current view, and the helper says so with null.
        QVERIFY(!ViewHelper::NowView());
        f.stack({"Login", "Menu"});
        QCOMPARE(ViewHelper::nowController()->viewId(), QString("Menu"));
        QCOMPARE(ViewHelper::NowView(), f.window->navigator().topView());

        // The guarded pointer becomes null when the controller is destroyed, which is how the test
        // notices it.
        QPointer<CommonMainViewController> menu = ViewHelper::nowController();
        ViewHelper::gotoNextView("Lesson", QVariantMap{{"classID", "C7"}, {"playMode", "#live"}}, {},
                                 Transition::immediate());
        // The covered screen is only marked for deletion by the navigation; this carries the
        // deletion out.
        flushDeletes();
        QVERIFY(!menu); // the menu screen under the lesson is not kept
        const QVariantMap data = ViewHelper::nowController()->navigationData().toMap();
        QCOMPARE(data.value("classID").toString(), QString("C7"));

        // Back down: each screen is built afresh from its kind and data.
        ViewHelper::gotoPrevView(Transition::immediate());
        QCOMPARE(ViewHelper::nowController()->viewId(), QString("Menu"));
        // This is the data f.stack gave the screen. It must survive although the controller that
        // first held it is gone.
        QCOMPARE(ViewHelper::nowController()->navigationData().toString(), QString("menu"));
        QVERIFY(ViewHelper::nowController() != menu.data());

        // The stack is Login, Menu, Lesson again, so that going to the first screen has one to
        // pass over.
        ViewHelper::gotoNextView("Lesson", {}, {}, Transition::immediate());
        ScreenController::log.clear();
        ViewHelper::gotoFirstView(Transition::immediate());
        // Only the first screen is created. Menu, which lies between, is not rebuilt on the way.
        QCOMPARE(ScreenController::log, QStringList({"created Login(login)"}));
        QCOMPARE(f.window->navigator().kinds(), QStringList({"Login"}));
        QCOMPARE(ViewHelper::NowView(), f.window->navigator().topView());
    }

    void defaultTransitionMakesTheNewScreenCurrentAtItsCreation()
    {
        f.stack({"Login"});
        QPointer<QQuickItem> login = ViewHelper::NowView();
        ViewHelper::gotoNextView("Menu");
        // No time has passed yet: the new screen is current from its creation, not from the end of
        // the slide.
        QVERIFY(ViewHelper::NowView() != login.data());
        QVERIFY(login && login->isVisible()); // still sliding out
        // The extra 20 ms carry the clock past the end of the slide. Deferred deletes have not
        // been flushed, so the old view still exists and can be asked whether it is visible.
        f.clock->advance(Transition::DefaultMs + 20);
        QVERIFY(!login->isVisible());
        QCOMPARE(ViewHelper::NowView()->x(), 0.0);

        // A pop with the zero-duration transition needs no time at all.
        ViewHelper::gotoPrevView(Transition::immediate());
        QCOMPARE(f.clock->pendingCount(), 0);
        QCOMPARE(ViewHelper::nowController()->viewId(), QString("Login"));
        QCOMPARE(ViewHelper::NowView()->x(), 0.0);
    }

    void showAndHideViewSetOpacityOnly()
    {
        f.stack({"Login"});
        QQuickItem* view = ViewHelper::NowView();
        ViewHelper::hideView(view);
        QCOMPARE(view->opacity(), 0.0);
        // Opacity and visibility are separate in Qt Quick, and hideView must leave the second
        // alone.
        QVERIFY(view->isVisible());
        ViewHelper::showView(view);
        QCOMPARE(view->opacity(), 1.0);
    }

    void waitPopUpIsShownOnceAtATime()
    {
        f.stack({"Login"});
        // Each list records the flags its function was called with, so it shows both how often it
        // ran and with what value.
        QList<bool> f1, f2, g;
        ViewHelper::showWaitView([&](bool flag) { f1 << flag; });
        QPointer<QQuickItem> wait = ViewHelper::waitView();
        QVERIFY(wait);
        QCOMPARE(wait->size(), QSizeF(360, 100));
        // Centred on the 1280 by 700 stage, at (460, 300).
        QCOMPARE(wait->position(), QPointF((1280 - 360) / 2, (700 - 100) / 2));
        // A pop-up is already open, so this call opens none, and its function is dropped with it.
        ViewHelper::showWaitView([&](bool flag) { f2 << flag; }, false);
        QCOMPARE(f.popUps().size(), 1);
        QCOMPARE(ViewHelper::waitView(), wait.data());

        ViewHelper::hideWaitView([&](bool flag) { g << flag; });
        // The first function has run once with the default flag. The second must not run, now or
        // later.
        QCOMPARE(f1, QList<bool>({true}));
        QVERIFY(f2.isEmpty());
        QCOMPARE(g, QList<bool>({true}));
        QVERIFY(!ViewHelper::waitView());
        QVERIFY(f.popUps().isEmpty());

        // Without a pop-up the after function still runs, with its flag.
        ViewHelper::hideWaitView([&](bool flag) { g << flag; }, false);
        QCOMPARE(g, QList<bool>({true, false}));
        QVERIFY(f.popUps().isEmpty());
    }

    void waitPopUpSwallowsTheBackKey()
    {
        f.stack({"Login", "Menu"});
        ViewHelper::showWaitView();
        // Both roads of the back key are tried: a real key event and a direct call to the window.
        // Time then passes, so that a pop started by either one would show in kinds().
        QTest::keyClick(f.window->window(), Qt::Key_Escape);
        f.window->pressBackKey(Qt::Key_Back);
        f.clock->advance(1000);
        QCOMPARE(f.window->navigator().kinds(), QStringList({"Login", "Menu"}));

        ViewHelper::hideWaitView();
        // The same key goes back once the pop-up is gone, so it was the pop-up that held it.
        QTest::keyClick(f.window->window(), Qt::Key_Escape);
        f.clock->advance(1000);
        QCOMPARE(f.window->navigator().kinds(), QStringList({"Login"}));
    }

    void waitPopUpBlocksTheScreenUnderIt()
    {
        f.stack({"Login"});
        int fails = 0;
        // Replaces the handler so that a failing click is counted instead of opening an alert.
        platform::setUncaughtHandler([&](std::exception_ptr) { ++fails; });
        ViewHelper::showWaitView();
        // The click is aimed at the button, but the pop-up lies over the screen and must keep it.
        click(item(ViewHelper::NowView(), "btnFail"));
        QCOMPARE(fails, 0);
        ViewHelper::hideWaitView();
        // Carries out the deletion of the closed pop-up, so that the next click meets the screen
        // alone.
        flushDeletes();
        click(item(ViewHelper::NowView(), "btnFail"));
        QCOMPARE(fails, 1);
        // The handler refers to the local counter and must be gone before this function returns.
        platform::setUncaughtHandler({});
    }

    void progressPopUp_data()
    {
        QTest::addColumn<int>("maxVal");
        QTest::addColumn<int>("value");
        QTest::addColumn<qreal>("percent");
        // 50 of 200 is 50 / 200 * 100 = 25 percent.
        QTest::newRow("quarter") << 200 << 50 << 25.0;
        // With a total of 0 there is nothing to divide by, and the bar must stay empty.
        QTest::newRow("no total yet") << 0 << 50 << 0.0;
        QTest::newRow("complete") << 1000 << 1000 << 100.0;
        QTest::newRow("start") << 1000 << 0 << 0.0;
    }
    void progressPopUp()
    {
        QFETCH(int, maxVal);
        QFETCH(int, value);
        QFETCH(qreal, percent);
        f.stack({"Login"});
        ViewHelper::showProgressView();
        // The second call must find the pop-up already open and add none.
        ViewHelper::showProgressView();
        QCOMPARE(f.popUps().size(), 1);
        QQuickItem* popUp = ViewHelper::progressView();
        QCOMPARE(popUp->size(), QSizeF(360, 140));
        // Centred: (1280 - 360) / 2 = 460 and (700 - 140) / 2 = 280.
        QCOMPARE(popUp->position(), QPointF(460, 280));

        ProgressViewController* c = ViewHelper::progressViewController();
        QVERIFY(c);
        c->setMessage(QStringLiteral("授業情報をダウンロード中です・・・"));
        QCOMPARE(ctl(popUp, "lblTitle")->property("text").toString(), QStringLiteral("授業情報をダウンロード中です・・・"));
        c->setMaxVal(maxVal);
        c->setNowValue(value);
        // The plain value is kept even when the total is 0 and the bar shows nothing.
        QCOMPARE(c->val(), value);
        QQuickItem* bar = item(popUp, "grpProgress");
        // The bar is measured against its parent item: at 25 percent it is a quarter as wide.
        QCOMPARE(bar->width(), bar->parentItem()->width() * percent / 100);

        ViewHelper::hideProgressView();
        // Hiding again with nothing open must do no harm.
        ViewHelper::hideProgressView();
        QVERIFY(!ViewHelper::progressView());
        QVERIFY(f.popUps().isEmpty());
    }

    void progressCancelFunctionIsReplaced()
    {
        f.stack({"Login"});
        ViewHelper::showProgressView();
        QQuickItem* popUp = ViewHelper::progressView();
        QQuickItem* cancel = item(popUp, "btnCancel");
        // Without a function to run, Cancel is disabled.
        QVERIFY(!cancel->isEnabled());
        QStringList runs;
        ProgressViewController* c = ViewHelper::progressViewController();
        c->setCancelFunction([&] { runs << "first"; });
        // Setting a function replaces the earlier one; had it been added, the click would record
        // both.
        c->setCancelFunction([&] { runs << "second"; });
        QVERIFY(cancel->isEnabled());
        click(cancel);
        QCOMPARE(runs, QStringList({"second"}));
        QVERIFY(ViewHelper::progressView()); // Cancel alone does not close it
        // Taking the function away disables the button again, so the next click leaves the count
        // at 1.
        c->setCancelFunction(nullptr);
        QVERIFY(!cancel->isEnabled());
        click(cancel);
        QCOMPARE(runs.size(), 1);
    }

    void moveAndZoomSteps_data()
    {
        QTest::addColumn<QRectF>("from");
        QTest::addColumn<QRectF>("to");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("delay");
        QTest::addColumn<qreal>("depthDuring");
        QTest::addColumn<qreal>("depthAfter");
        QTest::newRow("grows: on top during and after")
            << QRectF(0, 0, 100, 50) << QRectF(50, 20, 200, 100) << 5 << 10 << 999.0 << 999.0;
        // A control that does not grow is drawn at 998, one below a growing one, and drops back to
        // 0 at the end.
        QTest::newRow("shrinks: 998, then 0")
            << QRectF(50, 20, 200, 100) << QRectF(0, 0, 100, 50) << 5 << 10 << 998.0 << 0.0;
        // Width alone decides. The height grows from 50 to 80 here, yet the move gets the depths
        // of one that shrinks.
        QTest::newRow("same width counts as not growing")
            << QRectF(0, 0, 100, 50) << QRectF(30, 30, 100, 80) << 2 << 2 << 998.0 << 0.0;
        // A width of 10 over 3 steps has no exact share per step, so the last step must set the
        // target itself and not add up the shares.
        QTest::newRow("uneven steps end on the exact values")
            << QRectF(0, 0, 100, 50) << QRectF(10, 10, 110, 61) << 3 << 1 << 999.0 << 999.0;
    }
    void moveAndZoomSteps()
    {
        QFETCH(QRectF, from);
        QFETCH(QRectF, to);
        QFETCH(int, steps);
        QFETCH(int, delay);
        QFETCH(qreal, depthDuring);
        QFETCH(qreal, depthAfter);
        f.stack({"Login"});
        QQuickItem* box = item(ViewHelper::NowView(), "box");
        box->setPosition(from.topLeft());
        box->setSize(from.size());

        ViewHelper::MoveAndZoomCtrl(box, to.x(), to.y(), to.width(), to.height(), steps, delay);
        // The depth changes with the call, before the first tick.
        QCOMPARE(box->z(), depthDuring);
        // Checks the steps before the last against a straight line. In the first row i = 1 gives p
        // = 0.2, so x is 0 + 50 * 0.2 = 10 and the width is 100 + 100 * 0.2 = 120.
        for (int i = 1; i < steps; ++i) {
            f.clock->advance(delay);
            const qreal p = qreal(i) / steps;
            QCOMPARE(box->x(), from.x() + (to.x() - from.x()) * p);
            QCOMPARE(box->width(), from.width() + (to.width() - from.width()) * p);
            QCOMPARE(box->height(), from.height() + (to.height() - from.height()) * p);
            QCOMPARE(box->z(), depthDuring);
        }
        // The last tick is checked apart, as it sets the exact target and the final depth
        // together.
        f.clock->advance(delay);
        QCOMPARE(QRectF(box->position(), box->size()), to);
        QCOMPARE(box->z(), depthAfter);
        // The repeating timer must have stopped by itself.
        QCOMPARE(f.clock->pendingCount(), 0);
    }

    void moveAndReScale_data()
    {
        QTest::addColumn<qreal>("fromScale");
        QTest::addColumn<qreal>("toScale");
        QTest::addColumn<qreal>("depthDuring");
        QTest::addColumn<qreal>("depthAfter");
        QTest::newRow("enlarges") << 1.0 << 2.0 << 999.0 << 999.0;
        QTest::newRow("restores") << 2.0 << 1.0 << 998.0 << 0.0;
    }
    void moveAndReScale()
    {
        QFETCH(qreal, fromScale);
        QFETCH(qreal, toScale);
        QFETCH(qreal, depthDuring);
        QFETCH(qreal, depthAfter);
        f.stack({"Login"});
        QQuickItem* box = item(ViewHelper::NowView(), "box");
        // To restore a size the box must first be enlarged. A move with a single step brings it to
        // the starting scale.
        if (fromScale != 1.0) {
            ViewHelper::MoveAndReScaleCtrl(box, 0, 0, fromScale, fromScale, 1, 0);
            f.clock->advance(1); // a zero delay still ticks after the current event
        }
        // Measures the size as the parent sees it. The width and height are scaled by different
        // factors below, which the single scale property of an item cannot express, so that
        // property is not read.
        auto scaleOf = [box] {
            return box->mapRectToItem(box->parentItem(), QRectF(0, 0, box->width(), box->height())).size();
        };
        QCOMPARE(scaleOf(), QSizeF(100 * fromScale, 50 * fromScale));

        // The vertical scale is 1.5 times the horizontal one, so a mix-up of the two would show.
        ViewHelper::MoveAndReScaleCtrl(box, 40, 0, toScale, toScale * 1.5, 2, 2);
        QCOMPARE(box->z(), depthDuring);
        f.clock->advance(2);
        // After one of two steps the scale is halfway. Between 1 and 2 that is 1.5, a width of
        // 150, and x is half of 40.
        const qreal half = (fromScale + toScale) / 2;
        QCOMPARE(box->x(), 20.0);
        QCOMPARE(scaleOf().width(), 100 * half);
        QCOMPARE(box->z(), depthDuring);
        f.clock->advance(2);
        QCOMPARE(box->x(), 40.0);
        // When enlarging, this is 100 * 2 = 200 by 50 * 2 * 1.5 = 150.
        QCOMPARE(scaleOf(), QSizeF(100 * toScale, 50 * toScale * 1.5));
        QCOMPARE(box->z(), depthAfter);
    }

    void movesOfOneControlRunSideBySide()
    {
        f.stack({"Login"});
        QQuickItem* box = item(ViewHelper::NowView(), "box");
        // This move ends after 2 * 10 = 20 ms, the one below after 4 * 10 = 40 ms, so they overlap
        // for the first half.
        ViewHelper::MoveAndZoomCtrl(box, 100, 0, 100, 50, 2, 10); // x only
        ViewHelper::MoveAndZoomCtrl(box, 0, 100, 100, 50, 4, 10); // y only, slower
        f.clock->advance(20);
        // The slower move has made two of its four steps by now, and they must not pull x back
        // towards its own target of 0.
        QCOMPARE(box->x(), 100.0); // the first has ended on its exact values
        f.clock->advance(20);
        QCOMPARE(box->y(), 100.0);
        QCOMPARE(box->x(), 0.0); // the second ends on its own target
    }

    void moveEndsWithItsControl()
    {
        f.stack({"Login", "Menu"});
        QQuickItem* box = item(ViewHelper::NowView(), "box");
        ViewHelper::MoveAndZoomCtrl(box, 100, 0, 300, 50);
        ViewHelper::gotoPrevView(Transition::immediate());
        // The box is destroyed while its move still has steps to make. The next ticks must not
        // touch it, and the timer must end.
        flushDeletes();
        f.clock->advance(100);
        QCOMPARE(f.clock->pendingCount(), 0);
    }

private:
    ShellFixture f;
};

QTEST_MAIN(tst_ViewHelper)
#include "tst_ViewHelper.moc"
