#pragma once
// The system's file and folder dialogs, the one way every window asks for a
// file or a folder: the desktop's own dialog where its platform theme or
// file-chooser portal offers one, Qt's widget dialog elsewhere, modal to the
// whole program.
//
// Qt's widget dialog does its work on the window's thread, so everything it
// would wait on there is kept small: it starts in a folder the program has
// looked at off the window first (the one the caller proposes, else the
// last this dialog chose, kept in the program's own settings, or the nearest
// folder of that one still there, each only when the user can read it),
// else in the home folder, saying in its title which folder did not answer
// or could not be read; it names the types of the files it
// lists by their names alone, never by their first bytes; and Qt's own
// memory of folders (its QtProject settings) is neither read nor kept.
//
// Each dialog opens large enough to show its columns whole, within the
// screen, and keeps the size and column widths the user gives it, by its
// name, in the program's settings. Its filters match names in any case,
// in the desktop's own dialog as in Qt's.
#include <QFileDialog>
#include <QString>

class QWidget;

namespace FileDialogs {

struct TAsk {
    QWidget *Owner = nullptr; // null: the main window
    QString Caption;          // empty: the dialog's own
    // The folder to start in, or a file whose folder the dialog starts in
    // and whose name it proposes.
    QString Start;
    // The name a save proposes when `Start` names no file: in `Start`'s
    // folder, else in the dialog's last (or the nearest folder of it still
    // there), else at home.
    QString Name;
    QString Filter;
    // The dialog's own name in the program's settings: the folder it last
    // chose is kept under it and is where it starts when `Start` names no
    // folder, as are the size and column widths Qt's dialog was left with.
    // Empty: nothing is kept.
    QString Key;
    // The folder to start in when `Start` names none (nor the dialog's last).
    QString Otherwise;
    QFileDialog::Options Options;
    QString *SelectedFilter = nullptr;
    // Receives the folder the dialog started in.
    QString *StartedIn = nullptr;
};

// Empty when the user took nothing.
QString OpenFileName(const TAsk &ask);
QString SaveFileName(const TAsk &ask);
QString ExistingDirectory(const TAsk &ask);

// The icons and type names of the dialogs, by the name alone, for any other
// list of files the program shows.
QAbstractFileIconProvider *NameOnlyIconProvider();

// What the dialog says in its title when the folder it was to start in did
// not answer, and it starts in the home folder instead.
QString NotAnsweringNote(const QString &folder);

// What a save into `path` finds of its folder. A save writes only into a
// folder that is there (a mistyped one is never made): a dialog refuses a
// name in one that is not, with MissingFolderText, and comes again in the
// nearest folder above it that is. Reads the file system: run it off the
// window's thread.
struct TFolderLook {
    bool Missing = false;
    QString Nearest; // when missing: the nearest folder above that is there, empty when none
};
TFolderLook LookAtFolderOf(const QString &path);
QString MissingFolderText();

// What the dialog says in its title when a folder it was to start in is one
// the user cannot read, and it starts in the nearest one the user can
// (else at home) instead.
QString UnreadableNote(const QString &folder);

// How long the start folder is waited for before the home folder is taken.
void SetStartLookLimitForTest(int milliseconds);

// A folder the program keeps by a name of its own beside the dialogs'
// (the folder a form last wrote a file into), so the next run finds it.
void KeepFolder(const QString &key, const QString &folder);
// The folder kept under `key` (by KeepFolder, or by the dialog of that
// name), looked at off the window's thread as a dialog's start is: empty
// when none is kept or it is no longer a folder the user can read; empty
// too when it did not answer in time, and then `note` says so in the words
// a dialog's title would (as when the user cannot read it).
QString KeptFolderThere(const QString &key, QString *note = nullptr);

// The name filters as the desktop's own dialog is handed them: its patterns
// match one case only, so each letter of a pattern is offered in both
// ("*.dat" becomes "*.[dD][aA][tT]"); the caption before the patterns is
// kept as it is.
QString AnyCaseFilter(const QString &filter);

} // namespace FileDialogs

// Folder picker: the system's folder dialog, folders only, with a box for a
// typed path.
// `directory` names the folder the dialog starts in; it is emptied when it
// names no folder, and receives the chosen folder when the result is true.
// `root`, when not empty, is the folder the dialog starts in when there is
// no directory to start in.
bool SelectDirectoryAdv(const QString &caption, const QString &root, QString &directory);
