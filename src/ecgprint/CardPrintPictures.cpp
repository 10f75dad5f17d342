// The print form's report events that lay out and draw: the conclusion and
// signature of the first report, the trend pictures, and the rows of the
// fragment, arrhythmia and averaged complex reports.
#include "CardPrintFormUnit.h"
#include "EcgPictureDrawing.h"
#include "EcgReportSource.h"
#include "EcgReportTemplates.h"
#include "report/Report.h"
#include "Common/ConfigFileFormat.h"
#include "Common/GuiHelpersUnit.h"

#include <cmath>
#include <algorithm>

using Report::TBand;
using Report::TPicture;
using Report::TReportObject;

namespace {

// "Picture" + graph "01".."04" + "level" / "graph" / "time".
bool TrendPictureOf(const QString &name, int *graph, int *part)
{
    static const QString parts[3] = {QStringLiteral("level"), QStringLiteral("graph"), QStringLiteral("time")};
    if (!name.startsWith(QLatin1String("Picture0")) || name.size() < 10)
        return false;
    const int g = name.at(8).digitValue();
    if (g < 1 || g > 4)
        return false;
    for (int p = 0; p < 3; ++p)
        if (name.mid(9) == parts[p]) {
            *graph = g;
            *part = p + 1;
            return true;
        }
    return false;
}

// Strip rows and their page frame, or the no-data line alone.
void ShowStripRows(Report::TReport *r, const QString &p, int count)
{
    r->FindDataSet(QStringLiteral("frxUserDataSet") + p + QLatin1Char('a'))->RangeEndCount = count;
    for (const QString &name : {QStringLiteral("PageHeader") + p, QStringLiteral("MasterData1"), QStringLiteral("PageFooter") + p})
        if (TBand *b = r->FindBand(name))
            b->Visible = count != 0;
    if (TBand *b = r->FindBand(QStringLiteral("MasterData2")))
        b->Visible = count == 0;
}

// The text of a row's memo: card data, printed as it stands.
QString &SetMemoText(TReportObject *sender)
{
    auto *memo = static_cast<Report::TMemo *>(sender);
    memo->Literal = true;
    return memo->Text;
}

// How much taller than its designed line a row's caption ("Memo03", its
// text set for the row) grows with its lines.
double CaptionGrowth(Report::TReport *r)
{
    const Report::TMemo *m = r ? r->FindMemo(QStringLiteral("Memo03")) : nullptr;
    if (!m || !m->Stretch)
        return 0;
    const double need = Report::TextBlockHeight(m->Font, m->TextRect(m->Rect).width(), m->Flags | Qt::TextWordWrap, m->Text, false) + 2;
    return std::max(0.0, need - m->Rect.height());
}

int RowOf(Report::TReport *r, const char *dataSet)
{
    return r->FindDataSet(QString::fromLatin1(dataSet))->RecNo;
}

// A picture of `size` that `draw` draws, made when its sheet is drawn, on
// any thread: what it shows it holds.
void SetLazyPicture(TPicture *picture, const QString &key, const QSize &size, std::function<void(QImage &)> draw)
{
    picture->Image = QImage();
    picture->Drawing = EcgPictures::OneBitDrawing(key, size, std::move(draw), true);
}

QString StripOptionsKey(const EcgPictures::TStripOptions &o)
{
    return QStringLiteral("%1.%2.%3.%4").arg(o.HZoom).arg(o.VZoom).arg(o.Shift[0]).arg(o.Shift[1]);
}

} // namespace

void TCardPrintForm::frxReport02BeginDoc()
{
    Trends = std::make_unique<EcgPictures::TTrendData>(Source->TrendData());
}

void TCardPrintForm::frxReport02BeforePrint(TReportObject *sender)
{
    int graph = 0, part = 0;
    if (!sender || sender->Kind != TReportObject::Picture || !TrendPictureOf(sender->Name, &graph, &part))
        return;
    DrawTrendPicture(static_cast<TPicture *>(sender), graph, part);
}

