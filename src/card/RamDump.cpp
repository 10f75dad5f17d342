/*
 * Turns a recorder's memory dump into a card and reads the text diary lying beside the dump. The
 * dump's size decides where it goes in a zero-filled image of the address space, and the directory
 * found in that image tells where the streams are cut, so a load must succeed before
 * CutRecorderStreams. The diary takes its own path: LoadRamDiary yields padded lines and
 * PatientFromDiary turns them into patient fields. MakeCardFromRamFile joins the load, the cut and
 * the list from RamCardInfo, and hands them to TCreateCardPack.
 */
#include "RamDump.h"

#include "Common/AppMessageBox.h"
#include "Common/AtomicSave.h"
#include "Common/CodePage.h"
#include "Common/CommonUnit.h"
#include "CreateCardPack.h"
#include "RamDiaryText.h"
#include "Common/DelphiTime.h"
#include "Common/OffWindowWork.h"
#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

qint64 TRamDump::ImageOffsetForSize(qint64 size)
{
    // Two memory sizes, each dumped either from 0x6000 (past the recorder's
    // own code) or from address 0.
    switch (size) {
    // Both starts of one memory size end at the same address: 0x82000 placed at 0x6000 reaches
    // 0x88000, just as a dump of 0x88000 bytes from 0 does. The largest end, 0x108000, is well
    // inside the 0x200000 image.
    case 0x82000:
    case 0x102000:
        return 0x6000;
    case 0x88000:
    case 0x108000:
        return 0;
    default:
        return -1;
    }
}

bool TRamDump::LoadFile(const QString &path)
{
    LastError.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        LastError = QStringLiteral("Невозможно открыть RAM-файл\n") + SystemErrorText::ForFile(f);
        return false;
    }
    // The size is checked before anything is read, so a wrong file of whatever length costs no
    // memory.
    const qint64 offset = ImageOffsetForSize(f.size());
    if (offset < 0) {
        LastError = QStringLiteral("Неверный размер RAM-файла\nУказан неправильный файл или файл поврежден");
        return false;
    }
    const qint64 size = f.size();
    const QByteArray bytes = f.read(size);
    // A short read may come without a device error, for instance when the file shrank meanwhile;
    // the system's cause is added only if there is one.
    if (bytes.size() != size) {
        LastError = QStringLiteral("Невозможно считать данные RAM-файла");
        if (f.error() != QFileDevice::NoError)
            LastError += QLatin1Char('\n') + SystemErrorText::ForFile(f);
        return false;
    }
    return LoadBytes(bytes);
}

bool TRamDump::LoadBytes(const QByteArray &dump)
{
    LastError.clear();
    const qint64 offset = ImageOffsetForSize(dump.size());
    if (offset < 0) {
        LastError = QStringLiteral("Неверный размер RAM-файла\nУказан неправильный файл или файл поврежден");
        return false;
    }
    // A fresh image for each dump: addresses the dump does not cover read as zero, not as bytes of
    // an earlier one. A refused size returns before this and leaves the previous image in place.
    MemoryImage = QByteArray(TRecorderDirectory::ImageSize, '\0');
    std::memcpy(MemoryImage.data() + offset, dump.constData(), static_cast<size_t>(dump.size()));
    return true;
}

int TRamDump::CutRecorderStreams(TRecorderStreams &streams)
{
    LastError.clear();
    // Cleared before the checks, so every non-zero result leaves the streams empty.
    streams.Clear();
    // Fails when no dump was loaded yet, as the image is then shorter than ImageSize.
    if (!Dir.ParseImage(MemoryImage)) {
        LastError = QStringLiteral("Нет данных для считывания (TBL)");
        return 2;
    }
    // Tested ahead of HasAnyData, so a directory with no entries gives 1, not 2. The test below is
    // reached only with a non-zero heart-rate length, and gives 2 when that length is negative and
    // no other entry is positive.
    if (!Dir.HasHeartRateArea()) {
        LastError = QStringLiteral("Нет данных для считывания (HR)");
        return 1;
    }
    if (!Dir.HasAnyData()) {
        LastError = QStringLiteral("Нет данных для считывания (TBL)");
        return 2;
    }
    // The directory comes from the file: an area reaching past the image is
    // as damaged as an inconsistent table.
    if (!Dir.IsConsistent() || !Dir.AreasInsideImage(TRecorderStreams::Count)) {
        LastError = QStringLiteral("Таблица данных повреждена");
        return 3;
    }
    Dir.CutStreams(MemoryImage, streams);
    return 0;
}

