/*
 * Builds a dialog that lets the user pick one lead or lead group and hands the choice back as a
 * bit mask. A fixed table for the channel count drives everything: the constructor makes one radio
 * button per entry, and later steps match button i with entry i, so both must keep the same order.
 * The mask passed in only selects the starting button; it is replaced when the choice is
 * confirmed.
 */
#include "MiniEcgSelectLeadFormUnit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace FullEcg {

// The constructor and LeadChoices both go through this, so the panel name and the table agree: a
// count of 8 is treated as 1 in both places.
int LeadChooserChannels(int channels)
{
    return channels == 2 || channels == 3 || channels == 12 ? channels : 1;
}

const std::vector<TLeadChoice> &LeadChoices(int channels)
{
    static const std::vector<TLeadChoice> one = {{"RadioButton01_1", "Канал I", 1, true}};
    static const std::vector<TLeadChoice> two = {
        {"RadioButton02_1", "Канал I", 1, false},
        {"RadioButton02_2", "Канал II", 2, false},
        {"RadioButton02_12", "Каналы I, II", 3, true},
    };
    static const std::vector<TLeadChoice> three = {
        {"RadioButton03_1", "Канал I", 1, false},        {"RadioButton03_2", "Канал II", 2, false},
        {"RadioButton03_3", "Канал III", 4, false},      {"RadioButton03_12", "Каналы I, II", 3, false},
        {"RadioButton03_13", "Каналы I, III", 5, false}, {"RadioButton03_23", "Каналы II, III", 6, false},
        {"RadioButton03_123", "Каналы I, II, III", 7, true},
    };
    // A single lead has one bit, in the order of the first twelve entries, and a group is the sum
    // of its leads: 8 + 16 + 32 = 56 for aVR, aVL and aVF. One entry is marked as default. The
    // last four entries are the groups, which the layout relies on.
    static const std::vector<TLeadChoice> twelve = {
        {"RadioButton04_1", "Канал I", 1, false},
        {"RadioButton04_2", "Канал II", 2, false},
        {"RadioButton04_3", "Канал III", 4, false},
        {"RadioButton04_aR", "Канал aVR", 8, false},
        {"RadioButton04_aL", "Канал aVL", 16, false},
        {"RadioButton04_aF", "Канал aVF", 32, false},
        {"RadioButton04_V1", "Канал V1", 64, false},
        {"RadioButton04_V2", "Канал V2", 128, false},
        {"RadioButton04_V3", "Канал V3", 256, false},
        {"RadioButton04_V4", "Канал V4", 512, false},
        {"RadioButton04_V5", "Канал V5", 1024, false},
        {"RadioButton04_V6", "Канал V6", 2048, false},
        {"RadioButton04_123", "Каналы I, II, III", 7, true},
        {"RadioButton04_RLF", "Каналы aVR, aVL, aVF", 56, false},
        {"RadioButton04_V123", "Каналы V1, V2, V3", 448, false},
        {"RadioButton04_V456", "Каналы V4, V5, V6", 3584, false},
    };
    switch (LeadChooserChannels(channels)) {
    case 2: return two;
    case 3: return three;
    case 12: return twelve;
    default: return one;
    }
}

} // namespace FullEcg

using namespace FullEcg;

TMiniEcgSelectLeadForm::TMiniEcgSelectLeadForm(QWidget *owner, int channelCount, int leadMask)
    : QDialog(owner), ChannelCount(LeadChooserChannels(channelCount)), LeadMask(leadMask)
{
    setWindowTitle(QStringLiteral("Выбор выводимых отведений"));
    // A dialog border: a title and a close box, nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Qt's parent objects own the widgets and layouts made here, so the member pointers are never
    // deleted by hand.
    auto *root = new QVBoxLayout(this);
    Panel = new QGroupBox(QStringLiteral(" Выводимые каналы ЭКГ (мини график) "), this);
    static const char *const kPanels[] = {"Panel01lead", "Panel02lead", "Panel03lead", "Panel12lead"};
    Panel->setObjectName(QString::fromLatin1(kPanels[ChannelCount == 12 ? 3 : ChannelCount - 1]));
    auto *grid = new QGridLayout(Panel);
    const std::vector<TLeadChoice> &choices = LeadChoices(ChannelCount);
    // Twelve leads in columns of six, the groups in a column of their own.
    const int perColumn = ChannelCount == 12 ? 6 : int(choices.size());
    for (size_t i = 0; i < choices.size(); ++i) {
        auto *b = new QRadioButton(QString::fromUtf8(choices[i].Caption), Panel);
        b->setObjectName(QString::fromLatin1(choices[i].Name));
        // Rows fill up before columns: with twelve channels entry 7 goes to row 1 of column 1, and
        // the groups, from entry 12 on, to column 2. The buttons share Panel as parent, which
        // makes them exclude one another.
        grid->addWidget(b, int(i) % perColumn, int(i) / perColumn);
        Buttons.push_back(b);
    }
    root->addWidget(Panel);
    auto *buttons = new QHBoxLayout;
    ButtonDefault = new QPushButton(QStringLiteral("По умолчанию"), this);
    ButtonOk = new QPushButton(QStringLiteral("Да"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonOk->setDefault(true);
    buttons->addWidget(ButtonDefault);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    root->addLayout(buttons);
    connect(ButtonDefault, &QPushButton::clicked, this, &TMiniEcgSelectLeadForm::ButtonDefaultClick);
    connect(ButtonOk, &QPushButton::clicked, this, &TMiniEcgSelectLeadForm::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TMiniEcgSelectLeadForm::ButtonCancelClick);
    // Comes last because it checks one of the buttons created above.
    FormCreate();
}

// Only an exact match of the mask selects a button. With three channels, mask 8 is in no entry, so
// the default, mask 7, is checked instead.
void TMiniEcgSelectLeadForm::FormCreate()
{
    const std::vector<TLeadChoice> &choices = LeadChoices(ChannelCount);
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].Mask == LeadMask) {
            Buttons[i]->setChecked(true);
            return;
        }
    ButtonDefaultClick();
}

// Moves the check mark only; LeadMask keeps its value until the choice is confirmed, so cancelling
// afterwards still discards it.
void TMiniEcgSelectLeadForm::ButtonDefaultClick()
{
    const std::vector<TLeadChoice> &choices = LeadChoices(ChannelCount);
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].Default)
            Buttons[i]->setChecked(true);
}

void TMiniEcgSelectLeadForm::ButtonOkClick()
{
    // The fallback if no button is checked. The mask is settled before accept(), so whoever reacts
    // to the dialog closing reads the new value.
    LeadMask = 1;
    const std::vector<TLeadChoice> &choices = LeadChoices(ChannelCount);
    for (size_t i = 0; i < choices.size(); ++i)
        if (Buttons[i]->isChecked())
            LeadMask = choices[i].Mask;
    accept();
}

void TMiniEcgSelectLeadForm::ButtonCancelClick()
{
    reject();
}
