#include "Report.h"

#include <QFontMetricsF>

#include <algorithm>

namespace Report {

namespace {

// Stands for the total page count until the last sheet is known; a private
// use character never met in a value.
const QChar kTotalMark(0xE000);

QFontMetricsF UnitMetrics(const QFont &designed)
{
    return UnitFontMetrics(designed);
}

// A stretching memo takes the height of its text broken into its width.
double TextHeight(const QFont &designed, double width, int flags, const QString &text)
{
    return TextBlockHeight(designed, width, flags | Qt::TextWordWrap, text, false);
}

} // namespace

double TextWidth(const QFont &font, const QString &text)
{
    return UnitMetrics(font).horizontalAdvance(text);
}

double TReport::CalcHeight(TBand &band)
{
    return BandHeight(band);
}

TMemo *TBand::AddMemo(const QString &name, const QRectF &rect, const QString &text)
{
    auto memo = std::make_unique<TMemo>(name, rect, text);
    memo->Band = this;
    Objects.push_back(std::move(memo));
    return static_cast<TMemo *>(Objects.back().get());
}

TPicture *TBand::AddPicture(const QString &name, const QRectF &rect)
{
    auto picture = std::make_unique<TPicture>(name, rect);
    picture->Band = this;
    Objects.push_back(std::move(picture));
    return static_cast<TPicture *>(Objects.back().get());
}

TLine *TBand::AddLine(const QString &name, const QRectF &rect)
{
    auto line = std::make_unique<TLine>(name, rect);
    line->Band = this;
    Objects.push_back(std::move(line));
    return static_cast<TLine *>(Objects.back().get());
}

TReportPage::TReportPage() = default;

TBand *TReportPage::AddBand(TBand::TKind kind, const QString &name, double height)
{
    Bands.push_back(std::make_unique<TBand>(kind, name, height));
    return Bands.back().get();
}

struct TReport::TLayout {
    TSheet Sheet;
    bool Open = false;
    bool HasBody = false;
    double Y = 0;
    double Bottom = 0;
    TBand *Header = nullptr;
    TBand *Footer = nullptr;
    // The table whose row printed last (its heads' band), and the heads a
    // new sheet begins with while a row of that table goes on to it.
    TBand *LastHead = nullptr;
    TBand *RunningHead = nullptr;
};

TReport::TReport(QObject *parent) : QObject(parent) {}
TReport::~TReport() = default;

TReportPage *TReport::AddPage(const QString &name)
{
    Pages.push_back(std::make_unique<TReportPage>());
    Pages.back()->Name = name;
    return Pages.back().get();
}

TUserDataSet *TReport::AddDataSet(const QString &name)
{
    DataSets.push_back(std::make_unique<TUserDataSet>(name));
    return DataSets.back().get();
}

TReportObject *TReport::FindObject(const QString &name) const
{
    for (const auto &page : Pages)
        for (const auto &band : page->Bands)
            for (const auto &object : band->Objects)
                if (object->Name == name)
                    return object.get();
    return nullptr;
}

TMemo *TReport::FindMemo(const QString &name) const
{
    TReportObject *o = FindObject(name);
    return o && o->Kind == TReportObject::Memo ? static_cast<TMemo *>(o) : nullptr;
}

TPicture *TReport::FindPicture(const QString &name) const
{
    TReportObject *o = FindObject(name);
    return o && o->Kind == TReportObject::Picture ? static_cast<TPicture *>(o) : nullptr;
}

TBand *TReport::FindBand(const QString &name) const
{
    for (const auto &page : Pages)
        for (const auto &band : page->Bands)
            if (band->Name == name)
                return band.get();
    return nullptr;
}

TReportPage *TReport::FindPage(const QString &name) const
{
    for (const auto &page : Pages)
        if (page->Name == name)
            return page.get();
    return nullptr;
}

TUserDataSet *TReport::FindDataSet(const QString &name) const
{
    for (const auto &ds : DataSets)
        if (ds->Name == name)
            return ds.get();
    return nullptr;
}

double TReport::FreeSpace() const
{
    return FreeSpaceNow;
}

QString TReport::ExpandText(const TMemo &memo, bool *waitsForTotal)
{
    const QString &text = memo.Text;
    if (memo.Literal)
        return memo.AllowHtml ? text.toHtmlEscaped() : text;
    QString out;
    out.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        const int open = text.indexOf(QLatin1Char('['), i);
        const int close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open + 1);
        if (open < 0 || close < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, open - i);
        const QString name = text.mid(open + 1, close - open - 1);
        QString value;
        if (name == QLatin1String("Page")) {
            value = QString::number(PageNo);
        } else if (name == QLatin1String("TotalPages")) {
            out += kTotalMark;
            if (waitsForTotal)
                *waitsForTotal = true;
            i = close + 1;
            continue;
        } else if (OnGetValue) {
            value = OnGetValue(name).value_or(QString());
        }
        if (memo.AllowHtml) {
            value = value.toHtmlEscaped();
            value.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        }
        out += value;
        i = close + 1;
    }
    return out;
}

