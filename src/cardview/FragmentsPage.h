#pragma once
// The "Фрагменты" tab: the full-size strip of the current fragment with its
// scroll bars, zoom buttons and labels, the row of eight thumbnails and the
// two information boxes. The page keeps the strip's view state; the card is
// reached through the window's hooks, and the pictures come from
// FragmentPainter.
#include "FragmentPainter.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QAction;
class QScrollBar;
class QToolButton;
class TGraphCustomControl;
class TRepeatButton;
struct TFragment;

class TFragmentsPage : public QWidget {
    Q_OBJECT
public:
    explicit TFragmentsPage(QWidget *parent);
    ~TFragmentsPage() override;

    // ---- Hooks to the window (the card and the filtered list) ----
    std::function<int()> FilteredCount;
    std::function<int(int n)> FilteredToFragmentIndex;
    std::function<bool(int card, TFragment &out)> ReadFragment; // false past the card
    std::function<bool(int card)> IsSelectedForPrint;
    std::function<void(int card)> ToggleSelectedForPrint;
    std::function<QString(int card)> ThumbnailHint;
    std::function<void(int n)> OnFragmentClicked; // a thumbnail's click: the window's SetCurrentFragment
    std::function<void(int delta)> OnStepFragment; // the previous/next buttons
    std::function<void(int delta)> OnStepFragmentType; // the buttons beside the filter combo
    std::function<void(int type)> OnChangeType;
    std::function<void()> OnSortFragments;
    std::function<void(int n)> OnJumpToFullEcg; // filtered index of the fragment to show in the full recording
    std::function<void()> OnMaximizeFragments;
    std::function<void()> OnRestoreWindows;
    // After a zoom or line-width change: the beat strip and the averaged ST
    // views draw with the same factors.
    std::function<void()> OnViewChanged;

    const TFragmentsView &View() const { return FragView; }
    // The current fragment (filtered index) after the window clamped it.
    void SetCurrent(int n);
    void SetFirstMiniFragment(int first);
    void SetInfoTexts(const QString &box1, const QString &box2);
    void SetFragmentHZoom(int z);
    void SetFragmentVZoom(int z);
    void SetLineThickness(int t);
    void SetFragmentHScroll(int p);
    void SetFragmentVScroll(int p);
    void SetFragmentCursor(int s);
    // Each shows its state in its button's picture.
    void SetNewLabelKind(int kind);
    void SetFragmentInfoHints(bool on);
    // The window's fragment filter combo, placed in the row under the thumbnails.
    void SetFilterCombo(QWidget *combo);
    // The strip's value hint at (x, y), empty when none shows.
    QString StripHintAt(int x, int y) const;
    void DeleteLastLabel();
    void DeleteAllLabels();
    void PanelFragResize();
    void RepaintMiniFragments();

    // Mouse on the strip (x, y in PaintBoxFrag); public for the tests.
    void PaintBoxFragMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void PaintBoxFragMouseMove(int x, int y);
    void PaintBoxFragMouseUp(Qt::MouseButton button);
    void PopupMenuFragPopup();
    void MiniMenuPopup(int k);
    // The jumps need a raw recording open in the full-ECG page.
    void EnableFullEcgJumps(bool on);

    QWidget *PanelFrag = nullptr;
    TGraphCustomControl *PaintBoxFrag = nullptr;
    QScrollBar *FragHScroll = nullptr;
    QScrollBar *FragVScroll = nullptr;
    std::array<TGraphCustomControl *, 8> MiniFragControls{};
    QLabel *FragInfoBox1 = nullptr;
    QLabel *FragInfoBox2 = nullptr;
    QWidget *ComboBoxFrag = nullptr; // the window's, see SetFilterCombo
    QToolButton *ButtonFragTypePrev = nullptr;
    QToolButton *ButtonFragTypeNext = nullptr;
    TRepeatButton *ButtonPrevFrag = nullptr; // "Предыдущий фрагмент"
    TRepeatButton *ButtonNextFrag = nullptr; // "Следующий фрагмент"
    QMenu *PopupMenuFrag = nullptr;
    QAction *NDeleteLastLabel = nullptr;
    QAction *NDeleteAllLabels = nullptr;
    QAction *NSelectForPrint = nullptr;
    QMenu *NChangeFragType = nullptr;
    std::array<QAction *, 21> ChangeTypeItems{};
    QAction *NFragJmpToFullECG = nullptr;
    QAction *NFragSorting = nullptr;
    std::array<QMenu *, 8> MiniMenus{};
    std::array<QAction *, 8> MiniJmpToFullECG{};
    TRepeatButton *RepeatButton5 = nullptr; // "Развернуть окно фрагментов"
    TRepeatButton *RepeatButton6 = nullptr; // "Восстановить размеры окон"
    // The tool column: line width, label kind, value hints and the zooms.
    QWidget *PanelButton = nullptr;
    QToolButton *SpeedButton1 = nullptr; // "Толщина линий графика"
    QToolButton *SpeedButton2 = nullptr; // "Метка времени или уровня"
    QToolButton *SpeedButton3 = nullptr; // "Вывод информации о фрагментах"
    TRepeatButton *RepeatButton1 = nullptr; // vertical zoom in
    TRepeatButton *RepeatButton2 = nullptr; // vertical zoom out
    TRepeatButton *RepeatButton3 = nullptr; // horizontal zoom in
    TRepeatButton *RepeatButton4 = nullptr; // horizontal zoom out

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildMenus();
    void PaintFragPaint();
    void PaintMiniFrag(int k);
    void MiniFragResize();
    void LayoutPage();
    void PanelButtonResize();
    int ThumbnailFragment(int k) const;
    bool ReadFiltered(int n, TFragment &out) const;

    TFragmentsView FragView;
    int NewLabelKind = 0;
    bool ShowFragmentInfo = false;
    bool LabelDragging = false;
    int LabelDragMode = 0;
    TFragLabel DragStartLabel;
    int DragStartX = 0, DragStartY = 0;
    QImage Scratch;
    std::unique_ptr<TFragment> Record; // the fragment of the paint in progress
};
