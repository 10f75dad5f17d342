// The recorder window's memory-card road with folders standing for memory
// cards: a card made from the calculated-data file, the full recording and
// voice notes copied beside it, a reading or copy stopped half-way, and the
// exam start taken from the recording's header.
#include "ShownBox.h"
#include "ecglink/RawFileCopyFormUnit.h"
#include "ecglink/ReadCardFromFlashFormUnit.h"
#include "ecglink/RegEcgFormUnit.h"

#include "CalcDataWriter.h"
#include "CardReaders.h"
#include "FakeWaveOut.h"
#include "FileSizeLimit.h"
#include "LegacyCardWriter.h"
#include "ModalDriver.h"
#include "PermissionBits.h"
#include "RawRecordingWriter.h"
#include "RecorderImage.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "VoiceFileWriter.h"
#include "WaitFor.h"
#include "card/CardRecording.h"
#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "ecglink/RecorderLinksUnit.h"
#include "fullecg/RawUnit.h"
#include "fullecg/VoicePlayerUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/DelphiTime.h"
#include "Common/MainFormServices.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <deque>
#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr uint32_t kId = 4242;

const RecorderImage::TRecorderContent &Content()
{
    static const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(150, 40, 5);
    return content;
}

QByteArray RawFile(uint32_t id, const QString &date = "2016-05-04", const QString &time = "08:15:00")
{
    RawRecordingWriter::TKeys keys = RawRecordingWriter::V6HeaderKeys(1, 1000);
    RawRecordingWriter::SetKey(keys, "exam_begin_date", date);
    RawRecordingWriter::SetKey(keys, "exam_begin_time", time);
    QByteArray out = RawRecordingWriter::Chunk(256, id, RawRecordingWriter::TextPayload(keys));
    // The signal of a recording the full-ECG reader takes, under this header.
    const QByteArray signal = RawRecordingWriter::V6File(id, 1, 1000, 6000);
    return out + signal.mid(4096);
}

QByteArray VoiceFile(uint32_t id, const std::vector<uint32_t> &kinds)
{
    QByteArray out;
    for (size_t i = 0; i < kinds.size(); ++i) {
        VoiceFileWriter::TNoteFormat f;
        f.Kind = kinds[i];
        out += VoiceFileWriter::NoteBlock(id, f, VoiceFileWriter::TestAudio(6000, int(i)));
    }
    return out;
}

// A card file without the moments it was written at.
QString CardBody(const QByteArray &card)
{
    static const QRegularExpression stamps(QStringLiteral("<((Дата|Время)_(создания|изменения))>[^<]*<"));
    return QString::fromUtf8(card).replace(stamps, QStringLiteral("<\\1><"));
}

// "Отмена" in the next copy dialog, once it shows: it ends the dialog at
// once, wherever the copy (off the window's thread) has got to.
void CancelTheNextCopy()
{
    ModalDriver::OnNext<TRawFileCopyForm>([](TRawFileCopyForm *d) { d->ButtonCancel->click(); });
}

// Message boxes answered from a queue (OK, or Yes, when it runs dry); a
// step may run before an answer (a card taken out of a reader).
class TBoxes
{
public:
    TBoxes()
    {
        m_previous = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Shown.push_back(r);
            if (Answers.empty())
                return r.Buttons == AppMessageBox::ButtonsYesNo ? int(AppMessageBox::mrYes) : int(AppMessageBox::mrOk);
            auto [answer, step] = Answers.front();
            Answers.pop_front();
            if (step)
                step();
            return answer;
        });
    }
    ~TBoxes() { AppMessageBox::SetHook(m_previous); }
    QStringList Texts() const
    {
        QStringList t;
        for (const auto &r : Shown)
            t << r.Text;
        return t;
    }
    std::vector<AppMessageBox::TRequest> Shown;
    std::deque<std::pair<int, std::function<void()>>> Answers;

private:
    AppMessageBox::THook m_previous;
};

class RegEcgMemoryCard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        Dir = TestPaths::ScratchDir();
        CardA = Dir + "/cardA";
        CardB = Dir + "/cardB";
        Cards = Dir + "/cards";
        QDir().mkpath(Cards);
        // The voice panel plays on a fake sound output, turned by hand.
        TRecorderLinks links = SystemRecorderLinks();
        links.MakeAudioThread = [this] {
            return std::make_unique<TAudioThread>(std::make_unique<FakeWaveOut>(Sound), TAudioThread::TStart::Manual);
        };
        SetRecorderLinks(links);
        Form = std::make_unique<TRegEcgForm>(nullptr, QString(), nullptr, false);
        // No recorder search: this road needs none.
        Form->TimerOnStart->stop();
        Form->ComboBoxCardLocation->setEditText(Cards);
        Form->EditPacientName->setText("Пробный");
        Form->ExamDate->setDate(QDate(2024, 3, 5));
        Form->ExamTime->setTime(QTime(9, 30));
    }
    void TearDown() override
    {
        Form.reset();
        SetRecorderLinks({});
    }

    // A memory card with the exam's three files in `root`.
    void FillCard(const QString &root, const QByteArray &calcData)
    {
        QDir().mkpath(root);
        ASSERT_TRUE(TestFiles::WriteBytes(root + "/VornCalcData.dat", calcData));
        ASSERT_TRUE(TestFiles::WriteBytes(root + "/VornRawData.dat", RawFile(kId)));
        ASSERT_TRUE(TestFiles::WriteBytes(root + "/VornWaveData.dat", VoiceFile(kId, {0, 1, 1, 1})));
    }
    QByteArray GoodCalcData() const
    {
        return CalcDataWriter::BlockFile(kId, CalcDataWriter::SplitContent(Content(), 8));
    }
    // A card-reader state and the one message box it must give.
    struct TBoxCase
    {
        const char *name;
        std::function<void()> prepare;
        QString message;
        AppMessageBox::TIcon icon;
    };
    // What the import and the voice panel both report while they look for
    // the exam's full recording; `older` is the message for a recording
    // without a text header.
    std::vector<TBoxCase> SearchCases(TCardReaders &readers, const QString &older, AppMessageBox::TIcon olderIcon)
    {
        return {
            {"no card", [] {}, "Не найдено ни одного файла измерений\nПодключите карту памяти и попробуйте снова",
             AppMessageBox::IconWarning},
            {"two cards",
             [&readers, this] {
                 FillCard(CardA, GoodCalcData());
                 FillCard(CardB, GoodCalcData());
                 readers.Set({CardA, CardB});
             },
             "Найдено несколько файлов измерений\nОтключите лишние карты памяти и попробуйте снова",
             AppMessageBox::IconWarning},
            {"no recording of the exam",
             [&readers, this] {
                 readers.Set({CardA});
                 TestFiles::WriteBytes(CardA + "/VornRawData.dat", RawFile(kId + 1));
             },
             "Файл полной записи не найден\nПроверьте карту памяти и попробуйте снова", AppMessageBox::IconWarning},
            {"an older recording",
             [this] {
                 TestFiles::WriteBytes(CardA + "/VornRawData.dat", RawRecordingWriter::V4File(false, kId, 4));
             },
             older, olderIcon},
        };
    }
    // Each case in turn: one box with its text, caption and icon, then `check`.
    void ExpectOneBoxEach(const std::vector<TBoxCase> &cases, const std::function<void()> &click,
                          const std::function<void()> &check)
    {
        TBoxes boxes;
        for (const TBoxCase &c : cases) {
            SCOPED_TRACE(c.name);
            c.prepare();
            boxes.Shown.clear();
            click();
            ASSERT_EQ(boxes.Shown.size(), 1u);
            EXPECT_EQ(boxes.Shown[0].Text.toStdString(), c.message.toStdString());
            EXPECT_EQ(boxes.Shown[0].Caption, "Инфо");
            EXPECT_EQ(boxes.Shown[0].Icon, c.icon);
            check();
        }
    }
    QString CardPath() const { return Cards + "/Пробный 2024-03-05 09-30-00.vorn"; }
    QString CardRaw() const { return Cards + "/Пробный 2024-03-05 09-30-00.raw"; }
    QString CardWav() const { return Cards + "/Пробный 2024-03-05 09-30-00.wav"; }

    QString Dir, CardA, CardB, Cards;
    std::shared_ptr<TFakeWaveLog> Sound = std::make_shared<TFakeWaveLog>();
    std::unique_ptr<TRegEcgForm> Form;
};

} // namespace

