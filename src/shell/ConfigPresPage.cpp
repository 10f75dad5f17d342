/*
 * Builds the blood-pressure page of the settings dialog and moves its values between the controls
 * and TConfigFile. The constructor makes the widgets once, and the object names composed from the
 * tables at the top tie each group edit to its norm field, as the page keeps no direct pointers to
 * those edits. LoadPage and StorePage compose the same names again in FindGroupEdits and hand the
 * edits found to the small Load and Store helpers. The controls shared by the groups are reached
 * through member pointers instead. LoadPage has to run before StorePage, because storing writes
 * whatever the controls hold at that moment.
 */
#include "ConfigPresPage.h"

#include "Common/DelphiTime.h"
#include "Common/TwinEditUnit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <tuple>

namespace {

struct TGroupRow {
    // Goes into the object names of the group's edits, so a change here changes what Control()
    // must be asked for.
    const char *Name;
    const char *Caption;
};
// The row number is both the tab position and the index into config.PresNorms; reordering the rows
// would show one group's norms under another group's caption.
const TGroupRow kGroups[4] = {
    {"Baby", " Младенец "}, {"Child", " Ребенок "}, {"Adult", " Взрослый "}, {"Preg", " Беременные "}};

struct TLimitRow {
    const char *Name;
    // Position of the record in norms.Auto or norms.Normal. It is separate from the row on screen,
    // so rows can be reordered here without touching the stored layout.
    int Index;
    const char *Caption;
    const char *Unit;
};
const TLimitRow kAutoRows[4] = {{"AutoSystBp", paSystBP, "Систол. АД", "мм рт.ст."},
                                {"AutoDiastBp", paDiastBP, "Диастол. АД", "мм рт.ст."},
                                {"AutoPulseBp", paPulseBP, "Пульсовое АД", "мм рт.ст."},
                                {"AutoHr", paHR, "Частота пульса", "уд/мин"}};
const TLimitRow kNormalRows[4] = {{"NormalHyperSad", pnHyperSAD, "Граница гипертензии САД", "мм рт.ст."},
                                  {"NormalHyperDad", pnHyperDAD, "Граница гипертензии ДАД", "мм рт.ст."},
                                  {"NormalHypoSad", pnHypoSAD, "Граница гипотензии САД", "мм рт.ст."},
                                  {"NormalHypoDad", pnHypoDAD, "Граница гипотензии ДАД", "мм рт.ст."}};
// The order must stay Day, Night, Spec1, Spec2: LoadNormalLimits and StoreNormalLimits match edits
// to record fields by position, not by name.
const char *const kNormalColumns[4] = {"Day", "Night", "Spec1", "Spec2"};
const char *const kNormalCaptions[4] = {"День", "Ночь", "Спец 1", "Спец 2"};

struct TStatBlock {
    const char *Parameter; // Sad, Dad
    const char *Period;    // Day, Night, All
    // Position of the record in norms.Stat.
    int Index;
    const char *Caption;
    const char *Shown; // САД, ДАД
};
// The order is also the screen layout: BuildGroupTab puts block s in row s % 3 and column s / 3,
// so the three systolic blocks come first and the diastolic ones follow in the same order of
// periods. Block 4, for instance, lands in row 1, column 1.
const TStatBlock kStatBlocks[6] = {{"Sad", "Day", psSadDay, "САД (День)", "САД"},
                                   {"Sad", "Night", psSadNight, "САД (Ночь)", "САД"},
                                   {"Sad", "All", psSadAll, "САД (Сутки)", "САД"},
                                   {"Dad", "Day", psDadDay, "ДАД (День)", "ДАД"},
                                   {"Dad", "Night", psDadNight, "ДАД (Ночь)", "ДАД"},
                                   {"Dad", "All", psDadAll, "ДАД (Сутки)", "ДАД"}};

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Both the building and the lookup go through this function, so the two cannot disagree on a name.
// Group 1, the last block, pair 2 and letter 'b' give "EditChildStatDadAll2b". The pair counts
// from 1 within the block as shown, not within the norm record.
QString StatEditName(int group, const TStatBlock &block, int pair, char letter)
{
    return QStringLiteral("Edit%1Stat%2%3%4%5")
        .arg(U(kGroups[group].Name), U(block.Parameter), U(block.Period))
        .arg(pair)
        .arg(QChar::fromLatin1(letter));
}

// Whole-day blocks have two pairs of edits instead of three; the building and the lookup both
// branch on this test.
bool IsWholeDay(const TStatBlock &block)
{
    return qstrcmp(block.Period, "All") == 0;
}

// QSpinBox clamps what setValue gives it to the range, so an edit made with 0 to 300 shows 300 for
// a stored 320. The step affects only the arrows, keys and wheel; a typed value between steps is
// accepted.
QSpinBox *MakeSpin(QWidget *parent, const QString &name, int min, int max, int step = 1)
{
    auto *edit = new QSpinBox(parent);
    edit->setObjectName(name);
    edit->setRange(min, max);
    edit->setSingleStep(step);
    edit->setFixedWidth(56);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

// The norm edits have no limits of their own; the settings field is 32-bit.
QSpinBox *MakeFreeSpin(QWidget *parent, const QString &name)
{
    return MakeSpin(parent, name, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

QTimeEdit *MakeTime(QWidget *parent, const QString &name)
{
    auto *edit = new QTimeEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setFixedWidth(72);
    return edit;
}

// Keeps the fraction of a day count and drops the whole days: 1.5 gives 12:00. Subtracting the
// floor keeps the fraction non-negative, so -0.25 gives 18:00 rather than an invalid time.
QTime TimeOfDayFromDays(double value)
{
    const double fraction = value - std::floor(value);
    // A fraction just below 1 can round up to 86400000 ms, a full day; the remainder turns that
    // into 0, midnight.
    const int ms = int(std::lround(fraction * 86400000.0)) % 86400000;
    return QTime(0, 0).addMSecs(ms);
}

// A time the user left alone keeps its stored bits: going through the
// picker's milliseconds would change the last digits of the fraction.
void StoreTimeOfDay(const QTimeEdit *picker, double &value)
{
    // The stored value is turned into a time just as LoadPage does it, so an untouched picker
    // compares equal. Values outside 0 to 1 are always rewritten, since they carry whole days or a
    // sign that a time of day cannot hold.
    if (value >= 0 && value < 1 && TimeOfDayFromDays(value) == picker->time())
        return;
    value = DelphiTime::FromTime(picker->time());
}

QLabel *Text(QWidget *parent, const QString &text)
{
    return new QLabel(text, parent);
}

} // namespace

// Control() searches the page's descendants, so the edits can be found only after the tabs, Panel7
// and the scroll area have been joined into one tree, which is complete when the constructor ends.
TConfigPresPage::TConfigPresPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheetPage4"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page is taller than the dialog; the scroll area shows its bar only
    // when the content does not fit.
    Panel6 = new QScrollArea(this);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    Panel6->setFrameShape(QFrame::NoFrame);
    Panel6->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets Panel7 follow the width of the viewport, which the missing horizontal bar relies on;
    // otherwise Panel7 would keep its own size.
    Panel6->setWidgetResizable(true);
    Panel6->verticalScrollBar()->setSingleStep(24);
    outer->addWidget(Panel6);

    // Made without a parent: setWidget below hands it to the scroll area, which then owns it.
    Panel7 = new QWidget;
    Panel7->setObjectName(QStringLiteral("Panel7"));
    auto *content = new QVBoxLayout(Panel7);
    content->setContentsMargins(4, 4, 4, 4);

    auto *thresholds = new QGroupBox(QStringLiteral(" Пороги "), Panel7);
    auto *thresholdsLayout = new QVBoxLayout(thresholds);
    thresholdsLayout->setContentsMargins(4, 4, 4, 4);
    PageControl1 = new QTabWidget(thresholds);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true);
    for (int g = 0; g < 4; ++g)
        PageControl1->addTab(BuildGroupTab(g), U(kGroups[g].Caption));
    thresholdsLayout->addWidget(PageControl1);
    content->addWidget(thresholds);
    content->addWidget(BuildSharedGroups(Panel7));
    // Takes the spare height in a tall dialog, so the boxes stay together at the top.
    content->addStretch(1);
    Panel6->setWidget(Panel7);
}

// Returns a tab without a parent; addTab in the constructor takes it over. The edit names made
// here must be composed exactly as in FindGroupEdits, because the Auto and Normal helpers use the
// pointers found without testing them for null.
QWidget *TConfigPresPage::BuildGroupTab(int g)
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("TabSheet%1").arg(g + 1));
    const QString group = U(kGroups[g].Name);
    auto *layout = new QGridLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);

    auto *autoBox = new QGroupBox(QStringLiteral(" Автовыбраковка "), tab);
    auto *autoGrid = new QGridLayout(autoBox);
    autoGrid->setHorizontalSpacing(4);
    autoGrid->addWidget(Text(autoBox, QStringLiteral("Мин")), 0, 1, Qt::AlignHCenter);
    autoGrid->addWidget(Text(autoBox, QStringLiteral("Макс")), 0, 2, Qt::AlignHCenter);
    // Grid row 0 holds the column headings, hence r + 1. The first row of the first group makes
    // "EditBabyAutoSystBpMin" and "EditBabyAutoSystBpMax".
    for (int r = 0; r < 4; ++r) {
        const QString base = QStringLiteral("Edit") + group + U(kAutoRows[r].Name);
        autoGrid->addWidget(Text(autoBox, U(kAutoRows[r].Caption)), r + 1, 0);
        autoGrid->addWidget(MakeFreeSpin(autoBox, base + QStringLiteral("Min")), r + 1, 1);
        autoGrid->addWidget(MakeFreeSpin(autoBox, base + QStringLiteral("Max")), r + 1, 2);
        autoGrid->addWidget(Text(autoBox, U(kAutoRows[r].Unit)), r + 1, 3);
    }
    layout->addWidget(autoBox, 0, 0, Qt::AlignTop);

    auto *normalBox = new QGroupBox(g == 0 ? QStringLiteral(" Нормальный диапазон ") : QStringLiteral(" Норма "), tab);
    auto *normalGrid = new QGridLayout(normalBox);
    normalGrid->setHorizontalSpacing(4);
    for (int c = 0; c < 4; ++c)
        normalGrid->addWidget(Text(normalBox, U(kNormalCaptions[c])), 0, c + 1, Qt::AlignHCenter);
    for (int r = 0; r < 4; ++r) {
        const QString base = QStringLiteral("Edit") + group + U(kNormalRows[r].Name);
        normalGrid->addWidget(Text(normalBox, U(kNormalRows[r].Caption)), r + 1, 0);
        // Column 0 is the row's caption, so value column c sits at c + 1.
        for (int c = 0; c < 4; ++c)
            normalGrid->addWidget(MakeFreeSpin(normalBox, base + U(kNormalColumns[c])), r + 1, c + 1);
    }
    layout->addWidget(normalBox, 0, 1, Qt::AlignTop);

    auto *statBox = new QGroupBox(QStringLiteral(" Анализ статистики "), tab);
    auto *statGrid = new QGridLayout(statBox);
    // One row per period, systolic on the left and diastolic on the right.
    for (int s = 0; s < 6; ++s)
        statGrid->addWidget(BuildStatBlock(g, s, statBox), s % 3, s / 3);
    // Spans both columns, under the two boxes above it.
    layout->addWidget(statBox, 1, 0, 1, 2);
    // Row 2 is empty and takes the spare height, which keeps the boxes at the top of the tab.
    layout->setRowStretch(2, 1);
    return tab;
}

