/*
 * Lets the user pick the sections and correlation charts of the blood-pressure report, then starts
 * its preview, print or mailing. The section table and a six by six grid of parameter pairs
 * produce the boxes, and one map keyed by control name holds them for the handlers, the settings
 * code and the list builder. A run first validates the choice, then turns it into a section list
 * and a list of pair codes, locks the pages and buttons, and hands both lists to a print form.
 * Preview and mail finish inside their click handler, while print ends in a callback; each path
 * has to unlock the dialog again.
 */
#include "PresSelectToPrintFormUnit.h"

#include "PresPrintFormUnit.h"
#include "PresPrintSections.h"
#include "PresReportView.h"
#include "bpstats/PresValueList.h"
#include "Common/AppMessageBox.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/ModalRunner.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

TPresSelectToPrintForm::TPresSelectToPrintForm(QWidget *owner, TPresReportView &view) : QDialog(owner), View(view)
{
    FormCreate();
}

// The tabs have to be built before the final update of the dependent boxes, because that update
// looks up its controls in the map the tab builders fill and dereferences them without a check.
void TPresSelectToPrintForm::FormCreate()
{
    setObjectName(QStringLiteral("PresSelectToPrintForm"));
    setWindowTitle(QStringLiteral("Выбор разделов отчета"));
    auto *layout = new QVBoxLayout(this);
    ColorPageControl1 = new TColorPageControl(this);
    TabSheet1 = BuildSectionsTab();
    TabSheet2 = BuildCorrelationTab();
    ColorPageControl1->addTab(TabSheet1, QStringLiteral("Выбор разделов"));
    ColorPageControl1->addTab(TabSheet2, QStringLiteral("Графики корреляции"));
    layout->addWidget(ColorPageControl1, 1);

    CheckBoxNeedSaveParams = new QCheckBox(QStringLiteral("Сохранить настройки печати"), this);
    layout->addWidget(CheckBoxNeedSaveParams);

    PanelButton = new QWidget(this);
    auto *buttons = new QHBoxLayout(PanelButton);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto button = [buttons, this](const QString &text) {
        auto *b = new QPushButton(text, PanelButton);
        // In a dialog, push buttons are auto-default unless told otherwise, so pressing Enter
        // could start one of these actions.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    PNGButtonSelectAll = button(QStringLiteral("Выбрать все"));
    PNGButtonClearAll = button(QStringLiteral("Очистить все"));
    buttons->addStretch();
    PNGButtonPreview = button(QStringLiteral("Просмотр"));
    PNGButtonPrint = button(QStringLiteral("Печать"));
    PNGButtonSendByMail = button(QStringLiteral("Отправить"));
    PNGButtonCancel = button(QStringLiteral("Закрыть"));
    layout->addWidget(PanelButton);

    connect(PNGButtonSelectAll, &QPushButton::clicked, this, [this] { ButtonSelectAllClick(); });
    connect(PNGButtonClearAll, &QPushButton::clicked, this, [this] { ButtonClearAllClick(); });
    connect(PNGButtonPreview, &QPushButton::clicked, this, [this] { ButtonPreviewClick(); });
    connect(PNGButtonPrint, &QPushButton::clicked, this, [this] { ButtonPrintClick(); });
    connect(PNGButtonSendByMail, &QPushButton::clicked, this, [this] { PNGButtonSendByMailClick(); });
    connect(PNGButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });

    ColorPageControl1->setCurrentWidget(TabSheet1);
    UpdateDependentChecks();
}

