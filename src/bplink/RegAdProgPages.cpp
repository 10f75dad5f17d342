/*
 * Builds two scrollable form pages: one shows what was read from the recorder, the other collects
 * the patient data and measuring plan to be written to it. The display page works by position
 * alone: the field added n-th shows line n of the list, in the numbering that PutParamLines uses.
 * The programming page creates its controls, puts them to starting values with SetDefaults and
 * turns them into a TRt22mProgram in Program. Combo box positions are passed on as codes, so the
 * order of their entries is part of the data format. Neither page uses the port itself.
 */
#include "RegAdProgPages.h"

#include "Common/Cp1251Validator.h"
#include "RegAdDescriptionPage.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

using namespace RegAdPageParts;

TRegAdCurrentPage::TRegAdCurrentPage(QWidget *parent)
    : QScrollArea(parent)
{
    QWidget *column = MakeColumn(this);
    const QString specLabels[] = {QStringLiteral("Начало"), QStringLiteral("Завершение"),
                                  QStringLiteral("Интервал измерения")};
    const QString alarmLabels[] = {QStringLiteral("Включен"), QStringLiteral("Нижний порог, мм рт.ст."),
                                   QStringLiteral("Верхний порог, мм рт.ст.")};
    // Appends to Fields in the order of the calls below, so moving a group or a label shifts every
    // later field onto another line of the list. The groups hold 8, 3, 4, 3, 3, 3 and 3 labels, 27
    // fields in all; the first special interval, for example, starts at 8 + 3 + 4 = 15.
    auto group = [&](const QString &title, const QStringList &labels) {
        QFormLayout *f = AddGroup(column, title);
        for (const QString &label : labels)
            Fields << AddEdit(f, label, true);
    };
    group(QStringLiteral(" Информация о пациенте "),
          {QStringLiteral("Имя"), QStringLiteral("Возраст, лет"), QStringLiteral("Пол"), QStringLiteral("Рост, см"),
           QStringLiteral("Вес, кг"), QStringLiteral("Адрес"), QStringLiteral("Телефон"),
           QStringLiteral("Экстренный контакт")});
    // The number of measurements is field 8. It comes from the separate counts request, not from a
    // parameter, and ReadRt22mParams puts it into that line.
    group(QStringLiteral(" Параметры исследования "),
          {QStringLiteral("Число измерений"), QStringLiteral("Режим исследования"), QStringLiteral("Звуковые сигналы")});
    group(QStringLiteral(" Интервалы дня и ночи "),
          {QStringLiteral("Начало дня"), QStringLiteral("Дневной интервал измерения"), QStringLiteral("Начало ночи"),
           QStringLiteral("Ночной интервал измерения")});
    group(QStringLiteral(" Спец интервал 1 "), {specLabels[0], specLabels[1], specLabels[2]});
    group(QStringLiteral(" Спец интервал 2 "), {specLabels[0], specLabels[1], specLabels[2]});
    group(QStringLiteral(" Сигнал тревоги систолический "), {alarmLabels[0], alarmLabels[1], alarmLabels[2]});
    group(QStringLiteral(" Сигнал тревоги диастолический "), {alarmLabels[0], alarmLabels[1], alarmLabels[2]});
}

void TRegAdCurrentPage::ShowRecorderParams(QStringList &list)
{
    // The caller's own list grows here. Without the padding a short or empty list would be indexed
    // past its end below; with it the fields without a value become blank instead of keeping old
    // text.
    while (list.size() < 28)
        list << QString();
    for (int i = 0; i < Fields.size() && i < 27; ++i)
        Fields[i]->setText(list[i]);
}

namespace {

// The lower limit is always 0. QSpinBox clamps what setValue gets, so a default above max would
// silently become max.
QSpinBox *AddSpin(QFormLayout *f, const QString &label, int max)
{
    auto *spin = new QSpinBox;
    spin->setRange(0, max);
    f->addRow(label, spin);
    return spin;
}

// The position is the value sent: 0 for off, 1 for on. Swapping the entries would invert the sound
// and both alarm switches.
const QStringList kNoYes = {QStringLiteral("Нет"), QStringLiteral("Да")};

} // namespace