// Shows one norm record as bands of pressure. Each limit appears twice, as the upper end of one
// band (edit a) and the lower end of the next (edit b). With limits 100, 130 and 140 a day block
// reads: below 100, 100 to 130, above 130 to 140, above 140.
QGroupBox *TConfigPresPage::BuildStatBlock(int g, int s, QWidget *parent)
{
    const TStatBlock &block = kStatBlocks[s];
    auto *box = new QGroupBox(U(block.Caption), parent);
    auto *grid = new QGridLayout(box);
    grid->setVerticalSpacing(2);
    const QString p = U(block.Shown);
    // A whole-day block has no lowered band, so NormMin has no edits there and the two pairs stand
    // for NormMax and LimitMax.
    const int pairs = IsWholeDay(block) ? 2 : 3;
    QSpinBox *a[3] = {}, *b[3] = {};
    for (int i = 0; i < pairs; ++i) {
        a[i] = MakeSpin(box, StatEditName(g, block, i + 1, 'a'), 0, 300);
        b[i] = MakeSpin(box, StatEditName(g, block, i + 1, 'b'), 0, 300);
        // Pairs are appended by group, then block, then number: 3 + 3 + 2 pairs for each pressure
        // make 16 per group and 64 for the page. TwinPairs() returns them in this order.
        Twins << new TTwinEdits(a[i], b[i], this);
    }
    // Band rows: caption, edit closing the band from below, relation, edit
    // closing it from above.
    struct TBand {
        const char *Caption;
        // Null in the lowest band, which is open below; High is null in the highest one for the
        // same reason.
        QSpinBox *Low;
        QString Relation;
        QSpinBox *High;
    };
    QList<TBand> bands;
    // Pair i is split over two neighbouring rows: a[i] closes a band and b[i] opens the next. The
    // relation signs decide which band owns the limit itself: a value equal to NormMin is normal,
    // and one equal to NormMax or LimitMax still belongs to the lower band.
    if (pairs == 3) {
        bands << TBand{"Пониженное", nullptr, p + QStringLiteral(" <"), a[0]}
              << TBand{"Нормальное", b[0], QStringLiteral("<= ") + p + QStringLiteral(" <="), a[1]}
              << TBand{"Пограничное", b[1], QStringLiteral("< ") + p + QStringLiteral(" <="), a[2]}
              << TBand{"Повышенное", b[2], QStringLiteral("< ") + p, nullptr};
    } else {
        // Here a[0] and b[0] carry NormMax and a[1] and b[1] carry LimitMax, one place earlier
        // than in a block with three pairs; FindGroupEdits undoes this shift.
        bands << TBand{"Нормальное", nullptr, p + QStringLiteral(" <="), a[0]}
              << TBand{"Пограничное", b[0], QStringLiteral("< ") + p + QStringLiteral(" <="), a[1]}
              << TBand{"Повышенное", b[1], QStringLiteral("< ") + p, nullptr};
    }
    for (int r = 0; r < bands.size(); ++r) {
        grid->addWidget(Text(box, U(bands[r].Caption)), r, 0);
        // An open end leaves its cell empty, while the relation stays in column 2, so the rows
        // keep their alignment.
        if (bands[r].Low)
            grid->addWidget(bands[r].Low, r, 1);
        grid->addWidget(Text(box, bands[r].Relation), r, 2, Qt::AlignHCenter);
        if (bands[r].High)
            grid->addWidget(bands[r].High, r, 3);
    }
    return box;
}

