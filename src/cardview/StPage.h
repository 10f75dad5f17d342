#pragma once
// The "ST1/ST2" tab: the two ST trends (or the per-minute table instead), the
// drawing-mode box shared with the arrhythmia page, and the menu with the
// zooms, the graph/table switch and the finds.
#include "ListPages.h"
#include "StTrendPainter.h"
#include "TrendLink.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class TGraphCustomControl;
class TAverageStPanel;

// The six ST finds of the menus.
enum class TStFind { Max1, Min1, Max2, Min2, AbsMax, AbsMin };
int FindStMinute(const TStTrendData &data, TStFind find);

// Hint of an ST graph at a minute; lead 1 or 2.
QString StHintText(const TStTrendData &data, int minute, int lead);

// Row colour of the per-minute table (none when invalid): every fifth minute
// grey, every half hour red, the last row orange.
QColor StMinuteRowColour(int row, int rowCount, int startMinute);

class TStPage : public QWidget {
    Q_OBJECT
public:
    TStPage(QWidget *parent, TTrendLink link);

    void SetData(TStTrendData data);
    const TStTrendData &Data() const { return StData; }
    void SetMinuteRows(const CardFilling::TListRows &rows, int startMinute);

    int StDrawMode() const { return DrawMode; }
    // Only the window calls this, so both pages show one mode.
    void SetStDrawMode(int mode);
    bool StTableShown() const { return TableShown; }
    void SetStTableMode(bool on);
    void RepaintGraphs();
    void Find(TStFind find);
    // Paints one ST box into an image of its size (lead 0 or 1).
    void RenderBox(QImage &image, int lead);

    // The window's drawing-mode command (it keeps both pages in step).
    std::function<void(int mode)> RequestStDrawMode;
    std::function<void()> STLevelsButtonClick; // the threshold dialog, run by the window

    QLabel *LabelStInfo[4] = {};
    QWidget *PanelSTGraph = nullptr;
    QWidget *PanelSTTable = nullptr;
    QPushButton *STModeButton1 = nullptr;
    QPushButton *STLevelsButton = nullptr;
    QPushButton *STModeButton2 = nullptr;
    QCheckBox *CheckBoxSt1 = nullptr;
    QCheckBox *CheckBoxAverageSt = nullptr; // "Средний ST"
    TAverageStPanel *AverageStPanel = nullptr;
    bool AverageStShown() const { return AverageStOn; }
    void SetAverageStShown(bool on);
    TGraphCustomControl *PaintBoxST1 = nullptr;
    TGraphCustomControl *PaintBoxST2 = nullptr;
    TCardListView *ListViewSTFull = nullptr;
    QMenu *PopupMenuST = nullptr;
    QMenu *ZoomMenu = nullptr;
    QMenu *FindMenu = nullptr;
    QAction *N2xG = nullptr;
    QAction *N2xT = nullptr;
    const GraphPaint::TLevelAreas &Areas(int lead) const { return BoxAreas[lead]; }
    void PopupMenuSTPopup();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void PanelSTGraphResize();
    bool AverageStOn = false;
    void PanelSTTableResize();
    void BindBox(TGraphCustomControl *box, int lead);
    void PaintBox(int lead);
    QString BoxHint(int lead, int x, int y) const;

    TTrendLink Link;
    TStTrendData StData;
    int DrawMode = 1;
    bool TableShown = false;
    bool Dragging[2] = {false, false};
    GraphPaint::TLevelAreas BoxAreas[2]{};
    QImage Image;
    QImage Scratch;
};

// Zoom items 1x .. 16x under a menu, each calling `zoom`; checked by `current`.
QMenu *AddZoomMenu(QMenu *menu, const std::function<void(int)> &zoom);
void CheckZoomItem(QMenu *zoomMenu, int zoom);
