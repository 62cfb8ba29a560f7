#include "screens/strip/ReadyStrip.h"

#include "screens/layout/LessonLayout.h"

#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <memory>

ReadyStrip::Step ReadyStrip::scrollStep(const QString& state, bool forward)
{
    const bool vertical = LessonLayout::normalState(state) == LessonLayout::stateKey169();
    const int pixels = vertical ? STEP_VERTICAL : STEP_HORIZONTAL;
    return {vertical, forward ? pixels : -pixels};
}

double ReadyStrip::scrollTarget(double current, double step, double origin, double contentExtent,
                                double viewportExtent)
{
    double target = current + step;
    if (target < origin)
        target = origin;
    if (contentExtent < target + viewportExtent)
        target = contentExtent - viewportExtent;
    // A strip shorter than its viewport would otherwise scroll before its start.
    return std::max(target, origin);
}

int ReadyStrip::thumbnailNumber(const QObject* thumbnail)
{
    static const QString stem = QStringLiteral("readyGroup");
    if (!thumbnail)
        return 0;
    const QString name = thumbnail->objectName();
    if (!name.startsWith(stem))
        return 0;
    bool ok = false;
    const int n = name.mid(stem.size()).toInt(&ok);
    return ok && n >= 1 && n <= 8 ? n : 0;
}

ReadyStrip::ReadyStrip(QObject* parent)
    : QObject(parent), m_subSnapMenuTimer(LONG_PRESS, 1, this)
{
    connect(&m_subSnapMenuTimer, &TimerWithTarget::timer, this,
            [this] { emit snapMenuRequested(m_subSnapMenuTimer.targetObject()); });
}

ReadyStrip::~ReadyStrip()
{
    for (platform::TimerId id : std::as_const(m_scrolls))
        platform::Time::scheduler().cancel(id);
}

void ReadyStrip::scroll(QObject* scroller, const QString& state, bool forward)
{
    if (!scroller)
        return;
    const Step step = scrollStep(state, forward);
    const char* pos = step.vertical ? "contentY" : "contentX";
    const double from = scroller->property(pos).toDouble();
    const double target = scrollTarget(from, step.pixels, scroller->property(step.vertical ? "originY" : "originX").toDouble(),
                                       scroller->property(step.vertical ? "contentHeight" : "contentWidth").toDouble(),
                                       scroller->property(step.vertical ? "height" : "width").toDouble());
    constexpr int ticks = SCROLL_DURATION / SCROLL_TICK;
    QPointer<QObject> target_(scroller);
    auto tick = std::make_shared<int>(0);
    auto id = std::make_shared<platform::TimerId>(0);
    *id = platform::Time::scheduler().startRepeating(
        SCROLL_TICK,
        [this, target_, tick, id, pos, from, target] {
            ++*tick;
            if (target_)
                target_->setProperty(pos, *tick >= ticks ? target : from + (target - from) * *tick / ticks);
            if (*tick >= ticks)
                m_scrolls.removeOne(*id);
        },
        ticks, this);
    m_scrolls.append(*id);
}

int ReadyStrip::runningScrolls() const
{
    return int(std::count_if(m_scrolls.begin(), m_scrolls.end(),
                             [](platform::TimerId id) { return platform::Time::scheduler().isActive(id); }));
}

void ReadyStrip::press(QObject* thumbnail)
{
    m_subSnapMenuTimer.setTargetObject(thumbnail);
    m_subSnapMenuTimer.start();
}

void ReadyStrip::exit()
{
    if (m_subSnapMenuTimer.running())
        m_subSnapMenuTimer.stop();
}
