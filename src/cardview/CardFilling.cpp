/*
 * Turns a card's minutes, fragments and five-minute arrhythmia periods into list rows and filter
 * tables. The hourly lists share THours, which assigns minutes and periods to hour rows. Filtering
 * works on the card's shown arrhythmia counts: FillFragmentTypeFilter resets them from the stored
 * ones, zeroes classes that have no fragments, then has FillArrhythmiaClassFilter total them. The
 * remaining functions map between classes, types and flag bits, and translate a position in a
 * filtered list to a fragment index using those tables or the card itself.
 */
#include "CardFilling.h"

#include "CardTexts.h"
#include "Common/DelphiTime.h"
#include "card/EcgCard.h"

#include <algorithm>

namespace CardFilling {

namespace {

// Hours of the exam as the hourly lists count them: from the start hour to the
// hour of the last minute, not wrapped at midnight.
struct THours {
    int StartHour = 0;
    int StartMinute = 0;
    int Minutes = 0;
    int First = 0;
    int Last = 0;

    explicit THours(const TEcgCard &card)
    {
        ExamStartParts(card, StartHour, StartMinute);
        Minutes = card.GetMinuteCount();
        First = StartHour;
        // The last minute is Minutes - 1 after the start: 80 minutes from 22:50 give 22 + (50 +
        // 79) / 60 = 24. An exam with no minutes still spans one hour, so the lists have a row.
        Last = Minutes > 0 ? StartHour + (StartMinute + Minutes - 1) / 60 : StartHour;
    }
    int HourOfMinute(int i) const { return StartHour + (StartMinute + i) / 60; }
    // A period is 5 minutes long and belongs to the hour it starts in. With a start at 10:58,
    // period 0 counts wholly under hour 10.
    int HourOfPeriod(int p) const { return StartHour + (StartMinute + 5 * p) / 60; }
    // Leaves the open side blank where the exam starts or ends inside the hour. For hours 22 to 24
    // the captions are "    ..23", "23..00" and "00..    "; a single hour blanks only its left
    // side.
    QString Caption(int h) const
    {
        const QString blank(4, QLatin1Char(' '));
        QString a = h == First ? blank : QString::asprintf("%02d", h % 24);
        QString b = (h == Last && Last != First) ? blank : QString::asprintf("%02d", (h + 1) % 24);
        return a + QStringLiteral("..") + b;
    }
};

QString Level(int microvolts)
{
    return CardTexts::StLevelText(microvolts) + QStringLiteral(" мВ");
}

// Lowest and highest level of one lead with the heart rate of the minute where
// each first occurred, and the minutes past both thresholds.
struct TStExtremes {
    // Marks that a level has been added. Without it the initial zeros would pass for real
    // extremes.
    bool Set = false;
    int Min = 0, MinHr = 0, Max = 0, MaxHr = 0;
    int Below = 0, Above = 0;

