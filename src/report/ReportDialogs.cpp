#include "ReportDialogs.h"

#include "ReportExport.h"
#include "Common/AppMessageBox.h"
#include "Common/FileDialogUnit.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>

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
            if (auto *field = watched->findChild<QLineEdit *>(QStringLiteral("filename")))
                field->setText(Path);
        return QObject::eventFilter(watched, event);
    }

private:
    QString Path;
};
} // namespace

bool ShowPrintDialog(QWidget *owner, QPrinter &printer, const QString &proposedFile)
{
    if (PrintHook())
        return PrintHook()(owner, printer, proposedFile);
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    // Its file name completion lists the user's folder.
    FileDialogs::NameOnlyModels(&dialog);
    if (!proposedFile.isEmpty())
        new TProposedFile(dialog, proposedFile);
    return dialog.exec() == QDialog::Accepted;
}

namespace {

QString AskFileName(const TFileRequest &request, QFileDialog::Options options)
{
    if (FileHook())
        return FileHook()(request);
    return FileDialogs::GetSaveFileName(request.Owner, request.Caption, request.ProposedPath, request.Filter, options);
}

} // namespace

QString ShowSaveFileDialog(const TFileRequest &request)
{
    if (request.Extension.isEmpty())
        return AskFileName(request, {});
    TFileRequest again = request;
    for (;;) {
        // The dialog would ask about the typed name; the file written is another.
        const QString chosen = AskFileName(again, QFileDialog::DontConfirmOverwrite);
        if (chosen.isEmpty())
            return {};
        const QString path = WithExtension(chosen, request.Extension, request.OtherExtensions);
        if (ConfirmReplace(request.Owner, request.Caption, path))
            return path;
        again.ProposedPath = path;
    }
}

QString WithExtension(const QString &typed, const QString &extension, const QStringList &others)
{
    const QFileInfo info(typed);
    const QString name = info.fileName();
    QStringList known{extension};
    known += others;
    for (const QString &ext : known)
        if (!ext.isEmpty() && name.size() > ext.size() && name.endsWith(ext, Qt::CaseInsensitive))
            return typed;
    const QString folder = info.path();
    const QString withExtension = JoinExtension(name, extension);
    return typed.contains(QLatin1Char('/')) ? QDir(folder).filePath(withExtension) : withExtension;
}

bool ConfirmReplace(QWidget *owner, const QString &caption, const QString &path)
{
    const QFileInfo target(path);
    if (!target.exists() && !target.isSymLink())
        return true;
    // The dialog's own question, about the file that will be replaced.
    return AppMessageBox::Show(owner, target.fileName() + QStringLiteral(" уже существует.\nЗаменить его?"), caption,
                               AppMessageBox::IconWarning, AppMessageBox::ButtonsYesNo, AppMessageBox::mrNo)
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
