/*
 * Writes synthetic recordings in three layouts: V4 blocks of fixed size, and V5 and V6 files made
 * of chunks that carry text headers or a stream of frames. Sample values come from TestCode, a
 * pure function of channel and sample number, so a reader's result can be checked without keeping
 * the data. Small files are built in memory, while the Write functions stream long ones to disk.
 * WriteSparseV5 and TSparseChunkFile leave out most or all of the frame data, so that very long
 * recordings cost little space.
 */
#include "RawRecordingWriter.h"

#include "TestFiles.h"

#include <QFile>

#include <algorithm>

namespace RawRecordingWriter {

namespace {

constexpr uint32_t kMagic = 0x4E524F56;

// Writes in place, low byte first; the buffer must already have four bytes at `p`.
void PutU32(char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutS16(QByteArray &out, int v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

// Packs 12-bit codes two to three bytes; an odd last code takes two bytes.
void Pack12(QByteArray &out, const std::vector<uint16_t> &codes)
{
    // 0xABC and 0x123 become BC 3A 12: the middle byte holds the high bits of the first code below
    // the low bits of the second. A lone 0xABC becomes BC 0A.
    for (size_t k = 0; k < codes.size(); k += 2) {
        const uint16_t a = codes[k] & 0xFFF;
        out.append(static_cast<char>(a & 0xFF));
        if (k + 1 < codes.size()) {
            const uint16_t b = codes[k + 1] & 0xFFF;
            out.append(static_cast<char>((a >> 8) | ((b & 0xF) << 4)));
            out.append(static_cast<char>(b >> 4));
        } else {
            out.append(static_cast<char>(a >> 8));
        }
    }
}

// The five fields take 20 of the 24 bytes and the rest stays zero. `payload` counts neither the
// header nor the padding after the data.
QByteArray ChunkHeader(uint32_t kind, uint32_t id, uint32_t chunkSize, uint32_t payload)
{
    QByteArray h(24, '\0');
    PutU32(h.data(), kMagic);
    PutU32(h.data() + 4, kind);
    PutU32(h.data() + 8, id);
    PutU32(h.data() + 12, chunkSize);
    PutU32(h.data() + 16, payload);
    return h;
}

} // namespace

QByteArray PackCodes12(const std::vector<uint16_t> &codes)
{
    QByteArray out;
    Pack12(out, codes);
    return out;
}

// The shift mixes higher bits into the 12 that are kept. For channel 1 and sample 0, x is 40503
// (0x9E37), x >> 13 is 4, and the code is 0xE33.
uint16_t TestCode(int channel, int64_t sample)
{
    const uint64_t x = uint64_t(sample) * 2654435761u + uint64_t(channel) * 40503u;
    return static_cast<uint16_t>((x ^ (x >> 13)) & 0xFFF);
}

// Uses channel numbers from 20 up, so the trailer values do not repeat the sequence of a lead with
// a lower number.
uint16_t TestTrailerCode(int which, int64_t frame)
{
    return TestCode(20 + which, frame);
}

// Four 16-bit words per tick start at byte 84: 1000 ticks take 8000 bytes of an 8192-byte block,
// 400 ticks take 3200 of 4096. The length and the offset of the data are stored at bytes 20 and
// 24, and what follows the data stays zero.
QByteArray V4Block(bool hz1000, uint32_t id, int64_t first)
{
    const int size = hz1000 ? 8192 : 4096;
    const int ticks = hz1000 ? 1000 : 400;
    QByteArray b(size, '\0');
    PutU32(b.data(), kMagic);
    PutU32(b.data() + 4, hz1000 ? 4 : 0);
    PutU32(b.data() + 8, id);
    PutU32(b.data() + 20, uint32_t(ticks * 8));
    PutU32(b.data() + 24, 84);
    QByteArray data;
    for (int t = 0; t < ticks; ++t)
        for (int w = 0; w < 4; ++w)
            PutS16(data, TestCode(w, first + t));
    std::copy(data.begin(), data.end(), b.begin() + 84);
    return b;
}

QByteArray V4File(bool hz1000, uint32_t id, int blocks)
{
    QByteArray out;
    const int ticks = hz1000 ? 1000 : 400;
    // Each block starts at the sample after the last one before it, so the codes run on without a
    // seam.
    for (int k = 0; k < blocks; ++k)
        out += V4Block(hz1000, id, int64_t(k) * ticks);
    return out;
}

// Fills the chunk with zeros up to `chunkSize`. The payload must fit into chunkSize - 24 bytes: a
// longer one is not cut, and the chunks after it would no longer lie at multiples of the size.
QByteArray Chunk(uint32_t kind, uint32_t id, const QByteArray &payload, uint32_t chunkSize)
{
    QByteArray c = ChunkHeader(kind, id, chunkSize, uint32_t(payload.size()));
    c += payload;
    if (c.size() < qsizetype(chunkSize))
        c.append(QByteArray(qsizetype(chunkSize) - c.size(), '\0'));
    return c;
}

// Keys are written in the order of the list, as Latin-1 lines ending in CR LF.
QByteArray TextPayload(const TKeys &keys)
{
    QByteArray out;
    for (const auto &kv : keys)
        out += (kv.first + QLatin1Char('=') + kv.second + QStringLiteral("\r\n")).toLatin1();
    return out;
}

// Replaces the value in place, keeping the order of the keys; a new key goes to the end.
void SetKey(TKeys &keys, const QString &key, const QString &value)
{
    for (auto &kv : keys)
        if (kv.first == key) {
            kv.second = value;
            return;
        }
    keys.emplace_back(key, value);
}

TKeys V5HeaderKeys(int channels, int rate, int sampleRange)
{
    return {
        {"device_version", "5"},         {"header_version", "1"},
        {"exam_begin_date", "2024-03-05"}, {"exam_begin_time", "10:00:00"},
        {"exam_chan_count", QString::number(channels)}, {"exam_freq", QString::number(rate)},
        {"exam_sample_width", "16"},     {"exam_sample_bits", "12"},
        {"exam_sample_range", QString::number(sampleRange)},
        {"exam_accel_width", "16"},      {"exam_accel_bits", "12"},
        {"exam_accel_range", "4000"},    {"exam_accel_offset", "0"},
        {"exam_vbat_width", "16"},       {"exam_vbat_bits", "12"},
        {"exam_vbat_range", "3300"},
    };
}

TKeys V6HeaderKeys(int channels, int rate, int macroSize, int sampleRange)
{
    // Zero stands for the smallest frame that holds the codes. Frames written with another size
    // need that size passed here, so that macro_size agrees with them.
    if (macroSize == 0)
        macroSize = V6MinFrameSize(channels, rate);
    return {
        {"device_version", "6.0"},       {"header_version", "1.0"},
        {"event_type", "EXAM_START"},    {"event_time", "2024-03-05, 10:00:00"},
        {"Exam_Mode", "Holter"},        {"exam_chan", QString::number(channels)},
        {"exam_freq", QString::number(rate)},
        {"exam_sample_width", "12"},     {"exam_sample_bits", "12"},
        {"exam_sample_range", QString::number(sampleRange)},
        {"exam_accel_width", "12"},      {"exam_accel_bits", "12"},
        {"exam_accel_range", "4000"},    {"exam_accel_offset", "0"},
        {"exam_vbat_width", "12"},       {"exam_vbat_bits", "12"},
        {"exam_vbat_range", "3300"},     {"macro_version", "2.0"},
        {"macro_size", QString::number(macroSize)},
    };
}

TKeys EventKeys(const QString &type, const QString &time)
{
    return {{"event_type", type}, {"event_time", time}};
}

QByteArray EventChunk(uint32_t id, const char *type, const char *time)
{
    return Chunk(256, id, TextPayload(EventKeys(QString::fromLatin1(type), QString::fromLatin1(time))));
}

// A frame covers 10 ms, and its last 8 bytes are four 16-bit trailer words. Three channels at 200
// Hz give 2 * 3 * 2 + 8 = 20 bytes. The rate should be a multiple of 100, as the division drops
// the rest.
int V5FrameSize(int channels, int rate)
{
    return (rate / 100) * channels * 2 + 8;
}

// Twelve channels are stored as 8 codes per tick. At 1000 Hz that is 80 codes in 120 bytes, and
// 128 with the trailer. One channel at 100 Hz needs 2 + 8 = 10 bytes and is raised to the minimum
// of 12.
int V6MinFrameSize(int channels, int rate)
{
    const int codes = (rate / 100) * (channels == 12 ? 8 : channels);
    return std::max((codes * 3 + 1) / 2 + 8, 12);
}

QByteArray V5Frames(int channels, int rate, int64_t firstFrame, int64_t frames)
{
    const int step = rate / 100;
    QByteArray out;
    out.reserve(qsizetype(frames * V5FrameSize(channels, rate)));
    for (int64_t f = firstFrame; f < firstFrame + frames; ++f) {
        for (int t = 0; t < step; ++t)
            for (int c = 0; c < channels; ++c)
                PutS16(out, TestCode(c, f * step + t));
        for (int w = 0; w < 4; ++w)
            PutS16(out, TestTrailerCode(w, f));
    }
    return out;
}

QByteArray V6Frames(int channels, int rate, int frameSize, int64_t firstFrame, int64_t frames)
{
    const int step = rate / 100;
    const int perTick = channels == 12 ? 8 : channels;
    QByteArray out;
    out.reserve(qsizetype(frames * frameSize));
    std::vector<uint16_t> codes;
    for (int64_t f = firstFrame; f < firstFrame + frames; ++f) {
        const qsizetype start = out.size();
        codes.clear();
        for (int t = 0; t < step; ++t)
            for (int c = 0; c < perTick; ++c)
                codes.push_back(TestCode(c, f * step + t));
        Pack12(out, codes);
        // Zeros push the trailer to the last 8 bytes of the frame: 6 bytes of packed codes and 2
        // zero bytes. `frameSize` must be at least V6MinFrameSize, or there is no room to fill and
        // the frame comes out longer than stated.
        out.append(QByteArray(start + frameSize - 8 - out.size(), '\0'));
        Pack12(out, {TestTrailerCode(0, f), TestTrailerCode(1, f), TestTrailerCode(2, f), TestTrailerCode(3, f)});
        out.append(QByteArray(2, '\0'));
    }
    return out;
}

// Cuts the stream by the listed sizes and repeats the last one: 100 bytes with sizes 30 and 50
// give 30, 50 and 20. Frame borders are not respected, so a frame may run from one chunk into the
// next. The list must not be empty and its sizes must be above zero.
QByteArray DataChunks(uint32_t id, const QByteArray &stream, const std::vector<int> &payloads, uint32_t chunkSize)
{
    QByteArray out;
    qsizetype pos = 0;
    size_t k = 0;
    while (pos < stream.size()) {
        const int want = payloads[std::min(k, payloads.size() - 1)];
        const qsizetype n = std::min<qsizetype>(want, stream.size() - pos);
        out += Chunk(512, id, stream.mid(pos, n), chunkSize);
        pos += n;
        ++k;
    }
    return out;
}

QByteArray V5File(uint32_t id, int channels, int rate, int64_t frames, int payloadSize)
{
    QByteArray out = Chunk(256, id, TextPayload(V5HeaderKeys(channels, rate)));
    out += DataChunks(id, V5Frames(channels, rate, 0, frames), {payloadSize});
    return out;
}

QByteArray V6File(uint32_t id, int channels, int rate, int64_t frames, int payloadSize)
{
    QByteArray out = Chunk(256, id, TextPayload(V6HeaderKeys(channels, rate)));
    out += DataChunks(id, V6Frames(channels, rate, V6MinFrameSize(channels, rate), 0, frames), {payloadSize});
    return out;
}

// The returned function owns the bytes, so it can outlive the caller's array and be called for
// several paths.
std::function<bool(const QString &)> WriterOf(QByteArray bytes)
{
    return [bytes = std::move(bytes)](const QString &path) { return TestFiles::WriteBytes(path, bytes); };
}

bool WriteV6File(const QString &path, uint32_t id, int channels, int rate, int64_t seconds, uint32_t chunkSize)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const int frameSize = V6MinFrameSize(channels, rate);
    const int kPayload = int(chunkSize) - 24;
    if (f.write(Chunk(256, id, TextPayload(V6HeaderKeys(channels, rate)))) != 4096)
        return false;
    const int64_t frames = seconds * 100;
    QByteArray pending;
    for (int64_t fr = 0; fr < frames;) {
        // Frames are made 1000 at a time, 10 seconds of signal, so memory use does not grow with
        // the length of the recording.
        const int64_t n = std::min<int64_t>(1000, frames - fr);
        pending += V6Frames(channels, rate, frameSize, fr, n);
        fr += n;
        // Full chunks go out as soon as they are filled and the rest waits for the next frames.
        // After the last frame the remainder is written too, as a chunk with a smaller payload
        // padded to full size.
        while (pending.size() >= kPayload || (fr == frames && !pending.isEmpty())) {
            const qsizetype take = std::min<qsizetype>(kPayload, pending.size());
            if (f.write(Chunk(512, id, pending.left(take), chunkSize)) != chunkSize)
                return false;
            pending.remove(0, take);
        }
    }
    // Flushing here lets a late write error, such as a full disk, reach the result.
    return f.flush();
}

bool WriteV4File(const QString &path, uint32_t id, bool hz1000, int64_t seconds)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const int ticks = hz1000 ? 1000 : 400;
    const int rate = hz1000 ? 1000 : 200;
    // A block holds 2 seconds at 200 Hz and 1 second at 1000 Hz. An odd last second at 200 Hz is
    // dropped: 5 seconds give 2 blocks.
    const int64_t blocks = seconds * rate / ticks;
    for (int64_t k = 0; k < blocks; ++k) {
        const QByteArray b = V4Block(hz1000, id, k * ticks);
        if (f.write(b) != b.size())
            return false;
    }
    return f.flush();
}

// Writes the header of each chunk but frame data for the last `realChunks` alone; the skipped
// ranges read as zeros. Returns the number of frames in the whole file, or -1 on failure.
// `realChunks` must not exceed the number of chunks that `totalBytes` gives.
int64_t WriteSparseV5(const QString &path, uint32_t id, int channels, int rate, int64_t totalBytes,
                      int realChunks, int64_t *firstRealFrame)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    const int frameSize = V5FrameSize(channels, rate);
    // Chunks hold whole frames here, so frame numbers follow from the chunk number: with 20-byte
    // frames a chunk has 3275 of them, and chunk 2 starts at frame 6550.
    const int framesPerChunk = (65536 - 24) / frameSize;
    const uint32_t payload = uint32_t(framesPerChunk * frameSize);
    if (f.write(Chunk(256, id, TextPayload(V5HeaderKeys(channels, rate)))) != 4096)
        return -1;
    // Rounds up, so the file can be up to one chunk longer than asked for.
    const int64_t chunks = (totalBytes - 4096 + 65535) / 65536;
    const QByteArray header = ChunkHeader(512, id, 65536, payload);
    for (int64_t k = 0; k < chunks; ++k) {
        const int64_t pos = 4096 + k * 65536;
        if (!f.seek(pos) || f.write(header) != header.size())
            return -1;
        if (k >= chunks - realChunks) {
            const QByteArray frames = V5Frames(channels, rate, k * framesPerChunk, framesPerChunk);
            if (f.write(frames) != frames.size())
                return -1;
        }
    }
    // The last write ends before the chunk does, so the file is extended to its full size.
    if (!f.resize(4096 + chunks * 65536))
        return -1;
    if (firstRealFrame)
        *firstRealFrame = (chunks - realChunks) * framesPerChunk;
    return chunks * framesPerChunk;
}

