#pragma once
// A recorder memory dump (".ram"): a raw copy of the recorder's memory, placed
// into a 2 MB image of its address space by its size, then cut into the eight
// recorder streams through the recorder's own directory. Everything the
// "card from dump" dialog computes lives here; the dialog only shows it.
#include "RecorderDirectory.h"
#include "RecorderStreams.h"
#include "Common/CardSaveGuard.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

class TWorkStop;

class TRamDump
{
public:
    // Offset in the image of a dump of this size, -1 for a size no recorder
    // produces.
    static qint64 ImageOffsetForSize(qint64 size);

    // Each returns false with LastError set to the user's message.
    bool LoadFile(const QString &path);
    bool LoadBytes(const QByteArray &dump);

    // 0 success; 1 no heart-rate area, 2 no data at all, 3 damaged directory
    // (also for any area that does not lie inside the image). LastError holds
    // the message of a non-zero result.
    int CutRecorderStreams(TRecorderStreams &streams);

    const QByteArray &Image() const { return MemoryImage; }
    const TRecorderDirectory &Directory() const { return Dir; }

    QString LastError;

private:
    QByteArray MemoryImage;
    TRecorderDirectory Dir;
};

// Patient and exam data as the dialog collects them.
struct TRamCardPatient
{
    QString Name;
    QString Age;
    bool Male = true;
    QString Height;
    QString Weight;
    QString Address;
    QDate ExamDate;
    QTime ExamTime;
    QString RegNumber;
    QString RegCard;
    QString HistNumber;
    QString PlaceNumber;
    QString Treatment;
    bool Clinical = false; // therapy kind: outpatient (false) or clinical
    QString DocName;
};

// Lines of the companion diary the recorder software writes.
constexpr int kRamDiaryLines = 105;

// The companion diary (105 lines, padded) prefills the patient: lines 1-3
// name, 4 sex, 5 age, 6 height, 7 weight, 10 case history number, 12 the
// exam's date and time. `now` stands in for dates that do not convert.
TRamCardPatient PatientFromDiary(const QStringList &diaryLines, const QDateTime &now);

// A diary of its lines takes a few kilobytes; of a file far larger only
// the head is read (the patient is in its first lines), never the whole.
constexpr qint64 kRamDiaryMaxBytes = 4 * 1024 * 1024;

// The diary beside a dump (same name, ".txt") as a read found it.
struct TRamDiary
{
    // A diary stands there (also when it could not be taken).
    bool Exists = false;
    // Padded with empty lines to kRamDiaryLines once read; empty otherwise.
    QStringList Lines;
    // The box text when the diary stands there but could not be taken:
    // the system's cause of a failed read, or bytes that are no text.
    QString Error;
    // Only the head of a diary larger than the bound was read: its lines up
    // to the bound are the ones shown.
    bool Head = false;
    // The box text when the diary was taken but the user should know how:
    // only its head was read, or it reads as text in 1251 and in UTF-8 and
    // was taken as 1251.
    QString Notice;
};
// The diary's path for a dump.
QString RamDiaryPath(const QString &ramFileName);
// Reads the diary beside a dump, decoded by its byte-order mark (UTF-8,
// UTF-16 LE or BE); without one as UTF-16 when its zero bytes say so, as
// UTF-8 when its words read more plainly as a diary's text in UTF-8 than in
// 1251, else as 1251, where byte 0x98 (no character there) is told with its
// line. Such UTF-8 but for some bytes, and UTF-16 without a mark that is
// broken, are told with the line, not guessed; bytes as plainly text both
// ways are 1251 with a notice (RamDiaryText.h). The share it lies on
// may stall: callers with a window run it off the window's thread.
TRamDiary LoadRamDiary(const QString &ramFileName);

// The "name=value" list that card creation expects for a dump card.
QStringList RamCardInfo(const TRamCardPatient &patient);

// Reads the dump, cuts its streams and writes the card `cardFile` (the full
// path with ".vorn"). The card's folder must exist (it is never made) and
// is probed first with a temporary file; an existing card is only replaced once the new one is
// complete. Returns false with `error` set to the message for the user
// (shown in an error box captioned "Ошибка"). `durationText` and
// `fragmentCountText` receive the builder's texts, `keptRecordingText` where
// an earlier exam's recording beside the card's name went (empty when there
// was none).
//
// `stop`, when given, is read between the steps: a stopped run returns false
// with no error and leaves no folder or file of its own. The card's write
// reads it too, up to the moment the card is put in place
// (TWorkStop::BeginPlacing): a write the share holds is given up with no
// card and nothing of it left, and an earlier recording set aside for it is
// put back.
//
// The dialog keeps to itself only what needs a user: the empty-name checks,
// expanding both names, the same-name check, the overwrite question, and the
// "created, open it?" question after a true result. `agreed`: the card's
// file as it stood when the user agreed to replace it (TCreateCardPack's
// Agreed); `madeCard` the file made (beside that file when another program
// put one there since), `besideNotice` why it went beside.
bool MakeCardFromRamFile(const QString &ramFile, const QString &cardFile, const TRamCardPatient &patient,
                         QString &error, QString *durationText = nullptr, QString *fragmentCountText = nullptr,
                         QString *keptRecordingText = nullptr, TWorkStop *stop = nullptr,
                         const CardSaveGuard::TCardFiles &agreed = {}, QString *madeCard = nullptr,
                         QString *besideNotice = nullptr);
