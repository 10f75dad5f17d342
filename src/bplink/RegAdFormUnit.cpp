#include "RegAdFormUnit.h"

#include "SelectCardFormUnit.h"
#include "Common/ConfigFileFormat.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TRegAdForm::TRegAdForm(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Регистратор АД"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);

    PanelState03 = new QWidget(this);
    auto *cardLayout = new QVBoxLayout(PanelState03);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(new QLabel(QStringLiteral("Карта пациента, к которой будут добавлено измерение АД"), PanelState03));
    auto *cardRow = new QHBoxLayout;
    EditCardName = new QLineEdit(PanelState03);
    EditCardName->setReadOnly(true);
    PNGButtonSelectCard = new QToolButton(PanelState03);
    PNGButtonSelectCard->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    PNGButtonSelectCard->setAutoRaise(true);
    cardRow->addWidget(EditCardName, 1);
    cardRow->addWidget(PNGButtonSelectCard);
    cardLayout->addLayout(cardRow);
    connect(PNGButtonSelectCard, &QToolButton::clicked, this, &TRegAdForm::PNGButtonSelectCardClick);
    layout->addWidget(PanelState03);

    layout->addStretch(1);
    layout->addWidget(buttons);
}

void TRegAdForm::PNGButtonSelectCardClick()
{
    TConfigFile &settings = GlobalConfig();
    TSelectCardForm chooser(this, &settings);
    chooser.SetCardKinds(TSelectCardForm::ckAll);
    chooser.InitShowMode = settings.Card_Select_Mode;
    const int result = chooser.exec();
    settings.Card_Select_Mode = chooser.GetShowMode();
    if (result == TSelectCardForm::mrOk)
        EditCardName->setText(chooser.CardFileName);
}
