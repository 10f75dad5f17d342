/*
 * Shows a print preview dialog for a blood pressure examination report and lets the user page,
 * zoom, print and export it. FormCreate builds the controls and the report template, attaches the
 * callbacks, and then prepares the pages and hands them to the preview. During preparation
 * Report01BeginDoc chooses pages, bands and row counts from the section list, Report01BeforePrint
 * sizes bands and fills pictures, and Report01GetValue supplies texts. The report runs a measuring
 * pass and a final pass, and pictures get their drawings in the final one. Design heights,
 * HeaderGrowth and CorrRowHeight carry over from one band call to the next, so the layout code
 * depends on bands arriving in print order.
 */
#include "PresPrintFormUnit.h"

#include "PresReportView.h"
#include "bpdata/PresExam.h"
#include "bpstats/PresDiagram.h"
#include "bpstats/PresMorning.h"
#include "ecgprint/EcgReportValues.h"
#include "report/Report.h"
#include "report/ReportDrawing.h"
#include "report/ReportPreview.h"
#include "Common/CommonUnit.h"
#include "Common/DelphiTime.h"

#include <QComboBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Report;

namespace {

// The combo box is filled from this table in the same order, so a combo index is also a table
// index. Index 9 is 1.0, the 100% that FormCreate starts with; inserting a factor before it means
// changing that start index too. The array size comes from kZoomStepCount, and fewer factors than
// that would leave zooms of 0 at the end.
constexpr double kZoomTable[TPresPrintForm::kZoomStepCount] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8,
                                                                0.9, 1.0, 1.2, 1.5, 2.0, 3.0, 4.0, 5.0};

// The body of a sheet: A4 less its margins, the page header as designed and
// the footer. A header grown for a long name takes its growth off it.
constexpr double kHeaderHeight = 40;
constexpr double kSheetBody = (297.0 - 20.0) * kUnitsPerMm - kHeaderHeight - 34;
// The smallest text the header and the name cell shrink to before wrapping.
constexpr double kHeaderFloorPt = 6;

// Pictures drawn from the window's print charts.
const QHash<QString, QString> &PictureCharts()
{
    // Keys are picture names in the template, values are chart names passed to
    // View.DrawPrintChart. Several pictures share a chart: PictureMorningDynamic1, PictureWhite1
    // and PictureCmp1 all draw ChartPrintSad, so a change to that chart shows on three tables'
    // pictures. The hash is built on the first call and kept.
    static const QHash<QString, QString> charts = {
        {QStringLiteral("PictureExamAdAll"), QStringLiteral("ChartPrintExamAdAll")},
        {QStringLiteral("PictureExamHrAll"), QStringLiteral("ChartPrintHr")},
        {QStringLiteral("PictureGistSadAll"), QStringLiteral("ChartPrintGistSadAll")},
        {QStringLiteral("PictureGistDadAll"), QStringLiteral("ChartPrintGistDadAll")},
        {QStringLiteral("PictureGistHrAll"), QStringLiteral("ChartPrintGistHrAll")},
        {QStringLiteral("PictureGistSadDayNight"), QStringLiteral("ChartPrintGistSadDayNight")},
        {QStringLiteral("PictureGistDadDayNight"), QStringLiteral("ChartPrintGistDadDayNight")},
        {QStringLiteral("PictureGistHrDayNight"), QStringLiteral("ChartPrintGistHrDayNight")},
        {QStringLiteral("PictureMorningDynamic1"), QStringLiteral("ChartPrintSad")},
        {QStringLiteral("PictureMorningDynamic2"), QStringLiteral("ChartPrintDad")},
        {QStringLiteral("PictureMorningDynamic3"), QStringLiteral("ChartPrintHr")},
        {QStringLiteral("PicturePresStress1"), QStringLiteral("ChartPrintStressSad")},
        {QStringLiteral("PicturePresStress2"), QStringLiteral("ChartPrintStressDad")},
        {QStringLiteral("PicturePresStress3"), QStringLiteral("ChartPrintStressHr")},
        {QStringLiteral("PictureCosinor1"), QStringLiteral("ChartPrintCosSad")},
        {QStringLiteral("PictureCosinor2"), QStringLiteral("ChartPrintCosSrad")},
        {QStringLiteral("PictureCosinor3"), QStringLiteral("ChartPrintCosDad")},
        {QStringLiteral("PictureCosinor4"), QStringLiteral("ChartPrintCosHr")},
        {QStringLiteral("PictureCorr1"), QStringLiteral("ChartPrintCorrAll")},
        {QStringLiteral("PictureCorr2"), QStringLiteral("ChartPrintCorrDay")},
        {QStringLiteral("PictureCorr3"), QStringLiteral("ChartPrintCorrNight")},
        {QStringLiteral("PictureWhite1"), QStringLiteral("ChartPrintSad")},
        {QStringLiteral("PictureWhite2"), QStringLiteral("ChartPrintDad")},
        {QStringLiteral("PictureWhite3"), QStringLiteral("ChartPrintHr")},
        {QStringLiteral("PictureCmp1"), QStringLiteral("ChartPrintSad")},
        {QStringLiteral("PictureCmp2"), QStringLiteral("ChartPrintDad")},
        {QStringLiteral("PictureCmp3"), QStringLiteral("ChartPrintHr")},
    };
    // Returning a reference to the static hash is what lets DrawPicture compare an iterator from
    // one call with constEnd() from another; two copies would give unrelated iterators.
    return charts;
}

// Picture bands that share the rest of the sheet among their pictures.
const QHash<QString, int> &PictureBands()
{
    // The number is the divisor LayoutRules uses for the height of one picture, so it has to equal
    // the count of pictures in the band. Too small a number pushes the last picture past the
    // band's bottom, too large a one leaves a gap there.
    static const QHash<QString, int> bands = {{QStringLiteral("MasterDataMorningDynamicPics"), 3},
                                              {QStringLiteral("MasterDataPresStressPics"), 3},
                                              {QStringLiteral("MasterDataPresWhitePics"), 3},
                                              {QStringLiteral("MasterDataPresCmpPics"), 3},
                                              {QStringLiteral("MasterDataCosinorPics"), 4}};
    return bands;
}

