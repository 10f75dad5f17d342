/*
 * Reads what a message box shows: the lines as its label wraps them, and what of them is cut off.
 * Look examines a box the caller already has on show. ErrorBoxLines raises one itself through
 * AppMessageBox::ShowError and reads it from a timer while that call is still running. Both lay
 * the text out again with LabelLines, using the label's own font and width, since a QLabel does
 * not tell where its lines break.
 */
#include "ShownBox.h"

#include "Common/AppMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace ShownBox {

namespace {

// The lines of a word-wrapped plain-text label; `wide` receives each line
// wider than the label.
QStringList LabelLines(const QLabel &label, QStringList *wide = nullptr)
{
    const QString text = label.text();
    QStringList lines;
    // A QTextLayout handles one paragraph and does not break at a newline, so each is laid out by
    // itself.
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, label.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set first: it decides how much text the line takes, which
            // textLength() then reports.
            line.setLineWidth(label.contentsRect().width());
            lines << paragraph.mid(line.textStart(), line.textLength());
            // Word wrap does not break inside a word, so a word longer than the label makes a line
            // that is too wide. The half pixel allows for rounding.
            if (wide && line.naturalTextWidth() > label.contentsRect().width() + 0.5)
                *wide << lines.last();
        }
        layout.endLayout();
    }
    return lines;
}

// What of the box the user cannot read, in words; empty when nothing.
QString CutOff(const QMessageBox &box, const QLabel &label)
{
    QStringList cut;
    QStringList wide;
    LabelLines(label, &wide);
    for (const QString &line : wide)
        cut << QStringLiteral("wider than the label: ") + Readable(line);
    if (label.hasHeightForWidth() && label.heightForWidth(label.width()) > label.height())
        cut << QStringLiteral("label %1 high for lines %2 high").arg(label.height()).arg(label.heightForWidth(label.width()));
    // The label's geometry counts from its parent, so it is moved into the box's coordinates
    // before the comparison.
    if (!box.rect().contains(label.geometry().translated(label.parentWidget()->mapTo(&box, QPoint()))))
        cut << QStringLiteral("label outside the box");
    if (const QScreen *screen = box.screen(); screen && !screen->availableGeometry().contains(box.geometry()))
        cut << QStringLiteral("box %1x%2 beyond the screen").arg(box.width()).arg(box.height());
    return cut.join(QStringLiteral("; "));
}

} // namespace

QString Readable(QString shown)
{
    // Drops word joiners and turns no-break spaces into plain ones, so that a test can compare
    // with ordinary text. It belongs after the wrapping, because both characters affect where
    // lines may break.
    return shown.remove(QChar(0x2060)).replace(QChar(QChar::Nbsp), QLatin1Char(' '));
}

TShownText Look(const QMessageBox &box)
{
    TShownText shown;
    shown.Box = box.geometry();
    // The name Qt gives the text label of a QMessageBox. Without such a label only Box is filled
    // in.
    const auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return shown;
    QStringList wide;
    for (const QString &line : LabelLines(*label, &wide))
        shown.Lines << Readable(line).trimmed();
    QStringList cut;
    for (const QString &line : wide)
        cut << QStringLiteral("wider than the label: ") + Readable(line);
    const QRect contents = label->contentsRect();
    const int textHeight = label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                      : label->sizeHint().height();
    if (textHeight > label->height())
        cut << QStringLiteral("label %1 high for lines %2 high").arg(label->height()).arg(textHeight);
    shown.Cut = cut.join(QStringLiteral("; "));
    const QPoint origin = label->mapToGlobal(QPoint(0, 0));
    shown.Label = QRect(origin, label->size());
    // The label centres its text in its height.
    const int lines = std::min(textHeight, contents.height());
    // In contents 100 high, a text 60 high starts 20 below their top. A text too tall is held to
    // the height of the contents and starts at their top.
    shown.Text = QRect(origin + QPoint(contents.left(), contents.top() + (contents.height() - lines) / 2),
                       QSize(contents.width(), lines));
    // Cut down by each parent in turn up to the box's own window, then by the screen's free area.
    // The walk ends at the window, as a window owning the box does not clip it.
    QRect visible = shown.Label;
    for (const QWidget *w = label->parentWidget(); w; w = w->parentWidget()) {
        visible &= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (w->isWindow())
            break;
    }
    if (const QScreen *screen = box.screen())
        visible &= screen->availableGeometry();
    shown.Visible = visible;
    return shown;
}

QStringList ErrorBoxLines(const QString &text, bool *shown, QString *cut)
{
    // The hook in place is taken out for this call and put back once ShowError has returned, so
    // that later callers find it again.
    const AppMessageBox::THook previous = AppMessageBox::SetHook({});
    QStringList lines;
    bool seen = false;
    // A std::function, so that it can pass itself to the timer again until the box is there. It
    // writes to this function's locals, which are read right after ShowError.
    std::function<void()> look = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(5, look);
            return;
        }
        const QString shots = qEnvironmentVariable("VORN_BOX_SHOTS");
        // A picture is taken of the box as the screen shows it.
        if (!shots.isEmpty() && (!box->windowHandle() || !box->windowHandle()->isExposed())) {
            QTimer::singleShot(5, look);
            return;
        }
        if (const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            seen = true;
            lines = LabelLines(*label);
            if (cut)
                *cut = CutOff(*box, *label);
        }
        // To look at the box as the user sees it: VORN_BOX_SHOTS names a
        // folder that receives a picture of each box shown.
        if (!shots.isEmpty()) {
            // Counts on through the calls of one process, so its pictures do not replace each
            // other; the box and the screen share a number.
            static int count = 0;
            box->grab().save(shots + QStringLiteral("/box-%1.png").arg(++count));
            if (QScreen *screen = box->screen())
                screen->grabWindow(0).save(shots + QStringLiteral("/screen-%1.png").arg(count));
        }
        // Closes the box. Without it ShowError would go on waiting for a user.
        box->accept();
    };
    // Has to be queued before ShowError, whose open box keeps the lines after it from running.
    QTimer::singleShot(0, look);
    AppMessageBox::ShowError(nullptr, text);
    AppMessageBox::SetHook(previous);
    // False when the box had no label by that name; the lines are then empty.
    if (shown)
        *shown = seen;
    QStringList readable;
    for (const QString &line : lines)
        readable << Readable(line).trimmed();
    return readable;
}

} // namespace ShownBox
