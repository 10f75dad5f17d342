#pragma once
// Reader of the recorder's full raw recording ("VornRawData.dat" on the memory
// card, "<card>.raw" beside the card). Four variants of the file exist; the
// reader recognises them, indexes blocks and recording intervals once, and then
// decodes samples on demand through one sample window.
//
// A day and a half at the highest rate is already past 4 GiB, so file
// positions, byte totals and sample counts are 64-bit throughout.
//
// The file is opened once, by the load, and read through that descriptor for
// as long as the recording stays loaded: deleted or replaced under the viewer,
// it still reads as the recording that was loaded. When the file is cut or
// written over in place meanwhile, what is still there is shown, the rest
// reads as zeros without going back to the file for every sample, and the
// reader says which samples could not be read, or that the file now holds
// another recording.
#include "RawFileReads.h"
#include "RawFormat.h"
#include "platform/FileIdentity.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TRawFileReads;
class TRawGiveUp;

namespace RawFormat {
class TBlockReader;
struct TFileCursor;
struct TTick;
}

// One accepted block (V4) or chunk (V5, V6) of the file, in file order.
struct TBlockInfo
{
    int64_t FilePos = 0;      // offset of the block in the file
    uint32_t Kind = 0;        // V4 block type (0 or 4); chunk kind (256 or 512)
    uint32_t Size = 0;        // block or chunk size
    uint32_t DataSize = 0;    // V4 data size; chunk payload size
    uint32_t Skip = 0;        // leading payload bytes that finish a frame begun in the previous chunk
    int64_t FirstSample = 0;  // first sample whose frame (tick) starts here; 0 for text chunks
};

// One recording interval; kind 0 is a pause that reads as zero samples.
struct TIntervalInfo
{
    int32_t Kind = 0;
    double Start = 0;         // wall-clock time of the first sample, days since 1899-12-30
    int64_t FirstSample = 0;  // both inclusive
    int64_t LastSample = 0;
    int32_t FirstBlock = 0;   // index range of the interval's data chunks in the block index
    int32_t LastBlock = 0;
};

// One minute of the battery series, in millivolts.
struct TBatLevel
{
    uint16_t Average = 0;
    uint16_t Min = 0;
    uint16_t Max = 0;
};

// A run of overview columns that holds data; its values lie one after another
// in each channel's overview array, from Offset on.
struct TOverviewSegment
{
    int64_t FirstColumn = 0;
    int64_t Count = 0;
    int64_t Offset = 0;
};

// Where PrepareView keeps the overview while it builds it (inside the reader).
struct TOverviewLayout;

// Memory the system hands out zeroed, in large pages where it can; given
// back with its holder.
class TZeroedBlock
{
public:
    TZeroedBlock() = default;
    explicit TZeroedBlock(size_t bytes);
    // Address space for `bytes` that takes memory only where it is written;
    // an empty block where the system will not give that much.
    static TZeroedBlock Reserve(size_t bytes);
    ~TZeroedBlock();
    TZeroedBlock(TZeroedBlock &&other) noexcept { *this = std::move(other); }
    TZeroedBlock &operator=(TZeroedBlock &&other) noexcept;
    void *Data() const { return Memory; }

private:
    void *Memory = nullptr;
    size_t Bytes = 0;
};

// The overview and battery minutes of a recording, as PrepareView leaves them.
struct TRawSummaries
{
    static constexpr int kMaxChannels = 12;

    int64_t OverviewFirst = 1;
    int64_t OverviewLast = 0;
    // Overview values are kept only where the recording has data: a pause
    // costs nothing however long it is.
    std::vector<TOverviewSegment> OverviewSegments;
    // Every channel's overview lies in one block of memory that the system
    // hands out zeroed, in large pages where it can, as the decoding threads
    // first write it: zeroing it up front in one thread, page by small page,
    // cost more than decoding a day of signal.
    std::array<int8_t *, kMaxChannels> Overview{};
    // With 12 leads and a sample range that keeps every lead in 16 bits, the
    // limb leads I, aVR, aVL and aVF are kept as half-byte differences from
    // what II and III predict (two bytes per column for the four), and the
    // rare value that does not fit is in the sorted exceptions (column slot
    // × 4 + limb lead, value). Overview[c] is then unused for those four.
    uint8_t *OverviewLimb = nullptr;
    std::vector<std::pair<int64_t, int8_t>> OverviewEscapes;
    TZeroedBlock OverviewBlock;
    std::vector<TBatLevel> BatLevels;
    // Per minute, the extremes over its recorded samples alone; Average holds
    // 1 when the minute recorded anything.
    std::vector<TBatLevel> RecordedBatLevels;
};

