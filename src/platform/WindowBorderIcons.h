#pragma once
// The buttons in the title bar of the program's dialogs and message boxes.
//
// A dialog of the program offers closing and nothing else: it cannot be
// minimised (it would vanish behind the window that waits for it) or
// maximised (its controls sit where they were laid out). A few windows offer
// no button at all: the wait window, the progress windows that end by
// themselves and the print-label dialog; they are answered with their own
// buttons or not at all.
//
// Qt says so to the window manager only in part: for a window that asks for
// no button it writes no function list the manager honours, and it always
// lets the frame be resized, which managers take as leave to maximise. So
// the Motif window-manager hints (_MOTIF_WM_HINTS, read by every X11 window
// manager) are written here for each dialog as it is shown, from the same
// decision that sets its Qt window flags.
#include <QtGlobal>
#include <Qt>

#include <cstdint>

class QApplication;
class QWidget;

namespace WindowBorderIcons {

enum class TIcons {
    Own,       // not a dialog: the window keeps what it asked for
    None,      // no button: moved only
    CloseOnly, // the close button
};

// Bits of the Motif hints.
inline constexpr uint32_t MWM_HINTS_FUNCTIONS = 1u << 0;
inline constexpr uint32_t MWM_HINTS_DECORATIONS = 1u << 1;
inline constexpr uint32_t MWM_FUNC_ALL = 1u << 0;
inline constexpr uint32_t MWM_FUNC_RESIZE = 1u << 1;
inline constexpr uint32_t MWM_FUNC_MOVE = 1u << 2;
inline constexpr uint32_t MWM_FUNC_MINIMIZE = 1u << 3;
inline constexpr uint32_t MWM_FUNC_MAXIMIZE = 1u << 4;
inline constexpr uint32_t MWM_FUNC_CLOSE = 1u << 5;
inline constexpr uint32_t MWM_DECOR_ALL = 1u << 0;
inline constexpr uint32_t MWM_DECOR_BORDER = 1u << 1;
inline constexpr uint32_t MWM_DECOR_RESIZEH = 1u << 2;
inline constexpr uint32_t MWM_DECOR_TITLE = 1u << 3;
inline constexpr uint32_t MWM_DECOR_MENU = 1u << 4;
inline constexpr uint32_t MWM_DECOR_MINIMIZE = 1u << 5;
inline constexpr uint32_t MWM_DECOR_MAXIMIZE = 1u << 6;

// The property as stored on the window: five 32-bit values.
struct TMotifHints {
    uint32_t Flags = 0;
    uint32_t Functions = 0;
    uint32_t Decorations = 0;
    uint32_t InputMode = 0;
    uint32_t Status = 0;
    bool operator==(const TMotifHints &) const = default;
};

// What a top-level window with these flags (as its form set them) gets: a
// dialog or message box that asks for no button at all (a customised title
// bar without buttons, or no frame) gets none, every other dialog the close
// button; other windows keep their own.
TIcons IconsFor(Qt::WindowFlags flags);

// The flags that ask Qt for exactly `icons`; the window's type, its title
// bar or frame and its other hints stay as they are.
Qt::WindowFlags FlagsFor(Qt::WindowFlags flags, TIcons icons);

// The hints for `icons` on a window with these flags; `resizable` whether
// its size may change (a minimum below its maximum and no fixed-size hint).
// A window that cannot be resized offers no maximise either.
TMotifHints HintsFor(TIcons icons, Qt::WindowFlags flags, bool resizable);

// Whether the user may resize `window`.
bool IsResizable(const QWidget *window);

// Watches every window of the program from now on; later calls do nothing.
void Install(QApplication &app);
bool IsInstalled();

// Sets the flags and, on X11, the hints of `window` now (when it is a
// top-level window). Whoever changes the flags of a shown window's platform
// window calls it again: Qt rewrites the hints from the flags.
void Apply(QWidget *window);

// The hints stored on the window's X11 window; false when the program does
// not run on X11, the window has no native window or carries no hints.
bool ReadHints(const QWidget *window, TMotifHints &hints);

} // namespace WindowBorderIcons
