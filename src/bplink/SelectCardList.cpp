#include "SelectCardList.h"

#include "CardHeadScan.h"
#include "bpdata/PresCardDocument.h"
#include "bpdata/PresCardSummary.h"
#include "card/EcgCard.h"
#include "card/XmlCardFile.h"
#include "Common/CommonUnit.h"
#include "Common/DelphiTime.h"
#include "fullecg/RawFileReads.h"
#include "platform/CardLock.h"
#include "platform/Processors.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace SelectCardList {

namespace {

// One request: the XML declaration, the root element and, for a legacy
// card, its whole header (12,780 bytes) lie in it.
constexpr qint64 kHeadBytes = 16 * 1024;
// Large pieces: on a share each request is a round trip.
constexpr qint64 kPieceBytes = 1024 * 1024;
// What is read at a file's end as it was seen, to tell it is still the end.
constexpr qint64 kEndProbeBytes = 4096;

std::mutex ReadsLock;
std::shared_ptr<TRawFileReads> &ReadsSlot()
{
    static std::shared_ptr<TRawFileReads> reads;
    return reads;
}

std::shared_ptr<TRawFileReads> CurrentReads()
{
    const std::lock_guard<std::mutex> g(ReadsLock);
    if (ReadsSlot())
        return ReadsSlot();
    // Never freed: a read stuck on a dead share may outlive everything.
    return std::shared_ptr<TRawFileReads>(&TRawFileReads::Plain(), [](TRawFileReads *) {});
}

enum class TFileKind { NoCard, Legacy, EcgXml, PresXml, NeedsRoom };

bool Wanted(CardHeadScan::TKind kind, int showMode)
{
    return (kind == CardHeadScan::TKind::Ecg && showMode != smPresCards)
           || (kind == CardHeadScan::TKind::Pres && showMode != smEcgCards);
}

// What one file's examination holds of the listing's budget. A need the
// budget has no room for now is not waited for while holding: with every
// thread holding a part and waiting for more, none would go on. The file
// gives back all it holds and is examined again once its whole need fits.
class TFileHold {
public:
    explicit TFileHold(TListingBudget &budget) : Budget(budget) {}
    ~TFileHold() { Release(); }
    TFileHold(const TFileHold &) = delete;
    TFileHold &operator=(const TFileHold &) = delete;

