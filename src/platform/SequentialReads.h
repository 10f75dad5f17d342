#pragma once
// Passes over a whole file (the index pass of a full recording, its copy
// beside the card, a digest): the system is told that the file is read
// through, so that it reads ahead far and in large requests. On a network
// share, which answers each request late, that is what lets the pass come at
// the share's speed rather than at one request's wait per piece.
#include <cstdint>

namespace SequentialReads {

// The size of the reads a pass over a whole file makes: large enough that a
// share's wait per request is spread over megabytes.
constexpr int64_t kPiece = 4 << 20;

// `fd` is about to be read through from its start.
void ReadingThrough(int fd);
// The pass is over: reads here and there again get the system's usual reading ahead.
void ReadingHereAndThere(int fd);

} // namespace SequentialReads
