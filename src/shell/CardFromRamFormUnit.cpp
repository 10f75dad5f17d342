#include "CardFromRamFormUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/FileNameSanitizer.h"
#include "Common/AtomicSave.h"
#include "Common/CardSaveGuard.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/Cp1251Validator.h"
#include "Common/FolderDialogUnit.h"
#include "Common/OffWindowWork.h"
#include "MainUnit.h"
#include "card/CardRecording.h"
#include "card/RamDump.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The name without its last extension, as the card name is kept.
QString WithoutExtension(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return path;
    return path.left(path.size() - (name.size() - dot));
}

void Warn(QWidget *owner, const QString &text)
{
    AppMessageBox::Show(owner, text, QStringLiteral("Ошибка"), AppMessageBox::IconWarning);
}

} // namespace

TCardFromRamForm::TCardFromRamForm(QWidget *owner, const QString &ramFileName) : TMdiChildForm(owner)
{
    FormCreate();
    ShowChild();
    // The diary is read behind a progress window over this dialog, which is
    // therefore on screen first.
    SetRamFileName(ramFileName);
}

void TCardFromRamForm::FormCreate()
{
    setWindowTitle(QStringLiteral("Создание карты пациента"));

    PageControlCard = new TColorPageControl(this);
    TabSheetCard = new QWidget;
    TabSheetDiary = new QWidget;

    auto *panel1 = new QWidget;
    EditRamName = new QLineEdit(panel1);
    ButtonSelectRamFile = new QPushButton(QStringLiteral("Выбрать"), panel1);
    EditCardName = new QLineEdit(panel1);
    ButtonSelectCardFile = new QPushButton(QStringLiteral("Выбрать"), panel1);
    ButtonMakeCard = new QPushButton(QStringLiteral("Создать карту"), panel1);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), panel1);

    auto *group = new QGroupBox(QStringLiteral(" Карта "), panel1);
    EditPacientName = new QLineEdit(group);
    EditAge = new QLineEdit(group);
    ComboBoxSex = new QComboBox(group);
    ComboBoxSex->addItems({QStringLiteral(" Мужской"), QStringLiteral(" Женский")});
    EditHeight = new QLineEdit(group);
    EditWeight = new QLineEdit(group);
    EditAddress = new QLineEdit(group);
    MeasDate = new QDateEdit(group);
    MeasDate->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    MeasDate->setCalendarPopup(true);
    MeasTime = new QTimeEdit(group);
    MeasTime->setDisplayFormat(QStringLiteral("HH:mm"));
    EditRegNumber = new QLineEdit(group);
    EditRegCard = new QLineEdit(group);
    EditHistNumber = new QLineEdit(group);
    EditPlaceNumber = new QLineEdit(group);
    EditTreatment = new QLineEdit(group);
    ComboBoxTerapyType = new QComboBox(group);
    ComboBoxTerapyType->addItems({QStringLiteral(" Амбулаторный"), QStringLiteral(" Клинический")});
    EditDocName = new QLineEdit(group);
    // One line each of the new card: the name and the address are kept whole
    // in its XML, the other texts only in its header.
    for (QLineEdit *e : {EditPacientName, EditAddress})
        GuardTypedText(e, TypedText::TStore::Xml10);
    for (QLineEdit *e : {EditAge, EditHeight, EditWeight, EditRegNumber, EditRegCard, EditHistNumber, EditPlaceNumber,
                         EditTreatment, EditDocName})
        GuardTypedText(e, TypedText::TStore::Cp1251To866);

    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Имя пациента"), EditPacientName);
    form->addRow(QStringLiteral("Возраст, лет"), EditAge);
    form->addRow(QStringLiteral("Пол"), ComboBoxSex);
    form->addRow(QStringLiteral("Рост, см"), EditHeight);
    form->addRow(QStringLiteral("Вес, кг"), EditWeight);
    form->addRow(QStringLiteral("Адрес пациента"), EditAddress);
    form->addRow(QStringLiteral("Дата исследования"), MeasDate);
    form->addRow(QStringLiteral("Время начала"), MeasTime);
    form->addRow(QStringLiteral("Регистр. номер"), EditRegNumber);
    form->addRow(QStringLiteral("Регистр. карта"), EditRegCard);
    form->addRow(QStringLiteral("Номер истории болезни"), EditHistNumber);
    form->addRow(QStringLiteral("Номер палаты"), EditPlaceNumber);
    form->addRow(QStringLiteral("Назначенная терапия"), EditTreatment);
    form->addRow(QStringLiteral("Вид лечения"), ComboBoxTerapyType);
    form->addRow(QStringLiteral("Лечащий врач"), EditDocName);

    auto *files = new QFormLayout;
    auto *ramRow = new QHBoxLayout;
    ramRow->addWidget(EditRamName, 1);
    ramRow->addWidget(ButtonSelectRamFile);
    auto *cardRow = new QHBoxLayout;
    cardRow->addWidget(EditCardName, 1);
    cardRow->addWidget(ButtonSelectCardFile);
    files->addRow(QStringLiteral("RAM-файл"), ramRow);
    files->addRow(QStringLiteral("Файл карты"), cardRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonMakeCard);
    buttons->addWidget(ButtonCancel);

    auto *panelLayout = new QVBoxLayout(panel1);
    panelLayout->addLayout(files);
    panelLayout->addWidget(group);
    panelLayout->addLayout(buttons);
    panelLayout->addStretch(1);

    // The card page scrolls its panel when the window is lower than it.
    Panel1Scroll = new QScrollArea(TabSheetCard);
    Panel1Scroll->setWidget(panel1);
    Panel1Scroll->setWidgetResizable(true);
    Panel1Scroll->setFrameShape(QFrame::NoFrame);
    auto *cardLayout = new QVBoxLayout(TabSheetCard);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(Panel1Scroll);

    MemoDiary = new QPlainTextEdit(TabSheetDiary);
    MemoDiary->setReadOnly(true);
    auto *diaryLayout = new QVBoxLayout(TabSheetDiary);
    diaryLayout->addWidget(MemoDiary);

    PageControlCard->addTab(TabSheetCard, QStringLiteral("Карта пациента"));
    PageControlCard->addTab(TabSheetDiary, QStringLiteral("Дневник пациента"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControlCard);

    connect(ButtonSelectRamFile, &QPushButton::clicked, this, &TCardFromRamForm::ButtonSelectRamFileClick);
    connect(ButtonSelectCardFile, &QPushButton::clicked, this, &TCardFromRamForm::ButtonSelectCardFileClick);
    connect(ButtonMakeCard, &QPushButton::clicked, this, &TCardFromRamForm::ButtonMakeCardClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TCardFromRamForm::ButtonCancelClick);

    PageControlCard->setCurrentWidget(TabSheetCard);
    MeasDate->setDate(QDateTime::currentDateTime().addDays(-1).date());
    MeasTime->setTime(QTime(10, 0, 0));
}

