/*
 * Runs the print window: a list of report parts to tick, a preview per part, and the buttons that
 * print, export or mail the ticked ones. A part number indexes the arrays of reports, panels,
 * previews and zoom boxes and is also the part's bit in the stored mask, while list rows are
 * mapped to it by caption. The constructor builds the reports and panels, the first show prepares
 * the offered parts, and printing gathers their prepared sheets in ReportCommon. The destructor
 * writes changed ticks back to Source.
 */
#include "CardPrintFormUnit.h"
#include "EcgPictureDrawing.h"

#include "EcgReportSource.h"
#include "EcgReportTemplates.h"
#include "EcgReportValues.h"
#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
#include "Common/DelphiTime.h"
#include "Common/FileNameSanitizer.h"
#include "Common/MessageFormUnit.h"
#include "platform/ScreenFit.h"
#include "Common/RepeatButtonUnit.h"
#include "report/Report.h"
#include "report/ReportExport.h"
#include "report/ReportMail.h"
#include "report/ReportPreview.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

// Runs in step with kZoomTexts: the index in the combo box is the zoom step, so both arrays must
// keep the same order and length.
const double kZoomSteps[TCardPrintForm::kZoomStepCount] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8,
                                                           0.9, 1.0, 1.2, 1.5, 2.0, 3.0, 4.0, 5.0};
const char *const kZoomTexts[TCardPrintForm::kZoomStepCount] = {"10%",  "20%",  "30%",  "40%",  "50%",  "60%",
                                                                "70%",  "80%",  "90%",  "100%", "120%", "150%",
                                                                "200%", "300%", "400%", "500%"};

// The bottom row: four buttons of 120 x 25, 4 pixels apart, centred.
class TButtonPanel : public QWidget {
public:
    using QWidget::QWidget;
    // Left empty until the four buttons exist, because PanelButtonsResize uses them without a null
    // test; resizes before that do nothing.
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (OnResize)
            OnResize();
    }
};

// Two digits, so part 3 gives "03"; the object names of a part's widgets are made with it.
QString PartNumber(int part)
{
    return QStringLiteral("%1").arg(part, 2, 10, QLatin1Char('0'));
}

} // namespace

