/*
 * Builds the scrolled form for one exam and turns what stands in its fields into a
 * TRegAdDescription. The helpers in RegAdPageParts make one group or one labelled row at a time,
 * and the constructor calls them from top to bottom, so code order is screen order. The wizard
 * fills the fields directly through their public pointers, while Description() reads them back on
 * demand. Combo boxes travel as item indexes, which makes the order of their items part of the
 * contract with the card writer.
 */
#include "RegAdDescriptionPage.h"

#include "Common/Cp1251Validator.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace RegAdPageParts {

// The scroll area takes ownership of the column through setWidget(). Because it also resizes the
// column to its own width, the fields stretch with the window and the horizontal bar can stay off.
QWidget *MakeColumn(QScrollArea *area)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(8, 8, 8, 8);
    area->setWidget(column);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return column;
}

// Expects a column made by MakeColumn: the cast below relies on its layout being a QVBoxLayout.
// The new group lands under those added before it.
QFormLayout *AddGroup(QWidget *column, const QString &title)
{
    auto *group = new QGroupBox(title, column);
    auto *form = new QFormLayout(group);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    static_cast<QVBoxLayout *>(column->layout())->addWidget(group);
    return form;
}

// The form layout gives the edit its parent, so callers keep a plain pointer and delete nothing. A
// read-only field is filled by the program and gets a grey ground in place of the typing guard.
QLineEdit *AddEdit(QFormLayout *form, const QString &label, bool readOnly)
{
    auto *edit = new QLineEdit;
    if (readOnly) {
        edit->setReadOnly(true);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Base, QColor(236, 236, 236));
        edit->setPalette(pal);
    } else {
        // Each field is one line of the card (XML 1.0) and of the report's
        // header.
        GuardTypedText(edit, TypedText::TStore::Xml10);
    }
    form->addRow(label, edit);
    return edit;
}

QComboBox *AddCombo(QFormLayout *form, const QString &label, const QStringList &items)
{
    auto *combo = new QComboBox;
    combo->addItems(items);
    combo->setCurrentIndex(0);
    form->addRow(label, combo);
    return combo;
}

// Serves dates and times alike: the format decides which parts show and can be edited, while the
// widget still holds a full date and time. Readers therefore take date() or time(), whichever the
// field is meant for.
QDateTimeEdit *AddTime(QFormLayout *form, const QString &label, const QString &format)
{
    auto *edit = new QDateTimeEdit;
    edit->setDisplayFormat(format);
    form->addRow(label, edit);
    return edit;
}

QPlainTextEdit *AddMemo(QFormLayout *form, const QString &label)
{
    // Its lines go into one element of the card.
    auto *memo = new TTextMemo;
    memo->SetStore(TypedText::TStore::Xml10);
    memo->setFixedHeight(56);
    form->addRow(label, memo);
    return memo;
}

} // namespace RegAdPageParts

using namespace RegAdPageParts;

namespace {
// Goes in front of a combo box's real choices, so that index 0 means not given and the choices
// count from 1.
const QStringList kNotGiven = {QStringLiteral("Не указано")};
}