// The section table must contain CheckBox01, CheckBox01a, CheckBox10 and both RadioButton names:
// the handlers fetch them by these exact strings, and a missing key yields a null pointer.
QWidget *TPresSelectToPrintForm::BuildSectionsTab()
{
    auto *tab = new QWidget;
    auto *outer = new QVBoxLayout(tab);
    GroupBox1 = new QGroupBox(QStringLiteral(" Содержание отчета "), tab);
    outer->addWidget(GroupBox1);
    auto *list = new QVBoxLayout(GroupBox1);
    list->setSpacing(2);
    for (const TPresSectionRow &row : PresSectionRows()) {
        const QString name = QString::fromLatin1(row.Control);
        // The name prefix alone chooses the class. Radio buttons sharing the parent GroupBox1
        // exclude each other automatically, so no button group is needed.
        QAbstractButton *control = name.startsWith(QLatin1String("Radio"))
                                       ? static_cast<QAbstractButton *>(new QRadioButton(GroupBox1))
                                       : static_cast<QAbstractButton *>(new QCheckBox(GroupBox1));
        control->setObjectName(name);
        control->setText(QString::fromUtf8(row.Caption));
        // Sub-items stand indented under the box that enables them.
        auto *line = new QHBoxLayout;
        line->addSpacing(row.Parent ? 24 : 0);
        line->addWidget(control);
        list->addLayout(line);
        Controls.insert(name, control);
    }
    list->addStretch();
    // The clicked signal comes only from the user, not from setChecked. Code that sets boxes
    // itself therefore has to call UpdateDependentChecks afterwards.
    connect(Controls.value(QStringLiteral("CheckBox01")), &QAbstractButton::clicked, this, [this] { CheckBox01Click(); });
    connect(Controls.value(QStringLiteral("CheckBox01a")), &QAbstractButton::clicked, this, [this] { CheckBox01aClick(); });
    connect(Controls.value(QStringLiteral("CheckBox10")), &QAbstractButton::clicked, this, [this] { CheckBox10Click(); });
    return tab;
}

// The row index is the first parameter and the column index the second, both in the caption and in
// the object name. Row 2, column 5 becomes CheckBoxCorr25, the key CorrBox rebuilds later. The
// parameter name list must hold at least six entries.
QWidget *TPresSelectToPrintForm::BuildCorrelationTab()
{
    auto *tab = new QWidget;
    auto *outer = new QVBoxLayout(tab);
    GroupBox2 = new QGroupBox(QStringLiteral(" Корреляционный анализ (Ось Х / Ось У)"), tab);
    outer->addWidget(GroupBox2);
    auto *grid = new QGridLayout(GroupBox2);
    const QStringList &names = PresCorrParamNames();
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            auto *box = new QCheckBox(names[i] + QLatin1Char('/') + names[j], GroupBox2);
            const QString name = QStringLiteral("CheckBoxCorr%1%2").arg(i).arg(j);
            box->setObjectName(name);
            grid->addWidget(box, i, j);
            Controls.insert(name, box);
        }
    outer->addStretch();
    return tab;
}

// Gives null for an index outside 0..5, since no such key is in the map; the callers loop within
// that range and use the result unchecked.
QCheckBox *TPresSelectToPrintForm::CorrBox(int x, int y) const
{
    return qobject_cast<QCheckBox *>(Controls.value(QStringLiteral("CheckBoxCorr%1%2").arg(x).arg(y)));
}

void TPresSelectToPrintForm::UpdateDependentChecks()
{
    CheckBox01Click();
    CheckBox01aClick();
    CheckBox10Click();
}

// Only the enabled state of the sub-items follows the parent box. Their ticks survive, so ticking
// the parent again brings back the earlier choice, while GetCheckValue treats a disabled box as
// not chosen.
void TPresSelectToPrintForm::CheckBox01Click()
{
    const bool on = Controls.value(QStringLiteral("CheckBox01"))->isChecked();
    for (const TPresSectionRow &row : PresSectionRows())
        if (row.Parent && QLatin1String(row.Parent) == QLatin1String("CheckBox01"))
            Controls.value(QString::fromLatin1(row.Control))->setEnabled(on);
}

// Runs after the click has already toggled the box, so a user's attempt to clear it is undone at
// once. Through UpdateDependentChecks it also restores the tick after "clear all" or after loading
// settings.
void TPresSelectToPrintForm::CheckBox01aClick()
{
    // The patient's data always go with the card information.
    Controls.value(QStringLiteral("CheckBox01a"))->setChecked(true);
}

void TPresSelectToPrintForm::CheckBox10Click()
{
    const bool on = Controls.value(QStringLiteral("CheckBox10"))->isChecked();
    Controls.value(QStringLiteral("RadioButton01"))->setEnabled(on);
    Controls.value(QStringLiteral("RadioButton02"))->setEnabled(on);
}

// Touches check boxes only, so the radio choice stays as it was. Disabled boxes are changed too,
// and no clicked signal follows.
void TPresSelectToPrintForm::SetGroupChecks(QGroupBox *group, bool state)
{
    for (QCheckBox *box : group->findChildren<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly))
        box->setChecked(state);
}

void TPresSelectToPrintForm::ButtonSelectAllClick()
{
    // Only the page in view is affected: selecting all on the correlation page leaves the section
    // boxes alone, and the other way round.
    SetGroupChecks(ColorPageControl1->currentWidget() == TabSheet2 ? GroupBox2 : GroupBox1, true);
    UpdateDependentChecks();
}

