#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The drawing of one menu row: a grey frame over the whole row, then a fill that leaves a
// one-pixel grey edge at the left, top and right, so that stacked rows are parted by a
// grey line. The corner radii round the panel's outer corners. A message row is filled
// with its gradient whatever its state; any other row is light blue while highlighted.
class MenuRowFrame : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int lineTopRadius MEMBER m_lineTop NOTIFY shapeChanged)
    Q_PROPERTY(int lineBottomRadius MEMBER m_lineBottom NOTIFY shapeChanged)
    Q_PROPERTY(int fillTopRadius MEMBER m_fillTop NOTIFY shapeChanged)
    Q_PROPERTY(int fillBottomRadius MEMBER m_fillBottom NOTIFY shapeChanged)
    Q_PROPERTY(bool message MEMBER m_message NOTIFY shapeChanged)
    Q_PROPERTY(bool highlighted MEMBER m_highlighted NOTIFY shapeChanged)

public:
    explicit MenuRowFrame(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

signals:
    void shapeChanged();

private:
    int m_lineTop = 0;
    int m_lineBottom = 0;
    int m_fillTop = 0;
    int m_fillBottom = 0;
    bool m_message = false;
    bool m_highlighted = false;
};
