/*
 * Feeds settings text, bytes and files through the load and save functions and compares the
 * resulting TConfigFile, or the written bytes, with expected values. Text cases go through Read,
 * which starts from a default config; round trips chain SettingsToBytes and LoadSettingsFromBytes.
 * Password cases point the key file at the scratch folder with KeyFileScope and damage or swap it
 * between saves. Start and exit cases change process-wide state (GlobalConfig, the settings path,
 * the message box hook, the environment) and have to put it back for the tests that follow.
 * Permission cases hand their checks to a child process under another user id when run as root.
 */
#include "Common/AppMessageBox.h"
#include "Common/CodePage.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ConfigUnit.h"
#include "Common/DelphiTime.h"
#include "platform/PasswordProtect.h"
#include "EnvScope.h"
#include "ShownBox.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTime>
#include <QTimer>
#include <functional>
#include <limits>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Gives a clock time as the double the time fields of TConfigFile hold, so that cases can compare
// with ==. Without s the time is a whole minute, as in 05:30.
double Tod(int h, int m, int s = 0)
{
    return DelphiTime::FromTime(QTime(h, m, s));
}

// Settings text as it stands in the file (1251, CR LF).
QByteArray FileText(const QString &text)
{
    // Works on a copy because replace changes the string in place. Callers pass plain \n only:
    // text that already had \r\n would come out as \r\r\n.
    QString t = text;
    t.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return CodePage::ToCp1251(t);
}

TConfigFile Read(const QString &text, const std::function<void(TConfigFile &)> &before = {})
{
    // A fresh config for each call, so a key that is absent or refused shows its default. Many
    // cases count on that, for example on 15 for UsbSearchTime.
    TConfigFile c;
    if (before)
        before(c);
    LoadSettingsFromBytes(c, FileText(text));
    return c;
}

// ASSERT_TRUE returns from the function it stands in, so this helper must return void. After a
// failed write the calling test goes on, with the failure recorded.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(TestFiles::WriteBytes(path, bytes));
}

// Follows links, as stat does, and returns -1 when the path cannot be read, a value no real mode
// equals.
int ModeBits(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type bits: a plain file with st_mode 0100600 gives 0600. Setuid,
    // setgid and sticky bits stay in and would fail a comparison.
    return int(st.st_mode & 07777);
}

// Settings holding both passwords, one of them in Cyrillic letters.
TConfigFile WithTwoPasswords()
{
    TConfigFile c;
    c.Mail.MailPassword = "pw1";
    c.Mail.ProxyPassword = QString::fromUtf8("пароль2");
    return c;
}

// Moves the password key into the scratch folder for the life of the object and clears the path in
// the destructor, so it is reset even when an ASSERT leaves the test early. Declare it before
// anything that seals or opens a password.
class KeyFileScope {
public:
    KeyFileScope() { PasswordProtect::SetKeyFilePath(TestPaths::ScratchDir() + "/cfg/VornDesk/settings.key"); }
    ~KeyFileScope() { PasswordProtect::SetKeyFilePath({}); }
};

// One row of a table: text is a piece of a settings file in UTF-8 with \n line ends, check looks
// at the config loaded from it, and name identifies the row when it fails.
struct ValueCase {
    const char *name;
    const char *text;
    // The argument is const, so the generic lambdas in the tables deduce a const config and cannot
    // change what they check.
    std::function<bool(const TConfigFile &)> check;
};

} // namespace