QGroupBox *TConfigPresPage::BuildSharedGroups(QWidget *parent)
{
    auto *holder = new QGroupBox(parent);
    holder->setFlat(true);
    // The selector names the holder, so the missing border does not spread to the group boxes
    // inside it.
    holder->setStyleSheet(QStringLiteral("QGroupBox#SharedGroups { border: 0; }"));
    holder->setObjectName(QStringLiteral("SharedGroups"));
    auto *grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);

    auto *adaptation = new QGroupBox(QStringLiteral(" Период привыкания "), holder);
    auto *adaptationRow = new QHBoxLayout(adaptation);
    EditAdaptationTime = MakeSpin(adaptation, QStringLiteral("EditAdaptationTime"), 0, 180, 10);
    adaptationRow->addWidget(EditAdaptationTime);
    adaptationRow->addWidget(Text(adaptation, QStringLiteral("минут")));
    adaptationRow->addStretch(1);
    grid->addWidget(adaptation, 0, 0);

    auto *average = new QGroupBox(QStringLiteral(" Метод расчета средних значений "), holder);
    auto *averageRow = new QHBoxLayout(average);
    // Radio buttons exclude each other among children of one parent. Giving each pair its own
    // group box is what keeps the averaging choice independent of the cosinor choice below.
    RadioButtonSredArifmet = new QRadioButton(QStringLiteral("Среднеарифметический"), average);
    RadioButtonSredArifmet->setObjectName(QStringLiteral("RadioButtonSredArifmet"));
    RadioButtonSredIntegral = new QRadioButton(QStringLiteral("Среднеинтегральный"), average);
    RadioButtonSredIntegral->setObjectName(QStringLiteral("RadioButtonSredIntegral"));
    averageRow->addWidget(RadioButtonSredArifmet);
    averageRow->addWidget(RadioButtonSredIntegral);
    grid->addWidget(average, 0, 1);

    auto *cosinor = new QGroupBox(QStringLiteral(" Косинорный метод "), holder);
    auto *cosinorRow = new QHBoxLayout(cosinor);
    RadioButtonCosinor24 = new QRadioButton(QStringLiteral("24 часа"), cosinor);
    RadioButtonCosinor24->setObjectName(QStringLiteral("RadioButtonCosinor24"));
    RadioButtonCosinor24x12 = new QRadioButton(QStringLiteral("24 + 12 часа"), cosinor);
    RadioButtonCosinor24x12->setObjectName(QStringLiteral("RadioButtonCosinor24x12"));
    cosinorRow->addWidget(RadioButtonCosinor24);
    cosinorRow->addWidget(RadioButtonCosinor24x12);
    grid->addWidget(cosinor, 1, 0);

    auto *white = new QGroupBox(QStringLiteral(" Феномен \"Белого халата\". Время в мед. учреждении "), holder);
    auto *whiteGrid = new QGridLayout(white);
    EditWhiteDresTime1 = MakeSpin(white, QStringLiteral("EditWhiteDresTime1"), 0, 180, 10);
    EditWhiteDresTime2 = MakeSpin(white, QStringLiteral("EditWhiteDresTime2"), 0, 180, 10);
    whiteGrid->addWidget(Text(white, QStringLiteral("Первые")), 0, 0);
    whiteGrid->addWidget(EditWhiteDresTime1, 0, 1);
    whiteGrid->addWidget(Text(white, QStringLiteral("минут")), 0, 2);
    whiteGrid->addWidget(Text(white, QStringLiteral("Последние")), 0, 3);
    whiteGrid->addWidget(EditWhiteDresTime2, 0, 4);
    whiteGrid->addWidget(Text(white, QStringLiteral("минут")), 0, 5);
    whiteGrid->setColumnStretch(6, 1);
    grid->addWidget(white, 1, 1);

    auto *morning = new QGroupBox(QStringLiteral(" Утренняя динамика "), holder);
    auto *morningGrid = new QGridLayout(morning);
    DateTimeMorningInt1Begin = MakeTime(morning, QStringLiteral("DateTimeMorningInt1Begin"));
    DateTimeMorningInt1End = MakeTime(morning, QStringLiteral("DateTimeMorningInt1End"));
    DateTimeMorningInt2Begin = MakeTime(morning, QStringLiteral("DateTimeMorningInt2Begin"));
    DateTimeMorningInt2End = MakeTime(morning, QStringLiteral("DateTimeMorningInt2End"));
    // Runs on through both intervals. Each takes six columns, the last a 24-pixel gap: the first
    // interval fills 0 to 5, the second 6 to 11, and column 12 is left to take the stretch.
    int column = 0;
    for (auto [caption, begin, end] : {std::tuple{QStringLiteral("Интервал 1:"), DateTimeMorningInt1Begin, DateTimeMorningInt1End},
                                       std::tuple{QStringLiteral("Интервал 2:"), DateTimeMorningInt2Begin, DateTimeMorningInt2End}}) {
        morningGrid->addWidget(Text(morning, caption), 0, column++);
        morningGrid->addWidget(Text(morning, QStringLiteral("от")), 0, column++);
        morningGrid->addWidget(begin, 0, column++);
        morningGrid->addWidget(Text(morning, QStringLiteral("до")), 0, column++);
        morningGrid->addWidget(end, 0, column++);
        morningGrid->setColumnMinimumWidth(column++, 24);
    }
    morningGrid->setColumnStretch(column, 1);
    grid->addWidget(morning, 2, 0, 1, 2);
    return holder;
}