void TCardFromRamForm::SetDiaryPageVisible(bool visible)
{
    PageControlCard->setTabVisible(PageControlCard->indexOf(TabSheetDiary), visible);
}

void TCardFromRamForm::SetRamFileName(const QString &fileName)
{
    // The diary may lie on a share that stalls: it is read off the window's
    // thread. "Прервать" gives up the diary, not the dump: the dump handed
    // over is shown without a diary, and the user is told so.
    TRamDiary diary;
    bool diaryStopped = false;
    if (!fileName.isEmpty()) {
        const QPointer<TCardFromRamForm> self = this;
        diaryStopped = !OffWindowWork::Run<TRamDiary>(this, QStringLiteral("Чтение дневника пациента..."),
                                                       [fileName](TWorkStop &) { return LoadRamDiary(fileName); },
                                                       diary);
        if (!self)
            return;
        if (diaryStopped)
            diary = {};
    }
    RamFileName = fileName;
    EditRamName->setText(fileName);
    EditCardName->setText(WithoutExtension(fileName));
    if (fileName.isEmpty())
        return;
    DiaryLines = diary.Lines;
    // A diary that could not be taken is told; the dump goes on without it.
    SetDiaryPageVisible(diary.Exists && diary.Error.isEmpty());
    while (DiaryLines.size() < kRamDiaryLines)
        DiaryLines << QString();
    MemoDiary->setPlainText(DiaryLines.join(QLatin1Char('\n')));
    FillPatientFromDiary();
    if (diaryStopped)
        AppMessageBox::Show(this,
                            QStringLiteral("Чтение дневника пациента прервано, RAM-файл открыт без него:\n")
                                + QDir::toNativeSeparators(RamDiaryPath(fileName)),
                            QStringLiteral("Инфо"), AppMessageBox::IconWarning);
    else if (!diary.Error.isEmpty())
        AppMessageBox::ShowError(this, diary.Error);
    else if (!diary.Notice.isEmpty())
        AppMessageBox::Show(this, diary.Notice, QStringLiteral("Инфо"), AppMessageBox::IconInformation);
}

void TCardFromRamForm::FillPatientFromDiary()
{
    const TRamCardPatient p = PatientFromDiary(DiaryLines, QDateTime::currentDateTime());
    EditPacientName->setText(p.Name);
    EditAge->setText(p.Age);
    EditHeight->setText(p.Height);
    EditWeight->setText(p.Weight);
    EditHistNumber->setText(p.HistNumber);
    ComboBoxSex->setCurrentIndex(p.Male ? 0 : 1);
    MeasDate->setDate(p.ExamDate);
    MeasTime->setTime(p.ExamTime);
    EditAddress->clear();
    EditRegNumber->clear();
    EditRegCard->clear();
    EditPlaceNumber->clear();
    EditTreatment->clear();
    EditDocName->clear();
    ComboBoxTerapyType->setCurrentIndex(0);
}

