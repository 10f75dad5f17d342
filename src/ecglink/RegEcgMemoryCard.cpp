// The recorder window's memory-card road: a card from the card's
// calculated-data file, the copy of the full recording and voice notes
// beside a card, and the exam start taken from the full recording's header.
#include "RegEcgFormUnit.h"

#include "CalcDataImport.h"
#include "MemoryCardFiles.h"
#include "RawFileCopyFormUnit.h"
#include "ReadCardFromFlashFormUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/OffWindowWork.h"
#include "card/CardRecording.h"

#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimeEdit>
#include <QToolButton>
#include <new>

namespace {

const QString kInfo = QStringLiteral("Инфо");
const QString kInsertCard = QStringLiteral("Извлеките карту памяти из прибора\nи установите ее в считыватель на ПЭВМ");
const QString kSeveralCards =
    QStringLiteral("Найдено несколько файлов измерений\nОтключите лишние карты памяти и попробуйте снова");
const QString kNoCalcData =
    QStringLiteral("Не найдено ни одного файла измерений\nПодключите карту памяти и попробуйте снова");
const QString kReadingStopped = QStringLiteral("Считывание данных прервано пользователем");
const QString kSearchStopped = QStringLiteral("Поиск файлов на карте памяти прерван пользователем");
const QString kNoRawFile = QStringLiteral("Файл полной записи не найден\nПроверьте карту памяти и попробуйте снова");

// The memory card's reader may stop answering: every look at the card runs
// off the window's thread behind the progress window, and "Прервать" gives
// it up at once (the look then ends on its own). False when it was given up.
template <class R>
bool ReadMemoryCard(QWidget *owner, std::function<R()> look, R &result)
{
    return OffWindowWork::Run<R>(
        owner, QStringLiteral("Чтение карты памяти..."), [look = std::move(look)](TWorkStop &) { return look(); },
        result);
}

struct TCalcDataFound
{
    int Result = 3;
    QString File;
    uint32_t Id = 0;
};

TCalcDataFound FindCalcData()
{
    TCalcDataFound found;
    found.Result = MemoryCard::FindCalcDataFile(found.File, found.Id);
    return found;
}

} // namespace

void TRegEcgForm::BuildMemoryCardControls(QHBoxLayout *buttons, QHBoxLayout *examStart)
{
    ButtonMakeCardFromFlash = new QPushButton(QStringLiteral("Создать карту с флеш памяти"), PanelCardFace);
    connect(ButtonMakeCardFromFlash, &QPushButton::clicked, this, &TRegEcgForm::ButtonMakeCardFromFlashClick);
    buttons->insertWidget(1, ButtonMakeCardFromFlash);

    PNGButtonImport = new QToolButton(GroupBoxCardInfo);
    PNGButtonImport->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    PNGButtonImport->setToolTip(QStringLiteral("Перенести данные из файлов измерений"));
    connect(PNGButtonImport, &QToolButton::clicked, this, &TRegEcgForm::PNGButtonImportClick);
    examStart->addWidget(PNGButtonImport);
}

// ---- The card's files ----------------------------------------------------------

int TRegEcgForm::FindCalcDataFile(QString &fileName, uint32_t &measurementId)
{
    return MemoryCard::FindCalcDataFile(fileName, measurementId);
}

int TRegEcgForm::FindMemoryCardFiles(uint32_t measurementId, QString &rawFileName, QString &voiceFileName)
{
    return MemoryCard::FindMemoryCardFiles(measurementId, rawFileName, voiceFileName);
}

int TRegEcgForm::GetRawFileFormatTag(const QString &rawFileName, uint32_t &tag)
{
    return MemoryCard::GetRawFileFormatTag(rawFileName, tag);
}

// ---- A card from the memory card -----------------------------------------------------

