#pragma once
// The program's file dialogs. They look nothing up on the window's thread:
// a folder is listed, and a typed path looked at, on a thread of their own
// (FolderLook), so a share that stops answering leaves the dialog and the
// program answering. Types and icons come from names alone (reading a file
// to tell its type waits on such a share too). A typed file whose share does
// not answer in time is handed back as typed: what opens or writes it runs
// behind its own progress window.
#include <QDialog>
#include <QFileDialog>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "FolderLook.h"

class QAbstractFileIconProvider;
class QComboBox;
class QCompleter;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QStringListModel;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class TFileDialog : public QDialog
{
    Q_OBJECT
public:
    // A file to open (it must exist, unless its share does not answer), a
    // file to write, a folder.
    enum TMode { OpenFile, SaveFile, ChooseFolder };

    TFileDialog(QWidget *owner, const QString &caption, TMode mode);
    ~TFileDialog() override;

    TMode Mode() const { return DialogMode; }

    // "Name (*.a *.b)" each; the first is chosen.
    void SetNameFilters(const QStringList &filters);
    QStringList NameFilters() const;
    // Files whose names no pattern of the chosen filter takes are not listed.
    void SelectNameFilter(const QString &filter);

    // The folder shown (absolute); its listing arrives later.
    void SetDirectory(const QString &folder);
    QString Directory() const { return Folder; }
    // A name in the folder shown, or a path, put into the name box.
    void SelectFile(const QString &name);
    // Shows the folder `path` names, or the folder it is in with its name
    // proposed, as soon as a look tells which; until then the second. A
    // folder dialog selects the folder in the one it is in, once a look has
    // found a folder there.
    void Propose(const QString &path);
    // What the dialog was ended with; before that, the path the name box
    // names (or the folder shown, for a folder with an empty box).
    QString SelectedFile() const;
    // Whether `Propose` was told its path names no folder.
    bool ProposedIsNotAFolder() const { return ProposedNotDir; }
    // The look `Propose` asked for and the listing of the folder shown have
    // both arrived.
    bool Settled() const;

    // A save of a file that exists asks first unless this is off.
    void SetConfirmOverwrite(bool on) { ConfirmOverwrite = on; }

public slots:
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The path typed into the name box, as the dialog reads it.
    QString TypedPath(const QString &text) const;
    void Show(const TPathLook &look);
    void Fill();
    void ItemActivated(QTreeWidgetItem *item);
    void ItemClicked(QTreeWidgetItem *item);
    void TextChanged(const QString &text);
    void Checked(const TPathLook &look);
    void NoAnswer();
    void Finish(const QString &path);
    void Complete(const QString &folder, const QString &prefix);
    bool Takes(const TFolderEntry &entry) const;
    void SetStatus(const QString &text);

    TMode DialogMode;
    QString Folder;
    QString Chosen;
    QString Checking;
    bool ProposedNotDir = false;
    bool ProposalPending = false;
    bool ConfirmOverwrite = true;
    // How long a share has to answer before the dialog goes on without it.
    static constexpr int AnswerTime = 2000;
    // Listings that arrived, by folder: what the completion offers.
    QHash<QString, TPathLook> Listed;
    // Folders asked for by the completion and not answered yet.
    QSet<QString> Asked;
    QStringList Filters;

    QLabel *FolderLabel;
    QPushButton *UpButton;
    QTreeWidget *List;
    QLabel *Status;
    QLineEdit *NameEdit;
    QComboBox *FilterBox;
    QLabel *FilterLabel;
    QPushButton *OkButton;
    QCompleter *Completer;
    QStringListModel *CompletionModel;
    QTimer *Deadline;
};

namespace FileDialogs {

// The provider every file model of the program uses (it lives as long as
// the program).
QAbstractFileIconProvider *NameOnlyIconProvider();

// The same for the file models Qt's other dialogs hold (the print dialog's
// file name completion): every QFileSystemModel below `root`.
void NameOnlyModels(QObject *root);

// An empty text when nothing was chosen. `path` may name a folder or a file
// in it (which is then proposed). `filter`: "Name (*.a);;Other (*)".
// QFileDialog::DontConfirmOverwrite is the one option they heed.
QString GetOpenFileName(QWidget *owner, const QString &caption, const QString &path, const QString &filter,
                        QFileDialog::Options options = {});
QString GetSaveFileName(QWidget *owner, const QString &caption, const QString &path, const QString &filter,
                        QFileDialog::Options options = {});

} // namespace FileDialogs