TEST_F(RegEcgMemoryCard, CardFromTheMemoryCardWithItsFullRecording)
{
    FillCard(CardA, GoodCalcData());
    FillCard(CardB, CalcDataWriter::ChunkFile(kId + 1, CalcDataWriter::SplitContent(Content(), 8)));
    TCardReaders readers({CardA, CardB});
    TBoxes boxes;
    // Two cards: Cancel ends; OK after taking one out goes on.
    boxes.Answers.push_back({AppMessageBox::mrCancel, {}});
    Form->ButtonMakeCardFromFlashClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Найдено несколько файлов измерений\nОтключите лишние карты памяти и попробуйте снова");
    EXPECT_EQ(boxes.Shown[0].Icon, AppMessageBox::IconWarning);
    EXPECT_FALSE(QFileInfo::exists(CardPath()));

    boxes.Shown.clear();
    boxes.Answers.push_back({AppMessageBox::mrOk, [&] { readers.Set({CardA}); }});
    Form->ButtonMakeCardFromFlashClick();
    EXPECT_EQ(boxes.Texts(), (QStringList{"Найдено несколько файлов измерений\nОтключите лишние карты памяти и "
                                          "попробуйте снова",
                                          "Карта успешно создана. Считать полную ЭКГ?",
                                          "Полная ЭКГ успешно скопирована"}));
    EXPECT_TRUE(Form->IsCardMade());
    EXPECT_EQ(TestFiles::ReadBytes(CardRaw()), TestFiles::ReadBytes(CardA + "/VornRawData.dat"));
    EXPECT_EQ(TestFiles::ReadBytes(CardWav()), TestFiles::ReadBytes(CardA + "/VornWaveData.dat"));
    TEcgCard card;
    EXPECT_EQ(card.LoadCard(CardPath(), true), 0);
    EXPECT_EQ(QDir(Cards).entryList(QDir::Files).size(), 3);
    // The card keeps the exam's measurement id, to tell its recording by.
    EXPECT_EQ(CardRecording::ExamId(card), std::optional<uint32_t>(kId));
    // What the card window finds beside the card: the full recording and
    // the four notes, of the card's exam.
    TRawData raw;
    EXPECT_EQ(raw.Load(CardRaw(), 10), 0);
    EXPECT_TRUE(raw.IsLoaded());
    EXPECT_EQ(raw.GetRecordingId(), kId);
    QString owner;
    std::vector<TAudioRecord> notes;
    ReadVoiceRecordFile(CardWav(), owner, notes);
    EXPECT_EQ(notes.size(), 4u);
}

// The card imported from the memory card knows its exam's measurement id:
// its window shows the recording and the notes of that exam; notes of
// another exam put beside it are not listed as its own, and the box names
// the file and both ids.
TEST_F(RegEcgMemoryCard, CardWindowListsOnlyTheNotesOfTheCardsExam)
{
    FillCard(CardA, GoodCalcData());
    TCardReaders readers({CardA});
    TBoxes boxes;
    Form->ButtonMakeCardFromFlashClick();
    ASSERT_EQ(boxes.Texts(), (QStringList{"Карта успешно создана. Считать полную ЭКГ?",
                                          "Полная ЭКГ успешно скопирована"}));
    {
        boxes.Shown.clear();
        TCardView own(nullptr, CardPath(), nullptr, false, false);
        EXPECT_EQ(own.FullEcg()->RawData().GetRecordingId(), kId);
        EXPECT_EQ(own.FullEcg()->GetVoiceRecords().size(), 4u);
        EXPECT_TRUE(own.FullEcg()->ButtonShowAudioList->isEnabled());
        EXPECT_TRUE(boxes.Shown.empty()) << boxes.Texts().join('|').toStdString();
    }
    ASSERT_TRUE(TestFiles::WriteBytes(CardWav(), VoiceFile(kId + 0x70, {0, 1, 1})));
    boxes.Shown.clear();
    TCardView view(nullptr, CardPath(), nullptr, false, false);
    ASSERT_TRUE(view.FullEcg()->RawData().IsLoaded());
    EXPECT_EQ(view.FullEcg()->RawData().GetRecordingId(), kId);
    EXPECT_TRUE(view.FullEcg()->GetVoiceRecords().empty());
    EXPECT_FALSE(view.FullEcg()->ButtonShowAudioList->isEnabled());
    EXPECT_EQ(boxes.Texts(), QStringList{"Файл голосовых заметок относится к другому исследованию и не открыт как "
                                         "заметки этой карты:\n" + CardWav()
                                         + "\nИдентификатор заметок: 00001102, идентификатор исследования карты: "
                                           "00001092"});
}

