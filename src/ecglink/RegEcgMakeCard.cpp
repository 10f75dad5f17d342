// The recorder window's card road: the request check and card file name,
// the read-out under its wait dialog, the card builder and the reports; and
// the exam description from a patient text file.
#include "RegEcgFormUnit.h"

#include "ComVornUnit.h"
#include "ReadDeviceThreadUnit.h"
#include "RecorderLinksUnit.h"
#include "RegEcgCardUnit.h"
#include "UsbDeviceUnit.h"
#include "WaitReadFormUnit.h"
#include "card/CardRecording.h"
#include "card/CreateCardPack.h"
#include "Common/AppMessageBox.h"
#include "Common/AtomicSave.h"
#include "Common/CodePage.h"
#include "Common/CommonUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/DelphiTime.h"
#include "Common/FolderDialogUnit.h"
#include "Common/OffWindowWork.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <utility>
#include <QLineEdit>
#include <QTimeEdit>
#include <QTimer>

namespace {

// The patient file has a fixed number of lines; missing ones read as empty.
constexpr int kPatientFileLines = 105;

const QString kError = QStringLiteral("Ошибка");

// Hours, minutes and optional seconds split by one separator character.
QTime ParseClockText(const QString &text)
{
    for (const QChar sep : {QChar('.'), QChar('-'), QChar('/'), QChar(':')}) {
        const QStringList parts = text.split(sep);
        if (parts.size() < 2 || parts.size() > 3)
            continue;
        bool ok = true;
        int v[3] = {0, 0, 0};
        for (int i = 0; i < parts.size() && ok; ++i)
            v[i] = parts.at(i).toInt(&ok);
        const QTime t(v[0], v[1], v[2]);
        if (ok && t.isValid())
            return t;
    }
    return {};
}

} // namespace

// ---- Patient text file -----------------------------------------------------------

void TRegEcgForm::LoadPatientFile(const QString &fileName)
{
    // The window reused for "no patient file" keeps the file and the fields
    // it has.
    if (fileName.isEmpty())
        return;
    // The file may lie on a share that stops answering: it is read off the
    // window's thread, and "Прервать" leaves the window as it was.
    struct TRead {
        bool Opened = false;
        QByteArray Bytes;
    } read;
    const QPointer<TRegEcgForm> self = this;
    const bool done = OffWindowWork::Run<TRead>(
        this, QStringLiteral("Чтение файла пациента..."),
        [fileName](TWorkStop &) {
            TRead r;
            QFile file(fileName);
            r.Opened = file.open(QIODevice::ReadOnly);
            if (r.Opened)
                r.Bytes = file.readAll();
            return r;
        },
        read);
    if (!done || !self)
        return;
    PatientFile = fileName;
    PatientFileLines.clear();
    if (read.Opened) {
        PatientFileLines = CodePage::FromCp1251(read.Bytes).split(QLatin1Char('\n'));
        for (QString &line : PatientFileLines)
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
        // A final line break does not start another line.
        if (!PatientFileLines.isEmpty() && PatientFileLines.last().isEmpty())
            PatientFileLines.removeLast();
    }
    while (PatientFileLines.size() < kPatientFileLines)
        PatientFileLines << QString();
    FillFieldsFromPatientFile();
}

void TRegEcgForm::FillFieldsFromPatientFile()
{
    const QStringList &l = PatientFileLines;
    if (l.size() < kPatientFileLines)
        return;
    QString name;
    for (int i = 1; i <= 3; ++i) {
        if (l.at(i).isEmpty())
            continue;
        if (!name.isEmpty())
            name += QLatin1Char(' ');
        name += l.at(i);
    }
    EditPacientName->setText(name);
    EditAge->setText(l.at(5));
    QString sex = l.at(4).toLower().trimmed();
    if (sex.isEmpty())
        sex = QStringLiteral("m");
    ComboBoxSex->setCurrentIndex(sex.startsWith(QLatin1Char('m')) || sex.startsWith(QChar(0x043C)) ? 1 : 0);
    EditHeight->setText(l.at(6));
    EditWeight->setText(l.at(7));
    EditHistNumber->setText(l.at(10));

    const QString start = l.at(12).trimmed();
    const int space = start.indexOf(QLatin1Char(' '));
    if (space < 0) {
        ExamDate->setDate(QDateTime::currentDateTime().addDays(-1).date());
        ExamTime->setTime(QTime(10, 0));
    } else {
        // A date the picker cannot show would be clamped into its range: it
        // counts as one that does not parse.
        const double days = ParseDateDdMmYy(start.left(space));
        const QDate date = days != 0 ? DelphiTime::ToDate(days) : QDate();
        const bool shown = date.isValid() && date >= ExamDate->minimumDate() && date <= ExamDate->maximumDate();
        ExamDate->setDate(shown ? date : QDate::currentDate());
        const QTime time = ParseClockText(start.mid(space + 1).trimmed());
        ExamTime->setTime(time.isValid() ? time : QTime::currentTime());
    }
    for (QLineEdit *e : {EditAddress, EditRegNumber, EditRegCard, EditPlaceNumber, EditTreatment, EditDoctorName})
        e->clear();
    ComboBoxTerapyType->setCurrentIndex(0);
}