// Top and bottom line states of the ten rows of the histogram, white-coat
// and comparison tables (bit 1 top black, bit 0 bottom black): a first row,
// then groups of three.
constexpr int kRowLineStates[10] = {3, 2, 0, 1, 2, 0, 1, 2, 0, 1};

void PaintBodyState(QPainter &p, int index, const QRectF &rect)
{
    // A small figure: standing, sitting or lying by the recorder's classes
    // 0..8; nothing for a row without a record.
    if (index > 8)
        return;
    // The painter belongs to the caller, so the pen, brush and transform changed below are put
    // back by the matching restore.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::NoBrush);
    const double w = rect.width(), h = rect.height();
    p.translate(rect.center());
    // The figure is drawn upright around the origin and turned as a whole, 45 degrees clockwise
    // for each step of the index: 0 stands upright, 2 lies at 90 degrees, 4 is upside down.
    p.rotate(index * 45.0);
    // Offsets are fractions of the rectangle, measured from its centre with y growing downwards:
    // the head is centred 0.32 of the height above the middle and the legs end 0.42 below it.
    p.drawEllipse(QPointF(0, -h * 0.32), h * 0.12, h * 0.12);
    p.drawLine(QPointF(0, -h * 0.2), QPointF(0, h * 0.15));
    p.drawLine(QPointF(0, h * 0.15), QPointF(-w * 0.15, h * 0.42));
    p.drawLine(QPointF(0, h * 0.15), QPointF(w * 0.15, h * 0.42));
    p.drawLine(QPointF(-w * 0.2, -h * 0.05), QPointF(w * 0.2, -h * 0.05));
    p.restore();
}

// A diagram pie with its legend under it, sized from the rectangle.
void PaintPie(QPainter &painter, const QRectF &rect, const std::vector<TPresPrintForm::TPieSlice> &slices)
{
    int total = 0;
    for (const auto &s : slices)
        total += s.Count;
    // Leaving here also protects the divisions by total below. PieSlices returns an empty list for
    // an unknown name, which ends up here and draws nothing.
    if (total <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The 40 units kept under the circle hold the legend: it starts 4 below the pie and steps by
    // 12, so the marker of a third slice ends at 4 + 24 + 12 = 40. A fourth kind of slice would
    // need more room. A rectangle lower than 40 gives a diameter of 0, not a negative one.
    const double d = std::max(0.0, std::min(rect.width(), rect.height() - 40));
    const QRectF pie(rect.center().x() - d / 2, rect.top(), d, d);
    // QPainter counts pie angles in sixteenths of a degree from three o'clock, anticlockwise, so
    // 90 * 16 starts the first slice at twelve o'clock.
    double start = 90 * 16;
    double legendY = rect.top() + d + 4;
    painter.setFont(UnitFont(QFont(QStringLiteral("Arial"), 8)));
    for (const auto &s : slices) {
        // A slice of 1 out of 4 spans 360 * 16 / 4 = 1440, a quarter turn. The running start stays
        // a double and is cut to int just for the call, so the rounding of one slice does not add
        // up over the next ones.
        const double span = 360.0 * 16 * s.Count / total;
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(s.Color);
        painter.drawPie(pie, int(start), int(span));
        start += span;
        painter.drawRect(QRectF(rect.left() + 4, legendY + 2, 10, 10));
        painter.drawText(QRectF(rect.left() + 18, legendY, rect.width() - 18, 14), Qt::AlignLeft | Qt::AlignVCenter,
                         s.Label + QStringLiteral(": ") + QString::number(s.Count) + QStringLiteral(" (") +
                             FixedText(100.0 * s.Count / total, 1) + QStringLiteral("%)"));
        legendY += 12;
    }
    painter.restore();
}

} // namespace

double TPresPrintForm::ZoomFactor(int index)
{
    // An index outside the table gives the nearest end: -1 gives 0.1 and 99 gives 5.0.
    return kZoomTable[std::clamp(index, 0, kZoomStepCount - 1)];
}

TPresPrintForm::TPresPrintForm(QWidget *owner, const std::vector<int> &correlationPairs,
                               const TPresValueList &sectionList, TPresReportView &view)
    : QDialog(owner), View(view), SectionList(sectionList), CorrelationPairs(correlationPairs),
      Values(view, sectionList, DiagramValues)
{
    FormCreate();
}

// Defaulted here, where Report.h supplies the full TReport type that the Report unique_ptr needs
// in order to delete it.
TPresPrintForm::~TPresPrintForm() = default;

