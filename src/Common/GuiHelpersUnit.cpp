/*
 * Turns stored colour values and Windows font names into Qt colours and fonts, and draws lines and
 * frames out of one-pixel fills. The bevel painting builds on both: it takes its two colours from
 * the fixed system table and its edges from GdiLine and GdiFrameRect. Fonts from the settings pass
 * through the family mapping first and get their style bits afterwards. The cursor functions share
 * the application's stack of override cursors, where what was set last is removed first.
 */
#include "GuiHelpersUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QtEndian>
#include <cstdlib>

namespace VclColor {

namespace {
// Classic Windows values of the system colours the program uses.
int32_t SystemColorRgb(int index)
{
    // Values are in the same blue-green-red order as the other colours; an index not listed here
    // comes out black.
    switch (index) {
    case 5: // COLOR_WINDOW
        return 0xFFFFFF;
    case 8: // COLOR_WINDOWTEXT
        return 0x000000;
    case 15: // COLOR_BTNFACE
        return 0xF0F0F0;
    case 16: // COLOR_BTNSHADOW
        return 0xA0A0A0;
    case 20: // COLOR_BTNHIGHLIGHT
        return 0xFFFFFF;
    default:
        return 0x000000;
    }
}
} // namespace

int32_t ToRgbValue(int32_t color)
{
    // The sign alone tells a system colour: 0xFF00000F is negative, its low byte is 15, and the
    // result is 0xF0F0F0.
    if (color < 0)
        return SystemColorRgb(color & 0xFF);
    return color & 0xFFFFFF;
}

QColor ToQColor(int32_t color)
{
    const int32_t v = ToRgbValue(color);
    // Red sits in the lowest byte, so 0x000080 becomes red 128 and 0x800000 becomes blue 128.
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

} // namespace VclColor

QString MapFontFamily(const QString &windowsFamily)
{
    const QStringList installed = QFontDatabase::families();
    auto have = [&](const QString &f) { return installed.contains(f, Qt::CaseInsensitive); };
    // An installed family wins over the table below and is returned as it was spelled by the
    // caller.
    if (!windowsFamily.isEmpty() && have(windowsFamily))
        return windowsFamily;

    const QString key = windowsFamily.trimmed().toLower();
    QString candidate;
    // Exact names are tried before the partial matches, and "mono" before "serif". A name holding
    // both "sans" and "serif" is kept out of the serif branch and ends at DejaVu Sans.
    if (key == "arial" || key == "helvetica" || key == "arial cyr")
        candidate = "Liberation Sans";
    else if (key == "times new roman" || key == "times new roman cyr" || key == "times")
        candidate = "Liberation Serif";
    else if (key == "courier new" || key == "courier new cyr" || key == "courier")
        candidate = "Liberation Mono";
    else if (key == "calibri")
        candidate = "Carlito";
    else if (key == "cambria")
        candidate = "Caladea";
    else if (key.contains("mono") || key == "consolas" || key == "lucida console")
        candidate = "DejaVu Sans Mono";
    else if (key.contains("serif") && !key.contains("sans"))
        candidate = "DejaVu Serif";
    else
        candidate = "DejaVu Sans";
    // The substitute may be missing as well, so the choice falls back to DejaVu Sans and then to
    // the application's own font, which needs no check.
    if (have(candidate))
        return candidate;
    if (have("DejaVu Sans"))
        return "DejaVu Sans";
    return QGuiApplication::font().family();
}

QFont MakeVornFont(const QString &windowsFamily, int pointSize, int pixelSize)
{
    QFont f(MapFontFamily(windowsFamily));
    // The pixel height wins when both sizes are given; with neither above zero the font keeps its
    // default size.
    if (pixelSize > 0)
        f.setPixelSize(pixelSize);
    else if (pointSize > 0)
        f.setPointSize(pointSize);
    return f;
}

void GdiLine(QPainter &p, int x0, int y0, int x1, int y1, const QColor &color)
{
    // Bresenham without the last point.
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    // Kept negative, so that the error term below is a plain sum of dx and dy.
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    if (dx == 0 && dy == 0)
        return;
    if (dy == 0) {
        // Drawn leftwards, the line still loses its end point x1: from 5 to 2 it covers 3 to 5,
        // hence the start one past x1.
        const int left = sx > 0 ? x0 : x1 + 1;
        p.fillRect(QRect(left, y0, dx, 1), color);
        return;
    }
    if (dx == 0) {
        const int top = sy > 0 ? y0 : y1 + 1;
        p.fillRect(QRect(x0, top, 1, -dy), color);
        return;
    }
    int err = dx + dy;
    int x = x0, y = y0;
    // The test comes before the drawing, which leaves the end point out: (0,0) to (3,1) paints
    // (0,0), (1,0) and (2,1).
    while (!(x == x1 && y == y1)) {
        p.fillRect(QRect(x, y, 1, 1), color);
        // Taken once for both tests, since the first may change err; when both pass, the step is
        // diagonal.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void GdiFillRect(QPainter &p, int left, int top, int right, int bottom, const QColor &color)
{
    if (right > left && bottom > top)
        p.fillRect(QRect(left, top, right - left, bottom - top), color);
}

void GdiFrameRect(QPainter &p, int left, int top, int right, int bottom, const QColor &color)
{
    // An empty or inverted rectangle would otherwise still get stray edge lines.
    if (right <= left || bottom <= top)
        return;
    p.fillRect(QRect(left, top, right - left, 1), color);
    p.fillRect(QRect(left, bottom - 1, right - left, 1), color);
    p.fillRect(QRect(left, top, 1, bottom - top), color);
    p.fillRect(QRect(right - 1, top, 1, bottom - top), color);
}

void GdiRectangle(QPainter &p, int left, int top, int right, int bottom, const QColor &pen,
                  const QColor &brush)
{
    // The fill covers the whole rectangle, edges included, so the frame has to come second.
    GdiFillRect(p, left, top, right, bottom, brush);
    GdiFrameRect(p, left, top, right, bottom, pen);
}

void ApplyFontStyle(QFont &font, TFontStyles styles)
{
    // Every style is set either way: a bit that is missing switches that style off, whatever the
    // font had before.
    font.setBold(styles & fsBold);
    font.setItalic(styles & fsItalic);
    font.setUnderline(styles & fsUnderline);
    font.setStrikeOut(styles & fsStrikeOut);
}

QFont MakeConfigFont(const TFontConfig &config)
{
    QFont f = MakeVornFont(config.Name, config.Size);
    ApplyFontStyle(f, config.Style);
    return f;
}

QLabel *CreateLabel(QWidget *parent, int left, int top, const QString &caption)
{
    auto *label = new QLabel(parent);
    // The 1 by 1 size is only a placeholder until adjustSize fits the label to its caption.
    label->setGeometry(left, top, 1, 1);
    label->setText(caption);
    label->adjustSize();
    label->move(left, top);
    return label;
}

QLabel *CreateFontLabel(QWidget *parent, int left, int top, const QString &caption, TFontStyles styles,
                        int fontSize)
{
    QLabel *label = CreateLabel(parent, left, top, caption);
    QFont f = label->font();
    ApplyFontStyle(f, styles);
    if (fontSize > 0)
        f.setPointSize(fontSize);
    label->setFont(f);
    // CreateLabel measured the caption in the label's earlier font, so the size has to be taken
    // again after the change.
    label->adjustSize();
    label->move(left, top);
    return label;
}

TBevel::TBevel(QWidget *parent) : QWidget(parent)
{
    // Clicks pass through to whatever lies beneath, so a bevel laid around controls does not block
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::SetShape(TBevelShape shape)
{
    m_shape = shape;
    update();
}

void TBevel::SetStyle(TBevelStyle style)
{
    m_style = style;
    update();
}

void TBevel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor shadow = VclColor::ToQColor(VclColor::clBtnShadow);
    const QColor light = VclColor::ToQColor(VclColor::clBtnHighlight);
    // Raised is the lowered drawing with the two colours exchanged.
    const QColor c1 = m_style == bsLowered ? shadow : light;
    const QColor c2 = m_style == bsLowered ? light : shadow;
    const int w = width(), h = height();
    switch (m_shape) {
    case bsBox:
        // Two polylines: the bottom-left corner belongs to the first colour.
        GdiLine(p, 0, h - 1, 0, 0, c1);
        GdiLine(p, 0, 0, w - 1, 0, c1);
        // The top line stops at w - 2, so the top-right corner belongs to the second colour.
        GdiLine(p, w - 1, 0, w - 1, h - 1, c2);
        GdiLine(p, w - 1, h - 1, 0, h - 1, c2);
        break;
    case bsFrame:
        // An etched frame: the inner outline in the second colour, then the
        // outer one in the first colour over it (lowered: shadow outside).
        GdiFrameRect(p, 1, 1, w, h, c2);
        // The outlines lie one pixel apart: at 10 by 10 this one takes columns 0 and 8, the other
        // 1 and 9, so each side shows a pair of lines.
        GdiFrameRect(p, 0, 0, w - 1, h - 1, c1);
        break;
    case bsTopLine:
        // The end is w, not w - 1, because GdiLine leaves out its last point.
        GdiLine(p, 0, 0, w, 0, c1);
        GdiLine(p, 0, 1, w, 1, c2);
        break;
    case bsBottomLine:
        GdiLine(p, 0, h - 2, w, h - 2, c1);
        GdiLine(p, 0, h - 1, w, h - 1, c2);
        break;
    case bsLeftLine:
        GdiLine(p, 0, 0, 0, h, c1);
        GdiLine(p, 1, 0, 1, h, c2);
        break;
    case bsRightLine:
        GdiLine(p, w - 2, 0, w - 2, h, c1);
        GdiLine(p, w - 1, 0, w - 1, h, c2);
        break;
    // Takes up room in the layout of a form but paints nothing.
    case bsSpacer:
        break;
    }
}

TBevel *CreateBevel(QWidget *parent, int left, int top, int width, int height, TBevelShape shape,
                    TBevelStyle style)
{
    auto *bevel = new TBevel(parent);
    bevel->setGeometry(left, top, width, height);
    bevel->SetShape(shape);
    bevel->SetStyle(style);
    return bevel;
}

void CenterOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Uses the window's present size, so the size has to be settled before the call.
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

QString ClipboardLocaleFormat()
{
    // Qt maps this MIME name onto the Windows clipboard format CF_LOCALE.
    return QStringLiteral("application/x-qt-windows-mime;value=\"Locale\"");
}

void CopyTextToClipboard(const QString &text, uint32_t locale)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    auto *data = new QMimeData;
    data->setText(text);
    // The identifier goes out as four bytes, lowest first: 1049 is 0x0419 and becomes 19 04 00 00.
    QByteArray lcid(4, '\0');
    qToLittleEndian<quint32>(locale, lcid.data());
    data->setData(ClipboardLocaleFormat(), lcid);
    // Text and locale go in one object because each call replaces the whole clipboard content; the
    // clipboard then owns the object.
    clipboard->setMimeData(data);
}

namespace {
bool BlankOverride()
{
    // Null when no override is set. Only the topmost one is seen, so a wait cursor set over a
    // blank one makes this false.
    const QCursor *c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::BlankCursor;
}
} // namespace

void ShowMouseCursor()
{
    // Stops at the first override that is not blank, leaving a wait cursor in place.
    while (BlankOverride())
        QGuiApplication::restoreOverrideCursor();
}

void HideMouseCursor()
{
    // Skipping the call when already blank keeps repeated hides from piling up on the stack.
    if (!BlankOverride())
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
}

bool MouseCursorHidden()
{
    return BlankOverride();
}

TWaitCursor::TWaitCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    // Removes the topmost override, whichever it is, so one set during this object's life must be
    // gone before it ends.
    QGuiApplication::restoreOverrideCursor();
}