void TRegEcgForm::ButtonClearFieldsClick()
{
    if (AppMessageBox::Show(this, QStringLiteral("Вы действительно хотите очистить все поля?"),
                            QStringLiteral("Подтверждение"), AppMessageBox::IconQuestion,
                            AppMessageBox::ButtonsYesNo)
        != AppMessageBox::mrYes)
        return;
    for (QLineEdit *e : {EditPacientName, EditAge, EditHeight, EditWeight, EditAddress, EditRegNumber, EditRegCard,
                         EditHistNumber, EditPlaceNumber, EditTreatment, EditDoctorName})
        e->clear();
    ComboBoxSex->setCurrentIndex(1);
    ComboBoxTerapyType->setCurrentIndex(0);
    ExamDate->setDate(QDateTime::currentDateTime().addDays(-1).date());
    ExamTime->setTime(QTime(10, 0));
}

// ---- Card location ----------------------------------------------------------------

void TRegEcgForm::PNGButtonSelectLocationClick()
{
    QString folder = ComboBoxCardLocation->currentText();
    if (!SelectDirectoryAdv(QStringLiteral("Укажите расположение карты:"), QString(), folder))
        return;
    folder = EnsureTrailingBackslash(folder);
    ComboBoxCardLocation->clear();
    if (Settings)
        ComboBoxCardLocation->addItems(Settings->card_directory);
    const int known = Settings ? Settings->FindCardLocation(folder) : -1;
    if (known >= 0 && known < ComboBoxCardLocation->count()) {
        const QString item = ComboBoxCardLocation->itemText(known);
        ComboBoxCardLocation->removeItem(known);
        ComboBoxCardLocation->insertItem(0, item);
    } else {
        ComboBoxCardLocation->insertItem(0, folder);
    }
    ComboBoxCardLocation->setCurrentIndex(0);
}

// ---- Making a card -------------------------------------------------------------------

QString TRegEcgForm::ValidateCardRequest()
{
    const QString location = ComboBoxCardLocation->currentText().trimmed();
    if (location.isEmpty()) {
        AppMessageBox::Show(this, QStringLiteral("Выберите расположение карты"), kError, AppMessageBox::IconWarning);
        return {};
    }
    const QString name = EditPacientName->text().trimmed();
    EditPacientName->setText(name);
    if (name.isEmpty()) {
        AppMessageBox::Show(this, QStringLiteral("Укажите имя пациента"), kError, AppMessageBox::IconWarning);
        return {};
    }
    const QDate date = ExamDate->date();
    const QTime time = ExamTime->time();
    if (HostLaunched)
        HostStartText = CardStartText(date, time);
    const QString cardFile = CardFilePath(location, CardBaseName(name, date, time, HostLaunched));
    if (cardFile.isEmpty()) {
        AppMessageBox::Show(this, AtomicSave::CannotCreateText(location, {}, true), kError, AppMessageBox::IconError);
        return {};
    }

    // The question names the file, its recording beside it and a card window
    // that has this card open: its unsaved changes will not be written over
    // the new card. A folder or a pipe at the name is not offered for
    // replacing: the check below names it; at its recording's name it is
    // named before anything is asked. The folder may be on a share that
    // stalls: what stands there is looked at off the window's thread, and
    // "Прервать" leaves the window with its inputs and nothing written.
    struct TCardPlace {
        QString Blocked;
        QString Question; // empty when nothing to replace stands there
        CardSaveGuard::TCardFiles Agreed;
    } place;
    const QPointer<TRegEcgForm> self = this;
    if (!OffWindowWork::Run<TCardPlace>(
            this, QStringLiteral("Создание карты..."),
            [cardFile, open = CardSaveGuard::OpenCardStates()](TWorkStop &) {
                TCardPlace p;
                p.Blocked = CardRecording::BlockedText(cardFile);
                // Taken before the question is put: what the user agrees to
                // replace is the file as it stood then.
                p.Agreed = CardSaveGuard::AgreedIdentity(cardFile);
                if (p.Blocked.isEmpty() && AtomicSave::ReplaceableEntry(cardFile))
                    p.Question = CardRecording::OverwriteQuestion(cardFile, open);
                return p;
            },
            place)
        || !self)
        return {};
    if (!place.Blocked.isEmpty()) {
        AppMessageBox::Show(this, place.Blocked, kError, AppMessageBox::IconError);
        return {};
    }
    if (!place.Question.isEmpty()
        && AppMessageBox::Show(this, place.Question, QStringLiteral("Подтверждение"), AppMessageBox::IconQuestion,
                               AppMessageBox::ButtonsYesNo)
               != AppMessageBox::mrYes)
        return {};
    AgreedCard = place.Agreed;

    // Only the chosen folder is made, and the card lands in it, tried as
    // the card's save will write it.
    struct TChecked {
        bool Ok = false;
        QString Reason;
    } checked;
    if (!OffWindowWork::Run<TChecked>(
            this, QStringLiteral("Создание карты..."),
            [cardFile, location](TWorkStop &) {
                TChecked c;
                QDir().mkpath(location);
                c.Ok = AtomicSave::CanWrite(cardFile, &c.Reason, AtomicSave::TLinks::ReplaceEntry);
                return c;
            },
            checked)
        || !self)
        return {};
    if (!checked.Ok) {
        AppMessageBox::Show(this, AtomicSave::CannotCreateText(cardFile, checked.Reason, true), kError,
                            AppMessageBox::IconError);
        return {};
    }
    return cardFile;
}

