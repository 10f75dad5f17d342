#pragma once
// The recorder's voice-note file ("VornWaveData.dat" on the memory card,
// "<card>.wav" beside the card): a run of CRC-protected blocks, each note a
// header block (descriptor and the first audio bytes) followed by audio blocks.
// It is not a RIFF file; the copy beside the card keeps the block format.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TRawFileReads;

struct TAudioRecord
{
    uint32_t MeasurementId = 0;
    std::array<uint8_t, 20> Descriptor{};
    int64_t HeaderOffset = 0;
    uint32_t Duration = 0;   // milliseconds
    int64_t AudioSize = 0;   // bytes of audio of the whole note

    // Fields of the descriptor, little-endian as the recorder writes them.
    uint32_t Kind() const;   // 0 the doctor's note, otherwise a patient's mark
    int Day() const { return Descriptor[4]; }
    int Month() const { return Descriptor[5]; }
    int Year() const { return Descriptor[6] | Descriptor[7] << 8; }
    int Second() const { return Descriptor[8]; }
    int Minute() const { return Descriptor[9]; }
    int Hour() const { return Descriptor[10]; }
    uint16_t FormatTag() const { return static_cast<uint16_t>(Descriptor[12] | Descriptor[13] << 8); }
    uint8_t Channels() const { return Descriptor[14]; }
    uint8_t BitsPerSample() const { return Descriptor[15]; }
    uint32_t SampleRate() const;
    // channels × whole bytes per sample × rate, in 64 bits.
    int64_t BytesPerSecond() const;
};

constexpr uint32_t kVoiceNoteBlock = 0x300;
constexpr uint32_t kVoiceAudioBlock = 0x400;
constexpr uint32_t kVoiceMaxBlock = 0x100000;

// Parses the whole file into `records` (emptied first) and stores the name in
// `ownerFileName`. A damaged or truncated file gives a shorter list; nothing is
// ever reported.
void ReadVoiceRecordFile(const QString &fileName, QString &ownerFileName, std::vector<TAudioRecord> &records);
// The same through `reads`. The file, perhaps on a share that answers each
// request late, is read front to back once, in the large pieces of a pass
// over a whole recording. `stopped` is asked before each piece: once it
// holds, the reading ends there and false is returned (the list then holds
// what was read so far).
bool ReadVoiceRecordFile(const QString &fileName, QString &ownerFileName, std::vector<TAudioRecord> &records,
                         TRawFileReads &reads, const std::function<bool()> &stopped);

// Reads note `index` into `stream` (emptied first) and fades its first 50 ms in.
// 0 loaded (currentNote := index), 1 index not in the list, 2 the audio read
// back differs in size from the list (currentNote stays -1).
int LoadVoiceRecordData(const QString &fileName, const std::vector<TAudioRecord> &records, QByteArray &stream,
                        int &currentNote, int index);

// The voice-note file of a raw recording: "VornWaveData.dat" beside a file named
// exactly "VornRawData.dat" (the recorder's memory-card layout), else the raw
// file's name with ".wav".
QString VoiceFileForRaw(const QString &rawFileName);