void TPresSelectToPrintForm::ButtonClearAllClick()
{
    SetGroupChecks(ColorPageControl1->currentWidget() == TabSheet2 ? GroupBox2 : GroupBox1, false);
    UpdateDependentChecks();
}

bool TPresSelectToPrintForm::IsSaveSettingsChecked() const
{
    return CheckBoxNeedSaveParams->isChecked();
}

void TPresSelectToPrintForm::LoadPrintSettings(const QString &mainText, const QString &corrText)
{
    // Each table row with a non-negative bit takes its tick from that bit of the mask: a mask of 5
    // ticks the rows with bits 0 and 2 and clears the others. Rows with a negative bit are not
    // stored in the mask.
    const int mask = ParsePresPrintMainConfig(mainText);
    for (const TPresSectionRow &row : PresSectionRows())
        if (row.Bit >= 0)
            Controls.value(QString::fromLatin1(row.Control))->setChecked((mask >> row.Bit) & 1);
    // Two radio buttons of one group: the second is only the first's opposite.
    auto *all = Controls.value(QStringLiteral("RadioButton01"));
    auto *analysed = Controls.value(QStringLiteral("RadioButton02"));
    all->setChecked((mask >> 12) & 1);
    analysed->setChecked(!all->isChecked());
    UpdateDependentChecks();
    // One mask per grid row, with the column as bit number: a value of 9 in rows[2] ticks columns
    // 0 and 3 of that row.
    const std::array<int, 6> rows = ParsePresPrintCorrConfig(corrText);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            CorrBox(i, j)->setChecked((rows[size_t(i)] >> j) & 1);
}

// Saves the plain ticks, including those of disabled boxes, so a sub-choice is kept while its
// parent is off. Ticked rows with bits 0 and 3 give 1 + 8, stored as "9"; a tick at row 1, column
// 4 adds 16 to rows[1].
void TPresSelectToPrintForm::StorePrintSettings(QString &mainText, QString &corrText) const
{
    int mask = 0;
    for (const TPresSectionRow &row : PresSectionRows())
        if (row.Bit >= 0 && Controls.value(QString::fromLatin1(row.Control))->isChecked())
            mask |= 1 << row.Bit;
    mainText = QString::number(mask);
    std::array<int, 6> rows{};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            if (CorrBox(i, j)->isChecked())
                rows[size_t(i)] |= 1 << j;
    corrText = FormatPresPrintCorrConfig(rows);
}

// "1" means ticked and enabled. Everything else gives the empty text, including a null pointer or
// a control that is neither check box nor radio button, because the cast fails and the test stops
// before using the button.
QString TPresSelectToPrintForm::GetCheckValue(const QWidget *control)
{
    const auto *button = qobject_cast<const QAbstractButton *>(control);
    const bool choice = qobject_cast<const QCheckBox *>(control) || qobject_cast<const QRadioButton *>(control);
    return choice && button->isEnabled() && button->isChecked() ? QStringLiteral("1") : QString();
}

// Requires at least one ticked top-level section and, when CheckBox16 is ticked, at least one
// correlation pair. On failure it opens the page where the choice is to be made.
bool TPresSelectToPrintForm::ValidateSelection()
{
    bool any = false;
    for (const TPresSectionRow &row : PresSectionRows())
        if (IsPresTopSection(row) && Controls.value(QString::fromLatin1(row.Control))->isChecked())
            any = true;
    if (!any) {
        AppMessageBox::Show(this, QStringLiteral("Не выбран ни один раздел для печати!"), QStringLiteral("Инфо"),
                            AppMessageBox::IconWarning);
        ColorPageControl1->setCurrentWidget(TabSheet1);
        return false;
    }
    if (Controls.value(QStringLiteral("CheckBox16"))->isChecked()) {
        bool chart = false;
        for (QCheckBox *box : GroupBox2->findChildren<QCheckBox *>())
            chart = chart || box->isChecked();
        if (!chart) {
            AppMessageBox::Show(this, QStringLiteral("Не выбран ни один из графиков корреляционного анализа!"),
                                QStringLiteral("Инфо"), AppMessageBox::IconWarning);
            ColorPageControl1->setCurrentWidget(TabSheet2);
            return false;
        }
    }
    return true;
}