// In rows that give the same key twice, the first line moves the value off its default. The
// second, bad line then shows whether the reader keeps the current value (BthRegisterDevices stays
// 0) or falls back to a fixed one (MailPort goes from 587 to 25).
TEST(SettingsFile, EveryValueKindGoodBadAndClamped)
{
    const ValueCase cases[] = {
        // integers brought into a range, bad ones keep the current value
        {"lower case, no blanks, clamped up", "usbsearchtime=3", [](auto &c) { return c.UsbSearchTime == 5; }},
        {"clamped down", "UsbSearchTime = 99", [](auto &c) { return c.UsbSearchTime == 60; }},
        {"minus is its own word", "UsbSearchTime = -5", [](auto &c) { return c.UsbSearchTime == 15; }},
        {"good", "BthSearchTime = 0x1E", [](auto &c) { return c.BthSearchTime == 30; }},
        {"bad keeps earlier line", "BthRegisterDevices = 0\nBthRegisterDevices = x",
         [](auto &c) { return c.BthRegisterDevices == 0; }},
        {"0..1 clamp", "BthIdentifyDevices = 7", [](auto &c) { return c.BthIdentifyDevices == 1; }},
        {"only the first word counts", "BthSearchTime = 20 seconds", [](auto &c) { return c.BthSearchTime == 20; }},
        {"too big for 32 bits", "BthSearchTime = 99999999999", [](auto &c) { return c.BthSearchTime == 15; }},
        // flags
        {"flag off", "ShowAppHints = 0", [](auto &c) { return !c.ShowAppHints; }},
        {"flag any non-zero", "ShowAppHints = 0\nShowAppHints = 5", [](auto &c) { return c.ShowAppHints; }},
        {"flag bad keeps", "UseRRnFile = 0\nUseRRnFile = no", [](auto &c) { return !c.UseRRnFile; }},
        // colours
        {"colour hex", "HintsColor = 0x00FF00", [](auto &c) { return c.HintsColor == 0x00FF00; }},
        {"colour word keeps", "HintsColor = green", [](auto &c) { return c.HintsColor == 0xE0FFFF; }},
        {"system colour", "PagePhysLimitColor = 0xFF00000F",
         [](auto &c) { return c.PagePhysLimitColor == int32_t(0xFF00000F); }},
        // integers with a fixed value for bad input
        {"adaptation bad gives 30", "Pres_Adaptation_Time = 45\nPres_Adaptation_Time = abc",
         [](auto &c) { return c.Pres_Adaptation_Time == 30; }},
        {"adaptation good", "Pres_Adaptation_Time = 45", [](auto &c) { return c.Pres_Adaptation_Time == 45; }},
        {"white coat bad gives 0", "Pres_White_Dres_Time1 = 10\nPres_White_Dres_Time1 = -",
         [](auto &c) { return c.Pres_White_Dres_Time1 == 0; }},
        {"card mode bad gives 1", "Card_Select_Mode = x", [](auto &c) { return c.Card_Select_Mode == 1; }},
        {"card mode clamped", "Card_Select_Mode = 9", [](auto &c) { return c.Card_Select_Mode == 2; }},
        {"mail port outside", "MailPort = 70000", [](auto &c) { return c.Mail.MailPort == 25; }},
        {"mail port bad", "MailPort = 587\nMailPort = smtp", [](auto &c) { return c.Mail.MailPort == 25; }},
        {"mail port good", "MailPort = 587", [](auto &c) { return c.Mail.MailPort == 587; }},
        {"auth off", "MailAuthentication = 0", [](auto &c) { return !c.Mail.MailAuthentication; }},
        {"auth other gives 1", "MailAuthentication = 0\nMailAuthentication = 2",
         [](auto &c) { return c.Mail.MailAuthentication; }},
        {"proxy other gives 1", "UseProxy = 3", [](auto &c) { return c.Mail.UseProxy; }},
        {"proxy bad gives 1", "UseProxy = x", [](auto &c) { return c.Mail.UseProxy; }},
        {"proxy off", "UseProxy = 0", [](auto &c) { return !c.Mail.UseProxy; }},
        {"proxy port outside", "ProxyPort = 65536", [](auto &c) { return c.Mail.ProxyPort == 1080; }},
        {"proxy port good", "ProxyPort = 3128", [](auto &c) { return c.Mail.ProxyPort == 3128; }},
        {"proxy auth other", "ProxyAuthentication = 5", [](auto &c) { return c.Mail.ProxyAuthentication; }},
        {"proxy version outside", "ProxyVersion = 3", [](auto &c) { return c.Mail.ProxyVersion == 2; }},
        {"proxy version good", "ProxyVersion = 1", [](auto &c) { return c.Mail.ProxyVersion == 1; }},
        {"ssl clamped", "UseSSL = 9", [](auto &c) { return c.Mail.UseSSL == 4; }},
        {"ssl bad", "UseSSL = 3\nUseSSL = tls", [](auto &c) { return c.Mail.UseSSL == 0; }},
        {"file format outside", "MailFileFormat = 2", [](auto &c) { return c.Mail.MailFileFormat == 0; }},
        {"quality outside gives 0", "MailGraphicsQuality = 5", [](auto &c) { return c.Mail.MailGraphicsQuality == 0; }},
        {"quality good", "MailGraphicsQuality = 3", [](auto &c) { return c.Mail.MailGraphicsQuality == 3; }},
        // times
        {"time", "Pres_Morning_Int1_Begin = 05:30", [](auto &c) { return c.Pres_Morning_Int1_Begin == Tod(5, 30); }},
        {"time with seconds", "Pres_Morning_Int2_End = 11:45:10",
         [](auto &c) { return c.Pres_Morning_Int2_End == Tod(11, 45, 10); }},
        {"time out of range gives default", "Pres_Morning_Int1_End = 08:00\nPres_Morning_Int1_End = 25:00",
         [](auto &c) { return c.Pres_Morning_Int1_End == Tod(10, 0); }},
        {"time junk gives default", "Pres_Morning_Int2_Begin = 07:00\nPres_Morning_Int2_Begin = morning",
         [](auto &c) { return c.Pres_Morning_Int2_Begin == Tod(6, 0); }},
        // number lists
        {"list too short zeroes the key", "Pres_Adult_Auto_HR = 40",
         [](auto &c) { return c.PresNorms[pgAdult].Auto[paHR] == TPresLimits{}; }},
        {"blanks after commas, extra item ignored", "Pres_Adult_Auto_HR = 40, 200, 7",
         [](auto &c) { return c.PresNorms[pgAdult].Auto[paHR] == TPresLimits{40, 200, 0, 0, 0, 0}; }},
        {"non-number item counts 0", "Pres_Preg_Stat_DAD_All = 1,x,3",
         [](auto &c) { return c.PresNorms[pgPreg].Stat[psDadAll] == TPresStatNorm{1, 0, 3}; }},
        {"blank-separated items", "Pres_Baby_Stat_SAD_Day = 90 120 130",
         [](auto &c) { return c.PresNorms[pgBaby].Stat[psSadDay] == TPresStatNorm{90, 120, 130}; }},
        {"one group only", "Pres_Child_Auto_Syst_BP = 50,250",
         [](auto &c) {
             // The second half guards the neighbouring group: setting the child limits to 50 and
             // 250 must leave the adult maximum at its default of 300.
             return c.PresNorms[pgChild].Auto[paSystBP] == TPresLimits{50, 250, 0, 0, 0, 0}
                 && c.PresNorms[pgAdult].Auto[paSystBP].Max == 300;
         }},
        {"normal range keeps min and max", "Pres_Child_Normal_Hyper_SAD = 1,2,3,4",
         [](auto &c) { return c.PresNorms[pgChild].Normal[pnHyperSAD] == TPresLimits{0, 0, 1, 2, 3, 4}; }},
        // fonts
        {"font full", "AppDocReportFont = Times New Roman,12,BI,204,0x000080",
         [](auto &c) { return c.AppDocReportFont == TFontConfig{"Times New Roman", 0x80, fsBold | fsItalic, 12, 204}; }},
        {"font without colour unchanged", "AppDocReportFont = Times New Roman,12,,204",
         [](auto &c) { return c.AppDocReportFont == TFontConfig{"Courier New", 0, 0, 9, 204}; }},
        {"font empty styles, all style letters", "HintsFont = Arial,10,,204,255\nAppDocReportFont = X,7,suib,0,0",
         [](auto &c) {
             // The struct lists colour, styles, size and charset, while the line lists size,
             // styles, charset and colour. Here the colour is decimal, nothing between two commas
             // means no styles, and the style letters are taken in lower case and in an unusual
             // order.
             return c.HintsFont == TFontConfig{"Arial", 255, 0, 10, 204}
                 && c.AppDocReportFont.Style == (fsBold | fsItalic | fsUnderline | fsStrikeOut);
         }},
        {"font empty name", "HintsFont = ,8,,204,0", [](auto &c) { return c.HintsFont.Name == "Arial" && c.HintsFont.Size == 8; }},
        {"font negative size", "HintsFont = Tahoma,-8,,204,0", [](auto &c) { return c.HintsFont.Name == "Arial"; }},
        {"font styles with blank", "HintsFont = Tahoma,8,B I,204,0", [](auto &c) { return c.HintsFont.Name == "Arial"; }},
        {"font charset low byte, trailing blanks of name", "HintsFont = Tahoma  ,8,,460,0",
         [](auto &c) { return c.HintsFont.Name == "Tahoma" && c.HintsFont.Charset == 204; }},
        // texts and office names
        {"text trimmed", "HealthOfficeName =   Городская  больница  \nShortHealthOfficeName = ГБ",
         [](auto &c) {
             // Only the blanks at the ends go; the two blanks between the words stay. Both names
             // are given here, so neither is filled from the other.
             return c.HealthOfficeName == QString::fromUtf8("Городская  больница")
                 && c.ShortHealthOfficeName == QString::fromUtf8("ГБ");
         }},
        {"short name fills full name", "HealthOfficeName =\nShortHealthOfficeName = ГБ",
         [](auto &c) { return c.HealthOfficeName == QString::fromUtf8("ГБ"); }},
        {"full name fills short name", "ShortHealthOfficeName =\nHealthOfficeName = Клиника",
         [](auto &c) { return c.ShortHealthOfficeName == QString::fromUtf8("Клиника"); }},
        // lists
        {"history lines add empty entries too", "mailaddress = a@b\nmailaddress =\nmailsubject = Карта",
         [](auto &c) {
             return c.mailaddress == QStringList{"a@b", ""} && c.mailsubject == QStringList{QString::fromUtf8("Карта")};
         }},
        {"card folders: empty adds nothing, no dedupe", "card_directory = /a/\ncard_directory =\ncard_directory = /a",
         [](auto &c) { return c.card_directory == QStringList{"/a/", "/a"}; }},
        // skipped lines
        {"malformed lines skipped",
         "= 5\nUsbSearchTime 20\n# UsbSearchTime = 20\nNoSuchKey = 1\n  UsbSearchTime   =   30",
         [](auto &c) { return c.UsbSearchTime == 30; }},
    };
    // EXPECT_TRUE carries on after a failure, so one run lists all the rows that fail.
    for (const ValueCase &tc : cases)
        EXPECT_TRUE(tc.check(Read(QString::fromUtf8(tc.text)))) << tc.name;
}

// Whatever the reader takes in must come out of the writer in a form it takes
// back unchanged: a value that changes or is refused at the next start is a
// setting lost.
TEST(SettingsFile, EveryAcceptedValueReadsBackEqual)
{
    // Hex values above the signed 32-bit range wrap round instead of being refused: 0xFFFFFFF0 is
    // 4294967280, less 4294967296 gives -16, and 0xFFFFFFF8 gives -8 in the same way. The writer
    // then has to put out a form that reads back as that negative number.
    const ValueCase cases[] = {
        {"hex above the signed range", "Pres_Adaptation_Time = 0xFFFFFFF0",
         [](auto &c) { return c.Pres_Adaptation_Time == -16; }},
        {"smallest number as hex", "Pres_Cosinor_Mode = 0x80000000",
         [](auto &c) { return c.Pres_Cosinor_Mode == std::numeric_limits<int32_t>::min(); }},
        {"font size above the signed range", "HintsFont = Tahoma,0xFFFFFFF8,,204,0",
         [](auto &c) { return c.HintsFont.Name == "Tahoma" && c.HintsFont.Size == -8; }},
        {"list item: minus the smallest number", "Pres_Adult_Auto_HR = -0x80000000,0xFFFFFFFF",
         [](auto &c) {
             // Minus 0x80000000 is -2147483648, which fits in 32 bits although the positive number
             // does not. 0xFFFFFFFF wraps to -1.
             return c.PresNorms[pgAdult].Auto[paHR].Min == std::numeric_limits<int32_t>::min()
                 && c.PresNorms[pgAdult].Auto[paHR].Max == -1;
         }},
        {"list items with signs", "Pres_Baby_Stat_SAD_Day = -5,+7,-0x10",
         [](auto &c) { return c.PresNorms[pgBaby].Stat[psSadDay] == TPresStatNorm{-5, 7, -16}; }},
        {"time with seconds", "Pres_Morning_Int2_End = 11:45:10",
         [](auto &c) { return c.Pres_Morning_Int2_End == Tod(11, 45, 10); }},
    };
    for (const ValueCase &tc : cases) {
        SCOPED_TRACE(tc.name);
        const TConfigFile first = Read(QString::fromUtf8(tc.text));
        EXPECT_TRUE(tc.check(first));
        // Starts from defaults and not from a copy of first, so that a value the writer drops
        // shows up as a default.
        TConfigFile second;
        LoadSettingsFromBytes(second, SettingsToBytes(first));
        EXPECT_TRUE(tc.check(second)) << SettingsToBytes(first).toStdString();
        // The row's check sees only its own field; this compares the whole config and catches a
        // change anywhere else.
        EXPECT_TRUE(second == first);
    }
}

