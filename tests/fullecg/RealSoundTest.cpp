// Voice playback through a real sound server: the program's own output plays
// a known note into the test server's null sink, and the sink's monitor tells
// what was actually heard — pitch, length, level, pauses and stops.
#include "fullecg/AudioThreadUnit.h"
#include "fullecg/VoicePlayerUnit.h"
#include "fullecg/VoiceRecListFormUnit.h"
#include "fullecg/VoiceRecordUnit.h"

#include "ChildProcess.h"
#include "SoundServer.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "VoiceFileWriter.h"
#include "WaitFor.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace S = SoundServer;

namespace {

// A tone at half of full scale has this RMS at full volume.
constexpr double kFullRms = 0.5 * 32767.0 / std::numbers::sqrt2;

// A voice-note file of one note with this audio; the notes read back from it.
std::vector<TAudioRecord> WriteOneNote(const QString &path, const VoiceFileWriter::TNoteFormat &format,
                                       const QByteArray &audio)
{
    namespace V = VoiceFileWriter;
    QByteArray file = V::NoteBlock(0x5eed, format, audio.left(1000));
    for (qsizetype at = 1000; at < audio.size(); at += 3000)
        file += V::AudioBlock(0x5eed, audio.mid(at, 3000));
    std::vector<TAudioRecord> notes;
    if (!TestFiles::WriteBytes(path, file))
        return notes;
    QString owner;
    ReadVoiceRecordFile(path, owner, notes);
    return notes;
}

// The device menu as the player builds it on its button.
QList<QAction *> DeviceMenuItems(TVoicePlayer &player)
{
    player.PNGButtonConfigClick();
    const QList<QAction *> items = player.PopupMenuDevices->actions();
    player.PopupMenuDevices->hide();
    return items;
}

// The program's output, passed through: what its played-byte counter said
// when the player reset it, which the player does as the note ends. The
// counter is read on the player's thread in the player's own call, so it
// does not depend on when the test looks.
class TCountedAtReset : public TWaveOut
{
public:
    explicit TCountedAtReset(std::unique_ptr<TWaveOut> output) : Output(std::move(output)) {}
    bool Open(int32_t device, const TWaveFormat &format) override { return Output->Open(device, format); }
    void Close() override { Output->Close(); }
    bool Prepare(int32_t buffer, int32_t size) override { return Output->Prepare(buffer, size); }
    void Unprepare(int32_t buffer) override { Output->Unprepare(buffer); }
    bool IsDone(int32_t buffer) const override { return Output->IsDone(buffer); }
    bool Write(int32_t buffer, const uint8_t *data, int32_t size) override { return Output->Write(buffer, data, size); }
    bool Pause() override { return Output->Pause(); }
    bool Restart() override { return Output->Restart(); }
    bool Reset() override
    {
        int64_t played = 0;
        if (Output->GetPosition(played))
            PlayedAtReset.store(played);
        return Output->Reset();
    }
    bool GetPosition(int64_t &bytes) override { return Output->GetPosition(bytes); }
    bool GetVolume(uint32_t &volume) override { return Output->GetVolume(volume); }
    bool SetVolume(uint32_t volume) override { return Output->SetVolume(volume); }
    void Pump() override { Output->Pump(); }

    std::atomic<int64_t> PlayedAtReset{-1};

private:
    std::unique_ptr<TWaveOut> Output;
};

class RealSound : public ::testing::Test
{
public:
    void SetUp() override
    {
        TestApp::EnsureApp();
        S::PrintStackOnAbort();
        ASSERT_TRUE(S::Reachable()) << S::NotReachableText().toStdString();
        Lock = std::make_unique<S::TSinkLock>();
        Device = S::SinkDeviceNumber();
        ASSERT_GE(Device, 0) << "the test sink is not among the sound outputs";
    }

    // Starts a thread on the test sink for a 16-bit note of this format.
    std::unique_ptr<TAudioThread> ThreadFor(int rate, int channels, const QByteArray *audio, int volume,
                                            std::unique_ptr<TWaveOut> output = MakeQtWaveOut())
    {
        auto thread = std::make_unique<TAudioThread>(std::move(output));
        thread->DeviceNumber = Device;
        thread->Channels = uint8_t(channels);
        thread->BitsPerSample = 16;
        thread->SampleRate = rate;
        thread->Audio = audio;
        thread->Volume = volume;
        return thread;
    }

    static int64_t BytesFor(double seconds, int rate, int channels)
    {
        return int64_t(seconds * rate) * channels * 2;
    }

