/*
 * Builds the patient data dialog in code and moves its fields in and out as one
 * TPatientInfoValues. The constructor runs FormCreate, which makes the controls, lays them out in
 * two columns and ends with SetTexts to fill captions and combo boxes. The owner then calls
 * SetValues, and reads Values once the dialog is accepted; saving accepts it only when Validate
 * passes. Age, height and weight may be blank, which a spin box has no value for, so
 * TPatientSpinEdit keeps that state in Empty beside the number.
 */
#include "PacientInfoEditUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/Cp1251Validator.h"
#include "Common/GuiHelpersUnit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
constexpr int kTextLimit = 128;
} // namespace

TPatientSpinEdit::TPatientSpinEdit(QWidget *parent) : TCSpinEdit(parent, 0, 999)
{
    setAlignment(Qt::AlignLeft);
}

// Writes to the line edit directly instead of through setValue, so a blank stays blank. Empty is
// set first, so that a textFromValue call during the change already sees the new state.
void TPatientSpinEdit::SetText(const QString &text)
{
    Empty = text.trimmed().isEmpty();
    lineEdit()->setText(text);
}

// Runs as the user types, which keeps Empty in step with the field; text of spaces alone counts as
// blank. Blank has to be Acceptable, since Qt would otherwise put the previous number back when
// the field loses focus.
QValidator::State TPatientSpinEdit::validate(QString &input, int &pos) const
{
    Empty = input.trimmed().isEmpty();
    return Empty ? QValidator::Acceptable : TCSpinEdit::validate(input, pos);
}

// Qt calls this whenever it rewrites the field from its value. Without the check a blank field
// would turn into a number.
QString TPatientSpinEdit::textFromValue(int value) const
{
    return Empty ? QString() : TCSpinEdit::textFromValue(value);
}

void TPatientSpinEdit::stepBy(int steps)
{
    // An arrow on an empty field starts from 0.
    Empty = false;
    // Comes after Empty is cleared, because the step rewrites the field through textFromValue,
    // which would still return a blank.
    TCSpinEdit::stepBy(steps);
}

TPacientInfoEditForm::TPacientInfoEditForm(QWidget *owner) : QDialog(owner)
{
    FormCreate();
}

void TPacientInfoEditForm::FormCreate()
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(790, 402);
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSize(8);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    // The next free grid row of each half of the form, advanced by place.
    int rows[2] = {0, 0};
    auto place = [&](int column, const QString &caption, QWidget *control) {
        auto *label = new QLabel(caption, this);
        label->setTextFormat(Qt::PlainText);
        control->setFont(bold);
        control->setMinimumWidth(240);
        const int row = rows[column]++;
        // Each half takes two grid columns, label then control: half 0 uses columns 0 and 1, half
        // 1 uses 2 and 3.
        grid->addWidget(label, row, column * 2);
        grid->addWidget(control, row, column * 2 + 1);
    };
    auto edit = [&](int limit) {
        auto *e = new QLineEdit(this);
        if (limit > 0)
            e->setMaxLength(limit);
        // One line of the card header, in its DOS code page (SetNameStore
        // widens the name and address of an XML card).
        GuardTypedText(e, TypedText::TStore::Cp866);
        return e;
    };
    // Qt's default tab order follows creation, so this sequence is the one Tab walks: down the
    // left half, then down the right. Keep it in step with the place calls below.
    EditPatientName = edit(kTextLimit);
    EditPatientAge = new TPatientSpinEdit(this);
    ComboBoxSex = new QComboBox(this);
    EditPatientHeight = new TPatientSpinEdit(this);
    EditPatientWeight = new TPatientSpinEdit(this);
    EditPatientAddress = edit(kTextLimit);
    DateTimePickerExamDate = new QDateEdit(this);
    DateTimePickerExamDate->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    DateTimePickerExamDate->setCalendarPopup(true);
    DateTimePickerBeginTime = new QTimeEdit(this);
    DateTimePickerBeginTime->setDisplayFormat(QStringLiteral("HH:mm"));
    EditRegNumber = edit(kTextLimit);
    EditRegCard = edit(kTextLimit);
    EditHistoryNumber = edit(kTextLimit);
    EditRoomNumber = edit(kTextLimit);
    EditTreatment = edit(kTextLimit);
    ComboBoxTerapyType = new QComboBox(this);
    EditDoctorName = edit(kTextLimit);
    ComboBoxDevModel = new QComboBox(this);

    place(0, QStringLiteral("Имя пациента"), EditPatientName);
    place(0, QStringLiteral("Возраст, лет"), EditPatientAge);
    place(0, QStringLiteral("Пол"), ComboBoxSex);
    place(0, QStringLiteral("Рост, см"), EditPatientHeight);
    place(0, QStringLiteral("Вес, кг"), EditPatientWeight);
    place(0, QStringLiteral("Адрес пациента"), EditPatientAddress);
    place(0, QStringLiteral("Дата исследования"), DateTimePickerExamDate);
    place(0, QStringLiteral("Время начала"), DateTimePickerBeginTime);
    place(1, QStringLiteral("Регистр. номер"), EditRegNumber);
    place(1, QStringLiteral("Регистр. карта"), EditRegCard);
    place(1, QStringLiteral("Номер истории болезни"), EditHistoryNumber);
    place(1, QStringLiteral("Номер палаты"), EditRoomNumber);
    place(1, QStringLiteral("Назначенная терапия"), EditTreatment);
    place(1, QStringLiteral("Вид лечения"), ComboBoxTerapyType);
    place(1, QStringLiteral("Лечащий врач"), EditDoctorName);
    place(1, QStringLiteral("Модель монитора ЭКГ"), ComboBoxDevModel);

    ButtonSave = new QPushButton(this);
    ButtonCancel = new QPushButton(this);
    // Enter triggers saving.
    ButtonSave->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonSave);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // Saving goes through the check first, while cancelling closes the dialog at once.
    connect(ButtonSave, &QPushButton::clicked, this, &TPacientInfoEditForm::ButtonSaveClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come last, as it fills controls created above; until then the buttons and combo boxes
    // are empty.
    SetTexts();
}