TEST(SettingsFile, ConclusionTemplates)
{
    // A template line holds two hex words, the name and the text, with each pair of digits one
    // 1251 byte: 41 61 61 is "Aaa", and 0D0A inside the text is its line break. Five lines go in
    // and four entries come out, because the line with a single word adds nothing. The key is
    // matched in any case.
    const TConfigFile c = Read(
        "Sample = 416161 4C696E65310D0A4C696E6532\n"
        "Sample = CEF1EDEEE2EDEEE9 4100420043\n" // 1251 bytes; 00 pairs read as "*"
        "Sample = 4142\n"                        // only one word: ignored
        "Sample = 4G 0Z5\n"                      // half pairs and an odd tail
        "sample = zz 41");
    // ASSERT and not EXPECT, because the checks below index both lists and would run past the end
    // if a line were missing. Names and texts are parallel lists, so their sizes must agree.
    ASSERT_EQ(c.SampleNames.size(), 4);
    ASSERT_EQ(c.SampleTexts.size(), 4);
    EXPECT_EQ(c.SampleNames[0], "Aaa");
    EXPECT_EQ(c.SampleTexts[0], "Line1\r\nLine2");
    EXPECT_EQ(c.SampleNames[1], QString::fromUtf8("Основной"));
    EXPECT_EQ(c.SampleTexts[1], "A*B*C");
    // In "4G" the digits count up to the bad one, which leaves 4, so the name is the single
    // character with code 4.
    EXPECT_EQ(c.SampleNames[2], QString(QChar(4)));
    // "0Z" gives 0, which reads as "*", and the odd "5" at the end is dropped. That is why one
    // character comes out and not two.
    EXPECT_EQ(c.SampleTexts[2], "*");
    // "zz" has no valid digit at all, counts as 0 and so also becomes "*".
    EXPECT_EQ(c.SampleNames[3], "*");
    EXPECT_EQ(c.SampleTexts[3], "A");
}

// The result always has 25 entries in these cases. Columns missing from the input count as off,
// and then the compulsory ones are switched on: counted from 0 these are 0 to 3, 5, 7, 10, 11, 13,
// 16, 17, 19 and 22.
TEST(SettingsFile, ExamTableColumnsNormalised)
{
    // The body-position column (4) is the user's choice: it is not forced on.
    EXPECT_EQ(NormalizedExamTableColumnConfig("0,0,0"), "1,1,1,1,0,1,0,1,0,0,1,1,0,1,0,0,1,1,0,1,0,0,1,0,0");
    // An empty text means "never chosen" and gives the default set, not the bare compulsory one:
    // columns 4, 18, 20, 23 and 24 are on as well.
    EXPECT_EQ(NormalizedExamTableColumnConfig(""), DefaultExamTableColumnConfig());
    EXPECT_EQ(DefaultExamTableColumnConfig(), "1,1,1,1,1,1,0,1,0,0,1,1,0,1,0,0,1,1,1,1,1,0,1,1,1");
    // Blanks and commas both separate items, and " , " counts as one separator. Anything other
    // than 0 switches a column on, so "x" at 6 and "2" at 8 give 1. The five items after the 25th
    // are dropped; were they not, the list would grow.
    EXPECT_EQ(NormalizedExamTableColumnConfig(
                  "0 0 0 0 0 0 x 0 2 , 0 ,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1,1,1,1"),
              "1,1,1,1,0,1,1,1,1,0,1,1,0,1,0,0,1,1,0,1,0,0,1,0,0");
}

// Pins the exact order of the keys and a sample of the values for a default config, so adding,
// renaming or moving a setting in the writer means changing the list below too.
TEST(SettingsFile, DefaultFileLayoutAndRoundTrip)
{
    TConfigFile defaults;
    // The column line is expected below with all 25 entries, and the loaded config is compared
    // with this one, so the list is brought to its full form before writing.
    defaults.Pres_Exam_Table_Column_Config = NormalizedExamTableColumnConfig(defaults.Pres_Exam_Table_Column_Config);
    const QByteArray bytes = SettingsToBytes(defaults);

    // This must hold before the split: with a line end last, splitting at \n leaves exactly one
    // empty piece at the end, which removeLast then takes off.
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    QStringList keys;
    for (const QByteArray &l : lines) {
        // The split removes only the \n, so each piece must still end in \r. A line written with a
        // bare \n fails here.
        ASSERT_TRUE(l.endsWith('\r')) << l.constData();
        // The key is what stands before the first " = ", so a value that holds the same characters
        // does not disturb it.
        keys.append(QString::fromLatin1(l.left(l.indexOf(" = "))));
    }
    // The keys in writing order. The list settings, such as mailaddress, card_directory and
    // Sample, are absent because they are empty in a default config and then write no line.
    QStringList expected{"HealthOfficeName", "ShortHealthOfficeName", "ShowPagePhysLimit", "PagePhysLimitColor",
                         "ShowPageUserLimit", "PageUserLimitColor", "ShowAppHints", "ShowGraphHints", "HintsColor",
                         "HintsFont", "AppDocReportFont", "UseRRnFile", "SearchComDevices", "SearchUsbDevices",
                         "SearchBthDevices", "UsbSearchTime", "BthSearchTime", "BthRegisterDevices",
                         "BthIdentifyDevices", "BthPinCode"};
    // Four groups with fourteen keys each, 56 lines in all. The group is the outer loop, so all
    // keys of Baby come before the first of Child.
    for (const char *g : {"Baby", "Child", "Adult", "Preg"})
        for (const char *s : {"Auto_Syst_BP", "Auto_Diast_BP", "Auto_Pulse_BP", "Auto_HR", "Normal_Hyper_SAD",
                              "Normal_Hyper_DAD", "Normal_Hypo_SAD", "Normal_Hypo_DAD", "Stat_SAD_Day",
                              "Stat_SAD_Night", "Stat_SAD_All", "Stat_DAD_Day", "Stat_DAD_Night", "Stat_DAD_All"})
            expected.append(QStringLiteral("Pres_%1_%2").arg(g, s));
    expected << "Pres_Adaptation_Time" << "Pres_Sred_Calc_Method" << "Pres_Cosinor_Mode" << "Pres_White_Dres_Time1"
             << "Pres_White_Dres_Time2" << "Pres_Morning_Int1_Begin" << "Pres_Morning_Int1_End"
             << "Pres_Morning_Int2_Begin" << "Pres_Morning_Int2_End" << "Card_Select_Mode" << "Pres_Print_Main_Config"
             << "Pres_Print_Corr_Config" << "Pres_Exam_Table_Column_Config" << "MailSenderName"
             << "MailSenderAddress" << "MailReplyName" << "MailReplyAddress" << "MailServer" << "MailPort"
             << "MailAuthentication" << "MailLogin" << "MailPassword" << "UseSSL" << "UseProxy" << "ProxyServer"
             << "ProxyPort" << "ProxyAuthentication" << "ProxyLogin" << "ProxyPassword" << "ProxyVersion"
             << "MailFileFormat" << "MailGraphicsQuality" << "Serial_Port_Map";
    // Compares order as well as content: a key that is missing, extra or moved fails.
    EXPECT_EQ(keys, expected);

    // Each text carries its CR LF, so the value is matched up to the end of the line:
    // "UsbSearchTime = 15" cannot pass for 150, and "MailPassword = " passes only when nothing
    // follows.
    for (const char *line :
         {"HealthOfficeName = Orlanta Company\r\n", "ShowPagePhysLimit = 1\r\n", "PagePhysLimitColor = 0xA0A0FF\r\n",
          "HintsColor = 0xE0FFFF\r\n", "HintsFont = Arial,8,,204,0x000000\r\n",
          "AppDocReportFont = Courier New,9,,204,0x000000\r\n", "UsbSearchTime = 15\r\n", "BthPinCode = 1234\r\n",
          "Pres_Baby_Auto_Syst_BP = 60,300\r\n", "Pres_Adult_Normal_Hyper_SAD = 140,120,140,140\r\n",
          "Pres_Preg_Stat_DAD_All = 0,80,85\r\n", "Pres_Morning_Int1_Begin = 04:00\r\n",
          "Pres_Morning_Int2_End = 12:00\r\n", "Card_Select_Mode = 0\r\n", "Pres_Print_Main_Config = \r\n",
          "Pres_Exam_Table_Column_Config = 1,1,1,1,1,1,0,1,0,0,1,1,0,1,0,0,1,1,1,1,1,0,1,1,1\r\n",
          "MailPort = 25\r\n", "MailAuthentication = 1\r\n", "MailPassword = \r\n", "ProxyPort = 0\r\n",
          "MailGraphicsQuality = 1\r\n"})
        EXPECT_TRUE(bytes.contains(line)) << line;

    TConfigFile back;
    LoadSettingsFromBytes(back, bytes);
    // Each default must be a value the reader accepts. ProxyPort is an example: its default 0 has
    // to come back as 0 and not as the 1080 that a port outside the range gives.
    EXPECT_TRUE(back == defaults);
    // Writing what was read gives the same bytes again, so repeated starts and exits do not make
    // the file drift.
    EXPECT_EQ(SettingsToBytes(back), bytes);
}

