/*
 * Ties two spin boxes through their valueChanged signals and one event filter: a change in either
 * is copied to the other, and focus entering or leaving either recolours both.
 */
#include "TwinEditUnit.h"

#include <QEvent>
#include <QLineEdit>
#include <QPalette>
#include <QSpinBox>

TTwinEdits::TTwinEdits(QSpinBox *a, QSpinBox *b, QObject *parent, const QColor &highlight)
    : QObject(parent), A(a), B(b), Highlight(highlight)
{
    connect(A, &QSpinBox::valueChanged, this, [this] { CopyToTwinEdit(A, B); });
    connect(B, &QSpinBox::valueChanged, this, [this] { CopyToTwinEdit(B, A); });
    // The line edit inside takes the focus, but the spin box hears it too.
    A->installEventFilter(this);
    B->installEventFilter(this);
}

void TTwinEdits::SetBackground(const QColor &color)
{
    for (QSpinBox *edit : {A, B}) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, color);
        edit->setPalette(palette);
    }
}

void TTwinEdits::HighlightTwinEdits()
{
    SetBackground(Highlight);
}

void TTwinEdits::UnhighlightTwinEdits()
{
    // The edits' own Base colour was overwritten by the highlight, so the normal one is read from
    // A's parent and given to both.
    SetBackground(A->parentWidget() ? A->parentWidget()->palette().color(QPalette::Base)
                                    : QPalette().color(QPalette::Base));
}

void TTwinEdits::CopyToTwinEdit(QSpinBox *from, QSpinBox *to)
{
    // Needs equal ranges: setValue clamps, so 50 sent to a box already at its maximum of 40 raises
    // no change and leaves 50 beside 40.
    to->setValue(from->value());
}

bool TTwinEdits::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == A || watched == B) {
        if (event->type() == QEvent::FocusIn)
            HighlightTwinEdits();
        else if (event->type() == QEvent::FocusOut)
            UnhighlightTwinEdits();
    }
    return QObject::eventFilter(watched, event);
}
