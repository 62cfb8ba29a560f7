#pragma once

#include "screens/strip/TimerWithTarget.h"

#include <QObject>
#include <QString>

// The board strip's behaviour apart from its items: the scroll buttons' steps for each
// layout state, the clamped scroll target and its 400 ms animation, and the long press on a
// thumbnail that asks for the snapshot menu.
class ReadyStrip : public QObject
{
    Q_OBJECT
public:
    static constexpr int STEP_VERTICAL = 111;
    static constexpr int STEP_HORIZONTAL = 170;
    static constexpr int SCROLL_DURATION = 400;
    static constexpr int SCROLL_TICK = 20;
    static constexpr int LONG_PRESS = 1000;

    struct Step {
        bool vertical = true;
        int pixels = 0;
    };
    // The column of "state16_9" scrolls vertically, the row of "state4_3" horizontally;
    // forward is the right (or lower) button.
    static Step scrollStep(const QString& state, bool forward);
    // current + step, not before origin, not past the end (content less viewport), and never
    // before origin even when the content is shorter than the viewport.
    static double scrollTarget(double current, double step, double origin, double contentExtent,
                               double viewportExtent);
    // The board number of a thumbnail "readyGroupN", else 0.
    static int thumbnailNumber(const QObject* thumbnail);

    explicit ReadyStrip(QObject* parent = nullptr);
    ~ReadyStrip() override;

    // Scrolls a Flickable (contentX/Y, originX/Y, contentWidth/Height, width/height) by one
    // button's step, animated from where it is now. A second scroll during a running one
    // starts from the position reached; both run to their end.
    void scroll(QObject* scroller, const QString& state, bool forward);
    int runningScrolls() const;

    // Long press: a press on a thumbnail keeps it and starts the timer; a release or leaving
    // the thumbnail stops it. When it fires, snapMenuRequested(thumbnail).
    void press(QObject* thumbnail);
    void exit();
    TimerWithTarget* subSnapMenuTimer() { return &m_subSnapMenuTimer; }

signals:
    void snapMenuRequested(QObject* thumbnail);

private:
    TimerWithTarget m_subSnapMenuTimer;
    QList<platform::TimerId> m_scrolls;
};