TEST(SettingsFile, ChangedSettingsRoundTrip)
{
    // Needed because this config holds passwords: writing them seals them with the key file, and
    // reading them back needs the same key.
    KeyFileScope keys;
    TConfigFile c;
    c.HealthOfficeName = QString::fromUtf8("Областная больница №1");
    c.ShortHealthOfficeName = QString::fromUtf8("ОБ №1");
    // The order is name, colour, styles, size, charset, which is not the order in the file line.
    c.AppDocReportFont = {QString::fromUtf8("Шрифт Мой"), 0x123456, fsBold | fsStrikeOut, 14, 0};
    // The cast is required: 0x80000005 is an unsigned constant too large for int32_t, and braces
    // do not allow such narrowing. The field holds a negative number, which the writer must still
    // show as hex.
    c.HintsFont = {"Tahoma", int32_t(0x80000005), fsUnderline, 7, 1};
    c.ShowPagePhysLimit = false;
    c.PageUserLimitColor = int32_t(0xFF000010);
    c.HintsColor = 0x12;
    c.SearchBthDevices = false;
    c.UsbSearchTime = 60;
    c.BthRegisterDevices = 0;
    // The values depend on both group and index, so that a swap shows: for g = 2 and i = 3 the
    // automatic limits are 23 and 205.
    for (int g = 0; g < 4; ++g) {
        for (int i = 0; i < 4; ++i) {
            // Only Min and Max are set, because the file line for these limits has two numbers, as
            // in "60,300". The other four fields are not written and could not come back.
            c.PresNorms[g].Auto[i].Min = g * 10 + i;
            c.PresNorms[g].Auto[i].Max = 200 + g + i;
            // The first two fields stay 0 because the line for a normal range carries only the
            // last four numbers. Other values there would be lost in the file and fail the final
            // comparison.
            c.PresNorms[g].Normal[i] = {0, 0, 100 + i, 90 + g, 80 + i, 70 + g};
        }
        // The third number is negative from i = 1 on, so signs in the list have to survive as
        // well.
        for (int i = 0; i < 6; ++i)
            c.PresNorms[g].Stat[i] = {g, i, -i};
    }
    c.Pres_Adaptation_Time = 0;
    c.Pres_Sred_Calc_Method = 1;
    c.Pres_Cosinor_Mode = 1;
    c.Pres_White_Dres_Time1 = 20;
    c.Pres_White_Dres_Time2 = 25;
    c.Pres_Morning_Int1_Begin = Tod(3, 15);
    c.Pres_Morning_Int2_End = Tod(23, 59);
    c.Card_Select_Mode = 2;
    c.Pres_Print_Main_Config = "1,0,1";
    c.Pres_Print_Corr_Config = "0";
    // Column 6 is not one of the compulsory columns, so the 1 given for it is a real choice that
    // must survive. The list is normalised first so that the text is the same on both sides of the
    // comparison.
    c.Pres_Exam_Table_Column_Config = NormalizedExamTableColumnConfig("0,0,0,0,0,0,1");
    // The names and texts are matched by position and each pair becomes one Sample line, so both
    // lists need the same length.
    c.SampleNames = {QString::fromUtf8("Норма"), "x"};
    c.SampleTexts = {QString::fromUtf8("Ритм синусовый.\r\nЧСС в норме."), "y"};
    c.Mail.MailSenderName = QString::fromUtf8("Врач");
    c.Mail.MailSenderAddress = "doc@example.org";
    c.Mail.MailServer = "smtp.example.org";
    c.Mail.MailPort = 465;
    c.Mail.MailAuthentication = false;
    c.Mail.MailLogin = "doc";
    // Holds a separator, Cyrillic letters and a trailing blank. As clear text the blank would be
    // trimmed like that of other text values; sealed, it has to come back.
    c.Mail.MailPassword = QString::fromUtf8("пароль = secret ");
    c.Mail.UseSSL = 4;
    c.Mail.UseProxy = true;
    c.Mail.ProxyServer = "proxy";
    c.Mail.ProxyPort = 1080;
    c.Mail.ProxyAuthentication = true;
    c.Mail.ProxyLogin = "p";
    c.Mail.ProxyPassword = "p@ss";
    c.Mail.ProxyVersion = 2;
    c.Mail.MailFileFormat = 1;
    c.Mail.MailGraphicsQuality = 4;
    // The empty entry counts: it is written as a line without a value and must be read back as a
    // second item.
    c.mailaddress = {"a@b", ""};
    c.mailcopyaddress = {"c@d"};
    c.mailsubject = {QString::fromUtf8("Карта Иванова")};
    c.raw_sample_label = {"P", "QRS"};
    c.card_directory = {"/data/cards/", "C:\\Cards\\"};

    const QByteArray bytes = SettingsToBytes(c);
    // Looks for the plain ASCII part of each password, which would show in the bytes whatever the
    // code page if the value had gone out in clear.
    EXPECT_FALSE(bytes.contains("secret"));
    EXPECT_FALSE(bytes.contains("p@ss"));
    EXPECT_TRUE(bytes.contains("MailPassword = enc1:"));
    // The colour is written as the unsigned form of the negative field, with eight digits. Smaller
    // colours are padded to six, so 0x12 becomes 0x000012 below.
    EXPECT_TRUE(bytes.contains("HintsFont = Tahoma,7,U,1,0x80000005\r\n"));
    EXPECT_TRUE(bytes.contains("PageUserLimitColor = 0xFF000010\r\n"));
    EXPECT_TRUE(bytes.contains("HintsColor = 0x000012\r\n"));
    EXPECT_TRUE(bytes.contains("Pres_Morning_Int1_Begin = 03:15\r\n"));
    // 78 and 79 are the hex codes of "x" and "y", the second template's name and text.
    EXPECT_TRUE(bytes.contains("Sample = 78 79\r\n"));
    // The expected line has to be encoded as 1251 before the search, since the UTF-8 bytes of the
    // same letters would not be found in the file.
    EXPECT_TRUE(bytes.contains(CodePage::ToCp1251(QString::fromUtf8("mailsubject = Карта Иванова\r\n"))));

    TConfigFile back;
    LoadSettingsFromBytes(back, bytes);
    // The sealed password keeps even its trailing blank.
    EXPECT_EQ(back.Mail.MailPassword, c.Mail.MailPassword);
    EXPECT_TRUE(back == c);
}

