#pragma once
// The program's own modeless progress window: a small stay-on-top window with
// a bold first line, an italic second line and a thin progress bar. Callers
// create it around a long operation, show it, set its texts as the work
// proceeds and delete it when done. Every text change is painted at once, so
// it shows even while the caller keeps the event loop busy.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>

class QPushButton;
class QTimer;

class TMessageForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMessageForm(QWidget *owner = nullptr);
    ~TMessageForm() override;

    // For a wait the program adds on its own (a share or a server that may
    // not answer): most such waits end at once, and a window that flashes
    // for a moment only alarms. The window shows once the wait has lasted
    // kShowAfterMs, painted with the texts set meanwhile. Until then the
    // windows already on screen take no input and no close, as under the
    // window shown.
    void ShowWhenLong();
    // Work that runs in steps of its own on the window's thread calls this
    // between them: a window whose time has come shows before the next
    // step, whichever of the two the event loop would have taken first.
    void ShowIfDue();
    static constexpr int kShowAfterMs = 500;
    // The time ShowWhenLong waits (tests make it certain either way);
    // returns the previous one.
    static int SetShowAfterMs(int ms);
    // Shown, or due to show.
    bool Waiting() const;
    // Kept by Linger: its wait is over.
    bool Lingers() const;
    bool ShowDue() const { return m_due; }

    // Waits in a row, one right after the other: the window of the first is
    // handed on to the next rather than one window going and another coming.
    // Linger keeps a window (shown or due) until the event loop next runs,
    // and one that has shown until it has been on screen kReadableMs, so
    // that what it said can be read before what the wait brought is seen
    // alone; Continue takes it back for `owner`, its texts emptied, or makes
    // a new one (not shown).
    static constexpr int kReadableMs = 500;
    static void Linger(std::unique_ptr<TMessageForm> form);
    static std::unique_ptr<TMessageForm> Continue(QWidget *owner);
    // What follows a wait is not always another wait: a box that tells the
    // wait's end takes the lingering window away first. Kept, the window
    // would still be the modal one on screen, own the box, and take it
    // along when it goes at the loop's next turn, unanswered.
    static void EndLinger();

    void SetText(const QString &text);
    void SetProgress(const QString &text, int32_t total, int32_t position);

    QString FirstLine() const { return m_first; }
    QString SecondLine() const { return m_second; }
    int32_t Total() const { return m_total; }
    int32_t Position() const { return m_position; }
    QWidget *PaintBoxMsg() const { return m_paintBox; }

    // A work the user may stop: a "Прервать" button under the texts calls
    // `onAbort` (once, then it is disabled). An empty function takes the
    // button away again.
    void SetAbort(std::function<void()> onAbort);
    QPushButton *AbortButton() const { return m_abort; }

    // Right edge (exclusive) of the progress bar in a paint box `width` wide.
    static int BarRight(int width, int32_t total, int32_t position);

protected:
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void closeEvent(QCloseEvent *) override;

private:
    friend class TMessagePaintBox;
    void ShowDueNow();
    void PaintBoxMsgPaint(QPainter &p, int width, int height);
    void PaintNow();
    void PlaceAbort();

    QWidget *m_paintBox = nullptr;
    QPushButton *m_abort = nullptr;
    std::function<void()> m_onAbort;
    QString m_first;
    QString m_second;
    int32_t m_total = 0;
    int32_t m_position = 0;
    // The window system has reported the window mapped since it was shown.
    bool m_mapped = false;
    bool m_mapWaited = false;
    // Waiting for ShowWhenLong's time; holding the windows under it
    // meanwhile (not while it lingers).
    bool m_due = false;
    bool m_holding = false;
    QTimer *m_showTimer = nullptr;
    // Since when the wait has lasted (kept across a wait handed on).
    qint64 m_dueSince = 0;
    // Since when the window has been on screen.
    qint64 m_shownSince = 0;
};
