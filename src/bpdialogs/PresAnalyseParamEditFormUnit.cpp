/*
 * Shows a set of analysis parameters in a panel of fields and writes it back. The name tables
 * yield the keys under which m_edits and m_times hold the fields, and four lists pair the same
 * names with addresses inside a TPresAnalyseParams, so loading and storing are loops over those
 * pairs. LoadParams fills the fields and remembers the category that the preset button needs;
 * StoreParams writes the fields to the caller's set. The panel is placed by hand under two scroll
 * bars, and the window is fitted to the screen when first shown.
 */
#include "PresAnalyseParamEditFormUnit.h"

#include "DialogButtons.h"
#include "Common/ClampSpinEditUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/DelphiTime.h"
#include "Common/TwinEditUnit.h"
#include "platform/ScreenFit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using TIntFields = std::vector<std::pair<QString, int32_t *>>;
using TTimeFields = std::vector<std::pair<QString, double *>>;

// The order of each table is that of the pointer array in the matching function below and of the
// rows or entries in the matching group. Change them together, or a field would edit another
// parameter than its caption says.
const char *const kLimitNames[4] = {"SystAd", "DiastAd", "PulseAd", "Hr"};
const char *const kNormalNames[4] = {"HyperSad", "HyperDad", "HypoSad", "HypoDad"};
const char *const kPeriodNames[4] = {"Day", "Night", "Spec1", "Spec2"};
const char *const kStatNames[6] = {"SadDay", "SadNight", "SadAll", "DadDay", "DadNight", "DadAll"};

// i runs from 0 to 3 and is not checked. The result points into p and must not be used after p is
// gone.
TPresLimits *AutoLimits(TPresAnalyseParams &p, int i)
{
    TPresLimits *all[4] = {&p.AutoRejectSad, &p.AutoRejectDad, &p.AutoRejectPad, &p.AutoRejectHr};
    return all[i];
}

TPresLimits *NormalLimits(TPresAnalyseParams &p, int i)
{
    TPresLimits *all[4] = {&p.NormalHyperSad, &p.NormalHyperDad, &p.NormalHypoSad, &p.NormalHypoDad};
    return all[i];
}

TPresStatNorm *StatNorm(TPresAnalyseParams &p, int i)
{
    // SAD before DAD, each as day, night and whole day, which lets CreateStatGroup get the grid
    // cell from the index.
    TPresStatNorm *all[6] = {&p.StatSadDay, &p.StatSadNight, &p.StatSadAll,
                             &p.StatDadDay, &p.StatDadNight, &p.StatDadAll};
    return all[i];
}

bool IsAllDay(int stat)
{
    // SadAll and DadAll in kStatNames.
    return stat == 2 || stat == 5;
}

// Every single spin edit and its field.
TIntFields SingleFields(TPresAnalyseParams &p)
{
    // Holds 4 limits with two ends, 4 norms with four periods and 3 durations: 8 + 16 + 3 = 27
    // pairs. The addresses lead into p, so writing through them changes it.
    TIntFields f;
    for (int i = 0; i < 4; ++i) {
        f.push_back({QStringLiteral("EditAuto%1Min").arg(QLatin1String(kLimitNames[i])), &AutoLimits(p, i)->Min});
        f.push_back({QStringLiteral("EditAuto%1Max").arg(QLatin1String(kLimitNames[i])), &AutoLimits(p, i)->Max});
    }
    for (int i = 0; i < 4; ++i) {
        TPresLimits *l = NormalLimits(p, i);
        int32_t *periods[4] = {&l->Day, &l->Night, &l->Spec1, &l->Spec2};
        for (int k = 0; k < 4; ++k)
            f.push_back({QStringLiteral("EditNormal%1%2").arg(QLatin1String(kNormalNames[i]), QLatin1String(kPeriodNames[k])),
                         periods[k]});
    }
    f.push_back({QStringLiteral("EditAdaptationTime"), &p.AdaptationTime});
    f.push_back({QStringLiteral("EditWhiteDresTime1"), &p.WhiteCoatFirst});
    f.push_back({QStringLiteral("EditWhiteDresTime2"), &p.WhiteCoatLast});
    return f;
}

