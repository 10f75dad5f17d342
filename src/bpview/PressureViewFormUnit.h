#pragma once
// The blood-pressure card window: one ".bpm" card for the window's whole
// life. It holds the card's life cycle (load, modified state, the save
// question on close); the measurement table, charts and statistics pages
// are built on it.
#include "Common/MdiChildForm.h"

#include <memory>

class TPresCardDocument;
class TPresTrendChartPage;
class TPresConclusionPage;

class TPressureViewForm : public TMdiChildForm {
    Q_OBJECT
public:
    // `pack` may be null; the window keeps its own copy. A card that cannot
    // be read is reported by the window itself.
    TPressureViewForm(QWidget *owner, const QString &fileName, const TPackCardInfo *pack);
    ~TPressureViewForm() override;

    void FormClose(QObject *sender, TCloseAction &action) override;

    bool IsCardModified() const;
    // 0 = saved.
    int SavePresCard();
    QString GetCardCaption() const;

    QString GetCardFileName() const { return CardFileName; }
    const TPackCardInfo *GetPackInfo() const { return PackInfo.get(); }
    bool IsLoadFailed() const;
    // The card: header, records, analysis parameters and its open document.
    TPresCardDocument *Card() const { return Document.get(); }

    // ---- trend charts and conclusion (pages of their own) ----
    TPresTrendChartPage *TrendPage() const { return TrendChartPage; }
    TPresConclusionPage *ConclusionPage() const { return ReportPage; }
    void FillTrendCharts();
    void OpenReportEditor();
    void SyncReportFromEditor();
    void ReportEditorClosed(const QString &text, bool modified);
    void CloseReportEditor();
    bool IsReportModified() const;
    // ---- end trend charts and conclusion ----

protected:
    void FormShow() override;

private:
    void FormCreate();

    QString CardFileName;
    std::unique_ptr<TPackCardInfo> PackInfo;
    std::unique_ptr<TPresCardDocument> Document;
    // ---- trend charts and conclusion ----
    void CreateTrendAndReportPages();
    TPresTrendChartPage *TrendChartPage = nullptr;
    TPresConclusionPage *ReportPage = nullptr;
};