void TCardPrintForm::DrawTrendPicture(TPicture *picture, int graph, int part)
{
    if (!Trends)
        frxReport02BeginDoc();
    const QSize size = EcgPictures::PictureSize(picture->Rect.size());
    picture->Image = QImage();
    picture->Drawing = EcgPictures::PictureDrawing(
        PictureKey(QStringLiteral("trend%1.%2").arg(graph).arg(part), size),
        [trends = Trends, graph, part, size] { return EcgPictures::DrawTrendPicture(*trends, graph, part, size); }, true);
}

void TCardPrintForm::frxReport03BeginDoc()
{
    ShowStripRows(PartReport(3), QStringLiteral("03"), std::max(0, Source->GetSelectedFragmentCount()));
}

void TCardPrintForm::frxReport08BeginDoc()
{
    ShowStripRows(PartReport(8), QStringLiteral("08"), std::max(0, Source->GetFullEcgLabelCount()));
}

void TCardPrintForm::frxReport03AfterPrint(TBand *band)
{
    if (band && band->Name == QLatin1String("Child1"))
        FragmentFreeSpace = static_cast<int>(PartReport(3)->FreeSpace() - 1);
}

void TCardPrintForm::frxReport03BeforePrint(TReportObject *sender)
{
    if (!sender)
        return;
    const int n = RowOf(PartReport(3), "frxUserDataSet03a");
    const QString &name = sender->Name;
    if (name == QLatin1String("Picture01") || name == QLatin1String("Picture02")) {
        // The caption line takes 4 mm of each row; rows share the sheet evenly.
        // A caption of two lines takes its second from the strips, so the
        // sheet still holds as many rows.
        const double h = FragmentFreeSpace / std::max(1, FragmentsPerSheet) - 4 * Report::kUnitsPerMm - CaptionGrowth(PartReport(3));
        sender->Rect.setHeight(std::max(0.0, h));
        RenderReport03Picture(static_cast<TPicture *>(sender), name.endsWith(QLatin1Char('1')) ? 1 : 2);
    } else if (name == QLatin1String("Memo01")) {
        const int f = Source->GetSelectedFragment(n);
        SetMemoText(sender) = QStringLiteral("№") + (f == -1 ? QStringLiteral("...") : QString::number(f + 1));
    } else if (name == QLatin1String("Memo02")) {
        SetMemoText(sender) = Source->GetSelectedFragmentCaption(n);
    } else if (name == QLatin1String("Memo03")) {
        SetMemoText(sender) =
            QStringLiteral("Фрагмент ") + Source->GetSelectedFragmentTypeText(n);
        FitStripCaption(static_cast<Report::TMemo *>(sender));
    }
}

void TCardPrintForm::RenderReport03Picture(TPicture *picture, int kind)
{
    const QSize size = EcgPictures::PictureSize(picture->Rect.size());
    EcgPictures::TStripOptions options;
    options.HZoom = FragmentHZoom;
    options.VZoom = FragmentVZoom;
    options.Shift[0] = FragmentShift[0];
    options.Shift[1] = FragmentShift[1];
    if (kind == 1) {
        // Every row's calibration column is the same picture.
        SetLazyPicture(picture, QStringLiteral("cal03|") + StripOptionsKey(options) + QStringLiteral("|%1x%2").arg(size.width()).arg(size.height()),
                       size, [options](QImage &img) { EcgPictures::DrawFragmentCalibration(img, options); });
        return;
    }
    const int n = RowOf(PartReport(3), "frxUserDataSet03a");
    const int f = Source->GetSelectedFragment(n);
    const TEcgReportSource *source = Source.get();
    // Made on any thread: it reads the card's stored fragments, which nothing
    // changes while a document is written (the window waits for the writer,
    // and the helpers are done when the writing ends).
    picture->Image = QImage();
    picture->Drawing = EcgPictures::PictureDrawing(
        PictureKey(QStringLiteral("strip03.%1.").arg(f) + StripOptionsKey(options), size), [options, f, source, size] {
            std::function<int(int, int)> sample;
            if (f != -1)
                sample = [source, f](int i, int lead) { return source->GetFragmentSample(f, i, lead); };
            return EcgPictures::FragmentStripPicture(size, options, sample);
        },
        true);
}

