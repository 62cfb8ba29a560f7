#pragma once

#include <QtGlobal>

#include <functional>

class QObject;

namespace platform {

using TimerId = quint64;

// Reads of "now" go through a Clock so that tests can move time by hand.
class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch, device time.
    virtual qint64 nowMs() const = 0;
};

// One-shot and repeating timers on the UI thread. A timer started with an owner ends
// when the owner is destroyed; its callback never runs after that. Callbacks run
// inside guarded().
class Scheduler
{
public:
    virtual ~Scheduler() = default;

    virtual TimerId startOnce(qint64 delayMs, std::function<void()> fn, QObject* owner = nullptr) = 0;
    // count <= 0 repeats until cancelled; otherwise the timer ends after count firings.
    virtual TimerId startRepeating(qint64 intervalMs, std::function<void()> fn, int count = 0,
                                   QObject* owner = nullptr) = 0;
    // Cancelling an unknown or finished timer does nothing.
    virtual void cancel(TimerId id) = 0;
    virtual bool isActive(TimerId id) const = 0;
};

// The process-wide time sources. Production installs SystemTime at start-up; tests
// install a ManualClock. Before anything is installed a SystemTime is used.
class Time
{
public:
    static Scheduler& scheduler();
    static Clock& clock();
    static qint64 nowMs() { return clock().nowMs(); }
    static void install(Scheduler* scheduler, Clock* clock);
    static void reset();
};

} // namespace platform