void TRegEcgForm::ButtonMakeCardFromFlashClick()
{
    const QPointer<TRegEcgForm> self = this;
    for (;;) {
        TCalcDataFound look;
        if (!ReadMemoryCard<TCalcDataFound>(this, FindCalcData, look)) {
            // "Прервать" while the card was looked at stops the reading.
            if (self)
                AppMessageBox::Show(this, kReadingStopped, kInfo, AppMessageBox::IconWarning);
            return;
        }
        if (!self)
            return;
        const QString calcFile = look.File;
        const int found = look.Result;
        if (found == 4) {
            if (AppMessageBox::Show(this, kSeveralCards, kInfo, AppMessageBox::IconWarning,
                                    AppMessageBox::ButtonsOkCancel)
                != AppMessageBox::mrOk)
                return;
            continue;
        }
        if (found != 0) {
            if (AppMessageBox::Show(this, kInsertCard, kInfo, AppMessageBox::IconInformation,
                                    AppMessageBox::ButtonsOkCancel)
                != AppMessageBox::mrOk)
                return;
            continue;
        }
        const QString cardFile = ValidateCardRequest();
        if (cardFile.isEmpty())
            return;
        TRecorderStreams streams;
        int result = 1;
        QString errorText;
        uint32_t measurementId = 0;
        int damagedFromBlock = -1;
        std::optional<QString> cardError;
        {
            TReadCardFromFlashForm dialog(this);
            dialog.SetSource(calcFile, &streams);
            // Only the looks at the memory card and its reading run off the
            // window's thread; the card file is written from the streams on
            // it, as after a read-out.
            dialog.SetCardMaker([&] {
                QString error;
                CardMeasurementId = dialog.MeasurementId;
                if (!MakeCardFile(cardFile, streams, 4, error))
                    cardError = error;
            });
            dialog.exec();
            result = dialog.Result;
            errorText = dialog.ErrorText;
            measurementId = dialog.MeasurementId;
            damagedFromBlock = dialog.DamagedFromBlock;
        }
        if (result == -1)
            AppMessageBox::Show(this, kReadingStopped, kInfo, AppMessageBox::IconWarning);
        else if (result != 0)
            AppMessageBox::Show(this, QStringLiteral("Ошибка при считывании данных") + QStringLiteral(":\n") + errorText,
                                QStringLiteral("Ошибка"), AppMessageBox::IconError);
        else
            CreateCardFromMemoryCard(cardFile, cardError, measurementId, damagedFromBlock);
        if (HostLaunched && CardMade)
            ReportHostCard(LastCard);
        return;
    }
}

void TRegEcgForm::CreateCardFromMemoryCard(const QString &cardFile, const std::optional<QString> &cardError,
                                           uint32_t measurementId, int damagedFromBlock)
{
    (void)cardFile; // the card made is LastCard: beside it, when another program had put a card there since
    if (cardError) {
        // Stopped by the user while it waited: nothing to tell.
        if (!cardError->isEmpty())
            ReportCardFailure(*cardError);
        return;
    }
    CardMade = true;
    // Read before the question is answered, and read whole: a box too narrow
    // for the line widens rather than breaks it.
    const QString damaged = damagedFromBlock < 0 ? QString()
                                                 : CalcData::DamagedCardText(damagedFromBlock)
                                                       .replace(QLatin1Char(' '), QChar::Nbsp);
    if (AppMessageBox::Show(this, MadeCardQuestion(damaged), kInfo, AppMessageBox::IconQuestion,
                            AppMessageBox::ButtonsYesNo)
        == AppMessageBox::mrYes)
        CopyImportedCardRecord(LastCard, measurementId);
}

// ---- Copying the full recording ----------------------------------------------------

void TRegEcgForm::CopyMemoryCardRecord(const QString &cardFile, uint32_t measurementId)
{
    CopyCardRecord(cardFile, measurementId, true);
}

void TRegEcgForm::CopyImportedCardRecord(const QString &cardFile, uint32_t measurementId)
{
    CopyCardRecord(cardFile, measurementId, false);
}