bool TReport::PrepareReport()
{
    StopRequested = false;
    Preparing = true;
    bool done = true;
    if (TwoPass) {
        IsFinalPass = false;
        done = PreparePass();
    }
    IsFinalPass = true;
    if (done)
        done = PreparePass();
    Preparing = false;
    FreeSpaceNow = 0;
    return done;
}

bool TReport::PreparePass()
{
    Prepared.Clear();
    PageNo = 0;
    for (auto &ds : DataSets)
        ds->RecNo = 0;
    if (OnBeginDoc)
        OnBeginDoc();
    TLayout layout;
    TReportPage *sheetPage = nullptr; // the page whose header and footer the open sheet has
    Current = &layout;
    for (auto &page : Pages) {
        if (StopRequested)
            break;
        if (!page->Visible)
            continue;
        const bool carry = page->ContinuePrevious && layout.Open && sheetPage;
        if (!carry) {
            if (sheetPage)
                FinishSheet(*sheetPage, layout);
            sheetPage = page.get();
        }
        PreparePage(*page, layout, carry ? sheetPage : nullptr);
    }
    if (sheetPage)
        FinishSheet(*sheetPage, layout);
    Current = nullptr;
    FillTotals();
    return !StopRequested;
}

void TReport::PreparePage(TReportPage &page, TLayout &layout, TReportPage *continued)
{
    std::vector<TBand *> children;
    for (auto &band : page.Bands) {
        if (band->ChildBand)
            children.push_back(band->ChildBand);
        if (band->RepeatHead)
            children.push_back(band->RepeatHead);
    }
    TReportPage &sheetPage = continued ? *continued : page;
    // The page's data sets open before anything of the page prints, so the
    // headers above their rows already see them at their first record.
    std::vector<TUserDataSet *> opened;
    for (auto &band : page.Bands)
        if (band->DataSet && band->DataSet->RangeEndCount > 0 &&
            std::find(opened.begin(), opened.end(), band->DataSet) == opened.end()) {
            opened.push_back(band->DataSet);
            band->DataSet->RecNo = 0;
            if (OnDataSetFirst)
                OnDataSetFirst(band->DataSet);
        }
    if (!continued) {
        layout.Header = nullptr;
        layout.Footer = nullptr;
        layout.LastHead = nullptr;
        for (auto &band : page.Bands) {
            if (band->Kind == TBand::PageHeader)
                layout.Header = band.get();
            else if (band->Kind == TBand::PageFooter)
                layout.Footer = band.get();
        }
        NewSheet(page, layout);
    }
    for (auto &band : page.Bands) {
        if (StopRequested)
            break;
        TBand *b = band.get();
        if (b->Kind == TBand::PageHeader || b->Kind == TBand::PageFooter ||
            std::find(children.begin(), children.end(), b) != children.end())
            continue;
        if (!b->DataSet) {
            PrintBandChain(sheetPage, b, layout);
            continue;
        }
        for (int rec = 0; rec < b->DataSet->RangeEndCount && !StopRequested; ++rec) {
            b->DataSet->RecNo = rec;
            PrintBandChain(sheetPage, b, layout);
        }
    }
}