    // Raises what the file holds to `total`; false, with the need kept in
    // Wanted, when the budget has no room for it now.
    bool Need(qint64 total)
    {
        if (total <= Held)
            return true;
        if (!Budget.TryTake(total - Held)) {
            Wanted = std::max(Wanted, total);
            return false;
        }
        Held = total;
        return true;
    }
    // What the file holds is now `total` (a buffer it moved from is gone);
    // what it waited for stays held, so that it is not waited for again.
    void Lower(qint64 total)
    {
        total = std::max(total, Waited);
        if (total < Held) {
            Budget.Give(Held - total);
            Held = total;
        }
    }
    // Holding nothing, waits until `total` fits; false when it never can or
    // the read was given up.
    bool Wait(qint64 total, const TStopAsked &stop)
    {
        Release();
        Wanted = 0;
        if (!Budget.Take(total, stop))
            return false;
        Held = Waited = total;
        return true;
    }
    void Release()
    {
        if (Held > 0)
            Budget.Give(Held);
        Held = Waited = 0;
    }
    qint64 Wanted = 0;

private:
    TListingBudget &Budget;
    qint64 Held = 0;
    qint64 Waited = 0;
};

// What the document parser builds for each node and attribute (its node and
// attribute records, 64 and 40 bytes on a 64-bit system), and what its pages
// add to them.
constexpr qint64 kNodeBytes = 64;
constexpr qint64 kAttributeBytes = 40;
constexpr qint64 kParserPagesBytes = 64 * 1024;
// What a card object keeps beside its streams once its header is read.
constexpr qint64 kCardObjectBytes = 64 * 1024;

// What checking an XML card's bytes builds beside them: the parser's nodes
// (every element, comment, instruction or text is begun or ended by a '<')
// and attributes (each has its '='); text the parser converts to UTF-8 on
// its own (Latin-1) or that is converted for it (code page 1251: its
// characters, then their UTF-8); an ECG card's streams, decoded from Base64
// (three bytes for four, beside a copy of a text with line breaks).
qint64 ParseFootprint(const QByteArray &bytes, bool ecg)
{
    const qint64 n = bytes.size();
    const qint64 marks = std::count(bytes.cbegin(), bytes.cend(), '<');
    const qint64 equals = std::count(bytes.cbegin(), bytes.cend(), '=');
    qint64 bytesNeeded = ((2 * marks + 2) * kNodeBytes + equals * kAttributeBytes) / 8 * 9 + kParserPagesBytes;
    const QByteArray head = bytes.left(qsizetype(kXmlHeadBytes)).toLower();
    if (!ecg && PresCardDeclaresCp1251(bytes))
        bytesNeeded += 2 * n + 3 * n;
    else if (head.contains("latin") || head.contains("8859"))
        bytesNeeded += 2 * n;
    if (ecg)
        bytesNeeded += n + n / 4 * 3 + kCardObjectBytes;
    return bytesNeeded;
}

// What a file is for a show mode, reading it only as far as that tells, and,
// for an XML card the mode lists, its whole bytes. `identity` is the file the
// bytes came from. NeedsRoom: the budget had no room for what the read needs
// (hold.Wanted) beside what the other files hold.
TFileKind ReadCardFile(const QString &path, int showMode, TRawFileReads &reads, const TStopAsked &stop,
                       TFileHold &hold, QByteArray &bytes, FileIdentity::TFileIdentity &identity)
{
    // Not blocking: a pipe put at the path opens at once and shows itself
    // as no regular file.
    TFileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return TFileKind::NoCard;
    identity = FileIdentity::TakeOpen(fd.Get(), false);
    ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const qint64 size = st.st_size;
    int error = 0;
    bool noRoom = false;
    // Room for the card as big as it looked, taken at once once a card's root
    // shows (0 before): the bytes are not moved piece by piece to ever bigger
    // buffers.
    qint64 planned = 0;
    // Counted before it is taken, and while the bytes move to a bigger
    // buffer, both.
    const auto room = [&](qint64 capacity) {
        if (capacity <= bytes.capacity())
            return true;
        capacity = std::max(capacity, planned);
        if (!hold.Need(bytes.capacity() + capacity)) {
            noRoom = true;
            return false;
        }
        bytes.reserve(qsizetype(capacity));
        hold.Lower(bytes.capacity());
        return true;
    };
    // Reads on up to `count` bytes; false on a failed read or no room.
    const auto readOn = [&](qint64 count, qint64 &got) {
        const qsizetype at = bytes.size();
        if (!room(at + count))
            return false;
        bytes.resize(at + qsizetype(count));
        got = reads.ReadFull(fd.Get(), at, reinterpret_cast<uint8_t *>(bytes.data()) + at, count, &error);
        bytes.resize(at + qsizetype(std::max<qint64>(got, 0)));
        return error == 0;
    };
    const auto failed = [&] { return noRoom ? TFileKind::NeedsRoom : TFileKind::NoCard; };
    qint64 got = 0;
    if (!readOn(std::min(size, kHeadBytes), got))
        return failed();
    if (showMode != smPresCards && TEcgCard::CheckLegacyHeader(bytes).isEmpty())
        return TFileKind::Legacy;
    if (!IsXmlHead(bytes.left(qsizetype(kXmlHeadBytes)), size))
        return TFileKind::NoCard;

    CardHeadScan::TState scan;
    bool complete = got < kHeadBytes;
    CardHeadScan::TKind kind = CardHeadScan::Scan(bytes, complete, scan);
    // A card shows its root element in its first bytes; nothing else is
    // read further, nor a file bigger than any card the mode lists.
    const qint64 most = showMode == smEcgCards ? XmlCard::kMaxCardFileBytes : kMaxPresCardFileBytes;
    if (!scan.RootSeen || size > most)
        return TFileKind::NoCard;
    planned = std::min(size, most) + kEndProbeBytes;
    while (kind == CardHeadScan::TKind::NeedMore && bytes.size() <= XmlCard::kMaxCardFileBytes) {
        if (stop && stop())
            return TFileKind::NoCard;
        if (!readOn(kPieceBytes, got))
            return failed();
        complete = got < kPieceBytes;
        kind = CardHeadScan::Scan(bytes, complete, scan);
    }
    if (!Wanted(kind, showMode))
        return TFileKind::NoCard;
    const qint64 bound = kind == CardHeadScan::TKind::Ecg ? XmlCard::kMaxCardFileBytes : kMaxPresCardFileBytes;
    if (size > bound)
        return TFileKind::NoCard;
    planned = size + kEndProbeBytes;
    // To the end, however the file has grown since it was looked at. At the
    // size it had, a small read tells whether the end is still there: a
    // piece's room for it would move the whole card to a bigger buffer.
    while (!complete) {
        if (bytes.size() > bound || (stop && stop()))
            return TFileKind::NoCard;
        const qint64 want = size > bytes.size()    ? std::min(size - bytes.size(), kPieceBytes)
                            : size == bytes.size() ? kEndProbeBytes
                                                   : kPieceBytes;
        if (!readOn(want, got))
            return failed();
        complete = got < want;
    }
    if (bytes.size() > bound)
        return TFileKind::NoCard;
    return kind == CardHeadScan::TKind::Ecg ? TFileKind::EcgXml : TFileKind::PresXml;
}

void TakeEcgInfo(const TEcgCard &card, TEcgCardListInfo &info)
{
    const double start = card.GetExamStart();
    info.Name = card.GetInfoValue(QStringLiteral("Имя"));
    // Patterns named here: formatting must not depend on what ran before.
    info.Date = DelphiTime::ToDate(start).toString(QStringLiteral("dd-MM-yyyy"));
    info.Time = DelphiTime::ToTime(start).toString(QStringLiteral("HH:mm"));
    info.Mode = card.GetInfoValue(QStringLiteral("Режим_исследования"));
}

// The bytes of a legacy card set: its main file and each sibling it has.
qint64 LegacySetBytes(const QString &path)
{
    qint64 total = 0;
    for (int i = 0; i < TEcgCard::StreamCount; ++i) {
        const QFileInfo file(TEcgCard::LegacyStreamPath(path, i));
        if (file.isFile())
            total += file.size();
    }
    return total;
}

// One examination of a file within what `hold` may take; `noRoom` when the
// budget had no room for it beside the other files.
TCardListKind ExamineOnce(const QString &path, int showMode, const TStopAsked &stop, TFileHold &hold, bool &noRoom,
                          TEcgCardListInfo &ecg, TPresCardListInfo &pres, FileIdentity::TFileIdentity &identity)
{
    noRoom = false;
    const std::shared_ptr<TRawFileReads> reads = CurrentReads();
    QByteArray bytes;
    switch (ReadCardFile(path, showMode, *reads, stop, hold, bytes, identity)) {
    case TFileKind::NeedsRoom:
        noRoom = true;
        return TCardListKind::NoCard;
    case TFileKind::NoCard:
        return TCardListKind::NoCard;
    case TFileKind::Legacy: {
        // The set is read whole, beside the head already read; a set bigger
        // than a card can be is none.
        const qint64 set = LegacySetBytes(path);
        if (set > XmlCard::kMaxCardFileBytes)
            return TCardListKind::NoCard;
        if (!hold.Need(bytes.capacity() + set + kCardObjectBytes)) {
            noRoom = true;
            return TCardListKind::NoCard;
        }
        TEcgCard card;
        if (card.LoadLegacyCard(path, true) != 0)
            return TCardListKind::NoCard;
        // The file read whole may be another than the one looked at.
        if (!TEcgCard::CheckLegacyHeader(card.GetStream(TEcgCard::StreamMain)).isEmpty())
            return TCardListKind::NoCard;
        TakeEcgInfo(card, ecg);
        return TCardListKind::EcgCard;
    }
    case TFileKind::EcgXml: {
        if (!hold.Need(bytes.capacity() + ParseFootprint(bytes, true))) {
            noRoom = true;
            return TCardListKind::NoCard;
        }
        TEcgCard card;
        if (card.LoadXmlCardBytes(path, std::move(bytes), true) != 0)
            return TCardListKind::NoCard;
        TakeEcgInfo(card, ecg);
        return TCardListKind::EcgCard;
    }
    case TFileKind::PresXml: {
        if (!hold.Need(bytes.capacity() + ParseFootprint(bytes, false))) {
            noRoom = true;
            return TCardListKind::NoCard;
        }
        TPresCardSummary summary;
        if (!ParsePresCardSummary(std::move(bytes), &summary))
            return TCardListKind::NoCard;
        pres.Name = summary.PatientName;
        pres.Date = summary.ExamDate;
        pres.Time = summary.ExamTime;
        return TCardListKind::PresCard;
    }
    }
    return TCardListKind::NoCard;
}

// What the file is, with what the list shows of a card and the file read.
TCardListKind ExamineFile(const QString &path, int showMode, const TStopAsked &stop, TListingBudget &budget,
                          TEcgCardListInfo &ecg, TPresCardListInfo &pres, FileIdentity::TFileIdentity &identity)
{
    try {
        TFileHold hold(budget);
        qint64 need = kHeadBytes;
        for (;;) {
            if (!hold.Wait(need, stop))
                return TCardListKind::NoCard;
            bool noRoom = false;
            ecg = {};
            pres = {};
            identity = {};
            const TCardListKind kind = ExamineOnce(path, showMode, stop, hold, noRoom, ecg, pres, identity);
            if (!noRoom)
                return kind;
            need = hold.Wanted;
        }
    } catch (const std::exception &) {
    }
    return TCardListKind::NoCard;
}

} // namespace

