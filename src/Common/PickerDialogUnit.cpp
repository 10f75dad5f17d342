#include "PickerDialogUnit.h"

#include "GuiHelpersUnit.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QFontDatabase>
#include <QFontInfo>

namespace PickerDialogs {
namespace {

TColorHook &ColorHook()
{
    static TColorHook hook;
    return hook;
}

TFontHook &FontHook()
{
    static TFontHook hook;
    return hook;
}

} // namespace

bool PickColor(QWidget *owner, int32_t &color)
{
    if (ColorHook())
        return ColorHook()(owner, color);
    const QColor chosen = QColorDialog::getColor(VclColor::ToQColor(color), owner);
    if (!chosen.isValid())
        return false;
    color = int32_t(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
    return true;
}

TFontConfig TakeFontChoice(const TFontConfig &stored, const QFont &shown, const QFont &chosen)
{
    TFontConfig font = stored;
    if (chosen.family() != shown.family())
        font.Name = chosen.family();
    if (chosen.pointSize() > 0 && chosen.pointSize() != shown.pointSize())
        font.Size = chosen.pointSize();
    const struct {
        TFontStyles Flag;
        bool Shown, Chosen;
    } styles[] = {
        {fsBold, shown.bold(), chosen.bold()},
        {fsItalic, shown.italic(), chosen.italic()},
        {fsUnderline, shown.underline(), chosen.underline()},
        {fsStrikeOut, shown.strikeOut(), chosen.strikeOut()},
    };
    for (const auto &s : styles)
        if (s.Chosen != s.Shown)
            font.Style = TFontStyles(s.Chosen ? (font.Style | s.Flag) : (font.Style & ~s.Flag));
    return font;
}

bool PickFont(QWidget *owner, TFontConfig &font)
{
    if (FontHook())
        return FontHook()(owner, font);
    // The dialog lists installed families only. Given a name that is not
    // installed ("Courier New" on Linux) it selects some family and a style
    // of it by position, so confirming untouched would store both. Show the
    // family the system really draws with, and keep the stored value of
    // every property the user left as the dialog showed it.
    QFont wanted = MakeConfigFont(font);
    const QString family = QFontInfo(wanted).family();
    wanted.setFamily(family);
    // Style names differ between families ("Regular", "Book", "Normal"); the
    // dialog matches them by text, so name the one it lists.
    for (const QString &style : QFontDatabase::styles(family)) {
        // italic() of the font, not of the database: an oblique face counts.
        const QFont face = QFontDatabase::font(family, style, font.Size);
        if (face.bold() == wanted.bold() && face.italic() == wanted.italic()) {
            wanted.setStyleName(style);
            break;
        }
    }
    QFontDialog dialog(owner);
    dialog.setCurrentFont(wanted);
    const QFont shown = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    font = TakeFontChoice(font, shown, dialog.selectedFont());
    return true;
}

TColorHook SetColorHook(TColorHook hook)
{
    TColorHook previous = std::move(ColorHook());
    ColorHook() = std::move(hook);
    return previous;
}

TFontHook SetFontHook(TFontHook hook)
{
    TFontHook previous = std::move(FontHook());
    FontHook() = std::move(hook);
    return previous;
}

} // namespace PickerDialogs
