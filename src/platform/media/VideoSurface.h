#pragma once

// A software video surface among the screen's controls: shows the last frame given to
// it stretched to its own size and position, mirrored on demand; clear() empties it.
// It is an ordinary item, so it can move to another parent while a player feeds it.

#include <QImage>
#include <QQuickPaintedItem>

namespace platform {

class VideoSurface : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY mirroredChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameChanged)

public:
    explicit VideoSurface(QQuickItem* parent = nullptr);

    bool mirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored);
    bool hasFrame() const { return !m_frame.isNull(); }
    QSize frameSize() const { return m_frame.size(); }
    // The frame as last given, before scaling and mirroring.
    QImage currentFrame() const { return m_frame; }
    quint64 framesShown() const { return m_framesShown; }

    void present(const QImage& frame);
    Q_INVOKABLE void clear();

    void paint(QPainter* painter) override;

signals:
    void mirroredChanged();
    void frameChanged();

private:
    QImage m_frame;
    bool m_mirrored = false;
    quint64 m_framesShown = 0;
};

} // namespace platform
