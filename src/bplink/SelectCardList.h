#pragma once
// The card chooser's work without its window: which files a folder holds,
// what each one is (ECG card, blood-pressure card or neither), the rows the
// list shows for each show mode, their order, and which files belong to a
// card when it is deleted.
#include <QString>
#include <QStringList>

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
// is selected (the file is not read again for them).
struct TCardListRow {
    QString Caption;
    QStringList SubItems;
    TCardListKind Kind = TCardListKind::NoCard;
    TEcgCardListInfo Ecg;
    TPresCardListInfo Pres;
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
// The row of a file in a show mode; false when the mode leaves it out (or
// `stop` gave the read up). A file is read past its first bytes only once
// they show a card the mode lists, and no further than such a card can be.
bool MakeRow(const QString &path, int showMode, TCardListRow &row, const TStopAsked &stop = {});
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
    static std::shared_ptr<TFolderListing> Start(QObject *receiver, const QString &folder, int showMode,
                                                 std::function<void(const TCardListRow &)> onRow,
                                                 std::function<void()> onDone);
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
    mutable std::mutex Lock;
    bool IsDropped = false;
    bool IsQueued = false;
    QObject *Receiver = nullptr;
    std::function<void(const TCardListRow &)> OnRow;
    std::function<void()> OnDone;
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
