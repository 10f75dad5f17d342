#pragma once
// Windows on small and scaled screens. A dialog laid out for a desktop screen
// is taller or wider than a 1024 x 600 netbook screen, or than a full-HD
// screen at 200 % (960 x 540 points). Every window the program shows goes
// through here as it is shown: it keeps its own size where the screen holds
// it; where it does not, it is made as large as the screen's free area
// allows, and a dialog whose controls cannot shrink that far scrolls them in
// a view of its own while its button row stays below the view, on screen.
// Its frame and title bar then lie inside the free area, so it can be moved
// and closed there: guessed as it is shown, and put right once the window
// manager has framed it and told its frame. One filter on the application
// serves every window.
#include <QMargins>
#include <QRect>
#include <QScrollArea>
#include <QSize>

class QApplication;
class QScreen;
class QWidget;

namespace ScreenFit {

// The free area of the screen `window` opens on (its owner's screen, else
// the primary screen): the screen less the panels of the desktop.
QRect AvailableArea(const QWidget *window);

// The frame and title bar the window manager puts around a window, as a
// window of the program already shown has them, else a generous guess.
QMargins FrameAllowance(const QWidget *window);

// The largest client size a window may have on `available`.
QSize Room(const QRect &available, const QMargins &frame);

// Makes `window` fit `available` now, as it is done when it is shown:
// shrinks it (scrolling its contents where needed) and moves it inside,
// its frame guessed (FrameAllowance).
void Fit(QWidget *window, const QRect &available);

// Once the window manager has framed a shown window and told its frame:
// brings the frame inside `available` where it is not. False while no
// frame is known.
bool KeepFrameInside(QWidget *window, const QRect &available);

// Puts everything of `dialog` above its button row into a scrolled view,
// the button row staying below it; false when the dialog has no layout of
// rows to split (the window is then only shrunk). Done once.
bool ScrollContents(QWidget *dialog);

// A row of controls that may be wider than its window (the tool row of a
// print preview): it scrolls sideways instead of widening the window.
QScrollArea *SidewaysStrip(QWidget *strip);

// Watches every window of the program from now on; later calls do nothing.
void Install(QApplication &app);
bool IsInstalled();

// The scrolled view of a dialog's contents: as large as its contents want,
// so a screen that holds them shows them whole, and as small as a few lines
// when the screen is smaller.
class TScrolledBody : public QScrollArea
{
    Q_OBJECT
public:
    explicit TScrolledBody(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

} // namespace ScreenFit
