/*
 * Plays queued sound buffers through Qt's audio sink behind the interface of a wave device. Open
 * starts a sink for one PCM format; Prepare readies a numbered slot and Write copies sound into
 * it, appends the slot to a queue and feeds the sink at once. What the sink has no room for waits
 * until Pump feeds it again, so slots finish only while Pump or Write keeps being called. A
 * running byte total and the sink's clock, both counted from the last Open or Reset, decide when a
 * slot is done.
 */
#include "WaveOut.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>

#include <algorithm>
#include <deque>

namespace {

class TQtWaveOut : public TWaveOut
{
public:
    // In a destructor the virtual call stays within this class, so it is the Close below that
    // runs.
    ~TQtWaveOut() override { Close(); }

    bool Open(int32_t device, const TWaveFormat &format) override
    {
        // Closing first drops the old sink and its slots, so an Open that fails leaves the device
        // closed.
        Close();
        QAudioDevice dev;
        const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
        if (device == kDefaultDevice)
            dev = QMediaDevices::defaultAudioOutput();
        else if (device >= 0 && device < outputs.size())
            dev = outputs[device];
        // An index outside the list leaves `dev` as it was constructed, null, and is turned away
        // here.
        if (dev.isNull() || format.FormatTag != 1)
            return false;
        QAudioFormat f;
        f.setSampleRate(static_cast<int>(format.SamplesPerSec));
        f.setChannelCount(format.Channels);
        if (format.BitsPerSample == 8)
            f.setSampleFormat(QAudioFormat::UInt8);
        else if (format.BitsPerSample == 16)
            f.setSampleFormat(QAudioFormat::Int16);
        else
            return false;
        if (!dev.isFormatSupported(f))
            return false;
        Format = f;
        Sink = std::make_unique<QAudioSink>(dev, f);
        // The sound server holds all that the buffers hand over (four of
        // 50 ms each), as a wave device queues them: with Qt's own smaller
        // default the rest waits here for the next turn of the player's
        // thread, and a busy machine that holds the thread off longer than
        // the server's part lasts makes the note stutter.
        Sink->setBufferSize(static_cast<qsizetype>(kBuffers) * f.bytesForDuration(50000));
        // Started without a source, the sink returns the device to write into; it belongs to the
        // sink.
        Io = Sink->start();
        if (!Io || Sink->error() != QAudio::NoError) {
            Close();
            return false;
        }
        ResetCounters();
        return true;
    }

    void Close() override
    {
        if (Sink) {
            Sink->stop();
            Sink.reset();
        }
        // The pointer would dangle once the sink that owned it is gone.
        Io = nullptr;
        Queue.clear();
        for (auto &b : Buffers)
            b = TBuffer{};
    }

    bool Prepare(int32_t buffer, int32_t size) override
    {
        if (!Sink || buffer < 0 || buffer >= kBuffers || size <= 0)
            return false;
        Buffers[buffer] = TBuffer{};
        Buffers[buffer].Prepared = true;
        // A slot not yet written counts as done, so a caller looking for a free one finds it.
        Buffers[buffer].Done = true;
        return true;
    }

    void Unprepare(int32_t buffer) override
    {
        if (buffer >= 0 && buffer < kBuffers)
            Buffers[buffer].Prepared = false;
    }

    bool IsDone(int32_t buffer) const override
    {
        return buffer >= 0 && buffer < kBuffers && Buffers[buffer].Done;
    }

    bool Write(int32_t buffer, const uint8_t *data, int32_t size) override
    {
        if (!Sink || buffer < 0 || buffer >= kBuffers || !Buffers[buffer].Prepared)
            return false;
        TBuffer &b = Buffers[buffer];
        // This constructor copies the bytes, so the caller may reuse its memory once Write
        // returns.
        b.Data = QByteArray(reinterpret_cast<const char *>(data), size);
        b.Sent = 0;
        b.Done = false;
        Queued += size;
        // With two writes of 8820 bytes the slots end at stream bytes 8820 and 17640.
        b.EndByte = Queued;
        Queue.push_back(buffer);
        Feed();
        // An underrun only means the sink ran dry for a moment; it goes on with the next bytes, so
        // it does not count as a failure.
        return Sink->error() == QAudio::NoError || Sink->error() == QAudio::UnderrunError;
    }

