/*
 * Holds the installed scheduler and clock as plain pointers without owning them, and answers with
 * one shared SystemTime, created on first use, for whichever of the two is null.
 */
#include "platform/time/Scheduler.h"
#include "platform/time/SystemTime.h"

namespace platform {

namespace {
struct Installed {
    Scheduler* scheduler = nullptr;
    Clock* clock = nullptr;
};

Installed& installed()
{
    static Installed slot;
    return slot;
}

SystemTime& fallback()
{
    static SystemTime* time = new SystemTime; // lives for the whole run
    return *time;
}
} // namespace

Scheduler& Time::scheduler()
{
    Scheduler* s = installed().scheduler;
    return s ? *s : fallback();
}

Clock& Time::clock()
{
    Clock* c = installed().clock;
    return c ? *c : fallback();
}

void Time::install(Scheduler* scheduler, Clock* clock)
{
    installed().scheduler = scheduler;
    installed().clock = clock;
}

void Time::reset()
{
    // Both pointers become null, so the next read gets the fallback.
    installed() = Installed{};
}

} // namespace platform
