// The export dialog of a print form that has not exported yet (as after
// every start of the program) starts in the folder the export dialog last
// wrote to, kept in the program's settings, with the proposed name; a folder
// removed since gives way to the nearest folder of it still there, the name
// still the proposed one; other settings, another start.
#include "EnvScope.h"
#include "SystemFileDialog.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "report/Report.h"
#include "report/ReportDialogs.h"
#include "report/ReportExport.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Report;

namespace {

struct TOneSheet {
    TReport R;
    TOneSheet()
    {
        TestApp::EnsureApp();
        TReportPage *page = R.AddPage();
        TBand *title = page->AddBand(TBand::ReportTitle, QStringLiteral("Title"), 40);
        title->AddMemo(QStringLiteral("Memo"), QRectF(0, 0, 300, 20), QStringLiteral("Пациент"));
        R.PrepareReport();
    }
};

// What the dialog showed as it came up, as the export of a form with
// `folder` asked it; the user takes `typed` there, or cancels when empty.
SystemFileDialog::TSeen Export(TReport &report, QString &folder, const QString &typed = {})
{
    QWidget owner;
    owner.show();
    SystemFileDialog::TSeen seen;
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        seen = SystemFileDialog::Look(dialog);
        if (typed.isEmpty())
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            SystemFileDialog::TypeAndTake(dialog, typed);
    });
    const bool written = ExportWithDialog(&owner, report.PreviewPages(), ExportToPdf, QStringLiteral("Отчет для X"), folder);
    EXPECT_EQ(written, !typed.isEmpty());
    return seen;
}

} // namespace

TEST(ExportDialogMemory, AfterARestartTheExportStartsInItsLastFolderWithTheProposedName)
{
    TOneSheet sheet;
    TReport &report = sheet.R;
    const QString home = TestPaths::ScratchDir();
    const EnvScope homeScope("HOME", QFile::encodeName(home));
    const QString settings = TestPaths::ScratchDir();
    const EnvScope config("XDG_CONFIG_HOME", QFile::encodeName(settings));
    const QString above = TestPaths::ScratchDir() + QStringLiteral("/Отчеты");
    const QString last = above + QStringLiteral("/gone-soon");
    ASSERT_TRUE(QDir().mkpath(last));
    const QString proposed = QStringLiteral("Отчет для X.pdf");

    // The first export of all starts at home; the user writes elsewhere.
    QString folder;
    SystemFileDialog::TSeen seen = Export(report, folder, last + QStringLiteral("/Иванов"));
    EXPECT_EQ(seen.Folder.toStdString(), home.toStdString());
    EXPECT_EQ(seen.Name.toStdString(), proposed.toStdString());
    EXPECT_TRUE(QFileInfo::exists(last + QStringLiteral("/Иванов.pdf")));
    EXPECT_EQ(folder.toStdString(), last.toStdString());

    // A new start: its forms know no folder yet; the dialog does.
    const struct {
        const char *Name;
        const char *Settings; // "same", "other"
        bool Removed;
        QString Folder;
    } cases[] = {
        {"restarted", "same", false, last},
        {"the folder removed meanwhile", "same", true, above},
        {"other settings", "other", true, home},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Removed)
            QDir(last).removeRecursively();
        const EnvScope which("XDG_CONFIG_HOME",
                             QFile::encodeName(QLatin1String(c.Settings) == "same" ? settings : TestPaths::ScratchDir()));
        QString restarted;
        seen = Export(report, restarted);
        EXPECT_EQ(seen.Folder.toStdString(), c.Folder.toStdString());
        EXPECT_EQ(seen.Name.toStdString(), proposed.toStdString());
        EXPECT_EQ(seen.NameSelected, proposed);
        EXPECT_EQ(seen.Title, QStringLiteral("Экспорт"));
    }

    // Within a run the form's own last folder stays its start.
    const QString own = TestPaths::ScratchDir();
    folder = own;
    seen = Export(report, folder);
    EXPECT_EQ(seen.Folder.toStdString(), own.toStdString());
    EXPECT_EQ(seen.Name.toStdString(), proposed.toStdString());
}
