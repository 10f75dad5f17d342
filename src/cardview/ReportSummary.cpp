/*
 * Turns a card's minute series, its day and night statistics and its arrhythmia counts into
 * four-column text tables, then works out where the arrhythmia rows go on the page. The fill
 * functions append rows, so the tables are cleared before they run. The heart rate and ST tables
 * have a fixed number of rows whatever the card holds, which lets readers address them by row and
 * column. The arrhythmia table varies: it skips classes without a count and stays empty when
 * nothing was found. The layout function depends on its row order and on the leading spaces in its
 * labels.
 */
#include "ReportSummary.h"

#include "CardFilling.h"
#include "CardTexts.h"
#include "CircadianStats.h"
#include "card/EcgCard.h"

namespace {

const QString kBpm = QStringLiteral(" уд/мин");

// The minute is counted from the start of the exam; the start hour and minute turn it into a clock
// time.
QString RateAt(int rate, int minute, int startHour, int startMinute)
{
    return QString::number(rate) + kBpm + QStringLiteral(" в ") +
           CardTexts::MinuteToFullClockText(startHour, startMinute, 0, minute);
}

// What a period without minutes shows in each of its cells: its rates are
// the working values of a search that met no minute (999, 0), and its times
// and counts are no more than that.
const QString kNoValue = QStringLiteral("---");

// The cells of one column of the table from its period text down to its
// highest rate; every one "---" for a period without minutes.
struct THrColumn {
    QString Period, Qrs, Mean, Min, Max;
};

void FillHrTable(const TEcgCard &card, const TCircadianStats &s, TStringList4 &t)
{
    int startHour = 0, startMinute = 0;
    CardFilling::ExamStartParts(card, startHour, startMinute);
    const int n = card.GetMinuteCount();
    int q = 0;
    for (int i = 0; i < n; ++i)
        q += card.GetMinuteHr(i);
    auto column = [&](int minutes, const QString &period, int qrs, int mean, int minHr, int minMinute, int maxHr,
                      int maxMinute) {
        // The minute count decides, not the values, because an empty period still carries the
        // starting values of its search.
        if (minutes <= 0)
            return THrColumn{kNoValue, kNoValue, kNoValue, kNoValue, kNoValue};
        return THrColumn{period, QString::number(qrs), QString::number(mean) + kBpm,
                         RateAt(minHr, minMinute, startHour, startMinute),
                         RateAt(maxHr, maxMinute, startHour, startMinute)};
    };
    // The division is guarded here as well, since the arguments are evaluated before the lambda
    // can look at the minute count.
    const THrColumn all = column(n, QString(), q, n > 0 ? q / n : 0, card.GetHrMin(), card.GetHrMinMinute(),
                                 card.GetHrMax(), card.GetHrMaxMinute());
    const THrColumn day = column(s.DayMinutes, s.DayPeriodText, s.DayQrsCount, s.DayMeanHr, s.DayMinHr,
                                 s.DayMinHrMinute, s.DayMaxHr, s.DayMaxHrMinute);
    const THrColumn night = column(s.NightMinutes, s.NightPeriodText, s.NightQrsCount, s.NightMeanHr, s.NightMinHr,
                                   s.NightMinHrMinute, s.NightMaxHr, s.NightMaxHrMinute);
    t.AddRow(QStringLiteral("Сердечный ритм"), QStringLiteral("Весь период"), QStringLiteral("День"),
             QStringLiteral("Ночь"));
    // The whole recording has no period text of its own.
    t.AddRow(QString(), QString(), day.Period, night.Period);
    t.AddRow(QStringLiteral("Комплексов QRS"), all.Qrs, day.Qrs, night.Qrs);
    t.AddRow(QStringLiteral("Средняя ЧСС"), all.Mean, day.Mean, night.Mean);
    t.AddRow(QStringLiteral("Минимальная ЧСС"), all.Min, day.Min, night.Min);
    t.AddRow(QStringLiteral("Максимальная ЧСС"), all.Max, day.Max, night.Max);
    // The index compares day with night, so it is one value for the recording and the last two
    // cells stay empty.
    t.AddRow(QStringLiteral("Циркадный индекс Ci"),
             s.CircadianIndexText + QStringLiteral(" (Норма: 1,24 - 1,42)"), QString(), QString());
}

// Finds the lowest and highest ST level of both leads, each with the heart rate of the minute it
// occurred in.
void FillStTable(const TEcgCard &card, TStringList4 &t)
{
    const int n = card.GetMinuteCount();
    int lo[2] = {0, 0}, loHr[2] = {0, 0}, hi[2] = {0, 0}, hiHr[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        const int hr = card.GetMinuteHr(i);
        for (int lead = 0; lead < 2; ++lead) {
            const int v = card.GetStLevel(lead, i);
            // Minute 0 sets both extremes, so a series that is wholly negative does not report the
            // initial 0 as its maximum. The strict comparison keeps the earliest minute on a tie:
            // levels -5, 3, -5 at rates 70, 80, 90 give the minimum -5 at 70. The comma keeps both
            // assignments under the one condition.
            if (i == 0 || v < lo[lead])
                lo[lead] = v, loHr[lead] = hr;
            if (i == 0 || v > hi[lead])
                hi[lead] = v, hiHr[lead] = hr;
        }
    }
    auto level = [](const char *caption, int v) {
        return QString::fromUtf8(caption) + QStringLiteral("  ") + CardTexts::StLevelText(v) + QStringLiteral(" мВ");
    };
    // "Пpи пульсе" carries a Latin "p", as the printed forms always had it.
    const QString atPulse = QStringLiteral("Пpи пульсе");
    t.AddRow(QStringLiteral("Изменения уровня сегмента ST:"), QString(), QString(), QString());
    t.AddRow(QStringLiteral("По 1-ому отведению"), atPulse, QStringLiteral("По 2-ому отведению"), atPulse);
    t.AddRow(level("Максимум:", hi[0]), QString::number(hiHr[0]), level("Максимум:", hi[1]), QString::number(hiHr[1]));
    t.AddRow(level("Минимум:", lo[0]), QString::number(loHr[0]), level("Минимум:", lo[1]), QString::number(loHr[1]));
}

void FillArithmTable(const TEcgCard &card, TStringList4 &t)
{
    // These positions index the card's counts and ArithmClassNames alike, so their order has to
    // match both; the order of the printed rows is set separately below.
    enum { PAUSE, ISVB, SVPB, GSVB, PSVT, IAB, PAB, AB, COUP, VT, IDVR, BIG, TRIG, ARTF };
    std::array<int, CardFilling::ArithmClassCount> total{};
    const int periods = card.GetArithmPeriodCount();
    int sum = 0;
    for (int c = 0; c < CardFilling::ArithmClassCount; ++c) {
        for (int p = 0; p < periods; ++p)
            total[c] += card.GetShownArithmCount(p, c);
        sum += total[c];
    }
    // Without deviations the table gets no rows at all, not even the heading.
    if (sum <= 0)
        return;
    // Adds a class with its short name and total, or nothing when the total is 0.
    auto row = [&](int c, const char *label) {
        if (total[c] > 0)
            t.AddRow(QString::fromUtf8(label), QStringLiteral("(") + QString::fromUtf8(ArithmClassNames[c]) + QStringLiteral(")"),
                     QString::number(total[c]), QString());
    };
    auto heading = [&](const char *label) { t.AddRow(QString::fromUtf8(label), QString(), QString(), QString()); };
    t.AddRow(QStringLiteral("Анализатором зарегистрировано"), QString(), QString(), QString());
    t.AddRow(QStringLiteral("Общее количество отклонений"), QStringLiteral("(СУММА)"), QString::number(sum), QString());
    row(PAUSE, "- Пауз");
    row(SVPB, "- Суправентрикулярных экстрасистол");
    // The indented rows need a parent line above them. When the parent class itself has no count
    // its row was skipped, so a bare heading takes its place: 3 paired and 0 single beats give the
    // heading and then "спаренных". The ventricular group below works the same way.
    if ((total[ISVB] > 0 || total[GSVB] > 0) && total[SVPB] == 0)
        heading("- Суправентрикулярных экстрасистол");
    row(ISVB, " - спаренных");
    row(GSVB, " - групповых");
    row(PAB, "- Вентрикулярных экстрасистол");
    if ((total[IAB] > 0 || total[COUP] > 0 || total[IDVR] > 0) && total[PAB] == 0)
        heading("- Вентрикулярных экстрасистол");
    row(IAB, " - вставочных");
    row(COUP, " - куплетов");
    row(IDVR, " - групповых");
    row(BIG, "- Эпизодов вентрикулярной бигеминии");
    row(TRIG, "- Эпизодов вентрикулярной тригеминии");
    row(AB, "- Атипичных сокращений");
    row(PSVT, "- Эпизодов суправентрикулярной тахикардии");
    row(VT, "- Эпизодов вентрикулярной тахикардии");
    row(ARTF, "- Артефактов");
}

} // namespace

