#include "engine/DrawLayer.h"

#include <QPainter>
#include <QtMath>

#include <cmath>

namespace {

qreal finiteOr(qreal value, qreal fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

DrawLayer::DrawLayer(qreal width, qreal height, qreal resolution, QObject* parent)
    : QObject(parent)
    , m_width(qMax<qreal>(0, finiteOr(width, 0)))
    , m_height(qMax<qreal>(0, finiteOr(height, 0)))
    , m_resolution(finiteOr(resolution, 1) > 0 ? resolution : 1)
{
}

void DrawLayer::setX(qreal x)
{
    m_x = finiteOr(x, 0);
    emit geometryChanged();
}

void DrawLayer::setY(qreal y)
{
    m_y = finiteOr(y, 0);
    emit geometryChanged();
}

void DrawLayer::setScaleX(qreal scale)
{
    m_scaleX = finiteOr(scale, 1);
    emit geometryChanged();
}

void DrawLayer::setScaleY(qreal scale)
{
    m_scaleY = finiteOr(scale, 1);
    emit geometryChanged();
}

QSize DrawLayer::pixelSize() const
{
    // A few thousand units a side is already far beyond any board; the cap keeps a bad
    // geometry from asking for gigabytes.
    constexpr int maxSide = 8192;
    return QSize(qMin(maxSide, qCeil(qMin<qreal>(maxSide, m_width * m_resolution))),
                 qMin(maxSide, qCeil(qMin<qreal>(maxSide, m_height * m_resolution))));
}

QImage DrawLayer::blankImage() const
{
    const QSize size = pixelSize();
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage DrawLayer::image() const
{
    if (m_dirty && m_composer) {
        m_image = m_composer();
        m_dirty = false;
    }
    return m_image;
}

void DrawLayer::setImage(const QImage& image)
{
    m_dirty = false;
    m_image = image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    emit changed();
}

void DrawLayer::clear()
{
    setImage(QImage());
}

void DrawLayer::paintContent(const std::function<void(QPainter&)>& paint)
{
    image(); // bring a composed layer up to date first
    if (m_image.isNull())
        return;
    {
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
    }
    emit changed();
}

void DrawLayer::setComposer(std::function<QImage()> composer)
{
    m_composer = std::move(composer);
    m_dirty = bool(m_composer);
    emit changed();
}

void DrawLayer::markDirty()
{
    m_dirty = true;
    emit changed();
}

void DrawLayer::setComposedImage(const QImage& image)
{
    m_image = image;
    m_dirty = false;
    emit changed();
}
