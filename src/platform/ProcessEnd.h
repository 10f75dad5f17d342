#pragma once
// How a process of ours ends once its own work is done. Qt Multimedia keeps
// its PulseAudio connection in a global object whose exit handler frees the
// connection before it stops the connection's thread; a message from the
// sound server arriving in between (a stream's last reply, a device change)
// aborts the process after everything was saved and closed. So the program,
// and each test program, ends here without the libraries' exit handlers,
// running only the clean-ups registered with AtEnd.
#include <functional>

namespace ProcessEnd {

// Runs at End, the latest registered first. What registers also cleans up
// as usual when the process ends some other way.
void AtEnd(std::function<void()> cleanup);

// Runs the registered clean-ups, ends the threads of Qt's shared pool,
// flushes the standard streams, lets a leak checker (sanitized builds) look
// while everything is still in place, and ends the process with `exitCode`.
[[noreturn]] void End(int exitCode);

} // namespace ProcessEnd
