/*
 * Lets another thread free what a pass holds while that pass is stuck in a read. THolding enters a
 * release callback in Holdings, Read marks with InRead the span in which callbacks may run, and
 * GiveUp starts Release only within it. Lock guards both, so a returning pass waits until running
 * callbacks are done.
 */
#include "RawGiveUp.h"

#include "RawFormat.h"

#include <cerrno>
#include <system_error>
#include <thread>

void TRawGiveUp::GiveUp(const std::shared_ptr<TRawGiveUp> &self)
{
    if (self->GivenUp.exchange(true))
        return;
    {
        const std::lock_guard<std::mutex> g(self->Lock);
        // A pass not in a read sees the flag at its next step and lets go
        // of everything itself.
        if (!self->InRead || self->Holdings.empty())
            return;
    }
    try {
        std::thread([self] { self->Release(); }).detach();
    } catch (const std::system_error &) {
        self->Release();
    }
}

void TRawGiveUp::Release()
{
    // The pass, back from its read meanwhile, waits here and then stops.
    const std::lock_guard<std::mutex> g(Lock);
    if (!InRead)
        return;
    for (std::function<void()> &release : Holdings)
        if (release) {
            release();
            // Only the callback is emptied; the entry must stay in the list, since its THolding
            // still erases it by iterator.
            release = nullptr;
        }
}

TRawGiveUp::THolding::THolding(TRawGiveUp *owner, std::function<void()> release) : Owner(owner)
{
    if (!Owner)
        return;
    const std::lock_guard<std::mutex> g(Owner->Lock);
    Owner->Holdings.push_front(std::move(release));
    Entry = Owner->Holdings.begin();
}

TRawGiveUp::THolding::~THolding()
{
    if (!Owner)
        return;
    const std::lock_guard<std::mutex> g(Owner->Lock);
    Owner->Holdings.erase(Entry);
}

int64_t TRawGiveUp::Read(const std::function<int64_t()> &request)
{
    {
        const std::lock_guard<std::mutex> g(Lock);
        if (GivenUp)
            RawFormat::Fail();
        InRead = true;
    }
    const int64_t got = request();
    // Taking the lock may change errno, so the request's value is kept for the caller.
    const int error = errno;
    const std::lock_guard<std::mutex> g(Lock);
    InRead = false;
    if (GivenUp)
        RawFormat::Fail();
    errno = error;
    return got;
}
