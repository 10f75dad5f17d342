#include "Common/ConfigFileFormat.h"
#include "Common/DelphiTime.h"
#include "bpdata/PresAnalyseParams.h"

#include <QTime>
#include <cstddef>
#include <gtest/gtest.h>

namespace {

// Turns a clock time into a fraction of a day, so Tod(6, 0) is 0.25. Config values are compared
// with it by exact equality, so both sides must come from the same conversion.
double Tod(int h, int m)
{
    return DelphiTime::FromTime(QTime(h, m));
}

// Mirrors the preset part of an exam's analysis parameters, with a sentinel
// field the copy must leave alone.
struct FakeParams {
    // GetPressureNorms takes this local type as well as TPresAnalyseParams, so it reaches the
    // members by name; renaming one here stops the test compiling.
    TPresLimits AutoRejectSad, AutoRejectDad, AutoRejectPad, AutoRejectHr;
    TPresLimits NormalHyperSad, NormalHyperDad, NormalHypoSad, NormalHypoDad;
    TPresStatNorm StatSadDay, StatSadNight, StatSadAll, StatDadDay, StatDadNight, StatDadAll;
    TPresStatNorm DiagramSad, DiagramDad;
    // The -1 start values differ from the values expected later, so a checked field that the copy
    // skips shows up.
    int32_t AdaptationTime = -1, AverageMethod = -1, CosinorMethod = -1, WhiteCoatFirst = -1, WhiteCoatLast = -1;
    // 99 lies outside the 0 to 1 range of a time of day, so it cannot be mistaken for a copied
    // one.
    double DayBegin = 99;
    struct {
        double Begin = -1, End = -1;
    } MorningIntervals[2];
    int32_t OscCorrection = 77;
};

} // namespace

TEST(ConfigModel, FreshInstanceHoldsAllDefaults)
{
    const TConfigFile c;
    EXPECT_EQ(c.HealthOfficeName, "Orlanta Company");
    EXPECT_EQ(c.ShortHealthOfficeName, "Orlanta Company");
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(c.AppDocReportFont, (TFontConfig{"Courier New", 0, 0, 9, 204}));
    EXPECT_EQ(c.HintsFont, (TFontConfig{"Arial", 0, 0, 8, 204}));
    EXPECT_TRUE(c.ShowPagePhysLimit && c.ShowPageUserLimit && c.ShowAppHints && c.ShowGraphHints && c.UseRRnFile);
    EXPECT_EQ(c.PagePhysLimitColor, 0xA0A0FF);
    EXPECT_EQ(c.PageUserLimitColor, 0xFFA0A0);
    EXPECT_EQ(c.HintsColor, 0xE0FFFF);
    EXPECT_TRUE(c.SearchComDevices && c.SearchUsbDevices && c.SearchBthDevices);
    EXPECT_EQ(c.UsbSearchTime, 15);
    EXPECT_EQ(c.BthSearchTime, 15);
    EXPECT_EQ(c.BthRegisterDevices, 1);
    EXPECT_EQ(c.BthIdentifyDevices, 1);
    EXPECT_EQ(c.Pres_Adaptation_Time, 30);
    EXPECT_EQ(c.Pres_Morning_Int1_Begin, Tod(4, 0));
    EXPECT_EQ(c.Pres_Morning_Int1_End, Tod(10, 0));
    EXPECT_EQ(c.Pres_Morning_Int2_Begin, Tod(6, 0));
    EXPECT_EQ(c.Pres_Morning_Int2_End, Tod(12, 0));
    // All patient groups start from the same norms; a few entries of each table are sampled.
    for (const TPresGroupNorms &g : c.PresNorms) {
        EXPECT_EQ(g.Auto[paSystBP], (TPresLimits{60, 300, 0, 0, 0, 0}));
        EXPECT_EQ(g.Auto[paHR], (TPresLimits{20, 300, 0, 0, 0, 0}));
        EXPECT_EQ(g.Normal[pnHyperSAD], (TPresLimits{0, 0, 140, 120, 140, 140}));
        EXPECT_EQ(g.Normal[pnHypoDAD], (TPresLimits{0, 0, 60, 50, 60, 60}));
        EXPECT_EQ(g.Stat[psSadNight], (TPresStatNorm{85, 120, 125}));
        EXPECT_EQ(g.Stat[psDadAll], (TPresStatNorm{0, 80, 85}));
    }
    EXPECT_EQ(c.Card_Select_Mode, 0);
    EXPECT_TRUE(c.Pres_Exam_Table_Column_Config.isEmpty());
    EXPECT_TRUE(c.SampleNames.isEmpty() && c.card_directory.isEmpty() && c.mailaddress.isEmpty());
    EXPECT_EQ(c.Mail.MailPort, 25);
    EXPECT_TRUE(c.Mail.MailAuthentication);
    EXPECT_EQ(c.Mail.MailGraphicsQuality, 1);
    // Both calls must return the same object, not a fresh copy.
    EXPECT_EQ(&GlobalConfig(), &GlobalConfig());
    EXPECT_TRUE(GlobalConfig().IsValid());
}

