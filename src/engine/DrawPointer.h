#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The pointer image (`finger`) that follows the lecturer's animated strokes: a position on
// the screen and whether it shows. The screen binds its image to these properties.
class DrawPointer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal x READ x WRITE setX NOTIFY changed)
    Q_PROPERTY(qreal y READ y WRITE setY NOTIFY changed)
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible NOTIFY changed)

public:
    explicit DrawPointer(QObject* parent = nullptr);

    qreal x() const { return m_x; }
    qreal y() const { return m_y; }
    bool isVisible() const { return m_visible; }
    void setX(qreal x);
    void setY(qreal y);
    void moveTo(qreal x, qreal y);
    void setVisible(bool visible);

signals:
    void changed();

private:
    qreal m_x = 0;
    qreal m_y = 0;
    bool m_visible = false;
};