TEST_F(RegEcgMemoryCard, NoCardAsksForItAndAFailedReadingMakesNoCard)
{
    TCardReaders readers({});
    TBoxes boxes;
    boxes.Answers.push_back({AppMessageBox::mrOk, {}});
    boxes.Answers.push_back({AppMessageBox::mrCancel, {}});
    Form->ButtonMakeCardFromFlashClick();
    EXPECT_EQ(boxes.Texts(), QStringList(2, "Извлеките карту памяти из прибора\nи установите ее в считыватель на ПЭВМ"));
    EXPECT_EQ(boxes.Shown[0].Icon, AppMessageBox::IconInformation);

    // Block 3 names more than its block holds.
    std::vector<CalcDataWriter::TEntries> blocks(5);
    QByteArray damaged = CalcDataWriter::BlockFile(kId, blocks);
    damaged.replace(3 * 0x8000 + 20 + 8 * CalcDataWriter::FR, 8, QByteArray::fromHex("e8030000007d0000"));
    FillCard(CardA, damaged);
    readers.Set({CardA});
    boxes.Shown.clear();
    Form->ButtonMakeCardFromFlashClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Ошибка при считывании данных:\nТаблица данных повреждена (FR / блок 3)");
    EXPECT_EQ(boxes.Shown[0].Caption, "Ошибка");
    EXPECT_FALSE(QFileInfo::exists(CardPath()));
    EXPECT_FALSE(Form->IsCardMade());
}

TEST_F(RegEcgMemoryCard, AbortStopsTheReadingAndACancelledCopyKeepsTheEarlierOne)
{
    FillCard(CardA, CalcDataWriter::BlockFile(kId, std::vector<CalcDataWriter::TEntries>(600)));
    TCardReaders readers({CardA});
    ASSERT_TRUE(TestFiles::WriteBytes(CardRaw(), "earlier copy"));
    TBoxes boxes;
    bool closeRefused = false;
    // The reading runs off the window's thread: "Прервать" ends the dialog
    // at once, wherever the reading has got to.
    ModalDriver::OnNext<TReadCardFromFlashForm>([&](TReadCardFromFlashForm *d) {
        closeRefused = !d->close();
        d->ButtonAbort->click();
    });
    Form->ButtonMakeCardFromFlashClick();
    EXPECT_TRUE(closeRefused);
    EXPECT_EQ(boxes.Texts(), QStringList{"Считывание данных прервано пользователем"});
    EXPECT_FALSE(QFileInfo::exists(CardPath()));

    // A cancelled copy leaves the earlier copy as it was.
    const QByteArray big(3 * 262144 + 10, 'R');
    ASSERT_TRUE(TestFiles::WriteBytes(CardA + "/VornRawData.dat", RawFile(kId) + big));
    boxes.Shown.clear();
    CancelTheNextCopy();
    Form->CopyImportedCardRecord(CardPath(), kId);
    EXPECT_EQ(boxes.Texts(), QStringList{"Копирование прервано пользователем"});
    EXPECT_EQ(TestFiles::ReadBytes(CardRaw()), QByteArray("earlier copy"));
    EXPECT_FALSE(QFileInfo::exists(CardWav()));
}

// A card made with its full recording, then another exam imported under the
// same name: "Да" to replacing the card, "Да" to copying the recording and
// "Отмена" while it copies. The new card has no recording beside it, least
// of all the earlier exam's: that one is kept under a name of its own, and
// every box from the question on says so.
TEST_F(RegEcgMemoryCard, CancelledCopyOverAnEarlierCardLeavesItNoOtherExamsRecording)
{
    FillCard(CardA, GoodCalcData());
    TCardReaders readers({CardA});
    TBoxes boxes;
    Form->ButtonMakeCardFromFlashClick();
    ASSERT_EQ(boxes.Texts(), (QStringList{"Карта успешно создана. Считать полную ЭКГ?", "Полная ЭКГ успешно скопирована"}));
    const QByteArray firstRaw = TestFiles::ReadBytes(CardRaw()), firstWav = TestFiles::ReadBytes(CardWav());
    ASSERT_FALSE(firstRaw.isEmpty());

    // The second exam, with a recording long enough to be seen copying.
    QDir().mkpath(CardB);
    ASSERT_TRUE(TestFiles::WriteBytes(CardB + "/VornCalcData.dat",
                                      CalcDataWriter::BlockFile(kId + 1, CalcDataWriter::SplitContent(Content(), 8))));
    ASSERT_TRUE(TestFiles::WriteBytes(CardB + "/VornRawData.dat", RawFile(kId + 1) + QByteArray(3 * 262144 + 10, 'R')));
    ASSERT_TRUE(TestFiles::WriteBytes(CardB + "/VornWaveData.dat", VoiceFile(kId + 1, {0, 1})));
    readers.Set({CardB});
    boxes.Shown.clear();
    boxes.Answers.push_back({AppMessageBox::mrYes, {}});
    boxes.Answers.push_back({AppMessageBox::mrYes, [] { CancelTheNextCopy(); }});
    Form->ButtonMakeCardFromFlashClick();

    const QString keptRaw = Cards + "/Пробный 2024-03-05 09-30-00 (прежняя запись).raw";
    const QString keptWav = Cards + "/Пробный 2024-03-05 09-30-00 (прежняя запись).wav";
    const QString kept = "Полная ЭКГ прежнего исследования сохранена под другим именем:\n" + keptRaw + "\n" + keptWav;
    EXPECT_EQ(boxes.Texts(),
              (QStringList{"Файл карты уже присутствует. Перезаписать?\n" + CardPath()
                               + "\n\nФайлы полной ЭКГ прежнего исследования будут сохранены под другим именем:\n"
                               + CardRaw() + "\n" + CardWav(),
                           "Карта успешно создана.\n\n" + kept + "\n\nСчитать полную ЭКГ?",
                           "Копирование прервано пользователем\n\n" + kept}));
    EXPECT_FALSE(QFileInfo::exists(CardRaw())) << "the new card opens the earlier exam's recording";
    EXPECT_FALSE(QFileInfo::exists(CardWav()));
    EXPECT_EQ(TestFiles::ReadBytes(keptRaw), firstRaw);
    EXPECT_EQ(TestFiles::ReadBytes(keptWav), firstWav);
    // Nothing half-copied stays behind, once the copy given up has ended.
    EXPECT_TRUE(TestWait::WaitFor([&] { return QDir(Cards).entryList(QDir::Files | QDir::Hidden).size() == 3; }))
        << QDir(Cards).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    TEcgCard card;
    EXPECT_EQ(card.LoadCard(CardPath(), true), 0);
}