bool TListingBudget::Take(qint64 bytes, const TStopAsked &stop)
{
    if (bytes > Most)
        return false;
    std::unique_lock<std::mutex> g(Lock);
    while (HeldBytes + bytes > Most) {
        if (stop && stop())
            return false;
        // A holder stuck on a share never gives back: look at the stop now
        // and then.
        Freed.wait_for(g, std::chrono::milliseconds(200));
    }
    HeldBytes += bytes;
    return true;
}

bool TListingBudget::TryTake(qint64 bytes)
{
    const std::lock_guard<std::mutex> g(Lock);
    if (HeldBytes + bytes > Most)
        return false;
    HeldBytes += bytes;
    return true;
}

void TListingBudget::Give(qint64 bytes)
{
    const std::lock_guard<std::mutex> g(Lock);
    HeldBytes -= bytes;
    Freed.notify_all();
}

qint64 TListingBudget::Held() const
{
    const std::lock_guard<std::mutex> g(Lock);
    return HeldBytes;
}

bool ReadEcgCardInfo(const QString &path, TEcgCardListInfo &info)
{
    TListingBudget budget;
    TPresCardListInfo pres;
    FileIdentity::TFileIdentity identity;
    return ExamineFile(path, smEcgCards, {}, budget, info, pres, identity) == TCardListKind::EcgCard;
}

