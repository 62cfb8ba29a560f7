#pragma once

#include <QString>

class QObject;
class QQuickItem;

namespace platform {

// Control lookup by objectName below a view, and the few item properties the system
// drives directly (drawing depth, opacity).
class Controls
{
public:
    Controls() = delete;

    // First object named name below root (root itself included); null when none.
    static QObject* find(const QObject* root, const QString& name);
    static QObject* find(const QObject* root, const QString& stem, int number);
    static QQuickItem* item(const QObject* root, const QString& name);

    // The higher depth is drawn on top among siblings.
    static void setDepth(QQuickItem* item, qreal depth);
    static qreal depth(const QQuickItem* item);
    static void setOpacity(QQuickItem* item, qreal opacity);
};

} // namespace platform