// A card folder that takes no new file is told with the file and why,
// before anything is read.
TEST_F(RegEcgMemoryCard, CardFolderThatTakesNoFileIsToldWithItsCause)
{
    FillCard(CardA, GoodCalcData());
    TCardReaders readers({CardA});
    ASSERT_TRUE(QFile::setPermissions(Cards, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    TBoxes boxes;
    {
        TPermissionBitsApply bits;
        ASSERT_TRUE(bits.Applies());
        Form->ButtonMakeCardFromFlashClick();
    }
    QFile::setPermissions(Cards, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(boxes.Texts(), QStringList{"Невозможно создать файл карты:\n" + CardPath() + "\nнет прав доступа"});
    EXPECT_FALSE(QFileInfo::exists(CardPath()));
    EXPECT_FALSE(Form->IsCardMade());
}

// A card name longer than the folder takes is refused before the memory
// card is read, with the file and why.
TEST_F(RegEcgMemoryCard, CardNameTheFolderCannotTakeIsRefusedBeforeReading)
{
    FillCard(CardA, GoodCalcData());
    TCardReaders readers({CardA});
    const QString name(117, QChar(0x416));
    Form->EditPacientName->setText(name);
    const QString card = Cards + "/" + name + " 2024-03-05 09-30-00.vorn";
    TBoxes boxes;
    Form->ButtonMakeCardFromFlashClick();
    EXPECT_EQ(boxes.Texts(), QStringList{"Невозможно создать файл карты:\n" + card + "\nслишком длинное имя файла"});
    EXPECT_FALSE(Form->IsCardMade());
    // The box shows the cause below the path, which is wider than any box
    // may grow: the path goes on lines of its own, broken after a "/", and
    // no line is cut off.
    bool shown = false;
    QString cut;
    const QStringList lines = ShownBox::ErrorBoxLines(boxes.Texts().value(0), &shown, &cut);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(cut.isEmpty()) << cut.toStdString();
    EXPECT_EQ(lines.value(0).toStdString(), "Невозможно создать файл карты:");
    EXPECT_EQ(lines.value(lines.size() - 1).toStdString(), "слишком длинное имя файла");
    // The name alone is wider than the box: its start and its end stay.
    const QString path = lines.mid(1, lines.size() - 2).join(QString());
    EXPECT_TRUE(path.startsWith(QFileInfo(card).path() + QStringLiteral("/ЖЖЖ"))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("Ж 2024-03-05 09-30-00.vorn"))) << path.toStdString();
}

// A folder or a pipe at the new card's name: the card cannot take its
// place, so no "Перезаписать?" is offered; the one box names what stands
// there. The same at the full recording's name when it is copied: the
// retry question names it too.
TEST_F(RegEcgMemoryCard, WhatStandsAtANameThatTakesNoFileIsNamedWithoutAskingToReplaceIt)
{
    FillCard(CardA, GoodCalcData());
    TCardReaders readers({CardA});
    for (const TestFiles::TNotAFile &c : TestFiles::NotAFileEntries()) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.Make(CardPath()));
        {
            TBoxes boxes;
            Form->ButtonMakeCardFromFlashClick();
            EXPECT_EQ(boxes.Texts(), QStringList{"Невозможно создать файл карты:\n" + CardPath() + "\n" + c.Cause});
            EXPECT_EQ(boxes.Shown.at(0).Icon, AppMessageBox::IconError);
            EXPECT_FALSE(QFileInfo(CardPath()).isFile());
        }
        TestFiles::RemoveEntry(CardPath());

        // The card is made; the entry appears at the recording's name before it is copied.
        TBoxes boxes;
        boxes.Answers.push_back({AppMessageBox::mrYes, [&] { ASSERT_TRUE(c.Make(CardRaw())); }});
        boxes.Answers.push_back({AppMessageBox::mrNo, {}});
        Form->ButtonMakeCardFromFlashClick();
        EXPECT_EQ(boxes.Texts(), (QStringList{"Карта успешно создана. Считать полную ЭКГ?",
                                              "Ошибка при копировании файла:\nОшибка при создании файла: \n" + CardRaw()
                                                  + "\n" + c.Cause + "\nПопробовать еще раз?"}));
        EXPECT_FALSE(QFileInfo::exists(CardWav()));
        TestFiles::RemoveEntry(CardRaw());
        QFile::remove(CardPath());
    }
}

// A folder, a pipe or a socket where the new card's recording goes is no
// earlier recording: nothing is moved aside or announced, no question is
// asked, and the one box names what stands there; with the card there too
// (a file the card could replace) the same.
TEST_F(RegEcgMemoryCard, WhatStandsAtTheRecordingsNameIsRefusedWithoutAQuestion)
{
    FillCard(CardA, GoodCalcData());
    TCardReaders readers({CardA});
    std::vector<TestFiles::TNotAFile> entries = TestFiles::NotAFileEntries();
    entries.push_back({"a socket", TestFiles::MakeSocket, QStringLiteral("указано устройство или сокет, а не файл")});
    for (const bool cardThere : {false, true})
        for (const TestFiles::TNotAFile &c : entries) {
            SCOPED_TRACE(std::string(c.Name) + (cardThere ? ", card there" : ""));
            if (cardThere) {
                ASSERT_TRUE(TestFiles::WriteBytes(CardPath(), "earlier card"));
            }
            ASSERT_TRUE(c.Make(CardRaw()));
            ASSERT_TRUE(TestFiles::MakeSocket(CardWav()));
            const QStringList before = QDir(Cards).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
            TBoxes boxes;
            Form->ButtonMakeCardFromFlashClick();
            EXPECT_EQ(boxes.Texts(), QStringList{"Карта не создана:\n" + CardPath()
                                                 + "\nНа месте файла полной ЭКГ этой карты находится не файл:\n"
                                                 + CardRaw() + "\n" + c.Cause});
            ASSERT_EQ(boxes.Shown.size(), 1u);
            EXPECT_EQ(boxes.Shown.at(0).Icon, AppMessageBox::IconError);
            EXPECT_EQ(QDir(Cards).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
            EXPECT_EQ(TestFiles::ReadBytes(CardPath()), cardThere ? QByteArray("earlier card") : QByteArray());
            EXPECT_FALSE(Form->IsCardMade());
            TestFiles::RemoveEntry(CardRaw());
            TestFiles::RemoveEntry(CardWav());
            QFile::remove(CardPath());
        }
}

// A copy that the disk refuses part-way gives the step's text, the file on
// a line of its own and the cause, as the card's own box does.
TEST_F(RegEcgMemoryCard, CopyRefusedByTheDiskTellsWhy)
{
    FillCard(CardA, GoodCalcData());
    ASSERT_TRUE(TestFiles::WriteBytes(CardA + "/VornRawData.dat", RawFile(kId) + QByteArray(400000, 'R')));
    TCardReaders readers({CardA});
    TBoxes boxes;
    // The disk fills once the card is written, while the recording is copied.
    std::optional<TFileSizeLimit> full;
    boxes.Answers.push_back({AppMessageBox::mrYes, [&] { full.emplace(100000); }});
    boxes.Answers.push_back({AppMessageBox::mrNo, [&] { full.reset(); }});
    Form->ButtonMakeCardFromFlashClick();
    full.reset();
    EXPECT_EQ(boxes.Texts(), (QStringList{"Карта успешно создана. Считать полную ЭКГ?",
                                          "Ошибка при копировании файла:\nСбой при записи данных в файл: \n" + CardRaw()
                                              + "\nфайл превышает допустимый размер\nПопробовать еще раз?"}));
    EXPECT_FALSE(QFileInfo::exists(CardRaw()));
    EXPECT_EQ(QDir(Cards).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(CardPath()).fileName()});
}

