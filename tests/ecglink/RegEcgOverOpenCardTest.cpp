// A read-out into the card file that a card window has open: the recorder
// window's question names that window and its unsaved changes, and after
// "Да" neither card is lost: the new read-out stays in the card file, the
// window's edited card goes beside it.
#include "ecglink/ComVornUnit.h"
#include "ecglink/RecorderLinksUnit.h"
#include "ecglink/RegEcgFormUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/CardSaveGuard.h"
#include "Common/ConfigFileFormat.h"
#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"
#include "cardview/ConclusionPage.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "platform/FileNameFit.h"

#include "EcgRecorderSims.h"
#include "RawRecordingWriter.h"
#include "RecorderImage.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "VoiceFileWriter.h"
#include "WaitFor.h"

#include <QComboBox>
#include <QDir>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Two recorders' memory: a two-hour and a three-hour exam.
const QByteArray &Recording(int hours)
{
    static const QByteArray two = RecorderImage::BuildImage(RecorderImage::MakeContent(120, 6, 21).Streams());
    static const QByteArray three = RecorderImage::BuildImage(RecorderImage::MakeContent(180, 9, 22).Streams());
    return hours == 2 ? two : three;
}

class RegEcgOverOpenCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        Dir = TestPaths::ScratchDir();
        TRecorderLinks links;
        links.Clock = &Clock;
        // No COM recorder is searched; the links are this test's own.
        links.MakeComDevice = [] { return std::make_unique<TComVornDevice>(); };
        links.MakeBthStack = [] { return std::unique_ptr<TBthStack>(); };
        links.UsbPorts = [this] {
            auto sim = std::make_unique<TFtdiRecorderSim>(Recording(2), Clock);
            Usb = sim.get();
            return sim;
        };
        SetRecorderLinks(links);
        Config.SearchComDevices = false;
        Config.SearchBthDevices = false;
        Config.SearchUsbDevices = true;
        Previous = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Boxes << r.Text;
            return int(r.Buttons == AppMessageBox::ButtonsOk ? AppMessageBox::mrOk : AppMessageBox::mrYes);
        });
    }
    void TearDown() override
    {
        View.reset();
        Form.reset();
        AppMessageBox::SetHook(Previous);
        SetRecorderLinks({});
    }

    TRegEcgForm *OpenRecorderWindow()
    {
        Form = std::make_unique<TRegEcgForm>(nullptr, QString(), &Config, false);
        Form->show();
        EXPECT_TRUE(TestWait::WaitFor([this] { return Form->ComboBoxDevicesList->isEnabled(); }, 30000));
        Form->ComboBoxDevicesList->setCurrentIndex(0);
        Form->SelectDevice();
        Form->ComboBoxCardLocation->setEditText(Dir);
        Form->EditPacientName->setText(QStringLiteral("Пробный"));
        Form->ExamDate->setDate(QDate(2024, 3, 5));
        Form->ExamTime->setTime(QTime(9, 30));
        return Form.get();
    }

    QString CardPath() const { return Dir + QStringLiteral("/Пробный 2024-03-05 09-30-00.vorn"); }

    QString Dir;
    TSimLinkClock Clock{20};
    TFtdiRecorderSim *Usb = nullptr;
    TConfigFile Config;
    QStringList Boxes;
    AppMessageBox::THook Previous;
    std::unique_ptr<TRegEcgForm> Form;
    std::unique_ptr<TCardView> View;
};

} // namespace

