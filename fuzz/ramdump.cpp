// A recorder memory dump (".ram"): placed into the memory image and cut into
// the recorder streams; a dump that cuts becomes a card, which must then be
// a card the program reads. An input of a size no recorder produces is cut
// or padded to the smaller memory's dump, so mutations reach the directory
// instead of stopping at the size check.
#include "FuzzFiles.h"
#include "card/EcgCard.h"
#include "card/RamDump.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (TRamDump::ImageOffsetForSize(bytes.size()) < 0)
        bytes = bytes.leftJustified(0x82000, '\0', true);
    TRamDump dump;
    if (!dump.LoadBytes(bytes))
        return 0;
    TRecorderStreams streams;
    if (dump.CutRecorderStreams(streams) != 0)
        return 0;
    const QString ram = FuzzFiles::Write("in.ram", reinterpret_cast<const uint8_t *>(bytes.constData()),
                                         static_cast<size_t>(bytes.size()));
    const QString card = FuzzFiles::Path("in.vorn");
    TRamCardPatient patient;
    patient.Name = QStringLiteral("Пётр");
    patient.ExamDate = QDate(2026, 3, 1);
    patient.ExamTime = QTime(9, 30);
    QString error;
    if (!MakeCardFromRamFile(ram, card, patient, error))
        return 0;
    TEcgCard made;
    FuzzFiles::Check(made.LoadCard(card, true) == 0, "a card made from a dump loads");
    return 0;
}
