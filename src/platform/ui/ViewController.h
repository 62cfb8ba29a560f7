#pragma once

#include "platform/ui/Controls.h"

#include <QHash>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

#include <QQuickItem>

namespace platform {

// The C++ side of one view (a screen or a pop-up). The loader hands the view over through
// initialized() and the view takes it as its `required property` controller, typed with
// the controller's own class; the controller attaches handlers to the view's
// creation-complete and close events. QML calls the controller's typed Q_INVOKABLEs, and
// each of them runs its body through fromView(), inside the guard, so nothing thrown
// reaches QML.
class ViewController : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ViewController)
    QML_UNCREATABLE("a controller is made by the C++ side of its view")

public:
    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    // Keeps the view. Subclasses call the base first, then attach their handlers.
    virtual void initialized(QQuickItem* view, const QString& id);

    QQuickItem* view() const { return m_view; }
    QString viewId() const { return m_viewId; }

    // Navigation data and context a screen was pushed with (invalid for pop-ups).
    QVariant navigationData() const { return m_data; }
    QVariant navigationContext() const { return m_context; }
    void setNavigation(const QVariant& data, const QVariant& context);

    // Event attachment, as a view's layout would wire its events.
    void onCreationComplete(std::function<void()> fn);
    void onClose(std::function<void()> fn);

    // Delivered by the loader, the navigator and the pop-up overlay.
    void notifyCreationComplete();
    void notifyClose();
    bool isClosed() const { return m_closed; }

    // Screen notices from the navigator; nothing by default.
    virtual void viewActivated() {}

    // Runs a call from the view inside the guard; nothing once the view is closing (a late
    // event of a view that is going away).
    void fromView(const std::function<void()>& fn);

    // Control of the view by objectName, or by stem and number ("readyImg" + 3), from the
    // table resolved when the view was made; null when the view has none of that name.
    QObject* control(const QString& objectName) const;
    QObject* control(const QString& stem, int number) const;
    // Writes a property of the named control through the checked setter; nothing when the
    // view has no such control.
    bool setControl(const QString& objectName, const char* property, const QVariant& value) const;
    // A control made after the view (a list delegate, an object the controller makes):
    // from QML, Component.onCompleted: controller.registerControl(this).
    Q_INVOKABLE void registerControl(QObject* control);
    const ControlTable& controls() const { return m_controls; }

    // The controller of a view made by the loader, or null.
    static ViewController* of(const QObject* view);

private:
    QPointer<QQuickItem> m_view;
    QString m_viewId;
    QVariant m_data;
    QVariant m_context;
    std::vector<std::function<void()>> m_creationHandlers;
    std::vector<std::function<void()>> m_closeHandlers;
    ControlTable m_controls;
    bool m_closed = false;
};

} // namespace platform
