#pragma once

#include <QDateTime>
#include <QString>

// The daily file logger. Switched by a static flag that nothing in the app turns on, so
// in this build nothing is written.
class LogTarget
{
public:
    static LogTarget& getInstance();

    static inline bool s_logging = false;

    // One line "[YYYY-MM-DD HH:NN:SS]class:operation:message" in the day's file
    // "SorvantiLog" + YYYYMMDD + ".txt" of the app folder, in Shift-JIS; returns at once
    // while logging is off. Input/output errors are swallowed.
    void Log(const QString& className, const QString& operation, const QString& message);

    // The file name and the line for a server-clock time (local time of the device).
    static QString fileName(const QDateTime& at);
    static QString line(const QDateTime& at, const QString& className, const QString& operation,
                        const QString& message);

private:
    LogTarget() = default;
};