    void Add(int level, int hr, int decline, int rise)
    {
        // The strict comparison keeps the heart rate of the earliest minute when a level repeats.
        // The threshold tests below include equality.
        if (!Set || level < Min)
            Min = level, MinHr = hr;
        if (!Set || level > Max)
            Max = level, MaxHr = hr;
        Set = true;
        if (level <= decline)
            ++Below;
        if (level >= rise)
            ++Above;
    }
    void Merge(const TStExtremes &o)
    {
        // An empty side is skipped, otherwise its zeros could replace a real minimum or maximum.
        if (!o.Set)
            return;
        if (!Set || o.Min < Min)
            Min = o.Min, MinHr = o.MinHr;
        if (!Set || o.Max > Max)
            Max = o.Max, MaxHr = o.MaxHr;
        Set = true;
        Below += o.Below;
        Above += o.Above;
    }
};

// Adds six columns per lead: the minimum, its heart rate and the count below, then the same for
// the maximum.
void AppendStColumns(QStringList &items, const TStExtremes &e, const QString &countSuffix)
{
    items << Level(e.Min) << QString::number(e.MinHr) << QString::number(e.Below) + countSuffix << Level(e.Max)
          << QString::number(e.MaxHr) << QString::number(e.Above) + countSuffix;
}

} // namespace

// An unknown type gives byte 0 and mask 0, which lets SetFragmentClass clear every flag for it.
TFragTypeBit FragmentTypeBit(int type)
{
    return type >= 0 && type < FragmentTypeCount ? FragTypeMap[type] : TFragTypeBit{0, 0};
}

// Classes 0 to 11 map to types 2 to 13, class 12 to 19 and class 13 to 20. AdjustArithmCounts
// indexes FragTypeMap with the result unchecked, so any class added to ArithmClassCount needs a
// case here.
int ClassFragmentType(int cls)
{
    if (cls >= 0 && cls <= 11)
        return cls + 2;
    if (cls == 12)
        return 19;
    if (cls == 13)
        return 20;
    return -1;
}

// Minutes from the hour and minute in the first slots: 2 h 7 min gives 127.
int FragmentMinute(const TFragment &f)
{
    return f.Hour[0] * 60 + f.Minute[0];
}

// Each row of the table is one flag byte, its columns running from bit 0x80 down to 0x01. For byte
// 1 with flags 0x60 the text is "PAUSE ISVB ", trailing space included. Bits with no name are
// skipped.
QString FragTypeText(int byte, uint8_t flags)
{
    static const char *const kNames[3][8] = {
        {nullptr, "PAUSE ", "ISVB ", "SVPB ", "GSVB ", "PSVT ", "ARTF ", "NORMAL "},
        {nullptr, "IAB ", "PAB ", "AB ", "COUP ", "VT ", "IDVR ", "BIG "},
        {"ST ", "Кнопка ", "TACHY ", "BRADY ", "-ST ", "+ST ", "TRIG ", nullptr},
    };
    if (byte < 1 || byte > 3)
        return QString();
    QString text;
    for (int i = 0; i < 8; ++i) {
        const uint8_t bit = static_cast<uint8_t>(0x80 >> i);
        if ((flags & bit) && kNames[byte - 1][i])
            text += QString::fromUtf8(kNames[byte - 1][i]);
    }
    return text;
}

std::vector<int> MinuteHrSeries(const TEcgCard &card)
{
    // Clamped because a negative count would convert to a huge unsigned size.
    std::vector<int> hr(std::max(card.GetMinuteCount(), 0));
    for (int i = 0; i < static_cast<int>(hr.size()); ++i)
        hr[i] = card.GetMinuteHr(i);
    return hr;
}

std::vector<int> FragmentMinutes(const TEcgCard &card)
{
    std::vector<int> minutes;
    const int count = card.GetFragmentCount();
    for (int i = 0; i < count; ++i)
        minutes.push_back(FragmentMinute(card.GetFragment(i)));
    return minutes;
}

void ExamStartParts(const TEcgCard &card, int &hour, int &minute)
{
    const QTime t = DelphiTime::ToTime(card.GetExamStart());
    // An invalid start time counts as 00:00, so the lists can still be built.
    hour = t.isValid() ? t.hour() : 0;
    minute = t.isValid() ? t.minute() : 0;
}

TListRows ArrhythmiaHourRows(const TEcgCard &card)
{
    const THours hours(card);
    const int hourCount = hours.Last - hours.First + 1;
    std::vector<int> maxHr(hourCount, 0), minHr(hourCount, 0), qrs(hourCount, 0);
    std::vector<bool> seen(hourCount, false);
    for (int i = 0; i < hours.Minutes; ++i) {
        const int k = hours.HourOfMinute(i) - hours.First;
        const int hr = card.GetMinuteHr(i);
        // The first minute of an hour sets both values; otherwise the initial 0 would always win
        // as the minimum.
        if (!seen[k] || hr > maxHr[k])
            maxHr[k] = hr;
        if (!seen[k] || hr < minHr[k])
            minHr[k] = hr;
        seen[k] = true;
        // Beats per minute summed over minutes approximate the beats of the hour: 60 minutes at 70
        // give 4200.
        qrs[k] += hr;
    }
    std::vector<std::array<int, ArithmClassCount>> classes(hourCount);
    const int periods = card.GetArithmPeriodCount();
    for (int p = 0; p < periods; ++p) {
        const int k = hours.HourOfPeriod(p) - hours.First;
        // Last comes from the minute count while the number of periods is separate, so a period
        // can fall past the last row and is then left out.
        if (k < 0 || k >= hourCount)
            continue;
        // Uses the shown counts, so classes zeroed by FillFragmentTypeFilter appear as 0 here as
        // well.
        for (int c = 0; c < ArithmClassCount; ++c)
            classes[k][c] += card.GetShownArithmCount(p, c);
    }

    TListRows rows;
    int allMax = 0, allMin = 0, allQrs = 0;
    std::array<int, ArithmClassCount> totals{};
    for (int k = 0; k < hourCount; ++k) {
        TListRow row{hours.Caption(hours.First + k), {}};
        row.SubItems << QString::number(maxHr[k]) << QString::number(minHr[k]) << QString::number(qrs[k]);
        for (int c = 0; c < ArithmClassCount; ++c) {
            row.SubItems << QString::number(classes[k][c]);
            totals[c] += classes[k][c];
        }
        // The first hour seeds both totals, for the same reason as within an hour.
        allMax = k == 0 ? maxHr[k] : std::max(allMax, maxHr[k]);
        allMin = k == 0 ? minHr[k] : std::min(allMin, minHr[k]);
        allQrs += qrs[k];
        rows.push_back(row);
    }
    TListRow sums{QStringLiteral("Суммы:"), {}};
    sums.SubItems << QStringLiteral("Max = ") + QString::number(allMax) << QStringLiteral("Min = ") + QString::number(allMin)
                  << QString::number(allQrs);
    for (int c = 0; c < ArithmClassCount; ++c)
        sums.SubItems << QString::number(totals[c]);
    rows.push_back(sums);
    return rows;
}

TListRows StMinuteRows(const TEcgCard &card)
{
    int startHour = 0, startMinute = 0;
    ExamStartParts(card, startHour, startMinute);
    TListRows rows;
    const int n = card.GetMinuteCount();
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        TListRow row{CardTexts::MinuteToFullClockText(startHour, startMinute, 0, i), {}};
        row.SubItems << QString::number(card.GetMinuteHr(i)) + QStringLiteral(" уд/мин") << Level(card.GetStLevel(0, i))
                     << Level(card.GetStLevel(1, i));
        rows.push_back(row);
    }
    return rows;
}

