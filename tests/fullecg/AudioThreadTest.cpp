// Voice playback: the player's state machine on a fake sound output driven
// turn by turn on a virtual clock, once on its own thread, and once on the
// real output where the machine has one.
#include "fullecg/AudioThreadUnit.h"

#include "FakeWaveOut.h"
#include "VoiceFileWriter.h"
#include "fullecg/VoiceRecordUnit.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QAudioDevice>
#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The note a thread plays, as the window hands it over: its audio and format.
void GiveNote(TAudioThread &thread, const QByteArray &audio, uint8_t bits = 8, int rate = 8000, uint8_t channels = 1)
{
    thread.Audio = &audio;
    thread.BitsPerSample = bits;
    thread.SampleRate = rate;
    thread.Channels = channels;
    thread.FormatTag = 1;
}

class AudioThreadTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        Log = std::make_shared<TFakeWaveLog>();
        auto out = std::make_unique<FakeWaveOut>(Log);
        Fake = out.get();
        Thread = std::make_unique<TAudioThread>(std::move(out), TAudioThread::TStart::Manual);
        SetAudio(VoiceFileWriter::TestAudio(8000));
    }

    void SetAudio(const QByteArray &audio, uint8_t bits = 8, int rate = 8000, uint8_t channels = 1)
    {
        Audio = audio;
        GiveNote(*Thread, Audio, bits, rate, channels);
    }

    // One 10 ms turn of the player, then 10 ms of the sound device.
    void Turns(int n)
    {
        for (int i = 0; i < n; ++i) {
            Thread->Turn();
            Fake->Advance(10);
        }
    }
    void Post(int32_t request, int32_t arg = 0)
    {
        ASSERT_TRUE(Thread->PostRequest(request, arg));
        Turns(1);
    }
    int TurnsUntilIdle(int limit = 2000)
    {
        for (int n = 1; n <= limit; ++n) {
            Turns(1);
            if (Thread->GetState() != TAudioThread::StatePlaying)
                return n;
        }
        return -1;
    }

    std::shared_ptr<TFakeWaveLog> Log;
    FakeWaveOut *Fake = nullptr;
    std::unique_ptr<TAudioThread> Thread;
    QByteArray Audio;
};

} // namespace

TEST(AudioThreadBuffers, FiftyMillisecondsOfWholeFrames)
{
    EXPECT_EQ(TAudioThread::BufferSizeFor(1, 8, 8000), 400);
    EXPECT_EQ(TAudioThread::BufferSizeFor(1, 16, 8000), 800);
    // 22,050 Hz does not divide into 50 ms: 1102 whole frames, not 4410 bytes
    // (which would split a stereo frame between two buffers).
    EXPECT_EQ(TAudioThread::BufferSizeFor(2, 16, 22050), 4408);
    EXPECT_EQ(TAudioThread::BufferSizeFor(2, 16, 48000), 9600);
}

TEST_F(AudioThreadTest, PlaysTheNoteToItsEndAndCloses)
{
    Thread->Volume = 100;
    EXPECT_EQ(Thread->GetPosition(), 0);
    Post(TAudioThread::RequestPlay);
    EXPECT_EQ(Thread->GetState(), TAudioThread::StatePlaying);
    EXPECT_EQ(Log->Volume, 0xFFFFFFFFu);
    Turns(30);
    Thread->Turn(); // the position is taken at the turn, before the device plays on
    EXPECT_EQ(Thread->GetPosition(), Log->Played.size());
    EXPECT_GT(Thread->GetPosition(), 0);
    const int turns = TurnsUntilIdle();
    // One second of audio, plus the queue draining: about 100 turns in all.
    EXPECT_GT(turns + 31, 100);
    EXPECT_LT(turns + 31, 115);
    EXPECT_EQ(Thread->GetState(), TAudioThread::StateIdle);
    EXPECT_EQ(Log->Played, Audio);
    EXPECT_FALSE(Log->Open);
    EXPECT_EQ(Log->Volume, 0x80008000u); // the device's own volume is back
    EXPECT_EQ(Thread->GetPosition(), 0);
}

namespace {

// An output that gives each buffer back played the moment it takes it: what
// the sound server's client reports once its clock has run ahead of the
// sound, after the server ran dry while a busy machine held the player off.
class TEagerWaveOut : public FakeWaveOut
{
public:
    using FakeWaveOut::FakeWaveOut;
    bool Write(int32_t buffer, const uint8_t *data, int32_t size) override
    {
        const bool written = FakeWaveOut::Write(buffer, data, size);
        Advance(60); // longer than a buffer plays
        return written;
    }
};

} // namespace

