#pragma once

#include <QHash>
#include <QString>

class QQuickItem;

// One control's recorded geometry.
class PositionMaster
{
public:
    double X() const { return m_x; }
    void setX(double v) { m_x = v; }
    double Y() const { return m_y; }
    void setY(double v) { m_y = v; }
    double Width() const { return m_width; }
    void setWidth(double v) { m_width = v; }
    double Height() const { return m_height; }
    void setHeight(double v) { m_height = v; }

private:
    double m_x = 0;
    double m_y = 0;
    double m_width = 0;
    double m_height = 0;
};

// The default geometry of a screen's zoomable controls, by the controls' ids, and their
// zoom to the whole stage and back in two steps 1 ms apart.
class StageItemCtrl
{
public:
    StageItemCtrl(int maxWidth, int maxHeight);

    int maxWidth() const { return m_maxWidth; }
    int maxHeight() const { return m_maxHeight; }

    // Records the control's current geometry under its id, replacing an earlier record.
    void addCtrls(QQuickItem* control);
    // The recorded width truncated, 0 without a record.
    int getCtrlWidth(const QString& id) const;
    bool hasRecord(const QString& id) const { return m_positions.contains(id); }
    // A control without a record is left alone by both.
    void setMaxSize(QQuickItem* control);
    void setDefaultSize(QQuickItem* control);

private:
    static constexpr int kSteps = 2;
    static constexpr int kDelayMs = 1;

    int m_maxWidth = 0;
    int m_maxHeight = 0;
    QHash<QString, PositionMaster> m_positions;
};