    bool Pause() override
    {
        if (!Sink)
            return false;
        Sink->suspend();
        return Sink->error() == QAudio::NoError || Sink->error() == QAudio::UnderrunError;
    }

    bool Restart() override
    {
        if (!Sink)
            return false;
        Sink->resume();
        return Sink->error() == QAudio::NoError || Sink->error() == QAudio::UnderrunError;
    }

    bool Reset() override
    {
        if (!Sink)
            return false;
        // The reset throws away what the sink still held, and the sink needs a new start, which
        // gives a new device to write to.
        Sink->reset();
        Io = Sink->start();
        Queue.clear();
        // The dropped slots will not be played any more; marked as done, they can be written
        // again.
        for (auto &b : Buffers)
            b.Done = true;
        ResetCounters();
        return Io != nullptr;
    }

    bool GetPosition(int64_t &bytes) override
    {
        if (!Sink)
            return false;
        bytes = Played();
        return true;
    }

    bool GetVolume(uint32_t &volume) override
    {
        if (!Sink)
            return false;
        // Both halves get the same level: a volume of 0.5 gives 32768 (0x8000), and so 0x80008000.
        const auto w = static_cast<uint32_t>(std::clamp<double>(Sink->volume(), 0.0, 1.0) * 65535.0 + 0.5);
        volume = w | w << 16;
        return true;
    }

    bool SetVolume(uint32_t volume) override
    {
        if (!Sink)
            return false;
        // Qt's sink has one linear volume; the louder channel sets it.
        const uint32_t w = std::max(volume & 0xFFFF, volume >> 16);
        Sink->setVolume(static_cast<float>(w) / 65535.0f);
        return true;
    }

    void Pump() override
    {
        // Runs whatever events wait on the calling thread, so other handlers may run before this
        // returns.
        QCoreApplication::processEvents();
        Feed();
    }

private:
    struct TBuffer
    {
        bool Prepared = false;
        bool Done = false;
        QByteArray Data;
        qsizetype Sent = 0;
        int64_t EndByte = 0; // stream byte just past this buffer
    };

    int64_t Played() const
    {
        // The sink's clock is taken relative to the base and turned into bytes of the open format;
        // the result is never below zero.
        const int64_t usecs = Sink->processedUSecs() - BaseUSecs;
        return std::max<int64_t>(Format.bytesForDuration(usecs), 0);
    }

    void ResetCounters()
    {
        // The clock's present reading becomes the new zero, whatever the sink has counted before.
        BaseUSecs = Sink ? Sink->processedUSecs() : 0;
        Queued = 0;
    }

    // Hands queued bytes to the sink as far as it takes them, and marks as done
    // the buffers whose last byte has been played.
    void Feed()
    {
        if (!Sink || !Io)
            return;
        for (int32_t idx : Queue) {
            TBuffer &b = Buffers[idx];
            const qsizetype room = Sink->bytesFree();
            if (b.Sent < b.Data.size() && room > 0) {
                const qsizetype n = std::min<qsizetype>(room, b.Data.size() - b.Sent);
                const qint64 w = Io->write(b.Data.constData() + b.Sent, n);
                if (w > 0)
                    b.Sent += w;
            }
            // The sink is full: later slots must wait, or their bytes would land in the middle of
            // this one.
            if (b.Sent < b.Data.size())
                break;
        }
        const int64_t played = Played();
        while (!Queue.empty()) {
            // Slots finish in the order written, so the first unfinished one ends the search. With
            // 4-byte frames, a slot ending at byte 8820 is done from 8816 played bytes on.
            TBuffer &b = Buffers[Queue.front()];
            // The sink counts time, not bytes: allow it one frame of rounding.
            if (b.Sent < b.Data.size() || b.EndByte > played + Format.bytesPerFrame())
                break;
            b.Done = true;
            Queue.pop_front();
        }
    }

    QAudioFormat Format;
    std::unique_ptr<QAudioSink> Sink;
    QIODevice *Io = nullptr;
    TBuffer Buffers[kBuffers];
    // Slot numbers in the order written, from Write until Feed finds them played.
    std::deque<int32_t> Queue;
    int64_t Queued = 0;
    int64_t BaseUSecs = 0;
};

} // namespace

std::unique_ptr<TWaveOut> MakeQtWaveOut()
{
    return std::make_unique<TQtWaveOut>();
}