void TRegEcgForm::CopyCardRecord(const QString &cardFile, uint32_t measurementId, bool askForCard)
{
    // After a read-out the memory card is still in the recorder: it is asked
    // for before every search. After an import it is in the reader already.
    bool ask = askForCard;
    // Every outcome says where the earlier recording under this name went.
    auto withKept = [&](const QString &text) { return cardFile == LastCard ? WithKeptRecording(text) : text; };
    for (;;) {
        if (ask && AppMessageBox::Show(this, kInsertCard, kInfo, AppMessageBox::IconInformation,
                                       AppMessageBox::ButtonsOkCancel)
                       != AppMessageBox::mrOk)
            return;
        struct TFilesFound
        {
            int Result = 3;
            QString Raw, Voice;
            MemoryCard::TOtherExam Other;
        } look;
        const QPointer<TRegEcgForm> self = this;
        if (!ReadMemoryCard<TFilesFound>(
                this,
                [measurementId] {
                    TFilesFound f;
                    f.Result = MemoryCard::FindMemoryCardFiles(measurementId, f.Raw, f.Voice, &f.Other);
                    return f;
                },
                look)) {
            // "Прервать" while the card was looked at stops the search: no
            // copy had begun, and the box says what was stopped.
            if (self)
                AppMessageBox::Show(this, withKept(kSearchStopped), kInfo, AppMessageBox::IconWarning);
            return;
        }
        if (!self)
            return;
        const QString rawFile = look.Raw, voiceFile = look.Voice;
        const MemoryCard::TOtherExam other = look.Other;
        const int found = look.Result;
        if (found == 2 && (other.Cut || other.Raw)) {
            // The card in the reader is there, but holds the exam's recording
            // cut short, or another exam's: asking for it again would not say
            // why nothing is copied.
            const QString what = other.Cut ? MemoryCard::CutRecordingText(*other.Cut)
                                           : MemoryCard::OtherExamRecordingText(*other.Raw, measurementId);
            if (AppMessageBox::Show(this,
                                    withKept(what + QStringLiteral("\n\nУстановите в считыватель карту памяти этого "
                                                                   "исследования и нажмите OK")),
                                    kInfo, AppMessageBox::IconWarning, AppMessageBox::ButtonsOkCancel)
                != AppMessageBox::mrOk) {
                AppMessageBox::Show(this,
                                    withKept(QStringLiteral("Полная ЭКГ не скопирована, карта сохранена без нее:\n")
                                             + QDir::toNativeSeparators(cardFile)),
                                    kInfo, AppMessageBox::IconWarning);
                return;
            }
            ask = false;
            continue;
        }
        if (found != 0) {
            ask = true;
            continue;
        }
        const int result = RunRecordCopy(rawFile, CardRecording::RawPath(cardFile), voiceFile,
                                         voiceFile.isEmpty() ? QString() : CardRecording::VoicePath(cardFile));
        if (result == 0) {
            QString done = QStringLiteral("Полная ЭКГ успешно скопирована");
            if (other.Voice)
                done += QStringLiteral("\n\n") + MemoryCard::OtherExamNotesText(*other.Voice, measurementId);
            AppMessageBox::Show(this, withKept(done), kInfo,
                                other.Voice ? AppMessageBox::IconWarning : AppMessageBox::IconInformation);
            return;
        }
        if (result == 2) {
            AppMessageBox::Show(this, withKept(QStringLiteral("Копирование прервано пользователем")), kInfo,
                                AppMessageBox::IconWarning);
            return;
        }
        if (AppMessageBox::Show(this,
                                withKept(QStringLiteral("Ошибка при копировании файла") + QStringLiteral(":\n")
                                         + CopyError)
                                    + QStringLiteral("\nПопробовать еще раз?"),
                                QStringLiteral("Ошибка"), AppMessageBox::IconError, AppMessageBox::ButtonsYesNo)
            != AppMessageBox::mrYes)
            return;
        ask = askForCard;
    }
}

int TRegEcgForm::RunRecordCopy(const QString &rawSource, const QString &rawDestination, const QString &voiceSource,
                               const QString &voiceDestination)
{
    try {
        TRawFileCopyForm dialog(this);
        dialog.SetFiles(rawSource, rawDestination, voiceSource, voiceDestination);
        dialog.exec();
        CopyError = dialog.ErrorText;
        return dialog.Result;
    } catch (const std::bad_alloc &) {
        CopyError = QStringLiteral("Недостаточно памяти");
        return 1;
    }
}

