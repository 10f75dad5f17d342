// Qt's file dialog as it opens: wide enough for its places and every column
// of its list whole, on the screen; and as the user leaves it: its size and
// column widths are where the same dialog opens next time, in this run or a
// later one (they are kept in the program's settings), while another dialog
// keeps its own.
#include "Common/FolderDialogUnit.h"
#include "EnvScope.h"
#include "SystemFileDialog.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"

#include <QDir>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

struct TLaidOut {
    QSize Size;
    QRect Frame;
    QRect Screen;
    QList<int> Sections;
    QList<int> Places;
    // Each column's width against what its texts need; the places' likewise.
    QList<int> SectionNeeds;
    int PlacesNeed = 0;
    int PlacesWidth = 0;
    int ListWidth = 0;
    int ColumnsWidth = 0;
};

QTreeView *List(QFileDialog &dialog)
{
    return dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
}

// The dialog once its list shows `rows` names.
TLaidOut Look(QFileDialog &dialog, int rows)
{
    TLaidOut seen;
    QTreeView *tree = List(dialog);
    auto *places = dialog.findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
    auto *splitter = dialog.findChild<QSplitter *>(QStringLiteral("splitter"));
    EXPECT_TRUE(tree && places && splitter);
    if (!tree || !places || !splitter)
        return seen;
    EXPECT_TRUE(TestWait::WaitFor([&] { return SystemFileDialog::Rows(*tree).size() == rows; }))
        << SystemFileDialog::Rows(*tree).join(QStringLiteral(", ")).toStdString();
    seen.Size = dialog.size();
    seen.Frame = dialog.frameGeometry();
    seen.Screen = dialog.screen()->availableGeometry();
    const QHeaderView *header = tree->header();
    for (int c = 0; c < header->count(); ++c) {
        seen.Sections << header->sectionSize(c);
        seen.SectionNeeds << static_cast<QAbstractItemView *>(tree)->sizeHintForColumn(c);
    }
    seen.ColumnsWidth = header->length();
    seen.ListWidth = tree->viewport()->width();
    seen.Places = splitter->sizes();
    seen.PlacesNeed = places->sizeHintForColumn(0);
    seen.PlacesWidth = places->viewport()->width();
    return seen;
}

class FileDialogView : public ::testing::Test {
protected:
    void SetUp() override { TestApp::EnsureApp(); }

    // The program's settings of one run of it.
    const QString Settings = TestPaths::ScratchDir();
    const EnvScope Config{"XDG_CONFIG_HOME", QFile::encodeName(Settings)};
    const QString Folder = TestPaths::ScratchDir();
};

} // namespace

TEST_F(FileDialogView, OpensWithItsColumnsWholeAndKeepsTheSizeTheUserSets)
{
    // A recording of a few megabytes, a long report name, a folder.
    ASSERT_TRUE(TestFiles::WriteBytes(Folder + QStringLiteral("/Запись 1.RAW"), QByteArray(3 * 1024 * 1024 + 517, 'x')));
    ASSERT_TRUE(TestFiles::WriteBytes(Folder + QStringLiteral("/Отчет для Иванова.xlsx"), "x"));
    ASSERT_TRUE(QDir(Folder).mkdir(QStringLiteral("Карты")));
    FileDialogs::TAsk ask;
    ask.Start = Folder + QStringLiteral("/Отчет.pdf");
    ask.Key = QStringLiteral("test-view");

    TLaidOut first;
    QSize set;
    QList<int> setPlaces;
    int setDate = 0;
    bool setShowsColumns = false;
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        first = Look(dialog, 3);
        // The user makes the dialog smaller, then widens the places and the
        // date column.
        set = dialog.size() - QSize(37, 23);
        auto *splitter = dialog.findChild<QSplitter *>(QStringLiteral("splitter"));
        const int wide = splitter->width();
        dialog.resize(set);
        ASSERT_TRUE(TestWait::WaitFor([&] {
            const QList<int> sizes = splitter->sizes();
            return dialog.size() == set && splitter->width() < wide
                   && sizes.value(0) + sizes.value(1) + splitter->handleWidth() == splitter->width();
        }));
        setPlaces = {splitter->sizes().value(0) + 29, splitter->sizes().value(1) - 29};
        splitter->setSizes(setPlaces);
        setPlaces = splitter->sizes();
        setDate = List(dialog)->header()->sectionSize(3) + 31;
        List(dialog)->header()->resizeSection(3, setDate);
        setShowsColumns = List(dialog)->header()->length() <= List(dialog)->viewport()->width();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    FileDialogs::SaveFileName(ask);
    ASSERT_EQ(first.Sections.size(), 4);
    for (int c = 1; c < 4; ++c)
        EXPECT_GE(first.Sections[c], first.SectionNeeds[c]) << "column " << c;
    EXPECT_LE(first.ColumnsWidth, first.ListWidth);
    EXPECT_GE(first.PlacesWidth, first.PlacesNeed);
    EXPECT_TRUE(first.Screen.contains(first.Frame)) << first.Frame.width() << "x" << first.Frame.height();

    // Next time, in the same run or after a restart (each dialog reads what
    // is kept as it opens), the same dialog opens as the user left it.
    TLaidOut again;
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        again = Look(dialog, 3);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    FileDialogs::SaveFileName(ask);
    // Its places and columns as the user left them, every column whole: a
    // size too narrow for them comes back as wide as they need.
    EXPECT_EQ(again.Size.height(), set.height());
    if (setShowsColumns) {
        EXPECT_EQ(again.Size, set);
        EXPECT_EQ(again.Places, setPlaces);
    } else {
        EXPECT_GT(again.Size.width(), set.width());
        EXPECT_EQ(again.Places.value(0), setPlaces.value(0));
    }
    EXPECT_LE(again.ColumnsWidth, again.ListWidth);
    EXPECT_EQ(again.Sections.value(3), setDate);

    // Another dialog keeps its own; so does another user's settings.
    FileDialogs::TAsk other = ask;
    other.Key = QStringLiteral("test-view-other");
    TLaidOut own;
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        own = Look(dialog, 3);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    FileDialogs::SaveFileName(other);
    EXPECT_EQ(own.Size, first.Size);
    EXPECT_EQ(own.Sections, first.Sections);

    const EnvScope elsewhere("XDG_CONFIG_HOME", QFile::encodeName(TestPaths::ScratchDir()));
    TLaidOut fresh;
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        fresh = Look(dialog, 3);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    FileDialogs::SaveFileName(ask);
    EXPECT_EQ(fresh.Size, first.Size);
}
