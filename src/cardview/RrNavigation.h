#pragma once
// Where the intervals page stands: the RR cursor, the first interval the RR
// graph shows, its zoom and the first minute of the intervals graph above
// it. The window keeps one and repaints after each call; the rules of how
// the three graphs follow one another live here, away from the widgets.
#include <functional>
#include <vector>

struct TRrNavigator {
    // Card data: the elapsed minute of each interval and the first interval
    // of a minute (a minute without one answers the next interval).
    std::vector<int> RrMinutes;
    std::function<int(int)> MinuteFirstRr;
    int MinuteCount = 0;

    // Geometry, set by the window's layout.
    int RrGraphLeft = 0, RrGraphWidth = 0;
    int IntGraphWidth = 0;
    int HrZoom = 1; // pixels per minute of the intervals graph

    int IntFirstMinute = 0;
    int RrFirstVisible = 0;
    int CurrentRr = 0;
    bool RrCursorMode = false;
    int RrZoom = 256;
    bool RrZoomMarkShown = false;
    int RrGroupsLastX = 0;

    int RrCount() const { return static_cast<int>(RrMinutes.size()); }
    bool HasRrData() const { return !RrMinutes.empty(); }

    int GetRrZoom() const { return RrZoom; }
    int GetVisibleRrCount() const;
    int RrOffsetAtX(int x) const;

    void SetCurrentRr(int i);
    void SetCurrentRrInterval(int i);
    void ClearRrCursor();
    void SetRrFirstVisible(int p);
    void SyncIntWithRr();
    void SetIntFirstMinute(int p);
    // The heart-rate zoom changed: the intervals graph keeps its middle minute.
    void SetHrZoom(int z);
    void GoToIntervalsMinute(int m);
    // Stores the nearest allowed zoom and keeps the middle interval in the
    // middle; the caller restarts the 4-second timer of the zoom mark.
    void SetRrZoom(int z);

    // Virtual key codes of the two graphs; false when the key is not theirs.
    bool RrGraphKey(int key, bool shift);
    bool IntGraphKey(int key, bool shift);
    // A drag on the beat strip: half an interval at 150 pixels per second
    // moves the cursor one beat against the drag.
    void RrGroupsDragTo(int x, int currentRrMs);
};

// The full RR table: one interval per pixel column of column 1.
namespace FullRrTable {
int DataColumnWidth(int clientWidth, int columnCount, int gridLineWidth);
int RowCount(int rrCount, int columnWidth);
} // namespace FullRrTable
