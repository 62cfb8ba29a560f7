#pragma once

#include <QString>

// The row text alignments of a menu file and the style values they become.
struct MenuAlignment {
    static inline const QString LEFT = QStringLiteral("#left");
    static inline const QString CENTER = QStringLiteral("#center");
    static inline const QString RIGHT = QStringLiteral("#right");
    static inline const QString LEFT_STYLE = QStringLiteral("left");
    static inline const QString CENTER_STYLE = QStringLiteral("center");
    static inline const QString RIGHT_STYLE = QStringLiteral("right");

    // "#center" gives "center", "#right" "right", anything else "left".
    static QString styleOf(const QString& keyword)
    {
        if (keyword == CENTER)
            return CENTER_STYLE;
        if (keyword == RIGHT)
            return RIGHT_STYLE;
        return LEFT_STYLE;
    }
};
