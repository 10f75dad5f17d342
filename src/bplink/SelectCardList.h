#pragma once
// The card chooser's work without its window: which files a folder holds,
// what each one is (ECG card, blood-pressure card or neither), the rows the
// list shows for each show mode, their order, and which files belong to a
// card when it is deleted.
#include <QString>
#include <QStringList>

#include <functional>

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

// One list row: the caption (column 0) and the sub-items (columns 1..).
struct TCardListRow {
    QString Caption;
    QStringList SubItems;
};

namespace SelectCardList {

// Loads the file as an ECG card (never its RR file); false when it is none.
bool ReadEcgCardInfo(const QString &path, TEcgCardListInfo &info);
// The file must announce itself as XML and hold the blood-pressure card
// structure down to "Выводы".
bool ReadPresCardInfo(const QString &path, TPresCardListInfo &info);

// Full paths of the folder's plain files, hidden ones included, in name order.
QStringList FolderFiles(const QString &folder);
// The row of a file in a show mode; false when the mode leaves it out.
bool MakeRow(const QString &path, int showMode, TCardListRow &row);
// Every row of a folder; `afterEach` runs once per file examined (the
// window keeps painting through it).
QList<TCardListRow> ListFolder(const QString &folder, int showMode, const std::function<void()> &afterEach = {});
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
