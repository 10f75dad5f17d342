/*
 * Finds an exam's files on removable drives and reads what their heads tell. Names come from the
 * drive list, ReadHead decodes the first bytes, and kind, id and size decide whether a file fits.
 * FindCalcDataFile yields the measurement id by which FindMemoryCardFiles then matches the
 * recording and the voice notes; files it passes over are kept for the message texts. The
 * remaining functions take the text header out of a recording and pick values, dates and times
 * from it.
 */
#include "MemoryCardFiles.h"

#include "Common/CommonUnit.h"
#include "card/XmlCardFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace MemoryCard {

const QString CalcDataName = QStringLiteral("VornCalcData.dat");
const QString RawDataName = QStringLiteral("VornRawData.dat");
const QString WaveDataName = QStringLiteral("VornWaveData.dat");

namespace {

constexpr int kHeadSize = 20;
constexpr int kChunkHeader = 24;

// Little-endian whatever the host's order: bytes 01 02 00 00 give 513. The caller must make sure
// that four bytes exist at the offset.
uint32_t Le32(const QByteArray &b, int at)
{
    const auto *p = reinterpret_cast<const uint8_t *>(b.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct THead
{
    // Test this first: 0 is also a valid Kind, so the other fields alone do not show a failed
    // read.
    bool Read = false;  // at least 20 bytes with the magic
    uint32_t Kind = 0;
    uint32_t Id = 0;
    qint64 Size = 0;
};

// The first 20 bytes of a memory-card file; nothing when it cannot be
// opened (`opened` tells which).
THead ReadHead(const QString &fileName, bool *opened = nullptr)
{
    THead h;
    QFile f(fileName);
    const bool open = f.open(QIODevice::ReadOnly);
    if (opened)
        *opened = open;
    if (!open)
        return h;
    const QByteArray head = f.read(kHeadSize);
    if (head.size() < kHeadSize || !head.startsWith("VORN"))
        return h;
    h.Read = true;
    h.Kind = Le32(head, 4);
    h.Id = Le32(head, 8);
    // The size of the whole file, which callers compare with the least size for its kind.
    h.Size = f.size();
    return h;
}

// The drive list's copies of `name`; false when there is no drive list.
bool ListOnDrives(const QString &name, QStringList &found)
{
    return FindFileOnRemovableDrives(found, name) == 0;
}

} // namespace

bool CalcDataValid(const QString &fileName, uint32_t version, uint32_t *measurementId)
{
    const THead h = ReadHead(fileName);
    if (!h.Read || h.Kind != version || h.Size < CalcDataMinSize)
        return false;
    // Written only for a valid file; otherwise the caller's value stays.
    if (measurementId)
        *measurementId = h.Id;
    return true;
}

int FindCalcDataFile(QString &fileName, uint32_t &measurementId)
{
    QStringList files;
    if (!ListOnDrives(CalcDataName, files))
        return 3;
    int valid = 0;
    for (const QString &f : files) {
        uint32_t id = 0;
        // Either layout is accepted, and the check that succeeds fills id.
        if (!CalcDataValid(f, BlockLayout, &id) && !CalcDataValid(f, ChunkLayout, &id))
            continue;
        // The first valid file fills the outputs. A second one changes only the result, to 4, and
        // the outputs still name the first.
        if (++valid == 1) {
            fileName = f;
            measurementId = id;
        }
    }
    if (valid == 0)
        return 2;
    return valid == 1 ? 0 : 4;
}

int FindMemoryCardFiles(uint32_t measurementId, QString &rawFileName, QString &voiceFileName, TOtherExam *other)
{
    rawFileName.clear();
    voiceFileName.clear();
    if (other)
        *other = {};
    QStringList raws;
    if (!ListOnDrives(RawDataName, raws))
        return 3;
    std::optional<TOtherExamFile> otherRaw, otherVoice;
    std::optional<TCutRecording> cut;
    for (const QString &f : raws) {
        const THead h = ReadHead(f);
        if (!h.Read) {
            // Too short to hold an id (or no recording at all): no exam's
            // recording, told as not this one's.
            if (!otherRaw && QFileInfo(f).isFile())
                otherRaw = TOtherExamFile{f, std::nullopt};
            continue;
        }
        if (h.Id != measurementId) {
            // The first file with a readable id wins, even over an earlier one without: files with
            // no id, id 7 and id 9 leave id 7.
            if (!otherRaw || !otherRaw->Id)
                otherRaw = TOtherExamFile{f, h.Id};
            continue;
        }
        // The least size that holds one block of this kind; -1 marks an unknown kind, which is not
        // accepted at any size.
        const qint64 least = h.Kind == 0 ? 4096 : (h.Kind == 4 || h.Kind == RawTextHeaderKind) ? 8192 : -1;
        if (least >= 0 && h.Size >= least) {
            rawFileName = f;
            break;
        }
        // Right exam, but too short or of unknown kind. The first such file is remembered while
        // the search goes on for a whole copy.
        if (!cut)
            cut = TCutRecording{f, h.Size, least};
    }
    QStringList voices;
    // Voice notes are optional: a failed listing or no match leaves the name empty and does not
    // touch the result.
    if (ListOnDrives(WaveDataName, voices))
        for (const QString &f : voices) {
            const THead h = ReadHead(f);
            if (h.Read && h.Kind == VoiceKind && h.Id == measurementId && h.Size >= 8192) {
                voiceFileName = f;
                break;
            }
            if (h.Read && h.Kind == VoiceKind && h.Id != measurementId && !otherVoice)
                otherVoice = TOtherExamFile{f, h.Id};
        }
    // Leftovers are told only for what was not found; with the right recording at hand, a foreign
    // or cut one beside it is not mentioned.
    if (other) {
        if (rawFileName.isEmpty()) {
            other->Raw = otherRaw;
            other->Cut = cut;
        }
        if (voiceFileName.isEmpty())
            other->Voice = otherVoice;
    }
    return rawFileName.isEmpty() ? 2 : 0;
}

namespace {

QString IdText(const std::optional<uint32_t> &id)
{
    return id ? XmlCard::MeasurementIdText(*id) : QStringLiteral("не записан");
}

} // namespace

QString OtherExamRecordingText(const TOtherExamFile &raw, uint32_t examId)
{
    // One arg call with all the strings replaces in a single pass, so a "%2" inside the file name
    // stays as it is.
    return QStringLiteral("Файл полной ЭКГ на карте памяти относится к другому исследованию:\n%1\n"
                          "Идентификатор записи: %2, идентификатор исследования карты: %3")
        .arg(QDir::toNativeSeparators(raw.File), IdText(raw.Id), XmlCard::MeasurementIdText(examId));
}

QString OtherExamNotesText(const TOtherExamFile &voice, uint32_t examId)
{
    return QStringLiteral("Файл голосовых заметок на карте памяти относится к другому исследованию и не "
                          "скопирован:\n%1\nИдентификатор заметок: %2, идентификатор исследования карты: %3")
        .arg(QDir::toNativeSeparators(voice.File), IdText(voice.Id), XmlCard::MeasurementIdText(examId));
}

QString CutRecordingText(const TCutRecording &cut)
{
    // A negative Least is the unknown-kind mark from FindMemoryCardFiles, so there is no block
    // size to quote.
    if (cut.Least < 0)
        return QStringLiteral("Файл полной ЭКГ этого исследования на карте памяти имеет неизвестный формат:\n%1")
            .arg(QDir::toNativeSeparators(cut.File));
    return QStringLiteral("Файл полной ЭКГ этого исследования на карте памяти обрезан:\n%1\n"
                          "Размер файла %2 байт, меньше одного блока записи (%3 байт)")
        .arg(QDir::toNativeSeparators(cut.File))
        .arg(cut.Size)
        .arg(cut.Least);
}

int GetRawFileFormatTag(const QString &rawFileName, uint32_t &tag)
{
    bool opened = false;
    // The flag separates a file that does not open (1) from one without a valid head (6).
    const THead h = ReadHead(rawFileName, &opened);
    if (!opened)
        return 1;
    if (!h.Read)
        return 6;
    tag = h.Kind;
    return 0;
}

int ReadRawTextHeader(const QString &rawFileName, QString &text)
{
    QFile f(rawFileName);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray head = f.read(kChunkHeader);
    if (head.size() < kChunkHeader)
        return 7;
    // Signed 64-bit holds the full unsigned range and lets the subtraction below go negative: a
    // chunk size under 24 is then refused even with an empty payload. A chunk of 4096 allows a
    // payload of up to 4072.
    const qint64 chunkSize = Le32(head, 12);
    const qint64 payloadSize = Le32(head, 16);
    if (!head.startsWith("VORN") || Le32(head, 4) != RawTextHeaderKind || payloadSize > chunkSize - kChunkHeader)
        return 6;
    // Sizes come from the card: what the file cannot hold is a short read,
    // found before anything is allocated for it.
    if (payloadSize > f.size() - kChunkHeader)
        return 7;
    const QByteArray payload = f.read(payloadSize);
    if (payload.size() < payloadSize)
        return 7;
    // The text ends at the first zero byte; without one the whole payload is text.
    const qsizetype zero = payload.indexOf('\0');
    text = QString::fromLatin1(zero < 0 ? payload : payload.left(zero));
    return 0;
}

// Looks for a "key=value" line and takes the first match; the key must agree in case. A missing
// key also returns 0 and leaves value untouched, so the caller should set a default beforehand.
int GetHeaderValue(const QString &text, const QString &key, QString &value)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed() == key) {
            // Only the first "=" splits the line: "a = b=c" gives "b=c". Trimming also removes the
            // carriage return of a CRLF line end.
            value = line.mid(eq + 1).trimmed();
            return 0;
        }
    }
    return 0;
}

// Text in any other form gives an invalid QDate, which the caller has to check.
QDate ExamDateFromText(const QString &text)
{
    // Month and day may come with one digit, as the recorder's own date
    // conversion accepts them.
    return QDate::fromString(text.trimmed(), QStringLiteral("yyyy-M-d"));
}

QTime ExamTimeFromText(const QString &text)
{
    const QString t = text.trimmed();
    // Seconds are optional: "9:30" fails this form and is read by the next as 09:30:00. If both
    // fail, the result is an invalid QTime.
    QTime time = QTime::fromString(t, QStringLiteral("H:m:s"));
    if (!time.isValid())
        time = QTime::fromString(t, QStringLiteral("H:m"));
    return time;
}

} // namespace MemoryCard
