// The options in the headers of the table, fragment and arrhythmia parts of
// the print form: each prepares its own part again when its value changes.
#include "CardPrintFormUnit.h"
#include "Common/RepeatButtonUnit.h"
#include "report/Report.h"
#include "report/ReportPreview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace {

// Builds a list already standing on the stored option. The object name matters, because OptionBox
// later finds the list by it. The header is the Qt parent and owns the list.
QComboBox *List(QWidget *header, const QString &name, const QStringList &items, int index)
{
    auto *box = new QComboBox(header);
    box->setObjectName(name);
    box->addItems(items);
    box->setCurrentIndex(index);
    return box;
}

// A shift of -10 .. +10 mm in 5 mm steps.
int StepShift(int shift, int step)
{
    // The clamp makes a step past an end harmless: 10 + 5 gives 15 and is cut back to 10, which
    // the setter then sees as unchanged.
    return std::clamp(shift + step, -10, 10);
}

} // namespace

// Parts 1, 3, 4 and 8 get controls, the other parts get none. Each control starts from the member
// that holds its option, and its handler goes through the matching setter, so the range check and
// the new preparation stay in one place.
void TCardPrintForm::AddPartOptions(int part, QWidget *header, QHBoxLayout *h)
{
    if (part == 1) {
        QComboBox *mode = List(header, QStringLiteral("ComboBox01Mode"),
                               {QStringLiteral("Таблица аритмий"), QStringLiteral("Таблица ST"), QStringLiteral("Выводить обе")},
                               TablesMode);
        // The activated signal comes only from a choice of the user, not from setCurrentIndex, so
        // a setter may move its list without being called again.
        connect(mode, &QComboBox::activated, this, [this](int i) { SetTablesMode(i); });
        h->addWidget(mode);
    } else if (part == 3) {
        QComboBox *perPage = List(header, QStringLiteral("ComboBox03FragPerPage"),
                                  {QStringLiteral(" 1 фр/лист "), QStringLiteral(" 2 фр/лист "), QStringLiteral(" 3 фр/лист "),
                                   QStringLiteral(" 4 фр/лист "), QStringLiteral(" 5 фр/лист ")},
                                  FragmentsPerSheet - 1);
        QComboBox *hZoom = List(header, QStringLiteral("ComboBox03HZoom"),
                                {QStringLiteral(" 12.5 мм/сек"), QStringLiteral(" 25 мм/сек"), QStringLiteral(" 50 мм/сек")},
                                FragmentHZoom);
        QComboBox *vZoom = List(header, QStringLiteral("ComboBox03VZoom"),
                                {QStringLiteral(" 2.5 мм/мВ "), QStringLiteral(" 5 мм/мВ "), QStringLiteral(" 10 мм/мВ "),
                                 QStringLiteral(" 20 мм/мВ "), QStringLiteral(" 40 мм/мВ ")},
                                FragmentVZoom);
        // The list counts from 0 and the option from 1: index 4, the last entry, means 5 fragments
        // per sheet.
        connect(perPage, &QComboBox::activated, this, [this](int i) { SetFragmentsPerSheet(i + 1); });
        connect(hZoom, &QComboBox::activated, this, [this](int i) { SetFragmentHZoom(i); });
        connect(vZoom, &QComboBox::activated, this, [this](int i) { SetFragmentVZoom(i); });
        auto *options = new QPushButton(QStringLiteral("Сдвиг"), header);
        options->setObjectName(QStringLiteral("Button03Options"));
        options->setToolTip(QStringLiteral("Сдвиг графика каналов"));
        // The channel count must not exceed the size of the shift array the menu works on: 2 for
        // FragmentShift here, 3 for FullEcgShift in part 8.
        PopupMenu03Options = MakeShiftMenu(options, 3, 2);
        for (QWidget *w : std::initializer_list<QWidget *>{perPage, hZoom, vZoom, options})
            h->addWidget(w);
    } else if (part == 8) {
        QComboBox *hZoom = List(header, QStringLiteral("ComboBox08HZoom"),
                                {QStringLiteral(" 12.5 мм/сек"), QStringLiteral(" 25 мм/сек"), QStringLiteral(" 50 мм/сек")},
                                FullEcgHZoom);
        QComboBox *vZoom = List(header, QStringLiteral("ComboBox08VZoom"),
                                {QStringLiteral(" 2.5 мм/мВ "), QStringLiteral(" 5 мм/мВ "), QStringLiteral(" 10 мм/мВ "),
                                 QStringLiteral(" 20 мм/мВ "), QStringLiteral(" 40 мм/мВ ")},
                                FullEcgVZoom);
        connect(hZoom, &QComboBox::activated, this, [this](int i) { SetFullEcgHZoom(i); });
        connect(vZoom, &QComboBox::activated, this, [this](int i) { SetFullEcgVZoom(i); });
        auto *options = new QPushButton(QStringLiteral("Сдвиг"), header);
        options->setObjectName(QStringLiteral("Button08Options"));
        options->setToolTip(QStringLiteral("Сдвиг графика каналов"));
        PopupMenu08Options = MakeShiftMenu(options, 8, 3);
        for (QWidget *w : std::initializer_list<QWidget *>{hZoom, vZoom, options})
            h->addWidget(w);
    } else if (part == 4) {
        auto *label = new QLabel(QStringLiteral("Аритмий на лист"), header);
        label->setObjectName(QStringLiteral("Label04ArithmPerPage"));
        Edit04ArithmPerPage = new QLineEdit(QString::number(ArrhythmiasPerSheet), header);
        Edit04ArithmPerPage->setObjectName(QStringLiteral("Edit04ArithmPerPage"));
        // The number is changed through the two buttons only, so no typed text has to be parsed or
        // checked; SetArrhythmiasPerSheet writes the new value here.
        Edit04ArithmPerPage->setReadOnly(true);
        Edit04ArithmPerPage->setFixedWidth(32);
        RepeatButton04Plus = new TRepeatButton(header);
        RepeatButton04Minus = new TRepeatButton(header);
        RepeatButton04Plus->SetCaption(QStringLiteral("+"));
        RepeatButton04Minus->SetCaption(QStringLiteral("−"));
        for (TRepeatButton *b : {RepeatButton04Plus, RepeatButton04Minus}) {
            b->setFixedSize(25, 25);
            b->SetDelayOne(500);
            b->SetDelayTwo(100);
        }
        // The sum may leave the range: at 8 a further plus passes 9, which the setter clamps back
        // to 8 and drops as unchanged.
        RepeatButton04Plus->OnClick = [this](TRepeatButton *) { SetArrhythmiasPerSheet(ArrhythmiasPerSheet + 1); };
        RepeatButton04Minus->OnClick = [this](TRepeatButton *) { SetArrhythmiasPerSheet(ArrhythmiasPerSheet - 1); };
        for (QWidget *w : std::initializer_list<QWidget *>{label, Edit04ArithmPerPage, RepeatButton04Plus, RepeatButton04Minus})
            h->addWidget(w);
    }
}

