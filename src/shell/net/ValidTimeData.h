#pragma once

#include <QString>

#include <optional>

// Removal of the validity windows ("<validTime>" blocks) that fail at a given instant.
class ValidTimeData
{
public:
    ValidTimeData() = delete;

    // The text without the windows that fail at nowMs (epoch ms; the device clock when
    // not given). A positive window is removed when now lies before `#from` or after
    // `#to`; a negative one ("#nagativeFlg" "#true" in any case) when now lies strictly
    // between them. A missing bound counts as now; an unreadable one never removes.
    // Dates are read in the selected service's time-zone designation.
    static QString editValidTimeData(const QString& text, std::optional<qint64> nowMs = std::nullopt);

    // Same with an explicit designation ("GMT+0900").
    static QString editValidTimeData(const QString& text, qint64 nowMs, const QString& designation);

    // The designation for the selected service: its own from the service list, else the
    // default distribution's, else "GMT+0900".
    static QString currentDesignation();

    // "YYYY/MM/DD HH:MM:SS" (one-digit fields and a missing time allowed) in the zone of
    // the designation, as epoch ms; nullopt when it names no valid instant.
    static std::optional<qint64> parseDate(const QString& value, const QString& designation);
    // Offset east of UTC in seconds of "GMT+0900", "GMT-05:30", "GMT+9" or "GMT".
    static std::optional<int> parseDesignation(const QString& designation);
};