// "Прервать" is seen while the chunks of a data block are gathered: a block
// that never ends is not read to its end first.
TEST_F(RegEcgMemoryCard, AbortWhileADataBlockIsGathered)
{
    using RawRecordingWriter::Chunk;
    QByteArray first = CalcDataWriter::DataBlock({});
    first.replace(0, 4, QByteArray::fromHex("f0ffffff")); // a length no block reaches
    QByteArray file = Chunk(256, kId, "exam header", 4096) + Chunk(0x500, kId, first, 65536);
    const QByteArray more = Chunk(0x600, kId, QByteArray(65536 - 24, '\x11'), 65536);
    for (int i = 0; i < 64; ++i)
        file += more;
    FillCard(CardA, file);
    TCardReaders readers({CardA});
    TBoxes boxes;
    ModalDriver::OnNext<TReadCardFromFlashForm>([](TReadCardFromFlashForm *d) {
        auto *press = new QTimer(d);
        QObject::connect(press, &QTimer::timeout, d, [d, press] {
            // The reading has begun once its start timer has fired.
            if (!d->TimerOnStart->isActive()) {
                d->ButtonAbort->click();
                press->stop();
            }
        });
        press->start(0);
    });
    Form->ButtonMakeCardFromFlashClick();
    EXPECT_EQ(boxes.Texts(), QStringList{"Считывание данных прервано пользователем"});
    EXPECT_FALSE(QFileInfo::exists(CardPath()));
    EXPECT_FALSE(Form->IsCardMade());
}

// Block 4 of 11 (from 0) is one byte longer than its length field: the card
// is made from blocks 0 to 3, and the success box says where the data stops,
// counting blocks as the table error does, in a paragraph of its own before
// the question, kept whole.
TEST_F(RegEcgMemoryCard, DamagedDataBlockStillMakesTheCardAndSaysWhereItStops)
{
    const std::vector<CalcDataWriter::TEntries> entries = CalcDataWriter::SplitContent(Content(), 11);
    std::vector<QByteArray> blocks;
    for (const CalcDataWriter::TEntries &e : entries)
        blocks.push_back(CalcDataWriter::DataBlock(e));
    blocks[4] += 'x';
    FillCard(CardA, CalcDataWriter::ChunkFileOf(kId, blocks));
    TCardReaders readers({CardA});
    TBoxes boxes;
    boxes.Answers.push_back({AppMessageBox::mrNo, {}});
    // The card is written while the reading dialog still shows.
    bool writtenUnderTheDialog = false;
    ModalDriver::OnNext<TReadCardFromFlashForm>([&](TReadCardFromFlashForm *d) {
        QObject::connect(d, &QDialog::finished, d, [&] { writtenUnderTheDialog = QFileInfo::exists(CardPath()); });
    });
    Form->ButtonMakeCardFromFlashClick();
    EXPECT_TRUE(writtenUnderTheDialog);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    const QString damaged = "Данные карты памяти повреждены начиная с блока 4: карта неполная";
    EXPECT_EQ(boxes.Shown[0].Text.toStdString(),
              ("Карта успешно создана.\n\n" + QString(damaged).replace(' ', QChar::Nbsp) + "\n\nСчитать полную ЭКГ?")
                  .toStdString());
    EXPECT_EQ(boxes.Shown[0].Caption, "Инфо");
    EXPECT_EQ(boxes.Shown[0].Icon, AppMessageBox::IconQuestion);
    EXPECT_TRUE(Form->IsCardMade());
    TEcgCard card;
    EXPECT_EQ(card.LoadCard(CardPath(), true), 0);

    // The same card from a file that holds only blocks 0 to 3, without the line.
    const QByteArray partial = TestFiles::ReadBytes(CardPath());
    ASSERT_TRUE(QFile::remove(CardPath()));
    blocks.resize(4);
    FillCard(CardA, CalcDataWriter::ChunkFileOf(kId, blocks));
    boxes.Shown.clear();
    boxes.Answers.push_back({AppMessageBox::mrNo, {}});
    Form->ButtonMakeCardFromFlashClick();
    EXPECT_EQ(boxes.Texts(), QStringList{"Карта успешно создана. Считать полную ЭКГ?"});
    EXPECT_EQ(CardBody(TestFiles::ReadBytes(CardPath())), CardBody(partial));
}

TEST_F(RegEcgMemoryCard, CopyAfterAReadOutAsksForTheCardAndOffersARetry)
{
    TCardReaders readers({});
    FillCard(CardA, GoodCalcData());
    TBoxes boxes;
    const QString insert = "Извлеките карту памяти из прибора\nи установите ее в считыватель на ПЭВМ";
    // The first OK finds no card; the second comes after it was put in.
    boxes.Answers.push_back({AppMessageBox::mrOk, {}});
    boxes.Answers.push_back({AppMessageBox::mrOk, [&] { readers.Set({CardA}); }});
    Form->CopyMemoryCardRecord(CardPath(), kId);
    EXPECT_EQ(boxes.Texts(), (QStringList{insert, insert, "Полная ЭКГ успешно скопирована"}));
    EXPECT_EQ(TestFiles::ReadBytes(CardWav()), TestFiles::ReadBytes(CardA + "/VornWaveData.dat"));

    // Into a folder that does not exist: the error names the file and a
    // "No" ends it.
    boxes.Shown.clear();
    boxes.Answers.push_back({AppMessageBox::mrOk, {}});
    boxes.Answers.push_back({AppMessageBox::mrNo, {}});
    const QString lost = Dir + "/gone/x.vorn";
    Form->CopyMemoryCardRecord(lost, kId);
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Text, "Ошибка при копировании файла:\nОшибка при создании файла: \n" + Dir
                                       + "/gone/x.raw\nфайл или папка не найдены\nПопробовать еще раз?");
    EXPECT_EQ(boxes.Shown[1].Buttons, AppMessageBox::ButtonsYesNo);
    EXPECT_EQ(Form->CopyErrorText(), "Ошибка при создании файла: \n" + Dir + "/gone/x.raw\nфайл или папка не найдены");
}

