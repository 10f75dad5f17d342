#pragma once
// The fragment sorting dialog's working data, without widgets: copies of the
// card's fragments and 5-minute arrhythmia records, the count of each type,
// and the moves between two type lists. Nothing reaches the card until the
// window takes the copies back.
#include "CardFilling.h"

#include <QString>

#include <array>
#include <vector>

class TFragSorting {
public:
    static constexpr int TypeCount = CardFilling::FragmentTypeCount;
    // The first fragments of a card keep the class the recorder gave them.
    static constexpr int FixedFragmentCount = 6;

    void SetData(std::vector<TFragment> fragments, std::vector<TArithm> periods);
    const std::vector<TFragment> &Fragments() const { return FFragments; }
    const std::vector<TArithm> &Periods() const { return FPeriods; }

    static bool IsUnmovableType(int type);
    void CountTypes();
    int CountOfType(int type) const { return type >= 0 && type < TypeCount ? FTypeCounts[type] : 0; }
    // Card index of the row-th fragment of a type, -1 when there is none.
    int FindFragmentOfRow(int type, int row) const;
    // First type 1..21 a fragment belongs to, 0 when none.
    int GetPrimaryType(int fragment) const;
    // The list's type name, or for "Все" every type the fragment carries.
    QString GetTypeText(int fragment, int type) const;

    // Re-classifies the fragment at `row` of the source list; false when the
    // move is refused (fixed fragment, equal or unmovable types, "Все" as
    // target).
    bool MoveFragment(int row, int sourceType, int targetType, bool adjustCounts);
    // Moves the given rows, walked from the last so that the rows still to
    // come keep their numbers while moved fragments leave the list.
    void MoveRows(std::vector<int> rows, int sourceType, int targetType, bool adjustCounts);
    // Every row of the source list. With `withArithm` the whole counts of the
    // source class (every class but the target's when moving from "Все")
    // follow in every period, saturating at 255.
    void MoveAll(int sourceType, int targetType, bool withArithm);
    static bool CanMove(int sourceType, int targetType);

private:
    std::vector<TFragment> FFragments;
    std::vector<TArithm> FPeriods;
    std::array<int, TypeCount> FTypeCounts{};
};
