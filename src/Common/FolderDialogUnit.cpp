#include "FolderDialogUnit.h"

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
    // The dialog looks at the folder it starts in on this thread anyway
    // before it shows; this is the same look.
    if (!directory.isEmpty() && !QFileInfo(directory).isDir())
        directory.clear();
    const QString chosen =
        QFileDialog::getExistingDirectory(MainWindow(), caption, directory.isEmpty() ? root : directory);
    if (chosen.isEmpty())
        return false;
    directory = QDir::toNativeSeparators(chosen);
    return true;
}
