// The host launch file without windows: reading, the checks in their order,
// working file names and revisions, and the result written back.
#include "shell/HostLaunchUnit.h"

#include "Common/CodePage.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

QString WriteText(const QString &path, const QString &text)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(CodePage::ToCp1251(text));
    return path;
}

using TestFiles::ReadBytes;

// A launch file that passes every check of an "Open" task on `dir`, with
// the working file P102.r0.vorn present.
QString OpenTask(const QString &dir, const QString &extra = QString())
{
    return QStringLiteral("[Context]\r\nSignature=Vorntact\r\nModality=Vorn\r\nDirectory=%1\r\n"
                          "Operation=Open\r\nExistingFilePrefix=P102\r\nUseFileRevision=r0\r\n"
                          "FileExtension=.vorn\r\nReadOnly=0\r\n%2")
        .arg(dir, extra);
}

class HostLaunch : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = TestPaths::ScratchDir();
        WorkDir = Dir + QStringLiteral("/cards");
        QDir().mkpath(WorkDir);
        WriteText(WorkDir + QStringLiteral("/P102.r0.vorn"), QStringLiteral("card"));
        LaunchFile = Dir + QStringLiteral("/launch.ini");
    }

    TLaunchContext LoadText(const QString &text)
    {
        WriteText(LaunchFile, text);
        TLaunchContext c;
        c.Load(LaunchFile);
        return c;
    }

    QString Dir, WorkDir, LaunchFile;
};

} // namespace

