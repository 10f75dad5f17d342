// The ".bpm" blood-pressure card: load, save, load again; the second load
// must give the header, the analysis parameters and the records of the first.
#include "FuzzFiles.h"
#include "bpdata/PresCardDocument.h"

#include <cstdint>

namespace {

bool SameHeader(const TPresCardHeader &a, const TPresCardHeader &b, bool sameStart)
{
    return a.PatientName == b.PatientName && a.PatientAge == b.PatientAge && a.PatientSex == b.PatientSex
        && a.PatientHeight == b.PatientHeight && a.PatientWeight == b.PatientWeight
        && a.PatientAddress == b.PatientAddress && a.PatientPhone == b.PatientPhone
        && a.PatientExtraContact == b.PatientExtraContact && (!sameStart || a.ExamDate == b.ExamDate)
        && (!sameStart || a.ExamTime == b.ExamTime) && a.ExamMethod == b.ExamMethod && a.ExamMode == b.ExamMode
        && a.Hand == b.Hand && a.HandSize == b.HandSize && a.CuffSize == b.CuffSize
        && a.SleepQuality == b.SleepQuality && a.ExamReason == b.ExamReason && a.DeviceName == b.DeviceName
        && a.DeviceSerial == b.DeviceSerial && a.DeviceSwVersion == b.DeviceSwVersion
        && a.DeviceHwVersion == b.DeviceHwVersion && a.DeviceNotes == b.DeviceNotes && a.ClinicName == b.ClinicName
        && a.ClinicDept == b.ClinicDept && a.TerapyType == b.TerapyType && a.RegNumber == b.RegNumber
        && a.RegCard == b.RegCard && a.HistoryNumber == b.HistoryNumber && a.RoomNumber == b.RoomNumber
        && a.DoctorDiagnost == b.DoctorDiagnost && a.DoctorCase == b.DoctorCase && a.Terapy == b.Terapy
        && a.Notes == b.Notes && a.Report == b.Report;
}

// Every record carries the exam start; a damaged start reads as the moment
// of loading, so then only the rest must match.
TAdDataRecord Comparable(const TAdDataRecord &d, bool sameStart)
{
    TAdDataRecord c = d;
    if (!sameStart)
        c.ExamBegin = 0;
    return c;
}

bool SameRecords(const TPresCardDocument &a, const TPresCardDocument &b, bool sameStart)
{
    if (a.RecordList.size() != b.RecordList.size())
        return false;
    for (size_t i = 0; i < a.RecordList.size(); ++i) {
        const TAdExamRecord &x = *a.RecordList[i];
        const TAdExamRecord &y = *b.RecordList[i];
        if (x.Kind != y.Kind || x.ExcludeReason != y.ExcludeReason || x.AnalyseMode != y.AnalyseMode
            || x.Description != y.Description || x.Comment != y.Comment
            || !(Comparable(x.Data, sameStart) == Comparable(y.Data, sameStart))
            || !(Comparable(x.SourceData, sameStart) == Comparable(y.SourceData, sameStart)))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using FuzzFiles::Check;
    const QString path = FuzzFiles::Write("in.bpm", data, size);
    TPresCardDocument card;
    if (!card.LoadPresCard(path))
        return 0;
    Check(card.SavePresCard() == 0, "save of a loaded card");
    TPresCardDocument again;
    Check(again.LoadPresCard(path), "saved card loads");
    Check(again.CardFormat == card.CardFormat, "format");
    // A damaged start shows the moment of loading; its text is what is kept.
    const bool sameStart = card.LoadWarnings.isEmpty();
    Check(again.LoadWarnings == card.LoadWarnings, "warnings");
    Check(SameHeader(card.Header, again.Header, sameStart), "header");
    Check(again.AnalyseParams == card.AnalyseParams, "analysis parameters");
    Check(SameRecords(card, again, sameStart), "records");
    return 0;
}
