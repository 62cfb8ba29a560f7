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

void CommonSubViewController::fitMainToLine()
{
    auto* line = qobject_cast<QQuickItem*>(control(QStringLiteral("rectLine")));
    auto* main = qobject_cast<QQuickItem*>(control(QStringLiteral("rectMain")));
    if (!line || !main)
        return;
    main->setPosition(QPointF(line->x() + 1, line->y() + 1));
    main->setSize(QSizeF(line->width() - 2, line->height() - 2));
}
