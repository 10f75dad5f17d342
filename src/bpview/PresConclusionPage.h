#pragma once
// The "Заключение врача" tab of the blood-pressure card window: the doctor's
// conclusion memo ReportEdit, the automatic-conclusion button, and the
// detached editor the conclusion can move into. While the editor is open it
// holds the text: the memo and the button are disabled, and the text comes
// back when the editor closes or when the window needs it (save, print).
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class TReportEditForm;

// Where the conclusion sheet sits on its panel: as wide as an A4 sheet at the
// screen's resolution, centred, or the panel's width less 4 pixels a side when
// the panel is narrower; the button follows the sheet's left edge.
struct TReportPageLayout {
    QRect Page;
    int ButtonLeft = 8;
};
TReportPageLayout ReportPageLayout(int pixelsPerInch, int clientWidth, int clientHeight);

class TPresConclusionPage : public QWidget {
    Q_OBJECT
public:
    explicit TPresConclusionPage(QWidget *parent = nullptr);
    ~TPresConclusionPage() override;

    QPlainTextEdit *ReportEdit = nullptr;
    QPushButton *GenerateAutoReport = nullptr;
    QWidget *PanelReportEdit = nullptr;
    QWidget *PanelReportPage = nullptr;
    // The open detached editor, or null.
    QPointer<TReportEditForm> ReportEditor;

    // The conclusion as the memo holds it (call SyncReportFromEditor first to
    // include an open editor's text); setting it clears the modified flag.
    QString ReportText() const;
    void SetReportText(const QString &text);
    // Replaces the whole text as an edit of the doctor's: it can be undone and
    // the conclusion counts as modified.
    void ReplaceReportText(const QString &text);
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

    // Lays the sheet out on PanelReportEdit; runs on every resize of it.
    void PanelReportEditResize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetMemoEnabled(bool enabled);
    QWidget *m_buttonBar = nullptr;
};