bool ReadPresCardInfo(const QString &path, TPresCardListInfo &info)
{
    TListingBudget budget;
    TEcgCardListInfo ecg;
    FileIdentity::TFileIdentity identity;
    return ExamineFile(path, smPresCards, {}, budget, ecg, info, identity) == TCardListKind::PresCard;
}

FileIdentity::TFileIdentity ListedIdentity(const QString &path)
{
    // Opened as the listing opens it: through a link, never waiting on a pipe.
    TFileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    return FileIdentity::TakeOpen(fd.Get(), false);
}

bool SameDetails(const TCardListRow &a, const TCardListRow &b)
{
    return a.Kind == b.Kind && a.Caption == b.Caption && a.SubItems == b.SubItems && a.Ecg.Name == b.Ecg.Name
           && a.Ecg.Date == b.Ecg.Date && a.Ecg.Time == b.Ecg.Time && a.Ecg.Mode == b.Ecg.Mode
           && a.Pres.Name == b.Pres.Name && a.Pres.Date == b.Pres.Date && a.Pres.Time == b.Pres.Time;
}

QStringList FolderFiles(const QString &folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    QStringList paths;
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        // A card's lock file (while a program saves the card) is nobody's card.
        if (file.isFile() && !CardLock::IsLockName(file.fileName()))
            paths << EnsureTrailingBackslash(folder) + file.fileName();
    return paths;
}

