#include "RegEcgFormUnit.h"

#include "Common/CodePage.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The patient file has a fixed number of lines; missing ones read as empty.
constexpr int kPatientFileLines = 105;
} // namespace

TRegEcgForm::TRegEcgForm(QWidget *owner, const QString &patientFileName, TConfigFile *settings, bool hostLaunched)
    : TMdiChildForm(owner), Settings(settings), HostLaunched(hostLaunched)
{
    setWindowTitle(QStringLiteral("Регистратор"));

    auto *header = new QLabel(QStringLiteral("Считывание данных & Создание карты"), this);
    header->setTextFormat(Qt::PlainText);

    ComboBoxCardLocation = new QComboBox(this);
    ComboBoxCardLocation->setEditable(true);
    PNGButtonSelectLocation = new QPushButton(QStringLiteral("..."), this);
    auto *locationRow = new QHBoxLayout;
    locationRow->addWidget(ComboBoxCardLocation, 1);
    locationRow->addWidget(PNGButtonSelectLocation);

    auto *group = new QGroupBox(QStringLiteral(" Карта "), this);
    EditPacientName = new QLineEdit(group);
    EditPacientName->setMaxLength(127);
    EditAge = new QLineEdit(group);
    EditAge->setMaxLength(3);
    ComboBoxSex = new QComboBox(group);
    ComboBoxSex->addItems({QStringLiteral("Женский"), QStringLiteral("Мужской")});
    ComboBoxSex->setCurrentIndex(1);
    EditHeight = new QLineEdit(group);
    EditHeight->setMaxLength(3);
    EditWeight = new QLineEdit(group);
    EditWeight->setMaxLength(3);
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Имя"), EditPacientName);
    form->addRow(QStringLiteral("Возраст, лет"), EditAge);
    form->addRow(QStringLiteral("Пол"), ComboBoxSex);
    form->addRow(QStringLiteral("Рост, см"), EditHeight);
    form->addRow(QStringLiteral("Вес, кг"), EditWeight);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addWidget(new QLabel(QStringLiteral("Расположение новой карты пациента"), this));
    layout->addLayout(locationRow);
    layout->addWidget(group);
    layout->addStretch(1);

    LoadPatientFile(patientFileName);
    ShowChild();
}

TRegEcgForm::~TRegEcgForm()
{
    FormDestroy();
}

void TRegEcgForm::LoadPatientFile(const QString &fileName)
{
    // The window reused for "no patient file" keeps the one it has.
    if (fileName.isEmpty())
        return;
    PatientFile = fileName;
    PatientFileLines.clear();
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        PatientFileLines = CodePage::FromCp1251(file.readAll()).split(QLatin1Char('\n'));
        for (QString &line : PatientFileLines)
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
        // A final line break does not start another line.
        if (!PatientFileLines.isEmpty() && PatientFileLines.last().isEmpty())
            PatientFileLines.removeLast();
    }
    while (PatientFileLines.size() < kPatientFileLines)
        PatientFileLines << QString();
}

void TRegEcgForm::FormClose(QObject *, TCloseAction &action)
{
    action = caFree;
}

void TRegEcgForm::FormDestroy()
{
    // Closed while the host still waits: no card was made.
    if (HostLaunched) {
        HostLaunched = false;
        if (MainForm())
            MainForm()->PostMainMessage(TMainMessage::RegistrationCanceled, this);
    }
}