void TRegEcgForm::ButtonMakeCardClick()
{
    const int row = ComboBoxDevicesList->currentIndex();
    if (ReadThread || row < 0 || row >= ShownDeviceList.size())
        return;
    const QString cardFile = ValidateCardRequest();
    if (cardFile.isEmpty())
        return;

    const TFoundRecorder device = DeviceList.at(ShownDeviceList.at(row));
    auto *thread = new TReadDeviceThread(*Clock);
    SetRecorderInputs(*thread, device);
    thread->UsbDeviceIndex = device.UsbIndex;
    ReadThread = thread;
    thread->start();

    int result = TWaitReadForm::mrCancelled;
    {
        TWaitReadForm wait(this, thread);
        WaitForm = &wait;
        result = wait.exec();
    }
    // Also after an error or a cancel: the worker ends before it goes.
    thread->Terminate();
    thread->wait();

    if (CloseAfterRead) {
        // The window was closed meanwhile: no card, no further questions.
        delete thread;
        ReadThread = nullptr;
        QTimer::singleShot(0, this, &TRegEcgForm::CloseForm);
        return;
    }
    if (result == TWaitReadForm::mrSuccess)
        CreateCardFromDevice(cardFile, *thread);
    else
        ReportReadFailure(result, *thread);
    delete thread;
    ReadThread = nullptr;

    if (HostLaunched && CardMade)
        ReportHostCard(LastCard);
}

void TRegEcgForm::ReportReadFailure(int modalResult, const TReadDeviceThread &thread)
{
    if (modalResult == TWaitReadForm::mrError)
        AppMessageBox::Show(this, QStringLiteral("Ошибка при считывании данных:\n") + thread.ErrorText, kError,
                            AppMessageBox::IconError);
    else
        AppMessageBox::Show(this, QStringLiteral("Считывание данных прервано пользователем"), QStringLiteral("Инфо"),
                            AppMessageBox::IconWarning);
}

void TRegEcgForm::ReportHostCard(const QString &cardFile)
{
    HostLaunched = false;
    if (!MainForm())
        return;
    MainForm()->SetHostCardResult(QFileInfo(cardFile).fileName(), HostStartText, HostDurationText, HostFragmentText);
    MainForm()->PostMainMessage(TMainMessage::CardCreated, this);
}

void TRegEcgForm::CreateCardFromDevice(const QString &cardFile, TReadDeviceThread &thread)
{
    // Only a Bluetooth read-out tells the exam's measurement id.
    if (thread.PortKind == 3)
        CardMeasurementId = thread.MeasurementId;
    if (!BuildCardFile(cardFile, thread.Streams, thread.PortKind))
        return;
    CardMade = true;
    if (thread.PortKind != 3) {
        AppMessageBox::Show(this, WithKeptRecording(QStringLiteral("Карта успешно создана")), QStringLiteral("Инфо"),
                            AppMessageBox::IconInformation);
        return;
    }
    if (AppMessageBox::Show(this, MadeCardQuestion(QString()), QStringLiteral("Инфо"), AppMessageBox::IconQuestion,
                            AppMessageBox::ButtonsYesNo)
        == AppMessageBox::mrYes)
        CopyMemoryCardRecord(LastCard, thread.MeasurementId);
}

bool TRegEcgForm::BuildCardFile(const QString &cardFile, const TRecorderStreams &streams, int sourceKind)
{
    QString error;
    if (MakeCardFile(cardFile, streams, sourceKind, error))
        return true;
    // Stopped by the user while it waited: nothing to tell.
    if (!error.isEmpty())
        ReportCardFailure(error);
    return false;
}

