// The diary beside a memory dump: read in the encoding its byte-order mark
// names (without one UTF-16 by its zero bytes, UTF-8 when its words read
// more plainly so than in 1251, else 1251), padded to its lines, turned into the
// patient of the card-from-dump dialog and into the card's info list. Bytes
// that are no text, or nearly UTF-8, give no lines; the lines of text hold no
// control a text file does not, and read back the same from the UTF-16 and
// the UTF-8 Notepad would write of them, each with its mark.
#include "FuzzFiles.h"
#include "card/RamDump.h"

#include <QDateTime>
#include <QStringEncoder>
#include <cstdint>

namespace {

bool TextOnly(const QStringList &lines)
{
    for (const QString &line : lines)
        for (const QChar c : line) {
            const char16_t u = c.unicode();
            if (u < 0x20 && u != u'\t' && u != u'\v' && u != u'\f' && u != 0x1A)
                return false;
        }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzFiles::Write("in.txt", data, size);
    const TRamDiary diary = LoadRamDiary(FuzzFiles::Path("in.ram"));
    FuzzFiles::Check(diary.Exists, "diary found");
    if (!diary.Error.isEmpty()) {
        FuzzFiles::Check(diary.Lines.isEmpty() && diary.Notice.isEmpty(), "a diary not taken gives nothing");
        return 0;
    }
    FuzzFiles::Check(diary.Head == (size > static_cast<size_t>(kRamDiaryMaxBytes)), "bound kept");
    FuzzFiles::Check(!diary.Head || !diary.Notice.isEmpty(), "a head is told");
    const QStringList &lines = diary.Lines;
    FuzzFiles::Check(lines.size() >= kRamDiaryLines, "diary padded");
    FuzzFiles::Check(TextOnly(lines), "text only");
    const TRamCardPatient patient = PatientFromDiary(lines, QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
    const QStringList info = RamCardInfo(patient);
    FuzzFiles::Check(!info.isEmpty(), "info list");

    // The same lines saved as Notepad's "Юникод" and as its UTF-8 with a mark
    // read back as they were.
    if (size <= static_cast<size_t>(kRamDiaryMaxBytes / 4)) {
        const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        const QByteArray utf16 = QByteArray("\xFF\xFE") + QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(text));
        FuzzFiles::Write("in.txt", reinterpret_cast<const uint8_t *>(utf16.constData()), static_cast<size_t>(utf16.size()));
        const TRamDiary again = LoadRamDiary(FuzzFiles::Path("in.ram"));
        FuzzFiles::Check(again.Error.isEmpty() && again.Lines == lines, "UTF-16 read back");
        const QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        FuzzFiles::Write("in.txt", reinterpret_cast<const uint8_t *>(utf8.constData()), static_cast<size_t>(utf8.size()));
        const TRamDiary again8 = LoadRamDiary(FuzzFiles::Path("in.ram"));
        FuzzFiles::Check(again8.Error.isEmpty() && again8.Lines == lines, "UTF-8 read back");
    }
    return 0;
}