QSpinBox *TConfigPresPage::NormEdit(const QString &name) const
{
    return findChild<QSpinBox *>(name);
}

// TPresLimits serves both tables; automatic rejection uses only its Min and Max, while the normal
// limits use Day, Night, Spec1 and Spec2.
void TConfigPresPage::LoadAutoLimits(QSpinBox *min, QSpinBox *max, const TPresLimits &record)
{
    min->setValue(record.Min);
    max->setValue(record.Max);
}

// Writes Min and Max alone, so the record's other fields stay as they were.
void TConfigPresPage::StoreAutoLimits(const QSpinBox *min, const QSpinBox *max, TPresLimits &record)
{
    record.Min = min->value();
    record.Max = max->value();
}

// The edits come in the order of kNormalColumns; none may be null.
void TConfigPresPage::LoadNormalLimits(QSpinBox *const edits[4], const TPresLimits &record)
{
    edits[0]->setValue(record.Day);
    edits[1]->setValue(record.Night);
    edits[2]->setValue(record.Spec1);
    edits[3]->setValue(record.Spec2);
}

void TConfigPresPage::StoreNormalLimits(const QSpinBox *const edits[4], TPresLimits &record)
{
    record.Day = edits[0]->value();
    record.Night = edits[1]->value();
    record.Spec1 = edits[2]->value();
    record.Spec2 = edits[3]->value();
}

