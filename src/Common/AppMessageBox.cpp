#include "AppMessageBox.h"

#include "MessageFormUnit.h"
#include "QuitState.h"
#include "platform/ModalStacking.h"
#include "platform/ScreenFit.h"
#include "platform/SerialPort.h"
#include "platform/TextBreaks.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <memory>

namespace AppMessageBox {

namespace {
THook &CurrentHook()
{
    static THook hook;
    return hook;
}

int OpenBoxes = 0;

// The widest line the box's text may have. The box grows no wider than the
// screen it opens on lets it (the whole width of a screen up to 1024 pixels
// wide, else 480 pixels less, at most 1000), and its icon, margins and
// frame take their part of that.
int TextWidthLimit(const QMessageBox &box)
{
    const QWidget *over = box.parentWidget();
    const QScreen *screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    const int avail = screen ? screen->availableGeometry().width() : 1024;
    const int boxLimit = avail <= 1024 ? avail : std::min(avail - 480, 1000);
    const QStyle *style = box.style();
    const int icon = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    const int margins = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &box)
        + style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &box)
        + 2 * style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &box);
    return std::max(200, boxLimit - icon - margins - 64);
}

// The most lines of text the box holds with its buttons on the screen it
// opens on: the screen's free area less the frame and what the box has
// besides its text (measured with one line in it; `box` has its icon and
// buttons).
int TextLineLimit(QMessageBox &box, const QFontMetrics &metrics)
{
    const QString text = box.text();
    box.setText(QStringLiteral("x"));
    const QLabel *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const int around = box.sizeHint().height() - (label ? label->sizeHint().height() : metrics.lineSpacing());
    box.setText(text);
    const QSize room = ScreenFit::Room(ScreenFit::AvailableArea(&box), ScreenFit::FrameAllowance(&box));
    return std::max(3, (room.height() - around) / std::max(1, metrics.lineSpacing()) - 1);
}

// A text still taller than the screen lets the box be once its paths are
// fitted (a long list, a long word broken over many lines): its label
// scrolls in a view as large as its text needs within the screen, the
// buttons below it. Left to the screen's own fitting, the box would give
// its text a view of a few lines only, as it does any dialog that is too
// tall. `box` has its icon and buttons.
void ScrollTallText(QMessageBox &box, int textWidth, int textLines, const QFontMetrics &metrics)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!label || !grid)
        return;
    const int room = (textLines + 1) * metrics.lineSpacing();
    label->setWordWrap(true);
    const int needed = label->heightForWidth(textWidth);
    if (needed <= room)
        return;
    const int at = grid->indexOf(label);
    if (at < 0)
        return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    delete grid->takeAt(at);
    auto *view = new QScrollArea(&box);
    view->setObjectName(QStringLiteral("TextView"));
    view->setFrameShape(QFrame::NoFrame);
    view->setWidgetResizable(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setWidget(label);
    view->setFixedSize(textWidth + view->verticalScrollBar()->sizeHint().width(), room);
    grid->addWidget(view, row, column, rows, columns);
}

// The platform's box takes its final size only as it is shown, after the
// screen's fitting placed it at its earlier size: it is put inside the
// screen again then, before it is mapped, so that a box grown wide on a
// small screen does not reach past its edge.
class TFittedBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        ScreenFit::Fit(this, ScreenFit::AvailableArea(this));
    }
};

struct TOpenBox {
    TOpenBox() { ++OpenBoxes; }
    ~TOpenBox() { --OpenBoxes; }
};
} // namespace

int OpenBoxCount()
{
    return OpenBoxes;
}

THook SetHook(THook hook)
{
    THook old = std::move(CurrentHook());
    CurrentHook() = std::move(hook);
    return old;
}

