#include "ReportExportRun.h"

#include "ReportSheet.h"
#include "Common/AtomicSave.h"
#include "Common/MessageFormUnit.h"
#include "Common/OffWindowWork.h"
#include "platform/PeerThread.h"
#include "platform/Processors.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace Report {

namespace {

// A share takes a file in pieces; a piece at a time, a stop is seen between
// them and the window hears how far the file has come.
constexpr qint64 kPieceBytes = 1 << 20;

bool WritePieces(const QByteArray &bytes, const AtomicSave::TWriteFunction &write, TExportControl *control,
                 const std::function<void(qint64)> &written = {}, qint64 before = 0)
{
    for (qint64 at = 0; at < bytes.size(); at += kPieceBytes) {
        if (control && control->Stopped())
            return false;
        if (!write(bytes.constData() + at, std::min(kPieceBytes, bytes.size() - at)))
            return false;
        if (written)
            written(before + std::min(bytes.size(), at + kPieceBytes));
    }
    return true;
}

std::function<bool()> PlacingCheck(TExportControl *control)
{
    if (!control)
        return {};
    return [control] { return control->BeginPlacing(); };
}

} // namespace

TSheetEncoder::TSheetEncoder(const TPreparedPages &pages, TPictureFormat format, int dpi, TSheetWritten made)
    : Pages(pages), Format(format), Dpi(dpi), Made(std::move(made)), SheetCount(pages.GetCount()),
      Files(size_t(std::max(0, SheetCount))), Reasons(size_t(std::max(0, SheetCount)))
{
    // A sheet is drawn and encoded on one processor; the writer takes them
    // in order, so a few per processor are kept ready and no more.
    const int processors = Processors::Usable();
    Ahead = 2 * processors;
    // The makers are threads of the platform's shared pool, no more of them
    // than the processors the program may use: the platform's own image routines,
    // which share their work out over that pool, then run in the maker that
    // called them instead of waking the pool's other threads for every
    // picture. One thread of the pool is left to the routines called on the
    // window's thread, which a maker may be waiting on. With a pool of one,
    // the maker is a thread of its own.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int pooled = std::min(std::min(pool->maxThreadCount(), processors) - 1, SheetCount);
    const int threads = pooled >= 1 ? pooled : std::min(processors, SheetCount);
    Running = threads;
    for (int i = 0; i < threads; ++i) {
        if (pooled >= 1) {
            pool->start([this] { Work(); });
            continue;
        }
        try {
            Threads.emplace_back([this] { Work(); });
        } catch (const std::system_error &) {
            const std::lock_guard<std::mutex> g(Lock);
            Running -= threads - i; // fewer makers
            break;
        }
    }
    if (Running == 0 && SheetCount > 0) {
        const std::lock_guard<std::mutex> g(Lock);
        IsStopped = true;
        for (QString &reason : Reasons)
            reason = QStringLiteral("не удалось начать работу над картинками листов");
    }
}

TSheetEncoder::~TSheetEncoder()
{
    Stop();
}

namespace {

// A taker on the window's thread waits in its event loop: something posted
// wakes it.
void WakeWindowThread()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
}

} // namespace

void TSheetEncoder::Work()
{
    while (true) {
        int sheet = 0;
        {
            std::unique_lock<std::mutex> g(Lock);
            Changed.wait(g, [this] { return IsStopped || Next >= SheetCount || Next < Taken + Ahead; });
            if (IsStopped || Next >= SheetCount)
                break;
            sheet = Next++;
        }
        QString reason;
        QByteArray bytes = EncodeSheet(Pages.Sheet(sheet).Render(Dpi), Format, &reason);
        if (!bytes.isEmpty() && Made)
            Made(sheet);
        {
            const std::lock_guard<std::mutex> g(Lock);
            Files[size_t(sheet)] = std::move(bytes);
            Reasons[size_t(sheet)] = reason;
        }
        Changed.notify_all();
        WakeWindowThread();
    }
    {
        // Told under the lock: once the last maker has let it go, the
        // encoder may be gone, and nothing of it is touched after.
        const std::lock_guard<std::mutex> g(Lock);
        --Running;
        Changed.notify_all();
    }
    WakeWindowThread();
}

bool TSheetEncoder::WaitUntil(std::unique_lock<std::mutex> &lock, const std::function<bool()> &ready)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        Changed.wait(lock, ready);
        return true;
    }
    // The window's thread serves the drawing steps that only it may run
    // while it waits; each maker wakes it when it has done something.
    while (!ready()) {
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
        lock.lock();
    }
    return true;
}