// Every threshold pair by the stem of its two edits ("EditStatSadDay1").
// The 24-hour entries show no lower bound: their pairs are the upper two.
TIntFields PairFields(TPresAnalyseParams &p)
{
    TIntFields f;
    for (int i = 0; i < 6; ++i) {
        TPresStatNorm *n = StatNorm(p, i);
        // The number in a name counts shown thresholds, not members: EditStatSadDay1 is NormMin,
        // but EditStatSadAll1 is NormMax. NormMin of the 24-hour entries is in no pair, so storing
        // leaves it as it was.
        std::vector<int32_t *> thresholds = IsAllDay(i) ? std::vector<int32_t *>{&n->NormMax, &n->LimitMax}
                                                        : std::vector<int32_t *>{&n->NormMin, &n->NormMax, &n->LimitMax};
        for (size_t k = 0; k < thresholds.size(); ++k)
            f.push_back({QStringLiteral("EditStat%1%2").arg(QLatin1String(kStatNames[i])).arg(k + 1), thresholds[k]});
    }
    return f;
}

// Kept apart from MorningTimes because the preset button replaces the morning intervals and leaves
// these times as the user set them.
TTimeFields IntervalTimes(TPresAnalyseParams &p)
{
    return {{QStringLiteral("DateTimeDayBegin"), &p.DayBegin},
            {QStringLiteral("DateTimeNightBegin"), &p.NightBegin},
            {QStringLiteral("DateTimeSpec1Begin"), &p.SpecIntervals[0].Begin},
            {QStringLiteral("DateTimeSpec1End"), &p.SpecIntervals[0].End},
            {QStringLiteral("DateTimeSpec2Begin"), &p.SpecIntervals[1].Begin},
            {QStringLiteral("DateTimeSpec2End"), &p.SpecIntervals[1].End}};
}

TTimeFields MorningTimes(TPresAnalyseParams &p)
{
    return {{QStringLiteral("DateTimeMorningInt1Begin"), &p.MorningIntervals[0].Begin},
            {QStringLiteral("DateTimeMorningInt1End"), &p.MorningIntervals[0].End},
            {QStringLiteral("DateTimeMorningInt2Begin"), &p.MorningIntervals[1].Begin},
            {QStringLiteral("DateTimeMorningInt2End"), &p.MorningIntervals[1].End}};
}

QLabel *Caption(QWidget *parent, const char *text)
{
    return new QLabel(QString::fromUtf8(text), parent);
}

} // namespace

