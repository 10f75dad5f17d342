// Voice-note file: the note list, reading a note back, damage and the fade-in.
#include "fullecg/VoiceRecordUnit.h"

#include "../../bench/SlowShareMount.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "VoiceFileWriter.h"
#include "fullecg/RawFileReads.h"
#include "platform/SequentialReads.h"
#include "TestSkip.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace V = VoiceFileWriter;

namespace {

// The id shared by the blocks of a valid note here. An audio block carrying another id, such as
// kId + 1 in the damage table, ends the list.
constexpr uint32_t kId = 0x12345678;

// The file name is fixed, so a second call replaces what an earlier one wrote, and a path kept
// from before then leads to the new bytes. A failed write is reported with EXPECT because ASSERT
// cannot be used in a function that returns a value.
QString WriteTemp(const QByteArray &bytes)
{
    const QString path = QDir(TestPaths::ScratchDir()).filePath("notes.wav");
    EXPECT_TRUE(TestFiles::WriteBytes(path, bytes));
    return path;
}

// Writes the bytes to the scratch file and lists its notes. A test that loads audio must do so
// before the next call, since that call replaces the file its records point into.
std::vector<TAudioRecord> Parse(const QByteArray &bytes, QString *path = nullptr)
{
    const QString p = WriteTemp(bytes);
    if (path)
        *path = p;
    QString owner;
    // Starts with one stale record, so a reader that appended instead of clearing the list would
    // show one note too many, even for an empty file.
    std::vector<TAudioRecord> list{TAudioRecord{}};
    ReadVoiceRecordFile(p, owner, list);
    EXPECT_EQ(owner, p);
    return list;
}

// Fields not set here keep the TNoteFormat defaults; the kind of 0 and the year 2024 expected
// below come from them.
V::TNoteFormat Fmt(uint8_t bits, uint32_t rate = 8000, uint8_t channels = 1)
{
    V::TNoteFormat f;
    f.Bits = bits;
    f.Rate = rate;
    f.Channels = channels;
    return f;
}

} // namespace

TEST(VoiceRecordFile, NotesAndTheirAudioReadBackWhole)
{
    // Three notes: the doctor's note in a header block with padding and two
    // audio blocks, a patient's mark in one header block, and a 16-bit note.
    const QByteArray a0 = V::TestAudio(9000, 1), a1 = V::TestAudio(700, 2), a2 = V::TestAudio(4000, 3);
    V::TNoteFormat mark = Fmt(8);
    mark.Kind = 2;
    mark.Hour = 23;
    // The first note's 9000 bytes are split 1000 + 5000 + 3000. The 2000 and 8192 are whole block
    // sizes with padding after the data, which must not be counted as audio. The last note's
    // header block carries no audio at all, so its 4000 bytes come from the audio block alone.
    QByteArray file = V::NoteBlock(kId, Fmt(8), a0.left(1000), 2000) + V::AudioBlock(kId, a0.mid(1000, 5000)) +
                      V::AudioBlock(kId, a0.mid(6000), 8192) + V::NoteBlock(kId, mark, a1) +
                      V::NoteBlock(kId, Fmt(16, 16000), a2.left(0)) + V::AudioBlock(kId, a2);
    QString path;
    const auto list = Parse(file, &path);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].AudioSize, 9000);
    // 8000 one-byte frames a second: 9000 / 8000 s = 1125 ms.
    EXPECT_EQ(list[0].Duration, 1125u);
    EXPECT_EQ(list[0].HeaderOffset, 0);
    EXPECT_EQ(list[0].Kind(), 0u);
    EXPECT_EQ(list[1].Kind(), 2u);
    EXPECT_EQ(list[1].Hour(), 23);
    EXPECT_EQ(list[1].Year(), 2024);
    // The sizes of the three blocks before it. The middle one is unpadded: a 24-byte block header
    // and 5000 bytes of audio.
    EXPECT_EQ(list[1].HeaderOffset, 2000 + 5024 + 8192);
    EXPECT_EQ(list[2].AudioSize, 4000);
    // 16000 frames of 2 bytes make 32000 bytes a second, so 4000 bytes last 125 ms.
    EXPECT_EQ(list[2].Duration, 125u);
    EXPECT_EQ(list[2].MeasurementId, kId);

    QByteArray stream;
    // A value that is no index in the list, so the 0 expected after loading must have been set by
    // the call.
    int current = 7;
    ASSERT_EQ(LoadVoiceRecordData(path, list, stream, current, 0), 0);
    EXPECT_EQ(current, 0);
    ASSERT_EQ(stream.size(), 9000);
    EXPECT_EQ(stream.mid(400), a0.mid(400)); // after the 50 ms fade-in, unchanged
    ASSERT_EQ(LoadVoiceRecordData(path, list, stream, current, 1), 0);
    // 700 and not 9700: loading replaces the stream left by the previous note.
    EXPECT_EQ(stream.size(), 700);
    ASSERT_EQ(LoadVoiceRecordData(path, list, stream, current, 2), 0);
    EXPECT_EQ(stream.mid(1600), a2.mid(1600)); // 800 frames of 2 bytes fade in

    // Index 3 is one past the last of three notes. The call answers 1 and also drops the audio and
    // the current index of the note loaded before.
    EXPECT_EQ(LoadVoiceRecordData(path, list, stream, current, 3), 1);
    EXPECT_TRUE(stream.isEmpty());
    EXPECT_EQ(current, -1);
}

