/*
 * Builds and runs a Qt dialog of six measurement rows, each with a record choice, four device
 * values and two doctor values. LoadParams fills the widgets and StoreParams copies them back; in
 * between, the widgets themselves hold the state. Choosing a record copies its device values into
 * the row and locks them, while item 0 leaves them open for typing. Spin box changes reach the
 * Update methods as signals, which recompute a column's mean over all six rows and its difference
 * from the doctor's mean. The correction offsets are only loaded, enabled and stored here.
 */
#include "PresVerifyMeasureEditFormUnit.h"

#include "DialogButtons.h"
#include "PresVerifyMeasureCalc.h"
#include "Common/ClampSpinEditUnit.h"
#include "Common/GuiHelpersUnit.h"
#include "bpdata/PresExam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The dash stays until ShowPanelValue first writes a result, so it marks a mean that has not been
// computed yet.
QLabel *MakePanel(QWidget *parent, const char *name)
{
    auto *panel = new QLabel(QStringLiteral("-"), parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setTextFormat(Qt::PlainText);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setMinimumWidth(56);
    return panel;
}

// Indexed by TValue, so the order must follow the enum: entry 2 is KorSad because vKorSad is 2.
const char *const kValueNames[TPresVerifyMeasureEditForm::kValues] = {"OscSad", "OscDad", "KorSad",
                                                                     "KorDad", "DocSad", "DocDad"};

} // namespace

// The exam is held by reference and read again at each record choice. The combo boxes stay empty
// until LoadParams runs.
TPresVerifyMeasureEditForm::TPresVerifyMeasureEditForm(QWidget *owner, const TPresExam &exam)
    : QDialog(owner), m_exam(exam)
{
    setWindowTitle(QStringLiteral("Контрольные измерения"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(CreateRowsGroup(QStringLiteral(" Перед исследованием "), 0));
    layout->addWidget(CreateRowsGroup(QStringLiteral(" После исследования "), 3));
    auto *lower = new QHBoxLayout;
    lower->addWidget(CreateCorrectionGroup());
    lower->addWidget(CreateResultGroup(), 1);
    layout->addLayout(lower);

    auto *buttons = new QHBoxLayout;
    AddOkCancelButtons(this, buttons, QStringLiteral("Сохранить"), [this] { accept(); }, [this] { reject(); });
    layout->addLayout(buttons);
}

// Fills m_rows[firstRow] to m_rows[firstRow + 2] and connects their signals. The result panels do
// not exist yet when the constructor calls this, so the edits must not change value here once
// connected: the Update slots would write through null panel pointers.
QWidget *TPresVerifyMeasureEditForm::CreateRowsGroup(const QString &caption, int firstRow)
{
    auto *group = new QGroupBox(caption, this);
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral(" Данные прибора "), group), 0, 1, 1, 5, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral(" Данные врача "), group), 0, 6, 1, 2, Qt::AlignCenter);
    const char *const headers[] = {"Номер записи", "САД/Осц", "ДАД/Осц", "САД/Ауск", "ДАД/Ауск", "САД", "ДАД"};
    for (int c = 0; c < 7; ++c)
        grid->addWidget(new QLabel(QString::fromUtf8(headers[c]), group), 1, c + 1, Qt::AlignCenter);
    const QString side = firstRow == 0 ? QStringLiteral("Before") : QStringLiteral("After");
    for (int k = 0; k < 3; ++k) {
        const int row = firstRow + k;
        TRow &r = m_rows[size_t(row)];
        grid->addWidget(new QLabel(QString::number(k + 1), group), k + 2, 0);
        r.Combo = new QComboBox(group);
        r.Combo->setObjectName(QStringLiteral("ComboBox%1%2").arg(side).arg(k + 1));
        r.Combo->setMinimumWidth(180);
        connect(r.Combo, &QComboBox::currentIndexChanged, this, [this, row] { ComboBoxRowChange(row); });
        grid->addWidget(r.Combo, k + 2, 1);
        for (int v = 0; v < kValues; ++v) {
            auto *edit = new TCSpinEdit(group, 0, 300);
            // Gives names such as CSpinEditAfterDocSad3 for row 5, where side is After, v is 4 and
            // k is 2.
            edit->setObjectName(QStringLiteral("CSpinEdit%1%2%3").arg(side, QLatin1String(kValueNames[v])).arg(k + 1));
            edit->setMinimumWidth(64);
            r.Edits[size_t(v)] = edit;
            grid->addWidget(edit, k + 2, v + 2);
        }
        connect(r.Edits[vOscSad], &QSpinBox::valueChanged, this, &TPresVerifyMeasureEditForm::UpdateOscSadAverage);
        connect(r.Edits[vOscDad], &QSpinBox::valueChanged, this, &TPresVerifyMeasureEditForm::UpdateOscDadAverage);
        connect(r.Edits[vKorSad], &QSpinBox::valueChanged, this, &TPresVerifyMeasureEditForm::UpdateKorSadAverage);
        connect(r.Edits[vKorDad], &QSpinBox::valueChanged, this, &TPresVerifyMeasureEditForm::UpdateKorDadAverage);
        connect(r.Edits[vDocSad], &QSpinBox::valueChanged, this, &TPresVerifyMeasureEditForm::UpdateDocSadAverage);
        connect(r.Edits[vDocDad], &QSpinBox::valueChanged, this, &TPresVerifyMeasureEditForm::UpdateDocDadAverage);
    }
    return group;
}