TPresAnalyseParamEditForm::TPresAnalyseParamEditForm(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Параметры анализа"));
    // These two have no field in the dialog. They are carried from LoadParams or the preset button
    // through to StoreParams.
    DiagramThresholds[0] = DiagramThresholds[1] = TPresStatNorm{};
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PanelBase = new QWidget(this);
    PanelBase->setObjectName(QStringLiteral("PanelBase"));
    layout->addWidget(PanelBase, 1);
    PanelConfig = new QWidget(PanelBase);
    PanelConfig->setObjectName(QStringLiteral("PanelConfig"));
    ScrollBarConfig = new QScrollBar(Qt::Vertical, PanelBase);
    ScrollBarConfig->setObjectName(QStringLiteral("ScrollBarConfig"));
    connect(ScrollBarConfig, &QScrollBar::valueChanged, this, &TPresAnalyseParamEditForm::ScrollBarConfigChange);
    ScrollBarConfigHorz = new QScrollBar(Qt::Horizontal, PanelBase);
    ScrollBarConfigHorz->setObjectName(QStringLiteral("ScrollBarConfigHorz"));
    ScrollBarConfigHorz->hide();
    connect(ScrollBarConfigHorz, &QScrollBar::valueChanged, this, &TPresAnalyseParamEditForm::ScrollBarConfigChange);
    // PanelBase has no layout; its resize events, caught by the filter, are what makes
    // PanelBaseResize place the panel and the bars.
    PanelBase->installEventFilter(this);

    // Three columns over the statistics thresholds (pressure by row, period
    // by column): the whole dialog fits a 1366 x 768 screen.
    auto *config = new QVBoxLayout(PanelConfig);
    auto *top = new QHBoxLayout;
    const auto column = [top](std::initializer_list<QWidget *> groups) {
        auto *box = new QVBoxLayout;
        for (QWidget *group : groups)
            box->addWidget(group);
        box->addStretch();
        top->addLayout(box);
    };
    // A braced list is evaluated from left to right, so the groups are created from top to bottom,
    // column by column. Qt's default Tab order follows the order of creation.
    column({CreateAutoGroup(PanelConfig), CreateNormalGroup(PanelConfig)});
    column({CreateIntervalGroup(PanelConfig), CreateMorningGroup(PanelConfig), CreateWhiteCoatGroup(PanelConfig)});
    column({CreateAverageGroup(PanelConfig), CreateAdaptationGroup(PanelConfig), CreateCosinorGroup(PanelConfig)});
    config->addLayout(top);
    config->addWidget(CreateStatGroup(PanelConfig));
    config->addStretch();
    config->setContentsMargins(6, 4, 6, 4);
    // The search is recursive and so reaches the six entries nested in the statistics group too.
    // It runs after the groups are built, as each needs its layout by now; those laid out as a row
    // have no vertical spacing to set.
    for (QGroupBox *group : PanelConfig->findChildren<QGroupBox *>()) {
        group->layout()->setContentsMargins(6, 2, 6, 2);
        if (auto *grid = qobject_cast<QGridLayout *>(group->layout()))
            grid->setVerticalSpacing(2);
    }

    auto *buttonPanel = new QWidget(this);
    // The height is fixed so that ContentSize can add it to the panel's without measuring the
    // buttons.
    buttonPanel->setFixedHeight(kButtonPanelHeight);
    auto *buttons = new QHBoxLayout(buttonPanel);
    auto *preset = new QPushButton(QStringLiteral("По умолчанию"), buttonPanel);
    preset->setAutoDefault(false);
    connect(preset, &QPushButton::clicked, this, &TPresAnalyseParamEditForm::ButtonDefaultClick);
    buttons->addWidget(preset);
    // Accepting stores nothing by itself; the parameters change when StoreParams is called.
    AddOkCancelButtons(buttonPanel, buttons, QStringLiteral("Сохранить"), [this] { accept(); }, [this] { reject(); });
    layout->addWidget(buttonPanel);
    // Gives the panel and the bars a first placing, before a resize event arrives.
    PanelBaseResize();
}

// The name is the key SetEdit and EditValue look up. It has to match the name built in
// SingleFields or PairFields letter for letter: an unknown one is skipped when showing and read as
// 0 when storing.
TCSpinEdit *TPresAnalyseParamEditForm::MakeEdit(QWidget *parent, const QString &name, int min, int max, int step)
{
    auto *edit = new TCSpinEdit(parent, min, max, step);
    edit->setObjectName(name);
    edit->setMinimumWidth(60);
    edit->setMaximumWidth(72);
    m_edits.insert(name, edit);
    return edit;
}

QTimeEdit *TPresAnalyseParamEditForm::MakeTime(QWidget *parent, const QString &name)
{
    auto *edit = new QTimeEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    // SetTime and TimeValue use the pointer they find directly, so each name in IntervalTimes and
    // MorningTimes needs a field made here before parameters are loaded.
    m_times.insert(name, edit);
    return edit;
}

QWidget *TPresAnalyseParamEditForm::CreateAutoGroup(QWidget *parent)
{
    auto *group = new QGroupBox(QStringLiteral(" Пороги автовыбраковки "), parent);
    auto *grid = new QGridLayout(group);
    grid->addWidget(Caption(group, "Мин"), 0, 1, Qt::AlignCenter);
    grid->addWidget(Caption(group, "Макс"), 0, 2, Qt::AlignCenter);
    const char *const rows[4][2] = {{"Систолическое АД", "мм рт.ст."},
                                    {"Диастолическое АД", "мм рт.ст."},
                                    {"Пульсовое АД", "мм рт.ст."},
                                    {"Частота пульса", "уд/мин"}};
    // Row i + 1 holds limit i, as row 0 is taken by the headings.
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(Caption(group, rows[i][0]), i + 1, 0);
        // No bounds of their own: any limit the doctor types is kept.
        grid->addWidget(MakeEdit(group, QStringLiteral("EditAuto%1Min").arg(QLatin1String(kLimitNames[i]))), i + 1, 1);
        grid->addWidget(MakeEdit(group, QStringLiteral("EditAuto%1Max").arg(QLatin1String(kLimitNames[i]))), i + 1, 2);
        grid->addWidget(Caption(group, rows[i][1]), i + 1, 3);
    }
    return group;
}

