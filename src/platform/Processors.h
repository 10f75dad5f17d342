#pragma once
// How many threads of work the program runs at once. The processors the
// program may run on, not the machine's: started under taskset, in a
// container or a cgroup's cpuset, a pool sized by the machine puts a dozen
// threads on one or two processors and the window gets its turn last.
namespace Processors {

// The processors this process may run on, at least 1. Asked of the system
// once (at the first call), so that every pool is sized alike.
int Usable();

} // namespace Processors