namespace {

// Refuses the signs and blanks that toInt would take, and the length limit keeps the numbers far
// from overflow.
bool AllDigits(QStringView s, int minLen, int maxLen)
{
    if (s.size() < minLen || s.size() > maxLen)
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QDate ParseDiaryDate(const QString &text, bool fourDigitYear, QChar sep)
{
    // The parts are day, month, year: "05.03.2021" with '.' gives QDate(2021, 3, 5). An impossible
    // day such as 31.02 comes back as an invalid date, which the caller treats as no match.
    const QStringList p = text.split(sep);
    if (p.size() != 3 || !AllDigits(p[0], 1, 2) || !AllDigits(p[1], 1, 2))
        return {};
    if (fourDigitYear) {
        if (!AllDigits(p[2], 3, 4))
            return {};
        return QDate(p[2].toInt(), p[1].toInt(), p[0].toInt());
    }
    if (!AllDigits(p[2], 1, 2))
        return {};
    // A short year lands where every other two-digit year of the program does.
    const double days = ParseDateDdMmYy(p.join(QLatin1Char('-')));
    return days != 0 ? DelphiTime::ToDate(days) : QDate();
}

QTime ParseDiaryTime(const QString &text, bool withSeconds, QChar sep)
{
    const QStringList p = text.split(sep);
    if (p.size() != (withSeconds ? 3 : 2))
        return {};
    for (const QString &x : p)
        if (!AllDigits(x, 1, 2))
            return {};
    // Numbers out of range, such as hour 25, make an invalid QTime, so they need no test of their
    // own.
    return QTime(p[0].toInt(), p[1].toInt(), withSeconds ? p[2].toInt() : 0);
}

} // namespace

TRamCardPatient PatientFromDiary(const QStringList &diaryLines, const QDateTime &now)
{
    // Indexes count from 0, so the diary's very first line, index 0, is not used. An index past
    // the end reads as empty, which lets a short or empty list through.
    auto line = [&](int i) { return i < diaryLines.size() ? diaryLines[i] : QString(); };
    TRamCardPatient p;
    QStringList names;
    for (int i = 1; i <= 3; ++i) {
        const QString s = line(i).trimmed();
        if (!s.isEmpty())
            names << s;
    }
    p.Name = names.join(QLatin1Char(' '));
    p.Age = line(5).trimmed();
    p.Height = line(6).trimmed();
    p.Weight = line(7).trimmed();
    p.HistNumber = line(10).trimmed();

    // A blank sex line reads as male.
    const QString sex = line(4);
    p.Male = sex.trimmed().isEmpty() || SexCodeFromText(sex) == 1;

    const QString stamp = line(12).trimmed();
    const qsizetype space = stamp.indexOf(QLatin1Char(' '));
    if (space >= 0) {
        const QString dateText = stamp.left(space), timeText = stamp.mid(space + 1);
        static const QChar seps[] = {QLatin1Char('.'), QLatin1Char('-'), QLatin1Char('/'), QLatin1Char(':')};
        // At most one combination can match: the parts must be all digits, which settles the
        // separator, and the length of the year settles the form. "05.03.21" fails with a long
        // year and passes with a short one. The time is tried the same way, with and without
        // seconds.
        QDate d;
        for (bool four : {true, false})
            for (QChar sep : seps)
                if (!d.isValid())
                    d = ParseDiaryDate(dateText, four, sep);
        QTime t;
        for (bool secs : {true, false})
            for (QChar sep : seps)
                if (!t.isValid())
                    t = ParseDiaryTime(timeText, secs, sep);
        // Date and time fall back separately: an unreadable time does not discard a good date.
        p.ExamDate = d.isValid() ? d : now.date();
        p.ExamTime = t.isValid() ? t : now.time();
    } else {
        // A stamp without a space, an empty one included, gives yesterday at 10:00 and does not
        // try to read a date alone.
        p.ExamDate = now.date().addDays(-1);
        p.ExamTime = QTime(10, 0, 0);
    }
    return p;
}

QString RamDiaryPath(const QString &ramFileName)
{
    const QFileInfo fi(ramFileName);
    // Only the last suffix is replaced: "a.b.ram" gives "a.b.txt".
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".txt");
}

