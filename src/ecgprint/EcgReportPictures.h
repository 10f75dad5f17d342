#pragma once
// The pictures of the ECG reports: trend graphs, scales and time axes, and
// the calibrated fragment strips. Every picture is drawn at 450 dots per inch
// in black on white without smoothing and kept as a one-bit image, so a sheet
// prints and exports at paper scale (10 mm = 177 picture pixels).
#include <QImage>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace EcgPictures {

inline constexpr double kDpi = 450.0;
inline constexpr double kPixelsPerMm = kDpi / 25.4;
inline constexpr int kMargin = 35;    // graph margin at each end of an axis
inline constexpr int kScaleWidth = 177; // the 1 cm scale column left of a graph

// Size of a picture of `units` (1/96 inch) at 450 dpi, truncated.
QSize PictureSize(const QSizeF &units);

// A white one-bit image of `size` (an empty image when a side is not positive).
QImage BlankPicture(const QSize &size);

// The one-bit picture kept of a drawing: black where a pixel's grey is below
// half, as convertToFormat(Format_Mono, Qt::ThresholdDither) makes it, with
// black as colour 0 and white as colour 1.
QImage OneBitPicture(const QImage &drawn);

struct TSteps {
    int Major = 1;
    int Minor = 1;
};
TSteps HrSteps(int valueCount);
TSteps TimeSteps(int minuteCount);
TSteps StSteps(int q);

// An ST scale label: millivolts with two decimals and the system's separator.
QString StScaleLabel(int microvolts);

// What the trend pictures read of a card.
struct TTrendData {
    std::vector<int> MinuteHr;
    std::array<std::vector<int>, 2> MinuteSt; // microvolts per lead
    int MinHr = 0;
    int MaxHr = 0;
    int StScale = 0; // full scale in microvolts
    int StartHour = 0;
    int StartMinute = 0;
    std::array<int, 20> MarkType{};
    std::array<int, 20> MarkMinute{};
    int MinuteCount() const { return static_cast<int>(MinuteHr.size()); }
};

// graph 1 heart rate, 2 patient marks, 3 ST lead 1, 4 ST lead 2; part 1 the
// scale column, 2 the graph, 3 the time axis.
QImage DrawTrendPicture(const TTrendData &data, int graph, int part, const QSize &size);

// One drawing step each, on a white picture of the routine's size.
void DrawHrScale(QImage &img, const TTrendData &data);
void DrawHrGraph(QImage &img, const TTrendData &data);
void DrawMarkCount(QImage &img, const TTrendData &data);
void DrawPatientMarks(QImage &img, const TTrendData &data);
void DrawStScale(QImage &img, const TTrendData &data);
void DrawStGrid(QImage &img, const TTrendData &data);
void DrawStCurve(QImage &img, const TTrendData &data, int lead);
void DrawTimeAxis(QImage &img, int minuteCount, int startHour, int startMinute);
void DrawTimeGrid(QImage &img, int minuteCount, int startHour, int startMinute);

// Arrhythmia count strips: labels and ticks of a scale of `levels` counts.
TSteps ArrhythmiaSteps(int levels);
// The class maximum raised to at least 4: the top of a count scale.
int ArrhythmiaScaleMax(int classMax);
void DrawArrhythmiaScale(QImage &img, int classMax);
// `counts` holds the class count per 5-minute interval of the exam.
void DrawArrhythmiaGraph(QImage &img, int classMax, const std::vector<int> &counts, int minuteCount, int startHour,
                         int startMinute);

// One averaged complex of one lead: 78 samples on the lead's shared scale.
struct TComplexData {
    std::vector<int> Samples;
    int Lo = 0; // the lead's extremes over all complexes of the card
    int Hi = 0;
    int Points[3] = {17, 33, 33}; // iso, J and ST measuring samples
    int StLevel = 0;              // microvolts of the complex's minute
};
inline constexpr int kComplexSamples = 78;
void DrawComplexPoints(QImage &img, const int (&points)[3]);
void DrawComplexCurve(QImage &img, const TComplexData &complex);
// "ST1 = -0,12 мВ"
QString ComplexStCaption(int lead, int microvolts);
void DrawComplexStCaption(QImage &img, int lead, int microvolts);
// The lead 1 picture of a slot past the marked complexes.
void DrawComplexUnselected(QImage &img);

// The fragment strips' options.
struct TStripOptions {
    int HZoom = 1;          // 0 = 12.5, 1 = 25, 2 = 50 mm/s
    int VZoom = 1;          // 0 = 2.5 ... 4 = 40 mm/mV
    int Shift[2] = {0, 0};  // mm, positive = up
};
double StripSpeed(int hZoom);
double StripGain(int vZoom);
// "12,5мм/с", "25 мм/с": step 0 with one decimal and no space.
QString SpeedCaption(int hZoom);
QString GainCaption(int vZoom);

// Top of the 5 mm grid, centred vertically in a picture of `height`.
int GridTop(int height);
// The baseline of channel 0 or 1 on the grid line nearest a third of the height.
int ChannelBaseline(int height, int channel, int shiftMm);

// The 5 mm grid with its millimetre dots, on a white picture.
void DrawFragmentGrid(QImage &img);
void DrawFragmentCalibration(QImage &img, const TStripOptions &options);
// `sample` (index 0..499, lead 0/1) answers the stored byte minus 128; a null
// function draws the grid alone.
void DrawFragmentStrip(QImage &img, const TStripOptions &options, const std::function<int(int, int)> &sample);
// The one-bit picture of a strip of `size`: what OneBitPicture makes of
// DrawFragmentStrip on a blank picture, made without a picture of the
// strip's size in RGB32 (over 50 MB for a sheet-high strip).
QImage FragmentStripPicture(const QSize &size, const TStripOptions &options, const std::function<int(int, int)> &sample);

// ---- Full-ECG strips ----
// What the full-ECG strips read of the raw recording.
struct TRawSource {
    int SampleRate = 0;
    qint64 SampleCount = 0;
    int SampleRange = 0;
    // Microvolts of channel row 0..2 at a sample; 0 outside the recording.
    std::function<int(int, qint64)> Sample;
};
// "hh:mm:ss.zzz" of a label; "-" when the rate is not positive.
QString FullEcgTimeText(qint64 position, int sampleRate, int startHour, int startMinute);
int FullEcgBaseline(int channel, int shiftMm);
// The 5 mm grid with its millimetre dots across the strip, on a white picture.
void DrawFullEcgGrid(QImage &img);
void DrawFullEcgCalibration(QImage &img, int hZoom, int vZoom, const int (&shift)[3]);
// Returns the number of samples shown across the strip (0 when nothing is drawn).
int DrawFullEcgStrip(QImage &img, int hZoom, int vZoom, const int (&shift)[3], const TRawSource &raw, qint64 start);
// The one-bit picture of such a strip of `size`, as FragmentStripPicture makes one.
QImage FullEcgStripPicture(const QSize &size, int hZoom, int vZoom, const int (&shift)[3], const TRawSource &raw, qint64 start);
// The samples a strip of `width` pixels shows (what DrawFullEcgStrip returns).
int FullEcgWindowSamples(int width, int hZoom, const TRawSource &raw);
void DrawFullEcgOverview(QImage &img, const TRawSource &raw, qint64 start, int windowLength);

} // namespace EcgPictures
