// The voice-note player on a fake sound output: everything runs on one
// virtual clock (the thread's turns, the device's playing and the status
// timer advance together), so what reached the speaker can be compared byte
// for byte.
#include "fullecg/VoicePlayerUnit.h"

#include "FakeWaveOut.h"
#include "ManualTimerSource.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "VoiceFileWriter.h"
#include "Common/AppMessageBox.h"
#include "Common/GraphControlUnit.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace V = VoiceFileWriter;

namespace {

// Every block built here carries this one id, even across different notes in a file, so the reader
// has to tell notes apart by their header blocks and not by a change of id.
constexpr uint32_t kId = 0x0badcafe;

// The format tag defaults to 1, PCM, so only a case about the tag itself has to pass one.
V::TNoteFormat Format(uint32_t kind, uint8_t bits, uint8_t channels, uint32_t rate, uint16_t tag = 1)
{
    V::TNoteFormat f;
    f.Kind = kind;
    f.Bits = bits;
    f.Channels = channels;
    f.Rate = rate;
    f.FormatTag = tag;
    return f;
}

// A note split over a header block and audio blocks of at most 3000 bytes.
QByteArray Note(const V::TNoteFormat &format, const QByteArray &audio)
{
    QByteArray file = V::NoteBlock(kId, format, audio.left(1000));
    // The header block takes the first 1000 bytes and these blocks the rest: 8000 bytes of audio
    // become 1000 + 3000 + 3000 + 1000, while audio of 1000 bytes or less adds no block here.
    for (qsizetype at = 1000; at < audio.size(); at += 3000)
        file += V::AudioBlock(kId, audio.mid(at, 3000));
    return file;
}

// Drives a real player and its audio thread object without real time. A click only posts work;
// nothing reaches the fake device until Run gives the thread a turn, so tests click, then Run,
// then look at Log, the thread state or the status texts.
class VoicePlayerTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        TestApp::EnsureApp();
        // The log is shared with the fake output, so the test can read it whatever the player does
        // with the output itself.
        Log = std::make_shared<TFakeWaveLog>();
        auto out = std::make_unique<FakeWaveOut>(Log);
        // The raw pointer is taken before the output is moved into the thread. The player then
        // owns the output, so Fake is valid only as long as this Player lives.
        Fake = out.get();
        Player = std::make_unique<TVoicePlayer>(nullptr, QStringLiteral("Список голосовых заметок"), 36, &Clock,
                                                std::make_unique<TAudioThread>(std::move(out),
                                                                               TAudioThread::TStart::Manual));
        // Fixed names stand in for the machine's real outputs, so the device menu is the same on
        // every machine.
        Player->OutputNames = [] { return QStringList{QStringLiteral("Динамики"), QStringLiteral("Наушники")}; };
        Player->resize(640, 300);
        Player->show();
        Player->Start();
    }

    // Notes: 0 the doctor's, 1 s of 8-bit mono; 1 a patient's mark, 0.5 s of
    // 16-bit stereo; 2 a patient's mark, 0.25 s of 8-bit mono.
    void LoadThreeNotes(const QByteArray &extra = {})
    {
        // Sizes follow from the formats: 8000 bytes at 8000 a second is 1 s, 16000 bytes at 32000
        // a second (4-byte frames) is 0.5 s, and 2000 bytes at 8000 a second is 0.25 s. Other
        // tests rely on these byte counts.
        Audio = {V::TestAudio(8000, 1), V::TestAudio(16000, 2), V::TestAudio(2000, 3)};
        const QByteArray file = Note(Format(0, 8, 1, 8000), Audio[0]) + Note(Format(1, 16, 2, 8000), Audio[1]) +
                                Note(Format(1, 8, 1, 8000), Audio[2]) + extra;
        Path = QDir(TestPaths::ScratchDir()).filePath("card.wav");
        // A failed assertion here leaves only this helper; the calling test still runs on, with no
        // records set.
        ASSERT_TRUE(TestFiles::WriteBytes(Path, file));
        QString name;
        std::vector<TAudioRecord> notes;
        ReadVoiceRecordFile(Path, name, notes);
        Player->SetRecords(name, notes);
    }

    // The note's audio as the player hands it over (faded in).
    QByteArray Loaded(int i)
    {
        QByteArray stream;
        int current = -1;
        EXPECT_EQ(LoadVoiceRecordData(Path, Player->Records(), stream, current, i), 0);
        return stream;
    }

    // 10 ms of everything: the thread's turn, the device, the status timer.
    void Run(int ms)
    {
        // The order within a step matters: the thread acts on requests first, then the device
        // plays 10 ms, then the timers fire and see the result. Time moves in whole steps, so
        // Run(15) advances 20 ms.
        for (int t = 0; t < ms; t += 10) {
            Player->AudioThread().Turn();
            Fake->Advance(10);
            Clock.Advance(10);
        }
    }
    int State() { return Player->AudioThread().GetState(); }
    void SelectRow(int row)
    {
        // The old selection is cleared first so that exactly one row is selected when play looks
        // for its note.
        Player->ListViewRecords->clearSelection();
        Player->ListViewRecords->topLevelItem(row)->setSelected(true);
    }

    // Declared before Player, so it is destroyed after it; the player holds this clock's address
    // for its whole life.
    ManualTimerSource Clock;
    std::shared_ptr<TFakeWaveLog> Log;
    FakeWaveOut *Fake = nullptr;
    std::unique_ptr<TVoicePlayer> Player;
    std::vector<QByteArray> Audio;
    QString Path;
};

} // namespace