TEST(VoiceRecordFile, DurationFollowsTheFormat)
{
    const QByteArray audio = V::TestAudio(16000);
    EXPECT_EQ(Parse(V::NoteBlock(kId, Fmt(8), audio))[0].Duration, 2000u);
    EXPECT_EQ(Parse(V::NoteBlock(kId, Fmt(16), audio))[0].Duration, 1000u);
    const auto empty = Parse(V::NoteBlock(kId, Fmt(8), QByteArray()));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].AudioSize, 0);
    EXPECT_EQ(empty[0].Duration, 0u);
    EXPECT_EQ(Parse(V::NoteBlock(kId, Fmt(8, 0), audio))[0].Duration, 0u); // no rate: no division
}

TEST(VoiceRecordFile, DamageEndsTheListAtTheBadBlock)
{
    // One whole note of 100 bytes in the header block and 300 in an audio block, hence the 400
    // expected wherever damage follows it.
    const QByteArray good = V::NoteBlock(kId, Fmt(8), V::TestAudio(100)) + V::AudioBlock(kId, V::TestAudio(300, 4));
    // For kind 0x300, dataSize includes the 20-byte descriptor that opens the data, so 20 means a
    // note block without audio.
    auto block = [](uint32_t kind, uint32_t id, int dataSize, uint32_t blockSize, bool badCrc) {
        V::TBlockSpec s;
        s.Kind = kind;
        s.Id = id;
        s.Data = kind == 0x300 ? V::Descriptor(Fmt(8)) + V::TestAudio(dataSize - 20) : V::TestAudio(dataSize);
        s.BlockSize = blockSize;
        s.BadCrc = badCrc;
        return V::Block(s);
    };
    // Sizes sit one step past a limit: 23 bytes is one short of a block header, 43 is one short of
    // header plus descriptor (24 + 20), and 0x100001 is one over 1 MiB. Where a good note follows
    // the bad block, it must stay unlisted, as the reader does not look for a new start after
    // damage. The last case shows that the same second note is listed when nothing is wrong before
    // it.
    const struct
    {
        const char *Name;
        QByteArray Bytes;
        size_t Notes;
        int64_t FirstAudio;
    } cases[] = {
        {"empty", QByteArray(), 0, 0},
        {"short", good.left(23), 0, 0},
        {"bad_magic", QByteArray("VORX") + good.mid(4), 0, 0},
        {"starts_with_audio", V::AudioBlock(kId, V::TestAudio(10)) + good, 0, 0},
        {"note_block_size_43", good + block(0x300, kId, 20, 43, false), 1, 400},
        {"note_data_size_19", good + [] {
             V::TBlockSpec s;
             s.Kind = 0x300;
             s.Id = kId;
             s.Data = V::Descriptor(Fmt(8));
             // One byte less than the descriptor needs, though the descriptor itself is written
             // whole.
             s.DataSizeOverride = 19;
             return V::Block(s);
         }(),
         1, 400},
        {"block_over_1mib", good + block(0x400, kId, 10, 0x100001, false), 1, 400},
        {"data_past_block", good + [] {
             V::TBlockSpec s;
             s.Data = V::TestAudio(10);
             s.Id = kId;
             s.BlockSize = 40;
             // 24 + 17 = 41 bytes would end one past the block's 40.
             s.DataSizeOverride = 17;
             return V::Block(s);
         }(),
         1, 400},
        {"audio_crc", good + block(0x400, kId, 50, 0, true) + good, 1, 400},
        {"audio_other_id", good + block(0x400, kId + 1, 50, 0, false) + good, 1, 400},
        {"truncated_data", good + block(0x400, kId, 50, 0, false).left(60), 1, 400},
        {"unknown_kind", good + block(0x500, kId, 50, 0, false) + good, 1, 400},
        {"second_note_ok", good + good, 2, 400},
    };
    for (const auto &c : cases) {
        QString path;
        const auto list = Parse(c.Bytes, &path);
        ASSERT_EQ(list.size(), c.Notes) << c.Name;
        if (c.Notes == 0)
            continue;
        EXPECT_EQ(list[0].AudioSize, c.FirstAudio) << c.Name;
        // The note keeps exactly the audio of the blocks accepted before the damage.
        QByteArray stream;
        int current = -1;
        // Damage that was already there when the list was made is no failure here: the load ends
        // where the list did and answers 0.
        EXPECT_EQ(LoadVoiceRecordData(path, list, stream, current, 0), 0) << c.Name;
        EXPECT_EQ(stream.size(), c.FirstAudio) << c.Name;
    }
}