// Every buffer back at once is a device that ran dry, not the note's end:
// the player feeds it the rest of the note (it used to close the device
// after the first buffer and leave the note unplayed, its position at 0).
TEST(AudioThreadDryOutput, ABufferPlayedAtOnceDoesNotEndTheNote)
{
    auto log = std::make_shared<TFakeWaveLog>();
    TAudioThread thread(std::make_unique<TEagerWaveOut>(log), TAudioThread::TStart::Manual);
    const QByteArray audio = VoiceFileWriter::TestAudio(8000, 5);
    GiveNote(thread, audio);
    ASSERT_TRUE(thread.PostRequest(TAudioThread::RequestPlay));
    int turns = 0;
    int64_t furthest = 0;
    do {
        thread.Turn();
        furthest = std::max(furthest, thread.GetPosition());
    } while (thread.GetState() == TAudioThread::StatePlaying && ++turns < 1000);
    EXPECT_EQ(thread.GetState(), TAudioThread::StateIdle);
    EXPECT_EQ(log->Played.size(), audio.size());
    EXPECT_TRUE(log->Played == audio);
    EXPECT_GT(furthest, audio.size() / 2) << "the position follows the note";
    EXPECT_FALSE(log->Open);
}

TEST_F(AudioThreadTest, ShortNoteIsOnePaddedBufferAndRepeatStartsOver)
{
    const QByteArray note = VoiceFileWriter::TestAudio(150);
    SetAudio(note);
    Post(TAudioThread::RequestPlay);
    ASSERT_GT(TurnsUntilIdle(), 0);
    EXPECT_EQ(Log->Played, note + QByteArray(250, '\0'));

    Log->Played.clear();
    Thread->Repeat = true;
    Post(TAudioThread::RequestPlay);
    Turns(200);
    EXPECT_EQ(Thread->GetState(), TAudioThread::StatePlaying);
    EXPECT_EQ(Log->Played.left(800), note + QByteArray(250, '\0') + note + QByteArray(250, '\0'));
    Post(TAudioThread::RequestRepeatOff);
    ASSERT_GT(TurnsUntilIdle(), 0);
    EXPECT_EQ(Thread->GetState(), TAudioThread::StateIdle);
}

TEST_F(AudioThreadTest, RequestsWhileIdleChangeNothing)
{
    for (int32_t r : {TAudioThread::RequestPause, TAudioThread::RequestStop, TAudioThread::RequestVolume,
                      TAudioThread::RequestRepeatOn})
        Post(r, 40);
    Thread->Seek(100);
    Turns(5);
    EXPECT_EQ(Thread->GetState(), TAudioThread::StateIdle);
    EXPECT_EQ(Log->Calls, 0);
    EXPECT_FALSE(Thread->Repeat);
    EXPECT_EQ(Thread->GetPosition(), 0);
}

TEST_F(AudioThreadTest, SeekWhilePausedTakesEffectOnPlay)
{
    SetAudio(VoiceFileWriter::TestAudio(16000, 9));
    Post(TAudioThread::RequestPlay);
    Turns(20);
    Post(TAudioThread::RequestPause);
    ASSERT_EQ(Thread->GetState(), TAudioThread::StatePaused);
    const qsizetype heard = Log->Played.size();
    const int writes = Log->Writes;
    Thread->Seek(12000);
    Turns(30);
    EXPECT_EQ(Log->Played.size(), heard); // nothing audible while paused
    EXPECT_EQ(Log->Writes, writes);
    EXPECT_EQ(Thread->GetState(), TAudioThread::StatePaused);

    Post(TAudioThread::RequestPlay);
    EXPECT_EQ(Thread->GetState(), TAudioThread::StatePlaying);
    Turns(20);
    Thread->Turn();
    EXPECT_EQ(Log->Played.mid(heard, 1200), Audio.mid(12000, 1200));
    EXPECT_EQ(Thread->GetPosition(), 12000 + (Log->Played.size() - heard));
    ASSERT_GT(TurnsUntilIdle(), 0);
    EXPECT_EQ(Log->Played.mid(heard), Audio.mid(12000));
}

namespace {

// The fake output that also tells when the player asks it where it is.
class TAskedWaveOut : public FakeWaveOut
{
public:
    using FakeWaveOut::FakeWaveOut;
    std::function<void(int64_t played)> Asked;
    bool GetPosition(int64_t &bytes) override
    {
        const bool open = FakeWaveOut::GetPosition(bytes);
        if (Asked)
            Asked(bytes);
        return open;
    }
};

} // namespace

