#pragma once

#include <exception>
#include <functional>

namespace platform {

// Every callback that the platform delivers (timers, replies, socket events, QML calls)
// runs inside guarded(): no exception ever unwinds into Qt. What it catches goes to the
// one uncaught-error handler that the application installs.
using UncaughtHandler = std::function<void(std::exception_ptr)>;

void setUncaughtHandler(UncaughtHandler handler);
void reportUncaught(std::exception_ptr error);

template <typename Fn>
void guarded(Fn&& fn)
{
    try {
        fn();
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

} // namespace platform