TRegAdProgPage::TRegAdProgPage(QWidget *parent)
    : QScrollArea(parent)
{
    QWidget *column = MakeColumn(this);
    QFormLayout *f = AddGroup(column, QStringLiteral(" Информация о пациенте "));
    EditProgPatientName = AddEdit(f, QStringLiteral("Имя"));
    // Code page 1251 takes one byte per character, so 64 characters make at most 64 bytes of text.
    EditProgPatientName->setMaxLength(64);
    CSpinEditProgPatientAge = AddSpin(f, QStringLiteral("Возраст, лет"), 999);
    // Position 0 is male and 1 female; ProgramValues adds 1, because the recorder's codes for them
    // are 1 and 2.
    ComboBoxProgPatientSex = AddCombo(f, QStringLiteral("Пол"), {QStringLiteral("Мужской"), QStringLiteral("Женский")});
    CSpinEditProgPatientHeight = AddSpin(f, QStringLiteral("Рост, см"), 999);
    CSpinEditProgPatientWeight = AddSpin(f, QStringLiteral("Вес, кг"), 999);
    EditProgPatientAddr = AddEdit(f, QStringLiteral("Адрес"));
    EditProgPatientPhone = AddEdit(f, QStringLiteral("Телефон"));
    EditProgPatientEmPhone = AddEdit(f, QStringLiteral("Экстренный контакт"));
    for (QLineEdit *e : {EditProgPatientAddr, EditProgPatientPhone, EditProgPatientEmPhone})
        e->setMaxLength(64);
    // The recorder keeps these texts in code page 1251.
    for (QLineEdit *e : {EditProgPatientName, EditProgPatientAddr, EditProgPatientPhone, EditProgPatientEmPhone})
        GuardTypedText(e, TypedText::TStore::Cp1251);

    f = AddGroup(column, QStringLiteral(" Параметры исследования "));
    // These positions go out unchanged as 0, 1 and 2, and PutParamLines reads the same numbers
    // back into the same three words.
    ComboBoxProgMeasMode = AddCombo(f, QStringLiteral("Режим исследования"),
                                    {QStringLiteral("Неонатальный"), QStringLiteral("Детский"), QStringLiteral("Взрослый")});
    ComboBoxProgAlarmMode = AddCombo(f, QStringLiteral("Звуковые сигналы"), kNoYes);

    // One list serves all four interval boxes, and a position in it is the interval code that is
    // sent. The texts must therefore not be sorted or filtered here.
    const QStringList intervals = Rt22mParams::IntervalTexts();
    f = AddGroup(column, QStringLiteral(" Интервалы дня и ночи "));
    DateTimeProgDayBegin = AddTime(f, QStringLiteral("Начало дня"), QStringLiteral("HH:mm"));
    ComboBoxProgDayInt = AddCombo(f, QStringLiteral("Дневной интервал измерения"), intervals);
    DateTimeProgNightBegin = AddTime(f, QStringLiteral("Начало ночи"), QStringLiteral("HH:mm"));
    ComboBoxProgNightInt = AddCombo(f, QStringLiteral("Ночной интервал измерения"), intervals);

    // The controls are taken as references to pointers, so the calls below set the page's members
    // themselves. Both calls have to come before the connects and SetDefaults, which use those
    // members.
    auto special = [&](const QString &title, QDateTimeEdit *&begin, QDateTimeEdit *&end, QComboBox *&interval,
                       QToolButton *&off) {
        QFormLayout *g = AddGroup(column, title);
        begin = AddTime(g, QStringLiteral("Начало"), QStringLiteral("HH:mm"));
        end = AddTime(g, QStringLiteral("Завершение"), QStringLiteral("HH:mm"));
        interval = AddCombo(g, QStringLiteral("Интервал измерения"), intervals);
        off = new QToolButton;
        off->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
        off->setToolTip(QStringLiteral("Отключить интервал"));
        g->addRow(QString(), off);
    };
    special(QStringLiteral(" Спец интервал 1 "), DateTimeProgSpec1Begin, DateTimeProgSpec1End, ComboBoxProgSpec1Int,
            PNGButtonDisSpec1);
    special(QStringLiteral(" Спец интервал 2 "), DateTimeProgSpec2Begin, DateTimeProgSpec2End, ComboBoxProgSpec2Int,
            PNGButtonDisSpec2);
    connect(PNGButtonDisSpec1, &QToolButton::clicked, this, [this] { PNGButtonDisSpec1Click(); });
    connect(PNGButtonDisSpec2, &QToolButton::clicked, this, [this] { PNGButtonDisSpec2Click(); });

    f = AddGroup(column, QStringLiteral(" Сигнал тревоги систолический "));
    ComboBoxProgAlarmSyst = AddCombo(f, QStringLiteral("Включен"), kNoYes);
    // The upper threshold is added before the lower one here, the reverse of the display page.
    // That affects only the layout, since Program reads the controls by name.
    CSpinEditProgThresSystMax = AddSpin(f, QStringLiteral("Верхний порог, мм рт.ст."), 300);
    CSpinEditProgThresSystMin = AddSpin(f, QStringLiteral("Нижний порог, мм рт.ст."), 300);
    f = AddGroup(column, QStringLiteral(" Сигнал тревоги диастолический "));
    ComboBoxProgAlarmDiast = AddCombo(f, QStringLiteral("Включен"), kNoYes);
    CSpinEditProgThresDiastMax = AddSpin(f, QStringLiteral("Верхний порог, мм рт.ст."), 300);
    CSpinEditProgThresDiastMin = AddSpin(f, QStringLiteral("Нижний порог, мм рт.ст."), 300);
    // Must stay last: it touches the controls of all groups, and the member pointers are not set
    // before the code above has run.
    SetDefaults();
}

