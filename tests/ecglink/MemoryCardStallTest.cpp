// A memory card whose reader stops answering (a FUSE folder standing for
// the card in its reader, its reads held): every look at the card, the
// reading of its measurement file and the copy of its recording leave the
// recorder window answering, and "Прервать" (or the copy's "Отмена") ends
// each at once, while the reader still holds the read; nothing of a stopped
// reading or copy is left once the reader answers again.
#include "ecglink/RawFileCopyFormUnit.h"
#include "ecglink/ReadCardFromFlashFormUnit.h"
#include "ecglink/RegEcgFormUnit.h"

#include "CalcDataWriter.h"
#include "CardReaders.h"
#include "ProgressWindow.h"
#include "RawRecordingWriter.h"
#include "RecorderImage.h"
#include "StalledShare.h"
#include "StallingShare.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "ModalDriver.h"
#include "ecglink/RecorderLinksUnit.h"
#include "Common/AppMessageBox.h"
#include "TestSkip.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kId = 4242;

QByteArray RawFile(uint32_t id)
{
    RawRecordingWriter::TKeys keys = RawRecordingWriter::V6HeaderKeys(1, 1000);
    RawRecordingWriter::SetKey(keys, "exam_begin_date", "2016-05-04");
    RawRecordingWriter::SetKey(keys, "exam_begin_time", "08:15:00");
    QByteArray out = RawRecordingWriter::Chunk(256, id, RawRecordingWriter::TextPayload(keys));
    const QByteArray signal = RawRecordingWriter::V6File(id, 1, 1000, 6000);
    // Several chunks of the copy.
    return out + signal.mid(4096) + QByteArray(3 * 262144, 'R');
}

QByteArray CalcData()
{
    static const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(150, 40, 5);
    return CalcDataWriter::BlockFile(kId, CalcDataWriter::SplitContent(content, 8));
}

// Every box is recorded with whether the card's reader still held a read
// when it came, and answered as its Escape would not be: OK, or "Нет".
class TBoxes
{
public:
    explicit TBoxes(TStallingShare &share)
    {
        m_previous = AppMessageBox::SetHook([this, &share](const AppMessageBox::TRequest &r) {
            Texts << r.Text;
            HeldAtBox << share.Holding();
            return r.Buttons == AppMessageBox::ButtonsYesNo ? int(AppMessageBox::mrNo) : int(AppMessageBox::mrOk);
        });
    }
    ~TBoxes() { AppMessageBox::SetHook(m_previous); }
    QStringList Texts;
    QList<bool> HeldAtBox;

private:
    AppMessageBox::THook m_previous;
};

class MemoryCardStall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        Share = std::make_unique<TStallingShare>();
        if (!Share->Error.isEmpty())
            GTEST_SKIP() << TestSkip::kProvided << Share->Error.toStdString();
        Cards = TestPaths::ScratchDir() + "/cards";
        QDir().mkpath(Cards);
        ASSERT_TRUE(TestFiles::WriteBytes(Share->Kept() + "/VornCalcData.dat", CalcData()));
        ASSERT_TRUE(TestFiles::WriteBytes(Share->Kept() + "/VornRawData.dat", RawFile(kId)));
        Readers.Set({Share->Folder()});
        SetRecorderLinks(SystemRecorderLinks());
        Form = std::make_unique<TRegEcgForm>(nullptr, QString(), nullptr, false);
        Form->TimerOnStart->stop();
        Form->ComboBoxCardLocation->setEditText(Cards);
        Form->EditPacientName->setText("Пробный");
        Form->ExamDate->setDate(QDate(2024, 3, 5));
        Form->ExamTime->setTime(QTime(9, 30));
    }
    void TearDown() override
    {
        if (Share)
            Share->Release();
        Form.reset();
        SetRecorderLinks({});
    }

    // Once the reader holds a read and `stopButton` is at hand: an event
    // queued on the window's thread then, which tells whether the read was
    // still held when it ran, and a press of the button after it.
    void PressWhenHeld(std::function<QPushButton *()> stopButton)
    {
        StalledShare::WhenReady([this, stopButton] { return Share->Holding() && stopButton(); },
                                [this, stopButton] {
                                    QTimer::singleShot(0, [this, stopButton] {
                                        Answered = Share->Holding();
                                        if (QPushButton *button = stopButton())
                                            button->click();
                                    });
                                },
                                [this] { Share->Release(); });
    }
    static QPushButton *ProgressAbort()
    {
        TMessageForm *progress = TestWindows::VisibleProgressWindow();
        return progress ? progress->AbortButton() : nullptr;
    }
    QString CardPath() const { return Cards + "/Пробный 2024-03-05 09-30-00.vorn"; }
    QStringList LeftInCards() const { return QDir(Cards).entryList(QDir::Files | QDir::Hidden); }

    std::unique_ptr<TStallingShare> Share;
    TCardReaders Readers{{}};
    QString Cards;
    bool Answered = false;
    std::unique_ptr<TRegEcgForm> Form;
};

} // namespace

