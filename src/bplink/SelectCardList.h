#pragma once
// The card chooser's work without its window: which files a folder holds,
// what each one is (ECG card, blood-pressure card or neither), the rows the
// list shows for each show mode, their order, and which files belong to a
// card when it is deleted.
#include "platform/FileIdentity.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class TRawFileReads;

// Show modes of the chooser: all files, ECG cards, blood-pressure cards.
enum TCardShowMode { smAllFiles = 0, smEcgCards = 1, smPresCards = 2 };

struct TEcgCardListInfo {
    QString Name;
    QString Date; // "dd-mm-yyyy"
    QString Time; // "hh:nn"
    QString Mode; // "Режим_исследования"
};

struct TPresCardListInfo {
    QString Name;
    QString Date; // as stored in the card
    QString Time;
};

// What the listing found a file to be.
enum class TCardListKind { NoCard, EcgCard, PresCard };

// One list row: the caption (column 0) and the sub-items (columns 1..), and
// what the listing read from the file, which the details show when the row
// is selected, with the file it read them from: a file put at the path
// since is read again before its row is shown or chosen.
struct TCardListRow {
    QString Caption;
    QStringList SubItems;
    TCardListKind Kind = TCardListKind::NoCard;
    TEcgCardListInfo Ecg;
    TPresCardListInfo Pres;
    // Device, inode, size and time of the file read (unknown: none could be).
    FileIdentity::TFileIdentity Listed;
};

namespace SelectCardList {

// Loads the file as an ECG card (never its RR file); false when it is none.
bool ReadEcgCardInfo(const QString &path, TEcgCardListInfo &info);
// The file must announce itself as XML and hold the blood-pressure card
// structure down to "Выводы".
bool ReadPresCardInfo(const QString &path, TPresCardListInfo &info);

// Full paths of the folder's plain files, hidden ones included, in name order.
QStringList FolderFiles(const QString &folder);
// Polled between the pieces of a file's read: true gives the read up.
using TStopAsked = std::function<bool()>;

// What a listing holds at once of the files it examines: the bytes read and
// what checking them builds (the parser's nodes, converted text, decoded
// streams), for every file its threads have in hand. A file that cannot be
// examined within the bound alone is no card to the listing.
constexpr qint64 kListingMostHeld = 256LL * 1024 * 1024;
class TListingBudget {
public:
    explicit TListingBudget(qint64 most = kListingMostHeld) : Most(most) {}
    // Waits until `bytes` fit beside what is held; false when they never
    // can or `stop` gave up meanwhile.
    bool Take(qint64 bytes, const TStopAsked &stop);
    // Takes `bytes` only when they fit now.
    bool TryTake(qint64 bytes);
    void Give(qint64 bytes);
    qint64 Held() const;
    const qint64 Most;

private:
    mutable std::mutex Lock;
    std::condition_variable Freed;
    qint64 HeldBytes = 0;
};

// The row of a file in a show mode; false when the mode leaves it out (or
// `stop` gave the read up). A file is read past its first bytes only once
// they show a card the mode lists, and no further than such a card can be.
// What the read holds counts against `budget` (a bound of its own when null).
bool MakeRow(const QString &path, int showMode, TCardListRow &row, const TStopAsked &stop = {},
             TListingBudget *budget = nullptr);
// The identity of the file now at `path`, as a listing takes it.
FileIdentity::TFileIdentity ListedIdentity(const QString &path);
// The two rows tell the user the same (kind, columns and details).
bool SameDetails(const TCardListRow &a, const TCardListRow &b);
// Every row of a folder.
QList<TCardListRow> ListFolder(const QString &folder, int showMode);

// A listing of a folder on a thread of its own, so that a folder of large
// recordings or a share that stops answering never holds the window. The
// rows found and then the end are handed to `receiver`'s thread, in the
// order of the folder; nothing arrives once the listing is dropped (or
// `receiver` is gone). A dropped listing stops at its next piece of a file;
// one still waiting on a file ends when the file answers, holding nothing
// the window needs. One folder is listed by one thread at a time: a listing
// of a folder whose earlier listing still runs waits for it to end.
class TFolderListing : public std::enable_shared_from_this<TFolderListing> {
public:
    // `budget` bounds what the listing's reads hold (a bound of its own when null).
    static std::shared_ptr<TFolderListing> Start(QObject *receiver, const QString &folder, int showMode,
                                                 std::function<void(const TCardListRow &)> onRow,
                                                 std::function<void()> onDone,
                                                 std::shared_ptr<TListingBudget> budget = nullptr);
    // On the receiver's thread, before the receiver goes.
    void Drop();
    bool Dropped() const;
    // Still waiting for an earlier listing of the same folder to end.
    bool Queued() const;

private:
    void Post(std::function<void()> call);
    void Run();
    static void Serve(std::shared_ptr<TFolderListing> first);

    QString Folder, FolderKey;
    int ShowMode = 0;
    std::shared_ptr<TListingBudget> Budget;
    mutable std::mutex Lock;
    bool IsDropped = false;
    bool IsQueued = false;
    QObject *Receiver = nullptr;
    std::function<void(const TCardListRow &)> OnRow;
    std::function<void()> OnDone;
};

// A look, off the receiver's thread, at whether the file of a listed row is
// still the one listed; when another file (or other bytes) stands at its
// path, the row is made again from it. `onDone` gets, on the receiver's
// thread, whether the file changed and, when it did, whether the mode still
// lists it and its new row. Nothing arrives once dropped.
class TRowCheck : public std::enable_shared_from_this<TRowCheck> {
public:
    // `error`: where the row's file is no longer listed because it cannot
    // be opened (or is gone), the system's reason (errno); else 0.
    using TDone = std::function<void(bool changed, bool listed, const TCardListRow &fresh, int error)>;
    static std::shared_ptr<TRowCheck> Start(QObject *receiver, const TCardListRow &row, int showMode,
                                            std::shared_ptr<TListingBudget> budget, TDone onDone);
    // On the receiver's thread, before the receiver goes.
    void Drop();
    bool Dropped() const;

private:
    void Run();

    TCardListRow Row;
    int ShowMode = 0;
    std::shared_ptr<TListingBudget> Budget;
    mutable std::mutex Lock;
    bool IsDropped = false;
    QObject *Receiver = nullptr;
    TDone OnDone;
};

// Tests: what reads the files' bytes (a share that stalls, a counter); the
// plain reads when null. Gives the one it replaces.
std::shared_ptr<TRawFileReads> SetFileReads(std::shared_ptr<TRawFileReads> reads);

// Tests: runs on the listing's thread before each file is examined.
using TExamineHook = std::function<void(const QString &path)>;
TExamineHook SetExamineHook(TExamineHook hook);
// Where a row keeps its file's path in a show mode.
QString RowPath(const TCardListRow &row, int showMode);

// Ascending comparison of two rows by a column: captions and texts without
// regard to case; the date column of the ECG and blood-pressure lists by
// calendar date (a date that cannot be read counts as 0). -1, 0 or 1.
int CompareRows(const TCardListRow &a, const TCardListRow &b, int sortColumn, int showMode);

// The regular files of the card's folder whose name without its last
// extension equals the card's, compared literally; sorted by name.
QStringList CardFiles(const QString &cardPath);
// Moves each file to the desktop trash; false when any stays.
bool DeleteFilesToRecycleBin(const QStringList &files);

} // namespace SelectCardList
