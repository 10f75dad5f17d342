/*
 * Re-classifies fragments in private copies and keeps the per-type and five-minute counts in step.
 * A move turns a list row into a fragment index by scanning for the type, rewrites that record's
 * class and, if asked, adjusts its period. MoveRows and MoveAll recount the types at the end;
 * after a direct MoveFragment the caller has to run CountTypes.
 */
#include "FragSorting.h"

#include "card/EcgCardRecords.h"

#include <algorithm>

void TFragSorting::SetData(std::vector<TFragment> fragments, std::vector<TArithm> periods)
{
    FFragments = std::move(fragments);
    FPeriods = std::move(periods);
    CountTypes();
}

bool TFragSorting::IsUnmovableType(int type)
{
    switch (type) {
    case 1: case 14: case 15: case 16: case 17: case 18: case 21:
        return true;
    default:
        // Type 0 passes as movable, so it can serve as a source; the move checks refuse it as a
        // target separately.
        return type < 0 || type >= TypeCount;
    }
}

bool TFragSorting::CanMove(int sourceType, int targetType)
{
    return sourceType != targetType && targetType != 0 && !IsUnmovableType(sourceType) &&
           !IsUnmovableType(targetType);
}

void TFragSorting::CountTypes()
{
    FTypeCounts.fill(0);
    // A fragment counts once in each type it carries, so the counts can add up to more than the
    // number of fragments.
    for (const TFragment &f : FFragments)
        for (int t = 0; t < TypeCount; ++t)
            if (CardFilling::FragmentHasType(f, t))
                ++FTypeCounts[t];
}

int TFragSorting::FindFragmentOfRow(int type, int row) const
{
    if (row < 0)
        return -1;
    if (type <= 0)
        return row < static_cast<int>(FFragments.size()) ? row : -1;
    // The row is decremented on matches alone, thanks to the short-circuit. With matches at 2, 5
    // and 9, row 1 drops to 0 at index 2 and returns 5.
    for (int i = 0; i < static_cast<int>(FFragments.size()); ++i)
        if (CardFilling::FragmentHasType(FFragments[i], type) && row-- == 0)
            return i;
    return -1;
}

int TFragSorting::GetPrimaryType(int fragment) const
{
    if (fragment < 0 || fragment >= static_cast<int>(FFragments.size()))
        return 0;
    for (int t = 1; t < TypeCount; ++t)
        if (CardFilling::FragmentHasType(FFragments[fragment], t))
            return t;
    return 0;
}

QString TFragSorting::GetTypeText(int fragment, int type) const
{
    if (type > 0 && type < TypeCount)
        return QString::fromUtf8(FragmentTypeNames[type]);
    if (fragment < 0 || fragment >= static_cast<int>(FFragments.size()))
        return QStringLiteral("-");
    QStringList names;
    for (int t = 1; t < TypeCount; ++t)
        if (CardFilling::FragmentHasType(FFragments[fragment], t))
            names << QString::fromUtf8(FragmentTypeNames[t]);
    return names.isEmpty() ? QStringLiteral("-") : names.join(QStringLiteral(", "));
}

bool TFragSorting::MoveFragment(int row, int sourceType, int targetType, bool adjustCounts)
{
    const int f = FindFragmentOfRow(sourceType, row);
    // Refuses a row that was not found as well, since -1 is also below the limit.
    if (f < FixedFragmentCount)
        return false;
    // From list 0 the fragment's own first type decides whether it may move. A fragment without
    // types gives 0 and can still be classified.
    const int from = sourceType == 0 ? GetPrimaryType(f) : sourceType;
    if (sourceType == targetType || from == targetType || IsUnmovableType(from) || targetType == 0 ||
        IsUnmovableType(targetType))
        return false;
    TFragment &rec = FFragments[f];
    // Read before SetFragmentClass changes the record, because the count adjustment needs the old
    // flags.
    const uint8_t old1 = rec.Flags1[0], old2 = rec.Flags2[0], old3 = rec.Flags3[0];
    CardFilling::SetFragmentClass(rec, targetType);
    if (adjustCounts) {
        // Minute 62 falls into period 12. A fragment beyond the last period changes its class but
        // no counts.
        const int period = CardFilling::FragmentMinute(rec) / 5;
        if (period < static_cast<int>(FPeriods.size()))
            CardFilling::AdjustArithmCounts(FPeriods[period], old1, old2, old3, targetType);
    }
    return true;
}

void TFragSorting::MoveRows(std::vector<int> rows, int sourceType, int targetType, bool adjustCounts)
{
    if (!CanMove(sourceType, targetType))
        return;
    // With rows 1 and 3, moving row 1 first would turn row 3 into row 2.
    std::sort(rows.begin(), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        MoveFragment(*it, sourceType, targetType, adjustCounts);
    CountTypes();
}

void TFragSorting::MoveAll(int sourceType, int targetType, bool withArithm)
{
    if (!CanMove(sourceType, targetType))
        return;
    // The row count comes from the stored type counts, so they must be current. Per-fragment
    // adjustment is off when whole class counts move below, or the fragments would be counted
    // twice.
    for (int row = CountOfType(sourceType) - 1; row >= 0; --row)
        MoveFragment(row, sourceType, targetType, !withArithm);
    if (withArithm) {
        const int to = CardFilling::FragmentTypeClass(targetType);
        const int from = CardFilling::FragmentTypeClass(sourceType);
        for (TArithm &p : FPeriods) {
            int moved = 0;
            for (int c = 0; c < CardFilling::ArithmClassCount; ++c) {
                // Leaves the target's own count alone; from list 0 the other classes are all
                // gathered, otherwise the source class alone.
                if (c == to || (sourceType != 0 && c != from))
                    continue;
                // Summed in an int, as a byte would wrap: 200 in the target plus 80 moved is 280,
                // stored as 255.
                moved += p.Count[c];
                p.Count[c] = 0;
            }
            // A byte per class and period: a larger sum stays at 255.
            if (to >= 0)
                p.Count[to] = static_cast<uint8_t>(std::min(p.Count[to] + moved, 255));
        }
    }
    CountTypes();
}
