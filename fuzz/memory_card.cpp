// Memory-card files: any bytes as the calculated-data file (both layouts),
// as a full recording's text header and as its format tag. The import must
// end with a result and write no more than its blocks allow; a successful
// one leaves the six fragment slots in place.
#include "ecglink/CalcDataImport.h"
#include "ecglink/MemoryCardFiles.h"

#include "FuzzFiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzFiles::Write("VornCalcData.dat", data, size);
    int blocks = 0;
    int turns = 0;
    CalcData::THooks hooks;
    hooks.Idle = [&turns] { ++turns; };
    hooks.Progress = [&blocks](int percent) {
        if (percent < 0 || percent > 100)
            __builtin_trap();
        ++blocks;
    };
    for (int layout = 0; layout < 3; ++layout) {
        TRecorderStreams streams;
        blocks = 0;
        turns = 0;
        const CalcData::TResult r = layout == 0   ? CalcData::ReadBlockLayout(path, streams, hooks)
                                    : layout == 1 ? CalcData::ReadChunkLayout(path, streams, hooks)
                                                  : CalcData::ReadCalcDataFile(path, streams, hooks);
        if (r.Result != 0 && r.Result != 1)
            __builtin_trap();
        if (r.Result == 1 && r.ErrorText.isEmpty())
            __builtin_trap();
        if (blocks > CalcData::MaxBlocks)
            __builtin_trap();
        // The gathering looks up once per chunk, and a chunk is 4 KB at least.
        if (turns > qint64(size) / 4096 + 2)
            __builtin_trap();
        if (r.Result == 0 && streams[TRecorderStreams::FRN].size() < 6 * 1024)
            __builtin_trap();
        if (r.DamagedFromBlock < 0 || r.DamagedFromBlock > CalcData::MaxBlocks + 1
            || (r.DamagedFromBlock != 0 && (r.Result != 0 || blocks != r.DamagedFromBlock - 1)))
            __builtin_trap();
        // A stream gets at most one entry of each block, an entry lies inside
        // its block (entries may overlap each other), and the blocks are
        // disjoint stretches of the file: no stream outgrows the file, but
        // for the fragment stream's six empty slots.
        for (int i = 0; i < TRecorderStreams::Count; ++i) {
            const qint64 emptySlots = i == TRecorderStreams::FRN ? 6 * 1024 : 0;
            if (streams[i].size() > qint64(size) + emptySlots)
                __builtin_trap();
        }
    }
    QString text;
    MemoryCard::ReadRawTextHeader(path, text);
    if (text.size() > qsizetype(size))
        __builtin_trap();
    QString value;
    MemoryCard::GetHeaderValue(text, QStringLiteral("exam_begin_date"), value);
    MemoryCard::ExamDateFromText(value);
    uint32_t tag = 0;
    MemoryCard::GetRawFileFormatTag(path, tag);
    return 0;
}
