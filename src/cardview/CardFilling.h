#pragma once
// What the card window's lists and filters show, computed from the card
// without any widget: the hourly arrhythmia and ST lists, the per-minute ST
// list, the fragment-type and arrhythmia-class filters with the item tables
// behind their combo boxes, and the working copy of the arrhythmia counts.
// The reports read the same rows, so row and column order are fixed here.
#include "card/EcgCardRecords.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class TEcgCard;
struct TFragment;

namespace CardFilling {

constexpr int FragmentTypeCount = 22;
constexpr int ArithmClassCount = 14;

// The FragTypeMap pair of a type; type 0's pair for any other value.
TFragTypeBit FragmentTypeBit(int type);
// Fragment type of an arrhythmia class (classes 0..11 are types 2..13,
// 12 is "TRIG", 13 "ARTF").
int ClassFragmentType(int cls);
// Arrhythmia class of a fragment type, -1 for the types without a count.
int FragmentTypeClass(int type);
// Whether a fragment belongs to a type (every fragment belongs to type 0).
bool FragmentHasType(const TFragment &f, int type);
// The fragment carries the type's class alone: its bit in all three bytes of
// that class byte's triple, the other two triples cleared.
void SetFragmentClass(TFragment &f, int type);
// One period's counts after a fragment with the old flag bytes became
// `newType`: each old class loses one (0 stays 0), the new class gains one
// (255 stays 255).
void AdjustArithmCounts(TArithm &period, uint8_t oldFlags1, uint8_t oldFlags2, uint8_t oldFlags3, int newType);
// Elapsed minute of a fragment: its hour byte x 60 + its minute byte.
int FragmentMinute(const TFragment &f);

// Names of the flags set in one class-flag byte, each followed by a blank.
QString FragTypeText(int byte, uint8_t flags);

struct TListRow {
    QString Caption;
    QStringList SubItems;
};
using TListRows = std::vector<TListRow>;

// The card's per-minute heart rates and the elapsed minute of each fragment.
std::vector<int> MinuteHrSeries(const TEcgCard &card);
std::vector<int> FragmentMinutes(const TEcgCard &card);

// Start hour and minute of the card's exam.
void ExamStartParts(const TEcgCard &card, int &hour, int &minute);

TListRows ArrhythmiaHourRows(const TEcgCard &card);
TListRows StMinuteRows(const TEcgCard &card);
TListRows StHourRows(const TEcgCard &card);

// The two filters of the window and the tables behind their combo boxes.
struct TFilterTables {
    std::array<int, FragmentTypeCount> FragmentTypeCounts{};
    std::array<int, FragmentTypeCount> FragmentTypeOfItem{};
    std::array<int, ArithmClassCount> ArithmClassTotals{};
    std::array<int, ArithmClassCount> ArithmClassOfItem{};
    QStringList FragmentItems;
    QStringList ArithmItems;
    // Card indexes of the fragments of each type, rebuilt with the counts, so
    // the filtered lists never rescan the card.
    std::array<std::vector<int>, FragmentTypeCount> FragmentsOfType;
};

// Counts the fragments per type, builds the fragment combo's items and
// rebuilds the card's shown arrhythmia counts: a class whose fragment type has
// no fragment shows 0 (artefacts keep theirs). Then the class filter.
void FillFragmentTypeFilter(TEcgCard &card, TFilterTables &tables);
void FillArrhythmiaClassFilter(const TEcgCard &card, TFilterTables &tables);

// A fragment changed from its former flags to a new type: the card's stored
// counts of its 5-minute period follow.
void UpdateArithmCountsForTypeChange(TEcgCard &card, int fragmentIndex, uint8_t oldFlags1, uint8_t oldFlags2,
                                     uint8_t oldFlags3, int newType);

// Fragment filter by the selected item of the fragment combo (-1 none).
struct TFragmentFilter {
    bool Active = false;
    int Byte = 0;
    uint8_t Mask = 0;
};
TFragmentFilter FilterOfItem(const TFilterTables &tables, int selectedItem);
bool FragmentMatchesFilter(const TFragment &f, int byte, uint8_t mask);
// Card index of the n-th fragment that passes the filter (n itself when the
// filter is off or n is -1); -1 when fewer pass.
int FilteredToFragmentIndex(const TEcgCard &card, const TFragmentFilter &filter, int n);
// The same from the tables' index lists for the selected item.
int FilteredToFragmentIndex(const TFilterTables &tables, int selectedItem, int n);
// Type shown by a combo item; -1 when the combo has no items.
int FilterTypeOfItem(const TFilterTables &tables, int item);

} // namespace CardFilling
