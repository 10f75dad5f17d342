#include "SelectCardList.h"

#include "bpdata/PresCardSummary.h"
#include "card/EcgCard.h"
#include "Common/CommonUnit.h"
#include "Common/DelphiTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>

#include <exception>
#include <thread>

namespace SelectCardList {

bool ReadEcgCardInfo(const QString &path, TEcgCardListInfo &info)
{
    try {
        TEcgCard card;
        if (card.LoadCard(path, false) != 0)
            return false;
        const QDateTime start = DelphiTime::ToDateTime(card.GetExamStart());
        info.Name = card.GetInfoValue(QStringLiteral("Имя"));
        // Patterns named here: formatting must not depend on what ran before.
        info.Date = start.date().toString(QStringLiteral("dd-MM-yyyy"));
        info.Time = start.time().toString(QStringLiteral("HH:mm"));
        info.Mode = card.GetInfoValue(QStringLiteral("Режим_исследования"));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool ReadPresCardInfo(const QString &path, TPresCardListInfo &info)
{
    try {
        if (!IsXmlFile(path))
            return false;
    } catch (const std::exception &) {
        return false;
    }
    TPresCardSummary summary;
    if (!ReadPresCardSummary(path, &summary))
        return false;
    info.Name = summary.PatientName;
    info.Date = summary.ExamDate;
    info.Time = summary.ExamTime;
    return true;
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

bool MakeRow(const QString &path, int showMode, TCardListRow &row)
{
    row = TCardListRow();
    TEcgCardListInfo ecg;
    TPresCardListInfo pres;
    if (showMode != smPresCards && ReadEcgCardInfo(path, ecg)) {
        row.Kind = TCardListKind::EcgCard;
        row.Ecg = ecg;
    } else if (showMode != smEcgCards && ReadPresCardInfo(path, pres)) {
        row.Kind = TCardListKind::PresCard;
        row.Pres = pres;
    }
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
    listing->OnRow = std::move(onRow);
    listing->OnDone = std::move(onDone);
    // Detached: a share that never answers must not hold the window's close
    // or the program's exit; the thread holds only this listing.
    std::thread([listing, folder, showMode] { listing->Run(folder, showMode); }).detach();
    return listing;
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

void TFolderListing::Post(std::function<void()> call)
{
    // Posted under the lock: a receiver drops the listing before it goes, so
    // it is never posted to once gone; what it had been posted goes with it.
    const std::lock_guard<std::mutex> g(Lock);
    if (IsDropped || !Receiver)
        return;
    QMetaObject::invokeMethod(Receiver, std::move(call), Qt::QueuedConnection);
}

void TFolderListing::Run(const QString &folder, int showMode)
{
    const TExamineHook hook = CurrentExamineHook();
    for (const QString &path : FolderFiles(folder)) {
        if (Dropped())
            return;
        if (hook)
            hook(path);
        TCardListRow row;
        if (!MakeRow(path, showMode, row))
            continue;
        // Checked again on arrival: a listing dropped meanwhile (a new one
        // started) adds nothing to the list that replaced it.
        Post([this, self = shared_from_this(), row] {
            if (!Dropped())
                OnRow(row);
        });
    }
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