QWidget *TPresVerifyMeasureEditForm::CreateCorrectionGroup()
{
    auto *group = new QGroupBox(QStringLiteral(" Поправка "), this);
    auto *grid = new QGridLayout(group);
    auto edit = [&](const char *name, const char *label, int row) {
        auto *e = new TCSpinEdit(group, -10, 10);
        e->setObjectName(QString::fromLatin1(name));
        grid->addWidget(new QLabel(QString::fromUtf8(label), group), row, 0);
        grid->addWidget(e, row, 1);
        return e;
    };
    CheckBoxOscVerify = new QCheckBox(QStringLiteral("Корректировать данные осциллометрии"), group);
    CheckBoxOscVerify->setObjectName(QStringLiteral("CheckBoxOscVerify"));
    grid->addWidget(CheckBoxOscVerify, 0, 0, 1, 2);
    CSpinEditOscSadValue = edit("CSpinEditOscSadValue", "Поправка САД осциллометрии", 1);
    CSpinEditOscDadValue = edit("CSpinEditOscDadValue", "Поправка ДАД осциллометрии", 2);
    CheckBoxKorVerify = new QCheckBox(QStringLiteral("Корректировать данные тонов Короткова"), group);
    CheckBoxKorVerify->setObjectName(QStringLiteral("CheckBoxKorVerify"));
    grid->addWidget(CheckBoxKorVerify, 3, 0, 1, 2);
    CSpinEditKorSadValue = edit("CSpinEditKorSadValue", "Поправка САД тонов Короткова", 4);
    CSpinEditKorDadValue = edit("CSpinEditKorDadValue", "Поправка ДАД тонов Короткова", 5);
    connect(CheckBoxOscVerify, &QCheckBox::toggled, this, &TPresVerifyMeasureEditForm::CheckBoxOscVerifyClick);
    connect(CheckBoxKorVerify, &QCheckBox::toggled, this, &TPresVerifyMeasureEditForm::CheckBoxKorVerifyClick);
    return group;
}

