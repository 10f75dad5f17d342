#pragma once
// The print window of one ECG card: the nine report parts, those offered for
// the card in a check list whose marks live in the card's report-parts mask,
// one preview per part with zoom and paging, printing of the checked parts or
// of the shown sheet, and export of the checked parts.
#include "EcgReportPictures.h"

#include <QDialog>

#include <array>
#include <memory>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class TRepeatButton;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QPainter;
class TCardView;
class TEcgReportSource;
class TPrintPicker;

namespace Report {
class TBand;
class TPicture;
class TReport;
class TReportObject;
class TReportPreview;
}

class TCardPrintForm : public QDialog {
    Q_OBJECT
public:
    // Reads the card window through `source`; `view` may be null in tests.
    TCardPrintForm(QWidget *owner, TCardView *view, std::unique_ptr<TEcgReportSource> source);
    ~TCardPrintForm() override;

    static constexpr int kZoomStepCount = 16;
    static double ZoomFactor(int step);

    int ItemToPart(int item) const;
    static QString GetPartCaption(int part);
    static QString MakeSheetFileName(const QString &base, int page, int pageCount);
    static QString GetImageExtension();
    static int GetImageResolution();
    QString GetPrintDateText() const;
    QString GetPrintTimeText() const;
    int GetCheckedPartCount() const;
    int GetCheckedSheetCount() const;
    bool IsPartPrintable(int part) const;
    // Whether a printable part's prepared sheets hold anything of the card:
    // a strip part without rows and the deviations without any print only
    // their "Нет выбранных ..." line.
    bool PartHoldsData(int part) const;
    void SetZoomStep(int step);
    int BuildCommonReport();
    // The file name the export offers: "Отчет для " and the sanitised patient name.
    QString ExportBaseName() const;
    // The file a print to a file proposes: the export's PDF name, in the
    // folder the form last printed a file into (kept in the program's
    // settings under PrintFolderKey, never the export's), else at home.
    QString ProposedPrintFile() const;
    static QString PrintFolderKey();
    static QString NormalizeDateTimeText(const QString &text);
    // The six lines of the mailed "PatientInfo.txt".
    QStringList MailInfoLines() const;

    // Handlers of the shared preview controls and buttons.
    void ReportItemListClick();
    void ReportItemListDblClick();
    void ButtonZoomPlusClick();
    void ButtonZoomMinusClick();
    void ComboBoxZoomChange(int index);
    void ButtonCurrentPagePrintClick();
    void ButtonPrevPageClick();
    void ButtonNextPageClick();
    void frxPreviewPageChanged();
    void ButtonPrintClick();
    void ButtonExportClick();
    void ButtonSendByMailClick();
    void ButtonCancelClick();
    void NExportToPDFClick();
    void NExportToRTFClick();
    void NExportToXLSClick();
    void NExportToHTMClick();
    void NExportToBMPClick();
    void NExportToJPGClick();
    void NExportToTIFClick();
    void NExportToGIFClick();

    // Prepares every offered part (what showing the form does).
    void FormShow();
    void PreparePart(int part);
    Report::TReport *PartReport(int part) const { return PartReports[static_cast<size_t>(part)].get(); }
    Report::TReport *CommonReport() const { return ReportCommon.get(); }
    Report::TReportPreview *PartPreview(int part) const { return PartPreviews[static_cast<size_t>(part)]; }
    QLabel *PartPageLabel(int part) const { return PartPageLabels[static_cast<size_t>(part)]; }
    QComboBox *PartZoomBox(int part) const { return PartZoomBoxes[static_cast<size_t>(part)]; }
    QWidget *PartPanel(int part) const { return PartPanels[static_cast<size_t>(part)]; }
    QListWidget *ItemList() const { return ReportItemList; }
    QMenu *ExportMenu() const { return PopupMenuExport; }
    // The folder the file dialog opens in first.
    QString ExportFolder;