// Builds one submenu per channel, followed by the reset item. ShiftMenuPopup finds the items by
// this order, so a new item must not break it. The widget passed in has to be a QPushButton, since
// it is cast to one below.
QMenu *TCardPrintForm::MakeShiftMenu(QWidget *button, int part, int channels)
{
    const QString n = QStringLiteral("NReport0%1").arg(part);
    auto *menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("PopupMenu0%1Options").arg(part));
    // The handlers keep this pointer into the form's own array and read the shift when they run,
    // so they always step from the current value and not from the one at creation.
    int *shift = part == 3 ? FragmentShift : FullEcgShift;
    for (int c = 0; c < channels; ++c) {
        QMenu *channel = menu->addMenu(QStringLiteral("%1 канал").arg(c + 1));
        channel->setObjectName(n + QStringLiteral("Chan%1Shift").arg(c + 1));
        QAction *up = channel->addAction(QStringLiteral("Сдвинуть вверх на 5 мм"));
        QAction *down = channel->addAction(QStringLiteral("Сдвинуть вниз на 5 мм"));
        up->setObjectName(n + QStringLiteral("Chan%1ShiftUp").arg(c + 1));
        down->setObjectName(n + QStringLiteral("Chan%1ShiftDn").arg(c + 1));
        connect(up, &QAction::triggered, this, [this, part, c, shift] { SetShift(part, c, StepShift(shift[c], 5)); });
        connect(down, &QAction::triggered, this, [this, part, c, shift] { SetShift(part, c, StepShift(shift[c], -5)); });
        // A shift at its end stops there: its menu item is disabled.
        connect(channel, &QMenu::aboutToShow, this, [shift, c, up, down] {
            up->setEnabled(shift[c] < 10);
            down->setEnabled(shift[c] > -10);
        });
    }
    QAction *clear = menu->addAction(QStringLiteral("Сброс"));
    clear->setObjectName(n + QStringLiteral("ClearShift"));
    // Channels go through their setters one by one. One already at 0 costs nothing, while each
    // shifted one has the part prepared again.
    connect(clear, &QAction::triggered, this, [this, part, channels] {
        for (int c = 0; c < channels; ++c)
            SetShift(part, c, 0);
    });
    connect(menu, &QMenu::aboutToShow, this, [this, part] {
        part == 3 ? PopupMenu03OptionsPopup() : PopupMenu08OptionsPopup();
    });
    // The popup position is the button's lower left corner in screen coordinates. Showing the menu
    // emits aboutToShow, which brings captions and enabled states up to date first.
    connect(static_cast<QPushButton *>(button), &QPushButton::clicked, this,
            [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
    return menu;
}

namespace {
// "1 канал = +5 мм", "2 канал = 0 мм"; each arrow enabled while its way is open.
void ShiftMenuPopup(QMenu *menu, const int *shift, int channels)
{
    // Relies on the layout made by MakeShiftMenu: the first actions are the channel submenus, each
    // holding up and then down, and the last action is the reset.
    const QList<QAction *> items = menu->actions();
    bool any = false;
    for (int c = 0; c < channels && c < items.size(); ++c) {
        const int v = shift[c];
        any = any || v != 0;
        // The sign is written apart from the absolute value, so that zero carries none: 5 gives
        // "+5", -5 gives "-5" and 0 gives "0".
        items[c]->setText(QStringLiteral("%1 канал = ").arg(c + 1) + (v > 0 ? QStringLiteral("+") : v < 0 ? QStringLiteral("-") : QString()) +
                          QString::number(std::abs(v)) + QStringLiteral(" мм"));
        const QList<QAction *> arrows = items[c]->menu()->actions();
        arrows[0]->setEnabled(v < 10);
        arrows[1]->setEnabled(v > -10);
    }
    // The reset is offered only when at least one channel is shifted.
    items.last()->setEnabled(any);
}
} // namespace

void TCardPrintForm::PopupMenu03OptionsPopup()
{
    ShiftMenuPopup(PopupMenu03Options, FragmentShift, 2);
}

void TCardPrintForm::PopupMenu08OptionsPopup()
{
    ShiftMenuPopup(PopupMenu08Options, FullEcgShift, 3);
}

// Routes a channel counted from 0 to its setter. The shift setters store the value as it comes;
// the range of -10 to 10 is kept by the menu, which passes either a StepShift result or 0.
void TCardPrintForm::SetShift(int part, int channel, int value)
{
    if (part == 3)
        channel == 0 ? SetFragmentShift1(value) : SetFragmentShift2(value);
    else if (channel == 0)
        SetFullEcgShift1(value);
    else
        channel == 1 ? SetFullEcgShift2(value) : SetFullEcgShift3(value);
}

QComboBox *TCardPrintForm::OptionBox(const QString &name) const
{
    // The search goes through all nested children, so a list inside a part's header is found from
    // the form. The result is null when no list has that name.
    return findChild<QComboBox *>(name);
}

void TCardPrintForm::RebuildPart(int part, bool blockOptions)
{
    // The preview shows no half-made sheets; the options stay open only to
    // the controls that queue their change (blockOptions false).
    QWidget *blocked = blockOptions ? static_cast<QWidget *>(PanelPreview) : PartPreviews[static_cast<size_t>(part)];
    // The order matters: the preview is blocked, the report is prepared, and only then are the
    // finished pages handed to the preview, before input is let in again. The part's report and
    // preview must both exist.
    blocked->setEnabled(false);
    PreparePart(part);
    PartPreviews[static_cast<size_t>(part)]->ShowPrepared(&PartReports[static_cast<size_t>(part)]->PreviewPages());
    blocked->setEnabled(true);
}

bool TCardPrintForm::StoreOption(int &member, int value, const QString &listName)
{
    if (value == member)
        return false;
    member = value;
    // Options without a list, such as the shifts, pass an empty name. For the others the value
    // itself must be the list index, which is why FragmentsPerSheet, counted from 1, does not come
    // through here.
    if (QComboBox *box = listName.isEmpty() ? nullptr : OptionBox(listName))
        box->setCurrentIndex(value);
    return true;
}

void TCardPrintForm::RebuildFragmentReport()
{
    RebuildPart(3);
}

void TCardPrintForm::SetTablesMode(int value)
{
    // The range matches the three entries of the mode list. Clamping comes before the comparison,
    // so a value beyond the end does not prepare the part again when the end is already set.
    value = std::clamp(value, 0, 2);
    if (value == TablesMode)
        return;
    TablesMode = value;
    RebuildPart(1);
}

void TCardPrintForm::SetFragmentsPerSheet(int value)
{
    value = std::clamp(value, 1, 5);
    if (value == FragmentsPerSheet)
        return;
    FragmentsPerSheet = value;
    // The value is one more than its list index: 3 fragments per sheet select entry 2.
    if (QComboBox *box = OptionBox(QStringLiteral("ComboBox03FragPerPage")))
        box->setCurrentIndex(value - 1);
    RebuildFragmentReport();
}

void TCardPrintForm::SetFragmentHZoom(int value)
{
    // The value is clamped before it is compared and stored: 7 becomes 2, and if 2 is already set
    // nothing is prepared again.
    if (StoreOption(FragmentHZoom, std::clamp(value, 0, 2), QStringLiteral("ComboBox03HZoom")))
        RebuildFragmentReport();
}

void TCardPrintForm::SetFragmentVZoom(int value)
{
    if (StoreOption(FragmentVZoom, std::clamp(value, 0, 4), QStringLiteral("ComboBox03VZoom")))
        RebuildFragmentReport();
}

void TCardPrintForm::SetFragmentShift1(int value)
{
    if (StoreOption(FragmentShift[0], value, QString()))
        RebuildFragmentReport();
}

void TCardPrintForm::SetFragmentShift2(int value)
{
    if (StoreOption(FragmentShift[1], value, QString()))
        RebuildFragmentReport();
}

void TCardPrintForm::SetArrhythmiasPerSheet(int value)
{
    value = std::clamp(value, 1, 8);
    if (value == ArrhythmiasPerSheet)
        return;
    ArrhythmiasPerSheet = value;
    if (Edit04ArithmPerPage)
        Edit04ArithmPerPage->setText(QString::number(value));
    // The + and - buttons count clicks; the report follows once the click
    // is handled. Laying it out inside the click would hold the button's
    // press and its repeat while the window is blocked, and clicks made
    // meanwhile would meet a disabled window. Clicks that come before the
    // report is laid out again are all in the one value it then uses; a
    // click while it is laid out has it laid out once more when it ends.
    ArrhythmiaRebuildDue = true;
    // The flag is raised before this test, so a layout in progress finds it in its loop and no
    // further timer is needed.
    if (ArrhythmiaRebuilding)
        return;
    // Several clicks may each queue a call before the first one runs. Going from 8 to 7 to 6
    // queues two: the first lays the report out with 6, the second finds the flag down and does
    // nothing.
    QTimer::singleShot(0, this, [this] {
        if (ArrhythmiaRebuilding)
            return;
        ArrhythmiaRebuilding = true;
        while (ArrhythmiaRebuildDue) {
            // The flag is lowered before the layout starts. Lowering it afterwards would lose a
            // change that arrives while the sheets are being made.
            ArrhythmiaRebuildDue = false;
            // Passing false blocks just this part's preview, so the plus and minus buttons stay
            // usable during the layout.
            RebuildPart(4, false);
        }
        ArrhythmiaRebuilding = false;
    });
}

void TCardPrintForm::RebuildFullEcgReport()
{
    RebuildPart(8);
}

void TCardPrintForm::SetFullEcgHZoom(int value)
{
    if (StoreOption(FullEcgHZoom, std::clamp(value, 0, 2), QStringLiteral("ComboBox08HZoom")))
        RebuildFullEcgReport();
}

void TCardPrintForm::SetFullEcgVZoom(int value)
{
    // Five scales are offered, so the index runs from 0 to 4, against 0 to 2 for the horizontal
    // one.
    if (StoreOption(FullEcgVZoom, std::clamp(value, 0, 4), QStringLiteral("ComboBox08VZoom")))
        RebuildFullEcgReport();
}

void TCardPrintForm::SetFullEcgShift1(int value)
{
    // Choosing a shift already in force returns false here and leaves the prepared sheets as they
    // are.
    if (StoreOption(FullEcgShift[0], value, QString()))
        RebuildFullEcgReport();
}

void TCardPrintForm::SetFullEcgShift2(int value)
{
    if (StoreOption(FullEcgShift[1], value, QString()))
        RebuildFullEcgReport();
}

void TCardPrintForm::SetFullEcgShift3(int value)
{
    if (StoreOption(FullEcgShift[2], value, QString()))
        RebuildFullEcgReport();
}
