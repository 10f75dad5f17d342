#pragma once
// The context menu of a conclusion memo, the same in the card windows' page
// memo and in the detached editor: undo, the clipboard, select all, and the
// settings' named templates, inserted at the caret. Template names are shown
// literally: an "&" in a name is a character, not a mnemonic.
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QPlainTextEdit;

// A template name as its menu item shows it: longer names are cut to 64
// characters and end in "...".
QString SampleMenuCaption(const QString &name);

class TReportMemoMenu : public QObject {
    Q_OBJECT
public:
    // The menu becomes the memo's context menu; both must outlive it.
    TReportMemoMenu(QPlainTextEdit *memo, QWidget *menuParent);

    // Rebuilds "Вставить шаблон" from the settings' templates.
    void FillSampleMenu();
    // Enables the clipboard items for the memo's selection and the clipboard.
    void PopupMenuPopup();
    void InsertSample(int index);
    // "Редактировать шаблоны": the template dialog, then this menu rebuilt.
    void EditSamplesClick();

    QMenu *PopupMenu = nullptr;
    QMenu *PasteSampleMenu = nullptr;
    QAction *Undo = nullptr, *EditSamples = nullptr, *Copy = nullptr, *Paste = nullptr, *Cut = nullptr,
            *Delete = nullptr, *SelectAll = nullptr;

private:
    QPlainTextEdit *Memo;
};