TEST_F(VoicePlayerTest, ListShowsTheNotesWithTheFirstSelected)
{
    LoadThreeNotes();
    QTreeWidget *list = Player->ListViewRecords;
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Номер"));
    EXPECT_EQ(list->columnWidth(0), 64);
    EXPECT_EQ(list->columnWidth(4), 150);
    // Half a second shows as 00:00, since the length drops fractions of a second.
    EXPECT_EQ(list->topLevelItem(1)->text(3), QStringLiteral("00:00"));
    EXPECT_EQ(list->topLevelItem(0)->text(4), QStringLiteral("Отметка врача"));
    EXPECT_EQ(list->topLevelItem(2)->text(4), QStringLiteral("Отметка пациента"));
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    EXPECT_EQ(Player->GetStatusText(), QStringLiteral("Ожидание"));
    EXPECT_EQ(Player->GetPositionText(), QStringLiteral("- / -"));
    EXPECT_EQ(Player->TrackBar1->toolTip(), QStringLiteral("Громкость, 25%"));
    EXPECT_FALSE(Player->PNGButtonSave->isEnabled());
}

TEST_F(VoicePlayerTest, EmptyListPlaysNothing)
{
    Player->SetRecords(QString(), {});
    Player->PNGButtonPlayClick();
    Player->PNGButtonNextClick();
    Run(100);
    EXPECT_EQ(Player->GetCurrentNote(), -1);
    // Not one call reached the device, so an empty list does not even try to open it.
    EXPECT_EQ(Log->Calls, 0);
    EXPECT_EQ(Player->GetStatusText(), QStringLiteral("Ожидание"));
}

TEST_F(VoicePlayerTest, PlaysTheSelectedNoteAndSwitchesToAnother)
{
    LoadThreeNotes();
    Player->PNGButtonPlayClick();
    Run(200);
    ASSERT_EQ(State(), TAudioThread::StatePlaying);
    EXPECT_EQ(Player->GetCurrentNote(), 0);
    EXPECT_EQ(Player->GetStatusText(), QStringLiteral("Заметка 1: Воспроизведение"));
    EXPECT_EQ(Player->GetPositionText(), QStringLiteral("00:00 / 00:01"));
    EXPECT_FALSE(Player->PNGButtonConfig->isEnabled());
    // Progress is counted in bytes of audio, not in time: 8000 is the size of note 0.
    EXPECT_EQ(Player->GetProgressMax(), 8000);
    EXPECT_TRUE(Loaded(0).startsWith(Log->Played));

    // Another row and play: the first note stops, the third starts from its beginning.
    SelectRow(2);
    Log->Played.clear();
    const int closes = Log->Closes->load();
    Player->PNGButtonPlayClick();
    // There is no Run between the click and this check, so the first note's device must be closed
    // within the click itself, before the new note takes over.
    EXPECT_EQ(Log->Closes->load(), closes + 1);
    EXPECT_EQ(Player->GetCurrentNote(), 2);
    Run(100);
    ASSERT_EQ(State(), TAudioThread::StatePlaying);
    // Play on the note that plays changes nothing.
    Player->PNGButtonPlayClick();
    EXPECT_EQ(Log->Closes->load(), closes + 1);
    // The limit of 100 steps is one second of virtual time for a 0.25 s note; a note that never
    // ends fails the next assertion instead of hanging the test.
    for (int i = 0; i < 100 && State() == TAudioThread::StatePlaying; ++i)
        Run(10);
    ASSERT_EQ(State(), TAudioThread::StateIdle);
    // 2000 bytes in 400-byte buffers: five whole buffers, no padding.
    EXPECT_EQ(Log->Played, Loaded(2));
    // The status line follows the thread only when its timer fires, so it needs some time after
    // the thread has gone idle.
    Run(100);
    EXPECT_EQ(Player->GetStatusText(), QStringLiteral("Заметка 3: Остановлено"));
    EXPECT_TRUE(Player->PNGButtonConfig->isEnabled());
}

