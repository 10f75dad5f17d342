/*
 * Moves patient and exam data between a card's text entries and the plain values of the dialog, in
 * both directions, and checks the numeric ones. Reading and writing use the same keys and the same
 * item-to-text mapping, so a change in one direction needs its counterpart in the other. The check
 * does not run inside the store, so a caller has to make it first. Diary splitting and the ST
 * recomputation stand apart from that round trip.
 */
#include "PatientInfoData.h"

#include "Common/DelphiTime.h"
#include "card/EcgCard.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cstdlib>

namespace {

QString Key(const char *key)
{
    return QString::fromUtf8(key);
}

QString ItemValue(int item)
{
    return item == 0 ? QStringLiteral("0") : QStringLiteral("1");
}

} // namespace

// Text that is not a number comes back unchanged, so "abc" stays visible while "0" and " 00 " turn
// into an empty field.
QString PatientNumberField(const QString &stored)
{
    bool ok = false;
    const int value = stored.trimmed().toInt(&ok);
    return ok && value == 0 ? QString() : stored;
}

TPatientInfoValues PatientInfoOf(const TEcgCard &card)
{
    TPatientInfoValues v;
    auto info = [&](const char *key) { return card.GetInfoValue(Key(key)); };
    v.Name = info("Имя");
    v.Age = PatientNumberField(info("Возраст_лет"));
    // An absent or unexpected entry selects item 1, since "0" alone means item 0; the treatment
    // type below follows the same rule.
    v.SexItem = info("Пол") == QLatin1String("0") ? 0 : 1;
    v.Height = PatientNumberField(info("Рост_см"));
    v.Weight = PatientNumberField(info("Вес_кг"));
    v.Address = info("Адрес");
    v.ExamDate = DelphiTime::ToDate(card.GetExamStart());
    v.BeginTime = DelphiTime::ToTime(card.GetExamStart());
    v.RegNumber = info("Рег_номер");
    v.RegCard = info("Рег_карта");
    v.HistoryNumber = info("Номер_ист_болезни");
    v.RoomNumber = info("Номер_палаты");
    v.Treatment = info("Назначенная_терапия");
    v.TerapyTypeItem = info("Вид_лечения") == QLatin1String("0") ? 0 : 1;
    v.DoctorName = info("Лечащий_врач");
    v.DevModelItem = card.GetDeviceScale() == 40 ? 1 : 0;
    return v;
}

bool StorePatientInfo(TEcgCard &card, const TPatientInfoValues &v)
{
    // Read before the setters run, because the result compares the scale the card reports before
    // and after.
    const int oldScale = card.GetDeviceScale();
    auto set = [&](const char *key, const QString &value) { card.SetInfoValue(Key(key), value); };
    set("Имя", v.Name);
    set("Возраст_лет", v.Age);
    set("Пол", ItemValue(v.SexItem));
    set("Рост_см", v.Height);
    set("Вес_кг", v.Weight);
    set("Адрес", v.Address);
    set("Рег_номер", v.RegNumber);
    set("Рег_карта", v.RegCard);
    set("Номер_ист_болезни", v.HistoryNumber);
    set("Номер_палаты", v.RoomNumber);
    set("Назначенная_терапия", v.Treatment);
    set("Вид_лечения", ItemValue(v.TerapyTypeItem));
    set("Лечащий_врач", v.DoctorName);
    // The card holds one start moment, so the date part and the time part are added back together.
    card.SetExamStart(DelphiTime::FromDate(v.ExamDate) + DelphiTime::FromTime(v.BeginTime));
    card.SetDeviceScale(v.DevModelItem == 1 ? 40 : 20);
    return card.GetDeviceScale() != oldScale;
}

QString PatientNumbersError(const QString &age, const QString &height, const QString &weight)
{
    const std::pair<const QString *, const char *> fields[] = {{&age, "Возраст"}, {&height, "Рост"}, {&weight, "Вес"}};
    for (const auto &[text, name] : fields) {
        if (text->isEmpty())
            continue;
        bool ok = false;
        // "12a" or a number too large for int fails the conversion and gets the first message;
        // "-5" converts and gets the second.
        const int value = text->toInt(&ok);
        const QString quoted = QStringLiteral(" \"") + QString::fromUtf8(name) + QLatin1Char('"');
        if (!ok)
            return QStringLiteral("Ошибка в поле") + quoted;
        if (value <= 0)
            return QStringLiteral("Неверное значение в поле") + quoted;
    }
    return QString();
}

QStringList DiaryLinesOf(const QString &diaryText)
{
    // "\r\n" stands first in the pattern, so a Windows line break splits once and not twice.
    QStringList lines = diaryText.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A final line break ends the last line; it does not start another.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    while (lines.size() < DiaryLineCount)
        lines << QString();
    return lines;
}

void RecalcCardStLevels(TEcgCard &card)
{
    const int iso = card.GetStBaselinePoint();
    const int st = card.GetStLevelPoint();
    // A point outside the 80 samples counts as 0, so a bad position still gives a level.
    auto sample = [](const int32_t (&lead)[80], int index) { return index >= 0 && index < 80 ? lead[index] : 0; };
    int range = 0;
    for (int m = 0; m < card.GetMinuteCount(); ++m) {
        const TSTSpectrum c = card.GetStComplex(m);
        const int level0 = sample(c.A, st) - sample(c.A, iso);
        const int level1 = sample(c.B, st) - sample(c.B, iso);
        card.SetStLevel(0, m, level0);
        card.SetStLevel(1, m, level1);
        range = std::max({range, std::abs(level0), std::abs(level1)});
    }
    // A range of 0 is replaced, so the stored range is positive even for a flat or empty
    // recording.
    card.SetStLevelRange(range == 0 ? 100 : range);
}
