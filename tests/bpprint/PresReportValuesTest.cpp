// The report's values on a fake card window: the rules of the resolver, the
// measurement rows, the page numbers and the correlation pair values.
#include "FakeReportView.h"
#include "TestApp.h"
#include "bpprint/PresPrintSections.h"
#include "Common/ConfigFileFormat.h"

#include <gtest/gtest.h>

using namespace PresStatsFixture;

namespace {

// Checks the text that reaches the printed report by feeding known data to the resolver and
// comparing the strings. The fixture wires one resolver to a fake card window, two value lists and
// two hashes that play the report's current record numbers and row counts; a test changes these
// and then asks for names through Get. The resolver reads them anew at each request, so the same
// name can be asked again after a change. Page number names also move a counter, so there the
// order of calls counts. The plain tests at the end call the record, correlation and print
// settings functions directly on an exam.
struct TValues : ::testing::Test {
    TValues() { TestApp::EnsureApp(); }
    TFakeReportView View;
    TPresValueList Sections, Diagram;
    // Members are built in the order of declaration, so this one has to stay below View, Sections
    // and Diagram, which its constructor takes.
    TPresReportValues Values{View, Sections, Diagram};
    // Both are keyed by data set name. A name that was not inserted gives 0, so a test that sets
    // nothing works with record 0 and with no rows.
    QHash<QString, int> RecNo, Rows;

