#pragma once
// Writes raw ECG recording files of all four variants with known content, for
// the reader's tests, its benchmark and its fuzz seeds. Codes are a
// deterministic function of channel and sample index, so a test can check any
// sample it reads without keeping the signal.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace RawRecordingWriter {

using TKeys = std::vector<std::pair<QString, QString>>;

// 12-bit code of channel c (0..7 for the eight V6 12-lead codes) at sample i.
uint16_t TestCode(int channel, int64_t sample);
// Trailer codes of a V5/V6 frame (axis 0..2, 3 = battery), by frame index.
uint16_t TestTrailerCode(int which, int64_t frame);

// One V4 block: ticks from sample `first`, battery code TestCode(3, i).
QByteArray V4Block(bool hz1000, uint32_t id, int64_t first);
// `blocks` consecutive V4 blocks.
QByteArray V4File(bool hz1000, uint32_t id, int blocks);

// A chunk of `chunkSize` bytes (the payload padded with zeros).
QByteArray Chunk(uint32_t kind, uint32_t id, const QByteArray &payload, uint32_t chunkSize = 4096);
// "key=value" lines joined by CR LF.
QByteArray TextPayload(const TKeys &keys);
void SetKey(TKeys &keys, const QString &key, const QString &value);

TKeys V5HeaderKeys(int channels, int rate, int sampleRange = 5120);
// event_time "2024-03-05, 10:00:00" unless changed; macroSize 0 picks the packed minimum.
TKeys V6HeaderKeys(int channels, int rate, int macroSize = 0, int sampleRange = 5120);
TKeys EventKeys(const QString &type, const QString &time);
// A whole V6 event chunk of recording `id`.
QByteArray EventChunk(uint32_t id, const char *type, const char *time);
int V5FrameSize(int channels, int rate);
int V6MinFrameSize(int channels, int rate);

// Frames of 10 ms for samples from frame `firstFrame` on, with TestCode content.
QByteArray V5Frames(int channels, int rate, int64_t firstFrame, int64_t frames);
QByteArray V6Frames(int channels, int rate, int frameSize, int64_t firstFrame, int64_t frames);

// 12-bit codes packed two to three bytes, as V6 frames hold them.
QByteArray PackCodes12(const std::vector<uint16_t> &codes);

// Cuts a byte stream into data chunks with the given payload sizes (the last
// size repeats until the stream is used up).
QByteArray DataChunks(uint32_t id, const QByteArray &stream, const std::vector<int> &payloads,
                      uint32_t chunkSize = 4096);

// A whole V5 or V6 file: header chunk, then `frames` frames in data chunks of payloadSize.
QByteArray V5File(uint32_t id, int channels, int rate, int64_t frames, int payloadSize = 4000);
QByteArray V6File(uint32_t id, int channels, int rate, int64_t frames, int payloadSize = 4000);

// Streams a long V6 file straight to disk (for benchmarks): `seconds` of signal
// in chunks of `chunkSize` bytes. False when the file cannot be written.
bool WriteV6File(const QString &path, uint32_t id, int channels, int rate, int64_t seconds,
                 uint32_t chunkSize = 65536);

// Streams a V4 file of `seconds` of signal straight to disk (for benchmarks).
bool WriteV4File(const QString &path, uint32_t id, bool hz1000, int64_t seconds);

// A recording in a table of cases: its name and how its file is written.
struct TFileCase
{
    const char *Name;
    std::function<bool(const QString &)> Write;
};
// Writes `bytes` as the file.
std::function<bool(const QString &)> WriterOf(QByteArray bytes);

// A sparse V5 file past 4 GiB: every chunk header is written, but only the last
// `realChunks` chunks carry frames; the rest are holes that read as zero codes.
// Every chunk holds exactly `FramesPerChunk` frames. Returns the total frames,
// or -1 on a write failure.
int64_t WriteSparseV5(const QString &path, uint32_t id, int channels, int rate, int64_t totalBytes,
                      int realChunks, int64_t *firstRealFrame);

// A V5 or V6 file written chunk by chunk, whose data chunks are holes: only
// their headers are written, so the frames read as zero codes and a week of
// recording costs a few tens of megabytes of disk. Runs of frames and events
// follow each other as added; every run starts its chunks on a whole frame.
class TSparseChunkFile
{
public:
    TSparseChunkFile(const QString &path, uint32_t id, const TKeys &header, int frameSize);
    // `frames` more frames in chunks of 64 KiB.
    void Frames(int64_t frames);
    void Event(const QString &type, const QString &time);
    // False when anything could not be written.
    bool Close();

private:
    void Put(const QByteArray &bytes, int64_t length);
    QString Path;
    uint32_t Id;
    int FrameSize;
    int64_t Pos = 0;
    std::vector<std::pair<int64_t, QByteArray>> Pieces;
};

} // namespace RawRecordingWriter
