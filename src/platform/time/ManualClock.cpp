/*
 * Runs timers against a stored time instead of the real one. Each timer is held in three maps that
 * must change together: its entry by id, the queue ordered by deadline and start sequence, and the
 * id-to-key map that lets cancel() find the queue slot. advance() takes the head of the queue
 * until nothing more is due by the target time.
 */
#include "platform/time/ManualClock.h"

#include "platform/time/Guard.h"

namespace platform {

ManualClock::ManualClock(qint64 startMs)
    : m_now(startMs)
{
    Time::install(this, this);
}

ManualClock::~ManualClock()
{
    // Another scheduler may have been installed since; its registration must survive this
    // destructor.
    if (&Time::scheduler() == this)
        Time::reset();
}

TimerId ManualClock::add(Entry entry)
{
    const TimerId id = m_nextId++;
    const Key key{entry.deadline, m_seq++};
    m_queue.emplace(key, id);
    m_keys.emplace(id, key);
    m_entries.emplace(id, std::move(entry));
    return id;
}

TimerId ManualClock::startOnce(qint64 delayMs, std::function<void()> fn, QObject* owner)
{
    Entry e;
    e.deadline = m_now + qMax<qint64>(0, delayMs);
    e.fn = std::move(fn);
    e.owner = owner;
    e.hasOwner = owner != nullptr;
    return add(std::move(e));
}

TimerId ManualClock::startRepeating(qint64 intervalMs, std::function<void()> fn, int count, QObject* owner)
{
    Entry e;
    // A zero interval would never let virtual time move on.
    e.interval = qMax<qint64>(1, intervalMs);
    e.deadline = m_now + e.interval;
    e.repeat = true;
    e.remaining = count > 0 ? count : 0;
    e.fn = std::move(fn);
    e.owner = owner;
    e.hasOwner = owner != nullptr;
    return add(std::move(e));
}

void ManualClock::cancel(TimerId id)
{
    auto k = m_keys.find(id);
    if (k == m_keys.end())
        return;
    m_queue.erase(k->second);
    m_keys.erase(k);
    m_entries.erase(id);
}

bool ManualClock::isActive(TimerId id) const
{
    return m_entries.count(id) != 0;
}

int ManualClock::pendingCount() const
{
    return static_cast<int>(m_entries.size());
}

qint64 ManualClock::nextDeadline() const
{
    return m_queue.empty() ? -1 : m_queue.begin()->first.first;
}

void ManualClock::advance(qint64 ms)
{
    // Example: at time 0 with a repeating 100 ms timer, advance(250) fires it at 100 and 200,
    // leaves it queued for 300 and ends with the clock at 250.
    const qint64 target = m_now + qMax<qint64>(0, ms);
    while (!m_queue.empty() && m_queue.begin()->first.first <= target) {
        const auto [key, id] = *m_queue.begin();
        m_queue.erase(m_queue.begin());
        m_keys.erase(id);
        auto node = m_entries.extract(id);
        Entry& e = node.mapped();
        // setNow() may have put the clock past this deadline; a late timer does not turn it back.
        m_now = qMax(m_now, key.first);
        if (e.hasOwner && !e.owner)
            continue;
        // A copy, because the callback may cancel its own timer and so destroy the entry.
        std::function<void()> fn = e.fn;
        bool again = e.repeat;
        if (e.repeat && e.remaining > 0) {
            --e.remaining;
            again = e.remaining > 0;
        }
        if (again) {
            // Re-queue before running so that the callback can cancel it.
            e.deadline = key.first + e.interval;
            // A fresh sequence number places this firing behind timers already queued for the same
            // deadline.
            const Key next{e.deadline, m_seq++};
            m_queue.emplace(next, id);
            m_keys.emplace(id, next);
            m_entries.insert(std::move(node));
        }
        guarded(fn);
    }
    m_now = target;
}

} // namespace platform
