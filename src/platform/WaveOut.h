#pragma once
// A small sound output in the manner of a wave-out device: numbered devices,
// four caller-owned buffers that are queued and come back "done" once played,
// pause, restart, reset, a played-byte counter and a two-channel volume.
// The voice player drives it from its own thread, one call at a time; the
// program's output sits on Qt Multimedia, tests use a fake on a virtual clock.
#include <cstdint>
#include <memory>

struct TWaveFormat
{
    uint16_t FormatTag = 1; // 1: PCM
    uint16_t Channels = 1;
    uint32_t SamplesPerSec = 8000;
    uint32_t AvgBytesPerSec = 8000;
    uint16_t BlockAlign = 1;
    uint16_t BitsPerSample = 8;
};

class TWaveOut
{
public:
    static constexpr int32_t kBuffers = 4;
    // Device number that picks the system's default output.
    static constexpr int32_t kDefaultDevice = -1;

    virtual ~TWaveOut() = default;

    virtual bool Open(int32_t device, const TWaveFormat &format) = 0;
    // Stops and releases the device; buffers need no unpreparing afterwards.
    virtual void Close() = 0;
    // Makes buffer i (size bytes) known to the device and marks it done (free).
    virtual bool Prepare(int32_t buffer, int32_t size) = 0;
    virtual void Unprepare(int32_t buffer) = 0;
    virtual bool IsDone(int32_t buffer) const = 0;
    // Queues buffer i; it is done again once the device has played it.
    virtual bool Write(int32_t buffer, const uint8_t *data, int32_t size) = 0;
    virtual bool Pause() = 0;
    virtual bool Restart() = 0;
    // Drops everything queued (all buffers come back done) and restarts the
    // played-byte counter at 0.
    virtual bool Reset() = 0;
    virtual bool GetPosition(int64_t &bytes) = 0;
    // Left channel in the low 16 bits, right in the high 16 bits.
    virtual bool GetVolume(uint32_t &volume) = 0;
    virtual bool SetVolume(uint32_t volume) = 0;
    // Called once per player turn on the player's thread, so that an output
    // with its own timers can run them there.
    virtual void Pump() {}
};

// The program's output: Qt Multimedia (QAudioSink in push mode). Device
// numbers index QMediaDevices::audioOutputs(); kDefaultDevice is the default one.
std::unique_ptr<TWaveOut> MakeQtWaveOut();
