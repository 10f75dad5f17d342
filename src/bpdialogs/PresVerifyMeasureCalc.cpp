/*
 * Computes what the control-measurement dialog displays from an exam and its stored parameters.
 * Each stored entry is first normalised: its measurement number is checked, recorder values are
 * re-read from the chosen measurement, and all values are clamped. The summary then averages the
 * six rows per series and subtracts recorder means from the doctor's. Because means are taken from
 * the normalised rows, they agree with the values shown rather than with the stored ones. The exam
 * and parameters are only read.
 */
#include "PresVerifyMeasureCalc.h"

#include "bpdata/PresExam.h"

#include <algorithm>

TVerifyMean AverageOfSix(const std::array<int, 6> &values, int add)
{
    long long sum = 0;
    int n = 0;
    for (int v : values) {
        // Zero is tested before the addition; otherwise an unfilled doctor's value would count as
        // a reading equal to the decompression correction.
        if (v == 0)
            continue;
        sum += v + add;
        ++n;
    }
    TVerifyMean result;
    if (n == 0)
        return result;
    result.Empty = false;
    const long long q = sum / n, rem = sum % n;
    // Integer n / 2 makes the remainder test round to nearest with halves down: for n = 4 a
    // remainder of 2 stays down and 3 goes up; for n = 5 a remainder of 3 goes up.
    result.Mean = int(q + (rem > n / 2 ? 1 : 0));
    return result;
}

TVerifyMean MeanDifference(const TVerifyMean &doctor, const TVerifyMean &device)
{
    TVerifyMean result;
    if (doctor.Empty || device.Empty)
        return result;
    result.Empty = false;
    result.Mean = doctor.Mean - device.Mean;
    return result;
}

// Only measurements advance n, so an item's index in the list equals the number it shows, and
// index 0 means no choice. Each method fails on its own, giving "-/-" for that half alone.
QStringList VerifyMeasureItems(const TPresExam &exam)
{
    QStringList items{QStringLiteral("Не указано")};
    int n = 0;
    for (const auto &r : exam.RecordList) {
        if (r->Kind != adrMeasurement)
            continue;
        const TAdDataRecord &d = r->Data;
        const QString osc = d.Error != 0 ? QStringLiteral("-/-")
                                         : QString::number(OscSadC(d)) + QLatin1Char('/') + QString::number(OscDadC(d));
        const QString kor = d.KorError != 0
                                ? QStringLiteral("-/-")
                                : QString::number(KorSadC(d)) + QLatin1Char('/') + QString::number(KorDadC(d));
        items << QStringLiteral("#%1: %2 (%3)").arg(++n).arg(osc, kor);
    }
    return items;
}

// The two error codes are tested separately, so a failed Korotkoff result still leaves the
// oscillometric pair filled.
TVerifyDeviceValues VerifyDeviceValues(const TAdExamRecord &record)
{
    const TAdDataRecord &d = record.Data;
    TVerifyDeviceValues v;
    if (d.Error == 0) {
        v.OscSad = OscSadC(d);
        v.OscDad = OscDadC(d);
    }
    if (d.KorError == 0) {
        v.KorSad = KorSadC(d);
        v.KorDad = KorDadC(d);
    }
    return v;
}

TPresVerifyMeasure VerifyEntryAsShown(const TPresExam &exam, const TPresVerifyMeasure &entry)
{
    const auto value = [](int v) { return std::clamp(v, 0, kVerifyValueMax); };
    TPresVerifyMeasure shown = entry;
    const int measurements = exam.CountMeasurements();
    // A number past the card's measurements (an edited or damaged card)
    // opens as "Не указано" with the values the entry stores.
    shown.Number = entry.Number < 0 || entry.Number > measurements ? 0 : entry.Number;
    int number = 0;
    // Entry numbers start at 1 while GetMeasurement is given an index from 0, hence the minus one.
    // Number 0 skips the lookup and keeps the stored recorder values.
    if (const TAdExamRecord *record = shown.Number > 0 ? exam.GetMeasurement(shown.Number - 1, number) : nullptr) {
        const TVerifyDeviceValues v = VerifyDeviceValues(*record);
        shown.OscSad = v.OscSad;
        shown.OscDad = v.OscDad;
        shown.KorSad = v.KorSad;
        shown.KorDad = v.KorDad;
    }
    // Clamping comes after the replacement so that it also covers values just read from the
    // measurement. The doctor's values always come from the entry.
    for (int32_t *v : {&shown.OscSad, &shown.OscDad, &shown.KorSad, &shown.KorDad, &shown.DocSad, &shown.DocDad})
        *v = value(*v);
    return shown;
}

TVerifySummary VerifySummary(const TPresExam &exam, const TPresAnalyseParams &params)
{
    TVerifySummary s;
    for (int k = 0; k < 3; ++k) {
        s.Rows[size_t(k)] = VerifyEntryAsShown(exam, params.VerifyBefore[k]);
        s.Rows[size_t(k + 3)] = VerifyEntryAsShown(exam, params.VerifyAfter[k]);
    }
    s.Decompression = std::clamp(params.DecompressionOffset, 0, kVerifyDecompressionMax);
    // The offsets are limited and passed on for display; nothing below adds them to the means.
    const auto correction = [](int v) { return std::clamp(v, -kVerifyCorrectionLimit, kVerifyCorrectionLimit); };
    s.OscCorrection = params.OscCorrection != 0;
    s.KorCorrection = params.KorCorrection != 0;
    s.OscSadOffset = correction(params.OscSadOffset);
    s.OscDadOffset = correction(params.OscDadOffset);
    s.KorSadOffset = correction(params.KorSadOffset);
    s.KorDadOffset = correction(params.KorDadOffset);
    // The order must match TSeries, because the loop uses the same index for the field and for the
    // slot in Means.
    static constexpr int32_t TPresVerifyMeasure::*kFields[TVerifySummary::SeriesCount] = {
        &TPresVerifyMeasure::OscSad, &TPresVerifyMeasure::OscDad, &TPresVerifyMeasure::KorSad,
        &TPresVerifyMeasure::KorDad, &TPresVerifyMeasure::DocSad, &TPresVerifyMeasure::DocDad};
    for (int series = 0; series < TVerifySummary::SeriesCount; ++series) {
        std::array<int, 6> values{};
        for (size_t row = 0; row < s.Rows.size(); ++row)
            values[row] = s.Rows[row].*kFields[series];
        // DocSad and DocDad close the enum, so this comparison selects exactly the doctor's two
        // series for the decompression correction.
        const bool doctor = series >= TVerifySummary::DocSad;
        s.Means[size_t(series)] = AverageOfSix(values, doctor ? s.Decompression : 0);
    }
    // Runs after all means are ready, since the doctor's come last. Doctor's readings 120 and 124
    // with decompression 2 average 124; against a recorder mean of 130 the difference is -6.
    for (int series = TVerifySummary::OscSad; series <= TVerifySummary::KorDad; ++series) {
        const bool systolic = series == TVerifySummary::OscSad || series == TVerifySummary::KorSad;
        s.Differences[size_t(series)] =
            MeanDifference(s.Means[systolic ? TVerifySummary::DocSad : TVerifySummary::DocDad], s.Means[size_t(series)]);
    }
    return s;
}
