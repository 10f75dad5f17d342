#pragma once
// The program's colour and font pickers. Every window asks through these so
// that a test can answer without a modal loop: a hook installed with
// SetColorHook()/SetFontHook() receives the request and gives the answer.
#include "ConfigFileFormat.h"

#include <functional>

class QFont;
class QWidget;

namespace PickerDialogs {

// `color` (0x00BBGGRR, system colours allowed) presets the dialog and takes
// the chosen colour; false when the user cancelled.
bool PickColor(QWidget *owner, int32_t &color);
// `font` presets the dialog; on confirm its name, style and size take the
// choice. The platform's font dialog has no colour or character set, so
// those two keep their values.
bool PickFont(QWidget *owner, TFontConfig &font);
// The font dialog's answer applied to `stored`: only what differs between
// the font the dialog first showed and the one confirmed changes.
TFontConfig TakeFontChoice(const TFontConfig &stored, const QFont &shown, const QFont &chosen);

using TColorHook = std::function<bool(QWidget *, int32_t &)>;
using TFontHook = std::function<bool(QWidget *, TFontConfig &)>;
// An empty hook restores the real dialog. Each returns the previous hook.
TColorHook SetColorHook(TColorHook hook);
TFontHook SetFontHook(TFontHook hook);

} // namespace PickerDialogs
