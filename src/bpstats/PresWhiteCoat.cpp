/*
 * Splits an exam's successful measurements into a clinic set near its start and end and a daytime
 * set outside it, then compares the two by count, mean and extremes. GetWhiteCoatIntervals turns
 * the configured minutes into the bounds P and R, and TSet applies them as the one membership rule
 * behind the public Calc and Find functions and the table. FillWhiteCoatTable writes placeholders
 * first and lets FillColumn replace them, so cells without data still have a text.
 */
#include "PresWhiteCoat.h"

#include "PresPageText.h"
#include "bpdata/PresStatRound.h"

namespace {

const QString kNone = QStringLiteral("---");

// Holds a reference to the exam and must not outlive it; here each TSet is a temporary within one
// call.
struct TSet {
    const TPresExam &Exam;
    bool Clinic, First, Last;
    double P, R;

    bool Contains(const TAdExamRecord *rec) const
    {
        if (!TPresExam::IsSuccessful(rec))
            return false;
        const double t = rec->GetEffectiveTime();
        // The clinic bounds are strict and the outside ones inclusive, so a measurement exactly at
        // P counts as outside. Day time is asked of the outside set alone: a night measurement
        // between P and R belongs to neither set. If a short exam puts P after R, with both
        // intervals in use, no time passes the outside tests, while the clinic test still counts a
        // measurement once.
        if (Clinic)
            return (First && t < P) || (Last && t > R);
        return (!First || t >= P) && (!Last || t <= R) && Exam.IsDayTime(t);
    }

    void Mean(int param, int &mean, int &count) const
    {
        double sum = 0;
        count = 0;
        for (const auto &rec : Exam.RecordList)
            if (Contains(rec.get())) {
                sum += TPresExam::GetRecordParam(param, rec.get());
                ++count;
            }
        // The divisor 1 for an empty set gives 0 / 1 = 0 instead of a NaN.
        mean = RoundToIntSaturated(sum / (count ? count : 1));
    }

    TAdExamRecord *Find(int param, bool largest) const
    {
        TAdExamRecord *best = nullptr;
        int bestValue = 0;
        for (const auto &rec : Exam.RecordList) {
            if (!Contains(rec.get()))
                continue;
            const int v = TPresExam::GetRecordParam(param, rec.get());
            // The strict comparison keeps the record met first on equal values, so which one wins
            // rests on the order of RecordList.
            if (!best || (largest ? v > bestValue : v < bestValue)) {
                best = rec.get();
                bestValue = v;
            }
        }
        return best;
    }
};

void FillColumn(const TSet &set, int col, TPresWhiteCoatTable &table)
{
    auto &c = table.Cells;
    const int params[3] = {apkSad, apkDad, apkHeartRate};
    int mean = 0, count = 0;
    set.Mean(apkSad, mean, count);
    // An empty set shows 0 here while rows 2 to 10 keep their placeholder. Membership does not
    // depend on the parameter, so one count serves all three.
    c[1][col] = QString::number(count);
    if (count == 0)
        return;
    // With i = 1, apkDad fills rows 3, 6 and 9: mean, largest and smallest.
    for (int i = 0; i < 3; ++i) {
        set.Mean(params[i], mean, count);
        c[2 + i][col] = QString::number(mean);
        c[5 + i][col] = PresExtremeText(params[i], set.Find(params[i], true));
        c[8 + i][col] = PresExtremeText(params[i], set.Find(params[i], false));
    }
}

} // namespace

TPresWhiteCoatIntervals GetWhiteCoatIntervals(const TPresExam &exam)
{
    TPresWhiteCoatIntervals w;
    const TAdExamRecord *first = exam.GetFirstMeasurement();
    const TAdExamRecord *last = exam.GetLastMeasurement();
    if (!first || !last)
        return w;
    w.Valid = true;
    const TPresAnalyseParams &a = exam.AnalyseParams;
    w.T1 = first->GetEffectiveTime();
    w.T2 = last->GetEffectiveTime();
    // Times are in days: 60 minutes are 60 / 1440 = 0.0417, so a first measurement at 10:00 gives
    // P at 11:00.
    w.P = w.T1 + a.WhiteCoatFirst / 1440.0;
    w.R = w.T2 - a.WhiteCoatLast / 1440.0;
    w.FirstUsed = a.WhiteCoatFirst != 0;
    w.LastUsed = a.WhiteCoatLast != 0;
    return w;
}

void CalcOutsideMean(const TPresExam &exam, int param, bool firstUsed, bool lastUsed, double p, double r,
                     int &mean, int &count)
{
    TSet{exam, false, firstUsed, lastUsed, p, r}.Mean(param, mean, count);
}

void CalcClinicMean(const TPresExam &exam, int param, bool firstUsed, bool lastUsed, double p, double r,
                    int &mean, int &count)
{
    TSet{exam, true, firstUsed, lastUsed, p, r}.Mean(param, mean, count);
}

void FindOutsideMaxRecord(const TPresExam &exam, int param, bool firstUsed, bool lastUsed, double p, double r,
                          TAdExamRecord *&record)
{
    record = TSet{exam, false, firstUsed, lastUsed, p, r}.Find(param, true);
}

void FindOutsideMinRecord(const TPresExam &exam, int param, bool firstUsed, bool lastUsed, double p, double r,
                          TAdExamRecord *&record)
{
    record = TSet{exam, false, firstUsed, lastUsed, p, r}.Find(param, false);
}

void FindClinicMaxRecord(const TPresExam &exam, int param, bool firstUsed, bool lastUsed, double p, double r,
                         TAdExamRecord *&record)
{
    record = TSet{exam, true, firstUsed, lastUsed, p, r}.Find(param, true);
}

void FindClinicMinRecord(const TPresExam &exam, int param, bool firstUsed, bool lastUsed, double p, double r,
                         TAdExamRecord *&record)
{
    record = TSet{exam, true, firstUsed, lastUsed, p, r}.Find(param, false);
}

TPresWhiteCoatIntervals FillWhiteCoatTable(const TPresExam &exam, TPresWhiteCoatTable &table)
{
    auto &c = table.Cells;
    const TPresAnalyseParams &a = exam.AnalyseParams;
    // Must precede both the headers, which overwrite row 0, and the early return, which leaves
    // these placeholders as the result.
    for (int row = 0; row < TPresWhiteCoatTable::RowCount; ++row) {
        c[row][0] = PresIntervalRowName(row);
        c[row][1] = c[row][2] = row == 1 ? QStringLiteral("Измерения отсутствуют") : kNone;
    }
    c[0][1] = QStringLiteral("Интервал времени\nвне мед. учреждения (день)");
    c[0][2] = QStringLiteral("Интервал времени\nв мед. учреждении\n(первые ") + QString::number(a.WhiteCoatFirst) +
              QStringLiteral(" мин + последние ") + QString::number(a.WhiteCoatLast) + QStringLiteral(" мин)");
    const TPresWhiteCoatIntervals w = GetWhiteCoatIntervals(exam);
    if (!w.Valid)
        return w;
    FillColumn(TSet{exam, false, w.FirstUsed, w.LastUsed, w.P, w.R}, 1, table);
    FillColumn(TSet{exam, true, w.FirstUsed, w.LastUsed, w.P, w.R}, 2, table);
    return w;
}
