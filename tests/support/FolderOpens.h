#pragma once
// Which files of one folder were opened or read while it was watched, by
// anyone (the kernel's inotify events, read when asked). A test that lists a
// folder shows with it that no listed file was touched.
#include <QSet>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

class TFolderOpens
{
public:
    explicit TFolderOpens(const QString &folder)
    {
        Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (Fd >= 0 && ::inotify_add_watch(Fd, folder.toUtf8().constData(), IN_OPEN | IN_ACCESS) < 0) {
            ::close(Fd);
            Fd = -1;
        }
    }
    ~TFolderOpens()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    TFolderOpens(const TFolderOpens &) = delete;
    TFolderOpens &operator=(const TFolderOpens &) = delete;

    bool Watching() const { return Fd >= 0; }

    // The names of the files (not the folder itself) opened or read so far.
    QSet<QString> Touched()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(Fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && !(event->mask & IN_ISDIR))
                    Names.insert(QString::fromUtf8(event->name));
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return Names;
    }

private:
    int Fd = -1;
    QSet<QString> Names;
};
