/*
 * Turns an ECG card into plain trend data and paints that data as a heart-rate graph with scales,
 * a fragment strip and a time axis. The card is read only while the data is prepared; painting
 * works from the prepared data and the view state. The areas are drawn one after another through a
 * single shared bitmap, each copied to the canvas before the next reuses it, and the frames come
 * last. Fragments carry two numberings, the position in the filtered list and the index on the
 * card, and the view's fragment numbers have to be converted before they index the data.
 */
#include "HrTrendPainter.h"

#include "CardFilling.h"
#include "CardTexts.h"
#include "Common/GuiHelpersUnit.h"
#include "card/EcgCard.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

using GraphPaint::Bgr;
using GraphPaint::PlotLine;
using GraphPaint::PlotPixel;

// Returns either -1 or a valid index into Fragments, so callers test for a negative value and then
// index directly. Without a filter the number is already the index. With card fragments 3 and 7
// passing the filter, number 1 gives 7 and number 2 gives -1.
int THrTrendData::FilteredToFragmentIndex(int n) const
{
    if (!FilterActive || n == -1)
        return n >= 0 && n < static_cast<int>(Fragments.size()) ? n : -1;
    return n >= 0 && n < static_cast<int>(FilteredToCard.size()) ? FilteredToCard[n] : -1;
}

THrTrendData PrepareHrTrendData(const TEcgCard &card, const CardFilling::TFragmentFilter &filter)
{
    THrTrendData d;
    d.MinuteHr = CardFilling::MinuteHrSeries(card);
    d.MinHr = card.GetHrMin();
    d.MaxHr = card.GetHrMax();
    CardFilling::ExamStartParts(card, d.StartHour, d.StartMinute);
    d.FilterActive = filter.Active;
    const int count = card.GetFragmentCount();
    d.Fragments.reserve(count);
    for (int i = 0; i < count; ++i) {
        const TFragment f = card.GetFragment(i);
        THrTrendData::TFragmentMark mark;
        mark.Minute = CardFilling::FragmentMinute(f);
        mark.MatchesFilter = !filter.Active || CardFilling::FragmentMatchesFilter(f, filter.Byte, filter.Mask);
        // The flag bytes are numbered from 1, the texts from 0.
        for (int b = 0; b < 3; ++b)
            mark.ClassTexts[b] = CardFilling::FragTypeText(b + 1, FragmentFlagByte(f, b + 1));
        if (filter.Active && mark.MatchesFilter)
            d.FilteredToCard.push_back(i);
        // Fragments that fail the filter are stored too. This keeps an entry's position equal to
        // its card index, which FilteredToCard relies on, and lets DrawFragmentBand show them in
        // white.
        d.Fragments.push_back(mark);
    }
    for (int i = 0; i < EcgCardLayout::EventMarkCount; ++i)
        if (card.HasEventMark(i) != 0)
            d.EventMarkMinutes.push_back(card.GetEventMarkMinute(i));
    return d;
}

// Leaves one-pixel gaps between the areas for the frame lines. For 800 x 300 the graph takes
// columns 38 to 761 and rows 1 to 264, the strip rows 266 to 277 and the time axis rows 279 to
// 298, so rows 265, 278 and 299 remain for lines. In a control too small for this, sizes shrink to
// 0 instead of going negative.
THrTrendAreas ComputeHrTrendAreas(int W, int H)
{
    const int a = std::max(H - 36, 0);
    const int c = W > 38 ? 36 : std::max(W - 2, 0);
    const int e = std::max(W - 76, 0);
    const int f = std::max(W - 2 - e - c, 0);
    const int g = std::max(W - 4 - e - c, 0);
    const int h = std::max(f - 1 - g, 0);
    const int d = std::max(H - 2 - a, 0);
    const int l = H > 22 ? 20 : std::max(H - 2, 0);
    const int m = H > 35 ? 12 : std::max(H - 23, 0);
    THrTrendAreas areas;
    areas[HrGraph] = {f, 1, e, a};
    areas[HrLeftAxis] = {h, 1, g, a};
    areas[HrRightAxis] = {W - c - 1, 1, c, a};
    areas[HrFragmentStrip] = {f, H - l - m - 2, e, m};
    areas[HrTimeAxis] = {f, H - l - 1, e, l};
    areas[HrCornerLeft] = {h, a + 1, g, d};
    areas[HrCornerRight] = {W - c - 1, a + 1, c, d};
    return areas;
}

