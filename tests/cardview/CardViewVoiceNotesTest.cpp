// Voice notes of the recording opened in the card window: which file they
// come from, a damaged file, and the one list window the viewer keeps.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "FakeWaveOut.h"
#include "ProgressWindow.h"
#include "RawRecordingWriter.h"
#include "StalledShare.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "VoiceFileWriter.h"
#include "WaitFor.h"
#include "cardview/CardViewUnit.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "fullecg/RawFileReads.h"
#include "fullecg/VoiceRecListFormUnit.h"
#include "platform/SequentialReads.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/MessageFormUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace V = VoiceFileWriter;

namespace {

constexpr uint32_t kId = 0x4d2;

QByteArray Notes(int count, bool spoilSecond = false)
{
    QByteArray file;
    for (int i = 0; i < count; ++i) {
        V::TNoteFormat f;
        f.Kind = uint32_t(i);
        const QByteArray audio = V::TestAudio(1600, i);
        file += V::NoteBlock(kId, f, audio.left(600));
        V::TBlockSpec b;
        b.Id = kId;
        b.Data = audio.mid(600);
        b.BadCrc = spoilSecond && i == 1;
        file += V::Block(b);
    }
    return file;
}

struct TVoiceRig : TWindowRig {
    QString Dir;
    TCardView *View = nullptr;

    TVoiceRig()
    {
        Dir = TestPaths::ScratchDir();
        LegacyCardWriter w(30, QDate(2024, 3, 21), QTime(10, 15));
        View = Open(CardViewTest::WriteLegacy(w, QStringLiteral("voicecard.ecg")));
    }
    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(Dir).filePath(name);
        EXPECT_TRUE(TestFiles::WriteBytes(path, bytes));
        return path;
    }
    QString Raw(const QString &name) { return Write(name, RawRecordingWriter::V5File(kId, 1, 1000, 600)); }
    TFullEcgFrame *Frame() { return View->FullEcg(); }
};

} // namespace

TEST(CardViewVoiceNotes, NotesComeFromTheFileBesideTheRecording)
{
    struct TCase
    {
        const char *Raw;
        const char *Voice;   // written beside the recording
        QByteArray Bytes;
        const char *Expected; // the file read, relative to the folder
        size_t Notes;
    };
    const TCase cases[] = {
        {"card.raw", "card.wav", Notes(3), "card.wav", 3},
        // The recorder's own layout, exact name only.
        {"VornRawData.dat", "VornWaveData.dat", Notes(2), "VornWaveData.dat", 2},
        {"vornrawdata.dat", "VornWaveData.dat", Notes(2), "vornrawdata.wav", 0},
        {"other.dat", "other.wav", Notes(1), "other.wav", 1},
        // A damaged block of the second note ends the list there, quietly:
        // that note keeps what came before it, the third is gone.
        {"damaged.raw", "damaged.wav", Notes(3, true), "damaged.wav", 2},
        {"junk.raw", "junk.wav", QByteArray(100, 'x'), "junk.wav", 0},
        {"none.raw", "", {}, "none.wav", 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Raw);
        TVoiceRig rig;
        if (*c.Voice)
            rig.Write(QString::fromLatin1(c.Voice), c.Bytes);
        ASSERT_EQ(rig.View->OpenFullEcg(rig.Raw(QString::fromLatin1(c.Raw)), true), 0);
        EXPECT_EQ(rig.Frame()->GetVoiceFileName(), QDir(rig.Dir).filePath(QString::fromLatin1(c.Expected)));
        EXPECT_EQ(rig.Frame()->GetVoiceRecords().size(), c.Notes);
        EXPECT_EQ(rig.Frame()->ButtonShowAudioList->isEnabled(), c.Notes > 0);
        EXPECT_TRUE(rig.Boxes.isEmpty());
        EXPECT_EQ(rig.View->FullSizePages()->currentWidget(), rig.Frame());
    }
}

