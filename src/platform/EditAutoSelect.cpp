#include "EditAutoSelect.h"

#include "AppFilters.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>

namespace {

const char *const kNoDefaultButton = "vornNoDefaultButton";

QList<QPushButton *> OwnButtons(QWidget *window)
{
    QList<QPushButton *> own;
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->window() == window)
            own << b;
    return own;
}

// A dialog whose code made no button default gets none: Qt would make the
// first button after the focused field the default, and Enter in a
// one-line field would press it (the mail dialog's "Тема" opened the mail
// settings). Decided once, before the dialog's own choice on its first show;
// buttons added later follow.
void KeepDefaultAsMade(QWidget *window)
{
    auto *dialog = qobject_cast<QDialog *>(window);
    if (!dialog)
        return;
    // Qt's own dialogs choose their default buttons themselves.
    for (const char *own : {"QMessageBox", "QFileDialog", "QColorDialog", "QFontDialog", "QInputDialog",
                            "QProgressDialog", "QErrorMessage", "QAbstractPrintDialog", "QPageSetupDialog",
                            "QPrintPreviewDialog"})
        if (dialog->inherits(own))
            return;
    const QList<QPushButton *> buttons = OwnButtons(dialog);
    if (!dialog->property(kNoDefaultButton).isValid())
        dialog->setProperty(kNoDefaultButton, std::none_of(buttons.begin(), buttons.end(), [](QPushButton *b) {
                                return b->isDefault();
                            }));
    if (dialog->property(kNoDefaultButton).toBool())
        for (QPushButton *b : buttons)
            b->setAutoDefault(false);
}

// Enter on a focused button presses it, as on the system, though the
// dialog has no default button.
bool PressFocusedButton(QObject *watched, QKeyEvent *key)
{
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto *button = qobject_cast<QPushButton *>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled() || button->autoDefault() || button->isDefault())
        return false;
    if (!button->window()->property(kNoDefaultButton).toBool())
        return false;
    button->click();
    return true;
}

} // namespace

TEditAutoSelectFilter::TEditAutoSelectFilter(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("TEditAutoSelectFilter"));
}

void TEditAutoSelectFilter::Install(QApplication &app)
{
    if (!IsInstalled(app))
        app.installEventFilter(new TEditAutoSelectFilter(&app));
}

bool TEditAutoSelectFilter::IsInstalled(const QApplication &app)
{
    return AppFilters::Find<TEditAutoSelectFilter>(app) != nullptr;
}

bool TEditAutoSelectFilter::SelectWholeText(QWidget *widget)
{
    // Time fields select their first part themselves, as the system's time
    // picker does; the whole text would make typing one part impossible.
    if (qobject_cast<QDateTimeEdit *>(widget))
        return false;
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget)) {
        if (spin->isReadOnly())
            return false;
        spin->selectAll();
        return true;
    }
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        QLineEdit *edit = combo->isEditable() ? combo->lineEdit() : nullptr;
        if (!edit || edit->isReadOnly())
            return false;
        edit->selectAll();
        return true;
    }
    auto *edit = qobject_cast<QLineEdit *>(widget);
    if (!edit || edit->isReadOnly())
        return false;
    // The edit inside a spin box or combo box belongs to its field.
    for (QWidget *p = edit->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<QAbstractSpinBox *>(p) || qobject_cast<QComboBox *>(p))
            return SelectWholeText(p);
    edit->selectAll();
    return true;
}

bool TEditAutoSelectFilter::TakeOpening(QWidget *window)
{
    bool opening = false;
    for (qsizetype i = m_opening.size(); i-- > 0;) {
        if (m_opening[i].isNull() || m_opening[i] == window) {
            opening = opening || m_opening[i] == window;
            m_opening.removeAt(i);
        }
    }
    return opening;
}

bool TEditAutoSelectFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide: {
        auto *window = qobject_cast<QWidget *>(watched);
        if (!window || !window->isWindow())
            return false;
        TakeOpening(window);
        if (event->type() == QEvent::Show) {
            m_opening.append(window);
            KeepDefaultAsMade(window);
        }
        return false;
    }
    case QEvent::FocusIn: {
        auto *widget = qobject_cast<QWidget *>(watched);
        // A dialog being shown tells its focus widget beforehand, while the
        // window is not active yet; the focus itself arrives with the activation.
        if (!widget || !widget->hasFocus())
            return false;
        const bool opening = TakeOpening(widget->window());
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::ActiveWindowFocusReason:
            if (opening)
                SelectWholeText(widget);
            break;
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason:
            SelectWholeText(widget);
            break;
        default: // a click, a closed menu or drop-down: the caret stays where it was put
            break;
        }
        return false;
    }
    case QEvent::KeyPress:
        return PressFocusedButton(watched, static_cast<QKeyEvent *>(event));
    case QEvent::Polish:
        // A button added to a dialog after it was first shown.
        if (auto *button = qobject_cast<QPushButton *>(watched))
            if (button->window()->property(kNoDefaultButton).toBool())
                button->setAutoDefault(false);
        return false;
    case QEvent::MouseButtonRelease: {
        // A click into a time field picks the part under the mouse, as the
        // system's time picker does: typed digits then replace that part and
        // move on to the next. Left with a bare caret, Qt takes no digit
        // into a part that is already full.
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *edit = qobject_cast<QLineEdit *>(watched);
        auto *time = edit ? qobject_cast<QDateTimeEdit *>(edit->parentWidget()) : nullptr;
        if (mouse->button() == Qt::LeftButton && time && time->isEnabled() && !time->isReadOnly()
            && !edit->hasSelectedText() && time->currentSection() != QDateTimeEdit::NoSection)
            time->setSelectedSection(time->currentSection());
        return false;
    }
    default:
        return false;
    }
}