// Brings the whole form back to its starting state, discarding what was typed. It can be called
// again at any time after construction.
void TRegAdProgPage::SetDefaults()
{
    for (QLineEdit *e : {EditProgPatientName, EditProgPatientAddr, EditProgPatientPhone, EditProgPatientEmPhone})
        e->clear();
    for (QSpinBox *s : {CSpinEditProgPatientAge, CSpinEditProgPatientHeight, CSpinEditProgPatientWeight})
        s->setValue(0);
    ComboBoxProgPatientSex->setCurrentIndex(0);
    // Position 2 is the adult mode, and position 1 on the next line turns the sounds on.
    ComboBoxProgMeasMode->setCurrentIndex(2);
    ComboBoxProgAlarmMode->setCurrentIndex(1);
    DateTimeProgDayBegin->setTime(QTime(7, 0));
    // Interval position 3 is 30 minutes, used from 07:00; position 4 below is 1 hour, used from
    // 22:00.
    ComboBoxProgDayInt->setCurrentIndex(3);
    DateTimeProgNightBegin->setTime(QTime(22, 0));
    ComboBoxProgNightInt->setCurrentIndex(4);
    // Reuses the button handlers, so that a fresh form and a press of the button give the same
    // switched-off interval.
    PNGButtonDisSpec1Click();
    PNGButtonDisSpec2Click();
    ComboBoxProgAlarmSyst->setCurrentIndex(0);
    ComboBoxProgAlarmDiast->setCurrentIndex(0);
    // The thresholds are filled in although both alarms start off, so switching one on already
    // gives a usable range: 80 to 180 systolic, 40 to 100 diastolic.
    CSpinEditProgThresSystMax->setValue(180);
    CSpinEditProgThresSystMin->setValue(80);
    CSpinEditProgThresDiastMax->setValue(100);
    CSpinEditProgThresDiastMin->setValue(40);
}

// A special interval whose begin equals its end is off.
void TRegAdProgPage::PNGButtonDisSpec1Click()
{
    // Only the equality of the two times matters for switching off; 10:00 is just the value shown.
    // The interval goes to position 1, 15 minutes, and takes effect once the user sets different
    // times.
    DateTimeProgSpec1Begin->setTime(QTime(10, 0));
    DateTimeProgSpec1End->setTime(QTime(10, 0));
    ComboBoxProgSpec1Int->setCurrentIndex(1);
}

void TRegAdProgPage::PNGButtonDisSpec2Click()
{
    // Has to set the same state as the handler for the first interval, since SetDefaults relies on
    // both to switch the intervals off.
    DateTimeProgSpec2Begin->setTime(QTime(10, 0));
    DateTimeProgSpec2End->setTime(QTime(10, 0));
    ComboBoxProgSpec2Int->setCurrentIndex(1);
}

// Takes a snapshot of the controls and checks nothing: combo boxes give their positions, and the
// shift of the sex code and the packing into bytes are left to ProgramValues.
TRt22mProgram TRegAdProgPage::Program() const
{
    // Drops seconds and milliseconds, which the HH:mm editors do not show. Two times that look
    // equal on the form are then equal as QTime too, which matters because equal times mean that
    // the interval is off.
    auto hm = [](const QDateTimeEdit *e) { return QTime(e->time().hour(), e->time().minute()); };
    TRt22mProgram p;
    p.PatientName = EditProgPatientName->text();
    p.PatientSex = ComboBoxProgPatientSex->currentIndex();
    p.PatientAge = CSpinEditProgPatientAge->value();
    p.PatientHeight = CSpinEditProgPatientHeight->value();
    p.PatientWeight = CSpinEditProgPatientWeight->value();
    p.PatientAddr = EditProgPatientAddr->text();
    p.PatientPhone = EditProgPatientPhone->text();
    p.PatientEmPhone = EditProgPatientEmPhone->text();
    p.MeasMode = ComboBoxProgMeasMode->currentIndex();
    p.AlarmMode = ComboBoxProgAlarmMode->currentIndex();
    p.DayBegin = hm(DateTimeProgDayBegin);
    p.DayInt = ComboBoxProgDayInt->currentIndex();
    p.NightBegin = hm(DateTimeProgNightBegin);
    p.NightInt = ComboBoxProgNightInt->currentIndex();
    p.Spec1Begin = hm(DateTimeProgSpec1Begin);
    p.Spec1End = hm(DateTimeProgSpec1End);
    p.Spec1Int = ComboBoxProgSpec1Int->currentIndex();
    p.Spec2Begin = hm(DateTimeProgSpec2Begin);
    p.Spec2End = hm(DateTimeProgSpec2End);
    p.Spec2Int = ComboBoxProgSpec2Int->currentIndex();
    p.AlarmSyst = ComboBoxProgAlarmSyst->currentIndex();
    p.ThresSystMin = CSpinEditProgThresSystMin->value();
    p.ThresSystMax = CSpinEditProgThresSystMax->value();
    p.AlarmDiast = ComboBoxProgAlarmDiast->currentIndex();
    p.ThresDiastMin = CSpinEditProgThresDiastMin->value();
    p.ThresDiastMax = CSpinEditProgThresDiastMax->value();
    return p;
}
