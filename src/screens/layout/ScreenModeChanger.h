#pragma once

#include "platform/time/Scheduler.h"
#include "screens/layout/LessonLayout.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class DrawPointer;
class QQuickItem;
class StageItemCtrl;

// changeScreenMode of the lesson screen on its items: the stepped move of the video between
// its normal and full rectangles, the boards' move and rescale (a board shows at a scale by
// its size, its own size being the layout's drawSize), the four-choice items'
// width, the zoomable controls' growth and return, and the items that the full-screen modes
// hide. A change during the command channel's first synchronisation waits for the lesson
// start.
class ScreenModeChanger : public QObject
{
    Q_OBJECT
public:
    static constexpr int VIDEO_STEPS = 4;
    static constexpr int VIDEO_DELAY = 1;
    static constexpr int DRAW_ZOOM_CNT = 2;
    static constexpr int DRAW_ZOOM_DELAY = 2;
    static constexpr int FULL_ZOOM_DELAY = 1;

    struct Hooks {
        std::function<QQuickItem*(const QString& id)> item;
        std::function<DrawPointer*()> pointer; // the lecturer's pointer `finger`
        std::function<bool()> firstSync;      // the command channel is in its first synchronisation
        std::function<int()> screenMode;
        std::function<bool()> hls;            // the lesson streams by HLS
        // The HLS player's view port on an available plane; nullopt without player or plane.
        std::function<std::optional<QRectF>()> hlsViewPort;
        std::function<void(const QRectF&)> setHlsViewPort;
        std::function<void(const QRectF&)> placeVideo; // the software video, when there is one
        std::function<void(bool on)> fullScreen;
        std::function<void()> hideVideoSeek;
        std::function<void(bool visible)> visibleScreenItems;
        std::function<bool()> selectionShown;
        std::function<int()> activeBoard;
    };

    ScreenModeChanger(StageItemCtrl* stageItems, Hooks hooks, QObject* parent = nullptr);
    ~ScreenModeChanger() override;

    void setLayout(const LessonLayout::StageLayout& layout) { m_layout = layout; }
    const LessonLayout::StageLayout& layout() const { return m_layout; }

    // Applies mode; false when it waits for the lesson start (initZoomFlg).
    bool changeScreenMode(int mode);
    bool initZoomFlg() const { return m_initZoomFlg; }
    // The lesson start: applies the waiting change once.
    void applyWaiting();
    // The video steps still to run.
    int runningVideoSteps() const;

private:
    void setDefaulScreenMode();
    void stepVideo(int mode);
    void moveBoards(const QPointF& pos, const QPointF& scale, int steps, int delay);
    void widenChoices(double width, int delay);
    // The scale at which a board shows: its size over the boards' own size.
    QPointF boardScale(QQuickItem* board) const;
    void moveFinger(const std::function<QPointF(const QPointF& finger, const QPointF& scale)>& to);
    QQuickItem* item(const QString& id) const;

    StageItemCtrl* m_stageItems;
    Hooks m_hooks;
    LessonLayout::StageLayout m_layout;
    bool m_initZoomFlg = false;
    QList<platform::TimerId> m_videoTimers;
};