bool TSheetEncoder::Take(int sheet, QByteArray &bytes, QString &reason)
{
    std::unique_lock<std::mutex> g(Lock);
    if (sheet < 0 || sheet >= SheetCount)
        return false;
    WaitUntil(g, [&] { return IsStopped || Files[size_t(sheet)].has_value(); });
    reason = Reasons[size_t(sheet)];
    if (!Files[size_t(sheet)])
        return false;
    bytes = std::move(*Files[size_t(sheet)]);
    Files[size_t(sheet)].reset();
    Taken = std::max(Taken, sheet + 1);
    g.unlock();
    Changed.notify_all();
    return !bytes.isEmpty();
}

void TSheetEncoder::Stop()
{
    {
        std::unique_lock<std::mutex> g(Lock);
        IsStopped = true;
        Changed.notify_all();
        WaitUntil(g, [this] { return Running == 0; });
    }
    for (std::thread &t : Threads)
        if (t.joinable())
            t.join();
}

bool WritePictureSet(const QStringList &files, TSheetEncoder &encoder, QString *error, QString *failedPath,
                     TExportControl *control, const std::function<void(int sheet)> &written)
{
    if (files.size() != encoder.Count()) {
        if (error)
            *error = QStringLiteral("число файлов не совпадает с числом листов");
        return false;
    }
    // The set goes in place only once every file is written.
    AtomicSave::TStreamSet set;
    for (int i = 0; i < files.size(); ++i)
        set.emplace_back(files[i], [&, i](const AtomicSave::TWriteFunction &write, QString &reason) {
            if (control && control->Stopped())
                return false;
            QByteArray bytes;
            if (!encoder.Take(i, bytes, reason) || !WritePieces(bytes, write, control))
                return false;
            if (written)
                written(i);
            return true;
        });
    return AtomicSave::WriteStreams(set, failedPath, error, AtomicSave::TLinks::Follow, PlacingCheck(control));
}

bool WriteDocument(const QString &path, const QByteArray &bytes, QString *error, TExportControl *control,
                   const std::function<void(qint64 bytes)> &written)
{
    AtomicSave::TStreamSet set;
    set.emplace_back(path, [&](const AtomicSave::TWriteFunction &write, QString &) {
        return WritePieces(bytes, write, control, written);
    });
    return AtomicSave::WriteStreams(set, nullptr, error, AtomicSave::TLinks::Follow, PlacingCheck(control));
}

