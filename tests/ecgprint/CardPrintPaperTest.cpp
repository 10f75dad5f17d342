// The ECG report, every part offered and checked, printed on the papers
// the print dialog offers besides A4: every word of the A4 print reaches
// the paper, in order, scaled as one with its sheet and off the paper's
// edges; on A4 the print is the sheets at their own size.
#include "FakeReportSource.h"
#include "PaperFit.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "Common/AppMessageBox.h"
#include "ecgprint/CardPrintFormUnit.h"
#include "report/Report.h"
#include "report/ReportDialogs.h"
#include "report/ReportPreview.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPdfWriter>
#include <QPrinter>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// Every part of the report offered: arrhythmias, deviations, a diary,
// complexes, labels and fragments whose strips show beats.
std::unique_ptr<TFakeReportSource> EverythingOffered()
{
    auto s = std::make_unique<TFakeReportSource>();
    s->ArrhythmiaClasses = 2;
    s->DeviationChecked = true;
    s->Diary = true;
    s->Complexes = 1;
    s->Labels = 3;
    s->Fragments = 6;
    for (int f = 0; f < s->Fragments; ++f)
        s->SelectedSlots.push_back(f);
    s->SampleAt = [](int fragment, int channel, int i) {
        const int beat = i % 180;
        return int(20 * std::sin((i + 37 * fragment + 11 * channel) / 9.0)) + (beat < 6 ? 95 - 30 * beat : 0);
    };
    for (int i = 0; i < 105; ++i)
        s->Lines << QStringLiteral("запись %1").arg(i + 1);
    return s;
}

// "Печать" of the checked parts into the PDF `path` on `paper`, until the
// run has ended.
void PrintOn(TCardPrintForm &form, const PaperFit::TPaper &paper, const QString &path)
{
    QStringList boxes;
    const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&boxes](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    const Report::TPrintHook old = Report::SetPrintHook([&](QWidget *, QPrinter &printer, const QString &) {
        PaperFit::ChooseFile(printer, paper, path);
        return true;
    });
    form.ButtonPrintClick();
    EXPECT_TRUE(TestWait::WaitFor([&form] { return !Report::PrintRunning(&form); }, 300000));
    Report::SetPrintHook(old);
    AppMessageBox::SetHook(oldBox);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
}

QSizeF UprightPoints(const PaperFit::TPaper &paper)
{
    const QSizeF points = QPageSize(paper.Size).size(QPageSize::Millimeter) * (72 / 25.4);
    return QSizeF(std::min(points.width(), points.height()), std::max(points.width(), points.height()));
}

} // namespace

TEST(CardPrintPaper, TheWholeReportReachesEveryPaperWhole)
{
    TestApp::EnsureApp();
    TCardPrintForm form(nullptr, nullptr, EverythingOffered());
    form.resize(1200, 900);
    form.show();
    QApplication::processEvents();
    int checked = 0;
    for (int i = 0; i < form.ItemList()->count(); ++i) {
        form.ItemList()->item(i)->setCheckState(Qt::Checked);
        ++checked;
    }
    ASSERT_GE(checked, 8);
    const QDir scratch(TestPaths::ScratchDir());

    // A4: the sheets as they are, painted at their own size.
    const QString a4 = scratch.filePath(QStringLiteral("a4.pdf"));
    PrintOn(form, PaperFit::kA4, a4);
    const Report::TPreparedPages &pages = form.CommonReport()->PreviewPages();
    ASSERT_GT(pages.GetCount(), 8);
    const QString painted = scratch.filePath(QStringLiteral("painted.pdf"));
    {
        QPdfWriter writer(painted);
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
        ASSERT_TRUE(Report::PaintSheets(writer, 1200, pages, 0, pages.GetCount() - 1));
    }
    EXPECT_EQ(PaperFit::DifferentPages(a4, painted).join(' ').toStdString(), "");
    const PaperFit::TPrinted words = PaperFit::Read(a4);
    const PaperFit::TFit same = PaperFit::Compare(words, PaperFit::Read(painted),
                                                  UprightPoints(PaperFit::kA4), 0);
    EXPECT_TRUE(same.Faults.isEmpty()) << same.Faults.join('\n').toStdString();
    EXPECT_LT(same.Worst, 0.01);
    ASSERT_GT(words.Words.size(), 1000u);

    for (const PaperFit::TPaper &paper : PaperFit::kOtherPapers) {
        SCOPED_TRACE(paper.Name);
        const QString path = scratch.filePath(QString::fromLatin1(paper.Name) + QStringLiteral(".pdf"));
        PrintOn(form, paper, path);
        const PaperFit::TFit fit = PaperFit::Compare(words, PaperFit::Read(path),
                                                     UprightPoints(paper), 5 / 25.4 * 72);
        EXPECT_TRUE(fit.Faults.isEmpty()) << fit.Faults.join('\n').toStdString();
        EXPECT_GT(fit.ScaleX, 0.7);
        EXPECT_LE(fit.ScaleX, 1.0005);
        std::printf("%s: %d words of %zu, scale %.4f x %.4f, shift %.2f, %.2f pt, worst %.3f pt, nearest the edge %.1f pt\n",
                    paper.Name, fit.Words, words.Words.size(), fit.ScaleX, fit.ScaleY, fit.Shift.x(), fit.Shift.y(), fit.Worst,
                    fit.Nearest);
    }
}
