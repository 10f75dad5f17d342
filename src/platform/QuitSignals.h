#pragma once
// The system's polite requests to end: SIGTERM (a shutdown, a logout, a
// kill), SIGHUP (the session or the terminal gone) and SIGINT (Ctrl+C in the
// terminal the program was started from). They are taken on the
// window's thread, where the program can end as a quit does; the handler
// itself only writes the signal's number into a pipe, the one thing that is
// safe to do there.
#include <functional>

class QObject;

namespace QuitSignals {

// From now on each SIGTERM, SIGHUP or SIGINT runs `heard` with the signal's number
// on the thread of `context`, for as long as `context` lives. A later call
// takes the place of the earlier. False when the signals cannot be taken
// (they then end the process as they always would).
bool Watch(QObject *context, std::function<void(int signal)> heard);

} // namespace QuitSignals
