/*
 * Turns a figure into a Russian verdict followed by its bounds in brackets. GetNormText uses the
 * statistic code and the interval to pick either one of the card's norm sets, handed to
 * GetMeanNormText, or a fixed threshold, handed to a small helper. GetNormWord goes through the
 * same choice and drops the brackets, so the word and the full text cannot disagree. It relies on
 * each text keeping its bounds behind the first opening bracket.
 */
#include "PresNormText.h"

#include <QtGlobal>

namespace {

// Norms come from the card; NormMax + 1 must not overflow.
QString Num(qint64 v)
{
    return QString::number(v);
}

// Both thresholds belong to the higher grade: 14 is normal, 15 is already borderline and 30 is
// raised.
QString TimeIndexText(int value)
{
    if (value < 15)
        return QStringLiteral("Норма (< 15%)");
    if (value < 30)
        return QStringLiteral("Предельно повышенный (15%...30%)");
    return QStringLiteral("Повышенный (>= 30%)");
}

// The limit itself already counts as high here, while AtMostText still takes it as normal. high is
// passed in because the Russian adjective changes its gender with the statistic.
QString BelowText(int value, int limit, const QString &high)
{
    if (value < limit)
        return QStringLiteral("Норма (< %1)").arg(limit);
    return QStringLiteral("%1 (>= %2)").arg(high).arg(limit);
}

QString AtMostText(int value, int limit)
{
    if (value <= limit)
        return QStringLiteral("Норма (<= %1)").arg(limit);
    return QStringLiteral("Высокая (> %1)").arg(limit);
}

} // namespace

QString GetMeanNormText(int value, int interval, const TPresStatNorm &norm)
{
    const qint64 normMin = norm.NormMin;
    const qint64 normMax = norm.NormMax;
    const qint64 limitMax = norm.LimitMax;
    // The whole exam has no lower bound: with NormMin 100 and NormMax 130, a value of 90 reads as
    // normal (<131), while by day or night it is low.
    if (interval == 1) {
        if (value <= normMax)
            return QStringLiteral("Нормальное (<") + Num(normMax + 1) + QStringLiteral(")");
        if (value > limitMax)
            return QStringLiteral("Повышенное (>") + Num(limitMax) + QStringLiteral(")");
        return QStringLiteral("Пограничное (") + Num(normMax + 1) + QStringLiteral("...")
               + Num(limitMax) + QStringLiteral(")");
    }
    if (value < normMin)
        return QStringLiteral("Пониженное (<") + Num(normMin) + QStringLiteral(")");
    if (value <= normMax)
        return QStringLiteral("Нормальное (") + Num(normMin) + QStringLiteral("...") + Num(normMax)
               + QStringLiteral(")");
    if (value <= limitMax)
        return QStringLiteral("Пограничное (") + Num(normMax + 1) + QStringLiteral("...")
               + Num(limitMax) + QStringLiteral(")");
    return QStringLiteral("Повышенное (>") + Num(limitMax) + QStringLiteral(")");
}

QString GetNormText(const TPresAnalyseParams &params, int value, int code, int interval)
{
    const bool dayOrNight = interval == 2 || interval == 3;
    switch (code) {
    case 1:
    case 2: {
        const bool sad = code == 1;
        switch (interval) {
        case 1:
            return GetMeanNormText(value, interval, sad ? params.StatSadAll : params.StatDadAll);
        case 2:
            return GetMeanNormText(value, interval, sad ? params.StatSadDay : params.StatDadDay);
        case 3:
            return GetMeanNormText(value, interval, sad ? params.StatSadNight : params.StatDadNight);
        default:
            return QString();
        }
    }
    case 17:
    case 18:
        return dayOrNight ? TimeIndexText(value) : QString();
    case 19:
        return dayOrNight ? BelowText(value, 15, QStringLiteral("Высокая")) : QString();
    case 20:
        if (interval == 2)
            return BelowText(value, 14, QStringLiteral("Высокая"));
        if (interval == 3)
            return BelowText(value, 12, QStringLiteral("Высокая"));
        return QString();
    // From here on interval is not looked at, so these verdicts come back whatever it holds.
    case 21:
        return BelowText(value, 53, QStringLiteral("Высокое"));
    case 22:
        return AtMostText(value, 56);
    case 23:
        return AtMostText(value, 36);
    case 24:
        return AtMostText(value, 10);
    case 25:
        return AtMostText(value, 6);
    default:
        return QString();
    }
}

QString GetNormWord(const TPresAnalyseParams &params, int value, int code, int interval)
{
    QString text = GetNormText(params, value, code, interval);
    const qsizetype bracket = text.indexOf(QLatin1Char('('));
    if (bracket >= 0)
        text.truncate(bracket);
    // Blanks and control characters alike, as the report fields expect.
    qsizetype b = 0;
    // Only the ends are trimmed, so the blank inside a two-word verdict survives. An empty text
    // has no bracket and stays empty.
    qsizetype e = text.size();
    while (b < e && text.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}