// The header gives the field pointers no starting value, so a field added there must also be
// created here before Description() or the wizard touches it.
TRegAdDescriptionPage::TRegAdDescriptionPage(QWidget *parent)
    : QScrollArea(parent)
{
    QWidget *column = MakeColumn(this);
    QFormLayout *f = AddGroup(column, QStringLiteral(" Информация о пациенте "));
    EditPatientName = AddEdit(f, QStringLiteral("Имя"));
    EditPatientAge = AddEdit(f, QStringLiteral("Возраст, лет"));
    // Index 1 is male and 2 female; the wizard sets the box by these numbers.
    ComboBoxPatientSex =
        AddCombo(f, QStringLiteral("Пол"), kNotGiven + QStringList{QStringLiteral("Мужской"), QStringLiteral("Женский")});
    EditPatientHeight = AddEdit(f, QStringLiteral("Рост, см"));
    EditPatientWeight = AddEdit(f, QStringLiteral("Вес, кг"));
    EditPatientAddress = AddEdit(f, QStringLiteral("Адрес"));
    EditPatientPhone = AddEdit(f, QStringLiteral("Телефон"));
    EditPatientEmPhone = AddEdit(f, QStringLiteral("Экстренный контакт"));

    f = AddGroup(column, QStringLiteral(" Информация о исследовании "));
    DateTimeExamDate = AddTime(f, QStringLiteral("Дата исследования"), QStringLiteral("dd-MM-yyyy"));
    DateTimeExamTime = AddTime(f, QStringLiteral("Время начала"), QStringLiteral("HH:mm"));
    // These three show figures the wizard works out from the measurements; Description() leaves
    // them out.
    EditSamplesTotal = AddEdit(f, QStringLiteral("Число измерений"), true);
    EditSamplesSuccess = AddEdit(f, QStringLiteral("Успешных измерений"), true);
    EditValidity = AddEdit(f, QStringLiteral("Валидность"), true);
    ComboBoxExamMethod = AddCombo(f, QStringLiteral("Метод исследования"),
                                  kNotGiven + QStringList{QStringLiteral("Осциллометрический"), QStringLiteral("Совмещенный")});
    // The index is also the patient category that picks the card's analysis presets: 1 infant, 2
    // child, 3 adult, 4 pregnant. Reordering the items would change the presets without any error.
    ComboBoxExamMode = AddCombo(f, QStringLiteral("Режим исследования"),
                                kNotGiven + QStringList{QStringLiteral("Младенец"), QStringLiteral("Ребенок"),
                                                        QStringLiteral("Взрослый"), QStringLiteral("Беременные")});
    ComboBoxHand = AddCombo(f, QStringLiteral("Рука"), kNotGiven + QStringList{QStringLiteral("Левая"), QStringLiteral("Правая")});
    EditHandSize = AddEdit(f, QStringLiteral("Охват руки, см"));
    ComboBoxCuffSize = AddCombo(
        f, QStringLiteral("Размер манжеты"),
        {QStringLiteral("Не определено"), QStringLiteral("Взрослая малая"), QStringLiteral("Взрослая плечевая средняя"),
         QStringLiteral("Взрослая плечевая большая"), QStringLiteral("Плечевая сверхбольшая"), QStringLiteral("Бедренная"),
         QStringLiteral("Детская малая"), QStringLiteral("Детская средняя"), QStringLiteral("Детская большая")});
    ComboBoxSleepQuality = AddCombo(f, QStringLiteral("Качество сна"),
                                    {QStringLiteral("Не определено"), QStringLiteral("Хорошее"),
                                     QStringLiteral("Удовлетворительное"), QStringLiteral("Плохое"),
                                     QStringLiteral("Плохое из-за монитора")});
    DateTimeDayBegin = AddTime(f, QStringLiteral("Начало дня"), QStringLiteral("HH:mm"));
    DateTimeNightBegin = AddTime(f, QStringLiteral("Начало ночи"), QStringLiteral("HH:mm"));
    // The wizard falls back on the same 07:00 and 22:00 when the recorder gives no readable times,
    // so both places have to change together.
    DateTimeDayBegin->setTime(QTime(7, 0));
    DateTimeNightBegin->setTime(QTime(22, 0));
    MemoExamReason = AddMemo(f, QStringLiteral("Показания для установки монитора"));

    f = AddGroup(column, QStringLiteral(" Информация о измерительной аппаратуре "));
    EditDeviceName = AddEdit(f, QStringLiteral("Устройство"), true);
    EditDeviceSerial = AddEdit(f, QStringLiteral("Серийный номер"), true);
    EditDeviceSwVersion = AddEdit(f, QStringLiteral("Версия программы"), true);
    EditDeviceHwVersion = AddEdit(f, QStringLiteral("Версия аппаратуры"), true);
    MemoDeviceNotes = AddMemo(f, QStringLiteral("Примечания"));

    f = AddGroup(column, QStringLiteral(" Информация о клинике "));
    EditClinicName = AddEdit(f, QStringLiteral("Название клиники"));
    EditClinicDept = AddEdit(f, QStringLiteral("Отделение"));
    ComboBoxTerapyType = AddCombo(f, QStringLiteral("Вид лечения"),
                                  kNotGiven + QStringList{QStringLiteral("Амбулаторно"), QStringLiteral("Клинически")});
    EditRegNumber = AddEdit(f, QStringLiteral("Рег. номер"));
    EditRegCard = AddEdit(f, QStringLiteral("Рег. карта"));
    EditHistoryNumber = AddEdit(f, QStringLiteral("Номер ист. болезни"));
    EditRoomNumber = AddEdit(f, QStringLiteral("Номер палаты"));
    EditDoctorDiagnost = AddEdit(f, QStringLiteral("Врач диагност"));
    EditDoctorCase = AddEdit(f, QStringLiteral("Лечащий врач"));
    MemoTerapy = AddMemo(f, QStringLiteral("Назначенная терапия"));
    MemoNotes = AddMemo(f, QStringLiteral("Примечания"));
}

