/*
 * Shows one measurement of a blood-pressure exam and lets its pressures, exclusion reason,
 * analysis mode and comment be edited. The constructor makes a working copy, WorkData, builds the
 * widgets that the state and the Korotkoff flag call for, and has FormCreate fill them. An edit in
 * a pressure field reaches OnValueEdited, which corrects the text, stores the number in WorkData,
 * sets a bit in ChangeFlags and refills that row, which also updates the colours and the save
 * button. Nothing here assigns to ExamRecord; after saving, the results lie in WorkData,
 * ChangeFlags and the widgets.
 */
#include "PresRecEditFrame.h"

#include "DialogButtons.h"
#include "Common/ClampSpinEditUnit.h"
#include "Common/Cp1251Validator.h"
#include "Common/DelphiTime.h"
#include "Common/GuiHelpersUnit.h"
#include "bpdata/PresErrorText.h"
#include "bpdata/PresExam.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// These limits go both to the spin edits and to the reading of their text in OnValueEdited, so the
// field and the stored number follow the same range.
constexpr int kValueMin = 0;
constexpr int kValueMax = 330;
constexpr int kValueWidth = 62;

// Indexed by BodyPosition. FormCreate limits the index to 0 ... 8, so that limit has to change
// along with the number of entries.
const char *const kBodyPositions[9] = {"Стоит/идет",           "Идет",
                                       "Бежит",                "Наклонился",
                                       "Лежит на правом боку", "Лежит на левом боку",
                                       "Лежит на спине",       "Лежит на животе",
                                       "Вверх ногами"};

// Indexed by ExcludeReason. Item 0 must remain the one that takes part in the analysis, since
// ComboBoxExamStateChange tests for index 0.
const char *const kExamStates[4] = {"Измерение участвует в анализе", "Исключено из анализа: ручная выбраковка",
                                    "Исключено из анализа: функциональная проба",
                                    "Исключено из анализа: лекарственная проба"};

// Indexed by AnalyseMode, which FormCreate limits to 0 ... 3.
const char *const kAnalyseModes[4] = {"По данным осциллометрии", "По аускультативным данным",
                                      "По осциллометрии (осн.) + по аускультативным данным (доп.)",
                                      "По аускультативным данным (осн.) + по осциллометрии (доп.)"};

// Background of read-only fields; for the battery and the body position FormCreate replaces it
// with the normal one once there is a value to show.
QColor GreyFace()
{
    return VclColor::ToQColor(VclColor::clBtnFace);
}

// Changes one role in a copy of the widget's palette, so its other colours, such as the red set by
// SetTextColor, are kept.
void SetBackground(QLineEdit *edit, const QColor &color)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, color);
    edit->setPalette(p);
}

void SetTextColor(QWidget *edit, const QColor &color)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Text, color);
    edit->setPalette(p);
}

// Without `grey` the field cannot be edited but keeps the normal background, as the measurement
// reason and the exclusion text do.
QLineEdit *ReadOnlyEdit(QWidget *parent, const QString &name, bool grey)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    if (grey)
        SetBackground(edit, GreyFace());
    return edit;
}

// QAbstractSpinBox keeps its lineEdit() accessor protected, so the inner field is looked up as a
// child. It is needed for the text colour, the textChanged signal and the raw text.
QLineEdit *SpinLineEdit(TCSpinEdit *edit)
{
    return edit->findChild<QLineEdit *>();
}

} // namespace

// ---------------------------------------------------------------------------

