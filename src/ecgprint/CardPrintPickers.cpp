// The two pickers of the print form and the full-ECG report they feed: the
// fragment strip of report 03 toggles print marks in the card, the label
// strip of report 08 takes labels off the print, and report 08 prints the
// raw recording at every label.
#include "CardPrintFormUnit.h"
#include "EcgPictureDrawing.h"
#include "EcgReportSource.h"
#include "EcgReportTemplates.h"
#include "PrintPicker.h"
#include "report/Report.h"
#include "report/ReportPreview.h"
#include "Common/GradientFill.h"
#include "Common/GraphControlUnit.h"
#include "Common/GuiHelpersUnit.h"
#include "cardview/ArrhythmiaPainter.h"

#include <QListWidget>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

using Report::TPicture;
using Report::TReportObject;

namespace {

QFont PickerFont()
{
    QFont font(MapFontFamily(QStringLiteral("Tahoma")));
    font.setPointSize(7);
    return font;
}

// A caption on its own filled box at the cell's left, its top at y.
void CellCaption(QPainter &q, int x, int y, const QString &text, const QColor &box, const QColor &ink)
{
    // The caption is measured in the painter's current font, so the caller sets the font before
    // calling.
    const QFontMetrics fm(q.font());
    // QRect built from two points includes both corners. A text 20 wide at x = 0 gets a box from 2
    // to 25 and is drawn from 4 to 23, which leaves two pixels on either side.
    q.fillRect(QRect(QPoint(x + 2, y), QPoint(x + fm.horizontalAdvance(text) + 5, y + fm.height() - 1)), box);
    q.setPen(ink);
    // drawText takes the baseline, so the ascent is added to keep y as the top of the text.
    q.drawText(x + 4, y + fm.ascent(), text);
}

} // namespace

// Builds the strip for part 3, or the label strip for any other value. The callbacks hold this
// form by pointer and read Source at each call, so the strip shows the current card without a
// copy, and the form must outlive their use.
QWidget *TCardPrintForm::CreatePicker(int part)
{
    auto *picker = new TPrintPicker(nullptr, QStringLiteral("0%1").arg(part));
    if (part == 3) {
        Panel03Frags = picker;
        // A negative count from the source is taken as an empty list.
        picker->Count = [this] { return std::max(0, Source->GetFragmentCount()); };
        picker->PaintItem = [this](QPainter &q, int item, int x, int h) { PaintBox03FragListPaint(q, item, x, h); };
        picker->IsPicked = [this](int item) { return Source->IsFragmentSelected(item); };
        picker->OnPick = [this](int item) { NReport03SelectForPrintClick(item); };
    } else {
        Panel08Frags = picker;
        picker->Count = [this] { return std::max(0, Source->GetFullEcgLabelCount()); };
        picker->PaintItem = [this](QPainter &q, int item, int x, int h) { PaintBox08FragListPaint(q, item, x, h); };
        // Every label listed is printed.
        picker->IsPicked = [](int) { return true; };
        picker->OnPick = [this](int item) { NReport08SelectForPrintClick(item); };
        // Wraps the paint handler the picker already has: the capture copies the old handler
        // before the assignment replaces it. PickerRaw is fetched once here, so the three channels
        // of each label painted share one raw source, and it is cleared afterwards so that the
        // next paint fetches it anew.
        picker->PaintBox->OnPaint = [this, paint = picker->PaintBox->OnPaint](TGraphCustomControl *c) {
            PickerRaw = Source->RawSource();
            paint(c);
            PickerRaw = {};
        };
    }
    // Scrolling goes through the form's setters, which keep the form's own copy of the top item in
    // step with the picker.
    connect(picker->ScrollBar, &QScrollBar::valueChanged, this,
            [this, part](int v) { part == 3 ? SetFragmentListTop(v) : SetFullEcgListTop(v); });
    return picker;
}

int TCardPrintForm::GetFragmentListCapacity() const
{
    // Until CreatePicker has made the strip, the capacity reads as 1, not 0.
    return Panel03Frags ? Panel03Frags->GetCapacity() : 1;
}