void TReport::NewSheet(TReportPage &page, TLayout &layout)
{
    layout.Sheet = TSheet();
    layout.Sheet.Size = page.PaperMm * kUnitsPerMm;
    layout.Open = true;
    layout.HasBody = false;
    ++PageNo;
    layout.Y = page.MarginMm[1] * kUnitsPerMm;
    layout.Bottom = layout.Sheet.Size.height() - page.MarginMm[3] * kUnitsPerMm;
    if (layout.Footer && layout.Footer->Visible)
        layout.Bottom -= layout.Footer->Height;
    FreeSpaceNow = layout.Bottom - layout.Y;
    if (layout.Header)
        PrintBandChain(page, layout.Header, layout);
    // The heads of the table going on here, unless they would leave a row
    // no more room than their own.
    if (layout.RunningHead) {
        const double height = BandHeight(*layout.RunningHead);
        if (layout.Y + 2 * height <= layout.Bottom) {
            PlaceBand(*layout.RunningHead, layout.Y, layout.Sheet);
            layout.Y += height;
        }
    }
    layout.HasBody = false;
    SheetBodyNow = layout.Bottom - layout.Y;
}

void TReport::MovePrintPosition(double delta)
{
    if (!Current)
        return;
    Current->Y += delta;
    FreeSpaceNow = Current->Bottom - Current->Y;
}

void TReport::FinishSheet(TReportPage &page, TLayout &layout)
{
    if (!layout.Open)
        return;
    if (layout.Footer) {
        // The footer sits on the bottom margin whatever the body left free.
        layout.Y = layout.Sheet.Size.height() - page.MarginMm[3] * kUnitsPerMm - layout.Footer->Height;
        const bool body = layout.HasBody;
        layout.Bottom = layout.Sheet.Size.height();
        PrintBandChain(page, layout.Footer, layout);
        layout.HasBody = body;
    }
    Prepared.Add(std::move(layout.Sheet));
    layout.Open = false;
}

namespace {

// A whole frame, or the chosen sides of it as lines.
void AddFrame(TSheet &sheet, const QRectF &rect, unsigned sides)
{
    TSheetItem frame;
    if ((sides & TReportObject::AllSides) == TReportObject::AllSides) {
        frame.Kind = TSheetItem::FrameItem;
        frame.Rect = rect;
        sheet.Items.push_back(frame);
        return;
    }
    frame.Kind = TSheetItem::LineItem;
    frame.PenWidth = 1.0;
    const std::pair<unsigned, QLineF> lines[4] = {{TReportObject::LeftSide, QLineF(rect.topLeft(), rect.bottomLeft())},
                                                  {TReportObject::TopSide, QLineF(rect.topLeft(), rect.topRight())},
                                                  {TReportObject::RightSide, QLineF(rect.topRight(), rect.bottomRight())},
                                                  {TReportObject::BottomSide, QLineF(rect.bottomLeft(), rect.bottomRight())}};
    for (const auto &[side, line] : lines)
        if (sides & side) {
            frame.LineGeometry = line;
            frame.Rect = QRectF(line.p1(), line.p2()).normalized();
            sheet.Items.push_back(frame);
        }
}

} // namespace

// Where a band's objects stand once its stretching memos have grown to their
// texts. A memo grows downwards; whatever lies at or below its bottom moves
// down by as much (by the most of any such memo above it), so a long value
// in a row of labels and values pushes the rows under it down instead of
// running over them; the framed cells of its row grow with it, so the row's
// frame stays closed.
struct TReport::TArrangement {
    std::vector<QRectF> Rects; // per object of the band, in the band
    std::vector<QString> Texts; // the stretching memos' texts, filled once
    std::vector<char> WaitsForTotal;
    std::vector<double> Need; // the height a stretching memo's text takes
    double Height = 0;
};

