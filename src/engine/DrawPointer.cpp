#include "engine/DrawPointer.h"

DrawPointer::DrawPointer(QObject* parent)
    : QObject(parent)
{
}

void DrawPointer::setX(qreal x)
{
    moveTo(x, m_y);
}

void DrawPointer::setY(qreal y)
{
    moveTo(m_x, y);
}

void DrawPointer::moveTo(qreal x, qreal y)
{
    if (x == m_x && y == m_y)
        return;
    m_x = x;
    m_y = y;
    emit changed();
}

void DrawPointer::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit changed();
}
