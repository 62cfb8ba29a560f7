/*
 * Keeps one process-wide handler for caught exceptions and passes each report to it, falling back
 * to a warning in the Qt log when no handler is set or when the handler itself throws.
 */
#include "platform/time/Guard.h"

#include <QDebug>

namespace platform {

namespace {
UncaughtHandler& handlerSlot()
{
    static UncaughtHandler handler;
    return handler;
}

void logUnhandled(std::exception_ptr error)
{
    // An exception_ptr cannot be read directly; rethrowing it is the way to reach what().
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning() << "uncaught error:" << e.what();
    } catch (...) {
        qWarning() << "uncaught error of unknown type";
    }
}
} // namespace

void setUncaughtHandler(UncaughtHandler handler)
{
    handlerSlot() = std::move(handler);
}

void reportUncaught(std::exception_ptr error)
{
    const UncaughtHandler& handler = handlerSlot();
    if (!handler) {
        logUnhandled(error);
        return;
    }
    // The handler itself must not let anything escape either.
    try {
        handler(error);
    } catch (...) {
        logUnhandled(std::current_exception());
    }
}

} // namespace platform
