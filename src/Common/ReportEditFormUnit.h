#pragma once
// The detached conclusion editor: a movable, always-on-top window in which the
// doctor types a card's conclusion next to the charts. The card window that
// opens it copies its text in and connects EditorClosed, through which the
// text and the modified flag come back when the editor closes; the editor
// then frees itself. Shared by the ECG and the blood-pressure card windows.
#include <QWidget>

class QMenu;
class QPlainTextEdit;
class TReportMemoMenu;

class TReportEditForm : public QWidget {
    Q_OBJECT
public:
    // `owner` is the card window; the editor stays a separate top-level window.
    explicit TReportEditForm(QWidget *owner);
    ~TReportEditForm() override;

    QPlainTextEdit *Memo1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    TReportMemoMenu *Menu = nullptr;

    QString Text() const;
    bool IsModified() const;
    void SetModified(bool modified);
    // Font, text and modified flag of the owner's memo.
    void LoadFrom(const QPlainTextEdit &memo);
    // Text and modified flag back into the owner's memo.
    void StoreTo(QPlainTextEdit &memo) const;
    // Puts the editor at the top right of `window`'s client area, 640 x 240,
    // restored from minimised or maximised, shown and in front.
    void PlaceBeside(QWidget *window);
    // Rebuilds "Вставить шаблон" from the settings' conclusion templates.
    void FillSampleMenu();

    // The owner's memo while the editor holds the text: disabled and silver.
    static void SetOwnerMemoEnabled(QPlainTextEdit *memo, bool enabled);

signals:
    // Sent once, while the editor closes, before it is freed.
    void EditorClosed(const QString &text, bool modified);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_closed = false;
};
