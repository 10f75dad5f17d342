#pragma once
// The print window of the blood-pressure report ("Печать"): the one report,
// prepared once when the window is made for the sections the chooser picked,
// its preview with zoom and paging, printing, the eight exports and mail.
#include "PresPrintFit.h"
#include "PresReportValues.h"
#include "bpstats/PresValueList.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class TPresReportView;

namespace Report {
class TBand;
class TReport;
class TReportObject;
class TReportPreview;
class TUserDataSet;
}

class TPresPrintForm : public QDialog {
    Q_OBJECT
public:
    TPresPrintForm(QWidget *owner, const std::vector<int> &correlationPairs, const TPresValueList &sectionList,
                   TPresReportView &view);
    ~TPresPrintForm() override;

    static constexpr int kZoomStepCount = 16;
    static double ZoomFactor(int index);

    // Header and footer values shared by every page; `value` is left as it
    // was for any other name.
    void GetCommonPresReportValue(const QString &name, QString &value) const;
    QString Report01GetValue(const QString &name);
    QString GetPrintDateText() const;
    QString GetPrintTimeText() const;
    static QString IntToDecimalText(int value) { return QString::number(value); }

    void Report01BeginDoc();
    void Report01BeforePrint(Report::TBand *band, Report::TReportObject *object);
    void FillDiagramPie(const QString &seriesName, int param, int interval, int low, int high,
                        const QString &picture, const QString &memo);

    void SetZoomIndex(int index);
    void ButtonPlusClick() { SetZoomIndex(ZoomIndex + 1); }
    void ButtonMinusClick() { SetZoomIndex(ZoomIndex - 1); }
    void ButtonPrevPageClick();
    void ButtonNextPageClick();
    void Preview01PageChanged();
    void ButtonPrintClick();
    void PNGButtonExportClick();
    // Prints the prepared report; `printed` hears the outcome when the run ends.
    void PrintPrepared(std::function<void(bool printed)> printed);
    bool SendReportByMail();
    // Export formats in menu order: PDF, WORD, EXCEL, HTML, BMP, JPEG, TIFF, GIF.
    void ExportTo(int format);
    // "Отчет для " and the patient's name made safe as a file name.
    QString ExportBaseName() const;
    // The file a print to a file proposes: the export's PDF name, in the
    // folder the form last printed a file into (kept in the program's
    // settings under PrintFolderKey, never the export's), else at home.
    QString ProposedPrintFile() const;
    static QString PrintFolderKey();

    Report::TReport *Report01() const { return Report.get(); }
    Report::TReportPreview *Preview01 = nullptr;
    QLabel *LabelPageNumber = nullptr;
    QComboBox *ComboBoxZoom = nullptr;
    QPushButton *ButtonPlus = nullptr, *ButtonMinus = nullptr, *ButtonPrevPage = nullptr, *ButtonNextPage = nullptr;
    QPushButton *PNGButtonPrint = nullptr, *PNGButtonExport = nullptr, *PNGButtonSendByMail = nullptr,
                *PNGButtonCancel = nullptr;
    QMenu *PopupMenuExport = nullptr;
    QWidget *PanelPreview = nullptr;
    // The folder the file dialog opens in first.
    QString ExportFolder;

    TPresReportView &View;
    const TPresValueList &SectionList;
    const std::vector<int> &CorrelationPairs;
    TPresValueList DiagramValues;
    double PrintDateTime = 0;
    int ZoomIndex = 9;
    TPresReportValues Values;
    // Slices (count, colour, label) of the six pies, by pie series name.
    struct TPieSlice {
        int Count;
        QColor Color;
        QString Label;
    };
    std::vector<TPieSlice> PieSlices(const QString &seriesName) const;

private:
    void FormCreate();
    void BuildControls();
    void DataSetFirst(Report::TUserDataSet *dataSet);
    bool Chosen(const char *key) const;
    void LayoutRules(Report::TBand *band);
    void DrawPicture(Report::TReportObject *object);
    void EqualizeRow(Report::TBand *band);
    void KeepRoomBelowRows(Report::TBand *band);

    std::unique_ptr<Report::TReport> Report;
    std::vector<std::pair<QString, std::vector<TPieSlice>>> Pies;
    double ConclusionChildHeight = 0;
    double CorrRowHeight = 0;
    std::map<const Report::TBand *, double> DesignHeights;
    std::map<const Report::TReportObject *, double> DesignTops; // table rows' bottom lines
    TPresTextFitter Fitter;
    double HeaderGrowth = 0; // the page header's height beyond its design
    QStringList ConclusionChunks;
};

// The report's pages, bands, data sets and memos (design data).
void BuildPresReportTemplate(Report::TReport &report);
