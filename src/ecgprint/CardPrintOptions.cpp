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

#include <algorithm>

namespace {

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
    return std::clamp(shift + step, -10, 10);
}

} // namespace

void TCardPrintForm::AddPartOptions(int part, QWidget *header, QHBoxLayout *h)
{
    if (part == 1) {
        QComboBox *mode = List(header, QStringLiteral("ComboBox01Mode"),
                               {QStringLiteral("Таблица аритмий"), QStringLiteral("Таблица ST"), QStringLiteral("Выводить обе")},
                               TablesMode);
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
        connect(perPage, &QComboBox::activated, this, [this](int i) { SetFragmentsPerSheet(i + 1); });
        connect(hZoom, &QComboBox::activated, this, [this](int i) { SetFragmentHZoom(i); });
        connect(vZoom, &QComboBox::activated, this, [this](int i) { SetFragmentVZoom(i); });
        auto *options = new QPushButton(QStringLiteral("Сдвиг"), header);
        options->setObjectName(QStringLiteral("Button03Options"));
        options->setToolTip(QStringLiteral("Сдвиг графика каналов"));
        PopupMenu03Options = new QMenu(options);
        for (int c = 0; c < 2; ++c) {
            QMenu *channel = PopupMenu03Options->addMenu(QStringLiteral("%1 канал").arg(c + 1));
            channel->setObjectName(QStringLiteral("NReport03Chan%1Shift").arg(c + 1));
            auto set = [this, c](int value) { c == 0 ? SetFragmentShift1(value) : SetFragmentShift2(value); };
            QAction *up = channel->addAction(QStringLiteral("Сдвинуть вверх на 5 мм"));
            QAction *down = channel->addAction(QStringLiteral("Сдвинуть вниз на 5 мм"));
            connect(up, &QAction::triggered, this, [this, c, set] { set(StepShift(FragmentShift[c], 5)); });
            connect(down, &QAction::triggered, this, [this, c, set] { set(StepShift(FragmentShift[c], -5)); });
            // A shift at its end stops there: its menu item is disabled.
            connect(channel, &QMenu::aboutToShow, this, [this, c, up, down] {
                up->setEnabled(FragmentShift[c] < 10);
                down->setEnabled(FragmentShift[c] > -10);
            });
        }
        QAction *clear = PopupMenu03Options->addAction(QStringLiteral("Сброс"));
        connect(clear, &QAction::triggered, this, [this] {
            if (FragmentShift[0] == 0 && FragmentShift[1] == 0)
                return;
            FragmentShift[0] = FragmentShift[1] = 0;
            RebuildFragmentReport();
        });
        connect(options, &QPushButton::clicked, this,
                [options, this] { PopupMenu03Options->popup(options->mapToGlobal(QPoint(0, options->height()))); });
        for (QWidget *w : std::initializer_list<QWidget *>{perPage, hZoom, vZoom, options})
            h->addWidget(w);
    } else if (part == 4) {
        auto *label = new QLabel(QStringLiteral("Аритмий на лист"), header);
        label->setObjectName(QStringLiteral("Label04ArithmPerPage"));
        Edit04ArithmPerPage = new QLineEdit(QString::number(ArrhythmiasPerSheet), header);
        Edit04ArithmPerPage->setObjectName(QStringLiteral("Edit04ArithmPerPage"));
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
        RepeatButton04Plus->OnClick = [this](TRepeatButton *) { SetArrhythmiasPerSheet(ArrhythmiasPerSheet + 1); };
        RepeatButton04Minus->OnClick = [this](TRepeatButton *) { SetArrhythmiasPerSheet(ArrhythmiasPerSheet - 1); };
        for (QWidget *w : std::initializer_list<QWidget *>{label, Edit04ArithmPerPage, RepeatButton04Plus, RepeatButton04Minus})
            h->addWidget(w);
    }
}

QComboBox *TCardPrintForm::OptionBox(const QString &name) const
{
    return findChild<QComboBox *>(name);
}

void TCardPrintForm::RebuildPart(int part)
{
    PanelPreview->setEnabled(false);
    PreparePart(part);
    PartPreviews[static_cast<size_t>(part)]->ShowPrepared(&PartReports[static_cast<size_t>(part)]->PreviewPages());
    PanelPreview->setEnabled(true);
}

void TCardPrintForm::RebuildFragmentReport()
{
    RebuildPart(3);
}

void TCardPrintForm::SetTablesMode(int value)
{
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
    if (QComboBox *box = OptionBox(QStringLiteral("ComboBox03FragPerPage")))
        box->setCurrentIndex(value - 1);
    RebuildFragmentReport();
}

void TCardPrintForm::SetFragmentHZoom(int value)
{
    value = std::clamp(value, 0, 2);
    if (value == FragmentHZoom)
        return;
    FragmentHZoom = value;
    if (QComboBox *box = OptionBox(QStringLiteral("ComboBox03HZoom")))
        box->setCurrentIndex(value);
    RebuildFragmentReport();
}

void TCardPrintForm::SetFragmentVZoom(int value)
{
    value = std::clamp(value, 0, 4);
    if (value == FragmentVZoom)
        return;
    FragmentVZoom = value;
    if (QComboBox *box = OptionBox(QStringLiteral("ComboBox03VZoom")))
        box->setCurrentIndex(value);
    RebuildFragmentReport();
}

void TCardPrintForm::SetFragmentShift1(int value)
{
    if (value == FragmentShift[0])
        return;
    FragmentShift[0] = value;
    RebuildFragmentReport();
}

void TCardPrintForm::SetFragmentShift2(int value)
{
    if (value == FragmentShift[1])
        return;
    FragmentShift[1] = value;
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
    RebuildPart(4);
}
