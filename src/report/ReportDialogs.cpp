#include "ReportDialogs.h"

#include "Common/AppMessageBox.h"
#include "Common/FolderDialogUnit.h"
#include "Common/OffWindowWork.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace Report {

namespace {
TPrintHook &PrintHook()
{
    static TPrintHook hook;
    return hook;
}
TFileHook &FileHook()
{
    static TFileHook hook;
    return hook;
}
} // namespace

namespace {
// The platform's dialog fills its file field, as it is shown, with the
// document's name in the home folder; the program's own proposal is put
// there after it.
class TProposedFile : public QObject {
public:
    TProposedFile(QDialog &dialog, const QString &path) : QObject(&dialog), Path(path)
    {
        dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *field = watched->findChild<QLineEdit *>(QStringLiteral("filename"))) {
                field->setText(Path);
                // The field is wide enough for the whole path where the
                // screen leaves room; where it does not, it shows the path's
                // beginning, the folder the file goes into, rather than the
                // name's end (the user knows the name, not where it goes).
                int room = 1200;
                if (const QScreen *screen = field->screen())
                    room = screen->availableGeometry().width() * 2 / 3;
                const int need = field->fontMetrics().horizontalAdvance(Path) +
                                 field->fontMetrics().averageCharWidth() * 2 +
                                 field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) * 2 + 8;
                if (need > field->width())
                    field->setMinimumWidth(std::min(need, room));
                field->setCursorPosition(0);
            }
        return QObject::eventFilter(watched, event);
    }

private:
    QString Path;
};
} // namespace

namespace {

// Qt's print dialog checks a file to print to, on "OK", by creating it
// where it is named (a share that stops answering holds the window there,
// and an empty file stands at the name meanwhile), and its "..." is a file
// dialog of its own. The file is checked by the program instead, off the
// window's thread, once the dialog is closed; "..." is the program's file
// dialog.
void TakeFileChecksOver(QPrintDialog &dialog, const QString &proposedFile)
{
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
    auto *printers = dialog.findChild<QComboBox *>(QStringLiteral("printers"));
    if (!field || !printers)
        return;
    if (QCompleter *completer = field->completer())
        if (auto *names = qobject_cast<QFileSystemModel *>(completer->model()))
            names->setIconProvider(FileDialogs::NameOnlyIconProvider());
    if (auto *browse = dialog.findChild<QAbstractButton *>(QStringLiteral("fileBrowser"))) {
        QObject::disconnect(browse, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(browse, &QAbstractButton::clicked, &dialog, [&dialog, field, printers, proposedFile] {
            FileDialogs::TAsk ask;
            ask.Owner = &dialog;
            ask.Caption = QPrintDialog::tr("Print To File ...");
            // A form that has no folder of its own proposes its name at home:
            // the dialog then starts where it last chose a file, in this run
            // or an earlier one, with that name. A path the user typed, or the
            // form's own folder, is where it starts.
            const QString shown = field->text();
            const QFileInfo proposed(proposedFile);
            if (!proposedFile.isEmpty() && shown == proposedFile && proposed.absolutePath() == QDir::homePath()) {
                ask.Name = proposed.fileName();
            } else {
                ask.Start = shown;
            }
            ask.Key = QStringLiteral("print");
            ask.Options = QFileDialog::DontConfirmOverwrite;
            const QString chosen = FileDialogs::SaveFileName(ask);
            if (chosen.isEmpty())
                return;
            field->setText(chosen);
            printers->setCurrentIndex(printers->count() - 1);
        });
    }
    // The dialog's own checks run as before, all but the file's: a field it
    // finds disabled is no file to check.
    for (QDialogButtonBox *buttons : dialog.findChildren<QDialogButtonBox *>()) {
        if (!buttons->button(QDialogButtonBox::Ok))
            continue;
        QObject::disconnect(buttons, &QDialogButtonBox::accepted, &dialog, nullptr);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, field] {
            const QPointer<QLineEdit> named = field;
            const bool toFile = field->isEnabled();
            field->setEnabled(false);
            QMetaObject::invokeMethod(&dialog, "_q_checkFields", Qt::DirectConnection);
            if (named && toFile)
                named->setEnabled(true);
        });
    }
}

