#include "OwnFiles.h"

#include "CardLock.h"
#include "FileDigest.h"
#include "NewFile.h"
#include "OwnFilesSweep.h"
#include "ProcessEnd.h"
#include "SweepWait.h"
#include "SystemErrorText.h"
#include "UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <map>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace OwnFiles {

namespace {

constexpr char kHead[] = "VornDesk own files 1";
constexpr char kLockTail[] = ".lock";
constexpr char kListTail[] = ".list";
// The remover's descriptors: the owner's lock and the list as handed over.
constexpr int kRemoverLockFd = 3;
constexpr int kRemoverListFd = 4;

// ---- The list file's text: one line a thing, names as hex (any byte may
// stand in a file name), inodes in decimal or "-" when not seen.

QByteArray Hex(const QByteArray &bytes) { return bytes.isEmpty() ? QByteArray("-") : bytes.toHex(); }

QByteArray Inode(bool known, uint64_t inode) { return known ? QByteArray::number(quint64(inode)) : QByteArray("-"); }

bool ParseHex(const QByteArray &field, QByteArray &out, bool mayBeEmpty)
{
    if (field == "-") {
        out.clear();
        return mayBeEmpty;
    }
    if (field.isEmpty() || field.size() % 2 != 0)
        return false;
    for (char c : field)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    out = QByteArray::fromHex(field);
    // A name holds neither a slash nor a zero byte.
    return !out.contains('\0') && !out.isEmpty();
}

bool ParseInode(const QByteArray &field, bool &known, uint64_t &inode)
{
    if (field == "-") {
        known = false;
        inode = 0;
        return true;
    }
    if (field.isEmpty() || field.size() > 20)
        return false;
    for (char c : field)
        if (c < '0' || c > '9')
            return false;
    bool ok = false;
    inode = field.toULongLong(&ok);
    known = ok;
    // The one text per number: a second writing of the list gives it back.
    return ok && QByteArray::number(quint64(inode)) == field;
}

// Digests of chunks: any bytes, some.
bool ParseChunks(const QByteArray &field, QByteArray &out)
{
    if (field.isEmpty() || field.size() % (2 * FileIdentity::kChunkDigestSize) != 0)
        return false;
    for (char c : field)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    out = QByteArray::fromHex(field);
    return true;
}

// A digest: 16 bytes, or none.
bool ParseDigest(const QByteArray &field, QByteArray &out)
{
    if (field == "-") {
        out.clear();
        return true;
    }
    if (field.size() != 32)
        return false;
    for (char c : field)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    out = QByteArray::fromHex(field);
    return true;
}

bool ParseFlag(const QByteArray &field, bool &flag)
{
    if (field != "0" && field != "1")
        return false;
    flag = field == "1";
    return true;
}

bool ValidName(const QByteArray &name) { return !name.isEmpty() && !name.contains('/') && name != "." && name != ".."; }

bool ValidFolder(const QByteArray &folder) { return folder.startsWith('/'); }

using Sweep::Join;
using Sweep::ShareAway;

int64_t NowMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void PauseMs(int64_t ms)
{
    const timespec pause{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    ::nanosleep(&pause, nullptr);
}

// ---- This program's list.

struct TOwn {
    std::mutex Lock;
    bool Tried = false;
    bool On = false;
    bool Handed = false;
    QByteArray Folder; // of the lists
    QByteArray Name;   // this program's
    int LockFd = -1;
    TList List;
    uint64_t NextSave = 1;
    uint64_t NextNote = 1;
    // Why the list cannot be kept (empty: it is), told once.
    QString Trouble;
    bool TroubleTold = false;
    QString RemoverForTest;
    int RemoverLimitForTest = 0;
    int LastRemover = -1;
};

// Never destroyed: the end of the process reads it after statics are gone.
TOwn &Own()
{
    static auto *own = new TOwn;
    return *own;
}

// How long a start waits, after its first look, for the cards other
// programs held then: the limit a share that does not answer is given (the
// remover's).
int64_t LaterTryLimitMs()
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    return own.RemoverLimitForTest > 0 ? own.RemoverLimitForTest : kRemoverLimitMs;
}

QByteArray ListsFolder()
{
    const QString config = UserFolders::ConfigFolder();
    if (config.isEmpty())
        return {};
    return QFile::encodeName(config + QStringLiteral("/VornDesk/temporaries"));
}

bool WriteWhole(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A change of the lists' folder (a list named, renamed or removed) on the
// disk.
void SyncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool Empty(const TList &list)
{
    return list.Entries.empty() && list.Saves.empty() && list.Notes.empty() && list.Moves.empty();
}

// Puts `list` as the list of `owner` (or takes it away when empty): a new
// file, flushed, renamed over the old one, so that a reader finds one or
// the other; the folder is flushed before the call returns.
bool StoreList(const QByteArray &folder, const QByteArray &owner, const TList &list)
{
    const QByteArray path = Join(folder, owner + kListTail);
    if (Empty(list)) {
        const bool gone = ::unlink(path.constData()) == 0 || errno == ENOENT;
        SyncFolder(folder);
        return gone;
    }
    const QByteArray temp = path + ".~new";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = WriteWhole(fd, Format(list)) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.constData(), path.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    SyncFolder(folder);
    return true;
}

// A file of the lists' folder that the sweep may read or lock: the user's
// own plain file, opened without following a link or waiting on a pipe.
// -1 with errno (EPERM: another's, or not a plain file).
int OpenOwn(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

bool ReadList(const QByteArray &path, QByteArray &bytes, int &err)
{
    const int fd = OpenOwn(path, O_RDONLY);
    if (fd < 0) {
        err = errno;
        return false;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        // A list of the program's is a few lines: anything this big is not one.
        if (bytes.size() > 16 * 1024 * 1024) {
            ::close(fd);
            err = EFBIG;
            return false;
        }
    }
    ::close(fd);
    return true;
}

// Makes `folder` and the folders above it; 0 or errno.
int MakeFolders(const QByteArray &folder)
{
    struct stat st {};
    if (::stat(folder.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash > 0)
        if (const int err = MakeFolders(folder.left(slash)); err != 0)
            return err;
    return ::mkdir(folder.constData(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

QString TroubleText(const QByteArray &folder, int err)
{
    return QStringLiteral("Список временных файлов программы вести негде:\n%1\n%2\n\nВременные файлы, которые "
                          "останутся после сбоя программы, не будут найдены и удалены при следующем запуске.")
        .arg(QDir::toNativeSeparators(QFile::decodeName(folder)), SystemErrorText::ForErrno(err));
}

// Takes this program's place among the lists: its lock file appears only
// once held (made under another name, locked, then named), so a sweep
// never takes a starting program for one that has ended.
void Start(TOwn &own)
{
    if (own.Tried)
        return;
    own.Tried = true;
    own.Folder = ListsFolder();
    if (own.Folder.isEmpty()) {
        own.Trouble = TroubleText("~/.config/VornDesk/temporaries", ENOENT);
        return;
    }
    // The program's settings folder is the user's alone; made here first,
    // it gets the mode the settings would have given it.
    const QString settings = QFileInfo(QFile::decodeName(own.Folder)).path();
    const bool settingsNew = !QFileInfo(settings).isDir();
    if (const int err = MakeFolders(own.Folder); err != 0) {
        own.Trouble = TroubleText(own.Folder, err);
        return;
    }
    if (settingsNew)
        ::chmod(QFile::encodeName(settings).constData(), 0700);
    // Only a folder of the user's own holds lists the sweep obeys.
    struct stat st {};
    if (::lstat(own.Folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        own.Trouble = TroubleText(own.Folder, EPERM);
        return;
    }
    ::chmod(own.Folder.constData(), 0700);
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    int err = 0;
    for (int attempt = 0; attempt < 20 && !own.On; ++attempt) {
        QByteArray name = QByteArray::number(::getpid()) + '-';
        for (int i = 0; i < 8; ++i)
            name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
        const QByteArray lock = Join(own.Folder, name + kLockTail);
        const QByteArray making = lock + ".~new";
        const int fd = ::open(making.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            err = errno;
            if (err != EEXIST)
                break;
            continue;
        }
        // The process id makes the name one no running program has (the
        // settings folder may take no hard links: a plain rename).
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(making.constData(), lock.constData()) != 0) {
            err = errno;
            ::unlink(making.constData());
            ::close(fd);
            continue;
        }
        SyncFolder(own.Folder);
        own.Name = name;
        own.LockFd = fd;
        own.On = true;
    }
    if (own.On)
        ProcessEnd::AtEnd(HandOverAtEnd);
    else
        own.Trouble = TroubleText(own.Folder, err ? err : EEXIST);
}

void Store(TOwn &own)
{
    Start(own);
    if (own.On)
        StoreList(own.Folder, own.Name, own.List);
}

// ---- Sweeping a list whose program has ended.

bool OfSave(const TEntry &e, const TSave &s)
{
    for (const TMember &m : s.Members)
        if (e.Folder == m.Folder && (e.Name == m.Temp || e.Name == m.Target || e.Name == m.Backup))
            return true;
    return false;
}

enum class TSweepMode { AtStart, Remover };

// What a start tells the user that an ended program's list is to name no
// more: noted on this program's own list before that list is rewritten,
// until the user has read it (see SweepLeft).
class TCarry
{
public:
    explicit TCarry(std::vector<uint64_t> *ids) : Ids(ids) {}

    void Note(char kind, const QByteArray &card, const QByteArray &file, const QByteArray &from = {})
    {
        if (!Ids)
            return;
        const TNote note{0, kind, card, file, from};
        if (std::find(Done.begin(), Done.end(), note) != Done.end())
            return;
        Done.push_back(note);
        Ids->push_back(AddNote(note));
    }

    void Told(const Sweep::TTold &told)
    {
        for (const QByteArray &path : told.Foreign)
            Note(Unrecognised, {}, path);
        for (const auto &[name, where] : told.Stuck)
            Note(NotBack, name, where);
    }

private:
    std::vector<uint64_t> *Ids;
    std::vector<TNote> Done;
};

// A card another program held while a sweep came to it: the card (a file
// of it), and whether that program was sweeping it (else saving it).
struct TBusy {
    QString Card;
    bool Sweep = false;
};

// The locks of the cards the list's saves are of, one a card (a legacy
// set's files share theirs), taken in the order of their names. A card
// another program, of any settings folder, holds (its save, or its start's
// sweep) is waited for only until `until` (NowMs; 0: one look): then it is
// left, with its saves, for a later try and named in `busy`, and an open of
// it waits no more for this sweep, which goes on with the rest. A save on a
// share that hangs holds its card for good.
std::vector<CardLock::TLock> LockCards(const TList &list, int64_t until, std::vector<TBusy> &busy)
{
    std::map<QString, QString> cards; // lock file, a file of the card
    for (const TSave &s : list.Saves)
        for (const TMember &m : s.Members) {
            const QString file = QFile::decodeName(Join(m.Folder, m.Target));
            cards.emplace(CardLock::LockPath(file), file);
        }
    std::vector<CardLock::TLock> locks;
    for (const auto &[lock, card] : cards) {
        SweepWait::Working(card);
        CardLock::TLock held;
        bool first = true, sweep = false;
        const CardLock::TTaken taken = held.Take(
            card, true,
            [&first, until] {
                if (first) {
                    first = false;
                    return true;
                }
                return NowMs() < until;
            },
            [&sweep](bool bySweep) { sweep = bySweep; });
        SweepWait::LeftForLater(card, taken == CardLock::TTaken::Stopped);
        if (taken == CardLock::TTaken::Held)
            locks.push_back(std::move(held));
        else if (taken == CardLock::TTaken::Stopped)
            busy.push_back({card, sweep});
    }
    return locks;
}

// Whether a save is of a card left busy.
bool OfBusy(const TSave &s, const std::vector<TBusy> &busy)
{
    for (const TMember &m : s.Members) {
        const QString lock = CardLock::LockPath(QFile::decodeName(Join(m.Folder, m.Target)));
        for (const TBusy &b : busy)
            if (CardLock::LockPath(b.Card) == lock)
                return true;
    }
    return false;
}

// The box's words for a card left busy until the start gave up on it.
QString BusyText(const TBusy &b)
{
    const QString card = QDir::toNativeSeparators(b.Card);
    return QStringLiteral("Работу с файлами, прерванную при прошлом запуске программы, закончить сейчас нельзя: %1. "
                          "Программа попробует при следующем запуске.")
        .arg(b.Sweep ? QStringLiteral("прерванное сохранение карты %1 завершает другая программа").arg(card)
                     : QStringLiteral("карту %1 сохраняет другая программа").arg(card));
}

// Sweeps the list of `owner`, whose lock the caller holds. True when the
// list is gone (nothing left to try again).
//
// `handed` (the remover's): the list as the program handed it over, read
// when the settings folder has gone with the program. Only its files are
// swept then: a save may have gone on after the hand-over, and only the
// list as the program left it tells how far.
//
// `again` (when given) is told whether what is left may be settled by a
// later try soon (a share that does not answer, a folder not there now, a
// card another program holds).
//
// `lockUntil`: how long a card another program holds is waited for
// (LockCards); those left are named in `busy` (when given; else told).
bool SweepOwner(const QByteArray &folder, const QByteArray &owner, TSweepMode mode, QStringList &texts,
                const QByteArray *handed = nullptr, std::vector<uint64_t> *carried = nullptr, bool *again = nullptr,
                int64_t lockUntil = 0, std::vector<TBusy> *busy = nullptr)
{
    if (again)
        *again = false;
    const QByteArray path = Join(folder, owner + kListTail);
    QByteArray bytes;
    int err = 0;
    bool asHanded = false;
    if (!ReadList(path, bytes, err)) {
        struct stat st {};
        if (err != ENOENT || !handed || ::stat(folder.constData(), &st) == 0)
            return err == ENOENT;
        bytes = *handed;
        asHanded = true;
    }
    TList list;
    // Not a list of ours, whole: nothing is removed on a guess.
    if (!Parse(bytes, list))
        return asHanded;
    if (asHanded) {
        list.Saves.clear();
        list.Notes.clear();
    }
    // No other program saves these cards while this sweep puts them right,
    // nor does one come to them while a program is still saving.
    std::vector<TBusy> busyCards;
    std::vector<CardLock::TLock> cardLocks = LockCards(list, lockUntil, busyCards);
    const auto tellBusy = [&] {
        if (busyCards.empty())
            return;
        if (again)
            *again = true;
        if (busy)
            busy->insert(busy->end(), busyCards.begin(), busyCards.end());
        else
            for (const TBusy &b : busyCards)
                texts << BusyText(b);
    };
    // A sweep cut off is taken back before anything else, and may touch
    // the files of any card of the list: with one of them busy, the whole
    // list waits for the later try.
    if (!busyCards.empty() && !list.Moves.empty()) {
        for (CardLock::TLock &held : cardLocks)
            held.Release();
        for (const TSave &s : list.Saves)
            for (const TMember &m : s.Members)
                SweepWait::LeftForLater(QFile::decodeName(Join(m.Folder, m.Target)), true);
        tellBusy();
        if (!list.Saves.empty())
            SweepWait::Working({});
        return false;
    }
    TList left;
    Sweep::TTold told;
    // Each step of the sweep goes on the list before it is taken: the list
    // as read, with the steps. A sweep cut off is taken back first.
    TList working = list;
    std::function<bool()> store;
    if (!asHanded)
        store = [&] { return StoreList(folder, owner, working); };
    // The remover tells nobody: what it leaves stays on the list.
    TCarry carry(mode == TSweepMode::AtStart && !asHanded ? carried : nullptr);
    Sweep::TJournal journal(working.Moves, store, [&carry](const Sweep::TTold &t) { carry.Told(t); });
    if (const int err = Sweep::RollBack(journal, told); err != 0) {
        if (again)
            *again = ShareAway(err);
        if (!ShareAway(err))
            texts << QStringLiteral("Работу с файлами, прерванную при прошлом запуске программы, закончить сейчас "
                                    "нельзя: %1. Программа попробует при следующем запуске.")
                         .arg(SystemErrorText::ForErrno(err));
        if (const QString text = Sweep::ToldText(told); !text.isEmpty())
            texts << text;
        return false;
    }
    std::vector<Sweep::TTold> saveTold;
    // What a save put right is told by, should this start end before its box.
    std::vector<std::pair<QByteArray, QString>> saveSaid;
    for (const TSave &s : list.Saves) {
        // A save cut off at a quit is put right by the next start, which can
        // tell the user of it.
        if (mode == TSweepMode::Remover && s.Placing) {
            left.Saves.push_back(s);
            continue;
        }
        // Its card another program holds: left for a later try.
        if (OfBusy(s, busyCards)) {
            left.Saves.push_back(s);
            continue;
        }
        // Marked on the list before the first step that puts it right.
        const auto begun = [&working, &store, id = s.Id] {
            for (TSave &w : working.Saves)
                if (w.Id == id && !w.Swept) {
                    w.Swept = true;
                    if (store)
                        store();
                }
        };
        if (!s.Members.empty())
            SweepWait::Working(QFile::decodeName(Join(s.Members.front().Folder, s.Members.front().Target)));
        const Sweep::TSaveOutcome outcome = Sweep::Recover(s, list, journal, begun);
        // A save left is looked at again by the next start, which names
        // what it names.
        if (outcome.Left) {
            left.Saves.push_back(s);
        } else {
            saveTold.push_back(outcome.Told);
            if (!outcome.Said.isEmpty() && !s.Members.empty())
                saveSaid.emplace_back(Join(s.Members.front().Folder, s.Members.front().Target), outcome.Said);
        }
        if (!outcome.Text.isEmpty())
            texts << outcome.Text;
    }
    for (const TEntry &e : list.Entries) {
        bool kept = false, ofSave = false;
        for (const TSave &s : left.Saves)
            kept = kept || OfSave(e, s);
        // A save's temporaries and kept files are its recovery's to name
        // or remove (which knows them whole, not by their inodes alone).
        for (const TSave &s : list.Saves)
            for (const TMember &m : s.Members)
                ofSave = ofSave || (e.Folder == m.Folder && (e.Name == m.Temp || e.Name == m.Backup));
        const qsizetype foreign = told.Foreign.size();
        const int err = kept || ofSave ? 0 : Sweep::RemoveEntry(e, journal, told);
        // What cannot be removed now (a share that does not answer, a
        // read-only folder, a folder not there as it was) is tried again
        // later. The remover tells nobody: a file it does not recognise at
        // a listed name stays listed, for the next start to name.
        const bool unnamed = mode == TSweepMode::Remover && told.Foreign.size() > foreign;
        if (kept || err != 0 || unnamed)
            left.Entries.push_back(e);
        if (again && !kept && err != 0)
            *again = true;
    }
    // A note is the next start's to tell: the user is there to read it.
    for (const TNote &n : list.Notes) {
        if (mode == TSweepMode::Remover) {
            left.Notes.push_back(n);
            continue;
        }
        if (Sweep::Left(n, told))
            continue;
        // A card saved beside that a save left for a later start may still
        // finish: what was to follow it is told once it is there.
        bool pending = false;
        for (const TSave &s : left.Saves)
            for (const TMember &m : s.Members)
                pending = pending || ((n.Kind == NotCarried || n.Kind == NotesNotCarried) && Join(m.Folder, m.Target) == n.Card);
        if (pending) {
            left.Notes.push_back(n);
            continue;
        }
        if (const QString text = Sweep::NoteText(n); !text.isEmpty()) {
            texts << text;
            carry.Note(n.Kind, n.Card, n.File, n.From);
        }
    }
    if (const QString text = Sweep::ToldText(told); !text.isEmpty())
        texts << text;
    // Steps that could not be taken back stay for the next start.
    left.Moves = working.Moves;
    // Before the list goes (or loses what it named), what this start tells
    // of is on its own list.
    carry.Told(told);
    for (const Sweep::TTold &t : saveTold)
        carry.Told(t);
    for (const auto &[card, said] : saveSaid)
        carry.Note(CutOff, card, said.toUtf8());
    // The lock files go before the list that names their saves: one left
    // by a kill from here on is the next sweep's to remove. One that cannot
    // go now (its folder read-only for the moment) stays on the list as an
    // empty file of the program's, removed by the placeholder rule (never
    // while a program holds it open: that one removes it itself).
    for (CardLock::TLock &held : cardLocks) {
        QByteArray file;
        uint64_t inode = 0;
        if (held.Release(&file, &inode) != 0) {
            const qsizetype slash = file.lastIndexOf('/');
            left.Entries.push_back({Placeholder, file.left(slash), file.mid(slash + 1), inode != 0, inode});
        }
    }
    cardLocks.clear();
    tellBusy();
    if (!list.Saves.empty())
        SweepWait::Working({});
    // An empty list goes with its lock (Release).
    if (!asHanded && !Empty(left))
        StoreList(folder, owner, left);
    return Empty(left);
}

// The owner's lock, held: the owner has ended. -1 while it runs (or another
// sweep holds it), and where no lock of the user's own stands (nothing is
// made beside a list that is not the program's).
int TakeEnded(const QByteArray &folder, const QByteArray &owner)
{
    const int fd = OpenOwn(Join(folder, owner + kLockTail), O_RDWR);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Release(const QByteArray &folder, const QByteArray &owner, int lockFd, bool gone)
{
    // The list first: a lock file without a list is an ended program's whose
    // sweep is done.
    if (gone) {
        ::unlink(Join(folder, owner + kListTail + ".~new").constData());
        ::unlink(Join(folder, owner + kListTail).constData());
        ::unlink(Join(folder, owner + kLockTail).constData());
        SyncFolder(folder);
    }
    ::close(lockFd);
}

QByteArray RemoverPath()
{
    {
        TOwn &own = Own();
        const std::lock_guard<std::mutex> g(own.Lock);
        if (!own.RemoverForTest.isEmpty())
            return QFile::encodeName(own.RemoverForTest);
    }
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    QByteArray path(self, n);
    return path.left(path.lastIndexOf('/') + 1) + "vorndesk-remover";
}

} // namespace

QByteArray Format(const TList &list)
{
    QByteArray out = QByteArray(kHead) + '\n';
    for (const TEntry &e : list.Entries)
        out += "E " + QByteArray(1, e.Kind) + ' ' + Inode(e.Known, e.Inode) + ' ' + Hex(e.Folder) + ' ' + Hex(e.Name)
            + ' ' + Inode(e.Device != 0, e.Device) + ' ' + Hex(e.Mount) + ' ' + Inode(e.Sealed, e.Size) + ' '
            + Hex(e.Digest) + (e.From.isEmpty() ? QByteArray() : ' ' + Hex(e.From)) + '\n';
    for (const TSave &s : list.Saves) {
        out += "S " + QByteArray::number(quint64(s.Id)) + ' ' + (s.Placing ? "p" : "w") + (s.Swept ? " s" : "")
            + (s.What != Edit ? ' ' + QByteArray(1, s.What) : QByteArray()) + '\n';
        for (const TMember &m : s.Members)
            out += "M " + QByteArray::number(quint64(s.Id)) + ' ' + Hex(m.Folder) + ' ' + Hex(m.Target) + ' '
                + (m.New ? "1" : "0") + ' ' + Inode(m.OldKnown, m.OldInode) + ' ' + Hex(m.Temp) + ' '
                + Inode(m.TempKnown, m.TempInode) + ' ' + Hex(m.Backup) + ' ' + Inode(m.BackupKnown, m.BackupInode)
                + ' ' + Inode(m.TempSealed, m.TempSize) + ' ' + Inode(m.TempSealed, m.TempTime) + ' '
                + Inode(m.BackupSealed, m.BackupSize) + ' ' + Inode(m.BackupSealed, m.BackupTime) + ' '
                + Hex(m.TempDigest) + ' ' + Hex(m.BackupDigest) + ' ' + Inode(m.OldSealed, m.OldSize) + ' '
                + Inode(m.OldSealed, m.OldTime) + ' ' + Inode(!m.TempDigest.isEmpty(), m.TempWhole)
                + (m.TempChunks.isEmpty() ? QByteArray() : ' ' + Hex(m.TempChunks)) + '\n';
    }
    for (const TMove &mv : list.Moves)
        out += "J " + QByteArray(1, mv.Kind) + ' ' + Hex(mv.Folder) + ' ' + Hex(mv.From) + ' ' + Hex(mv.To) + '\n';
    for (const TNote &n : list.Notes)
        out += "N " + QByteArray::number(quint64(n.Id)) + ' ' + QByteArray(1, n.Kind) + ' ' + Hex(n.Card) + ' '
            + Hex(n.File) + ' ' + Hex(n.From) + '\n';
    return out;
}

bool Parse(const QByteArray &bytes, TList &list)
{
    if (!bytes.endsWith('\n'))
        return false;
    const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
    if (lines.isEmpty() || lines.front() != kHead)
        return false;
    TList parsed;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(' ');
        if (f.isEmpty())
            return false;
        if (f[0] == "E" && (f.size() == 5 || f.size() == 9 || f.size() == 10)) {
            TEntry e;
            if (f[1].size() != 1 || (f[1][0] != Temporary && f[1][0] != Placeholder && f[1][0] != Folder))
                return false;
            e.Kind = f[1][0];
            if (!ParseInode(f[2], e.Known, e.Inode) || !ParseHex(f[3], e.Folder, false)
                || !ParseHex(f[4], e.Name, false) || !ValidFolder(e.Folder) || !ValidName(e.Name))
                return false;
            // A list of an older make has no folder's mount nor bytes.
            if (f.size() >= 9) {
                bool deviceKnown = false;
                if (!ParseInode(f[5], deviceKnown, e.Device) || !ParseHex(f[6], e.Mount, true)
                    || !ParseInode(f[7], e.Sealed, e.Size) || !ParseDigest(f[8], e.Digest))
                    return false;
            }
            if (f.size() == 10 && (!ParseHex(f[9], e.From, false) || !ValidFolder(e.From)))
                return false;
            parsed.Entries.push_back(e);
        } else if (f[0] == "S" && f.size() >= 3 && f.size() <= 5) {
            bool known = false;
            uint64_t id = 0;
            if (!ParseInode(f[1], known, id) || !known || (f[2] != "p" && f[2] != "w"))
                return false;
            for (const TSave &s : parsed.Saves)
                if (s.Id == id)
                    return false;
            // Then its mark of a start begun on it, and what it did (an
            // edit's save when not told), in that order.
            TSave save{id, f[2] == "p", {}, false};
            qsizetype at = 3;
            if (at < f.size() && f[at] == "s") {
                save.Swept = true;
                ++at;
            }
            if (at < f.size() && (f[at] == "r" || f[at] == "c")) {
                save.What = f[at][0];
                ++at;
            }
            if (at != f.size())
                return false;
            parsed.Saves.push_back(save);
        } else if (f[0] == "M" && (f.size() == 10 || f.size() == 14 || f.size() == 18 || f.size() == 19 || f.size() == 20)) {
            bool known = false;
            uint64_t id = 0;
            TMember m;
            if (!ParseInode(f[1], known, id) || !known || parsed.Saves.empty() || parsed.Saves.back().Id != id
                || !ParseHex(f[2], m.Folder, false) || !ParseHex(f[3], m.Target, false) || !ParseFlag(f[4], m.New)
                || !ParseInode(f[5], m.OldKnown, m.OldInode) || !ParseHex(f[6], m.Temp, true)
                || !ParseInode(f[7], m.TempKnown, m.TempInode) || !ParseHex(f[8], m.Backup, true)
                || !ParseInode(f[9], m.BackupKnown, m.BackupInode) || !ValidFolder(m.Folder)
                || !ValidName(m.Target) || (!m.Temp.isEmpty() && !ValidName(m.Temp))
                || (!m.Backup.isEmpty() && !ValidName(m.Backup)))
                return false;
            // A list of an older make has no seals, or no digests, or lists
            // a temporary's digest only with its seal.
            if (f.size() >= 18) {
                bool oldSizeKnown = false;
                if (!ParseDigest(f[14], m.TempDigest) || !ParseDigest(f[15], m.BackupDigest)
                    || !ParseInode(f[16], oldSizeKnown, m.OldSize) || !ParseInode(f[17], m.OldSealed, m.OldTime)
                    || oldSizeKnown != m.OldSealed)
                    return false;
            }
            if (f.size() >= 14) {
                bool sizeKnown = false, backupSizeKnown = false;
                if (!ParseInode(f[10], sizeKnown, m.TempSize) || !ParseInode(f[11], m.TempSealed, m.TempTime)
                    || !ParseInode(f[12], backupSizeKnown, m.BackupSize)
                    || !ParseInode(f[13], m.BackupSealed, m.BackupTime) || sizeKnown != m.TempSealed
                    || backupSizeKnown != m.BackupSealed)
                    return false;
            }
            if (f.size() == 20
                && !ParseChunks(f[19], m.TempChunks))
                return false;
            if (f.size() >= 19) {
                // A digest is listed with the size it is of, and only then.
                bool wholeKnown = false;
                if (!ParseInode(f[18], wholeKnown, m.TempWhole) || wholeKnown == m.TempDigest.isEmpty())
                    return false;
            } else if (f.size() == 18 && !m.TempDigest.isEmpty()) {
                // The older make listed a digest only with the seal.
                if (!m.TempSealed)
                    return false;
                m.TempWhole = m.TempSize;
            }
            parsed.Saves.back().Members.push_back(m);
        } else if (f[0] == "J" && f.size() == 5) {
            TMove mv;
            if ((f[1] != "m" && f[1] != "r" && f[1] != "e") || !ParseHex(f[2], mv.Folder, false) || !ParseHex(f[3], mv.From, false)
                || !ParseHex(f[4], mv.To, false) || !ValidFolder(mv.Folder) || !ValidName(mv.From)
                || !ValidName(mv.To))
                return false;
            mv.Kind = f[1][0];
            parsed.Moves.push_back(mv);
        } else if (f[0] == "N" && f.size() == 6) {
            bool known = false;
            TNote n;
            if (!ParseInode(f[1], known, n.Id) || !known || f[2].size() != 1)
                return false;
            n.Kind = f[2][0];
            // A file left unrecognised is named by itself alone; one that
            // could not go back, with its name; neither comes from anywhere.
            // A save cut off is told by its text, from nowhere.
            const bool unrecognised = n.Kind == Unrecognised, left = unrecognised || n.Kind == NotBack;
            const bool told = n.Kind == CutOff;
            if ((n.Kind != NotCarried && n.Kind != NotesNotCarried && n.Kind != KeptAside && !left && !told)
                || !ParseHex(f[3], n.Card, unrecognised) || !ParseHex(f[4], n.File, false)
                || !ParseHex(f[5], n.From, true) || (unrecognised ? !n.Card.isEmpty() : !ValidFolder(n.Card))
                || (!told && !ValidFolder(n.File)) || (!n.From.isEmpty() && (left || told || !ValidFolder(n.From))))
                return false;
            for (const TNote &other : parsed.Notes)
                if (other.Id == n.Id)
                    return false;
            parsed.Notes.push_back(n);
        } else {
            return false;
        }
    }
    list = std::move(parsed);
    return true;
}

void SetEntries(const std::vector<TEntry> &entries)
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    if (own.List.Entries == entries && own.Tried)
        return;
    own.List.Entries = entries;
    Store(own);
}

namespace {

thread_local char tSaveWhat = Edit;

} // namespace

TSaveScope::TSaveScope(TSaveWhat what) : Before(tSaveWhat) { tSaveWhat = what; }

TSaveScope::~TSaveScope() { tSaveWhat = Before; }

uint64_t BeginSave(const std::vector<TMember> &members)
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    const uint64_t id = own.NextSave++;
    own.List.Saves.push_back({id, false, members, false, tSaveWhat});
    Store(own);
    return id;
}

void ChangeSave(uint64_t id, const std::function<void(TSave &)> &change)
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    for (TSave &s : own.List.Saves)
        if (s.Id == id)
            change(s);
    Store(own);
}

void EndSave(uint64_t id)
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    std::erase_if(own.List.Saves, [id](const TSave &s) { return s.Id == id; });
    Store(own);
}

QString ListFolder()
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    Start(own);
    return QFile::decodeName(own.Folder);
}

QString ListFolderPath() { return QFile::decodeName(ListsFolder()); }

QString OwnName()
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    Start(own);
    return QString::fromLatin1(own.Name);
}