TReport::TArrangement TReport::Arrange(TBand &band)
{
    const size_t count = band.Objects.size();
    TArrangement a;
    a.Rects.resize(count);
    a.Texts.resize(count);
    a.WaitsForTotal.assign(count, 0);
    a.Need.assign(count, 0.0);
    std::vector<double> growth(count, 0.0);
    std::vector<bool> stretches(count, false);
    for (size_t i = 0; i < count; ++i) {
        const TReportObject &object = *band.Objects[i];
        a.Rects[i] = object.Rect;
        if (!object.Visible || object.Kind != TReportObject::Memo)
            continue;
        auto &memo = static_cast<TMemo &>(*band.Objects[i]);
        if (!memo.Stretch)
            continue;
        bool waits = false;
        a.Texts[i] = ExpandText(memo, &waits);
        a.WaitsForTotal[i] = waits;
        const double width = memo.TextRect(memo.Rect).width();
        const double need = memo.AllowHtml ? RichTextHeight(memo.Font, width, memo.Flags, a.Texts[i])
                                           : TextHeight(memo.Font, width, memo.Flags, a.Texts[i]);
        stretches[i] = true;
        a.Need[i] = need + 2;
        growth[i] = std::max(0.0, a.Need[i] - memo.Rect.height());
    }
    // Top to bottom: each object moves by the most that a grown memo wholly
    // above it moved and grew.
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&band](size_t l, size_t r) { return band.Objects[l]->Rect.top() < band.Objects[r]->Rect.top(); });
    constexpr double kTouch = 0.01;
    std::vector<double> shift(count, 0.0);
    for (size_t k = 0; k < count; ++k) {
        const size_t i = order[k];
        const QRectF &r = band.Objects[i]->Rect;
        for (size_t m = 0; m < k; ++m) {
            const size_t j = order[m];
            const QRectF &above = band.Objects[j]->Rect;
            if (stretches[j] && above.top() < r.top() && above.bottom() <= r.top() + kTouch)
                shift[i] = std::max(shift[i], shift[j] + growth[j]);
        }
    }
    // The cells of a row: framed memos with the same top and bottom as a
    // grown one take the row's height.
    std::vector<double> rowGrowth = growth;
    for (size_t i = 0; i < count; ++i) {
        const TReportObject &object = *band.Objects[i];
        if (object.Kind != TReportObject::Memo || !static_cast<const TMemo &>(object).Frame)
            continue;
        for (size_t j = 0; j < count; ++j)
            if (stretches[j] && std::abs(band.Objects[j]->Rect.top() - object.Rect.top()) < kTouch &&
                std::abs(band.Objects[j]->Rect.bottom() - object.Rect.bottom()) < kTouch)
                rowGrowth[i] = std::max(rowGrowth[i], growth[j]);
    }
    a.Height = band.Height;
    for (size_t i = 0; i < count; ++i) {
        QRectF &r = a.Rects[i];
        r.translate(0, shift[i]);
        r.setHeight(r.height() + rowGrowth[i]);
        const TReportObject &object = *band.Objects[i];
        if (!object.Visible)
            continue;
        // A picture resized before it prints stretches its band with it;
        // so does a memo that grew or moved.
        if (object.Kind == TReportObject::Picture || stretches[i] || shift[i] > 0 || rowGrowth[i] > 0)
            a.Height = std::max(a.Height, r.bottom());
    }
    return a;
}

double TReport::BandHeight(TBand &band)
{
    return Arrange(band).Height;
}

