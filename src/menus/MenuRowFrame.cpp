#include "menus/MenuRowFrame.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// A rectangle whose top corners have one radius and bottom corners another.
QPainterPath roundedRect(const QRectF& r, qreal top, qreal bottom)
{
    top = qMin(top, qMin(r.width(), r.height()) / 2);
    bottom = qMin(bottom, qMin(r.width(), r.height()) / 2);
    QPainterPath path;
    path.moveTo(r.left() + top, r.top());
    path.lineTo(r.right() - top, r.top());
    if (top > 0)
        path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottom);
    if (bottom > 0)
        path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(r.left() + bottom, r.bottom());
    if (bottom > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.lineTo(r.left(), r.top() + top);
    if (top > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

MenuRowFrame::MenuRowFrame(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &MenuRowFrame::shapeChanged, this, [this] { update(); });
}

void MenuRowFrame::paint(QPainter* painter)
{
    const QRectF whole(0, 0, width(), height());
    if (whole.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->fillPath(roundedRect(whole, m_lineTop, m_lineBottom), QColor(0xCC, 0xCC, 0xCC));
    // A grey edge at the left, top and right only: the next row's top edge parts the rows.
    const QRectF inner = whole.adjusted(1, 1, -1, 0);
    const QPainterPath fill = roundedRect(inner, m_fillTop, m_fillBottom);
    if (m_message) {
        QLinearGradient gradient(inner.topLeft(), inner.bottomLeft());
        gradient.setColorAt(0, QColor(0x8A, 0xD5, 0xEC));
        gradient.setColorAt(1, QColor(0x9F, 0xED, 0xED));
        painter->fillPath(fill, gradient);
    } else {
        painter->fillPath(fill, m_highlighted ? QColor(0xBC, 0xE1, 0xED) : QColor(Qt::white));
    }
}
