#include "ReportDialogs.h"

#include <QFileDialog>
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

bool ShowPrintDialog(QWidget *owner, QPrinter &printer)
{
    if (PrintHook())
        return PrintHook()(owner, printer);
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(QStringLiteral("Печать"));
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
