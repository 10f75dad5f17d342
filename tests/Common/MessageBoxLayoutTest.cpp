// A box shows every line of its text on a 1024 × 768 screen, also when a
// word of it (a file's name in a question) is wider than the box may grow:
// the word goes on over the next line and the lines below it stay in the box.
#include "ChildProcess.h"
#include "ShownBox.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include "Common/AppMessageBox.h"
#include "Common/MailArchive.h"
#include "report/ReportDialogs.h"

#include <QDir>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The platform for a child whose only screen is 1024 × 768.
QString SmallScreenPlatform()
{
    const QString config = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("screen.json"));
    TestFiles::WriteBytes(config, R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": 1024, "height": 768,)"
                                  R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    return QStringLiteral("offscreen:configfile=") + config;
}

// The text a box shows for `ask` (which shows one box and answers "Нет").
QString BoxText(const std::function<void()> &ask)
{
    QString text;
    const AppMessageBox::THook previous = AppMessageBox::SetHook([&text](const AppMessageBox::TRequest &r) {
        text = r.Text;
        return int(AppMessageBox::mrNo);
    });
    ask();
    AppMessageBox::SetHook(previous);
    return text;
}

} // namespace

TEST(MessageBoxLayout, AWordWiderThanTheBoxGoesOnOverTheNextLine)
{
    if (!ChildProcess::IsChild()) {
        TestApp::EnsureApp();
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), SmallScreenPlatform());
        const ChildProcess::TResult r =
            ChildProcess::RunTest(QStringLiteral("MessageBoxLayout.AWordWiderThanTheBoxGoesOnOverTheNextLine"), env);
        EXPECT_TRUE(r.Passed()) << r.Output.toStdString();
        return;
    }
    TestApp::EnsureApp();
    // 120 letters are 240 bytes: a name a folder takes.
    const QString dir = TestPaths::ScratchDir();
    const QString existing = QString(120, QChar(0x416)) + QStringLiteral(".pdf");
    ASSERT_TRUE(TestFiles::WriteBytes(QDir(dir).filePath(existing), "earlier"));
    const QString card = QString(100, QChar(0x448)) + QChar(0x101) + QStringLiteral(" 2024-03-05.vorn");
    const struct {
        const char *What;
        QString Text;
    } cases[] = {
        {"the question before a file is replaced",
         BoxText([&] { Report::ConfirmReplace(nullptr, QStringLiteral("Экспорт"), QDir(dir).filePath(existing)); })},
        {"a card name the mail archive cannot describe", MailArchive::CardNameNotDescribedText(card)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_FALSE(c.Text.isEmpty());
        bool shown = false;
        QString cut;
        const QStringList lines = ShownBox::ErrorBoxLines(c.Text, &shown, &cut);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(cut.isEmpty()) << cut.toStdString();
        // Every letter of the text is read, in order, the long word over
        // lines of its own, and the text's last line is the box's.
        const auto letters = [](QString text) {
            return text.remove(QChar(0x200B)).remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
        };
        EXPECT_EQ(letters(lines.join(QString())), letters(c.Text)) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(lines.value(lines.size() - 1), c.Text.section(QLatin1Char('\n'), -1));
    }
}