TEST(ConfigModel, SetDefaultsResetsOnlyItsPage)
{
    TConfigFile c;
    c.HealthOfficeName = "x";
    c.UsbSearchTime = 50;
    // LimitMax is the last number of the triple, so the default {0, 80, 85} brings it back to 85
    // below.
    c.PresNorms[pgPreg].Stat[psDadAll].LimitMax = 1;
    c.Pres_Adaptation_Time = 5;
    c.Card_Select_Mode = 2;
    c.Mail.MailServer = "smtp";
    // Pages 0 and 6 must leave the edited fields alone; the checks after page 4 cover these two
    // calls as well.
    c.SetDefaults(0);
    c.SetDefaults(6);
    EXPECT_EQ(c.HealthOfficeName, "x");
    c.SetDefaults(4);
    EXPECT_EQ(c.PresNorms[pgPreg].Stat[psDadAll].LimitMax, 85);
    EXPECT_EQ(c.Pres_Adaptation_Time, 30);
    EXPECT_EQ(c.UsbSearchTime, 50);
    EXPECT_EQ(c.HealthOfficeName, "x");
    EXPECT_EQ(c.Card_Select_Mode, 2);
    EXPECT_EQ(c.Mail.MailServer, "smtp");

    // The dialog's working copy is a full, independent copy.
    TConfigFile copy;
    copy = c;
    EXPECT_TRUE(copy == c);
    // RawSampleLabelNames is a second name for raw_sample_label in the same object. After the
    // assignment it must lead to the copy's own list; if it were still tied to the source, the
    // label would land in c.
    copy.RawSampleLabelNames.append("P wave");
    EXPECT_EQ(copy.raw_sample_label.size(), 1);
    EXPECT_TRUE(c.raw_sample_label.isEmpty());
    EXPECT_FALSE(copy == c);
}

TEST(ConfigModel, CardLocationsMoveToTopAndStayUnique)
{
    TConfigFile c;
    // Outer spaces are trimmed and a closing separator is added; the path below with backslashes
    // gets a backslash instead.
    c.AddCardLocation("  /data/cards  ");
    ASSERT_EQ(c.card_directory, QStringList{"/data/cards/"});
    c.AddCardLocation("C:\\Cards");
    // Matches the first entry regardless of case, so that entry moves to the top in its stored
    // spelling and no third one appears.
    c.AddCardLocation("/DATA/Cards/");
    EXPECT_EQ(c.card_directory, (QStringList{"/data/cards/", "C:\\Cards\\"}));
    c.AddCardLocation("   ");
    EXPECT_EQ(c.card_directory.size(), 2);

    EXPECT_EQ(c.FindCardLocation("c:\\CARDS"), 1);
    EXPECT_EQ(c.FindCardLocation("/Data/Cards"), 0);
    // Unlike adding, searching does not trim, so the leading space prevents a match.
    EXPECT_EQ(c.FindCardLocation(" /data/cards"), -1);

    TConfigFile big;
    // One more than the list holds: the newest goes first and the oldest, /d/0/, drops off the
    // end.
    for (int i = 0; i < 1001; ++i)
        big.AddCardLocation(QStringLiteral("/d/%1").arg(i));
    ASSERT_EQ(big.card_directory.size(), 1000);
    EXPECT_EQ(big.card_directory.first(), "/d/1000/");
    EXPECT_EQ(big.card_directory.last(), "/d/1/");
}

TEST(ConfigModel, PressureNormsByCategory)
{
    TConfigFile c;
    c.PresNorms[pgBaby].Auto[paHR].Max = 220;
    c.PresNorms[pgChild].Auto[paHR].Max = 210;
    c.PresNorms[pgAdult].Auto[paHR].Max = 200;
    c.PresNorms[pgPreg].Auto[paHR].Max = 190;
    c.Pres_Cosinor_Mode = 1;
    c.Pres_White_Dres_Time2 = 15;
    c.Pres_Morning_Int2_End = Tod(11, 30);

    // Categories 1 to 4 select baby, child, adult and pregnant; any other tested number falls back
    // to adult, hence 200 for 0, 7 and -1.
    const struct {
        int category;
        int32_t hrMax;
    } cases[] = {{1, 220}, {2, 210}, {3, 200}, {4, 190}, {0, 200}, {7, 200}, {-1, 200}};
    for (const auto &tc : cases) {
        // A new struct for each case, so values from the previous category cannot hide a missed
        // copy.
        FakeParams p;
        c.GetPressureNorms(tc.category, p);
        EXPECT_EQ(p.AutoRejectHr.Max, tc.hrMax) << "category " << tc.category;
        EXPECT_EQ(p.AutoRejectSad, (TPresLimits{60, 300, 0, 0, 0, 0}));
        EXPECT_EQ(p.NormalHypoSad, (TPresLimits{0, 0, 100, 80, 100, 100}));
        EXPECT_EQ(p.StatDadDay, (TPresStatNorm{65, 85, 90}));
        EXPECT_EQ(p.DiagramSad, (TPresStatNorm{110, 130, 0}));
        EXPECT_EQ(p.DiagramDad, (TPresStatNorm{60, 80, 0}));
        EXPECT_EQ(p.AdaptationTime, 30);
        EXPECT_EQ(p.CosinorMethod, 1);
        EXPECT_EQ(p.WhiteCoatLast, 15);
        EXPECT_EQ(p.MorningIntervals[0].Begin, Tod(4, 0));
        EXPECT_EQ(p.MorningIntervals[1].End, Tod(11, 30));
        EXPECT_EQ(p.DayBegin, 99);
        EXPECT_EQ(p.OscCorrection, 77);
    }
}

