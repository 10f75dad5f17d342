#pragma once
// The print and file dialogs of the reports. Windows ask through these
// functions, so a test can answer with a hook instead of a modal loop, as it
// does for the message boxes.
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
    QString Filter;
    // When given (".txt"), the file written is the typed name with this
    // extension after it (see WithExtension), and the question before
    // overwriting a file is asked about that file, not about the name the
    // dialog saw.
    QString Extension;
    // Further spellings of the format's extension a typed name may end with
    // (".htm" beside ".html").
    QStringList OtherExtensions;
};

// The file a typed name stands for in a format: the name kept whole (dates
// and initials hold dots: "Иванов 14.03", "Petrov A.V"), with `extension`
// added unless the name already ends with it or with one of `others`, in
// any letter case. The folder part stays as typed.
QString WithExtension(const QString &typed, const QString &extension, const QStringList &others = {});

// True when the user accepted the printer and its settings.
using TPrintHook = std::function<bool(QWidget *owner, QPrinter &printer, const QString &proposedFile)>;
// The chosen path, empty when cancelled.
using TFileHook = std::function<QString(const TFileRequest &request)>;

// `proposedFile`: the file the dialog offers for a print to a file.
bool ShowPrintDialog(QWidget *owner, QPrinter &printer, const QString &proposedFile);
// The path to write; with an Extension, that path and only after the user
// agreed to replace a file standing there ("Нет" shows the dialog again).
QString ShowSaveFileDialog(const TFileRequest &request);
// For a file the dialog did not ask about (its name made from the one typed):
// true when nothing stands at `path` or the user agrees to replace it.
bool ConfirmReplace(QWidget *owner, const QString &caption, const QString &path);

// Replace the real dialogs; an empty hook restores them. Return the previous hook.
TPrintHook SetPrintHook(TPrintHook hook);
TFileHook SetFileHook(TFileHook hook);

} // namespace Report
