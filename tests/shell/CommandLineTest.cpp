// What the start of the program is asked to open.
#include "shell/CommandLineUnit.h"

#include <gtest/gtest.h>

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