bool MakeRow(const QString &path, int showMode, TCardListRow &row, const TStopAsked &stop, TListingBudget *budget)
{
    row = TCardListRow();
    TEcgCardListInfo &ecg = row.Ecg;
    TPresCardListInfo &pres = row.Pres;
    TListingBudget own;
    row.Kind = ExamineFile(path, showMode, stop, budget ? *budget : own, ecg, pres, row.Listed);
    if (stop && stop())
        return false;
    switch (showMode) {
    case smEcgCards:
        if (row.Kind != TCardListKind::EcgCard)
            return false;
        row.Caption = ecg.Name;
        row.SubItems = {ecg.Date, ecg.Time, ecg.Mode, path};
        return true;
    case smPresCards:
        if (row.Kind != TCardListKind::PresCard)
            return false;
        row.Caption = pres.Name;
        row.SubItems = {pres.Date, pres.Time, path};
        return true;
    default:
        row.Caption = path;
        if (row.Kind == TCardListKind::EcgCard)
            row.SubItems = {ecg.Name, ecg.Date, ecg.Time};
        else if (row.Kind == TCardListKind::PresCard)
            row.SubItems = {pres.Name, pres.Date, pres.Time};
        return true;
    }
}

QList<TCardListRow> ListFolder(const QString &folder, int showMode)
{
    QList<TCardListRow> rows;
    for (const QString &path : FolderFiles(folder)) {
        TCardListRow row;
        if (MakeRow(path, showMode, row))
            rows << row;
    }
    return rows;
}

std::shared_ptr<TRawFileReads> SetFileReads(std::shared_ptr<TRawFileReads> reads)
{
    const std::lock_guard<std::mutex> g(ReadsLock);
    std::shared_ptr<TRawFileReads> previous = std::move(ReadsSlot());
    ReadsSlot() = std::move(reads);
    return previous;
}

namespace {
std::mutex HookLock;
TExamineHook &ExamineHook()
{
    static TExamineHook hook;
    return hook;
}
TExamineHook CurrentExamineHook()
{
    const std::lock_guard<std::mutex> g(HookLock);
    return ExamineHook();
}

// Folders a thread is listing, each with the listings waiting their turn.
std::mutex BusyLock;
std::map<QString, std::deque<std::shared_ptr<TFolderListing>>> &BusyFolders()
{
    static auto *busy = new std::map<QString, std::deque<std::shared_ptr<TFolderListing>>>;
    return *busy;
}
} // namespace

TExamineHook SetExamineHook(TExamineHook hook)
{
    const std::lock_guard<std::mutex> g(HookLock);
    TExamineHook previous = std::move(ExamineHook());
    ExamineHook() = std::move(hook);
    return previous;
}

