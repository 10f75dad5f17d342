#include "SelectCardList.h"

#include "CardHeadScan.h"
#include "bpdata/PresCardDocument.h"
#include "bpdata/PresCardSummary.h"
#include "card/EcgCard.h"
#include "card/XmlCardFile.h"
#include "Common/CommonUnit.h"
#include "Common/DelphiTime.h"
#include "fullecg/RawFileReads.h"
#include "platform/Processors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>

#include <algorithm>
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

enum class TFileKind { NoCard, Legacy, EcgXml, PresXml };

bool Wanted(CardHeadScan::TKind kind, int showMode)
{
    return (kind == CardHeadScan::TKind::Ecg && showMode != smPresCards)
           || (kind == CardHeadScan::TKind::Pres && showMode != smEcgCards);
}

// What a file is for a show mode, reading it only as far as that tells, and,
// for an XML card the mode lists, its whole bytes.
TFileKind ReadCardFile(const QString &path, int showMode, TRawFileReads &reads, const TStopAsked &stop,
                       QByteArray &bytes)
{
    // Not blocking: a pipe put at the path opens at once and shows itself
    // as no regular file.
    TFileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return TFileKind::NoCard;
    ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const qint64 size = st.st_size;
    int error = 0;
    // Reads on up to `count` bytes; false on a failed read.
    const auto readOn = [&](qint64 count, qint64 &got) {
        const qsizetype at = bytes.size();
        bytes.resize(at + qsizetype(count));
        got = reads.ReadFull(fd.Get(), at, reinterpret_cast<uint8_t *>(bytes.data()) + at, count, &error);
        bytes.resize(at + qsizetype(std::max<qint64>(got, 0)));
        return error == 0;
    };
    qint64 got = 0;
    if (!readOn(std::min(size, kHeadBytes), got))
        return TFileKind::NoCard;
    if (showMode != smPresCards && TEcgCard::CheckLegacyHeader(bytes).isEmpty())
        return TFileKind::Legacy;
    if (!IsXmlHead(bytes.left(qsizetype(kXmlHeadBytes)), size))
        return TFileKind::NoCard;

    CardHeadScan::TState scan;
    bool complete = got < kHeadBytes;
    CardHeadScan::TKind kind = CardHeadScan::Scan(bytes, complete, scan);
    // A card shows its root element in its first bytes; nothing else is
    // read further.
    if (!scan.RootSeen)
        return TFileKind::NoCard;
    const qint64 kindBound = XmlCard::kMaxCardFileBytes;
    while (kind == CardHeadScan::TKind::NeedMore && bytes.size() <= kindBound) {
        if (stop && stop())
            return TFileKind::NoCard;
        if (!readOn(kPieceBytes, got))
            return TFileKind::NoCard;
        complete = got < kPieceBytes;
        kind = CardHeadScan::Scan(bytes, complete, scan);
    }
    if (!Wanted(kind, showMode))
        return TFileKind::NoCard;
    const qint64 bound = kind == CardHeadScan::TKind::Ecg ? XmlCard::kMaxCardFileBytes : kMaxPresCardFileBytes;
    if (size > bound)
        return TFileKind::NoCard;
    bytes.reserve(qsizetype(std::max<qint64>(size, bytes.size()) + kEndProbeBytes));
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
            return TFileKind::NoCard;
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

// What the file is, with what the list shows of a card.
TCardListKind ExamineFile(const QString &path, int showMode, const TStopAsked &stop, TEcgCardListInfo &ecg,
                          TPresCardListInfo &pres)
{
    try {
        const std::shared_ptr<TRawFileReads> reads = CurrentReads();
        QByteArray bytes;
        switch (ReadCardFile(path, showMode, *reads, stop, bytes)) {
        case TFileKind::NoCard:
            return TCardListKind::NoCard;
        case TFileKind::Legacy: {
            TEcgCard card;
            if (card.LoadCard(path, false) != 0)
                return TCardListKind::NoCard;
            TakeEcgInfo(card, ecg);
            return TCardListKind::EcgCard;
        }
        case TFileKind::EcgXml: {
            TEcgCard card;
            if (card.LoadXmlCardBytes(path, std::move(bytes), true) != 0)
                return TCardListKind::NoCard;
            TakeEcgInfo(card, ecg);
            return TCardListKind::EcgCard;
        }
        case TFileKind::PresXml: {
            TPresCardSummary summary;
            if (!ParsePresCardSummary(bytes, &summary))
                return TCardListKind::NoCard;
            pres.Name = summary.PatientName;
            pres.Date = summary.ExamDate;
            pres.Time = summary.ExamTime;
            return TCardListKind::PresCard;
        }
        }
    } catch (const std::exception &) {
    }
    return TCardListKind::NoCard;
}

} // namespace

