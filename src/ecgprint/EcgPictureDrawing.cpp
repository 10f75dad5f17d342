#include "EcgPictureDrawing.h"

#include "EcgReportPictures.h"
#include "platform/Processors.h"
#include "report/ReportSheet.h"

#include <QPainter>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <system_error>

namespace EcgPictures {

namespace {

// A one-bit strip of a sheet with one fragment is under 1 MB: the pictures
// of several sheets fit.
Report::TKeptImages &Kept()
{
    static Report::TKeptImages kept(64LL << 20);
    return kept;
}

// The pictures of this many sheets past the one being written are made
// ahead: a few strips a sheet, a few MB, well inside the kept budget.
constexpr int kSheetsAhead = 6;

} // namespace

QImage KeptPicture(const QString &key, const TMakePicture &make)
{
    return Kept().Get(key, make);
}

qint64 KeptPictureBytes()
{
    return Kept().Bytes();
}

quint64 NewPictureStamp()
{
    static std::atomic<quint64> next{0};
    return ++next;
}

void TKeptDrawing::operator()(QPainter &painter, const QRectF &rect) const
{
    Report::DrawImage(painter, rect, KeptPicture(Key, Make));
}

Report::TDrawing PictureDrawing(const QString &key, TMakePicture make, bool anyThread)
{
    return TKeptDrawing{key, std::move(make), anyThread};
}

Report::TDrawing OneBitDrawing(const QString &key, const QSize &size, std::function<void(QImage &)> draw, bool anyThread)
{
    return PictureDrawing(
        key,
        [size, draw = std::move(draw)] {
            QImage img = BlankPicture(size);
            if (img.isNull())
                return img;
            draw(img);
            return OneBitPicture(img);
        },
        anyThread);
}

TPictureMaker::TPictureMaker(const Report::TPreparedPages &pages)
{
    QSet<QString> queued;
    for (int sheet = 0; sheet < pages.GetCount(); ++sheet)
        for (const Report::TSheetItem &item : pages.Sheet(sheet).Items) {
            const auto *drawing = item.Drawing ? item.Drawing.target<TKeptDrawing>() : nullptr;
            if (drawing && drawing->AnyThread && !queued.contains(drawing->Key)) {
                queued.insert(drawing->Key);
                Jobs.push_back({sheet, drawing->Key, drawing->Make});
            }
        }
    // The writer keeps one core busy; a picture is made on one core.
    const size_t cores = size_t(std::max(2, Processors::Usable()));
    const size_t count = std::min<size_t>({4, cores - 1, Jobs.size()});
    for (size_t i = 0; i < count; ++i) {
        try {
            Threads.emplace_back([this] { Work(); });
        } catch (const std::system_error &) {
            break; // fewer helpers; the writer makes what is left
        }
    }
}

TPictureMaker::~TPictureMaker()
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Stop = true;
    }
    Moved.notify_all();
    for (std::thread &t : Threads)
        t.join();
}

void TPictureMaker::SheetDone(int sheet)
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Done = std::max(Done, sheet);
    }
    Moved.notify_all();
}

void TPictureMaker::Work()
{
    while (true) {
        TJob job;
        {
            std::unique_lock<std::mutex> lock(Mutex);
            Moved.wait(lock, [this] { return Stop || Next >= Jobs.size() || Jobs[Next].Sheet <= Done + kSheetsAhead; });
            // What the writer has written it has made itself.
            while (Next < Jobs.size() && Jobs[Next].Sheet <= Done)
                ++Next;
            if (Stop || Next >= Jobs.size())
                return;
            job = Jobs[Next++];
        }
        KeptPicture(job.Key, job.Make);
    }
}

} // namespace EcgPictures
