#pragma once
// Drawing of the full-ECG viewer's boxes into off-screen 16-bit images, apart
// from the frame so that tests read pixels at computed positions. Every
// function draws one whole box; the frame copies the image in one block.
//
// A repaint costs in proportion to the box and the span it shows: the strip
// reads samples through TRawData's window, the mini rows read overview values,
// the RR boxes find their first interval by binary search.
#include "FullEcgView.h"

#include <QImage>

#include <functional>
#include <utility>
#include <vector>

class TRawData;

namespace FullEcg {

// Colours as 0xBBGGRR values.
constexpr int32_t kStripBack = 0xFFE8E0;
constexpr int32_t kBaselineColour = 0xD08080;
constexpr uint16_t kTintMask = 0xBDBF;
int32_t LeadColour(int lead);
int Gain(int amplitudeIndex);

// The card's RR intervals laid end to end from -800 ms, summed once per card.
class TRrTimeline
{
public:
    void Assign(const std::vector<int32_t> &lengthsMs);
    int Count() const { return static_cast<int>(Length.size()); }
    int64_t StartOf(int i) const { return Start[static_cast<size_t>(i)]; }
    int32_t LengthOf(int i) const { return Length[static_cast<size_t>(i)]; }
    // The interval i (i < count - 1) with start <= t < start + length, or -1.
    int Find(int64_t t) const;

private:
    std::vector<int64_t> Start;
    std::vector<int32_t> Length;
};

struct TMainStripOptions
{
    bool ShowTimeGrid = true;
    bool ShowRrIntervals = true;
    bool ShowRrAxes = false;
    int StartHour = 0;
    int StartMinute = 0;
    const TRrTimeline *Rr = nullptr;
    // Sample to mark while a jump to an inexact fragment position is fresh; -1 none.
    int64_t JumpMark = -1;
};

// Baselines of the main strip's leads for a box `height` high.
std::vector<int> MainBaselines(int channels, int height);
// Mini-row baselines (percent of the row height) for 1..3 leads.
std::vector<int> MiniBaselinePercents(int leads);

void PaintMainStrip(QImage &image, TRawData &raw, const TFullEcgView &view, const TMainStripOptions &options);
void PaintOverview(QImage &image, const TFullEcgView &view, int startHour, int startMinute);
void PaintMiniHeader(QImage &image, const TFullEcgView &view, int startHour, int startMinute);
// `marks` are sample spans [first, last] of fragments to mark; `overLeads`
// draws over the leads before the main strip's range is tinted.
void PaintMiniRows(QImage &image, TRawData &raw, const TFullEcgView &view, int visibleLeadMask,
                   const std::vector<std::pair<int64_t, int64_t>> &marks,
                   const std::function<void(QImage &)> &overLeads = {});
// The scale column with its hatched 1 mV calibration bar. The hatch stands
// still: a moving one would wake the program several times a second while
// nothing it shows changes.
void PaintScale(QImage &image, int amplitudeIndex);

// Parts of a sample span in each mini row, with 8 pixels of overhang where
// the span is cut by a row's edge: (row, left, right) in pixels.
struct TRowSpan
{
    int Row = 0;
    int Left = 0;
    int Right = 0;
};
std::vector<TRowSpan> MiniRowSpans(const TFullEcgView &view, int64_t first, int64_t last);

// ANDs `mask` into the pixels of columns left..right of scan lines top..bottom
// (all inclusive, clamped to the image) of a 16-bit image.
void TintRows(QImage &image, int top, int bottom, int left, int right, uint16_t mask);

// Label step, tick step, fields (3 hh:mm:ss, 2 hh:mm, 1 hh) and round-minute
// modulus of the overview bar's time axis for a recording of `seconds`.
struct TAxisSteps
{
    int Label = 1;
    int Tick = 1;
    int Fields = 3;
    int Modulus = 0;
};
TAxisSteps OverviewAxisSteps(int64_t seconds);

} // namespace FullEcg
