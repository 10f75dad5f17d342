// The overview built while the load reads the file: the runs of blocks the
// index pass hands over are decoded by threads of their own, straight into
// the overview, so the file is read once.
#include "RawDecodeThreads.h"
#include "RawGiveUp.h"
#include "RawOverviewParts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>

using namespace RawFormat;
using namespace RawOverviewParts;

namespace {

// A run of blocks that the index pass handed over, and what its decoding found.
struct TFedPart
{
    int64_t First = 0, Last = 0;
    // From the block that holds the frame of sample First on.
    std::vector<TBlockInfo> Blocks;
    std::vector<TBlockReader::THeldPiece> Pieces;
    // Where its columns are stored: column c at Offset + c − FirstColumn.
    TOverviewSegment Segment;
    // Its first and last column and its minutes, which other runs may share.
    TPart Part;
    // Limb-lead values that did not fit a half byte: slot × 4 + lead.
    std::vector<std::pair<int64_t, int8_t>> Escapes;
};

} // namespace

struct TRawData::TOverviewFeed::TState
{
    explicit TState(TRawData &raw) : Raw(raw) {}

    TRawData &Raw;
    TOverviewLayout Scales;
    bool Packed = false;
    int32_t Slices = 0;

    // The overview itself, channel slice after slice, `Stride` bytes each:
    // room for as many columns as the file could hold, taken only where
    // written. Runs store their inner columns here at once, each where it
    // will stay: the segments are laid out as the intervals come (`Plan`),
    // as DataSegments will lay them out once the index is complete.
    TZeroedBlock Block;
    int64_t Stride = 0;
    std::vector<TOverviewSegment> Plan;
    int32_t PlanInterval = -1;
    // The index pass gave the feed up (no room): nothing more is gathered.
    bool Dropped = false;

    // The run being gathered, by the index pass alone.
    bool Open = false;
    int32_t Interval = -1;
    int32_t IntervalFirstBlock = 0;
    int64_t IntervalFirstSample = 0;
    int32_t StartBlock = 0, LastBlock = 0;
    int64_t First = 0, Last = -1;
    std::vector<TBlockReader::THeldPiece> Pieces;

    // Appended by the index pass; a thread touches only the run it decodes.
    std::deque<TFedPart> Parts;

    std::mutex Lock;
    std::condition_variable Room;
    int InFlight = 0; // runs queued or being decoded
    bool Failed = false;
    // The pass has ended: the pieces it asked for ahead are read no more.
    std::atomic<bool> PassOver{false};
    // Given up while the pass waits in a read, the threads end and the
    // overview so far goes at once.
    std::unique_ptr<TRawGiveUp::THolding> Holding;
    // Last: its threads end before what they work on goes.
    TDecodeThreads Threads;

    template <int32_t Channels>
    void DecodeAs(TOverviewLayout &l, TFedPart &p, TBlockReader &reader)
    {
        TPartBuilder<Channels> builder(l, p.Part);
        const int64_t from = p.Blocks.front().FirstSample;
        Raw.DecodeRange(reader, p.Blocks.data(), int64_t(p.Blocks.size()), from, p.Last,
                        TOverviewSink<Channels>{l, builder, from, p.First - from});
        builder.Finish();
    }

    void Decode(TFedPart &p)
    {
        try {
            if (Raw.Cancelled())
                throw TRawFailure{};
            TOverviewLayout l = Scales;
            l.Segments = {p.Segment};
            l.Columns = std::numeric_limits<int64_t>::max();
            l.MinutesAsPartials = true;
            int8_t *const slices = static_cast<int8_t *>(Block.Data());
            int32_t slice = 0;
            for (int32_t c = 0; c < l.Channels; ++c) {
                if (Packed && (c == 0 || (c >= 3 && c <= 5)))
                    continue;
                l.Out[size_t(c)] = slices + slice++ * Stride;
            }
            std::mutex escapeLock;
            if (Packed) {
                l.Limb = reinterpret_cast<uint8_t *>(slices + slice * Stride);
                l.Escapes = &p.Escapes;
                l.EscapeLock = &escapeLock;
            }
            TBlockReader reader(std::move(p.Pieces));
            switch (l.Channels) {
            case 1: DecodeAs<1>(l, p, reader); break;
            case 2: DecodeAs<2>(l, p, reader); break;
            case 3: DecodeAs<3>(l, p, reader); break;
            default: DecodeAs<12>(l, p, reader); break;
            }
            std::vector<TBlockInfo>().swap(p.Blocks);
        } catch (...) {
            // The view is then prepared by reading the file again, as without the feed.
            const std::lock_guard<std::mutex> g(Lock);
            Failed = true;
        }
    }

