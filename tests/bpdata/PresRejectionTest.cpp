// Automatic rejection bits from the measurement's values, the card's limits
// and the adaptation period.
#include "bpdata/PresRejection.h"
#include "PresStatsFixture.h"

#include <gtest/gtest.h>

using namespace PresStatsFixture;

namespace {

// Checks which exclusion bits ApplyAutoRejection leaves in a record's AutoExclusion. The fixture
// resets the exam and installs value limits and a 60-minute adaptation period; a test then adds
// records, changes their Data or the parameters, runs the pass and compares the bits. The pass
// works on the exam as a whole, so edits have to come before the call, and the record pointers are
// kept and read again after it.
class PresRejection : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset(exam);
        TPresAnalyseParams &p = exam.AnalyseParams;
        // The first two numbers are the minimum and the maximum, and the maximum itself still
        // passes: SAD 200 gives no bit, 201 does.
        p.AutoRejectSad = {70, 200, 0, 0, 0, 0};
        p.AutoRejectDad = {40, 120, 0, 0, 0, 0};
        p.AutoRejectPad = {20, 100, 0, 0, 0, 0};
        p.AutoRejectHr = {40, 150, 0, 0, 0, 0};
        // A good measurement at t0 lies inside this period and would get adxAdaptation, so the
        // tests about value bits replace the setting.
        p.AdaptationTime = 60;
        t0 = At(0, 9, 0);
    }
    TPresExam exam;
    double t0 = 0;
};

// The defaults are a plausible oscillometric result without a Korotkoff one, so a case sets just
// what it is about.
struct Values {
    int mode = 0;
    int sad = 120, mean = 93, dad = 80, hr = 70, error = 0;
    int korSad = 0, korDad = 0, korHr = 0, korError = AdKorErrorNoResult;
};

} // namespace

TEST_F(PresRejection, BitsFromValuesAndLimits)
{
    struct Case {
        const char *what;
        Values v;
        int bits;
    };
    auto osc = [](int sad, int mean, int dad, int hr) {
        Values v;
        v.sad = sad;
        v.mean = mean;
        v.dad = dad;
        v.hr = hr;
        return v;
    };
    // Error 0 makes the Korotkoff result valid, while oscError stays with the caller so that mode
    // 2 can be tried after a failed oscillometry.
    auto kor = [](int mode, int sad, int dad, int hr, int oscError) {
        Values v;
        v.mode = mode;
        v.korSad = sad;
        v.korDad = dad;
        v.korHr = hr;
        v.korError = 0;
        v.error = oscError;
        v.sad = 300; // would be rejected if it were read
        v.hr = 300;
        return v;
    };
    // The single-bit rows keep the other checks quiet. SAD 201 over DAD 120 leaves a pulse
    // pressure of 81 and 69 over 45 leaves 24, both within 20 to 100, whereas 190 over 80 gives
    // 110 and 100 over 90 gives 10.
    const Case cases[] = {
        {"plausible", osc(120, 93, 80, 70), 0},
        {"limits pass when equal", osc(200, 150, 120, 150), 0},
        {"SAD one above its max", osc(201, 150, 120, 70), adxSad},
        {"SAD below min", osc(69, 60, 45, 70), adxSad},
        {"DAD below min", osc(80, 60, 39, 70), adxDad},
        {"pulse pressure above max", osc(190, 120, 80, 70), adxPulsePressure},
        {"pulse pressure below min", osc(100, 95, 90, 70), adxPulsePressure},
        {"heart rate above max", osc(120, 93, 80, 151), adxHeartRate},
        {"heart rate below min", osc(120, 93, 80, 39), adxHeartRate},
        {"mean above SAD", osc(120, 125, 80, 70), adxSad},
        {"mean below DAD", osc(120, 75, 80, 70), adxDad},
        // m = 100 + R(-20 / 3) = 93: below DAD 100 and above SAD 80
        {"Korotkoff 80 over 100", kor(1, 80, 100, 70, 0), adxSad | adxDad | adxPulsePressure},
        {"Korotkoff 120 over 80", kor(1, 120, 80, 70, 0), 0},
        {"mode 2, failed oscillometry: all from Korotkoff", kor(2, 120, 80, 70, 5), 0},
        {"mode 3, Korotkoff first", kor(3, 120, 80, 70, 0), 0},
    };
    for (const Case &c : cases) {
        // GoogleTest runs SetUp once per test, not per row; without this call the records of
        // earlier rows would pile up in the exam.
        SetUp();
        exam.AnalyseParams.AdaptationTime = 0;
        // The mean goes last here, although the osc lambda takes it second.
        TAdExamRecord *r = AddMeasurement(exam, t0, c.v.sad, c.v.dad, c.v.hr, c.v.mean);
        r->AnalyseMode = c.v.mode;
        r->Data.Error = c.v.error;
        r->Data.KorSad = c.v.korSad;
        r->Data.KorDad = c.v.korDad;
        r->Data.KorHr = c.v.korHr;
        r->Data.KorError = c.v.korError;
        r->AutoExclusion = 0x1F; // nothing of an earlier pass survives
        ApplyAutoRejection(exam);
        EXPECT_EQ(r->AutoExclusion, c.bits) << c.what;
    }
}

