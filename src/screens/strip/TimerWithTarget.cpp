#include "screens/strip/TimerWithTarget.h"

TimerWithTarget::TimerWithTarget(int delayMs, int repeatCount, QObject* parent)
    : QObject(parent), m_delayMs(delayMs), m_repeatCount(repeatCount)
{
}

TimerWithTarget::~TimerWithTarget()
{
    stop();
}

void TimerWithTarget::setTargetObject(QObject* target)
{
    if (m_target == target)
        return;
    m_target = target;
    emit targetObjectChanged();
}

void TimerWithTarget::start()
{
    stop();
    m_id = platform::Time::scheduler().startRepeating(m_delayMs, [this] { emit timer(); }, m_repeatCount, this);
}

void TimerWithTarget::stop()
{
    if (m_id != 0)
        platform::Time::scheduler().cancel(m_id);
    m_id = 0;
}

bool TimerWithTarget::running() const
{
    return m_id != 0 && platform::Time::scheduler().isActive(m_id);
}