TRamDiary LoadRamDiary(const QString &ramFileName)
{
    const QString path = RamDiaryPath(ramFileName);
    TRamDiary diary;
    auto failed = [&](const QString &cause) {
        diary.Error = QStringLiteral("Невозможно прочитать дневник пациента:\n") + QDir::toNativeSeparators(path)
                      + QLatin1Char('\n') + cause;
        return diary;
    };
    // Not blocking: a pipe at the name is no diary and must not hold the
    // read until someone writes to it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // No file is the ordinary case of a dump without a diary: Exists stays false and Error
        // empty. Other causes, such as denied access, mean that something stands there, and the
        // user is told.
        if (errno == ENOENT)
            return diary;
        diary.Exists = true;
        return failed(SystemErrorText::ForErrno(errno));
    }
    diary.Exists = true;
    // One byte past the bound tells a file larger than it, also where its
    // size says nothing (a device, a growing file); nothing past that byte
    // is read.
    QByteArray bytes(kRamDiaryMaxBytes + 1, Qt::Uninitialized);
    qint64 got = 0;
    // Kept apart from errno, which the close below may overwrite before the message is made.
    int err = 0;
    // One read may return less than asked, so it goes on until the buffer is full, the end is met
    // (0) or an error comes; an interrupted call is repeated.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (err != 0)
        return failed(SystemErrorText::ForErrno(err));
    // A file of exactly 4194304 bytes is whole; with 4194305 read, the extra byte is dropped and
    // the text counts as a head.
    const bool head = got > kRamDiaryMaxBytes;
    bytes.truncate(head ? kRamDiaryMaxBytes : got);
    QString text;
    // Its fields stay empty: a diary read wrongly would fill them with what
    // the patient never wrote, and the card would keep it.
    QString doubt;
    const QString notText = RamDiaryText(bytes, head, text, &doubt);
    if (!notText.isEmpty())
        return failed(notText);
    QStringList said;
    if (head) {
        // The head up to its last whole line: the patient's lines come first.
        const qsizetype end = std::max(text.lastIndexOf(QLatin1Char('\n')), text.lastIndexOf(QLatin1Char('\r')));
        // A head with no line end at all is kept uncut. When the bound falls between "\r" and
        // "\n", the lone "\r" left at the end still counts as one line end below.
        if (end >= 0)
            text.truncate(end + 1);
        diary.Head = true;
        said << QStringLiteral("Дневник пациента больше %1 КБ, показано его начало").arg(kRamDiaryMaxBytes / 1024);
    }
    if (!doubt.isEmpty())
        said << doubt;
    if (!said.isEmpty())
        diary.Notice = said.join(QStringLiteral(".\n")) + QStringLiteral(":\n") + QDir::toNativeSeparators(path);
    // The pairs go first: replacing "\r" before them would turn each "\r\n" into two line ends and
    // shift the patient's fields, which are found by line number.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line end leaves one empty piece after the split, which is no line. Only that one is
    // dropped, so blank lines before it keep their place.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Padding only: a diary with more lines keeps them all.
    while (lines.size() < kRamDiaryLines)
        lines.append(QString());
    diary.Lines = lines;
    return diary;
}

