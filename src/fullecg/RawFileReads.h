#pragma once
// How the raw recording reader fetches the bytes of the file it opened: one
// positional read of the descriptor per request. Opening a recording reads
// through this, so that what stands between the reader and the file (a
// network share answering each request late, or not at all) can be put in
// its place and what the open asks of the file counted.
#include <cstdint>

class TRawFileReads
{
public:
    virtual ~TRawFileReads() = default;
    // One request: up to `count` bytes at `pos` of descriptor `fd`; the
    // number of bytes read, 0 at the end of the file, −1 on an error.
    virtual int64_t ReadAt(int fd, int64_t pos, uint8_t *dest, int64_t count);
    // Requests until `count` bytes are in or the file gives no more; the
    // number of bytes read. `error`, when given, gets the errno of a request
    // that failed (a share gone, a disk failing) and 0 when the file merely
    // ended: the reader tells an unreachable file from one cut short.
    int64_t ReadFull(int fd, int64_t pos, uint8_t *dest, int64_t count, int *error = nullptr);

    // Plain positional reads, for a reader given none of its own.
    static TRawFileReads &Plain();
};
