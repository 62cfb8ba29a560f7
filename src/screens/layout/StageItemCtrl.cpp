#include "screens/layout/StageItemCtrl.h"

#include "shell/views/ViewHelper.h"

#include <QQuickItem>

StageItemCtrl::StageItemCtrl(int maxWidth, int maxHeight) : m_maxWidth(maxWidth), m_maxHeight(maxHeight) {}

void StageItemCtrl::addCtrls(QQuickItem* control)
{
    if (!control)
        return;
    PositionMaster p;
    p.setX(control->x());
    p.setY(control->y());
    p.setWidth(control->width());
    p.setHeight(control->height());
    m_positions.insert(control->objectName(), p);
}

int StageItemCtrl::getCtrlWidth(const QString& id) const
{
    return int(m_positions.value(id).Width());
}

void StageItemCtrl::setMaxSize(QQuickItem* control)
{
    if (!control || !m_positions.contains(control->objectName()))
        return;
    ViewHelper::MoveAndZoomCtrl(control, 0, 0, m_maxWidth, m_maxHeight, kSteps, kDelayMs);
}

void StageItemCtrl::setDefaultSize(QQuickItem* control)
{
    if (!control)
        return;
    const auto it = m_positions.constFind(control->objectName());
    if (it == m_positions.constEnd())
        return;
    ViewHelper::MoveAndZoomCtrl(control, it->X(), it->Y(), it->Width(), it->Height(), kSteps, kDelayMs);
}