    // Run `p` decoded: room for the next.
    void Decoded(TFedPart &p)
    {
        Decode(p);
        {
            const std::lock_guard<std::mutex> g(Lock);
            --InFlight;
        }
        Room.notify_all();
    }

    void Enqueue(TFedPart *p)
    {
        // The pass goes on while little is read and not yet decoded: the
        // pieces held for the runs are all the memory the feed takes besides
        // the columns. Beyond that it decodes a waiting run itself, and waits
        // only while every run is being decoded.
        const int most = TDecodeThreads::Cap() + 2;
        std::unique_lock<std::mutex> g(Lock);
        if (PassOver) {
            // What the pass hands over at its end it decodes itself: a small
            // file is done without a thread.
            ++InFlight;
            g.unlock();
            Decoded(*p);
            return;
        }
        while (InFlight >= most) {
            g.unlock();
            const bool ran = Threads.RunOne();
            g.lock();
            if (!ran)
                Room.wait(g, [this, most] { return InFlight < most; });
        }
        ++InFlight;
        g.unlock();
        Threads.Post([this, p] { Decoded(*p); });
    }

    // Where the columns of the run from `first` to `last` of interval
    // `interval` are stored, laid out as DataSegments does; false where the
    // block has no room for them.
    bool PlanRun(int32_t interval, int64_t first, int64_t last, TOverviewSegment &segment)
    {
        const TOverviewLayout &l = Scales;
        if (interval != PlanInterval) {
            PlanInterval = interval;
            const int64_t begin = (IntervalFirstSample + l.Half) / l.Step;
            if (Plan.empty() || begin > Plan.back().FirstColumn + Plan.back().Count + kSegmentGap)
                Plan.push_back({begin, 0, Plan.empty() ? 0 : Plan.back().Offset + Plan.back().Count});
        }
        TOverviewSegment &s = Plan.back();
        s.Count = std::max(s.Count, (last + l.Half) / l.Step + 1 - s.FirstColumn);
        segment = {s.FirstColumn, std::numeric_limits<int64_t>::max() / 4, s.Offset};
        return (first + l.Half) / l.Step >= s.FirstColumn && s.Offset + s.Count <= Stride;
    }

    // The run gathered so far goes to be decoded; the next begins after it.
    void Submit()
    {
        if (Last < First)
            return;
        TOverviewSegment segment;
        if (Dropped || !PlanRun(Interval, First, Last, segment)) {
            // Left to PrepareView, which reads the file again.
            Dropped = true;
            return;
        }
        TFedPart &p = Parts.emplace_back();
        p.Segment = segment;
        p.First = First;
        p.Last = Last;
        p.Blocks.assign(Raw.Blocks.begin() + StartBlock, Raw.Blocks.begin() + LastBlock + 1);
        p.Pieces = Pieces;
        First = Last + 1;
        Enqueue(&p);
    }

    // At the end the pass decodes what is left itself.
    void Drain()
    {
        PassOver = true;
        while (Threads.RunOne()) {
        }
        Stop(false);
    }

    void Stop(bool abandon)
    {
        PassOver = true;
        Threads.Close(abandon);
    }
};

TRawData::TOverviewFeed::TOverviewFeed(TRawData &raw, int64_t fileSize) : S(std::make_unique<TState>(raw))
{
    TState &s = *S;
    raw.OverviewScales(s.Scales);
    s.Packed = raw.PackedLimbLeads();
    s.Slices = s.Packed ? 10 : s.Scales.Channels;
    // The most columns the file can hold: a column per frame (V4: per
    // Step ticks of 8 bytes), and two more per interval, with the gaps that
    // join an interval to the one before; a V6 interval begins at a text
    // chunk, so there are no more intervals than the file has room for such.
    const int64_t step = s.Scales.Step;
    const int64_t columns = raw.FormatCode <= 2 ? fileSize / 8 / step : fileSize / std::max(raw.FrameSize, 1);
    const int64_t intervals = raw.FormatCode == 4 ? fileSize / kMinChunk + 1 : 1;
    s.Stride = (columns + intervals * (kSegmentGap + 3) + 63) & ~int64_t(63);
    if (s.Stride <= (int64_t(1) << 40) / std::max(s.Slices, 1))
        s.Block = TZeroedBlock::Reserve(size_t(s.Stride * std::max(s.Slices, 1)));
    // Without the room the view is prepared by reading the file again.
    s.Dropped = !s.Block.Data();
    s.Holding = std::make_unique<TRawGiveUp::THolding>(raw.GiveUp, [held = &s] {
        held->Stop(true);
        held->Dropped = true;
        held->Block = TZeroedBlock();
        held->Parts.clear();
        held->Parts.shrink_to_fit();
        std::vector<TBlockReader::THeldPiece>().swap(held->Pieces);
        std::vector<TOverviewSegment>().swap(held->Plan);
    });
}

