/*
 * Turns an uncaught exception into a text and shows it in the error alert, or keeps the text until
 * there is a screen. install() routes errors to handle(), which asks messageOf() for the text and
 * then either queues it or calls showNow(). screenAvailable() empties the queue later through a
 * scheduled task. The queue and the busy flag live as function-local statics and are used without
 * a lock.
 */
#include "shell/core/UncaughtErrorHandler.h"

#include "platform/time/Guard.h"
#include "platform/time/Scheduler.h"
#include "shell/text/MessageResource.h"
#include "shell/core/SystemError.h"
#include "shell/views/ViewHelper.h"

#include <QDebug>

#include <system_error>

namespace {

QStringList& queue()
{
    static QStringList q;
    return q;
}

bool& showing()
{
    static bool busy = false;
    return busy;
}

void showNow(const QString& message)
{
    // A failure inside the alert itself must not come back here without end.
    if (showing()) {
        qWarning() << "error while showing an error:" << message;
        return;
    }
    showing() = true;
    // Both catch clauses swallow the failure, so the flag is cleared on every path. An exception
    // leaving this function would keep it set, and later errors would only be logged.
    try {
        ViewHelper::showErrorAlert(message);
    } catch (const std::exception& e) {
        qWarning() << "error alert failed:" << e.what();
    } catch (...) {
        qWarning() << "error alert failed";
    }
    showing() = false;
}

} // namespace

void UncaughtErrorHandler::install()
{
    platform::setUncaughtHandler([](std::exception_ptr error) { handle(error); });
}

// error must hold an exception, as rethrowing a null pointer is undefined. The clauses run from
// the most derived type to the most general; with std::exception first, a SystemError would lose
// its own message.
QString UncaughtErrorHandler::messageOf(std::exception_ptr error)
{
    // Only a std::system_error supplies a number: code 2 puts "2" where the catalogue text has
    // "{0}", while other errors put "0" there.
    int id = 0;
    try {
        std::rethrow_exception(error);
    } catch (const SystemError& e) {
        return e.message();
    } catch (const std::system_error& e) {
        id = e.code().value();
        qWarning() << "uncaught error:" << e.what();
    } catch (const std::exception& e) {
        qWarning() << "uncaught error:" << e.what();
    } catch (...) {
        qWarning() << "uncaught error of unknown type";
    }
    QString text = MessageResource::ERROR_OTHER_MESSAGE();
    return text.replace(QStringLiteral("{0}"), QString::number(id));
}

void UncaughtErrorHandler::handle(std::exception_ptr error)
{
    const QString message = messageOf(error);
    // The alert waits for both a current view and a window; with either one absent the text is
    // queued.
    if (!ViewHelper::NowView() || !ViewHelper::window()) {
        queue().append(message);
        return;
    }
    showNow(message);
}

void UncaughtErrorHandler::screenAvailable()
{
    if (queue().isEmpty())
        return;
    // After the screen's creation has run to its end.
    platform::Time::scheduler().startOnce(0, [] {
        // Copied and cleared before the loop, so a failure queued while these alerts are shown
        // does not disturb the iteration and is kept for the next call.
        const QStringList messages = queue();
        queue().clear();
        for (const QString& message : messages)
            showNow(message);
    });
}

QStringList UncaughtErrorHandler::pending()
{
    return queue();
}

void UncaughtErrorHandler::clearPending()
{
    queue().clear();
}