TCardPrintForm::TCardPrintForm(QWidget *owner, TCardView *view, std::unique_ptr<TEcgReportSource> source)
    : QDialog(owner, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      View(view), Source(std::move(source))
{
    setWindowTitle(QStringLiteral("Печать"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter, 1);
    ReportItemList = new QListWidget(splitter);
    ReportItemList->setMinimumWidth(180);
    PanelPreview = new QStackedWidget(splitter);
    splitter->setStretchFactor(1, 1);
    // The report must exist before its hooks, which keep a raw pointer to it, and the panel's
    // combo box takes the current ZoomStep. The page is added in part order, but pages are chosen
    // by widget, not by index.
    for (int part = 0; part < kEcgPartCount; ++part) {
        PartReports[part] = CreateEcgReport(part);
        InstallHooks(part);
        InstallPictureHooks(part);
        PartPanels[part] = CreatePartPanel(part);
        PanelPreview->addWidget(PartPanels[part]);
    }
    ReportCommon = CreateCommonReport();

    auto *buttons = new TButtonPanel(this);
    buttons->setFixedHeight(33);
    PanelButtons = buttons;
    layout->addWidget(PanelButtons);
    ButtonPrint = new QPushButton(QStringLiteral("Печать"), PanelButtons);
    ButtonExport = new QPushButton(QStringLiteral("Экспорт"), PanelButtons);
    ButtonSendByMail = new QPushButton(QStringLiteral("Отправить"), PanelButtons);
    ButtonCancel = new QPushButton(QStringLiteral("Закрыть"), PanelButtons);
    buttons->OnResize = [this] { PanelButtonsResize(); };
    connect(ButtonPrint, &QPushButton::clicked, this, &TCardPrintForm::ButtonPrintClick);
    connect(ButtonExport, &QPushButton::clicked, this, &TCardPrintForm::ButtonExportClick);
    connect(ButtonSendByMail, &QPushButton::clicked, this, &TCardPrintForm::ButtonSendByMailClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TCardPrintForm::ButtonCancelClick);

    PopupMenuExport = new QMenu(this);
    const std::pair<const char *, void (TCardPrintForm::*)()> items[8] = {
        {"Экспорт в документ PDF", &TCardPrintForm::NExportToPDFClick},
        {"Экспорт в документ WORD", &TCardPrintForm::NExportToRTFClick},
        {"Экспорт в документ EXCEL", &TCardPrintForm::NExportToXLSClick},
        {"Экспорт в документ HTML", &TCardPrintForm::NExportToHTMClick},
        {"Экспорт в набор картинок BMP", &TCardPrintForm::NExportToBMPClick},
        {"Экспорт в набор картинок JPEG", &TCardPrintForm::NExportToJPGClick},
        {"Экспорт в набор картинок TIFF", &TCardPrintForm::NExportToTIFClick},
        {"Экспорт в набор картинок GIF", &TCardPrintForm::NExportToGIFClick}};
    for (const auto &[caption, handler] : items)
        connect(PopupMenuExport->addAction(QString::fromUtf8(caption)), &QAction::triggered, this, handler);

    connect(ReportItemList, &QListWidget::currentRowChanged, this, [this] { ReportItemListClick(); });
    connect(ReportItemList, &QListWidget::itemDoubleClicked, this, [this] { ReportItemListDblClick(); });
    // Comes last: it fills the list and sets captions, so the list and the part panels must
    // already be there.
    FormCreate();
}

TCardPrintForm::~TCardPrintForm()
{
    // Runs in the destructor body, while Source and the list widget are both still alive.
    FormDestroy();
}

double TCardPrintForm::ZoomFactor(int step)
{
    // Out-of-range steps are clamped: -1 gives 10% and 16 gives 500%.
    return kZoomSteps[std::clamp(step, 0, kZoomStepCount - 1)];
}

// Builds one part's page: the header row, a picker for parts 3 and 8, and the preview. The buttons
// of the different pages share the same handlers, which ask ShownPart which part is meant; that
// works because the stack shows one page at a time.
QWidget *TCardPrintForm::CreatePartPanel(int part)
{
    const QString n = PartNumber(part);
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("Panel") + n);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *header = new QWidget(panel);
    header->setAutoFillBackground(true);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(4, 2, 4, 2);
    auto *label = new QLabel(QStringLiteral("Лист 1"), header);
    label->setObjectName(QStringLiteral("Label") + n + QStringLiteral("PageNumber"));
    label->setMinimumWidth(90);
    auto *plus = new TRepeatButton(header);
    plus->setObjectName(QStringLiteral("Button") + n + QStringLiteral("Plus"));
    auto *minus = new TRepeatButton(header);
    minus->setObjectName(QStringLiteral("Button") + n + QStringLiteral("Minus"));
    plus->SetCaption(QStringLiteral("+"));
    minus->SetCaption(QStringLiteral("−"));
    for (TRepeatButton *b : {plus, minus}) {
        b->setFixedSize(25, 25);
        b->SetDelayOne(500);
        b->SetDelayTwo(100);
    }
    plus->OnClick = [this](TRepeatButton *) { ButtonZoomPlusClick(); };
    minus->OnClick = [this](TRepeatButton *) { ButtonZoomMinusClick(); };
    auto *print = new QPushButton(QStringLiteral("Печать листа"), header);
    print->setObjectName(QStringLiteral("Button") + n + QStringLiteral("Print"));
    auto *prev = new QPushButton(QStringLiteral("<"), header);
    prev->setObjectName(QStringLiteral("Button") + n + QStringLiteral("PrevPage"));
    auto *next = new QPushButton(QStringLiteral(">"), header);
    next->setObjectName(QStringLiteral("Button") + n + QStringLiteral("NextPage"));
    prev->setFixedWidth(30);
    next->setFixedWidth(30);
    auto *caption = new QLabel(EcgPartCaption(part), header);
    // SetUiTexts finds the label by this name, so the two must change together.
    caption->setObjectName(QStringLiteral("Panel") + n + QStringLiteral("Caption"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    auto *zoom = new QComboBox(header);
    zoom->setObjectName(QStringLiteral("ComboBox") + n);
    for (const char *t : kZoomTexts)
        zoom->addItem(QString::fromLatin1(t));
    zoom->setCurrentIndex(ZoomStep);
    plus->setToolTip(QStringLiteral("Увеличить масштаб"));
    minus->setToolTip(QStringLiteral("Уменьшить масштаб"));
    print->setToolTip(QStringLiteral("Распечатать текущую страницу"));
    prev->setToolTip(QStringLiteral("Предыдущая страница"));
    next->setToolTip(QStringLiteral("Следующая страница"));
    zoom->setToolTip(QStringLiteral("Масштаб просмотра"));
    h->addWidget(label);
    h->addWidget(plus);
    h->addWidget(minus);
    h->addWidget(zoom);
    h->addWidget(print);
    h->addWidget(prev);
    h->addWidget(next);
    h->addSpacing(12);
    AddPartOptions(part, header, h);
    h->addWidget(caption, 1);
    // Its option controls make the row wider than a small screen: it
    // scrolls sideways there rather than widening the window.
    v->addWidget(ScreenFit::SidewaysStrip(header));
    if (part == 3 || part == 8)
        v->addWidget(CreatePicker(part));
    auto *preview = new Report::TReportPreview(panel);
    preview->setObjectName(QStringLiteral("frxPreview") + n);
    v->addWidget(preview, 1);
    connect(print, &QPushButton::clicked, this, &TCardPrintForm::ButtonCurrentPagePrintClick);
    connect(prev, &QPushButton::clicked, this, &TCardPrintForm::ButtonPrevPageClick);
    connect(next, &QPushButton::clicked, this, &TCardPrintForm::ButtonNextPageClick);
    // `activated` comes only from the user's choice, so the setCurrentIndex in SetZoomStep does
    // not call back into it.
    connect(zoom, &QComboBox::activated, this, &TCardPrintForm::ComboBoxZoomChange);
    connect(preview, &Report::TReportPreview::PageChanged, this, &TCardPrintForm::frxPreviewPageChanged);
    // Handlers reach the widgets through these arrays, so they must be filled before the part can
    // be shown.
    PartPreviews[part] = preview;
    PartZoomBoxes[part] = zoom;
    PartPageLabels[part] = label;
    return panel;
}

// Connects a report to the form: OnGetValue answers the names in its memos, and OnBeginDoc decides
// before the layout which bands appear.
void TCardPrintForm::InstallHooks(int part)
{
    Report::TReport *r = PartReports[part].get();
    Report::TUserDataSet *arithm = r->FindDataSet(QStringLiteral("frxUserDataSet01a"));
    Report::TUserDataSet *deviation = r->FindDataSet(QStringLiteral("frxUserDataSet05a"));
    r->OnGetValue = [this, part, arithm, deviation](const QString &name) -> std::optional<QString> {
        // Built anew for each value asked, so the record numbers are those of the row being
        // printed and the office names follow the current configuration. A report without one of
        // the data sets gets record number 0.
        TEcgReportContext context;
        context.Source = Source.get();
        context.PrintTime = PrintTime;
        context.ArithmRecNo = arithm ? arithm->RecNo : 0;
        context.DeviationRecNo = deviation ? deviation->RecNo : 0;
        context.HealthOfficeName = GlobalConfig().HealthOfficeName;
        context.ShortHealthOfficeName = GlobalConfig().ShortHealthOfficeName;
        return GetEcgReportValue(part, context, name);
    };
    r->OnBeginDoc = [this, part, r] {
        auto show = [r](const char *band, bool visible) {
            // A band name that the report does not have is passed over.
            if (Report::TBand *b = r->FindBand(QString::fromLatin1(band)))
                b->Visible = visible;
        };
        if (part == 1) {
            // Mode 0 prints the Arithm table alone, mode 1 the St table alone, and another value
            // prints both.
            for (const char *b : {"Header01Arithm", "MasterData01Arithm", "Footer01Arithm"})
                show(b, TablesMode != 1);
            for (const char *b : {"Header01St", "MasterData01St", "Footer01St"})
                show(b, TablesMode != 0);
        } else if (part == 5) {
            // With detail rows the table prints with its header and footer;
            // without any only the no-data line does.
            const bool rows = r->FindDataSet(QStringLiteral("frxUserDataSet05a"))->RangeEndCount != 0;
            for (const char *b : {"PageHeader05", "Header05", "MasterData05", "PageFooter05"})
                show(b, rows);
            show("NoData05", !rows);
        } else if (part == 2) {
            frxReport02BeginDoc();
        } else if (part == 3) {
            frxReport03BeginDoc();
        } else if (part == 4) {
            frxReport04BeginDoc();
        } else if (part == 7) {
            frxReport07BeginDoc();
        } else if (part == 8) {
            frxReport08BeginDoc();
        }
    };
}

// Attaches the handlers that act while bands and objects are being printed, for the parts that
// need them.
void TCardPrintForm::InstallPictureHooks(int part)
{
    Report::TReport *r = PartReports[part].get();
    if (part == 0) {
        // These measures are read before the first preparation, so they are the template's own
        // values.
        if (Report::TBand *b = r->FindBand(QStringLiteral("BandReport")))
            ConclusionDesignHeight = b->Height;
        if (Report::TMemo *m = r->FindMemo(QStringLiteral("MemoReport")))
            ConclusionMemoHeight = m->Rect.height();
        if (Report::TMemo *m = r->FindMemo(QStringLiteral("Memo77")))
            SignatureRight = m->Rect.right();
        r->OnBeforePrint = [this](Report::TBand *band, Report::TReportObject *object) { frxReport00BeforePrint(band, object); };
    } else if (part == 2) {
        r->OnBeforePrint = [this](Report::TBand *, Report::TReportObject *object) { frxReport02BeforePrint(object); };
        r->OnAfterPrint = nullptr;
    } else if (part == 3) {
        r->OnBeforePrint = [this](Report::TBand *, Report::TReportObject *object) { frxReport03BeforePrint(object); };
        r->OnAfterPrint = [this](Report::TBand *band, Report::TReportObject *object) {
            // A null object marks the call for the band as a whole; calls for single objects are
            // dropped, so the handler does not run again for the objects of the band.
            if (!object)
                frxReport03AfterPrint(band);
        };
    } else if (part == 4) {
        r->OnBeforePrint = [this](Report::TBand *, Report::TReportObject *object) { frxReport04BeforePrint(object); };
        r->OnAfterPrint = [this](Report::TBand *band, Report::TReportObject *object) {
            if (!object)
                frxReport04AfterPrint(band);
        };
    } else if (part == 8) {
        r->OnBeforePrint = [this](Report::TBand *, Report::TReportObject *object) { frxReport08BeforePrint(object); };
    } else if (part == 7) {
        r->OnBeforePrint = [this](Report::TBand *, Report::TReportObject *object) { frxReport07BeforePrint(object); };
        r->OnAfterPrint = [this](Report::TBand *band, Report::TReportObject *object) {
            if (!object)
                frxReport07AfterPrint(band);
        };
    }
}

void TCardPrintForm::SetUiTexts()
{
    for (int part = 0; part < kEcgPartCount; ++part)
        if (auto *caption = PartPanels[part]->findChild<QLabel *>(QStringLiteral("Panel") + PartNumber(part) + QStringLiteral("Caption")))
            caption->setText(EcgPartCaption(part));
}

void TCardPrintForm::FormCreate()
{
    SetUiTexts();
    // Taken once, so the sheets of one window carry the same date and time however long it stays
    // open.
    PrintTime = DelphiTime::FromDateTime(QDateTime::currentDateTime());
    ReportItemList->clear();
    // Indexed by part number. Parts 0 to 3 are offered in every case, the others only when Source
    // has something for them, so a row number is not a part number: if 4 is left out and 5 is
    // offered, row 4 is part 5.
    const bool offered[kEcgPartCount] = {true,
                                         true,
                                         true,
                                         true,
                                         Source->GetSelectedArrhythmiaClassCount() > 0,
                                         Source->IsDeviationReportChecked(),
                                         Source->HasDiary(),
                                         Source->GetSelectedAverageComplexCount() > 0,
                                         Source->GetFullEcgLabelCount() > 0};
    for (int part = 0; part < kEcgPartCount; ++part) {
        if (!offered[part])
            continue;
        // The caption doubles as the key by which ItemToPart finds the part again, so it must stay
        // as EcgPartCaption gives it.
        auto *item = new QListWidgetItem(EcgPartCaption(part), ReportItemList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    const uint16_t mask = Source->GetReportPartsMask();
    for (int i = 0; i < ReportItemList->count(); ++i) {
        const int part = ItemToPart(i);
        // Bit n belongs to part n: a mask of 0x13 ticks parts 0, 1 and 4.
        if (part >= 0)
            ReportItemList->item(i)->setCheckState((mask >> part) & 1 ? Qt::Checked : Qt::Unchecked);
    }
    // Without a window manager to maximise it the form still opens at a
    // size where the previews can be read.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size() * 0.9);
    setWindowState(Qt::WindowMaximized);
}

void TCardPrintForm::FormDestroy()
{
    const uint16_t stored = Source->GetReportPartsMask();
    // Starts from the stored mask so that bits of parts not offered this time survive. With 0x13
    // stored, part 4 not offered and part 1 cleared by the user, the result is 0x13 & ~0x02 =
    // 0x11.
    uint16_t mask = stored;
    for (int i = 0; i < ReportItemList->count(); ++i) {
        const int part = ItemToPart(i);
        if (part < 0)
            continue;
        if (ReportItemList->item(i)->checkState() == Qt::Checked)
            mask = static_cast<uint16_t>(mask | (1u << part));
        else
            mask = static_cast<uint16_t>(mask & ~(1u << part));
    }
    // Only parts the doctor ticked or cleared make the card ask to be saved.
    if (mask != stored)
        Source->SetReportPartsMask(mask);
}

void TCardPrintForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events also come when a window is restored, so the flag keeps the parts from being
    // prepared again, which would take time.
    if (!Shown) {
        Shown = true;
        FormShow();
    }
}

void TCardPrintForm::closeEvent(QCloseEvent *event)
{
    for (auto &r : PartReports)
        r->StopReport();
    QDialog::closeEvent(event);
}

void TCardPrintForm::FormShow()
{
    Shown = true;
    auto progress = std::make_unique<TMessageForm>(this);
    progress->show();
    progress->SetText(QStringLiteral("Подготовка разделов отчета..."));
    // Prepares the offered parts whether ticked or not, so that previews, page counts and a later
    // print find their sheets ready.
    for (int i = 0; i < ReportItemList->count(); ++i) {
        const int part = ItemToPart(i);
        if (part < 0)
            continue;
        progress->SetProgress(EcgPartCaption(part), 0, 0);
        PreparePart(part);
    }
    progress.reset();
    if (ReportItemList->count() > 0) {
        ReportItemList->setCurrentRow(0);
        // setCurrentRow signals only a change; if row 0 was current already, this direct call is
        // what shows the newly prepared sheets.
        ReportItemListClick();
    }
}

// Lays a part out anew. Use it after a change of options or data; code that merely needs sheets
// should go through AppendPartSheets, which keeps the existing ones.
void TCardPrintForm::PreparePart(int part)
{
    Report::TReport *r = PartReports[part].get();
    // The range must be set before PrepareReport. Six rows give 5, and an empty table gives 0
    // instead of -1.
    if (part == 1)
        r->FindDataSet(QStringLiteral("frxUserDataSet01a"))->RangeEndCount = std::max(0, Source->ArrhythmiaRowCount() - 1);
    // Two rows or fewer give 0, which makes the part 5 hook in InstallHooks hide the table and
    // show the NoData05 band.
    if (part == 5)
        r->FindDataSet(QStringLiteral("frxUserDataSet05a"))->RangeEndCount =
            std::max(0, Source->DeviationCountTable().GetCount() - 2);
    // A new stamp goes into the keys made by PictureKey, so pictures of an earlier preparation no
    // longer match. The stamp is shared by the parts, hence it is renewed right before the layout
    // that uses it.
    PictureStamp = EcgPictures::NewPictureStamp();
    r->PrepareReport();
}

QString TCardPrintForm::PictureKey(const QString &what, const QSize &size) const
{
    // Stamp 7, name "a" and a size of 640 by 200 give "7|a|640x200"; the size is included so that
    // the same picture at two sizes gets two keys.
    return QStringLiteral("%1|%2|%3x%4").arg(PictureStamp).arg(what).arg(size.width()).arg(size.height());
}

// Compares the row's text with the captions in part order, so captions must differ from one
// another. An invalid row or an unknown text gives -1, which callers must test before indexing an
// array.
int TCardPrintForm::ItemToPart(int item) const
{
    if (item < 0 || item >= ReportItemList->count())
        return -1;
    const QString text = ReportItemList->item(item)->text();
    for (int part = 0; part < kEcgPartCount; ++part)
        if (text == EcgPartCaption(part))
            return part;
    return -1;
}

QString TCardPrintForm::GetPartCaption(int part)
{
    return EcgPartCaption(part);
}

// A single sheet keeps the bare base name. Page 2 of 3 with base "A" gives "A - Стр2" followed by
// the picture extension.
QString TCardPrintForm::MakeSheetFileName(const QString &base, int page, int pageCount)
{
    QString name = base;
    if (pageCount >= 2)
        name += QStringLiteral(" - Стр") + QString::number(page);
    return name + GetImageExtension();
}

QString TCardPrintForm::GetImageExtension()
{
    return Report::MailPictureExtension();
}

int TCardPrintForm::GetImageResolution()
{
    return Report::MailPictureResolution();
}

QString TCardPrintForm::GetPrintDateText() const
{
    return ::GetPrintDateText(PrintTime);
}

QString TCardPrintForm::GetPrintTimeText() const
{
    return ::GetPrintTimeText(PrintTime);
}

int TCardPrintForm::GetCheckedPartCount() const
{
    int n = 0;
    for (int i = 0; i < ReportItemList->count(); ++i)
        n += ReportItemList->item(i)->checkState() == Qt::Checked;
    return n;
}

// Adds up sheets as last prepared; a ticked part without sheets adds nothing and is not prepared
// by this call.
int TCardPrintForm::GetCheckedSheetCount() const
{
    int n = 0;
    for (int i = 0; i < ReportItemList->count(); ++i) {
        const int part = ItemToPart(i);
        if (part >= 0 && ReportItemList->item(i)->checkState() == Qt::Checked)
            n += PartReports[part]->PreviewPages().GetCount();
    }
    return n;
}

// Parts 3 and 8 depend on a selection, which is asked for at the moment of the call; the rest pass
// here even if they turn out to have no rows.
bool TCardPrintForm::IsPartPrintable(int part) const
{
    if (part == 3)
        return Source->GetSelectedFragmentCount() != 0;
    if (part == 8)
        return Source->GetFullEcgLabelCount() != 0;
    return true;
}

// Stricter than IsPartPrintable: where a part has a row data set, that set must have a row range
// above 0. The range is a product of preparation, so BuildCommonReport asks after
// AppendPartSheets.
bool TCardPrintForm::PartHoldsData(int part) const
{
    if (part < 0 || part >= int(PartReports.size()) || !IsPartPrintable(part))
        return false;
    // Indexed by part number; a null entry means that the part has no row set to test and counts
    // as holding data.
    static const char *const kRowSets[] = {nullptr, nullptr, nullptr, "frxUserDataSet03a", "frxUserDataSet04a",
                                           "frxUserDataSet05a", nullptr, "frxUserDataSet07a", "frxUserDataSet08a"};
    const char *rowSet = size_t(part) < std::size(kRowSets) ? kRowSets[part] : nullptr;
    if (!rowSet)
        return true;
    const Report::TUserDataSet *rows = PartReports[size_t(part)]->FindDataSet(QString::fromLatin1(rowSet));
    return !rows || rows->RangeEndCount > 0;
}

// Gives -1 while no row is current, so the handlers below test it before using the arrays.
int TCardPrintForm::ShownPart() const
{
    return ItemToPart(ReportItemList->currentRow());
}

void TCardPrintForm::ReportItemListClick()
{
    const int part = ShownPart();
    if (part < 0)
        return;
    // Repeats the current step because the zoom is common to the parts but is applied to the shown
    // one alone; a part brought to the front may still have an older zoom.
    SetZoomStep(ZoomStep);
    PanelPreview->setCurrentWidget(PartPanels[part]);
}

// Single point through which zoom changes pass, from the buttons, the combo box and a change of
// part. The step is stored before the part is looked up, so it is kept even when nothing is shown.
// At 100% (step 9) plus leads to step 10, 120%, and at step 15 it stays at 500%.
void TCardPrintForm::SetZoomStep(int step)
{
    ZoomStep = std::clamp(step, 0, kZoomStepCount - 1);
    const int part = ShownPart();
    if (part < 0)
        return;
    PartZoomBoxes[part]->setCurrentIndex(ZoomStep);
    PartPreviews[part]->SetZoom(ZoomFactor(ZoomStep));
    // The preview is given the address of the report's own pages, so the report must live as long
    // as they are on view.
    PartPreviews[part]->ShowPrepared(&PartReports[part]->PreviewPages());
}

void TCardPrintForm::ReportItemListDblClick()
{
    for (int i = 0; i < ReportItemList->count(); ++i) {
        QListWidgetItem *item = ReportItemList->item(i);
        if (item->isSelected()) {
            // Toggles the first selected row and stops there.
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return;
        }
    }
}

void TCardPrintForm::ButtonZoomPlusClick()
{
    if (ShownPart() >= 0)
        SetZoomStep(ZoomStep + 1);
}

void TCardPrintForm::ButtonZoomMinusClick()
{
    if (ShownPart() >= 0)
        SetZoomStep(ZoomStep - 1);
}

void TCardPrintForm::ComboBoxZoomChange(int index)
{
    if (ShownPart() >= 0)
        SetZoomStep(index);
}

void TCardPrintForm::ButtonPrevPageClick()
{
    const int part = ShownPart();
    if (part < 0)
        return;
    const int page = PartPreviews[part]->CurrentPage();
    // Pages count from 1, so page 1 has no previous one and the call does nothing.
    if (page > 1)
        PartPreviews[part]->SetCurrentPage(page - 1);
}

void TCardPrintForm::ButtonNextPageClick()
{
    const int part = ShownPart();
    if (part < 0)
        return;
    const int page = PartPreviews[part]->CurrentPage();
    if (page < PartReports[part]->PreviewPages().GetCount())
        PartPreviews[part]->SetCurrentPage(page + 1);
}

void TCardPrintForm::frxPreviewPageChanged()
{
    const int part = ShownPart();
    if (part < 0)
        return;
    const Report::TReportPreview *preview = PartPreviews[part];
    // An empty preview still reads "Лист 1". The total is added from two pages on, as in "Лист 2
    // из 3".
    QString text = QStringLiteral("Лист ") + QString::number(std::max(1, preview->CurrentPage()));
    if (preview->PageCount() > 1)
        text += QStringLiteral(" из ") + QString::number(preview->PageCount());
    PartPageLabels[part]->setText(text);
}

void TCardPrintForm::ButtonCurrentPagePrintClick()
{
    const int part = ShownPart();
    // ReportCommon is laid out again below, so nothing may be printing from it at this point.
    if (part < 0 || Report::PrintRunning(this))
        return;
    if (!PartHoldsData(part))
        return Report::ShowNothingToPrint(this);
    ReportCommon->PrepareReport();
    Report::TPreparedPages &common = ReportCommon->PreviewPages();
    AppendPartSheets(part);
    // Drops the sheet that preparing ReportCommon itself put in front, so that index 0 is the
    // part's first page.
    common.DeletePage(0);
    // Cuts the part down to the page on view. For page 3 of 5 this loop removes pages 1 and 2, and
    // the next one removes 4 and 5 from behind the page that is left.
    for (int i = 1; i < PartPreviews[part]->CurrentPage(); ++i)
        common.DeletePage(0);
    while (common.GetCount() > 1)
        common.DeletePage(1);
    Report::PrintSheets(this, common, PartReports[part]->DocumentName, ProposedPrintFile(), {}, PrintFolderKey());
}

void TCardPrintForm::AppendPartSheets(int part)
{
    // A part is prepared here only when it has no sheets so far, so what prints
    // is what its preview shows, with the options chosen there.
    Report::TReport *r = PartReports[part].get();
    if (r->PreviewPages().GetCount() == 0)
        PreparePart(part);
    if (r->PreviewPages().GetCount() > 0)
        ReportCommon->PreviewPages().AddFrom(r->PreviewPages());
}

// Assembles the ticked parts in list order and returns 1 when there is something to give out,
// otherwise 0 after telling the user why. Callers must test the result before using ReportCommon,
// which may hold sheets even after a 0.
int TCardPrintForm::BuildCommonReport()
{
    if (GetCheckedPartCount() == 0) {
        AppMessageBox::Show(this, QStringLiteral("Не выбран ни один пункт отчета!"), QStringLiteral("Инфо"),
                            AppMessageBox::IconWarning);
        return 0;
    }
    // Disabled during the assembly so that part options in the panels cannot be changed meanwhile;
    // the matching call below must be reached before the function returns.
    PanelPreview->setEnabled(false);
    auto progress = std::make_unique<TMessageForm>(this);
    progress->show();
    progress->SetText(QStringLiteral("Печать разделов отчета..."));
    ReportCommon->PrepareReport();
    Report::TPreparedPages &common = ReportCommon->PreviewPages();
    bool holds = false;
    for (int i = 0; i < ReportItemList->count(); ++i) {
        const int part = ItemToPart(i);
        if (part < 0 || ReportItemList->item(i)->checkState() != Qt::Checked || !IsPartPrintable(part))
            continue;
        progress->SetProgress(EcgPartCaption(part), 0, 0);
        AppendPartSheets(part);
        // One part with data is enough. Ticked parts without rows then print their no-data line
        // along with it.
        holds = holds || PartHoldsData(part);
    }
    // Removed after the parts were appended, whose sheets then start at index 0.
    common.DeletePage(0);
    progress.reset();
    PanelPreview->setEnabled(true);
    // Parts that hold nothing (a part's "Нет выбранных ..." line alone) make
    // no document: it would be given as a finished print or export.
    if (!holds) {
        Report::ShowNothingToPrint(this);
        return 0;
    }
    return 1;
}

void TCardPrintForm::ButtonPrintClick()
{
    // The sheets of a print under way are not laid out again under it.
    if (Report::PrintRunning(this) || !BuildCommonReport())
        return;
    Report::PrintSheets(this, ReportCommon->PreviewPages(), QStringLiteral("VornDesk"), ProposedPrintFile(),
                        [this](bool printed) {
                            // The window closes only after a completed print; otherwise it stays
                            // open with the ticks as they were.
                            if (printed)
                                accept();
                        },
                        PrintFolderKey());
}

void TCardPrintForm::ButtonExportClick()
{
    // Opens the menu at the lower left corner of the button, converted to screen coordinates as
    // popup expects.
    PopupMenuExport->popup(ButtonExport->mapToGlobal(QPoint(0, ButtonExport->height())));
}

void TCardPrintForm::ButtonCancelClick()
{
    reject();
}

void TCardPrintForm::PanelButtonsResize()
{
    // 492 is four widths of 120 plus three gaps of 4, and 124 is one width plus a gap. A panel
    // 1000 wide and 33 high puts the first button at x 254, y 4 and the last at x 626.
    const int x = (PanelButtons->width() - 492) / 2;
    const int y = (PanelButtons->height() - 25) / 2;
    QPushButton *const row[4] = {ButtonPrint, ButtonExport, ButtonSendByMail, ButtonCancel};
    for (int i = 0; i < 4; ++i)
        row[i]->setGeometry(x + i * 124, y, 120, 25);
}