// Both edits of a pair get the same limit: edits[2] and edits[3] take NormMax. A null edit is
// passed over, which is how a whole-day block leaves NormMin unshown.
void TConfigPresPage::LoadStatNorm(const TPresStatNorm &record, QSpinBox *const edits[6])
{
    const int32_t values[3] = {record.NormMin, record.NormMax, record.LimitMax};
    for (int pair = 0; pair < 3; ++pair)
        for (int k = 0; k < 2; ++k)
            if (QSpinBox *edit = edits[pair * 2 + k])
                edit->setValue(values[pair]);
}

// Edit b is read after edit a into the same field, so b's value is the one kept should the two
// differ. Where both edits are null the field is not written, and a whole-day NormMin keeps what
// the record held.
void TConfigPresPage::StoreStatNorm(TPresStatNorm &record, const QSpinBox *const edits[6])
{
    int32_t *fields[3] = {&record.NormMin, &record.NormMax, &record.LimitMax};
    for (int pair = 0; pair < 3; ++pair)
        for (int k = 0; k < 2; ++k)
            if (const QSpinBox *edit = edits[pair * 2 + k])
                *fields[pair] = edit->value();
}

namespace {

// The page's edits of one group, found by their generated names.
struct TGroupEdits {
    QSpinBox *AutoMin[4], *AutoMax[4];
    QSpinBox *Normal[4][4];
    // First index as in kStatBlocks, second as a1, b1, a2, b2, a3, b3, the layout LoadStatNorm and
    // StoreStatNorm expect.
    QSpinBox *Stat[6][6];
};

TGroupEdits FindGroupEdits(const TConfigPresPage &page, int g)
{
    // Starts with nulls throughout: the first pair of a whole-day block is never assigned below,
    // and the stat helpers recognise it by its null pointers.
    TGroupEdits e{};
    const QString group = U(kGroups[g].Name);
    for (int r = 0; r < 4; ++r) {
        const QString autoBase = QStringLiteral("Edit") + group + U(kAutoRows[r].Name);
        e.AutoMin[r] = page.Control<QSpinBox>(autoBase + QStringLiteral("Min"));
        e.AutoMax[r] = page.Control<QSpinBox>(autoBase + QStringLiteral("Max"));
        const QString normalBase = QStringLiteral("Edit") + group + U(kNormalRows[r].Name);
        for (int c = 0; c < 4; ++c)
            e.Normal[r][c] = page.Control<QSpinBox>(normalBase + U(kNormalColumns[c]));
    }
    for (int s = 0; s < 6; ++s) {
        const TStatBlock &block = kStatBlocks[s];
        // A whole-day block shows b2 and b3 only: its pairs 1 and 2 sit in
        // the places of b2 and b3.
        const int first = IsWholeDay(block) ? 1 : 0;
        // The slot follows the norm field, the name follows the number on screen. For a whole-day
        // block, pair 1 looks up the edits numbered 1 and puts them in slots 2 and 3, and pair 2
        // those numbered 2 in slots 4 and 5. Other blocks start at 0, so pair 0 finds number 1.
        for (int pair = first; pair < 3; ++pair) {
            e.Stat[s][pair * 2] = page.Control<QSpinBox>(StatEditName(g, block, pair - first + 1, 'a'));
            e.Stat[s][pair * 2 + 1] = page.Control<QSpinBox>(StatEditName(g, block, pair - first + 1, 'b'));
        }
    }
    return e;
}

} // namespace

