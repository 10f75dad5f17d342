/*
 * Two stored thresholds are edited here by single steps, from the buttons or the keyboard. Both
 * routes end in SetRiseValue and SetDeclineValue, which clamp the number and rewrite its text, so
 * the boxes keep showing what GetValues returns. Rejecting the dialog does not restore earlier
 * numbers, so a caller should read them back only after it was accepted.
 */
#include "STEdgeLevelUnit.h"

#include "CardTexts.h"
#include "Common/RepeatButtonUnit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

TSTEdgeLevelForm::TSTEdgeLevelForm(QWidget *parent, TTimerSource *timers) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Пороги ST"));
    auto *grid = new QGridLayout(this);
    // The pointers are taken by reference, so each call fills the form's own members with the
    // widgets it creates.
    auto row = [&](int r, QLabel *&label, const QString &caption, QLineEdit *&edit, TRepeatButton *&plus,
                   TRepeatButton *&minus) {
        label = new QLabel(caption, this);
        edit = new QLineEdit(this);
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight);
        edit->setFixedWidth(90);
        // Key presses in the box reach eventFilter first, where they become steps.
        edit->installEventFilter(this);
        plus = new TRepeatButton(this, timers);
        plus->SetCaption(QStringLiteral("+"));
        plus->setFixedSize(24, 22);
        minus = new TRepeatButton(this, timers);
        minus->SetCaption(QStringLiteral("-"));
        minus->setFixedSize(24, 22);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
        grid->addWidget(plus, r, 2);
        grid->addWidget(minus, r, 3);
    };
    row(0, LabelRiseST, QStringLiteral("Подъем сегмента ST, >="), Edit1, RepeatButton1plus, RepeatButton1minus);
    row(1, LabelDeclineST, QStringLiteral("Снижение сегмента ST, <="), Edit2, RepeatButton2plus, RepeatButton2minus);
    RepeatButton1plus->OnClick = [this](TRepeatButton *) { SetRiseValue(Rise + 1); };
    RepeatButton1minus->OnClick = [this](TRepeatButton *) { SetRiseValue(Rise - 1); };
    RepeatButton2plus->OnClick = [this](TRepeatButton *) { SetDeclineValue(Decline + 1); };
    RepeatButton2minus->OnClick = [this](TRepeatButton *) { SetDeclineValue(Decline - 1); };

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonOk = new QPushButton(QStringLiteral("Да"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonOk->setDefault(true);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 2, 0, 1, 4);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    SetValues(Rise, Decline, Scale);
}

QString TSTEdgeLevelForm::ValueText(int v, int scale)
{
    // 128 is the zero level: 133 at scale 20 passes 100 to StLevelText, and 123 passes -100.
    return CardTexts::StLevelText((v - 128) * scale) + QStringLiteral(" мВ");
}

void TSTEdgeLevelForm::SetValues(int rise, int decline, int scale)
{
    // The scale goes first, because both setters format their text with it.
    Scale = scale;
    SetRiseValue(rise);
    SetDeclineValue(decline);
}

void TSTEdgeLevelForm::GetValues(int &rise, int &decline) const
{
    rise = Rise;
    decline = Decline;
}

void TSTEdgeLevelForm::SetRiseValue(int v)
{
    // A rise stays at or above the zero level, at most 20 steps up; a repeating button simply
    // stops at the limit.
    Rise = std::clamp(v, 128, 148);
    Edit1->setText(ValueText(Rise, Scale));
}

void TSTEdgeLevelForm::SetDeclineValue(int v)
{
    // The mirror range, from 20 steps below the zero level up to it.
    Decline = std::clamp(v, 108, 128);
    Edit2->setText(ValueText(Decline, Scale));
}

void TSTEdgeLevelForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Edit1->setFocus();
}

bool TSTEdgeLevelForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == Edit1 || watched == Edit2)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Plus and minus count only from the keypad, while the arrows work on any key block.
        const bool keypad = key->modifiers() & Qt::KeypadModifier;
        int step = 0;
        if (key->key() == Qt::Key_Up || (keypad && key->key() == Qt::Key_Plus))
            step = 1;
        else if (key->key() == Qt::Key_Down || (keypad && key->key() == Qt::Key_Minus))
            step = -1;
        if (step != 0) {
            if (watched == Edit1)
                SetRiseValue(Rise + step);
            else
                SetDeclineValue(Decline + step);
            // The key is consumed even when clamping left the value unchanged.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
