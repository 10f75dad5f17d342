#pragma once
// Folder picker: the system's folder dialog (the desktop's own where its
// platform theme or file-chooser portal offers one, Qt's elsewhere), folders
// only, with a box for a typed path, modal to the whole program.
#include <QString>

// `directory` names the folder the dialog starts in; it is emptied when it
// names no folder, and receives the chosen folder when the result is true.
// `root`, when not empty, is the folder the dialog starts in when there is
// no directory to start in.
bool SelectDirectoryAdv(const QString &caption, const QString &root, QString &directory);