TEST(SettingsFile, LineBreakInsideTextValueCannotForgeLines)
{
    TConfigFile c;
    // Written as it stands, the second half would be read back as a MailServer line of its own,
    // and in the same way the subject below would change UsbSearchTime.
    c.HealthOfficeName = "Clinic\r\nMailServer = evil";
    c.mailsubject = {"a\nUsbSearchTime = 60"};
    TConfigFile back;
    LoadSettingsFromBytes(back, SettingsToBytes(c));
    // Empty is the default here, and 15 is the default for UsbSearchTime, so both show that no
    // extra line was read.
    EXPECT_EQ(back.Mail.MailServer, "");
    EXPECT_EQ(back.UsbSearchTime, 15);
    // CR and LF are each replaced by one blank, which is why two blanks stand here. The rest of
    // the text stays part of the name.
    EXPECT_EQ(back.HealthOfficeName, "Clinic  MailServer = evil");
}

// One damaged file with a good line at each end: the reader must get past every bad line in
// between without losing its place. The defaults of the spoiled keys tell whether a bad value was
// ignored or replaced.
TEST(SettingsFile, DamagedFileKeepsGoodValues)
{
    QByteArray junk;
    junk += "UsbSearchTime = 33\r\n";
    // The length is given because the text starts with a zero byte, at which the constructor would
    // otherwise stop. The 16 bytes are 4 before the words, 9 for " garbage " with its blanks, and
    // 3 after.
    junk += QByteArray("\x00\x01\xFF\xFE garbage \x7F\x80\x81", 16) + "\r\n";
    junk += "\xEF\xBB\xBFHintsColor = 0x0000FF\n"; // a byte-order mark spoils the first word
    junk += QString::fromUtf8("HealthOfficeName = Больница\r").toUtf8(); // UTF-8 where 1251 is due
    // The length is again needed for the zero byte. The 21 bytes run up to and including the CR,
    // so this line, like the one before it, ends in a lone CR, and the reader has to treat that as
    // a line end to find the next key.
    junk += QByteArray("BthSearchTime = \x00 40\r\n", 21);
    junk += "Card_Select_Mode == 2\r\n";
    junk += "Pres_Adult_Auto_HR = ,,\n";
    // A single line of 100000 bytes without a separator has to be skipped whole, and the line
    // after it still read.
    junk += QByteArray(100000, 'x') + "\n";
    junk += "MailPort = 26"; // last line cut short, no line end
    TConfigFile c;
    LoadSettingsFromBytes(c, junk);
    EXPECT_EQ(c.UsbSearchTime, 33);
    EXPECT_EQ(c.HintsColor, 0xE0FFFF);
    // Read byte for byte as 1251: wrong letters, but a value and no crash.
    EXPECT_EQ(c.HealthOfficeName, CodePage::FromCp1251(QString::fromUtf8("Больница").toUtf8()));
    // The zero byte before the blank makes the value no number, so the default stays and the 40
    // behind it is not picked up.
    EXPECT_EQ(c.BthSearchTime, 15);
    EXPECT_EQ(c.Card_Select_Mode, 1); // "==" gives "=" as the value: bad, so 1
    // The commas yield no usable pair, and for this kind of key the earlier limits are then
    // cleared and not kept: all six fields become 0.
    EXPECT_EQ(c.PresNorms[pgAdult].Auto[paHR], (TPresLimits{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c.Mail.MailPort, 26);
    // A key that does not occur in the file keeps its default.
    EXPECT_EQ(c.SearchComDevices, true);

    // An unreadable file counts as empty.
    TConfigFile d;
    EXPECT_FALSE(LoadSettingsFromFile(d, TestPaths::ScratchDir() + "/missing.ini"));
    EXPECT_TRUE(d == TConfigFile());
}

TEST(SettingsFile, PasswordsSealedWithPerUserKey)
{
    KeyFileScope keys;
    const QString keyPath = PasswordProtect::KeyFilePath();
    // The checks below on the size and mode of the key file mean something only if the first call
    // to Protect is what creates it.
    ASSERT_FALSE(QFileInfo::exists(keyPath));

    QString stored;
    ASSERT_TRUE(PasswordProtect::Protect(QString::fromUtf8("секрет"), stored, "MailPassword"));
    EXPECT_TRUE(stored.startsWith("enc1:"));
    // Skips the five characters of "enc1:"; what remains is Base64 of the sealed bytes.
    const QByteArray blob = QByteArray::fromBase64(stored.mid(5).toLatin1());
    // The six letters take two bytes each in UTF-8, so the text is 12 bytes and the whole 12 + 12
    // + 16 = 40. The sealed value grows with the text by the byte, with 28 bytes on top.
    EXPECT_EQ(blob.size(), 12 + QString::fromUtf8("секрет").toUtf8().size() + 16);
    EXPECT_EQ(PasswordProtect::Unprotect(stored, "MailPassword"), QString::fromUtf8("секрет"));

    // The key file: 32 bytes, owner-only, made once and then reused.
    const QFileInfo kf(keyPath);
    EXPECT_EQ(kf.size(), 32);
    EXPECT_EQ(ModeBits(keyPath), 0600);
    const QByteArray key = TestFiles::ReadBytes(keyPath);
    QString again;
    ASSERT_TRUE(PasswordProtect::Protect(QString::fromUtf8("секрет"), again, "MailPassword"));
    EXPECT_NE(again, stored); // a fresh nonce each time
    EXPECT_EQ(TestFiles::ReadBytes(keyPath), key);

    // Tampered or foreign values read as empty; clear values as they are.
    QByteArray bad = blob;
    // One changed bit must be enough to make the whole value read as empty, not as a slightly
    // different password.
    bad[14] = char(bad[14] ^ 1);
    EXPECT_EQ(PasswordProtect::Unprotect("enc1:" + QString::fromLatin1(bad.toBase64()), "MailPassword"), "");
    // Not Base64 at all. The next value is valid Base64 but decodes to 3 bytes, fewer than the 28
    // that even an empty text would need.
    EXPECT_EQ(PasswordProtect::Unprotect("enc1:!!!", "MailPassword"), "");
    EXPECT_EQ(PasswordProtect::Unprotect("enc1:AAAA", "MailPassword"), "");
    EXPECT_EQ(PasswordProtect::Unprotect("old clear pw", "MailPassword"), "old clear pw");
    // Starts as "x" to prove that the call really clears it. An empty password is stored as an
    // empty value, without the "enc1:" mark.
    QString empty = "x";
    EXPECT_TRUE(PasswordProtect::Protect("", empty, "MailPassword"));
    EXPECT_EQ(empty, "");

    // A damaged key file is never replaced: the passwords sealed with it would be lost.
    WriteBytes(keyPath, "short");
    QString none = "x";
    // The key file now has 5 bytes where 32 are due. The call fails and empties its output, so a
    // caller that ignored the result would still not store the clear password.
    EXPECT_FALSE(PasswordProtect::Protect("pw", none, "MailPassword"));
    EXPECT_EQ(none, "");
    EXPECT_EQ(TestFiles::ReadBytes(keyPath), "short");
}

// A key file that cannot be trusted is refused with its reason, and the
// passwords it sealed stay in the file until a usable key is back: a crash
// while the key was made, or a key others can read, must not cost them.
TEST(SettingsFile, RefusedKeyFileKeepsTheStoredPasswords)
{
    KeyFileScope keys;
    const QString keyPath = PasswordProtect::KeyFilePath();
    const QString path = TestPaths::ScratchDir() + "/keep.ini";
    const TConfigFile c = WithTwoPasswords();
    // Preset so that the check below shows the save clearing the text when there is nothing to
    // report.
    QString warning = "x";
    ASSERT_TRUE(SaveSettingsToFile(c, path, nullptr, &warning));
    EXPECT_EQ(warning, "");
    const QByteArray saved = TestFiles::ReadBytes(path);
    const QByteArray goodKey = TestFiles::ReadBytes(keyPath);
    ASSERT_EQ(goodKey.size(), 32);
    // Made aside and linked into place: nothing else is left in the folder.
    EXPECT_EQ(QDir(QFileInfo(keyPath).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"settings.key"});

    // damage puts one kind of bad key in place after the loop has removed the old one, and reason
    // is a piece of the message expected for it. The name is more than a label: the loop looks for
    // "others" in it.
    struct Case {
        const char *name;
        std::function<void()> damage;
        const char *reason;
    };
    const QString elsewhere = TestPaths::ScratchDir() + "/elsewhere.key";
    std::vector<Case> cases = {
        {"empty key (crash before it was written)", [&] { WriteBytes(keyPath, ""); }, "неверный размер"},
        {"key too long", [&] { WriteBytes(keyPath, goodKey + "x"); }, "неверный размер"},
        {"key others can read",
         [&] {
             // The content is the good key, so the mode set next is the only thing wrong with it.
             // The loop leaves that mode alone because the name of this case contains "others".
             WriteBytes(keyPath, goodKey);
             ::chmod(QFile::encodeName(keyPath).constData(), 0644);
         },
         "доступен другим пользователям"},
        {"key a link",
         [&] {
             // The file the link points to has the right content and mode, so the refusal can come
             // only from the link itself.
             WriteBytes(elsewhere, goodKey);
             ::chmod(QFile::encodeName(elsewhere).constData(), 0600);
             // QFile::link does not replace an existing name, so the place must be free before the
             // link is made.
             QFile::remove(keyPath);
             QFile::link(elsewhere, keyPath);
         },
         "не является обычным файлом"},
    };
    // Only root may give a file to another user, so this case is added only when the tests run as
    // root.
    if (getuid() == 0)
        cases.push_back({"key of another user",
                         [&] {
                             WriteBytes(keyPath, goodKey);
                             // The ASSERT leaves only the lambda; the case then goes on and fails
                             // at its reason.
                             ASSERT_EQ(::chown(QFile::encodeName(keyPath).constData(), 65534, 65534), 0);
                         },
                         "принадлежит другому пользователю"});
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        // Removing comes first: after the link case, a write to this path could go through the
        // link into the other file.
        QFile::remove(keyPath);
        tc.damage();
        // A newly written file gets its mode from the umask, so without this the cases of a wrong
        // size or owner could be refused for the mode instead. Links are left out because chmod
        // would follow them, and the "others" case needs its 0644.
        if (QFileInfo(keyPath).isFile() && !QFileInfo(keyPath).isSymLink() && !QString(tc.name).contains("others"))
            ::chmod(QFile::encodeName(keyPath).constData(), 0600);
        // Taken after the damage, to prove at the end of the case that nothing wrote to the key
        // file meanwhile.
        const QByteArray damaged = TestFiles::ReadBytes(keyPath);

        QString error;
        QString stored = "x";
        EXPECT_FALSE(PasswordProtect::Protect("pw", stored, "MailPassword", &error));
        EXPECT_EQ(stored, "");
        EXPECT_TRUE(error.contains(QString::fromUtf8(tc.reason))) << error.toStdString();
        // The message ends with the path, so the user can see which file is meant.
        EXPECT_TRUE(error.endsWith(keyPath));

        // Start-up names the passwords that read as empty, and why.
        EXPECT_EQ(UnreadablePasswordsWarning(saved).toStdString(),
                  ("Пароли окна «Настройка Почты» («Передача почты» — «Пароль», «Proxy сервер» — «Пароль») не прочитаны из файла настроек:\n" + error).toStdString());
        // Read (the passwords come out empty), saved again: both stay as
        // stored, without a second word about what start-up told.
        TConfigFile read;
        ASSERT_TRUE(LoadSettingsFromFile(read, path));
        EXPECT_EQ(read.Mail.MailPassword, "");
        // The config has empty passwords while the file at path holds sealed ones that cannot be
        // opened. The save has to carry those over as they stand, and the comparison below is byte
        // for byte.
        ASSERT_TRUE(SaveSettingsToFile(read, path, nullptr, &warning));
        EXPECT_EQ(TestFiles::ReadBytes(path), saved);
        EXPECT_EQ(warning, "");
        // A password typed meanwhile cannot be sealed either: the old one
        // stays, and the save names that one.
        read.Mail.MailPassword = "new";
        ASSERT_TRUE(SaveSettingsToFile(read, path, nullptr, &warning));
        EXPECT_EQ(TestFiles::ReadBytes(path), saved);
        EXPECT_TRUE(warning.startsWith(QString::fromUtf8(
            "Пароль окна «Настройка Почты» («Передача почты» — «Пароль») не сохранён, в файле настроек оставлено "
            "прежнее значение:\n")))
            << warning.toStdString();
        // The proxy password was not touched, so the warning must not name it.
        EXPECT_FALSE(warning.contains(QString::fromUtf8("Proxy сервер")));
        EXPECT_TRUE(warning.contains(QString::fromUtf8(tc.reason)));
        // The refused key is never replaced.
        EXPECT_EQ(TestFiles::ReadBytes(keyPath), damaged);
    }

    // The good key back: nothing was lost.
    QFile::remove(keyPath);
    WriteBytes(keyPath, goodKey);
    ::chmod(QFile::encodeName(keyPath).constData(), 0600);
    TConfigFile back;
    ASSERT_TRUE(LoadSettingsFromFile(back, path));
    // Both passwords are as first saved, although the file was saved twice in each case with keys
    // that could not open them.
    EXPECT_EQ(back.Mail.MailPassword, "pw1");
    EXPECT_EQ(back.Mail.ProxyPassword, QString::fromUtf8("пароль2"));
    EXPECT_EQ(UnreadablePasswordsWarning(saved), "");
    // Clear passwords of an older file need no key; a missing key is named.
    EXPECT_EQ(UnreadablePasswordsWarning("MailPassword = pw\r\nProxyPassword = \r\n"), "");
    // The file has to be gone, not merely damaged, to get the message for a missing key.
    QFile::remove(keyPath);
    EXPECT_TRUE(UnreadablePasswordsWarning(saved).contains(QString::fromUtf8("Файл ключа паролей не найден")));
    WriteBytes(keyPath, goodKey);
    ::chmod(QFile::encodeName(keyPath).constData(), 0600);

    // Exit reports what was kept.
    TestApp::EnsureApp();
    QStringList boxes;
    // The hook stands in for the real box: it collects the text and answers OK, so nothing waits
    // for a user. The previous hook is kept to be put back below.
    const AppMessageBox::THook previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    // With the key emptied, the passwords in memory are known but cannot be sealed, so the exit
    // save keeps the stored values and tells the user.
    WriteBytes(keyPath, "");
    SetSettingsFilePath(path);
    GlobalConfig() = back;
    // The result is true because the settings were saved; the passwords that were kept are
    // reported only through the box.
    EXPECT_TRUE(SaveConfigAtExit(nullptr));
    // The path, the config and the hook are put back before the ASSERT below, which would
    // otherwise leave them changed for later tests if it failed.
    SetSettingsFilePath({});
    GlobalConfig() = TConfigFile();
    AppMessageBox::SetHook(previous);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("«Передача почты» — «Пароль»")));
}

