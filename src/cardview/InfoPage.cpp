/*
 * Turns the info values of a card into display texts and shows them in read-only fields.
 * PatientFieldsOf reads the card and returns finished strings, Fill copies them into the edits the
 * constructor made, and InfoLabelTexts picks four of them for short captions. The widgets keep no
 * link to the card, so when the card changes the fields must be built and filled again.
 */
#include "InfoPage.h"

#include "CardFilling.h"
#include "CardTexts.h"
#include "PatientInfoData.h"
#include "Common/DelphiTime.h"
#include "card/EcgCard.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TPatientFields PatientFieldsOf(const TEcgCard &card)
{
    TPatientFields f;
    // The keys are Cyrillic literals, so they go through fromUtf8 to match the names stored in the
    // card.
    auto info = [&](const char *key) { return card.GetInfoValue(QString::fromUtf8(key)); };
    int startHour = 0, startMinute = 0;
    CardFilling::ExamStartParts(card, startHour, startMinute);
    const int n = card.GetMinuteCount();
    const QDate startDate = DelphiTime::ToDate(card.GetExamStart());
    const QTime startTime = DelphiTime::ToTime(card.GetExamStart());
    f.PatientName = info("Имя");
    f.PatientAge = PatientNumberField(info("Возраст_лет"));
    f.PatientSex = CardTexts::SexText(info("Пол"));
    f.PatientHeight = PatientNumberField(info("Рост_см"));
    f.PatientWeight = PatientNumberField(info("Вес_кг"));
    f.PatientAddress = info("Адрес");
    // An invalid date or time becomes an empty string, which leaves its field blank.
    f.TestDate = startDate.isValid() ? startDate.toString(QStringLiteral("dd-MM-yyyy")) : QString();
    f.TestStartTime = startTime.isValid() ? startTime.toString(QStringLiteral("HH:mm")) : QString();
    // Minutes count from 0, so the stop time is asked for n - 1, the last recorded minute.
    f.TestStopTime = CardTexts::MinuteToClockText(startHour, startMinute, 0, n - 1);
    // The hours do not wrap at a day and the minutes are padded to two digits: 1445 minutes give
    // "24:05".
    f.TestDuration = QString::number(n / 60) + QLatin1Char(':') + QString::asprintf("%02d", n % 60);
    f.RegNumber = info("Рег_номер");
    f.RegCard = info("Рег_карта");
    f.HistoryNumber = info("Номер_ист_болезни");
    f.RoomNumber = info("Номер_палаты");
    f.Treatment = info("Назначенная_терапия");
    f.TerapyType = CardTexts::TreatmentKindText(info("Вид_лечения"));
    f.DoctorName = info("Лечащий_врач");
    return f;
}

// The order is part of the contract: name, start, stop, duration. The result is a plain list, so
// callers can tell the lines apart by position alone.
QStringList InfoLabelTexts(const TPatientFields &f)
{
    return {QStringLiteral("Пациент:  ") + f.PatientName, QStringLiteral("Время начала:  ") + f.TestStartTime,
            QStringLiteral("Время завершения:  ") + f.TestStopTime, QStringLiteral("Длительность:  ") + f.TestDuration};
}