QWidget *TPresVerifyMeasureEditForm::CreateResultGroup()
{
    auto *group = new QGroupBox(this);
    auto *grid = new QGridLayout(group);
    const char *const heads[] = {"САД/Осц", "ДАД/Осц", "САД/Ауск", "ДАД/Ауск", "САД врача", "ДАД врача"};
    for (int c = 0; c < 6; ++c)
        grid->addWidget(new QLabel(QString::fromUtf8(heads[c]), group), 0, c + 1, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("Средние значения"), group), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Отличие средних"), group), 2, 0);
    PanelOscSadAverage = MakePanel(group, "PanelOscSadAverage");
    PanelOscDadAverage = MakePanel(group, "PanelOscDadAverage");
    PanelKorSadAverage = MakePanel(group, "PanelKorSadAverage");
    PanelKorDadAverage = MakePanel(group, "PanelKorDadAverage");
    PanelDocSadAverage = MakePanel(group, "PanelDocSadAverage");
    PanelDocDadAverage = MakePanel(group, "PanelDocDadAverage");
    PanelOscSadDiff = MakePanel(group, "PanelOscSadDiff");
    PanelOscDadDiff = MakePanel(group, "PanelOscDadDiff");
    PanelKorSadDiff = MakePanel(group, "PanelKorSadDiff");
    PanelKorDadDiff = MakePanel(group, "PanelKorDadDiff");
    QLabel *means[] = {PanelOscSadAverage, PanelOscDadAverage, PanelKorSadAverage,
                       PanelKorDadAverage, PanelDocSadAverage, PanelDocDadAverage};
    QLabel *diffs[] = {PanelOscSadDiff, PanelOscDadDiff, PanelKorSadDiff, PanelKorDadDiff};
    for (int c = 0; c < 6; ++c)
        grid->addWidget(means[c], 1, c + 1);
    for (int c = 0; c < 4; ++c)
        grid->addWidget(diffs[c], 2, c + 1);
    grid->addWidget(new QLabel(QStringLiteral("Поправка на декомпрессию"), group), 3, 0);
    CSpinEditDecompres = new TCSpinEdit(group, 0, 10);
    CSpinEditDecompres->setObjectName(QStringLiteral("CSpinEditDecompres"));
    // Set before the connect below, so this starting value triggers no recalculation; LoadParams
    // replaces it with the stored one.
    CSpinEditDecompres->setValue(4);
    grid->addWidget(CSpinEditDecompres, 3, 1);
    connect(CSpinEditDecompres, &QSpinBox::valueChanged, this, &TPresVerifyMeasureEditForm::CSpinEditDecompresChange);
    return group;
}

// Every combo box is filled before any entry is loaded, since LoadControlEntry selects by index
// and an empty list has nothing to select. VerifyBefore[k] goes to row k and VerifyAfter[k] to row
// k + 3, so VerifyAfter[1] lands in row 4.
void TPresVerifyMeasureEditForm::LoadParams(const TPresAnalyseParams &params)
{
    const QStringList items = VerifyMeasureItems(m_exam);
    for (TRow &r : m_rows) {
        // clear() and the first added item can both change the current index; without the blocker
        // ComboBoxRowChange would run in the middle of the refill.
        const QSignalBlocker blocker(r.Combo);
        r.Combo->clear();
        r.Combo->addItems(items);
    }
    for (int k = 0; k < 3; ++k) {
        LoadControlEntry(k, params.VerifyBefore[k]);
        LoadControlEntry(k + 3, params.VerifyAfter[k]);
    }
    CSpinEditDecompres->setValue(params.DecompressionOffset);
    CheckBoxOscVerify->setChecked(params.OscCorrection != 0);
    CSpinEditOscSadValue->setValue(params.OscSadOffset);
    CSpinEditOscDadValue->setValue(params.OscDadOffset);
    CheckBoxKorVerify->setChecked(params.KorCorrection != 0);
    CSpinEditKorSadValue->setValue(params.KorSadOffset);
    CSpinEditKorDadValue->setValue(params.KorDadOffset);
    // setChecked emits nothing when the state stays the same, so the handlers are called directly
    // to give the offset edits the right enabled state in that case too.
    CheckBoxOscVerifyClick();
    CheckBoxKorVerifyClick();
}

// Puts one stored entry, in the form VerifyEntryAsShown returns, into a row. Device values come
// from the entry only for number 0; for a chosen record the closing ComboBoxRowChange call reads
// them from the exam. That call is explicit because the signal is blocked, and selecting the
// current index again would emit none anyway.
void TPresVerifyMeasureEditForm::LoadControlEntry(int row, const TPresVerifyMeasure &entry)
{
    TRow &r = m_rows[size_t(row)];
    const TPresVerifyMeasure shown = VerifyEntryAsShown(m_exam, entry);
    {
        const QSignalBlocker blocker(r.Combo);
        r.Combo->setCurrentIndex(shown.Number);
    }
    if (shown.Number == 0) {
        r.Edits[vOscSad]->setValue(shown.OscSad);
        r.Edits[vOscDad]->setValue(shown.OscDad);
        r.Edits[vKorSad]->setValue(shown.KorSad);
        r.Edits[vKorDad]->setValue(shown.KorDad);
    }
    r.Edits[vDocSad]->setValue(shown.DocSad);
    r.Edits[vDocDad]->setValue(shown.DocDad);
    ComboBoxRowChange(row);
}