// A key file of the right size and mode that is not the key the passwords
// were sealed with (restored from another machine, replaced by hand): the
// passwords read as empty, start-up names them and why, and the sealed
// values stay in the file until the right key is back. Only a password the
// user types anew is sealed with the key there is.
TEST(SettingsFile, KeyThatOpensNothingKeepsTheStoredPasswords)
{
    KeyFileScope keys;
    const QString keyPath = PasswordProtect::KeyFilePath();
    const QString path = TestPaths::ScratchDir() + "/other-key.ini";
    const TConfigFile c = WithTwoPasswords();
    ASSERT_TRUE(SaveSettingsToFile(c, path));
    const QByteArray saved = TestFiles::ReadBytes(path);
    const QByteArray goodKey = TestFiles::ReadBytes(keyPath);
    // Every byte is inverted, so this key has the right size and differs from the good one
    // throughout.
    QByteArray otherKey = goodKey;
    for (char &b : otherKey)
        b = char(~b);
    WriteBytes(keyPath, otherKey);
    ASSERT_EQ(ModeBits(keyPath), 0600);
    // KeyUsable judges the file and not whether it opens the stored passwords, so it is true for
    // the wrong key. The messages below therefore differ from those for a refused key.
    ASSERT_TRUE(PasswordProtect::KeyUsable());

    EXPECT_EQ(UnreadablePasswordsWarning(saved).toStdString(),
              ("Пароли окна «Настройка Почты» («Передача почты» — «Пароль», «Proxy сервер» — «Пароль») не прочитаны из файла настроек:\n"
               "Файл ключа паролей не открывает сохранённые пароли:\n" + keyPath).toStdString());
    TConfigFile read;
    ASSERT_TRUE(LoadSettingsFromFile(read, path));
    EXPECT_EQ(read.Mail.MailPassword, "");
    EXPECT_EQ(read.Mail.ProxyPassword, "");
    QString warning = "x";
    ASSERT_TRUE(SaveSettingsToFile(read, path, nullptr, &warning));
    // Nothing was typed and nothing was lost, so the save is silent; the start-up warning has
    // already named both passwords.
    EXPECT_EQ(warning, "");
    EXPECT_EQ(TestFiles::ReadBytes(path), saved);

    // A new mail password is sealed with the key there is; the proxy
    // password nobody touched stays as it was.
    read.Mail.MailPassword = "new";
    ASSERT_TRUE(SaveSettingsToFile(read, path, nullptr, &warning));
    EXPECT_EQ(warning, "");
    TConfigFile after;
    ASSERT_TRUE(LoadSettingsFromFile(after, path));
    EXPECT_EQ(after.Mail.MailPassword, "new");
    // Cuts the stored proxy line out of the first file, from its key up to the CR, so the sealed
    // text can be looked for unchanged in the new file.
    const QByteArray proxyLine = saved.mid(saved.indexOf("ProxyPassword = ")).split('\r').first();
    EXPECT_TRUE(TestFiles::ReadBytes(path).contains(proxyLine));
    // Now only the proxy password is named, in the singular form, because the mail password was
    // sealed with the key in place and opens.
    EXPECT_EQ(UnreadablePasswordsWarning(TestFiles::ReadBytes(path)).toStdString(),
              ("Пароль окна «Настройка Почты» («Proxy сервер» — «Пароль») не прочитан из файла настроек:\n"
               "Файл ключа паролей не открывает сохранённые пароли:\n" + keyPath).toStdString());
    // A password the user clears is cleared, readable or not.
    after.Mail.MailPassword.clear();
    // The stored mail password can be opened with the present key, unlike those kept above, so the
    // empty field replaces it.
    ASSERT_TRUE(SaveSettingsToFile(after, path, nullptr, &warning));
    EXPECT_TRUE(TestFiles::ReadBytes(path).contains("MailPassword = \r\n"));

    // The right key back: the proxy password was never lost.
    WriteBytes(keyPath, goodKey);
    TConfigFile back;
    ASSERT_TRUE(LoadSettingsFromFile(back, path));
    // The proxy value has passed through three saves under the wrong key and still opens with the
    // right one.
    EXPECT_EQ(back.Mail.ProxyPassword, QString::fromUtf8("пароль2"));
}