void TCardFromRamForm::ButtonSelectRamFileClick()
{
    FileDialogs::TAsk ask;
    ask.Owner = this;
    ask.Start = EditRamName->text();
    ask.Filter = QStringLiteral("Файлы памяти VORN (*.ram *.RAM);;Все файлы (*)");
    ask.Key = QStringLiteral("ram");
    const QString name = FileDialogs::OpenFileName(ask);
    if (!name.isEmpty())
        SetRamFileName(name);
}

void TCardFromRamForm::ButtonSelectCardFileClick()
{
    // Making the card asks before it replaces one, about the file it writes.
    FileDialogs::TAsk ask;
    ask.Owner = this;
    ask.Start = EditCardName->text();
    ask.Key = QStringLiteral("card");
    ask.Options = QFileDialog::DontConfirmOverwrite;
    const QPointer<TCardFromRamForm> self = this;
    for (;;) {
        const QString name = FileDialogs::SaveFileName(ask);
        if (name.isEmpty() || !self)
            return;
        // The card goes only into a folder that is there: a name in one that
        // is not is refused as the export refuses it, and the dialog comes
        // again in the nearest folder that is. The folder may be on a share
        // that stalls: it is looked at off the window's thread.
        FileDialogs::TFolderLook look;
        if (!OffWindowWork::Run<FileDialogs::TFolderLook>(
                this, QStringLiteral("Проверка файла..."),
                [name](TWorkStop &) { return FileDialogs::LookAtFolderOf(name); }, look) ||
            !self)
            return;
        if (!look.Missing) {
            EditCardName->setText(WithoutExtension(name));
            return;
        }
        AppMessageBox::ShowError(this, AtomicSave::CannotCreateText(QDir::toNativeSeparators(name),
                                                                    FileDialogs::MissingFolderText(), true));
        if (!self)
            return;
        ask.Start = look.Nearest.isEmpty() ? QString() : look.Nearest + QLatin1Char('/') + QFileInfo(name).fileName();
        ask.Name = QFileInfo(name).fileName();
    }
}

