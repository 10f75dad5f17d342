#pragma once
// A disk that is full for one piece of work: `work` runs on a thread of its
// own on which every write to a file on a disk (a regular file at any
// descriptor but the standard ones) fails with ENOSPC, as the kernel answers
// when a disk has no room left; opening, creating, reading and renaming go
// on as usual, and so do writes into pipes and sockets. No mount and no root
// are needed and nothing stays behind: the refusal belongs to that thread and
// ends with it. What `work` drives must stay on that thread.
#include <functional>

namespace FullDisk {

// Runs `work` and waits for it; false (without running it) when the system
// offers no way to refuse the writes.
bool Run(const std::function<void()> &work);

} // namespace FullDisk