int TCardPrintForm::GetFullEcgListCapacity() const
{
    return Panel08Frags ? Panel08Frags->GetCapacity() : 1;
}

void TCardPrintForm::SetFragmentListTop(int first)
{
    Panel03Frags->SetTop(first);
    // Stores the top the picker reports, not the one asked for, so the two agree even if the
    // picker settles on another item.
    FragmentListTop = Panel03Frags->Top();
}

void TCardPrintForm::SetFullEcgListTop(int first)
{
    Panel08Frags->SetTop(first);
    FullEcgListTop = Panel08Frags->Top();
}

void TCardPrintForm::FillGradient(QPainter &canvas, const QColor &top, const QRect &rect, const QColor &bottom)
{
    FillGradientRect(canvas, top, rect.left(), rect.top(), rect.width(), rect.height(), bottom);
}

// Draws one lead of a fragment, but loads 500 samples of both, because FragmentLeadPoints takes
// the pair. A cell calls this once for each lead and so reads 2000 samples in all.
void TCardPrintForm::DrawFragmentLead(int fragment, int lead, const QRect &rect, const QColor &pen,
                                      QPainter &canvas) const
{
    std::vector<int> leads[2];
    for (int l = 0; l < 2; ++l) {
        leads[l].reserve(500);
        for (int j = 0; j < 500; ++j)
            leads[l].push_back(Source->GetFragmentSample(fragment, j, l));
    }
    const std::vector<QPoint> points = PrintPicker::FragmentLeadPoints(leads, lead, rect);
    canvas.setPen(pen);
    if (points.size() > 1)
        canvas.drawPolyline(points.data(), static_cast<int>(points.size()));
}

void TCardPrintForm::DrawFullEcgChannel(int label, int channel, const QRect &rect, const QColor &pen,
                                        QPainter &canvas) const
{
    // Inside a strip paint PickerRaw is set and is used as it is; at other times the source is
    // asked for its own.
    const EcgPictures::TRawSource raw = PickerRaw.Sample ? PickerRaw : Source->RawSource();
    // Without a reader or a sample rate no trace is drawn, and the cell keeps its background.
    if (!raw.Sample || raw.SampleRate <= 0)
        return;
    const qint64 start = Source->GetFullEcgLabelPosition(label);
    // Seven seconds of the recording to a cell.
    const int n = 7 * raw.SampleRate;
    // Index 0 is the label's own position, so the trace starts at the label and runs on from
    // there: at 250 samples a second it covers 1750 samples. The sum is 64-bit because start is.
    const std::vector<QPoint> points = PrintPicker::ChannelPoints(
        [&raw, start, channel](int i) { return raw.Sample(channel, start + i); }, n, raw.SampleRange / 2, rect);
    canvas.setPen(pen);
    if (points.size() > 1)
        canvas.drawPolyline(points.data(), static_cast<int>(points.size()));
}

void TCardPrintForm::PaintBox03FragListPaint(QPainter &q, int i, int x, int height) const
{
    GdiFrameRect(q, x + 1, 1, x + 159, height - 1, Qt::black);
    const int h0 = (height - 4) / 2;
    // The second lead takes the odd pixel. At height 100 both leads get 48 rows, from 2 and from
    // 50; at 101 the second gets 49.
    const QRect lead0(x + 2, 2, 156, h0), lead1(x + 2, h0 + 2, 156, height - h0 - 4);
    FillGradient(q, QColor(240, 255, 240), lead0, QColor(160, 240, 160));
    DrawFragmentLead(i, 0, lead0, Qt::black, q);
    FillGradient(q, QColor(240, 240, 255), lead1, QColor(192, 192, 255));
    DrawFragmentLead(i, 1, lead1, Qt::black, q);
    // The mark and the captions come after the leads, so the traces don't run over them.
    if (Source->IsFragmentSelected(i))
        q.drawImage(x + 136, 4, ArrhythmiaPaint::PrintMark());
    q.setFont(PickerFont());
    const int th = QFontMetrics(q.font()).height();
    CellCaption(q, x, 2, QString::number(i + 1), QColor(0, 96, 0), Qt::white);
    CellCaption(q, x, height - th - 1, Source->GetFragmentTypeText(i), QColor(0, 0, 96), Qt::white);
}