    // Report events: the trend pictures and the fragment rows.
    void frxReport00BeforePrint(Report::TBand *band, Report::TReportObject *sender);
    // The doctor's name under the conclusion, its width and the signature
    // line and caption beside it.
    void PlaceSignatureName();
    void frxReport02BeginDoc();
    void frxReport02BeforePrint(Report::TReportObject *sender);
    void frxReport03BeginDoc();
    void frxReport03AfterPrint(Report::TBand *band);
    void frxReport03BeforePrint(Report::TReportObject *sender);
    void frxReport04BeginDoc();
    void frxReport04AfterPrint(Report::TBand *band);
    void frxReport04BeforePrint(Report::TReportObject *sender);
    void frxReport07BeginDoc();
    void frxReport07AfterPrint(Report::TBand *band);
    void frxReport07BeforePrint(Report::TReportObject *sender);
    void SetComplexUpFrame(Report::TReportObject *object, int slot);
    void SetComplexDownFrame(Report::TReportObject *object, int slot);
    void SetComplexTimeFrame(Report::TReportObject *object, int slot);
    void SetComplexHrFrame(Report::TReportObject *object, int slot);
    void RenderReport07Picture(Report::TPicture *picture, int slot, int kind);
    void DrawTrendPicture(Report::TPicture *picture, int graph, int part);
    void RenderReport04Picture(Report::TPicture *picture, int kind);
    void RenderReport03Picture(Report::TPicture *picture, int kind);

    // Report options: each clamps, and only a changed value prepares its
    // own part again.
    void SetTablesMode(int value);
    void SetFragmentsPerSheet(int value);
    void SetFragmentHZoom(int value);
    void SetFragmentVZoom(int value);
    void SetFragmentShift1(int value);
    void SetFragmentShift2(int value);
    void SetArrhythmiasPerSheet(int value);
    void RebuildFragmentReport();
    void SetFullEcgHZoom(int value);
    void SetFullEcgVZoom(int value);
    void SetFullEcgShift1(int value);
    void SetFullEcgShift2(int value);
    void SetFullEcgShift3(int value);
    void RebuildFullEcgReport();
    // Captions of the channel items: "1 канал = +5 мм".
    void PopupMenu03OptionsPopup();
    void PopupMenu08OptionsPopup();

    // ---- Pickers: the fragments of report 03, the print labels of report 08 ----
    int GetFragmentListCapacity() const;
    int GetFullEcgListCapacity() const;
    void SetFragmentListTop(int first);
    void SetFullEcgListTop(int first);
    static void FillGradient(QPainter &canvas, const QColor &top, const QRect &rect, const QColor &bottom);
    void DrawFragmentLead(int fragment, int lead, const QRect &rect, const QColor &pen, QPainter &canvas) const;
    void DrawFullEcgChannel(int label, int channel, const QRect &rect, const QColor &pen, QPainter &canvas) const;
    void PaintBox03FragListPaint(QPainter &canvas, int item, int x, int height) const;
    void PaintBox08FragListPaint(QPainter &canvas, int item, int x, int height) const;
    // "Выбрать для печати" and a double click on an item.
    void NReport03SelectForPrintClick(int item);
    void NReport08SelectForPrintClick(int item);
    void FullEcgLabelsChanged();
    TPrintPicker *FragmentPicker() const { return Panel03Frags; }
    TPrintPicker *FullEcgPicker() const { return Panel08Frags; }
    QMenu *FullEcgShiftMenu() const { return PopupMenu08Options; }

    void frxReport08BeginDoc();
    void frxReport08BeforePrint(Report::TReportObject *sender);
    void RenderReport08Picture(Report::TPicture *picture, int kind);

    QComboBox *OptionBox(const QString &name) const;
    TRepeatButton *ArrhythmiaButton(bool plus) const { return plus ? RepeatButton04Plus : RepeatButton04Minus; }
    QLineEdit *ArrhythmiaEdit() const { return Edit04ArithmPerPage; }
    QMenu *FragmentShiftMenu() const { return PopupMenu03Options; }