// Samples First to Last that a recording's file no longer gives, and the
// data block from which it gives them again (−1: none).
struct TRawUnreadableRun
{
    int64_t First = 0;
    int64_t Last = 0;
    int32_t Resume = -1;
};

// A loaded recording as one value: what Clear puts back to its start (a
// fresh value) and what the hand-over from the opening thread moves whole,
// so no member can be left out of either.
struct TRawRecording : TRawSummaries
{
    // The file, opened by the load and read through for as long as the
    // recording stays loaded; whichever reader holds the recording owns it.
    TFileDescriptor File;
    std::vector<TRawUnreadableRun> UnreadableRuns;
    int64_t UnreachableFrom = -1;
    int UnreachableError = 0;
    bool ReplacedOnDisk = false;
    int64_t LoadedFileSize = 0;
    // The file as the load found it before reading it, with the digest of
    // the bytes its pass read (none where the pass stopped before the end):
    // what is later done with the very file shown (a second name beside a
    // card saved elsewhere) is done only while it holds those bytes.
    FileIdentity::TFileIdentity LoadedIdentity;
    int64_t DamagedFrom = -1;
    int64_t RefillCount = 0;
    bool Loaded = false;
    QString FileName;
    QString ErrorText;
    int32_t SampleRate = 100;
    int32_t ChannelCount = 0;
    int64_t SampleCount = 0;
    int64_t WindowFirst = 1;
    int64_t WindowLast = 0;
    std::array<std::vector<int16_t>, kMaxChannels> Window;
    std::vector<int16_t> VbatWindow;
    std::array<std::vector<int16_t>, 3> AccelWindow;
    // The overview segment the last look-up found.
    mutable size_t LastSegment = 0;
    std::vector<TBlockInfo> Blocks;
    std::vector<TIntervalInfo> Intervals;
    uint32_t RecordingId = 0;
    int32_t FormatCode = 0;
    int32_t FrameSize = 0;
    int32_t SampleRange = 10000;
    int32_t WindowLength = 120;
    bool HasVbat = false;
    int32_t VbatRange = 2500;
    bool HasAccel = false;
    int32_t AccelRange = 5000;
    // The overview and battery minutes that the load built from the bytes
    // its index pass read, until PrepareView takes them.
    std::unique_ptr<TRawSummaries> LoadedSummaries;
};

// Inherits the recording privately: its members read as the reader's own.
class TRawData : private TRawRecording
{
public:
    using TRawRecording::kMaxChannels;

    TRawData();
    virtual ~TRawData();
    TRawData(const TRawData &) = delete;
    TRawData &operator=(const TRawData &) = delete;