bool TReport::PrintBandChain(TReportPage &page, TBand *band, TLayout &layout)
{
    // The page header's chain (its title bands too) is no part of a table.
    const bool bodyChain = band && band->Kind != TBand::PageHeader && band->Kind != TBand::PageFooter;
    for (; band; band = band->ChildBand) {
        if (StopRequested)
            return false;
        FreeSpaceNow = layout.Bottom - layout.Y;
        if (OnBeforePrint)
            OnBeforePrint(band, nullptr);
        if (!band->Visible)
            return true;
        if (OnBeforePrint)
            for (const auto &object : band->Objects)
                OnBeforePrint(band, object.get());
        // Laid out once for its height and its place, unless a new sheet
        // (a new page number) comes between.
        const TArrangement arranged = Arrange(*band);
        const int arrangedOn = PageNo;
        const double height = arranged.Height;
        const bool bodyBand = band->Kind != TBand::PageHeader && band->Kind != TBand::PageFooter;
        // A row moved to a new sheet after rows of its own table brings
        // their heads along; the first row of a table prints its own.
        if (bodyChain)
            layout.RunningHead = band->RepeatHead && band->RepeatHead == layout.LastHead ? band->RepeatHead : nullptr;
        if (bodyBand && layout.HasBody && band->StartNewPage) {
            FinishSheet(page, layout);
            NewSheet(page, layout);
        }
        // A text band too tall for what is left of the sheet runs on over the
        // next sheets from here; any other band (a table row, a block of
        // fields) starts a new sheet, and runs on only when it is taller
        // than a whole sheet.
        bool split = bodyBand && layout.Y + height > layout.Bottom &&
                     (TextOnly(*band) || !layout.HasBody || height > SheetBodyNow) &&
                     PrintSplitBand(page, *band, height, layout);
        if (!split) {
            if (bodyBand && layout.HasBody && layout.Y + height > layout.Bottom) {
                FinishSheet(page, layout);
                NewSheet(page, layout);
                // Under repeated heads a row that a bare sheet would hold
                // may not fit: it runs on as a row taller than a sheet does.
                split = layout.RunningHead && layout.Y + height > layout.Bottom &&
                        PrintSplitBand(page, *band, height, layout);
            }
            if (!split) {
                PlaceBand(*band, layout.Y, layout.Sheet, {}, PageNo == arrangedOn ? &arranged : nullptr);
                layout.Y += height;
            }
        }
        if (bodyChain) {
            layout.LastHead = band->RepeatHead;
            layout.RunningHead = nullptr;
        }
        if (bodyBand)
            layout.HasBody = true;
        FreeSpaceNow = layout.Bottom - layout.Y;
        if (OnAfterPrint) {
            for (const auto &object : band->Objects)
                OnAfterPrint(band, object.get());
            OnAfterPrint(band, nullptr);
        }
    }
    return !StopRequested;
}

namespace {

// A memo's text in lines that each fit its width, so a slice of them prints
// as it would have in the whole.
QStringList WrapLines(const QFont &font, double width, const QString &text)
{
    QStringList lines;
    for (const TRunLine &line : LayoutText(font, width, Qt::TextWordWrap, text, false))
        lines << line.Text;
    return lines;
}

// Where each of `lines` (a text broken into lines) lies in `text`: from
// the end of the line before (the blanks a line does not begin with
// included) to the line's own end, before the typed line end that closes
// it. Empty when the lines are not the text's.
std::vector<std::pair<qsizetype, qsizetype>> LineSpans(const QString &text, const QStringList &lines)
{
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    qsizetype pos = 0;
    for (const QString &line : lines) {
        const qsizetype begin = pos;
        while (pos < text.size() && text.at(pos) == QLatin1Char(' ') && !line.startsWith(QLatin1Char(' ')))
            ++pos;
        if (!QStringView(text).mid(pos).startsWith(line))
            return {};
        pos += line.size();
        spans.emplace_back(begin, pos);
        if (pos < text.size() && text.at(pos) == QLatin1Char('\n'))
            ++pos;
    }
    return spans;
}

// The items of `sheet` from `from` on cut off at `bottom`: what lies below it
// goes, what reaches past it ends there.
void ClipItems(TSheet &sheet, size_t from, double bottom)
{
    std::vector<TSheetItem> kept(sheet.Items.begin(), sheet.Items.begin() + static_cast<std::ptrdiff_t>(from));
    for (size_t i = from; i < sheet.Items.size(); ++i) {
        TSheetItem item = sheet.Items[i];
        if (item.Kind == TSheetItem::LineItem) {
            QLineF &l = item.LineGeometry;
            if (std::min(l.y1(), l.y2()) > bottom)
                continue;
            l.setP1(QPointF(l.x1(), std::min(l.y1(), bottom)));
            l.setP2(QPointF(l.x2(), std::min(l.y2(), bottom)));
            item.Rect = QRectF(l.p1(), l.p2()).normalized();
        } else {
            if (item.Rect.top() >= bottom)
                continue;
            if (item.Rect.bottom() > bottom)
                item.Rect.setBottom(bottom);
        }
        kept.push_back(std::move(item));
    }
    sheet.Items = std::move(kept);
}

} // namespace

