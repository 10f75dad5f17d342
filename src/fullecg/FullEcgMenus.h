#pragma once
// What the full-ECG viewer's two popup menus decide, apart from the menus:
// which card fragments the mini rows mark, where a fragment's mark lies, where
// a jump from the strip lands, and which items are enabled and checked.
#include "FullEcgPainter.h"

#include <QString>

#include <cstdint>

struct TFragment;
struct TFragmentTime;

namespace FullEcg {

constexpr int kFragmentTypeCount = 22;

// Type 0 passes everything; another type passes a fragment whose class-flag
// byte named by the card's one type table has the type's bit.
bool FragmentPassesType(const TFragment &fragment, int type);

// The mark of a fragment with a valid position: from 3.62 s before its time,
// 1009 samples long (whatever the rate), both ends clamped to the recording.
struct TSampleSpan
{
    int64_t First = 0;
    int64_t Last = 0;
};
TSampleSpan FragmentMarkSpan(const TFragmentTime &position, int rate, int64_t lastSample);

// The RR interval a moment t (ms from the recording start) falls in: the
// found interval, the last one past the end, else 0.
int RrIntervalAt(const TRrTimeline &rr, int64_t t);

// The class name and counted caption of a mini-row menu item (type 0 is
// "Все типы фрагментов").
QString FragmentTypeItemName(int type);
QString FragmentTypeItemCaption(int type, int count);

struct TMainMenuState
{
    bool DeleteLabels = false;
    bool LabelModeTime = false;
    bool LabelModeLevel = false;
    bool ShowLabelAxes = false;
    bool RrIntervals = false;
    bool ShowRrIntervals = false;
    bool ShowRrAxes = false;
    bool JumpToRr = false;
    bool AddPrintLabel = false;
    bool EditPrintLabels = false;
    bool ShowTimeGrid = false;
};
TMainMenuState MainMenuState(int labelCount, int labelMode, bool showLabelAxes, bool hasRrData, bool showRr,
                             bool showRrAxes, int printLabelCount, bool showTimeGrid);

} // namespace FullEcg
