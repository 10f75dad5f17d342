// Each real exporter of the report windows (PDF, RTF, the spreadsheet,
// HTML, the four picture sets) and a print to a file, killed inside a write
// of its own at seeded calls (a seeded part of the write's bytes in, then
// the kill), over the user's earlier export of the same name; the next
// start on the same medium and on the medium mounted anew. Then nothing of
// the program's is left, the user's earlier file is as it was, and the box
// says only what was done.
#include "CallKill.h"
#include "ChildProcess.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "report/ReportDialogs.h"
#include "report/ReportExport.h"
#include "report/ReportExportRun.h"
#include "report/ReportPreview.h"
#include "report/ReportSheet.h"
#include "Common/AppMessageBox.h"
#include "TestSkip.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QWidget>
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <set>

using namespace CallKill;
using namespace Report;

namespace {

constexpr char kKindVar[] = "VORN_EXPORTKILL_EXPORTER";

struct TExporter {
    const char *What;
    int Kind; // a TExportKind, or -1: a print to a file
    const char *Extension;
};

const TExporter kExporters[] = {
    {"PDF", ExportToPdf, ".pdf"},         {"RTF", ExportToRtf, ".rtf"},
    {"spreadsheet", ExportToXls, ".xlsx"}, {"HTML", ExportToHtm, ".html"},
    {"BMP pictures", ExportToBmp, ".bmp"}, {"JPEG pictures", ExportToJpg, ".jpg"},
    {"TIFF pictures", ExportToTif, ".tif"}, {"GIF pictures", ExportToGif, ".gif"},
    {"print to a file", -1, ".pdf"},
};

void PrintTo(const TExporter &e, std::ostream *out) { *out << e.What; }

constexpr int kSheets = 3;

bool PictureSet(const TExporter &e) { return e.Kind >= ExportToBmp; }

// The files the export writes in `dir`: one document, or a picture a sheet.
QStringList Targets(const TExporter &e, const QString &dir)
{
    const QString stem = dir + QStringLiteral("/Отчет");
    return PictureSet(e) ? SheetFiles(stem, QString::fromLatin1(e.Extension), kSheets)
                         : QStringList{stem + QString::fromLatin1(e.Extension)};
}

// Three sheets of text and drawing, a picture set's files a few hundred
// kilobytes and more each.
TPreparedPages Sheets()
{
    TPreparedPages pages;
    for (int i = 0; i < kSheets; ++i) {
        TSheet sheet;
        sheet.Size = QSizeF(210, 297) * kUnitsPerMm;
        for (int row = 0; row < 40; ++row) {
            TSheetItem text;
            text.Kind = TSheetItem::TextItem;
            text.Rect = QRectF(40, 40 + 24 * row, 600, 22);
            text.Text = QStringLiteral("Лист %1, строка %2: ЧСС %3").arg(i + 1).arg(row + 1).arg(60 + (row * 7 + i) % 40);
            text.Font = QFont(QStringLiteral("Arial"), 11);
            sheet.Items.push_back(text);
        }
        TSheetItem picture;
        picture.Kind = TSheetItem::PictureItem;
        picture.Rect = QRectF(40, 1000, 600, 60);
        picture.Drawing = [i](QPainter &painter, const QRectF &rect) {
            for (int x = 0; x < int(rect.width()); x += 3)
                painter.drawLine(QPointF(rect.left() + x, rect.center().y()),
                                 QPointF(rect.left() + x + 3, rect.top() + ((x * 13 + i * 7) % int(rect.height()))));
        };
        sheet.Items.push_back(picture);
        pages.Add(sheet);
    }
    return pages;
}

} // namespace

