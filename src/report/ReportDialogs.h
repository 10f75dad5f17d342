#pragma once
// The print and file dialogs of the reports. Windows ask through these
// functions, so a test can answer with a hook instead of a modal loop, as it
// does for the message boxes.
#include "Common/FileNameSanitizer.h"

#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;
class QWidget;

namespace Report {

struct TFileRequest {
    QWidget *Owner = nullptr;
    QString Caption;
    QString ProposedPath; // folder and proposed name
    // The dialog starts in the folder it last chose (else at home), with
    // ProposedPath's name.
    bool LastFolderFirst = false;
    // The dialog's name for the folder and the view it keeps.
    QString Key = QStringLiteral("report");
    QString Filter;
    // When given (".txt"), the typed name is taken by the one rule of typed
    // names (TypedFileName), and the question before overwriting a file is
    // asked about the file written, not about the name the dialog saw.
    QString Extension;
    // Further spellings of the format's extension a typed name may end with
    // (".htm" beside ".html").
    QStringList OtherExtensions;
    // Asks about what the name will write (a set of files, for pictures);
    // false sends the user back to the dialog. Empty: ConfirmReplace of the
    // name's one file.
    std::function<bool(const TTypedFileName &name)> Confirm;
};

// True when the user accepted the printer and its settings.
using TPrintHook = std::function<bool(QWidget *owner, QPrinter &printer, const QString &proposedFile)>;
// The chosen path, empty when cancelled.
using TFileHook = std::function<QString(const TFileRequest &request)>;

// `proposedFile`: the file the dialog offers for a print to a file;
// `note`, when given, follows the dialog's title (why the file is not
// proposed in the folder it was last printed into).
bool ShowPrintDialog(QWidget *owner, QPrinter &printer, const QString &proposedFile, const QString &note = {});
// The path to write; with an Extension, that path and only after the user
// agreed to replace a file standing there ("Нет" shows the dialog again).
QString ShowSaveFileDialog(const TFileRequest &request);
// The same for a request with an Extension, the name in its parts; an empty
// Path when cancelled. A name the rule refuses is told in a box and the
// dialog is shown again.
TTypedFileName AskTypedFileName(const TFileRequest &request);
// The box of a typed name the rule refused.
void ShowNameRefusal(QWidget *owner, const TTypedFileName &name);
// For a file the dialog did not ask about (its name made from the one typed):
// true when nothing stands at `path` or the user agrees to replace it.
// Whether something stands there is looked at off the window's thread.
bool ConfirmReplace(QWidget *owner, const QString &caption, const QString &path);
// The question alone, for a caller that has looked: "<name> уже существует.
// Заменить его?"; true when the user agrees.
bool AskReplace(QWidget *owner, const QString &caption, const QString &path);

// Replace the real dialogs; an empty hook restores them. Return the previous hook.
TPrintHook SetPrintHook(TPrintHook hook);
TFileHook SetFileHook(TFileHook hook);

} // namespace Report
