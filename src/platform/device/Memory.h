#pragma once

namespace platform {

// Hands the heap's free pages back to the system a second after the call: after work that
// allocated and freed much (a seek's board pictures, the chapter list), freed blocks stay
// resident in the holes between live ones. Calls while a release is pending join it, so a
// run of seeks pays at most one release a second; a release takes a few milliseconds of
// the calling thread, which must run an event loop (the UI thread).
void releaseFreedMemorySoon();

} // namespace platform
