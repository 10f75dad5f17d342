#pragma once
// A sound output on a virtual clock: queued buffers are "played" at the
// format's byte rate as the test advances time, each coming back done when its
// last byte has been played. Every call can be made to fail.
#include "platform/WaveOut.h"

#include <QByteArray>

#include <atomic>
#include <deque>
#include <memory>
#include <string>

struct TFakeWaveLog
{
    int32_t Devices = 2;            // device numbers 0..Devices-1 (and the default) open
    bool FailPrepare = false, FailWrite = false, FailPause = false, FailRestart = false, FailReset = false;
    bool Open = false;
    bool Paused = false;
    TWaveFormat Format;
    QByteArray Played;              // every byte that reached the speaker, in order
    QByteArray LastWrite;
    int Writes = 0;
    int Resets = 0;
    int Calls = 0;                  // any call at all
    uint32_t Volume = 0x80008000;   // the device's volume before the player touched it
    bool AutoClock = false;         // Pump advances the clock by 10 ms (threaded tests)
    // Counts closes; a threaded test waits on it before it reads the rest.
    std::shared_ptr<std::atomic<int>> Closes = std::make_shared<std::atomic<int>>(0);
};

class FakeWaveOut : public TWaveOut
{
public:
    explicit FakeWaveOut(std::shared_ptr<TFakeWaveLog> log) : Log(std::move(log)) {}

    bool Open(int32_t device, const TWaveFormat &format) override
    {
        ++Log->Calls;
        if (device != kDefaultDevice && (device < 0 || device >= Log->Devices))
            return false;
        Log->Open = true;
        Log->Paused = false;
        Log->Format = format;
        Played = 0;
        Carry = 0;
        return true;
    }
    void Close() override
    {
        ++Log->Calls;
        Log->Open = false;
        Queue.clear();
        Log->Closes->fetch_add(1);
    }
    bool Prepare(int32_t buffer, int32_t size) override
    {
        ++Log->Calls;
        if (Log->FailPrepare)
            return false;
        Done[buffer] = true;
        return true;
    }
    void Unprepare(int32_t) override { ++Log->Calls; }
    bool IsDone(int32_t buffer) const override { return Done[buffer]; }
    bool Write(int32_t buffer, const uint8_t *data, int32_t size) override
    {
        ++Log->Calls;
        if (Log->FailWrite)
            return false;
        Done[buffer] = false;
        Queue.push_back({buffer, QByteArray(reinterpret_cast<const char *>(data), size), 0});
        ++Log->Writes;
        Log->LastWrite = Queue.back().Data;
        return true;
    }
    bool Pause() override
    {
        ++Log->Calls;
        if (Log->FailPause)
            return false;
        Log->Paused = true;
        return true;
    }
    bool Restart() override
    {
        ++Log->Calls;
        if (Log->FailRestart)
            return false;
        Log->Paused = false;
        return true;
    }
    bool Reset() override
    {
        ++Log->Calls;
        if (Log->FailReset)
            return false;
        ++Log->Resets;
        Queue.clear();
        for (bool &d : Done)
            d = true;
        Played = 0;
        Log->Paused = false;
        return true;
    }
    bool GetPosition(int64_t &bytes) override
    {
        bytes = Played;
        return Log->Open;
    }
    bool GetVolume(uint32_t &v) override
    {
        v = Log->Volume;
        return true;
    }
    bool SetVolume(uint32_t v) override
    {
        ++Log->Calls;
        Log->Volume = v;
        return true;
    }
    void Pump() override
    {
        if (Log->AutoClock)
            Advance(10);
    }

    // Plays `ms` milliseconds of queued audio.
    void Advance(int ms)
    {
        if (!Log->Open || Log->Paused)
            return;
        Carry += int64_t(ms) * Log->Format.AvgBytesPerSec;
        int64_t budget = Carry / 1000;
        Carry %= 1000;
        while (budget > 0 && !Queue.empty()) {
            TQueued &q = Queue.front();
            const int64_t n = std::min<int64_t>(budget, q.Data.size() - q.Pos);
            Log->Played += q.Data.mid(q.Pos, n);
            q.Pos += n;
            Played += n;
            budget -= n;
            if (q.Pos == q.Data.size()) {
                Done[q.Buffer] = true;
                Queue.pop_front();
            }
        }
    }

private:
    struct TQueued
    {
        int32_t Buffer;
        QByteArray Data;
        qsizetype Pos;
    };
    std::shared_ptr<TFakeWaveLog> Log;
    bool Done[kBuffers] = {true, true, true, true};
    std::deque<TQueued> Queue;
    int64_t Played = 0;
    int64_t Carry = 0;
};
