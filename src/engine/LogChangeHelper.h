#pragma once

#include <QString>

// Rewrites of a recorded lecture log before it is replayed.
class LogChangeHelper
{
public:
    LogChangeHelper() = delete;

    // The students' recorded pen strokes replay as the lecturer's: every
    // "#canvas_displayStroke_student" (exact case) becomes "#canvas_displayStroke".
    static QString displayStroke(const QString& text);
};
