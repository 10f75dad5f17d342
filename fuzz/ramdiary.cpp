// The diary beside a memory dump: read, padded to its lines, turned into the
// patient of the card-from-dump dialog and into the card's info list.
#include "FuzzFiles.h"
#include "card/RamDump.h"

#include <QDateTime>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzFiles::Write("in.txt", data, size);
    const TRamDiary diary = LoadRamDiary(FuzzFiles::Path("in.ram"));
    FuzzFiles::Check(diary.Exists, "diary found");
    FuzzFiles::Check(diary.Error.isEmpty(), "any size taken");
    FuzzFiles::Check(diary.Notice.isEmpty() == (size <= static_cast<size_t>(kRamDiaryMaxBytes)), "bound kept");
    if (!diary.Error.isEmpty())
        return 0;
    const QStringList &lines = diary.Lines;
    FuzzFiles::Check(lines.size() >= kRamDiaryLines, "diary padded");
    const TRamCardPatient patient = PatientFromDiary(lines, QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
    const QStringList info = RamCardInfo(patient);
    FuzzFiles::Check(!info.isEmpty(), "info list");
    return 0;
}
