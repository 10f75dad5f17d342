// An export into a folder on a disk mounted read-only: the box gives that
// cause, not a lack of rights (the program runs here as a user whom no
// folder's modes refuse), and nothing is written.
#include "TestApp.h"
#include "TestPaths.h"
#include "report/ReportDialogs.h"
#include "report/ReportExport.h"
#include "report/ReportSheet.h"
#include "Common/AppMessageBox.h"
#include "TestSkip.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

using namespace Report;

namespace {

// An empty file system mounted read-only over a folder for the test's time.
struct TReadOnlyMount {
    QString Folder;
    // The destructor unmounts only when this is set, so a failed mount never detaches something
    // else at that path.
    bool Mounted = false;
    QString Error;
    explicit TReadOnlyMount(const QString &folder) : Folder(folder)
    {
        // MS_RDONLY applies from the start, so the file system stays empty; the call fails without
        // the privilege to mount, and the test then skips.
        Mounted = ::mount("vorntest", QFile::encodeName(folder).constData(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV,
                          "size=64k") == 0;
        if (!Mounted)
            Error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TReadOnlyMount()
    {
        // MNT_DETACH takes the mount off the tree at once, where a plain unmount would fail with
        // EBUSY if a file there were still open.
        if (Mounted)
            ::umount2(QFile::encodeName(Folder).constData(), MNT_DETACH);
    }
};

// One sheet is enough, and it keeps the picture export to the single name the dialog gave, with no
// sheet number added.
TPreparedPages OneSheet()
{
    TPreparedPages pages;
    TSheet sheet;
    sheet.Size = QSizeF(210, 297) * kUnitsPerMm;
    TSheetItem text;
    text.Kind = TSheetItem::TextItem;
    text.Rect = QRectF(40, 40, 600, 40);
    text.Text = QStringLiteral("Лист 1");
    text.Font = QFont(QStringLiteral("Arial"), 12);
    sheet.Items.push_back(text);
    pages.Add(sheet);
    return pages;
}

} // namespace

TEST(ReportExport, AReadOnlyDiskIsToldAsSuch)
{
    TestApp::EnsureApp();
    const QString dir = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("диск"));
    // The mount point has to exist before anything can be mounted over it.
    ASSERT_TRUE(QDir().mkpath(dir));
    const TReadOnlyMount mount(dir);
    if (!mount.Mounted)
        GTEST_SKIP() << TestSkip::kLimit << "no read-only mount can be made here: " << mount.Error.toStdString();
    // Even a user whom mode bits never stop gets EROFS here; errno is saved at once, before
    // another call can overwrite it.
    const int refused = ::access(QFile::encodeName(dir).constData(), W_OK);
    const int err = errno;
    ASSERT_TRUE(refused != 0 && err == EROFS);

    const TPreparedPages pages = OneSheet();
    for (const TExportKind kind : {ExportToPdf, ExportToRtf, ExportToTif}) {
        QStringList boxes;
        QString path;
        const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            boxes << r.Text;
            return int(AppMessageBox::mrOk);
        });
        // Keeps only the proposed file name and moves it into the read-only folder; it never
        // cancels, so the export has to end by itself after the box.
        const TFileHook oldFile = SetFileHook([&](const TFileRequest &request) {
            path = QDir(dir).filePath(QFileInfo(request.ProposedPath).fileName());
            return path;
        });
        QString folder;
        EXPECT_FALSE(ExportWithDialog(nullptr, pages, kind, QStringLiteral("Отчет для X"), folder)) << kind;
        // Both hooks capture this pass's locals by reference, so they come off before those go out
        // of scope.
        SetFileHook(oldFile);
        AppMessageBox::SetHook(oldBox);
        // Joining all the texts makes a second box fail the comparison too.
        EXPECT_EQ(boxes.join('|').toStdString(),
                  (QStringLiteral("Не удалось сохранить файл\n") + path + QStringLiteral("\nдиск доступен только для чтения"))
                      .toStdString())
            << kind;
        // Hidden entries count as well, so a leftover dot file would be noticed.
        EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()) << kind;
    }
}