namespace HrTrendPaint {

namespace {

// The level lines pass over the trend's first colour, so the trace stays whole.
void DrawLevelLines(QImage &img, const GraphPaint::THrScale &s, const QColor &first)
{
    const int h = img.height();
    for (int v = s.FirstValue; v <= s.Upper; v += s.Step)
        if (v != s.Lower)
            GraphPaint::InvertRowDots(img, GraphPaint::HrScaleRow(s, h, v), first.rgb());
}

} // namespace

// The scale factor K is fixed point with 16 fraction bits. At 1.5 pixels per beat it is 98304; in
// a height of 264 with the scale starting at 40, a rate of 100 lies 60 * 98304 >> 16 = 90 rows up,
// on row 173.
void DrawHrSeries(QPainter &q, QImage &img, const std::vector<int> &minuteHr, const THrTrendView &v,
                  const GraphPaint::THrScale &s, int K)
{
    const int w = img.width(), h = img.height();
    const int z = v.HrZoom, f = v.HrFirstMinute;
    const int n = static_cast<int>(minuteHr.size());
    auto rowOf = [&](int rate) { return h - 1 - (((rate - s.Lower) * K) >> 16); };
    const QColor first = FirstTrendColour(v), second = Bgr(first == Bgr(0x800000) ? 0xFF0000 : 0x800000);
    // Bars start at the left edge of a minute's column, the line passes through its middle: column
    // 2 at zoom 4.
    int x = v.HrBarsMode ? 0 : z >> 1;
    int previousRow = 0;
    bool lastOne = false;
    for (int i = 0; i < w; ++i) {
        const int m = f + i;
        if (m >= n)
            break;
        const int y = rowOf(minuteHr[m]);
        if (v.HrBarsMode) {
            // PlotLine omits its end point, so the bar stops on the last row, h - 1.
            if (z == 1)
                PlotLine(img, x, y, x, h, first.rgb());
            else
                GdiFillRect(q, x, y, x + z, h, (i & 1) ? second : first);
        } else if (z == 1) {
            // One pixel per minute: a stepped trace, each step in the column
            // that keeps the trace connected.
            if (i == 0)
                previousRow = y;
            if (y == previousRow) {
                PlotPixel(img, x, y, first.rgb());
            } else if (y > previousRow) {
                // A falling rate is joined in the previous column: from row 100 to 103 it fills
                // rows 100 to 102 there and then sets row 103 in the new column.
                PlotLine(img, x - 1, previousRow, x - 1, y, first.rgb());
                PlotPixel(img, x, y, first.rgb());
            } else {
                // A rising rate is joined in the new column: from row 100 to 97 it fills rows 99,
                // 98 and 97, the end point 96 being left out.
                PlotLine(img, x, previousRow - 1, x, y - 1, first.rgb());
            }
            previousRow = y;
        } else {
            // When the view starts inside the record, the first segment comes from the minute
            // before it, so the line enters from the left edge. At minute 0 there is no earlier
            // value and the segment has no length.
            const int y0 = i == 0 ? (m > 0 ? rowOf(minuteHr[m - 1]) : y) : previousRow;
            const int x0 = i == 0 && m == 0 ? x : x - z;
            PlotLine(img, x0, y0, x, y, first.rgb());
            previousRow = y;
        }
        x += z;
        if (lastOne)
            break;
        // Allows one more minute beyond the right edge, so the line runs up to the edge instead of
        // stopping at the last visible middle.
        if (x >= w)
            lastOne = true;
    }
}

QColor FirstTrendColour(const THrTrendView &v)
{
    // Bars alternate navy and blue by the minute's own number, whatever the
    // first minute shown.
    const bool swap = v.HrBarsMode && v.HrZoom > 1 && (v.HrFirstMinute & 1);
    // If the view moves from minute 100 to 101, minute 101 becomes the first column and must stay
    // blue, so the pair is swapped. At zoom 1 all bars share the first colour, and swapping would
    // recolour the whole graph with each minute scrolled.
    return Bgr(swap ? 0xFF0000 : 0x800000);
}

void DrawHrTrend(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const THrTrendData &data,
                 const THrTrendView &v)
{
    if (area.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, area, Qt::white);
    const int w = area.Width, h = area.Height;
    const int textHeight = QFontMetrics(GraphPaint::AxisFont()).height();
    // The same rates, mode and height go into the scales at both sides, which is why the level
    // lines meet their labels.
    const GraphPaint::THrScale s = GraphPaint::HrScaleFor(h, textHeight, data.MinHr, data.MaxHr, v.HrFullLevelMode);
    const int K = static_cast<int>(s.K * 65536.0);
    {
        QPainter q(&bitmap);
        DrawHrSeries(q, bitmap, data.MinuteHr, v, s, K);
    }
    // Comes after the series because the lines complement the pixels already there and need the
    // trace to be drawn to pass over it. Bars in the second colour are complemented.
    DrawLevelLines(bitmap, s, FirstTrendColour(v));

    QPainter q(&bitmap);
    const int n = static_cast<int>(data.MinuteHr.size());
    // The cursor minute indexes MinuteHr below, and after new data it may lie past the end.
    if (v.MinuteCursorMode && v.HrCursorMinute >= 0 && v.HrCursorMinute < n) {
        const int x = MinuteX(v.HrCursorMinute, v);
        GraphPaint::DottedVertical(bitmap, x, Bgr(0x00FF00));
        const QStringList lines{
            QStringLiteral("ЧСС = ") + QString::number(data.MinuteHr[v.HrCursorMinute]) + QStringLiteral(" уд/мин"),
            QStringLiteral("Время = ") +
                CardTexts::MinuteToShortHourMinText(data.StartHour, data.StartMinute, 0, v.HrCursorMinute)};
        GraphPaint::CursorInfoBox(q, x, w, lines, Bgr(0x006000), Bgr(0x008000), Bgr(0xC0FFC0));
    }
    if (v.FragmentCursorMode) {
        const int index = data.FilteredToFragmentIndex(v.CurrentFragment);
        if (index >= 0) {
            const THrTrendData::TFragmentMark &frag = data.Fragments[index];
            const int x = MinuteX(frag.Minute, v);
            GraphPaint::DottedVertical(bitmap, x, Bgr(0x0000FF));
            // The caption shows the fragment's number on the card, counted from 1, not its place
            // in the filtered list.
            QStringList lines{QStringLiteral("Фрагмент #") + QString::number(index + 1) + QStringLiteral(" в ") +
                              CardTexts::MinuteToClockText(data.StartHour, data.StartMinute, 0, frag.Minute)};
            for (const QString &text : frag.ClassTexts)
                if (!text.isEmpty())
                    lines << text;
            GraphPaint::CursorInfoBox(q, x, w, lines, Bgr(0x000060), Bgr(0x0000FF), Bgr(0xC0C0FF));
        }
    }
    if (v.HrZoomPending)
        GraphPaint::DrawZoomCaption(q, v.HrZoom);
    q.setPen(Bgr(0x008080));
    q.setBrush(Bgr(0x00FFFF));
    // The event marks fill rows h - 10 to h - 6. The floating panel's triangle points down to row
    // h - 14, so the two do not overlap on the same minute.
    for (int minute : data.EventMarkMinutes) {
        const int x = MinuteX(minute, v);
        q.drawEllipse(QRect(x - 2, h - 10, 5, 5));
    }
    if (v.MiniFragPanelShown && v.MiniFragPanelFragment != -1) {
        const int index = data.FilteredToFragmentIndex(v.MiniFragPanelFragment);
        if (index >= 0) {
            const int x = MinuteX(data.Fragments[index].Minute, v);
            q.setPen(Bgr(0x000080));
            q.setBrush(Bgr(0x0000FF));
            const QPoint tri[3] = {{x - 4, h - 24}, {x + 4, h - 24}, {x, h - 14}};
            q.drawPolygon(tri, 3);
        }
    }
    // The painter has to finish with the bitmap before it is copied to the canvas.
    q.end();
    canvas.drawImage(area.Left, area.Top, bitmap);
}

void DrawFragmentBand(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const THrTrendData &data,
                      const THrTrendView &v)
{
    if (area.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, area, Bgr(0xC0C0C0));
    {
        QPainter q(&bitmap);
        const QColor maroon = Bgr(0x000080);
        auto cell = [&](int minute, const QColor &c) {
            const int x = (minute - v.HrFirstMinute) * v.HrZoom;
            // Skips cells wholly outside the strip. At zoom 4 and first minute 100, minute 99
            // starts at -4 and ends at 0, so it is left out.
            if (x + v.HrZoom > 0 && x < area.Width)
                GdiFillRect(q, x, 0, x + v.HrZoom, area.Height, c);
        };
        if (data.FilterActive) {
            // White goes first and maroon second, so a minute holding both kinds of fragment shows
            // the matching one.
            for (const auto &f : data.Fragments)
                cell(f.Minute, Qt::white);
            for (const auto &f : data.Fragments)
                if (f.MatchesFilter)
                    cell(f.Minute, maroon);
        } else {
            for (const auto &f : data.Fragments)
                cell(f.Minute, maroon);
        }
    }
    canvas.drawImage(area.Left, area.Top, bitmap);
}

void FrameTrendBox(QPainter &canvas, int width, int height, const THrTrendAreas &a)
{
    GdiFrameRect(canvas, 0, 0, width, height, Qt::black);
    for (THrArea k : {HrGraph, HrFragmentStrip, HrTimeAxis}) {
        const TGraphArea &r = a[k];
        // The frame lies one pixel outside the area, in the gaps left by ComputeHrTrendAreas. An
        // area without height is skipped, as its frame would leave stray lines.
        if (r.Height != 0)
            GdiFrameRect(canvas, r.Left - 1, r.Top - 1, r.Left + r.Width + 1, r.Top + r.Height + 1, Qt::black);
    }
}

// The areas come from the view, while width and height serve only the outer frame, so they should
// describe the same control size.
void PaintBoxHSSPaint(QPainter &canvas, QImage &bitmap, int width, int height, const THrTrendData &data,
                      const THrTrendView &v)
{
    const THrTrendAreas &a = v.HrTrendAreas;
    DrawHrTrend(canvas, bitmap, a[HrGraph], data, v);
    GraphPaint::DrawHrScale(canvas, bitmap, a[HrLeftAxis], data.MinHr, data.MaxHr, v.HrFullLevelMode);
    GraphPaint::DrawHrScale(canvas, bitmap, a[HrRightAxis], data.MinHr, data.MaxHr, v.HrFullLevelMode);
    DrawFragmentBand(canvas, bitmap, a[HrFragmentStrip], data, v);
    // The values are matched by position and must follow the field order of TTimeAxis.
    GraphPaint::DrawTimeAxis(canvas, bitmap, a[HrTimeAxis],
                             {v.HrZoom, v.HrFirstMinute, static_cast<int>(data.MinuteHr.size()), data.StartHour,
                              data.StartMinute});
    GraphPaint::ClearGraphArea(canvas, bitmap, a[HrCornerLeft]);
    GraphPaint::ClearGraphArea(canvas, bitmap, a[HrCornerRight]);
    // Drawn last, so that no area copied to the canvas covers a frame line.
    FrameTrendBox(canvas, width, height, a);
}

} // namespace HrTrendPaint
