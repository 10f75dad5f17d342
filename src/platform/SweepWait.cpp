#include "SweepWait.h"

#include "CardLock.h"
#include "OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace SweepWait {

namespace {

constexpr char kLockTail[] = ".lock";
constexpr char kListTail[] = ".list";

struct TState {
    std::mutex Lock;
    std::condition_variable Changed;
    int Sweeps = 0; // this program's start sweeps running
    std::function<void(const QString &)> Waiting;
    std::function<void(const QString &)> Watcher;
    std::set<QString> Left; // the lock files of cards left for a later try
};

TState &State()
{
    static TState state;
    return state;
}

// A name without its last extension: a legacy set's files share it.
QByteArray Stem(const QByteArray &name)
{
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.left(dot) : name;
}

bool Names(const OwnFiles::TList &list, const QByteArray &folder, const QByteArray &stem)
{
    for (const OwnFiles::TSave &s : list.Saves)
        for (const OwnFiles::TMember &m : s.Members)
            if (m.Folder == folder && Stem(m.Target) == stem)
                return true;
    return false;
}

// The card's folder and name without extension: as given, and (a save
// follows a link to the file it leads to) as the link leads.
std::vector<std::pair<QByteArray, QByteArray>> CardNames(const QString &path)
{
    const QFileInfo info(path);
    std::vector<std::pair<QByteArray, QByteArray>> names{
        {QFile::encodeName(QDir::cleanPath(info.absolutePath())), Stem(QFile::encodeName(info.fileName()))}};
    if (const QString resolved = info.canonicalFilePath(); !resolved.isEmpty()) {
        const QFileInfo target(resolved);
        names.emplace_back(QFile::encodeName(target.absolutePath()), Stem(QFile::encodeName(target.fileName())));
    }
    return names;
}

bool Concerns(const OwnFiles::TList &list, const std::vector<std::pair<QByteArray, QByteArray>> &card)
{
    for (const auto &[folder, stem] : card)
        if (Names(list, folder, stem))
            return true;
    return false;
}

// A list of the user's own, read as the sweep reads one (never through a
// link nor from a pipe); false for anything else.
bool ReadList(const QByteArray &path, OwnFiles::TList &list)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    QByteArray bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()
              && st.st_size < 16 * 1024 * 1024;
    for (char buffer[65536]; ok;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    return ok && OwnFiles::Parse(bytes, list);
}

// Whether a process holds the lock at `path` (a program that runs, or a
// sweep at work on its list); with `others`, a process other than this one.
// Read from the kernel's table of locks: taking the lock to try would turn
// a sweep starting now away from the list.
bool Held(const QByteArray &path, bool others = false)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return false;
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // "N: FLOCK ADVISORY WRITE pid dev:ino start end"; a waiter's line
        // has "->" after its number.
        if (f.size() >= 6 && f[1] == "FLOCK" && f[5] == id && (!others || f[4].toLongLong() != ::getpid()))
            return true;
    }
    return false;
}

} // namespace

void Begun()
{
    TState &s = State();
    const std::lock_guard<std::mutex> g(s.Lock);
    ++s.Sweeps;
}

void Ended()
{
    TState &s = State();
    {
        const std::lock_guard<std::mutex> g(s.Lock);
        --s.Sweeps;
    }
    s.Changed.notify_all();
}

bool Unsettled(const QString &path)
{
    // Another program's sweep (or this one's) holds the card's lock.
    if (CardLock::Swept(path))
        return true;
    if (const QString resolved = QFileInfo(path).canonicalFilePath();
        !resolved.isEmpty() && resolved != path && CardLock::Swept(resolved))
        return true;
    bool starting = false, left = false;
    {
        const QString resolved = QFileInfo(path).canonicalFilePath();
        const QString lock = CardLock::LockPath(path);
        const QString resolvedLock = resolved.isEmpty() ? lock : CardLock::LockPath(resolved);
        TState &s = State();
        const std::lock_guard<std::mutex> g(s.Lock);
        starting = s.Sweeps > 0;
        // Left by this start for a later try: its sweep is not at work on
        // the card, whatever else it still does.
        left = s.Left.count(lock) || s.Left.count(resolvedLock);
    }
    // This program's own list too: a save of the card it gave up (its work
    // left to end on its own) is waited for as well.
    const QByteArray folder = QFile::encodeName(OwnFiles::ListFolderPath());
    if (folder.isEmpty())
        return false;
    DIR *d = ::opendir(folder.constData());
    if (!d)
        return false;
    std::vector<QByteArray> owners;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray file = e->d_name;
        if (file.size() > 5 && file.endsWith(kListTail))
            owners.push_back(file.left(file.size() - 5));
    }
    ::closedir(d);
    std::vector<std::pair<QByteArray, QByteArray>> card;
    for (const QByteArray &owner : owners) {
        OwnFiles::TList list;
        if (!ReadList(folder + '/' + owner + kListTail, list) || list.Saves.empty())
            continue;
        if (card.empty())
            card = CardNames(path);
        if (!Concerns(list, card))
            continue;
        // Its lock held: a sweep at work on it (or its program, still
        // saving). Free: an ended program's, which this program's start is
        // yet to sweep, or which a sweep left for later.
        if ((starting && !left) || Held(folder + '/' + owner + kLockTail, left))
            return true;
    }
    return false;
}

bool UntilSettled(const QString &path, const std::function<bool()> &goOn, const std::function<void()> &waiting)
{
    bool told = false;
    for (;;) {
        if (goOn && !goOn())
            return false;
        if (!Unsettled(path))
            return true;
        if (!told && waiting)
            waiting();
        TState &s = State();
        std::unique_lock<std::mutex> g(s.Lock);
        if (!told && s.Waiting)
            s.Waiting(path);
        told = true;
        // Another program's sweep tells nobody here: looked at again soon.
        s.Changed.wait_for(g, std::chrono::milliseconds(20));
    }
}

QString WaitText(const QString &path, bool sweep)
{
    // Two lines, as a progress window shows them: what is waited for, and
    // the card (by its name: the window is narrow).
    const QString name = QFileInfo(path).fileName();
    return (sweep ? QStringLiteral("Завершается прерванное сохранение карты")
                  : QStringLiteral("Карту сохраняет другая программа..."))
        + QLatin1Char('\n') + name;
}

void LeftForLater(const QString &card, bool left)
{
    TState &s = State();
    {
        const std::lock_guard<std::mutex> g(s.Lock);
        if (left)
            s.Left.insert(CardLock::LockPath(card));
        else
            s.Left.erase(CardLock::LockPath(card));
    }
    s.Changed.notify_all();
}

void Working(const QString &card)
{
    std::function<void(const QString &)> watcher;
    {
        TState &s = State();
        const std::lock_guard<std::mutex> g(s.Lock);
        watcher = s.Watcher;
    }
    if (watcher)
        watcher(card);
}

void SetWorkingWatcher(std::function<void(const QString &)> watcher)
{
    TState &s = State();
    const std::lock_guard<std::mutex> g(s.Lock);
    s.Watcher = std::move(watcher);
}

bool SweepingForTest()
{
    TState &s = State();
    const std::lock_guard<std::mutex> g(s.Lock);
    return s.Sweeps > 0;
}

void SetWaitingForTest(std::function<void(const QString &)> waiting)
{
    TState &s = State();
    const std::lock_guard<std::mutex> g(s.Lock);
    s.Waiting = std::move(waiting);
}

} // namespace SweepWait
