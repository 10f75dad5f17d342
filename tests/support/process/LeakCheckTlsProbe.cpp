// The sanitized run's leak check with a thread-local of a loaded library in
// a running thread. GCC 12's sanitizer runtime guesses where such a block
// starts and how long it is: where the block's address lies 16 bytes past a
// page boundary, it takes the 16 bytes before it for the header C libraries
// before 2.25 put there, holding the block's start and length. Today they
// are the allocator's own header of the block, and the leak check, scanning
// that "block", dies ("Tracer caught signal 11"). Which address a block gets
// is chance, so a test program that loads plugins (Qt's platform plugin and
// its libraries) failed its leak check at random. The run turns the guess
// off (intercept_tls_get_addr=0 in scripts/sanitize.sh). Here threads are
// started until one's block lies on such an address, and the leak check
// runs while that thread waits: without the setting it dies every time.
#include <gtest/gtest.h>

#include <sanitizer/lsan_interface.h>

#include <condition_variable>
#include <cstdint>
#include <dlfcn.h>
#include <mutex>
#include <thread>

#ifndef VORN_TLS_MODULE
#error "VORN_TLS_MODULE names the library with the thread-local"
#endif

TEST(SanitizedRun, TheLeakCheckTakesAThreadLocalOfALoadedLibraryAtAnyAddress)
{
    void *module = ::dlopen(VORN_TLS_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    using TValue = long *(*)();
    const auto value = reinterpret_cast<TValue>(::dlsym(module, "VornTlsModuleValue"));
    ASSERT_NE(value, nullptr) << ::dlerror();

    std::mutex lock;
    std::condition_variable changed;
    enum class TState { Running, Missed, Holding } state = TState::Running;
    bool checked = false;
    std::thread holder;
    // A block lands on such an address about once in 128 threads.
    for (int attempt = 0; attempt < 100000 && state != TState::Holding; ++attempt) {
        state = TState::Running;
        holder = std::thread([&] {
            const bool onGuess = reinterpret_cast<std::uintptr_t>(value()) % 4096 == 16;
            std::unique_lock guard(lock);
            state = onGuess ? TState::Holding : TState::Missed;
            changed.notify_all();
            if (onGuess)
                changed.wait(guard, [&] { return checked; });
        });
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return state != TState::Running; });
        if (state == TState::Missed) {
            guard.unlock();
            holder.join();
        }
    }
    ASSERT_TRUE(state == TState::Holding) << "no thread's block lay 16 bytes past a page boundary";
    // The process survives the check (it is not asked whether anything leaked).
    __lsan_do_recoverable_leak_check();
    {
        const std::lock_guard guard(lock);
        checked = true;
    }
    changed.notify_all();
    holder.join();
    ::dlclose(module);
}