// Offsets are written even when their correction is switched off, so they are still there when the
// box is ticked again. The Save button only calls accept(), so the values have to be fetched
// through this method.
void TPresVerifyMeasureEditForm::StoreParams(TPresAnalyseParams &params) const
{
    for (int k = 0; k < 3; ++k) {
        StoreControlEntry(k, params.VerifyBefore[k]);
        StoreControlEntry(k + 3, params.VerifyAfter[k]);
    }
    params.DecompressionOffset = CSpinEditDecompres->value();
    params.OscCorrection = CheckBoxOscVerify->isChecked() ? 1 : 0;
    params.OscSadOffset = CSpinEditOscSadValue->value();
    params.OscDadOffset = CSpinEditOscDadValue->value();
    params.KorCorrection = CheckBoxKorVerify->isChecked() ? 1 : 0;
    params.KorSadOffset = CSpinEditKorSadValue->value();
    params.KorDadOffset = CSpinEditKorDadValue->value();
}

void TPresVerifyMeasureEditForm::StoreControlEntry(int row, TPresVerifyMeasure &entry) const
{
    const TRow &r = m_rows[size_t(row)];
    // The combo index itself is the stored number, 0 meaning typed values. An unfilled combo box
    // gives -1, so LoadParams has to come first.
    entry.Number = r.Combo->currentIndex();
    entry.OscSad = r.Edits[vOscSad]->value();
    entry.OscDad = r.Edits[vOscDad]->value();
    entry.KorSad = r.Edits[vKorSad]->value();
    entry.KorDad = r.Edits[vKorDad]->value();
    entry.DocSad = r.Edits[vDocSad]->value();
    entry.DocDad = r.Edits[vDocDad]->value();
}

void TPresVerifyMeasureEditForm::ComboBoxRowChange(int row)
{
    FillFromRecord(row);
    EnableDeviceEdits(row);
}

// Item 0 is the free entry, so item d stands for measurement d - 1: choosing item 3 reads index 2.
// Without a selection or a record the edits keep what they held. Each setValue that changes a
// number also refreshes the means through valueChanged.
void TPresVerifyMeasureEditForm::FillFromRecord(int row)
{
    TRow &r = m_rows[size_t(row)];
    const int d = r.Combo->currentIndex();
    if (d <= 0)
        return;
    int number = 0;
    const TAdExamRecord *record = m_exam.GetMeasurement(d - 1, number);
    if (!record)
        return;
    const TVerifyDeviceValues v = VerifyDeviceValues(*record);
    r.Edits[vOscSad]->setValue(v.OscSad);
    r.Edits[vOscDad]->setValue(v.OscDad);
    r.Edits[vKorSad]->setValue(v.KorSad);
    r.Edits[vKorDad]->setValue(v.KorDad);
}

// The base colour is set for the active, inactive and disabled groups alike, so the background
// does not shift when the window loses focus or the edit is disabled.
void TPresVerifyMeasureEditForm::SetEditEnabled(TCSpinEdit *edit, bool enabled)
{
    edit->setEnabled(enabled);
    QPalette palette = edit->palette();
    const QColor base = VclColor::ToQColor(enabled ? VclColor::clWindow : VclColor::clBtnFace);
    palette.setColor(QPalette::Active, QPalette::Base, base);
    palette.setColor(QPalette::Inactive, QPalette::Base, base);
    palette.setColor(QPalette::Disabled, QPalette::Base, base);
    edit->setPalette(palette);
}

void TPresVerifyMeasureEditForm::EnableDeviceEdits(int row)
{
    TRow &r = m_rows[size_t(row)];
    // Index -1, an empty combo box, counts as free just like item 0. The doctor's two edits are
    // not in the list below, so they stay editable whatever record is chosen.
    const bool free = r.Combo->currentIndex() <= 0;
    for (TValue v : {vOscSad, vOscDad, vKorSad, vKorDad})
        SetEditEnabled(r.Edits[v], free);
}