TPatientInfoPage::TPatientInfoPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PanelInfoBase = new QScrollArea(this);
    PanelInfoBase->setWidgetResizable(true);
    PanelInfoBase->setFrameShape(QFrame::NoFrame);
    outer->addWidget(PanelInfoBase);

    // Made without a parent because setWidget below hands it to the scroll area. Its layout has to
    // be in place before that call, or the contents may not show.
    auto *base = new QWidget;
    auto *baseLayout = new QHBoxLayout(base);
    baseLayout->setContentsMargins(0, 8, 0, 8);
    PanelInfoFace = new QFrame(base);
    static_cast<QFrame *>(PanelInfoFace)->setFrameShape(QFrame::StyledPanel);
    PanelInfoFace->setAutoFillBackground(true);
    // Equal stretches on both sides keep the face panel centred, while AlignTop stops it from
    // growing to the height of the page.
    baseLayout->addStretch(1);
    baseLayout->addWidget(PanelInfoFace, 0, Qt::AlignTop);
    baseLayout->addStretch(1);
    PanelInfoBase->setWidget(base);

    auto *grid = new QGridLayout(PanelInfoFace);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    struct Field {
        const char *Caption;
        QLineEdit **Edit;
        int Column;
    };
    // Each row binds a caption to the address of the member that receives its edit, so a field
    // missing here would leave its pointer null and Fill would crash on it.
    const Field fields[] = {
        {"Имя пациента", &EditPatientName, 0},         {"Возраст, лет", &EditPatientAge, 0},
        {"Пол", &EditPatientSex, 0},                   {"Рост, см", &EditPatientHeight, 0},
        {"Вес, кг", &EditPatientWeight, 0},            {"Адрес пациента", &EditPatientAddress, 0},
        {"Дата исследования", &EditTestDateZ, 0},      {"Время начала", &EditTestStartTime, 0},
        {"Время завершения", &EditTestStopTime, 0},   {"Длительность", &EditTestDuration, 1},
        {"Регистр. номер", &EditRegNumber, 1},         {"Регистр. карта", &EditRegCard, 1},
        {"Номер истории болезни", &EditHistoryNumber, 1}, {"Номер палаты", &EditRoomNumber, 1},
        {"Назначенная терапия", &EditTreatment, 1},    {"Вид лечения", &EditTerapyType, 1},
        {"Лечащий врач", &EditDoctorName, 1},
    };
    int rows[2] = {0, 0};
    for (const Field &f : fields) {
        auto *label = new QLabel(QString::fromUtf8(f.Caption), PanelInfoFace);
        auto *edit = new QLineEdit(PanelInfoFace);
        edit->setReadOnly(true);
        edit->setMinimumWidth(220);
        *f.Edit = edit;
        // Each column counts its own rows, so the table order sets the order on screen. Column 0
        // uses grid columns 0 and 1, column 1 uses 2 and 3.
        const int row = rows[f.Column]++;
        grid->addWidget(label, row, f.Column * 2);
        grid->addWidget(edit, row, f.Column * 2 + 1);
    }
    ButtonChangeInfo = new QPushButton(QStringLiteral("Изменить"), PanelInfoFace);
    // The button goes below the longer column: with 9 and 8 fields it lands in row 9, under the
    // right-hand edits.
    grid->addWidget(ButtonChangeInfo, std::max(rows[0], rows[1]), 3, Qt::AlignRight);
}

void TPatientInfoPage::Fill(const TPatientFields &f)
{
    EditPatientName->setText(f.PatientName);
    EditPatientAge->setText(f.PatientAge);
    EditPatientSex->setText(f.PatientSex);
    EditPatientHeight->setText(f.PatientHeight);
    EditPatientWeight->setText(f.PatientWeight);
    EditPatientAddress->setText(f.PatientAddress);
    EditTestDateZ->setText(f.TestDate);
    EditTestStartTime->setText(f.TestStartTime);
    EditTestStopTime->setText(f.TestStopTime);
    EditTestDuration->setText(f.TestDuration);
    EditRegNumber->setText(f.RegNumber);
    EditRegCard->setText(f.RegCard);
    EditHistoryNumber->setText(f.HistoryNumber);
    EditRoomNumber->setText(f.RoomNumber);
    EditTreatment->setText(f.Treatment);
    EditTerapyType->setText(f.TerapyType);
    EditDoctorName->setText(f.DoctorName);
    // setText leaves the cursor at the end, which would scroll a long text to its tail; moving it
    // to 0 shows the beginning.
    for (QLineEdit *e : PanelInfoFace->findChildren<QLineEdit *>())
        e->setCursorPosition(0);
}
