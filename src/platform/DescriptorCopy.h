#pragma once
// Copying what one open file holds into another, by descriptor.

namespace DescriptorCopy {

// Writes everything `in` reads from its start (positional reads: where it
// stands does not matter) into `out` at its present position; 0, or the
// errno that stopped the copy (ENOSPC for a write that took nothing).
int Copy(int in, int out);

} // namespace DescriptorCopy
