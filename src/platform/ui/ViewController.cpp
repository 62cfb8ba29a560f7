#include "platform/ui/ViewController.h"

#include "platform/time/Guard.h"
#include "platform/ui/Controls.h"

#include <QQuickItem>

#include <stdexcept>

namespace platform {

namespace {
constexpr const char* ControllerProperty = "_sorvantiController";
} // namespace

ViewController::ViewController(QObject* parent)
    : QObject(parent)
{
}

ViewController::~ViewController() = default;

void ViewController::initialized(QQuickItem* view, const QString& id)
{
    m_view = view;
    m_viewId = id;
    m_controls.resolve(view);
    if (view)
        view->setProperty(ControllerProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

void ViewController::setNavigation(const QVariant& data, const QVariant& context)
{
    m_data = data;
    m_context = context;
}

void ViewController::onCreationComplete(std::function<void()> fn)
{
    if (fn)
        m_creationHandlers.push_back(std::move(fn));
}

void ViewController::onClose(std::function<void()> fn)
{
    if (fn)
        m_closeHandlers.push_back(std::move(fn));
}

void ViewController::notifyCreationComplete()
{
    // Names given by bindings and items that repeaters made exist only from here on.
    m_controls.resolve(m_view);
    // A handler may attach further handlers; copy first.
    const auto handlers = m_creationHandlers;
    for (const auto& fn : handlers)
        guarded(fn);
}

void ViewController::notifyClose()
{
    if (m_closed)
        return;
    m_closed = true;
    const auto handlers = m_closeHandlers;
    for (const auto& fn : handlers)
        guarded(fn);
}

void ViewController::fromView(const std::function<void()>& fn)
{
    if (m_closed)
        return;
    guarded(fn);
}

QObject* ViewController::control(const QString& objectName) const
{
    return m_controls.find(objectName);
}

QObject* ViewController::control(const QString& stem, int number) const
{
    return m_controls.find(stem, number);
}

bool ViewController::setControl(const QString& objectName, const char* property, const QVariant& value) const
{
    return Controls::set(m_controls.find(objectName), property, value);
}

void ViewController::registerControl(QObject* control)
{
    m_controls.add(control);
}

ViewController* ViewController::of(const QObject* view)
{
    if (!view)
        return nullptr;
    return qobject_cast<ViewController*>(view->property(ControllerProperty).value<QObject*>());
}

} // namespace platform
