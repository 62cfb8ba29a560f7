#include "platform/device/Memory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace {

constexpr int kReleaseDelayMs = 1000;

} // namespace

void releaseFreedMemorySoon()
{
#if defined(__GLIBC__)
    static QPointer<QTimer> timer;
    if (!timer) {
        if (!QCoreApplication::instance())
            return;
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] { malloc_trim(0); });
    }
    if (!timer->isActive())
        timer->start(kReleaseDelayMs);
#endif
}

} // namespace platform
