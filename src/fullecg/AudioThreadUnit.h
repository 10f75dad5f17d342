#pragma once
// Plays one voice note from memory: the player window loads the note, copies
// its sound format in and posts requests; the thread feeds four 50 ms buffers
// to the sound output every 10 ms turn and publishes its state and position.
// The thread never calls into a window.
#include "platform/WaveOut.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct TAudioRecord;

class TAudioThread : public QThread
{
public:
    enum TState : int32_t { StateIdle = 0, StatePlaying = 1, StatePaused = 2, StateError = 3 };
    enum TRequest : int32_t {
        RequestNone = 0,
        RequestPlay = 1,
        RequestPause = 2,
        RequestStop = 3,
        RequestVolume = 4,
        RequestRepeatOn = 5,
        RequestRepeatOff = 6,
    };
    // Manual: the thread is not started; the owner (a test on a virtual clock)
    // calls Turn for each 10 ms turn, and a post that finds the slot taken
    // runs that turn itself.
    enum class TStart { Now, Manual };

    explicit TAudioThread(std::unique_ptr<TWaveOut> output = MakeQtWaveOut(), TStart start = TStart::Now);
    ~TAudioThread() override;

    // Waits until the request slot is free (or the thread no longer serves
    // requests), then publishes the request. False when it was not posted.
    bool PostRequest(int32_t request, int32_t argument = 0);
    // Byte offset to continue from; only while playing or paused.
    void Seek(int64_t offset);
    // Bytes played of the note; 0 while no device is open.
    int64_t GetPosition() const { return Position.load(std::memory_order_relaxed); }
    int32_t GetState() const { return State.load(std::memory_order_acquire); }
    // Written by the thread only; read it once the state shows an error.
    QString GetErrorText() const { return ErrorText; }

    // The note to play; set only while the thread is idle (after a taken stop).
    void SetNote(const TAudioRecord &record, const QByteArray *audio);

    // One turn of the loop (state step, then the pending request).
    void Turn();

    // Playback members the window fills before a play request.
    int32_t DeviceNumber = TWaveOut::kDefaultDevice;
    uint16_t FormatTag = 1;
    uint8_t Channels = 1;
    uint8_t BitsPerSample = 8;
    int32_t SampleRate = 8000;
    const QByteArray *Audio = nullptr;
    int32_t Volume = 100;
    std::atomic<bool> Repeat{false};

    // Bytes of one 50 ms buffer for the note's format: whole frames, at least one.
    static int64_t BufferSizeFor(uint8_t channels, uint8_t bitsPerSample, int64_t sampleRate);

protected:
    void run() override;

private:
    void Execute();
    void OpenDevice();
    void CloseDevice();
    void PlayStep();
    void PauseStep();
    void ServeRequest(int32_t request, int32_t argument);
    void EnterState(int32_t state);
    void SetVolume(int32_t v);
    void ServeSeek();
    void UpdatePosition();
    [[noreturn]] void Raise(const QString &text);

    std::unique_ptr<TWaveOut> Output;
    bool Manual = false;
    std::atomic<bool> Stopped{false};
    std::atomic<int32_t> State{StateIdle};
    std::atomic<int32_t> Request{RequestNone};
    std::atomic<int32_t> RequestArg{0};
    std::atomic<bool> SeekPending{false};
    std::atomic<int64_t> SeekTarget{0};
    std::atomic<int64_t> Position{0};
    QString ErrorText;

    std::vector<uint8_t> BufferMemory;
    int64_t BufferSize = 0;
    TWaveFormat Format;
    bool DeviceOpen = false;
    std::array<bool, TWaveOut::kBuffers> Prepared{};
    uint32_t SavedDeviceVolume = 0xFFFFFFFF;
    bool VolumeSaved = false;
    int32_t BufferIndex = 0;
    int64_t ReadPosition = 0;
    int64_t BasePosition = 0;
};

// The recorder's notes are plain PCM; anything else in a descriptor is damage.
// The player refuses such a note with "Неверный формат звуковой заметки".
bool IsPlayableVoiceFormat(uint16_t formatTag, int channels, int bitsPerSample, int64_t sampleRate);
extern const char *const kBadVoiceFormatText;