void TPresVerifyMeasureEditForm::EnableCorrectionEdits(bool enabled, TCSpinEdit *sad, TCSpinEdit *dad)
{
    SetEditEnabled(sad, enabled);
    SetEditEnabled(dad, enabled);
}

void TPresVerifyMeasureEditForm::CheckBoxOscVerifyClick()
{
    EnableCorrectionEdits(CheckBoxOscVerify->isChecked(), CSpinEditOscSadValue, CSpinEditOscDadValue);
}

void TPresVerifyMeasureEditForm::CheckBoxKorVerifyClick()
{
    EnableCorrectionEdits(CheckBoxKorVerify->isChecked(), CSpinEditKorSadValue, CSpinEditKorDadValue);
}

// Collects one column over the rows before and after the exam together, so both groups share a
// single mean. The array size must match kRows. Only the doctor's columns pass the decompression
// value on; a device column passes 0.
TVerifyMean TPresVerifyMeasureEditForm::SeriesMean(TValue value) const
{
    std::array<int, 6> values{};
    for (int row = 0; row < kRows; ++row)
        values[size_t(row)] = m_rows[size_t(row)].Edits[value]->value();
    const bool doctor = value == vDocSad || value == vDocDad;
    return AverageOfSix(values, doctor ? CSpinEditDecompres->value() : 0);
}

// An empty mean shows red question marks, so a missing result cannot be taken for a real 0. The
// colour is set on both paths because a panel can turn from empty to filled and back.
void TPresVerifyMeasureEditForm::ShowPanelValue(QLabel *panel, const TVerifyMean &value)
{
    QPalette palette = panel->palette();
    palette.setColor(QPalette::WindowText, value.Empty ? QColor(Qt::red) : QColor(Qt::black));
    panel->setPalette(palette);
    panel->setText(value.Empty ? QStringLiteral("???") : QString::number(value.Mean));
}

// The doctor's panel is shared by two device columns, so it can be written twice in a row with the
// same mean.
void TPresVerifyMeasureEditForm::UpdateAverage(TValue device, TValue doctor, QLabel *devicePanel,
                                               QLabel *doctorPanel, QLabel *diffPanel)
{
    const TVerifyMean deviceMean = SeriesMean(device), doctorMean = SeriesMean(doctor);
    ShowPanelValue(devicePanel, deviceMean);
    ShowPanelValue(doctorPanel, doctorMean);
    ShowPanelValue(diffPanel, MeanDifference(doctorMean, deviceMean));
}

void TPresVerifyMeasureEditForm::UpdateOscSadAverage()
{
    UpdateAverage(vOscSad, vDocSad, PanelOscSadAverage, PanelDocSadAverage, PanelOscSadDiff);
}

void TPresVerifyMeasureEditForm::UpdateOscDadAverage()
{
    UpdateAverage(vOscDad, vDocDad, PanelOscDadAverage, PanelDocDadAverage, PanelOscDadDiff);
}

void TPresVerifyMeasureEditForm::UpdateKorSadAverage()
{
    UpdateAverage(vKorSad, vDocSad, PanelKorSadAverage, PanelDocSadAverage, PanelKorSadDiff);
}

void TPresVerifyMeasureEditForm::UpdateKorDadAverage()
{
    UpdateAverage(vKorDad, vDocDad, PanelKorDadAverage, PanelDocDadAverage, PanelKorDadDiff);
}

// The doctor's mean is one side of both the Osc and the Kor difference, so a change there has to
// refresh both.
void TPresVerifyMeasureEditForm::UpdateDocSadAverage()
{
    UpdateOscSadAverage();
    UpdateKorSadAverage();
}

void TPresVerifyMeasureEditForm::UpdateDocDadAverage()
{
    UpdateOscDadAverage();
    UpdateKorDadAverage();
}

// The value feeds the two doctor means and, through them, all four differences, so these two calls
// bring all ten panels up to date.
void TPresVerifyMeasureEditForm::CSpinEditDecompresChange()
{
    UpdateDocSadAverage();
    UpdateDocDadAverage();
}