TEST_F(VoicePlayerTest, PausedNoteResumesWhereItStopped)
{
    LoadThreeNotes();
    Player->PNGButtonPlayClick();
    Run(300);
    Player->PNGButtonPauseClick();
    // One turn is enough for the thread to take the pause request; what was played up to then is
    // the reference for the silence that follows.
    Run(10);
    ASSERT_EQ(State(), TAudioThread::StatePaused);
    const QByteArray heard = Log->Played;
    Run(500);
    EXPECT_EQ(Log->Played, heard);
    EXPECT_EQ(Player->GetStatusText(), QStringLiteral("Заметка 1: Пауза"));
    // At one byte per sample, mono, the progress position must equal the number of bytes the
    // device has played.
    EXPECT_EQ(Player->GetProgressPosition(), heard.size());

    Player->PNGButtonPlayClick();
    for (int i = 0; i < 200 && State() != TAudioThread::StateIdle; ++i)
        Run(10);
    ASSERT_EQ(State(), TAudioThread::StateIdle);
    // Once through, nothing repeated or skipped.
    EXPECT_EQ(Log->Played, Loaded(0));
    // Pausing and resuming must not reset the device, which would drop the buffers already queued
    // and lose part of the note.
    EXPECT_EQ(Log->Resets, 1); // the closing one only
}

TEST_F(VoicePlayerTest, MuteSendsSilenceAndTheSliderUnmutes)
{
    LoadThreeNotes();
    Player->TrackBar1->setValue(40);
    EXPECT_EQ(Player->TrackBar1->toolTip(), QStringLiteral("Громкость, 40%"));
    Player->PNGButtonPlayClick();
    Run(50);
    // The percentage is scaled to 16 bits and the same level is put in both halves of the volume
    // word: 40 * 65535 / 100 = 26214, or 0x6666, so the device sees 0x66666666.
    const uint32_t w40 = 40 * 65535 / 100;
    EXPECT_EQ(Log->Volume, w40 | w40 << 16);

    Player->PNGButtonMuteClick();
    Run(10);
    EXPECT_TRUE(Player->IsMuted());
    EXPECT_EQ(Log->Volume, 0u);
    EXPECT_EQ(Player->TrackBar1->toolTip(), QStringLiteral("Громкость, отключено"));
    // Muting changes only what is sent to the device; the player keeps the chosen volume to return
    // to.
    EXPECT_EQ(Player->GetVolume(), 40);

    // Unmuting restores the volume kept while muted.
    Player->PNGButtonMuteClick();
    Run(10);
    EXPECT_EQ(Log->Volume, w40 | w40 << 16);

    Player->PNGButtonMuteClick();
    Run(10);
    // Moving the slider while muted both unmutes and sets the new level, with no second click on
    // the mute button.
    Player->TrackBar1->setValue(60);
    Run(10);
    EXPECT_FALSE(Player->IsMuted());
    const uint32_t w60 = 60 * 65535 / 100;
    EXPECT_EQ(Log->Volume, w60 | w60 << 16);
    EXPECT_EQ(Player->TrackBar1->toolTip(), QStringLiteral("Громкость, 60%"));

    // A note started while muted opens at volume 0.
    Player->PNGButtonMuteClick();
    SelectRow(1);
    Player->PNGButtonPlayClick();
    Run(10);
    EXPECT_EQ(Log->Volume, 0u);
}