// ---- Exam start from the full recording ----------------------------------------------

bool TRegEcgForm::FindCardRecording(QString &rawFileName, QString &voiceFileName, uint32_t &tag)
{
    auto warn = [this](const QString &text) {
        AppMessageBox::Show(this, text, kInfo, AppMessageBox::IconWarning);
        return false;
    };
    // The three looks at the card in one wait.
    struct TRecordingFound
    {
        int Calc = 3;
        int Files = 3;
        int Tag = 1;
        QString Raw, Voice;
        uint32_t Kind = 0;
    } look;
    const QPointer<TRegEcgForm> self = this;
    if (!ReadMemoryCard<TRecordingFound>(
            this,
            [] {
                TRecordingFound f;
                QString calcFile;
                uint32_t id = 0;
                f.Calc = MemoryCard::FindCalcDataFile(calcFile, id);
                if (f.Calc != 0)
                    return f;
                f.Files = MemoryCard::FindMemoryCardFiles(id, f.Raw, f.Voice);
                if (f.Files == 0)
                    f.Tag = MemoryCard::GetRawFileFormatTag(f.Raw, f.Kind);
                return f;
            },
            look)
        || !self)
        return false;
    if (look.Calc != 0)
        return warn(look.Calc == 4 ? kSeveralCards : kNoCalcData);
    if (look.Files != 0)
        return warn(kNoRawFile);
    rawFileName = look.Raw;
    voiceFileName = look.Voice;
    tag = look.Kind;
    const int tagResult = look.Tag;
    if (tagResult == 6)
        return warn(QStringLiteral("Файл полной записи поврежден или не является измерением VORN"));
    if (tagResult != 0)
        return warn(QStringLiteral("Ошибка при чтении файла полной записи"));
    return true;
}

void TRegEcgForm::PNGButtonImportClick()
{
    QString rawFile, voiceFile;
    uint32_t tag = 0;
    if (!FindCardRecording(rawFile, voiceFile, tag))
        return;
    if (tag != MemoryCard::RawTextHeaderKind) {
        AppMessageBox::Show(this, QStringLiteral("Нет данных для переноса"), kInfo, AppMessageBox::IconInformation);
        return;
    }
    struct THeader
    {
        int Result = 1;
        QString Text;
    } read;
    const QPointer<TRegEcgForm> self = this;
    if (!ReadMemoryCard<THeader>(
            this,
            [rawFile] {
                THeader h;
                h.Result = MemoryCard::ReadRawTextHeader(rawFile, h.Text);
                return h;
            },
            read)
        || !self)
        return;
    const QString header = read.Text;
    if (read.Result != 0) {
        AppMessageBox::Show(this, QStringLiteral("Ошибка при чтении описателя файла"), kInfo,
                            AppMessageBox::IconWarning);
        return;
    }
    QString date, time;
    if (GetHeaderValue(header, QStringLiteral("exam_begin_date"), date) == 0)
        SetExamDateText(date);
    if (GetHeaderValue(header, QStringLiteral("exam_begin_time"), time) == 0)
        SetExamTimeText(time);
}

int TRegEcgForm::ReadRawTextHeader(const QString &rawFileName, QString &text)
{
    return MemoryCard::ReadRawTextHeader(rawFileName, text);
}

int TRegEcgForm::GetHeaderValue(const QString &text, const QString &key, QString &value)
{
    return MemoryCard::GetHeaderValue(text, key, value);
}

void TRegEcgForm::SetExamDateText(const QString &text)
{
    // A date the picker cannot show would be clamped into its range: it is
    // as invalid as one that does not parse.
    const QDate date = MemoryCard::ExamDateFromText(text);
    if (date.isValid() && date >= ExamDate->minimumDate() && date <= ExamDate->maximumDate())
        ExamDate->setDate(date);
}

void TRegEcgForm::SetExamTimeText(const QString &text)
{
    const QTime time = MemoryCard::ExamTimeFromText(text);
    if (time.isValid())
        ExamTime->setTime(time);
}
