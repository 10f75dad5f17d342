/*
 * Walks the record list once and rebuilds the automatic exclusion bits of each record from its
 * parameters and its time since the first measurement. The checks are independent, so one record
 * can collect several bits.
 */
#include "PresRejection.h"

#include "PresStatRound.h"

namespace {

bool Outside(int value, const TPresLimits &limits)
{
    return value < limits.Min || value > limits.Max;
}

} // namespace

void ApplyAutoRejection(TPresExam &exam)
{
    const TPresAnalyseParams &p = exam.AnalyseParams;
    const TAdExamRecord *first = exam.GetFirstMeasurement();
    // Adaptation time counts from this moment in whole minutes: with AdaptationTime 5, a reading
    // at 4 min 20 s rounds to 4 and is marked, one at 4 min 40 s rounds to 5 and is kept.
    const double t0 = first ? first->GetEffectiveTime() : 0;
    for (auto &r : exam.RecordList) {
        r->AutoExclusion = 0;
        if (!TPresExam::IsSuccessful(r.get()))
            continue;
        // The values the statistics will read, by the same rules.
        const int sad = TPresExam::GetRecordParam(apkSad, r.get());
        const int dad = TPresExam::GetRecordParam(apkDad, r.get());
        const int mean = TPresExam::GetRecordParam(apkMean, r.get());
        const int pulse = TPresExam::GetRecordParam(apkPulsePressure, r.get());
        const int hr = TPresExam::GetRecordParam(apkHeartRate, r.get());
        const double minutes = WholeMinutes(r->GetEffectiveTime() - t0);
        int bits = 0;
        if (sad < mean || Outside(sad, p.AutoRejectSad))
            bits |= adxSad;
        if (mean < dad || Outside(dad, p.AutoRejectDad))
            bits |= adxDad;
        if (Outside(pulse, p.AutoRejectPad))
            bits |= adxPulsePressure;
        if (Outside(hr, p.AutoRejectHr))
            bits |= adxHeartRate;
        if (minutes < p.AdaptationTime)
            bits |= adxAdaptation;
        r->AutoExclusion = bits;
    }
}
