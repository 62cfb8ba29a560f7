#include "shell/views/MenuCalloutView.h"

#include "platform/ui/AppWindow.h"
#include "shell/views/CommonMainViewController.h"
#include "shell/views/ViewHelper.h"

#include <stdexcept>

MenuCalloutView::MenuCalloutView(CommonMainViewController* host, QObject* parent)
    : CommonSubViewController(parent)
    , m_host(host)
{
}

MenuCalloutView* MenuCalloutView::open(CommonMainViewController* host, QQuickItem* anchor, qreal width,
                                       qreal height)
{
    platform::AppWindow* window = ViewHelper::window();
    if (!window)
        throw std::logic_error("callout opened before the window exists");
    QQuickItem* overlay = window->overlay();
    QPointF corner(overlay->width() - width, 0);
    if (anchor)
        corner = anchor->mapToItem(overlay, QPointF(anchor->width() - width, anchor->height()));
    corner.setX(qBound<qreal>(0, corner.x(), qMax<qreal>(0, overlay->width() - width)));
    corner.setY(qBound<qreal>(0, corner.y(), qMax<qreal>(0, overlay->height() - height)));

    auto* callout = new MenuCalloutView(host);
    QPointer<MenuCalloutView> guard(callout);
    platform::AppWindow::PopUpOptions options;
    options.modal = false;
    options.dimmed = false;
    options.anchor = anchor;
    options.outsideTap = [guard] {
        if (guard && guard->m_host)
            guard->m_host->closeCallout(QString());
    };
    window->openPopUpAt(QUrl(QStringLiteral("qrc:/qt/qml/Sorvanti/Shell/MenuCalloutView.qml")), callout,
                        QRectF(corner, QSizeF(width, height)), options);
    // The back key closes an open callout and does nothing else: watchers run newest first,
    // so the screen's own watcher sees the key as taken.
    window->watchBackKey(callout, [guard](platform::AppWindow::BackKeyEvent& event) {
        if (!guard || !guard->isOpen() || event.prevented)
            return;
        event.preventDefault();
        if (guard->m_host)
            guard->m_host->closeCallout(QString());
    });
    return callout;
}

void MenuCalloutView::refreshList(const QVariantList& entries)
{
    m_model.setEntries(entries);
    // A list view selects its first row when it gets rows; nothing is chosen yet.
    setControl(QStringLiteral("lstMenu"), "currentIndex", -1);
}

void MenuCalloutView::close()
{
    closePopUp();
}

bool MenuCalloutView::isOpen() const
{
    auto* window = platform::AppWindow::instance();
    return window && window->isPopUpOpen(view());
}

void MenuCalloutView::lstMenu_changeHandler()
{
    fromView([this] {
        QPointer<QObject> list = control(QStringLiteral("lstMenu"));
        if (!list)
            return;
        const int index = platform::Controls::get(list, "currentIndex").toInt();
        if (index < 0 || index >= m_model.rowCount())
            return;
        const QString data = m_model.entryData(index);
        if (m_host)
            m_host->closeCallout(data);
        // Cleared so that the same entry can be chosen again.
        platform::Controls::set(list, "currentIndex", -1);
    });
}
