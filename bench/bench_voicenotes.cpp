// The voice notes beside a recording read from a share that answers each
// request 80 ms late: the note list's one pass over a 31.5-MB note file
// against the share's own read of a file as large (front to back in pieces
// of the same size, a fresh file each, so neither finds the other's bytes in
// the page cache). Counter: the list's time over the plain read's.
#include "SlowShareMount.h"
#include "TestFiles.h"
#include "VoiceFileWriter.h"
#include "fullecg/RawFileReads.h"
#include "fullecg/VoiceRecordUnit.h"
#include "platform/SequentialReads.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace V = VoiceFileWriter;

constexpr uint32_t kId = 0x4d2;

// About 31.5 MB of notes: thirty notes of a megabyte of 8-kHz sound each,
// in blocks of 64 KB.
QByteArray Notes()
{
    QByteArray file;
    for (int i = 0; i < 30; ++i) {
        const QByteArray audio = V::TestAudio(1100000, i);
        V::TNoteFormat f;
        file += V::NoteBlock(kId, f, audio.left(4096));
        for (int at = 4096; at < audio.size(); at += 65536)
            file += V::AudioBlock(kId, audio.mid(at, 65536));
    }
    return file;
}

double PlainReadSeconds(const QString &path)
{
    QElapsedTimer t;
    t.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    SequentialReads::ReadingThrough(fd);
    std::vector<uint8_t> buffer(size_t(SequentialReads::kPiece));
    for (int64_t at = 0;;) {
        const int64_t n = TRawFileReads::Plain().ReadAt(fd, at, buffer.data(), int64_t(buffer.size()));
        if (n <= 0)
            break;
        at += n;
    }
    ::close(fd);
    return double(t.nsecsElapsed()) / 1e9;
}

void VoiceNotesOnASlowShare(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray notes = Notes();
    int round = 0;
    for (int i = 0; i < 8; ++i)
        if (!TestFiles::WriteBytes(QDir(dir.path()).filePath(QStringLiteral("n%1.wav").arg(i)), notes))
            return state.SkipWithError("the notes could not be written");
    TSlowShare share(dir.path(), std::chrono::milliseconds(80));
    if (!share.Error.isEmpty())
        return state.SkipWithError(share.Error.toStdString().c_str());
    double plain = 0, list = 0;
    for (auto _ : state) {
        state.PauseTiming();
        plain += PlainReadSeconds(share.Path(QStringLiteral("n%1.wav").arg(round++)));
        const QString path = share.Path(QStringLiteral("n%1.wav").arg(round++));
        QString owner;
        std::vector<TAudioRecord> records;
        QElapsedTimer t;
        t.start();
        state.ResumeTiming();
        ReadVoiceRecordFile(path, owner, records, TRawFileReads::Plain(), {});
        state.PauseTiming();
        list += double(t.nsecsElapsed()) / 1e9;
        if (records.size() != 30)
            return state.SkipWithError("the list is not whole");
        state.ResumeTiming();
    }
    state.counters["mb"] = double(notes.size()) / 1e6;
    state.counters["share_read_s"] = plain / double(state.iterations());
    state.counters["x_share_read"] = list / plain;
}

} // namespace

BENCHMARK(VoiceNotesOnASlowShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
