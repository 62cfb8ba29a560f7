#pragma once

#include <QImage>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QSize>

#include <functional>

class QPainter;

// One picture of the lesson screen that strokes end up in: a stroke layer (`activeDraw3`,
// `grpDrawArea`, ...) or a merge picture (`imgDrawArea3`, `readyKeepDraw3`, ...).
//
// Geometry is in the board's own units. x, y, scaleX and scaleY say where the screen shows
// the layer (the pointer follows strokes with them); resolution is how many image pixels
// one unit gets, fixed at construction so that a change of screen layout never resamples
// the ink. The image is ARGB32 premultiplied, transparent where nothing is drawn; a null
// image counts as empty.
class DrawLayer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("layers are made by the screen's controller")
    Q_PROPERTY(qreal x READ x WRITE setX NOTIFY geometryChanged)
    Q_PROPERTY(qreal y READ y WRITE setY NOTIFY geometryChanged)
    Q_PROPERTY(qreal width READ width CONSTANT)
    Q_PROPERTY(qreal height READ height CONSTANT)
    Q_PROPERTY(qreal scaleX READ scaleX WRITE setScaleX NOTIFY geometryChanged)
    Q_PROPERTY(qreal scaleY READ scaleY WRITE setScaleY NOTIFY geometryChanged)
    Q_PROPERTY(qreal resolution READ resolution CONSTANT)
    Q_PROPERTY(QImage image READ image NOTIFY changed)

public:
    explicit DrawLayer(qreal width = 0, qreal height = 0, qreal resolution = 1.0,
                       QObject* parent = nullptr);

    qreal x() const { return m_x; }
    qreal y() const { return m_y; }
    qreal width() const { return m_width; }
    qreal height() const { return m_height; }
    qreal scaleX() const { return m_scaleX; }
    qreal scaleY() const { return m_scaleY; }
    qreal resolution() const { return m_resolution; }
    void setX(qreal x);
    void setY(qreal y);
    void setScaleX(qreal scale);
    void setScaleY(qreal scale);

    // Pixel size of the image: the units times the resolution, rounded up.
    QSize pixelSize() const;
    // A transparent image of pixelSize().
    QImage blankImage() const;

    // The current content. For a stroke layer it is composed from its drawer on demand.
    QImage image() const;
    // Replaces the content (the picture's `source`).
    void setImage(const QImage& image);
    // Removes all content.
    void clear();
    // Paints on the content in place (nothing when there is none), in pixel coordinates.
    void paintContent(const std::function<void(QPainter&)>& paint);

    // A stroke layer's content comes from its drawer: the composer builds it when it is
    // read after markDirty(). Setting a new composer (or none) drops the old one.
    void setComposer(std::function<QImage()> composer);
    void markDirty();
    // Content the drawer composed itself (off the UI thread): shown as the composer's own.
    void setComposedImage(const QImage& image);

signals:
    void changed();
    void geometryChanged();

private:
    qreal m_x = 0;
    qreal m_y = 0;
    qreal m_width = 0;
    qreal m_height = 0;
    qreal m_scaleX = 1;
    qreal m_scaleY = 1;
    qreal m_resolution = 1;
    mutable QImage m_image;
    mutable bool m_dirty = false;
    std::function<QImage()> m_composer;
};