TListRows StHourRows(const TEcgCard &card)
{
    const THours hours(card);
    const int scale = card.GetDeviceScale();
    // Thresholds are stored with 128 as zero. With a scale of 10, a stored 138 becomes 100 and 118
    // becomes -100, which can be compared with the levels directly.
    const int rise = (card.GetStRiseThreshold() - 128) * scale;
    const int decline = (card.GetStDropThreshold() - 128) * scale;
    const int hourCount = hours.Last - hours.First + 1;
    std::vector<std::array<TStExtremes, 2>> perHour(hourCount);
    for (int i = 0; i < hours.Minutes; ++i) {
        const int k = hours.HourOfMinute(i) - hours.First;
        const int hr = card.GetMinuteHr(i);
        for (int lead = 0; lead < 2; ++lead)
            perHour[k][lead].Add(card.GetStLevel(lead, i), hr, decline, rise);
    }
    TListRows rows;
    std::array<TStExtremes, 2> all;
    for (int k = 0; k < hourCount; ++k) {
        TListRow row{hours.Caption(hours.First + k), {}};
        for (int lead = 0; lead < 2; ++lead) {
            AppendStColumns(row.SubItems, perHour[k][lead], QString());
            // Hours are merged in time order, so on equal extremes the heart rate of the earlier
            // hour is kept.
            all[lead].Merge(perHour[k][lead]);
        }
        rows.push_back(row);
    }
    TListRow limit{QStringLiteral("Предел:"), {}};
    for (int lead = 0; lead < 2; ++lead)
        AppendStColumns(limit.SubItems, all[lead], QStringLiteral(" мин"));
    rows.push_back(limit);
    return rows;
}

