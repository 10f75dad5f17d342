/*
 * Compares a card's files with the identities taken when they were read, and turns the result into
 * a place to write and a text for the user. TakeIdentity builds the list, main file first; Check
 * reduces it to one verdict, from which the name and text functions work. A save takes Stamp
 * before Check and asks StillHolds under the lock, so that a change in between is noticed.
 * ReplaceAgreed runs that whole sequence for a file the user agreed to replace. Apart from this, a
 * static list of open windows answers whether a card is being edited.
 */
#include "CardSaveGuard.h"

#include "AtomicSave.h"
#include "OffWindowWork.h"
#include "platform/FileNameFit.h"
#include "platform/SweepWait.h"

#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace CardSaveGuard {

namespace {

// The two callbacks are asked each time the states are gathered, so they give the current path and
// flag. Window reads null once the window is destroyed, and the callbacks are then no longer
// called.
struct TOpenCard {
    QPointer<QObject> Window;
    std::function<QString()> Path;
    std::function<bool()> Modified;
};

// The list has no lock, so registering, unregistering and gathering states belong on the windows'
// thread; work on another thread takes the copy made by OpenCardStates.
std::vector<TOpenCard> &OpenCards()
{
    static std::vector<TOpenCard> cards;
    return cards;
}

// Two names of one file: the same file through links and relative parts.
QString Canonical(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist. The absolute path then still
    // matches a deleted card with the window that has it open.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

// The order of `paths` is kept, and it matters: Check treats the first entry as the main file.
TCardFiles TakeIdentity(const std::vector<QString> &paths)
{
    TCardFiles files;
    files.reserve(paths.size());
    for (const QString &path : paths)
        files.emplace_back(path, FileIdentity::Take(path));
    return files;
}

// Walks the files in order and returns at the first one that forbids overwriting: changed,
// unreadable, or standing where none was known. Missing files are only collected, so a changed
// file later in the list outweighs a missing one before it. If nothing is found, or the list is
// empty, the default verdict Save comes back.
TVerdict Check(const TCardFiles &files)
{
    TVerdict verdict;
    bool mainRead = false; // the set's main file is the one read
    for (size_t i = 0; i < files.size(); ++i) {
        // Named, not a structured binding: the lambda below captures them.
        const auto &path = files[i].first;
        const auto &identity = files[i].second;
        const FileIdentity::TCheck check = FileIdentity::Check(identity, path);
        // A set whose main file is the one read names the sibling that
        // sends the save beside.
        const auto beside = [&](bool appeared) {
            TVerdict v{TDecision::SaveBeside, {}, {}, 0, {}};
            // For a set {main, a} where main is the same and a has changed, i is 1 and mainRead is
            // true, so Sibling becomes a. Had main been missing, mainRead would be false and
            // Sibling would stay empty; the texts then name the card's own path.
            if (i > 0 && mainRead) {
                v.Sibling = path;
                v.Appeared = appeared;
            }
            return v;
        };
        if (!identity.Known) {
            // A file the card did not have: something new in its place is
            // not ours to overwrite.
            if (check.State != FileIdentity::TState::Missing)
                return beside(true);
            // It was absent at reading and still is, so it is not a lost file and stays out of
            // Missing.
            continue;
        }
        if (i == 0)
            mainRead = check.State == FileIdentity::TState::Same;
        switch (check.State) {
        case FileIdentity::TState::Same: break;
        case FileIdentity::TState::Missing: verdict.Missing << path; break;
        case FileIdentity::TState::Changed: return beside(false);
        case FileIdentity::TState::Unreadable:
            // What cannot be read cannot be told from another patient's file.
            return {TDecision::SaveBeside, {}, path, check.Error, {}};
        }
    }
    if (verdict.Missing.isEmpty())
        return verdict;
    verdict.Decision = TDecision::SaveWhole;
    // A card gone whole is named by its main file; a set that lost some of
    // its files names those.
    const auto known = std::count_if(files.begin(), files.end(), [](const auto &file) { return file.second.Known; });
    // Of three entries with two known, both gone gives 2 == 2 and the list shrinks to the main
    // file; one gone gives 1 against 2 and that file keeps its name in the list. Counting the
    // unknown entry too would make a wholly lost set look partly lost.
    if (verdict.Missing.size() == known)
        verdict.Missing = QStringList{files.front().first};
    return verdict;
}

TDecision Decide(const TCardFiles &known)
{
    return Check(known).Decision;
}

// Builds a comparable key from one lstat per file without reading contents. lstat describes a link
// itself, so a link put in place of a file alters the key. A failure is recorded by its errno
// ("-2;" for ENOENT on Linux), so a file that appears or vanishes alters it too.
QByteArray Stamp(const TCardFiles &known)
{
    QByteArray stamp;
    for (const auto &file : known) {
        struct stat st {};
        if (::lstat(QFile::encodeName(file.first).constData(), &st) != 0) {
            stamp += "-" + QByteArray::number(errno) + ';';
            continue;
        }
        for (const qint64 field : {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_mode), qint64(st.st_size),
                                   qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec), qint64(st.st_ctim.tv_sec),
                                   qint64(st.st_ctim.tv_nsec)})
            stamp += QByteArray::number(field) + ',';
        stamp += ';';
    }
    return stamp;
}