TEST(CardViewVoiceNotes, OneListWindowThatANewRecordingCloses)
{
    TVoiceRig rig;
    auto log = std::make_shared<TFakeWaveLog>();
    rig.Frame()->MakeAudioThread = [log] {
        return std::make_unique<TAudioThread>(std::make_unique<FakeWaveOut>(log), TAudioThread::TStart::Manual);
    };
    rig.Write(QStringLiteral("a.wav"), Notes(3));
    ASSERT_EQ(rig.View->OpenFullEcg(rig.Raw(QStringLiteral("a.raw")), false), 0);

    rig.Frame()->ButtonShowAudioList->click();
    TVoiceRecListForm *form = rig.Frame()->GetVoiceListForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->Player->ListViewRecords->topLevelItemCount(), 3);
    EXPECT_EQ(form->Player->PanelInfoCaption->text(), QStringLiteral("Список голосовых заметок"));
    // A second click brings the same window forward.
    rig.Frame()->ButtonShowAudioList->click();
    EXPECT_EQ(rig.Frame()->GetVoiceListForm(), form);

    // Closing it frees it and the frame forgets it.
    QPointer<TVoiceRecListForm> guard(form);
    form->close();
    EXPECT_EQ(rig.Frame()->GetVoiceListForm(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());

    // Opening another recording closes an open list window, and the new
    // recording's notes are those the next window shows.
    rig.Frame()->ButtonShowAudioList->click();
    guard = rig.Frame()->GetVoiceListForm();
    ASSERT_FALSE(guard.isNull());
    rig.Write(QStringLiteral("b.wav"), Notes(1));
    ASSERT_EQ(rig.View->OpenFullEcg(rig.Raw(QStringLiteral("b.raw")), false), 0);
    EXPECT_EQ(rig.Frame()->GetVoiceListForm(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    rig.Frame()->ButtonShowAudioList->click();
    ASSERT_NE(rig.Frame()->GetVoiceListForm(), nullptr);
    EXPECT_EQ(rig.Frame()->GetVoiceListForm()->Player->ListViewRecords->topLevelItemCount(), 1);

    // A recording that fails to open hides the page and takes the window along.
    guard = rig.Frame()->GetVoiceListForm();
    EXPECT_EQ(rig.View->OpenFullEcg(rig.Write(QStringLiteral("bad.raw"), QByteArray(64, 'z')), false), 1);
    EXPECT_EQ(rig.Frame()->GetVoiceListForm(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

namespace {

// A share that holds every request for the note file `Notes` after its
// first until let go, and counts them; the recording's go through.
class THeldNotes : public TRawFileReads
{
public:
    explicit THeldNotes(const QString &notes) : Notes(QFileInfo(notes).canonicalFilePath()) {}
    std::atomic<int> Requests{0};
    std::atomic<bool> Holding{false};

    int64_t ReadAt(int fd, int64_t pos, uint8_t *dest, int64_t count) override
    {
        if (QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).canonicalFilePath() == Notes && Requests++ > 0) {
            std::unique_lock<std::mutex> g(Lock);
            Holding = true;
            Going.wait(g, [this] { return Released; });
        }
        return TRawFileReads::ReadAt(fd, pos, dest, count);
    }

    void Release()
    {
        const std::lock_guard<std::mutex> g(Lock);
        Released = true;
        Going.notify_all();
    }

private:
    const QString Notes;
    std::mutex Lock;
    std::condition_variable Going;
    bool Released = false;
};

} // namespace

// "Прервать" while the notes beside the recording are read, their share
// holding the second piece: the recording shows without them at once, and
// their reading ends with that piece, not at the file's end.
TEST(CardViewVoiceNotes, AGiveUpEndsTheReadingOfTheNotes)
{
    TVoiceRig rig;
    rig.View->show();
    QByteArray notes;
    while (notes.size() < 3 * SequentialReads::kPiece) {
        V::TNoteFormat f;
        const QByteArray audio = V::TestAudio(1000000, int(notes.size() % 97));
        notes += V::NoteBlock(kId, f, audio.left(600)) + V::AudioBlock(kId, audio.mid(600));
    }
    const QString voice = rig.Write(QStringLiteral("held.wav"), notes);
    const QString raw = rig.Raw(QStringLiteral("held.raw"));
    auto reads = std::make_shared<THeldNotes>(voice);
    rig.Frame()->RawData().SetFileReads(reads);
    bool clicked = false;
    bool gaveUp = false;
    StalledShare::WhenReady(
        [&] {
            TMessageForm *form = TestWindows::VisibleProgressWindow();
            return reads->Holding && form && form->AbortButton() && form->AbortButton()->isVisible();
        },
        [&] {
            clicked = true;
            QTest::mouseClick(TestWindows::VisibleProgressWindow()->AbortButton(), Qt::LeftButton);
        },
        [&] {
            gaveUp = true;
            reads->Release();
        });
    EXPECT_EQ(rig.View->OpenFullEcg(raw, true), 0);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(gaveUp);
    EXPECT_TRUE(rig.Frame()->GetVoiceRecords().empty());
    EXPECT_FALSE(rig.Frame()->ButtonShowAudioList->isEnabled());
    EXPECT_TRUE(rig.Boxes.isEmpty());
    // The share answers the piece it held; the reading, which holds the
    // share until it ends, asks nothing more of it.
    const long held = reads.use_count();
    reads->Release();
    ASSERT_TRUE(TestWait::WaitFor([&] { return reads.use_count() < held; }));
    EXPECT_EQ(reads->Requests, 2);
}
