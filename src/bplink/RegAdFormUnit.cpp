#include "RegAdFormUnit.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

TRegAdForm::TRegAdForm(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Регистратор АД"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(buttons);
}
