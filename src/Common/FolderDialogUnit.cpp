#include "FolderDialogUnit.h"
#include "FileDialogUnit.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>

namespace {
QWidget *MainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            return w;
    return QApplication::activeWindow();
}
} // namespace

bool SelectDirectoryAdv(const QString &caption, const QString &root, QString &directory)
{
    TFileDialog dialog(MainWindow(), caption, TFileDialog::ChooseFolder);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Whether the folders handed in are folders is told by the dialog's own
    // looks, off the window's thread: either may be on a share.
    if (!root.isEmpty())
        dialog.SetDirectory(root);
    dialog.Propose(directory);
    const bool chosen = dialog.exec() == QDialog::Accepted;
    if (dialog.ProposedIsNotAFolder())
        directory.clear();
    if (!chosen)
        return false;
    // The dialog ends on a folder only once a look has found one there.
    directory = QDir::toNativeSeparators(dialog.SelectedFile());
    return true;
}
