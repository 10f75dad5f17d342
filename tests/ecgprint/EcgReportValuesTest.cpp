// The bracketed names of the nine ECG reports as tables of cases.
#include "FakeReportSource.h"
#include "Common/DelphiTime.h"
#include "ecgprint/EcgReportValues.h"

#include <gtest/gtest.h>

namespace {

// One row of a table: the report number and bracketed name to resolve, with the text that must
// come back. Name holds UTF-8 bytes, which Value converts before the lookup.
struct TCase {
    int Part;
    const char *Name;
    QString Expected;
};

// gtest builds this fixture anew for each TEST_F, so a test may change Source or Context without
// affecting the others. Context keeps a pointer to Source, so a field changed later in a test
// shows up in the next lookup.
struct TValues : ::testing::Test {
    TFakeReportSource Source;
    TEcgReportContext Context;
    TValues()
    {
        Context.Source = &Source;
        // Single-digit day, hour, minute and second make missing zero padding visible: the
        // expected texts are "05 марта 2024 года" and "07:08:09".
        Context.PrintTime = DelphiTime::FromDateTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
        Context.HealthOfficeName = QStringLiteral("Городская больница №1");
        Context.ShortHealthOfficeName = QString();
        // The first two rows feed the headings of report 5, and the records start at row 2.
        // DeviationRecNo 0 therefore reads the row of "(PAB)" and DeviationRecNo 1 the row of
        // "(COUP)".
        Source.Deviation.AddRow("Анализатором зарегистрировано", "", "", "");
        Source.Deviation.AddRow("Общее количество отклонений", "(СУММА)", "17", "");
        Source.Deviation.AddRow("- Вентрикулярных экстрасистол", "(PAB)", "10", "");
        Source.Deviation.AddRow(" - спаренных", "(COUP)", "7", "");
        // The other cells are filled on purpose: an empty description must blank the whole record,
        // although "(X)" and "3" are there.
        Source.Deviation.AddRow("", "(X)", "3", "");
    }
    QString Value(int part, const char *name) { return GetEcgReportValue(part, Context, QString::fromUtf8(name)); }
};

} // namespace

TEST_F(TValues, SharedNamesResolveAlikeInEveryReport)
{
    const TCase shared[] = {
        {0, "header_prefix_patient_name", "Пациент:"},
        {0, "header_prefix_doctor", "Врач:"},
        {0, "header_prefix_clinic", "Клиника:"},
        {0, "header_prefix_exam_date", "Дата исследования:"},
        {0, "footer_prefix_print_date", "Напечатано:"},
        {0, "patient_name", "Иванов И.И."},
        {0, "doctor_name", "Петрова А. В."},
        {0, "clinic_short_name", ""}, // an empty setting prints empty, not "-"
        {0, "exam_date", "05 марта 2024 года"},
        {0, "software_short_info", "VornDesk v3.9.91.8"},
        {0, "report_print_date", "05 марта 2024 года"},
        {0, "report_print_time", "07:08:09"},
        {0, "no_such_name", "-"},
        {0, "Patient_name", "-"}, // names are compared case-sensitively
    };
    // The Part column is ignored here, because the loop supplies the number itself: 14 names in
    // nine reports give 126 checks.
    for (int part = 0; part < 9; ++part)
        for (const TCase &c : shared)
            EXPECT_EQ(Value(part, c.Name), c.Expected) << part << " " << c.Name;
    // A name that is not shared gives nullopt rather than "-", so a caller can tell an unknown
    // name from a value that prints as a dash.
    EXPECT_EQ(GetCommonReportValue(Context, QStringLiteral("prefix_age")), std::nullopt);
    // A doctor's name made of blanks counts as no name and prints "-", unlike the empty clinic
    // setting above, which stays empty.
    Source.Doctor = QStringLiteral("   ");
    EXPECT_EQ(Value(4, "doctor_name"), "-");
}