// Each look at the card (for the import, for the exam start, for the copy)
// on a reader that holds its reads: the window's events run meanwhile, and
// "Прервать" of the progress window ends the look at once, with the road's
// own word where it has one; nothing changes.
TEST_F(MemoryCardStall, EveryLookAtTheCardLeavesTheWindowAnsweringAndStopsAtOnce)
{
    const struct
    {
        const char *Road;
        std::function<void(TRegEcgForm &)> Click;
        QStringList Boxes;
    } roads[] = {
        {"the import", [](TRegEcgForm &f) { f.ButtonMakeCardFromFlashClick(); },
         {"Считывание данных прервано пользователем"}},
        {"the exam start", [](TRegEcgForm &f) { f.PNGButtonImportClick(); }, {}},
        // No copy had begun: the box says the search was stopped.
        {"the copy", [this](TRegEcgForm &f) { f.CopyImportedCardRecord(CardPath(), kId); },
         {"Поиск файлов на карте памяти прерван пользователем"}},
        {"the copy after a read-out", [this](TRegEcgForm &f) { f.CopyMemoryCardRecord(CardPath(), kId); },
         {"Извлеките карту памяти из прибора\nи установите ее в считыватель на ПЭВМ",
          "Поиск файлов на карте памяти прерван пользователем"}},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.Road);
        TBoxes boxes(*Share);
        Answered = false;
        Share->StallData(std::chrono::seconds(20));
        PressWhenHeld(ProgressAbort);
        road.Click(*Form);
        const bool heldAtEnd = Share->Holding();
        EXPECT_TRUE(Answered);
        EXPECT_TRUE(heldAtEnd) << "the look ended only once the reader answered";
        EXPECT_EQ(boxes.Texts, road.Boxes);
        EXPECT_EQ(Form->ExamDate->date(), QDate(2024, 3, 5));
        EXPECT_EQ(Form->ExamTime->time(), QTime(9, 30));
        Share->Release();
        EXPECT_TRUE(TestWait::WaitFor([&] { return !Share->Holding(); }));
    }
    EXPECT_FALSE(Form->IsCardMade());
    EXPECT_TRUE(LeftInCards().isEmpty()) << LeftInCards().join(' ').toStdString();
}

// The reading of the measurement file and the copy of the recording, each
// held by the reader from its first read: the window answers, "Прервать"
// (the copy's "Отмена") ends the dialog at once and its box comes while the
// read is still held; once the reader answers nothing of either is left.
TEST_F(MemoryCardStall, StopEndsTheReadingAndTheCopyAtOnce)
{
    {
        SCOPED_TRACE("the reading");
        TBoxes boxes(*Share);
        ModalDriver::OnNext<TReadCardFromFlashForm>([this](TReadCardFromFlashForm *d) {
            // Before its reading starts, 100 ms after it shows.
            Share->StallData(std::chrono::seconds(20));
            PressWhenHeld([d] { return d->ButtonAbort; });
        });
        Form->ButtonMakeCardFromFlashClick();
        EXPECT_TRUE(Answered);
        EXPECT_EQ(boxes.Texts, QStringList{"Считывание данных прервано пользователем"});
        EXPECT_EQ(boxes.HeldAtBox, QList<bool>{true});
        EXPECT_FALSE(Form->IsCardMade());
        Share->Release();
    }
    EXPECT_TRUE(TestWait::WaitFor([&] { return !Share->Holding(); }));
    EXPECT_TRUE(LeftInCards().isEmpty()) << LeftInCards().join(' ').toStdString();
    {
        SCOPED_TRACE("the copy");
        TBoxes boxes(*Share);
        Answered = false;
        ModalDriver::OnNext<TRawFileCopyForm>([this](TRawFileCopyForm *d) {
            Share->StallData(std::chrono::seconds(20));
            PressWhenHeld([d] { return d->ButtonCancel; });
        });
        Form->CopyImportedCardRecord(CardPath(), kId);
        EXPECT_TRUE(Answered);
        EXPECT_EQ(boxes.Texts, QStringList{"Копирование прервано пользователем"});
        EXPECT_EQ(boxes.HeldAtBox, QList<bool>{true});
        Share->Release();
    }
    // The copy's own file goes once the reader answers.
    EXPECT_TRUE(TestWait::WaitFor([&] { return !Share->Holding() && LeftInCards().isEmpty(); }, 30000))
        << LeftInCards().join(' ').toStdString();
}