// An equal stamp settles the matter without reading. A different one is not yet a refusal: the
// files are checked again, and the verdict holds if the decision and the missing files are the
// same. One more file lost since then lengthens Missing and so fails the test. The fields that
// describe a SaveBeside are not compared; ReplaceAgreed asks only about the other two decisions.
bool StillHolds(const TCardFiles &known, const QByteArray &stamp, const TVerdict &decided)
{
    if (Stamp(known) == stamp)
        return true;
    const TVerdict now = Check(known);
    return now.Decision == decided.Decision && now.Missing == decided.Missing;
}

// Files that were absent and still are get no entry, so `bytes` can be shorter than `known`. On
// failure it is emptied, so a caller cannot take away part of a set.
bool ReadUnchanged(const TCardFiles &known, TFileBytes &bytes)
{
    bytes.clear();
    if (known.empty())
        return false;
    for (const auto &[path, identity] : known) {
        bool same = true;
        if (!identity.Known) {
            same = FileIdentity::Compare(identity, path) == FileIdentity::TState::Missing;
        } else {
            QByteArray read;
            // The identity compared and the bytes handed over come from the same call; checking
            // first and reading afterwards would leave room for a change between them.
            const FileIdentity::TFileIdentity now = FileIdentity::ReadWhole(path, read);
            // The same bytes are the card whatever file holds them now;
            // without a digest only the very file read, unchanged, is.
            same = now.Known && (identity.Digest.isEmpty() ? now == identity : now.Digest == identity.Digest);
            if (same)
                bytes.emplace_back(path, std::move(read));
        }
        if (!same) {
            bytes.clear();
            return false;
        }
    }
    return true;
}

QString BesideTag() { return QStringLiteral("сохранено"); }

QString BesideName(const QString &path, QString *cause, const std::function<bool(const QString &)> &isFree)
{
    int error = 0;
    // A card's name stands for files of four-byte suffixes too (".grn" of
    // a set, ".raw" of its recording): the name beside is cut to fit them.
    constexpr qsizetype kSiblingSuffix = 4;
    const QString name = FileNameFit::FreeSiblingName(
        path, BesideTag(), isFree ? isFree : [](const QString &) { return true; }, &error, kSiblingSuffix);
    // The error number tells two failures apart: non-zero means the system refused the file, zero
    // that no free name was found. `cause` may be null when the caller does not want the reason.
    if (name.isEmpty() && cause)
        *cause = error ? QStringLiteral("новый файл рядом с картой не создать: ") + SystemErrorText::ForErrno(error)
                       : QStringLiteral("рядом с картой не нашлось свободного имени файла");
    return name;
}

QString BesideFailure(const TVerdict &verdict, const QString &besideCause)
{
    if (verdict.Unreadable.isEmpty())
        return besideCause;
    // A folder that may be listed but not searched keeps every file in it
    // out of reach: the folder is what to mend, not the card file.
    // (Looked at through the folder's own entry, with the rights the
    // program's writes have.)
    const QByteArray inside = QFile::encodeName(QFileInfo(verdict.Unreadable).absolutePath()) + "/.";
    // For /cards/a.xml the path tried is /cards/. and resolving that dot needs search permission
    // on the folder itself. A stat of plain /cards would need it only on the parent, and could
    // succeed while the files inside stay out of reach.
    struct stat st {};
    if ((verdict.Error == EACCES || verdict.Error == EPERM) && ::stat(inside.constData(), &st) != 0
        && (errno == EACCES || errno == EPERM))
        return QStringLiteral("нет прав доступа к папке карты");
    return QStringLiteral("файл карты не удаётся прочитать: ") + SystemErrorText::ForErrno(verdict.Error);
}

