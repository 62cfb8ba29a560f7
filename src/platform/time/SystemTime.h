/*
 * Declares the scheduler and clock that run on real time: both start calls feed start(), which
 * stores a QTimer and its callback under a fresh id, and the timeout comes back to fire() with
 * that id.
 */
#pragma once

#include "platform/time/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QTimer;

namespace platform {

// Production time: QTimer on the UI thread and the system clock.
class SystemTime : public QObject, public Scheduler, public Clock
{
    Q_OBJECT
public:
    explicit SystemTime(QObject* parent = nullptr);
    ~SystemTime() override;

    qint64 nowMs() const override;

    TimerId startOnce(qint64 delayMs, std::function<void()> fn, QObject* owner = nullptr) override;
    TimerId startRepeating(qint64 intervalMs, std::function<void()> fn, int count = 0,
                           QObject* owner = nullptr) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;

private:
    struct Entry {
        QTimer* timer = nullptr;
        std::function<void()> fn;
        QPointer<QObject> owner;
        // The owner pointer turns null when the owner dies; this flag tells that case from a timer
        // started without one.
        bool hasOwner = false;
        int remaining = 0; // 0 = unlimited
    };

    TimerId start(qint64 ms, std::function<void()> fn, bool repeat, int count, QObject* owner);
    void fire(TimerId id);

    QHash<TimerId, Entry> m_entries;
    TimerId m_nextId = 1;
};

} // namespace platform