TEST_F(RegEcgOverOpenCard, SecondReadOutUnderTheSameNameKeepsBothCards)
{
    TRegEcgForm *reg = OpenRecorderWindow();
    ASSERT_NE(reg->ComboBoxDevicesList->count(), 0);
    reg->ButtonMakeCardClick();
    ASSERT_EQ(Boxes, QStringList{QStringLiteral("Карта успешно создана")});
    const QString card = CardPath();
    ASSERT_TRUE(QFileInfo::exists(card));

    // Card A opened and a conclusion typed into it.
    View = std::make_unique<TCardView>(nullptr, card, nullptr, false, false);
    ASSERT_TRUE(View->Card()->IsLoaded());
    const int minutesA = View->GetMinuteCount();
    QPlainTextEdit *edit = View->ConclusionPage()->ReportEdit;
    edit->moveCursor(QTextCursor::End);
    edit->insertPlainText(QStringLiteral("Заключение по первой записи."));
    ASSERT_TRUE(View->IsModified());

    // A second recorder, the same patient name, date and time.
    Usb->Memory = TSimRecorderMemory(Recording(3));
    Boxes.clear();
    reg->ButtonMakeCardClick();
    ASSERT_EQ(Boxes.size(), 2) << Boxes.join('|').toStdString();
    EXPECT_EQ(Boxes[0], CardSaveGuard::OverwriteQuestion(card));
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Файл карты уже присутствует. Перезаписать?\n") + card
                                    + QStringLiteral("\n\n")));
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("открыта в окне программы")));
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("несохранённые изменения")));
    EXPECT_EQ(Boxes[1], QStringLiteral("Карта успешно создана"));
    const QByteArray cardB = TestFiles::ReadBytes(card);
    TEcgCard b;
    ASSERT_EQ(b.LoadCard(card, true), 0);
    ASSERT_NE(b.GetMinuteCount(), minutesA);
    const int minutesB = b.GetMinuteCount();

    // Card A's window is closed with "Да": card B stays as the recorder
    // wrote it, card A with its conclusion goes beside it.
    Boxes.clear();
    TCloseAction action = caNone;
    View->FormClose(nullptr, action);
    EXPECT_EQ(action, caFree);
    const QString beside = Dir + QStringLiteral("/Пробный 2024-03-05 09-30-00 (сохранено).vorn");
    EXPECT_EQ(Boxes, (QStringList{QStringLiteral("Сохранить изменения в карте?"),
                                  CardSaveGuard::ChangedText(card, beside)}));
    EXPECT_TRUE(TestFiles::ReadBytes(card) == cardB) << "the second recorder's card was written over";
    TEcgCard onDisk;
    ASSERT_EQ(onDisk.LoadCard(card, true), 0);
    EXPECT_EQ(onDisk.GetMinuteCount(), minutesB);
    TEcgCard a;
    ASSERT_EQ(a.LoadCard(beside, true), 0) << a.GetLastError().toStdString();
    EXPECT_EQ(a.GetMinuteCount(), minutesA);
    EXPECT_EQ(a.GetReportText(), QStringLiteral("Заключение по первой записи."));
}

// A link put at the new card's name, leading to another patient's card in
// another folder: the question names the file, and "Да" replaces the link
// with the new card; the other patient's card stays as it was.
TEST_F(RegEcgOverOpenCard, ReadOutUnderALinkedNameLeavesTheCardItLeadsTo)
{
    TRegEcgForm *reg = OpenRecorderWindow();
    ASSERT_NE(reg->ComboBoxDevicesList->count(), 0);
    const QString other = TestPaths::ScratchDir() + QStringLiteral("/Сидоров 2023-11-02 08-00-00.vorn");
    const QByteArray otherCard("the card of another patient");
    ASSERT_TRUE(TestFiles::WriteBytes(other, otherCard));
    const QString card = CardPath();
    ASSERT_TRUE(QFile::link(other, card));

    reg->ButtonMakeCardClick();
    EXPECT_EQ(Boxes, (QStringList{QStringLiteral("Файл карты уже присутствует. Перезаписать?\n") + card,
                                  QStringLiteral("Карта успешно создана")}));
    EXPECT_EQ(TestFiles::ReadBytes(other), otherCard) << "the other patient's card was written over";
    EXPECT_FALSE(QFileInfo(card).isSymLink());
    TEcgCard made;
    EXPECT_EQ(made.LoadCard(card, true), 0) << made.GetLastError().toStdString();
}