void TRegAdDescriptionPage::ScrollToTop()
{
    verticalScrollBar()->setValue(0);
}

// Copies the fields as they stand at the call, without trimming them or checking that an age or
// weight is a number.
TRegAdDescription TRegAdDescriptionPage::Description() const
{
    // Splitting an empty string would give a list with one empty line, so an empty memo becomes an
    // empty list first. Blank lines inside the text stay: "a", a blank line and "b" give three
    // entries.
    auto lines = [](const QPlainTextEdit *memo) {
        const QString text = MemoText(*memo);
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    };
    TRegAdDescription d;
    d.PatientName = EditPatientName->text();
    d.PatientAge = EditPatientAge->text();
    d.PatientSex = ComboBoxPatientSex->currentIndex();
    d.PatientHeight = EditPatientHeight->text();
    d.PatientWeight = EditPatientWeight->text();
    d.PatientAddress = EditPatientAddress->text();
    d.PatientPhone = EditPatientPhone->text();
    d.PatientEmPhone = EditPatientEmPhone->text();
    // Date and time come from two widgets; the half that each one does not display is ignored.
    d.ExamDate = DateTimeExamDate->date();
    d.ExamTime = DateTimeExamTime->time();
    d.ExamMethod = ComboBoxExamMethod->currentIndex();
    d.ExamMode = ComboBoxExamMode->currentIndex();
    d.Hand = ComboBoxHand->currentIndex();
    d.HandSize = EditHandSize->text();
    d.CuffSize = ComboBoxCuffSize->currentIndex();
    d.SleepQuality = ComboBoxSleepQuality->currentIndex();
    d.ExamReason = lines(MemoExamReason);
    d.DayBegin = DateTimeDayBegin->time();
    d.NightBegin = DateTimeNightBegin->time();
    d.DeviceName = EditDeviceName->text();
    d.DeviceSerial = EditDeviceSerial->text();
    d.DeviceSwVersion = EditDeviceSwVersion->text();
    d.DeviceHwVersion = EditDeviceHwVersion->text();
    d.DeviceNotes = lines(MemoDeviceNotes);
    d.ClinicName = EditClinicName->text();
    d.ClinicDept = EditClinicDept->text();
    d.TerapyType = ComboBoxTerapyType->currentIndex();
    d.RegNumber = EditRegNumber->text();
    d.RegCard = EditRegCard->text();
    d.HistoryNumber = EditHistoryNumber->text();
    d.RoomNumber = EditRoomNumber->text();
    d.DoctorDiagnost = EditDoctorDiagnost->text();
    d.DoctorCase = EditDoctorCase->text();
    d.Terapy = lines(MemoTerapy);
    d.Notes = lines(MemoNotes);
    return d;
}
