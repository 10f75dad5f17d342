// A recorder memory dump (".ram"): placed into the memory image and cut into
// the recorder streams; a dump that cuts becomes a card, which must then be
// a card the program reads.
#include "FuzzFiles.h"
#include "card/EcgCard.h"
#include "card/RamDump.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TRamDump dump;
    if (!dump.LoadBytes(QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size))))
        return 0;
    TRecorderStreams streams;
    if (dump.CutRecorderStreams(streams) != 0)
        return 0;
    const QString ram = FuzzFiles::Write("in.ram", data, size);
    const QString card = FuzzFiles::Path("in.vorn");
    TRamCardPatient patient;
    patient.Name = QStringLiteral("Пётр");
    patient.ExamDate = QDate(2026, 3, 1);
    patient.ExamTime = QTime(9, 30);
    QString error;
    if (!MakeCardFromRamFile(ram, card, patient, error))
        return 0;
    TEcgCard made;
    FuzzFiles::Check(made.DetectCardFormat(card) == 2, "a card made from a dump reads as an XML card");
    return 0;
}