std::shared_ptr<TFolderListing> TFolderListing::Start(QObject *receiver, const QString &folder, int showMode,
                                                      std::function<void(const TCardListRow &)> onRow,
                                                      std::function<void()> onDone,
                                                      std::shared_ptr<TListingBudget> budget)
{
    auto listing = std::make_shared<TFolderListing>();
    listing->Budget = budget ? std::move(budget) : std::make_shared<TListingBudget>();
    listing->Receiver = receiver;
    listing->Folder = folder;
    listing->FolderKey = QDir::cleanPath(QDir(folder).absolutePath());
    listing->ShowMode = showMode;
    listing->OnRow = std::move(onRow);
    listing->OnDone = std::move(onDone);
    {
        // A listing given up on a share that stopped answering still waits
        // in its read: the folder gets no second thread beside it, and the
        // new listing starts where that one ends.
        const std::lock_guard<std::mutex> g(BusyLock);
        auto &busy = BusyFolders();
        const auto found = busy.find(listing->FolderKey);
        if (found != busy.end()) {
            auto &waiting = found->second;
            waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](const auto &l) { return l->Dropped(); }),
                          waiting.end());
            listing->IsQueued = true;
            waiting.push_back(listing);
            return listing;
        }
        busy[listing->FolderKey];
    }
    // Detached: a share that never answers must not hold the window's close
    // or the program's exit; the thread holds only the listings it serves.
    std::thread([listing] { Serve(listing); }).detach();
    return listing;
}

void TFolderListing::Serve(std::shared_ptr<TFolderListing> listing)
{
    const QString key = listing->FolderKey;
    while (listing) {
        listing->Run();
        const std::lock_guard<std::mutex> g(BusyLock);
        auto &busy = BusyFolders();
        auto &waiting = busy[key];
        listing.reset();
        while (!waiting.empty() && !listing) {
            listing = std::move(waiting.front());
            waiting.pop_front();
            if (listing->Dropped())
                listing.reset();
        }
        if (listing) {
            const std::lock_guard<std::mutex> l(listing->Lock);
            listing->IsQueued = false;
        } else {
            busy.erase(key);
        }
    }
}

void TFolderListing::Drop()
{
    const std::lock_guard<std::mutex> g(Lock);
    IsDropped = true;
    Receiver = nullptr;
}

bool TFolderListing::Dropped() const
{
    const std::lock_guard<std::mutex> g(Lock);
    return IsDropped;
}

bool TFolderListing::Queued() const
{
    const std::lock_guard<std::mutex> g(Lock);
    return IsQueued;
}

void TFolderListing::Post(std::function<void()> call)
{
    // Posted under the lock: a receiver drops the listing before it goes, so
    // it is never posted to once gone; what it had been posted goes with it.
    const std::lock_guard<std::mutex> g(Lock);
    if (IsDropped || !Receiver)
        return;
    QMetaObject::invokeMethod(Receiver, std::move(call), Qt::QueuedConnection);
}

void TFolderListing::Run()
{
    const TExamineHook hook = CurrentExamineHook();
    const TStopAsked stop = [this] { return Dropped(); };
    const QStringList files = FolderFiles(Folder);
    // Cards are read and checked on every core at once (the checks, not
    // the reads, are what a big folder costs); the rows still go to the
    // window in the folder's order, so a file that stalls holds back the
    // rows after it, as it would alone.
    std::mutex doneLock;
    std::vector<int> done(size_t(files.size()), 0); // 0 open, 1 listed, 2 left out
    std::vector<TCardListRow> rows(size_t(files.size()));
    size_t posted = 0;
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (;;) {
            const qsizetype i = next++;
            if (i >= files.size() || Dropped())
                return;
            if (hook)
                hook(files.at(i));
            TCardListRow row;
            const bool listed = MakeRow(files.at(i), ShowMode, row, stop, Budget.get());
            const std::lock_guard<std::mutex> g(doneLock);
            done[size_t(i)] = listed ? 1 : 2;
            rows[size_t(i)] = std::move(row);
            for (; posted < done.size() && done[posted] != 0; ++posted) {
                if (done[posted] != 1)
                    continue;
                // Checked again on arrival: a listing dropped meanwhile (a
                // new one started) adds nothing to the list that replaced it.
                Post([this, self = shared_from_this(), row = std::move(rows[posted])] {
                    if (!Dropped())
                        OnRow(row);
                });
            }
        }
    };
    const int threads = std::clamp(Processors::Usable(), 1, 8);
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads && t < files.size(); ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers)
        helper.join();
    Post([this, self = shared_from_this()] {
        if (!Dropped())
            OnDone();
    });
}

