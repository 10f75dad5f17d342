#pragma once
// The voice-note player: a list of notes over one TAudioThread, with the
// transport buttons, volume slider, repeat and mute, the sound-device menu, a
// progress bar that seeks on click and a black status line refreshed every
// 100 ms. The full-ECG viewer's note list window and the ECG recorder
// window's voice panel both show this widget; each owns one.
//
// Use: construct it, hand it the notes with SetRecords (the first row is then
// selected), call Start when its window is shown (it arms the status timer),
// and press play with PNGButtonPlayClick. Destroying it stops the sound and
// ends the audio thread before the note's audio is released.
#include "AudioThreadUnit.h"
#include "VoiceRecordUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QSlider;
class QToolButton;
class QTreeWidget;
class TButtonTimer;
class TGraphCustomControl;
class TTimerSource;

class TVoicePlayer : public QWidget
{
    Q_OBJECT
public:
    // `title` is the caption of the panel above the list; `muteGap` how far
    // the mute button sits left of the slider. `timers` drives the status
    // timer (Qt timers when null); `thread` plays the notes (one on the
    // system's sound output when null).
    explicit TVoicePlayer(QWidget *parent, const QString &title, int muteGap = 36, TTimerSource *timers = nullptr,
                          std::unique_ptr<TAudioThread> thread = nullptr);
    ~TVoicePlayer() override;

    // Takes a copy of the notes of `fileName`, fills the list and selects and
    // focuses its first row.
    void SetRecords(const QString &fileName, const std::vector<TAudioRecord> &records);
    // Arms the status timer (the owning window's show).
    void Start();
    // Stops the sound and the status timer.
    void Stop();

    // Loads note i and starts it from its beginning.
    void PlayRecord(int i);

    void PNGButtonPlayClick();
    void PNGButtonPauseClick();
    void PNGButtonStopClick();
    void PNGButtonPrevClick();
    void PNGButtonNextClick();
    void PNGButtonRepeatClick();
    void PNGButtonMuteClick();
    void TrackBar1Change(int position);
    void PNGButtonConfigClick();
    void PaintBox2MouseDown(Qt::MouseButton button, int x);
    void TimerInfoTimer();

    // Names of the sound outputs, numbered from 0 as the thread opens them;
    // tests put a list of their own here.
    std::function<QStringList()> OutputNames;

    int GetCurrentNote() const { return CurrentNote; }
    int GetDeviceNumber() const { return DeviceNumber; }
    int GetVolume() const { return Volume; }
    bool IsMuted() const { return Muted; }
    bool IsRepeat() const { return Repeat; }
    int64_t GetProgressMax() const { return ProgressMax; }
    int64_t GetProgressPosition() const { return ProgressPosition; }
    QString GetStatusText() const { return StatusText; }
    QString GetPositionText() const { return PositionText; }
    TAudioThread &AudioThread() { return *Thread; }
    const std::vector<TAudioRecord> &Records() const { return Notes; }
    // The status line and the progress bar as they paint now.
    QImage RenderStatusLine();
    QImage RenderProgressBar();

    QWidget *PanelInfo = nullptr;
    QLabel *PanelInfoCaption = nullptr;
    QWidget *PanelList = nullptr;
    QTreeWidget *ListViewRecords = nullptr;
    QWidget *Panel1 = nullptr;
    TGraphCustomControl *PaintBox1 = nullptr;
    QWidget *PanelTool = nullptr;
    TGraphCustomControl *PaintBox2 = nullptr;
    QToolButton *PNGButtonPrev = nullptr;
    QToolButton *PNGButtonPlay = nullptr;
    QToolButton *PNGButtonPause = nullptr;
    QToolButton *PNGButtonStop = nullptr;
    QToolButton *PNGButtonNext = nullptr;
    QToolButton *PNGButtonRepeat = nullptr;
    QToolButton *PNGButtonMute = nullptr;
    QToolButton *PNGButtonSave = nullptr;
    QToolButton *PNGButtonConfig = nullptr;
    QSlider *TrackBar1 = nullptr;
    QMenu *PopupMenuDevices = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls(const QString &title);
    void PanelToolResize();
    void SetMuted(bool muted);
    void SetProgressMax(int64_t value);
    void SetProgressPosition(int64_t value);
    void PostRequest(int32_t request, int32_t argument = 0);
    int SelectedRow() const;
    void SelectRow(int row);
    void PaintBox1Paint();
    void PaintBox2Paint();
    void PaintStatusLine(QPainter &p, int w, int h) const;
    void PaintProgressBar(QPainter &p, int w, int h) const;

    int MuteGap = 36;
    bool Muted = false;
    int Volume = 25;
    bool Repeat = false;
    int DeviceNumber = 0;
    int64_t ProgressMax = 100;
    int64_t ProgressPosition = 0;
    QString StatusText;
    QString PositionText;
    QString VoiceFileName;
    std::vector<TAudioRecord> Notes;
    QByteArray PlaybackStream;
    int CurrentNote = -1;
    int LastShownNote = -1;
    int32_t LastShownState = 0;
    int64_t LastShownPosition = 0;
    // Declared after the stream: destroyed first, so the thread has stopped
    // reading the audio before the audio goes.
    std::unique_ptr<TAudioThread> Thread;
    std::unique_ptr<TButtonTimer> TimerInfo;
};
