#pragma once

#include <QString>
#include <QStringList>

#include <exception>

// The application's handler of uncaught errors: a SystemError shows its message in the
// error alert, any other error the catalogue's system-error text. A failure before the
// first screen exists is kept and shown once that screen is up.
class UncaughtErrorHandler
{
public:
    UncaughtErrorHandler() = delete;

    // Installs the handler with platform::setUncaughtHandler.
    static void install();
    static void handle(std::exception_ptr error);
    // The text the alert shows for an error.
    static QString messageOf(std::exception_ptr error);

    // Called when the first screen becomes current: the kept failures are shown next.
    static void screenAvailable();
    static QStringList pending();
    static void clearPending();
};