// The arg() call with two strings fills both places in one pass, so a path that itself contains %2
// is not taken for a placeholder, as it could be with chained calls. The other texts with several
// values rely on the same.
QString ChangedText(const QString &cardPath, const QString &savedPath)
{
    return QStringLiteral("Файл карты на диске изменился после её открытия (заменён другим файлом или "
                          "изменён другой программой):\n%1\n\nЧтобы ничего не затереть, карта сохранена "
                          "в новый файл:\n%2")
        .arg(cardPath, savedPath);
}

QString AppearedText(const QString &file, const QString &savedPath)
{
    return QStringLiteral("Рядом с картой появился файл, которого у неё не было при открытии (файл другой "
                          "карты или другой программы):\n%1\n\nЧтобы ничего не затереть, карта сохранена "
                          "в новый файл:\n%2")
        .arg(file, savedPath);
}

// NoticeText does not look at Sibling and names the card's path for any readable change, so a
// caller that wants the sibling named asks here first and falls back on an empty answer.
QString SiblingNoticeText(const TVerdict &verdict, const QString &savedPath)
{
    if (verdict.Decision != TDecision::SaveBeside || !verdict.Unreadable.isEmpty() || verdict.Sibling.isEmpty())
        return QString();
    return verdict.Appeared ? AppearedText(verdict.Sibling, savedPath) : ChangedText(verdict.Sibling, savedPath);
}

QString UnreadableText(const QString &cardPath, int error, const QString &savedPath)
{
    return QStringLiteral("Файл карты не удаётся прочитать (%1):\n%2\n\nПроверить, что это та же карта, "
                          "нельзя; чтобы ничего не затереть, карта сохранена в новый файл:\n%3")
        .arg(SystemErrorText::ForErrno(error), cardPath, savedPath);
}

QString RemovedText(const QString &cardPath)
{
    return RemovedText(QStringList{cardPath});
}

// One path gets the singular wording, which is also what a wholly lost set gets, since Check
// shortens its list to the main file. Several are listed one to a line.
QString RemovedText(const QStringList &gone)
{
    if (gone.size() == 1)
        return QStringLiteral("Файл карты был удалён или перемещён после её открытия:\n%1\n\n"
                              "Карта записана заново целиком.")
            .arg(gone.front());
    return QStringLiteral("Файлы карты были удалены или перемещены после её открытия:\n%1\n\n"
                          "Карта записана заново целиком.")
        .arg(gone.join(QLatin1Char('\n')));
}

QString NoticeText(const TVerdict &verdict, const QString &cardPath, const QString &savedPath)
{
    switch (verdict.Decision) {
    case TDecision::SaveBeside:
        return verdict.Unreadable.isEmpty() ? ChangedText(cardPath, savedPath)
                                            : UnreadableText(verdict.Unreadable, verdict.Error, savedPath);
    // Check does not return SaveWhole with an empty Missing; the card path covers a verdict built
    // in another way.
    case TDecision::SaveWhole: return RemovedText(verdict.Missing.isEmpty() ? QStringList{cardPath} : verdict.Missing);
    case TDecision::Save: break;
    }
    return QString();
}

QString FailedText(const QString &cardPath, const QString &cause)
{
    QString text = QStringLiteral("Ошибка при сохранении карты");
    if (!cardPath.isEmpty())
        text += QStringLiteral(":\n") + cardPath;
    if (!cause.isEmpty())
        text += QStringLiteral("\n") + cause;
    return text;
}

