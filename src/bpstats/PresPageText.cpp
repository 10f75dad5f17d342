/*
 * Formats clock times, extreme measurements and row names as display text, with a fixed fallback
 * where the record or row does not exist.
 */
#include "PresPageText.h"

#include "bpdata/PresCardNodes.h"
#include "bpdata/PresExam.h"
#include "Common/CommonUnit.h"

QString PresTimeText(double dateTime)
{
    return FormatTimeOfDay(dateTime);
}

QString PresExtremeText(int param, const TAdExamRecord *r)
{
    if (!r)
        return QStringLiteral("---");
    QString text = QString::number(TPresExam::GetRecordParam(param, r));
    // SAD 145 with heart rate 72 on day 2 at 07:30 becomes "145  ЧП=72  (2д) 07:30"; for heart
    // rate itself the ЧП part would repeat the value, so it is left out.
    if (param != apkHeartRate)
        text += QStringLiteral("  ЧП=") + QString::number(TPresExam::GetRecordParam(apkHeartRate, r));
    return text + QStringLiteral("  (") + QString::number(r->Data.Day) + QStringLiteral("д) ") +
           PresTimeText(r->GetEffectiveTime());
}

QString PresIntervalRowName(int row)
{
    // The position is the row number, so entries must keep the row order of the tables.
    static const char *const kNames[PresIntervalRowCount] = {
        "Параметры",
        "Число измерений",
        "Среднее САД, мм рт.ст.",
        "Среднее ДАД, мм рт.ст.",
        "Средняя ЧП, уд/мин",
        "Максимальное САД, мм рт.ст.",
        "Максимальное ДАД, мм рт.ст.",
        "Максимальная ЧП, уд/мин",
        "Минимальное САД, мм рт.ст.",
        "Минимальное ДАД, мм рт.ст.",
        "Минимальная ЧП, уд/мин",
    };
    return row >= 0 && row < PresIntervalRowCount ? QString::fromUtf8(kNames[row]) : QString();
}
