#pragma once
// Where the full-ECG viewer stands in its recording: the main strip's range,
// the mini rows' range, the paper speed and the conversions between samples,
// pixels and milliseconds. GUI-free, so the frame's navigation is tested on
// its own; the frame feeds it the box sizes and repaints after each move.
//
// Positions are 64-bit: two days at 8,000 Hz is well past 2^31 samples, and
// a fragment's hour byte may read as 255.
#include <QString>

#include <cstdint>
#include <vector>

namespace FullEcg {

constexpr int kMiniModeCount = 6;
// Seconds shown by the mini rows for each mini mode.
int MiniModeSeconds(int mode);
// `MulDiv` of the platform: a * b / c rounded to the nearest, 0 when c is 0.
int64_t MulDiv64(int64_t a, int64_t b, int64_t c);

// Navigation box steps, in the order of the six boxes.
enum TNavBox { nbToStart = 0, nbMinDown, nbSecDown, nbSecUp, nbMinUp, nbToEnd, nbCount };

struct TFullEcgView
{
    // Recording (set by the frame from TRawData).
    int32_t SampleRate = 100;
    int64_t SampleCount = 0;
    // Box sizes (main strip width, mini rows width and height).
    int MainWidth = 1;
    int MiniWidth = 1;
    int MiniHeight = 1;

    int SpanIndex = 1;
    int AmplitudeIndex = 2;
    int MiniMode = 3;
    int RowHeight = 32;
    int64_t FirstSample = 0;
    int64_t LastSample = 0;
    int64_t CursorSample = 0;
    int64_t MiniFirstSample = 0;
    int64_t MiniLastSample = 0;

    // Rate never below 1, so callers that divide by it need no check.
    int32_t Rate() const { return SampleRate > 0 ? SampleRate : 1; }
    int64_t LastIndex() const { return SampleCount < 2 ? 0 : SampleCount - 1; }
    int64_t Clamp(int64_t a) const;

    int64_t SamplesToPixels(int64_t n) const;
    int64_t PixelsToSamples(int64_t x) const;
    int64_t SamplesToMs(int64_t n) const { return MulDiv64(n, 1000, Rate()); }
    int64_t MsToSamples(int64_t ms) const { return MulDiv64(ms, Rate(), 1000); }
    int64_t GetVisibleSampleCount() const;
    int GetVisibleRowCount() const;
    int64_t GetSamplesPerRow() const;
    int64_t MiniSpan() const { return int64_t(MiniModeSeconds(MiniMode)) * Rate(); }

    // Both setters clamp; SetMainPosition pulls the mini rows along so they
    // always hold the main strip. Return true when the mini range moved.
    bool SetMainPosition(int64_t a);
    void SetMiniPosition(int64_t a);

    // Samples from the record start; the frame calls SetMainPosition with them.
    int64_t TimePosition(int64_t h, int64_t m, int64_t s, int64_t ms) const;
    int64_t FragmentPosition(int64_t h, int64_t m, int64_t s, int64_t ms) const;
    int64_t MinutePosition(int64_t h, int64_t m) const;
    // Where a navigation box moves the strip.
    int64_t NavTarget(TNavBox box) const;

    void SetSpanIndex(int i);
    void SetAmplitudeIndex(int i);
    void SetMiniMode(int m);
    void SetRowHeight(int h);
    // The mini mode whose span is nearest to what the rows show at half a row
    // height per second.
    int FitMiniMode() const;

    // Mouse positions in the overview bar, mini-row header and mini rows.
    int64_t OverviewPosition(int x, int width) const;
    int64_t MiniHeaderPosition(int y) const;
    int64_t MiniRowsPosition(int x, int y) const;
};

// "hh:mm:ss" of a clock second, wrapped at 24 hours.
QString ClockText(int64_t seconds);

// The viewer's lines for a recording it cannot show whole: the file changed on
// disk since it was opened (from a clock second on, or from one to another
// with the recording shown again after it, or the file now another
// recording), or the file is damaged after the recording's end as shown.
QString RecordingChangedText(int64_t clockSeconds);
QString RecordingGapText(int64_t fromClockSeconds, int64_t toClockSeconds);
QString RecordingReplacedText();
QString RecordingDamagedText(int64_t clockSeconds);

// A stretch of the recording that the changed file cannot give, in clock
// seconds; ToEnd when nothing after it can be read.
struct TLostStretch
{
    int64_t From = 0;
    int64_t To = 0;
    bool ToEnd = false;
};
// The line for every stretch found, in time order: each named while they are
// few (one as RecordingChangedText or RecordingGapText says it), otherwise the
// span they lie in, "в нескольких местах".
QString RecordingChangedText(const std::vector<TLostStretch> &stretches);
// The file stopped answering reads (a network share gone, a failing disk),
// from a clock second on; `cause` is the system's reason in our words.
QString RecordingUnreachableText(int64_t clockSeconds, const QString &cause);

} // namespace FullEcg
