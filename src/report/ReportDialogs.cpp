#include "ReportDialogs.h"

#include <QEvent>
#include <QFileDialog>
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
    if (!proposedFile.isEmpty())
        new TProposedFile(dialog, proposedFile);
    return dialog.exec() == QDialog::Accepted;
}

QString ShowSaveFileDialog(const TFileRequest &request)
{
    if (FileHook())
        return FileHook()(request);
    return QFileDialog::getSaveFileName(request.Owner, request.Caption, request.ProposedPath, request.Filter);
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