TEST(ConfigModel, MailCompleteness)
{
    TMailConfig m;
    EXPECT_FALSE(m.IsComplete());
    m.MailSenderAddress = "a@b";
    m.MailServer = "smtp";
    m.MailLogin = "me";
    EXPECT_TRUE(m.IsComplete());
    // The unary plus turns each lambda into a plain function pointer; without it every lambda has
    // its own type and the list has no common one.
    for (auto mutate : {+[](TMailConfig &x) { x.MailPort = 65536; }, +[](TMailConfig &x) { x.MailPort = -1; },
                        +[](TMailConfig &x) { x.MailFileFormat = 2; },
                        +[](TMailConfig &x) { x.MailGraphicsQuality = 5; },
                        +[](TMailConfig &x) { x.MailLogin.clear(); }}) {
        // Starts from the complete settings each time, so the single change is the only cause of
        // rejection.
        TMailConfig y = m;
        mutate(y);
        EXPECT_FALSE(y.IsComplete());
    }
    m.MailPort = 65535;
    EXPECT_TRUE(m.IsComplete());
}

TEST(ConfigModel, PressureNormsFillTheExamRecordAndNothingElse)
{
    // The record's preset part starts with the group's 66-integer block, the two
    // fixed triples and the five analysis settings, back to back.
    static_assert(offsetof(TPresAnalyseParams, DiagramSad) == sizeof(TPresGroupNorms));
    // Two triples of three integers follow the 66, which puts AdaptationTime after 72 integers, at
    // byte 288.
    static_assert(offsetof(TPresAnalyseParams, AdaptationTime) == sizeof(TPresGroupNorms) + 6 * sizeof(int32_t));

    TConfigFile c;
    c.PresNorms[pgPreg].Stat[psSadAll] = {1, 2, 3};
    c.Pres_Sred_Calc_Method = 1;
    c.Pres_Morning_Int1_Begin = Tod(5, 15);

    TPresAnalyseParams p;
    // These fields lie outside the preset part and get distinctive values, so overwriting them
    // would be noticed.
    p.DayBegin = Tod(7, 0);
    p.NightInterval = 60;
    p.SpecIntervals[3].Interval = 15;
    p.OscSadOffset = -4;
    p.VerifyAfter[2].DocDad = 70;
    // Must be taken before the call, so that it holds the untouched state.
    TPresAnalyseParams expected = p;
    c.GetPressureNorms(4, p);

    const TPresGroupNorms &g = c.PresNorms[pgPreg];
    expected.AutoRejectSad = g.Auto[paSystBP];
    expected.AutoRejectDad = g.Auto[paDiastBP];
    expected.AutoRejectPad = g.Auto[paPulseBP];
    expected.AutoRejectHr = g.Auto[paHR];
    expected.NormalHyperSad = g.Normal[pnHyperSAD];
    expected.NormalHyperDad = g.Normal[pnHyperDAD];
    expected.NormalHypoSad = g.Normal[pnHypoSAD];
    expected.NormalHypoDad = g.Normal[pnHypoDAD];
    expected.StatSadDay = g.Stat[psSadDay];
    expected.StatSadNight = g.Stat[psSadNight];
    expected.StatSadAll = {1, 2, 3};
    expected.StatDadDay = g.Stat[psDadDay];
    expected.StatDadNight = g.Stat[psDadNight];
    expected.StatDadAll = g.Stat[psDadAll];
    expected.DiagramSad = {110, 130, 0};
    expected.DiagramDad = {60, 80, 0};
    expected.AdaptationTime = 30;
    // CosinorMethod and the white coat fields get no expected value, so the config's defaults for
    // them must match those of a new record.
    expected.AverageMethod = 1;
    expected.MorningIntervals[0] = {Tod(5, 15), Tod(10, 0)};
    expected.MorningIntervals[1] = {Tod(6, 0), Tod(12, 0)};
    EXPECT_TRUE(p == expected);
}