QStringList RamCardInfo(const TRamCardPatient &p)
{
    // The value follows the "=" as it is, with no escaping. An exam on 5 March 2021 at 09:07:30 is
    // listed as "05-03-21" and "09:07", without its seconds.
    auto kv = [](const char *key, const QString &value) { return QString::fromUtf8(key) + QLatin1Char('=') + value; };
    return {
        kv("Режим_исследования", QStringLiteral("24")),
        kv("Дата_начала", p.ExamDate.toString(QStringLiteral("dd-MM-yy"))),
        kv("Метка_файла", QStringLiteral("VORN")),
        kv("Время_начала", p.ExamTime.toString(QStringLiteral("HH:mm"))),
        kv("Лечащий_врач", p.DocName),
        kv("Имя", p.Name),
        kv("Рег_номер", p.RegNumber),
        kv("Рег_карта", p.RegCard),
        kv("Номер_ист_болезни", p.HistNumber),
        kv("Номер_палаты", p.PlaceNumber),
        kv("Возраст_лет", p.Age),
        kv("Пол", p.Male ? QStringLiteral("Мужской") : QStringLiteral("Женский")),
        kv("Рост_см", p.Height),
        kv("Назначенная_терапия", p.Treatment),
        kv("Вид_лечения", p.Clinical ? QStringLiteral("1") : QStringLiteral("0")),
        kv("Вес_кг", p.Weight),
        kv("Адрес", p.Address),
    };
}

bool MakeCardFromRamFile(const QString &ramFile, const QString &cardFile, const TRamCardPatient &patient,
                         QString &error, QString *durationText, QString *fragmentCountText,
                         QString *keptRecordingText, TWorkStop *stop, const CardSaveGuard::TCardFiles &agreed,
                         QString *madeCard, QString *besideNotice)
{
    // Emptied first because a false result with no text is how a caller recognises a stopped run.
    error.clear();
    auto stopped = [stop] { return stop && stop->Stopped(); };
    TRamDump dump;
    if (!dump.LoadFile(ramFile)) {
        error = dump.LastError;
        return false;
    }

    // The folder comes first and is probed as the save will write: an
    // existing card is never truncated before the new one is complete. The
    // folder is the one the user chose, never made here: a mistyped one
    // would become a new folder holding the patient's card.
    if (stopped())
        return false;
    QString reason;
    if (!AtomicSave::CanWrite(cardFile, &reason, AtomicSave::TLinks::ReplaceEntry)) {
        if (!AtomicSave::EntryExists(QFileInfo(cardFile).absolutePath()))
            reason = QStringLiteral("Папка не существует");
        error = AtomicSave::CannotCreateText(cardFile, reason);
        return false;
    }

    try {
        auto pack = std::make_unique<TCreateCardPack>();
        TRecorderStreams streams;
        // The codes 1 to 3 are not told apart here; each has left its own message in LastError.
        if (dump.CutRecorderStreams(streams) != 0) {
            error = dump.LastError;
            return false;
        }
        QStringList info = RamCardInfo(patient);
        if (stopped())
            return false;
        // The stop and the agreed file state are set before CreateEcgCard, since the write happens
        // inside that call.
        pack->Stop = stop;
        pack->Agreed = agreed;
        pack->CreateEcgCard(cardFile, streams, TRecorderStreams::SourceComOrDump, info);
        // The optional results are filled only once CreateEcgCard has returned without throwing;
        // on a failure before that they keep what the caller put in them.
        if (madeCard)
            *madeCard = pack->CardFileName;
        if (besideNotice)
            *besideNotice = pack->BesideNotice;
        if (durationText)
            *durationText = pack->DurationText;
        if (fragmentCountText)
            *fragmentCountText = pack->FragmentCountText;
        if (keptRecordingText)
            *keptRecordingText = CardRecording::KeptText(pack->KeptRecording);
    } catch (const TCreateCardError &e) {
        // A write given up by the user is no failure to tell.
        if (!stopped())
            error = e.Message();
        return false;
    } catch (const std::bad_alloc &) {
        // Caught ahead of std::exception, its base class, which would otherwise take it and give
        // the general text.
        error = QStringLiteral("Недостаточно памяти для создания карты");
        return false;
    } catch (const std::exception &e) {
        error = AppMessageBox::FailureText(&e);
        return false;
    }
    return true;
}