    void SetUp() override
    {
        Values.RecNo = [this](const QString &name) { return RecNo.value(name); };
        Values.RowCount = [this](const QString &name) { return Rows.value(name); };
    }
    QString Get(const QString &name) { return Values.Resolve(name).value_or(QStringLiteral("<none>")); }
};

TEST_F(TValues, NamesResolveByTheirFamilies)
{
    GlobalConfig().HealthOfficeName = QStringLiteral("Клиника №1");
    View.Controls.insert(QStringLiteral("EditPatientName"), QString());
    View.Controls.insert(QStringLiteral("CSpinEditPatientAge"), QStringLiteral("0"));
    View.Controls.insert(QStringLiteral("PanelNormalHypoDadSpec1"), QStringLiteral("65"));
    View.Controls.insert(QStringLiteral("PanelDayTime"), QStringLiteral("07:00"));
    View.Controls.insert(QStringLiteral("PanelNightTime"), QStringLiteral("23:00"));
    View.Print.SetValue(QStringLiteral("load_pres_hyper_dad_night_note"), QStringLiteral("норма"));
    View.Print.SetValue(QStringLiteral("vup_sad_value_1"), QStringLiteral("25"));
    // The cell key is {column, row}: {1, 6} is column 1 of the heart rate row 6, and {4, 3}
    // further down is column 4, row 3.
    View.Grids[QStringLiteral("StringGridStatisticTable")].insert({1, 6}, QStringLiteral("72"));
    View.Grids[QStringLiteral("StringGridStatisticTable")].insert({1, 4}, QStringLiteral("спец1"));
    View.Grids[QStringLiteral("StringGridStatisticTable")].insert({4, 3}, QStringLiteral("спец-знач"));
    View.Grids[QStringLiteral("StringGridNightDownTable")].insert({3, 2}, QStringLiteral("12%"));
    View.Grids[QStringLiteral("TableLoadPresHypo")].insert({5, 1}, QStringLiteral("гипо"));
    // Record numbers count from 0, as the measurement test shows, where record 0 is the first row.
    RecNo.insert(QStringLiteral("frxUserDataSet04"), 3);
    RecNo.insert(QStringLiteral("frxUserDataSet02"), 2);
    // One row for a name and its full expected text. The names reach different sources: controls,
    // print values, grid cells, settings and fixed texts.
    const struct {
        const char *Name, *Value;
    } cases[] = {
        {"patient_name", ""},          // an empty edit prints nothing, not "-"
        {"patient_age", "0"},
        {"no_such_name", "<none>"},     // left to the header resolver, then "-"
        {"clinic_name", "Клиника №1"}, // the settings' clinic, in the title and the clinic section
        {"title_page_header_line1", "ОТЧЕТ"},
        {"normal_hypo_dad_spec1", "65"},
        {"exam_stat_night_index_dad_note", "норма"},
        {"exam_stat_day_var_sad_value", ""},
        {"exam_stat_aver_pad_value", ", "},
        {"exam_stat_vup_sad_prefix", "Величина утреннего подъема САД (1д)"},
        {"exam_stat_vup_sad_value", "25"},
        {"exam_stat_day_header", "Дневные часы (07:00 - 23:00), число измерений 0"},
        {"exam_stat_night_aver_sad_prefix", "Среднее САД"},
        {"exam_date", "02-03-2026"},
        {"exam_time", "09:05"},
        {"gist_table_data2", "72"},       // histogram row 3 reads the mean heart rate (row 6)
        {"stat_spec_table_data2", "спец-знач"}, // K = 2 reads column 4
        {"night_down_table_data24", "12%"},
        {"pres_stress_table2_data6", "гипо"},
        {"pres_stress_table2_data7", "<none>"},
        {"exam_modify_exist", "Экспертная коррекция данных АД не проводилась"},
        {"exam_verify_exist", "контроль"},
        {"pres_corr_koef_all", ""},
        {"pres_corr_hdr_info", "(Страница 1 из 0)"},
    };
    // The checks do not stop the loop, so one run reports all the names that fail, each by its
    // name.
    for (const auto &c : cases)
        EXPECT_EQ(Get(QString::fromLatin1(c.Name)), QString::fromUtf8(c.Value)) << c.Name;
    // The loop above saw the flag off. Turning it on must change the text of the same name without
    // building the resolver again.
    View.ExpertCorrections = true;
    EXPECT_EQ(Get(QStringLiteral("exam_modify_exist")), QStringLiteral("Проведена экспертная коррекция данных АД"));
}

TEST_F(TValues, MeasurementRowsFollowTheListedSet)
{
    // The record gets real pressures, 130 and 85, so the dashes expected below can come only from
    // its error and not from missing numbers.
    TAdExamRecord *failed = AddMeasurement(View.ExamData, At(0, 9, 0), 130, 85);
    failed->Data.Error = 3;
    failed->Data.Day = 1;
    // The oscillometric pair is 0 / 0 on purpose of the check: 120 / 80 can be printed only if the
    // mode sends the resolver to the Korotkoff fields.
    TAdExamRecord *kor = AddMeasurement(View.ExamData, At(0, 9, 30), 0, 0);
    kor->AnalyseMode = adamKorotkoff;
    kor->Data.KorSad = 120;
    kor->Data.KorDad = 80;
    kor->Data.KorHr = 66;
    kor->Data.KorError = 0;
    kor->Data.Day = 1;
    // Outer blanks, line breaks and the blank line between the words must all shrink to one space:
    // "лежа спит".
    kor->Comment = QStringLiteral("  лежа \n\n  спит ");
    // The index stays 0 for both lists below. What changes is the list it points into, so record 0
    // is first the failed row and then the Korotkoff one.
    RecNo.insert(QStringLiteral("frxUserDataSet03"), 0);

    // All measurements: the failed first row keeps its texts, loses its values.
    Sections.SetValue(QStringLiteral("Все_измерения"), QStringLiteral("1"));
    EXPECT_EQ(Get(QStringLiteral("rec_num")), QStringLiteral("1"));
    EXPECT_EQ(Get(QStringLiteral("rec_time")), QStringLiteral("09:00"));
    EXPECT_EQ(Get(QStringLiteral("rec_day")), QStringLiteral("1"));
    EXPECT_EQ(Get(QStringLiteral("rec_exclude_code")), QStringLiteral("ОИ"));
    EXPECT_EQ(Get(QStringLiteral("rec_comment")), QStringLiteral("-"));
    // All five depend on the measured pressures or rate, so an error blanks them together, while
    // number, time and day above survive.
    for (const char *name : {"rec_sad_value", "rec_srad_value", "rec_dad_value", "rec_pad_value", "rec_hr_value"})
        EXPECT_EQ(Get(QString::fromLatin1(name)), QStringLiteral("-")) << name;
    EXPECT_EQ(Get(QStringLiteral("rec_table_header")), QStringLiteral("Таблица измерений (все измерения)"));

    // Analysed only: the first row is the exam's second measurement.
    Sections.SetValue(QStringLiteral("Все_измерения"), QString());
    // The number is the position in the exam and not in the listed set: index 0 of the analysed
    // rows is still measurement 2.
    EXPECT_EQ(Get(QStringLiteral("rec_num")), QStringLiteral("2"));
    EXPECT_EQ(Get(QStringLiteral("rec_sad_value")), QStringLiteral("120"));
    EXPECT_EQ(Get(QStringLiteral("rec_srad_value")), QStringLiteral("93")); // 80 + 13.33
    // Pulse pressure is the difference of the two: 120 - 80 = 40.
    EXPECT_EQ(Get(QStringLiteral("rec_pad_value")), QStringLiteral("40"));
    EXPECT_EQ(Get(QStringLiteral("rec_hr_value")), QStringLiteral("66"));
    EXPECT_EQ(Get(QStringLiteral("rec_mode_str")), QStringLiteral("А"));
    EXPECT_EQ(Get(QStringLiteral("rec_comment")), QStringLiteral("лежа спит"));
    EXPECT_EQ(Get(QStringLiteral("rec_table_header")),
              QStringLiteral("Таблица измерений (только участвующие в анализе)"));
    // With the Korotkoff correction +10 / +5: 85 + R(45 x 13 / 40).
    kor->Data.KorCorrection = 1;
    // The offsets are added to the stored values: 120 + 10 = 130 and 80 + 5 = 85. The mean is then
    // 85 + 45 x 13 / 40 = 85 + 14.625, where the second part rounds to 15 and gives 100.
    kor->Data.KorSadOffset = 10;
    kor->Data.KorDadOffset = 5;
    EXPECT_EQ(Get(QStringLiteral("rec_srad_value")), QStringLiteral("100"));
    EXPECT_EQ(Get(QStringLiteral("rec_sad_value")), QStringLiteral("130"));

    // A row past the records prints "-" in all twelve.
    RecNo.insert(QStringLiteral("frxUserDataSet03"), 5);
    // Index 5 lies beyond the single analysed row and also beyond the two records of the exam.
    for (const char *name : {"rec_num", "rec_day", "rec_time", "rec_type", "rec_sad_value", "rec_srad_value",
                             "rec_dad_value", "rec_pad_value", "rec_hr_value", "rec_mode_str", "rec_exclude_code",
                             "rec_comment"})
        EXPECT_EQ(Get(QString::fromLatin1(name)), QStringLiteral("-")) << name;
}

// An exclusion has three possible sources, and the code printed follows a fixed precedence. One
// record serves all cases, because each case overwrites all three fields.
TEST(PresRecordTexts, ExclusionCodesAndModes)
{
    TPresExam exam;
    PresStatsFixture::Reset(exam);
    TAdExamRecord *r = AddMeasurement(exam, At(0, 10, 0), 120);
    // A measurement error wins over the rest: {5, adxAdaptation, 2} gives "ОИ". Next come the
    // automatic marks, with adaptation ahead of the pressure mark and both ahead of the manual
    // reason, so {0, adxAdaptation | adxSad, 1} gives "ПП". The manual reason counts last, and an
    // unlisted one such as 7 reads like 1.
    const struct {
        int Error, Auto, Manual;
        const char *Code;
    } cases[] = {{0, 0, 0, "-"},         {5, adxAdaptation, 2, "ОИ"}, {0, adxAdaptation | adxSad, 1, "ПП"},
                 {0, adxHeartRate, 0, "АВ"}, {0, 0, 2, "ФП"},           {0, 0, 3, "ЛП"},
                 {0, 0, 1, "РВ"},        {0, 0, 7, "РВ"}};
    for (const auto &c : cases) {
        r->Data.Error = c.Error;
        r->AutoExclusion = c.Auto;
        r->ExcludeReason = c.Manual;
        EXPECT_EQ(PresRecordExcludeCode(*r), QString::fromUtf8(c.Code)) << c.Code;
    }
    // The array is shifted by one so that mode -1 has a place: mode m is at index m + 1. Modes
    // outside 0 to 3 read like the nearest valid one, -1 like 0 and 4 like 3.
    const char *modes[] = {"О", "О", "А", "О+А", "А+О", "А+О"};
    for (int mode = -1; mode <= 4; ++mode)
        EXPECT_EQ(PresRecordModeText(mode), QString::fromUtf8(modes[mode + 1])) << mode;
    r->Comment = QStringLiteral("   ");
    EXPECT_EQ(PresCommentForPrint(*r), QString()); // blanks alone: empty, not "-"
}

TEST_F(TValues, PageNumbersComeFromTheFirstPass)
{
    // A conclusion over two sheets: two headers in each pass.
    for (const bool final : {false, true}) {
        // The total is known only after a full pass, so the report is run twice. The page number
        // restarts for both passes, but the count is cleared just before the first one; clearing
        // it again would lose the total that the final pass prints.
        Values.FinalPass = final;
        Values.ConclusionPageNo = 0;
        if (!final)
            Values.ConclusionPageCount = 0;
        // Asking for the name stands for printing one page header and moves the counter on. The
        // two requests therefore need separate statements in this order.
        const QString first = Get(QStringLiteral("pres_report_page_num"));
        const QString second = Get(QStringLiteral("pres_report_page_num"));
        // Texts of the first pass are not checked, as the total is still growing there.
        if (final) {
            EXPECT_EQ(first, QStringLiteral("(Страница 1 из 2)"));
            EXPECT_EQ(second, QStringLiteral("(Страница 2 из 2)"));
        }
    }
    // One sheet: no number for the conclusion, "1 из 1" for the table.
    for (const bool final : {false, true}) {
        Values.FinalPass = final;
        // The conclusion and the measurement table count their pages separately, so one request of
        // each must leave both totals at 1.
        Values.ConclusionPageNo = Values.RecordTablePageNo = 0;
        if (!final)
            Values.ConclusionPageCount = Values.RecordTablePageCount = 0;
        const QString conclusion = Get(QStringLiteral("pres_report_page_num"));
        const QString table = Get(QStringLiteral("rec_table_info2"));
        if (final) {
            // A conclusion on one sheet gets an empty string, unlike the table, which is numbered
            // even when it has a single page.
            EXPECT_EQ(conclusion, QString());
            EXPECT_EQ(table, QStringLiteral("(Страница 1 из 1)"));
        }
    }
    // Here the total comes from the row count of the data set: six rows make 2 pages, while no
    // rows gave "1 из 0" in the first test.
    Rows.insert(QStringLiteral("frxUserDataSet08"), 6);
    Values.CorrelationPageNo = 0;
    EXPECT_EQ(Get(QStringLiteral("pres_corr_hdr_info")), QStringLiteral("(Страница 1 из 2)"));
    EXPECT_EQ(Get(QStringLiteral("pres_corr_hdr_info")), QStringLiteral("(Страница 2 из 2)"));
}

TEST(PresCorrelationReport, NineteenKeysOfOnePair)
{
    TPresExam exam;
    PresStatsFixture::Reset(exam);
    // Day measurements only; one of them failed.
    const int sads[] = {120, 130, 140, 150};
    for (int i = 0; i < 4; ++i)
        AddMeasurement(exam, At(0, 9 + i, 0), sads[i], 70 + 5 * i, 60 + i);
    // The fourth record fails, which leaves three of the four for the counts.
    exam.RecordList[3]->Data.Error = 2;
    TPresValueList values;

    // The pair code takes the X index first: 0 is САД and 4 is ЧП, as in the name "САД/ЧП".
    FillCorrelationReportValues(exam, PresCorrPairCode(0, 4), values); // САД / ЧП
    EXPECT_EQ(values.Count(), 19);
    EXPECT_EQ(values.Value(QStringLiteral("pres_corr_name")), QStringLiteral("САД/ЧП"));
    EXPECT_EQ(values.Value(QStringLiteral("pres_corr_rec_count_all")), QStringLiteral("3"));
    EXPECT_EQ(values.Value(QStringLiteral("pres_corr_rec_count_night")), QStringLiteral("-")); // no record at night
    EXPECT_TRUE(values.Value(QStringLiteral("pres_corr_sko_y_all")).startsWith(QStringLiteral("СКО/СрЧП: ")));
    EXPECT_TRUE(values.Value(QStringLiteral("pres_corr_func_y_all")).startsWith(QStringLiteral("ЧП=")));
    EXPECT_EQ(values.Value(QStringLiteral("pres_corr_koef_night")), QStringLiteral("-"));

    // X = Y is a valid pair whose two sides read alike.
    FillCorrelationReportValues(exam, PresCorrPairCode(0, 0), values);
    EXPECT_EQ(values.Value(QStringLiteral("pres_corr_sko_x_day")), values.Value(QStringLiteral("pres_corr_sko_y_day")));

    // Index 6: invalid; only the record counts are written, nothing remains
    // of the pair before.
    FillCorrelationReportValues(exam, PresCorrPairCode(6, 1), values);
    // The list is reused for all pairs, so the keys must be replaced and not appended, and an
    // invalid pair must still overwrite all 19. Otherwise the report would show figures of the
    // pair before.
    ASSERT_EQ(values.Count(), 19);
    for (int i = 0; i < values.Count(); ++i) {
        // Counts do not depend on the pair, so they stay valid for an invalid one.
        if (values.Name(i).startsWith(QLatin1String("pres_corr_rec_count")))
            continue;
        EXPECT_EQ(values.ValueAt(i), QStringLiteral("-")) << values.Name(i).toStdString();
    }
    EXPECT_EQ(values.Value(QStringLiteral("pres_corr_rec_count_day")), QStringLiteral("3"));

    // A night whose records all failed counts 0.
    TAdExamRecord *night = AddMeasurement(exam, At(0, 23, 30), 110);
    // This is the other side of the "-" seen above: a night with records, none of them successful,
    // gives "0", and a night without records gives "-".
    night->Data.Error = 1;
    FillCorrelationReportValues(exam, PresCorrPairCode(0, 4), values);
    EXPECT_EQ(values.Value(QStringLiteral("pres_corr_rec_count_night")), QStringLiteral("0"));
}

TEST(PresPrintSections, AnalysisTypeAndSavedSettings)
{
    const struct {
        std::vector<int> Modes; // -1 a failed oscillometric one
        const char *Text;
    } cases[] = {{{0, 0}, "(Анализ произведен по данным осциллометрии)"},
                 {{1}, "(Анализ произведен по аускультативным данным)"},
                 {{0, 1}, "(Анализ произведен по комбинированным данным)"},
                 {{2}, "(Анализ произведен по комбинированным данным)"},
                 {{}, "(Анализ не проводился: нет достоверных данных)"},
                 {{-1}, "(Анализ не проводился: нет достоверных данных)"}};
    for (const auto &c : cases) {
        TPresExam exam;
        PresStatsFixture::Reset(exam);
        int minute = 0;
        for (int mode : c.Modes) {
            TAdExamRecord *r = AddMeasurement(exam, At(0, 10, minute++), 120);
            // The case value -1 is not a real mode: it is stored as 0, and the error set below
            // marks the record as failed. Mode 2 alone already counts as combined data.
            r->AnalyseMode = std::max(mode, 0);
            r->Data.KorError = 0;
            if (mode < 0)
                r->Data.Error = 4;
        }
        // An exam without records and one whose records all failed read the same.
        EXPECT_EQ(PresAnalysisTypeText(exam), QString::fromUtf8(c.Text));
    }
    EXPECT_EQ(ParsePresPrintMainConfig(QStringLiteral("abc")), 0);
    EXPECT_EQ(ParsePresPrintMainConfig(QString()), 0);
    // The number before the first comma is taken and the rest ignored. Text that is no number, or
    // no text, gives 0, so nothing is selected.
    EXPECT_EQ(ParsePresPrintMainConfig(QStringLiteral("4097,junk")), 4097);
    // A bad field becomes 0 in its own place and does not shift the next ones: 16 stays at index
    // 2. Missing fields are filled with 0.
    EXPECT_EQ(ParsePresPrintCorrConfig(QStringLiteral("3,x,16")), (std::array<int, 6>{3, 0, 16, 0, 0, 0}));
    EXPECT_EQ(FormatPresPrintCorrConfig({1, 0, 0, 0, 0, 32}), QStringLiteral("1,0,0,0,0,32"));
}

} // namespace
