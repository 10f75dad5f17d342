/*
 * Turns a report part number and a value name into the text to print. GetEcgReportValue searches
 * the part's own names first, then the names shared by the parts, and falls back to a dash. The
 * names live in tables of key and getter pairs that are built once and hold no patient data; a
 * getter reads the context passed with the call, so the same tables serve any examination. Rows
 * that repeat on the page come from the record numbers in the context, which the caller has to set
 * before asking for a value. Part 6 has no table, because its diary names are numbered and are
 * parsed instead.
 */
#include "EcgReportValues.h"

#include "EcgReportSource.h"
#include "Common/CommonUnit.h"
#include "Common/DelphiTime.h"
#include "cardview/CardTexts.h"

#include <functional>
#include <utility>

namespace EcgReportTexts {
const char *const ManufacturerShortName = "VornDesk";
const char *const ManufacturerPhone = "";
// Decodes the program name as Latin-1, unlike the captions, which go through UTF-8, so
// kProgramNameVersion must stay within Latin-1.
QString SoftwareShortInfo()
{
    return QString::fromLatin1(kProgramNameVersion);
}
} // namespace EcgReportTexts

namespace {

using TGetter = std::function<QString(const TEcgReportContext &)>;
using TEntry = std::pair<QString, TGetter>;

// Reads one cell of a four-column table. A row or column outside the table gives an empty string,
// so a short summary table prints blanks instead of the dash kept for unknown names.
QString Cell(const TStringList4 &table, int row, int column)
{
    if (row < 0 || row >= table.GetCount() || column < 0 || column > 3)
        return QString();
    // GetRow hands out the four columns together, so the whole row is fetched even though one cell
    // is wanted.
    QString c[4];
    table.GetRow(row, c[0], c[1], c[2], c[3]);
    return c[column];
}

// Converts the literal once, when the table is built, and captures the resulting QString; later
// calls return copies of it. UTF-8 is needed for the Cyrillic captions.
TGetter Fixed(const char *text)
{
    const QString value = QString::fromUtf8(text);
    return [value](const TEcgReportContext &) { return value; };
}

// Adapts a const getter of the source that takes no arguments to the table's signature. Only the
// member pointer is stored; the object comes from the context at call time, so Source must point
// to a live object by then.
TGetter Source(QString (TEcgReportSource::*getter)() const)
{
    return [getter](const TEcgReportContext &c) { return (c.Source->*getter)(); };
}

// The summary table is asked for again on every call, so a change in the source shows up in the
// next value.
TGetter Hr(int row, int column)
{
    return [row, column](const TEcgReportContext &c) { return Cell(c.Source->HrSummaryTable(), row, column); };
}

TGetter St(int row, int column)
{
    return [row, column](const TEcgReportContext &c) { return Cell(c.Source->StSummaryTable(), row, column); };
}

// Goes through GetDeviationTableCell rather than Cell, so the blank-row and indent rules apply to
// these fixed cells as well.
TGetter Deviation(int row, int column)
{
    return [row, column](const TEcgReportContext &c) {
        return GetDeviationTableCell(c.Source->DeviationCountTable(), row, column);
    };
}

// Gives a cell of the current deviation record. Rows 0 and 1 of the table hold the page header and
// the column captions, so record 0 reads row 2 and record 3 reads row 5.
TGetter DeviationRow(int column)
{
    return [column](const TEcgReportContext &c) {
        return GetDeviationTableCell(c.Source->DeviationCountTable(), c.DeviationRecNo + 2, column);
    };
}

// Names that any part may use. Lookup reaches them after the part's own table, so a part can
// override one by listing the same key, as part 0 does with exam_date.
const std::vector<TEntry> &CommonTable()
{
    static const std::vector<TEntry> table = {
        {"header_prefix_patient_name", Fixed("Пациент:")},
        {"header_prefix_doctor", Fixed("Врач:")},
        {"header_prefix_clinic", Fixed("Клиника:")},
        {"header_prefix_exam_date", Fixed("Дата исследования:")},
        {"footer_prefix_print_date", Fixed("Напечатано:")},
        {"patient_name", Source(&TEcgReportSource::GetPatientName)},
        {"doctor_name", Source(&TEcgReportSource::GetDoctorName)},
        {"clinic_short_name", [](const TEcgReportContext &c) { return c.ShortHealthOfficeName; }},
        {"exam_date", Source(&TEcgReportSource::GetExamDateText)},
        {"software_manufacturer_short_name", Fixed(EcgReportTexts::ManufacturerShortName)},
        {"software_manufacturer_phone", Fixed(EcgReportTexts::ManufacturerPhone)},
        {"software_short_info", [](const TEcgReportContext &) { return EcgReportTexts::SoftwareShortInfo(); }},
        {"report_print_date", [](const TEcgReportContext &c) { return GetPrintDateText(c.PrintTime); }},
        {"report_print_time", [](const TEcgReportContext &c) { return GetPrintTimeText(c.PrintTime); }},
    };
    return table;
}

// Builds the title page's names: fixed captions first, then patient and examination data, then
// cells of the heart rate and ST summary tables. It returns by value because OwnTable keeps the
// single lasting copy.
std::vector<TEntry> Report00Table()
{
    std::vector<TEntry> t = {
        // Captions: the left column of the layout first, then the right one.
        {"title_page_header_line1", Fixed("ОТЧЕТ")},
        {"title_page_header_line2", Fixed("О ПРОВЕДЕНИИ ХОЛТЕРОВСКОГО МОНИТОРИНГА ЭКГ")},
        {"prefix_patient_name", Fixed("Фамилия")},
        {"prefix_age", Fixed("Возраст")},
        {"prefix_sex", Fixed("Пол")},
        {"prefix_address", Fixed("Адрес")},
        {"prefix_growth", Fixed("Рост")},
        {"prefix_weight", Fixed("Вес")},
        {"prefix_exam_date", Fixed("Дата исследования")},
        {"prefix_begin_time", Fixed("Начало исследования")},
        {"prefix_end_time", Fixed("Окончание исследования")},
        {"prefix_duration", Fixed("Длительность")},
        {"prefix_conclusion", Fixed("Заключение")},
        {"prefix_doctor_sign", Fixed("Врач")},
        {"prefix_heart_rate", Fixed("Сердечный ритм")},
        {"prefix_entire_period", Fixed("Весь период")},
        {"exam_prefix_day", Fixed("День")},
        {"exam_prefix_night", Fixed("Ночь")},
        {"prefix_qrs_count", Fixed("Комплексов QRS")},
        {"prefix_average_hr", Fixed("Средняя ЧСС")},
        {"prefix_minimal_hr", Fixed("Минимальная ЧСС")},
        {"prefix_maximal_hr", Fixed("Максимальная ЧСС")},
        {"prefix_circadian_index", Fixed("Циркадный индекс Ci")},
        {"prefix_reg_number", Fixed("Рег. номер")},
        {"prefix_reg_card", Fixed("Рег. карта")},
        {"prefix_case_rec_number", Fixed("Номер истории болезни")},
        {"prefix_treatment", Fixed("Назначенная терапия")},
        {"prefix_treatment_kind", Fixed("Вид лечения")},
        {"prefix_room_number", Fixed("Номер палаты")},
        {"prefix_table_hr", Fixed("При пульсе")},
        {"prefix_table_on_1st_lead", Fixed("По 1-му отведению")},
        {"prefix_table_on_2nd_lead", Fixed("По 2-му отведению")},
        {"prefix_st_table_header", Fixed("Изменения уровня сегмента ST:")},
        // Data.
        {"clinic_name", [](const TEcgReportContext &c) { return c.HealthOfficeName; }},
        {"patient_age", Source(&TEcgReportSource::GetPatientAgeText)},
        {"patient_sex", Source(&TEcgReportSource::GetPatientSexText)},
        {"patient_height", Source(&TEcgReportSource::GetPatientHeightText)},
        {"patient_weight", Source(&TEcgReportSource::GetPatientWeightText)},
        {"patient_address", Source(&TEcgReportSource::GetPatientAddress)},
        {"exam_date", Source(&TEcgReportSource::GetExamDateText)},
        {"exam_begin_time", Source(&TEcgReportSource::GetExamBeginTimeText)},
        {"exam_duration", Source(&TEcgReportSource::GetExamDurationText)},
        {"exam_end_time", Source(&TEcgReportSource::GetExamEndTimeText)},
        {"exam_reg_number", Source(&TEcgReportSource::GetRegNumber)},
        {"exam_card_number", Source(&TEcgReportSource::GetRegCard)},
        {"exam_history_number", Source(&TEcgReportSource::GetHistoryNumber)},
        {"exam_treatment", Source(&TEcgReportSource::GetTreatment)},
        {"exam_terapy_type", Source(&TEcgReportSource::GetTreatmentKindText)},
        {"patient_room_number", Source(&TEcgReportSource::GetRoomNumber)},
        {"exam_daily_time", Source(&TEcgReportSource::GetDayPeriodText)},
        {"exam_nightly_time", Source(&TEcgReportSource::GetNightPeriodText)},
    };
    // The order of both arrays mirrors the summary table: groups are its rows from 2 on, periods
    // its columns from 1 on. For example, average_hr_nightly has g = 1 and p = 2 and so reads row
    // 3, column 3. Reordering a name here would print another figure under it.
    const char *const groups[4] = {"qrs_count", "average_hr", "minimal_hr", "maximal_hr"};
    const char *const periods[3] = {"_total", "_daily", "_nightly"};
    for (int g = 0; g < 4; ++g)
        for (int p = 0; p < 3; ++p)
            t.push_back({QString::fromLatin1(groups[g]) + QLatin1String(periods[p]), Hr(2 + g, 1 + p)});
    t.push_back({"circadian_index", Hr(6, 1)});
    // In the ST table row 2 holds the maximum and row 3 the minimum. Columns 0 and 1 are the level
    // and pulse of st1, columns 2 and 3 those of st2.
    t.push_back({"st1_max_level", St(2, 0)});
    t.push_back({"st1_max_level_hr", St(2, 1)});
    t.push_back({"st1_min_level", St(3, 0)});
    t.push_back({"st1_min_level_hr", St(3, 1)});
    t.push_back({"st2_max_level", St(2, 2)});
    t.push_back({"st2_max_level_hr", St(2, 3)});
    t.push_back({"st2_min_level", St(3, 2)});
    t.push_back({"st2_min_level_hr", St(3, 3)});
    t.push_back({"doctor_report", Source(&TEcgReportSource::DoctorReport)});
    return t;
}

// A name's position is its column number in the arrhythmia table: "qrs" at index 2 serves both
// arithm_qrs and arithm_qrs_sum from column 2. New names must follow the source's column order,
// and the loops' bound of 17 must change with them.
const char *const kArithmColumns[17] = {"hr_max", "hr_min", "qrs",  "pause", "isvb", "svpb", "gsvb", "psvt", "iab",
                                        "pab",    "ab",     "coup", "vt",    "idvr", "big",  "trig", "artf"};
const char *const kStColumns[12] = {"st1_min", "st1_min_hr", "st1_dn", "st1_max", "st1_max_hr", "st1_up",
                                    "st2_min", "st2_min_hr", "st2_dn", "st2_max", "st2_max_hr", "st2_up"};
// Runs parallel to kStColumns: the same index means the same column, taken from the table's last
// row. Index 2, for instance, is st1_dn in an ordinary row and st1_dn_sum in the closing one.
const char *const kStLimits[12] = {"st1_min_limit", "st1_min_limit_hr", "st1_dn_sum", "st1_max_limit",
                                   "st1_max_limit_hr", "st1_up_sum", "st2_min_limit", "st2_min_limit_hr",
                                   "st2_dn_sum", "st2_max_limit", "st2_max_limit_hr", "st2_up_sum"};

// Builds the names for the arrhythmia and ST tables. A column is reachable under two names, one
// for the current record and one for the closing row with sums or limits.
std::vector<TEntry> Report01Table()
{
    auto name = [](const QByteArray &n) { return QString::fromLatin1(n); };
    // Column and flag are captured by value because the getters outlive this function. The row is
    // worked out at call time: the last row for sums, otherwise the current record. Column -1 asks
    // for the row's time.
    auto arithm = [](int column, bool last) -> TGetter {
        return [column, last](const TEcgReportContext &c) {
            const int row = last ? c.Source->ArrhythmiaRowCount() - 1 : c.ArithmRecNo;
            return c.Source->ArrhythmiaCell(row, column);
        };
    };
    // Uses ArithmRecNo too, so the ST rows advance with the same record counter as the arrhythmia
    // rows.
    auto st = [](int column, bool last) -> TGetter {
        return [column, last](const TEcgReportContext &c) {
            const int row = last ? c.Source->StRowCount() - 1 : c.ArithmRecNo;
            return c.Source->StCell(row, column);
        };
    };
    std::vector<TEntry> t = {
        {"page1_arithm_table_header", Fixed("Таблица аритмий")},
        {"page1_arithm_table_time", Fixed("Время")},
        {"page1_arithm_table_max_hr", Fixed("Пульс Max")},
        {"page1_arithm_table_min_hr", Fixed("Пульс Min")},
        {"page1_arithm_table_total", Fixed("Суммы:")},
        {"arithm_time", arithm(-1, false)},
    };
    for (int i = 0; i < 17; ++i)
        t.push_back({name(QByteArray("arithm_") + kArithmColumns[i]), arithm(i, false)});
    for (int i = 0; i < 17; ++i)
        t.push_back({name(QByteArray("arithm_") + kArithmColumns[i] + "_sum"), arithm(i, true)});
    const std::vector<TEntry> stCaptions = {
        {"page1_st_table_header", Fixed("Таблица ST")},
        {"page1_st_table_time", Fixed("Время")},
        {"page1_st_table_hr", Fixed("ЧСС")},
        {"page1_st_table_decline_st1", Fixed("Снижение ST1")},
        {"page1_st_table_rise_st1", Fixed("Подъем ST1")},
        {"page1_st_table_decline_st2", Fixed("Снижение ST2")},
        {"page1_st_table_rise_st2", Fixed("Подъем ST2")},
        {"page1_st_table_limit", Fixed("Предел:")},
        {"st_time", st(-1, false)},
    };
    t.insert(t.end(), stCaptions.begin(), stCaptions.end());
    for (int i = 0; i < 12; ++i)
        t.push_back({name(QByteArray("st_") + kStColumns[i]), st(i, false)});
    for (int i = 0; i < 12; ++i)
        t.push_back({name(QByteArray("st_") + kStLimits[i]), st(i, true)});
    return t;
}

// Builds the small tables of the remaining parts. Besides fixed captions, part 5 takes its header
// and column titles from the deviation table and its body cells from the current record.
std::vector<TEntry> CaptionTable(int part)
{
    switch (part) {
    case 2:
        return {{"page2_header", Fixed("Графики ЧСС и ST")},
                {"page2_hr_graph_header", Fixed("График ЧСС (уд/мин)")},
                {"page2_marks_graph_header", Fixed("Отметки пациента (едн)")},
                {"page2_st1_graph_header", Fixed("График ST1 (мВ)")},
                {"page2_st2_graph_header", Fixed("График ST2 (мВ)")}};
    case 3:
        return {{"page3_header", Fixed("Фрагменты")}, {"page3_no_selected_fragments", Fixed("Нет выбранных фрагментов")}};
    case 4:
        return {{"page4_header", Fixed("Аритмии")}, {"page4_no_selected_arithm", Fixed("Нет выбранных аритмий")}};
    case 5:
        return {{"page5_header", Deviation(0, 0)},
                {"page5_no_selected_data", Fixed("Нет выбранных данных")},
                {"arithm_info_header", Deviation(1, 0)},
                {"arithm_type_header", Deviation(1, 1)},
                {"arithm_sum_header", Deviation(1, 2)},
                {"arithm_info_text", DeviationRow(0)},
                {"arithm_type_text", DeviationRow(1)},
                {"arithm_sum_text", DeviationRow(2)}};
    case 7:
        return {{"page7_header", Fixed("Средние комплексы")},
                {"page7_no_selected_complexes", Fixed("Нет выбранных средних комплексов")}};
    case 8:
        return {{"page8_header", Fixed("Фрагменты полной ЭКГ")},
                {"page8_no_selected_fragments", Fixed("Нет выбранных фрагментов")}};
    default:
        return {};
    }
}

const std::vector<TEntry> &OwnTable(int part)
{
    // The position in this array is the part number, so the empty entry for part 6 has to stay to
    // keep 7 and 8 in place. The tables are built together on the first call.
    static const std::vector<TEntry> tables[9] = {Report00Table(), Report01Table(), CaptionTable(2),
                                                  CaptionTable(3), CaptionTable(4), CaptionTable(5),
                                                  {},              CaptionTable(7), CaptionTable(8)};
    // Static, because the function returns a reference that must stay valid after the call for an
    // out-of-range part.
    static const std::vector<TEntry> none;
    return part >= 0 && part < 9 ? tables[part] : none;
}

// Linear search with an exact, case-sensitive match; the first matching key wins and only its
// getter runs. An empty optional means the name is unknown, while a known name without data gives
// an engaged, empty string.
std::optional<QString> Lookup(const std::vector<TEntry> &table, const TEcgReportContext &context, const QString &name)
{
    for (const auto &[key, getter] : table)
        if (name == key)
            return getter(context);
    return std::nullopt;
}

// Resolves diary_line_1 to diary_line_105. The rest of the name must equal the plain decimal
// number, so diary_line_01 is not recognised. A valid number beyond the existing lines gives an
// empty string: with 40 lines, diary_line_41 prints blank.
std::optional<QString> DiaryValue(const TEcgReportContext &context, const QString &name)
{
    static const QLatin1String prefix("diary_line_");
    if (!name.startsWith(prefix))
        return std::nullopt;
    const QStringList lines = context.Source->DiaryLines();
    for (int n = 1; n <= 105; ++n)
        if (name.size() == prefix.size() + QString::number(n).size() && name.mid(prefix.size()) == QString::number(n))
            return n - 1 < lines.size() ? lines[n - 1] : QString();
    // Other names return no value, which lets the caller try the common names next.
    return std::nullopt;
}

} // namespace