// The item order is part of the data: SexItem, TerapyTypeItem and DevModelItem are plain indexes
// into these lists, so 0 is "Женский" and 1 is "Мужской". Lists are cleared before filling, so a
// second call adds no duplicates, but it puts the selections back to the first item; call it
// before SetValues, not after.
void TPacientInfoEditForm::SetTexts()
{
    setWindowTitle(QStringLiteral("Информация о пациенте"));
    ComboBoxSex->clear();
    ComboBoxSex->addItems({QStringLiteral("Женский"), QStringLiteral("Мужской")});
    ComboBoxSex->setCurrentIndex(0);
    ComboBoxTerapyType->clear();
    ComboBoxTerapyType->addItems({QStringLiteral("Амбулаторный"), QStringLiteral("Клинический")});
    ComboBoxTerapyType->setCurrentIndex(0);
    ComboBoxDevModel->clear();
    ComboBoxDevModel->addItems({QStringLiteral("До модели ТМ-14"), QStringLiteral("От модели ТМ-14 и новее")});
    ButtonSave->setText(QStringLiteral("Сохранить"));
    ButtonCancel->setText(QStringLiteral("Отмена"));
    // Undoes SetNameReadOnly, so a name that must stay locked has to be locked again after this.
    EditPatientName->setReadOnly(false);
    EditPatientName->setPalette(palette());
}

// Sets the character store for the name and address only. The other text fields keep the Cp866 one
// they got in FormCreate.
void TPacientInfoEditForm::SetNameStore(TypedText::TStore store)
{
    GuardTypedText(EditPatientName, store);
    GuardTypedText(EditPatientAddress, store);
}

void TPacientInfoEditForm::SetNameReadOnly()
{
    EditPatientName->setReadOnly(true);
    QPalette pal = EditPatientName->palette();
    // Only the field's background changes, to the button face colour, so that it looks locked; the
    // rest of its palette is kept.
    pal.setColor(QPalette::Base, VclColor::ToQColor(VclColor::clBtnFace));
    EditPatientName->setPalette(pal);
}

bool TPacientInfoEditForm::Validate()
{
    // Checks the texts and not the spin box values, so a blank field reaches the check as blank
    // and not as some number. An empty result means no error.
    const QString error =
        PatientNumbersError(EditPatientAge->text(), EditPatientHeight->text(), EditPatientWeight->text());
    if (error.isEmpty())
        return true;
    AppMessageBox::Show(this, error, QStringLiteral("Ошибка"), AppMessageBox::IconError);
    return false;
}

void TPacientInfoEditForm::ButtonSaveClick()
{
    // When the check fails, the dialog stays open with the input untouched.
    if (Validate())
        accept();
}

void TPacientInfoEditForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Set at each show. Age is the first field that is still editable when SetNameReadOnly has
    // locked the name.
    EditPatientAge->setFocus();
}

// The three number fields go through SetText, which also updates their Empty state. Line edits cut
// text beyond kTextLimit, so a longer value would come back shortened from Values. A combo index
// of -1 leaves that box with nothing selected.
void TPacientInfoEditForm::SetValues(const TPatientInfoValues &v)
{
    EditPatientName->setText(v.Name);
    EditPatientAge->SetText(v.Age);
    ComboBoxSex->setCurrentIndex(v.SexItem);
    EditPatientHeight->SetText(v.Height);
    EditPatientWeight->SetText(v.Weight);
    EditPatientAddress->setText(v.Address);
    DateTimePickerExamDate->setDate(v.ExamDate);
    DateTimePickerBeginTime->setTime(v.BeginTime);
    EditRegNumber->setText(v.RegNumber);
    EditRegCard->setText(v.RegCard);
    EditHistoryNumber->setText(v.HistoryNumber);
    EditRoomNumber->setText(v.RoomNumber);
    EditTreatment->setText(v.Treatment);
    ComboBoxTerapyType->setCurrentIndex(v.TerapyTypeItem);
    EditDoctorName->setText(v.DoctorName);
    ComboBoxDevModel->setCurrentIndex(v.DevModelItem);
}

// Reads the fields as they stand, without trimming or checking, so the numbers are only known to
// pass Validate after the dialog was accepted. A blank number field comes back as an empty string,
// and a combo box with no selection as -1.
TPatientInfoValues TPacientInfoEditForm::Values() const
{
    TPatientInfoValues v;
    v.Name = EditPatientName->text();
    v.Age = EditPatientAge->text();
    v.SexItem = ComboBoxSex->currentIndex();
    v.Height = EditPatientHeight->text();
    v.Weight = EditPatientWeight->text();
    v.Address = EditPatientAddress->text();
    v.ExamDate = DateTimePickerExamDate->date();
    v.BeginTime = DateTimePickerBeginTime->time();
    v.RegNumber = EditRegNumber->text();
    v.RegCard = EditRegCard->text();
    v.HistoryNumber = EditHistoryNumber->text();
    v.RoomNumber = EditRoomNumber->text();
    v.Treatment = EditTreatment->text();
    v.TerapyTypeItem = ComboBoxTerapyType->currentIndex();
    v.DoctorName = EditDoctorName->text();
    v.DevModelItem = ComboBoxDevModel->currentIndex();
    return v;
}
