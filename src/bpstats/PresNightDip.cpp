/*
 * Turns the day and night means of SAD and DAD into a degree of nocturnal fall, sorts that degree
 * into one of four classes and writes the outcome as table cells and report values.
 * FillNightDipTable drives the rest: CalcMean supplies means and counts, NightDipDegree feeds
 * NightDipClass, and the class number picks a text from three parallel arrays. Entry i of each
 * array must therefore describe the same class i.
 */
#include "PresNightDip.h"

#include "PresStatisticTable.h"
#include "bpdata/PresStatistics.h"
#include "Common/CommonUnit.h"

#include <algorithm>

namespace {

const char *const kClassTexts[4] = {
    "Устойчивое повышение ночного АД",
    "Недостаточная степень ночного снижения АД",
    "Нормальная степень ночного снижения АД",
    "Повышенная степень ночного снижения АД",
};
const char *const kNotes[4] = {
    "\"найт-пикеры\" (< 0 %)",
    "\"нон-дипперы\" (0..10 %)",
    "\"дипперы\" (10..20 %)",
    "\"овер-дипперы\" (> 20 %)",
};
const char *const kDescriptions[4] = {
    "устойчивое \"найт-пикеры\"",
    "недостаточная \"нон-дипперы\"",
    "нормальная \"дипперы\"",
    "повышенная \"овер-дипперы\"",
};

// Expects at least one count to be zero: with both non-zero it would still report the night hours
// as missing, so the caller checks first.
QString MissingText(int dayCount, int nightCount)
{
    if (dayCount == 0 && nightCount == 0)
        return QStringLiteral("Измерения отсутствуют");
    if (dayCount == 0)
        return QStringLiteral("Измерения за дневные часы отсутствуют");
    return QStringLiteral("Измерения за ночные часы отсутствуют");
}

} // namespace

double NightDipDegree(int dayMean, int nightMean)
{
    // A day mean of 0 would divide by zero, so the divisor never drops below 1. Multiplying by 100
    // before dividing keeps whole-percent results exact: 130 by day and 117 by night give 1300 /
    // 130 = 10.0.
    const double divisor = dayMean < 1 ? 1.0 : double(dayMean);
    return 100.0 * (divisor - double(nightMean)) / divisor;
}

int NightDipClass(double degree)
{
    if (degree < 0)
        return 0;
    if (degree < 10)
        return 1;
    if (degree <= 20)
        return 2;
    return 3;
}

QString NightDipClassText(int cls)
{
    // Clamping makes a class outside 0..3 use the nearest end text instead of reading past the
    // array.
    return QString::fromUtf8(kClassTexts[std::clamp(cls, 0, 3)]);
}

QString NightDipNote(int cls)
{
    return QString::fromUtf8(kNotes[std::clamp(cls, 0, 3)]);
}

QString NightDipDescription(int cls)
{
    return QString::fromUtf8(kDescriptions[std::clamp(cls, 0, 3)]);
}

void FillNightDipTable(const TPresExam &exam, TPresNightDipTable &table, TPresValueList &printValues,
                       TPresValueList &conclusionValues)
{
    auto &c = table.Cells;
    c[0][0] = QStringLiteral("Вид АД");
    c[0][1] = QStringLiteral("Дневные часы,\nмм рт.ст.");
    c[0][2] = QStringLiteral("Ночные часы,\nмм рт.ст.");
    c[0][3] = QStringLiteral("Степень ночного снижения (СНС)");
    c[1][0] = QStringLiteral("САД");
    c[2][0] = QStringLiteral("ДАД");
    for (int param : {int(apkSad), int(apkDad)}) {
        const int row = param == apkSad ? 1 : 2;
        const QString stem = param == apkSad ? QStringLiteral("sad") : QStringLiteral("dad");
        int dayMean = 0, dayCount = 0, nightMean = 0, nightCount = 0;
        CalcMean(exam, param, aikDay, dayMean, dayCount);
        CalcMean(exam, param, aikNight, nightMean, nightCount);
        c[row][1] = dayCount ? QString::number(dayMean) : PresEmptyCellText;
        c[row][2] = nightCount ? QString::number(nightMean) : PresEmptyCellText;
        QString value, note, description;
        if (dayCount && nightCount) {
            // The class comes from the unrounded degree, the text from one decimal: 130 by day and
            // 121 by night give 6.92, shown as 6.9 % with class 1.
            const double v = NightDipDegree(dayMean, nightMean);
            const int cls = NightDipClass(v);
            value = FixedText(v, 1) + QStringLiteral(" %");
            note = NightDipNote(cls);
            description = NightDipDescription(cls);
            c[row][3] = value + QStringLiteral(", ") + NightDipClassText(cls) + QStringLiteral(", ") + note;
            printValues.SetValue(QStringLiteral("night_down_") + stem, value + QStringLiteral(", ") + note);
        } else {
            // With one side missing there is no degree to classify, so the same explanation fills
            // the cell, the print value and the three conclusion values.
            value = note = description = c[row][3] = MissingText(dayCount, nightCount);
            printValues.SetValue(QStringLiteral("night_down_") + stem, value);
        }
        const QString key = QStringLiteral("exam_stat_night_fall_") + stem;
        conclusionValues.SetValue(key + QStringLiteral("_value"), value);
        conclusionValues.SetValue(key + QStringLiteral("_note"), note);
        conclusionValues.SetValue(key + QStringLiteral("_desc"), description);
    }
}
