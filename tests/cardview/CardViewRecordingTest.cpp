// A card and its full recording in the card window: a card saved beside
// another file takes its recording (and the notes of that recording) along
// under its new name, leaving the file at the old name as it was; a card
// that knows its exam's measurement id does not show another exam's
// recording as its own; a legacy set saved beside holds only its own files.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "RawRecordingWriter.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "VoiceFileWriter.h"
#include "../card/CardTestUtil.h"
#include "Common/CardSaveGuard.h"
#include "Common/ColorPageControlUnit.h"
#include "card/CardRecording.h"
#include "cardview/ConclusionPage.h"
#include "fullecg/FullEcgFrameUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray VoiceFile(uint32_t id)
{
    return VoiceFileWriter::NoteBlock(id, {}, QByteArray(400, '\x40')) + VoiceFileWriter::AudioBlock(id, QByteArray(800, '\x41'));
}

ino_t Inode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Puts another patient's card over `card`.
void ReplaceByAnotherCard(const QString &card)
{
    const QString other = CardViewTest::MakeXmlCard(40, 2, 99, QStringLiteral("other-patient.vorn"));
    ASSERT_FALSE(other.isEmpty());
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(card).constData()), 0);
}

} // namespace

// Another patient's card put over an open card with its recording: the card
// saved beside finds its recording (and its notes, when they are of that
// recording) under its new name, the box says so, and the files at the old
// name stay exactly as they were.
TEST(CardViewRecording, CardSavedBesideTakesItsRecordingAlong)
{
    const uint32_t id = 0x5A17C0DE;
    struct TCase {
        const char *What;
        uint32_t VoiceId; // the id the notes beside the card carry
        bool NotesGo;
    };
    const TCase cases[] = {
        {"notes of the recording", id, true},
        {"notes of another exam", 0x0BADF00D, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        const QString card = CardViewTest::MakeXmlCard(120, 5, 7, QStringLiteral("two_hour.vorn"));
        ASSERT_FALSE(card.isEmpty());
        const QString dir = QFileInfo(card).absolutePath();
        const QString raw = dir + QStringLiteral("/two_hour.raw"), wav = dir + QStringLiteral("/two_hour.wav");
        const QByteArray recording = RawRecordingWriter::V5File(id, 2, 1000, 6000);
        ASSERT_TRUE(TestFiles::WriteBytes(raw, recording));
        ASSERT_TRUE(TestFiles::WriteBytes(wav, VoiceFile(c.VoiceId)));
        const ino_t rawInode = Inode(raw);

        TWindowRig rig;
        TCardView *view = rig.Open(card);
        ASSERT_TRUE(view->Card()->IsLoaded());
        ASSERT_TRUE(FullEcgTabShown(view));
        TypeConclusion(view, QStringLiteral("\nПравка врача."));
        ReplaceByAnotherCard(card);
        const QByteArray otherCard = CardTest::ReadAll(card);

        rig.Answer = AppMessageBox::mrYes;
        ASSERT_TRUE(view->SaveCardChanges()) << view->GetSaveError().toStdString();
        const QString beside = dir + QStringLiteral("/two_hour (сохранено).vorn");
        const QString besideRaw = dir + QStringLiteral("/two_hour (сохранено).raw");
        const QString besideWav = dir + QStringLiteral("/two_hour (сохранено).wav");
        QString carried = besideRaw;
        if (c.NotesGo)
            carried += QStringLiteral("\n") + besideWav;
        EXPECT_EQ(rig.Boxes, QStringList{CardSaveGuard::ChangedText(card, beside)
                                         + QStringLiteral("\n\nПолная ЭКГ карты сохранена рядом с новым файлом:\n")
                                         + carried});
        EXPECT_EQ(CardTest::ReadAll(besideRaw), recording);
        EXPECT_EQ(Inode(besideRaw), rawInode) << "a second name of the very recording shown";
        EXPECT_EQ(QFileInfo::exists(besideWav), c.NotesGo);
        // Nothing moved from under the file at the old name.
        EXPECT_EQ(CardTest::ReadAll(raw), recording);
        EXPECT_EQ(CardTest::ReadAll(wav), VoiceFile(c.VoiceId));
        EXPECT_EQ(CardTest::ReadAll(card), otherCard);
        rig.View.reset();

        TWindowRig again;
        TCardView *saved = again.Open(beside);
        ASSERT_TRUE(saved->Card()->IsLoaded());
        EXPECT_TRUE(FullEcgTabShown(saved)) << "the card saved beside has its full ECG";
        EXPECT_EQ(saved->FullEcg()->RawData().GetFileName(), besideRaw);
        EXPECT_TRUE(again.Boxes.isEmpty()) << again.Boxes.join('\n').toStdString();
        again.View.reset();
    }
}

// A card made from a read-out that told the exam's measurement id shows a
// recording of that id as its own, and tells why it does not show one of
// another id, at the opening and when asked for it; a card that knows no id
// shows what lies beside it as before.
TEST(CardViewRecording, RecordingOfAnotherExamIsNotShownAsTheCardsOwn)
{
    const uint32_t exam = 0xA1B2C3D4, other = 0x00C0FFEE;
    struct TCase {
        const char *What;
        std::optional<uint32_t> CardId;
        uint32_t RawId;
        bool Shown;
    };
    const TCase cases[] = {
        {"the exam's own recording", exam, exam, true},
        {"another exam's recording", exam, other, false},
        {"a card that knows no id", std::nullopt, other, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        const QString name = QStringLiteral("exam%1").arg(int(&c - cases));
        const QString card = CardViewTest::MakeXmlCard(120, 5, 11, name + QStringLiteral(".vorn"), c.CardId);
        ASSERT_FALSE(card.isEmpty());
        const QString raw = QFileInfo(card).absolutePath() + QLatin1Char('/') + name + QStringLiteral(".raw");
        ASSERT_TRUE(TestFiles::WriteBytes(raw, RawRecordingWriter::V5File(c.RawId, 2, 1000, 6000)));
        TWindowRig rig;
        TCardView *view = rig.Open(card);
        ASSERT_TRUE(view->Card()->IsLoaded());
        EXPECT_EQ(CardRecording::ExamId(*view->Card()), c.CardId);
        EXPECT_EQ(FullEcgTabShown(view), c.Shown);
        const QString refused = CardRecording::OtherExamText(raw, c.RawId, exam);
        EXPECT_EQ(rig.Boxes, c.Shown ? QStringList{} : QStringList{refused});
        if (!c.Shown) {
            EXPECT_TRUE(refused.contains(QStringLiteral("A1B2C3D4")) && refused.contains(QStringLiteral("00C0FFEE")));
        }

        // "Полная ЭКГ" of the main menu opens the file chosen the same way.
        rig.Boxes.clear();
        EXPECT_EQ(view->OpenFullEcg(raw, true), c.Shown ? 0 : 1);
        EXPECT_EQ(FullEcgTabShown(view), c.Shown);
        EXPECT_EQ(rig.Boxes, c.Shown ? QStringList{} : QStringList{refused});
        EXPECT_EQ(view->FullEcg()->RawData().IsLoaded(), c.Shown);
    }
}

// A legacy set loaded without a diary and labels, beside which another
// patient's diary then appears: the set saved beside holds the files the
// card has (no empty diary or labels), and the box names the file that
// appeared, not the main file.
TEST(CardViewRecording, LegacySetSavedBesideHoldsOnlyItsOwnFiles)
{
    LegacyCardWriter w = CardTest::FullCard();
    w.Siblings.erase(TEcgCard::StreamDiary);
    w.Siblings.erase(TEcgCard::StreamLabels);
    const QString card = CardViewTest::WriteLegacy(w, QStringLiteral("Сидоров.crd"));
    ASSERT_FALSE(card.isEmpty());
    TWindowRig rig;
    TCardView *view = rig.Open(card);
    ASSERT_TRUE(view->Card()->IsLoaded());
    TypeConclusion(view, QStringLiteral("\nПравка врача."));
    const QString diary = TEcgCard::LegacyStreamPath(card, TEcgCard::StreamDiary);
    ASSERT_TRUE(TestFiles::WriteBytes(diary, "another patient's diary"));

    rig.Answer = AppMessageBox::mrYes;
    ASSERT_TRUE(view->SaveCardChanges()) << view->GetSaveError().toStdString();
    const QString beside = QFileInfo(card).absolutePath() + QStringLiteral("/Сидоров (сохранено).crd");
    EXPECT_EQ(rig.Boxes, QStringList{CardSaveGuard::AppearedText(diary, beside)});
    for (int i = 0; i < TEcgCard::StreamCount; ++i) {
        const QString file = TEcgCard::LegacyStreamPath(beside, i);
        const bool has = i != TEcgCard::StreamDiary && i != TEcgCard::StreamLabels;
        EXPECT_EQ(QFileInfo::exists(file), has) << file.toStdString();
    }
    EXPECT_EQ(CardTest::ReadAll(diary), QByteArray("another patient's diary"));
    TEcgCard again;
    ASSERT_EQ(again.LoadCard(beside, true), 0) << again.GetLastError().toStdString();
    EXPECT_TRUE(again.GetReportText().endsWith(QStringLiteral("Правка врача."))) << again.GetReportText().toStdString();
    EXPECT_TRUE(again.GetDiaryText().isEmpty());
}

// The measurement id element read as exactly eight hexadecimal digits, else
// as no id at all: a card whose element holds anything else shows the
// recording beside it as a card without an id does, and names no id it
// never held.
TEST(CardViewRecording, MeasurementIdIsEightHexadecimalDigitsOrNone)
{
    const uint32_t recording = 0x5EED00A1;
    struct TCase {
        const char *Text;
        std::optional<uint32_t> Id;
    };
    const TCase cases[] = {
        {"5EED00A1", recording},  {"5eed00a1", recording}, {"0x5EED00", std::nullopt},
        {"+5EED00A", std::nullopt}, {"-5EED00A", std::nullopt}, {"5EED00A", std::nullopt},
        {"5EED00A1F", std::nullopt}, {"5EED 0A1", std::nullopt}, {"garbage!", std::nullopt},
        {"", std::nullopt},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        const QString name = QStringLiteral("idtext%1").arg(int(&c - cases));
        const QString card = CardViewTest::MakeXmlCard(120, 5, 11, name + QStringLiteral(".vorn"), recording);
        ASSERT_FALSE(card.isEmpty());
        QByteArray xml = CardTest::ReadAll(card);
        const QByteArray element = QStringLiteral("<Идентификатор_измерения>").toUtf8();
        ASSERT_TRUE(xml.contains(element + "5EED00A1<"));
        xml.replace(element + "5EED00A1<", element + c.Text + "<");
        ASSERT_TRUE(TestFiles::WriteBytes(card, xml));
        const QString raw = QFileInfo(card).absolutePath() + QLatin1Char('/') + name + QStringLiteral(".raw");
        ASSERT_TRUE(TestFiles::WriteBytes(raw, RawRecordingWriter::V5File(recording, 2, 1000, 6000)));

        TWindowRig rig;
        TCardView *view = rig.Open(card);
        ASSERT_TRUE(view->Card()->IsLoaded());
        EXPECT_EQ(CardRecording::ExamId(*view->Card()), c.Id);
        EXPECT_TRUE(FullEcgTabShown(view));
        EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
    }
}
