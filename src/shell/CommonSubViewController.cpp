/*
 * Lets a sub view close itself by handing its own view to the app window; without a window
 * instance nothing happens.
 */
#include "shell/CommonSubViewController.h"

#include "platform/ui/AppWindow.h"

CommonSubViewController::CommonSubViewController(QObject* parent)
    : CommonViewController(parent)
{
}

void CommonSubViewController::closePopUp()
{
    if (auto* window = platform::AppWindow::instance())
        window->closePopUp(view());
}