    // 0 loaded, 1 failed (GetErrorText tells why). windowSeconds below 60 is taken as 60.
    int32_t Load(const QString &fileName, int32_t windowSeconds);
    void Clear();
    QString GetErrorText() const { return ErrorText; }
    // Told now and then, on the caller's thread, how far the long passes of
    // Load and PrepareView have got (done out of total, in a unit of the
    // pass's own); kept across loads.
    using TProgressHandler = std::function<void(int64_t done, int64_t total)>;
    void SetProgressHandler(TProgressHandler handler) { ProgressHandler = std::move(handler); }
    // The longest span from the first sample to the last that a file may
    // have, in seconds: a week, which no recorder exceeds. Tests of the bound
    // on block-only formats set less, where a real week would be gigabytes.
    void SetLongestSpan(int64_t seconds) { LongestSpan = seconds; }
    int64_t GetLongestSpan() const { return LongestSpan; }
    // Told on the caller's thread when the file is first found unable to give
    // samples it held at load, and again whenever what is known of that
    // changes: another run of samples found, the file found to hold another
    // recording, or found unreachable (kept across loads).
    void SetReadProblemHandler(std::function<void()> handler) { ReadProblemHandler = std::move(handler); }
    // Samples First to Last that the file no longer gives (cut short or
    // written over since the load; Last is SampleCount − 1 when nothing after
    // them can be read), and the data block from which it gives them again
    // (−1: none).
    using TUnreadableRun = TRawUnreadableRun;
    // Every such run the reads have met since the load, in sample order,
    // none touching another.
    const std::vector<TUnreadableRun> &GetUnreadableRuns() const { return UnreadableRuns; }
    // The earliest of them, from its first sample to its last; −1 while every
    // read gave what the index promised.
    int64_t GetUnreadableFrom() const { return UnreadableRuns.empty() ? -1 : UnreadableRuns.front().First; }
    int64_t GetUnreadableTo() const { return UnreadableRuns.empty() ? -1 : UnreadableRuns.front().Last; }
    // The earliest sample a read could not reach because the file itself
    // failed to answer (a network share gone, a failing disk), and the
    // system's error number for it; −1 and 0 while no read failed so. Such a
    // file tells nothing of its content: nothing is taken as changed, and the
    // next move of the view reads again.
    int64_t GetUnreachableFrom() const { return UnreachableFrom; }
    int GetUnreachableError() const { return UnreachableError; }
    // The file now begins as another recording: nothing of this one can be read.
    bool IsReplacedOnDisk() const { return ReplacedOnDisk; }
    // The file's size when it was loaded; what the recording shown takes on
    // disk, whatever has become of the file since.
    int64_t GetFileSize() const { return LoadedFileSize; }
    const FileIdentity::TFileIdentity &GetLoadedIdentity() const { return LoadedIdentity; }
    // The sample count when the index stopped at damage before the file's end
    // (what follows it in the file is not shown); −1 when the index ended
    // where the recording does: at the file's end, at an end event, at
    // unwritten space or at another recording.
    int64_t GetDamagedFrom() const { return DamagedFrom; }
    // Refills of the sample window since the load.
    int64_t GetRefillCount() const { return RefillCount; }
    // What Load and PrepareView read the file through (plain positional
    // reads when none is set); kept across loads.
    void SetFileReads(std::shared_ptr<TRawFileReads> reads) { Reads = std::move(reads); }
    std::shared_ptr<TRawFileReads> GetFileReads() const { return Reads; }
    // Looked at throughout Load and PrepareView: once the open is given up,
    // a load stops and fails, and PrepareView stops early; a load given up
    // while it waits in a read lets go of what it holds at once (RawGiveUp.h).
    // Kept across loads.
    void SetGiveUp(TRawGiveUp *giveUp) { GiveUp = giveUp; }
    // Takes over the recording that `from` loaded (and prepared) as if this
    // object had loaded it, and leaves `from` empty; this object's handlers,
    // reads and limits stay its own.
    void TakeRecording(TRawData &from);

    bool IsLoaded() const { return Loaded; }
    QString GetFileName() const { return FileName; }
    // Plain members: after Clear the rate is 100 and the range 10000, so a
    // caller that divides by them never divides by zero.
    int32_t GetSampleRate() const { return SampleRate; }
    int32_t GetChannelCount() const { return ChannelCount; }
    int64_t GetSampleCount() const { return SampleCount; }
    int32_t GetSampleRange() const { return SampleRange; }
    bool HasAccelData() const { return Loaded && HasAccel; }

    // Decoded values in microvolts (ECG), millivolts (battery) and accelerometer
    // units; 0 outside the recording or when the file cannot be read.
    int32_t GetSample(int32_t channel, int64_t index)
    {
        // Painting asks sample by sample; the window hit stays inline.
        if (Loaded && channel >= 0 && channel < ChannelCount && WindowHolds(index))
            return Window[channel][static_cast<size_t>(index - WindowFirst)];
        return GetSampleRefill(channel, index);
    }
    int32_t GetVbatSample(int64_t index);
    int32_t GetAccelSample(int32_t axis, int64_t index);

    int32_t GetOverviewValue(int32_t channel, int64_t column) const;
    int32_t GetBatLevelCount() const { return static_cast<int32_t>(BatLevels.size()); }
    int32_t GetBatLevelAverage(int32_t index) const;
    int32_t GetBatLevelMin(int32_t index) const;
    int32_t GetBatLevelMax(int32_t index) const;
    // The lowest and highest battery value that minute `index` recorded: a
    // pause reads as zeros in the minute's record, but it measured nothing.
    // False for a minute wholly in a pause (or out of range).
    bool GetRecordedBatRange(int32_t index, int32_t &min, int32_t &max) const;

