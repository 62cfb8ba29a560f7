#pragma once

// A bounded queue between two stages of a media loop. The producer blocks while the
// queue is full (or drops, with tryPush); the consumer blocks while it is empty.
// flush() empties it and wakes both sides; abort() ends every wait for good. With a
// weight (bytes, say) and a budget, the queue also counts as full once the items held
// weigh the budget or more; a single item heavier than the budget never fits.

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace platform {

template <typename T>
class MediaQueue
{
public:
    using Weight = std::function<qint64(const T&)>;

    explicit MediaQueue(qsizetype capacity, qint64 budget = 0, Weight weight = {})
        : m_capacity(capacity), m_budget(budget), m_weightOf(std::move(weight))
    {
    }

    // Waits for room; false when aborted or flushed meanwhile (the item is dropped).
    bool push(T item)
    {
        std::unique_lock lock(m_mutex);
        const quint64 serial = m_flushSerial;
        const qint64 w = weightOf(item);
        if (m_budget > 0 && w > m_budget)
            return false;
        while (!m_aborted && serial == m_flushSerial && full(w))
            m_notFull.wait(lock);
        if (m_aborted || serial != m_flushSerial)
            return false;
        m_weight += w;
        m_items.push_back(std::move(item));
        m_notEmpty.notify_all();
        return true;
    }

    // Never waits; false when full or aborted.
    bool tryPush(T item)
    {
        std::lock_guard lock(m_mutex);
        const qint64 w = weightOf(item);
        if (m_aborted || full(w) || (m_budget > 0 && w > m_budget))
            return false;
        m_weight += w;
        m_items.push_back(std::move(item));
        m_notEmpty.notify_all();
        return true;
    }

    // Waits for an item; nothing when aborted or when timeoutMs passed.
    std::optional<T> pop(int timeoutMs = -1)
    {
        std::unique_lock lock(m_mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
        while (!m_aborted && m_items.empty()) {
            if (timeoutMs < 0)
                m_notEmpty.wait(lock);
            else if (timeoutMs == 0 || m_notEmpty.wait_until(lock, deadline) == std::cv_status::timeout)
                break;
        }
        if (m_aborted || m_items.empty())
            return std::nullopt;
        T item = std::move(m_items.front());
        m_items.pop_front();
        m_weight -= weightOf(item);
        m_notFull.notify_all();
        return item;
    }

    // Never waits.
    std::optional<T> tryPop()
    {
        return pop(0);
    }

    // A copy of the head, left in place.
    std::optional<T> peek() const
    {
        std::lock_guard lock(m_mutex);
        if (m_items.empty())
            return std::nullopt;
        return m_items.front();
    }

    void flush()
    {
        std::lock_guard lock(m_mutex);
        m_items.clear();
        m_weight = 0;
        ++m_flushSerial;
        m_notFull.notify_all();
    }

    void abort()
    {
        std::lock_guard lock(m_mutex);
        m_aborted = true;
        m_items.clear();
        m_weight = 0;
        m_notFull.notify_all();
        m_notEmpty.notify_all();
    }

    // Wakes a waiting consumer without giving it an item (it sees nothing and looks again).
    void wake()
    {
        std::lock_guard lock(m_mutex);
        m_notEmpty.notify_all();
    }

    qsizetype size() const
    {
        std::lock_guard lock(m_mutex);
        return qsizetype(m_items.size());
    }

    qint64 weight() const
    {
        std::lock_guard lock(m_mutex);
        return m_weight;
    }

private:
    qint64 weightOf(const T& item) const { return m_weightOf ? m_weightOf(item) : 0; }
    // Room for one more item of weight w (an empty queue always takes one that fits).
    bool full(qint64 w) const
    {
        if (qsizetype(m_items.size()) >= m_capacity)
            return true;
        return m_budget > 0 && !m_items.empty() && m_weight + w > m_budget;
    }

    // Standard primitives: a thread checker sees through them.
    mutable std::mutex m_mutex;
    std::condition_variable m_notFull;
    std::condition_variable m_notEmpty;
    std::deque<T> m_items;
    qsizetype m_capacity;
    qint64 m_budget = 0;
    Weight m_weightOf;
    qint64 m_weight = 0;
    quint64 m_flushSerial = 0;
    bool m_aborted = false;
};

} // namespace platform