QWidget *TPresAnalyseParamEditForm::CreateNormalGroup(QWidget *parent)
{
    auto *group = new QGroupBox(QStringLiteral(" Нормальный диапазон "), parent);
    auto *grid = new QGridLayout(group);
    const char *const heads[4] = {"День", "Ночь", "Спец1", "Спец2"};
    for (int k = 0; k < 4; ++k)
        grid->addWidget(Caption(group, heads[k]), 0, k + 1, Qt::AlignCenter);
    const char *const rows[4] = {"Гиперт. САД", "Гиперт. ДАД", "Гипот. САД", "Гипот. ДАД"};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(Caption(group, rows[i]), i + 1, 0);
        // i = 0 and k = 1 give "EditNormalHyperSadNight", the name SingleFields pairs with the
        // Night value of NormalHyperSad.
        for (int k = 0; k < 4; ++k)
            grid->addWidget(MakeEdit(group, QStringLiteral("EditNormal%1%2")
                                                .arg(QLatin1String(kNormalNames[i]), QLatin1String(kPeriodNames[k]))),
                            i + 1, k + 1);
    }
    return group;
}

QWidget *TPresAnalyseParamEditForm::CreateIntervalGroup(QWidget *parent)
{
    auto *group = new QGroupBox(QStringLiteral(" Интервалы исследования "), parent);
    auto *grid = new QGridLayout(group);
    grid->addWidget(Caption(group, "Начало дня"), 0, 0);
    grid->addWidget(MakeTime(group, QStringLiteral("DateTimeDayBegin")), 0, 1);
    grid->addWidget(Caption(group, "Начало ночи"), 0, 2);
    grid->addWidget(MakeTime(group, QStringLiteral("DateTimeNightBegin")), 0, 3);
    // s is both the grid row below the day and night line and the number in the field names, which
    // count from 1: DateTimeSpec1Begin belongs to SpecIntervals[0].
    for (int s = 1; s <= 2; ++s) {
        grid->addWidget(new QLabel(QStringLiteral("Спец. интервал %1: с").arg(s), group), s, 0);
        grid->addWidget(MakeTime(group, QStringLiteral("DateTimeSpec%1Begin").arg(s)), s, 1);
        grid->addWidget(Caption(group, "по"), s, 2, Qt::AlignRight);
        grid->addWidget(MakeTime(group, QStringLiteral("DateTimeSpec%1End").arg(s)), s, 3);
    }
    return group;
}

QWidget *TPresAnalyseParamEditForm::CreateAverageGroup(QWidget *parent)
{
    auto *average = new QGroupBox(QStringLiteral(" Метод расчета средних значений "), parent);
    auto *averageRow = new QHBoxLayout(average);
    // Radio buttons with the same parent exclude each other. The group box as parent keeps this
    // pair independent of the cosinor pair.
    RadioButtonSredArifmet = new QRadioButton(QStringLiteral("Среднеарифметический"), average);
    RadioButtonSredIntegral = new QRadioButton(QStringLiteral("Среднеинтегральный"), average);
    averageRow->addWidget(RadioButtonSredArifmet);
    averageRow->addWidget(RadioButtonSredIntegral);
    return average;
}

QWidget *TPresAnalyseParamEditForm::CreateAdaptationGroup(QWidget *parent)
{
    auto *adaptation = new QGroupBox(QStringLiteral(" Период привыкания "), parent);
    auto *adaptationRow = new QHBoxLayout(adaptation);
    adaptationRow->addWidget(MakeEdit(adaptation, QStringLiteral("EditAdaptationTime"), 0, 180, 10));
    adaptationRow->addWidget(Caption(adaptation, "минут"));
    adaptationRow->addStretch();
    return adaptation;
}

