/*
 * Builds a read-only page of captioned value panels and fills it from the card's analysis
 * parameters. The constructor lays out the groups and registers each value label through AddPanel
 * under a text name; ShowAnalyseParams later finds the labels by the same names, so the two must
 * change together. RefreshStep decides when the values are written again, and the button hands
 * editing over to the form.
 */
#include "PresAnalyseParamPage.h"

#include "PresPageParts.h"
#include "PressureViewFormUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpdata/PresCardNodes.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Plain text is forced because QLabel otherwise guesses the format and could read a caption as
// rich text.
QLabel *Text(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

// The name serves twice, as Qt object name and as map key. It must be unique: a second insert
// would replace the map entry, and the first label would stay on the page without being updated.
// The map just borrows the pointer; the label is owned by its Qt parent.
QLabel *TPresAnalyseParamPage::AddPanel(const QString &name, QWidget *parent, int width)
{
    QLabel *panel = CreateValuePanel(parent, width);
    panel->setObjectName(name);
    m_panels.insert(name, panel);
    return panel;
}

TPresAnalyseParamPage::TPresAnalyseParamPage(TPressureViewForm *form) : m_form(form)
{
    QWidget *list = CreateCentredList(CreatePageLayout(this, QStringLiteral("Параметры анализа")), 620);
    auto *column = new QVBoxLayout(list);

    m_change = new QPushButton(QStringLiteral("Изменить"), list);
    m_change->setObjectName(QStringLiteral("PNGButtonChangeParams"));
    // Evaluated once, here: the dialog hook has to be set before the page is built for the button
    // to be usable.
    m_change->setEnabled(bool(TPressureViewForm::ParamDialogs().AnalyseParams));
    // Passing this as the context object ends the connection together with the page.
    connect(m_change, &QPushButton::clicked, this, [this] { m_form->PNGButtonChangeParamsClick(); });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_change);
    column->addLayout(buttonRow);

    auto *autoBox = new QGroupBox(QStringLiteral(" Пороги автовыбраковки "), list);
    auto *autoGrid = new QGridLayout(autoBox);
    autoGrid->addWidget(Text(QStringLiteral("Мин"), autoBox), 0, 1, Qt::AlignCenter);
    autoGrid->addWidget(Text(QStringLiteral("Макс"), autoBox), 0, 2, Qt::AlignCenter);
    // Name is the middle part of two panel names: "AutoHr" gives "PanelAutoHrMin" and
    // "PanelAutoHrMax", the spellings that minMax in ShowAnalyseParams puts together again.
    const struct {
        const char *Caption, *Name, *Unit;
    } autoRows[] = {{"Систол. АД", "AutoSystAd", "мм рт.ст."},
                    {"Диастол. АД", "AutoDiastAd", "мм рт.ст."},
                    {"Пульсовое АД", "AutoPulseAd", "мм рт.ст."},
                    {"Частота пульса", "AutoHr", "уд/мин"}};
    // Row 0 holds the column headings.
    int row = 1;
    for (const auto &r : autoRows) {
        const QString name = QStringLiteral("Panel") + QString::fromUtf8(r.Name);
        autoGrid->addWidget(Text(QString::fromUtf8(r.Caption), autoBox), row, 0);
        autoGrid->addWidget(AddPanel(name + QStringLiteral("Min"), autoBox), row, 1);
        autoGrid->addWidget(AddPanel(name + QStringLiteral("Max"), autoBox), row, 2);
        autoGrid->addWidget(Text(QString::fromUtf8(r.Unit), autoBox), row, 3);
        ++row;
    }
    // Columns 0 to 3 are in use, so the empty column 4 takes the spare width and keeps the panels
    // together at the left.
    autoGrid->setColumnStretch(4, 1);
    column->addWidget(autoBox);

    auto *normalBox = new QGroupBox(QStringLiteral(" Нормальный диапазон "), list);
    auto *normalGrid = new QGridLayout(normalBox);
    const char *const periods[] = {"День", "Ночь", "Спец 1", "Спец 2"};
    // Runs parallel to the headings in periods and supplies the name endings: grid column 2 of the
    // first row becomes "PanelNormalHyperSadNight".
    const char *const periodNames[] = {"Day", "Night", "Spec1", "Spec2"};
    for (int c = 0; c < 4; ++c)
        normalGrid->addWidget(Text(QString::fromUtf8(periods[c]), normalBox), 0, c + 1, Qt::AlignCenter);
    const struct {
        const char *Caption, *Name;
    } normalRows[] = {{"Граница гипертензии САД", "NormalHyperSad"},
                      {"Граница гипертензии ДАД", "NormalHyperDad"},
                      {"Граница гипотензии САД", "NormalHypoSad"},
                      {"Граница гипотензии ДАД", "NormalHypoDad"}};
    // The counter is shared with the grid above and must restart just below this grid's headings.
    row = 1;
    for (const auto &r : normalRows) {
        normalGrid->addWidget(Text(QString::fromUtf8(r.Caption), normalBox), row, 0);
        for (int c = 0; c < 4; ++c)
            normalGrid->addWidget(AddPanel(QStringLiteral("Panel") + QString::fromUtf8(r.Name) +
                                               QString::fromUtf8(periodNames[c]),
                                           normalBox),
                                  row, c + 1);
        normalGrid->addWidget(Text(QStringLiteral("мм рт.ст."), normalBox), row, 5);
        ++row;
    }
    normalGrid->setColumnStretch(6, 1);
    column->addWidget(normalBox);

    // Makes a one-line group from pairs of text and panel name, skipping an empty half. The pair
    // with just "PanelAdaptationTime" followed by the pair with just "минут" thus gives the panel
    // and then its unit.
    auto addLine = [&](const QString &caption, const std::initializer_list<std::pair<QString, QString>> &parts) {
        auto *box = new QGroupBox(caption, list);
        auto *line = new QHBoxLayout(box);
        for (const auto &[text, panel] : parts) {
            if (!text.isEmpty())
                line->addWidget(Text(text, box));
            // The averaging method is shown as a word, which needs more room than the default
            // width of 48 used for the short values.
            if (!panel.isEmpty())
                line->addWidget(panel == QLatin1String("LabelSredCalcMethod") ? AddPanel(panel, box, 200)
                                                                              : AddPanel(panel, box));
        }
        line->addStretch();
        column->addWidget(box);
    };
    addLine(QStringLiteral(" Период привыкания "), {{{}, QStringLiteral("PanelAdaptationTime")}, {QStringLiteral("минут"), {}}});
    addLine(QStringLiteral(" Метод расчета средних значений "), {{{}, QStringLiteral("LabelSredCalcMethod")}});
    auto *intervals = new QGroupBox(QStringLiteral(" Интервалы исследования "), list);
    auto *intervalGrid = new QGridLayout(intervals);
    // The day row ends with the panel that shows NightBegin: the day runs until the night starts.
    const struct {
        const char *Caption, *Begin, *End;
    } intervalRows[] = {{"Дневной интервал:", "PanelDayTime", "PanelNightTime"},
                        {"Спец интервал 1:", "PanelSpec1TimeBegin", "PanelSpec1TimeEnd"},
                        {"Спец интервал 2:", "PanelSpec2TimeBegin", "PanelSpec2TimeEnd"}};
    // This grid has no heading row, so its rows start at 0.
    row = 0;
    for (const auto &r : intervalRows) {
        intervalGrid->addWidget(Text(QString::fromUtf8(r.Caption), intervals), row, 0);
        intervalGrid->addWidget(Text(QStringLiteral("от"), intervals), row, 1);
        intervalGrid->addWidget(AddPanel(QString::fromUtf8(r.Begin), intervals), row, 2);
        intervalGrid->addWidget(Text(QStringLiteral("до"), intervals), row, 3);
        intervalGrid->addWidget(AddPanel(QString::fromUtf8(r.End), intervals), row, 4);
        ++row;
    }
    intervalGrid->setColumnStretch(5, 1);
    column->addWidget(intervals);
    auto *morning = new QGroupBox(QStringLiteral(" Утренняя динамика "), list);
    auto *morningGrid = new QGridLayout(morning);
    for (int i = 0; i < 2; ++i) {
        // Panel names count from 1 while the loop and MorningIntervals count from 0: i = 0 makes
        // "PanelMorningInt1Begin" and "PanelMorningInt1End".
        const QString stem = QStringLiteral("PanelMorningInt%1").arg(i + 1);
        morningGrid->addWidget(Text(QStringLiteral("Интервал %1:").arg(i + 1), morning), i, 0);
        morningGrid->addWidget(Text(QStringLiteral("от"), morning), i, 1);
        morningGrid->addWidget(AddPanel(stem + QStringLiteral("Begin"), morning), i, 2);
        morningGrid->addWidget(Text(QStringLiteral("до"), morning), i, 3);
        morningGrid->addWidget(AddPanel(stem + QStringLiteral("End"), morning), i, 4);
    }
    morningGrid->setColumnStretch(5, 1);
    column->addWidget(morning);
    addLine(QStringLiteral(" Косинорный метод "), {{{}, QStringLiteral("PanelCosinorMode")}, {QStringLiteral("часа (-ов)"), {}}});
    addLine(QStringLiteral(" Феномен \"Белого халата\". Время в мед. учреждении "),
            {{QStringLiteral("Первые"), QStringLiteral("PanelWhiteDresTime1")},
             {QStringLiteral("минут,  последние"), QStringLiteral("PanelWhiteDresTime2")},
             {QStringLiteral("минут"), {}}});
    // Keeps the groups together at the top when the page is taller than its content.
    column->addStretch();
}

