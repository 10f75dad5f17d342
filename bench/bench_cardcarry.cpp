// A card saved beside ("(сохранено)") whose full recording cannot be linked
// to its new name (here the ".raw" beside the card is a symbolic link to a
// recording of about 300 MB in another folder, as on a share): the time of
// the card window's save, from "Да" to the box, with the copy of the
// recording behind its progress window. Counters: the same copy by `cp` and
// `sync` in the same minute, and one read of the file from the page cache,
// for scale. Then the same with the card's folder on a share whose server
// takes a millisecond over each request and whose files the kernel keeps
// nothing of (a FUSE server; skipped where none can be mounted).
#include "BenchApp.h"
#include "PageCacheRead.h"

#include "Common/AppMessageBox.h"
#include "RawRecordingWriter.h"
#include "RecorderImage.h"
#include "StallingShare.h"
#include "card/CreateCardPack.h"
#include "cardview/CardViewUnit.h"
#include "cardview/ConclusionPage.h"
#include "fullecg/FullEcgFrameUnit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QString MakeCard(const QString &path, uint32_t seed)
{
    TCreateCardPack pack;
    QStringList info{QStringLiteral("Режим_исследования=24"), QStringLiteral("Дата_начала=13-12-26"),
                     QStringLiteral("Метка_файла=VORN"), QStringLiteral("Время_начала=09:45"),
                     QStringLiteral("Имя=Пробный")};
    pack.CreateEcgCard(path, RecorderImage::MakeContent(120, 5, seed).Streams(), 1, info);
    return pack.CardFileName;
}

// The save in `folder`, whose files lie in `kept` for a look that goes
// around the share (the same folder when there is none).
void SaveBeside(benchmark::State &state, const QString &folder, const QString &kept)
{
    QDir().mkpath(kept + QStringLiteral("/elsewhere"));
    const QString target = folder + QStringLiteral("/elsewhere/patient.raw");
    // 12 leads at 500 Hz for twelve hours: about 300 MB.
    if (!RawRecordingWriter::WriteV6File(kept + QStringLiteral("/elsewhere/patient.raw"), 0x5EED00A1, 12, 500,
                                         12 * 3600))
        return state.SkipWithError("the recording could not be written");
    const QString card = folder + QStringLiteral("/card.vorn");
    const QString other = folder + QStringLiteral("/other.vorn");
    // The card first: a new card sets aside a recording it finds at its name.
    if (MakeCard(card, 7).isEmpty() || !QFile::link(target, folder + QStringLiteral("/card.raw")))
        return state.SkipWithError("the card could not be written");
    QStringList boxes;
    AppMessageBox::SetHook([&boxes](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrYes);
    });

    QElapsedTimer cp;
    cp.start();
    const QString copied = folder + QStringLiteral("/cp.raw");
    if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cp \"$0\" \"$1\" && sync \"$1\""),
                                                  target, copied})
        != 0)
        return state.SkipWithError("cp failed");
    state.counters["cp_sync_s"] = double(cp.nsecsElapsed()) / 1e9;
    QFile::remove(copied);
    state.counters["page_cache_read_s"] = PageCacheReadSeconds(target);
    state.counters["mb"] = double(QFileInfo(target).size()) / 1e6;

    uint32_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<TCardView>(nullptr, card, nullptr, false, false);
        // The window opens the recording beside the card once it runs.
        QElapsedTimer opening;
        opening.start();
        while (!view->FullEcg()->RawData().IsLoaded() && opening.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (!view->FullEcg()->RawData().IsLoaded())
            return state.SkipWithError(("the card window shows no recording: " + boxes.join('|').toStdString()).c_str());
        view->ConclusionPage()->ReportEdit->insertPlainText(QStringLiteral("Правка."));
        // Another patient's card at the card's name: the save goes beside.
        // A card of its own each round: one equal to the card the window
        // read would count as that card, and the save would stay in place.
        if (MakeCard(other, 99 + round++).isEmpty() || ::rename(QFile::encodeName(other).constData(),
                                                      QFile::encodeName(card).constData()) != 0)
            return state.SkipWithError("the other card could not be put in place");
        state.ResumeTiming();
        if (!view->SaveCardChanges())
            return state.SkipWithError(("the save failed: " + view->GetSaveError().toStdString()).c_str());
        state.PauseTiming();
        view.reset();
        const QString saved = folder + QStringLiteral("/card (сохранено)");
        if (!QFile::exists(saved + QStringLiteral(".raw")))
            return state.SkipWithError(("the recording was not carried: " + boxes.join(QLatin1Char('|')).toStdString()).c_str());
        QFile::remove(saved + QStringLiteral(".raw"));
        QFile::remove(saved + QStringLiteral(".vorn"));
        state.ResumeTiming();
    }
    AppMessageBox::SetHook({});
}

void SaveBesideWithACopiedRecording(benchmark::State &state)
{
    BenchApp();
    QTemporaryDir dir;
    SaveBeside(state, dir.path(), dir.path());
}

void SaveBesideOnAPacedShare(benchmark::State &state)
{
    BenchApp();
    TStallingShare share(std::chrono::milliseconds(1));
    if (!share.Error.isEmpty())
        return state.SkipWithError(share.Error.toStdString().c_str());
    SaveBeside(state, share.Folder(), share.Kept());
}

} // namespace

BENCHMARK(SaveBesideWithACopiedRecording)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(SaveBesideOnAPacedShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
