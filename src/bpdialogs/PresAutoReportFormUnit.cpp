/*
 * Runs a three-page wizard that gathers a doctor's choices and turns them into one conclusion
 * text. The constructor builds the pages, and the combo boxes and check boxes register themselves
 * in numbered arrays as they are created. Step selects the visible page, and StepNext and StepBack
 * change it and let ShowStep bring the header and buttons into line. On the last page StepNext has
 * Choices read the controls of all three pages, including hidden ones, passes the result to the
 * free function BuildPresConclusionText and closes the dialog with the text left in ResultText.
 */
#include "PresAutoReportFormUnit.h"
#include "Common/Cp1251Validator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace PresAutoReport;

namespace {

// Plain text format keeps Qt from guessing that a caption holding markup-like characters is rich
// text.
QLabel *PlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Hidden dependants keep their room, so the steps do not jump while the
// doctor changes a choice.
void KeepRoomWhenHidden(QWidget *w)
{
    // sizePolicy() returns a copy, so the changed policy has to be set back on the widget.
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
}

} // namespace

// ConclusionValues is held as a reference and read only when the text is built, so the caller's
// list has to live until then; TherapyLines is a copy.
TPresAutoReportForm::TPresAutoReportForm(QWidget *owner, const TPresValueList &conclusionValues,
                                         const QStringList &therapyLines)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), ConclusionValues(conclusionValues),
      TherapyLines(therapyLines)
{
    setObjectName(QStringLiteral("PresAutoReportForm"));
    setWindowTitle(QStringLiteral("Создание заключения"));
    // Without a caption bar of its own the dialog draws its own edge.
    setStyleSheet(QStringLiteral("TPresAutoReportForm { border: 1px solid palette(dark); }"));

    PanelHeader = new QLabel(this);
    PanelHeader->setObjectName(QStringLiteral("PanelHeader"));
    PanelHeader->setTextFormat(Qt::PlainText);
    QFont headerFont = PanelHeader->font();
    headerFont.setBold(true);
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.3);
    PanelHeader->setFont(headerFont);
    PanelHeader->setContentsMargins(8, 8, 8, 8);
    PanelHeader->setAutoFillBackground(true);
    PanelHeader->setBackgroundRole(QPalette::Base);

    States = new QStackedWidget(this);
    PanelState00 = CreateState00();
    PanelState01 = CreateState01();
    PanelState02 = CreateState02();
    States->addWidget(PanelState00);
    States->addWidget(PanelState01);
    States->addWidget(PanelState02);

    ButtonBack = new QPushButton(QStringLiteral("<< Назад"), this);
    ButtonNext = new QPushButton(QStringLiteral("Далее >>"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonNext->setDefault(true);
    connect(ButtonBack, &QPushButton::clicked, this, &TPresAutoReportForm::StepBack);
    connect(ButtonNext, &QPushButton::clicked, this, &TPresAutoReportForm::StepNext);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonBack);
    buttons->addWidget(ButtonNext);
    buttons->addSpacing(12);
    buttons->addWidget(ButtonCancel);

    auto *layout = new QVBoxLayout(this);
    // The one-pixel margin at the left, top and right keeps the filled header from painting over
    // the border drawn by the style sheet.
    layout->setContentsMargins(1, 1, 1, 8);
    layout->addWidget(PanelHeader);
    layout->addWidget(States, 1);
    auto *buttonsHolder = new QWidget(this);
    buttonsHolder->setLayout(buttons);
    layout->addWidget(buttonsHolder);

    // Runs only after the pages, header and buttons exist, because it touches widgets of all these
    // groups through plain pointers.
    FormCreate();
    // The size is fixed once for all steps, at least 680 wide: a hint of 600x500 gives 680x500,
    // while 720x500 stays as it is.
    setFixedSize(sizeHint().expandedTo(QSize(680, 0)));
}