void TCardPrintForm::frxReport04BeginDoc()
{
    Trends = std::make_unique<EcgPictures::TTrendData>(Source->TrendData());
    ShowStripRows(PartReport(4), QStringLiteral("04"), std::max(0, Source->GetSelectedArrhythmiaClassCount()));
}

void TCardPrintForm::frxReport04AfterPrint(TBand *band)
{
    if (band && band->Name == QLatin1String("Child1"))
        ArrhythmiaFreeSpace = static_cast<int>(PartReport(4)->FreeSpace() - 1);
}

void TCardPrintForm::frxReport04BeforePrint(TReportObject *sender)
{
    if (!sender)
        return;
    constexpr double kHeading = 15.118, kTimeAxis = 26.457; // 4 mm and 7 mm
    const int q = ArrhythmiaFreeSpace / std::max(1, ArrhythmiasPerSheet);
    const QString &name = sender->Name;
    if (name == QLatin1String("Picture01level") || name == QLatin1String("Picture01graph")) {
        sender->Rect.setHeight(std::max(0.0, q - kHeading - kTimeAxis));
        RenderReport04Picture(static_cast<TPicture *>(sender), name.endsWith(QLatin1String("level")) ? 1 : 2);
    } else if (name == QLatin1String("Picture01time")) {
        sender->Rect.moveTop(std::max(0.0, q - kTimeAxis));
        RenderReport04Picture(static_cast<TPicture *>(sender), 3);
    } else if (name == QLatin1String("Memo01hdr")) {
        const int c = Source->GetSelectedArrhythmiaClass(RowOf(PartReport(4), "frxUserDataSet04a"));
        SetMemoText(sender) = QStringLiteral("Аритмия ") + Source->GetArrhythmiaClassName(c);
    }
}

void TCardPrintForm::RenderReport04Picture(TPicture *picture, int kind)
{
    if (!Trends)
        Trends = std::make_unique<EcgPictures::TTrendData>(Source->TrendData());
    const QSize size = EcgPictures::PictureSize(picture->Rect.size());
    const int c = Source->GetSelectedArrhythmiaClass(RowOf(PartReport(4), "frxUserDataSet04a"));
    const int n = Trends->MinuteCount(), hour = Trends->StartHour, minute = Trends->StartMinute;
    const QString key = PictureKey(QStringLiteral("arrhythmia%1.%2").arg(c).arg(kind), size);
    if (kind == 1) {
        SetLazyPicture(picture, key, size, [max = Source->GetArrhythmiaClassMax(c)](QImage &img) {
            EcgPictures::DrawArrhythmiaScale(img, max);
        });
    } else if (kind == 2) {
        SetLazyPicture(picture, key, size,
                       [max = Source->GetArrhythmiaClassMax(c), counts = Source->ArrhythmiaCounts(c), n, hour, minute](QImage &img) {
                           EcgPictures::DrawArrhythmiaGraph(img, max, counts, n, hour, minute);
                       });
    } else {
        SetLazyPicture(picture, key, size, [n, hour, minute](QImage &img) { EcgPictures::DrawTimeAxis(img, n, hour, minute); });
    }
}

void TCardPrintForm::frxReport07BeginDoc()
{
    ShowStripRows(PartReport(7), QStringLiteral("07"), (std::max(0, Source->GetSelectedAverageComplexCount()) + 3) / 4);
}

void TCardPrintForm::frxReport07AfterPrint(TBand *band)
{
    if (band && band->Name == QLatin1String("Child1"))
        ComplexFreeSpace = static_cast<int>(PartReport(7)->FreeSpace() - 1);
}