TEST_F(RegEcgMemoryCard, ImportButtonFillsTheExamStart)
{
    TCardReaders readers({});
    const QDate date0(2024, 3, 5);
    const QTime time0(9, 30);
    QByteArray tooLarge = RawFile(kId);
    tooLarge.replace(16, 4, QByteArray::fromHex("e90f0000"));
    std::vector<TBoxCase> cases = SearchCases(readers, "Нет данных для переноса", AppMessageBox::IconInformation);
    cases.push_back({"a header larger than its chunk",
                     [&] { TestFiles::WriteBytes(CardA + "/VornRawData.dat", tooLarge); },
                     "Ошибка при чтении описателя файла", AppMessageBox::IconWarning});
    ExpectOneBoxEach(cases, [this] { Form->PNGButtonImportClick(); }, [&] {
        EXPECT_EQ(Form->ExamDate->date(), date0);
        EXPECT_EQ(Form->ExamTime->time(), time0);
    });

    TBoxes boxes;
    TestFiles::WriteBytes(CardA + "/VornRawData.dat", RawFile(kId));
    Form->PNGButtonImportClick();
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(Form->ExamDate->date(), QDate(2016, 5, 4));
    EXPECT_EQ(Form->ExamTime->time(), QTime(8, 15));

    // A malformed date leaves the date; the time still comes. So does a
    // date before the picker's first (14 September 1752), which it would
    // otherwise show as that first day.
    struct Start { const char *date; const char *time; QDate shown; QTime shownTime; };
    const Start starts[] = {
        {"04.05.2017", "10:20:00", QDate(2016, 5, 4), QTime(10, 20)},
        {"0001-01-01", "11:00:00", QDate(2016, 5, 4), QTime(11, 0)},
        {"1752-09-13", "12:00:00", QDate(2016, 5, 4), QTime(12, 0)},
        {"1752-09-14", "13:00:00", QDate(1752, 9, 14), QTime(13, 0)},
    };
    for (const Start &c : starts) {
        SCOPED_TRACE(c.date);
        TestFiles::WriteBytes(CardA + "/VornRawData.dat", RawFile(kId, c.date, c.time));
        Form->PNGButtonImportClick();
        EXPECT_EQ(Form->ExamDate->date(), c.shown);
        EXPECT_EQ(Form->ExamTime->time(), c.shownTime);
    }
}

// The start time field shows hours and minutes: a memory card's start with
// seconds shows as its minute, and the card is named (and described) with
// the time the field shows.
TEST_F(RegEcgMemoryCard, CardIsNamedWithTheStartTimeTheFieldShows)
{
    FillCard(CardA, GoodCalcData());
    ASSERT_TRUE(TestFiles::WriteBytes(CardA + "/VornRawData.dat", RawFile(kId, "2016-05-04", "07:45:30")));
    TCardReaders readers({CardA});
    TBoxes boxes;
    Form->PNGButtonImportClick();
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(Form->ExamTime->text(), "07:45");
    EXPECT_EQ(Form->ExamTime->time(), QTime(7, 45));

    boxes.Answers.push_back({AppMessageBox::mrNo, {}}); // no copy of the full ECG
    Form->ButtonMakeCardFromFlashClick();
    EXPECT_EQ(boxes.Texts(), QStringList{"Карта успешно создана. Считать полную ЭКГ?"});
    EXPECT_EQ(QDir(Cards).entryList(QDir::Files), QStringList{"Пробный 2016-05-04 07-45-00.vorn"});
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(Cards + "/Пробный 2016-05-04 07-45-00.vorn", true), 0);
    EXPECT_EQ(DelphiTime::ToDateTime(card.GetExamStart()), QDateTime(QDate(2016, 5, 4), QTime(7, 45)));

    // Typed or set by any other road, the field holds no seconds either.
    Form->ExamTime->setTime(QTime(23, 59, 59, 999));
    EXPECT_EQ(Form->ExamTime->time(), QTime(23, 59));
}

TEST_F(RegEcgMemoryCard, VoicePanelReportsWhatTheCardLacks)
{
    TCardReaders readers({});
    std::vector<TBoxCase> cases =
        SearchCases(readers, "К данному измерению нет голосовых заметок", AppMessageBox::IconInformation);
    cases.push_back({"no voice file",
                     [&] {
                         TestFiles::WriteBytes(CardA + "/VornRawData.dat", RawFile(kId));
                         QFile::remove(CardA + "/VornWaveData.dat");
                     },
                     "Файл голосовых заметок не найден\nПроверьте карту памяти и попробуйте снова",
                     AppMessageBox::IconWarning});
    cases.push_back({"a voice file without notes",
                     [&] {
                         QByteArray empty = VoiceFile(kId, {0}).left(20).leftJustified(9000, '\0');
                         TestFiles::WriteBytes(CardA + "/VornWaveData.dat", empty);
                     },
                     "Файл голосовых заметок пуст", AppMessageBox::IconWarning});
    cases.push_back({"a patient's mark first, the doctor's after it",
                     [&] { TestFiles::WriteBytes(CardA + "/VornWaveData.dat", VoiceFile(kId, {1, 0})); },
                     "Файл голосовых заметок не содержит заметки врача", AppMessageBox::IconWarning});
    ExpectOneBoxEach(cases, [this] { Form->PNGButtonAudioRecClick(); }, [this] {
        EXPECT_TRUE(Form->PanelAudioRec->isHidden());
        EXPECT_FALSE(Sound->Open);
    });
}

