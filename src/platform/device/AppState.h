#pragma once

#include <QObject>

#include <functional>

namespace platform {

// The application's activate and deactivate events for whoever listens (a screen attaches
// to them while it is shown); emitted on the UI thread after the AppState handlers ran.
class AppEvents : public QObject
{
    Q_OBJECT
public:
    static AppEvents& instance();

signals:
    void activated();
    void deactivated();
};

// Activate and deactivate events of the application (it came to the front or left it).
// The handlers run on the UI thread inside guarded(). Only real changes are reported.
class AppState : public QObject
{
    Q_OBJECT
public:
    explicit AppState(QObject* parent = nullptr);

    void setActivateHandler(std::function<void()> handler);
    void setDeactivateHandler(std::function<void()> handler);

    // Feeds a state change as the platform reports it (also the way tests drive it).
    void applicationStateChanged(Qt::ApplicationState state);

private:
    std::function<void()> m_onActivate;
    std::function<void()> m_onDeactivate;
    bool m_active = false;
};

} // namespace platform
