#pragma once
// The program's file dialogs. Every one is Qt's own dialog with an icon
// provider that tells a file's type and icon by its name alone: the stock
// provider reads the content of files whose suffix it does not know (".vorn",
// ".raw") on the window's thread, which freezes the dialog and the program
// on a share that stops answering.
#include <QFileDialog>
#include <QString>

class QAbstractFileIconProvider;
class QObject;
class QWidget;

namespace FileDialogs {

// The provider every file dialog of the program uses (it lives as long as
// the program).
QAbstractFileIconProvider *NameOnlyIconProvider();

// Puts on `dialog` what every file dialog of the program has: Qt's own
// dialog, types and icons by name. Call before the dialog is shown.
void Prepare(QFileDialog &dialog);

// The same for the file models Qt's other dialogs hold (the print dialog's
// file name completion): every QFileSystemModel below `root`.
void NameOnlyModels(QObject *root);

// The dialogs of QFileDialog's static functions, prepared as above; an
// empty text when nothing was chosen. `path` may name a folder or a file
// in it (which is then proposed).
QString GetOpenFileName(QWidget *owner, const QString &caption, const QString &path, const QString &filter,
                        QFileDialog::Options options = {});
QString GetSaveFileName(QWidget *owner, const QString &caption, const QString &path, const QString &filter,
                        QFileDialog::Options options = {});

} // namespace FileDialogs