// The number n, counted from 1, picks the item list, the object name and the slot n - 1 that
// ComboBox(n) reads. It has to lie within 1 to kComboCount and be used once, since a second call
// would replace the pointer of the first. The box is created without a parent and gets one from
// the layout it is added to.
QComboBox *TPresAutoReportForm::MakeCombo(int n)
{
    auto *combo = new QComboBox;
    combo->setObjectName(QStringLiteral("ComboBox%1").arg(n));
    combo->setEditable(true);
    // Typed text is used as it stands and never becomes an item.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // What is typed here lands in the card's conclusion, within a line.
    GuardTypedText(combo->lineEdit(), TypedText::TStore::Xml10);
    combo->addItems(ComboItems(n));
    combo->setCurrentIndex(0);
    // Width follows a 40-character minimum instead of the longest item, so long phrases do not
    // widen the fixed-size dialog.
    combo->setMinimumContentsLength(40);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combos[size_t(n - 1)] = combo;
    return combo;
}

QWidget *TPresAutoReportForm::CreateState00()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("PanelState00"));
    auto *group = new QGroupBox(GroupBoxConditions(), panel);
    auto *g = new QVBoxLayout(group);
    g->addWidget(PlainLabel(Label1(), group));
    g->addWidget(MakeCombo(1));
    auto *loads = new QGroupBox(GroupBoxLoads(), group);
    auto *l = new QVBoxLayout(loads);
    for (int n = 2; n <= 4; ++n)
        l->addWidget(MakeCombo(n));
    // The qualifier is needed because the member Label4 hides the caption function of the same
    // name.
    Label4 = PlainLabel(PresAutoReport::Label4(), loads);
    auto *memo = new TTextMemo(loads);
    // SetStore is called through the TTextMemo pointer, as Memo1 keeps only the QPlainTextEdit
    // base type.
    memo->SetStore(TypedText::TStore::Xml10);
    Memo1 = memo;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    KeepRoomWhenHidden(Label4);
    KeepRoomWhenHidden(Memo1);
    l->addWidget(Label4);
    l->addWidget(Memo1, 1);
    g->addWidget(loads, 1);
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(group);
    // Connected after the box is filled, so the handler does not run during construction;
    // FormCreate makes the first call itself. The signal also fires on typed text, not only on a
    // picked item.
    connect(ComboBox(4), &QComboBox::currentTextChanged, this, &TPresAutoReportForm::ComboBox4Change);
    return panel;
}

QWidget *TPresAutoReportForm::CreateState01()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("PanelState01"));
    auto *group = new QGroupBox(GroupBoxConditions(), panel);
    auto *g = new QVBoxLayout(group);

    auto *therapy = new QGroupBox(GroupBoxTherapy(), group);
    auto *t = new QGridLayout(therapy);
    t->addWidget(PlainLabel(Label5(), therapy), 0, 0);
    t->addWidget(MakeCombo(5), 0, 1);
    Label6 = PlainLabel(PresAutoReport::Label6(), therapy);
    KeepRoomWhenHidden(Label6);
    t->addWidget(Label6, 1, 0);
    QComboBox *stage = MakeCombo(6);
    KeepRoomWhenHidden(stage);
    t->addWidget(stage, 1, 1);
    t->setColumnStretch(1, 1);
    g->addWidget(therapy);

    auto *tolerance = new QGroupBox(GroupBoxTolerance(), group);
    auto *o = new QGridLayout(tolerance);
    o->addWidget(MakeCombo(7), 0, 0, 1, 2);
    o->addWidget(PlainLabel(Label16(), tolerance), 1, 0);
    o->addWidget(MakeCombo(8), 1, 1);
    o->addWidget(PlainLabel(Label17(), tolerance), 2, 0);
    o->addWidget(MakeCombo(9), 2, 1);
    o->setColumnStretch(1, 1);
    g->addWidget(tolerance);

    auto *symptoms = new QGroupBox(GroupBoxSymptoms(), group);
    auto *s = new QGridLayout(symptoms);
    const QStringList captions = SymptomCaptions();
    for (int i = 0; i < kSymptomCount; ++i) {
        auto *box = new QCheckBox(captions.at(i), symptoms);
        // Names start at 11 to match CheckBox(n), which subtracts 11 to find the slot.
        box->setObjectName(QStringLiteral("CheckBox%1").arg(11 + i));
        m_symptoms[size_t(i)] = box;
        // Fills columns downwards, four boxes each: i = 5 lands in row 1, column 1.
        s->addWidget(box, i % 4, i / 4);
    }
    g->addWidget(symptoms);
    g->addStretch(1);
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(group);
    connect(ComboBox(5), &QComboBox::currentTextChanged, this, &TPresAutoReportForm::ComboBox5Change);
    return panel;
}

