/*
 * Fills in a pop-up once its view is built: fits one rectangle inside another, sizes the title and
 * adds the app version to a label. initialized() only registers this work, to run at creation
 * completion. The close handler leaves through closePopUp().
 */
#include "shell/AboutViewController.h"

#include "shell/CommonHelper.h"

AboutViewController::AboutViewController(QObject* parent)
    : CommonSubViewController(parent)
{
}

void AboutViewController::initialized(QQuickItem* view, const QString& id)
{
    CommonSubViewController::initialized(view, id);
    onCreationComplete([this] { creationCompleteHandler(); });
}

void AboutViewController::creationCompleteHandler()
{
    auto* line = qobject_cast<QQuickItem*>(control(QStringLiteral("rectLine")));
    auto* main = qobject_cast<QQuickItem*>(control(QStringLiteral("rectMain")));
    if (line && main) {
        // One pixel stays free on each side: a rectLine of 320 x 270 at (0, 0) gives 318 x 268 at
        // (1, 1).
        main->setPosition(QPointF(line->x() + 1, line->y() + 1));
        main->setSize(QSizeF(line->width() - 2, line->height() - 2));
    }
    if (QObject* title = control(QStringLiteral("lblTitle")))
        title->setProperty("width", view()->width() - 20);
    // Appends to the label's present text, so a second run would show the version twice.
    if (QObject* version = control(QStringLiteral("lblVersion")))
        version->setProperty("text", version->property("text").toString() + CommonHelper::getAppVersion());
}

void AboutViewController::btnClose_clickHandler()
{
    closePopUp();
}