TPresStatePicture::TPresStatePicture(QWidget *parent) : QWidget(parent)
{
    // The strokes in paintEvent use fixed coordinates that fit this size, so the two must be
    // changed together.
    setFixedSize(21, 21);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TPresStatePicture::SetCheck(bool check)
{
    m_check = check;
    // Only asks for a repaint; the mark is drawn when Qt next calls paintEvent.
    update();
}

void TPresStatePicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The tick runs from (4,11) down to (9,16) and up to (17,5). With a pen 3 wide, half of it
    // lies on either side, so it reaches about 18.5 and stays within the 21 pixels.
    if (m_check) {
        p.setPen(QPen(QColor(0, 160, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        path.moveTo(4, 11);
        path.lineTo(9, 16);
        path.lineTo(17, 5);
        p.drawPath(path);
    } else {
        p.setPen(QPen(QColor(220, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(16, 16));
        p.drawLine(QPointF(16, 5), QPointF(5, 16));
    }
}

// ---------------------------------------------------------------------------

TPresRecEditFrame::TPresRecEditFrame(QWidget *owner, const TAdExamRecord &record, int measureNumber,
                                     const TPresAnalyseParams &params, const QString &cardFormat,
                                     TMeasureState state, bool korotkoff)
    : QDialog(owner), ExamRecord(record), WorkData(record.Data), MeasureNumber(measureNumber), Params(params),
      m_cardFormat(cardFormat), m_state(state), m_korotkoff(korotkoff)
{
    // The failed oscillometric dialog shows no values, so it keeps the plain
    // copy; the others work on the values as shown.
    if (!(state == pmsFailed && !korotkoff))
        WorkData = MakeRecordEditData(record.Data, korotkoff);
    // Zeroed after the branch above, so the working copy starts without corrections whichever way
    // it was made.
    WorkData.OscCorrection = 0;
    WorkData.KorCorrection = 0;
    // The order counts: FormCreate writes into the widgets made here, and the dialog can be
    // centred only once its final size is known.
    CreateControls();
    FormCreate();
    adjustSize();
    CenterOnScreen(this);
}

// Stacks the four groups and the buttons. Which fields exist depends on m_state and m_korotkoff,
// so later code checks the pointer or the same condition before it uses an optional field.
void TPresRecEditFrame::CreateControls()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(CreateMeasureGroup());
    layout->addWidget(CreateBodyGroup());
    layout->addWidget(CreateResultGroup());
    layout->addWidget(CreateEstimateGroup());
    auto *buttons = new QHBoxLayout;
    AddOkCancelButtons(this, buttons, QStringLiteral("Сохранить"), [this] { ButtonSaveClick(); },
                       [this] { ButtonCancelClick(); });
    // The button with the caption passed above becomes ButtonSave and the other ButtonCancel. Only
    // direct children are searched, and the restore button is a QToolButton inside a group, so it
    // is not mistaken for either.
    for (QPushButton *b : findChildren<QPushButton *>(Qt::FindDirectChildrenOnly)) {
        if (b->text() == QStringLiteral("Сохранить")) {
            ButtonSave = b;
            b->setObjectName(QStringLiteral("ButtonSave"));
        } else {
            ButtonCancel = b;
            b->setObjectName(QStringLiteral("ButtonCancel"));
        }
    }
    layout->addLayout(buttons);
    // Card texts show as typed, never as markup.
    for (QLabel *label : findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
}

QWidget *TPresRecEditFrame::CreateMeasureGroup()
{
    auto *group = new QGroupBox(QStringLiteral(" Измерение "), this);
    auto *grid = new QGridLayout(group);
    EditReason = ReadOnlyEdit(group, QStringLiteral("EditReason"), false);
    // Starts grey and stays so when the record holds no battery reading.
    EditVBat = ReadOnlyEdit(group, QStringLiteral("EditVBat"), true);
    grid->addWidget(new QLabel(QStringLiteral("Причина измерения"), group), 0, 0);
    grid->addWidget(EditReason, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Напряжение питания"), group), 0, 2);
    grid->addWidget(EditVBat, 0, 3);
    grid->setColumnStretch(1, 1);
    return group;
}

QWidget *TPresRecEditFrame::CreateBodyGroup()
{
    auto *group = new QGroupBox(QStringLiteral(" Положение тела и активность пациента при измерении "), this);
    auto *grid = new QGridLayout(group);
    EditBodyState = ReadOnlyEdit(group, QStringLiteral("EditBodyState"), true);
    Edit4 = ReadOnlyEdit(group, QStringLiteral("Edit4"), true);
    Edit5 = ReadOnlyEdit(group, QStringLiteral("Edit5"), true);
    grid->addWidget(new QLabel(QStringLiteral("Положение тела"), group), 0, 0);
    grid->addWidget(EditBodyState, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Индекс активности"), group), 1, 0);
    grid->addWidget(Edit4, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Число изменений положения в минуту"), group), 1, 2);
    grid->addWidget(Edit5, 1, 3);
    return group;
}

// Fills one grid row: caption in column 0, six values in columns 1 to 6. All three oscillometric
// pressures can be edited, but of the Korotkoff ones just SAD and DAD, because the mean there is
// calculated in FillKorValues.
void TPresRecEditFrame::AddValueRow(QGridLayout *grid, int row, const QString &caption, bool korotkoff)
{
    QWidget *group = grid->parentWidget();
    grid->addWidget(new QLabel(caption, group), row, 0);
    const QString prefix = korotkoff ? QStringLiteral("EditKor") : QStringLiteral("EditOsc");
    // Makes an editable cell. The object name is the prefix plus the short name, so "EditKor" and
    // "SAD" give "EditKorSAD".
    auto spin = [&](const char *name) {
        auto *edit = new TCSpinEdit(group, kValueMin, kValueMax);
        edit->setObjectName(prefix + QString::fromLatin1(name));
        edit->setFixedWidth(kValueWidth);
        QFont bold = edit->font();
        bold.setBold(true);
        edit->setFont(bold);
        return edit;
    };
    // Makes a read-only cell of the same width, so the columns line up in both rows.
    auto shown = [&](const char *name) {
        QLineEdit *edit = ReadOnlyEdit(group, prefix + QString::fromLatin1(name), true);
        edit->setFixedWidth(kValueWidth);
        edit->setAlignment(Qt::AlignRight);
        return edit;
    };
    QWidget *cells[6];
    if (!korotkoff) {
        cells[0] = EditOscSAD = spin("SAD");
        cells[1] = EditOscSrAD = spin("SrAD");
        cells[2] = EditOscDAD = spin("DAD");
        cells[3] = EditOscPAD = shown("PAD");
        cells[4] = EditOscIDP = shown("IDP");
        cells[5] = EditOscHR = shown("HR");
    } else {
        cells[0] = EditKorSAD = spin("SAD");
        cells[1] = EditKorSrAD = shown("SrAD");
        cells[2] = EditKorDAD = spin("DAD");
        cells[3] = EditKorPAD = shown("PAD");
        cells[4] = EditKorIDP = shown("IDP");
        cells[5] = EditKorHR = shown("HR");
        // The calculated mean is bold like the editable pressures beside it, though it is
        // read-only.
        QFont bold = EditKorSrAD->font();
        bold.setBold(true);
        EditKorSrAD->setFont(bold);
    }
    for (int c = 0; c < 6; ++c)
        grid->addWidget(cells[c], row, c + 1);
    // The error text lies over the same six columns as the values and starts hidden; ShowValueRow
    // shows either the one or the other.
    QLineEdit *info = ReadOnlyEdit(group, korotkoff ? QStringLiteral("EditKorInfo") : QStringLiteral("EditOscInfo"), true);
    info->hide();
    grid->addWidget(info, row, 1, 1, 6);
    (korotkoff ? EditKorInfo : EditOscInfo) = info;
}

QWidget *TPresRecEditFrame::CreateResultGroup()
{
    auto *group = new QGroupBox(QStringLiteral(" Результаты измерения "), this);
    auto *grid = new QGridLayout(group);
    // A failed measurement without Korotkoff data gets an error text and nothing else. Leaving
    // here means that there are no spin edits, no column labels and no restore button, which
    // FormCreate and UpdateSaveEnabled allow for.
    if (m_state == pmsFailed && !m_korotkoff) {
        EditErrorInfo = ReadOnlyEdit(group, QStringLiteral("EditErrorInfo"), true);
        // Keeps the field at least as wide as six value cells: 6 * 62 = 372 pixels.
        EditErrorInfo->setMinimumWidth(6 * kValueWidth);
        grid->addWidget(new QLabel(QStringLiteral("Неудачное измерение"), group), 0, 0);
        grid->addWidget(EditErrorInfo, 0, 1);
        return group;
    }
    // Captions and object names run in parallel, in the order of the cells in AddValueRow. Column
    // c of the arrays lands in grid column c + 1, as column 0 holds the row captions.
    const char *const captions[6] = {"САД", "СрАД", "ДАД", "ПАД", "ИДП", "Пульс"};
    const char *const names[6] = {"LabelSAD", "LabelSrAD", "LabelDAD", "LabelPAD", "LabelIDP", "LabelHR"};
    for (int c = 0; c < 6; ++c) {
        auto *label = new QLabel(QString::fromUtf8(captions[c]), group);
        label->setObjectName(QString::fromLatin1(names[c]));
        label->setAlignment(Qt::AlignCenter);
        // Kept so that HideResultLabels can take the headings away later.
        ColumnLabels[size_t(c)] = label;
        grid->addWidget(label, 0, c + 1);
    }
    AddValueRow(grid, 1, QStringLiteral("Осциллометрия"), false);
    ButtonRestore = new QToolButton(group);
    ButtonRestore->setObjectName(QStringLiteral("ButtonRestore"));
    ButtonRestore->setAutoRaise(true);
    ButtonRestore->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    ButtonRestore->setToolTip(QStringLiteral("Вернуться к исходным данным"));
    connect(ButtonRestore, &QToolButton::clicked, this, &TPresRecEditFrame::ButtonRestoreClick);
    // The arrow comes and goes with the first edit and the restore: its
    // place stays, so the value fields never move under the pointer.
    QSizePolicy keepPlace = ButtonRestore->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    ButtonRestore->setSizePolicy(keepPlace);
    grid->addWidget(ButtonRestore, 1, 7);
    if (m_korotkoff) {
        AddValueRow(grid, 2, QStringLiteral("Тоны Короткова"), true);
        auto *line = new QFrame(group);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        grid->addWidget(line, 3, 0, 1, 8);
        grid->addWidget(new QLabel(QStringLiteral("Анализ данных"), group), 4, 0);
        ComboBoxAnalyseMode = new QComboBox(group);
        ComboBoxAnalyseMode->setObjectName(QStringLiteral("ComboBoxAnalyseMode"));
        for (const char *mode : kAnalyseModes)
            ComboBoxAnalyseMode->addItem(QString::fromUtf8(mode));
        grid->addWidget(ComboBoxAnalyseMode, 4, 1, 1, 6);
    }
    // Without the Korotkoff row its two pointers are null and are passed over.
    for (TCSpinEdit *edit : {EditOscSAD, EditOscSrAD, EditOscDAD, EditKorSAD, EditKorDAD}) {
        if (!edit)
            continue;
        // The handlers take no arguments, so one member pointer fits both signals connected below,
        // whether they carry a text or a number.
        void (TPresRecEditFrame::*handler)() = edit == EditOscSAD    ? &TPresRecEditFrame::EditOscSADChange
                                               : edit == EditOscSrAD ? &TPresRecEditFrame::EditOscSrADChange
                                               : edit == EditOscDAD  ? &TPresRecEditFrame::EditOscDADChange
                                               : edit == EditKorSAD  ? &TPresRecEditFrame::EditKorSADChange
                                                                     : &TPresRecEditFrame::EditKorDADChange;
        // The text, for an entry that is not a number must be seen (and
        // replaced) as soon as it is typed; and the value, for the arrows and
        // the wheel change it without a signal from the text.
        connect(SpinLineEdit(edit), &QLineEdit::textChanged, this, handler);
        connect(edit, &QSpinBox::valueChanged, this, handler);
    }
    return group;
}

// Builds the quality, exclusion and comment rows. The running row number closes the gap when a
// failed measurement has no quality line.
QWidget *TPresRecEditFrame::CreateEstimateGroup()
{
    auto *group = new QGroupBox(QStringLiteral(" Оценка измерения "), this);
    auto *grid = new QGridLayout(group);
    int row = 0;
    if (m_state != pmsFailed) {
        EditExamQual = ReadOnlyEdit(group, QStringLiteral("EditExamQual"), true);
        grid->addWidget(new QLabel(QStringLiteral("Качество измерения"), group), row, 0);
        grid->addWidget(EditExamQual, row++, 1);
    }
    grid->addWidget(new QLabel(QStringLiteral("Причина удаления"), group), row, 0);
    // A reason can be chosen only for a valid measurement; in the other states a read-only text
    // stands in its place and ComboBoxExamState is not created.
    if (m_state == pmsValid) {
        ComboBoxExamState = new QComboBox(group);
        ComboBoxExamState->setObjectName(QStringLiteral("ComboBoxExamState"));
        for (const char *state : kExamStates)
            ComboBoxExamState->addItem(QString::fromUtf8(state));
        // Connected after the items are in. The first item added makes itself current and signals
        // that, and the handler would then use PaintBox, which is created further down.
        connect(ComboBoxExamState, &QComboBox::currentIndexChanged, this, &TPresRecEditFrame::ComboBoxExamStateChange);
        grid->addWidget(ComboBoxExamState, row, 1);
    } else {
        EditExamState = ReadOnlyEdit(group, QStringLiteral("EditExamState"), false);
        grid->addWidget(EditExamState, row, 1);
    }
    PaintBox = new TPresStatePicture(group);
    PaintBox->setObjectName(m_state == pmsFailed ? QStringLiteral("PaintBox2") : QStringLiteral("PaintBox1"));
    grid->addWidget(PaintBox, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Комментарии к измерению"), group), row++, 0, 1, 3);
    auto *memo = new TTextMemo(group);
    memo->SetStore(TypedText::TStore::Xml10);
    MemoComment = memo;
    MemoComment->setObjectName(QStringLiteral("MemoComment"));
    MemoComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoComment->setFixedHeight(64);
    grid->addWidget(MemoComment, row, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    return group;
}

// The text depends on the card's format as well as on the code, so the same code may read
// differently from card to card.
QString TPresRecEditFrame::ErrorText(int code) const
{
    return GetMeasurementErrorText(m_cardFormat, code);
}

// Fills the widgets from WorkData and ExamRecord. It runs once, at the end of construction, and
// must not leave traces of editing, so the fields with change handlers are filled with their
// signals blocked.
void TPresRecEditFrame::FormCreate()
{
    const TAdDataRecord &w = WorkData;
    // The distance from the first measurement is added to the start of the exam, in days: 100.375
    // + (50.25 - 50.125) = 100.5, which the title shows as 12:00.
    const double effective = w.ExamBegin + (w.DateTime - w.FirstMeasurement);
    setWindowTitle(QStringLiteral("Измерение %1, День %2, Время %3")
                       .arg(MeasureNumber)
                       .arg(w.Day)
                       .arg(DelphiTime::ToDateTime(effective).time().toString(QStringLiteral("hh:mm"))));

    // The first match wins: type 0 is shown as manual whatever the other fields say, and a
    // repeated measurement is called so even if it was unscheduled as well.
    if (w.MeasureType == 0)
        EditReason->setText(QStringLiteral("Ручное (кнопка)"));
    else if (w.Repeated != 0)
        EditReason->setText(QStringLiteral("СМАД/Повторное"));
    else if (w.Unscheduled != 0)
        EditReason->setText(QStringLiteral("СМАД/Внеочередное (кнопка)"));
    else
        EditReason->setText(QStringLiteral("СМАД/Плановое"));

    // Zero stands for no reading and leaves the field empty and grey. Otherwise the number is
    // divided by 1000: 3720 is shown as 3.720, with the decimal sign of the locale.
    if (w.BatteryBefore != 0) {
        EditVBat->setText(QLocale().toString(w.BatteryBefore / 1000.0, 'f', 3) + QStringLiteral(" В"));
        SetBackground(EditVBat, palette().color(QPalette::Base));
    }
    // -1 leaves the field empty and grey. Other numbers outside the table are moved to its nearest
    // end, so 12 reads as entry 8.
    if (w.BodyPosition != -1) {
        EditBodyState->setText(QString::fromUtf8(kBodyPositions[std::clamp(w.BodyPosition, 0, 8)]));
        SetBackground(EditBodyState, palette().color(QPalette::Base));
    }

    // With Korotkoff data both rows are filled even for a failed measurement, because each method
    // has its own error code and one may still hold values.
    if (m_korotkoff) {
        FillOscValues();
        FillKorValues();
        if (m_state == pmsFailed)
            HideResultLabels();
    } else if (m_state == pmsFailed) {
        EditErrorInfo->setText(ErrorText(ExamRecord.Data.Error));
    } else {
        FillOscValues();
    }

    // Shown from the start if the record was edited earlier, so the original values can be brought
    // back without a new edit.
    if (ButtonRestore)
        ButtonRestore->setVisible(ExamRecord.IsEdited());
    if (ComboBoxAnalyseMode) {
        const QSignalBlocker blocker(ComboBoxAnalyseMode);
        ComboBoxAnalyseMode->setCurrentIndex(std::clamp(ExamRecord.AnalyseMode, 0, 3));
    }
    if (ComboBoxExamState) {
        // Selecting the stored reason must not run ComboBoxExamStateChange, which would set
        // InAnalysis from the index alone; it is worked out below from more conditions.
        const QSignalBlocker blocker(ComboBoxExamState);
        ComboBoxExamState->setCurrentIndex(std::clamp(ExamRecord.ExcludeReason, 0, 3));
    } else if (m_state == pmsAutoExcluded) {
        // The flag is tested by its bit, so adaptation is named even when other exclusion bits are
        // set with it.
        EditExamState->setText(QStringLiteral("Исключено из анализа: ") +
                               ((ExamRecord.AutoExclusion & adxAdaptation) ? QStringLiteral("период привыкания")
                                                                           : QStringLiteral("автовыбраковка")));
    } else {
        EditExamState->setText(QStringLiteral("Не участвует в анализе: ошибка при измерении"));
    }
    MemoComment->setPlainText(ExamRecord.Comment);
    // The tick needs all four at once: a valid state, a successful record, no automatic exclusion
    // and no manual reason.
    InAnalysis = m_state == pmsValid && ExamRecord.IsSuccessful() && ExamRecord.AutoExclusion == 0 &&
                 ExamRecord.ExcludeReason == 0;
    PaintBox->SetCheck(InAnalysis);
}

void TPresRecEditFrame::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TPresRecEditFrame::FormShow()
{
    // A disabled button cannot take the focus, and UpdateSaveEnabled may already have disabled it
    // while the values were filled in.
    if (ButtonSave->isEnabled())
        ButtonSave->setFocus();
}

// `kind` chooses the range the value is checked against. A value outside it turns red, and the
// normal colour is set again otherwise, so a corrected value loses its red.
void TPresRecEditFrame::ShowValue(QLineEdit *edit, int value, int kind)
{
    edit->setText(QString::number(value));
    SetTextColor(edit, CheckValueRange(kind, value) ? palette().color(QPalette::Text) : QColor(255, 0, 0));
}

void TPresRecEditFrame::ShowSpinValue(TCSpinEdit *edit, int value, int kind)
{
    // Filling is not editing: no change handler runs and no bit is set, so a
    // dialog saved untouched changes nothing (and a stored value above the
    // field's range is not pulled down to it).
    if (edit->value() != value) {
        // Both the spin edit and its inner line are connected to the change handler, so blocking
        // one of them would still let the other report an edit.
        const QSignalBlocker spinBlocker(edit);
        const QSignalBlocker textBlocker(SpinLineEdit(edit));
        edit->setValue(value);
    }
    // Done even when the number is unchanged: after typing, the field already holds the new value
    // by the time the row is refilled, and just its colour may need to change.
    SetTextColor(SpinLineEdit(edit), CheckValueRange(kind, value) ? palette().color(QPalette::Text)
                                                                  : QColor(255, 0, 0));
}

// One method's six value fields, or its error text in their place.
static void ShowValueRow(std::initializer_list<QWidget *> fields, QLineEdit *info, bool show)
{
    // The fields and the error text share the same grid cells, so exactly one side may be visible.
    for (QWidget *w : fields)
        w->setVisible(show);
    info->setVisible(!show);
}

void TPresRecEditFrame::ShowOscEdits(bool show)
{
    ShowValueRow({EditOscSAD, EditOscSrAD, EditOscDAD, EditOscPAD, EditOscIDP, EditOscHR}, EditOscInfo, show);
}

void TPresRecEditFrame::ShowKorEdits(bool show)
{
    ShowValueRow({EditKorSAD, EditKorSrAD, EditKorDAD, EditKorPAD, EditKorIDP, EditKorHR}, EditKorInfo, show);
}

// Redraws the oscillometric row from WorkData. The row gives way to an error text only in the
// Korotkoff dialog; in the other one a measurement with an error code shows zero for the two
// derived values.
void TPresRecEditFrame::FillOscValues()
{
    const TAdDataRecord &w = WorkData;
    if (m_korotkoff && w.Error != 0) {
        ShowOscEdits(false);
        EditOscInfo->setText(ErrorText(w.Error));
    } else {
        if (m_korotkoff)
            ShowOscEdits(true);
        const bool failed = w.Error != 0;
        ShowSpinValue(EditOscSAD, w.Sad, rvkSad);
        ShowSpinValue(EditOscSrAD, w.Mean, rvkMean);
        ShowSpinValue(EditOscDAD, w.Dad, rvkDad);
        // Derived from the working copy, so it follows the edits: 125 and 80 give 45. It may turn
        // red through its own range although both pressures are within theirs.
        ShowValue(EditOscPAD, failed ? 0 : w.Sad - w.Dad, rvkPulse);
        ShowValue(EditOscIDP, failed ? 0 : DoubleProduct(w.Sad, w.Hr), rvkDoubleProduct);
        ShowValue(EditOscHR, w.Hr, rvkHr);
    }
    // Comes after each refill, so the save button reflects the numbers now in WorkData.
    UpdateSaveEnabled();
}

// Redraws the Korotkoff row, or its error text, by that method's own error code. The state of the
// oscillometric row plays no part here.
void TPresRecEditFrame::FillKorValues()
{
    const TAdDataRecord &w = WorkData;
    if (w.KorError != 0) {
        ShowKorEdits(false);
        EditKorInfo->setText(ErrorText(w.KorError));
    } else {
        ShowKorEdits(true);
        ShowSpinValue(EditKorSAD, w.KorSad, rvkSad);
        // Recalculated at each refill from the record's data and the current SAD and DAD, which is
        // why this mean has no field in WorkData to edit.
        ShowValue(EditKorSrAD, RecordEditKorMean(ExamRecord.Data, w.KorSad, w.KorDad), rvkMean);
        ShowSpinValue(EditKorDAD, w.KorDad, rvkDad);
        ShowValue(EditKorPAD, w.KorSad - w.KorDad, rvkPulse);
        ShowValue(EditKorIDP, DoubleProduct(w.KorSad, w.KorHr), rvkDoubleProduct);
        ShowValue(EditKorHR, w.KorHr, rvkHr);
    }
    UpdateSaveEnabled();
}

// With Korotkoff data both methods must pass their check before the dialog can be saved. The plain
// failed dialog has no values to check, so its button is left as it is.
void TPresRecEditFrame::UpdateSaveEnabled()
{
    if (m_state == pmsFailed && !m_korotkoff)
        return;
    ButtonSave->setEnabled(IsOscDataValid() && (!m_korotkoff || IsKorDataValid()));
}

bool TPresRecEditFrame::CheckValueRange(int kind, int value) const
{
    // The leading "::" is needed here and in the two methods below: the member of the same name
    // hides the free function.
    return ::CheckValueRange(Params, kind, value);
}

bool TPresRecEditFrame::IsOscDataValid() const
{
    return ::IsOscDataValid(WorkData);
}

bool TPresRecEditFrame::IsKorDataValid() const
{
    // Unlike the oscillometric check, this one also looks at the record's own data beside the
    // working copy.
    return ::IsKorDataValid(WorkData, ExamRecord.Data);
}

// Tells whether the correction changed the text, by comparing it before and after.
bool TPresRecEditFrame::ClampSpinEditValue(TCSpinEdit *edit)
{
    QLineEdit *line = SpinLineEdit(edit);
    const QString before = line->text();
    edit->ClampSpinEdit();
    return line->text() != before;
}

// The common path of the five edit handlers. `field` refers into WorkData, and it must be stored
// before the refill, which draws from WorkData and would otherwise put the old number back into
// the field.
void TPresRecEditFrame::OnValueEdited(TCSpinEdit *edit, int32_t &field, uint32_t bit, bool korotkoff)
{
    // The spin edit puts a corrected text in place quietly, so the handling
    // goes on here with it (running twice when the text did signal is harmless).
    ClampSpinEditValue(edit);
    field = ClampSpinText(SpinLineEdit(edit)->text(), kValueMin, kValueMax);
    // Bits are added and never cleared here, so editing SAD and then DAD leaves both set.
    ChangeFlags |= bit;
    if (korotkoff)
        FillKorValues();
    else
        FillOscValues();
    ButtonRestore->setVisible(true);
    // The refill does not touch the column headings, so they are checked again here.
    if (m_korotkoff && m_state == pmsFailed)
        HideResultLabels();
}

// Each of these handlers ties one spin edit to its own field and bit, and the last argument names
// the row to refill. The three must belong together, or an edit would be stored or reported as
// another value.
void TPresRecEditFrame::EditOscSADChange()
{
    OnValueEdited(EditOscSAD, WorkData.Sad, rebSad, false);
}

void TPresRecEditFrame::EditOscSrADChange()
{
    OnValueEdited(EditOscSrAD, WorkData.Mean, rebMean, false);
}

void TPresRecEditFrame::EditOscDADChange()
{
    OnValueEdited(EditOscDAD, WorkData.Dad, rebDad, false);
}

// The refill also brings the calculated Korotkoff mean up to date with the new SAD.
void TPresRecEditFrame::EditKorSADChange()
{
    OnValueEdited(EditKorSAD, WorkData.KorSad, rebKorSad, true);
}

void TPresRecEditFrame::EditKorDADChange()
{
    OnValueEdited(EditKorDAD, WorkData.KorDad, rebKorDad, true);
}

// Sets the texts with signals on, so the handlers run as if the values had been typed: they are
// stored, flagged and checked. A text equal to the present one sends no signal and sets no bit.
// Does nothing when the Korotkoff row is missing or shows an error.
void TPresRecEditFrame::SetKorValues(int sad, int dad)
{
    if (!m_korotkoff || WorkData.KorError != 0)
        return;
    // The handler runs at once, so for a moment the new SAD is checked against the old DAD; the
    // second line brings the row to its final state.
    SpinLineEdit(EditKorSAD)->setText(QString::number(sad));
    SpinLineEdit(EditKorDAD)->setText(QString::number(dad));
}

// Puts WorkData back first and then redraws from it. The restore bits are added to ChangeFlags, so
// going back to the original values also counts as a change to be saved.
void TPresRecEditFrame::ButtonRestoreClick()
{
    RestoreRecordEditData(ExamRecord, m_korotkoff, WorkData);
    ChangeFlags |= RecordEditOscRestoreBits;
    // The Korotkoff bits are set only if that row exists, so a plain dialog does not report
    // changes to values it never showed.
    if (m_korotkoff)
        ChangeFlags |= RecordEditKorRestoreBits;
    FillOscValues();
    if (m_korotkoff) {
        FillKorValues();
        if (m_state == pmsFailed)
            HideResultLabels();
    }
    // The refills above run with the spin edits' signals blocked, so no edit handler makes the
    // button visible again.
    ButtonRestore->setVisible(false);
}

// The headings go only when both methods have an error, for then neither row shows values. The
// flag makes this happen once, and nothing in the dialog brings the headings back.
void TPresRecEditFrame::HideResultLabels()
{
    if (WorkData.Error == 0 || WorkData.KorError == 0 || m_labelsHidden)
        return;
    m_labelsHidden = true;
    for (QLabel *label : ColumnLabels)
        label->hide();
}

// The mark follows the choice at once: index 0 gives the tick and any other reason the cross.
void TPresRecEditFrame::ComboBoxExamStateChange()
{
    InAnalysis = ComboBoxExamState->currentIndex() == 0;
    PaintBox->SetCheck(InAnalysis);
}

void TPresRecEditFrame::ButtonSaveClick()
{
    // Closes with the accepted result and copies nothing: the edited values are already in
    // WorkData, while the comment and the choices are still in their widgets.
    accept();
}

void TPresRecEditFrame::ButtonCancelClick()
{
    // WorkData and ChangeFlags keep the edits made so far, so after a rejected dialog they must
    // not be applied to the record.
    reject();
}