    // Walks the whole recording once and builds the overview and the battery levels.
    void PrepareView();

    // What the loaders built, for the information window and the tests.
    int32_t GetFormatCode() const { return FormatCode; }
    uint32_t GetRecordingId() const { return RecordingId; }
    int32_t GetFrameSize() const { return FrameSize; }
    int32_t GetWindowLength() const { return WindowLength; }
    int32_t GetAccelRange() const { return AccelRange; }
    int32_t GetVbatRange() const { return VbatRange; }
    bool HasBattery() const { return HasVbat; }
    const std::vector<TBlockInfo> &GetBlocks() const { return Blocks; }
    const std::vector<TIntervalInfo> &GetIntervals() const { return Intervals; }
    const std::vector<TOverviewSegment> &GetOverviewSegments() const { return OverviewSegments; }
    int64_t GetWindowFirst() const { return WindowFirst; }
    int64_t GetWindowLast() const { return WindowLast; }

    // The descriptor opened at load, of the very file read; −1 when nothing
    // is loaded.
    int Descriptor() const;

private:
    // Builds the overview and battery minutes from the pieces that the load's
    // index pass reads, while it reads them (RawDecode.h).
    class TOverviewFeed;
    using TKeys = std::vector<std::pair<QString, QString>>;

    // The date-time of "yyyy-mm-dd, hh:nn:ss"; raises the reader's failure when unreadable.
    static double ParseHeaderDateTime(const QString &text);

    int32_t ProbeV4_200Hz(const QString &fileName);
    int32_t ProbeV4_1000Hz(const QString &fileName);
    int32_t ProbeV5(const QString &fileName);
    int32_t ProbeV6(const QString &fileName);
    int32_t LoadV4_200Hz(const QString &fileName);
    int32_t LoadV4_1000Hz(const QString &fileName);
    int32_t LoadV5(const QString &fileName);
    int32_t LoadV6(const QString &fileName);
    static void ValidateHeaderV5(const TKeys &keys);
    static void ValidateHeaderV6(const TKeys &keys);
    void AddBlockInfo(int64_t filePos, uint32_t kind, uint32_t size, uint32_t dataSize, uint32_t skip,
                      int64_t firstSample);
    void AddIntervalInfo(int32_t kind, double start, int64_t firstSample, int64_t lastSample,
                         int32_t firstBlock, int32_t lastBlock);
    // Makes room in the block index for the chunks the rest of the file can hold.
    void ReserveBlocks(int64_t bytesLeft, uint32_t chunkSize);

    int32_t ProbeV4(const QString &fileName, bool hz1000);
    int32_t LoadV4(const QString &fileName, bool hz1000);
    int32_t ProbeChunked(const QString &fileName, bool v6);
    void ReadHeaderChunk(RawFormat::TFileCursor &file, TKeys &keys, uint32_t &id, uint32_t &size, uint32_t &payload);
    int32_t RunProbe(const QString &fileName, const std::function<void(RawFormat::TFileCursor &)> &body);
    // The common frame of the loaders: file checks, error text, loaded flag.
    int32_t RunLoader(const QString &fileName, const std::function<void(RawFormat::TFileCursor &)> &body);
    // Header chunk, its checks and the values V5 and V6 share; returns the recording id.
    uint32_t StartChunkedLoad(RawFormat::TFileCursor &file, bool v6, TKeys &keys, double &start);
    // The V6 chunk walk after the header that `file` has read, with its
    // intervals; returns the sample count.
    int64_t IndexV6(RawFormat::TFileCursor &file, uint32_t id, double start, TOverviewFeed &feed);
    // Fails the load when the cancel flag is set.
    void CheckCancelled() const;
    bool Cancelled() const;