// The export as the report window makes it once its target is chosen and
// agreed (the window's progress window and its writing thread), or "Печать"
// into a file the print dialog names.
TEST(ExportKillChild, Export)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by ExportKill";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    TestApp::EnsureApp();
    const TExporter &e = kExporters[qEnvironmentVariableIntValue(kKindVar)];
    const QStringList files = Targets(e, qEnvironmentVariable(kDirVar));
    const AppMessageBox::THook oldBox =
        AppMessageBox::SetHook([](const AppMessageBox::TRequest &) { return int(AppMessageBox::mrOk); });
    const TPreparedPages pages = Sheets();
    QWidget owner;
    owner.show();
    TellFrom();
    if (e.Kind < 0) {
        const QString path = files.front();
        const TPrintHook oldPrint = SetPrintHook([path](QWidget *, QPrinter &printer, const QString &) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        });
        std::optional<bool> printed;
        PrintSheets(&owner, pages, QStringLiteral("Отчет"), path, [&printed](bool p) { printed = p; });
        ASSERT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 120000));
        SetPrintHook(oldPrint);
        ASSERT_TRUE(*printed);
    } else {
        TExportTarget target;
        target.Kind = TExportKind(e.Kind);
        target.Path = files.front();
        if (PictureSet(e))
            target.Files = files;
        target.Title = QStringLiteral("Отчет");
        const TExportOutcome outcome = RunExport(&owner, pages, target);
        ASSERT_EQ(outcome.Result, TExportOutcome::Written) << outcome.Error.toStdString();
    }
    AppMessageBox::SetHook(oldBox);
    TellSaved();
}

TEST(ExportKillChild, Start)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by ExportKill";
    StartChild();
}

namespace {

class ExportKill : public ::testing::TestWithParam<TExporter> {};

} // namespace

// Per exporter: on the same medium, on it mounted anew, and on a share
// mounted anew that takes neither rename flags nor links, the export killed
// inside its first write, its last and one drawn from a seed between them.
TEST_P(ExportKill, KilledInsideItsWritesLeavesTheEarlierFileAndNothingOfItsOwn)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const TExporter &e = GetParam();
    size_t index = 0;
    while (index + 1 < std::size(kExporters) && QByteArray(kExporters[index].What) != e.What)
        ++index;
    TKill run;
    run.SaveTest = QStringLiteral("ExportKillChild.Export");
    run.StartTest = QStringLiteral("ExportKillChild.Start");
    run.Env.insert(QString::fromLatin1(kKindVar), QString::number(index));
    // The user's earlier export under the same name, replaced by this one.
    run.Templ = TestPaths::ScratchDir();
    for (const QString &file : Targets(e, run.Templ))
        ASSERT_TRUE(TestFiles::WriteBytes(file, "an earlier export of " + QFileInfo(file).fileName().toUtf8()));
    run.Before = OnDisk(run.Templ);
    for (const size_t behaviour : {size_t(Ordinary), size_t(Renumbered), size_t(RenumberedNoLinks)}) {
        const TBehaviour b = Behaviours()[behaviour];
        SCOPED_TRACE(b.What);
        long from = 0, calls = 0;
        MeasureSave(run, b, from, calls);
        ASSERT_FALSE(HasFatalFailure());
        // What the export wrote in place of the earlier file(s).
        for (const QString &file : Targets(e, QStringLiteral(".")))
            ASSERT_EQ(run.After.count(QFileInfo(file).fileName()), 1u) << QFileInfo(file).fileName().toStdString();
        std::vector<long> writes;
        for (const long w : run.Writes)
            if (w > from)
                writes.push_back(w);
        ASSERT_FALSE(writes.empty());
        const unsigned seed = 20261218u + 17u * unsigned(index) + unsigned(behaviour);
        std::set<long> points{writes.front(), writes.back(), writes[seed % writes.size()]};
        for (const long k : points) {
            SCOPED_TRACE(testing::Message() << e.What << ", killed inside the write at call " << k);
            TKill cut = run;
            cut.CutSeed = seed + unsigned(k);
            bool startKilled = false;
            KillAndStart(cut, b, k, 0, startKilled);
            if (HasFailure())
                return;
        }
        std::printf("TABLE: %s | %s | killed inside writes %zu of %zu | nothing left, earlier file kept\n", e.What,
                    b.What, points.size(), writes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(EachExporter, ExportKill, ::testing::ValuesIn(kExporters),
                         [](const ::testing::TestParamInfo<TExporter> &info) {
                             QString name = QString::fromLatin1(info.param.What);
                             name.replace(QLatin1Char(' '), QString());
                             return name.toStdString();
                         });
