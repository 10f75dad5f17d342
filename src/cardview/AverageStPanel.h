#pragma once
// The averaged-ST panel under the ST trends: the list of the complexes before
// the current minute, the enlarged current complex whose three measuring
// points the mouse and the arrow keys move, and the tool strip.
#include "AverageStPainter.h"

#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QScrollBar;
class TEcgCard;
class TGraphCustomControl;
class TRepeatButton;

// What the panel reads from the window.
struct TAverageStSource {
    std::function<TEcgCard *()> Card;
    std::function<int()> CurrentMinute;
    std::function<int()> HZoom, VZoom, LineWidth;
    std::function<QString(int minute)> MinuteText;
    std::function<void()> RecalcStLevels; // "Пересчитать данные по ST"
    // The tool strip's zoom and line buttons: the fragment strip's own
    // setters, so both views keep one pair of factors.
    std::function<void(int)> SetHZoom, SetVZoom, SetLineWidth;
    std::function<void()> FocusTrend;     // Up and Down leave the complex
    // The first fragment recorded in the current minute (-1 for none), the
    // fragment itself and its class text.
    std::function<int()> FragmentAtCurrentMinute;
    std::function<TFragment(int index)> Fragment;
    std::function<QString(const TFragment &)> FragmentClassText;
};

class TAverageStPanel : public QWidget {
public:
    TAverageStPanel(QWidget *parent, TAverageStSource source);

    void SetSource(TAverageStSource source) { Source = std::move(source); }
    TAverageStScene Scene() const;
    void RepaintViews();
    // The line-width button pictures the width the views draw with.
    void ShowLineWidth(int width);

    // Mouse and keys of the current complex; public for the tests.
    void AverageStCurrentMouseDown(Qt::MouseButton button, int x, int y);
    void AverageStCurrentMouseMove(int x, int y);
    void AverageStCurrentMouseUp(Qt::MouseButton button);
    void AverageStCurrentKeyDown(int key, Qt::KeyboardModifiers shift);
    void AverageStCurrentKeyUp(Qt::KeyboardModifiers shift);
    void SpeedButton6bClick();
    void PanelAverageStToolsResize();
    // Scroll model of the current complex: bars, ranges and offsets.
    void AverageStCurrentResize();
    void SetAverageStHOffset(int value);
    void SetAverageStVOffset(int value);
    // "Выбрать для печати" of the two popups; x is a list column.
    void PopupMiddleSTCurrentMenuPopup();
    void N47Click();
    void PopupMiddleSTListMenuPopup(int x);
    void N48Click();

    int GrabbedPoint = AverageSt::GrabIso;
    TGraphCustomControl *AverageStList = nullptr;
    TGraphCustomControl *AverageStCurrent = nullptr;
    QWidget *PanelAverageStTools = nullptr;
    QPushButton *SpeedButton1b = nullptr;    // "Толщина линий графика"
    TRepeatButton *RepeatButton2b = nullptr; // vertical zoom in
    TRepeatButton *RepeatButton3b = nullptr; // vertical zoom out
    TRepeatButton *RepeatButton4b = nullptr; // horizontal zoom in
    TRepeatButton *RepeatButton5b = nullptr; // horizontal zoom out
    QPushButton *SpeedButton6b = nullptr;
    QPushButton *SpeedButton7b = nullptr;
    QScrollBar *AverageStHScroll = nullptr;
    QScrollBar *AverageStVScroll = nullptr;
    AverageSt::TScrollModel ScrollModel;
    int HOffset = 0, VOffset = 0;
    QMenu *PopupMiddleSTCurrentMenu = nullptr;
    QMenu *PopupMiddleSTListMenu = nullptr;
    QAction *N47 = nullptr;
    QAction *N48 = nullptr;
    int ListPopupMinute = -1;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TStPoints Points() const;
    void StorePoints(const TStPoints &p);
    void MoveTo(int x, int y);
    AverageSt::THScroll HScroll() const;

    TAverageStSource Source;
    mutable TFragment ShownFragment{};
    bool Dragging = false;
    bool ShiftHeld = false;
    int LastMouseY = 0;
};
