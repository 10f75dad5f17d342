// The legacy binary card set: a main file holding TEcgCardHeader and the
// fragment records, and up to ten sibling files that differ only in their
// extension. The header also serves the XML card, whose main stream has the
// same layout, so ReadHeaderInfo and BuildLegacyHeader run for both formats.
#include "EcgCard.h"

#include "Common/AtomicSave.h"
#include "Common/CodePage.h"
#include "Common/CommonUnit.h"
#include "Common/DelphiTime.h"

#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace EcgCardLayout;

namespace {
const QString kMsgFileNotFound = QStringLiteral("Файл не найден");
const QString kMsgBadSize = QStringLiteral("Неверный размер файла");
const QString kMsgReadError = QStringLiteral("Ошибка при чтении файла");
const QString kMsgBadStartSignature = QStringLiteral("Начальная сигнатура указана неверно");
const QString kMsgNoStartDate = QStringLiteral("Отсутствует дата начала исследования");
const QString kMsgNoStartTime = QStringLiteral("Отсутствует время начала исследования");
const QString kMsgBadEndSignature = QStringLiteral("Конечная сигнатура указана неверно");
const QString kMsgBadStructure = QStringLiteral("Неверная структура файла");
const QString kMsgDamaged = QStringLiteral("Данные исследования повреждены");

// Extensions of streams 1..10; stream 0 is the main file itself.
const char *const kSiblingExt[TEcgCard::StreamCount] = {
    nullptr, ".grn", ".rrn", ".frn", ".stn", ".hrn", ".arn", ".sgn", ".inf", ".txt", ".lbs"};

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
int TwoDigits(const uint8_t *p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Exactly "dd-mm-yy" in the eight bytes (the shared date reader alone would
// take other separators and widths); days since 1899-12-30, or 0 when the
// bytes hold no valid date.
double ParseStartDate(const uint8_t *p)
{
    if (!IsDigit(p[0]) || !IsDigit(p[1]) || p[2] != '-' || !IsDigit(p[3]) || !IsDigit(p[4]) || p[5] != '-'
        || !IsDigit(p[6]) || !IsDigit(p[7]))
        return 0;
    return ParseDateDdMmYy(QString::fromLatin1(reinterpret_cast<const char *>(p), 8));
}

// "hh:nn".
QTime ParseHhNn(const uint8_t *p)
{
    if (!IsDigit(p[0]) || !IsDigit(p[1]) || p[2] != ':' || !IsDigit(p[3]) || !IsDigit(p[4]))
        return {};
    return QTime(TwoDigits(p), TwoDigits(p + 3));
}

int IntOrZero(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

void PutAscii(uint8_t *dest, const QByteArray &ascii, int size)
{
    std::memcpy(dest, ascii.constData(), static_cast<size_t>(std::min<qsizetype>(ascii.size(), size)));
}
} // namespace

QString TEcgCard::LegacyStreamPath(const QString &mainPath, int stream)
{
    if (stream <= 0 || stream >= StreamCount)
        return mainPath;
    const qsizetype slash = std::max(mainPath.lastIndexOf(QLatin1Char('/')), mainPath.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = mainPath.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > slash ? mainPath.left(dot) : mainPath;
    return base + QLatin1String(kSiblingExt[stream]);
}

QString TEcgCard::CheckHeaderStart(const QByteArray &mainStream)
{
    if (mainStream.size() < HeaderSize)
        return kMsgNoStartDate;
    const auto *h = reinterpret_cast<const TEcgCardHeader *>(mainStream.constData());
    if (ParseStartDate(h->StartDate) == 0)
        return kMsgNoStartDate;
    if (!ParseHhNn(h->StartTime).isValid())
        return kMsgNoStartTime;
    return {};
}

bool TEcgCard::ProbeLegacyCard(const QString &path)
{
    FLastError.clear();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        FLastError = kMsgFileNotFound;
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    if (f.size() < HeaderSize) {
        FLastError = kMsgBadSize;
        return false;
    }
    const QByteArray bytes = f.read(HeaderSize);
    if (bytes.size() != HeaderSize) {
        FLastError = kMsgReadError;
        return false;
    }
    FLastError = CheckLegacyHeader(bytes);
    return FLastError.isEmpty();
}

QString TEcgCard::CheckLegacyHeader(const QByteArray &head)
{
    if (head.size() < HeaderSize)
        return kMsgBadSize;
    const auto *h = reinterpret_cast<const TEcgCardHeader *>(head.constData());
    if (GetU16(h->StartSignature) != 0)
        return kMsgBadStartSignature;
    const QString startError = CheckHeaderStart(head);
    if (!startError.isEmpty())
        return startError;
    if (GetU16(h->EndSignature) != EndSignature)
        return kMsgBadEndSignature;
    if (h->MinuteRr[0] == 0)
        return kMsgBadStructure;
    return {};
}

int TEcgCard::LoadLegacyCard(const QString &path, bool headerOnly)
{
    FLastError.clear();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        FLastError = kMsgFileNotFound;
        return 1;
    }
    // Streams read before a failure must not stay behind in the card.
    auto fail = [this](const QString &message) {
        const bool useRrn = FUseRrn;
        ClearCard();
        FUseRrn = useRrn;
        FLastError = message;
        return 1;
    };
    // Each file's identity is that of the bytes read through its descriptor
    // (never a second read): whatever stands at the path at save time is
    // compared with the very file these bytes came from.
    CardSaveGuard::TCardFiles files;
    for (int i = 0; i < StreamCount; ++i) {
        const QString name = LegacyStreamPath(path, i);
        FStreams[i].clear();
        if (i > 0 && !QFileInfo::exists(name)) {
            // A missing sibling leaves its stream empty, and must still be
            // missing when the card is saved in place.
            files.emplace_back(AtomicSave::SaveTarget(name), FileIdentity::TFileIdentity{});
            continue;
        }
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            return fail(kMsgReadError);
        const FileIdentity::TFileIdentity read = FileIdentity::ReadWholeOpen(f.handle(), FStreams[i]);
        if (!read.Known)
            return fail(kMsgReadError);
        files.emplace_back(AtomicSave::SaveTarget(name), read);
    }
    if (FStreams[StreamMain].size() < HeaderSize)
        return fail(kMsgDamaged);
    if (FinishLoad(path, QLatin1String(LegacyFormatText), headerOnly) != 0)
        return 1;
    FFiles = std::move(files);
    return 0;
}

QString TEcgCard::ReadHeaderText(int offset, int size) const
{
    const QByteArray &main = FStreams[StreamMain];
    if (size <= 0 || offset < 0 || offset > main.size() - size)
        return {};
    // The field's last byte is its terminator whatever the file holds there;
    // reading leaves the stream as the file gave it.
    const char *p = main.constData() + offset;
    const qsizetype len = qstrnlen(p, static_cast<size_t>(size - 1));
    return CodePage::FromCp866(p, len);
}

void TEcgCard::WriteHeaderText(const QString &text, int offset, int size)
{
    QByteArray &main = FStreams[StreamMain];
    if (size <= 0 || offset < 0 || offset > main.size() - size)
        return;
    char *p = main.data() + offset;
    std::memset(p, 0, static_cast<size_t>(size));
    const QByteArray oem = CodePage::ToCp866(text.left(size - 1)).left(size - 1);
    std::memcpy(p, oem.constData(), static_cast<size_t>(oem.size()));
}

bool TEcgCard::ReadHeaderInfo()
{
    if (!Header())
        return false;
#define HDR_FIELD(f) static_cast<int>(offsetof(TEcgCardHeader, f)), static_cast<int>(sizeof(TEcgCardHeader::f))

    FInfo.clear();
    auto setKey = [this](const char *key, const QString &value) {
        if (!value.isEmpty())
            FInfo.append(QString::fromUtf8(key) + QLatin1Char('=') + value);
    };

    // 1. Patient texts and numbers.
    setKey("Имя", ReadHeaderText(HDR_FIELD(Name)).trimmed());
    setKey("Возраст_лет", QString::number(IntOrZero(ReadHeaderText(HDR_FIELD(Age)))));
    // A blank sex field reads as male.
    const QString sex = ReadHeaderText(HDR_FIELD(Sex));
    setKey("Пол", sex.trimmed().isEmpty() || SexCodeFromText(sex) == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    setKey("Рост_см", QString::number(IntOrZero(ReadHeaderText(HDR_FIELD(Height)))));
    setKey("Вес_кг", QString::number(IntOrZero(ReadHeaderText(HDR_FIELD(Weight)))));
    setKey("Адрес", ReadHeaderText(HDR_FIELD(Address)).trimmed());

    // 2. Exam start. A damaged date or time is never replaced by today's:
    // the card would be saved back with a wrong start.
    {
        const TEcgCardHeader *h = Header();
        const double date = ParseStartDate(h->StartDate);
        const QTime time = ParseHhNn(h->StartTime);
        if (date == 0 || !time.isValid())
            return false;
        FExamStart = date + DelphiTime::FromTime(time);
    }

    // 3. Exam texts.
    setKey("Режим_исследования", ReadHeaderText(HDR_FIELD(ExamMode)).trimmed());
    setKey("Лечащий_врач", ReadHeaderText(HDR_FIELD(Doctor)).trimmed());
    setKey("Рег_номер", ReadHeaderText(HDR_FIELD(RegNumber)).trimmed());
    setKey("Назначенная_терапия", ReadHeaderText(HDR_FIELD(Therapy)).trimmed());
    setKey("Рег_карта", ReadHeaderText(HDR_FIELD(RegCard)).trimmed());
    setKey("Номер_ист_болезни", ReadHeaderText(HDR_FIELD(CaseNumber)).trimmed());
    setKey("Номер_палаты", ReadHeaderText(HDR_FIELD(WardNumber)).trimmed());
#undef HDR_FIELD

    const TEcgCardHeader *h = Header();
    setKey("Вид_лечения", h->TreatmentKind != 0 ? QStringLiteral("1") : QStringLiteral("0"));

    // 4. Fragments after the header; bytes short of a whole record are ignored.
    const QByteArray &main = FStreams[StreamMain];
    const qsizetype fragCount = std::min<qsizetype>((main.size() - HeaderSize) / FragmentSize, MaxFragments);
    FFragments.resize(static_cast<size_t>(fragCount));
    const auto *records = reinterpret_cast<const TFragment *>(main.constData() + HeaderSize);
    std::copy(records, records + fragCount, FFragments.begin());
    BuildFragmentTimes();

    // 5. Heart rate per minute, its extremes and the ST levels.
    BuildMinuteHrFromHeader();
    if (!FRr.empty())
        ClassifyRrIntervals();
    FindHrExtremes();
    BuildStLevels();

    // 6. Print selections.
    for (int i = 0; i < MaxFragments; ++i)
        FFragmentSelected[i] = (h->FragmentPrintBits[i / 8] >> (i % 8)) & 1;
    const uint16_t classBits = GetU16(h->ClassPrintBits);
    for (int c = 0; c < ArithmClassCount; ++c)
        FClassSelected[c] = (classBits >> c) & 1;
    FPrintParts = GetU16(h->PrintParts);

    // 7. ST thresholds, repaired into their ranges. Repairs here and in the
    // steps below stay in memory: a card that was only looked at is not
    // changed, and the next save of an edit writes them.
    FStThresholdsValid = h->StThresholdsValid;
    FStRise = h->StRiseThreshold;
    FStDrop = h->StDropThreshold;
    if (FStThresholdsValid != 0) {
        FStRise = std::clamp(FStRise, 128, 148);
        FStDrop = std::clamp(FStDrop, 108, 128);
    } else {
        FStRise = DefaultStRise;
        FStDrop = DefaultStDrop;
    }
    FStThresholdsValid = 1;

    // 8. ST points, repaired to baseline <= J <= level <= 77.
    FStPointsValid = h->StPointsValid;
    FStBaseline = h->StBaselinePoint;
    FStJ = h->StJPoint;
    FStLevelPt = h->StLevelPoint;
    if (FStPointsValid != 0) {
        FStBaseline = std::min(FStBaseline, 77);
        FStJ = std::min(FStJ, 77);
        FStLevelPt = std::max(std::min(FStLevelPt, 77), FStBaseline);
        FStJ = std::min(std::max(FStJ, FStBaseline), FStLevelPt);
    } else {
        FStBaseline = DefaultStBaseline;
        FStJ = DefaultStJ;
        FStLevelPt = DefaultStLevelPoint;
    }
    FStPointsValid = 1;

    // 9. Marked period.
    FPeriodStored = h->PeriodStored;
    FPeriodDay = h->PeriodDay;
    FPeriodBegin = GetU16(h->PeriodBegin);
    FPeriodEnd = GetU16(h->PeriodEnd);
    FPeriodKept1 = GetU16(h->PeriodKept1);
    FPeriodKept2 = GetU16(h->PeriodKept2);
    FindDayNightBounds();

    // 10. Event marks.
    std::copy(std::begin(h->EventMarks), std::end(h->EventMarks), FEventMarks.begin());

    // 11. Stored arrhythmia counts of the recorded 5-minute periods.
    FArithmCount = std::min(FMinuteCount / 5, MaxArithmPeriods);
    FArithm.assign(MaxArithmPeriods, TArithm{});
    FShownArithm.assign(MaxArithmPeriods, TArithm{});
    std::copy(h->Arithm, h->Arithm + FArithmCount, FArithm.begin());
    return true;
}

void TEcgCard::BuildLegacyHeader()
{
    TEcgCardHeader *h = MutableHeader();
    if (!h)
        return;
#define HDR_FIELD(f) static_cast<int>(offsetof(TEcgCardHeader, f)), static_cast<int>(sizeof(TEcgCardHeader::f))
    // 1. Fixed bytes.
    SetU16(h->StartSignature, 0);
    std::memset(h->Zero350, 0, sizeof h->Zero350);
    std::memset(h->Zero1400, 0, sizeof h->Zero1400);
    std::memcpy(h->DeviceTag, "VORN", 4);
    SetU16(h->EndSignature, EndSignature);

    // 2. Texts from the info keys.
    auto value = [this](const char *key) { return InfoValue(QString::fromUtf8(key)); };
    WriteHeaderText(value("Имя"), HDR_FIELD(Name));
    WriteHeaderText(value("Возраст_лет"), HDR_FIELD(Age));
    WriteHeaderText(value("Пол") == QLatin1String("0") ? QStringLiteral("Женский") : QStringLiteral("Мужской"),
                    HDR_FIELD(Sex));
    WriteHeaderText(value("Рост_см"), HDR_FIELD(Height));
    WriteHeaderText(value("Вес_кг"), HDR_FIELD(Weight));
    WriteHeaderText(value("Адрес"), HDR_FIELD(Address));
    WriteHeaderText(value("Режим_исследования"), HDR_FIELD(ExamMode));
    WriteHeaderText(value("Лечащий_врач"), HDR_FIELD(Doctor));
    WriteHeaderText(value("Рег_номер"), HDR_FIELD(RegNumber));
    WriteHeaderText(value("Назначенная_терапия"), HDR_FIELD(Therapy));
    WriteHeaderText(value("Рег_карта"), HDR_FIELD(RegCard));
    WriteHeaderText(value("Номер_ист_болезни"), HDR_FIELD(CaseNumber));
    WriteHeaderText(value("Номер_палаты"), HDR_FIELD(WardNumber));
#undef HDR_FIELD
    h = MutableHeader(); // the writes above may have detached the stream

    // 3. Exam start; an unrepresentable value gives empty texts and keeps
    // what the header had.
    const QByteArray startDate = FormatDateDdMmYy(FExamStart).toLatin1();
    const QByteArray startTime = FormatTimeHhMm(FExamStart).toLatin1();
    if (!startDate.isEmpty() && !startTime.isEmpty()) {
        PutAscii(h->StartDate, startDate, 8);
        PutAscii(h->StartTime, startTime, 5);
    }

    // 4. Treatment kind and device scale.
    h->TreatmentKind = value("Вид_лечения") == QLatin1String("0") ? 0 : 1;
    h->DeviceScale = FDeviceScale == 40 ? 40 : 20;

    // 5. Marked period and ST settings. The period's setters store what the
    // card window gives them; the 16-bit fields must still hold minute
    // indexes of this recording.
    const int top = std::max(FMinuteCount - 1, 0);
    const int first = std::clamp(FPeriodBegin, 0, top);
    const int last = std::clamp(FPeriodEnd, first, top);
    h->PeriodStored = static_cast<uint8_t>(FPeriodStored);
    h->PeriodDay = static_cast<uint8_t>(FPeriodDay);
    SetU16(h->PeriodBegin, static_cast<uint16_t>(first));
    SetU16(h->PeriodEnd, static_cast<uint16_t>(last));
    SetU16(h->PeriodKept1, static_cast<uint16_t>(FPeriodKept1));
    SetU16(h->PeriodKept2, static_cast<uint16_t>(FPeriodKept2));
    h->StThresholdsValid = static_cast<uint8_t>(FStThresholdsValid);
    h->StRiseThreshold = static_cast<uint8_t>(FStRise);
    h->StDropThreshold = static_cast<uint8_t>(FStDrop);
    h->StPointsValid = static_cast<uint8_t>(FStPointsValid);
    h->StBaselinePoint = static_cast<uint8_t>(FStBaseline);
    h->StJPoint = static_cast<uint8_t>(FStJ);
    h->StLevelPoint = static_cast<uint8_t>(FStLevelPt);

    // 6. Print selections.
    std::memset(h->FragmentPrintBits, 0, sizeof h->FragmentPrintBits);
    for (int i = 0; i < MaxFragments; ++i)
        if (FFragmentSelected[i])
            h->FragmentPrintBits[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    uint16_t classBits = 0;
    for (int c = 0; c < ArithmClassCount; ++c)
        if (FClassSelected[c])
            classBits |= static_cast<uint16_t>(1u << c);
    SetU16(h->ClassPrintBits, classBits);
    SetU16(h->PrintParts, FPrintParts);

    // 7. Stored arrhythmia counts.
    std::copy(FArithm.begin(), FArithm.begin() + std::min(FArithmCount, MaxArithmPeriods), h->Arithm);

    // 8. Class flags of each fragment (the sorting dialog changes them); the
    // rest of each stored record stays as it was.
    QByteArray &main = FStreams[StreamMain];
    const qsizetype stored = (main.size() - HeaderSize) / FragmentSize;
    const qsizetype n = std::min<qsizetype>(stored, static_cast<qsizetype>(FFragments.size()));
    for (qsizetype i = 0; i < n; ++i)
        std::memcpy(main.data() + HeaderSize + i * FragmentSize + offsetof(TFragment, Flags1),
                    FFragments[static_cast<size_t>(i)].Flags1, 9);
}