TRawData::TOverviewFeed::~TOverviewFeed()
{
    S->Stop(true);
}

void TRawData::TOverviewFeed::Add(const TBlockReader &reader, int32_t block, int32_t interval, int64_t last)
{
    TState &s = *S;
    // The piece is told by its bytes and place; it is taken (a count shared
    // with the threads decoding it) only when it is another than the last.
    const auto other = [&s, &reader] {
        return s.Pieces.empty() || reader.PieceBytes() != s.Pieces.back().Bytes.get() ||
               reader.PiecePos() != s.Pieces.back().Pos;
    };
    if (s.Dropped)
        return;
    const std::vector<TBlockInfo> &blocks = s.Raw.Blocks;
    if (s.Open && interval != s.Interval)
        EndInterval();
    if (!s.Open) {
        s.Open = true;
        s.Interval = interval;
        s.IntervalFirstBlock = s.StartBlock = block;
        s.First = s.IntervalFirstSample = blocks[size_t(block)].FirstSample;
        s.Last = s.First - 1;
        s.Pieces.clear();
    } else if (other()) {
        // The pass has read on: what it held before is decoded now. The next
        // run begins at the frame left unfinished, in the block it began in.
        s.Submit();
        s.StartBlock = block;
        for (int32_t b = block; b >= s.IntervalFirstBlock; --b)
            if (blocks[size_t(b)].Kind != kTextChunk && blocks[size_t(b)].FirstSample <= s.First) {
                s.StartBlock = b;
                break;
            }
        const int64_t from = blocks[size_t(s.StartBlock)].FilePos;
        std::erase_if(s.Pieces, [from](const TBlockReader::THeldPiece &h) { return h.Pos + h.Length <= from; });
    }
    if (other())
        s.Pieces.push_back(reader.CurrentPiece());
    s.LastBlock = block;
    s.Last = last;
}

void TRawData::TOverviewFeed::PieceAsked(const std::shared_ptr<TPiecesAhead> &ahead)
{
    // Read before any run is decoded: the pass waits for it.
    TState &s = *S;
    s.Threads.Post(
        [&s, ahead] {
            if (!s.PassOver)
                ahead->ReadOne();
        },
        true);
}

void TRawData::TOverviewFeed::EndInterval()
{
    if (!S->Open)
        return;
    S->Submit();
    S->Open = false;
    S->Pieces.clear();
}

void TRawData::TOverviewFeed::Finish()
{
    TState &s = *S;
    s.PassOver = true;
    EndInterval();
    s.Drain();
    TRawData &raw = s.Raw;
    if (s.Dropped || s.Failed || raw.Cancelled())
        return;
    TOverviewLayout l;
    std::mutex escapeLock;
    raw.StartSummaries(l, escapeLock, &s.Block, s.Stride);
    // The runs stored their columns where the plan put them: it must be the
    // layout of the complete index, or the view is built again.
    bool same = s.Plan.size() == l.Segments.size();
    for (size_t k = 0; same && k < s.Plan.size(); ++k)
        same = s.Plan[k].FirstColumn == l.Segments[k].FirstColumn && s.Plan[k].Offset == l.Segments[k].Offset &&
               l.Segments[k].Count <= s.Plan[k].Count;
    if (!same) {
        raw.ClearSummaries();
        return;
    }
    std::vector<TPartialColumn> columns;
    std::vector<TPartialMinute> minutes;
    for (TFedPart &p : s.Parts) {
        raw.OverviewEscapes.insert(raw.OverviewEscapes.end(), p.Escapes.begin(), p.Escapes.end());
        columns.insert(columns.end(), p.Part.Columns.begin(), p.Part.Columns.end());
        minutes.insert(minutes.end(), p.Part.Minutes.begin(), p.Part.Minutes.end());
    }
    MergePartials(l, columns, minutes);
    raw.EndSummaries(l);
    // Kept aside: the recording is loaded, not yet prepared, until PrepareView.
    raw.LoadedSummaries = std::make_unique<TRawSummaries>();
    raw.SwapSummaries(*raw.LoadedSummaries);
}