// Whoever sees the pause sees where the note stopped: the position comes
// out with the state, not a turn later (a window, or a test, that reads both
// as the pause is taken would keep a position the player then leaves).
TEST(AudioThreadPause, TheStateComesOutWithItsPosition)
{
    auto log = std::make_shared<TFakeWaveLog>();
    auto out = std::make_unique<TAskedWaveOut>(log);
    TAskedWaveOut *fake = out.get();
    TAudioThread thread(std::move(out), TAudioThread::TStart::Manual);
    const QByteArray audio = VoiceFileWriter::TestAudio(16000, 9);
    GiveNote(thread, audio);
    ASSERT_TRUE(thread.PostRequest(TAudioThread::RequestPlay));
    for (int i = 0; i < 20; ++i) {
        thread.Turn();
        fake->Advance(10);
    }
    ASSERT_EQ(thread.GetState(), TAudioThread::StatePlaying);
    // Each time the player asks the output during the turn that takes the
    // pause, what a reader on another thread would see at that instant.
    int paused = 0, behind = 0;
    fake->Asked = [&](int64_t played) {
        if (thread.GetState() != TAudioThread::StatePaused)
            return;
        ++paused;
        behind += thread.GetPosition() != played;
    };
    ASSERT_TRUE(thread.PostRequest(TAudioThread::RequestPause));
    thread.Turn();
    EXPECT_EQ(thread.GetState(), TAudioThread::StatePaused);
    EXPECT_GT(paused, 0);
    EXPECT_EQ(behind, 0) << "the pause came out before where it stopped";
    EXPECT_EQ(thread.GetPosition(), log->Played.size());
}

TEST_F(AudioThreadTest, SeekIsClampedToTheNote)
{
    Post(TAudioThread::RequestPlay);
    Turns(10);
    Thread->Seek(1 << 30);
    Turns(1);
    EXPECT_EQ(Log->LastWrite, Audio.right(1) + QByteArray(399, '\0'));
    Thread->Seek(-5);
    Turns(1);
    EXPECT_EQ(Log->LastWrite, Audio.left(400));
}

TEST_F(AudioThreadTest, VolumeRequestScalesBothChannels)
{
    Thread->Volume = 40;
    Post(TAudioThread::RequestPlay);
    EXPECT_EQ(Log->Volume, (26214u << 16) | 26214u);
    Post(TAudioThread::RequestVolume, 25);
    EXPECT_EQ(Log->Volume, 0x3FFF3FFFu);
    Post(TAudioThread::RequestVolume, 100);
    EXPECT_EQ(Log->Volume, 0xFFFFFFFFu);
    Post(TAudioThread::RequestStop);
    EXPECT_EQ(Thread->GetState(), TAudioThread::StateIdle);
    EXPECT_EQ(Log->Volume, 0x80008000u);
}