// A second read-out under a card whose full recording lies beside it: the
// question says the recording goes too, and the new card does not open the
// earlier exam's recording; that is kept under a name of its own, and the
// box says where.
TEST_F(RegEcgOverOpenCard, ReadOutOverACardWithItsRecordingSetsTheRecordingAside)
{
    TRegEcgForm *reg = OpenRecorderWindow();
    ASSERT_NE(reg->ComboBoxDevicesList->count(), 0);
    reg->ButtonMakeCardClick();
    ASSERT_EQ(Boxes, QStringList{QStringLiteral("Карта успешно создана")});
    const QString card = CardPath();
    TEcgCard first;
    ASSERT_EQ(first.LoadCard(card, true), 0);
    const QString raw = Dir + QStringLiteral("/Пробный 2024-03-05 09-30-00.raw");
    const QString wav = Dir + QStringLiteral("/Пробный 2024-03-05 09-30-00.wav");
    ASSERT_TRUE(TestFiles::WriteBytes(raw, "the first exam's recording"));
    ASSERT_TRUE(TestFiles::WriteBytes(wav, "the first exam's notes"));
    // A name of the first choice already taken: nothing is written over it.
    const QString taken = Dir + QStringLiteral("/Пробный 2024-03-05 09-30-00 (прежняя запись).wav");
    ASSERT_TRUE(TestFiles::WriteBytes(taken, "kept before"));

    Usb->Memory = TSimRecorderMemory(Recording(3));
    Boxes.clear();
    reg->ButtonMakeCardClick();
    const QString keptRaw = Dir + QStringLiteral("/Пробный 2024-03-05 09-30-00 (прежняя запись 2).raw");
    const QString keptWav = Dir + QStringLiteral("/Пробный 2024-03-05 09-30-00 (прежняя запись 2).wav");
    EXPECT_EQ(Boxes, (QStringList{QStringLiteral("Файл карты уже присутствует. Перезаписать?\n") + card
                                      + QStringLiteral("\n\nФайлы полной ЭКГ прежнего исследования будут сохранены под "
                                                       "другим именем:\n")
                                      + raw + QStringLiteral("\n") + wav,
                                  QStringLiteral("Карта успешно создана\n\nПолная ЭКГ прежнего исследования "
                                                 "сохранена под другим именем:\n")
                                      + keptRaw + QStringLiteral("\n") + keptWav}));
    EXPECT_FALSE(QFileInfo::exists(raw)) << "the new card would open the first exam's recording";
    EXPECT_FALSE(QFileInfo::exists(wav));
    EXPECT_EQ(TestFiles::ReadBytes(keptRaw), QByteArray("the first exam's recording"));
    EXPECT_EQ(TestFiles::ReadBytes(keptWav), QByteArray("the first exam's notes"));
    EXPECT_EQ(TestFiles::ReadBytes(taken), QByteArray("kept before"));
    TEcgCard made;
    ASSERT_EQ(made.LoadCard(card, true), 0);
    EXPECT_NE(made.GetMinuteCount(), first.GetMinuteCount());
}

// The open, edited card had its recording and its voice notes: the
// read-out sets both aside for the new card, and the window's save beside
// takes both along under the edited card's new name (the very files,
// nothing moved from under the new card), saying so; the saved card shows
// the recording and the notes of its exam, the new card none of them.
TEST_F(RegEcgOverOpenCard, OpenEditedCardSavedBesideKeepsItsRecording)
{
    TRegEcgForm *reg = OpenRecorderWindow();
    ASSERT_NE(reg->ComboBoxDevicesList->count(), 0);
    reg->ButtonMakeCardClick();
    ASSERT_EQ(Boxes, QStringList{QStringLiteral("Карта успешно создана")});
    const QString card = CardPath();
    const QString stem = Dir + QStringLiteral("/Пробный 2024-03-05 09-30-00");
    const uint32_t id = 0x0000F00D;
    const QByteArray recording = RawRecordingWriter::V5File(id, 2, 1000, 6000);
    const QByteArray notes = VoiceFileWriter::NoteBlock(id, {}, VoiceFileWriter::TestAudio(1600, 0))
                             + VoiceFileWriter::NoteBlock(id, {}, VoiceFileWriter::TestAudio(1600, 1));
    ASSERT_TRUE(TestFiles::WriteBytes(stem + QStringLiteral(".raw"), recording));
    ASSERT_TRUE(TestFiles::WriteBytes(stem + QStringLiteral(".wav"), notes));

    View = std::make_unique<TCardView>(nullptr, card, nullptr, false, false);
    ASSERT_TRUE(View->Card()->IsLoaded());
    ASSERT_TRUE(View->FullEcg()->RawData().IsLoaded());
    ASSERT_EQ(View->FullEcg()->GetVoiceRecords().size(), 2u);
    QPlainTextEdit *edit = View->ConclusionPage()->ReportEdit;
    edit->moveCursor(QTextCursor::End);
    edit->insertPlainText(QStringLiteral("Заключение по первой записи."));

    Usb->Memory = TSimRecorderMemory(Recording(3));
    Boxes.clear();
    reg->ButtonMakeCardClick();
    const QString kept = stem + QStringLiteral(" (прежняя запись).raw");
    const QString keptNotes = stem + QStringLiteral(" (прежняя запись).wav");
    ASSERT_EQ(Boxes.size(), 2) << Boxes.join('|').toStdString();
    EXPECT_TRUE(Boxes[1].endsWith(kept + QStringLiteral("\n") + keptNotes)) << Boxes[1].toStdString();
    EXPECT_FALSE(QFileInfo::exists(stem + QStringLiteral(".raw")));
    EXPECT_FALSE(QFileInfo::exists(stem + QStringLiteral(".wav")));

    Boxes.clear();
    TCloseAction action = caNone;
    View->FormClose(nullptr, action);
    EXPECT_EQ(action, caFree);
    const QString beside = stem + QStringLiteral(" (сохранено).vorn");
    const QString besideRaw = stem + QStringLiteral(" (сохранено).raw");
    const QString besideNotes = stem + QStringLiteral(" (сохранено).wav");
    EXPECT_EQ(Boxes, (QStringList{QStringLiteral("Сохранить изменения в карте?"),
                                  CardSaveGuard::ChangedText(card, beside)
                                      + QStringLiteral("\n\nПолная ЭКГ карты сохранена рядом с новым файлом:\n")
                                      + besideRaw + QStringLiteral("\n") + besideNotes}));
    EXPECT_EQ(TestFiles::ReadBytes(besideRaw), recording);
    EXPECT_EQ(TestFiles::ReadBytes(kept), recording);
    EXPECT_EQ(TestFiles::ReadBytes(besideNotes), notes);
    EXPECT_EQ(TestFiles::ReadBytes(keptNotes), notes);
    EXPECT_FALSE(QFileInfo::exists(stem + QStringLiteral(".raw"))) << "the new card would open the first exam's";
    EXPECT_FALSE(QFileInfo::exists(stem + QStringLiteral(".wav")));
    View.reset();

    // Each card shows what is of its exam: the saved one its recording and
    // notes, the new one (no recording copied yet) none.
    Boxes.clear();
    View = std::make_unique<TCardView>(nullptr, beside, nullptr, false, false);
    ASSERT_TRUE(View->FullEcg()->RawData().IsLoaded());
    EXPECT_EQ(View->FullEcg()->RawData().GetRecordingId(), id);
    ASSERT_EQ(View->FullEcg()->GetVoiceRecords().size(), 2u);
    EXPECT_EQ(View->FullEcg()->GetVoiceRecords().front().MeasurementId, id);
    EXPECT_TRUE(View->FullEcg()->ButtonShowAudioList->isEnabled());
    View = std::make_unique<TCardView>(nullptr, card, nullptr, false, false);
    EXPECT_FALSE(View->FullEcg()->RawData().IsLoaded());
    EXPECT_TRUE(View->FullEcg()->GetVoiceRecords().empty());
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
}

