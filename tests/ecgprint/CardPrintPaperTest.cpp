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
    // The form lays its pages out as it prints.
    const Report::TPreparedPages &pages = form.CommonReport()->PreviewPages();
    PaperFit::ExpectEveryPaperWhole(
        pages, [&form](const PaperFit::TPaper &paper, const QString &path) { PrintOn(form, paper, path); }, 9, 1000u);
}
