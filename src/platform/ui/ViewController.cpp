#include "platform/ui/ViewController.h"

#include "platform/time/Guard.h"
#include "platform/ui/Controls.h"

#include <QMetaMethod>
#include <QQuickItem>

#include <stdexcept>

namespace platform {

namespace {
constexpr const char* ControllerProperty = "_sorvantiController";
constexpr int MaxArgs = 10;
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

void ViewController::addHandler(const QString& name, Handler handler)
{
    m_handlers.insert(name, std::move(handler));
}

QVariant ViewController::invoke(const QString& method, const QVariantList& args)
{
    QVariant result;
    guarded([&] {
        if (m_closed)
            return; // a late event of a view that is going away
        if (auto it = m_handlers.constFind(method); it != m_handlers.constEnd()) {
            result = (*it)(args);
            return;
        }
        bool found = false;
        result = invokeMeta(method, args, &found);
        if (!found)
            throw std::runtime_error(QStringLiteral("%1 has no handler %2(%3 arguments)")
                                         .arg(QString::fromLatin1(metaObject()->className()), method)
                                         .arg(args.size())
                                         .toStdString());
    });
    return result;
}

QVariant ViewController::invokeMeta(const QString& method, const QVariantList& args, bool* found)
{
    *found = false;
    if (args.size() > MaxArgs)
        return {};
    const QMetaObject* mo = metaObject();
    const QByteArray name = method.toLatin1();
    int index = -1;
    for (int i = mo->methodCount() - 1; i >= 0 && index < 0; --i) {
        const QMetaMethod m = mo->method(i);
        if (m.access() == QMetaMethod::Public
            && (m.methodType() == QMetaMethod::Method || m.methodType() == QMetaMethod::Slot)
            && m.name() == name && m.parameterCount() == args.size())
            index = i;
    }
    if (index < 0)
        return {};
    *found = true;
    const QMetaMethod m = mo->method(index);

    QVariantList values = args;
    void* argv[MaxArgs + 1] = {};
    for (int i = 0; i < values.size(); ++i) {
        const QMetaType type = m.parameterMetaType(i);
        if (type == QMetaType::fromType<QVariant>()) {
            argv[i + 1] = &values[i];
            continue;
        }
        if (values[i].metaType() != type && !values[i].convert(type))
            throw std::runtime_error(QStringLiteral("%1: argument %2 cannot be converted")
                                         .arg(method)
                                         .arg(i + 1)
                                         .toStdString());
        argv[i + 1] = values[i].data();
    }
    QVariant ret;
    const QMetaType returnType = m.returnMetaType();
    if (returnType == QMetaType::fromType<QVariant>())
        argv[0] = &ret;
    else if (returnType.isValid() && returnType.id() != QMetaType::Void) {
        ret = QVariant(returnType);
        argv[0] = ret.data();
    }
    // Call the moc-generated dispatcher directly, so an exception thrown by the handler
    // unwinds through our own frames only, into the guard of invoke().
    const QMetaObject* owner = mo;
    while (owner && index < owner->methodOffset())
        owner = owner->superClass();
    if (!owner || !owner->d.static_metacall)
        throw std::runtime_error("handler cannot be called");
    owner->d.static_metacall(this, QMetaObject::InvokeMetaMethod, index - owner->methodOffset(), argv);
    return ret;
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