TEST_F(PresRejection, CorrectedValuesAreJudged)
{
    // Oscillometric correction +90 on SAD lifts it above its max; the mean is
    // carried along between the corrected values, so no mean bit.
    exam.AnalyseParams.AdaptationTime = 0;
    // Corrected SAD is 120 + 90 = 210, above 200, and the pulse pressure 210 - 80 = 130 is above
    // 100.
    TAdExamRecord *r = AddMeasurement(exam, t0 + 2 / 24.0, 120, 80, 70, 93);
    r->Data.OscCorrection = 1;
    r->Data.OscSadOffset = 90;
    // Correction with SAD equal to DAD divides by 1: mean = 80 + 10 x (85 - 80) = 130.
    TAdExamRecord *flat = AddMeasurement(exam, t0 + 3 / 24.0, 80, 80, 70, 85);
    // Corrected SAD is 90, so the carried mean of 130 lies above it and sets adxSad, and the pulse
    // pressure of 10 is below 20.
    flat->Data.OscCorrection = 1;
    flat->Data.OscSadOffset = 10;
    ApplyAutoRejection(exam);
    EXPECT_EQ(r->AutoExclusion, adxSad | adxPulsePressure);
    EXPECT_EQ(flat->AutoExclusion, adxSad | adxPulsePressure);
}

TEST_F(PresRejection, AdaptationPeriod)
{
    TAdExamRecord *failedFirst = AddMeasurement(exam, t0, 120);
    failedFirst->Data.Error = 2;
    TAdExamRecord *event = AddEvent(exam, t0 + 1 / 1440.0);
    TAdExamRecord *early = AddMeasurement(exam, t0 + 59.4 / 1440.0, 120);
    // The distance from the first measurement is rounded to whole minutes: 59.4 becomes 59 and is
    // inside the period, 59.5 becomes 60 and is outside.
    TAdExamRecord *rounded = AddMeasurement(exam, t0 + 59.5 / 1440.0, 120);
    TAdExamRecord *late = AddMeasurement(exam, t0 + 61 / 1440.0, 120);
    // A stale bit is planted on a failed record and on an event to show that the pass clears
    // records it does not judge.
    failedFirst->AutoExclusion = event->AutoExclusion = 0x10;
    ApplyAutoRejection(exam);
    // The failed first measurement is still the start of the period.
    EXPECT_EQ(failedFirst->AutoExclusion, 0);
    EXPECT_EQ(event->AutoExclusion, 0);
    EXPECT_EQ(early->AutoExclusion, adxAdaptation);
    EXPECT_EQ(rounded->AutoExclusion, 0);
    EXPECT_EQ(late->AutoExclusion, 0);

    // A successful first measurement is inside its own period; with 0 nothing is.
    failedFirst->Data.Error = 0;
    ApplyAutoRejection(exam);
    EXPECT_EQ(failedFirst->AutoExclusion, adxAdaptation);
    exam.AnalyseParams.AdaptationTime = 0;
    ApplyAutoRejection(exam);
    for (const auto &rec : exam.RecordList)
        EXPECT_EQ(rec->AutoExclusion, 0);
}

TEST_F(PresRejection, CardWithoutLimitsMarksEverything)
{
    // With default parameters an ordinary 120 over 80 fails all four value checks, while the
    // adaptation bit stays clear even for the first measurement.
    exam.AnalyseParams = TPresAnalyseParams();
    TAdExamRecord *r = AddMeasurement(exam, t0, 120, 80, 70, 93);
    ApplyAutoRejection(exam);
    EXPECT_EQ(r->AutoExclusion, adxSad | adxDad | adxPulsePressure | adxHeartRate);

    TPresExam none;
    ApplyAutoRejection(none); // no measurement at all
    EXPECT_TRUE(none.RecordList.empty());
}