QString TRegEcgForm::WithKeptRecording(const QString &text) const
{
    QString told = text;
    for (const QString &note : {BesideText, KeptRecordingText})
        if (!note.isEmpty())
            told += QStringLiteral("\n\n") + note;
    return told;
}

QString TRegEcgForm::MadeCardQuestion(const QString &damaged) const
{
    if (damaged.isEmpty() && KeptRecordingText.isEmpty() && BesideText.isEmpty())
        return QStringLiteral("Карта успешно создана. Считать полную ЭКГ?");
    QString text = QStringLiteral("Карта успешно создана.");
    for (const QString &note : {BesideText, damaged, KeptRecordingText})
        if (!note.isEmpty())
            text += QStringLiteral("\n\n") + note;
    return text + QStringLiteral("\n\nСчитать полную ЭКГ?");
}

void TRegEcgForm::ReportCardFailure(const QString &error)
{
    AppMessageBox::Show(this, QStringLiteral("Ошибка при создании карты:\n") + error, kError, AppMessageBox::IconError);
}

bool TRegEcgForm::MakeCardFile(const QString &cardFile, const TRecorderStreams &streams, int sourceKind,
                               QString &error)
{
    TRamCardPatient p;
    p.Name = EditPacientName->text();
    p.Age = EditAge->text();
    p.Male = ComboBoxSex->currentIndex() != 0;
    p.Height = EditHeight->text();
    p.Weight = EditWeight->text();
    p.Address = EditAddress->text();
    p.ExamDate = ExamDate->date();
    p.ExamTime = ExamTime->time();
    p.RegNumber = EditRegNumber->text();
    p.RegCard = EditRegCard->text();
    p.HistNumber = EditHistNumber->text();
    p.PlaceNumber = EditPlaceNumber->text();
    p.Treatment = EditTreatment->text();
    p.Clinical = ComboBoxTerapyType->currentIndex() != 0;
    p.DocName = EditDoctorName->text();
    QStringList info = ExamDescription(p);
    KeptRecordingText.clear();
    BesideText.clear();
    // The card's folder may be on a share, and another program may be
    // saving the card: it is written off the window's thread, its wait
    // told, and "Прервать" leaves no card and nothing of it.
    struct TMade {
        bool Ok = false;
        QString Error, Card, Beside, Kept, Duration, Fragments;
    } made;
    const auto copied = std::make_shared<const TRecorderStreams>(streams);
    const QPointer<TRegEcgForm> self = this;
    const bool answered = OffWindowWork::Run<TMade>(
        this, QStringLiteral("Создание карты..."),
        [cardFile, copied, sourceKind, info, id = std::exchange(CardMeasurementId, std::nullopt),
         agreed = AgreedCard](TWorkStop &stop) mutable {
            TMade m;
            try {
                auto pack = std::make_unique<TCreateCardPack>();
                pack->MeasurementId = id;
                pack->Stop = &stop;
                pack->Agreed = agreed;
                pack->CreateEcgCard(cardFile, *copied, sourceKind, info);
                m.Ok = true;
                m.Card = pack->CardFileName;
                m.Beside = pack->BesideNotice;
                m.Kept = CardRecording::KeptText(pack->KeptRecording);
                m.Duration = pack->DurationText;
                m.Fragments = pack->FragmentCountText;
            } catch (const TCreateCardError &e) {
                // A write given up by the user is no failure to tell.
                if (!stop.Stopped())
                    m.Error = e.Message();
            } catch (const std::bad_alloc &) {
                m.Error = QStringLiteral("Недостаточно памяти для создания карты");
            } catch (const std::exception &e) {
                m.Error = AppMessageBox::FailureText(&e);
            }
            return m;
        },
        made);
    if (!answered || !self || !made.Ok) {
        error = answered ? made.Error : QString();
        return false;
    }
    LastCard = made.Card;
    BesideText = made.Beside;
    KeptRecordingText = made.Kept;
    if (!HostLaunched) {
        if (Settings)
            Settings->AddCardLocation(EnsureTrailingBackslash(QFileInfo(made.Card).absolutePath()));
    } else {
        HostDurationText = made.Duration;
        HostFragmentText = made.Fragments;
    }
    return true;
}

void TRegEcgForm::SetRecorderInputs(TRecorderWorker &thread, const TFoundRecorder &device) const
{
    thread.PortKind = device.PortKind;
    thread.ComPortNumber = device.ComPort;
    thread.BthAddress = device.BthAddress;
    thread.BthRadioStack = device.BthStackName;
    thread.BthTime = BthTimeout;
    thread.BthRegister = BthRegister;
    thread.BthPin = Settings ? Settings->BthPinCode : QString();
    thread.ComDevice = ComClient.get();
    thread.UsbDevice = UsbClient.get();
    thread.MakeBthStack = RecorderLinks().MakeBthStack;
}
