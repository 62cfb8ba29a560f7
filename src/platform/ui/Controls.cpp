#include "platform/ui/Controls.h"

#include <QQuickItem>

#include <deque>

namespace platform {

QObject* Controls::find(const QObject* root, const QString& name)
{
    if (!root || name.isEmpty())
        return nullptr;
    if (root->objectName() == name)
        return const_cast<QObject*>(root);
    if (QObject* hit = root->findChild<QObject*>(name))
        return hit;
    // Items made by repeaters and lists are visual children only, not QObject children.
    std::deque<const QQuickItem*> queue;
    if (auto* rootItem = qobject_cast<const QQuickItem*>(root))
        queue.push_back(rootItem);
    while (!queue.empty()) {
        const QQuickItem* it = queue.front();
        queue.pop_front();
        for (QQuickItem* child : it->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QObject* hit = child->findChild<QObject*>(name))
                return hit;
            queue.push_back(child);
        }
    }
    return nullptr;
}

QObject* Controls::find(const QObject* root, const QString& stem, int number)
{
    return find(root, stem + QString::number(number));
}

QQuickItem* Controls::item(const QObject* root, const QString& name)
{
    return qobject_cast<QQuickItem*>(find(root, name));
}

void Controls::setDepth(QQuickItem* item, qreal depth)
{
    if (item)
        item->setZ(depth);
}

qreal Controls::depth(const QQuickItem* item)
{
    return item ? item->z() : 0;
}

void Controls::setOpacity(QQuickItem* item, qreal opacity)
{
    if (item)
        item->setOpacity(opacity);
}

} // namespace platform