// A sealed value carries the name of its setting: copied under another key
// it reads empty.
TEST(SettingsFile, SealedPasswordBelongsToItsKey)
{
    KeyFileScope keys;
    QString stored;
    ASSERT_TRUE(PasswordProtect::Protect("pw", stored, "MailPassword"));
    EXPECT_EQ(PasswordProtect::Unprotect(stored, "MailPassword"), "pw");
    EXPECT_EQ(PasswordProtect::Unprotect(stored, "ProxyPassword"), "");
    // Both lines carry the same sealed text, made for MailPassword, so only the second one opens.
    const TConfigFile c = Read("ProxyPassword = " + stored + "\nMailPassword = " + stored);
    EXPECT_EQ(c.Mail.ProxyPassword, "");
    EXPECT_EQ(c.Mail.MailPassword, "pw");
}

// The key's folder: an absolute XDG_CONFIG_HOME, else ~/.config; a relative
// one would put the key wherever the program was started.
TEST(SettingsFile, KeyFolderIgnoresARelativeConfigHome)
{
    const QString home = TestPaths::ScratchDir();
    // Lasts for the whole test, while each XDG_CONFIG_HOME below is set in a block of its own so
    // that the two cases do not mix.
    EnvScope homeScope("HOME", QFile::encodeName(home));
    {
        EnvScope config("XDG_CONFIG_HOME", "/cfg/abs");
        EXPECT_EQ(PasswordProtect::DefaultKeyFilePath(), "/cfg/abs/VornDesk/settings.key");
        // The user's own settings file takes its name from the one beside the program; only the
        // folder differs.
        EXPECT_EQ(UserSettingsFilePath(), "/cfg/abs/VornDesk/" + QFileInfo(BesideSettingsFilePath()).fileName());
    }
    {
        EnvScope config("XDG_CONFIG_HOME", "relative/cfg");
        EXPECT_EQ(PasswordProtect::DefaultKeyFilePath(), home + "/.config/VornDesk/settings.key");
        EXPECT_TRUE(UserSettingsFilePath().startsWith(home + "/.config/VornDesk/"));
    }
    // No home at all: no key, and the password is not written in clear.
    EnvScope config = EnvScope::Unset("XDG_CONFIG_HOME");
    EnvScope noHome = EnvScope::Unset("HOME");
    // An empty path stands for "no place for a key", and sealing then fails with a message instead
    // of choosing a folder.
    EXPECT_EQ(PasswordProtect::DefaultKeyFilePath(), "");
    QString stored, error;
    EXPECT_FALSE(PasswordProtect::Protect("pw", stored, "MailPassword", &error));
    EXPECT_FALSE(error.isEmpty());
    TConfigFile c;
    c.Mail.MailPassword = "pw";
    QString warning;
    const QByteArray bytes = SettingsToBytes(c, {}, &warning);
    // Looks for the password at the end of a line, where a clear MailPassword value would stand.
    EXPECT_FALSE(bytes.contains("pw\r\n"));
    EXPECT_TRUE(warning.contains(QString::fromUtf8("«Передача почты» — «Пароль»")));
}

TEST(SettingsFile, LegacyClearPasswordProtectedAtNextWrite)
{
    KeyFileScope keys;
    const QString path = TestPaths::ScratchDir() + "/legacy.ini";
    // The first value has no "enc1:" mark and is taken as clear text; the second has the mark but
    // cannot be opened, so it reads as empty.
    WriteBytes(path, "MailPassword = hunter2\r\nProxyPassword = enc1:garbage\r\n");
    TConfigFile c;
    ASSERT_TRUE(LoadSettingsFromFile(c, path));
    EXPECT_EQ(c.Mail.MailPassword, "hunter2");
    EXPECT_EQ(c.Mail.ProxyPassword, "");

    ASSERT_TRUE(SaveSettingsToFile(c, path));
    const QByteArray written = TestFiles::ReadBytes(path);
    EXPECT_FALSE(written.contains("hunter2"));
    // The settings file itself must end up readable by its owner only, whatever mode the old file
    // had.
    EXPECT_EQ(ModeBits(path), 0600);
    TConfigFile back;
    ASSERT_TRUE(LoadSettingsFromFile(back, path));
    EXPECT_EQ(back.Mail.MailPassword, "hunter2");
}

TEST(SettingsFile, FailedSaveIsReported)
{
    TestApp::EnsureApp();
    // A plain file where the folder should be: no write can succeed, not even as root.
    const QString blocker = TestPaths::ScratchDir() + "/notadir";
    WriteBytes(blocker, "x");
    const QString path = blocker + "/vorndesk.ini";

    QString error;
    EXPECT_FALSE(SaveSettingsToFile(TConfigFile(), path, &error));
    EXPECT_FALSE(error.isEmpty());

    // The same blocker serves as the program's folder here and as the config folder below, so both
    // places where settings could go are closed.
    SetSettingsFilePath(path);
    // Neither beside the program nor in the user's own folder.
    EnvScope config("XDG_CONFIG_HOME", QFile::encodeName(blocker));
    EXPECT_EQ(SettingsFilePath(), blocker + "/VornDesk/vorndesk.ini");
    QString shown, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Must be queued before the save, because the box blocks in its own event loop. The timer
    // fires inside that loop, copies what is shown and accepts the box; without it the test would
    // wait for a user.
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            box->accept();
        }
    });
    EXPECT_FALSE(SaveConfigAtExit(nullptr));
    // Reset before the checks, so that later tests do not inherit the blocked path.
    SetSettingsFilePath({});
    // Read as the user reads it: the path is held together on its line.
    EXPECT_EQ(ShownBox::Readable(shown),
              QString::fromUtf8("Невозможно сохранить файл настроек:\n") + blocker + "/VornDesk/vorndesk.ini");
    EXPECT_EQ(caption, QString::fromUtf8("Ошибка"));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(SettingsFile, StartWithoutFileWritesDefaultsThatReadBackIdentically)
{
    TestApp::EnsureApp();
    KeyFileScope keys;
    // Shows the path used when none is set, which is named after the test program.
    EXPECT_TRUE(SettingsFilePath().endsWith("/test_Common.ini")) << SettingsFilePath().toStdString();

    const QString path = TestPaths::ScratchDir() + "/start/vorndesk.ini";
    // The folder is made here so that only the file is missing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    SetSettingsFilePath(path);
    GlobalConfig() = TConfigFile();

    ASSERT_FALSE(SettingsFileExists());
    // A missing file is no failure: the load succeeds with defaults, and the save at exit writes
    // them out.
    ASSERT_TRUE(LoadConfigAtStartup());
    ASSERT_TRUE(SaveConfigAtExit(nullptr));
    ASSERT_TRUE(SettingsFileExists());

    TConfigFile expected;
    // Start-up fills in the column list, so this is the one field set apart from a plain default
    // config.
    expected.Pres_Exam_Table_Column_Config = DefaultExamTableColumnConfig();
    EXPECT_TRUE(GlobalConfig() == expected);
    // Two separate writes can be compared byte by byte only because both passwords are empty; a
    // sealed one would come out different each time.
    EXPECT_EQ(TestFiles::ReadBytes(path), SettingsToBytes(expected));

    // Second start: the file is read and the same settings come back.
    GlobalConfig() = TConfigFile();
    GlobalConfig().UsbSearchTime = 44; // overwritten by the file
    ASSERT_TRUE(LoadConfigAtStartup());
    EXPECT_TRUE(GlobalConfig() == expected);

    SetSettingsFilePath({});
    GlobalConfig() = TConfigFile();
}