TEST_F(RegEcgMemoryCard, VoicePanelPlaysOnlyTheDoctorsNote)
{
    FillCard(CardA, GoodCalcData());
    TCardReaders readers({CardA});
    TBoxes boxes;
    Form->resize(900, 900);
    Form->show();
    TAudioThread &thread = Form->PanelAudioRec->AudioThread();

    Form->PNGButtonAudioRecClick();
    EXPECT_TRUE(boxes.Shown.empty());
    ASSERT_TRUE(Form->PanelAudioRec->isVisible());
    EXPECT_EQ(Form->PanelCardFace->minimumHeight(), 668);
    ASSERT_EQ(Form->PanelAudioRec->ListViewRecords->topLevelItemCount(), 1);
    EXPECT_EQ(Form->PanelAudioRec->Records().front().Kind(), 0u);
    for (int i = 0; i < 3; ++i)
        thread.Turn();
    EXPECT_EQ(thread.GetState(), TAudioThread::StatePlaying) << thread.GetErrorText().toStdString();
    EXPECT_TRUE(Sound->Open);
    EXPECT_EQ(Form->PanelAudioRec->GetCurrentNote(), 0);
    EXPECT_EQ(Form->PanelAudioRec->GetVolume(), 25);

    // Closing stops the note; opening again reads the card and starts over.
    Form->PNGButtonAudioRecClick();
    thread.Turn();
    EXPECT_EQ(thread.GetState(), TAudioThread::StateIdle);
    EXPECT_TRUE(Form->PanelAudioRec->isHidden());
    EXPECT_EQ(Form->PanelCardFace->minimumHeight(), 480);
    const int writes = Sound->Writes;
    Form->PNGButtonAudioRecClick();
    for (int i = 0; i < 3; ++i)
        thread.Turn();
    EXPECT_EQ(thread.GetState(), TAudioThread::StatePlaying);
    EXPECT_GT(Sound->Writes, writes);
    EXPECT_EQ(Form->PanelAudioRec->ListViewRecords->topLevelItemCount(), 1);
    EXPECT_TRUE(boxes.Shown.empty());
}

namespace {

// The main window as far as a host-launched recorder window reports to it.
class TFakeMain : public QWidget, public TMainFormServices
{
public:
    QList<TMainMessage> Posts;
    QString CardName;
    QMdiSubWindow *AddMdiChild(QWidget *) override { return nullptr; }
    void PostMainMessage(TMainMessage m, QObject *) override { Posts << m; }
    QString GetWorkingDirectory() const override { return {}; }
    QString GetExistingFilePrefix() const override { return {}; }
    QString GetUseFileRevision() const override { return {}; }
    QString GetWorkingFileName(const QString &) const override { return {}; }
    bool NextFileRevision(QString &) const override { return false; }
    bool IsInWorkingDirectory(const QString &) const override { return false; }
    void SaveResultCanceled() override {}
    void SaveResultUpdatedRevision(const QString &) override {}
    void SetHostCardResult(const QString &name, const QString &, const QString &, const QString &) override
    {
        CardName = name;
    }
    void RestoreWindowClick(QObject *) override {}
    void UpdateCardArchive(const TPackCardInfo &, bool) override {}
};

} // namespace

TEST_F(RegEcgMemoryCard, HostLaunchHearsOfTheImportedCardOnce)
{
    FillCard(CardA, GoodCalcData());
    TCardReaders readers({CardA});
    TFakeMain main;
    {
        TRegEcgForm host(&main, QString(), nullptr, true);
        host.TimerOnStart->stop();
        host.ComboBoxCardLocation->addItem(Cards);
        host.EditPacientName->setText("Пробный");
        host.ExamDate->setDate(QDate(2024, 3, 5));
        host.ExamTime->setTime(QTime(9, 30));
        TBoxes boxes;
        boxes.Answers.push_back({AppMessageBox::mrNo, {}}); // no full ECG now
        host.ButtonMakeCardFromFlashClick();
        EXPECT_EQ(boxes.Texts(), QStringList{"Карта успешно создана. Считать полную ЭКГ?"});
        EXPECT_EQ(main.Posts, QList<TMainMessage>{TMainMessage::CardCreated});
        EXPECT_EQ(main.CardName, "Probnyy_2024-03-05_09-30-00.vorn");
        EXPECT_TRUE(QFileInfo::exists(Cards + "/" + main.CardName));
        EXPECT_FALSE(host.IsHostLaunched());
    }
    // Closed after its card: no "closed without a card" after it.
    EXPECT_EQ(main.Posts, QList<TMainMessage>{TMainMessage::CardCreated});
}

// The memory card in the reader holds another exam's recording (its id
// byte-swapped, 0, one digit off, or too short a file to hold one): the
// box says so with both ids instead of asking for the card again and
// again; "Отмена" gives up, "OK" after the right card is put in copies it.
// Notes of another exam are not copied, and the box that tells of the copy
// says so.
TEST_F(RegEcgMemoryCard, RecordingOrNotesOfAnotherExamOnTheCardAreToldWithBothIds)
{
    const struct {
        const char *What;
        QByteArray Raw;
        QString Id;
    } cases[] = {
        {"byte-swapped", RawFile(0x92100000), "92100000"},
        {"zero", RawFile(0), "00000000"},
        {"one digit off", RawFile(kId + 1), "00001093"},
        {"too short to hold one", QByteArray("VORN\0\0", 6), "не записан"},
    };
    FillCard(CardA, GoodCalcData());
    TCardReaders readers({CardA});
    TBoxes boxes;
    const QString other = CardA + "/VornRawData.dat";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(TestFiles::WriteBytes(other, c.Raw));
        boxes.Shown.clear();
        boxes.Answers.push_back({AppMessageBox::mrCancel, {}});
        Form->CopyImportedCardRecord(CardPath(), kId);
        ASSERT_EQ(boxes.Shown.size(), 2u);
        EXPECT_EQ(boxes.Shown[0].Text, "Файл полной ЭКГ на карте памяти относится к другому исследованию:\n" + other
                                           + "\nИдентификатор записи: " + c.Id
                                           + ", идентификатор исследования карты: 00001092\n\nУстановите в "
                                             "считыватель карту памяти этого исследования и нажмите OK");
        EXPECT_EQ(boxes.Shown[0].Icon, AppMessageBox::IconWarning);
        EXPECT_EQ(boxes.Shown[0].Buttons, AppMessageBox::ButtonsOkCancel);
        // "Отмена": the card stays without its recording, and is told so.
        EXPECT_EQ(boxes.Shown[1].Text, "Полная ЭКГ не скопирована, карта сохранена без нее:\n" + CardPath());
        EXPECT_EQ(boxes.Shown[1].Buttons, AppMessageBox::ButtonsOk);
        EXPECT_FALSE(QFileInfo::exists(CardRaw()));
    }

    // After a read-out: the card asked for, another exam's found, the
    // exam's own put in (its notes another exam's), then OK.
    boxes.Shown.clear();
    ASSERT_TRUE(TestFiles::WriteBytes(CardA + "/VornWaveData.dat", VoiceFile(kId + 0x70, {0, 1})));
    boxes.Answers.push_back({AppMessageBox::mrOk, {}});
    boxes.Answers.push_back({AppMessageBox::mrOk, [&] { TestFiles::WriteBytes(other, RawFile(kId)); }});
    Form->CopyMemoryCardRecord(CardPath(), kId);
    const QStringList texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 3) << texts.join('|').toStdString();
    EXPECT_EQ(texts[0], "Извлеките карту памяти из прибора\nи установите ее в считыватель на ПЭВМ");
    EXPECT_TRUE(texts[1].startsWith("Файл полной ЭКГ на карте памяти относится к другому исследованию:\n"));
    EXPECT_EQ(texts[2], "Полная ЭКГ успешно скопирована\n\nФайл голосовых заметок на карте памяти относится к "
                        "другому исследованию и не скопирован:\n" + CardA + "/VornWaveData.dat"
                        + "\nИдентификатор заметок: 00001102, идентификатор исследования карты: 00001092");
    EXPECT_EQ(TestFiles::ReadBytes(CardRaw()), RawFile(kId));
    EXPECT_FALSE(QFileInfo::exists(CardWav()));
}

