#pragma once

#include "platform/time/Scheduler.h"

#include <QObject>
#include <QPointer>

// A timer that carries one object for its listeners: the long press on a thumbnail keeps
// the pressed thumbnail in it. A repeat count of 0 runs until stopped.
class TimerWithTarget : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* targetObject READ targetObject WRITE setTargetObject NOTIFY targetObjectChanged)
public:
    TimerWithTarget(int delayMs, int repeatCount, QObject* parent = nullptr);
    ~TimerWithTarget() override;

    QObject* targetObject() const { return m_target; }
    void setTargetObject(QObject* target);

    int delay() const { return m_delayMs; }
    int repeatCount() const { return m_repeatCount; }
    // Starting a running timer starts it afresh.
    void start();
    void stop();
    bool running() const;

signals:
    void timer();
    void targetObjectChanged();

private:
    int m_delayMs;
    int m_repeatCount;
    QPointer<QObject> m_target;
    platform::TimerId m_id = 0;
};
