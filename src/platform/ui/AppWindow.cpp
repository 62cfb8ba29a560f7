#include "platform/ui/AppWindow.h"

#include "platform/time/Guard.h"
#include "platform/ui/Navigator.h"
#include "platform/ui/ViewController.h"

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRectangleNode>

#include <algorithm>
#include <stdexcept>

namespace platform {

namespace {

AppWindow* s_instance = nullptr;

// Lies under a pop-up. Under a modal one it takes every touch meant for what is below
// it, and a tap on it runs `tapped`. Under a callout it only watches: a press outside the
// anchor runs `tapped` and goes on to what lies below, so that the tap acts there too.
class PopUpShield : public QQuickItem
{
public:
    PopUpShield(QQuickItem* parent, QColor color, std::function<void()> tapped, bool passThrough,
                QPointer<QQuickItem> anchor)
        : QQuickItem(parent)
        , m_color(color)
        , m_tapped(std::move(tapped))
        , m_passThrough(passThrough)
        , m_anchor(std::move(anchor))
    {
        setFlag(ItemHasContents, m_color.alpha() > 0);
        setAcceptedMouseButtons(Qt::AllButtons);
        // Under a callout a touch reaches it as the mouse press made of it.
        setAcceptTouchEvents(!m_passThrough);
        setAcceptHoverEvents(!m_passThrough);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (!m_passThrough) {
            e->accept();
            return;
        }
        e->ignore();
        pressedAt(e->scenePosition());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        e->accept();
        if (m_tapped)
            guarded(m_tapped);
    }
    void touchEvent(QTouchEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->setAccepted(!m_passThrough); }
    void hoverMoveEvent(QHoverEvent* e) override { e->accept(); }

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override
    {
        auto* node = static_cast<QSGRectangleNode*>(old);
        if (!node)
            node = window()->createRectangleNode();
        node->setRect(boundingRect());
        node->setColor(m_color);
        return node;
    }

private:
    void pressedAt(const QPointF& scenePoint)
    {
        if (m_anchor && m_anchor->isVisible() && m_anchor->contains(m_anchor->mapFromScene(scenePoint)))
            return;
        if (m_tapped)
            guarded(m_tapped);
    }