QWidget *TPresAnalyseParamEditForm::CreateMorningGroup(QWidget *parent)
{
    auto *morning = new QGroupBox(QStringLiteral(" Утренняя динамика "), parent);
    auto *morningGrid = new QGridLayout(morning);
    for (int k = 1; k <= 2; ++k) {
        morningGrid->addWidget(new QLabel(QStringLiteral("Интервал %1: с").arg(k), morning), k - 1, 0);
        morningGrid->addWidget(MakeTime(morning, QStringLiteral("DateTimeMorningInt%1Begin").arg(k)), k - 1, 1);
        morningGrid->addWidget(Caption(morning, "по"), k - 1, 2);
        morningGrid->addWidget(MakeTime(morning, QStringLiteral("DateTimeMorningInt%1End").arg(k)), k - 1, 3);
    }
    // The empty fifth column takes the spare width, so captions and fields stay together on the
    // left.
    morningGrid->setColumnStretch(4, 1);
    return morning;
}

QWidget *TPresAnalyseParamEditForm::CreateCosinorGroup(QWidget *parent)
{
    auto *cosinor = new QGroupBox(QStringLiteral(" Косинорный метод "), parent);
    auto *cosinorRow = new QHBoxLayout(cosinor);
    RadioButtonCosinor24 = new QRadioButton(QStringLiteral("24 часа"), cosinor);
    RadioButtonCosinor24x12 = new QRadioButton(QStringLiteral("24 + 12 часа"), cosinor);
    cosinorRow->addWidget(RadioButtonCosinor24);
    cosinorRow->addWidget(RadioButtonCosinor24x12);
    return cosinor;
}

QWidget *TPresAnalyseParamEditForm::CreateWhiteCoatGroup(QWidget *parent)
{
    auto *white = new QGroupBox(QStringLiteral(" Феномен \"Белого халата\". Время в мед. учреждении "), parent);
    auto *whiteGrid = new QGridLayout(white);
    whiteGrid->addWidget(Caption(white, "Первые"), 0, 0);
    whiteGrid->addWidget(MakeEdit(white, QStringLiteral("EditWhiteDresTime1"), 0, 180, 10), 0, 1);
    whiteGrid->addWidget(Caption(white, "минут"), 0, 2);
    whiteGrid->addWidget(Caption(white, "Последние"), 1, 0);
    whiteGrid->addWidget(MakeEdit(white, QStringLiteral("EditWhiteDresTime2"), 0, 180, 10), 1, 1);
    whiteGrid->addWidget(Caption(white, "минут"), 1, 2);
    whiteGrid->setColumnStretch(3, 1);
    return white;
}

QWidget *TPresAnalyseParamEditForm::CreateStatGroup(QWidget *parent)
{
    auto *group = new QGroupBox(QStringLiteral(" Анализ статистики "), parent);
    auto *grid = new QGridLayout(group);
    const char *const captions[6] = {"САД (День)", "САД (Ночь)", "САД (Сутки)", "ДАД (День)", "ДАД (Ночь)", "ДАД (Сутки)"};
    // Entry 4, the DAD of the night, lands in row 1, column 1.
    for (int i = 0; i < 6; ++i)
        grid->addWidget(CreateStatEntry(group, QString::fromUtf8(captions[i]), QLatin1String(kStatNames[i]),
                                        i < 3 ? QStringLiteral("САД") : QStringLiteral("ДАД"), IsAllDay(i)),
                        i / 3, i % 3);
    return group;
}