TEST_F(HostLaunch, EachCheckFailsWithItsMessageInOrder)
{
    const QString ok = OpenTask(WorkDir);
    auto replace = [&](const QString &from, const QString &to) {
        QString s = ok;
        s.replace(from, to);
        return s;
    };
    const QString create = QStringLiteral("[Context]\nSignature=Vorntact\nModality=Vorn\nDirectory=%1\nOperation=Create\n")
                               .arg(WorkDir);
    struct Case {
        const char *what;
        QString text;
        int step;
        QString message;
    };
    const QString w = WorkDir + QStringLiteral("/P102.r0.vorn");
    const Case cases[] = {
        {"no signature", replace("Signature=Vorntact", "Signature=Other"), 1,
         "Отсутствует сигнатура файла (Context.Signature)"},
        {"blank before '=' hides the key", replace("Signature=Vorntact", "Signature =Vorntact"), 1,
         "Отсутствует сигнатура файла (Context.Signature)"},
        {"modality", replace("Modality=Vorn", "Modality=ECG"), 2, "Неверно указан режим запуска (Context.Modality)"},
        {"directory empty", replace("Directory=" + WorkDir, "Directory="), 3,
         "Не указан рабочий каталог (Context.Directory)"},
        {"operation in lower case", replace("Operation=Open", "Operation=open"), 4,
         "Неверно указан режим работы (Context.Operation)"},
        {"directory missing", replace("Directory=" + WorkDir, "Directory=" + WorkDir + "/none"), 5,
         "Отсутствует рабочий каталог (Context.Directory)"},
        {"prefix empty", replace("ExistingFilePrefix=P102", "ExistingFilePrefix="), 6,
         "Не указан префикс файла (Context.ExistingFilePrefix)"},
        {"revision of digits only", replace("UseFileRevision=r0", "UseFileRevision=12"), 7,
         "Ревизия файла указана неверно (Context.UseFileRevision)"},
        {"revision with a bad number", replace("UseFileRevision=r0", "UseFileRevision=r1x"), 7,
         "Ревизия файла указана неверно (Context.UseFileRevision)"},
        {"working file missing", replace("ExistingFilePrefix=P102", "ExistingFilePrefix=P999"), 8,
         "Отсутствует рабочий файл (" + WorkDir + "/P999.r0.vorn)"},
        {"read-only flag", replace("ReadOnly=0", "ReadOnly=yes"), 9,
         "Неверно указан режим работы с файлом (Context.ReadOnly)"},
        {"create without a patient", create, 10, "Не указано имя пациента (Patient.Name)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TLaunchContext ctx;
        WriteText(LaunchFile, c.text);
        EXPECT_EQ(ctx.Load(LaunchFile), TLaunchContext::LoadRejected);
        EXPECT_EQ(ctx.FailedStep(), c.step);
        EXPECT_EQ(ctx.CheckMessage(), c.message);
        EXPECT_FALSE(ctx.HostResultPending());
    }

    TLaunchContext good;
    WriteText(LaunchFile, ok);
    EXPECT_EQ(good.Load(LaunchFile), TLaunchContext::LoadAccepted);
    EXPECT_TRUE(good.HostResultPending());
    EXPECT_EQ(good.GetWorkingFileName(QString()), w);
}

TEST_F(HostLaunch, NamePartsThatLeaveTheWorkingFolderAreRefused)
{
    // A file the host's parts could reach by climbing out of its folder.
    QDir().mkpath(Dir + QStringLiteral("/other"));
    WriteText(Dir + QStringLiteral("/other/P102.r0.vorn"), QStringLiteral("x"));
    WriteText(Dir + QStringLiteral("/P102.r0.vorn"), QStringLiteral("x"));

    struct Case {
        const char *what;
        QString from, to;
        int step;
    };
    const Case cases[] = {
        {"prefix climbing up", "ExistingFilePrefix=P102", "ExistingFilePrefix=../P102", 6},
        {"prefix into a sibling folder", "ExistingFilePrefix=P102", "ExistingFilePrefix=../other/P102", 6},
        {"prefix with a backslash", "ExistingFilePrefix=P102", "ExistingFilePrefix=..\\P102", 6},
        {"prefix that is ..", "ExistingFilePrefix=P102", "ExistingFilePrefix=..", 6},
        {"revision climbing up", "UseFileRevision=r0", "UseFileRevision=../r0", 7},
        {"extension climbing up", "FileExtension=.vorn", "FileExtension=./../../x", 8},
        {"extension with NUL", "FileExtension=.vorn", QStringLiteral("FileExtension=.vorn") + QChar(0) + "x", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString text = OpenTask(WorkDir);
        text.replace(c.from, c.to);
        TLaunchContext ctx = LoadText(text);
        EXPECT_EQ(ctx.FailedStep(), c.step);
        EXPECT_FALSE(ctx.HostResultPending());
    }

    TLaunchContext ctx = LoadText(OpenTask(WorkDir));
    EXPECT_TRUE(ctx.IsInWorkingDirectory(WorkDir + QStringLiteral("/P102.r7.vorn")));
    EXPECT_FALSE(ctx.IsInWorkingDirectory(WorkDir + QStringLiteral("/../P102.r7.vorn")));
    EXPECT_FALSE(ctx.IsInWorkingDirectory(Dir + QStringLiteral("/other/P102.r0.vorn")));
    // A link inside the folder that points elsewhere does not count as inside.
    ASSERT_TRUE(QFile::link(Dir + QStringLiteral("/other"), WorkDir + QStringLiteral("/link")));
    EXPECT_FALSE(ctx.IsInWorkingDirectory(WorkDir + QStringLiteral("/link/P102.r0.vorn")));

    // The file itself a link: it counts by where it points.
    QDir().mkpath(Dir + QStringLiteral("/other"));
    ASSERT_TRUE(TestFiles::WriteBytes(Dir + QStringLiteral("/other/outside.vorn"), "x"));
    ASSERT_TRUE(QFile::link(Dir + QStringLiteral("/other/outside.vorn"), WorkDir + QStringLiteral("/P102.r8.vorn")));
    EXPECT_FALSE(ctx.IsInWorkingDirectory(WorkDir + QStringLiteral("/P102.r8.vorn")));
    ASSERT_TRUE(QFile::link(Dir + QStringLiteral("/other/gone.vorn"), WorkDir + QStringLiteral("/P102.r9.vorn")));
    EXPECT_FALSE(ctx.IsInWorkingDirectory(WorkDir + QStringLiteral("/P102.r9.vorn")));
    ASSERT_TRUE(QFile::link(WorkDir + QStringLiteral("/P102.r0.vorn"), WorkDir + QStringLiteral("/P102.r10.vorn")));
    EXPECT_TRUE(ctx.IsInWorkingDirectory(WorkDir + QStringLiteral("/P102.r10.vorn")));

    // A working file that is such a link fails the launch check.
    QFile::rename(WorkDir + QStringLiteral("/P102.r0.vorn"), WorkDir + QStringLiteral("/kept.vorn"));
    ASSERT_TRUE(QFile::link(Dir + QStringLiteral("/other/outside.vorn"), WorkDir + QStringLiteral("/P102.r0.vorn")));
    EXPECT_EQ(LoadText(OpenTask(WorkDir)).FailedStep(), 8);
}

// A control character inside any value the task reads is refused at that
// value's step, naming the key, the character and its position in the value
// as written; the working file is there under the name the value spells, so
// nothing but the character refuses it. Every character the code page holds
// that is no control is taken, its letters in the C1 range among them (only
// 0x98 is a control there), and so is the padding of a file name part.
TEST_F(HostLaunch, ControlCharactersInAValueAreRefusedByKeyAndPosition)
{
    struct TChar {
        char16_t Code;
        const char *Name;
    };
    const TChar controls[] = {
        {0x09, "табуляция (U+0009)"}, {0x0D, "возврат каретки (U+000D)"}, {0x00, "U+0000"}, {0x01, "U+0001"},
        {0x0B, "U+000B"}, {0x0C, "U+000C"}, {0x1B, "U+001B"}, {0x1F, "U+001F"}, {0x7F, "U+007F"},
        {0x98, "U+0098"}, // byte 0x98, the one C1 control the code page carries
    };
    // Printable characters of the code page next to the controls: a blank,
    // 0x80..0x9F letters and signs, a no-break space, a soft hyphen, "№".
    const char16_t clean[] = {0x20, 0x0402, 0x201A, 0x2026, 0x2030, 0x2014, 0x2122, 0x045F, 0xA0, 0xAD, 0x2116};

    struct TKey {
        const char *Name;
        QString Line;  // the line of a passing task
        QString Value; // the line that replaces it, the character going at "|"
        bool Create;
        int Step;
    };
    const QString work = QStringLiteral("Directory=") + WorkDir;
    const TKey keys[] = {
        {"Context.Modality", "Modality=Vorn", "Modality=Vo|rn", false, 2},
        {"Context.Directory", work, work + "/da|y", false, 3},
        {"Context.Directory", work, work + "/da|y", true, 3},
        {"Context.Operation", "Operation=Open", "Operation=Op|en", false, 4},
        {"Context.ExistingFilePrefix", "ExistingFilePrefix=P102", "ExistingFilePrefix=P1|02", false, 6},
        {"Context.UseFileRevision", "UseFileRevision=r0", "UseFileRevision=r|0", false, 7},
        {"Context.FileExtension", "FileExtension=.vorn", "FileExtension=.vo|rn", false, 8},
        {"Context.ReadOnly", "ReadOnly=0", "ReadOnly=|0", false, 9},
        {"Patient.Name", "Name=Иванов", "Name=Ива|нов", true, 10},
        {"Patient.Age", "Age=54", "Age=5|4", true, 10},
        {"Patient.Sex", "Sex=ж", "Sex=ж|ен", true, 10},
        {"Patient.Height", "Height=178", "Height=1|78", true, 10},
        {"Patient.Weight", "Weight=81", "Weight=8|1", true, 10},
    };
    const QString create = QStringLiteral("[Context]\r\nSignature=Vorntact\r\nModality=Vorn\r\n%1\r\nOperation=Create\r\n"
                                          "[Patient]\r\nName=Иванов\r\nAge=54\r\nSex=ж\r\nHeight=178\r\nWeight=81\r\n")
                               .arg(work);

    for (const TKey &key : keys) {
        const QString whole = key.Value;
        const QString line = key.Line;
        const QString task = key.Create ? create : OpenTask(WorkDir);
        ASSERT_TRUE(task.contains(line + QStringLiteral("\r\n"))) << key.Name;
        const int position = int(whole.indexOf(QLatin1Char('|')) - whole.indexOf(QLatin1Char('=')));
        auto with = [&](char16_t c) {
            const QString value = QString(whole).replace(QLatin1Char('|'), QChar(c));
            // The file or folder the value names, where a name can hold it,
            // so that only the character can stop the task.
            const QString name = value.mid(value.indexOf(QLatin1Char('=')) + 1);
            if (c != 0 && QString::fromLatin1(key.Name) == QLatin1String("Context.Directory")) {
                QDir().mkpath(name);
                WriteText(name + QStringLiteral("/P102.r0.vorn"), QStringLiteral("card"));
            } else if (c != 0 && QString::fromLatin1(key.Name) == QLatin1String("Context.ExistingFilePrefix")) {
                WriteText(WorkDir + QLatin1Char('/') + name + QStringLiteral(".r0.vorn"), QStringLiteral("card"));
            } else if (c != 0 && QString::fromLatin1(key.Name) == QLatin1String("Context.UseFileRevision")) {
                WriteText(WorkDir + QStringLiteral("/P102.") + name + QStringLiteral(".vorn"), QStringLiteral("card"));
            } else if (c != 0 && QString::fromLatin1(key.Name) == QLatin1String("Context.FileExtension")) {
                WriteText(WorkDir + QStringLiteral("/P102.r0") + name, QStringLiteral("card"));
            }
            return QString(task).replace(line + QStringLiteral("\r\n"), value + QStringLiteral("\r\n"));
        };
        for (const TChar &c : controls) {
            SCOPED_TRACE(std::string(key.Name) + (key.Create ? " (Create)" : " (Open)") + ", " + c.Name);
            TLaunchContext ctx = LoadText(with(c.Code));
            EXPECT_EQ(ctx.FailedStep(), key.Step);
            EXPECT_EQ(ctx.CheckMessage(), QStringLiteral("Недопустимый управляющий символ %1 в позиции %2 (%3)")
                                              .arg(QString::fromUtf8(c.Name))
                                              .arg(position)
                                              .arg(QString::fromLatin1(key.Name)));
            EXPECT_FALSE(ctx.HostResultPending());
        }
        // Only the values of names and the patient's texts can hold other
        // characters; the exact values refuse them with their own message.
        if (key.Step == 2 || key.Step == 4 || key.Step == 9)
            continue;
        for (const char16_t c : clean) {
            SCOPED_TRACE(std::string(key.Name) + ", clean U+" + QString::number(c, 16).toStdString());
            TLaunchContext ctx = LoadText(with(c));
            EXPECT_EQ(ctx.FailedStep(), 0) << ctx.CheckMessage().toStdString();
            EXPECT_TRUE(ctx.HostResultPending());
            const QString name = QString::fromLatin1(key.Name);
            const QString value = QString(whole).mid(whole.indexOf(QLatin1Char('=')) + 1).replace(QLatin1Char('|'), QChar(c));
            EXPECT_EQ(ctx.Value(name), value);
        }
    }

    // The blanks and controls about a file name part pad it, as the host's
    // writer pads values: they are no part of the name.
    QString padded = OpenTask(WorkDir);
    padded.replace(QStringLiteral("ExistingFilePrefix=P102"), QStringLiteral("ExistingFilePrefix=\t P102\t\r"));
    padded.replace(QStringLiteral("UseFileRevision=r0"), QStringLiteral("UseFileRevision=\tr0"));
    padded.replace(QStringLiteral("FileExtension=.vorn\r\n"), QStringLiteral("FileExtension=\r.vorn\x01\r\n"));
    TLaunchContext ctx = LoadText(padded);
    EXPECT_EQ(ctx.FailedStep(), 0) << ctx.CheckMessage().toStdString();
    EXPECT_EQ(ctx.GetWorkingFileName(QString()), WorkDir + QStringLiteral("/P102.r0.vorn"));

    // What the task does not read is the host's own, written back as read.
    const QString hostsOwn = OpenTask(WorkDir, QStringLiteral("[Host]\r\nNote=a\tb\x01" "c\r\n"));
    ctx = LoadText(hostsOwn);
    EXPECT_EQ(ctx.FailedStep(), 0) << ctx.CheckMessage().toStdString();
    EXPECT_EQ(ctx.Value(QStringLiteral("Host.Note")), QStringLiteral("a\tb\x01" "c"));
    EXPECT_EQ(ctx.Text(), CodePage::ToCp1251(hostsOwn));
}

TEST_F(HostLaunch, KeyNamesIgnoreCaseAndTheExtensionIsSwitchedOnce)
{
    // The host stored the working file without an extension although it
    // names one: the file is found and the switched extension stays.
    QFile::rename(WorkDir + QStringLiteral("/P102.r0.vorn"), WorkDir + QStringLiteral("/P102.r0"));
    QString text = OpenTask(WorkDir);
    text.replace(QStringLiteral("[Context]"), QStringLiteral("[context]"));
    text.replace(QStringLiteral("Signature="), QStringLiteral("SIGNATURE="));
    TLaunchContext ctx = LoadText(text);
    EXPECT_EQ(ctx.FailedStep(), 0) << ctx.CheckMessage().toStdString();
    EXPECT_EQ(ctx.Value(QStringLiteral("Context.FileExtension")), QString());
    EXPECT_FALSE(ctx.HasName(QStringLiteral("Context.FileExtension")));
    EXPECT_EQ(ctx.GetWorkingFileName(QString()), WorkDir + QStringLiteral("/P102.r0"));

    // The other way round: no extension given, the card has ".vorn".
    QFile::rename(WorkDir + QStringLiteral("/P102.r0"), WorkDir + QStringLiteral("/P102.r0.vorn"));
    text = OpenTask(WorkDir);
    text.replace(QStringLiteral("FileExtension=.vorn\r\n"), QString());
    ctx = LoadText(text);
    EXPECT_EQ(ctx.FailedStep(), 0);
    EXPECT_EQ(ctx.Value(QStringLiteral("Context.FileExtension")), QStringLiteral(".vorn"));
}

TEST_F(HostLaunch, WorkingFileNamesAndRevisions)
{
    TLaunchContext ctx = LoadText(OpenTask(WorkDir));
    const QString folder = WorkDir + QLatin1Char('/');
    EXPECT_EQ(ctx.GetWorkingDirectory(), folder);
    ctx.SetValue(QStringLiteral("Context.FileExtension"), QStringLiteral("vorn"));
    EXPECT_EQ(ctx.GetWorkingFileName(QStringLiteral("r2")), folder + QStringLiteral("P102.r2.vorn"));
    EXPECT_EQ(ctx.GetWorkingFileName(QStringLiteral(".r2")), folder + QStringLiteral("P102.r2.vorn"));
    ctx.SetValue(QStringLiteral("Context.FileExtension"), QStringLiteral(".vorn"));
    ctx.SetValue(QStringLiteral("Context.UseFileRevision"), QString());
    EXPECT_EQ(ctx.GetWorkingFileName(QString()), folder + QStringLiteral("P102.vorn"));

    struct RevCase {
        const char *revision;
        bool valid;
    };
    for (const RevCase &c : {RevCase{"r0", true}, RevCase{"rev12", true}, RevCase{"12", false}, RevCase{"r", false},
                             RevCase{"", false}, RevCase{"r1a", false}}) {
        SCOPED_TRACE(c.revision);
        EXPECT_EQ(TLaunchContext::IsValidRevision(QString::fromLatin1(c.revision)), c.valid);
    }

    // r4 taken, r5 free: r3 advances to r5. No revision starts at r1.
    WriteText(folder + QStringLiteral("P102.r4.vorn"), QStringLiteral("x"));
    QString rev = QStringLiteral("r3");
    EXPECT_TRUE(ctx.NextFileRevision(rev));
    EXPECT_EQ(rev, QStringLiteral("r5"));
    rev.clear();
    EXPECT_TRUE(ctx.NextFileRevision(rev));
    EXPECT_EQ(rev, QStringLiteral("r1"));
    WriteText(folder + QStringLiteral("P102.r1.vorn"), QStringLiteral("x"));
    rev.clear();
    EXPECT_TRUE(ctx.NextFileRevision(rev));
    EXPECT_EQ(rev, QStringLiteral("r2"));
    rev = QStringLiteral("12");
    EXPECT_FALSE(ctx.NextFileRevision(rev));
    EXPECT_EQ(rev, QStringLiteral("12"));
}

TEST_F(HostLaunch, ResultIsWrittenBackOnceWithTheHostsSectionsFirst)
{
    // Comments, blank lines and lines before the first section are not
    // written back; an old result from an earlier run is dropped on reading.
    const QString text = QStringLiteral("stray line\r\n; comment\r\n") + OpenTask(WorkDir) +
                         QStringLiteral("\r\n[Patient]\r\nName=Иванов Иван\r\n"
                                        "[SaveResult]\r\nFailed=old\r\n[SaveIndicatorValues]\r\nRecordingStart=x\r\n");
    TLaunchContext ctx = LoadText(text);
    ASSERT_TRUE(ctx.HostResultPending());
    EXPECT_FALSE(ctx.HasName(QStringLiteral("SaveResult.Failed")));

    EXPECT_TRUE(ctx.SetResultUpdatedRevision(QStringLiteral("r1")));
    EXPECT_FALSE(ctx.SetResultCanceled()); // a result is written at most once
    ASSERT_TRUE(ctx.Write());
    const QByteArray expected = CodePage::ToCp1251(
        QStringLiteral("[Context]\r\nSignature=Vorntact\r\nModality=Vorn\r\nDirectory=%1\r\nOperation=Open\r\n"
                       "ExistingFilePrefix=P102\r\nUseFileRevision=r0\r\nFileExtension=.vorn\r\nReadOnly=0\r\n"
                       "[Patient]\r\nName=Иванов Иван\r\n[SaveResult]\r\nUpdatedFileRevision=r1\r\n")
            .arg(WorkDir));
    EXPECT_EQ(ReadBytes(LaunchFile), expected);
}

TEST_F(HostLaunch, ResultRowsOfEachOutcome)
{
    const QString create = QStringLiteral("[Context]\nSignature=Vorntact\nModality=Vorn\nDirectory=%1\nOperation=Create\n"
                                          "[Patient]\nName=Петров\n")
                               .arg(WorkDir);
    auto section = [](const TLaunchContext &c) {
        QStringList rows;
        for (const QString &e : c.Entries())
            if (e.startsWith(QStringLiteral("SaveResult")) || e.startsWith(QStringLiteral("SaveIndicatorValues")))
                rows << e;
        return rows;
    };

    TLaunchContext created = LoadText(create);
    ASSERT_TRUE(created.SetResultCardCreated(QStringLiteral("Петров 2026.vorn"), QStringLiteral("2026-12-13 10-05-00"),
                                             QStringLiteral("23:59"), QStringLiteral("17")));
    EXPECT_EQ(section(created), (QStringList{"SaveResult=1", "SaveResult.NewFilePrefix=Петров 2026",
                                             "SaveResult.FileExtension=.vorn", "SaveIndicatorValues=1",
                                             "SaveIndicatorValues.RecordingStart=2026-12-13 10-05-00",
                                             "SaveIndicatorValues.RecordingDuration=23:59",
                                             "SaveIndicatorValues.EcgFragmentCount=17"}));

    TLaunchContext saved = LoadText(create);
    ASSERT_TRUE(saved.SetResultCardSaved(QStringLiteral("card")));
    // An empty value is never written: the extension row is left out.
    EXPECT_EQ(section(saved), (QStringList{"SaveResult=1", "SaveResult.NewFilePrefix=card"}));

    TLaunchContext canceled = LoadText(create);
    ASSERT_TRUE(canceled.SetResultCanceled());
    EXPECT_EQ(section(canceled), (QStringList{"SaveResult=1", "SaveResult.Canceled=1"}));
}

TEST_F(HostLaunch, UnreadableFileIsNoTask)
{
    TLaunchContext ctx;
    EXPECT_EQ(ctx.Load(Dir + QStringLiteral("/missing.ini")), TLaunchContext::LoadUnreadable);
    EXPECT_FALSE(ctx.HostResultPending());
    EXPECT_FALSE(ctx.SetResultCanceled());
    // A folder or a pipe named as the launch file is no task either.
    EXPECT_EQ(ctx.Load(Dir), TLaunchContext::LoadUnreadable);
    const QString fifo = Dir + QStringLiteral("/launch-pipe.ini");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(ctx.Load(fifo), TLaunchContext::LoadUnreadable);
    EXPECT_FALSE(ctx.HostResultPending());
}

// What is written back reads as what was read: a section named twice is
// written once with all its keys, and a section whose name could not be told
// apart from its keys (a point or "=" in it) is not taken at all.
TEST(HostLaunchText, WrittenBackReadsTheSame)
{
    struct Case {
        const char *what;
        QByteArray text;
        QStringList names;
        QStringList values;
    };
    const Case cases[] = {
        {"section twice, other case", "[A]\r\nx=1\r\n[a]\r\ny=2\r\n[A]\r\n", {"A.x", "a.y"}, {"1", "2"}},
        {"point in a section name", "[Context]\r\nx=1\r\n[a.b]\r\nc=3\r\n", {"Context.x", "a.b.c", "a.c"}, {"1", "", ""}},
        {"equals in a section name", "[Context]\r\nx=1\r\n[a=b]\r\nc=3\r\n", {"Context.x", "a"}, {"1", ""}},
        {"empty name keeps the section", "[Context]\r\nx=1\r\n[ ]\r\ny=2\r\n", {"Context.x", "Context.y"}, {"1", "2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TLaunchContext first;
        first.SetText(c.text);
        for (qsizetype i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(first.Value(c.names[i]), c.values[i]) << c.names[i].toStdString();
        TLaunchContext second;
        second.SetText(first.Text());
        for (qsizetype i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(second.Value(c.names[i]), c.values[i]) << c.names[i].toStdString();
        EXPECT_EQ(second.Text(), first.Text());
    }
}
