#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QObject;
class QQuickItem;

namespace platform {

// The named controls of one view: every object below it whose objectName is set, resolved
// once when the view is made, then found by a hash lookup. A missing name costs the same
// as a present one. Controls made later (list delegates, objects a controller makes) are
// added one by one; a control that is destroyed drops out by itself.
class ControlTable
{
public:
    // Forgets what was known and takes every named object below root (root included). Among
    // objects of the same name the first one met, nearest the root, is kept.
    void resolve(const QObject* root);
    // Adds or replaces the control of its objectName; nothing for an unnamed object.
    void add(QObject* control);

    // The control named name, or null when there is none (any more).
    QObject* find(const QString& name) const;
    QObject* find(const QString& stem, int number) const;
    qsizetype size() const { return m_controls.size(); }

private:
    QHash<QString, QPointer<QObject>> m_controls;
};

// Checked access to control properties. A property must be declared by the control's type
// (a write never creates a dynamic property) and a write must be taken; otherwise the
// fault is reported: a log line in the app, a fatal error when the environment sets
// SORVANTI_STRICT_CONTROLS (as the tests do), or the reporter a test installs.
class Controls
{
public:
    Controls() = delete;

    // Writes property of control; false when control is null (nothing is reported, a
    // screen may lack the control) or the write failed (reported).
    static bool set(QObject* control, const char* property, const QVariant& value);
    // The value of property; invalid when control is null, or when it lacks the property
    // (reported).
    static QVariant get(const QObject* control, const char* property);

    using Reporter = std::function<void(const QString& fault)>;
    // Replaces the reporter; an empty one restores the default. Returns the one before.
    static Reporter setReporter(Reporter reporter);
    static void report(const QString& fault);

    // A slow walk of the tree below root (root included) for the first object named name,
    // for tests and for views that have no table.
    static QObject* find(const QObject* root, const QString& name);
    static QObject* find(const QObject* root, const QString& stem, int number);
    static QQuickItem* item(const QObject* root, const QString& name);

    // The higher depth is drawn on top among siblings.
    static void setDepth(QQuickItem* item, qreal depth);
    static qreal depth(const QQuickItem* item);
    static void setOpacity(QQuickItem* item, qreal opacity);
};

} // namespace platform
