#pragma once

// A bounded queue between two stages of a media loop. The producer blocks while the
// queue is full (or drops, with tryPush); the consumer blocks while it is empty.
// flush() empties it and wakes both sides; abort() ends every wait for good.

#include <QMutex>
#include <QWaitCondition>

#include <deque>
#include <optional>

namespace platform {

template <typename T>
class MediaQueue
{
public:
    explicit MediaQueue(qsizetype capacity) : m_capacity(capacity) {}

    // Waits for room; false when aborted or flushed meanwhile (the item is dropped).
    bool push(T item)
    {
        QMutexLocker lock(&m_mutex);
        const quint64 serial = m_flushSerial;
        while (!m_aborted && serial == m_flushSerial && qsizetype(m_items.size()) >= m_capacity)
            m_notFull.wait(&m_mutex);
        if (m_aborted || serial != m_flushSerial)
            return false;
        m_items.push_back(std::move(item));
        m_notEmpty.wakeAll();
        return true;
    }

    // Never waits; false when full or aborted.
    bool tryPush(T item)
    {
        QMutexLocker lock(&m_mutex);
        if (m_aborted || qsizetype(m_items.size()) >= m_capacity)
            return false;
        m_items.push_back(std::move(item));
        m_notEmpty.wakeAll();
        return true;
    }

    // Waits for an item; nothing when aborted or when timeoutMs passed.
    std::optional<T> pop(int timeoutMs = -1)
    {
        QMutexLocker lock(&m_mutex);
        while (!m_aborted && m_items.empty()) {
            if (timeoutMs < 0)
                m_notEmpty.wait(&m_mutex);
            else if (!m_notEmpty.wait(&m_mutex, timeoutMs))
                break;
        }
        if (m_aborted || m_items.empty())
            return std::nullopt;
        T item = std::move(m_items.front());
        m_items.pop_front();
        m_notFull.wakeAll();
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
        QMutexLocker lock(&m_mutex);
        if (m_items.empty())
            return std::nullopt;
        return m_items.front();
    }

    void flush()
    {
        QMutexLocker lock(&m_mutex);
        m_items.clear();
        ++m_flushSerial;
        m_notFull.wakeAll();
    }

    void abort()
    {
        QMutexLocker lock(&m_mutex);
        m_aborted = true;
        m_items.clear();
        m_notFull.wakeAll();
        m_notEmpty.wakeAll();
    }

    // Wakes a waiting consumer without giving it an item (it sees nothing and looks again).
    void wake()
    {
        QMutexLocker lock(&m_mutex);
        m_notEmpty.wakeAll();
    }

    qsizetype size() const
    {
        QMutexLocker lock(&m_mutex);
        return qsizetype(m_items.size());
    }

private:
    mutable QMutex m_mutex;
    QWaitCondition m_notFull;
    QWaitCondition m_notEmpty;
    std::deque<T> m_items;
    qsizetype m_capacity;
    quint64 m_flushSerial = 0;
    bool m_aborted = false;
};

} // namespace platform
