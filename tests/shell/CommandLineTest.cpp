// What the start of the program is asked to open.
#include "shell/CommandLineUnit.h"

#include "ChildProcess.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

TEST(CommandLine, KindsAndSwitch)
{
    using K = TCommandLineRequest;
    const QString cwd = QDir::currentPath();
    struct Case {
        QStringList args;
        K::TKind kind;
        QString path;
    };
    const Case cases[] = {
        {{"vorndesk"}, K::None, {}},
        {{"vorndesk", "--kesaini"}, K::None, {}},
        {{"vorndesk", "--KesaIni", "/h/launch.INI"}, K::LaunchFile, "/h/launch.INI"},
        {{"vorndesk", "/d/dump.ram"}, K::RamFile, "/d/dump.ram"},
        {{"vorndesk", "/d/patient.TXT"}, K::PatientFile, "/d/patient.TXT"},
        {{"vorndesk", "/d/card.vorn"}, K::CardFile, "/d/card.vorn"},
        {{"vorndesk", "/d/card"}, K::CardFile, "/d/card"},
        // One item is one path: blanks and commas stay inside it.
        {{"vorndesk", "/d/Иванов, И. И. 2026.vorn"}, K::CardFile, "/d/Иванов, И. И. 2026.vorn"},
        // Only the first item counts; a switch after it is ignored.
        {{"vorndesk", "/d/a.bpm", "--kesaini", "/d/b.ini"}, K::CardFile, "/d/a.bpm"},
        {{"vorndesk", "rel/x.ram"}, K::RamFile, cwd + "/rel/x.ram"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char('|')).toStdString());
        const TCommandLineRequest r = ParseCommandLine(c.args);
        EXPECT_EQ(r.Kind, c.kind);
        EXPECT_EQ(r.Path, c.path);
    }
}

TEST(CommandLine, ForwardedLaunchFileCountsAsCard)
{
    EXPECT_EQ(FileKindOfForwarded("/x/launch.ini"), TCommandLineRequest::CardFile);
    EXPECT_EQ(FileKindOfForwarded("/x/d.RAM"), TCommandLineRequest::RamFile);
    EXPECT_EQ(FileKindOfForwarded("/x/p.txt"), TCommandLineRequest::PatientFile);
}

// A file name copied from an older Windows share holds code page 1251 bytes,
// which are no UTF-8. Qt spells every name it hands the system in UTF-8, so
// the name keeps its bytes apart, marked, and is shown as readable as it can
// be; names that are text stay exactly as the system gave them.
TEST(CommandLine, ArgumentBytesThatAreNoTextStayMarked)
{
    const QByteArray cp1251 = "/d/\xc8\xe2\xe0\xed\xee\xe2.bpm"; // "Иванов.bpm"
    const struct {
        QByteArray Raw;
        bool Unreachable;
        QString Readable;
    } cases[] = {
        {"/d/card.vorn", false, "/d/card.vorn"},
        {"/d/Иванов, И.vorn", false, "/d/Иванов, И.vorn"},
        {cp1251, true, "/d/Иванов.bpm"},
        // UTF-8 folder, 1251 name; a lone lead byte at the end.
        {"/d/Папка/\xcf\xe5\xf2\xf0\xee\xe2.vorn", true, "/d/Папка/Петров.vorn"},
        {"/d/x\xd0", true, "/d/xР"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Raw.toHex().toStdString());
        QByteArray program = "vorndesk", raw = c.Raw;
        char *argv[] = {program.data(), raw.data()};
        const QStringList args = ProgramArguments(2, argv);
        ASSERT_EQ(args.size(), 2);
        EXPECT_EQ(args.first(), QStringLiteral("vorndesk"));
        EXPECT_EQ(HasUnreachableBytes(args.at(1)), c.Unreachable);
        EXPECT_EQ(ReadableFileName(args.at(1)), c.Readable);
        // No other file is reached in its place: the marked name has no
        // spelling of another file's.
        if (c.Unreachable)
            EXPECT_NE(args.at(1), c.Readable);
        else
            EXPECT_EQ(args.at(1), c.Readable);
    }
}

// A card may be named like one of Qt's own options. The application object
// is built as the program builds it, in a process of its own (there is one
// application a process): the names reach the program as files, and Qt
// takes none of them as an order (the window is not laid out right to left).
TEST(CommandLine, ArgumentsNamedLikeQtOptionsStayTheProgramsFiles)
{
    if (!ChildProcess::IsChild()) {
        TestApp::EnsureApp();
        const ChildProcess::TResult child =
            ChildProcess::RunTest(QStringLiteral("CommandLine.ArgumentsNamedLikeQtOptionsStayTheProgramsFiles"), {});
        EXPECT_TRUE(child.Passed()) << child.Output.toStdString();
        return;
    }
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    QByteArray program = "vorndesk", reverse = "-reverse", title = "-qwindowtitle", titleText = "t";
    char *argv[] = {program.data(), reverse.data(), title.data(), titleText.data(), nullptr};
    TProgramStart start(4, argv);
    QApplication app(start.QtArgc(), start.QtArgv());
    EXPECT_EQ(start.Arguments(), (QStringList{"vorndesk", "-reverse", "-qwindowtitle", "t"}));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    const TCommandLineRequest r = ParseCommandLine(start.Arguments());
    EXPECT_EQ(r.Kind, TCommandLineRequest::CardFile);
    EXPECT_EQ(r.Path, QDir::currentPath() + QStringLiteral("/-reverse"));
}