void TCardFromRamForm::ButtonMakeCardClick()
{
    const QString ramName = EditRamName->text().trimmed();
    if (ramName.isEmpty()) {
        Warn(this, QStringLiteral("Укажите имя RAM-файла"));
        ButtonSelectRamFile->setFocus();
        return;
    }
    EditCardName->setText(WithoutExtension(EditCardName->text().trimmed()));
    if (EditCardName->text().isEmpty()) {
        Warn(this, QStringLiteral("Укажите имя файла карты"));
        ButtonSelectCardFile->setFocus();
        return;
    }
    // The card's name follows the rule of every typed file name.
    const TTypedFileName typed = TypedFileName(EditCardName->text(), QStringLiteral(".vorn"));
    if (!typed.Ok()) {
        Warn(this, typed.Unnamed ? QStringLiteral("Укажите имя файла карты") : typed.Refusal);
        ButtonSelectCardFile->setFocus();
        return;
    }
    if (EditPacientName->text().trimmed().isEmpty()) {
        Warn(this, QStringLiteral("Укажите имя пациента"));
        EditPacientName->setFocus();
        return;
    }
    // The diary fills the fields as it was written, past what typing would
    // take: what of it the card cannot keep is told before anything is
    // made, so that the card holds what the form shows.
    for (QLineEdit *e : {EditPacientName, EditAge, EditHeight, EditWeight, EditAddress, EditRegNumber, EditRegCard,
                         EditHistNumber, EditPlaceNumber, EditTreatment, EditDocName}) {
        const auto *guard = qobject_cast<const TTypedTextValidator *>(e->validator());
        const QString refused = guard ? TypedText::Refused(e->text(), guard->GetStore(), true) : QString();
        if (refused.isEmpty())
            continue;
        const auto *form = qobject_cast<QFormLayout *>(e->parentWidget()->layout());
        const auto *label = form ? qobject_cast<QLabel *>(form->labelForField(e)) : nullptr;
        Warn(this, QStringLiteral("Поле \"") + (label ? label->text() : QString())
                       + QStringLiteral("\" содержит символы, которые нельзя сохранить в карте:\n")
                       + TypedText::ShownList(refused));
        e->setFocus();
        return;
    }

    const QString ramPath = QFileInfo(ramName).absoluteFilePath();
    const QString cardName = QFileInfo(typed.Folder + typed.Stem).absoluteFilePath();
    EditRamName->setText(ramPath);
    EditCardName->setText(cardName);
    const QString cardFile = cardName + typed.Extension;

    if (ramPath == cardName) {
        AppMessageBox::ShowError(this, QStringLiteral("Имена файла данных и карты совпадают"));
        return;
    }
    // The card's folder may be on a share that stalls: what stands at its
    // name is looked at off the window's thread, and "Прервать" leaves the
    // dialog with its inputs and nothing written. Only what the card can
    // replace is offered; a folder or a pipe at the name is told by the
    // writer's check, at its recording's name at once.
    const QPointer<TCardFromRamForm> self = this;
    struct TCardPlace {
        QString Blocked;
        QString Question; // empty when nothing to replace stands there
        CardSaveGuard::TCardFiles Agreed; // what stands there as asked
    } place;
    if (!OffWindowWork::Run<TCardPlace>(
            this, QStringLiteral("Создание карты..."),
            [cardFile, open = CardSaveGuard::OpenCardStates()](TWorkStop &) {
                TCardPlace p;
                p.Blocked = CardRecording::BlockedText(cardFile);
                // Taken before the question is put: what the user agrees
                // to replace is the file as it stood then.
                p.Agreed = CardSaveGuard::AgreedIdentity(cardFile);
                if (p.Blocked.isEmpty() && AtomicSave::ReplaceableEntry(cardFile))
                    p.Question = CardRecording::OverwriteQuestion(cardFile, open);
                return p;
            },
            place) ||
        !self)
        return;
    if (!place.Blocked.isEmpty()) {
        AppMessageBox::ShowError(this, place.Blocked);
        return;
    }
    if (!place.Question.isEmpty() &&
        AppMessageBox::Show(this, place.Question, QStringLiteral("Подтверждение"), AppMessageBox::IconQuestion,
                            AppMessageBox::ButtonsYesNo) != AppMessageBox::mrYes)
        return;

    TRamCardPatient patient;
    patient.Name = EditPacientName->text();
    patient.Age = EditAge->text();
    patient.Male = ComboBoxSex->currentIndex() == 0;
    patient.Height = EditHeight->text();
    patient.Weight = EditWeight->text();
    patient.Address = EditAddress->text();
    patient.ExamDate = MeasDate->date();
    patient.ExamTime = MeasTime->time();
    patient.RegNumber = EditRegNumber->text();
    patient.RegCard = EditRegCard->text();
    patient.HistNumber = EditHistNumber->text();
    patient.PlaceNumber = EditPlaceNumber->text();
    patient.Treatment = EditTreatment->text();
    patient.Clinical = ComboBoxTerapyType->currentIndex() != 0;
    patient.DocName = EditDocName->text();

    // The dump and the card may both be on a share: they are read and
    // written off the window's thread. "Прервать" stops it until the card
    // takes its name, also while the share holds the card's write, and
    // leaves no folder or file of its own.
    struct TMade {
        bool Ok = false;
        QString Error;
        QString Kept;
        QString Card;   // the card made: at its name, or beside another's
        QString Beside; // why beside
    } made;
    if (!OffWindowWork::Run<TMade>(
            this, QStringLiteral("Создание карты..."),
            [ramPath, cardFile, patient, agreed = place.Agreed](TWorkStop &stop) {
                TMade m;
                m.Ok = MakeCardFromRamFile(ramPath, cardFile, patient, m.Error, nullptr, nullptr, &m.Kept, &stop,
                                           agreed, &m.Card, &m.Beside);
                return m;
            },
            made) ||
        !self)
        return;
    if (!made.Ok) {
        AppMessageBox::ShowError(this, made.Error);
        return;
    }
    QStringList notes;
    for (const QString &note : {made.Beside, made.Kept})
        if (!note.isEmpty())
            notes << note;
    const QString kept = notes.join(QStringLiteral("\n\n"));
    const QString madeFile = made.Card.isEmpty() ? cardFile : made.Card;

    const QString done = QStringLiteral("Карта и дополнительные файлы успешно созданы");
    const QString open = QStringLiteral("Открыть созданную карту?");
    if (AppMessageBox::Show(this, kept.isEmpty() ? done + QLatin1Char('\n') + open
                                                 : done + QStringLiteral("\n\n") + kept + QStringLiteral("\n\n") + open,
                            QStringLiteral("Вопрос"), AppMessageBox::IconQuestion,
                            AppMessageBox::ButtonsYesNo) != AppMessageBox::mrYes)
        return;
    // The dialog goes before its card joins the openings: a dump handed over
    // while the question was up then opens in a dialog of its own, not in
    // this one that closes.
    const QPointer<TVornDesk_MainForm> main = VornDeskMainForm();
    CloseForm();
    if (main)
        main->OpenChosenCard(madeFile);
}

void TCardFromRamForm::ButtonCancelClick()
{
    CloseForm();
}
