/*
 * Tests timers on two clocks. With a ManualClock in place, timers started through
 * Time::scheduler() fire only while advance() runs, so order and counts are exact and no test
 * waits. The last test runs SystemTime on a real event loop. Each manual test creates its clock
 * before it starts a timer.
 */
#include "platform/time/Guard.h"
#include "platform/time/ManualClock.h"
#include "platform/time/SystemTime.h"

#include <QTimer>
#include <QEventLoop>
#include <QTest>

#include <stdexcept>

using namespace platform;

class tst_Scheduler : public QObject
{
    Q_OBJECT
private slots:
    void manualClockFiresInDeadlineOrderTiesInStartOrder()
    {
        ManualClock clock;
        QStringList order;
        Time::scheduler().startOnce(100, [&] { order << "b100"; });
        Time::scheduler().startOnce(50, [&] { order << "a50"; });
        Time::scheduler().startOnce(100, [&] { order << "c100"; });
        Time::scheduler().startOnce(0, [&] { order << "zero"; });
        // Stops one millisecond short of 100, so only the 0 and 50 timers are due; the next step
        // brings both 100 timers in the order they were started.
        clock.advance(99);
        QCOMPARE(order, QStringList({"zero", "a50"}));
        clock.advance(1);
        QCOMPARE(order, QStringList({"zero", "a50", "b100", "c100"}));
        QCOMPARE(clock.pendingCount(), 0);
    }

    void timersStartedInsideCallbacksFireWithinTheSameAdvance()
    {
        ManualClock clock;
        QList<qint64> at;
        Time::scheduler().startOnce(10, [&] {
            at << clock.nowMs();
            // The inner delay counts from the moment the outer timer fires: 10 + 10 = 20, still
            // inside the 25. During a callback the clock shows that timer's deadline, not the end
            // of the advance.
            Time::scheduler().startOnce(10, [&] { at << clock.nowMs(); });
        });
        const qint64 t0 = clock.nowMs();
        clock.advance(25);
        QCOMPARE(at, QList<qint64>({t0 + 10, t0 + 20}));
        QCOMPARE(clock.nowMs(), t0 + 25);
    }

    void repeatingWithCountAndCancel()
    {
        ManualClock clock;
        int counted = 0;
        int unlimited = 0;
        // The last argument limits the firings to 3. The timer without it fires 1000 / 100 = 10
        // times, including the one due exactly at 1000.
        Time::scheduler().startRepeating(100, [&] { ++counted; }, 3);
        const TimerId endless = Time::scheduler().startRepeating(100, [&] { ++unlimited; });
        clock.advance(1000);
        QCOMPARE(counted, 3);
        QCOMPARE(unlimited, 10);
        Time::scheduler().cancel(endless);
        QVERIFY(!Time::scheduler().isActive(endless));
        clock.advance(1000);
        QCOMPARE(unlimited, 10);
        Time::scheduler().cancel(endless); // twice is harmless
    }

    void callbackMayCancelItsOwnRepeatingTimer()
    {
        ManualClock clock;
        int fired = 0;
        // Declared before the call because the callback captures it by reference and reads it only
        // when it fires, after the assignment.
        TimerId id = 0;
        id = Time::scheduler().startRepeating(10, [&] {
            if (++fired == 2)
                Time::scheduler().cancel(id);
        });
        clock.advance(100);
        QCOMPARE(fired, 2);
    }

    void ownerDestroyedEndsItsTimers()
    {
        ManualClock clock;
        int fired = 0;
        auto* owner = new QObject;
        Time::scheduler().startOnce(10, [&] { ++fired; }, owner);
        Time::scheduler().startRepeating(10, [&] { ++fired; }, 0, owner);
        // Both timers would fall due within the next 100 ms, so one that outlived its owner would
        // show in the count.
        delete owner;
        clock.advance(100);
        QCOMPARE(fired, 0);
    }

    void exceptionsReachTheUncaughtHandler()
    {
        ManualClock clock;
        QStringList seen;
        setUncaughtHandler([&](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                seen << ex.what();
            }
        });
        int after = 0;
        Time::scheduler().startOnce(1, [] { throw std::runtime_error("boom"); });
        // Falls due after the throwing timer in the same advance, so it shows that an exception
        // doesn't stop later timers.
        Time::scheduler().startOnce(2, [&] { ++after; });
        clock.advance(5);
        // The handler refers to the local list, so it is removed before a failed comparison can
        // leave the function.
        setUncaughtHandler({});
        QCOMPARE(seen, QStringList({"boom"}));
        QCOMPARE(after, 1);
    }

    void systemTimeFiresOnTheEventLoop()
    {
        SystemTime time;
        QEventLoop loop;
        int fired = 0;
        time.startRepeating(5, [&] {
            if (++fired == 3)
                loop.quit();
        }, 3);
        const TimerId never = time.startOnce(10'000, [&] { fired = -100; });
        time.cancel(never);
        // Upper limit for the wait: if the third firing never comes, the loop ends after 5 s and
        // the count check fails instead of hanging.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(fired, 3);
        QVERIFY(!time.isActive(never));
    }
};

QTEST_GUILESS_MAIN(tst_Scheduler)
#include "tst_Scheduler.moc"