// A card name of 231 bytes read out again over itself with its recording
// beside it: "Да" keeps the earlier recording, as the question promised,
// under a name cut before its tag that the folder takes.
TEST_F(RegEcgOverOpenCard, ReadOutOverALongNamedCardKeepsTheEarlierRecording)
{
    TRegEcgForm *reg = OpenRecorderWindow();
    ASSERT_NE(reg->ComboBoxDevicesList->count(), 0);
    const QString patient = QString(103, QChar(0x0416));
    reg->EditPacientName->setText(patient);
    reg->ButtonMakeCardClick();
    ASSERT_EQ(Boxes, QStringList{QStringLiteral("Карта успешно создана")});
    const QString stem = Dir + QLatin1Char('/') + patient + QStringLiteral(" 2024-03-05 09-30-00");
    const QString card = stem + QStringLiteral(".vorn");
    ASSERT_EQ(QFile::encodeName(QFileInfo(card).fileName()).size(), 231);
    ASSERT_TRUE(TestFiles::WriteBytes(stem + QStringLiteral(".raw"), "the first exam's recording"));
    ASSERT_TRUE(TestFiles::WriteBytes(stem + QStringLiteral(".wav"), "the first exam's notes"));

    Usb->Memory = TSimRecorderMemory(Recording(3));
    Boxes.clear();
    reg->ButtonMakeCardClick();
    ASSERT_EQ(Boxes.size(), 2) << Boxes.join('|').toStdString();
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("Файлы полной ЭКГ прежнего исследования будут сохранены под другим "
                                                 "именем:\n")));
    const QString keptStem = FileNameFit::Fit(QFileInfo(stem).fileName(), QStringLiteral(" (прежняя запись)"), 255 - 4);
    const QString keptRaw = Dir + QLatin1Char('/') + keptStem + QStringLiteral(".raw");
    const QString keptWav = Dir + QLatin1Char('/') + keptStem + QStringLiteral(".wav");
    EXPECT_EQ(Boxes[1], QStringLiteral("Карта успешно создана\n\nПолная ЭКГ прежнего исследования сохранена под "
                                       "другим именем:\n")
                            + keptRaw + QStringLiteral("\n") + keptWav);
    EXPECT_EQ(TestFiles::ReadBytes(keptRaw), QByteArray("the first exam's recording"));
    EXPECT_EQ(TestFiles::ReadBytes(keptWav), QByteArray("the first exam's notes"));
    EXPECT_LE(QFile::encodeName(QFileInfo(keptRaw).fileName()).size(), 255);
    TEcgCard made;
    EXPECT_EQ(made.LoadCard(card, true), 0);
}