// The caller owns both results. They are assigned only after both are complete, so an exception on
// the way leaves the caller's pointers as they were. Pairs are listed row by row: ticks at 0/3 and
// 2/1 come out in that order.
void TPresSelectToPrintForm::BuildReportSectionList(TPresValueList *&sections, std::vector<int> *&pairs) const
{
    auto list = std::make_unique<TPresValueList>();
    std::vector<TPresSectionState> states;
    for (const TPresSectionRow &row : PresSectionRows()) {
        const QAbstractButton *control = Controls.value(QString::fromLatin1(row.Control));
        // One state is added per table row, unticked ones included, which keeps the states in step
        // with the table's order.
        states.push_back({!GetCheckValue(control).isEmpty(), true});
    }
    BuildPresSectionList(View.CardFormat(), states, PresAnalysisTypeText(View.Exam()), *list);
    auto codes = std::make_unique<std::vector<int>>();
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            if (CorrBox(i, j)->isChecked())
                codes->push_back(PresCorrPairCode(i, j));
    sections = list.release();
    pairs = codes.release();
}

namespace {
void ShowFormError(QWidget *owner, const std::exception &e)
{
    AppMessageBox::Show(owner, QStringLiteral("Ошибка при подготовке формы печати:\n") + QString::fromUtf8(e.what()),
                        QStringLiteral("Ошибка"), AppMessageBox::IconError);
}
} // namespace

// When it returns false, the dialog is still usable and the lists are untouched. After true, the
// caller must call EndRun, or the pages and buttons stay disabled.
bool TPresSelectToPrintForm::BeginRun(std::unique_ptr<TPresValueList> &sections,
                                      std::unique_ptr<std::vector<int>> &pairs)
{
    if (!ValidateSelection())
        return false;
    // The lists are read while the boxes are still enabled: disabling the
    // page control below would disable every box with it.
    TPresValueList *sectionsRaw = nullptr;
    std::vector<int> *pairsRaw = nullptr;
    BuildReportSectionList(sectionsRaw, pairsRaw);
    sections.reset(sectionsRaw);
    pairs.reset(pairsRaw);
    ColorPageControl1->setEnabled(false);
    PanelButton->setEnabled(false);
    return true;
}

void TPresSelectToPrintForm::EndRun()
{
    ColorPageControl1->setEnabled(true);
    PanelButton->setEnabled(true);
}

// The lists are declared outside the try block so that they outlive the form built from them.
// Mailing returns false whatever happens, so the result says something only about the preview.
bool TPresSelectToPrintForm::RunForm(bool mail)
{
    std::unique_ptr<TPresValueList> sections;
    std::unique_ptr<std::vector<int>> pairs;
    if (!BeginRun(sections, pairs))
        return false;
    bool result = false;
    try {
        TPresPrintForm form(this, *pairs, *sections, View);
        if (mail)
            form.SendReportByMail();
        else
            result = ModalRunner::Exec(form) == QDialog::Accepted;
    } catch (const std::exception &e) {
        ShowFormError(this, e);
        result = false;
    }
    EndRun();
    return result;
}

bool TPresSelectToPrintForm::RunPrintForm()
{
    return RunForm(false);
}

bool TPresSelectToPrintForm::RunMailForm()
{
    return RunForm(true);
}

// The chooser closes only when the preview was accepted; after a cancelled preview or an error it
// stays open with its choices.
void TPresSelectToPrintForm::ButtonPreviewClick()
{
    if (RunPrintForm())
        done(QDialog::Accepted);
}

void TPresSelectToPrintForm::ButtonPrintClick()
{
    // The lists go into members, not locals, because the print can go on after this handler has
    // returned.
    if (!BeginRun(PrintSections, PrintPairs))
        return;
    // The print form is made for the print alone and lives until its run
    // ends: the run paints its sheets between the window's events.
    TPresPrintForm *form = nullptr;
    try {
        form = new TPresPrintForm(this, *PrintPairs, *PrintSections, View);
    } catch (const std::exception &e) {
        ShowFormError(this, e);
        EndRun();
        return;
    }
    form->PrintPrepared([this, form](bool printed) {
        // The callback is called by the form itself, so deletion is left to the event loop instead
        // of destroying the object during its own call. If nothing was printed, the chooser is
        // unlocked and stays open for another try.
        form->deleteLater();
        EndRun();
        if (printed)
            done(QDialog::Accepted);
    });
}

void TPresSelectToPrintForm::PNGButtonSendByMailClick()
{
    RunMailForm();
}

void TPresSelectToPrintForm::ButtonCancelClick()
{
    done(QDialog::Rejected);
}