bool ReadEcgCardInfo(const QString &path, TEcgCardListInfo &info)
{
    TPresCardListInfo pres;
    return ExamineFile(path, smEcgCards, {}, info, pres) == TCardListKind::EcgCard;
}

bool ReadPresCardInfo(const QString &path, TPresCardListInfo &info)
{
    TEcgCardListInfo ecg;
    return ExamineFile(path, smPresCards, {}, ecg, info) == TCardListKind::PresCard;
}

QStringList FolderFiles(const QString &folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    QStringList paths;
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (file.isFile())
            paths << EnsureTrailingBackslash(folder) + file.fileName();
    return paths;
}

bool MakeRow(const QString &path, int showMode, TCardListRow &row, const TStopAsked &stop)
{
    row = TCardListRow();
    TEcgCardListInfo &ecg = row.Ecg;
    TPresCardListInfo &pres = row.Pres;
    row.Kind = ExamineFile(path, showMode, stop, ecg, pres);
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

// What the listing's threads hold of the files they check at once: a folder
// of files as big as a card can be is not held eight at a time. A file is
// weighed by its size, up to a card's bound.
constexpr qint64 kMostHeldPerFile = XmlCard::kMaxCardFileBytes;
constexpr qint64 kMostHeld = 4 * kMostHeldPerFile;
class TBytesHeld {
public:
    // Waits until `bytes` fit beside what the others hold (one file alone
    // always fits); false when the listing was given up meanwhile.
    bool Take(qint64 bytes, const TStopAsked &stop)
    {
        std::unique_lock<std::mutex> g(Lock);
        while (Held > 0 && Held + bytes > kMostHeld) {
            if (stop())
                return false;
            // A holder stuck on a share never gives back: look at the stop
            // now and then.
            Freed.wait_for(g, std::chrono::milliseconds(200));
        }
        Held += bytes;
        return true;
    }
    void Give(qint64 bytes)
    {
        const std::lock_guard<std::mutex> g(Lock);
        Held -= bytes;
        Freed.notify_all();
    }

private:
    std::mutex Lock;
    std::condition_variable Freed;
    qint64 Held = 0;
};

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
                                                      std::function<void()> onDone)
{
    auto listing = std::make_shared<TFolderListing>();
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
    TBytesHeld budget;
    const auto work = [&] {
        for (;;) {
            const qsizetype i = next++;
            if (i >= files.size() || Dropped())
                return;
            if (hook)
                hook(files.at(i));
            TCardListRow row;
            const qint64 weight = std::min(QFileInfo(files.at(i)).size(), kMostHeldPerFile);
            if (!budget.Take(weight, stop))
                return;
            const bool listed = MakeRow(files.at(i), ShowMode, row, stop);
            budget.Give(weight);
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

QString RowPath(const TCardListRow &row, int showMode)
{
    const int index = showMode == smEcgCards ? 3 : showMode == smPresCards ? 2 : -1;
    if (index < 0)
        return row.Caption;
    return index < row.SubItems.size() ? row.SubItems.at(index) : QString();
}

int CompareRows(const TCardListRow &a, const TCardListRow &b, int sortColumn, int showMode)
{
    auto sign = [](int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    if (sortColumn <= 0)
        return sign(QString::compare(a.Caption, b.Caption, Qt::CaseInsensitive));
    const int k = sortColumn - 1;
    const QString ta = k < a.SubItems.size() ? a.SubItems.at(k) : QString();
    const QString tb = k < b.SubItems.size() ? b.SubItems.at(k) : QString();
    if (sortColumn == 1 && showMode != smAllFiles) {
        const double da = ParseDateDdMmYy(ta), db = ParseDateDdMmYy(tb);
        return da > db ? 1 : da < db ? -1 : 0;
    }
    return sign(QString::compare(ta, tb, Qt::CaseInsensitive));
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