    // ---- Members (options read by the report builders) -------------------
    double PrintTime = 0;
    int ZoomStep = 9;
    int TablesMode = 2;
    int FragmentsPerSheet = 5;
    int FragmentHZoom = 1;
    int FragmentVZoom = 1;
    int FragmentListTop = 0;
    int FragmentShift[2] = {0, 0};
    int FragmentFreeSpace = 0;
    int ArrhythmiasPerSheet = 8;
    int ArrhythmiaFreeSpace = 0;
    // A change of ArrhythmiasPerSheet waits to be laid out.
    bool ArrhythmiaRebuildDue = false;
    bool ArrhythmiaRebuilding = false;
    int ComplexFreeSpace = 0;
    int FullEcgHZoom = 1;
    int FullEcgVZoom = 1;
    int FullEcgListTop = 0;
    int FullEcgShift[3] = {0, 0, 0};
    int FullEcgWindowLength = 0;
    TCardView *View = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FormDestroy();
    void SetUiTexts();
    QWidget *CreatePartPanel(int part);
    void PanelButtonsResize();
    int ShownPart() const;
    void InstallHooks(int part);
    void InstallPictureHooks(int part);
    void AddPartOptions(int part, QWidget *header, QHBoxLayout *layout);
    QMenu *MakeShiftMenu(QWidget *header, int part, int channels);
    void SetShift(int part, int channel, int value);
    QWidget *CreatePicker(int part);
    void RebuildPart(int part, bool blockOptions = true);
    // Stores a changed option and shows it in its list; false when unchanged.
    bool StoreOption(int &member, int value, const QString &listName);
    bool IsComplexSlotFilled(int slot) const;
    void Export(int kind);
    void AppendPartSheets(int part);

    std::unique_ptr<TEcgReportSource> Source;
    // The first report's conclusion band and memo as designed, and the right
    // edge of its signature block.
    double ConclusionDesignHeight = 0;
    double ConclusionMemoHeight = 0;
    double SignatureRight = 0;
    // The card's trends, read once per preparation of the trend report.
    std::shared_ptr<EcgPictures::TTrendData> Trends;
    // Stamps the keys of the pictures of one laying out (see EcgPictureDrawing).
    quint64 PictureStamp = 0;
    QString PictureKey(const QString &what, const QSize &size) const;
    bool Shown = false;
    std::array<QWidget *, 9> PartPanels{};
    std::array<std::unique_ptr<Report::TReport>, 9> PartReports;
    std::array<Report::TReportPreview *, 9> PartPreviews{};
    std::array<QComboBox *, 9> PartZoomBoxes{};
    std::array<QLabel *, 9> PartPageLabels{};
    std::unique_ptr<Report::TReport> ReportCommon;
    QListWidget *ReportItemList = nullptr;
    QStackedWidget *PanelPreview = nullptr;
    QWidget *PanelButtons = nullptr;
    QPushButton *ButtonPrint = nullptr;
    QPushButton *ButtonExport = nullptr;
    QPushButton *ButtonSendByMail = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QMenu *PopupMenuExport = nullptr;
    QLineEdit *Edit04ArithmPerPage = nullptr;
    TRepeatButton *RepeatButton04Plus = nullptr;
    TRepeatButton *RepeatButton04Minus = nullptr;
    QMenu *PopupMenu03Options = nullptr;
    QMenu *PopupMenu08Options = nullptr;
    TPrintPicker *Panel03Frags = nullptr;
    TPrintPicker *Panel08Frags = nullptr;
    // The raw recording of the report 08 picker, read once per paint.
    mutable EcgPictures::TRawSource PickerRaw;
};

// Lets the card window open this form from its print command.
void RegisterCardPrintForm();
