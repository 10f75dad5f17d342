#pragma once
// The battery view of the full-ECG viewer: the recorder's battery voltage per
// minute over the whole recording, with a volt scale on either side, a time
// axis below and the viewer's cursor. Layout, scales and drawing are here,
// apart from the frame, so tests check them as numbers and pixels.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

namespace FullEcg {

struct TBatteryRects
{
    QRect LeftScale;
    QRect RightScale;
    QRect Plot;
    QRect TimeAxis;
};
TBatteryRects BatteryLayout(int W, int H);

// Scale maximum and step in millivolts for the largest value shown.
struct TBatteryScale
{
    int Max = 500;
    int Step = 50;
};
TBatteryScale BatteryScale(int largest);

// Minute grid of the plot and label/tick steps of the time axis, by the
// number of minutes shown (at least 2).
int BatteryGridStep(int minutes);
struct TBatteryAxisSteps
{
    int Label = 1;
    int Tick = 1;
    bool HoursOnly = false;
};
TBatteryAxisSteps BatteryAxisSteps(int minutes);

// One minute's values of the battery series, in millivolts.
struct TBatteryMinute
{
    int Min = 0;
    int Average = 0;
    int Max = 0;
};

struct TBatteryPlotInput
{
    std::vector<int> Levels; // the current mode's value of each recorded minute
    TBatteryScale Scale;
    int CursorMinute = 0;
    int StartMinute = 0; // of the exam start, for the minute grid
    QString CursorTimeText;
};

// The cursor box's level line, "Уровень батареи = 0,87 В", with the user's decimal separator.
QString BatteryLevelLine(int millivolts);

void DrawBatteryScale(QImage &image, int side, const TBatteryScale &scale);
void DrawBatteryPlot(QImage &image, const TBatteryPlotInput &input);
void DrawBatteryTimeAxis(QImage &image, int minutes, int plotLeft, int plotWidth, int startHour, int startMinute);

// Minutes shown: the record count, but at least 2.
inline int BatteryMinutesShown(int records)
{
    return records < 2 ? 2 : records;
}
// x of minute k in a plot `width` wide, and the minute under a box x.
int BatteryMinuteX(int minute, int width, int minutes);
int BatteryMinuteAt(int x, int plotLeft, int plotWidth, int minutes);
// The cursor's minute: the sample's minute, clamped to the records (0 below 2).
int BatteryCursorMinute(int64_t cursorSample, int rate, int records);

// The export: one CR LF line per minute, "hh:nn", average, minimum, maximum,
// tab-separated, in code page 1251.
QByteArray BatteryLevelsFileText(const std::vector<TBatteryMinute> &minutes, int startHour, int startMinute);

} // namespace FullEcg