QWidget *TPresAnalyseParamEditForm::CreateStatEntry(QWidget *parent, const QString &caption, const QString &name,
                                                    const QString &pressure, bool allDay)
{
    auto *group = new QGroupBox(caption, parent);
    auto *grid = new QGridLayout(group);
    const QString stem = QStringLiteral("EditStat") + name;
    // Row r: its name, the lower bound ("b" edit of the threshold before it),
    // the pressure and the upper bound ("a" edit of its own threshold).
    struct TRow {
        const char *Name, *LowOp, *HighOp;
    };
    // The operators of adjoining rows complement each other, so a pressure equal to a threshold
    // belongs to one row. With 100, 135 and 140 in a day entry, 100 and 135 are both "Нормальное",
    // 140 is "Пограничное" and 141 "Повышенное". A 24-hour entry starts with "Нормальное" and
    // needs one threshold fewer.
    const std::vector<TRow> rows = allDay ? std::vector<TRow>{{"Нормальное", nullptr, "<="},
                                                              {"Пограничное", "<", "<="},
                                                              {"Повышенное", "<", nullptr}}
                                          : std::vector<TRow>{{"Пониженное", nullptr, "<"},
                                                              {"Нормальное", "<=", "<="},
                                                              {"Пограничное", "<", "<="},
                                                              {"Повышенное", "<", nullptr}};
    // Row 1 of SadDay holds EditStatSadDay1b on its left and EditStatSadDay2a on its right:
    // threshold k closes row k - 1 and opens row k.
    for (int r = 0; r < int(rows.size()); ++r) {
        grid->addWidget(Caption(group, rows[size_t(r)].Name), r, 0);
        if (rows[size_t(r)].LowOp) {
            grid->addWidget(MakeEdit(group, stem + QStringLiteral("%1b").arg(r), 0, 300), r, 1);
            grid->addWidget(Caption(group, rows[size_t(r)].LowOp), r, 2, Qt::AlignCenter);
        }
        grid->addWidget(new QLabel(pressure, group), r, 3, Qt::AlignCenter);
        if (rows[size_t(r)].HighOp) {
            grid->addWidget(Caption(group, rows[size_t(r)].HighOp), r, 4, Qt::AlignCenter);
            grid->addWidget(MakeEdit(group, stem + QStringLiteral("%1a").arg(r + 1), 0, 300), r, 5);
        }
    }
    const int pairs = allDay ? 2 : 3;
    // The loop above has created both edits of each threshold; here they are tied as twins, since
    // they show the same number in two rows. The dialog is passed as the parent of the link.
    for (int k = 1; k <= pairs; ++k) {
        TCSpinEdit *a = m_edits.value(stem + QStringLiteral("%1a").arg(k));
        TCSpinEdit *b = m_edits.value(stem + QStringLiteral("%1b").arg(k));
        new TTwinEdits(a, b, this, TwinHighlightColor());
    }
    return group;
}

void TPresAnalyseParamEditForm::SetEdit(const QString &name, int value) const
{
    if (TCSpinEdit *edit = m_edits.value(name))
        edit->setValue(value);
}

int TPresAnalyseParamEditForm::EditValue(const QString &name) const
{
    TCSpinEdit *edit = m_edits.value(name);
    return edit ? edit->value() : 0;
}

void TPresAnalyseParamEditForm::SetTime(const QString &name, double value) const
{
    // Keeps the time of day and drops whole days: 36892.25 leaves 0.25, which is 21600000 ms or
    // 06:00.
    const double fraction = value - std::floor(value);
    // A fraction just below 1 can round up to the full 86400000 ms; the remainder turns that into
    // 00:00.
    m_times.value(name)->setTime(QTime(0, 0).addMSecs(int(std::llround(fraction * 86400000.0)) % 86400000));
}

double TPresAnalyseParamEditForm::TimeValue(const QString &name) const
{
    // Built from the time alone, so whole days dropped by SetTime do not come back on storing.
    return DelphiTime::FromTime(m_times.value(name)->time());
}

// Shows the part a preset replaces. The interval times are left out and added by LoadParams, so
// the preset button can share this method.
void TPresAnalyseParamEditForm::ShowPresetPart(const TPresAnalyseParams &params)
{
    // The field lists hand out writable pointers, so they are given a copy of the constant
    // parameters.
    TPresAnalyseParams p = params;
    for (const auto &[name, field] : SingleFields(p))
        SetEdit(name, *field);
    for (const auto &[stem, field] : PairFields(p)) {
        // Both edits of a pair are set here, so what they show does not depend on the link between
        // them.
        SetEdit(stem + QLatin1Char('a'), *field);
        SetEdit(stem + QLatin1Char('b'), *field);
    }
    (p.AverageMethod == 0 ? RadioButtonSredArifmet : RadioButtonSredIntegral)->setChecked(true);
    (p.CosinorMethod == 0 ? RadioButtonCosinor24 : RadioButtonCosinor24x12)->setChecked(true);
    for (const auto &[name, field] : MorningTimes(p))
        SetTime(name, *field);
}

