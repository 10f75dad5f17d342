// The box that rejects a host's launch file names the working file it did
// not find, whose name the host made as long as it liked: on a netbook's
// 1024 x 600 screen and on a desktop's alike, every line of the box's text
// lies in what the user sees of it, and the path keeps its start and its
// end around a "…". Each screen runs in a child process of its own, since Qt
// takes the screen once per process.
#include "shell/MainUnit.h"

#include "ChildProcess.h"
#include "Common/AppMessageBox.h"
#include "Common/CodePage.h"
#include "Common/ConfigUnit.h"
#include "platform/ScreenFit.h"
#include "ShellTestSupport.h"
#include "ShownBox.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using namespace ShellTest;

namespace {

QString ScreenPlatform(QSize size)
{
    const QString config = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("screen.json"));
    TestFiles::WriteBytes(config, QStringLiteral(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": %1, "height": %2,)"
                                                 R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                                      .arg(size.width())
                                      .arg(size.height())
                                      .toUtf8());
    return QStringLiteral("offscreen:configfile=") + config;
}

// A prefix of `length` characters whose start and end can be told.
QString Prefix(int length)
{
    QString p = QStringLiteral("НАЧАЛО-");
    for (int i = 0; p.size() < length - 6; ++i)
        p += QStringLiteral("карта%1-").arg(i, 4, 10, QLatin1Char('0'));
    p.truncate(length - 6);
    return p + QStringLiteral("-КОНЕЦ");
}

void RunOnScreen(const char *test, QSize screen)
{
    TestApp::EnsureApp();
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), ScreenPlatform(screen));
    const ChildProcess::TResult r = ChildProcess::RunTest(QString::fromLatin1(test), env);
    EXPECT_TRUE(r.Passed()) << r.Output.toStdString();
    // The measures, for whoever reads the run.
    for (const QByteArray &line : r.Output.split('\n'))
        if (line.startsWith("measured:"))
            std::cout << line.toStdString() << '\n';
}

// In the child: the program started by the host with a launch file whose
// working file has a name of each length; the box it shows, as seen.
void LaunchBoxesOnThisScreen()
{
    QApplication *app = TestApp::EnsureApp();
    ScreenFit::Install(*app);
    const QString dir = TestPaths::ScratchDir();
    SetSettingsFilePath(dir + QStringLiteral("/vorndesk.ini"));
    const QString work = dir + QStringLiteral("/cards");
    QDir().mkpath(work);
    const QSize screen = QApplication::primaryScreen()->size();
    for (const int length : {300, 2000, 10000}) {
        SCOPED_TRACE(length);
        const QString prefix = Prefix(length);
        ASSERT_EQ(prefix.size(), length);
        const QString launch = dir + QStringLiteral("/task-%1.ini").arg(length);
        ASSERT_TRUE(TestFiles::WriteBytes(
            launch, CodePage::ToCp1251(QStringLiteral("[Context]\r\nSignature=Vorntact\r\nModality=Vorn\r\nDirectory=%1\r\n"
                                                      "Operation=Open\r\nExistingFilePrefix=%2\r\nFileExtension=.vorn\r\n"
                                                      "ReadOnly=0\r\n[Patient]\r\nName=Иванов\r\n")
                                           .arg(work, prefix))));
        bool seen = false;
        QString text;
        ShownBox::TShownText shown;
        std::function<void()> look = [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) {
                QTimer::singleShot(5, look);
                return;
            }
            seen = true;
            text = box->text();
            shown = ShownBox::Look(*box);
            box->accept();
        };
        QTimer::singleShot(0, look);
        auto form = std::make_unique<TVornDesk_MainForm>();
        form->SetCommandLine({QStringLiteral("vorndesk"), QStringLiteral("--kesaini"), launch});
        ShowAndStart(*form);
        ASSERT_TRUE(TestWait::WaitFor([&] { return seen; }));
        form.reset();

        std::cout << "measured: screen " << screen.width() << "x" << screen.height() << ", prefix " << length
                  << ": box " << shown.Box.width() << "x" << shown.Box.height() << ", text " << shown.Text.width()
                  << "x" << shown.Text.height() << " at " << shown.Text.x() << "," << shown.Text.y() << ", seen "
                  << shown.Visible.width() << "x" << shown.Visible.height() << ", " << shown.Lines.size()
                  << " lines" << std::endl;
        EXPECT_TRUE(shown.AllInSight()) << shown.Cut.toStdString() << " text " << shown.Text.width() << "x"
                                        << shown.Text.height() << ", seen " << shown.Visible.width() << "x"
                                        << shown.Visible.height();
        EXPECT_TRUE(QApplication::primaryScreen()->availableGeometry().contains(shown.Box));
        ASSERT_GE(shown.Lines.size(), 3) << shown.Lines.join('|').toStdString();
        EXPECT_EQ(shown.Lines.first(), QStringLiteral("Ошибка в параметрах запуска:"));
        EXPECT_EQ(shown.Lines.at(1), QStringLiteral("Отсутствует рабочий файл ("));
        // The path: its folder whole, its name's start and end around a "…".
        const QString path = shown.Lines.mid(2).join(QString());
        EXPECT_TRUE(path.startsWith(work + QStringLiteral("/НАЧАЛО-карта0000-"))) << path.toStdString();
        EXPECT_TRUE(path.endsWith(QStringLiteral("-КОНЕЦ.vorn)"))) << path.toStdString();
        EXPECT_TRUE(path.contains(QChar(0x2026))) << path.toStdString();
        // Nothing but the marks that hold the path together is added.
        const QString readable = ShownBox::Readable(text).remove(QChar(0x200B));
        EXPECT_TRUE(readable.startsWith(QStringLiteral("Ошибка в параметрах запуска:\nОтсутствует рабочий файл (\n")))
            << readable.left(200).toStdString();
    }
}

} // namespace

