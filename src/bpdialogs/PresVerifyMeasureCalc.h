#pragma once
// The arithmetic of the control-measurement dialog, without widgets: the
// measurement list it offers, the recorder values taken from a chosen
// measurement, and the means and differences of the six-value series.
#include "bpdata/PresAnalyseParams.h"

#include <QString>
#include <QStringList>
#include <array>

class TAdExamRecord;
class TPresExam;

// The dialog's value fields take 0..300, its decompression field 0..10 and its
// correction fields -10..10; a stored value outside is shown at the bound.
constexpr int kVerifyValueMax = 300;
constexpr int kVerifyDecompressionMax = 10;
constexpr int kVerifyCorrectionLimit = 10;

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

// A stored entry as the dialog opens it: number 0 when it names no
// measurement of the exam, the chosen measurement's recorder values in place
// of the stored ones, every value within the fields' range.
TPresVerifyMeasure VerifyEntryAsShown(const TPresExam &exam, const TPresVerifyMeasure &entry);

// Everything the dialog shows of a card's control measurements, without it.
struct TVerifySummary {
    // Before the exam 1..3, then after it 1..3.
    std::array<TPresVerifyMeasure, 6> Rows{};
    // Recorder means (oscillometric SAD, DAD, Korotkoff SAD, DAD), then the
    // doctor's SAD and DAD with the decompression correction.
    enum TSeries { OscSad, OscDad, KorSad, KorDad, DocSad, DocDad, SeriesCount };
    std::array<TVerifyMean, SeriesCount> Means{};
    // Doctor's mean minus each recorder mean, OscSad .. KorDad.
    std::array<TVerifyMean, 4> Differences{};
    int Decompression = 0;
    bool OscCorrection = false, KorCorrection = false;
    int OscSadOffset = 0, OscDadOffset = 0, KorSadOffset = 0, KorDadOffset = 0;
};
TVerifySummary VerifySummary(const TPresExam &exam, const TPresAnalyseParams &params);
