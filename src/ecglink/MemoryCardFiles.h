#pragma once
// The recorder's memory card as the recorder window finds it in a card
// reader: the calculated-data file, the full recording and the voice notes,
// each in the root folder of a removable drive and tied together by the
// measurement id at offset 8. Also the text header at the start of a full
// recording, where the exam's start date and time can be taken from.
#include <QDate>
#include <QString>
#include <QTime>
#include <cstdint>
#include <optional>

namespace MemoryCard {

extern const QString CalcDataName;  // "VornCalcData.dat"
extern const QString RawDataName;   // "VornRawData.dat"
extern const QString WaveDataName;  // "VornWaveData.dat"

constexpr uint32_t BlockLayout = 1;
constexpr uint32_t ChunkLayout = 256;
constexpr int CalcDataMinSize = 32768;
// Full-record kinds at offset 4; 256 starts with a text header chunk.
constexpr uint32_t RawTextHeaderKind = 256;
constexpr uint32_t VoiceKind = 768;

// True when `fileName` reads as a calculated-data file of `version`: its
// first 20 bytes carry the magic and the version, and it holds at least one
// 32 KB block. `measurementId` (when given) receives the id at offset 8.
bool CalcDataValid(const QString &fileName, uint32_t version, uint32_t *measurementId = nullptr);

// 0 exactly one valid file (name and id given), 2 none, 3 the drive list
// could not be read, 4 more than one.
int FindCalcDataFile(QString &fileName, uint32_t &measurementId);
// A file of the memory card that is of another exam than the one looked
// for: its id (none where the file is too short to hold one).
struct TOtherExamFile
{
    QString File;
    std::optional<uint32_t> Id;
};

// The exam's own recording where the card holds it cut short, below the
// least a recording of its kind has (-1: a kind no recorder writes).
struct TCutRecording
{
    QString File;
    qint64 Size = 0;
    qint64 Least = 0;
};

// What the card holds in place of the exam's files, where it lacks them.
struct TOtherExam
{
    std::optional<TOtherExamFile> Raw;    // when no full recording of the id was found
    std::optional<TOtherExamFile> Voice;  // when no voice file of the id was found
    std::optional<TCutRecording> Cut;     // when the recording of the id is too short to copy
};

// 0 the full recording of the id was found, 2 none of that id, 3 the drive
// list could not be read, 1 another failure. The voice file name stays empty
// when no voice file of the id was found; it does not change the result.
// `other` (when given) learns of a recording or notes of another exam that
// stand where the exam's were looked for.
int FindMemoryCardFiles(uint32_t measurementId, QString &rawFileName, QString &voiceFileName,
                        TOtherExam *other = nullptr);

// Told when the card's recording (or notes) are another exam's: the file
// and both ids.
QString OtherExamRecordingText(const TOtherExamFile &raw, uint32_t examId);
QString OtherExamNotesText(const TOtherExamFile &voice, uint32_t examId);
// Told when the exam's recording on the card cannot be copied as it is: the
// file and why.
QString CutRecordingText(const TCutRecording &cut);
// 0 read (tag = the kind at offset 4), 6 under 20 bytes or no magic, 1 the
// file could not be opened.
int GetRawFileFormatTag(const QString &rawFileName, uint32_t &tag);

// The text of the first chunk of a full recording: 0 read, 6 not a text
// header chunk or sizes that do not fit, 7 a short read, 1 no file.
int ReadRawTextHeader(const QString &rawFileName, QString &text);
// The value of the first "key = value" line whose name equals `key` exactly,
// case included; `value` is left alone when no line names it. Always 0.
int GetHeaderValue(const QString &text, const QString &key, QString &value);
// "yyyy-mm-dd" and "hh:mm:ss" as the header writes them; an invalid date or
// time for anything else.
QDate ExamDateFromText(const QString &text);
QTime ExamTimeFromText(const QString &text);

} // namespace MemoryCard