TEST(LaunchBox, ALongWorkingFileIsReadOnANetbookScreen)
{
    if (!ChildProcess::IsChild())
        return RunOnScreen("LaunchBox.ALongWorkingFileIsReadOnANetbookScreen", QSize(1024, 600));
    LaunchBoxesOnThisScreen();
}

TEST(LaunchBox, ALongWorkingFileIsReadOnADesktopScreen)
{
    if (!ChildProcess::IsChild())
        return RunOnScreen("LaunchBox.ALongWorkingFileIsReadOnADesktopScreen", QSize(1600, 1000));
    LaunchBoxesOnThisScreen();
}

// A text taller than the netbook's screen lets a box be, with no path to
// shorten (three hundred lines): the box stays on the screen with its
// button, and its text scrolls in a view as tall as the screen leaves, not
// in a few lines.
TEST(LaunchBox, ATallTextScrollsInAViewAsLargeAsTheScreenLeaves)
{
    if (!ChildProcess::IsChild())
        return RunOnScreen("LaunchBox.ATallTextScrollsInAViewAsLargeAsTheScreenLeaves", QSize(1024, 600));
    QApplication *app = TestApp::EnsureApp();
    ScreenFit::Install(*app);
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("Строка %1 длинного перечня").arg(i);
    bool seen = false;
    QRect box, view, button;
    std::function<void()> look = [&] {
        auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!shown || !shown->isVisible()) {
            QTimer::singleShot(5, look);
            return;
        }
        seen = true;
        box = shown->geometry();
        if (const auto *v = shown->findChild<QWidget *>(QStringLiteral("TextView")))
            view = QRect(v->mapToGlobal(QPoint(0, 0)), v->size());
        if (const QAbstractButton *ok = shown->buttons().value(0))
            button = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        shown->accept();
    };
    QTimer::singleShot(0, look);
    AppMessageBox::ShowError(nullptr, lines.join(QLatin1Char('\n')));
    ASSERT_TRUE(seen);
    const QRect free = QApplication::primaryScreen()->availableGeometry();
    std::cout << "measured: screen " << free.width() << "x" << free.height() << ", 300 lines: box " << box.width()
              << "x" << box.height() << ", text view " << view.width() << "x" << view.height() << std::endl;
    EXPECT_TRUE(free.contains(box));
    EXPECT_TRUE(box.contains(button));
    EXPECT_TRUE(box.contains(view));
    // The view takes what the box's frame, button and margins leave of the
    // screen's height (600), not a few lines.
    EXPECT_GT(view.height(), free.height() - 200);
}
