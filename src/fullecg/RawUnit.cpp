#include "RawUnit.h"

#include "RawDecode.h"
#include "RawFileReads.h"
#include "RawGiveUp.h"

#include "Common/DelphiTime.h"
#include "platform/SequentialReads.h"
#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

namespace RawFormat {

// The file a probe or a loader opened, read forward from its start one
// request at a time.
struct TFileCursor
{
    int Fd;
    TRawFileReads &Reads;
    int64_t Pos = 0;
    // A loader's digest of the bytes it reads (none for a probe).
    FileIdentity::TDigestStream *Digest = nullptr;

    // The size now: a file cut or grown meanwhile answers as it is.
    int64_t Size() const
    {
        struct stat st{};
        return ::fstat(Fd, &st) == 0 ? int64_t(st.st_size) : 0;
    }
    int Handle() const { return Fd; }

    // Reads exactly `count` bytes here and moves past what came; false on a
    // short read or an error.
    bool ReadWhole(uint8_t *dest, int64_t count)
    {
        const int64_t done = Reads.ReadFull(Handle(), Pos, dest, count);
        if (Digest)
            Digest->Add(Pos, dest, done);
        Pos += done;
        return done == count;
    }
};

} // namespace RawFormat

using namespace RawFormat;

namespace {

const QString kNotFound = QStringLiteral("Файл не найден");
const QString kNotRaw = NotRawText();

constexpr int64_t kMsPerDay = 86400000;

struct TV4Kind
{
    int32_t BlockSize;
    uint32_t BlockType;
    uint32_t DataSize;
    int32_t Ticks;
    int32_t Rate;
    int32_t Format;
};
constexpr TV4Kind kV4_200{4096, 0, 3200, 400, 200, 1};
constexpr TV4Kind kV4_1000{8192, 4, 8000, 1000, 1000, 2};

// The file opened for reading; the platform's word for why it cannot be.
TFileDescriptor OpenForReading(const QString &fileName)
{
    TFileDescriptor fd(::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        Fail(QStringLiteral("Файл полной записи не удалось прочитать (%1):\n%2")
                 .arg(SystemErrorText::ForErrno(errno), QDir::toNativeSeparators(fileName)));
    return fd;
}

// The reads a probe or a loader goes through: the object's own, or plain ones.
TRawFileReads &ReadsOf(const std::shared_ptr<TRawFileReads> &reads)
{
    return reads ? *reads : TRawFileReads::Plain();
}

// The requests of a probe or a load to the file, where the open can be given
// up: what the load holds may go while a request waits, and a request
// answered after the give-up ends the load there. What the system holds in
// memory is asked for as before: it never waits.
class TGiveUpReads final : public TRawFileReads
{
public:
    TGiveUpReads(TRawFileReads &inner, TRawGiveUp &giveUp) : Inner(inner), GiveUp(giveUp) {}

    int64_t ReadAt(int fd, int64_t pos, uint8_t *dest, int64_t count) override
    {
        return GiveUp.Read([&] { return Inner.ReadAt(fd, pos, dest, count); });
    }
    int64_t ReadHeld(int fd, int64_t pos, uint8_t *dest, int64_t count) override
    {
        return Inner.ReadHeld(fd, pos, dest, count);
    }

private:
    TRawFileReads &Inner;
    TRawGiveUp &GiveUp;
};

// The reads of one probe or load: through the give-up where there is one.
class TLoadReads
{
public:
    TLoadReads(const std::shared_ptr<TRawFileReads> &reads, TRawGiveUp *giveUp) : Inner(ReadsOf(reads))
    {
        if (giveUp)
            Guarded.emplace(Inner, *giveUp);
    }
    TRawFileReads &Get() { return Guarded ? static_cast<TRawFileReads &>(*Guarded) : Inner; }

private:
    TRawFileReads &Inner;
    std::optional<TGiveUpReads> Guarded;
};

// The index pass reads the file front to back in pieces this large, whatever
// the size of its blocks or chunks.
constexpr int64_t kIndexPiece = SequentialReads::kPiece;

bool V4BlockOk(const uint8_t *b, const TV4Kind &k)
{
    return U32(b) == kMagic && U32(b + 4) == k.BlockType && U32(b + 20) == k.DataSize && U32(b + 24) == 84;
}

// Bytes nobody wrote: a card's unused space reads as zeros, or as 0xFF where
// it was erased.
bool Unwritten(const uint8_t *b, size_t n)
{
    return std::all_of(b, b + n, [](uint8_t c) { return c == 0; }) ||
           std::all_of(b, b + n, [](uint8_t c) { return c == 0xFF; });
}

// Where the V4 index stopped at `p`: whether the file is damaged there. A
// whole block that is neither unwritten space nor a block of another
// recording is damage, and so is this recording's block cut by the file's
// end; a tail shorter than a block header is not.
bool V4StoppedAtDamage(TBlockReader &reader, int64_t p, int64_t fileSize, const TV4Kind &k, uint32_t id)
{
    constexpr uint32_t kHead = 28;
    const int64_t left = fileSize - p;
    if (left < kHead)
        return false;
    const uint8_t *b = reader.TryGet(p, kHead);
    if (!b)
        return true;
    const bool ours = V4BlockOk(b, k) && U32(b + 8) == id;
    if (left < k.BlockSize)
        return ours;
    return !Unwritten(b, kHead) && !(V4BlockOk(b, k) && U32(b + 8) != id);
}

struct TChunkHead
{
    uint32_t Kind = 0;
    uint32_t Id = 0;
    uint32_t Size = 0;
    uint32_t Payload = 0;
};

// Checks a chunk header: magic, an accepted kind, with checkId the
// recording `id`, and sizes in range.
bool ChunkHeadOk(const uint8_t *b, bool acceptText, bool acceptData, bool checkId, uint32_t id, TChunkHead &head)
{
    head = {U32(b + 4), U32(b + 8), U32(b + 12), U32(b + 16)};
    if (U32(b) != kMagic)
        return false;
    if (!((acceptText && head.Kind == kTextChunk) || (acceptData && head.Kind == kDataChunk)))
        return false;
    if (checkId && head.Id != id)
        return false;
    if (head.Size < kMinChunk || head.Size > kMaxChunk)
        return false;
    return head.Payload >= 1 && head.Payload <= head.Size - kChunkHeader;
}

// Reads the chunk at the current position into buf (header and rest). False
// when it is not a valid chunk of an accepted kind (and, with checkId, of the
// recording `id`) or cannot be read whole.
bool ReadChunk(TFileCursor &file, std::vector<uint8_t> &buf, bool acceptText, bool acceptData, bool checkId,
               uint32_t id, TChunkHead &head)
{
    buf.resize(kChunkHeader + kMaxChunk);
    if (!file.ReadWhole(buf.data(), kChunkHeader))
        return false;
    if (!ChunkHeadOk(buf.data(), acceptText, acceptData, checkId, id, head))
        return false;
    return file.ReadWhole(buf.data() + kChunkHeader, head.Size - kChunkHeader);
}

// The chunks after the header, walked forward through one large read buffer:
// the file is read once, front to back, in pieces of megabytes whatever the
// size of its chunks, so an open costs one pass over the file also where
// each request to the file is slow (a network share). Every chunk lies whole
// in the piece it is handed out of, which the overview decodes from. Where
// the file is in memory, the overview's threads read the next pieces while
// the walk goes on (a copy out of memory goes faster shared out).
class TChunkWalker
{
public:
    TChunkWalker(TFileCursor &file, int64_t fileSize, TAheadHelpers &helpers, TRawGiveUp *giveUp)
        : Pieces(file.Handle(), kIndexPiece, &file.Reads, fileSize, helpers), At(file.Pos), FileSize(fileSize),
          Holding(giveUp, [this] { Pieces.LetGoOfSpares(); })
    {
        Pieces.DigestInto(file.Digest);
    }

    int64_t Position() const { return At; }

    // The next chunk, when it is a valid chunk of recording `id` (text chunks
    // only with acceptText) that ends inside the file; `text` then points at
    // a text chunk's payload. False ends the walk.
    bool Next(bool acceptText, uint32_t id, TChunkHead &head, const uint8_t *&text)
    {
        if (At + kChunkHeader > FileSize)
            return false;
        const uint8_t *b = Pieces.TryGet(At, kChunkHeader);
        if (!b || !ChunkHeadOk(b, acceptText, true, true, id, head) || At + head.Size > FileSize)
            return false;
        // The file may have been cut since its size was taken: all of the
        // chunk must still be there (as a rule already in the piece).
        b = Pieces.TryGet(At, head.Size);
        if (!b)
            return false;
        text = head.Kind == kTextChunk ? b + kChunkHeader : nullptr;
        At += head.Size;
        return true;
    }

    // The reader whose piece the last chunk lies in.
    const TBlockReader &Reader() const { return Pieces; }

    // After Next said no: whether the file is damaged where the walk stopped.
    // Not so at the file's end, in unwritten space, at a chunk of another
    // recording, at a text chunk of a variant that reads none (V5, without
    // acceptText), or in a tail too short to be a chunk at all.
    bool StoppedAtDamage(bool acceptText, uint32_t id)
    {
        const int64_t left = FileSize - At;
        if (left < kChunkHeader)
            return false;
        const uint8_t *b = Pieces.TryGet(At, kChunkHeader);
        if (!b)
            return true;
        if (Unwritten(b, kChunkHeader))
            return false;
        TChunkHead head;
        if (!ChunkHeadOk(b, true, true, false, 0, head))
            return left >= kMinChunk;
        if (head.Id != id || (!acceptText && head.Kind == kTextChunk))
            return false;
        return true; // a chunk of this recording that the file does not hold whole
    }

private:
    TBlockReader Pieces;
    int64_t At;
    int64_t FileSize;
    const TRawGiveUp::THolding Holding;
};

// Key list of a text chunk: lower-cased "key=value" lines.
std::vector<std::pair<QString, QString>> ParseKeys(const uint8_t *payload, uint32_t size)
{
    std::vector<std::pair<QString, QString>> keys;
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(payload), size).toLower();
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    for (const QString &line : text.split(breaks)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        keys.emplace_back(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

QString Key(const std::vector<std::pair<QString, QString>> &keys, const char *name)
{
    const QString k = QString::fromLatin1(name);
    for (const auto &kv : keys)
        if (kv.first == k)
            return kv.second;
    return QString();
}

int32_t KeyInt(const std::vector<std::pair<QString, QString>> &keys, const char *name)
{
    bool ok = false;
    const int32_t v = Key(keys, name).toInt(&ok);
    if (!ok)
        Fail();
    return v;
}

// One header check: the key's value is one of `allowed` (separated by '|'),
// or, with allowed empty, merely present.
struct TKeyRule
{
    const char *Key;
    const char *Allowed;
};

void CheckRules(const std::vector<std::pair<QString, QString>> &keys, const TKeyRule *rules, size_t count)
{
    for (size_t r = 0; r < count; ++r) {
        const QString v = Key(keys, rules[r].Key);
        const QString allowed = QString::fromLatin1(rules[r].Allowed);
        if (allowed.isEmpty() ? v.isEmpty() : !allowed.split(QLatin1Char('|')).contains(v))
            Fail();
    }
}

constexpr TKeyRule kV5Rules[] = {
    {"device_version", "5"},       {"header_version", "1"},
    {"exam_begin_date", ""},       {"exam_begin_time", ""},
    {"exam_chan_count", "1|2|3"},  {"exam_freq", "200|500|1000|2000|4000|8000"},
    {"exam_sample_width", "16"},   {"exam_sample_bits", "12"},
    {"exam_sample_range", ""},     {"exam_accel_width", "16"},
    {"exam_accel_bits", "12"},     {"exam_accel_range", ""},
    {"exam_accel_offset", ""},     {"exam_vbat_width", "16"},
    {"exam_vbat_bits", "12"},      {"exam_vbat_range", ""},
};

constexpr TKeyRule kV6Rules[] = {
    {"device_version", "5.0|6.0"}, {"header_version", "1.0"},
    {"event_type", "exam_start"},  {"event_time", ""},
    {"exam_mode", "holter"},       {"exam_chan", "1|2|3|12"},
    {"exam_freq", "200|500|1000|2000|4000|8000"},
    {"exam_sample_width", "12"},   {"exam_sample_bits", "12"},
    {"exam_sample_range", ""},     {"exam_accel_width", "12"},
    {"exam_accel_bits", "12"},     {"exam_accel_range", ""},
    {"exam_accel_offset", ""},     {"exam_vbat_width", "12"},
    {"exam_vbat_bits", "12"},      {"exam_vbat_range", ""},
    {"macro_version", "2.0"},      {"macro_size", ""},
};

// Frame bookkeeping shared by the V5 and V6 loaders: frames started so far and
// the bytes of a frame begun in an earlier chunk that the next payload finishes.
struct TFrameCounter
{
    int64_t Frames = 0;
    int64_t Skip = 0;
    int64_t Total = 0;

    void Add(uint32_t payload, int32_t frameSize)
    {
        Total += payload;
        const int64_t d = int64_t(payload) - Skip;
        if (d < 0) {
            // The whole payload belongs to a frame that began earlier: nothing starts here.
            Skip = -d;
            return;
        }
        Frames += d / frameSize;
        if (d % frameSize != 0) {
            Frames += 1;
            Skip = frameSize - d % frameSize;
        } else {
            Skip = 0;
        }
    }
};

} // namespace

TRawData::TRawData() = default;

TRawData::~TRawData()
{
    Clear();
}

void TRawData::Clear()
{
    // A fresh recording in place of the old one: its file closed, its memory given back.
    static_cast<TRawRecording &>(*this) = TRawRecording();
}

void TRawData::TakeRecording(TRawData &from)
{
    static_cast<TRawRecording &>(*this) = std::move(static_cast<TRawRecording &>(from));
    // What a move leaves behind is not promised to be empty: `from` is made so.
    from.Clear();
}

int32_t TRawData::Load(const QString &fileName, int32_t windowSeconds)
{
    Clear();
    WindowLength = std::max(windowSeconds, 60);
    using TProbe = int32_t (TRawData::*)(const QString &);
    static constexpr std::pair<TProbe, TProbe> kVariants[] = {
        {&TRawData::ProbeV4_200Hz, &TRawData::LoadV4_200Hz},
        {&TRawData::ProbeV4_1000Hz, &TRawData::LoadV4_1000Hz},
        {&TRawData::ProbeV5, &TRawData::LoadV5},
        {&TRawData::ProbeV6, &TRawData::LoadV6},
    };
    int32_t result = 1;
    bool recognised = false;
    for (const auto &[probe, load] : kVariants) {
        // Given up: the file is asked nothing more.
        if (Cancelled())
            break;
        const int32_t r = (this->*probe)(fileName);
        if (r == 1) {
            recognised = true;
            break;
        }
        if (r == 2) {
            recognised = true;
            result = (this->*load)(fileName);
            break;
        }
    }
    if (!recognised)
        ErrorText = kNotRaw;
    if (result != 0) {
        // A loader that failed half-way leaves nothing of the file behind.
        const QString error = ErrorText;
        const int32_t window = WindowLength;
        Clear();
        ErrorText = error;
        WindowLength = window;
    }
    return result;
}

int32_t TRawData::ProbeV4_200Hz(const QString &fileName) { return ProbeV4(fileName, false); }
int32_t TRawData::ProbeV4_1000Hz(const QString &fileName) { return ProbeV4(fileName, true); }
int32_t TRawData::ProbeV5(const QString &fileName) { return ProbeChunked(fileName, false); }
int32_t TRawData::ProbeV6(const QString &fileName) { return ProbeChunked(fileName, true); }
int32_t TRawData::LoadV4_200Hz(const QString &fileName) { return LoadV4(fileName, false); }
int32_t TRawData::LoadV4_1000Hz(const QString &fileName) { return LoadV4(fileName, true); }

// The common frame of the probes: 1 and "Файл не найден" for a missing file,
// 3 for anything the body refuses (or cannot read), 2 when it accepts.
int32_t TRawData::RunProbe(const QString &fileName, const std::function<void(TFileCursor &)> &body)
{
    ErrorText.clear();
    int32_t result = 1;
    try {
        if (!QFileInfo::exists(fileName))
            Fail(kNotFound);
        // A file that cannot be opened is unreadable, whatever it holds: it
        // is told with the system's cause, not as something else than a
        // recording.
        const TFileDescriptor file = OpenForReading(fileName);
        result = 3;
        TLoadReads reads(Reads, GiveUp);
        TFileCursor cursor{file.Get(), reads.Get()};
        body(cursor);
        result = 2;
    } catch (const TRawFailure &f) {
        ErrorText = f.Text;
    }
    return result;
}

int32_t TRawData::ProbeV4(const QString &fileName, bool hz1000)
{
    const TV4Kind &k = hz1000 ? kV4_1000 : kV4_200;
    return RunProbe(fileName, [&k](TFileCursor &file) {
        if (file.Size() < k.BlockSize)
            Fail();
        std::vector<uint8_t> block(k.BlockSize);
        if (!file.ReadWhole(block.data(), k.BlockSize) || !V4BlockOk(block.data(), k))
            Fail();
    });
}

void TRawData::ReadHeaderChunk(TFileCursor &file, TKeys &keys, uint32_t &id, uint32_t &size, uint32_t &payload)
{
    if (file.Size() < kChunkHeader)
        Fail();
    std::vector<uint8_t> buf;
    TChunkHead head;
    if (!ReadChunk(file, buf, true, false, false, 0, head))
        Fail();
    keys = ParseKeys(buf.data() + kChunkHeader, head.Payload);
    id = head.Id;
    size = head.Size;
    payload = head.Payload;
}

int32_t TRawData::ProbeChunked(const QString &fileName, bool v6)
{
    return RunProbe(fileName, [this, v6](TFileCursor &file) {
        TKeys keys;
        uint32_t id = 0, size = 0, payload = 0;
        ReadHeaderChunk(file, keys, id, size, payload);
        if (v6)
            ValidateHeaderV6(keys);
        else
            ValidateHeaderV5(keys);
        // V5 wants its data right after the header; V6 may have events first.
        std::vector<uint8_t> buf;
        TChunkHead head;
        do {
            if (!ReadChunk(file, buf, v6, true, true, id, head))
                Fail();
        } while (head.Kind != kDataChunk);
    });
}

void TRawData::ValidateHeaderV5(const TKeys &keys)
{
    CheckRules(keys, kV5Rules, std::size(kV5Rules));
}

void TRawData::ValidateHeaderV6(const TKeys &keys)
{
    CheckRules(keys, kV6Rules, std::size(kV6Rules));
}

double TRawData::ParseHeaderDateTime(const QString &text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        Fail();
    const QStringList d = text.left(comma).trimmed().split(QLatin1Char('-'));
    const QStringList t = text.mid(comma + 1).trimmed().split(QLatin1Char(':'));
    if (d.size() != 3 || t.size() < 2 || t.size() > 3)
        Fail();
    int v[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = d[i].toInt(&ok);
        if (!ok)
            Fail();
    }
    for (int i = 0; i < t.size(); ++i) {
        bool ok = false;
        v[3 + i] = t[i].toInt(&ok);
        if (!ok)
            Fail();
    }
    const QDate date(v[0], v[1], v[2]);
    const QTime time(v[3], v[4], v[5]);
    if (!date.isValid() || !time.isValid())
        Fail();
    return DelphiTime::FromDate(date) + DelphiTime::FromTime(time);
}

void TRawData::AddBlockInfo(int64_t filePos, uint32_t kind, uint32_t size, uint32_t dataSize, uint32_t skip,
                            int64_t firstSample)
{
    Blocks.push_back({filePos, kind, size, dataSize, skip, firstSample});
}

void TRawData::ReserveBlocks(int64_t bytesLeft, uint32_t chunkSize)
{
    // Once, at the first chunk after the header: room for as many entries as
    // the rest of the file holds chunks of that size, so that a file of small
    // chunks does not have its index copied again and again as it grows.
    if (Blocks.size() == 1 && chunkSize > 0)
        Blocks.reserve(Blocks.size() + size_t(bytesLeft / chunkSize) + 16);
}

void TRawData::AddIntervalInfo(int32_t kind, double start, int64_t firstSample, int64_t lastSample,
                               int32_t firstBlock, int32_t lastBlock)
{
    Intervals.push_back({kind, start, firstSample, lastSample, firstBlock, lastBlock});
}

int32_t TRawData::RunLoader(const QString &fileName, const std::function<void(TFileCursor &)> &body)
{
    int32_t result = 1;
    Blocks.clear();
    Intervals.clear();
    ErrorText.clear();
    try {
        if (!QFileInfo::exists(fileName))
            Fail(kNotFound);
        TFileDescriptor file = OpenForReading(fileName);
        FileIdentity::TFileIdentity identity = FileIdentity::TakeOpen(file.Get(), false);
        // The digest of the bytes shown, from the index pass's own reads:
        // whether the file still holds them is asked only once its time or
        // inode tells it may not.
        FileIdentity::TDigestStream digest(identity.Size);
        TLoadReads reads(Reads, GiveUp);
        TFileCursor cursor{file.Get(), reads.Get(), 0, &digest};
        // The index grows with the pass; given up while the pass waits, it goes.
        const TRawGiveUp::THolding index(GiveUp, [this] {
            std::vector<TBlockInfo>().swap(Blocks);
            std::vector<TIntervalInfo>().swap(Intervals);
        });
        // The index pass reads the file through; the window's refills after
        // it read here and there.
        SequentialReads::ReadingThrough(file.Get());
        body(cursor);
        SequentialReads::ReadingHereAndThere(file.Get());
        LoadedFileSize = cursor.Size();
        // Every later read of the recording goes through this descriptor.
        File = std::move(file);
        identity.Digest = digest.Result();
        LoadedIdentity = identity;
        FileName = fileName;
        Loaded = true;
        result = 0;
    } catch (const TRawFailure &f) {
        ErrorText = f.Text;
    }
    return result;
}

int32_t TRawData::LoadV4(const QString &fileName, bool hz1000)
{
    const TV4Kind &k = hz1000 ? kV4_1000 : kV4_200;
    return RunLoader(fileName, [this, &k](TFileCursor &file) {
        if (file.Size() < k.BlockSize)
            Fail();
        std::vector<uint8_t> block(k.BlockSize);
        if (!file.ReadWhole(block.data(), k.BlockSize) || !V4BlockOk(block.data(), k))
            Fail();
        const uint32_t id = U32(block.data() + 8);
        RecordingId = id;
        SampleRate = k.Rate;
        ChannelCount = 3;
        FrameSize = 8;
        SampleRange = 5120;
        VbatRange = 2500;
        HasVbat = true;
        FormatCode = k.Format;
        file.Pos = 0;
        // Blocks follow each other, so the index is read in large pieces.
        const int64_t fileSize = file.Size();
        Blocks.reserve(size_t(fileSize / k.BlockSize) + 1);
        TOverviewFeed feed(*this, fileSize);
        TBlockReader reader(file.Handle(), kIndexPiece, &file.Reads, fileSize, feed);
        reader.DigestInto(file.Digest);
        const TRawGiveUp::THolding pieces(GiveUp, [&reader] { reader.LetGoOfSpares(); });
        int64_t n = 0, reported = 0, p = 0;
        for (; p + k.BlockSize <= fileSize; p += k.BlockSize) {
            CheckCancelled();
            // A file cut meanwhile ends the recording at its last whole block.
            const uint8_t *b = reader.TryGet(p, k.BlockSize);
            if (!b || !V4BlockOk(b, k) || U32(b + 8) != id)
                break;
            AddBlockInfo(p, k.BlockType, k.BlockSize, k.DataSize, 0, n);
            n += k.Ticks;
            CheckSpan(n, k.Rate);
            feed.Add(reader, static_cast<int32_t>(Blocks.size()) - 1, 0, n - 1);
            ReportProgress(p, fileSize, reported);
        }
        if (n == 0 || n > kMaxSampleCount)
            Fail();
        if (V4StoppedAtDamage(reader, p, fileSize, k, id))
            DamagedFrom = n;
        // V4 files carry no date; the reader dates them to the start of 2000.
        AddIntervalInfo(1, DelphiTime::FromDate(QDate(2000, 1, 1)), 0, n - 1, 0,
                        static_cast<int32_t>(Blocks.size()) - 1);
        SampleCount = n;
        feed.Finish();
    });
}

uint32_t TRawData::StartChunkedLoad(TFileCursor &file, bool v6, TKeys &keys, double &start)
{
    uint32_t id = 0, headSize = 0, headPayload = 0;
    ReadHeaderChunk(file, keys, id, headSize, headPayload);
    if (v6)
        ValidateHeaderV6(keys);
    else
        ValidateHeaderV5(keys);
    start = ParseHeaderDateTime(v6 ? Key(keys, "event_time")
                                   : Key(keys, "exam_begin_date") + QStringLiteral(", ") +
                                         Key(keys, "exam_begin_time"));
    ChannelCount = KeyInt(keys, v6 ? "exam_chan" : "exam_chan_count");
    SampleRate = KeyInt(keys, "exam_freq");
    SampleRange = KeyInt(keys, "exam_sample_range");
    AccelRange = KeyInt(keys, "exam_accel_range");
    VbatRange = KeyInt(keys, "exam_vbat_range");
    if (SampleRange < 5000 || AccelRange < 1 || VbatRange < 1)
        Fail();
    AddBlockInfo(0, kTextChunk, headSize, headPayload, 0, 0);
    RecordingId = id;
    HasVbat = true;
    HasAccel = true;
    return id;
}

int32_t TRawData::LoadV5(const QString &fileName)
{
    return RunLoader(fileName, [this](TFileCursor &file) {
        TKeys keys;
        double start = 0;
        const uint32_t id = StartChunkedLoad(file, false, keys, start);
        const int32_t step = SampleRate / 100;
        FrameSize = step * ChannelCount * 2 + 8;
        FormatCode = 3;
        TOverviewFeed feed(*this, file.Size());

        TFrameCounter counter;
        TChunkHead head;
        const uint8_t *text = nullptr;
        const int64_t fileSize = file.Size();
        TChunkWalker chunks(file, fileSize, feed, GiveUp);
        int64_t reported = 0;
        bool damaged = false;
        for (;;) {
            CheckCancelled();
            const int64_t p = chunks.Position();
            if (!chunks.Next(false, id, head, text)) {
                damaged = chunks.StoppedAtDamage(false, id);
                break;
            }
            ReserveBlocks(fileSize - p, head.Size);
            AddBlockInfo(p, kDataChunk, head.Size, head.Payload, static_cast<uint32_t>(counter.Skip),
                         int64_t(step) * counter.Frames);
            counter.Add(head.Payload, FrameSize);
            CheckSpan((counter.Total / FrameSize) * step, SampleRate);
            feed.Add(chunks.Reader(), static_cast<int32_t>(Blocks.size()) - 1, 0,
                     (counter.Total / FrameSize) * step - 1);
            ReportProgress(p, fileSize, reported);
        }
        const int64_t count = (counter.Total / FrameSize) * step;
        // Not one whole frame: there is nothing to show.
        if (count == 0)
            Fail(kNotRaw);
        if (count > kMaxSampleCount)
            Fail();
        AddIntervalInfo(1, start, 0, count - 1, 1, static_cast<int32_t>(Blocks.size()) - 1);
        SampleCount = count;
        if (damaged)
            DamagedFrom = count;
        feed.Finish();
    });
}

int32_t TRawData::LoadV6(const QString &fileName)
{
    return RunLoader(fileName, [this](TFileCursor &file) {
        TKeys keys;
        double start = 0;
        const uint32_t id = StartChunkedLoad(file, true, keys, start);
        FrameSize = KeyInt(keys, "macro_size");
        if (FrameSize < 12)
            Fail();
        const int32_t step = SampleRate / 100;
        // A frame must hold its packed codes and the trailer, or decoding would
        // run past the frame into the next one or out of the stream.
        const int64_t codes = int64_t(step) * (ChannelCount == 12 ? 8 : ChannelCount);
        if (FrameSize < PackedBytes(codes) + 8)
            Fail();
        if (Key(keys, "device_version") == QLatin1String("5.0") && ChannelCount > 3)
            Fail();
        if (ChannelCount > 3 && SampleRate > 2000)
            Fail();
        FormatCode = 4;
        TOverviewFeed feed(*this, file.Size());
        SampleCount = IndexV6(file, id, start, feed);
        feed.Finish();
    });
}

bool TRawData::Cancelled() const
{
    return GiveUp && GiveUp->IsGivenUp();
}

void TRawData::CheckCancelled() const
{
    if (Cancelled())
        Fail();
}

void TRawData::CheckSpan(int64_t samples, int64_t rate) const
{
    if (samples > LongestSpan * rate)
        Fail(kNotRaw);
}

int64_t TRawData::IndexV6(TFileCursor &file, uint32_t id, double start, TOverviewFeed &feed)
{
    const int32_t step = SampleRate / 100;
    AddIntervalInfo(0, start, 0, 0, 0, 0);
    TFrameCounter counter;
    int64_t count = 0;
    int64_t frames = 0; // whole frames in all intervals
    TChunkHead head;
    const uint8_t *text = nullptr;
    const int64_t fileSize = file.Size();
    TChunkWalker chunks(file, fileSize, feed, GiveUp);
    int64_t reported = 0;
    bool damaged = false;
    for (;;) {
        CheckCancelled();
        const int64_t p = chunks.Position();
        if (!chunks.Next(true, id, head, text)) {
            damaged = chunks.StoppedAtDamage(true, id);
            break;
        }
        ReserveBlocks(fileSize - p, head.Size);
        ReportProgress(p, fileSize, reported);
        TIntervalInfo &L = Intervals.back();
        const int32_t blockIndex = static_cast<int32_t>(Blocks.size());
        if (head.Kind == kDataChunk) {
            AddBlockInfo(p, kDataChunk, head.Size, head.Payload, static_cast<uint32_t>(counter.Skip),
                         L.FirstSample + int64_t(step) * counter.Frames);
            if (L.Kind == 0) {
                L.Kind = 1;
                L.FirstBlock = blockIndex;
            }
            L.LastBlock = blockIndex;
            frames -= counter.Total / FrameSize;
            counter.Add(head.Payload, FrameSize);
            frames += counter.Total / FrameSize;
            const int64_t s = (counter.Total / FrameSize) * step;
            count = L.FirstSample + s;
            CheckSpan(count, SampleRate);
            if (count > kMaxSampleCount)
                Fail();
            if (s != 0)
                L.LastSample = count - 1;
            feed.Add(chunks.Reader(), blockIndex, static_cast<int32_t>(Intervals.size()) - 1, count - 1);
            continue;
        }
        AddBlockInfo(p, kTextChunk, head.Size, head.Payload, 0, 0);
        const TKeys event = ParseKeys(text, head.Payload);
        const QString type = Key(event, "event_type");
        const double t = ParseHeaderDateTime(Key(event, "event_time"));
        // An event dated past the longest span is a damaged clock, not a week-long pause.
        if (llround((t - start) * kMsPerDay) > LongestSpan * 1000)
            Fail(kNotRaw);
        if (type == QLatin1String("exam_done") || type == QLatin1String("exam_stop") ||
            type == QLatin1String("exam_error"))
            break;
        if (type == QLatin1String("power_low"))
            continue;
        if (type != QLatin1String("exam_continue"))
            Fail();
        // Header times have whole seconds; counting the gap in integers keeps
        // a five-minute pause at exactly 5 × 60 × rate samples.
        const int64_t ms = llround((t - L.Start) * kMsPerDay);
        if (ms < 0)
            Fail();
        const int64_t gap = std::max<int64_t>(ms * SampleRate / 1000, 1);
        // The next interval begins where the clock says, or where the data
        // ran to when it outran the clock: the recording's span up to there
        // counts every second once, whether it held data or a pause.
        const int64_t resume = std::max(L.FirstSample + gap, L.LastSample + 1);
        CheckSpan(resume, SampleRate);
        if (resume > kMaxSampleCount)
            Fail();
        if (L.Kind == 0) {
            L.LastSample = L.FirstSample + gap - 1;
        } else {
            const int64_t have = L.LastSample - L.FirstSample + 1;
            if (have < gap) {
                const double pauseStart = L.Start + double(have * 1000 / SampleRate) / kMsPerDay;
                AddIntervalInfo(0, pauseStart, L.LastSample + 1, L.LastSample + gap - have, 0, 0);
            }
        }
        const int64_t next = Intervals.back().LastSample + 1;
        feed.EndInterval();
        AddIntervalInfo(0, t, next, next, 0, 0);
        count = next;
        counter = TFrameCounter();
    }
    // Pauses alone are no recording: without one frame there is nothing to show.
    if (frames == 0)
        Fail(kNotRaw);
    if (count == 0)
        Fail();
    if (damaged)
        DamagedFrom = count;
    return count;
}
