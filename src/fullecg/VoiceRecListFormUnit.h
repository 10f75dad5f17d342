#pragma once
// The voice-note list of the recording open in the full-ECG viewer: a small
// window that stays on top of the program, lists the notes and plays them.
// It frees itself when closed and tells its frame so.
#include "VoicePlayerUnit.h"

#include <QWidget>

class TFullEcgFrame;

class TVoiceRecListForm : public QWidget
{
    Q_OBJECT
public:
    // `frame` is told when the window closes; `timers` and `thread` as for
    // TVoicePlayer (tests pass a fake sound output through the thread).
    TVoiceRecListForm(QWidget *owner, TFullEcgFrame *frame, TTimerSource *timers = nullptr,
                      std::unique_ptr<TAudioThread> thread = nullptr);

    void SetRecords(const QString &fileName, const std::vector<TAudioRecord> &records);

    TVoicePlayer *Player = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TFullEcgFrame *Frame = nullptr;
    // Minimised because the program's window was, not by the user.
    bool MinimisedWithOwner = false;
};