uint64_t AddNote(const TNote &note)
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    TNote n = note;
    n.Id = own.NextNote++;
    own.List.Notes.push_back(n);
    Store(own);
    return n.Id;
}

void DropNote(uint64_t id)
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    if (std::erase_if(own.List.Notes, [id](const TNote &n) { return n.Id == id; }) != 0)
        Store(own);
}

TSwept SweepLeft()
{
    QByteArray folder, self;
    TSwept swept;
    QStringList &texts = swept.Texts;
    {
        TOwn &own = Own();
        const std::lock_guard<std::mutex> g(own.Lock);
        Start(own);
        folder = own.Folder.isEmpty() ? ListsFolder() : own.Folder;
        self = own.Name;
        if (!own.Trouble.isEmpty() && !own.TroubleTold) {
            own.TroubleTold = true;
            texts << own.Trouble;
        }
    }
    if (folder.isEmpty())
        return swept;
    // Only a folder of the user's own, and in it only the locks of the
    // user's own plain files, lead to a list.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return swept;
    struct stat st {};
    DIR *d = ::fstat(dir, &st) == 0 && st.st_uid == ::getuid() ? ::fdopendir(dir) : nullptr;
    if (!d) {
        ::close(dir);
        return swept;
    }
    std::vector<QByteArray> owners;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray file = e->d_name;
        if (file.size() > 5 && file.endsWith(kLockTail) && file.left(file.size() - 5) != self)
            owners.push_back(file.left(file.size() - 5));
    }
    ::closedir(d);
    std::sort(owners.begin(), owners.end());
    // A card another program holds (its save; a save that hangs on a share
    // holds it for good) is left at the first look, and the rest swept.
    // Then those cards are waited for, within the limit a share that does
    // not answer is given (the remover's), and what is still held then is
    // told and left for the next start.
    std::vector<QByteArray> later;
    for (const QByteArray &owner : owners) {
        const int lock = TakeEnded(folder, owner);
        if (lock < 0)
            continue;
        std::vector<TBusy> busy;
        bool again = false;
        const bool gone =
            SweepOwner(folder, owner, TSweepMode::AtStart, texts, nullptr, &swept.Notes, &again, 0, &busy);
        Release(folder, owner, lock, gone);
        if (!gone && !busy.empty())
            later.push_back(owner);
    }
    if (later.empty())
        return swept;
    // Every list has been come to: what is left on them this start is not at
    // work on while it waits (a share away, a save left for the next start),
    // and an open of those cards waits no more for it.
    for (const QByteArray &owner : owners) {
        QByteArray bytes;
        int err = 0;
        TList list;
        if (ReadList(Join(folder, owner + kListTail), bytes, err) && Parse(bytes, list))
            for (const TSave &s : list.Saves)
                for (const TMember &m : s.Members)
                    SweepWait::LeftForLater(QFile::decodeName(Join(m.Folder, m.Target)), true);
    }
    const int64_t until = NowMs() + LaterTryLimitMs();
    for (const QByteArray &owner : later) {
        const int lock = TakeEnded(folder, owner);
        if (lock < 0)
            continue;
        Release(folder, owner, lock,
                SweepOwner(folder, owner, TSweepMode::AtStart, texts, nullptr, &swept.Notes, nullptr, until));
    }
    return swept;
}