TEST_F(TValues, OwnNamesOfEachReport)
{
    // Expected values come from the tables filled in the TFakeReportSource constructor, so a
    // change there must be repeated here. For instance, "st1_min_level_hr" is 81, from column 1 of
    // the last ST row, and "st2_max_level_hr" is 72, from column 3 of the row before it.
    const TCase cases[] = {
        {0, "title_page_header_line2", "О ПРОВЕДЕНИИ ХОЛТЕРОВСКОГО МОНИТОРИНГА ЭКГ"},
        {0, "prefix_growth", "Рост"},
        {0, "prefix_st_table_header", "Изменения уровня сегмента ST:"},
        {0, "clinic_name", "Городская больница №1"},
        {0, "patient_age", "54 года"},
        {0, "patient_weight", "-"},
        {0, "patient_address", ""},
        {0, "exam_terapy_type", "Амбулаторный"},
        {0, "exam_daily_time", "07:00-23:00"},
        {0, "qrs_count_total", "100000"},
        {0, "qrs_count_nightly", "30000"},
        {0, "average_hr_daily", "80 уд/мин"},
        {0, "minimal_hr_total", "50 уд/мин в 3:10"},
        {0, "maximal_hr_nightly", "90"},
        {0, "circadian_index", "1,33 (Норма: 1,24 - 1,42)"},
        {0, "st1_max_level", "Максимум:  0,10 мВ"},
        {0, "st1_min_level_hr", "81"},
        {0, "st2_max_level_hr", "72"},
        {0, "st2_min_level", "Минимум:  -0,20 мВ"},
        {0, "doctor_report", "Ритм синусовый.\nПауз нет."},
        {1, "page1_arithm_table_total", "Суммы:"},
        {1, "page1_st_table_limit", "Предел:"},
        {2, "page2_marks_graph_header", "Отметки пациента (едн)"},
        {3, "page3_no_selected_fragments", "Нет выбранных фрагментов"},
        {4, "page4_header", "Аритмии"},
        {7, "page7_no_selected_complexes", "Нет выбранных средних комплексов"},
        {8, "page8_header", "Фрагменты полной ЭКГ"},
        // A report's own names stay its own.
        {1, "clinic_name", "-"},
        {2, "page3_header", "-"},
        {5, "prefix_age", "-"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Value(c.Part, c.Name), c.Expected) << c.Part << " " << c.Name;
}

TEST_F(TValues, TableRowsFollowTheRecordAndTotalsTheLastRow)
{
    // Cell texts spell out their own place: "a3.11" is hour row 3, column 11, so a wrong column
    // mapping shows in the failure message. One record number drives both the arrhythmia and the
    // ST names.
    Context.ArithmRecNo = 0;
    EXPECT_EQ(Value(1, "arithm_time"), "час 0");
    EXPECT_EQ(Value(1, "arithm_hr_max"), "a0.0");
    EXPECT_EQ(Value(1, "arithm_artf"), "a0.16");
    EXPECT_EQ(Value(1, "st_time"), "st 0");
    Context.ArithmRecNo = 3;
    EXPECT_EQ(Value(1, "arithm_coup"), "a3.11");
    EXPECT_EQ(Value(1, "st_st2_up"), "s3.11");
    EXPECT_EQ(Value(1, "st_st1_min_hr"), "s3.1");
    // Totals, limits and sums always come from the last list item.
    for (int rec : {0, 3}) {
        // The lists hold four hour rows and then the totals at row 4. Trying the first and the
        // last hour shows that the sums don't move with the record.
        Context.ArithmRecNo = rec;
        EXPECT_EQ(Value(1, "arithm_hr_max_sum"), "sum0");
        EXPECT_EQ(Value(1, "arithm_artf_sum"), "sum16");
        EXPECT_EQ(Value(1, "st_st1_min_limit"), "lim0");
        EXPECT_EQ(Value(1, "st_st2_up_sum"), "lim11");
    }
}

TEST_F(TValues, DeviationTableIndentsSubItemsAndBlanksMissingRows)
{
    EXPECT_EQ(Value(5, "page5_header"), "Анализатором зарегистрировано");
    EXPECT_EQ(Value(5, "arithm_type_header"), "(СУММА)");
    EXPECT_EQ(Value(5, "arithm_sum_header"), "17");
    Context.DeviationRecNo = 0;
    EXPECT_EQ(Value(5, "arithm_info_text"), "- Вентрикулярных экстрасистол");
    Context.DeviationRecNo = 1;
    // The cell's own leading space marks it as a sub-item. Eight more go in front of it, nine in
    // total, while "- Вентрикулярных" starts with its dash and stays unindented.
    EXPECT_EQ(Value(5, "arithm_info_text"), QString(8, ' ') + " - спаренных");
    EXPECT_EQ(Value(5, "arithm_type_text"), "(COUP)");
    Context.DeviationRecNo = 2; // empty description: three empty cells
    EXPECT_EQ(Value(5, "arithm_info_text"), "");
    EXPECT_EQ(Value(5, "arithm_type_text"), "");
    EXPECT_EQ(Value(5, "arithm_sum_text"), "");
    Context.DeviationRecNo = 9; // a row that does not exist
    EXPECT_EQ(Value(5, "arithm_sum_text"), "");
    // This function takes a plain table row, headings included, not a record number: row 3, column
    // 2 is the "7" of "(COUP)". A negative row gives an empty text.
    EXPECT_EQ(GetDeviationTableCell(Source.Deviation, -1, 0), "");
    EXPECT_EQ(GetDeviationTableCell(Source.Deviation, 3, 2), "7");
}

TEST_F(TValues, DiaryLinesOneTo105Only)
{
    // Names count from one and the list from zero, so "diary_line_105" reads entry 104, the last
    // one filled.
    for (int i = 0; i < 105; ++i)
        Source.Lines << QStringLiteral("строка %1").arg(i);
    EXPECT_EQ(Value(6, "diary_line_1"), "строка 0");
    EXPECT_EQ(Value(6, "diary_line_105"), "строка 104");
    EXPECT_EQ(Value(6, "diary_line_0"), "-");
    EXPECT_EQ(Value(6, "diary_line_106"), "-");
    EXPECT_EQ(Value(6, "diary_line_01"), "-");
    EXPECT_EQ(Value(6, "patient_name"), "Иванов И.И.");
    EXPECT_EQ(Value(6, "title_page_header_line1"), "-");
}

TEST(PrintTexts, DateAndTimeCarryTheirOwnPatterns)
{
    const double t = DelphiTime::FromDateTime(QDateTime(QDate(2026, 12, 31), QTime(23, 5, 1)));
    EXPECT_EQ(GetPrintDateText(t), "31 декабря 2026 года");
    EXPECT_EQ(GetPrintTimeText(t), "23:05:01");
    // Midnight has no fraction of a day at all, yet the time must still print in full as
    // "00:00:00".
    const double morning = DelphiTime::FromDateTime(QDateTime(QDate(2026, 1, 2), QTime(0, 0, 0)));
    EXPECT_EQ(GetPrintDateText(morning), "02 января 2026 года");
    EXPECT_EQ(GetPrintTimeText(morning), "00:00:00");
}