QString BesideReasonText(const TVerdict &verdict, const QString &cardPath, bool nameBesideHad)
{
    if (verdict.Decision != TDecision::SaveBeside || (!nameBesideHad && !verdict.Unreadable.isEmpty()))
        return QString();
    const QString beside = QStringLiteral("\n\nЧтобы ничего не затереть, карта сохранялась в новый файл рядом с ним.");
    // The causes are tried in the order unreadable, appeared, changed. The last is the remainder,
    // and without a Sibling it names the card itself.
    if (!verdict.Unreadable.isEmpty())
        return QStringLiteral("Файл карты не удаётся прочитать (%1):\n%2\n\nПроверить, что это та же карта, нельзя; "
                              "чтобы ничего не затереть, карта сохранялась в новый файл рядом с ним.")
            .arg(SystemErrorText::ForErrno(verdict.Error), verdict.Unreadable);
    if (!verdict.Sibling.isEmpty() && verdict.Appeared)
        return QStringLiteral("Рядом с картой появился файл, которого у неё не было при открытии (файл другой "
                              "карты или другой программы):\n%1")
                   .arg(verdict.Sibling)
               + beside;
    return QStringLiteral("Файл карты на диске изменился после её открытия (заменён другим файлом или изменён "
                          "другой программой):\n%1")
               .arg(verdict.Sibling.isEmpty() ? cardPath : verdict.Sibling)
           + beside;
}

void RegisterOpenCard(QObject *window, std::function<QString()> path, std::function<bool()> modified)
{
    // Dropping any earlier entry first keeps a window listed once, with its newest callbacks.
    UnregisterOpenCard(window);
    OpenCards().push_back({window, std::move(path), std::move(modified)});
    QObject::connect(window, &QObject::destroyed, window, [window] { UnregisterOpenCard(window); });
}

void UnregisterOpenCard(QObject *window)
{
    auto &cards = OpenCards();
    // QPointers are already cleared when destroyed() is emitted, so an entry of a dying window is
    // matched by isNull() and not by the pointer. The same test clears out other dead entries.
    std::erase_if(cards, [window](const TOpenCard &card) { return card.Window.isNull() || card.Window == window; });
}

std::vector<TOpenCardState> OpenCardStates()
{
    std::vector<TOpenCardState> states;
    for (const TOpenCard &card : OpenCards())
        if (!card.Window.isNull())
            states.push_back({card.Path(), card.Modified()});
    return states;
}

std::optional<bool> OpenCardModified(const QString &path, const std::vector<TOpenCardState> &open)
{
    const QString wanted = Canonical(path);
    std::optional<bool> found;
    for (const TOpenCardState &card : open) {
        if (card.Path.isEmpty() || Canonical(card.Path) != wanted)
            continue;
        // Several windows may hold one card: an unmodified and a modified one give true in either
        // order. `found` stays unset until the first match, which keeps "not open" apart from
        // "open without changes".
        found = found.value_or(false) || card.Modified;
    }
    return found;
}

// Asks the windows' callbacks on the spot, so it belongs on their thread; the overload taking a
// list does not touch the windows.
std::optional<bool> OpenCardModified(const QString &path)
{
    return OpenCardModified(path, OpenCardStates());
}

QString OpenCardAmong(const QStringList &paths)
{
    // The test is whether the optional has a value, not what the value is, so a card open without
    // changes counts too.
    for (const QString &path : paths)
        if (OpenCardModified(path))
            return path;
    return QString();
}

QString DeleteOpenCardText(const QString &path)
{
    return QStringLiteral("Карта открыта в окне программы:\n%1\n\nКарта не удалена. Закройте окно этой карты, "
                          "затем удалите её.")
        .arg(path);
}

QString OpenWindowNote(const QString &path, const std::vector<TOpenCardState> &open)
{
    // A link at the path is replaced itself: the card a window has open
    // through it is not touched.
    if (QFileInfo(path).isSymLink())
        return QString();
    const std::optional<bool> modified = OpenCardModified(path, open);
    if (!modified)
        return QString();
    return *modified ? QStringLiteral("\n\nЭта карта открыта в окне программы и содержит несохранённые "
                                      "изменения; окно сохранит их в отдельный файл, не затирая новую карту.")
                     : QStringLiteral("\n\nЭта карта открыта в окне программы.");
}

QString OpenWindowNote(const QString &path)
{
    return OpenWindowNote(path, OpenCardStates());
}

QString OverwriteQuestion(const QString &path, const std::vector<TOpenCardState> &open)
{
    return QStringLiteral("Файл карты уже присутствует. Перезаписать?\n") + QDir::toNativeSeparators(path)
           + OpenWindowNote(path, open);
}

QString OverwriteQuestion(const QString &path)
{
    return OverwriteQuestion(path, OpenCardStates());
}

TCardFiles AgreedIdentity(const QString &path)
{
    // The empty list is not the same as one unknown identity. ReplaceAgreed skips its checks for
    // an empty list, while an unknown identity demands that nothing stands at the path, which the
    // link itself would break.
    if (QFileInfo(path).isSymLink())
        return {};
    return TakeIdentity({path});
}

