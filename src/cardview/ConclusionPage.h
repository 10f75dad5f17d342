#pragma once
// The "Заключение врача" page: the conclusion memo ReportEdit on a sheet as
// wide as A4 paper, centred in the page, with the template menu. The text can
// move into the detached editor; while that is open it holds the text and
// the memo is disabled and silver.
#include <QPointer>
#include <QRect>
#include <QWidget>

class QFont;
class QPlainTextEdit;
class TReportEditForm;
class TReportMemoMenu;

// The sheet inside its panel: A4 width at the screen's resolution, centred
// when the panel is wider, else the panel less a 4-pixel margin.
QRect ReportPageRect(double logicalDpi, int clientWidth, int clientHeight);

class TConclusionPage : public QWidget {
    Q_OBJECT
public:
    explicit TConclusionPage(QWidget *parent);

    // The card's text, not modified.
    void LoadText(const QString &text);
    // The conclusion with an open editor's text first taken back.
    QString TakeText();
    // The conclusion as the doctor sees it now, in the editor when it is open.
    QString CurrentText() const;
    bool IsModified() const;
    void ClearModified();

    // Opens the editor beside `window` (its client area's top right), or
    // brings the open one back there.
    void ShowReportEditor(QWidget *window);
    void ReportEditorClosed(const QString &text, bool modified);
    void CloseReportEditor();
    void FillSampleMenu();
    // The settings' conclusion font, on the memo and on the open editor.
    void SetConclusionFont(const QFont &font);
    void PanelReportEditResize();

    QWidget *PanelReportEdit = nullptr;
    QWidget *PanelReportPage = nullptr;
    QPlainTextEdit *ReportEdit = nullptr;
    TReportMemoMenu *ReportMenu = nullptr;
    QPointer<TReportEditForm> ReportEditor;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
