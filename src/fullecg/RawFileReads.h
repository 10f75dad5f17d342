#pragma once
// How the raw recording reader fetches the bytes of the file it opened: one
// positional read of the descriptor per request. Opening a recording reads
// through this, so that what stands between the reader and the file (a
// network share answering each request late, or not at all) can be put in
// its place and what the open asks of the file counted.
#include <cstdint>
#include <utility>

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
    // Up to `count` bytes at `pos` that the system holds in memory already,
    // without waiting for the file: the number read, fewer where the rest is
    // not in memory, −1 where none is or the file system cannot tell. None
    // by default: a reader that stands between the pass and the file (a
    // share) is asked through ReadAt only.
    virtual int64_t ReadHeld(int fd, int64_t pos, uint8_t *dest, int64_t count);

    // Plain positional reads, for a reader given none of its own.
    static TRawFileReads &Plain();
};

// A plain descriptor of a file opened for reading, closed by its holder. It
// belongs to no thread: a recording opened on one thread is read and closed
// on another.
class TFileDescriptor
{
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int fd) : Fd(fd) {}
    ~TFileDescriptor() { Close(); }
    TFileDescriptor(TFileDescriptor &&other) noexcept : Fd(std::exchange(other.Fd, -1)) {}
    TFileDescriptor &operator=(TFileDescriptor &&other) noexcept
    {
        if (this != &other) {
            Close();
            Fd = std::exchange(other.Fd, -1);
        }
        return *this;
    }
    TFileDescriptor(const TFileDescriptor &) = delete;
    TFileDescriptor &operator=(const TFileDescriptor &) = delete;

    // −1 when none is open.
    int Get() const { return Fd; }
    void Close();

private:
    int Fd = -1;
};
