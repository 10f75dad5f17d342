/*
 * Stateless decisions behind the popup menus, computed from plain values so that they need no menu
 * or window. A fragment type number is the shared key: it selects the flag bit to test and the
 * caption to show, with 0 standing for no filter.
 */
#include "FullEcgMenus.h"

#include "PrintLabels.h"

#include "card/EcgCardRecords.h"

#include <algorithm>

namespace FullEcg {

bool FragmentPassesType(const TFragment &f, int type)
{
    if (type <= 0 || type >= kFragmentTypeCount)
        return true;
    const TFragTypeBit bit = FragTypeMap[size_t(type)];
    return (FragmentFlagByte(f, bit.Byte) & bit.Mask) != 0;
}

TSampleSpan FragmentMarkSpan(const TFragmentTime &p, int rate, int64_t last)
{
    // Millisecond holds the seconds too. At rate 250, 0 h 1 min 10500 ms gives 15000 + 2500 + 125
    // - 905 = 16720, and Last is 17729. `last` must not be negative, or the clamps have no valid
    // range.
    const int64_t r = rate > 0 ? rate : 1;
    const int64_t start = int64_t(p.Hour) * 3600 * r + int64_t(p.Minute) * 60 * r + int64_t(p.Millisecond / 1000) * r +
                          MulDiv64(p.Millisecond % 1000, r, 1000) - MulDiv64(3620, r, 1000);
    TSampleSpan s;
    s.First = std::clamp<int64_t>(start, 0, last);
    s.Last = std::clamp<int64_t>(s.First + 1009, 0, last);
    return s;
}

int RrIntervalAt(const TRrTimeline &rr, int64_t t)
{
    const int n = rr.Count();
    if (n <= 0)
        return 0;
    int i = rr.Find(t);
    // Find leaves out the final interval, so a miss from that interval's start onwards means the
    // final one.
    if (i < 0)
        i = t >= rr.StartOf(n - 1) ? n - 1 : 0;
    return std::clamp(i, 0, n - 1);
}

QString FragmentTypeItemName(int type)
{
    if (type <= 0)
        return QStringLiteral("Все типы фрагментов");
    if (type == 1)
        return QStringLiteral("Кнопка");
    if (type == kFragmentTypeCount - 1)
        return QStringLiteral("NORMAL");
    return QString::fromUtf8(FragmentTypeNames[size_t(std::min(type, kFragmentTypeCount - 1))]);
}

QString FragmentTypeItemCaption(int type, int count)
{
    return FragmentTypeItemName(type) + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
}

TMainMenuState MainMenuState(int labelCount, int labelMode, bool showLabelAxes, bool hasRrData, bool showRr,
                             bool showRrAxes, int printLabelCount, bool showTimeGrid)
{
    TMainMenuState s;
    s.DeleteLabels = labelCount > 0;
    s.LabelModeTime = labelMode == 0;
    s.LabelModeLevel = labelMode == 1;
    s.ShowLabelAxes = showLabelAxes;
    s.RrIntervals = hasRrData;
    s.ShowRrIntervals = showRr;
    s.ShowRrAxes = showRrAxes;
    s.JumpToRr = hasRrData;
    s.AddPrintLabel = printLabelCount < kMaxPrintLabels;
    s.EditPrintLabels = printLabelCount > 0;
    s.ShowTimeGrid = showTimeGrid;
    return s;
}

} // namespace FullEcg
