#pragma once

#include "platform/time/Guard.h"
#include "shell/core/SystemError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>

// Records what reaches the uncaught-error handler while it lives. A SystemError gives its
// message and id; anything else is recorded too, as "other: ..." with the id -1, so that
// a test expecting no error or one exact error also fails on an unexpected one.
struct UncaughtErrors {
    QStringList messages;
    QList<int> ids;

    UncaughtErrors()
    {
        platform::setUncaughtHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const SystemError& error) {
                messages << error.message();
                ids << error.id();
            } catch (const std::exception& error) {
                messages << QStringLiteral("other: ") + QString::fromUtf8(error.what());
                ids << -1;
            } catch (...) {
                messages << QStringLiteral("other");
                ids << -1;
            }
        });
    }
    ~UncaughtErrors() { platform::setUncaughtHandler({}); }
    UncaughtErrors(const UncaughtErrors&) = delete;
    UncaughtErrors& operator=(const UncaughtErrors&) = delete;
};