// The card holds the exam's own recording, cut below one block of its kind
// (or of a kind no recorder writes): it is named with its cause, rather
// than the card asked for again and again; once a whole one is put in, OK
// copies it.
TEST_F(RegEcgMemoryCard, RecordingOfTheExamCutShortIsNamedWithItsCause)
{
    QByteArray unknownKind = RawFile(kId);
    unknownKind[4] = char(0x77);
    const struct {
        const char *What;
        QByteArray Raw;
        QString Why;
    } cases[] = {
        {"cut below a block", RawFile(kId).left(5000),
         "обрезан:\n%1\nРазмер файла 5000 байт, меньше одного блока записи (8192 байт)"},
        {"a kind no recorder writes", unknownKind, "имеет неизвестный формат:\n%1"},
    };
    FillCard(CardA, GoodCalcData());
    TCardReaders readers({CardA});
    TBoxes boxes;
    const QString raw = CardA + "/VornRawData.dat";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(TestFiles::WriteBytes(raw, c.Raw));
        boxes.Shown.clear();
        boxes.Answers.push_back({AppMessageBox::mrOk, [&] { TestFiles::WriteBytes(raw, RawFile(kId)); }});
        Form->CopyImportedCardRecord(CardPath(), kId);
        const QStringList texts = boxes.Texts();
        ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
        EXPECT_EQ(texts[0], "Файл полной ЭКГ этого исследования на карте памяти " + c.Why.arg(raw)
                                + "\n\nУстановите в считыватель карту памяти этого исследования и нажмите OK");
        EXPECT_EQ(boxes.Shown[0].Buttons, AppMessageBox::ButtonsOkCancel);
        EXPECT_EQ(texts[1], "Полная ЭКГ успешно скопирована");
        EXPECT_EQ(TestFiles::ReadBytes(CardRaw()), RawFile(kId));
        ASSERT_TRUE(QFile::remove(CardRaw()));
    }
}

// The user agreed to replace the card, and then another workstation saved
// another card at its name (a temporary renamed over it) before the memory
// card's was written: the other card stays whole at its name, the new one
// goes beside, and the box names both files. Where nothing changed after the
// question, the card is replaced in place without a word.
TEST_F(RegEcgMemoryCard, ACardSavedByAnotherAfterTheQuestionIsKeptAndTheNewGoesBeside)
{
    FillCard(CardA, GoodCalcData());
    TCardReaders readers({CardA});
    const QString otherSource = TestPaths::ScratchDir() + "/other.vorn";
    {
        LegacyCardWriter w(10);
        LegacyCardWriter::SetText(w.Header.Name, sizeof w.Header.Name, QStringLiteral("Другой"));
        ASSERT_TRUE(w.Write(otherSource));
    }
    const QByteArray other = TestFiles::ReadBytes(otherSource);
    const struct {
        const char *Name;
        bool OtherSaves;
    } rows[] = {{"another saved after the question", true}, {"nothing changed after the question", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        const QString folder = TestPaths::ScratchDir();
        const QString card = folder + "/Пробный 2024-03-05 09-30-00.vorn";
        {
            LegacyCardWriter w(10);
            LegacyCardWriter::SetText(w.Header.Name, sizeof w.Header.Name, QStringLiteral("Прежний"));
            ASSERT_TRUE(w.Write(card));
        }
        const QByteArray asked = TestFiles::ReadBytes(card);
        ASSERT_NE(asked, other);
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        Form->ComboBoxCardLocation->setEditText(folder);

        TBoxes boxes;
        bool swapped = false;
        boxes.Answers.push_back({AppMessageBox::mrYes, [&] {
                                     if (!row.OtherSaves)
                                         return;
                                     const QString temporary = folder + "/other-workstation.tmp";
                                     swapped = TestFiles::WriteBytes(temporary, other)
                                               && std::rename(QFile::encodeName(temporary).constData(),
                                                              QFile::encodeName(card).constData())
                                                      == 0;
                                 }});
        boxes.Answers.push_back({AppMessageBox::mrNo, {}}); // no copy of the full ECG
        Form->ButtonMakeCardFromFlashClick();

        const QStringList texts = boxes.Texts();
        ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
        EXPECT_EQ(texts[0], "Файл карты уже присутствует. Перезаписать?\n" + card);
        const QStringList after = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &f : after) {
            EXPECT_FALSE(f.contains(".~lock")) << f.toStdString();
            EXPECT_FALSE(f.endsWith(".tmp")) << f.toStdString();
        }
        TEcgCard made;
        if (row.OtherSaves) {
            ASSERT_TRUE(swapped);
            EXPECT_EQ(TestFiles::ReadBytes(card), other);
            QStringList beside;
            for (const QString &f : after)
                if (!before.contains(f))
                    beside << f;
            ASSERT_EQ(beside.size(), 1) << beside.join(' ').toStdString();
            EXPECT_TRUE(beside.first().contains("(сохранено)")) << beside.first().toStdString();
            const QString besidePath = folder + "/" + beside.first();
            EXPECT_EQ(made.LoadCard(besidePath, false), 0);
            const QString head = "Карта успешно создана.\n\n", tail = "\n\nСчитать полную ЭКГ?";
            ASSERT_TRUE(texts[1].startsWith(head) && texts[1].endsWith(tail)) << texts[1].toStdString();
            const QString notice = texts[1].mid(head.size()).chopped(tail.size());
            EXPECT_TRUE(notice.contains("изменился после вопроса о перезаписи")) << notice.toStdString();
            EXPECT_TRUE(notice.contains("\n" + card + "\n")) << notice.toStdString();
            EXPECT_TRUE(notice.endsWith("\n" + besidePath)) << notice.toStdString();
        } else {
            EXPECT_EQ(after, before);
            const QByteArray now = TestFiles::ReadBytes(card);
            EXPECT_NE(now, asked);
            EXPECT_NE(now, other);
            EXPECT_EQ(made.LoadCard(card, false), 0);
            EXPECT_EQ(texts[1], "Карта успешно создана. Считать полную ЭКГ?");
        }
    }
}