QString GetPrintDateText(double printTime)
{
    // The print date reads like the exam date of the card window.
    return CardTexts::ExamDateText(printTime);
}

QString GetPrintTimeText(double printTime)
{
    // Two-digit fields on a 24-hour clock, so five past nine in the morning reads 09:05:00.
    return DelphiTime::ToTime(printTime).toString(QStringLiteral("HH:mm:ss"));
}

// Leaves an unknown name as an empty optional, so the caller chooses the fallback.
std::optional<QString> GetCommonReportValue(const TEcgReportContext &context, const QString &name)
{
    return Lookup(CommonTable(), context, name);
}

QString GetEcgReportValue(int part, const TEcgReportContext &context, const QString &name)
{
    std::optional<QString> value =
        part == 6 ? DiaryValue(context, name) : Lookup(OwnTable(part), context, name);
    if (!value)
        value = GetCommonReportValue(context, name);
    // The dash appears only when neither table knows the name. A known name whose data is empty
    // prints as empty.
    return value.value_or(QStringLiteral("-"));
}

// Reads a deviation cell with two layout rules on top of the bounds check: a row with an empty
// first cell is blank in every column, and text that starts with a space is indented further.
QString GetDeviationTableCell(const TStringList4 &table, int row, int column)
{
    if (row < 0 || row >= table.GetCount() || column < 0 || column > 3)
        return QString();
    QString c[4];
    table.GetRow(row, c[0], c[1], c[2], c[3]);
    // The first column decides for the whole row, so a count in column 2 is not printed when
    // column 0 is empty.
    if (c[0].isEmpty())
        return QString();
    QString result = c[column];
    // A leading space marks an indented entry. Eight more spaces go in front and the original
    // stays, so a cell with one leading space comes out with nine.
    if (!result.isEmpty() && result.at(0) == QLatin1Char(' '))
        result.insert(0, QString(8, QLatin1Char(' ')));
    return result;
}