void TCardPrintForm::PaintBox08FragListPaint(QPainter &q, int i, int x, int height) const
{
    GdiFrameRect(q, x + 1, 1, x + 159, height - 1, Qt::black);
    FillGradient(q, QColor(0, 96, 64), QRect(x + 2, 2, 156, height - 4), QColor(0, 36, 24));
    const int s = (height - 4) / 2;
    // Whole-number form of 2 plus none, a quarter and a half of height - 4. At height 100 the tops
    // are 2, 26 and 50 and each band is 48 high, so neighbouring channels overlap by half a band.
    const int tops[3] = {2, (25 * height - 100) / 100 + 2, (50 * height - 200) / 100 + 2};
    const QColor pens[3] = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(0, 255, 255)};
    for (int c = 0; c < 3; ++c)
        DrawFullEcgChannel(i, c, QRect(x + 2, tops[c], 156, s), pens[c], q);
    q.drawImage(x + 136, 4, ArrhythmiaPaint::PrintMark());
    q.setFont(PickerFont());
    const int th = QFontMetrics(q.font()).height();
    CellCaption(q, x, height - th - 2, Source->GetFullEcgLabelTimeText(i), Qt::white, Qt::black);
}

// Flips the fragment's mark in the source first, then repaints the strip and rebuilds report 03,
// since both read the mark from there. An item outside the list is ignored.
void TCardPrintForm::NReport03SelectForPrintClick(int item)
{
    if (item < 0 || item >= Source->GetFragmentCount())
        return;
    Source->SetFragmentSelected(item, !Source->IsFragmentSelected(item));
    Panel03Frags->PaintBox->update();
    RebuildFragmentReport();
}

void TCardPrintForm::NReport08SelectForPrintClick(int item)
{
    if (item < 0 || item >= Source->GetFullEcgLabelCount())
        return;
    // The strip and the report are refreshed only when the source says the label was deleted.
    if (Source->DeleteFullEcgLabel(item))
        FullEcgLabelsChanged();
}

void TCardPrintForm::FullEcgLabelsChanged()
{
    // The label count has just changed, so the stored top is handed to the picker again and its
    // answer is kept.
    SetFullEcgListTop(FullEcgListTop);
    Panel08Frags->PanelResize();
    RebuildFullEcgReport();
    if (Source->GetFullEcgLabelCount() != 0)
        return;
    // With no labels left report 08 leaves the list. The first row is selected before that, so
    // that the form isn't showing the entry being removed; the click handler is called by hand
    // because setCurrentRow sends no click.
    ReportItemList->setCurrentRow(0);
    ReportItemListClick();
    // Goes from the end because taking an item moves the later rows up. takeItem hands the item
    // over to the caller, hence the delete.
    for (int i = ReportItemList->count() - 1; i >= 0; --i)
        if (ItemToPart(i) == 8)
            delete ReportItemList->takeItem(i);
}

// ---- Report 08 -------------------------------------------------------------------