TSparseChunkFile::TSparseChunkFile(const QString &path, uint32_t id, const TKeys &header, int frameSize)
    : Path(path), Id(id), FrameSize(frameSize)
{
    Put(Chunk(256, id, TextPayload(header)), 4096);
}

// `length` is the room the piece takes in the file and may be far more than its bytes; the next
// piece starts after it. Nothing reaches the disk before Close, and the order of calls is the
// order in the file.
void TSparseChunkFile::Put(const QByteArray &bytes, int64_t length)
{
    Pieces.emplace_back(Pos, bytes);
    Pos += length;
}

// Stores headers without frame data. With 20-byte frames, 4000 frames make a chunk of 3275 and one
// of 725, each taking 65536 bytes of the file.
void TSparseChunkFile::Frames(int64_t frames)
{
    const int64_t perChunk = (65536 - 24) / FrameSize;
    while (frames > 0) {
        const int64_t n = std::min(frames, perChunk);
        Put(ChunkHeader(512, Id, 65536, uint32_t(n * FrameSize)), 65536);
        frames -= n;
    }
}

void TSparseChunkFile::Event(const QString &type, const QString &time)
{
    Put(Chunk(256, Id, TextPayload(EventKeys(type, time))), 4096);
}

// Rewrites the file from the collected pieces; the final resize gives the last chunk its full
// length even when just its header was written.
bool TSparseChunkFile::Close()
{
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const auto &[pos, bytes] : Pieces)
        if (!f.seek(pos) || f.write(bytes) != bytes.size())
            return false;
    return f.resize(Pos);
}

} // namespace RawRecordingWriter