QWidget *TPresAutoReportForm::CreateState02()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("PanelState02"));
    auto *layout = new QVBoxLayout(panel);

    auto *control = new QGroupBox(GroupBoxControl(), panel);
    auto *c = new QVBoxLayout(control);
    // Box numbers do not follow the order on the page; a number ties a box to its items and to its
    // place in Choices, so moving a box must not renumber it.
    c->addWidget(MakeCombo(14));
    layout->addWidget(control);

    auto *palpation = new QGroupBox(GroupBoxPalpation(), panel);
    auto *p = new QVBoxLayout(palpation);
    p->addWidget(PlainLabel(Label22(), palpation));
    p->addWidget(MakeCombo(10));
    layout->addWidget(palpation);

    auto *comments = new QGroupBox(GroupBoxDataComments(), panel);
    auto *m = new QVBoxLayout(comments);
    m->addWidget(PlainLabel(Label9(), comments));
    m->addWidget(MakeCombo(11));
    m->addWidget(PlainLabel(Label10(), comments));
    m->addWidget(MakeCombo(12));
    m->addWidget(MakeCombo(13));
    layout->addWidget(comments);
    layout->addStretch(1);
    return panel;
}

// Calls both change handlers by hand so that the dependent controls match the initial selections
// before the dialog is shown.
void TPresAutoReportForm::FormCreate()
{
    Step = 0;
    ComboBox4Change();
    ComboBox5Change();
    ShowStep();
}

// Hiding does not clear the memo: its text returns when it is shown again, and Choices reads it
// either way.
void TPresAutoReportForm::ComboBox4Change()
{
    const bool shown = DiaryShown(ComboBox(4)->currentText());
    Label4->setVisible(shown);
    Memo1->setVisible(shown);
}

void TPresAutoReportForm::ComboBox5Change()
{
    const bool shown = TherapyStageShown(ComboBox(5)->currentText());
    Label6->setVisible(shown);
    ComboBox(6)->setVisible(shown);
}

void TPresAutoReportForm::ShowStatePanel(QWidget *panel)
{
    States->setCurrentWidget(panel);
}

void TPresAutoReportForm::ShowStep()
{
    // Pointers to members, not widgets, so one static table serves any instance of the form. Step
    // indexes it directly and must stay within 0 to 2.
    static QWidget *TPresAutoReportForm::*const panels[] = {&TPresAutoReportForm::PanelState00,
                                                            &TPresAutoReportForm::PanelState01,
                                                            &TPresAutoReportForm::PanelState02};
    PanelHeader->setText(QStringLiteral("Создание заключения (шаг %1 из 3)").arg(Step + 1));
    ShowStatePanel(this->*panels[Step]);
    ButtonBack->setEnabled(Step > 0);
    ButtonNext->setText(Step == 2 ? QStringLiteral("Сформировать") : QStringLiteral("Далее >>"));
    QFont font = ButtonNext->font();
    font.setBold(Step == 2);
    ButtonNext->setFont(font);
}

void TPresAutoReportForm::StepNext()
{
    if (Step < 2) {
        ++Step;
        ShowStep();
        return;
    }
    // The text is built before accept() so that ResultText is filled when the caller sees the
    // dialog accepted; cancelling never gets here.
    BuildPresConclusionText();
    accept();
}

void TPresAutoReportForm::StepBack()
{
    // The method is public, so the lower bound is checked here as well as by disabling the button.
    if (Step == 0)
        return;
    --Step;
    ShowStep();
}

TPresAutoReportChoices TPresAutoReportForm::Choices() const
{
    TPresAutoReportChoices c;
    // Takes the shown text, not the item index, so typed wording is carried over. All kComboCount
    // slots must have been filled by the page builders, as the pointers are not checked.
    for (int n = 1; n <= kComboCount; ++n)
        c.Combo[size_t(n - 1)] = ComboBox(n)->currentText();
    c.DiaryLines = MemoLines(MemoText(*Memo1));
    for (int i = 0; i < kSymptomCount; ++i)
        c.Symptoms[size_t(i)] = m_symptoms[size_t(i)]->isChecked();
    return c;
}

void TPresAutoReportForm::BuildPresConclusionText()
{
    // The leading :: reaches the free function; without it the name would resolve to this method,
    // which takes no arguments.
    ResultText = ::BuildPresConclusionText(Choices(), ConclusionValues, TherapyLines);
}
