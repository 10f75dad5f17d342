#pragma once
// The exam of one blood-pressure card as the statistics see it: the record list
// (owned, kept sorted by effective time) and the analysis parameters. Every
// routine here scans the current list and reads the current parameters, so an
// edit takes effect at the next call; nothing is cached.
#include "AdExamRecord.h"
#include "PresAnalyseParams.h"
#include <QString>
#include <vector>

// Interval of a statistic.
enum TAdIntervalKind : int {
    aikWholeExam = 1,
    aikDay = 2,
    aikNight = 3,
    aikSpec1 = 4,
    aikSpec2 = 5,
};

// Parameter of a statistic.
enum TAdParamKind : int {
    apkSad = 1,
    apkDad = 2,
    apkMean = 3,
    apkPulsePressure = 4,
    apkHeartRate = 5,
    apkDoubleProduct = 6,
};

// Minute of day (0..1439) of the time part of a TDateTime; seconds dropped.
int MinuteOfDay(double t);
// SAD x heart rate / 100, truncated: the one double product of the program.
int DoubleProduct(int sad, int hr);
// Mean pressure of the Korotkoff values of `data` with their correction.
int KorotkoffMean(const TAdDataRecord &data);
// Values of one method with the card's control correction applied when that
// method's correction flag is set.
int OscSadC(const TAdDataRecord &d);
int OscDadC(const TAdDataRecord &d);
int KorSadC(const TAdDataRecord &d);
int KorDadC(const TAdDataRecord &d);
// The stored oscillometric mean, rescaled onto the corrected SAD..DAD span.
int OscMean(const TAdDataRecord &d);
// True when the record's analysis mode takes its values from the Korotkoff
// result (mode 1, mode 3 unless that result failed, mode 2 when oscillometry
// failed).
bool UsesKorotkoff(const TAdExamRecord &r);

class TPresExam {
public:
    TPresExam() = default;
    TPresExam(const TPresExam &) = delete;
    TPresExam &operator=(const TPresExam &) = delete;
    virtual ~TPresExam() = default;

    TAdRecordList RecordList;
    TPresAnalyseParams AnalyseParams;

    void ClearRecordList();
    // Adds an entry and keeps the list in time order (stable).
    TAdExamRecord *AddRecord(std::unique_ptr<TAdExamRecord> record);
    // Takes an entry out of the list and returns it; null when not in the list.
    std::unique_ptr<TAdExamRecord> TakeRecord(const TAdExamRecord *record);
    int IndexOfRecord(const TAdExamRecord *record) const;

    // ---- Intervals, parameters and the analysed set ----
    static bool IsMinuteInRange(int minute, int begin, int end);
    bool IsDayTime(double t) const;
    bool IsNightTime(double t) const;
    bool IsSpec1Time(double t) const;
    bool IsSpec2Time(double t) const;
    // Membership of a time in an interval kind; unknown kinds select nothing.
    bool IsInInterval(int intervalKind, double t) const;

    static bool IsMeasurement(const TAdExamRecord *record);
    static bool IsSuccessful(const TAdExamRecord *record);
    // Successful, not rejected automatically and not excluded by hand.
    static bool IsAnalysed(const TAdExamRecord *record);
    static int GetRecordParam(int param, const TAdExamRecord *record);

    int CountMeasurements() const;
    TAdExamRecord *GetMeasurement(int n, int &number) const;
    int CountSuccessfulMeasurements() const;
    void CountRecords(int intervalKind, int &successful, int &total) const;
    int CountAnalysedMeasurements() const;
    void CountAnalysedRecords(int intervalKind, int &analysed, int &total) const;
    TAdExamRecord *GetAnalysedMeasurement(int n, int &number) const;
    int CountAnalysedInRange(double t1, double t2) const;
    int FindFirstAnalysedRecord() const;
    double GetHyperLimit(int param, double t) const;
    double GetHypoLimit(int param, double t) const;
    void CollectParamValues(int param, int intervalKind, std::vector<double> &values) const;

    // ---- Record list preparation ----
    TAdExamRecord *GetFirstMeasurement() const;
    TAdExamRecord *GetLastMeasurement() const;
    void SortRecordsByTime();
    // `examStart` is the exam start the user entered (date plus time of day).
    void SetRecordsExamStart(double examStart);
    void NumberRecordDays();
    void ClassifyRecordBodyPositions();
    static void GetMarkedWindow(const TAdExamRecord &record, double &begin, double &end);
    static void GetAccelMeans(const TAdExamRecord &record, double t0, double t1,
                              int &meanX, int &meanY, int &meanZ);
    static int ClassifyBodyPosition(int a, int b, int c);
    void ApplyControlCorrections();
    QString GetExamLengthText() const;
    // Share of successful recorder attempts, "87.5%" style; "-" on failure.
    QString GetValidityText() const;
    double GetValidityPercent() const;
};
