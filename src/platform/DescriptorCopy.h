#pragma once
// Copying what one open file holds into another, by descriptor.
#include <cstdint>
#include <functional>

namespace DescriptorCopy {

// How a long copy fetches its bytes and tells how far it has got.
struct THooks {
    // One read of up to `count` bytes at `pos` of `fd`, as pread answers
    // (a reader that stands between the program and a share); plain
    // positional reads when empty.
    std::function<int64_t(int fd, int64_t pos, uint8_t *dest, int64_t count)> Read;
    // After every piece, with the bytes done and the source's size; false
    // stops the copy (ECANCELED).
    std::function<bool(int64_t done, int64_t total)> GoOn;
};

// Writes everything `in` reads from its start (positional reads: where it
// stands does not matter) into `out` at its present position; 0, or the
// errno that stopped the copy (ENOSPC for a write that took nothing).
int Copy(int in, int out, const THooks &hooks = {});

} // namespace DescriptorCopy
