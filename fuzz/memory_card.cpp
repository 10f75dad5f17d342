// Memory-card files: any bytes as the calculated-data file (both layouts),
// as a full recording's text header and as its format tag. The import must
// end with a result and write no more than its blocks, and the card's bound,
// allow; a successful one leaves the six fragment slots in place.
#include "ecglink/CalcDataImport.h"
#include "ecglink/MemoryCardFiles.h"

#include "FuzzFiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzFiles::Write("VornCalcData.dat", data, size);
    qint64 turns = 0;
    CalcData::THooks hooks;
    hooks.Progress = [&turns](int percent) {
        if (percent < 0 || percent > 100)
            __builtin_trap();
        ++turns;
    };
    for (int layout = 0; layout < 3; ++layout) {
        TRecorderStreams streams;
        turns = 0;
        const CalcData::TResult r = layout == 0   ? CalcData::ReadBlockLayout(path, streams, hooks)
                                    : layout == 1 ? CalcData::ReadChunkLayout(path, streams, hooks)
                                                  : CalcData::ReadCalcDataFile(path, streams, hooks);
        if (r.Result != 0 && r.Result != 1)
            __builtin_trap();
        if (r.Result == 1 && r.ErrorText.isEmpty())
            __builtin_trap();
        // The progress turns once per block stored, once per chunk gathered
        // (4 KB at least) and once per chunk or megabyte searched behind the
        // data's end: the work grows with the file, never faster.
        if (turns > CalcData::MaxBlocks + 3 * (qint64(size) / 4096) + qint64(size) / (1 << 20) + 4)
            __builtin_trap();
        if (r.Result == 0 && streams[TRecorderStreams::FRN].size() < 6 * 1024)
            __builtin_trap();
        // Data that stops short stops after a block at least, and only a
        // card is told so.
        if (r.DamagedFromBlock != -1
            && (r.Result != 0 || r.DamagedFromBlock < 1 || r.DamagedFromBlock > CalcData::MaxBlocks))
            __builtin_trap();
        qint64 held = 0;
        for (const QByteArray &stream : streams.Streams)
            held += stream.size();
        if (held > CalcData::MaxCardData())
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
