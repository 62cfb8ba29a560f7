#include "platform/ui/Controls.h"

#include <QLoggingCategory>
#include <QMetaProperty>
#include <QQuickItem>
#include <QSet>

#include <cstring>
#include <deque>

Q_LOGGING_CATEGORY(lcControls, "sorvanti.ui.controls")

namespace platform {

namespace {

Controls::Reporter& reporter()
{
    static Controls::Reporter r;
    return r;
}

void defaultReport(const QString& fault)
{
    static const bool strict = qEnvironmentVariableIsSet("SORVANTI_STRICT_CONTROLS");
    if (strict)
        qFatal("control contract broken: %s", qPrintable(fault));
    qCWarning(lcControls).noquote() << fault;
}

QString describe(const QObject* control)
{
    // A type declared in QML is named after the C++ type it builds on.
    const QMetaObject* mo = control->metaObject();
    while (mo->superClass() && std::strstr(mo->className(), "_QML"))
        mo = mo->superClass();
    const QString name = control->objectName();
    return QStringLiteral("%1 (%2)").arg(name.isEmpty() ? QStringLiteral("<unnamed>") : name,
                                         QString::fromLatin1(mo->className()));
}

// Children first by object tree, then by item tree, breadth first, each object once.
template <typename Visit>
void walk(const QObject* root, Visit visit)
{
    if (!root)
        return;
    QSet<const QObject*> seen{root};
    std::deque<const QObject*> queue{root};
    while (!queue.empty()) {
        const QObject* o = queue.front();
        queue.pop_front();
        if (!visit(o))
            return;
        for (const QObject* child : o->children()) {
            if (!seen.contains(child)) {
                seen.insert(child);
                queue.push_back(child);
            }
        }
        // Items made by repeaters and lists are visual children only, not QObject children.
        if (auto* item = qobject_cast<const QQuickItem*>(o)) {
            for (const QQuickItem* child : item->childItems()) {
                if (!seen.contains(child)) {
                    seen.insert(child);
                    queue.push_back(child);
                }
            }
        }
    }
}

} // namespace

// ---- the table ----

void ControlTable::resolve(const QObject* root)
{
    m_controls.clear();
    walk(root, [this](const QObject* o) {
        const QString name = o->objectName();
        if (!name.isEmpty() && !m_controls.contains(name))
            m_controls.insert(name, const_cast<QObject*>(o));
        return true;
    });
}

void ControlTable::add(QObject* control)
{
    if (control && !control->objectName().isEmpty())
        m_controls.insert(control->objectName(), control);
}

QObject* ControlTable::find(const QString& name) const
{
    const auto it = m_controls.constFind(name);
    return it == m_controls.constEnd() ? nullptr : it->data();
}

QObject* ControlTable::find(const QString& stem, int number) const
{
    return find(stem + QString::number(number));
}

// ---- checked access ----

bool Controls::set(QObject* control, const char* property, const QVariant& value)
{
    if (!control)
        return false;
    const QMetaObject* mo = control->metaObject();
    const int index = mo->indexOfProperty(property);
    if (index < 0) {
        report(QStringLiteral("%1 has no property %2").arg(describe(control), QString::fromLatin1(property)));
        return false;
    }
    const QMetaProperty p = mo->property(index);
    if (!p.isWritable()) {
        report(QStringLiteral("%1.%2 cannot be written").arg(describe(control), QString::fromLatin1(property)));
        return false;
    }
    if (!p.write(control, value)) {
        report(QStringLiteral("%1.%2 (%3) refused a value of type %4")
                   .arg(describe(control), QString::fromLatin1(property), QString::fromLatin1(p.typeName()),
                        QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "invalid")));
        return false;
    }
    return true;
}

QVariant Controls::get(const QObject* control, const char* property)
{
    if (!control)
        return {};
    const int index = control->metaObject()->indexOfProperty(property);
    if (index < 0) {
        report(QStringLiteral("%1 has no property %2").arg(describe(control), QString::fromLatin1(property)));
        return {};
    }
    return control->metaObject()->property(index).read(control);
}

Controls::Reporter Controls::setReporter(Reporter r)
{
    return std::exchange(reporter(), std::move(r));
}

void Controls::report(const QString& fault)
{
    if (const Reporter& r = reporter())
        r(fault);
    else
        defaultReport(fault);
}

// ---- tree walk ----

QObject* Controls::find(const QObject* root, const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    QObject* hit = nullptr;
    walk(root, [&](const QObject* o) {
        if (o->objectName() == name)
            hit = const_cast<QObject*>(o);
        return !hit;
    });
    return hit;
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