namespace {

const TPictureFormat kPictureFormats[4] = {TPictureFormat::Bmp, TPictureFormat::Jpeg, TPictureFormat::Tiff,
                                           TPictureFormat::Gif};
// Picture exports are rendered at this resolution instead of the screen's.
constexpr int kPictureDpi = 150;

// The document's bytes, made from the sheets; empty with the reason when
// they could not be made. The writers of the text formats write a file of
// their own: a private local one here, read back.
QByteArray Compose(const TExportTarget &target, const TPreparedPages &pages, QString &error,
                   TExportControl &control, const TSheetWritten &made)
{
    if (target.Kind == ExportToPdf)
        return ComposePdf(pages, target.Pdf, &error, made, [&control] { return control.Stopped(); });
    QTemporaryDir own;
    if (!own.isValid()) {
        error = QStringLiteral("не удалось создать временную папку: ") + own.errorString();
        return {};
    }
    const QString path = own.filePath(QStringLiteral("document"));
    bool ok = false;
    switch (target.Kind) {
    case ExportToRtf: ok = ExportRtf(pages, path, QStringLiteral("-"), &error); break;
    case ExportToXls: ok = ExportXlsx(pages, path, &error); break;
    case ExportToHtm: ok = ExportHtml(pages, path, target.Title, &error); break;
    default: break;
    }
    if (!ok)
        return {};
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (bytes.isEmpty())
        error = file.errorString();
    return bytes;
}

QString Megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

TExportOutcome RunExport(QWidget *owner, const TPreparedPages &pages, const TExportTarget &target,
                         const TSheetWritten &written)
{
    const int count = pages.GetCount();
    const bool pictures = target.Kind >= ExportToBmp;
    TExportOutcome outcome;
    auto control = std::make_shared<TExportControl>();
    QEventLoop loop;
    bool answered = false; // the writer has ended
    bool stopped = false;

    // Modal: the windows under it take no input while the sheets they own
    // are written. It shows from the first sheet on and moves with every
    // sheet; it is gone before any message about the file.
    auto progress = std::make_unique<TMessageForm>(owner);
    progress->setWindowModality(Qt::ApplicationModal);
    progress->SetProgress(QString(), count, 0);
    progress->SetAbort([&] {
        if (control->Stop()) {
            stopped = true;
            loop.quit();
        }
    });
    const QPointer<TMessageForm> shown = progress.get();
    auto sheetsShown = [&shown, count](int done) {
        if (shown)
            shown->SetProgress(QStringLiteral("Лист %1 из %2").arg(done).arg(count), count, done);
    };
    qint64 documentBytes = 0;
    auto bytesShown = [&shown, &documentBytes](qint64 done) {
        if (shown)
            shown->SetProgress(
                QStringLiteral("Запись файла: %1 из %2 МБ").arg(Megabytes(done), Megabytes(documentBytes)),
                shown->Total(), shown->Position());
    };
    // The writer's news and answer come to this receiver; once it is gone
    // (the export returned), nothing of a write that still waits on its
    // share reaches the window.
    QObject receiver;
    TPeerThread writer(&receiver);
    const TPeerThread::TPost post = writer.Poster();
    // From the placing of the files on, the export can no longer be
    // stopped: the button goes, so a press cannot seem to be ignored.
    control->OnPlacing = [post, &shown] {
        post([&shown] {
            if (shown)
                shown->SetAbort({});
        });
    };
    auto writerAnswered = [&](const TExportOutcome &r) {
        outcome = r;
        answered = true;
        loop.quit();
    };
    progress->show();
    progress->SetText(QStringLiteral("Экспорт отчета..."));

    if (pictures) {
        auto encoder = std::make_shared<TSheetEncoder>(pages, kPictureFormats[target.Kind - ExportToBmp], kPictureDpi,
                                                       written);
        writer.Call<TExportOutcome>(
            [encoder, control, post, files = target.Files, leftovers = target.Leftovers, &sheetsShown] {
                TExportOutcome r;
                const bool ok = WritePictureSet(files, *encoder, &r.Error, &r.FailedPath, control.get(),
                                                [&post, &sheetsShown](int sheet) {
                                                    post([&sheetsShown, sheet] { sheetsShown(sheet + 1); });
                                                });
                if (ok) {
                    r.Result = TExportOutcome::Written;
                    // The earlier set's files go only once the new set is
                    // whole; any that stay would be taken for its sheets.
                    TSheetSet earlier;
                    earlier.Leftovers = leftovers;
                    r.Kept = RemoveLeftovers(earlier);
                } else {
                    r.Result = control->Stopped() ? TExportOutcome::Stopped : TExportOutcome::Failed;
                    // What a share that went away kept of the set goes as
                    // soon as it answers again, while the program runs on.
                    OffWindowWork::RemoveLeftTemporaries();
                }
                return r;
            },
            writerAnswered);
        while (!answered && !stopped)
            loop.exec();
        // The pictures under way are finished (they read the sheets); the
        // write waiting on its share is left to end on its own, and what it
        // wrote goes then.
        encoder->Stop();
    } else {
        QByteArray bytes;
        QString error;
        bool composed = false;
        std::thread composer([&] {
            bytes = Compose(target, pages, error, *control, [&](int sheet) {
                if (written)
                    written(sheet);
                post([&sheetsShown, sheet] { sheetsShown(sheet + 1); });
            });
            post([&] {
                composed = true;
                loop.quit();
            });
        });
        // A stop asked while the document is made waits for the sheets being
        // read, as the pictures do.
        while (!composed)
            loop.exec();
        composer.join();
        if (!stopped && bytes.isEmpty()) {
            outcome.Result = TExportOutcome::Failed;
            outcome.Error = error;
            outcome.FailedPath = target.Path;
        } else if (!stopped) {
            documentBytes = bytes.size();
            bytesShown(0);
            writer.Call<TExportOutcome>(
                [control, post, path = target.Path, bytes = std::move(bytes), &bytesShown] {
                    TExportOutcome r;
                    r.FailedPath = path;
                    if (WriteDocument(path, bytes, &r.Error, control.get(), [&post, &bytesShown](qint64 done) {
                            post([&bytesShown, done] { bytesShown(done); });
                        }))
                        r.Result = TExportOutcome::Written;
                    else
                        r.Result = control->Stopped() ? TExportOutcome::Stopped : TExportOutcome::Failed;
                    if (r.Result != TExportOutcome::Written)
                        OffWindowWork::RemoveLeftTemporaries();
                    return r;
                },
                writerAnswered);
            while (!answered && !stopped)
                loop.exec();
        }
    }
    progress.reset();
    if (stopped && !answered)
        outcome = TExportOutcome{TExportOutcome::Stopped, {}, {}, {}};
    return outcome;
}

} // namespace Report
