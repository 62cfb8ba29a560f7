/*
 * Gives each timer a QTimer of its own and finds it again by id in a hash. Both public start calls
 * go through start(), and each timeout arrives in fire(). A timer that ends by count, by request
 * or by its owner's destruction is removed in cancel().
 */
#include "platform/time/SystemTime.h"

#include "platform/time/Guard.h"

#include <QDateTime>
#include <QTimer>

#include <limits>

namespace platform {

SystemTime::SystemTime(QObject* parent)
    : QObject(parent)
{
}

SystemTime::~SystemTime()
{
    for (auto& entry : m_entries)
        delete entry.timer;
}

qint64 SystemTime::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

TimerId SystemTime::startOnce(qint64 delayMs, std::function<void()> fn, QObject* owner)
{
    return start(delayMs, std::move(fn), false, 1, owner);
}

TimerId SystemTime::startRepeating(qint64 intervalMs, std::function<void()> fn, int count, QObject* owner)
{
    return start(intervalMs, std::move(fn), true, count > 0 ? count : 0, owner);
}

TimerId SystemTime::start(qint64 ms, std::function<void()> fn, bool repeat, int count, QObject* owner)
{
    const TimerId id = m_nextId++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(!repeat);
    timer->setTimerType(Qt::PreciseTimer);
    // QTimer counts in int milliseconds: a negative delay becomes 0, and one above 2147483647
    // (almost 25 days) is held at that limit.
    timer->setInterval(static_cast<int>(qBound<qint64>(0, ms, qint64(std::numeric_limits<int>::max()))));
    connect(timer, &QTimer::timeout, this, [this, id] { fire(id); });
    Entry entry;
    entry.timer = timer;
    entry.fn = std::move(fn);
    entry.owner = owner;
    entry.hasOwner = owner != nullptr;
    entry.remaining = repeat ? count : 1;
    // With the timer as context object, this connection disappears together with the timer, even
    // if the owner lives on.
    if (owner)
        connect(owner, &QObject::destroyed, timer, [this, id] { cancel(id); });
    m_entries.insert(id, std::move(entry));
    timer->start();
    return id;
}

void SystemTime::fire(TimerId id)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    if (it->hasOwner && !it->owner) {
        cancel(id);
        return;
    }
    // Copied out, since cancel() can erase the entry before or during the call.
    std::function<void()> fn = it->fn;
    bool last = false;
    if (it->remaining > 0) {
        --it->remaining;
        last = it->remaining == 0;
    }
    // Removed before the call, so isActive() is already false inside the last callback.
    if (last)
        cancel(id);
    guarded(fn);
}

void SystemTime::cancel(TimerId id)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    QTimer* timer = it->timer;
    m_entries.erase(it);
    timer->stop();
    // Deferred, because cancel() may be running inside this timer's own timeout signal.
    timer->deleteLater();
}

bool SystemTime::isActive(TimerId id) const
{
    return m_entries.contains(id);
}

} // namespace platform