namespace {

// What a user sees when the file beside the program cannot be written.
// Returns 0 or the number of the first check that failed.
int RunWithUnwritableSettingsFile(const QString &beside, const QString &home, bool besideGivesValues)
{
    // Reports by return value and uses no EXPECT, because it may run in a forked child, whose
    // recorded failures would not reach the parent.
    SetSettingsFilePath(beside);
    // With this unset the user's own folder is .config below HOME, which is the path expected in
    // own.
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home));
    int boxes = 0;
    // Counts the boxes and answers OK. None may appear, since saving in the user's own folder
    // counts as a normal save.
    AppMessageBox::SetHook([&](const AppMessageBox::TRequest &) {
        ++boxes;
        return int(AppMessageBox::mrOk);
    });
    const QString own = home + "/.config/VornDesk/vorndesk.ini";
    if (SettingsFilePath() != own)
        return 1;
    // First start: the file beside the program gives the starting values.
    GlobalConfig() = TConfigFile();
    if (!LoadConfigAtStartup())
        return 2;
    // Skipped when a folder stands in the file's place, as there are then no values to take over.
    if (besideGivesValues
        && (GlobalConfig().UsbSearchTime != 44 || GlobalConfig().mailaddress != QStringList{"a@b"}))
        return 2;
    // The file beside the program has no such line, so finding 33 at the next start proves that
    // the user's own file was read.
    GlobalConfig().BthSearchTime = 33;
    if (!SaveConfigAtExit(nullptr) || boxes != 0)
        return 3;
    // The file must be 0600 and its folder 0700: both are closed to other users.
    if (!QFileInfo::exists(own) || ModeBits(own) != 0600 || ModeBits(QFileInfo(own).absolutePath()) != 0700)
        return 4;
    // Next start: the user's own file is read, and read alone.
    const TConfigFile first = GlobalConfig();
    GlobalConfig() = TConfigFile();
    // Comparing the whole config also shows that one file alone was read: list lines add up, so
    // reading both would give mailaddress two entries.
    if (!LoadConfigAtStartup() || GlobalConfig().BthSearchTime != 33 || !(GlobalConfig() == first))
        return 5;
    return 0;
}

// Runs `run` as the user: root passes every permission check, so the user is
// played by "nobody" then, in a child that owns what `owned` lists.
int RunAsUser(const QStringList &owned, const std::function<int()> &run)
{
    // Without root the permission checks already apply, so run is called in this process, and the
    // global state it changes is reset afterwards. In the child that is not needed, since its
    // changes end with it.
    if (getuid() != 0) {
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const int result = run();
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        SetSettingsFilePath({});
        AppMessageBox::SetHook({});
        GlobalConfig() = TConfigFile();
        return result;
    }
    // lchown changes a link itself, not the file it points to. The target is listed in its own
    // right.
    for (const QString &path : owned)
        if (::lchown(QFile::encodeName(path).constData(), 65534, 65534) != 0)
            return 101;
    const pid_t child = fork();
    if (child < 0)
        return 102;
    if (child == 0) {
        // Ends the child after 20 seconds if it hangs. It then dies by a signal, which the parent
        // sees as not exited and reports as 103.
        alarm(20);
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        // Leaves at once, without the exit handlers and static destructors inherited from the
        // parent. The result becomes the exit status, and codes from 100 up stay apart from the
        // check numbers 1 to 5.
        _exit(run());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 103;
    return WEXITSTATUS(status);
}

} // namespace

// Each case puts the settings file beside a made-up program, makes it unwritable in one way and
// runs two starts as the user. The settings must go to the user's own file while the one beside
// the program stays as it was.
TEST(SettingsFile, UnwritableSettingsFileKeepsSettingsInTheUsersOwn)
{
    TestApp::EnsureApp();
    const QByteArray values = "UsbSearchTime = 44\r\nmailaddress = a@b\r\n";
    struct Case
    {
        const char *name;
        bool besideGivesValues;
        // Makes the file beside the program, in the program's folder, unwritable.
        std::function<void(const QString &program, const QString &beside)> block;
    };
    auto mode = [](const QString &path, int bits) { ::chmod(QFile::encodeName(path).constData(), bits); };
    const std::vector<Case> cases = {
        // A program installed for all users.
        {"program folder closed", true, [&](const QString &program, const QString &) { mode(program, 0555); }},
        {"file read-only in a writable folder", true,
         [&](const QString &, const QString &beside) { mode(beside, 0444); }},
        // Not even root can put a file where a folder is.
        {"a folder in the file's place", false,
         [&](const QString &, const QString &beside) {
             // The file has to go before a folder can take its name. The folder inside keeps it
             // from being empty, so it cannot simply be removed to make room.
             QFile::remove(beside);
             QDir().mkpath(beside + "/inside");
         }},
        // The save writes through a link, next to the file it points to.
        {"a link into a closed folder", true,
         [&](const QString &program, const QString &beside) {
             // The order matters: the file is moved in and the link made while the folder is still
             // open, and only then is it closed.
             const QString closed = program + "/closed";
             QDir().mkpath(closed);
             QFile::rename(beside, closed + "/vorndesk.ini");
             QFile::link(closed + "/vorndesk.ini", beside);
             mode(closed, 0555);
         }},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const QString root = TestPaths::ScratchDir();
        const QString program = root + "/program";
        const QString home = root + "/home";
        QDir().mkpath(program);
        QDir().mkpath(home);
        const QString beside = program + "/vorndesk.ini";
        WriteBytes(beside, values);
        ::chmod(QFile::encodeName(root).constData(), 0755);
        // Runs last, once all files are in place, because a closed folder would refuse them when
        // the tests do not run as root.
        tc.block(program, beside);
        QStringList owned;
        // Only what exists in this case is handed over. isSymLink is asked as well, because exists
        // follows a link and is false when its target is missing. The user owns the files, so the
        // mode bits alone decide what can be written.
        for (const QString &path : {program, beside, beside + "/inside", home, program + "/closed",
                                    program + "/closed/vorndesk.ini"})
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
                owned << path;
        const int result = RunAsUser(
            owned, [&] { return RunWithUnwritableSettingsFile(beside, home, tc.besideGivesValues); });
        EXPECT_EQ(result, 0);
        // The file beside the program is left as it was.
        if (tc.besideGivesValues)
            EXPECT_EQ(TestFiles::ReadBytes(beside), values);
        else
            EXPECT_TRUE(QFileInfo(beside).isDir());
        // Opens the folders again so that they can be changed or removed later. The second path
        // exists only in the link case; elsewhere the call has no effect.
        mode(program, 0755);
        mode(program + "/closed", 0755);
    }

    // A file that can be written keeps the settings beside the program.
    const QString beside = TestPaths::ScratchDir() + "/vorndesk.ini";
    // The counterpart to the cases above: with nothing blocked, the path that was set is used as
    // it is.
    WriteBytes(beside, values);
    SetSettingsFilePath(beside);
    EXPECT_EQ(SettingsFilePath(), beside);
    SetSettingsFilePath({});
}