// Rebuilds the type tables and then the shown counts, in that order, since the zeroing step reads
// the new type counts. A fragment with several flags is listed under each matching type.
void FillFragmentTypeFilter(TEcgCard &card, TFilterTables &tables)
{
    tables.FragmentTypeCounts.fill(0);
    tables.FragmentTypeOfItem.fill(-1);
    for (std::vector<int> &list : tables.FragmentsOfType)
        list.clear();
    const int count = card.GetFragmentCount();
    for (int i = 0; i < count; ++i) {
        const TFragment f = card.GetFragment(i);
        // Type 0 takes every fragment, whatever its flags.
        ++tables.FragmentTypeCounts[0];
        tables.FragmentsOfType[0].push_back(i);
        for (int k = 1; k < FragmentTypeCount; ++k) {
            if (FragmentFlagByte(f, FragTypeMap[k].Byte) & FragTypeMap[k].Mask) {
                ++tables.FragmentTypeCounts[k];
                tables.FragmentsOfType[k].push_back(i);
            }
        }
    }
    tables.FragmentItems.clear();
    for (int k = 0; k < FragmentTypeCount; ++k) {
        if (tables.FragmentTypeCounts[k] > 0) {
            // Read before the name is appended, so the size equals the row the new item will have.
            // Types with no fragments get no row, so rows and types differ.
            tables.FragmentTypeOfItem[tables.FragmentItems.size()] = k;
            tables.FragmentItems << QString::fromUtf8(FragmentTypeNames[k]);
        }
    }
    const int periods = card.GetArithmPeriodCount();
    // Starts again from the stored records, which brings back classes that an earlier call had
    // zeroed.
    for (int p = 0; p < periods; ++p)
        card.SetShownArithmRecord(p, card.GetArithmRecord(p));
    // Hides classes whose fragment type has no fragment left. Class 13 lies outside this loop and
    // keeps its count.
    for (int c = 0; c <= 12; ++c) {
        if (tables.FragmentTypeCounts[ClassFragmentType(c)] != 0)
            continue;
        for (int p = 0; p < periods; ++p)
            card.SetShownArithmCount(p, c, 0);
    }
    // Comes last because its totals are taken from the shown counts just adjusted.
    FillArrhythmiaClassFilter(card, tables);
}

void FillArrhythmiaClassFilter(const TEcgCard &card, TFilterTables &tables)
{
    const int periods = card.GetArithmPeriodCount();
    tables.ArithmItems.clear();
    for (int c = 0; c < ArithmClassCount; ++c) {
        int total = 0;
        for (int p = 0; p < periods; ++p)
            total += card.GetShownArithmCount(p, c);
        tables.ArithmClassTotals[c] = total;
        tables.ArithmClassOfItem[c] = -1;
    }
    for (int c = 0; c < ArithmClassCount; ++c) {
        if (tables.ArithmClassTotals[c] > 0) {
            tables.ArithmClassOfItem[tables.ArithmItems.size()] = c;
            tables.ArithmItems << QString::fromUtf8(ArithmClassNames[c]);
        }
    }
}

// The old flags are passed in, and the fragment itself supplies only its time. Minute 127 falls in
// period 25; a period past the last one is ignored. Only counts that really changed are written to
// the card.
void UpdateArithmCountsForTypeChange(TEcgCard &card, int fragmentIndex, uint8_t oldFlags1, uint8_t oldFlags2,
                                     uint8_t oldFlags3, int newType)
{
    const TFragment f = card.GetFragment(fragmentIndex);
    const int period = FragmentMinute(f) / 5;
    if (period >= card.GetArithmPeriodCount())
        return;
    TArithm rec = card.GetArithmRecord(period);
    AdjustArithmCounts(rec, oldFlags1, oldFlags2, oldFlags3, newType);
    for (int c = 0; c < ArithmClassCount; ++c)
        if (rec.Count[c] != card.GetArithmCount(period, c))
            card.SetArithmCount(period, c, rec.Count[c]);
}