    QColor m_color;
    std::function<void()> m_tapped;
    bool m_passThrough = false;
    QPointer<QQuickItem> m_anchor;
};

QQuickItem* makeLayer(QQuickItem* parent, qreal z)
{
    auto* layer = new QQuickItem(parent);
    layer->setSize(QSizeF(AppWindow::DesignWidth, AppWindow::DesignHeight));
    layer->setZ(z);
    return layer;
}

} // namespace

AppWindow::AppWindow(QObject* parent)
    : QObject(parent)
    , m_engine(std::make_unique<QQmlEngine>())
    , m_window(std::make_unique<QQuickWindow>())
{
    // Japanese must render on every desktop, whatever its default font.
    QFont font = QGuiApplication::font();
    font.setFamily(QStringLiteral("Noto Sans CJK JP"));
    QGuiApplication::setFont(font);

    // Where the libraries' QML modules lie in the resources.
    m_engine->addImportPath(QStringLiteral(":/qt/qml"));
    m_engine->setIncubationController(m_window->incubationController());
    m_window->setColor(Qt::black);
    m_window->resize(DesignWidth, DesignHeight);

    m_stage = new QQuickItem(m_window->contentItem());
    m_stage->setSize(QSizeF(DesignWidth, DesignHeight));
    m_stage->setTransformOrigin(QQuickItem::TopLeft);
    m_stage->setClip(true);
    m_stack = makeLayer(m_stage, 0);
    m_overlay = makeLayer(m_stage, 1);

    m_navigator = std::make_unique<Navigator>(*this);

    connect(m_window.get(), &QWindow::widthChanged, this, [this] { layoutStage(); });
    connect(m_window.get(), &QWindow::heightChanged, this, [this] { layoutStage(); });
    connect(m_window.get(), &QQuickWindow::activeFocusItemChanged, this, [this] { keepFocusInModal(); });
    m_window->installEventFilter(this);
    layoutStage();
    s_instance = this;
}

AppWindow::~AppWindow()
{
    if (s_instance == this)
        s_instance = nullptr;
    m_navigator.reset();
    // Views go before the engine that made them.
    m_window.reset();
    m_engine.reset();
}

AppWindow* AppWindow::instance()
{
    return s_instance;
}

void AppWindow::show()
{
    m_window->show();
}

qreal AppWindow::stageScale() const
{
    return m_stage->scale();
}

void AppWindow::layoutStage()
{
    const qreal w = m_window->width();
    const qreal h = m_window->height();
    if (w <= 0 || h <= 0)
        return;
    const qreal scale = std::min(w / DesignWidth, h / DesignHeight);
    m_stage->setScale(scale);
    m_stage->setPosition(QPointF((w - DesignWidth * scale) / 2, (h - DesignHeight * scale) / 2));
}

QQuickItem* AppWindow::loadView(const QUrl& url, ViewController* controller, QQuickItem* parentItem,
                                const QString& id, std::optional<QRectF> geometry)
{
    std::unique_ptr<ViewController> owned(controller);
    QQmlComponent component(m_engine.get(), url, QQmlComponent::PreferSynchronous);
    if (!component.isReady())
        throw std::runtime_error(QStringLiteral("view %1 cannot be built: %2")
                                     .arg(url.toString(), component.errorString())
                                     .toStdString());
    QObject* object = component.beginCreate(m_engine->rootContext());
    auto* view = qobject_cast<QQuickItem*>(object);
    if (!view) {
        delete object;
        throw std::runtime_error(QStringLiteral("view %1 is not an item").arg(url.toString()).toStdString());
    }
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    // The view's `required property controller`, typed with the controller's class.
    if (view->metaObject()->indexOfProperty("controller") >= 0)
        component.setInitialProperties(view, {{QStringLiteral("controller"), QVariant::fromValue(controller)}});
    view->setParent(parentItem);
    view->setParentItem(parentItem);
    if (geometry) {
        view->setPosition(geometry->topLeft());
        view->setSize(geometry->size());
    }
    owned.release()->setParent(view);
    guarded([&] { controller->initialized(view, id); });
    component.completeCreate();
    if (component.isError()) {
        const QString error = component.errorString();
        delete view;
        throw std::runtime_error(QStringLiteral("view %1 cannot be built: %2").arg(url.toString(), error).toStdString());
    }
    controller->notifyCreationComplete();
    return view;
}

QQuickItem* AppWindow::openPopUp(const QUrl& url, ViewController* controller, const QSizeF& size,
                                 QQuickItem* over, const PopUpOptions& options)
{
    const QSizeF area = over ? over->size() : m_overlay->size();
    const QRectF rect(QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
    return openPopUpAt(url, controller, rect, options);
}

QQuickItem* AppWindow::openPopUpAt(const QUrl& url, ViewController* controller, const QRectF& rect,
                                   const PopUpOptions& options)
{
    PopUp popUp;
    if (options.modal || options.outsideTap) {
        const QColor color = options.dimmed ? QColor(0, 0, 0, 0x40) : QColor(Qt::transparent);
        popUp.shield = new PopUpShield(m_overlay, color, options.outsideTap, !options.modal, options.anchor);
        popUp.shield->setSize(m_overlay->size());
    }
    QQuickItem* view = nullptr;
    try {
        const QString id = QFileInfo(url.path()).baseName();
        view = loadView(url, controller, m_overlay, id, rect);
    } catch (...) {
        delete popUp.shield;
        throw;
    }
    popUp.view = view;
    popUp.modal = options.modal;
    if (popUp.modal && !modalPopUp())
        m_focusBeforeModal = m_window->activeFocusItem();
    m_popUps.push_back(popUp);
    if (popUp.modal)
        view->forceActiveFocus(Qt::PopupFocusReason);
    emit popUpOpened(view);
    return view;
}

QQuickItem* AppWindow::modalPopUp() const
{
    for (auto it = m_popUps.rbegin(); it != m_popUps.rend(); ++it)
        if (it->modal && it->view)
            return it->view;
    return nullptr;
}

void AppWindow::keepFocusInModal()
{
    QQuickItem* modal = modalPopUp();
    QQuickItem* focus = m_window->activeFocusItem();
    if (!modal || !focus || focus == modal || modal->isAncestorOf(focus))
        return;
    modal->forceActiveFocus(Qt::PopupFocusReason);
}

void AppWindow::closePopUp(QQuickItem* view)
{
    auto it = std::find_if(m_popUps.begin(), m_popUps.end(),
                           [view](const PopUp& p) { return p.view && p.view == view; });
    if (!view || it == m_popUps.end())
        return;
    PopUp popUp = *it;
    m_popUps.erase(it);
    if (auto* controller = ViewController::of(view))
        controller->notifyClose();
    if (popUp.shield) {
        popUp.shield->setVisible(false);
        popUp.shield->deleteLater();
    }
    // Deferred: a pop-up is usually closed from inside one of its own button handlers.
    view->setVisible(false);
    view->setEnabled(false);
    view->deleteLater();
    if (QQuickItem* modal = modalPopUp()) {
        modal->forceActiveFocus(Qt::PopupFocusReason);
    } else if (popUp.modal) {
        if (m_focusBeforeModal && m_focusBeforeModal->isVisible())
            m_focusBeforeModal->forceActiveFocus(Qt::PopupFocusReason);
        m_focusBeforeModal = nullptr;
    }
    emit popUpClosed(view);
}

bool AppWindow::isPopUpOpen(const QQuickItem* view) const
{
    return view && std::any_of(m_popUps.begin(), m_popUps.end(),
                               [view](const PopUp& p) { return p.view == view; });
}

QList<QQuickItem*> AppWindow::popUps() const
{
    QList<QQuickItem*> out;
    for (const PopUp& p : m_popUps)
        if (p.view)
            out << p.view;
    return out;
}

quint64 AppWindow::watchBackKey(QObject* owner, BackKeyWatcher watcher)
{
    const quint64 id = m_nextWatcher++;
    m_watchers.push_back(Watcher{id, owner, std::move(watcher)});
    return id;
}

void AppWindow::unwatchBackKey(quint64 id)
{
    std::erase_if(m_watchers, [id](const Watcher& w) { return w.id == id; });
}

void AppWindow::pressBackKey(int key)
{
    guarded([&] {
        std::erase_if(m_watchers, [](const Watcher& w) { return !w.owner; });
        BackKeyEvent event;
        event.key = key;
        const auto watchers = m_watchers;
        for (auto it = watchers.rbegin(); it != watchers.rend(); ++it) {
            if (it->owner)
                guarded([&] { it->fn(event); });
        }
        if (!event.prevented)
            m_navigator->pop();
    });
}

bool AppWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window.get())
        return QObject::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Back) {
            pressBackKey(key);
            return true;
        }
    }
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride
        || type == QEvent::InputMethod) {
        // A key meant for a control under a modal pop-up is dropped, never delivered.
        QQuickItem* modal = modalPopUp();
        QQuickItem* focus = m_window->activeFocusItem();
        if (modal && focus != modal && !modal->isAncestorOf(focus)) {
            modal->forceActiveFocus(Qt::PopupFocusReason);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QImage AppWindow::grab()
{
    return m_window->grabWindow();
}

bool AppWindow::saveScreenshot(const QString& path)
{
    const QImage image = grab();
    return !image.isNull() && image.save(path, "PNG");
}

} // namespace platform