bool TReport::TextOnly(const TBand &band)
{
    int texts = 0;
    for (const auto &object : band.Objects) {
        if (!object->Visible || object->Kind == TReportObject::Line)
            continue;
        if (object->Kind != TReportObject::Memo || !static_cast<const TMemo &>(*object).Stretch)
            return false;
        ++texts;
    }
    return texts == 1;
}

bool TReport::PrintSplitBand(TReportPage &page, TBand &band, double height, TLayout &layout)
{
    // The text that makes the band tall runs on, and so does any other text
    // of the band that the sheet's end would cut (the cells of a table row
    // beside it); the rest of the band stays on the first sheet.
    const TArrangement arranged = Arrange(band);
    struct TRunner {
        TMemo *Memo = nullptr;
        QRectF Place, Area;
        double Top = 0; // the memo's place in the band, on the first sheet only
        QString Text;
        QStringList Lines;
        std::vector<std::pair<qsizetype, qsizetype>> Spans;
        int First = 0;
        int Left() const { return static_cast<int>(Lines.size()) - First; }
    };
    std::vector<TRunner> runners;
    size_t tallest = 0;
    for (size_t i = 0; i < band.Objects.size(); ++i) {
        const auto &object = band.Objects[i];
        if (!object->Visible || object->Kind != TReportObject::Memo)
            continue;
        auto *m = static_cast<TMemo *>(object.get());
        if (m->Stretch && !m->AllowHtml && (runners.empty() || arranged.Need[i] > arranged.Need[tallest])) {
            runners.assign(1, TRunner{});
            runners[0].Memo = m;
            tallest = i;
        }
    }
    if (runners.empty())
        return false;
    for (size_t i = 0; i < band.Objects.size(); ++i) {
        const auto &object = band.Objects[i];
        if (i == tallest || !object->Visible || object->Kind != TReportObject::Memo)
            continue;
        auto *m = static_cast<TMemo *>(object.get());
        if (m->Stretch && !m->AllowHtml && layout.Y + arranged.Rects[i].top() + arranged.Need[i] > layout.Bottom) {
            runners.emplace_back();
            runners.back().Memo = m;
        }
    }
    std::vector<const TReportObject *> running;
    for (TRunner &r : runners) {
        size_t i = 0;
        while (band.Objects[i].get() != r.Memo)
            ++i;
        r.Place = arranged.Rects[i];
        r.Area = r.Memo->TextRect(r.Place);
        r.Top = r.Place.top();
        r.Text = ExpandText(*r.Memo);
        r.Lines = WrapLines(r.Memo->Font, r.Area.width(), r.Text);
        r.Spans = LineSpans(r.Text, r.Lines);
        running.push_back(r.Memo);
    }
    // The texts and pictures wholly below the running texts (a strip under
    // its caption) follow where the texts end, on that sheet or, when they
    // no longer fit there, on the next, rather than ending with the first
    // sheet. Lines stay with the first sheet, as a row's rules always have.
    double textEnd = 0;
    for (const TRunner &r : runners)
        textEnd = std::max(textEnd, r.Place.bottom());
    std::vector<const TReportObject *> below, notBelow;
    double belowBottom = textEnd;
    for (size_t i = 0; i < band.Objects.size(); ++i) {
        const TReportObject *object = band.Objects[i].get();
        const bool under = object->Visible && object->Kind != TReportObject::Line &&
                           std::find(running.begin(), running.end(), object) == running.end() &&
                           arranged.Rects[i].top() >= textEnd - 0.01;
        (under ? below : notBelow).push_back(object);
        if (under)
            belowBottom = std::max(belowBottom, arranged.Rects[i].bottom());
    }
    // How far down its next piece the rest of the running texts reaches.
    auto textsLeft = [&](const std::vector<TRunner> &rs) {
        double most = 0;
        for (const TRunner &r : rs)
            if (r.Left() > 0)
                most = std::max(most, r.Top + TextHeight(r.Memo->Font, r.Area.width(), r.Memo->Flags,
                                                         r.Lines.mid(r.First).join(QLatin1Char('\n'))) + 2);
        return most;
    };
    std::vector<const TReportObject *> firstSkip = running;
    firstSkip.insert(firstSkip.end(), below.begin(), below.end());
    auto typed = [](const TRunner &r, int from, int count) {
        if (r.Spans.empty() || count <= 0)
            return QString();
        const qsizetype begin = r.Spans[size_t(from)].first;
        return r.Text.mid(begin, r.Spans[size_t(from + count - 1)].second - begin);
    };
    auto need = [](const TRunner &r, int from, int count) {
        return TextHeight(r.Memo->Font, r.Area.width(), r.Memo->Flags, r.Lines.mid(from, count).join(QLatin1Char('\n'))) + 2;
    };
    const double left = page.MarginMm[0] * kUnitsPerMm;
    // A piece of `count` lines of a running text from its line `First`, in
    // `height` from its top on this sheet; a framed cell's piece in a frame
    // of its own.
    auto piece = [&](const TRunner &r, int count, double height) {
        if (r.Memo->Frame)
            AddFrame(layout.Sheet,
                     QRectF(left + r.Place.left(), layout.Y + r.Top, r.Place.width(), std::max(height - r.Top, 0.0)),
                     r.Memo->FrameSides);
        TSheetItem item;
        item.Kind = TSheetItem::TextItem;
        item.Rect = QRectF(left + r.Area.left(), layout.Y + r.Top, r.Area.width(), std::max(height - r.Top, 0.0));
        item.Text = r.Lines.mid(r.First, count).join(QLatin1Char('\n'));
        item.Flow = typed(r, r.First, count);
        item.Font = r.Memo->Font;
        // Measured broken into its width: drawn so too.
        item.Flags = r.Memo->Flags | Qt::TextWordWrap;
        item.Color = r.Memo->Color;
        layout.Sheet.Items.push_back(item);
    };
    double rest = height;
    bool firstPiece = true;
    while (true) {
        const double room = layout.Bottom - layout.Y;
        // A sheet whose header leaves no room takes what is left as it is.
        if (room <= 1 && !layout.HasBody && !firstPiece)
            rest = std::min(rest, std::max(room, 0.0));
        // So does one that gets only what stood below the texts, taller than
        // it: a further sheet would get no more.
        if (!firstPiece && !below.empty() && textsLeft(runners) <= 0)
            rest = std::min(rest, std::max(room, 0.0));
        if (rest <= room) {
            if (firstPiece)
                PlaceBand(band, layout.Y, layout.Sheet, running);
            const bool follow = !firstPiece && !below.empty();
            const double texts = follow ? textsLeft(runners) : rest;
            for (TRunner &r : runners)
                if (r.Left() > 0) {
                    piece(r, r.Left(), texts);
                    r.First = static_cast<int>(r.Lines.size());
                }
            if (follow)
                PlaceBand(band, layout.Y + texts - textEnd, layout.Sheet, notBelow);
            layout.Y += rest;
            layout.HasBody = true;
            return true;
        }
        // As many whole lines of each text as the sheet holds; one at least
        // on a fresh sheet, so a line taller than a sheet cannot stall the
        // report.
        std::vector<int> fit(runners.size(), 0);
        bool any = false;
        for (size_t k = 0; k < runners.size(); ++k) {
            const TRunner &r = runners[k];
            int lo = 0, hi = r.Left();
            while (lo < hi) {
                const int mid = (lo + hi + 1) / 2;
                if (r.Top + need(r, r.First, mid) <= room)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            fit[k] = lo;
            any = any || lo > 0;
        }
        if (!any && !layout.HasBody)
            for (size_t k = 0; k < runners.size(); ++k)
                fit[k] = std::min(1, runners[k].Left());
        if (firstPiece) {
            // What stands beside the texts ends with the sheet.
            const size_t placed = layout.Sheet.Items.size();
            PlaceBand(band, layout.Y, layout.Sheet, firstSkip);
            ClipItems(layout.Sheet, placed, layout.Bottom);
        }
        rest -= room;
        for (size_t k = 0; k < runners.size(); ++k) {
            TRunner &r = runners[k];
            if (fit[k] > 0)
                piece(r, fit[k], room);
            r.First += fit[k];
            r.Top = 0;
            if (r.Left() > 0)
                rest = std::max(rest, need(r, r.First, r.Left()));
        }
        if (!below.empty())
            rest = textsLeft(runners) + (belowBottom - textEnd);
        firstPiece = false;
        // What goes on of a table's row goes on under the table's heads.
        if (band.RepeatHead)
            layout.RunningHead = band.RepeatHead;
        FinishSheet(page, layout);
        NewSheet(page, layout);
        if (StopRequested)
            return true;
    }
}

void TReport::PlaceBand(TBand &band, double top, TSheet &sheet, const std::vector<const TReportObject *> &skip,
                        const TArrangement *done)
{
    const TReportPage *page = nullptr;
    for (const auto &p : Pages)
        for (const auto &b : p->Bands)
            if (b.get() == &band)
                page = p.get();
    const double left = page ? page->MarginMm[0] * kUnitsPerMm : 0;
    const TArrangement arranged = done ? *done : Arrange(band);
    for (size_t i = 0; i < band.Objects.size(); ++i) {
        const auto &object = band.Objects[i];
        if (!object->Visible || std::find(skip.begin(), skip.end(), object.get()) != skip.end())
            continue;
        const QRectF rect = arranged.Rects[i].translated(left, top);
        TSheetItem item;
        item.Rect = rect;
        item.TableHead = band.TableHead;
        switch (object->Kind) {
        case TReportObject::Memo: {
            auto *memo = static_cast<TMemo *>(object.get());
            item.Kind = TSheetItem::TextItem;
            item.Rect = memo->TextRect(rect);
            if (memo->Stretch) {
                item.Text = arranged.Texts[i];
                item.WaitsForTotal = arranged.WaitsForTotal[i];
                // Measured broken into its width: drawn so too.
                item.Flags = memo->Flags | Qt::TextWordWrap;
            } else {
                item.Text = ExpandText(*memo, &item.WaitsForTotal);
                item.Flags = memo->Flags;
            }
            item.Html = memo->AllowHtml;
            item.Font = memo->Font;
            item.Color = memo->Color;
            sheet.Items.push_back(item);
            if (memo->Frame)
                AddFrame(sheet, rect, memo->FrameSides);
            break;
        }
        case TReportObject::Picture:
            item.Kind = TSheetItem::PictureItem;
            item.Image = static_cast<TPicture *>(object.get())->Image;
            item.Drawing = static_cast<TPicture *>(object.get())->Drawing;
            sheet.Items.push_back(item);
            if (static_cast<TPicture *>(object.get())->Frame)
                AddFrame(sheet, item.Rect, object->FrameSides);
            break;
        case TReportObject::Line: {
            auto *line = static_cast<TLine *>(object.get());
            item.Kind = TSheetItem::LineItem;
            item.LineGeometry = QLineF(rect.topLeft(), rect.bottomRight());
            item.PenWidth = line->Width;
            item.Color = line->Color;
            sheet.Items.push_back(item);
            break;
        }
        }
    }
}

void TReport::FillTotals()
{
    const QString total = QString::number(Prepared.GetCount());
    for (int i = 0; i < Prepared.GetCount(); ++i)
        for (TSheetItem &item : Prepared.Sheet(i).Items)
            if (item.WaitsForTotal) {
                item.Text.replace(kTotalMark, total);
                item.WaitsForTotal = false;
            }
}

} // namespace Report