std::shared_ptr<TRowCheck> TRowCheck::Start(QObject *receiver, const TCardListRow &row, int showMode,
                                            std::shared_ptr<TListingBudget> budget, TDone onDone)
{
    auto check = std::make_shared<TRowCheck>();
    check->Receiver = receiver;
    check->Row = row;
    check->ShowMode = showMode;
    check->Budget = budget ? std::move(budget) : std::make_shared<TListingBudget>();
    check->OnDone = std::move(onDone);
    // Detached, as a listing is: a file on a share that stopped answering
    // holds its own thread only.
    std::thread([check] { check->Run(); }).detach();
    return check;
}

void TRowCheck::Drop()
{
    const std::lock_guard<std::mutex> g(Lock);
    IsDropped = true;
    Receiver = nullptr;
}

bool TRowCheck::Dropped() const
{
    const std::lock_guard<std::mutex> g(Lock);
    return IsDropped;
}

void TRowCheck::Run()
{
    const QString path = RowPath(Row, ShowMode);
    bool changed = ListedIdentity(path) != Row.Listed;
    TCardListRow fresh;
    bool listed = true;
    int error = 0;
    if (changed && !Dropped()) {
        listed = MakeRow(path, ShowMode, fresh, [this] { return Dropped(); }, Budget.get());
        // Opened as the listing opens it, for the reason it could not be.
        if (!listed) {
            TFileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
            error = fd.Get() < 0 ? errno : 0;
        }
    }
    const std::lock_guard<std::mutex> g(Lock);
    if (IsDropped || !Receiver)
        return;
    QMetaObject::invokeMethod(
        Receiver,
        [self = shared_from_this(), changed, listed, fresh = std::move(fresh), error] {
            if (!self->Dropped())
                self->OnDone(changed, listed, fresh, error);
        },
        Qt::QueuedConnection);
}

QString RowPath(const TCardListRow &row, int showMode)
{
    const int index = showMode == smEcgCards ? 3 : showMode == smPresCards ? 2 : -1;
    if (index < 0)
        return row.Caption;
    return index < row.SubItems.size() ? row.SubItems.at(index) : QString();
}

namespace {

// Names and texts in the order a Russian reader keeps them: Ё beside Е,
// case ignored, rather than in the order of their code points.
int CompareTexts(const QString &a, const QString &b)
{
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}

} // namespace

int CompareRows(const TCardListRow &a, const TCardListRow &b, int sortColumn, int showMode)
{
    auto sign = [](int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    if (sortColumn <= 0)
        return sign(CompareTexts(a.Caption, b.Caption));
    const int k = sortColumn - 1;
    const QString ta = k < a.SubItems.size() ? a.SubItems.at(k) : QString();
    const QString tb = k < b.SubItems.size() ? b.SubItems.at(k) : QString();
    if (sortColumn == 1 && showMode != smAllFiles) {
        const double da = ParseDateDdMmYy(ta), db = ParseDateDdMmYy(tb);
        return da > db ? 1 : da < db ? -1 : 0;
    }
    return sign(CompareTexts(ta, tb));
}

QStringList CardFiles(const QString &cardPath)
{
    const QFileInfo card(cardPath);
    const QString stem = card.completeBaseName();
    QStringList files;
    const QDir dir = card.absoluteDir();
    // Listed and compared by hand: a name holding "*" or "?" is a name here,
    // never a pattern.
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (file.isFile() && !file.isSymLink() && file.completeBaseName() == stem)
            files << file.absoluteFilePath();
    return files;
}

bool DeleteFilesToRecycleBin(const QStringList &files)
{
    // Without the user's data folder the platform cannot set up its trash and
    // has been seen to put the files below the current folder instead.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data))
        return false;
    bool all = true;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.moveToTrash() || QFileInfo(file.fileName()).isRelative())
            all = false;
    }
    return all;
}

} // namespace SelectCardList