    // Plays a 1 kHz tone at 8 kHz mono into a running recording of the sink
    // and returns once this much of it has been played.
    void PlayMonoTone(double seconds, int volume, double playedSeconds)
    {
        Audio = S::Tone16(kRate, {1000.0}, seconds);
        Rec = std::make_unique<S::TMonitorRecording>(kRate, 1);
        ASSERT_TRUE(Rec->Started());
        Thread = ThreadFor(kRate, 1, &Audio, volume);
        ASSERT_TRUE(Thread->PostRequest(TAudioThread::RequestPlay));
        ASSERT_TRUE(TestWait::WaitFor([&] { return Thread->GetPosition() >= BytesFor(playedSeconds, kRate, 1); }, 20000));
    }

    // Waits until the recording, from `from` on, holds sound followed by half
    // a second of quiet, and gives it and that sound's span (counted from
    // `from`). A note that does not stop never gets there before its end.
    // The recording trails the sink by however long the monitor's reader was
    // held off: a note played to its end has reached it only once the quiet
    // after it has.
    static bool QuietAfterSound(S::TMonitorRecording &rec, int64_t from, std::vector<int16_t> &heard, S::TSpan &span)
    {
        return TestWait::WaitFor([&] {
            heard = rec.Channel(0);
            if (int64_t(heard.size()) <= from)
                return false;
            span = S::SoundSpan(std::vector<int16_t>(heard.begin() + from, heard.end()), rec.Rate());
            return span.Length() > 0 && int64_t(heard.size()) - from - span.End >= rec.Rate() / 2;
        }, 20000);
    }

    static constexpr int kRate = 8000;
    std::unique_ptr<S::TSinkLock> Lock;
    int Device = -1;
    QByteArray Audio;
    std::unique_ptr<S::TMonitorRecording> Rec;
    std::unique_ptr<TAudioThread> Thread;
};

} // namespace

TEST_F(RealSound, NotesReachTheSinkWithTheirPitchAndLength)
{
    struct TCase
    {
        const char *Name;
        int Rate;
        std::vector<double> Tones; // one per channel
        double Seconds;
    };
    const TCase cases[] = {
        {"tone, 8 kHz 16-bit mono", 8000, {1000.0}, 0.8},
        {"note, 16 kHz 16-bit stereo", 16000, {500.0, 1250.0}, 0.6},
    };
    for (const TCase &c : cases) {
        const int channels = int(c.Tones.size());
        const QByteArray audio = S::Tone16(c.Rate, c.Tones, c.Seconds);
        S::TMonitorRecording rec(c.Rate, channels);
        ASSERT_TRUE(rec.Started()) << c.Name;
        auto counted = std::make_unique<TCountedAtReset>(MakeQtWaveOut());
        const TCountedAtReset &output = *counted;
        auto thread = ThreadFor(c.Rate, channels, &audio, 100, std::move(counted));
        ASSERT_TRUE(thread->PostRequest(TAudioThread::RequestPlay));
        ASSERT_TRUE(TestWait::WaitFor([&] { return output.PlayedAtReset.load() >= 0; }, 20000)) << c.Name;
        ASSERT_TRUE(TestWait::WaitFor([&] { return thread->GetState() != TAudioThread::StatePlaying; }, 20000))
            << c.Name;
        ASSERT_EQ(thread->GetState(), TAudioThread::StateIdle) << c.Name << ": " << thread->GetErrorText().toStdString();
        EXPECT_EQ(thread->GetPosition(), 0) << c.Name << ": no device, no position";
        // The note ended once the output had counted all of it played.
        EXPECT_GE(output.PlayedAtReset.load(), audio.size() * 99 / 100) << c.Name;
        std::vector<int16_t> first;
        S::TSpan played;
        ASSERT_TRUE(QuietAfterSound(rec, 0, first, played)) << c.Name;

        for (int ch = 0; ch < channels; ++ch) {
            const std::vector<int16_t> heard = rec.Channel(ch);
            const S::TSpan span = S::SoundSpan(heard, c.Rate);
            const double seconds = double(span.Length()) / c.Rate;
            EXPECT_NEAR(seconds, c.Seconds, c.Seconds * 0.05) << c.Name << ", channel " << ch;
            EXPECT_GE(S::SoundingSamples(heard, c.Rate), span.Length() * 95 / 100) << c.Name << ": gaps";
            const int64_t edge = span.Length() / 10;
            const double f = S::ToneFrequency(heard, c.Rate, span.Begin + edge, span.End - edge);
            EXPECT_NEAR(f, c.Tones[size_t(ch)], c.Tones[size_t(ch)] * 0.02) << c.Name << ", channel " << ch;
            EXPECT_NEAR(S::Rms(heard, span.Begin + edge, span.End - edge), kFullRms, kFullRms * 0.1)
                << c.Name << ", channel " << ch;
        }
    }
}