void TPresAnalyseParamEditForm::StorePresetPart(TPresAnalyseParams &p) const
{
    for (const auto &[name, field] : SingleFields(p))
        *field = EditValue(name);
    // Both twins are read into the same field, b after a, so the value of b is the one that stays.
    for (const auto &[stem, field] : PairFields(p)) {
        *field = EditValue(stem + QLatin1Char('a'));
        *field = EditValue(stem + QLatin1Char('b'));
    }
    // Stores 0 or 1. Showing treats any value but 0 as the second button, so a method of 2 would
    // come back as 1.
    p.AverageMethod = RadioButtonSredArifmet->isChecked() ? 0 : 1;
    p.CosinorMethod = RadioButtonCosinor24->isChecked() ? 0 : 1;
    for (const auto &[name, field] : MorningTimes(p))
        *field = TimeValue(name);
}

void TPresAnalyseParamEditForm::LoadParams(const TPresAnalyseParams &params, int category)
{
    // ButtonDefaultClick fetches the norms of this category, so parameters have to be loaded
    // before that button is of use.
    PatientCategory = category;
    ShowPresetPart(params);
    TPresAnalyseParams p = params;
    for (const auto &[name, field] : IntervalTimes(p))
        SetTime(name, *field);
    DiagramThresholds[0] = params.DiagramSad;
    DiagramThresholds[1] = params.DiagramDad;
}

// Writes over the caller's set in place. Members without a field keep what they held, so the
// caller should pass the set it loaded, not an empty one.
void TPresAnalyseParamEditForm::StoreParams(TPresAnalyseParams &params) const
{
    StorePresetPart(params);
    for (const auto &[name, field] : IntervalTimes(params))
        *field = TimeValue(name);
    params.DiagramSad = DiagramThresholds[0];
    params.DiagramDad = DiagramThresholds[1];
}

void TPresAnalyseParamEditForm::ButtonDefaultClick()
{
    TPresAnalyseParams preset{};
    // Changes the dialog alone: the caller's parameters stay untouched until StoreParams, and
    // cancelling still discards the preset.
    GlobalConfig().GetPressureNorms(PatientCategory, preset);
    ShowPresetPart(preset);
    // With no field to show them, the diagram thresholds have to be taken over here, or
    // StoreParams would join the old ones to the new norms.
    DiagramThresholds[0] = preset.DiagramSad;
    DiagramThresholds[1] = preset.DiagramDad;
}