// Cutting one byte spoils the last audio block, so its 300 bytes are dropped as a whole. The list
// still expects 400 bytes; the load answers 2 and resets the current index, yet leaves the 100
// bytes of the header block in the stream.
TEST(VoiceRecordFile, NoteChangedSinceTheListGivesTwo)
{
    const QByteArray file = V::NoteBlock(kId, Fmt(8), V::TestAudio(100)) + V::AudioBlock(kId, V::TestAudio(300));
    QString path;
    const auto list = Parse(file, &path);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_TRUE(TestFiles::WriteBytes(path, file.left(file.size() - 1)));
    QByteArray stream;
    int current = 5;
    EXPECT_EQ(LoadVoiceRecordData(path, list, stream, current, 0), 2);
    EXPECT_EQ(current, -1);
    EXPECT_EQ(stream.size(), 100);
}

TEST(VoiceRecordFile, FirstFiftyMillisecondsFadeIn)
{
    QString path;
    // 8-bit mono at 8 kHz: 400 frames fade; 8-bit stereo checks both channels.
    QByteArray flat(1000, char(200));
    auto list = Parse(V::NoteBlock(kId, Fmt(8), flat), &path);
    QByteArray s;
    int cur = -1;
    ASSERT_EQ(LoadVoiceRecordData(path, list, s, cur, 0), 0);
    EXPECT_EQ(uint8_t(s[0]), 128);
    // Silence in 8-bit audio is 128, not 0, so the fade mixes the sample with 128. At frame 200 of
    // 400 each has half the weight: 100 + 64 = 164.
    EXPECT_EQ(uint8_t(s[200]), 200 / 2 + 64);
    // Each term is divided on its own and cut to a whole number: 199 + 0 = 199.
    EXPECT_EQ(uint8_t(s[399]), (200 * 399) / 400 + (1 * 128) / 400);
    EXPECT_EQ(uint8_t(s[400]), 200);

    list = Parse(V::NoteBlock(kId, Fmt(8, 8000, 2), flat), &path);
    ASSERT_EQ(LoadVoiceRecordData(path, list, s, cur, 0), 0);
    EXPECT_EQ(uint8_t(s[0]), 128);
    EXPECT_EQ(uint8_t(s[1]), 128);
    // Byte 401 is the second channel of frame 200. The fade counts frames, not bytes, so it gets
    // the same half weight as in mono.
    EXPECT_EQ(uint8_t(s[2 * 200 + 1]), 164);
    EXPECT_EQ(uint8_t(s[800]), 200);

    // 16-bit: frame 0 silent, a negative sample scaled toward zero.
    QByteArray neg;
    for (int i = 0; i < 600; ++i) {
        neg.append(char(0x18)); // -1000 = 0xFC18
        neg.append(char(0xFC));
    }
    list = Parse(V::NoteBlock(kId, Fmt(16), neg), &path);
    ASSERT_EQ(LoadVoiceRecordData(path, list, s, cur, 0), 0);
    // Joins the low byte first. The uint8_t casts keep a negative char from spreading its sign
    // bits over the other byte.
    auto word = [&s](int frame) { return int16_t(uint8_t(s[2 * frame]) | uint8_t(s[2 * frame + 1]) << 8); };
    EXPECT_EQ(word(0), 0);
    EXPECT_EQ(word(1), -2);  // -1000 / 400, toward zero
    // -1000 * 399 / 400 is -997.5, and rounding down would give -998.
    EXPECT_EQ(word(399), -997);
    EXPECT_EQ(word(400), -1000);

    // Shorter than 50 ms: the fade spans all of it.
    list = Parse(V::NoteBlock(kId, Fmt(8), QByteArray(100, char(200))), &path);
    ASSERT_EQ(LoadVoiceRecordData(path, list, s, cur, 0), 0);
    EXPECT_EQ(uint8_t(s[0]), 128);
    EXPECT_EQ(uint8_t(s[50]), 164);
    // 198 + 1 = 199, with 100 frames as the divisor in place of 400.
    EXPECT_EQ(uint8_t(s[99]), (200 * 99) / 100 + 128 / 100);
}