void BuildReportSummaryTables(const TEcgCard &card, const TCircadianStats &stats, TReportSummary &summary)
{
    // Every table is cleared, including the third, which no function here fills.
    for (TStringList4 &t : summary.Tables)
        t.Clear();
    FillHrTable(card, stats, summary.Tables[TReportSummary::HrTable]);
    FillStTable(card, summary.Tables[TReportSummary::StTable]);
    FillArithmTable(card, summary.Tables[TReportSummary::ArithmTable]);
}

// Walks down the rows with a running y. For three filled rows the title is at 8 with its line at
// 28, the total at 36 with its line at 56, and the first class at 64; y ends at 80 and the height
// is 88.
TSummaryLayout LayoutArrhythmiaSummary(const TStringList4 &table)
{
    TSummaryLayout layout;
    int y = 8;
    const int xs[3] = {16, 350, 430};
    for (int r = 0; r < table.GetCount(); ++r) {
        QString c[4];
        table.GetRow(r, c[0], c[1], c[2], c[3]);
        // An empty first cell makes a small gap and the rest of that row is ignored.
        if (c[0].isEmpty()) {
            y += 8;
        } else if (r == 0) {
            layout.Labels.push_back({16, y, c[0], true});
            y += 20;
            layout.BevelTops.push_back(y);
            y += 8;
        } else if (r == 1) {
            for (int k = 0; k < 3; ++k)
                layout.Labels.push_back({xs[k], y, c[k], false});
            y += 20;
            layout.BevelTops.push_back(y);
            y += 8;
        } else {
            // Stops at the first empty text, so a heading row gives a single label. A leading
            // space, as in " - спаренных", moves the label 16 pixels right, from 16 to 32.
            for (int k = 0; k < 3 && !c[k].isEmpty(); ++k)
                layout.Labels.push_back({xs[k] + (c[k].startsWith(QLatin1Char(' ')) ? 16 : 0), y, c[k], false});
            y += 16;
        }
    }
    layout.Height = y + 8;
    return layout;
}