// The user agreed to replace the card, and then another workstation saved
// another card at its name (a temporary renamed over it) before the
// read-out was written: the other card stays whole at its name, the new one
// goes beside, and the box names both files. Where nothing changed after the
// question, the card is replaced in place without a word.
TEST_F(RegEcgOverOpenCard, ACardSavedByAnotherAfterTheQuestionIsKeptAndTheNewGoesBeside)
{
    TRegEcgForm *reg = OpenRecorderWindow();
    ASSERT_NE(reg->ComboBoxDevicesList->count(), 0);
    // Another workstation's card: the first read-out, elsewhere.
    reg->ButtonMakeCardClick();
    ASSERT_EQ(Boxes, QStringList{QStringLiteral("Карта успешно создана")});
    const QByteArray other = TestFiles::ReadBytes(CardPath());
    ASSERT_FALSE(other.isEmpty());
    Usb->Memory = TSimRecorderMemory(Recording(3));

    const struct {
        const char *Name;
        bool OtherSaves;
    } rows[] = {{"another saved after the question", true}, {"nothing changed after the question", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        const QString folder = TestPaths::ScratchDir();
        const QString card = folder + QStringLiteral("/Пробный 2024-03-05 09-30-00.vorn");
        ASSERT_TRUE(TestFiles::WriteBytes(card, "earlier exam"));
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        reg->ComboBoxCardLocation->setEditText(folder);

        QStringList shown;
        bool swapped = false;
        const AppMessageBox::THook outer = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            shown << r.Text;
            if (r.Text.startsWith(QStringLiteral("Файл карты уже присутствует. Перезаписать?")) && row.OtherSaves) {
                const QString temporary = folder + QStringLiteral("/other-workstation.tmp");
                swapped = TestFiles::WriteBytes(temporary, other)
                          && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(card).constData())
                                 == 0;
            }
            return int(r.Buttons == AppMessageBox::ButtonsOk ? AppMessageBox::mrOk : AppMessageBox::mrYes);
        });
        reg->ButtonMakeCardClick();
        AppMessageBox::SetHook(outer);

        ASSERT_EQ(shown.size(), 2) << shown.join('|').toStdString();
        EXPECT_EQ(shown[0], QStringLiteral("Файл карты уже присутствует. Перезаписать?\n") + card);
        const QStringList after = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &f : after) {
            EXPECT_FALSE(f.contains(QStringLiteral(".~lock"))) << f.toStdString();
            EXPECT_FALSE(f.endsWith(QStringLiteral(".tmp"))) << f.toStdString();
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
            EXPECT_TRUE(beside.first().contains(QStringLiteral("(сохранено)"))) << beside.first().toStdString();
            const QString besidePath = folder + QLatin1Char('/') + beside.first();
            EXPECT_EQ(made.LoadCard(besidePath, true), 0) << made.GetLastError().toStdString();
            const QString head = QStringLiteral("Карта успешно создана\n\n");
            ASSERT_TRUE(shown[1].startsWith(head)) << shown[1].toStdString();
            const QString notice = shown[1].mid(head.size());
            EXPECT_TRUE(notice.contains(QStringLiteral("изменился после вопроса о перезаписи"))) << notice.toStdString();
            EXPECT_TRUE(notice.contains(QLatin1Char('\n') + card + QLatin1Char('\n'))) << notice.toStdString();
            EXPECT_TRUE(notice.endsWith(QLatin1Char('\n') + besidePath)) << notice.toStdString();
        } else {
            EXPECT_EQ(after, before);
            EXPECT_NE(TestFiles::ReadBytes(card), QByteArray("earlier exam"));
            EXPECT_NE(TestFiles::ReadBytes(card), other);
            EXPECT_EQ(made.LoadCard(card, true), 0) << made.GetLastError().toStdString();
            EXPECT_EQ(shown[1], QStringLiteral("Карта успешно создана"));
        }
    }
}