namespace {

// Each request the note list makes of its file: where, and how many bytes came.
class TLoggedReads : public TRawFileReads
{
public:
    std::vector<std::pair<int64_t, int64_t>> Requests;

    // Logs after the real read, so the entry holds the bytes that came and not the count asked
    // for.
    int64_t ReadAt(int fd, int64_t pos, uint8_t *dest, int64_t count) override
    {
        const int64_t r = TRawFileReads::ReadAt(fd, pos, dest, count);
        Requests.emplace_back(pos, r);
        return r;
    }
};

// Notes of about a megabyte of audio each, in blocks of the largest size
// and padded ones, that run over the pieces' bounds: their audio sizes in
// `sizes`.
QByteArray LongNotes(std::vector<int64_t> &sizes)
{
    QByteArray file;
    for (int i = 0; i < 10; ++i) {
        // The length grows by an odd 4099 with each note, so block bounds fall at different places
        // within the reader's pieces.
        const QByteArray audio = V::TestAudio(1200000 + 4099 * i, i);
        const int first = 3000 + i;
        file += V::NoteBlock(kId, Fmt(16, 16000), audio.left(first), 8192);
        // The most audio one block can hold: the largest block less its 24-byte header.
        const int rest = int(kVoiceMaxBlock) - 24;
        file += V::AudioBlock(kId, audio.mid(first, rest));
        const QByteArray tail = audio.mid(first + rest);
        file += V::AudioBlock(kId, tail, uint32_t(tail.size() + 24 + 1000));
        sizes.push_back(audio.size());
    }
    return file;
}

} // namespace

// A note file on a share that answers each request late is read once, front
// to back, in the large pieces of a pass over a recording: as many requests
// as pieces, none asking again for a byte it had. A stop asked for ends the
// reading before the next piece.
TEST(VoiceRecordFile, AFileOnAShareIsReadOnceInLargePiecesUntilStopped)
{
    const QString folder = TestPaths::ScratchDir();
    std::vector<int64_t> sizes;
    const QByteArray bytes = LongNotes(sizes);
    ASSERT_TRUE(TestFiles::WriteBytes(QDir(folder).filePath(QStringLiteral("notes.wav")), bytes));
    TSlowShare share(folder, std::chrono::milliseconds(1));
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    const QString path = share.Path(QStringLiteral("notes.wav"));
    const int64_t piece = SequentialReads::kPiece;
    const int64_t size = bytes.size();
    const int64_t pieces = (size + piece - 1) / piece;
    // At least three pieces are needed so that stopping after 0, 1 or 2 requests always leaves
    // something unread.
    ASSERT_GE(pieces, 3);

    TLoggedReads reads;
    QString owner;
    std::vector<TAudioRecord> list;
    EXPECT_TRUE(ReadVoiceRecordFile(path, owner, list, reads, [] { return false; }));
    ASSERT_EQ(list.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(list[i].AudioSize, sizes[i]) << i;
    EXPECT_EQ(int64_t(reads.Requests.size()), pieces);
    // Follows the position the next request should have. Each must start where the last one ended,
    // which rules out gaps and repeats; the last piece is shorter, being whatever remains.
    int64_t at = 0;
    for (const auto &[pos, got] : reads.Requests) {
        EXPECT_EQ(pos, at);
        EXPECT_EQ(got, std::min(piece, size - at)) << pos;
        // A failed read may give a negative count, which must not move the position back.
        at += std::max<int64_t>(got, 0);
    }
    EXPECT_EQ(at, size);

    // The stop condition turns true once `before` requests are logged. With 0 the reading ends
    // without touching the file's contents, and in each case the call returns false.
    for (const int before : {0, 1, 2}) {
        SCOPED_TRACE(before);
        TLoggedReads stopped;
        EXPECT_FALSE(ReadVoiceRecordFile(path, owner, list, stopped,
                                         [&] { return int(stopped.Requests.size()) >= before; }));
        EXPECT_EQ(int(stopped.Requests.size()), before);
    }
}