void TPresAnalyseParamPage::RefreshStep(TPresRefreshStep step, bool full)
{
    // Other steps, and a refresh of this step that is not full, leave the texts as they are.
    if (step == prsShowAnalyseParams && full)
        ShowAnalyseParams();
}

void TPresAnalyseParamPage::ShowAnalyseParams()
{
    // The values are read through the form's card, which must exist by the time this runs.
    const TPresAnalyseParams &p = m_form->Card()->AnalyseParams;
    auto set = [this](const char *name, const QString &text) {
        // A name that is not in the map is passed over without a message, so a panel that stays
        // blank points to a spelling that differs from the constructor's.
        if (QLabel *panel = m_panels.value(QString::fromUtf8(name)))
            panel->setText(text);
    };
    auto num = [&](const char *name, int v) { set(name, QString::number(v)); };
    auto minMax = [&](const char *stem, const TPresLimits &l) {
        // The joined byte array is a temporary that lives to the end of the full expression, long
        // enough for num to read through its pointer.
        num((QByteArray("Panel") + stem + "Min").constData(), l.Min);
        num((QByteArray("Panel") + stem + "Max").constData(), l.Max);
    };
    auto periods = [&](const char *stem, const TPresLimits &l) {
        // The four endings must match periodNames in the constructor.
        num((QByteArray("Panel") + stem + "Day").constData(), l.Day);
        num((QByteArray("Panel") + stem + "Night").constData(), l.Night);
        num((QByteArray("Panel") + stem + "Spec1").constData(), l.Spec1);
        num((QByteArray("Panel") + stem + "Spec2").constData(), l.Spec2);
    };
    minMax("AutoSystAd", p.AutoRejectSad);
    minMax("AutoDiastAd", p.AutoRejectDad);
    minMax("AutoPulseAd", p.AutoRejectPad);
    minMax("AutoHr", p.AutoRejectHr);
    periods("NormalHyperSad", p.NormalHyperSad);
    periods("NormalHyperDad", p.NormalHyperDad);
    periods("NormalHypoSad", p.NormalHypoSad);
    periods("NormalHypoDad", p.NormalHypoDad);
    // Two of the settings that follow are shown as words instead of numbers: any AverageMethod
    // other than 0 reads as the integral mean, and any CosinorMethod other than 0 as "24+12".
    num("PanelAdaptationTime", p.AdaptationTime);
    set("LabelSredCalcMethod", p.AverageMethod != 0 ? QStringLiteral("Среднеинтегральный")
                                                    : QStringLiteral("Среднеарифметический"));
    set("PanelCosinorMode", p.CosinorMethod != 0 ? QStringLiteral("24+12") : QStringLiteral("24"));
    num("PanelWhiteDresTime1", p.WhiteCoatFirst);
    num("PanelWhiteDresTime2", p.WhiteCoatLast);
    set("PanelDayTime", FormatTimeOfDay(p.DayBegin));
    set("PanelNightTime", FormatTimeOfDay(p.NightBegin));
    set("PanelSpec1TimeBegin", FormatTimeOfDay(p.SpecIntervals[0].Begin));
    set("PanelSpec1TimeEnd", FormatTimeOfDay(p.SpecIntervals[0].End));
    set("PanelSpec2TimeBegin", FormatTimeOfDay(p.SpecIntervals[1].Begin));
    set("PanelSpec2TimeEnd", FormatTimeOfDay(p.SpecIntervals[1].End));
    set("PanelMorningInt1Begin", FormatTimeOfDay(p.MorningIntervals[0].Begin));
    set("PanelMorningInt1End", FormatTimeOfDay(p.MorningIntervals[0].End));
    set("PanelMorningInt2Begin", FormatTimeOfDay(p.MorningIntervals[1].Begin));
    set("PanelMorningInt2End", FormatTimeOfDay(p.MorningIntervals[1].End));
}
