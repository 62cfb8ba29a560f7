#include "platform/ui/Navigator.h"

#include "platform/time/Guard.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/ViewController.h"

#include <QQuickItem>

#include <stdexcept>
#include <utility>

namespace platform {

namespace {
constexpr int FrameMs = 16;
}

Navigator::Navigator(AppWindow& window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
}

Navigator::~Navigator()
{
    if (m_animation)
        Time::scheduler().cancel(m_animation);
}

void Navigator::registerKind(const QString& kind, ScreenKind screen)
{
    m_kinds.insert(kind, std::move(screen));
}

QStringList Navigator::kinds() const
{
    QStringList out;
    for (const Entry& e : m_stack)
        out << e.kind;
    return out;
}

void Navigator::push(const QString& kind, const QVariant& data, const QVariant& context,
                     std::optional<Transition> transition)
{
    if (!m_kinds.contains(kind) && m_kindLoader)
        std::exchange(m_kindLoader, {})();
    if (!m_kinds.contains(kind))
        throw std::runtime_error(QStringLiteral("unknown screen kind %1").arg(kind).toStdString());
    const Entry entry{kind, data, context};
    run([this, entry, transition] { doPush(entry, transition); });
}

void Navigator::pop(std::optional<Transition> transition)
{
    run([this, transition] { doPop(transition, false); });
}

void Navigator::popToFirst(std::optional<Transition> transition)
{
    run([this, transition] { doPop(transition, true); });
}

void Navigator::run(std::function<void()> op)
{
    if (m_busy) {
        m_deferred.append(std::move(op));
        return;
    }
    m_busy = true;
    try {
        op();
    } catch (...) {
        m_busy = false;
        m_deferred.clear();
        throw;
    }
    while (!m_deferred.isEmpty()) {
        auto next = m_deferred.takeFirst();
        guarded(next);
    }
    m_busy = false;
}

void Navigator::doPush(const Entry& entry, std::optional<Transition> transition)
{
    finishTransition();
    Live previous = m_top;
    m_top = create(entry);
    m_stack.append(entry);
    change(previous, transition, true);
}

void Navigator::doPop(std::optional<Transition> transition, bool toFirst)
{
    if (m_stack.size() <= 1)
        return;
    finishTransition();
    Live previous = m_top;
    const int below = toFirst ? 0 : m_stack.size() - 2;
    m_top = create(m_stack.at(below));
    m_stack.resize(below + 1);
    change(previous, transition, false);
}

Navigator::Live Navigator::create(const Entry& entry)
{
    const ScreenKind kind = m_kinds.value(entry.kind);
    ViewController* controller = kind.makeController ? kind.makeController() : new ViewController;
    controller->setNavigation(entry.data, entry.context);
    QQuickItem* layer = m_window.stackLayer();
    QQuickItem* view = m_window.loadView(kind.view, controller, layer, entry.kind,
                                         QRectF(0, 0, layer->width(), layer->height()));
    Live live{view, controller};
    emit screenCreated(view, controller);
    return live;
}

void Navigator::change(Live previous, std::optional<Transition> transition, bool forward)
{
    const int duration = transition ? transition->durationMs : Transition::DefaultMs;
    if (!previous.view || duration <= 0) {
        remove(previous);
        activate(m_top);
        return;
    }
    m_leaving = previous;
    const qreal width = m_window.stackLayer()->width();
    const qreal start = forward ? width : -width;
    const int steps = qMax(1, duration / FrameMs);
    if (m_top.view)
        m_top.view->setX(start);
    auto tick = std::make_shared<int>(0);
    m_animation = Time::scheduler().startRepeating(
        FrameMs,
        [this, tick, steps, start] {
            ++*tick;
            const qreal p = qreal(*tick) / steps;
            if (m_top.view)
                m_top.view->setX(start * (1 - p));
            if (m_leaving.view)
                m_leaving.view->setX(-start * p);
            if (*tick >= steps)
                finishTransition();
        },
        steps, this);
}

void Navigator::finishTransition()
{
    if (!m_animation)
        return;
    Time::scheduler().cancel(m_animation);
    m_animation = 0;
    if (m_top.view)
        m_top.view->setX(0);
    Live leaving = m_leaving;
    m_leaving = {};
    remove(leaving);
    activate(m_top);
}

void Navigator::remove(Live live)
{
    if (!live.view)
        return;
    if (live.controller)
        live.controller->notifyClose();
    emit screenRemoved(live.view, live.controller);
    // Deferred: the removal is often asked from inside a handler of that very screen.
    live.view->setVisible(false);
    live.view->setEnabled(false);
    live.view->deleteLater();
}

void Navigator::activate(Live live)
{
    if (!live.view)
        return;
    emit screenActivated(live.view, live.controller);
    if (live.controller)
        guarded([&] { live.controller->viewActivated(); });
}

} // namespace platform
