#pragma once
// Folder picker: a resizable folder dialog with an edit box for a typed path,
// showing folders only, modal to the whole program.
#include <QString>

// `directory` names the folder selected first; it is emptied when it is
// found to name no folder (one on a share that does not answer is kept), and
// receives the chosen folder when the result is true. `root`, when not
// empty, is the folder the dialog starts from when there is no directory to
// select.
bool SelectDirectoryAdv(const QString &caption, const QString &root, QString &directory);