TEST_F(VoicePlayerTest, ProgressClickSeeksToAWholeFrame)
{
    LoadThreeNotes();
    SelectRow(1); // 16-bit stereo: 4 bytes a frame
    Player->PNGButtonPlayClick();
    Run(50);
    ASSERT_EQ(State(), TAudioThread::StatePlaying);
    const int w = Player->PaintBox2->width();
    ASSERT_GT(w, 100);
    const QByteArray note = Loaded(1);
    const int xs[] = {w / 2, w / 3 + 1, 7, w - 1};
    for (int x : xs) {
        // Rounds 16000 * x / w to the nearest byte in whole numbers by adding half the divisor.
        // With w = 300 and x = 7 this is 224300 / 600 = 373, and the next line brings it down to
        // the frame start at 372.
        const int64_t nearest = (16000LL * x * 2 + w) / (2LL * w);
        // The limit of 15999 keeps a click at the far end inside the note: 15999 / 4 * 4 = 15996,
        // the last whole frame.
        const int64_t expected = std::min<int64_t>(nearest, 15999) / 4 * 4;
        Player->PaintBox2MouseDown(Qt::LeftButton, x);
        // The click has only posted the seek, so clearing the log now leaves in it just what plays
        // from the new position.
        Log->Played.clear();
        Run(10);
        // The position is taken at the turn, before the device plays on.
        EXPECT_EQ(expected % 4, 0) << x;
        EXPECT_EQ(Player->AudioThread().GetPosition(), expected) << x;
        ASSERT_FALSE(Log->Played.isEmpty()) << x;
        // The played bytes are cut to what remains of the note after the seek, so anything the
        // device got past the note's end is not compared.
        EXPECT_TRUE(note.mid(expected).startsWith(Log->Played.left(note.size() - expected))) << x;
        // A seek close to the end may let the note finish within the step, after which there is
        // nothing left to seek in.
        if (State() != TAudioThread::StatePlaying)
            break;
    }
    // The right button, or a stopped player, does not seek.
    Player->PNGButtonStopClick();
    Run(10);
    Player->PaintBox2MouseDown(Qt::LeftButton, w / 2);
    Run(10);
    EXPECT_EQ(Player->AudioThread().GetPosition(), 0);
    EXPECT_EQ(Player->GetProgressPosition(), 0);
}

TEST_F(VoicePlayerTest, ProgressBarFillsItsShareInEvenPixels)
{
    LoadThreeNotes();
    Player->PNGButtonPlayClick();
    Run(510); // about half of the one-second note
    Player->PNGButtonPauseClick();
    // Pausing holds the position still, and the wait lets the status timer bring the bar up to
    // date before it is drawn.
    Run(200);
    const QImage bar = Player->RenderProgressBar();
    const int64_t inner = bar.width() - 2;
    // The frame takes one pixel on each side, and the fill is cut to an even width: with 301 inner
    // pixels and position 4080, 301 * 4080 / 8000 = 153 becomes 152.
    const int64_t fill = (inner * Player->GetProgressPosition() / 8000) & ~1;
    ASSERT_GT(fill, 10);
    EXPECT_EQ(bar.pixelColor(0, 5), QColor(Qt::black));
    EXPECT_EQ(bar.pixelColor(1, 5), QColor(48, 144, 244));
    EXPECT_EQ(bar.pixelColor(int(fill), 5), QColor(48, 144, 244));
    // Pixel 0 is the frame, so the fill covers pixels 1 to `fill` and the next one is already
    // background.
    EXPECT_EQ(bar.pixelColor(int(fill) + 1, 5), QColor(Qt::white));
    const QImage status = Player->RenderStatusLine();
    EXPECT_EQ(status.pixelColor(1, 1), QColor(Qt::black));
}

TEST_F(VoicePlayerTest, PrevAndNextStopAtTheEnds)
{
    LoadThreeNotes();
    Player->PNGButtonPlayClick();
    Run(20);
    Player->PNGButtonPrevClick();
    EXPECT_EQ(Player->GetCurrentNote(), 0);
    Player->PNGButtonNextClick();
    Player->PNGButtonNextClick();
    EXPECT_EQ(Player->GetCurrentNote(), 2);
    EXPECT_TRUE(Player->ListViewRecords->topLevelItem(2)->isSelected());
    Player->PNGButtonNextClick();
    EXPECT_EQ(Player->GetCurrentNote(), 2);
    Player->PNGButtonPrevClick();
    EXPECT_EQ(Player->GetCurrentNote(), 1);
    Run(20);
    EXPECT_EQ(State(), TAudioThread::StatePlaying);
    // Note 1 is the only stereo note, so two channels show that the device was opened again in
    // this note's own format.
    EXPECT_EQ(Log->Format.Channels, 2);
}

