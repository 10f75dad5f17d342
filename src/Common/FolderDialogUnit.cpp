#include "FolderDialogUnit.h"
#include "FileDialogUnit.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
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
    if (directory.isEmpty() || !QFileInfo(directory).isDir())
        directory.clear();

    QFileDialog dialog(MainWindow(), caption);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setFileMode(QFileDialog::Directory);
    // Qt's own dialog everywhere: it always has the path edit box.
    dialog.setOptions(QFileDialog::ShowDirsOnly);
    FileDialogs::Prepare(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::LookIn, caption);
    if (!directory.isEmpty()) {
        const QDir dir(directory);
        QDir parent = dir;
        if (parent.cdUp())
            dialog.setDirectory(parent.absolutePath());
        dialog.selectFile(dir.absolutePath());
    } else if (!root.isEmpty() && QFileInfo(root).isDir()) {
        dialog.setDirectory(root);
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || !QFileInfo(chosen.first()).isDir())
        return false;
    directory = QDir::toNativeSeparators(QDir::cleanPath(chosen.first()));
    return true;
}