TEST_F(AudioThreadTest, FailuresStopWithTheirTextAndPlayCanStartAgain)
{
    const struct
    {
        const char *Name;
        std::function<void(AudioThreadTest &)> Spoil;
        std::vector<int32_t> Requests;
        const char *Text;
        bool DeviceUntouched;
    } cases[] = {
        {"no_device", [](AudioThreadTest &t) { t.Thread->DeviceNumber = 5; }, {1}, "Ошибка при открытии звуковой карты", false},
        {"prepare", [](AudioThreadTest &t) { t.Log->FailPrepare = true; }, {1}, "Ошибка подготовки звукового буфера", false},
        {"write", [](AudioThreadTest &t) { t.Log->FailWrite = true; }, {1}, "Ошибка записи данных звука", false},
        {"pause", [](AudioThreadTest &t) { t.Log->FailPause = true; }, {1, 2}, "Ошибка при установке паузы", false},
        {"restart", [](AudioThreadTest &t) { t.Log->FailRestart = true; }, {1, 2, 1}, "Ошибка при запуске воспроизведения", false},
        {"seek_reset", [](AudioThreadTest &t) { t.Log->FailReset = true; }, {1, -1}, "Ошибка сброса состояния", false},
        {"no_audio", [](AudioThreadTest &t) { t.Thread->Audio = nullptr; }, {1}, "Ошибка состояния данных звука", true},
        // Formats from a damaged descriptor never reach the device or size a buffer.
        {"format_tag", [](AudioThreadTest &t) { t.Thread->FormatTag = 2; }, {1}, "Неверный формат звуковой заметки", true},
        {"channels_0", [](AudioThreadTest &t) { t.Thread->Channels = 0; }, {1}, "Неверный формат звуковой заметки", true},
        {"channels_3", [](AudioThreadTest &t) { t.Thread->Channels = 3; }, {1}, "Неверный формат звуковой заметки", true},
        {"bits_12", [](AudioThreadTest &t) { t.Thread->BitsPerSample = 12; }, {1}, "Неверный формат звуковой заметки", true},
        {"rate_0", [](AudioThreadTest &t) { t.Thread->SampleRate = 0; }, {1}, "Неверный формат звуковой заметки", true},
        {"rate_huge", [](AudioThreadTest &t) { t.Thread->SampleRate = 0x7FFFFFFF; }, {1}, "Неверный формат звуковой заметки", true},
    };
    for (const auto &c : cases) {
        SetUp();
        c.Spoil(*this);
        for (int32_t r : c.Requests) {
            if (r < 0)
                Thread->Seek(100);
            else
                ASSERT_TRUE(Thread->PostRequest(r)) << c.Name;
            Turns(2);
        }
        EXPECT_EQ(Thread->GetState(), TAudioThread::StateError) << c.Name;
        EXPECT_EQ(Thread->GetErrorText(), QString::fromUtf8(c.Text)) << c.Name;
        EXPECT_FALSE(Log->Open) << c.Name;
        if (c.DeviceUntouched) {
            EXPECT_EQ(Log->Calls, 0) << c.Name;
        }
        EXPECT_EQ(Thread->GetPosition(), 0) << c.Name;

        // From the error state a repaired play starts again; stop returns to idle.
        *Log = TFakeWaveLog{};
        SetAudio(Audio);
        Thread->DeviceNumber = 0;
        Post(TAudioThread::RequestPlay);
        EXPECT_EQ(Thread->GetState(), TAudioThread::StatePlaying) << c.Name;
        Post(TAudioThread::RequestStop);
        EXPECT_EQ(Thread->GetState(), TAudioThread::StateIdle) << c.Name;
        SetUp();
        c.Spoil(*this);
        for (int32_t r : c.Requests)
            if (r > 0) {
                ASSERT_TRUE(Thread->PostRequest(r));
                Turns(2);
            }
        if (Thread->GetState() == TAudioThread::StateError) {
            Post(TAudioThread::RequestStop);
            EXPECT_EQ(Thread->GetState(), TAudioThread::StateIdle) << c.Name;
        }
    }
}

TEST(AudioThreadOwnThread, PlaysANoteFromAFileOnItsOwnThread)
{
    // The whole road: note file, list, load with fade-in, then the thread.
    namespace V = VoiceFileWriter;
    V::TNoteFormat fmt;
    fmt.Bits = 16;
    fmt.Rate = 16000;
    const QByteArray audio = V::TestAudio(6400, 5);
    const QString path = QDir(TestPaths::ScratchDir()).filePath("notes.wav");
    ASSERT_TRUE(TestFiles::WriteBytes(path, V::NoteBlock(7, fmt, audio.left(1000)) + V::AudioBlock(7, audio.mid(1000))));
    QString owner;
    std::vector<TAudioRecord> list;
    ReadVoiceRecordFile(path, owner, list);
    ASSERT_EQ(list.size(), 1u);
    QByteArray stream;
    int current = -1;
    ASSERT_EQ(LoadVoiceRecordData(path, list, stream, current, 0), 0);

    auto log = std::make_shared<TFakeWaveLog>();
    log->AutoClock = true;
    TAudioThread thread(std::make_unique<FakeWaveOut>(log));
    thread.SetNote(list[0], &stream);
    ASSERT_TRUE(thread.PostRequest(TAudioThread::RequestPlay));
    QElapsedTimer clock;
    clock.start();
    const auto closes = log->Closes;
    while (clock.elapsed() < 20000 && (closes->load() == 0 || thread.GetState() != TAudioThread::StateIdle))
        QThread::msleep(2);
    ASSERT_EQ(closes->load(), 1);
    ASSERT_EQ(thread.GetState(), TAudioThread::StateIdle);
    EXPECT_EQ(log->Format.SamplesPerSec, 16000u);
    EXPECT_EQ(log->Format.BlockAlign, 2);
    EXPECT_EQ(log->Played.left(stream.size()), stream);
}
