#include "QuitSignals.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace QuitSignals {

namespace {

int Pipe[2] = {-1, -1};

void Heard(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to end: one more changes nothing.
    const ssize_t written = ::write(Pipe[1], &number, 1);
    (void)written;
    errno = saved;
}

void SetHandler(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

// A process forked from the program that goes on without exec (the remover
// of what a share still holds at the end) ends on these signals as any
// process does: the pipe it would write to is not its own.
void InForkedChild() { SetHandler(SIG_DFL); }

bool Install()
{
    if (::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    ::pthread_atfork(nullptr, nullptr, InForkedChild);
    SetHandler(Heard);
    return true;
}

QPointer<QSocketNotifier> &Notifier()
{
    static QPointer<QSocketNotifier> notifier;
    return notifier;
}

} // namespace

bool Watch(QObject *context, std::function<void(int signal)> heard)
{
    static const bool installed = Install();
    if (!installed || !context)
        return false;
    delete Notifier().data();
    auto *notifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, context);
    Notifier() = notifier;
    QObject::connect(notifier, &QSocketNotifier::activated, context, [heard = std::move(heard)] {
        unsigned char numbers[64];
        ssize_t n = 0;
        while ((n = ::read(Pipe[0], numbers, sizeof numbers)) > 0)
            for (ssize_t i = 0; i < n; ++i)
                heard(numbers[i]);
    });
    return true;
}

} // namespace QuitSignals
