/*
 * Answers from an entry's two value sets are worked out on each call and not stored, so they
 * follow the fields as they stand.
 */
#include "AdExamRecord.h"

double TAdExamRecord::GetEffectiveTime() const
{
    return Data.ExamBegin + (Data.DateTime - Data.FirstMeasurement);
}

bool TAdExamRecord::IsSuccessful() const
{
    switch (AnalyseMode) {
    case adamOscillometric:
        return Data.Error == 0;
    case adamKorotkoff:
        return Data.KorError == 0;
    default:
        // Both combined modes end here: one error-free method is enough.
        return Data.Error == 0 || Data.KorError == 0;
    }
}

bool TAdExamRecord::IsEdited() const
{
    const TAdDataRecord &a = Data;
    const TAdDataRecord &b = SourceData;
    return a.Sad != b.Sad || a.Mean != b.Mean || a.Dad != b.Dad || a.Hr != b.Hr || a.Error != b.Error
           || a.KorSad != b.KorSad || a.KorDad != b.KorDad || a.KorHr != b.KorHr
           || a.KorError != b.KorError;
}
