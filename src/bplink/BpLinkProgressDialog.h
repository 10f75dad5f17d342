#pragma once
// The look both recorder link dialogs share: the caption as window title and
// first status line, a lilac panel with a centred status line, a moving progress strip and "Отмена". The work starts by itself
// 100 ms after the window is shown; the window refuses to close until the
// work has ended, then closes with the work's modal result.
#include "BpLinkPolling.h"

#include "Common/BusyDialog.h"
#include <QImage>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

// Lets tests put their clock on each port object the dialogs create.
using TBpPortSetup = std::function<void(TSerialPort &)>;

class TBpLinkProgressDialog : public TBusyDialog {
    Q_OBJECT
public:
    TBpLinkProgressDialog(QWidget *owner, const QString &caption);

    bool Cancelled = false;
    int AnimationOffset = 15;
    TBpPortSetup PortSetup;

    QWidget *PanelInfo = nullptr;
    QLabel *LabelInfo = nullptr;
    QWidget *PaintBoxProcess = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QTimer *TimerOnStart = nullptr;
    QTimer *TimerProcess = nullptr;

    void ButtonCancelClick() { Cancelled = true; }
    void TimerProcessTimer();
    // Caption alone, or caption + `separator` + detail; centred in the panel.
    void ShowText(const QString &text);
    const QImage &ImageProcess() const { return m_strip; }

protected:
    void showEvent(QShowEvent *e) override;
    bool Busy() const override { return m_working; }
    bool eventFilter(QObject *watched, QEvent *e) override;
    // The work; its result becomes the modal result.
    virtual int RunWork() = 0;
    TBpPollContext PollContext() const;
    void PreparePort(TSerialPort &port) const
    {
        if (PortSetup)
            PortSetup(port);
    }

private:
    void TimerOnStartTimer();
    bool m_working = true; // the close query refuses until the work has ended
    QImage m_strip;
};
