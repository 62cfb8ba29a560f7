#include "platform/device/AppState.h"

#include "platform/time/Guard.h"

#include <QGuiApplication>

namespace platform {

AppEvents& AppEvents::instance()
{
    static AppEvents events;
    return events;
}

AppState::AppState(QObject* parent) : QObject(parent)
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_active = app->applicationState() == Qt::ApplicationActive;
        connect(app, &QGuiApplication::applicationStateChanged, this, &AppState::applicationStateChanged);
    }
}

void AppState::setActivateHandler(std::function<void()> handler) { m_onActivate = std::move(handler); }
void AppState::setDeactivateHandler(std::function<void()> handler) { m_onDeactivate = std::move(handler); }

void AppState::applicationStateChanged(Qt::ApplicationState state)
{
    const bool active = state == Qt::ApplicationActive;
    if (active == m_active)
        return;
    m_active = active;
    const auto& handler = active ? m_onActivate : m_onDeactivate;
    if (handler)
        guarded([&] { handler(); });
    guarded([active] {
        if (active)
            emit AppEvents::instance().activated();
        else
            emit AppEvents::instance().deactivated();
    });
}

} // namespace platform
