// Voice-note file: any bytes as a note file; every listed note must load back
// whole, and playing it must either start or stop with an error text.
#include "fullecg/AudioThreadUnit.h"
#include "fullecg/VoiceRecordUnit.h"

#include "FakeWaveOut.h"

#include "TestFiles.h"

#include <QByteArray>
#include <QString>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = QStringLiteral("/dev/shm/fuzz_voice_notes_%1").arg(qint64(getpid()));
    if (!TestFiles::WriteBytes(path, QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size))))
        return 0;
    QString owner;
    std::vector<TAudioRecord> list;
    ReadVoiceRecordFile(path, owner, list);
    for (size_t k = 0; k < list.size() && k < 8; ++k) {
        QByteArray stream;
        int current = -1;
        // The file has not changed since it was listed: every note reads back.
        if (LoadVoiceRecordData(path, list, stream, current, static_cast<int>(k)) != 0 ||
            current != static_cast<int>(k) || stream.size() != list[k].AudioSize)
            __builtin_trap();
        auto log = std::make_shared<TFakeWaveLog>();
        auto out = std::make_unique<FakeWaveOut>(log);
        FakeWaveOut *fake = out.get();
        TAudioThread player(std::move(out), TAudioThread::TStart::Manual);
        player.SetNote(list[k], &stream);
        player.PostRequest(TAudioThread::RequestPlay);
        for (int turn = 0; turn < 12; ++turn) {
            player.Turn();
            fake->Advance(10);
            if (turn == 5)
                player.Seek(static_cast<int64_t>(list[k].Duration) * 7);
        }
        const int32_t state = player.GetState();
        if (state == TAudioThread::StateError && player.GetErrorText().isEmpty())
            __builtin_trap();
    }
    return 0;
}