bool TPresAnalyseParamEditForm::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is acted on but not consumed; it goes on to the usual handling at the end.
    if (watched == PanelBase && event->type() == QEvent::Resize)
        PanelBaseResize();
    // The wheel over the panel (and over a field without the focus, which
    // passes it on) moves the panel's own scroll bar.
    if (watched == PanelBase && event->type() == QEvent::Wheel) {
        const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
        // The larger part of the movement decides: (120, 30) goes to the horizontal bar if that is
        // visible, while (30, 120) and a tie go to the vertical one.
        const bool sideways = std::abs(delta.x()) > std::abs(delta.y()) && ScrollBarConfigHorz->isVisible();
        QScrollBar *bar = sideways ? ScrollBarConfigHorz : ScrollBarConfig;
        if (bar->isVisible()) {
            QCoreApplication::sendEvent(bar, event);
            // A wheel turn the bar did not accept goes on to PanelBase as usual.
            return event->isAccepted();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPresAnalyseParamEditForm::PanelBaseResize()
{
    const int barWidth = ScrollBarConfig->sizeHint().width();
    const int barHeight = ScrollBarConfigHorz->sizeHint().height();
    // As tall and as wide as what it holds, measured each time: fonts and
    // style settle only when the dialog is shown. Never narrower than its
    // labels and fields need: a narrower dialog scrolls sideways.
    const int panelHeight = PanelConfig->layout()->sizeHint().height();
    // The vertical bar's width is set aside even while the bar is hidden, so its coming and going
    // does not change the width of the panel.
    const int viewWidth = std::max(PanelBase->width() - barWidth, 0);
    const int panelWidth = std::max(viewWidth, PanelConfig->layout()->minimumSize().width());
    // With PanelBase at 500 x 400, bars 16 thick and a panel needing 600, the view is 484 wide and
    // the panel 600; the horizontal bar is needed and leaves a height of 384.
    const bool sideways = panelWidth > viewWidth;
    const int clientHeight = std::max(PanelBase->height() - (sideways ? barHeight : 0), 0);
    PanelConfig->setGeometry(0, 0, panelWidth, panelHeight);
    ScrollBarConfig->setGeometry(viewWidth, 0, barWidth, clientHeight);
    ScrollBarConfig->setVisible(clientHeight < panelHeight);
    {
        // Setting the range or the value could call ScrollBarConfigChange while the horizontal bar
        // still has its old state. The signal is not needed either: the panel was just placed at
        // the top, which is what value 0 stands for.
        const QSignalBlocker blocker(ScrollBarConfig);
        ScrollBarConfig->setRange(0, std::max(0, panelHeight - clientHeight));
        ScrollBarConfig->setValue(0);
        ScrollBarConfig->setPageStep(std::max(1, clientHeight));
        ScrollBarConfig->setSingleStep(24);
    }
    ScrollBarConfigHorz->setGeometry(0, clientHeight, viewWidth, barHeight);
    ScrollBarConfigHorz->setVisible(sideways);
    const QSignalBlocker blocker(ScrollBarConfigHorz);
    // panelWidth is at least viewWidth, so the range is never negative and is 0 when the panel
    // fits.
    ScrollBarConfigHorz->setRange(0, panelWidth - viewWidth);
    ScrollBarConfigHorz->setValue(0);
    ScrollBarConfigHorz->setPageStep(std::max(1, viewWidth));
    ScrollBarConfigHorz->setSingleStep(24);
}

int TPresAnalyseParamEditForm::ConfigClientHeight() const
{
    // isVisible is false until the dialog is on screen; isVisibleTo tells whether the bar will
    // show along with PanelBase, so its height counts before that too.
    return PanelBase->height() - (ScrollBarConfigHorz->isVisibleTo(PanelBase) ? ScrollBarConfigHorz->height() : 0);
}

QSize TPresAnalyseParamEditForm::ContentSize() const
{
    const QSize panel = PanelConfig->layout()->sizeHint();
    // The bar's width belongs to the content because PanelBaseResize sets it aside in any case;
    // without it the panel would get less than its preferred width.
    return {panel.width() + ScrollBarConfig->sizeHint().width(), panel.height() + kButtonPanelHeight};
}

void TPresAnalyseParamEditForm::FitToScreen(const QRect &available)
{
    // Also set here, so that a direct call before the first showing is not repeated by setVisible.
    m_fitted = true;
    // Applies the final style and font first, since the sizes measured below depend on them.
    ensurePolished();
    // Room left for the frame and title bar the system puts around the dialog.
    const QSize room = ScreenFit::Room(available, ScreenFit::FrameAllowance(this));
    QSize need = ContentSize();
    // Narrower than the panel needs: the sideways scroll bar takes its room
    // below the panel.
    if (need.width() > room.width())
        need.rheight() += ScrollBarConfigHorz->sizeHint().height();
    // A need of 1100 x 760 in a room of 1350 x 700 gives 1100 x 700, and the vertical bar reaches
    // the rest.
    resize(std::min(need.width(), room.width()), std::min(need.height(), room.height()));
}

// Fits the window at the first showing; once m_fitted is set, hiding and showing again keeps the
// size it has.
void TPresAnalyseParamEditForm::setVisible(bool visible)
{
    // A size given by the caller stands.
    if (visible && !m_fitted && !testAttribute(Qt::WA_Resized)) {
        m_fitted = true;
        FitToScreen(ScreenFit::AvailableArea(this));
    }
    QDialog::setVisible(visible);
}

// Serves both bars and reads their positions itself, so one call places the panel in both
// directions whichever bar moved.
void TPresAnalyseParamEditForm::ScrollBarConfigChange()
{
    int top = -ScrollBarConfig->value();
    // Keeps the panel's lower edge from rising above the bottom of the view: with a panel of 900,
    // a view of 600 and a value of 400, top goes from -400 to -300. A panel shorter than the view
    // stays at 0.
    top = std::min(0, std::max(top, ConfigClientHeight() - PanelConfig->height()));
    if (ScrollBarConfig->isVisible()) {
        // Writes the limited position back to the bar; the blocker keeps that from calling this
        // method again.
        const QSignalBlocker blocker(ScrollBarConfig);
        ScrollBarConfig->setValue(-top);
    }
    // A hidden horizontal bar counts as 0, so the panel returns to the left edge.
    const int left = ScrollBarConfigHorz->isVisibleTo(PanelBase) ? -ScrollBarConfigHorz->value() : 0;
    PanelConfig->move(left, top);
}