// After waiting for a sweep, each round decides, then writes under the lock, and starts over if
// the lock reports that the file changed in the meantime. The loop ends when a write succeeds,
// when it fails without such a change, or when the card goes beside.
TAgreedReplace ReplaceAgreed(const QString &path, const TCardFiles &agreed, TWorkStop *stop,
                             const TAgreedWrite &write, const std::function<bool(const QString &)> &besideFree)
{
    TAgreedReplace out;
    out.SavedPath = path;
    const std::function<bool()> goOn = [stop] { return !stop || !stop->Stopped(); };
    // A card a sweep is putting right is looked at once it is done.
    if (!SweepWait::UntilSettled(path, goOn, [stop, path] {
            if (stop)
                stop->Tell(SweepWait::WaitText(path));
        })) {
        // Ok stays false and Error empty here, so Stopped is what tells the caller that nothing
        // was written.
        out.Stopped = true;
        return out;
    }
    const auto waiting = [stop, path](bool sweep) {
        if (stop)
            stop->Tell(SweepWait::WaitText(path, sweep));
    };
    for (;;) {
        out.Verdict = {};
        QByteArray stamp;
        if (!agreed.empty()) {
            // The stamp must come before the check. A change between the two then shows up as a
            // different stamp under the lock; a stamp taken afterwards would vouch for a file that
            // Check had not seen.
            stamp = Stamp(agreed);
            out.Verdict = Check(agreed);
        }
        const TVerdict decided = out.Verdict;
        if (decided.Decision != TDecision::SaveBeside) {
            // The file agreed to (or none, or one gone since): replaced
            // while it is still so.
            AtomicSave::TUnderLock lock{path, {}, goOn, waiting};
            if (!agreed.empty())
                lock.Unchanged = [&] { return StillHolds(agreed, stamp, decided); };
            out.Ok = write(path, &lock, out.Error);
            // Only a failure with Changed set is worth another round. Others go back to the caller
            // with their Error, and Stopped tells whether the wait was given up.
            if (out.Ok || !lock.Changed) {
                out.Stopped = lock.Stopped;
                return out;
            }
            out.Error.clear();
            continue;
        }
        // Another program's card stands there now: it stays, and the new
        // card takes a name beside it, where none stands (no lock is its).
        out.Appeared = !agreed.front().second.Known;
        // SaveBeside comes only from Check, which runs for a non-empty list, so `agreed` has a
        // first entry at this point.
        QString cause;
        out.SavedPath = BesideName(path, &cause, besideFree);
        // With no free name, SavedPath returns to the card's own path so that the failure still
        // has a file to name.
        if (out.SavedPath.isEmpty()) {
            out.SavedPath = path;
            out.Error = BesideFailure(out.Verdict, cause);
            return out;
        }
        out.Ok = write(out.SavedPath, nullptr, out.Error);
        return out;
    }
}

// Ok is not looked at, so this is to be asked after a write that succeeded; the texts say that the
// new card has been saved.
QString AgreedNoticeText(const TAgreedReplace &replaced, const QString &cardPath)
{
    if (replaced.Verdict.Decision != TDecision::SaveBeside)
        return QString();
    const QString shown = QDir::toNativeSeparators(cardPath), saved = QDir::toNativeSeparators(replaced.SavedPath);
    if (!replaced.Verdict.Unreadable.isEmpty())
        return QStringLiteral("Файл карты не удаётся прочитать (%1):\n%2\n\nПроверить, что это тот же файл, "
                              "нельзя; чтобы ничего не затереть, новая карта сохранена в файл:\n%3")
            .arg(SystemErrorText::ForErrno(replaced.Verdict.Error), shown, saved);
    if (replaced.Appeared)
        return QStringLiteral("Пока создавалась карта, под её именем появился файл (другой карты или другой "
                              "программы):\n%1\n\nЧтобы ничего не затереть, новая карта сохранена в файл:\n%2")
            .arg(shown, saved);
    return QStringLiteral("Файл карты изменился после вопроса о перезаписи (заменён другим файлом или изменён "
                          "другой программой):\n%1\n\nЧтобы ничего не затереть, он оставлен как есть, а новая "
                          "карта сохранена в файл:\n%2")
        .arg(shown, saved);
}

} // namespace CardSaveGuard