// Fills the controls from the configuration without changing it. For the averaging method and the
// cosinor mode, 0 checks the first button and any other number the second; checking one button
// clears the other.
void TConfigPresPage::LoadPage(const TConfigFile &config)
{
    for (int g = 0; g < 4; ++g) {
        const TGroupEdits e = FindGroupEdits(*this, g);
        const TPresGroupNorms &norms = config.PresNorms[g];
        for (int r = 0; r < 4; ++r) {
            LoadAutoLimits(e.AutoMin[r], e.AutoMax[r], norms.Auto[kAutoRows[r].Index]);
            LoadNormalLimits(e.Normal[r], norms.Normal[kNormalRows[r].Index]);
        }
        for (int s = 0; s < 6; ++s)
            LoadStatNorm(norms.Stat[kStatBlocks[s].Index], e.Stat[s]);
    }
    EditAdaptationTime->setValue(config.Pres_Adaptation_Time);
    (config.Pres_Sred_Calc_Method == 0 ? RadioButtonSredArifmet : RadioButtonSredIntegral)->setChecked(true);
    (config.Pres_Cosinor_Mode == 0 ? RadioButtonCosinor24 : RadioButtonCosinor24x12)->setChecked(true);
    EditWhiteDresTime1->setValue(config.Pres_White_Dres_Time1);
    EditWhiteDresTime2->setValue(config.Pres_White_Dres_Time2);
    DateTimeMorningInt1Begin->setTime(TimeOfDayFromDays(config.Pres_Morning_Int1_Begin));
    DateTimeMorningInt1End->setTime(TimeOfDayFromDays(config.Pres_Morning_Int1_End));
    DateTimeMorningInt2Begin->setTime(TimeOfDayFromDays(config.Pres_Morning_Int2_Begin));
    DateTimeMorningInt2End->setTime(TimeOfDayFromDays(config.Pres_Morning_Int2_End));
}