namespace {

constexpr unsigned kLeft = TReportObject::LeftSide, kTop = TReportObject::TopSide, kRight = TReportObject::RightSide,
                   kBottom = TReportObject::BottomSide;

// "Memo01time" .. "Picture04dn": the column 1..4 and what follows it.
int ComplexColumn(const QString &name, QString *kind)
{
    const int at = name.startsWith(QLatin1String("Memo0")) ? 5 : name.startsWith(QLatin1String("Picture0")) ? 8 : -1;
    if (at < 0 || name.size() <= at + 1)
        return 0;
    const int k = name.at(at).digitValue();
    *kind = (at == 5 ? QStringLiteral("memo_") : QStringLiteral("pic_")) + name.mid(at + 1);
    return k >= 1 && k <= 4 ? k : 0;
}

} // namespace

bool TCardPrintForm::IsComplexSlotFilled(int slot) const
{
    return slot < Source->GetSelectedAverageComplexCount();
}

void TCardPrintForm::SetComplexUpFrame(TReportObject *object, int slot)
{
    object->FrameSides = IsComplexSlotFilled(slot) ? TReportObject::AllSides : kLeft | kRight;
}

void TCardPrintForm::SetComplexDownFrame(TReportObject *object, int slot)
{
    object->FrameSides = IsComplexSlotFilled(slot) ? TReportObject::AllSides : kLeft | kRight | kBottom;
}

void TCardPrintForm::SetComplexTimeFrame(TReportObject *object, int slot)
{
    object->FrameSides = IsComplexSlotFilled(slot) ? kLeft | kTop | kBottom : kLeft | kTop;
}

void TCardPrintForm::SetComplexHrFrame(TReportObject *object, int slot)
{
    object->FrameSides = IsComplexSlotFilled(slot) ? kRight | kTop | kBottom : kRight | kTop;
}

void TCardPrintForm::frxReport07BeforePrint(TReportObject *sender)
{
    if (!sender)
        return;
    QString kind;
    const int k = ComplexColumn(sender->Name, &kind);
    if (k == 0)
        return;
    const int slot = 4 * RowOf(PartReport(7), "frxUserDataSet07a") + k - 1;
    constexpr double kCaption = 26.457; // the 7 mm above the pictures
    const double q = ComplexFreeSpace / 3;
    const double h = q - kCaption > 0 ? (q - kCaption) * 0.5 : 0;
    const int minute = IsComplexSlotFilled(slot) ? Source->GetSelectedAverageComplex(slot) : -1;
    if (kind == QLatin1String("pic_up")) {
        SetComplexUpFrame(sender, slot);
        sender->Rect.setHeight(h);
        RenderReport07Picture(static_cast<TPicture *>(sender), slot, 1);
    } else if (kind == QLatin1String("pic_dn")) {
        SetComplexDownFrame(sender, slot);
        sender->Rect = QRectF(sender->Rect.left(), h + kCaption, sender->Rect.width(), h);
        RenderReport07Picture(static_cast<TPicture *>(sender), slot, 2);
    } else if (kind == QLatin1String("memo_time")) {
        SetComplexTimeFrame(sender, slot);
        SetMemoText(sender) = minute == -1 ? QString() : Source->ComplexTimeText(minute);
    } else if (kind == QLatin1String("memo_hr")) {
        SetComplexHrFrame(sender, slot);
        SetMemoText(sender) =
            minute == -1 ? QString() : QStringLiteral("ЧСС = ") + QString::number(Source->GetMinuteHr(minute));
    }
}

void TCardPrintForm::RenderReport07Picture(TPicture *picture, int slot, int kind)
{
    const QSize size = EcgPictures::PictureSize(picture->Rect.size());
    const int lead = kind - 1;
    const QString key = PictureKey(QStringLiteral("complex%1.%2").arg(slot).arg(kind), size);
    if (!IsComplexSlotFilled(slot)) {
        SetLazyPicture(picture, key, size, [lead](QImage &img) {
            if (lead == 0)
                EcgPictures::DrawComplexUnselected(img);
        });
    } else if (const int minute = Source->GetSelectedAverageComplex(slot); minute != -1) {
        SetLazyPicture(picture, key, size, [complex = Source->AverageComplex(minute, lead), lead](QImage &img) {
            EcgPictures::DrawComplexPoints(img, complex.Points);
            EcgPictures::DrawComplexCurve(img, complex);
            EcgPictures::DrawComplexStCaption(img, lead, complex.StLevel);
        });
    } else {
        SetLazyPicture(picture, key, size, [](QImage &) {});
    }
}