void AdjustArithmCounts(TArithm &period, uint8_t oldFlags1, uint8_t oldFlags2, uint8_t oldFlags3, int newType)
{
    // Slot 0 is a filler, so byte numbers 1 to 3 index the array directly.
    const uint8_t oldFlags[4] = {0, oldFlags1, oldFlags2, oldFlags3};
    for (int c = 0; c < ArithmClassCount; ++c) {
        const TFragTypeBit tb = FragTypeMap[ClassFragmentType(c)];
        // Every class set in the old flags loses one, but none goes below 0. Keeping the same
        // class takes 5 to 4 and back to 5, while a count of 0 ends at 1.
        if ((oldFlags[tb.Byte] & tb.Mask) && period.Count[c] > 0)
            --period.Count[c];
    }
    const int cls = FragmentTypeClass(newType);
    if (cls >= 0 && period.Count[cls] < 255)
        ++period.Count[cls];
}

// Inverse of ClassFragmentType, found by search so that the mapping is written only once. Types 1
// and 14 to 18 have no class and give -1.
int FragmentTypeClass(int type)
{
    for (int c = 0; c < ArithmClassCount; ++c)
        if (ClassFragmentType(c) == type)
            return c;
    return -1;
}

bool FragmentHasType(const TFragment &f, int type)
{
    if (type == 0)
        return true;
    if (type < 0 || type >= FragmentTypeCount)
        return false;
    const TFragTypeBit tb = FragTypeMap[type];
    return (FragmentFlagByte(f, tb.Byte) & tb.Mask) != 0;
}

void SetFragmentClass(TFragment &f, int type)
{
    const TFragTypeBit tb = FragmentTypeBit(type);
    // All three slots are overwritten, so the fragment keeps no earlier flag and carries at most
    // the bits of the new type.
    for (int i = 0; i < 3; ++i) {
        f.Flags1[i] = tb.Byte == 1 ? tb.Mask : 0;
        f.Flags2[i] = tb.Byte == 2 ? tb.Mask : 0;
        f.Flags3[i] = tb.Byte == 3 ? tb.Mask : 0;
    }
}

TFragmentFilter FilterOfItem(const TFilterTables &tables, int selectedItem)
{
    TFragmentFilter filter;
    // Once there are fragments, item 0 is type 0, which means no filtering, so it returns an
    // inactive filter just as an invalid item does.
    if (selectedItem <= 0 || selectedItem >= FragmentTypeCount)
        return filter;
    const int type = tables.FragmentTypeOfItem[selectedItem];
    if (type <= 0)
        return filter;
    filter.Active = true;
    filter.Byte = FragTypeMap[type].Byte;
    filter.Mask = FragTypeMap[type].Mask;
    return filter;
}

bool FragmentMatchesFilter(const TFragment &f, int byte, uint8_t mask)
{
    return (FragmentFlagByte(f, byte) & mask) != 0;
}

// Finds the n-th match, counting from 0: if fragments 3, 7 and 9 match, n = 1 gives 7. An inactive
// filter returns n unchanged, without a range check.
int FilteredToFragmentIndex(const TEcgCard &card, const TFragmentFilter &filter, int n)
{
    if (!filter.Active || n == -1)
        return n;
    const int count = card.GetFragmentCount();
    int seen = 0;
    for (int i = 0; i < count; ++i) {
        if (!FragmentMatchesFilter(card.GetFragment(i), filter.Byte, filter.Mask))
            continue;
        if (seen == n)
            return i;
        ++seen;
    }
    return -1;
}

// Unlike FilterOfItem, this accepts item 0 and returns its type. An item with no type gives -1.
int FilterTypeOfItem(const TFilterTables &tables, int item)
{
    if (tables.FragmentItems.isEmpty() || item < 0 || item >= FragmentTypeCount)
        return -1;
    return tables.FragmentTypeOfItem[item];
}

// Gives the answer from the prepared lists instead of scanning the card. After fragment flags
// change, FillFragmentTypeFilter has to run again or the lists are out of date.
int FilteredToFragmentIndex(const TFilterTables &tables, int selectedItem, int n)
{
    if (!FilterOfItem(tables, selectedItem).Active || n == -1)
        return n;
    // An active filter guarantees a type above 0, so the -1 of an unused item never reaches this
    // index.
    const std::vector<int> &list = tables.FragmentsOfType[tables.FragmentTypeOfItem[selectedItem]];
    return n >= 0 && n < static_cast<int>(list.size()) ? list[n] : -1;
}

} // namespace CardFilling
