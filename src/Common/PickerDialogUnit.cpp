#include "PickerDialogUnit.h"

#include "GuiHelpersUnit.h"

#include <QColorDialog>
#include <QFontDialog>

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

bool PickFont(QWidget *owner, TFontConfig &font)
{
    if (FontHook())
        return FontHook()(owner, font);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, MakeConfigFont(font), owner);
    if (!ok)
        return false;
    font.Name = chosen.family();
    font.Size = chosen.pointSize() > 0 ? chosen.pointSize() : font.Size;
    TFontStyles style = 0;
    if (chosen.bold())
        style |= fsBold;
    if (chosen.italic())
        style |= fsItalic;
    if (chosen.underline())
        style |= fsUnderline;
    if (chosen.strikeOut())
        style |= fsStrikeOut;
    font.Style = style;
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