void HandOverAtEnd()
{
    TOwn &own = Own();
    QByteArray remover, folder, owner;
    {
        const std::lock_guard<std::mutex> g(own.Lock);
        if (!own.On || own.Handed)
            return;
        own.Handed = true;
        if (own.List.Entries.empty() && own.List.Saves.empty()) {
            // Nothing to hand over: the place among the lists goes too,
            // unless a note waits there for the next start.
            if (!own.List.Notes.empty())
                return;
            StoreList(own.Folder, own.Name, own.List);
            ::unlink(Join(own.Folder, own.Name + kLockTail).constData());
            SyncFolder(own.Folder);
            return;
        }
        folder = own.Folder;
        owner = own.Name;
    }
    remover = RemoverPath();
    if (remover.isEmpty() || ::access(remover.constData(), X_OK) != 0)
        return; // the next start sweeps it
    // The remover's own way to the lock (the program's is held until its
    // end) and the list as it stands now, for when the settings folder
    // goes with the program (a test program's does).
    const int lock = ::open(Join(folder, owner + kLockTail).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    const int snapshot = ::open(Join(folder, owner + kListTail).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0) {
        if (snapshot >= 0)
            ::close(snapshot);
        return;
    }
    // Everything the child uses is made before the fork: after a fork of a
    // process with threads it may only make plain system calls.
    const QByteArray argv0 = "vorndesk-remover";
    QByteArray limit;
    {
        const std::lock_guard<std::mutex> g(own.Lock);
        if (own.RemoverLimitForTest > 0)
            limit = QByteArray::number(own.RemoverLimitForTest);
    }
    char *const argv[] = {const_cast<char *>(argv0.constData()), const_cast<char *>(folder.constData()),
                          const_cast<char *>(owner.constData()),
                          limit.isEmpty() ? nullptr : const_cast<char *>(limit.constData()), nullptr};
    const pid_t pid = ::fork();
    if (pid != 0) {
        ::close(lock);
        if (snapshot >= 0)
            ::close(snapshot);
        const std::lock_guard<std::mutex> g(own.Lock);
        own.LastRemover = int(pid);
        return;
    }
    // Apart from the program's session and its streams (whoever waits for
    // the program's output must not wait for this), and from its folder.
    ::setsid();
    if (::chdir("/") != 0) {
        // Paths are whole: where it stands does not matter.
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    // None of the program's descriptors goes along: the program holds them
    // (a write a share holds among them) until its own end.
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        const long most = ::sysconf(_SC_OPEN_MAX);
        for (int fd = 3; fd < (most > 0 ? most : 65536); ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // Its own two, and only those, go through the exec.
    const int keptLock = ::fcntl(lock, F_DUPFD, 10);
    const int keptList = snapshot >= 0 ? ::fcntl(snapshot, F_DUPFD, 10) : ::open("/dev/null", O_RDONLY);
    if (keptLock < 0 || keptList < 0 || ::dup2(keptLock, kRemoverLockFd) < 0
        || ::dup2(keptList, kRemoverListFd) < 0)
        ::_exit(127);
    ::close(keptLock);
    ::close(keptList);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(remover.constData(), argv);
    ::_exit(127);
}

int RemoverMain(int argc, char **argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    const QByteArray folder = argv[1], owner = argv[2];
    if (!ValidFolder(folder) || !ValidName(owner))
        return 2;
    // The limit (a test's shorter one as a fourth argument).
    int64_t limit = kRemoverLimitMs;
    if (argc == 4) {
        bool ok = false;
        limit = QByteArray(argv[3]).toLongLong(&ok);
        if (!ok || limit <= 0 || limit > kRemoverLimitMs)
            return 2;
    }
    const int64_t deadline = NowMs() + limit;
    QByteArray handed;
    for (char buffer[65536];;) {
        const ssize_t n = ::read(kRemoverListFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || handed.size() > 16 * 1024 * 1024)
            break;
        handed.append(buffer, n);
    }
    ::close(kRemoverListFd);
    // The program has wholly ended once its lock is free: a write a share
    // held has ended by then, and nothing of it can make or rename a file.
    // A share gone for good may hold a thread of the program in the
    // kernel's wait, and its lock with it, for as long as the system runs:
    // then the list is left to a later start.
    // The wait on the lock is broken off now and then by a timer of the
    // remover's own, to look at the time.
    struct sigaction tick {};
    tick.sa_handler = [](int) {};
    sigemptyset(&tick.sa_mask);
    ::sigaction(SIGALRM, &tick, nullptr);
    const auto every = [](int64_t ms) {
        itimerval timer {};
        timer.it_value = {time_t(ms / 1000), suseconds_t(ms % 1000 * 1000)};
        timer.it_interval = timer.it_value;
        ::setitimer(ITIMER_REAL, &timer, nullptr);
    };
    every(std::min<int64_t>(250, limit));
    while (::flock(kRemoverLockFd, LOCK_EX) != 0) {
        if (errno != EINTR || NowMs() >= deadline) {
            every(0);
            return 1;
        }
    }
    every(0);
    // A share that went away is waited for, within the same limit.
    QStringList texts;
    bool gone = false;
    for (;;) {
        bool again = false;
        gone = SweepOwner(folder, owner, TSweepMode::Remover, texts, &handed, nullptr, &again, deadline);
        if (gone || NowMs() >= deadline)
            break;
        // Only a save, a note or a file it does not recognise left for the
        // next start: nothing to wait for.
        if (!again)
            break;
        PauseMs(std::min<int64_t>(2000, std::max<int64_t>(1, deadline - NowMs())));
    }
    Release(folder, owner, kRemoverLockFd, gone);
    return 0;
}

void SetRemoverForTest(const QString &path)
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    own.RemoverForTest = path;
}

void SetRemoverLimitForTest(int ms)
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    own.RemoverLimitForTest = ms;
}

int LastRemoverForTest()
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    return own.LastRemover;
}

} // namespace OwnFiles