    int32_t ReadBlockV4_200Hz(int64_t index);
    int32_t ReadBlockV4_1000Hz(int64_t index);
    int32_t ReadBlockV5(int64_t index);
    int32_t ReadBlockV6(int64_t index);
    int32_t ReadWindow(int64_t index);
    int32_t FillWindow(int64_t index);
    template <class TSink>
    int64_t DecodeRange(RawFormat::TBlockReader &reader, const TBlockInfo *blocks, int64_t blockCount, int64_t first,
                        int64_t last, TSink &&sink);
    // Blocks `from` to `to` of the index, for DecodeRange.
    int64_t DecodeBlocks(RawFormat::TBlockReader &reader, int32_t from, int32_t to, int64_t first, int64_t last,
                         auto &&sink)
    {
        if (from < 0 || from > to || size_t(from) >= Blocks.size())
            return 0;
        const int32_t end = std::min<int32_t>(to, int32_t(Blocks.size()) - 1);
        return DecodeRange(reader, Blocks.data() + from, end - from + 1, first, last, sink);
    }
    template <class TSink>
    void DecodeV5Frame(const uint8_t *frame, RawFormat::TTick &tick, int64_t &n, int64_t count, TSink &sink);
    template <class TSink>
    void DecodeV6Frame(const uint8_t *frame, RawFormat::TTick &tick, int64_t &n, int64_t count, TSink &sink);
    // Releases the overview and the battery minutes.
    void ClearSummaries();
    // Exchanges the overview and battery minutes with `other`.
    void SwapSummaries(TRawSummaries &other);
    // The overview's scales for the recording's format and rate.
    void OverviewScales(TOverviewLayout &l) const;
    // Whether four limb leads of a 12-lead overview are kept as half bytes.
    bool PackedLimbLeads() const;
    // Storage for the overview and battery minutes of the whole recording as
    // indexed, laid out in `l`; `escapeLock` guards the overview's exceptions.
    // With `made`, the overview goes into that block, `madeStride` bytes to a channel.
    void StartSummaries(TOverviewLayout &l, std::mutex &escapeLock, TZeroedBlock *made = nullptr,
                        int64_t madeStride = 0);
    // The overview stored: its segments and column range take effect.
    void EndSummaries(TOverviewLayout &l);
    // The pass of PrepareView over the data.
    template <int32_t Channels>
    void BuildOverview(const TOverviewLayout &layout);
    // Fails the load (as not a full recording) when `samples` at `rate` run
    // past the longest span a recording may have.
    void CheckSpan(int64_t samples, int64_t rate) const;
    // Tells the progress handler, at most about a hundred times per pass.
    void ReportProgress(int64_t done, int64_t total, int64_t &reported) const;
    bool WindowHolds(int64_t index) const { return WindowFirst <= index && index <= WindowLast; }
    bool Refill(int64_t index);
    // The window misses `index`: a refill's result (false past the recording).
    bool RefillFor(int64_t index);
    int32_t GetSampleRefill(int32_t channel, int64_t index);
    // Whether the `got` bytes read at block `bi` still begin as that block did at load.
    bool StillIndexed(const uint8_t *b, uint32_t got, const TBlockInfo &bi) const;
    // The bytes at a block's start that StillIndexed compares.
    uint32_t BlockHeadSize() const { return FormatCode <= 2 ? 84 : uint32_t(RawFormat::kChunkHeader); }
    // A read could not give sample `at` (`readError`: the errno of a request
    // that failed there, 0 when the file gave other bytes or none): finds the
    // run of samples around it that the file cannot give, keeps it with the
    // runs already found and tells the handler when what is known changes.
    TUnreadableRun NoteUnreadable(int64_t at, int readError = 0);
    // The run around `at`; `error` gets the errno of a request that failed on
    // the way (the run then is only `at` to the end).
    TUnreadableRun FindUnreadableRun(int64_t at, bool &replaced, int &error);
    // Adds `run` to the runs found; false when they held it already.
    bool AddUnreadableRun(const TUnreadableRun &run);
    // Block `b` as the index has it: its header as at load, and all of it
    // within the file's present size.
    bool BlockIntact(RawFormat::TBlockReader &reader, int32_t b, int64_t fileSize) const;
    TProgressHandler ProgressHandler;
    std::function<void()> ReadProblemHandler;
    std::shared_ptr<TRawFileReads> Reads;
    TRawGiveUp *GiveUp = nullptr;
    int64_t LongestSpan = RawFormat::kMaxSpanSeconds;
};