// The mirror of LoadPage, using the same tables and the same lookup. It updates `config` in place,
// so the caller should pass the configuration being edited, not a blank one: the parts not shown
// are left as they are.
void TConfigPresPage::StorePage(TConfigFile &config) const
{
    for (int g = 0; g < 4; ++g) {
        const TGroupEdits e = FindGroupEdits(*this, g);
        TPresGroupNorms &norms = config.PresNorms[g];
        for (int r = 0; r < 4; ++r) {
            StoreAutoLimits(e.AutoMin[r], e.AutoMax[r], norms.Auto[kAutoRows[r].Index]);
            StoreNormalLimits(e.Normal[r], norms.Normal[kNormalRows[r].Index]);
        }
        for (int s = 0; s < 6; ++s)
            StoreStatNorm(norms.Stat[kStatBlocks[s].Index], e.Stat[s]);
    }
    config.Pres_Adaptation_Time = EditAdaptationTime->value();
    // Only 0 or 1 is written, so another nonzero number that was loaded comes back as 1.
    config.Pres_Sred_Calc_Method = RadioButtonSredArifmet->isChecked() ? 0 : 1;
    config.Pres_Cosinor_Mode = RadioButtonCosinor24->isChecked() ? 0 : 1;
    config.Pres_White_Dres_Time1 = EditWhiteDresTime1->value();
    config.Pres_White_Dres_Time2 = EditWhiteDresTime2->value();
    // These calls read the old value from `config` before deciding whether to replace it, so the
    // times must not be cleared beforehand.
    StoreTimeOfDay(DateTimeMorningInt1Begin, config.Pres_Morning_Int1_Begin);
    StoreTimeOfDay(DateTimeMorningInt1End, config.Pres_Morning_Int1_End);
    StoreTimeOfDay(DateTimeMorningInt2Begin, config.Pres_Morning_Int2_Begin);
    StoreTimeOfDay(DateTimeMorningInt2End, config.Pres_Morning_Int2_End);
}