void TCardPrintForm::frxReport08BeforePrint(TReportObject *sender)
{
    if (!sender)
        return;
    // The record number counts from 0: it indexes the labels directly, and Memo01 prints it plus
    // one.
    const int row = PartReport(8)->FindDataSet(QStringLiteral("frxUserDataSet08a"))->RecNo;
    const QString &name = sender->Name;
    // Called in the memo branches alone, as the cast holds only for a memo. Literal makes the text
    // print as it stands, whatever signs it contains.
    auto memo = [sender]() -> QString & {
        auto *m = static_cast<Report::TMemo *>(sender);
        m->Literal = true;
        return m->Text;
    };
    if (name == QLatin1String("Picture01"))
        RenderReport08Picture(static_cast<TPicture *>(sender), 1);
    else if (name == QLatin1String("Picture02"))
        RenderReport08Picture(static_cast<TPicture *>(sender), 2);
    else if (name == QLatin1String("Picture03"))
        RenderReport08Picture(static_cast<TPicture *>(sender), 3);
    else if (name == QLatin1String("Memo01"))
        memo() = QStringLiteral("№") + QString::number(row + 1);
    else if (name == QLatin1String("Memo02"))
        memo() = EcgPictures::FullEcgTimeText(Source->GetFullEcgLabelPosition(row), Source->RawSource().SampleRate,
                                              Source->GetExamStartHour(), Source->GetExamStartMinute());
    else if (name == QLatin1String("Memo03")) {
        // The text goes in before the fit, because FitStripCaption is given nothing but the memo.
        memo() = Source->GetFullEcgLabelText(row);
        FitStripCaption(static_cast<Report::TMemo *>(sender));
    }
}

// Sets up one picture of a label's row: 1 is the calibration, 2 the strip, 3 the overview. The
// drawing is made later, so the closures hold copies of the zoom, shifts and start, and a later
// change on the form doesn't reach them. Kind 2 has to come before kind 3 in a row, because it
// sets the window length that kind 3 reads.
void TCardPrintForm::RenderReport08Picture(TPicture *picture, int kind)
{
    const QSize size = EcgPictures::PictureSize(picture->Rect.size());
    const int row = PartReport(8)->FindDataSet(QStringLiteral("frxUserDataSet08a"))->RecNo;
    const qint64 start = Source->GetFullEcgLabelPosition(row);
    const int hZoom = FullEcgHZoom, vZoom = FullEcgVZoom;
    const std::array<int, 3> shift{FullEcgShift[0], FullEcgShift[1], FullEcgShift[2]};
    const QString options = QStringLiteral("%1.%2.%3.%4.%5").arg(hZoom).arg(vZoom).arg(shift[0]).arg(shift[1]).arg(shift[2]);
    std::function<void(QImage &)> draw;
    QString key;
    if (kind == 1) {
        // The key has no label position, so rows with the same options and size share one
        // calibration picture.
        key = QStringLiteral("cal08|%1|%2x%3").arg(options).arg(size.width()).arg(size.height());
        draw = [hZoom, vZoom, shift](QImage &img) {
            const int s[3] = {shift[0], shift[1], shift[2]};
            EcgPictures::DrawFullEcgCalibration(img, hZoom, vZoom, s);
        };
    } else if (kind == 2) {
        // The overview below brackets what the strip shows.
        FullEcgWindowLength = EcgPictures::FullEcgWindowSamples(size.width(), hZoom, Source->RawSource());
        picture->Image = QImage();
        // The recording is read through the card window's own reader.
        picture->Drawing = EcgPictures::PictureDrawing(
            PictureKey(QStringLiteral("strip08.%1.%2").arg(start).arg(options), size),
            [hZoom, vZoom, shift, raw = Source->RawSource(), start, size] {
                const int s[3] = {shift[0], shift[1], shift[2]};
                QImage strip;
                Report::OnGuiThread([&] { strip = EcgPictures::FullEcgStripPicture(size, hZoom, vZoom, s, raw, start); });
                return strip;
            });
        // The strip has its Drawing already and must not reach the one-bit drawing at the end,
        // where key and draw would be empty.
        return;
    } else {
        // The window length is part of the key, since another zoom or strip width changes the
        // bracket even at the same label.
        key = PictureKey(QStringLiteral("overview08.%1.%2").arg(start).arg(FullEcgWindowLength), size);
        draw = [raw = Source->RawSource(), start, window = FullEcgWindowLength](QImage &img) {
            Report::OnGuiThread([&] { EcgPictures::DrawFullEcgOverview(img, raw, start, window); });
        };
    }
    picture->Image = QImage();
    picture->Drawing = EcgPictures::OneBitDrawing(key, size, std::move(draw));
}