TEST_F(RealSound, PauseAndStopSilenceTheNoteAndThePositionFollowsIt)
{
    ASSERT_NO_FATAL_FAILURE(PlayMonoTone(4.0, 100, 0.6));
    const int rate = kRate;
    S::TMonitorRecording &rec = *Rec;
    TAudioThread *thread = Thread.get();

    ASSERT_TRUE(thread->PostRequest(TAudioThread::RequestPause));
    ASSERT_TRUE(TestWait::WaitFor([&] { return thread->GetState() == TAudioThread::StatePaused; }));
    const int64_t pausedAt = thread->GetPosition();
    // Where the pause falls in the recording is read from the recording
    // itself: the monitor and this thread may lag each other by any amount
    // on a busy machine. The note sounds up to the pause, then stays quiet.
    std::vector<int16_t> heard;
    S::TSpan before;
    ASSERT_TRUE(QuietAfterSound(rec, 0, heard, before)) << "sound while paused";
    EXPECT_EQ(thread->GetPosition(), pausedAt) << "the position stands while paused";
    // The position counted what was heard: the sound up to the pause.
    const double heardBefore = double(S::SoundingSamples(heard, rate)) / rate;
    EXPECT_NEAR(heardBefore, double(pausedAt) / (2.0 * rate), 0.08);

    // Heard from here on is what the resumed note plays.
    const int64_t resumedFrom = int64_t(heard.size());
    ASSERT_TRUE(thread->PostRequest(TAudioThread::RequestPlay));
    ASSERT_TRUE(TestWait::WaitFor([&] { return thread->GetPosition() >= pausedAt + BytesFor(0.5, rate, 1); }, 20000));
    EXPECT_EQ(thread->GetState(), TAudioThread::StatePlaying);

    ASSERT_TRUE(thread->PostRequest(TAudioThread::RequestStop));
    ASSERT_TRUE(TestWait::WaitFor([&] { return thread->GetState() == TAudioThread::StateIdle; }));
    EXPECT_EQ(thread->GetPosition(), 0);
    S::TSpan after;
    ASSERT_TRUE(QuietAfterSound(rec, resumedFrom, heard, after)) << "sound after the stop";
    const std::vector<int16_t> resumed(heard.begin() + resumedFrom, heard.end());
    // At least the half second the position went on, at the note's level.
    const double heardAfter = double(S::SoundingSamples(resumed, rate)) / rate;
    EXPECT_GT(heardAfter, 0.45) << "no sound after resuming";
    EXPECT_GT(S::Rms(resumed, after.Begin, after.End), kFullRms * 0.5);
    // Heard in all: well short of the 4 s note.
    EXPECT_LT(heardBefore + heardAfter, 3.0);
}

TEST_F(RealSound, VolumeSetsTheLevelAtOpeningAndWhilePlaying)
{
    // 25 when the device opens, 100 from 0.8 s on. The note runs on long after
    // the change, so a test thread that a busy machine holds off for a while
    // before it posts the change still has the loud end to measure.
    ASSERT_NO_FATAL_FAILURE(PlayMonoTone(4.0, 25, 0.8));
    const int rate = kRate;
    S::TMonitorRecording &rec = *Rec;
    TAudioThread *thread = Thread.get();
    ASSERT_TRUE(thread->PostRequest(TAudioThread::RequestVolume, 100));
    ASSERT_TRUE(TestWait::WaitFor([&] { return thread->GetState() == TAudioThread::StateIdle; }, 20000))
        << thread->GetErrorText().toStdString();
    std::vector<int16_t> heard;
    S::TSpan played;
    ASSERT_TRUE(QuietAfterSound(rec, 0, heard, played));
    const S::TSpan span = S::SoundSpan(heard, rate, 100.0);
    ASSERT_GT(span.Length(), rate);
    const double quiet = S::Rms(heard, span.Begin + rate / 10, span.Begin + rate / 2);
    const double loud = S::Rms(heard, span.End - rate / 2, span.End - rate / 10);
    EXPECT_NEAR(loud, kFullRms, kFullRms * 0.1);
    EXPECT_NEAR(quiet / loud, 0.25, 0.03);
}

