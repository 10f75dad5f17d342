#pragma once
// Inside the report folder: how an export is carried out. The sheets are
// drawn and encoded on the processors the program may use, and the file
// (or the set of picture files) is written by a thread of its own, so a
// share that stalls on a write stalls that thread only; the window shows
// the work with a bar and "Прервать".
#include "ReportExport.h"
#include "Common/OffWindowWork.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QWidget;

namespace Report {

class TPreparedPages;

// One sheet's picture file; empty with the reason when it cannot be made.
QByteArray EncodeSheet(const QImage &image, TPictureFormat format, QString *error);

// What the window and the writing thread of one export share: the stop
// read by every thread between its steps; once the files are being put in
// place the export can no longer be stopped.
using TExportControl = TWorkStop;

// The pictures of a set's sheets, each drawn and encoded on one of the
// processors the program may use (threads of the platform's shared pool), at most a few sheets ahead of the one
// written next, so memory holds only those. Handed out in sheet order to one
// taker (the writer), on any thread; a drawing step that needs the window's
// thread is run there while its events are served.
class TSheetEncoder {
public:
    // `made` hears of each sheet whose picture is made, on the thread that made it.
    TSheetEncoder(const TPreparedPages &pages, TPictureFormat format, int dpi, TSheetWritten made = {});
    ~TSheetEncoder();
    TSheetEncoder(const TSheetEncoder &) = delete;
    TSheetEncoder &operator=(const TSheetEncoder &) = delete;

    int Count() const { return SheetCount; }
    // The file of sheet `sheet` (taken in order, each once); false with the
    // reason when it could not be made, or with none once stopped.
    bool Take(int sheet, QByteArray &bytes, QString &reason);
    // No picture is started any more, and those under way are waited for:
    // the sheets are not read once it returns. On the window's thread its
    // events are served meanwhile.
    void Stop();

private:
    void Work();
    bool WaitUntil(std::unique_lock<std::mutex> &lock, const std::function<bool()> &ready);

    const TPreparedPages &Pages;
    const TPictureFormat Format;
    const int Dpi;
    const TSheetWritten Made;
    const int SheetCount;
    int Ahead = 1;
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::optional<QByteArray>> Files;
    std::vector<QString> Reasons;
    int Next = 0;  // the next sheet to start
    int Taken = 0; // sheets handed out
    int Running = 0;
    bool IsStopped = false;
    std::vector<std::thread> Threads;
};

// Writes the pictures of the encoder's sheets into `files` as one set (see
// ExportPictures); `control`, when given, can stop it up to the placing, and
// hears of each file written through `written`.
bool WritePictureSet(const QStringList &files, TSheetEncoder &encoder, QString *error, QString *failedPath,
                     TExportControl *control = nullptr, const std::function<void(int sheet)> &written = {});

// Writes a document's bytes at `path` in pieces, through the atomic save;
// `control` can stop it up to the placing; `written` hears of the bytes
// written so far.
bool WriteDocument(const QString &path, const QByteArray &bytes, QString *error, TExportControl *control = nullptr,
                   const std::function<void(qint64 bytes)> &written = {});

// What an export writes, once its target is chosen and agreed.
struct TExportTarget {
    TExportKind Kind = ExportToPdf;
    QString Path;       // the document, or the set's single picture
    QStringList Files;  // a picture set's files
    QStringList Leftovers; // an earlier set's pictures that go once the set is in place
    QString Title;      // of an HTML document
    TPdfInfo Pdf;
};
struct TExportOutcome {
    enum TResult { Written, Failed, Stopped } Result = Failed;
    QString Error;
    QString FailedPath;
    QStringList Kept; // leftovers that could not be removed
};
// Writes the sheets to `target` under a progress window with a bar and
// "Прервать", returning when the export is written, has failed or was
// stopped; a stopped export leaves no file of its own, and the files it
// would have replaced as they were, even when the write it waited on ends
// later. `written` hears of each sheet made, on the thread that made it,
// before this returns.
TExportOutcome RunExport(QWidget *owner, const TPreparedPages &pages, const TExportTarget &target,
                         const TSheetWritten &written = {});

} // namespace Report