void TCardPrintForm::frxReport00BeforePrint(TBand *band, TReportObject *sender)
{
    Report::TReport *r = PartReport(0);
    if (sender || !band)
        return;
    if (band->Name == QLatin1String("BandReport")) {
        auto *memo = r->FindMemo(QStringLiteral("MemoReport"));
        if (!memo)
            return;
        const TFontConfig &config = GlobalConfig().AppDocReportFont;
        if (!config.Name.isEmpty() && config.Size > 0) {
            const QFont font = MakeConfigFont(config);
            memo->Font.setFamily(font.family());
            memo->Font.setPointSize(config.Size);
            memo->Font.setBold(font.bold());
            memo->Font.setItalic(font.italic());
            memo->Font.setUnderline(font.underline());
            memo->Font.setStrikeOut(font.strikeOut());
        }
        // The signature block stays at the foot of the sheet the conclusion
        // ends on: the conclusion takes the space the block leaves free.
        band->Height = ConclusionDesignHeight;
        memo->Rect.setHeight(ConclusionMemoHeight);
        TBand *sign = r->FindBand(QStringLiteral("Child2"));
        if (!sign)
            return;
        // Measured with the doctor's name it will print, however many lines
        // that takes.
        PlaceSignatureName();
        const double need = r->CalcHeight(*band), free = r->FreeSpace(), signHeight = r->CalcHeight(*sign) + 0.1;
        if (free - need > signHeight) {
            band->Height = free - signHeight;
        } else {
            // A conclusion that runs over further sheets ends where the block
            // still fits at the foot of the last of them.
            const double body = r->SheetBodySpace();
            if (body <= signHeight)
                return;
            int k = 1;
            while ((free - need) + k * body <= signHeight)
                ++k;
            band->Height = free + k * body - signHeight;
        }
        memo->Rect.setHeight(band->Height - memo->Rect.top());
    } else if (band->Name == QLatin1String("Child2")) {
        PlaceSignatureName();
        const double signHeight = r->CalcHeight(*band) + 0.1, free = r->FreeSpace();
        if (free < signHeight)
            r->MovePrintPosition(free - signHeight);
    }
}

void TCardPrintForm::PlaceSignatureName()
{
    Report::TReport *r = PartReport(0);
    auto *memo = r->FindMemo(QStringLiteral("Memo77"));
    if (!memo)
        return;
    const QString name = Source->GetDoctorNameTrimmed();
    memo->Literal = true;
    memo->Text = name.isEmpty() ? QString() : QLatin1Char('(') + name + QLatin1Char(')');
    // Whole units that hold the whole name: a width cut down to a unit
    // would clip its last letter.
    double width = memo->Text.isEmpty() ? 0 : std::ceil(Report::TextWidth(memo->Font, memo->Text));
    // Past 9 cm the name keeps that width and wraps under itself; a shorter
    // one stands on its line as measured.
    memo->Stretch = width * 2.54 / 96 > 9;
    if (memo->Stretch)
        width = 340;
    // The caption, the signature line and the name stand right-aligned.
    const double right = SignatureRight;
    memo->Rect = QRectF(right - width, memo->Rect.top(), width, memo->Rect.height());
    // A reader that lays the name out anew (a spreadsheet's cell) measures
    // it a little wider and would cut its last letter at the memo's end:
    // the memo keeps that room free beyond the name, into the margin, and
    // the name stays where it prints.
    if (!memo->Stretch && width > 0)
        memo->Rect.setWidth(width + std::ceil(width * 0.03) + 6);
    double x = memo->Rect.left() - 6;
    if (auto *line = static_cast<Report::TLine *>(r->FindObject(QStringLiteral("Line00Sign")))) {
        line->Rect.moveRight(x);
        x = line->Rect.left();
    }
    if (auto *caption = r->FindMemo(QStringLiteral("Memo00Sign")))
        caption->Rect.moveRight(x);
}
