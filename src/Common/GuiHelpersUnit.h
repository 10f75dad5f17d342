#pragma once
// Small GUI helpers shared by every window: colour values as the settings and
// forms hold them, the Windows font names mapped onto fonts Linux has,
// pixel-exact line drawing for the self-painted controls, labels and bevels
// made at run time, the clipboard and the mouse cursor.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "ConfigFileFormat.h"

class QPainter;

// Colours are kept as the signed 32-bit value 0x00BBGGRR; a set top byte marks
// a system colour whose low byte is the system colour index.
namespace VclColor {
constexpr int32_t clBlack = 0x000000;
constexpr int32_t clMaroon = 0x000080;
constexpr int32_t clNavy = 0x800000;
constexpr int32_t clBlue = 0xFF0000;
constexpr int32_t clGray = 0x808080;
constexpr int32_t clSilver = 0xC0C0C0;
constexpr int32_t clWhite = 0xFFFFFF;
constexpr int32_t clWindow = int32_t(0xFF000005);
constexpr int32_t clWindowText = int32_t(0xFF000008);
constexpr int32_t clBtnFace = int32_t(0xFF00000F);
constexpr int32_t clBtnShadow = int32_t(0xFF000010);
constexpr int32_t clBtnHighlight = int32_t(0xFF000014);

// System colours resolve to the fixed classic values rather than the desktop
// theme, so every machine draws the controls alike.
QColor ToQColor(int32_t color);
// Plain 0x00BBGGRR value of a colour (system colours resolved first).
int32_t ToRgbValue(int32_t color);
} // namespace VclColor

// The Windows font a form names, mapped onto an installed family with the same
// metrics where Debian has one (Liberation, Carlito), else DejaVu.
QString MapFontFamily(const QString &windowsFamily);
// A font of that family; pixelSize > 0 sets the character height in pixels,
// else pointSize > 0 sets the size in points.
QFont MakeVornFont(const QString &windowsFamily, int pointSize, int pixelSize = 0);

// Line and rectangle drawing with the end-point and right/bottom-edge rules of
// the Windows drawing calls the controls were designed with: a line leaves out
// its last point; a filled or framed rectangle covers left..right-1,
// top..bottom-1.
void GdiLine(QPainter &p, int x0, int y0, int x1, int y1, const QColor &color);
void GdiFillRect(QPainter &p, int left, int top, int right, int bottom, const QColor &color);
void GdiFrameRect(QPainter &p, int left, int top, int right, int bottom, const QColor &color);
// Outline in the pen colour, inside filled with the brush colour.
void GdiRectangle(QPainter &p, int left, int top, int right, int bottom, const QColor &pen,
                  const QColor &brush);

// Style bits (fsBold, fsItalic, fsUnderline, fsStrikeOut) applied to a font.
void ApplyFontStyle(QFont &font, TFontStyles styles);
// A font as the settings describe it: mapped family, points, style.
QFont MakeConfigFont(const TFontConfig &config);

QLabel *CreateLabel(QWidget *parent, int left, int top, const QString &caption);
QLabel *CreateFontLabel(QWidget *parent, int left, int top, const QString &caption, TFontStyles styles,
                        int fontSize);

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// Etched box or line drawn in the button shadow and highlight colours.
class TBevel : public QWidget
{
    Q_OBJECT
public:
    explicit TBevel(QWidget *parent = nullptr);
    TBevelShape Shape() const { return m_shape; }
    TBevelStyle Style() const { return m_style; }
    void SetShape(TBevelShape shape);
    void SetStyle(TBevelStyle style);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TBevelShape m_shape = bsBox;
    TBevelStyle m_style = bsLowered;
};

TBevel *CreateBevel(QWidget *parent, int left, int top, int width, int height, TBevelShape shape,
                    TBevelStyle style);

// Centres a window on the free area of its screen (the primary screen when it
// has none yet).
void CenterOnScreen(QWidget *window);

// Puts the text and its locale identifier (Windows LCID, e.g. 1049 Russian)
// on the clipboard; the locale travels under the format Windows names "Locale".
void CopyTextToClipboard(const QString &text, uint32_t locale);
// Clipboard format under which the locale identifier is put.
QString ClipboardLocaleFormat();

// Hide/show the mouse cursor over the whole program. Repeated calls do not
// nest: one ShowMouseCursor undoes any number of HideMouseCursor calls.
void ShowMouseCursor();
void HideMouseCursor();
bool MouseCursorHidden();

// The wait cursor over the whole program while an operation that blocks the
// window runs: from construction to destruction. Nests.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};
