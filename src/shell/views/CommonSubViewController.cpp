#include "shell/views/CommonSubViewController.h"

#include "platform/ui/AppWindow.h"

#include <QQuickItem>

CommonSubViewController::CommonSubViewController(QObject* parent)
    : CommonViewController(parent)
{
}

void CommonSubViewController::closePopUp()
{
    if (auto* window = platform::AppWindow::instance())
        window->closePopUp(view());
}
