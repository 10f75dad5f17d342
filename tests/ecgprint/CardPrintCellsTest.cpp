// Every word of the ECG report inside its cell: a card with every part
// offered and checked, signed by doctors of short, ordinary and long names,
// exported to PDF and printed on A4 and the papers PaperFit lists; each word
// the PDF shows is held against the sheet it was printed from (SheetOracle):
// inside its own text, over no line and no other word, off the paper's edge.
#include "FakeReportSource.h"
#include "PaperFit.h"
#include "SheetOracle.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "Common/AppMessageBox.h"
#include "ecgprint/CardPrintFormUnit.h"
#include "report/Report.h"
#include "report/ReportDialogs.h"
#include "report/ReportExport.h"
#include "report/ReportPreview.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPrinter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Every part of the report offered, signed by `doctor`.
std::unique_ptr<TFakeReportSource> EverythingOffered(const QString &doctor)
{
    auto s = ::EverythingOffered();
    s->Doctor = doctor;
    return s;
}


class CardPrintCells : public ::testing::TestWithParam<PaperFit::TOutput> {};

} // namespace

TEST_P(CardPrintCells, EveryWordStaysInItsCell)
{
    TestApp::EnsureApp();
    const PaperFit::TOutput output = GetParam();
    const QString pdf = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("report.pdf"));
    for (const QString &doctor : {QStringLiteral("Ли В."), QStringLiteral("Петрова А. В."),
                                  QStringLiteral("Константинопольская-Вишневецкая Александра Владимировна")}) {
        SCOPED_TRACE(doctor.toStdString());
        TCardPrintForm form(nullptr, nullptr, EverythingOffered(doctor));
        form.resize(1200, 900);
        form.show();
        QApplication::processEvents();
        for (int i = 0; i < form.ItemList()->count(); ++i)
            form.ItemList()->item(i)->setCheckState(Qt::Checked);
        if (!output.Paper) {
            form.BuildCommonReport();
            QString error;
            ASSERT_TRUE(Report::ExportPdf(form.CommonReport()->PreviewPages(), pdf, {}, &error)) << error.toStdString();
        } else {
            QStringList boxes;
            const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&boxes](const AppMessageBox::TRequest &r) {
                boxes << r.Text;
                return int(AppMessageBox::mrOk);
            });
            const Report::TPrintHook old = Report::SetPrintHook([&](QWidget *, QPrinter &printer, const QString &) {
                PaperFit::ChooseFile(printer, *output.Paper, pdf);
                return true;
            });
            form.ButtonPrintClick();
            EXPECT_TRUE(TestWait::WaitFor([&form] { return !Report::PrintRunning(&form); }, 300000));
            Report::SetPrintHook(old);
            AppMessageBox::SetHook(oldBox);
            ASSERT_EQ(form.result(), QDialog::Accepted);
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        }
        const Report::TPreparedPages &pages = form.CommonReport()->PreviewPages();
        ASSERT_GT(pages.GetCount(), 8);
        EXPECT_EQ(SheetOracle::Faults(pages, pdf).join(QLatin1Char('\n')).toStdString(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, CardPrintCells, ::testing::ValuesIn(PaperFit::Outputs()),
                         [](const testing::TestParamInfo<PaperFit::TOutput> &info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });
