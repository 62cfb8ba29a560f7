/*
 * Blocks the back key for as long as the wait pop-up exists: initialized() hooks both handlers,
 * creation starts a key watch on the app window, and closing ends it through the id kept in
 * m_keyWatch.
 */
#include "shell/views/WaitViewController.h"

#include "platform/ui/AppWindow.h"

WaitViewController::WaitViewController(QObject* parent)
    : CommonSubViewController(parent)
{
}

void WaitViewController::initialized(QQuickItem* view, const QString& id)
{
    CommonSubViewController::initialized(view, id);
    onCreationComplete([this] { creationCompleteHandler(); });
    onClose([this] { closeHandler(); });
}

void WaitViewController::creationCompleteHandler()
{
    if (auto* window = platform::AppWindow::instance())
        m_keyWatch = window->watchBackKey(this, [](platform::AppWindow::BackKeyEvent& e) { e.preventDefault(); });
}

void WaitViewController::closeHandler()
{
    if (auto* window = platform::AppWindow::instance(); window && m_keyWatch)
        window->unwatchBackKey(m_keyWatch);
    // Zero stands for no watch, so a repeated close does not unwatch twice.
    m_keyWatch = 0;
}