TEST_F(VoicePlayerTest, RepeatStartsTheNoteAgain)
{
    LoadThreeNotes();
    SelectRow(2);
    Player->PNGButtonRepeatClick();
    EXPECT_TRUE(Player->IsRepeat());
    EXPECT_TRUE(Player->PNGButtonRepeat->isChecked());
    Player->PNGButtonPlayClick();
    // Long enough for the 0.25 s note to play through at least twice and still be sounding.
    Run(800);
    EXPECT_EQ(State(), TAudioThread::StatePlaying);
    const QByteArray note = Loaded(2);
    // The second pass must follow the first byte for byte, with no gap or padding between them.
    EXPECT_EQ(Log->Played.left(2 * note.size()), note + note);
    // Turning repeat off in the middle of a pass lets that pass finish; only the next start is
    // dropped.
    Player->PNGButtonRepeatClick();
    for (int i = 0; i < 100 && State() == TAudioThread::StatePlaying; ++i)
        Run(10);
    EXPECT_EQ(State(), TAudioThread::StateIdle);
}

TEST_F(VoicePlayerTest, NoteOfAFormatTheDeviceCannotTakeIsRefused)
{
    // Tag 2 (not PCM), 4,000 Hz, 24-bit and 3 channels: each is refused with
    // a message before anything reaches the device.
    const struct
    {
        const char *Name;
        V::TNoteFormat Format;
    } cases[] = {
        {"tag", Format(1, 8, 1, 8000, 2)},
        {"rate", Format(1, 8, 1, 4000)},
        {"bits", Format(1, 24, 1, 8000)},
        {"channels", Format(1, 16, 3, 8000)},
        {"huge rate", Format(1, 16, 2, 0xFFFFFFFFu)},
    };
    // The last case uses a rate that would turn into -1 in a signed 32-bit number, so a check for
    // too low a rate alone is not what it tries.
    for (const auto &c : cases) {
        // Called again by hand to give each case a new player and an empty log; otherwise the
        // playback at the end of one case would spoil the next one's check for no device calls.
        SetUp();
        LoadThreeNotes(Note(c.Format, V::TestAudio(1200, 4)));
        ASSERT_EQ(Player->Records().size(), 4u) << c.Name;
        QStringList shown;
        // The hook answers the message box in place of the user, so no window waits for a click.
        // It refers to the local `shown`, so it has to be taken out before this pass of the loop
        // ends.
        auto old = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            shown << r.Text;
            return int(AppMessageBox::mrOk);
        });
        SelectRow(3);
        Player->PNGButtonPlayClick();
        Run(100);
        AppMessageBox::SetHook(old);
        // Comparing the whole list also fails if the message comes up twice.
        EXPECT_EQ(shown, QStringList{QStringLiteral("Неверный формат звуковой заметки")}) << c.Name;
        EXPECT_EQ(Log->Calls, 0) << c.Name;
        EXPECT_TRUE(Log->Played.isEmpty()) << c.Name;
        EXPECT_EQ(State(), TAudioThread::StateIdle) << c.Name;
        // The list goes on from the refused note.
        Player->PNGButtonPrevClick();
        Run(20);
        EXPECT_EQ(State(), TAudioThread::StatePlaying) << c.Name;
    }
}

TEST_F(VoicePlayerTest, DeviceMenuListsTheOutputsAndPicksOne)
{
    LoadThreeNotes();
    Player->PNGButtonConfigClick();
    QList<QAction *> items = Player->PopupMenuDevices->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Динамики"));
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    // Picking an entry sets the device number by its place in the list, so the second entry gives
    // 1.
    items[1]->trigger();
    Player->PopupMenuDevices->hide();
    EXPECT_EQ(Player->GetDeviceNumber(), 1);

    // Device 1 is gone by the time the note plays: the status says it stopped.
    Log->Devices = 1;
    Player->PNGButtonPlayClick();
    Run(200);
    EXPECT_EQ(State(), TAudioThread::StateError);
    EXPECT_EQ(Player->GetStatusText(), QStringLiteral("Заметка 1: Остановлено"));

    Player->OutputNames = [] { return QStringList(); };
    Player->PNGButtonConfigClick();
    // The menu is filled anew on each click, so the actions must be fetched again; those read
    // earlier belong to the former list.
    items = Player->PopupMenuDevices->actions();
    Player->PopupMenuDevices->hide();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Нет устройств для воспроизведения"));
    // The single entry is a notice, not an output, and is disabled so that it cannot be picked as
    // device 0.
    EXPECT_FALSE(items[0]->isEnabled());
}
