#pragma once
// The arithmetic of the control-measurement dialog, without widgets: the
// measurement list it offers, the recorder values taken from a chosen
// measurement, and the means and differences of the six-value series.
#include <QString>
#include <QStringList>
#include <array>

class TAdExamRecord;
class TPresExam;

// Mean of one series; Empty when every value was 0.
struct TVerifyMean {
    bool Empty = true;
    int Mean = 0;
};

// Values of 0 are skipped; the others count with `add` (the decompression
// correction for the doctor's series, 0 for the recorder's). Exact halves
// round down: 241 / 2 = 120, 362 / 3 = 121.
TVerifyMean AverageOfSix(const std::array<int, 6> &values, int add);
// Doctor's mean minus the recorder's; Empty when either series is.
TVerifyMean MeanDifference(const TVerifyMean &doctor, const TVerifyMean &device);

// "Не указано", then "#n: 131/85 (-/-)" per measurement in list order.
QStringList VerifyMeasureItems(const TPresExam &exam);

// The recorder values a chosen measurement puts into its row: with the
// correction the window applies, 0 and 0 for a method that failed.
struct TVerifyDeviceValues {
    int OscSad = 0, OscDad = 0, KorSad = 0, KorDad = 0;
};
TVerifyDeviceValues VerifyDeviceValues(const TAdExamRecord &record);