void TPresPrintForm::BuildControls()
{
    setObjectName(QStringLiteral("PresPrintForm"));
    setWindowTitle(QStringLiteral("Печать"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PanelPreview = new QWidget(this);
    auto *panel = new QVBoxLayout(PanelPreview);
    panel->setContentsMargins(0, 0, 0, 0);
    auto *header = new QWidget(PanelPreview);
    header->setObjectName(QStringLiteral("PanelHeader"));
    auto *row = new QHBoxLayout(header);
    auto button = [header, row](const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, header);
        b->setToolTip(hint);
        // A push button in a QDialog is auto-default unless told otherwise, and Enter would then
        // press one of these.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    // The sample text only gives the label a plausible size at first; Preview01PageChanged
    // replaces it once pages exist.
    LabelPageNumber = new QLabel(QStringLiteral("Лист 99 из 99"), header);
    LabelPageNumber->setMinimumWidth(110);
    row->addWidget(LabelPageNumber);
    ButtonPlus = button(QStringLiteral("+"), QStringLiteral("Увеличить масштаб"));
    ButtonMinus = button(QStringLiteral("−"), QStringLiteral("Уменьшить масштаб"));
    ComboBoxZoom = new QComboBox(header);
    ComboBoxZoom->setToolTip(QStringLiteral("Масштаб просмотра"));
    for (double factor : kZoomTable)
        ComboBoxZoom->addItem(QString::number(qRound(factor * 100)) + QLatin1Char('%'));
    row->addWidget(ComboBoxZoom);
    ButtonPrevPage = button(QStringLiteral("◀"), QStringLiteral("Предыдущая страница"));
    ButtonNextPage = button(QStringLiteral("▶"), QStringLiteral("Следующая страница"));
    row->addStretch();
    PNGButtonPrint = button(QStringLiteral("Печать"), QString());
    PNGButtonExport = button(QStringLiteral("Экспорт"), QString());
    PNGButtonSendByMail = button(QStringLiteral("Отправить"), QString());
    PNGButtonCancel = button(QStringLiteral("Закрыть"), QString());
    panel->addWidget(header);
    Preview01 = new TReportPreview(PanelPreview);
    panel->addWidget(Preview01, 1);
    layout->addWidget(PanelPreview);

    PopupMenuExport = new QMenu(this);
    // The position in this array is the number handed to ExportTo, so reordering or inserting an
    // item changes what the others export unless ExportTo is changed with it.
    const char *items[8] = {"Экспорт в документ PDF",      "Экспорт в документ WORD",    "Экспорт в документ EXCEL",
                            "Экспорт в документ HTML",     "Экспорт в набор картинок BMP", "Экспорт в набор картинок JPEG",
                            "Экспорт в набор картинок TIFF", "Экспорт в набор картинок GIF"};
    for (int i = 0; i < 8; ++i)
        PopupMenuExport->addAction(QString::fromUtf8(items[i]), this, [this, i] { ExportTo(i); });

    connect(ButtonPlus, &QPushButton::clicked, this, [this] { ButtonPlusClick(); });
    connect(ButtonMinus, &QPushButton::clicked, this, [this] { ButtonMinusClick(); });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so
    // SetZoomIndex can update the combo box without being called again by it.
    connect(ComboBoxZoom, &QComboBox::activated, this, [this](int index) { SetZoomIndex(index); });
    connect(ButtonPrevPage, &QPushButton::clicked, this, [this] { ButtonPrevPageClick(); });
    connect(ButtonNextPage, &QPushButton::clicked, this, [this] { ButtonNextPageClick(); });
    connect(PNGButtonPrint, &QPushButton::clicked, this, [this] { ButtonPrintClick(); });
    connect(PNGButtonExport, &QPushButton::clicked, this, [this] { PNGButtonExportClick(); });
    connect(PNGButtonSendByMail, &QPushButton::clicked, this, [this] { SendReportByMail(); });
    connect(PNGButtonCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(Preview01, &TReportPreview::PageChanged, this, [this] { Preview01PageChanged(); });
}

void TPresPrintForm::FormCreate()
{
    BuildControls();
    // Taken once, so the print date and time read the same on every sheet, however long
    // preparation takes.
    PrintDateTime = DelphiTime::FromDateTime(QDateTime::currentDateTime());
    ZoomIndex = 9;
    Report = std::make_unique<TReport>();
    BuildPresReportTemplate(*Report);
    // The callbacks have to be in place before PrepareReport below: without them the sections
    // would not be chosen, the pictures would stay blank and the names in the texts would find no
    // values.
    Report->OnBeginDoc = [this] { Report01BeginDoc(); };
    Report->OnBeforePrint = [this](TBand *band, TReportObject *object) { Report01BeforePrint(band, object); };
    Report->OnGetValue = [this](const QString &name) -> std::optional<QString> { return Report01GetValue(name); };
    Report->OnDataSetFirst = [this](TUserDataSet *dataSet) { DataSetFirst(dataSet); };
    // Values learns the current row and the row count through these two functions instead of
    // holding the report itself. A data set name the report does not know gives 0 in both.
    Values.RecNo = [this](const QString &name) {
        const TUserDataSet *ds = Report->FindDataSet(name);
        return ds ? ds->RecNo : 0;
    };
    Values.RowCount = [this](const QString &name) {
        const TUserDataSet *ds = Report->FindDataSet(name);
        return ds ? ds->RangeEndCount : 0;
    };
    // The controls are disabled while the report is prepared, so that no button acts on pages that
    // are not ready.
    PanelPreview->setEnabled(false);
    Report->PrepareReport();
    Preview01->ShowPrepared(&Report->PreviewPages());
    PanelPreview->setEnabled(true);
    // Comes after ShowPrepared because it also writes the page label, which reads the current page
    // and page count from the preview.
    SetZoomIndex(ZoomIndex);
    // Maximised; without a window manager that honours the state, sized to
    // the screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size());
    setWindowState(windowState() | Qt::WindowMaximized);
}

bool TPresPrintForm::Chosen(const char *key) const
{
    // A section counts as chosen when its key holds any non-empty text; the text itself does not
    // matter here. The keys are Cyrillic literals, hence fromUtf8 and not fromLatin1.
    return !SectionList.Value(QString::fromUtf8(key)).isEmpty();
}

void TPresPrintForm::Report01BeginDoc()
{
    TReport &r = *Report;
    Values.ForgetRow();
    // Looks for a band first and for an object second, so a band hides an object of the same name.
    // A name that matches neither is passed over silently.
    auto show = [&r](const char *name, bool on) {
        if (TBand *band = r.FindBand(QString::fromLatin1(name)))
            band->Visible = on;
        else if (TReportObject *object = r.FindObject(QString::fromLatin1(name)))
            object->Visible = on;
    };
    // Unlike show, this and the rows helper below use the found page or data set without a check,
    // so the names given to them must exist in the template.
    auto page = [&r](const char *name, bool on) { r.FindPage(QString::fromLatin1(name))->Visible = on; };
    auto rows = [&r](const char *name, int count) { r.FindDataSet(QString::fromLatin1(name))->RangeEndCount = count; };

    // The body-position column exists only for the newer recorder.
    const bool newer = SectionList.Value(QStringLiteral("Тип_карты")) == QLatin1String("rt22m");
    show("Memo736", newer);
    show("PictureRecTableBodyState", newer);

    const bool info = Chosen("Информация_о_карте");
    for (const char *name : {"Page1a", "Page1b", "Page1c", "Page1d"})
        page(name, info);
    show("MasterData2", Chosen("Данные_о_пациенте"));
    show("MasterData3a", Chosen("Данные_о_исследовании"));
    const bool results = Chosen("Результаты_мониторирования");
    for (const char *name : {"MasterData3b", "MasterData3c", "MasterData3d", "Header3c"})
        show(name, results);
    // One row per exam day, as many as the morning table holds at the most:
    // a damaged record time must not make a band of millions of days.
    rows("frxUserDataSet01a", std::clamp(View.GetExamDayCount(), 1, kMorningMaxDays));
    show("MasterData4", Chosen("Данные_о_аппаратуре"));
    show("MasterData5", Chosen("Данные_о_клинике"));
    show("MasterData6", Chosen("График_исследования"));
    show("MasterData7", Chosen("Параметры_анализа"));
    // The print charts are filled before any picture is drawn; DrawPicture later records them by
    // name.
    View.FillPrintTrendCharts();

    page("Page4", Chosen("Статистика_по_исследованию"));
    page("Page5", Chosen("Статистика_по_спец_интервалам"));
    page("Page6", Chosen("Заключение_врача"));
    page("Page7", Chosen("Таблица_измерений_АД"));
    rows("frxUserDataSet03", Chosen("Все_измерения") ? View.Exam().CountMeasurements()
                                                     : View.Exam().CountAnalysedMeasurements());
    // The conclusion goes in pieces of about one sheet each, so a long text
    // runs on over further sheets under the repeated heading.
    ConclusionChunks.clear();
    {
        const TMemo *memo = r.FindMemo(QStringLiteral("MemoReport"));
        // The wrapping width is that of the memo's text area, not of its whole rectangle.
        // Measuring with the full width would find fewer wrapped lines than get printed, and a
        // chunk could then outgrow its sheet.
        const double width = memo->TextRect(memo->Rect).width();
        QString chunk;
        double height = 0;
        for (const QString &line : View.ReportText().split(QLatin1Char('\n'))) {
            // Measured as the sheet will draw it (tabs to their stops).
            const double need = Report::TextBlockHeight(memo->Font, width, Qt::TextWordWrap, line, false);
            // The chunk is closed before the line that would take it past 85% of the sheet body,
            // so text lines are never split between chunks. With a limit of 800, a chunk of 790
            // and a line of 20, the line opens the next chunk. A single line taller than the limit
            // still goes in whole, as a chunk of its own.
            if (!chunk.isNull() && height + need > kSheetBody * 0.85) {
                ConclusionChunks << chunk;
                chunk.clear();
                height = 0;
            }
            chunk = chunk.isNull() ? line : chunk + QLatin1Char('\n') + line;
            height += need;
        }
        // Done without a condition, so even an empty conclusion yields one chunk and the data set
        // has at least one row. The signatures depend on that, since they are placed from the last
        // row.
        ConclusionChunks << chunk;
    }
    rows("frxUserDataSet02a", int(ConclusionChunks.size()));

    page("Page8", Chosen("Диаграммы_измерений_АД"));
    page("Page9", Chosen("Диаграммы_измерений_АД"));
    const TPresAnalyseParams &params = View.Exam().AnalyseParams;
    const int sadLow = params.DiagramSad.NormMin, sadHigh = params.DiagramSad.NormMax;
    const int dadLow = params.DiagramDad.NormMin, dadHigh = params.DiagramDad.NormMax;
    // FillDiagramPie appends and PieSlices returns the first match, so without this a second run
    // would go on drawing the slices of the first.
    Pies.clear();
    FillDiagramPie(QStringLiteral("SeriesPrintDiagSadAll"), apkSad, aikWholeExam, sadLow, sadHigh,
                   QStringLiteral("PictureDiagSadAll"), QStringLiteral("MemoDiagSadAll"));
    FillDiagramPie(QStringLiteral("SeriesPrintDiagSadDay"), apkSad, aikDay, sadLow, sadHigh,
                   QStringLiteral("PictureDiagSadDay"), QStringLiteral("MemoDiagSadDay"));
    FillDiagramPie(QStringLiteral("SeriesPrintDiagSadNight"), apkSad, aikNight, sadLow, sadHigh,
                   QStringLiteral("PictureDiagSadNight"), QStringLiteral("MemoDiagSadNight"));
    FillDiagramPie(QStringLiteral("SeriesPrintDiagDadAll"), apkDad, aikWholeExam, dadLow, dadHigh,
                   QStringLiteral("PictureDiagDadAll"), QStringLiteral("MemoDiagDadAll"));
    FillDiagramPie(QStringLiteral("SeriesPrintDiagDadDay"), apkDad, aikDay, dadLow, dadHigh,
                   QStringLiteral("PictureDiagDadDay"), QStringLiteral("MemoDiagDadDay"));
    FillDiagramPie(QStringLiteral("SeriesPrintDiagDadNight"), apkDad, aikNight, dadLow, dadHigh,
                   QStringLiteral("PictureDiagDadNight"), QStringLiteral("MemoDiagDadNight"));
    // With limits of 90 and 140 the systolic legend reads "САД: <90(ниже нормы), 90..140(норма),
    // >140(выше нормы)".
    auto limits = [](const QString &name, int low, int high) {
        const QString n = QString::number(low), m = QString::number(high);
        return name + QStringLiteral(": <") + n + QStringLiteral("(ниже нормы), ") + n + QStringLiteral("..") + m +
               QStringLiteral("(норма), >") + m + QStringLiteral("(выше нормы)");
    };
    DiagramValues.SetValue(QStringLiteral("sad_params"), limits(QStringLiteral("САД"), sadLow, sadHigh));
    DiagramValues.SetValue(QStringLiteral("dad_params"), limits(QStringLiteral("ДАД"), dadLow, dadHigh));

    page("Page10", Chosen("Гистограммы_измерений_АД"));
    page("Page11", Chosen("Гистограммы_измерений_АД"));
    View.FillPrintHistograms();
    page("Page12", Chosen("Ночное_снижение_и_утренняя_динамика"));
    // One grid row is left out of the count, and max turns the -1 of an empty grid into 0 rows.
    rows("frxUserDataSet05", std::max(0, View.GridRowCount(QStringLiteral("StringGridMorningDynamic")) - 1));
    page("Page13", Chosen("Нагрузка_давлением"));
    View.FillPrintPressureLoadCharts();
    page("Page14", Chosen("Хронобиологический_анализ"));
    View.FillPrintCosinorCharts();
    page("Page15", Chosen("Корреляционный_анализ"));
    rows("frxUserDataSet08", int(CorrelationPairs.size()));
    page("Page16", Chosen("Белый_халат"));
    page("Page17", Chosen("Сравнительный_анализ"));
}

void TPresPrintForm::FillDiagramPie(const QString &seriesName, int param, int interval, int low, int high,
                                    const QString &picture, const QString &memo)
{
    int below = 0, above = 0, within = 0, total = 0;
    CountByLimits(View.Exam(), param, interval, low, high, below, above, within, total);
    // Picture and memo swap places: with measurements in the interval the pie shows, with none the
    // memo stands there instead. Both are set each time, so a former state does not linger.
    Report->FindObject(picture)->Visible = total > 0;
    Report->FindObject(memo)->Visible = total == 0;
    std::vector<TPieSlice> slices;
    if (total > 0) {
        // A class without measurements gets no slice, which also keeps a "0 (0.0%)" row out of the
        // legend.
        if (below)
            slices.push_back({below, QColor(0xA0, 0xA0, 0xA0), QStringLiteral("Ниже нормы")});
        if (within)
            slices.push_back({within, QColor(0xD0, 0xD0, 0xD0), QStringLiteral("Норма")});
        if (above)
            slices.push_back({above, QColor(0xFF, 0xFF, 0xFF), QStringLiteral("Выше нормы")});
    }
    // Stored even when the list is empty. The name must be "SeriesPrint" plus the picture's name
    // without "Picture", because DrawPicture builds its lookup key that way.
    Pies.emplace_back(seriesName, std::move(slices));
}

std::vector<TPresPrintForm::TPieSlice> TPresPrintForm::PieSlices(const QString &seriesName) const
{
    for (const auto &[name, slices] : Pies)
        if (name == seriesName)
            return slices;
    return {};
}

void TPresPrintForm::DataSetFirst(TUserDataSet *dataSet)
{
    // Sheet numbers restart in both passes, while the sheet counts are cleared only outside the
    // final pass. What the first pass left in the counts is therefore still there when the final
    // pass prints; clearing them in both would lose the totals.
    const bool final = Report->FinalPass();
    if (dataSet->Name == QLatin1String("frxUserDataSet02a")) {
        Values.ConclusionPageNo = 0;
        if (!final)
            Values.ConclusionPageCount = 0;
    } else if (dataSet->Name == QLatin1String("frxUserDataSet03")) {
        Values.ForgetRow();
        Values.RecordTablePageNo = 0;
        if (!final)
            Values.RecordTablePageCount = 0;
    } else if (dataSet->Name == QLatin1String("frxUserDataSet08")) {
        Values.CorrelationPageNo = 0;
    }
}

QString TPresPrintForm::Report01GetValue(const QString &name)
{
    // Refreshed before each lookup, so that Resolve works with the pass that is running now.
    Values.FinalPass = Report->FinalPass();
    // A value found here is returned as it is, even if empty. The dash below stands in only for
    // names that the common values leave empty or do not know.
    if (std::optional<QString> value = Values.Resolve(name))
        return *value;
    QString value;
    GetCommonPresReportValue(name, value);
    return value.isEmpty() ? QStringLiteral("-") : value;
}

void TPresPrintForm::GetCommonPresReportValue(const QString &name, QString &value) const
{
    static const QHash<QString, QString> fixed = {
        {QStringLiteral("header_prefix_patient_name"), QStringLiteral("Пациент:")},
        {QStringLiteral("header_prefix_diag_doctor"), QStringLiteral("Врач диагност:")},
        {QStringLiteral("header_prefix_doctor"), QStringLiteral("Лечащий врач:")},
        {QStringLiteral("header_prefix_clinic"), QStringLiteral("Клиника:")},
        {QStringLiteral("header_prefix_exam_date"), QStringLiteral("Дата исследования:")},
        {QStringLiteral("footer_prefix_print_date"), QStringLiteral("Напечатано:")},
        {QStringLiteral("software_manufacturer_short_name"), QString::fromUtf8(EcgReportTexts::ManufacturerShortName)},
        {QStringLiteral("software_manufacturer_phone"), QString::fromUtf8(EcgReportTexts::ManufacturerPhone)},
    };
    static const QHash<QString, QString> controls = {
        {QStringLiteral("patient_name"), QStringLiteral("EditPatientName")},
        {QStringLiteral("diag_doctor_name"), QStringLiteral("EditDoctorDiagnost")},
        {QStringLiteral("doctor_name"), QStringLiteral("EditDoctorCase")},
        {QStringLiteral("clinic_short_name"), QStringLiteral("EditClinicName")},
    };
    // Fixed captions come first, then texts read live from the window's controls, then computed
    // values. An unknown name leaves value untouched, which the caller relies on: it passes an
    // empty string and prints a dash.
    if (const auto it = fixed.constFind(name); it != fixed.constEnd())
        value = *it;
    else if (const auto c = controls.constFind(name); c != controls.constEnd())
        value = View.ControlText(*c);
    else if (name == QLatin1String("exam_date"))
        value = View.ExamDate().toString(QStringLiteral("dd-MM-yyyy"));
    else if (name == QLatin1String("software_short_info"))
        value = EcgReportTexts::SoftwareShortInfo();
    else if (name == QLatin1String("report_print_date"))
        value = GetPrintDateText();
    else if (name == QLatin1String("report_print_time"))
        value = GetPrintTimeText();
}

QString TPresPrintForm::GetPrintDateText() const
{
    // The leading :: is needed, because inside the class the plain name finds this member, which
    // takes no arguments, and hides the free function.
    return ::GetPrintDateText(PrintDateTime);
}

QString TPresPrintForm::GetPrintTimeText() const
{
    return ::GetPrintTimeText(PrintDateTime);
}

void TPresPrintForm::Report01BeforePrint(TBand *band, TReportObject *object)
{
    // A null object means the band itself is about to print. That call has to come before those
    // for the band's pictures, since DrawPicture records a chart at the size LayoutRules has just
    // given the picture.
    if (!object) {
        LayoutRules(band);
        // Each correlation row first has the window compute its pair.
        if (band->Name == QLatin1String("MasterDataCorr") && Report->FinalPass()) {
            // The row number picks the pair, so the charts and values of the window match this row
            // by the time its pictures are drawn. The bounds check covers a row number outside the
            // list.
            const int row = band->DataSet->RecNo;
            if (row >= 0 && row < int(CorrelationPairs.size()))
                View.SetCorrelationReportValues(CorrelationPairs[size_t(row)]);
        }
        return;
    }
    if (object->Kind == TReportObject::Picture)
        DrawPicture(object);
    else if (object->Name == QLatin1String("MemoReport")) {
        auto *memo = static_cast<TMemo *>(object);
        memo->Literal = true;
        // QStringList::value gives an empty string for a row number outside the list, where
        // operator[] would not be allowed.
        memo->Text = ConclusionChunks.value(Report->FindDataSet(QStringLiteral("frxUserDataSet02a"))->RecNo);
    }
}

void TPresPrintForm::DrawPicture(TReportObject *object)
{
    auto *picture = static_cast<TPicture *>(object);
    // One picture object serves many rows and sheets. Clearing it first means that an early return
    // below, or a name no branch knows, prints blank and does not repeat the previous drawing.
    picture->Drawing = nullptr;
    picture->Image = QImage();
    const QSizeF size(std::round(picture->Rect.width()), std::round(picture->Rect.height()));
    // The first pass only measures; nothing it draws is kept.
    if (!Report->FinalPass() || size.isEmpty())
        return;
    const QString &name = picture->Name;
    if (const auto it = PictureCharts().constFind(name); it != PictureCharts().constEnd()) {
        // The chart is laid out at the picture's size now (its data changes
        // from row to row) and drawn onto each device later.
        QPicture recording;
        View.DrawPrintChart(*it, recording, size.toSize());
        picture->Drawing = RecordingDrawing(recording, size);
    } else if (name == QLatin1String("PictureRecTableBodyState")) {
        int number = 0;
        const TAdExamRecord *record =
            Values.RowRecord(Report->FindDataSet(QStringLiteral("frxUserDataSet03"))->RecNo, number);
        // Index 9 stands for no record and makes PaintBodyState draw nothing. An existing record
        // is clamped to 0..8, so a stray value still draws a figure.
        const int index = record ? std::clamp(record->Data.BodyPosition, 0, 8) : 9;
        // The index is captured by value because the drawing runs later, when the data set may
        // stand on another row. The slices further down are copied for the same reason.
        picture->Drawing = [index](QPainter &p, const QRectF &rect) { PaintBodyState(p, index, rect); };
    } else if (name.startsWith(QLatin1String("PictureDiag"))) {
        // Dropping the seven letters of "Picture" turns PictureDiagSadAll into
        // SeriesPrintDiagSadAll, the key under which FillDiagramPie stored the slices.
        const std::vector<TPieSlice> slices = PieSlices(QStringLiteral("SeriesPrint") + name.mid(7));
        picture->Drawing = [slices](QPainter &p, const QRectF &rect) { PaintPie(p, rect, slices); };
    }
}

void TPresPrintForm::LayoutRules(TBand *band)
{
    const QString &name = band->Name;
    // Read before any change to the band, so it is the room left on the sheet with this band still
    // to be placed.
    const double free = Report->FreeSpace();
    // The patient's whole name stays readable on every sheet: the header
    // texts shrink, then wrap in a taller header. On the first sheet the
    // name wraps at its size and pushes the rows below down, as every other
    // value there does.
    if (band->Kind == TBand::PageHeader) {
        Fitter.FitBand(*Report, *band, kHeaderFloorPt,
                       [](const TMemo &m) { return m.Name.startsWith(QLatin1String("MemoHdr")); });
        // The growth is measured against kHeaderHeight, so that constant has to equal the design
        // height of the page header bands. Picture bands and correlation rows subtract this growth
        // when they plan a whole sheet.
        HeaderGrowth = band->Height - kHeaderHeight;
    }
    // The morning rise of each day: a value with its unit stays whole on its line.
    else if (name == QLatin1String("MasterData3c"))
        Fitter.FitValues(*Report, *band, kHeaderFloorPt,
                         [](const TMemo &m) { return m.Name.endsWith(QLatin1String("_v")); });
    // The card information's sheets carry no page header on the report's
    // first sheet: the title stands there.
    if (name == QLatin1String("PageHeader1a") || name == QLatin1String("PageHeader1b") ||
        name == QLatin1String("PageHeader1c") || name == QLatin1String("PageHeader1d")) {
        band->Visible = Report->CurrentPage() != 1;
        return;
    }
    // A heading stays with the first rows under it.
    static const QHash<QString, QString> headings = {{QStringLiteral("Header3c"), QStringLiteral("MasterData3c")},
                                                     {QStringLiteral("Header11"), QStringLiteral("MasterData29Hdr")},
                                                     {QStringLiteral("Header12"), QStringLiteral("Header12Row")},
                                                     {QStringLiteral("Header13"), QStringLiteral("Header13Row")}};
    if (const auto it = headings.constFind(name); it != headings.constEnd()) {
        const TBand *next = Report->FindBand(*it);
        // With a heading of 30 and rows of 20 the limit is 70: 65 left starts a new sheet, 70 does
        // not. The flag is assigned both ways, so a break asked for once does not stick. If the
        // row band is not found, no break is asked for.
        band->StartNewPage = next && free < band->Height + 2 * next->Height;
        return;
    }
    if (const auto it = PictureBands().constFind(name); it != PictureBands().constEnd()) {
        // The pictures share what is left of the sheet, or a whole sheet when
        // too little is left to read them.
        const double height = free >= 360 ? free - 0.1 : kSheetBody - HeaderGrowth - 0.1;
        // The top 22 units stay free of pictures. With 500 free and three pictures the height is
        // 499.9 and each share (499.9 - 22) / 3 = 159.3, so the pictures start at 22, 181.3 and
        // 340.6 and are 157.3 high, 2 units apart.
        const double each = (height - 22) / *it;
        double y = 22;
        for (auto &object : band->Objects)
            if (object->Kind == TReportObject::Picture) {
                object->Rect = QRectF(0, y, object->Rect.width(), each - 2);
                y += each;
            }
        band->Height = height;
        return;
    }
    if (name == QLatin1String("MasterDataCorr")) {
        // Five pairs to a sheet under the heading.
        if (band->DataSet->RecNo == 0 || CorrRowHeight <= 0)
            CorrRowHeight = std::max(150.0, (band->DataSet->RecNo == 0 ? free : kSheetBody - HeaderGrowth - 26) / 5 - 0.1);
        band->Height = CorrRowHeight;
        // Each row keeps 30 units above the picture and 70 below it for the statistics: a row of
        // 199.9 leaves a picture of 99.9, and the MemoCorrStat texts start at 129.9. The minimum
        // row of 150 still leaves a picture of 50.
        const double pictureHeight = CorrRowHeight - 30 - 70;
        for (auto &object : band->Objects) {
            if (object->Kind == TReportObject::Picture)
                object->Rect.setHeight(pictureHeight);
            else if (object->Name.startsWith(QLatin1String("MemoCorrStat")))
                object->Rect.moveTop(30 + pictureHeight);
        }
        return;
    }
    if (name == QLatin1String("Child1")) {
        // The signatures sit at the bottom of the conclusion's last sheet.
        band->Height = ConclusionChildHeight > 0 ? ConclusionChildHeight : (ConclusionChildHeight = band->Height);
        TBand *signatures = Report->FindBand(QStringLiteral("Child2"));
        const TUserDataSet *ds = Report->FindDataSet(QStringLiteral("frxUserDataSet02a"));
        const bool last = ds->RecNo == ds->RangeEndCount - 1;
        const double need = Report->CalcHeight(*band);
        // The band is stretched so that exactly the signatures fit beneath it: with 400 free and
        // signatures of 60 it becomes 339.9 high and leaves 60.1. If the text leaves too little
        // room, or more chunks follow, the design height stays.
        if (last && free - need > signatures->Height + 0.1)
            band->Height = free - (signatures->Height + 0.1);
        return;
    }
    // Finds lines by the band's own name plus the suffix, such as DetailDataGistDataTop. A band
    // without such a line is simply left alone.
    const auto lineColor = [band](const QString &suffix, bool black) {
        for (auto &object : band->Objects)
            if (object->Kind == TReportObject::Line && object->Name == band->Name + suffix)
                static_cast<TLine *>(object.get())->Color = black ? Qt::black : QColor(192, 192, 192);
    };
    if (name == QLatin1String("DetailDataGistData") || name == QLatin1String("DetailDataWhiteData") ||
        name == QLatin1String("DetailDataCmpData")) {
        // Row 0 is framed on both sides (3). Rows 1 to 3, 4 to 6 and 7 to 9 form the groups: black
        // above the first (2), grey within (0), black below the last (1). The clamp keeps a row
        // number past 9 inside the table.
        const int state = kRowLineStates[std::clamp(band->DataSet->RecNo, 0, 9)];
        lineColor(QStringLiteral("Top"), state & 2);
        lineColor(QStringLiteral("Bottom"), state & 1);
        EqualizeRow(band);
        return;
    }
    if (name == QLatin1String("MasterData26Rows")) {
        KeepRoomBelowRows(band);
        return;
    }
    if (name == QLatin1String("MasterData13")) {
        // Has to run first, because the line colour below depends on the row's final height.
        EqualizeRow(band);
        const TUserDataSet *ds = band->DataSet;
        // The bottom line is black on the last row, and also where another row of the same height
        // would not fit: with 50 free and a row of 28, the 22 left are too few. That closes the
        // table's frame at the foot of each sheet.
        const bool black = ds->RecNo == ds->RangeEndCount - 1 || free - band->Height < band->Height;
        for (auto &object : band->Objects)
            if (object->Name == QLatin1String("LineRecBottom"))
                static_cast<TLine *>(object.get())->Color = black ? Qt::black : QColor(192, 192, 192);
        return;
    }
    // Rows of other tables have grey lines between them and a black one under the last. Bands
    // without a data set, or with an empty one, keep the colours they have.
    if (band->DataSet && band->DataSet->RangeEndCount > 0) {
        lineColor(QStringLiteral("Top"), false);
        lineColor(QStringLiteral("Bottom"), band->DataSet->RecNo == band->DataSet->RangeEndCount - 1);
    }
    EqualizeRow(band);
}

void TPresPrintForm::EqualizeRow(TBand *band)
{
    // The cells of a table row all take the height of its tallest one, so
    // the row's frame stays closed, and the row's bottom line follows them.
    // The band prints once a record: each row starts from the design, not
    // from the height and the line the row before it left.
    std::vector<TMemo *> cells;
    std::vector<TReportObject *> bottoms;
    for (auto &object : band->Objects) {
        // Only memos that both stretch and have a frame count as cells. Other memos in the band
        // keep their own height.
        if (object->Kind == TReportObject::Memo && static_cast<TMemo *>(object.get())->Stretch &&
            static_cast<TMemo *>(object.get())->Frame)
            cells.push_back(static_cast<TMemo *>(object.get()));
        else if (object->Kind == TReportObject::Line && object->Name.endsWith(QLatin1String("Bottom")))
            bottoms.push_back(object.get());
    }
    if (cells.empty())
        return;
    // try_emplace stores the height on the first call and returns that stored value on later ones,
    // so a row that has grown is never mistaken for the design.
    const auto design = DesignHeights.try_emplace(band, band->Height).first->second;
    band->Height = design;
    // Cells go back to the design height before CalcHeight measures the band. Otherwise a cell
    // left tall by the previous record could keep this row just as tall.
    for (TMemo *cell : cells)
        cell->Rect.setHeight(design);
    for (TReportObject *line : bottoms)
        line->Rect.moveTop(DesignTops.try_emplace(line, line->Rect.top()).first->second);
    const double height = std::max(design, Report->CalcHeight(*band));
    band->Height = height;
    for (TMemo *cell : cells)
        cell->Rect.setHeight(height);
    // The line moves by the growth of the row: with a design height of 20, a needed height of 34
    // and a line designed at 19, it lands at 33. The at() lookup relies on the loop above having
    // stored the design top of each line.
    for (TReportObject *line : bottoms)
        line->Rect.moveTop(DesignTops.at(line) + height - design);
}

void TPresPrintForm::KeepRoomBelowRows(TBand *band)
{
    // A band of several table rows: each row grows with its tallest cell
    // and moves the rows under it down; the room the design leaves under
    // the last row stays under it.
    const double design = DesignHeights.try_emplace(band, band->Height).first->second;
    double lowest = 0;
    for (const auto &object : band->Objects)
        if (object->Visible)
            lowest = std::max(lowest, object->Rect.bottom());
    // The band is measured without the empty strip under its lowest visible object, and the strip
    // is added back afterwards. With a design of 100 and a lowest edge of 70, a measured 85
    // becomes 85 + 30 = 115. When objects reach past the band, min makes the strip 0.
    band->Height = std::min(design, lowest);
    band->Height = Report->CalcHeight(*band) + (design - band->Height);
}

void TPresPrintForm::SetZoomIndex(int index)
{
    // Clamped before use, since the index goes straight into kZoomTable below. Changing the zoom
    // through this method keeps the stored index, the combo box and the preview in step.
    ZoomIndex = std::clamp(index, 0, kZoomStepCount - 1);
    ComboBoxZoom->setCurrentIndex(ZoomIndex);
    Preview01->SetZoom(kZoomTable[ZoomIndex]);
    Preview01PageChanged();
}

void TPresPrintForm::ButtonPrevPageClick()
{
    // Pages are numbered from 1, so the first page is the lower limit here and PageCount() itself
    // is the last valid page in the next method.
    if (Preview01->CurrentPage() > 1)
        Preview01->SetCurrentPage(Preview01->CurrentPage() - 1);
    Preview01PageChanged();
}

void TPresPrintForm::ButtonNextPageClick()
{
    if (Preview01->CurrentPage() < Preview01->PageCount())
        Preview01->SetCurrentPage(Preview01->CurrentPage() + 1);
    Preview01PageChanged();
}

void TPresPrintForm::Preview01PageChanged()
{
    QString text = QStringLiteral("Лист ") + QString::number(Preview01->CurrentPage());
    // The total is shown only when there is more than one sheet: "Лист 3 из 12", but plain "Лист
    // 1".
    if (Preview01->PageCount() > 1)
        text += QStringLiteral(" из ") + QString::number(Preview01->PageCount());
    LabelPageNumber->setText(text);
}

void TPresPrintForm::PrintPrepared(Report::TPrintDone printed)
{
    // Prints the very pages shown in the preview and prepares nothing again, so paper and screen
    // agree. The callback is moved on and must not be used here afterwards.
    PrintSheets(this, Report->PreviewPages(), Report->DocumentName, ProposedPrintFile(), std::move(printed),
                PrintFolderKey());
}

void TPresPrintForm::ButtonPrintClick()
{
    // Stops a second click from starting another print job while one is running. Before :: the
    // name Report finds the namespace, not the member of the same name.
    if (Report::PrintRunning(this))
        return;
    PrintPrepared([this](bool printed) {
        // The dialog closes as accepted only once the callback reports success; after a failed or
        // cancelled print it stays open for another try.
        if (printed)
            done(QDialog::Accepted);
    });
}

void TPresPrintForm::PNGButtonExportClick()
{
    // The menu opens just below the button, from its lower left corner. popup() returns at once,
    // and the chosen action then calls ExportTo by itself.
    PopupMenuExport->popup(PNGButtonExport->mapToGlobal(QPoint(0, PNGButtonExport->height())));
}
