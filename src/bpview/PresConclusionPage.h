#pragma once
// The "Заключение врача" tab of the blood-pressure card window: the doctor's
// conclusion memo ReportEdit, the automatic-conclusion button, and the
// detached editor the conclusion can move into. While the editor is open it
// holds the text: the memo and the button are disabled, and the text comes
// back when the editor closes or when the window needs it (save, print).
#include <QPointer>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class TReportEditForm;

class TPresConclusionPage : public QWidget {
    Q_OBJECT
public:
    explicit TPresConclusionPage(QWidget *parent = nullptr);
    ~TPresConclusionPage() override;

    QPlainTextEdit *ReportEdit = nullptr;
    QPushButton *GenerateAutoReport = nullptr;
    // The open detached editor, or null.
    QPointer<TReportEditForm> ReportEditor;

    // The conclusion as the memo holds it (call SyncReportFromEditor first to
    // include an open editor's text); setting it clears the modified flag.
    QString ReportText() const;
    void SetReportText(const QString &text);
    // After a successful save: neither the memo nor an open editor counts as
    // modified any more.
    void ClearReportModified();

    // Opens the editor beside `window` (its client area's top right), or
    // brings the open one back to that place.
    void OpenReportEditor(QWidget *window);
    void SyncReportFromEditor();
    void ReportEditorClosed(const QString &text, bool modified);
    void CloseReportEditor();
    bool IsReportModified() const;

private:
    void SetMemoEnabled(bool enabled);
};