TEST_F(RealSound, VoiceListPlaysThroughTheOutputChosenInItsMenu)
{
    VoiceFileWriter::TNoteFormat fmt;
    fmt.Bits = 16;
    fmt.Rate = 8000;
    const QString path = QDir(TestPaths::ScratchDir()).filePath("notes.wav");
    const std::vector<TAudioRecord> notes = WriteOneNote(path, fmt, S::Tone16(8000, {1000.0}, 1.0));
    ASSERT_EQ(notes.size(), 1u);

    TVoiceRecListForm form(nullptr, nullptr);
    form.SetRecords(path, notes);
    form.show();
    TVoicePlayer &player = *form.Player;

    QAction *sink = nullptr;
    for (QAction *a : DeviceMenuItems(player))
        if (a->text() == QLatin1String(S::kSinkDescription))
            sink = a;
    ASSERT_NE(sink, nullptr) << "the device menu does not name the test output";
    ASSERT_TRUE(sink->isEnabled());
    sink->trigger();
    EXPECT_EQ(player.GetDeviceNumber(), Device);

    S::TMonitorRecording rec(8000, 1);
    ASSERT_TRUE(rec.Started());
    player.PNGButtonPlayClick();
    // Heard, then stopped. "Воспроизведение" shows only when a tick of the
    // status timer falls within the second the note plays, and a busy machine
    // may hold the window's thread off for that long: what the note did is
    // told by the sink and the thread, and the status line by its last word.
    ASSERT_TRUE(TestWait::WaitFor([&] {
        return S::SoundingSamples(rec.Channel(0), 8000, 100.0) >= 8000 / 2
            && player.AudioThread().GetState() == TAudioThread::StateIdle
            && player.GetStatusText() == QStringLiteral("Заметка 1: Остановлено");
    }, 20000)) << player.GetStatusText().toStdString();
    std::vector<int16_t> heard;
    S::TSpan played;
    ASSERT_TRUE(QuietAfterSound(rec, 0, heard, played));
    const S::TSpan span = S::SoundSpan(heard, 8000, 100.0);
    EXPECT_NEAR(double(span.Length()) / 8000, 1.0, 0.05);
    EXPECT_NEAR(S::ToneFrequency(heard, 8000, span.Begin + 800, span.End - 800), 1000.0, 20.0);
    // The list plays at its initial volume of 25.
    EXPECT_NEAR(S::Rms(heard, span.End - 4000, span.End - 800), kFullRms * 0.25, kFullRms * 0.03);
    form.close();
}

// Without a sound server the device menu offers nothing to pick and a note
// ends at once in "Остановлено". The program looks for outputs once, when it
// first plays, so this runs in a process of its own pointed at no server.
TEST(RealSoundWithoutServer, MenuHasNoDevicesAndPlaybackStops)
{
    if (ChildProcess::IsChild()) {
        TestApp::EnsureApp();
        const QString path = QDir(TestPaths::ScratchDir()).filePath("notes.wav");
        const std::vector<TAudioRecord> notes =
            WriteOneNote(path, VoiceFileWriter::TNoteFormat{}, VoiceFileWriter::TestAudio(4000, 1));
        ASSERT_EQ(notes.size(), 1u);
        TVoiceRecListForm form(nullptr, nullptr);
        form.SetRecords(path, notes);
        form.show();
        TVoicePlayer &player = *form.Player;
        const QList<QAction *> items = DeviceMenuItems(player);
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0]->text(), QStringLiteral("Нет устройств для воспроизведения"));
        EXPECT_FALSE(items[0]->isEnabled());
        player.PNGButtonPlayClick();
        ASSERT_TRUE(TestWait::WaitFor([&] { return player.GetStatusText() == QStringLiteral("Заметка 1: Остановлено"); }));
        EXPECT_EQ(player.AudioThread().GetState(), TAudioThread::StateError);
        EXPECT_EQ(player.AudioThread().GetErrorText(), QStringLiteral("Ошибка при открытии звуковой карты"));
        form.close();
        return;
    }
    TestApp::EnsureApp();
    QProcessEnvironment env;
    env.insert(QStringLiteral("PULSE_SERVER"),
               QStringLiteral("unix:") + QDir(TestPaths::ScratchDir()).filePath("no-server/native"));
    const ChildProcess::TResult r =
        ChildProcess::RunTest(QStringLiteral("RealSoundWithoutServer.MenuHasNoDevicesAndPlaybackStops"), env);
    EXPECT_TRUE(r.Passed()) << r.Output.toStdString();
}