int Show(QWidget *owner, const QString &text, const QString &caption, TIcon icon, TButtons buttons,
         int defaultButton)
{
    // The program is ending at the system's word: nobody is there to answer.
    if (QuitState::WithoutQuestions())
        return buttons == ButtonsOkCancel || buttons == ButtonsYesNoCancel ? mrCancel
               : buttons == ButtonsYesNo                                   ? mrNo
                                                                           : mrOk;
    // A progress window kept for a next wait that does not come would own
    // the box and take it along when it goes.
    TMessageForm::EndLinger();
    const TOpenBox open;
    if (CurrentHook()) {
        TRequest r;
        r.Owner = owner;
        r.Text = text;
        r.Caption = caption;
        r.Icon = icon;
        r.Buttons = buttons;
        r.DefaultButton = defaultButton;
        return CurrentHook()(r);
    }

    // The box belongs to the window the user is working in, so it opens over it
    // (and over the program's stay-on-top windows, see ModalStacking). That
    // window may go while the box waits; the box is then gone with it.
    ModalStacking::Install();
    QPointer<QMessageBox> guard = new TFittedBox(ModalStacking::DialogOwner(owner));
    QMessageBox &box = *guard;
    box.setWindowTitle(caption);
    // Texts carry file paths and card data: never let them be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (icon) {
    case IconInformation: box.setIcon(QMessageBox::Information); break;
    case IconWarning: box.setIcon(QMessageBox::Warning); break;
    case IconError: box.setIcon(QMessageBox::Critical); break;
    case IconQuestion: box.setIcon(QMessageBox::Question); break;
    case IconNone: break;
    }

    QPushButton *ok = nullptr, *cancel = nullptr, *yes = nullptr, *no = nullptr;
    if (buttons == ButtonsOk || buttons == ButtonsOkCancel)
        ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    if (buttons == ButtonsYesNo || buttons == ButtonsYesNoCancel) {
        yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    }
    if (buttons == ButtonsOkCancel || buttons == ButtonsYesNoCancel)
        cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);

    // A path keeps its line where it fits; one wider than the box may grow
    // is broken after a "/", a name wider than that elided in its middle,
    // so that the box's height holds every line, the cause below the path
    // included; a path too long for the screen's height keeps its start and
    // its end, so that the box's buttons stay on the screen. The label the
    // first text made gives the font.
    const QLabel *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const QFontMetrics metrics(label ? label->font() : box.font());
    box.setText(SerialPortNames::KeepPortCaptionsWhole(TextBreaks::FitPathLines(
        text, TextWidthLimit(box), [&metrics](const QString &line) { return metrics.horizontalAdvance(line); },
        TextLineLimit(box, metrics))));
    // A word wider than the box may grow (a long file name in a question)
    // goes on over the next line rather than past the box's edge: the box
    // would take the screen's width, cut the line there and leave the
    // lines below it, the question itself, out.
    if (const QLabel *shown = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        const QFontMetrics words(shown->font());
        box.setText(TextBreaks::BreakWideWords(box.text(), TextWidthLimit(box),
                                               [&words](const QString &word) { return words.horizontalAdvance(word); }));
    }
    ScrollTallText(box, TextWidthLimit(box), TextLineLimit(box, metrics), metrics);

    box.setDefaultButton(ok ? ok : yes);
    if (defaultButton == mrNo && no)
        box.setDefaultButton(no);
    else if (defaultButton == mrCancel && cancel)
        box.setDefaultButton(cancel);
    if (cancel)
        box.setEscapeButton(cancel);
    else if (no)
        box.setEscapeButton(no);
    else
        box.setEscapeButton(ok);

    box.exec();
    if (!guard)
        return cancel ? mrCancel : (no ? mrNo : mrOk);
    QAbstractButton *clicked = box.clickedButton();
    const std::unique_ptr<QMessageBox> done(guard.data());
    if (clicked == nullptr)
        return cancel ? mrCancel : (no ? mrNo : mrOk);
    if (clicked == ok) return mrOk;
    if (clicked == yes) return mrYes;
    if (clicked == no) return mrNo;
    return mrCancel;
}

QString FailureText(const std::exception *e)
{
    const QString text = e ? QString::fromUtf8(e->what()).trimmed() : QString();
    return text.isEmpty() ? QStringLiteral("Неизвестная ошибка") : text;
}

void ShowError(QWidget *owner, const QString &text)
{
    Show(owner, text, QStringLiteral("Ошибка"), IconError, ButtonsOk);
}

void ShowInfo(QWidget *owner, const QString &text)
{
    Show(owner, text, QStringLiteral("Инфо"), IconInformation, ButtonsOk);
}

} // namespace AppMessageBox