// `asked` tells whether the file chosen was asked about (replace it?) there:
// Qt's dialog no longer does; one standing in for it answers for it.
bool RunPrintDialog(QWidget *owner, QPrinter &printer, const QString &proposedFile, const QString &note, bool &asked)
{
    asked = PrintHook() != nullptr;
    if (PrintHook())
        return PrintHook()(owner, printer, proposedFile);
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(note.isEmpty() ? QStringLiteral("Печать") : QStringLiteral("Печать — ") + note);
    TakeFileChecksOver(dialog, proposedFile);
    if (!proposedFile.isEmpty())
        new TProposedFile(dialog, proposedFile);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

bool ShowPrintDialog(QWidget *owner, QPrinter &printer, const QString &proposedFile, const QString &note)
{
    QString proposal = proposedFile;
    for (;;) {
        bool asked = false;
        if (!RunPrintDialog(owner, printer, proposal, note, asked))
            return false;
        const QString typed = printer.outputFileName();
        if (typed.isEmpty())
            return true;
        // A print to a file writes a PDF: its name follows the rule of every
        // typed name, and a file the dialog did not ask about is asked here.
        const TTypedFileName name = TypedFileName(typed, QStringLiteral(".pdf"));
        if (!name.Ok()) {
            ShowNameRefusal(owner, name);
            proposal = typed;
            continue;
        }
        // A file the dialog did not ask about (Qt's asks about none) is
        // looked at here, off the window's thread.
        if ((!asked || name.Path != typed) && !ConfirmReplace(owner, QStringLiteral("Печать"), name.Path)) {
            proposal = name.Path;
            continue;
        }
        printer.setOutputFileName(name.Path);
        return true;
    }
}

namespace {

QString AskFileName(const TFileRequest &request, QFileDialog::Options options)
{
    if (FileHook())
        return FileHook()(request);
    FileDialogs::TAsk ask;
    ask.Owner = request.Owner;
    ask.Caption = request.Caption;
    // The proposed path's folder is the home folder then, where the dialog
    // starts anyway when it has no folder of its own.
    if (request.LastFolderFirst)
        ask.Name = QFileInfo(request.ProposedPath).fileName();
    else
        ask.Start = request.ProposedPath;
    ask.Filter = request.Filter;
    ask.Key = request.Key;
    ask.Options = options;
    return FileDialogs::SaveFileName(ask);
}

} // namespace

QString ShowSaveFileDialog(const TFileRequest &request)
{
    if (request.Extension.isEmpty())
        return AskFileName(request, {});
    return AskTypedFileName(request).Path;
}

TTypedFileName AskTypedFileName(const TFileRequest &request)
{
    TFileRequest again = request;
    for (;;) {
        // The dialog would ask about the typed name; the file written is another.
        const QString chosen = AskFileName(again, QFileDialog::DontConfirmOverwrite);
        if (chosen.isEmpty())
            return {};
        const TTypedFileName name = TypedFileName(chosen, request.Extension, request.OtherExtensions);
        if (!name.Ok()) {
            ShowNameRefusal(request.Owner, name);
            again.ProposedPath = chosen;
            again.LastFolderFirst = false;
            continue;
        }
        if (request.Confirm ? request.Confirm(name) : ConfirmReplace(request.Owner, request.Caption, name.Path))
            return name;
        again.ProposedPath = name.Path;
        again.LastFolderFirst = false;
    }
}

void ShowNameRefusal(QWidget *owner, const TTypedFileName &name)
{
    AppMessageBox::Show(owner, name.Refusal, QStringLiteral("Ошибка"), AppMessageBox::IconWarning);
}

bool ConfirmReplace(QWidget *owner, const QString &caption, const QString &path)
{
    // The folder may be on a share that stops answering: it is looked at off
    // the window's thread. A look given up is taken as "Нет".
    bool stands = false;
    if (!OffWindowWork::Run<bool>(
            owner, QStringLiteral("Проверка файла..."),
            [path](TWorkStop &) {
                const QFileInfo target(path);
                return target.exists() || target.isSymLink();
            },
            stands))
        return false;
    return !stands || AskReplace(owner, caption, path);
}

bool AskReplace(QWidget *owner, const QString &caption, const QString &path)
{
    // The dialog's own question, about the file that will be replaced.
    return AppMessageBox::Show(owner, QFileInfo(path).fileName() + QStringLiteral(" уже существует.\nЗаменить его?"),
                               caption, AppMessageBox::IconWarning, AppMessageBox::ButtonsYesNo, AppMessageBox::mrNo)
           == AppMessageBox::mrYes;
}

TPrintHook SetPrintHook(TPrintHook hook)
{
    TPrintHook previous = std::move(PrintHook());
    PrintHook() = std::move(hook);
    return previous;
}

TFileHook SetFileHook(TFileHook hook)
{
    TFileHook previous = std::move(FileHook());
    FileHook() = std::move(hook);
    return previous;
}

} // namespace Report
