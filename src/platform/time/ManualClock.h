#pragma once

#include "platform/time/Scheduler.h"

#include <QPointer>
#include <QObject>

#include <map>

namespace platform {

// Virtual time for tests: nothing fires until advance() moves the clock; due timers fire
// in deadline order, ties in the order they were started. Installs itself while alive.
class ManualClock : public Scheduler, public Clock
{
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000);
    ~ManualClock() override;

    qint64 nowMs() const override { return m_now; }
    // Moves the device clock without firing timers (the device's own clock changing).
    void setNow(qint64 ms) { m_now = ms; }
    // Advances virtual time by ms, firing every timer that falls due on the way, also
    // those that callbacks start within the window.
    void advance(qint64 ms);
    // Fires timers already due at the current time (zero-delay timers).
    void runDue() { advance(0); }
    int pendingCount() const;
    // Deadline of the next timer, or -1 when none is pending.
    qint64 nextDeadline() const;

    TimerId startOnce(qint64 delayMs, std::function<void()> fn, QObject* owner = nullptr) override;
    TimerId startRepeating(qint64 intervalMs, std::function<void()> fn, int count = 0,
                           QObject* owner = nullptr) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;

private:
    struct Entry {
        qint64 deadline = 0;
        qint64 interval = 0;
        bool repeat = false;
        int remaining = 0; // 0 = unlimited for repeating timers
        std::function<void()> fn;
        QPointer<QObject> owner;
        bool hasOwner = false;
    };
    using Key = std::pair<qint64, quint64>; // deadline, start sequence

    TimerId add(Entry entry);

    qint64 m_now;
    quint64 m_seq = 0;
    TimerId m_nextId = 1;
    std::map<TimerId, Entry> m_entries;
    std::map<Key, TimerId> m_queue;
    std::map<TimerId, Key> m_keys;
};

} // namespace platform
