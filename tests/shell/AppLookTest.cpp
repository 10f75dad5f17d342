// What makes the program look finished: Qt's own texts in Russian, the
// program's own icon on its windows, and tool-bar pictures of its own.
#include "shell/AppIconsUnit.h"
#include "shell/MainUnit.h"
#include "shell/QtTranslationsUnit.h"

#include "Common/ConfigUnit.h"
#include "ShellTestSupport.h"
#include "TestApp.h"
#include "TestPaths.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

using namespace ShellTest;

namespace {

// Every icon comparison goes through here, as QIcon has no equality of its own. The one fixed
// format matters because images of different formats compare unequal even when they look the same.
QImage Picture(const QIcon &icon, int side)
{
    return icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts the pixels with an alpha above 128 of 255, each true comparison adding one, so faint
// edges and shadows don't make a nearly blank picture pass.
int OpaquePixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 128;
    return n;
}

// Needs the Russian texts installed before the call: the widgets are created here and take their
// button and menu texts as they are built.
void CheckQtOwnTextsAreRussian()
{
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("Сохранить"));

    QMdiArea area;
    // The area wraps the bare widget in a sub-window and owns both, so nothing is deleted by hand.
    QMdiSubWindow *frame = area.addSubWindow(new QWidget);
    QStringList menu;
    for (QAction *a : frame->systemMenu()->actions())
        if (!a->isSeparator())
            menu << a->text();
    EXPECT_TRUE(menu.contains(QStringLiteral("&Закрыть"))) << menu.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(menu.contains(QStringLiteral("&Close")));

    // The folder dialog's columns: their titles and a folder's type.
    QFileSystemModel files;
    QStringList titles;
    for (int column = 0; column < files.columnCount(); ++column)
        titles << files.headerData(column, Qt::Horizontal).toString();
    // The whole list is compared, so a changed order or an extra column fails as well as an
    // untranslated title.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Имя"), QStringLiteral("Размер"), QStringLiteral("Тип"),
                                   QStringLiteral("Дата изменения")}));
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(TestPaths::ScratchDir())), QStringLiteral("Папка"));
}

} // namespace

TEST(AppLook, QtOwnTextsAreRussian)
{
    TestApp::EnsureApp();
    {
        const TRussianQtTexts russian;
        ASSERT_TRUE(russian.BaseFound);
        // Counted once the scope object has done its installing, so the second install below must
        // report success and leave the number as it is.
        const int translators = int(qApp->findChildren<QTranslator *>().size());
        EXPECT_TRUE(QtTranslations::InstallRussian()); // once is enough
        EXPECT_EQ(qApp->findChildren<QTranslator *>().size(), translators);
        CheckQtOwnTextsAreRussian();
    }
    // Gone with the scope, so the tests after this one meet Qt as it starts.
    EXPECT_NE(QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text(),
              QStringLiteral("Отмена"));
}

TEST(AppLook, ProgramIconAndToolPicturesAreTheProgramsOwn)
{
    TestApp::EnsureApp();
    const QIcon program = AppIcons::ProgramIcon();
    for (int side : {16, 32, 48, 256}) {
        const QImage image = Picture(program, side);
        // QIcon may hand back a pixmap smaller than asked for, so an icon without a 256 picture
        // would fail here. The half below is of the full square: at 16, more than 128 of 256
        // pixels.
        ASSERT_EQ(image.size(), QSize(side, side));
        EXPECT_GT(OpaquePixels(image), side * side / 2) << side;
    }

    // Every command its own picture, none of them blank.
    QList<QImage> pictures;
    for (int i = 0; i < AppIcons::tpCount; ++i) {
        const QImage image = Picture(AppIcons::ToolPicture(AppIcons::TToolPicture(i)), 20);
        // A tenth of the 20 by 20 square's 400 pixels.
        EXPECT_GT(OpaquePixels(image), 40) << i;
        // Compares with the earlier pictures only, which meets each pair once.
        for (qsizetype j = 0; j < pictures.size(); ++j)
            EXPECT_NE(image, pictures[j]) << i << " and " << j;
        pictures << image;
    }

    // The main window and a card window wear the program icon; the tool bar
    // the program's pictures.
    SetSettingsFilePath(TestPaths::ScratchDir() + QStringLiteral("/vorndesk.ini"));
    TBoxRecorder boxes;
    const QString card = TestPaths::ScratchDir() + QStringLiteral("/card.vorn");
    ASSERT_TRUE(WriteEcgCard(card));
    auto form = std::make_unique<TVornDesk_MainForm>();
    form->SetCommandLine({QStringLiteral("vorndesk"), card});
    ShowAndStart(*form);
    // Stops the test here if the card from the command line did not open, since first() below must
    // not be called on an empty list.
    ASSERT_EQ(form->MdiArea->subWindowList().size(), 1);
    EXPECT_EQ(Picture(form->windowIcon(), 32), Picture(program, 32));
    EXPECT_EQ(Picture(form->MdiArea->subWindowList().first()->windowIcon(), 16), Picture(program, 16));
    const std::pair<QToolButton *, AppIcons::TToolPicture> buttons[] = {
        {form->MainToolButtonReg, AppIcons::tpRecorder},   {form->MainToolButtonHelp, AppIcons::tpHelp},
        {form->MainToolButtonExit, AppIcons::tpExit},      {form->MainToolButtonPrint, AppIcons::tpPrint},
        {form->MainToolButtonWebSite, AppIcons::tpWebSite}};
    // Both sides are drawn at the size used in the loop above, where the pictures proved to
    // differ, so a match singles out one command's picture.
    for (const auto &[button, picture] : buttons)
        EXPECT_EQ(Picture(button->icon(), 20), Picture(AppIcons::ToolPicture(picture), 20)) << int(picture);
    // The form goes while the settings path still points to the scratch folder; the path is
    // cleared only after that, for the tests that follow.
    form.reset();
    SetSettingsFilePath({});
}
