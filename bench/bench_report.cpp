// Report engine: preparing a 100-sheet report with one 450-dpi one-bit
// picture per sheet, and exporting it to PDF and to TIFF pictures, each next
// to writing the same pictures straight through the platform's writers.
#include "TestApp.h"
#include "report/Report.h"
#include "report/ReportExport.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// One number serves as both the report's row count and the number of pictures, because the row
// number indexes the picture list directly.
constexpr int kSheets = 100;
// At 96 units an inch this is about 7.3 by 10.2 inches; the direct writers below scale the same
// rectangle, so both sides place a picture of equal size.
const QRectF kPictureRect(0, 0, 700, 980); // report units, most of an A4 sheet

// A strip-like monochrome picture at 450 dpi, different on every sheet.
const std::vector<QImage> &Pictures()
{
    // Drawn on the first call and then shared by the benchmarks. Drawing text needs a running
    // application, so callers run EnsureApp first.
    static const std::vector<QImage> pictures = [] {
        std::vector<QImage> out;
        // Report units to pixels: 700 * 450 / 96 is 3281.25, cut to 3281, and 980 gives 4593.
        const int w = static_cast<int>(kPictureRect.width() * 450 / 96), h = static_cast<int>(kPictureRect.height() * 450 / 96);
        for (int s = 0; s < kSheets; ++s) {
            QImage image(w, h, QImage::Format_Mono);
            // On a one-bit image fill takes a colour index, and index 1 is white in Qt's default
            // table.
            image.fill(1);
            QPainter p(&image);
            p.setPen(QPen(Qt::black, 3));
            for (int x = 0; x < w; x += 40)
                p.drawLine(x, 0, x, h);
            // The sheet number shifts the dots: at y = 8 sheet 0 has its dot at x = 56 and sheet 1
            // at x = 187.
            for (int y = 0; y < h; y += 8)
                p.drawPoint((y * 7 + s * 131) % w, y);
            p.drawText(QRect(0, 0, w, 200), QStringLiteral("Лист %1").arg(s + 1));
            out.push_back(image);
        }
        return out;
    }();
    return pictures;
}

// Builds a report with one master-data band, repeated for each row on a sheet of its own. A single
// picture object serves the whole report: the OnBeforePrint handler gives it the current row's
// image before it is printed. The handler keeps plain pointers to the data set and the picture, so
// both must outlive each PrepareReport call.
struct TBigReport {
    Report::TReport R;
    TBigReport()
    {
        TestApp::EnsureApp();
        Pictures(); // made once, outside the timed loops
        Report::TUserDataSet *rows = R.AddDataSet(QStringLiteral("Rows"));
        rows->RangeEndCount = kSheets;
        Report::TReportPage *page = R.AddPage();
        // The band is 1000 units high, which holds the picture down to 980 and the caption from
        // 985 to 999.
        Report::TBand *data = page->AddBand(Report::TBand::MasterData, QStringLiteral("Data"), 1000);
        data->DataSet = rows;
        data->StartNewPage = true;
        Report::TPicture *picture = data->AddPicture(QStringLiteral("Picture"), kPictureRect);
        data->AddMemo(QStringLiteral("Caption"), QRectF(0, 985, 400, 14), QStringLiteral("Лист [Page] из [TotalPages]"));
        R.OnBeforePrint = [rows, picture](Report::TBand *, Report::TReportObject *o) {
            // The handler also receives other objects, such as the caption, and must leave them
            // alone. RecNo is used unshifted, so it has to stay within 0 to 99.
            if (o == picture)
                picture->Image = Pictures()[static_cast<size_t>(rows->RecNo)];
        };
    }
};

void BM_PrepareReport100Sheets(benchmark::State &state)
{
    TBigReport report;
    for (auto _ : state) {
        report.R.PrepareReport();
        benchmark::DoNotOptimize(report.R.PreviewPages().GetCount());
    }
}
BENCHMARK(BM_PrepareReport100Sheets)->Unit(benchmark::kMillisecond);

void BM_ExportPdf100Sheets(benchmark::State &state)
{
    TBigReport report;
    // Prepared once before the loop, so that only the export is timed.
    report.R.PrepareReport();
    QTemporaryDir dir;
    for (auto _ : state)
        Report::ExportPdf(report.R.PreviewPages(), dir.filePath(QStringLiteral("r.pdf")), Report::TPdfInfo());
}
BENCHMARK(BM_ExportPdf100Sheets)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DirectPdf100Pictures(benchmark::State &state)
{
    TestApp::EnsureApp();
    const auto &pictures = Pictures();
    for (auto _ : state) {
        // A fresh memory buffer for each pass, so no disk writing is counted here.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&writer);
        // 600 / 96 is 6.25 device pixels a unit, so the 37.8-unit offset (10 mm) becomes 236.25
        // pixels.
        const double s = 600 / 96.0;
        for (int i = 0; i < kSheets; ++i) {
            // The writer already starts on a first page; a call for picture 0 would leave a blank
            // sheet in front.
            if (i > 0)
                writer.newPage();
            p.drawImage(QRectF(37.8 * s, 37.8 * s, kPictureRect.width() * s, kPictureRect.height() * s), pictures[i]);
        }
        // Ending the painter completes the document, so the size read next is that of the finished
        // PDF.
        p.end();
        benchmark::DoNotOptimize(bytes.size());
    }
}
BENCHMARK(BM_DirectPdf100Pictures)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ExportTiff100Sheets(benchmark::State &state)
{
    TBigReport report;
    report.R.PrepareReport();
    QTemporaryDir dir;
    const QStringList files = Report::SheetFiles(dir.filePath(QStringLiteral("r")), QStringLiteral(".tif"),
                                                 report.R.PreviewPages().GetCount());
    for (auto _ : state)
        Report::ExportPictures(report.R.PreviewPages(), files, Report::TPictureFormat::Tiff, 150);
}
BENCHMARK(BM_ExportTiff100Sheets)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DirectTiff100Pictures(benchmark::State &state)
{
    TestApp::EnsureApp();
    const auto &pictures = Pictures();
    QTemporaryDir dir;
    const double s = 150 / 96.0;
    for (auto _ : state) {
        for (int i = 0; i < kSheets; ++i) {
            // An A4 sheet at 150 dpi. The picture shrinks from 3281 to about 1094 pixels across,
            // roughly three to one, with smoothing.
            QImage sheet(1240, 1753, QImage::Format_RGB32);
            sheet.fill(Qt::white);
            {
                // The inner scope ends the painter before the writer reads the sheet.
                QPainter p(&sheet);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(37.8 * s, 37.8 * s, kPictureRect.width() * s, kPictureRect.height() * s), pictures[i]);
            }
            QImageWriter writer(dir.filePath(QStringLiteral("d_%1.tif").arg(i)), "tiff");
            writer.setCompression(1);
            writer.write(sheet);
        }
    }
}
BENCHMARK(BM_DirectTiff100Pictures)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
