#pragma once
// The full-ECG viewer on the card window's "Полная ЭКГ" page: the main strip
// with its scale column, navigation boxes and overview bar above, the mini
// rows with their time column below. Where the views stand is kept by
// TFullEcgView, the drawing by FullEcgPainter; this frame lays out the boxes,
// routes the mouse, keys and timers, and loads the recording.
#include "FullEcgPainter.h"
#include "FullEcgView.h"
#include "MeasureLabels.h"
#include "PrintLabels.h"
#include "RawUnit.h"

#include "VoiceRecordUnit.h"

#include <optional>

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QToolButton;
class QSplitter;
class TButtonTimer;
class TAudioThread;
class TGraphCustomControl;
class TTimerSource;
class TFullEcgCardLink;
class TVoiceRecListForm;
class QMenu;
class QAction;
class QLabel;

// What the frame needs of the card window that holds it; the card window is
// built after this library, so it comes in through this interface.
class TFullEcgHost
{
public:
    virtual ~TFullEcgHost() = default;
    virtual int GetExamStartHour() const = 0;
    virtual int GetExamStartMinute() const = 0;
    // Lengths of the card's RR intervals in milliseconds.
    virtual std::vector<int32_t> GetRrLengths() const = 0;
};

class TFullEcgFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TFullEcgFrame(QWidget *owner, TTimerSource *timers = nullptr);
    ~TFullEcgFrame() override;

    // 0 loaded, 1 failed (the reason shown in an "Ошибка" box). With
    // `recordingId`, a file that holds a recording of another id is refused
    // without a box before it is read any further; `otherId` then gets the
    // id it holds.
    int LoadRawFile(const QString &name, std::optional<uint32_t> recordingId = std::nullopt,
                    std::optional<uint32_t> *otherId = nullptr);
    void SetCardView(TFullEcgHost *host);
    void ResetView();

    void SetMainPosition(int64_t a);
    void SetMiniPosition(int64_t a);
    void SetSpanIndex(int i);
    void SetAmplitudeIndex(int i);
    void SetMiniMode(int m);
    void SetRowHeight(int h);
    void FitMiniMode();

    void GoToTime(int64_t h, int64_t m, int64_t s, int64_t ms);
    void GoToFragment(int64_t h, int64_t m, int64_t s, int64_t ms, bool quiet);
    void GoToMinute(int64_t h, int64_t m);

    // Shows the raw-file information window modally.
    void ButtonRawFileInfoClick();

    // Voice notes of the open recording (a damaged file gives fewer, silently).
    // Notes of another measurement id than `examId` (when one is given) are
    // not listed: the id they hold is returned, to be told.
    std::optional<uint32_t> ReadVoiceRecordFile(const QString &name, std::optional<uint32_t> examId = std::nullopt);
    // The same over notes read elsewhere (off the window's thread) from `name`.
    std::optional<uint32_t> TakeVoiceRecords(const QString &name, std::vector<TAudioRecord> records,
                                             std::optional<uint32_t> examId = std::nullopt);
    const std::vector<TAudioRecord> &GetVoiceRecords() const { return VoiceRecords; }
    QString GetVoiceFileName() const { return VoiceFileName; }
    // Opens the note list window, or brings the open one to the front.
    void ButtonShowAudioListClick();
    // The list window tells the frame it is closing.
    void ClearVoiceListForm();
    // Closes an open list window and forgets it.
    void CloseVoiceListForm();
    TVoiceRecListForm *GetVoiceListForm() const;
    // Makes the list window's player; tests put one on a fake sound output here.
    std::function<std::unique_ptr<TAudioThread>()> MakeAudioThread;

    // Forwarded by the card window for the box under the mouse; step +1 down, -1 up.
    void MainRowMouseWheel(int step, bool &handled);
    void MiniRowHeaderMouseWheel(int step, bool &handled);
    void MiniRowsMouseWheel(int step, bool &handled);

    int GetExamStartHour() const;
    int GetExamStartMinute() const;

    const FullEcg::TFullEcgView &View() const { return Pos; }
    TRawData &RawData() { return Raw; }
    int GetVisibleLeadMask() const { return VisibleLeadMask; }
    int GetFragmentMarkCountdown() const { return FragmentMarkCountdown; }
    bool IsNavPressed(int box) const { return NavPressed[size_t(box)]; }
    bool IsNavOutside(int box) const { return NavOutside[size_t(box)]; }

    // The boxes' images as the next paint copies them (tests read pixels here).
    QImage RenderMainStrip();
    QImage RenderOverview();
    QImage RenderMiniHeader();
    QImage RenderMiniRows();
    QImage RenderScale();
    // A navigation box: its picture over the strip's pixels under it.
    QImage RenderNavBox(int box);

    // ---- Print labels (FullEcgFrameLabels.cpp) ----------------------------------
    // The card window's pages and card, for the labels, menus and jumps.
    void SetCardLink(TFullEcgCardLink *link);
    TFullEcgCardLink *GetCardLink() const { return CardLink; }
    void LoadPrintLabels();
    void SavePrintLabels();
    void AddPrintLabel(int64_t position, const QString &name);
    void RenamePrintLabel(int index, const QString &name);
    void DeletePrintLabel(int index);
    int GetPrintLabelCount() const { return PrintLabelList.PrintLabelCount; }
    int64_t GetPrintLabelPosition(int index) const;
    QString GetPrintLabelName(int index) const;
    const FullEcg::TPrintLabels &PrintLabels() const { return PrintLabelList; }
    // The sample under x of the main strip, clamped to the recording.
    int64_t GetMainPopupSample(int x) const;
    void NAddPrintLabelClick();
    void NEditPrintLabelClick();
    void NDeletePrintLabelClick();
    void NDeleteAllPrintLabelsClick();
    QPoint MainPopupPoint;
    // ---- end of print labels -----------------------------------------------------

    // ---- Popup menus, filters and jumps (FullEcgFrameMenus.cpp) -------------------
    // `at` in the coordinates of PaintBox121 / PaintBox22.
    void PopupMenuMainRowPopup(const QPoint &at);
    void PopupMenuMiniRowPopup(const QPoint &at);
    void SetFragmentFilter(int type);
    void SetShowFragments(bool flag);
    void SetShowRrIntervals(bool flag);
    void SetShowRrAxes(bool flag);
    void SetShowTimeGrid(bool flag);
    bool HasRrData() const;
    bool FragmentPassesFilter(int i) const;
    void NJumpFromRawToHRClick();
    void NJumpFromRawToSTClick();
    void NJumpFromRawToArythmClick();
    void NJumpFromRawToRRClick();
    void NJumpFromMiniRawToFragClick();
    bool GetShowFragments() const { return ShowFragments; }
    int GetFragmentFilter() const { return FragmentFilter; }
    int GetMiniPopupFragment() const { return MiniPopupFragment; }
    QMenu *PopupMenuMainRow = nullptr;
    QMenu *PopupMenuMiniRow = nullptr;
    QAction *NDeleteLastLabel = nullptr, *NDeleteAllLabels = nullptr, *NLabelModeTime = nullptr,
            *NLabelModeLevel = nullptr, *NShowLabelAxes = nullptr;
    QAction *NRRIntervals = nullptr, *NShowRRIntervals = nullptr, *NShowRRAxes = nullptr;
    QAction *NJumpFromRawToHR = nullptr, *NJumpFromRawToST = nullptr, *NJumpFromRawToArythm = nullptr,
            *NJumpFromRawToRR = nullptr;
    QAction *NAddPrintLabel = nullptr, *NEditPrintLabel = nullptr, *NDeletePrintLabel = nullptr,
            *NDeleteAllPrintLabels = nullptr;
    QAction *NShowTimeGrids = nullptr, *NShowBatteryLevel = nullptr, *N3 = nullptr;
    std::array<QAction *, 6> NMiniModes{};
    QAction *NMiniRawShowFragments = nullptr;
    // Index 0 "Все типы", 1..21 the classes, 22 "Скрыть все".
    std::array<QAction *, 23> NMiniRawShowFragmentsItems{};
    QAction *NMiniRawVisibleChannels = nullptr, *NJumpFromMiniRawToFrag = nullptr;
    int64_t MainPopupSample = 0;
    QPoint MiniPopupPoint;
    int64_t MiniPopupSample = 0;
    // ---- end of menus -------------------------------------------------------------

    // ---- Measuring labels (FullEcgFrameCalipers.cpp) ------------------------------
    void PaintBox121MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void PaintBox121MouseMove(int x, int y);
    void PaintBox121MouseUp(Qt::MouseButton button);
    void SetLabelMode(int mode);
    void SetShowLabelAxes(bool flag);
    void NDeleteLastLabelClick();
    void NDeleteAllLabelsClick();
    void NLabelModeTimeClick() { SetLabelMode(0); }
    void NLabelModeLevelClick() { SetLabelMode(1); }
    void NShowLabelAxesClick() { SetShowLabelAxes(!Labels.ShowLabelAxes); }
    void ButtonRawLabelModeClick() { SetLabelMode(Labels.LabelMode == 0 ? 1 : 0); }
    int GetLabelCount() const { return Labels.LabelCount; }
    int GetLabelMode() const { return Labels.LabelMode; }
    bool GetShowLabelAxes() const { return Labels.ShowLabelAxes; }
    bool IsLabelDragging() const { return Labels.LabelDragging; }
    const FullEcg::TMeasureLabels &MeasureLabels() const { return Labels; }
    // ---- end of measuring labels ----------------------------------------------------

    // ---- Body position, battery view, lead chooser (FullEcgFrameBattery.cpp) -------
    int ClassifyBodyPosition(int64_t sample);
    void SetShowBodyPosition(bool flag);
    bool GetShowBodyPosition() const { return ShowBodyPosition; }
    void ButtonShowAccelStateClick() { SetShowBodyPosition(!ShowBodyPosition); }
    void NShowBatteryLevelClick();
    void NShowEcgGraphClick();
    void Panel121BatteryResize();
    void PaintBox121BatteryMouseDown(Qt::MouseButton button, int x);
    void PaintBox121BatteryMouseMove(int x);
    void PaintBox121BatteryMouseUp(Qt::MouseButton button);
    void SetBatteryMode(int mode);
    int GetBatteryMode() const { return BatteryMode; }
    int GetBatteryLevel(int minute) const;
    int GetBatteryMax() const;
    // Writes the per-minute battery values; false (after saying so) when the file cannot be written.
    bool SaveBatteryLevels(const QString &fileName);
    void N3Click();
    void NMiniRawVisibleChannelsClick();
    void SetVisibleLeadMask(int mask);
    QImage RenderBattery();
    bool IsBatteryShown() const;
    QWidget *Panel111 = nullptr;
    QWidget *Panel111Battery = nullptr;
    QWidget *Panel121Battery = nullptr;
    TGraphCustomControl *PaintBox121Battery = nullptr;
    QMenu *PopupMenuBatteryRow = nullptr;
    std::array<QToolButton *, 3> BatteryButtons{}; // smallest, average, largest
    QRect BatteryLeftScale, BatteryRightScale, BatteryPlot, BatteryTimeAxis;
    // ---- end of battery view ----------------------------------------------------------

    TGraphCustomControl *PaintBox111 = nullptr;
    TGraphCustomControl *PaintBox121 = nullptr;
    TGraphCustomControl *PaintBox122 = nullptr;
    TGraphCustomControl *PaintBox21 = nullptr;
    TGraphCustomControl *PaintBox22 = nullptr;
    std::array<TGraphCustomControl *, FullEcg::nbCount> NavBoxes{};
    QWidget *Panel1 = nullptr;
    QWidget *Panel2 = nullptr;
    QWidget *Panel121 = nullptr;
    QPushButton *ButtonRawFileInfo = nullptr;
    QPushButton *ButtonShowAudioList = nullptr;
    QPushButton *ButtonRawLabelMode = nullptr;
    QPushButton *ButtonShowAccelState = nullptr;
    std::array<QToolButton *, 4> SpanButtons{}; // "12", "25", "50", "100"
    // The line under the tool buttons that says, once per recording, that the
    // file is damaged after what is shown, has changed on disk since it was
    // opened, or stopped answering reads; hidden while there is nothing to say.
    QLabel *NoticeLine = nullptr;
    // How many such notices the open recording has given.
    int GetNoticeCount() const { return NoticesGiven; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void SyncSizes();
    void RepaintPositions(bool miniMoved);
    void Panel121Resize();
    void NavMouseDown(int box, Qt::MouseButton button, int x, int y);
    void NavMouseMove(int box, int x, int y);
    void NavMouseUp(int box, Qt::MouseButton button, int x, int y);
    void NavMouseLeave(int box);
    void UpdateNavTimers(int box);
    void NavStep(int box);
    void PaintNavBox(int box);
    void PaintScaleBox();
    void PaintBox22KeyDown(int &key, Qt::KeyboardModifiers shift);
    void RefreshRr();
    // Shows what the recording has not yet told of its file's damage or
    // change. Runs from the event loop, never inside a paint that found it.
    void ShowReadNotices();
    void PostReadNotices();
    // The strip's clock second of a sample.
    int64_t ClockSecond(int64_t sample) const;

    // Empties the labels and menu options a newly opened recording starts without.
    void ResetTools();
    void BuildMenus();
    // Menus, battery panels and the strip's mouse, after the boxes exist.
    void BuildTools();
    void BuildBatteryPanels();
    // Steps 6 to 8 of the main strip and the marks of the mini rows.
    void PaintStripMarks(QImage &image);
    void PaintMiniMarks(QImage &image);
    void PaintFragmentClassTexts(QImage &image);
    std::vector<std::pair<int64_t, int64_t>> MiniFragmentSpans() const;
    FullEcg::TMeasureLabels Labels;
    void HideMouseCursor();
    void ShowMouseCursor();
    QWidget *SavedCaptureControl = nullptr;
    bool ShowBodyPosition = false;
    int BatteryMode = 1;
    bool DraggingBattery = false;
    // Sample spans of the card fragments the mini rows mark, with their card indexes.
    std::vector<std::pair<int, std::pair<int64_t, int64_t>>> FragmentMarks() const;
    bool ShowFragments = false;
    int FragmentFilter = 0;
    int MiniPopupFragment = -1;
    FullEcg::TPrintLabels PrintLabelList;
    TFullEcgCardLink *CardLink = nullptr;
    FullEcg::TFullEcgView Pos;
    // The main strip as last painted; the navigation boxes show it through their pictures.
    QImage MainBitmap;
    TRawData Raw;
    bool DamageTold = false;
    bool ChangeTold = false;
    bool UnreachableTold = false;
    int NoticesGiven = 0;
    TFullEcgHost *CardView = nullptr;
    FullEcg::TRrTimeline Rr;
    int VisibleLeadMask = 1;
    bool ShowTimeGrid = true;
    bool ShowRrIntervals = true;
    bool ShowRrAxes = false;
    // The scale column as last painted, with the gain it shows.
    QImage ScaleBitmap;
    int ScaleAmplitude = -1;
    int FragmentMarkCountdown = 0;
    int64_t FragmentMarkSample = -1;
    std::array<bool, FullEcg::nbCount> NavPressed{};
    std::array<bool, FullEcg::nbCount> NavOutside{};
    bool DraggingOverview = false;
    bool DraggingMiniHeader = false;
    bool DraggingMiniRows = false;
    // Wait (500 ms) and press (100 ms) timers of the four stepping boxes.
    std::array<std::unique_ptr<TButtonTimer>, FullEcg::nbCount> WaitTimers;
    std::array<std::unique_ptr<TButtonTimer>, FullEcg::nbCount> PressTimers;
    std::unique_ptr<TButtonTimer> TimerFragPrecisionInfo;
    QSplitter *Splitter1 = nullptr;
    TTimerSource *Timers = nullptr;
    QPointer<TVoiceRecListForm> VoiceListForm;
    QString VoiceFileName;
    std::vector<TAudioRecord> VoiceRecords;
};
