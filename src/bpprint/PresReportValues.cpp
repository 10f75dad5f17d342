/*
 * Turns a name used in the blood pressure report into the text printed for it. Resolve passes the
 * name along a chain of resolvers, from constant captions through card window controls,
 * statistics, grid cells and measurement rows to page counters, and the first one that knows it
 * answers. Names bound to a table row read the current RecNo of their data set, so that set must
 * stand on the row being printed. Page names share counters: a pass with FinalPass off counts the
 * pages, then a pass with it on prints against those totals.
 */
#include "PresReportValues.h"

#include "PresReportView.h"
#include "bpdata/PresCorrectionTexts.h"
#include "bpdata/PresErrorText.h"
#include "bpdata/PresExam.h"
#include "bpstats/PresValueList.h"
#include "Common/ConfigFileFormat.h"
#include "Common/DelphiTime.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Printed where a row has nothing to show: a failed measurement, a row without a record, a record
// that is not excluded, an empty comment. An empty string would leave the cell blank instead.
const QString kNone = QStringLiteral("-");

// Dates and times are written with their own patterns at every call: no
// shared formatting state decides how a report prints them.
const QString kDatePattern = QStringLiteral("dd-MM-yyyy");
// HH is the 24-hour clock with a leading zero, so five past seven in the evening prints as 19:05.
// Case matters in these patterns: mm is minutes here, while MM in the date pattern is the month.
const QString kTimePattern = QStringLiteral("HH:mm");

// Captions that depend on neither the exam nor the window, keyed by report name. This map is asked
// before the other resolvers, so a key added here hides the same name further down the chain.
const QHash<QString, QString> &FixedTexts()
{
    // Filled on the first call and kept until the program ends, which is why a reference to it can
    // be handed out.
    static const QHash<QString, QString> texts = {
        {QStringLiteral("title_page_header_line1"), QStringLiteral("ОТЧЕТ")},
        {QStringLiteral("title_page_header_line2"), QStringLiteral("О ПРОВЕДЕНИИ МОНИТОРИРОВАНИЯ АРТЕРИАЛЬНОГО ДАВЛЕНИЯ")},
        {QStringLiteral("patient_info_header"), QStringLiteral("Информация о пациенте")},
        {QStringLiteral("prefix_patient_name"), QStringLiteral("Имя")},
        {QStringLiteral("prefix_age"), QStringLiteral("Возраст, лет")},
        {QStringLiteral("prefix_sex"), QStringLiteral("Пол")},
        {QStringLiteral("prefix_growth"), QStringLiteral("Рост, см")},
        {QStringLiteral("prefix_weight"), QStringLiteral("Вес, кг")},
        {QStringLiteral("prefix_address"), QStringLiteral("Адрес")},
        {QStringLiteral("prefix_phone"), QStringLiteral("Телефон")},
        {QStringLiteral("prefix_extra_contact"), QStringLiteral("Экстренный контакт")},
        {QStringLiteral("exam_info_header"), QStringLiteral("Информация о исследовании")},
        {QStringLiteral("prefix_exam_date"), QStringLiteral("Дата исследования")},
        {QStringLiteral("prefix_exam_time"), QStringLiteral("Время начала")},
        {QStringLiteral("prefix_exam_len"), QStringLiteral("Длительность")},
        {QStringLiteral("prefix_exam_method"), QStringLiteral("Метод исследования")},
        {QStringLiteral("prefix_exam_total_rec_count"), QStringLiteral("Число измерений")},
        {QStringLiteral("prefix_exam_succ_rec_count"), QStringLiteral("Успешных измерений")},
        {QStringLiteral("prefix_exam_valid"), QStringLiteral("Валидность")},
        {QStringLiteral("prefix_exam_mode"), QStringLiteral("Режим исследования")},
        {QStringLiteral("prefix_exam_hand"), QStringLiteral("Рука")},
        {QStringLiteral("prefix_exam_hand_size"), QStringLiteral("Охват руки, см")},
        {QStringLiteral("prefix_exam_cuff_size"), QStringLiteral("Размер манжеты")},
        {QStringLiteral("prefix_exam_sleep_quality"), QStringLiteral("Качество сна")},
        {QStringLiteral("prefix_exam_reason"), QStringLiteral("Показания для установки монитора:")},
        {QStringLiteral("exam_stat_header"), QStringLiteral("Результаты мониторирования")},
        {QStringLiteral("exam_stat_morning_dynamic_header"), QStringLiteral("Утренняя динамика")},
        {QStringLiteral("exam_stat_note"), QStringLiteral("Примечания")},
        {QStringLiteral("exam_stat_aver_pad_prefix"), QStringLiteral("Среднее пульсовое АД:")},
        {QStringLiteral("exam_stat_night_fall_sad_prefix"), QStringLiteral("Степень ночного снижения САД:")},
        {QStringLiteral("exam_stat_night_fall_dad_prefix"), QStringLiteral("Степень ночного снижения ДАД:")},
        {QStringLiteral("dev_info_header"), QStringLiteral("Информация о аппаратуре")},
        {QStringLiteral("prefix_dev_name"), QStringLiteral("Устройство")},
        {QStringLiteral("prefix_dev_serial"), QStringLiteral("Серийный номер")},
        {QStringLiteral("prefix_dev_fw_version"), QStringLiteral("Версия программы")},
        {QStringLiteral("prefix_dev_hw_version"), QStringLiteral("Версия аппаратуры")},
        {QStringLiteral("prefix_dev_comment"), QStringLiteral("Примечания:")},
        {QStringLiteral("clinic_info_header"), QStringLiteral("Информация о клинике")},
        {QStringLiteral("prefix_clinic_name"), QStringLiteral("Название клиники")},
        {QStringLiteral("prefix_clinic_division"), QStringLiteral("Отделение")},
        {QStringLiteral("prefix_clinic_treat_type"), QStringLiteral("Вид лечения")},
        {QStringLiteral("prefix_clinic_reg_number"), QStringLiteral("Рег. номер")},
        {QStringLiteral("prefix_clinic_reg_card"), QStringLiteral("Рег. карта")},
        {QStringLiteral("prefix_clinic_hyst_number"), QStringLiteral("Номер ист. болезни")},
        {QStringLiteral("prefix_clinic_room_number"), QStringLiteral("Номер палаты")},
        {QStringLiteral("prefix_clinic_doc_diag_name"), QStringLiteral("Врач диагност")},
        {QStringLiteral("prefix_clinic_doc_name"), QStringLiteral("Лечащий врач")},
        {QStringLiteral("prefix_clinic_therapy"), QStringLiteral("Назначенная терапия:")},
        {QStringLiteral("prefix_clinic_comment"), QStringLiteral("Примечания:")},
        {QStringLiteral("exam_graph_header"), QStringLiteral("График исследования АД")},
        {QStringLiteral("exam_analyse_params"), QStringLiteral("Параметры анализа")},
        {QStringLiteral("page_stat_std_table_header"), QStringLiteral("Статистика по исследованию")},
        {QStringLiteral("page_stat_spec_table_header"), QStringLiteral("Статистика по спец интервалам")},
        {QStringLiteral("pres_report_header"), QStringLiteral("Заключение врача")},
        {QStringLiteral("pres_doc_diag_sign"), QStringLiteral("Врач-диагност:")},
        {QStringLiteral("pres_doc_case_sign"), QStringLiteral("Лечащий врач:")},
        {QStringLiteral("diag_page_header"), QStringLiteral("Диаграммы САД и ДАД")},
        {QStringLiteral("gist_page_header"), QStringLiteral("Гистограммы САД, ДАД, ЧП")},
        {QStringLiteral("gist_chart1_header"), QStringLiteral("Гистограммы САД, ДАД, ЧП (весь интервал)")},
        {QStringLiteral("gist_chart2_header"), QStringLiteral("Гистограммы САД, ДАД, ЧП (дневные и ночные часы)")},
    };
    return texts;
}

// Report names that print a control of the card window as it stands.
const QHash<QString, QString> &ControlNames()
{
    // The lambda fills an ordinary map, and the static one takes the finished result. That lets
    // the loops below add entries although the map is const for its users.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> n = {
            {QStringLiteral("patient_name"), QStringLiteral("EditPatientName")},
            {QStringLiteral("patient_age"), QStringLiteral("CSpinEditPatientAge")},
            {QStringLiteral("patient_sex"), QStringLiteral("ComboBoxPatientSex")},
            {QStringLiteral("patient_height"), QStringLiteral("CSpinEditPatientHeight")},
            {QStringLiteral("patient_weight"), QStringLiteral("CSpinEditPatientWeight")},
            {QStringLiteral("patient_address"), QStringLiteral("EditPatientAddress")},
            {QStringLiteral("patient_phone"), QStringLiteral("EditPatientPhone")},
            {QStringLiteral("patient_extra_contact"), QStringLiteral("EditPatientExtraContact")},
            {QStringLiteral("exam_len"), QStringLiteral("EditExamLen")},
            {QStringLiteral("exam_method"), QStringLiteral("ComboBoxExamMethod")},
            {QStringLiteral("exam_total_rec_count"), QStringLiteral("EditSamplesTotal")},
            {QStringLiteral("exam_succ_rec_count"), QStringLiteral("EditSamplesSuccess")},
            {QStringLiteral("exam_valid"), QStringLiteral("EditValidity")},
            {QStringLiteral("exam_mode"), QStringLiteral("ComboBoxExamMode")},
            {QStringLiteral("exam_hand"), QStringLiteral("ComboBoxHand")},
            {QStringLiteral("exam_hand_size"), QStringLiteral("CSpinEditHandSize")},
            {QStringLiteral("exam_cuff_size"), QStringLiteral("ComboBoxCuffSize")},
            {QStringLiteral("exam_sleep_quality"), QStringLiteral("ComboBoxSleepQuality")},
            {QStringLiteral("exam_reason"), QStringLiteral("MemoExamReason")},
            {QStringLiteral("dev_name"), QStringLiteral("EditDeviceName")},
            {QStringLiteral("dev_serial"), QStringLiteral("EditDeviceSerial")},
            {QStringLiteral("dev_fw_version"), QStringLiteral("EditDeviceSwVersion")},
            {QStringLiteral("dev_hw_version"), QStringLiteral("EditDeviceHwVersion")},
            {QStringLiteral("dev_comment"), QStringLiteral("MemoDeviceNotes")},
            {QStringLiteral("clinic_division"), QStringLiteral("EditClinicDept")},
            {QStringLiteral("clinic_treat_type"), QStringLiteral("ComboBoxTerapyType")},
            {QStringLiteral("clinic_reg_number"), QStringLiteral("EditRegNumber")},
            {QStringLiteral("clinic_reg_card"), QStringLiteral("EditRegCard")},
            {QStringLiteral("clinic_hyst_number"), QStringLiteral("EditHistoryNumber")},
            {QStringLiteral("clinic_room_number"), QStringLiteral("EditRoomNumber")},
            {QStringLiteral("clinic_doc_diag_name"), QStringLiteral("EditDoctorDiagnost")},
            {QStringLiteral("clinic_doc_name"), QStringLiteral("EditDoctorCase")},
            {QStringLiteral("clinic_therapy"), QStringLiteral("MemoTerapy")},
            {QStringLiteral("clinic_comment"), QStringLiteral("MemoNotes")},
            {QStringLiteral("auto_syst_min"), QStringLiteral("PanelAutoSystAdMin")},
            {QStringLiteral("auto_syst_max"), QStringLiteral("PanelAutoSystAdMax")},
            {QStringLiteral("auto_diast_min"), QStringLiteral("PanelAutoDiastAdMin")},
            {QStringLiteral("auto_diast_max"), QStringLiteral("PanelAutoDiastAdMax")},
            {QStringLiteral("auto_pad_min"), QStringLiteral("PanelAutoPulseAdMin")},
            {QStringLiteral("auto_pad_max"), QStringLiteral("PanelAutoPulseAdMax")},
            {QStringLiteral("auto_hr_min"), QStringLiteral("PanelAutoHrMin")},
            {QStringLiteral("auto_hr_max"), QStringLiteral("PanelAutoHrMax")},
            {QStringLiteral("adaptation_time"), QStringLiteral("PanelAdaptationTime")},
            {QStringLiteral("sred_calc_method"), QStringLiteral("LabelSredCalcMethod")},
            {QStringLiteral("cosinor_method"), QStringLiteral("PanelCosinorMode")},
            {QStringLiteral("time_white_dress_begin"), QStringLiteral("PanelWhiteDresTime1")},
            {QStringLiteral("time_white_dress_end"), QStringLiteral("PanelWhiteDresTime2")},
            {QStringLiteral("time_day_begin"), QStringLiteral("PanelDayTime")},
            {QStringLiteral("time_night_begin"), QStringLiteral("PanelNightTime")},
            {QStringLiteral("time_spec1_begin"), QStringLiteral("PanelSpec1TimeBegin")},
            {QStringLiteral("time_spec1_end"), QStringLiteral("PanelSpec1TimeEnd")},
            {QStringLiteral("time_spec2_begin"), QStringLiteral("PanelSpec2TimeBegin")},
            {QStringLiteral("time_spec2_end"), QStringLiteral("PanelSpec2TimeEnd")},
            {QStringLiteral("time_morning_int1_begin"), QStringLiteral("PanelMorningInt1Begin")},
            {QStringLiteral("time_morning_int1_end"), QStringLiteral("PanelMorningInt1End")},
            {QStringLiteral("time_morning_int2_begin"), QStringLiteral("PanelMorningInt2Begin")},
            {QStringLiteral("time_morning_int2_end"), QStringLiteral("PanelMorningInt2End")},
        };
        // Raises the first letter only and leaves the rest alone, so "spec1" becomes "Spec1" and
        // "sad" becomes "Sad", the spelling used inside the control names.
        auto cap = [](const QString &s) { return s.left(1).toUpper() + s.mid(1); };
        // The 2 x 2 x 4 = 16 limit names follow one rule and are generated: normal_hyper_sad_day
        // reads PanelNormalHyperSadDay. A word added to one of these lists needs a matching
        // control for each combination it forms.
        for (const char *kind : {"hyper", "hypo"})
            for (const char *pressure : {"sad", "dad"})
                for (const char *interval : {"day", "night", "spec1", "spec2"}) {
                    const QString k = QString::fromLatin1(kind), p = QString::fromLatin1(pressure),
                                  i = QString::fromLatin1(interval);
                    n.insert(QStringLiteral("normal_%1_%2_%3").arg(k, p, i),
                             QStringLiteral("PanelNormal") + cap(k) + cap(p) + cap(i));
                }
        return n;
    }();
    return names;
}

// Names that are looked up in the correlation values under the same spelling: the method name plus
// 3 intervals x 6 measures, 19 in all. The list is there to decide whether a name belongs to that
// group.
const QStringList &CorrelationNames()
{
    static const QStringList names = [] {
        QStringList n{QStringLiteral("pres_corr_name")};
        // The interval is the outer loop, yet the measure comes first in the name: the sequence
        // starts with pres_corr_rec_count_all and ends with pres_corr_func_y_night.
        for (const char *interval : {"all", "day", "night"})
            for (const char *measure : {"rec_count", "koef", "sko_x", "sko_y", "func_x", "func_y"})
                n << QStringLiteral("pres_corr_%1_%2").arg(QLatin1String(measure), QLatin1String(interval));
        return n;
    }();
    return names;
}

// Describes names of the form Prefix + "hdr" or "data" + K, each of which reads one cell of Grid.
// K picks the column; the row is the heading row for "hdr" and follows the position of DataSet for
// "data".
struct TTableFamily {
    const char *Prefix; // before "hdr" or "data"
    const char *Grid;
    const char *DataSet;
    int Count;          // K runs 1..Count
    // A mapping is recognised by its second entry being nonzero, so a mapped family must not send
    // K = 2 to column 0, and its Count may not exceed the 7 places here. Families without a
    // mapping never index the array, which is why a Count of 9 is possible.
    int Columns[7];     // column of K; all zero = K - 1
};

// No prefix is the beginning of another one, so a name fits one entry at most and the order does
// not matter. The two stat_ families share a grid and a data set and differ in columns: the first
// shows 0 to 3, the second 0, 4 and 5.
const TTableFamily kFamilies[] = {
    {"stat_std_table_", "StringGridStatisticTable", "frxUserDataSet02", 4, {}},
    {"stat_spec_table_", "StringGridStatisticTable", "frxUserDataSet02", 3, {0, 4, 5}},
    {"morning_table_", "StringGridMorningDynamic", "frxUserDataSet05", 9, {}},
    {"pres_stress_table1_", "TableLoadPresHyper", "frxUserDataSet06", 6, {}},
    {"pres_stress_table2_", "TableLoadPresHypo", "frxUserDataSet06", 6, {}},
    {"pres_cos_table_", "StringGridCosinor", "frxUserDataSet07", 7, {}},
    {"pres_white_table_", "StringGridWhiteDressTable", "frxUserDataSet09", 3, {}},
    {"pres_cmp_table_", "StringGridCompare", "frxUserDataSet09", 3, {}},
};

const QString kStatGrid = QStringLiteral("StringGridStatisticTable");

// Statistics rows of the histogram table's ten rows: count; mean SAD, DAD,
// heart rate; maximal and minimal ones likewise.
constexpr int kHistogramRows[10] = {1, 2, 3, 6, 8, 9, 12, 14, 15, 18};

// "K" of a name ending in a number from 1 to `count`; 0 otherwise.
int TrailingIndex(const QString &name, qsizetype from, int count)
{
    bool ok = false;
    const int k = name.mid(from).toInt(&ok);
    // Comparing with the number written back accepts only the plain spelling: "3" passes, while
    // "03" and "+3" convert to 3 but are refused. Zero is free to mean "no index" because K starts
    // at 1.
    return ok && k >= 1 && k <= count && name.mid(from) == QString::number(k) ? k : 0;
}

// PageText(2, 5) gives "(Страница 2 из 5)". Neither number is checked, so the callers must keep
// the page number and the total consistent.
QString PageText(int number, int count)
{
    return QStringLiteral("(Страница ") + QString::number(number) + QStringLiteral(" из ") + QString::number(count) +
           QLatin1Char(')');
}

} // namespace

QString PresRecordModeText(int mode)
{
    static const QString texts[4] = {QStringLiteral("О"), QStringLiteral("А"), QStringLiteral("О+А"),
                                     QStringLiteral("А+О")};
    // The clamp keeps the index inside the four texts whatever the record holds: -1 prints as mode
    // 0 and 7 prints as mode 3.
    return texts[std::clamp(mode, 0, 3)];
}

QString PresRecordValueText(const TAdExamRecord &record, int param)
{
    // Success is tested before the parameter is read, so a failed measurement shows a dash and not
    // whatever numbers its record contains.
    if (!record.IsSuccessful())
        return kNone;
    return QString::number(TPresExam::GetRecordParam(param, &record));
}

// Each resolver returns nullopt for a name it does not know, and the tests below look at that, not
// at the text. An empty string is therefore a full answer and ends the chain. A nullopt from here
// means that no resolver knows the name.
std::optional<QString> TPresReportValues::Resolve(const QString &name)
{
    if (auto v = ResolveFixed(name))
        return v;
    if (auto v = ResolveWindow(name))
        return v;
    if (auto v = ResolveStatistics(name))
        return v;
    if (auto v = ResolveTables(name))
        return v;
    if (auto v = ResolveRecord(name))
        return v;
    // Comes last and is the one step that moves the page counters. Resolving a page name twice is
    // not the same as resolving it once.
    return ResolvePages(name);
}

std::optional<QString> TPresReportValues::ResolveFixed(const QString &name) const
{
    const auto &fixed = FixedTexts();
    const auto it = fixed.constFind(name);
    if (it != fixed.constEnd())
        return *it;
    // The clinic name comes from the program configuration, not from a control of the card window,
    // so it has no entry in ControlNames.
    if (name == QLatin1String("clinic_name"))
        return GlobalConfig().HealthOfficeName;
    return std::nullopt;
}

std::optional<QString> TPresReportValues::ResolveWindow(const QString &name) const
{
    const auto &controls = ControlNames();
    const auto it = controls.constFind(name);
    // The control is read at the moment of the request and nothing is kept here, so a report shows
    // what the window holds while it is being built.
    if (it != controls.constEnd())
        return View.ControlText(*it);
    if (name == QLatin1String("exam_date"))
        return View.ExamDate().toString(kDatePattern);
    if (name == QLatin1String("exam_time"))
        return View.ExamTime().toString(kTimePattern);
    if (name == QLatin1String("pres_report_body"))
        return View.ReportText();
    if (name == QLatin1String("diag_sad_params"))
        return DiagramValues.Value(QStringLiteral("sad_params"));
    if (name == QLatin1String("diag_dad_params"))
        return DiagramValues.Value(QStringLiteral("dad_params"));
    if (name == QLatin1String("exam_verify_exist"))
        return View.ControlCorrectionText();
    if (name == QLatin1String("exam_modify_exist"))
        return ExpertCorrectionText(View.HasExpertCorrections());
    // The membership test has to come before the lookup. A text returned without it would count as
    // an answer for each name that gets this far, and the resolvers after this one would never be
    // asked.
    if (CorrelationNames().contains(name))
        return View.ReportCorrelationValues().Value(name);
    return std::nullopt;
}

std::optional<QString> TPresReportValues::ResolveStatistics(const QString &name) const
{
    const TPresValueList &values = View.ReportPrintValues();
    // Both period headers share one branch, since the end of the day is the start of the night and
    // the other way round. With the panels at 07:00 and 23:00 the day header shows "(07:00 -
    // 23:00)" and the night header "(23:00 - 07:00)", each followed by the number of analysed
    // records in its own interval.
    if (name == QLatin1String("exam_stat_day_header") || name == QLatin1String("exam_stat_night_header")) {
        const bool day = name == QLatin1String("exam_stat_day_header");
        int analysed = 0, total = 0;
        View.Exam().CountAnalysedRecords(day ? aikDay : aikNight, analysed, total);
        const QString dayBegin = View.ControlText(QStringLiteral("PanelDayTime"));
        const QString nightBegin = View.ControlText(QStringLiteral("PanelNightTime"));
        return (day ? QStringLiteral("Дневные часы (") + dayBegin + QStringLiteral(" - ") + nightBegin
                    : QStringLiteral("Ночные часы (") + nightBegin + QStringLiteral(" - ") + dayBegin) +
               QStringLiteral("), число измерений ") + QString::number(analysed);
    }
    if (name == QLatin1String("exam_stat_aver_pad_value"))
        return values.Value(QStringLiteral("aver_pad_all_value")) + QStringLiteral(", ") +
               values.Value(QStringLiteral("aver_pad_all_note"));
    if (name == QLatin1String("exam_stat_night_fall_sad_value"))
        return values.Value(QStringLiteral("night_down_sad"));
    if (name == QLatin1String("exam_stat_night_fall_dad_value"))
        return values.Value(QStringLiteral("night_down_dad"));

    // Covers 2 periods x 3 statistics x 2 pressures x 3 parts with one pattern. The anchors
    // matter: a longer name that merely contains such a piece must not match.
    static const QRegularExpression period(
        QStringLiteral("^exam_stat_(day|night)_(aver|index|var)_(sad|dad)_(prefix|value|note)$"));
    if (const auto m = period.match(name); m.hasMatch()) {
        const QString statistic = m.captured(2), pressure = m.captured(3), part = m.captured(4);
        // The caption leaves the period out, so day and night lines get the same text, such as
        // "Среднее САД".
        if (part == QLatin1String("prefix")) {
            const QString what = statistic == QLatin1String("aver")    ? QStringLiteral("Среднее ")
                                 : statistic == QLatin1String("index") ? QStringLiteral("Индекс времени ")
                                                                        : QStringLiteral("Вариабельность ");
            return what + (pressure == QLatin1String("sad") ? QStringLiteral("САД") : QStringLiteral("ДАД"));
        }
        // The value list uses other words and another order than the report:
        // exam_stat_night_index_dad_note is looked up as load_pres_hyper_dad_night_note, and
        // exam_stat_day_var_sad_value as var1_sad_day_value.
        const QString stem = statistic == QLatin1String("aver")    ? QStringLiteral("aver")
                             : statistic == QLatin1String("index") ? QStringLiteral("load_pres_hyper")
                                                                    : QStringLiteral("var1");
        return values.Value(stem + QLatin1Char('_') + pressure + QLatin1Char('_') + m.captured(1) + QLatin1Char('_') +
                            part);
    }
    static const QRegularExpression morning(QStringLiteral("^exam_stat_(vup|sup)_(sad|dad)_(prefix|value|note)$"));
    if (const auto m = morning.match(name); m.hasMatch()) {
        // The data set position counts from 0 and the days from 1. On the first row
        // exam_stat_vup_sad_value reads vup_sad_value_1, and its caption ends in "(1д)".
        const QString n = QString::number(RecNo(QStringLiteral("frxUserDataSet01a")) + 1);
        const QString kind = m.captured(1), pressure = m.captured(2), part = m.captured(3);
        if (part == QLatin1String("prefix"))
            return (kind == QLatin1String("vup") ? QStringLiteral("Величина") : QStringLiteral("Скорость")) +
                   QStringLiteral(" утреннего подъема ") +
                   (pressure == QLatin1String("sad") ? QStringLiteral("САД") : QStringLiteral("ДАД")) +
                   QStringLiteral(" (") + n + QStringLiteral("д)");
        return values.Value(kind + QLatin1Char('_') + pressure + QLatin1Char('_') + part + QLatin1Char('_') + n);
    }
    return std::nullopt;
}

std::optional<QString> TPresReportValues::ResolveTables(const QString &name) const
{
    for (const TTableFamily &family : kFamilies) {
        const QString prefix = QString::fromLatin1(family.Prefix);
        if (!name.startsWith(prefix))
            continue;
        // What follows the prefix decides the kind of cell. The index starts after the 3 letters
        // of "hdr" or the 4 of "data": in stat_std_table_hdr3 the prefix takes 15 characters, so
        // the number is read from position 18.
        const bool header = name.mid(prefix.size()).startsWith(QLatin1String("hdr"));
        const bool data = name.mid(prefix.size()).startsWith(QLatin1String("data"));
        if (!header && !data)
            continue;
        const int k = TrailingIndex(name, prefix.size() + (header ? 3 : 4), family.Count);
        if (k == 0)
            continue;
        const bool mapped = family.Columns[1] != 0;
        // K counts from 1 and columns from 0. In a mapped family K is a place in the list:
        // stat_spec_table_data2 reads column 4, whereas stat_std_table_data2 reads column 1.
        const int column = mapped ? family.Columns[k - 1] : k - 1;
        // Grid row 0 holds the headings, so data set position 0 belongs to grid row 1. Dropping
        // the + 1 would print the headings as the first data row.
        const int row = header ? 0 : RecNo(QString::fromLatin1(family.DataSet)) + 1;
        return View.GridCell(QString::fromLatin1(family.Grid), column, row);
    }
    static const QRegularExpression diagram(
        QStringLiteral("^diag_(table_hdr|sad_sred_data|sad_max_data|sad_min_data|dad_sred_data|dad_max_data|dad_min_data)([1-4])$"));
    if (const auto m = diagram.match(name); m.hasMatch()) {
        // Rows of the statistics grid that the diagrams show. They must agree with kHistogramRows,
        // which takes the same means, maxima and minima from that grid: if its rows move, both
        // lists change.
        static const QHash<QString, int> rows = {
            {QStringLiteral("table_hdr"), 0},     {QStringLiteral("sad_sred_data"), 2},
            {QStringLiteral("sad_max_data"), 8},  {QStringLiteral("sad_min_data"), 14},
            {QStringLiteral("dad_sred_data"), 3}, {QStringLiteral("dad_max_data"), 9},
            {QStringLiteral("dad_min_data"), 15}};
        // The final digit is a column counted from 1, so diag_sad_max_data3 reads column 2 of row
        // 8.
        return View.GridCell(kStatGrid, m.captured(2).toInt() - 1, rows.value(m.captured(1)));
    }
    static const QRegularExpression histogram(QStringLiteral("^gist_table_(hdr|data)([1-4])$"));
    if (const auto m = histogram.match(name); m.hasMatch()) {
        const int column = m.captured(2).toInt() - 1;
        if (m.captured(1) == QLatin1String("hdr"))
            return View.GridCell(kStatGrid, column, 0);
        // The histogram data set has exactly the table's ten rows.
        const int r = std::clamp(RecNo(QStringLiteral("frxUserDataSet04")), 0, 9);
        // The data set position goes through the row list because the histogram table skips rows
        // of the grid. Position 4 reads grid row 8, the maximal SAD, and gist_table_data2 takes it
        // from column 1.
        return View.GridCell(kStatGrid, column, kHistogramRows[r]);
    }
    // Two digits with separate meanings, not one number: the first is the grid row, the second the
    // column counted from 1. night_down_table_data23 is row 2, column 2. The row is in the name,
    // so no data set position is involved.
    static const QRegularExpression nightDip(QStringLiteral("^night_down_table_data([12])([1-4])$"));
    if (const auto m = nightDip.match(name); m.hasMatch())
        return View.GridCell(QStringLiteral("StringGridNightDownTable"), m.captured(2).toInt() - 1,
                             m.captured(1).toInt());
    return std::nullopt;
}

bool TPresReportValues::AllMeasurements() const
{
    // Any text in this section turns the full table on, even "0"; only an empty value limits the
    // table to analysed records.
    return !Sections.Value(QStringLiteral("Все_измерения")).isEmpty();
}

// Finds the record for a table row and the number printed beside it. The twelve columns of a row
// each ask for the same record, so the last result is kept in Looked and the search runs once per
// row, not once per cell.
const TAdExamRecord *TPresReportValues::RowRecord(int row, int &number) const
{
    const bool all = AllMeasurements();
    // The mode is part of the key because the same row number means another record when only
    // analysed ones are listed. The exam is not part of it, so its records must stay in place and
    // unchanged in order while the report is being built.
    if (Looked.Row == row && Looked.All == all) {
        number = Looked.Number;
        return Looked.Record;
    }
    int index = 0;
    const TAdExamRecord *record = all ? View.Exam().GetMeasurement(row, index)
                                      : View.Exam().GetAnalysedMeasurement(row, index);
    // With all records listed, the number is simply the row plus one. Otherwise it comes from the
    // index the exam reports: if the third row is found at index 6, it prints 7 and not 3.
    number = all ? row + 1 : index + 1;
    // A null record is remembered too. The order of the values must follow the fields of Looked.
    Looked = {row, all, number, record};
    return record;
}

std::optional<QString> TPresReportValues::ResolveRecord(const QString &name) const
{
    if (name == QLatin1String("rec_table_header"))
        return AllMeasurements() ? QStringLiteral("Таблица измерений (все измерения)")
                                 : QStringLiteral("Таблица измерений (только участвующие в анализе)");
    if (name == QLatin1String("rec_analyse_mode"))
        return Sections.Value(QStringLiteral("Тип_анализа"));
    if (name == QLatin1String("rec_table_info1"))
        return QStringLiteral("Записей в таблице: ") + QString::number(RowCount(QStringLiteral("frxUserDataSet03")));
    // The position in this list is the case number in the switch below, so a name may not be
    // inserted or moved without renumbering the cases. Position 11, rec_comment, is handled by the
    // default branch.
    static const QStringList recordNames = {
        QStringLiteral("rec_num"),       QStringLiteral("rec_day"),        QStringLiteral("rec_time"),
        QStringLiteral("rec_type"),      QStringLiteral("rec_sad_value"),  QStringLiteral("rec_srad_value"),
        QStringLiteral("rec_dad_value"), QStringLiteral("rec_pad_value"),  QStringLiteral("rec_hr_value"),
        QStringLiteral("rec_mode_str"),  QStringLiteral("rec_exclude_code"), QStringLiteral("rec_comment")};
    const int which = int(recordNames.indexOf(name));
    // Leaves before any record is fetched. This is also the way rec_table_info2, a page name that
    // looks like a record name, travels on to ResolvePages.
    if (which < 0)
        return std::nullopt;
    int number = 0;
    const TAdExamRecord *record = RowRecord(RecNo(QStringLiteral("frxUserDataSet03")), number);
    // A position with no record gives a dash in every column. After this check the pointer may be
    // used freely.
    if (!record)
        return kNone;
    const TAdDataRecord &d = record->Data;
    switch (which) {
    case 0:
        return QString::number(number);
    case 1:
        return QString::number(d.Day);
    case 2:
        // Only the clock part of the effective time is printed; the day has its own column,
        // rec_day.
        return DelphiTime::ToDateTime(record->GetEffectiveTime()).time().toString(kTimePattern);
    case 3:
        return View.GetRecordTypeText(*record);
    case 4:
        return PresRecordValueText(*record, apkSad);
    case 5:
        return PresRecordValueText(*record, apkMean);
    case 6:
        return PresRecordValueText(*record, apkDad);
    case 7:
        return PresRecordValueText(*record, apkPulsePressure);
    case 8:
        return PresRecordValueText(*record, apkHeartRate);
    case 9:
        return PresRecordModeText(record->AnalyseMode);
    case 10:
        return View.GetRecordExcludeCode(*record);
    default:
        return View.GetRecordCommentForPrint(*record);
    }
}

// Each request for one of these names stands for one page, so the report must ask exactly once per
// page: a second request on the same page would raise both the number and, while counting, the
// total.
std::optional<QString> TPresReportValues::ResolvePages(const QString &name)
{
    if (name == QLatin1String("pres_report_page_num")) {
        if (!FinalPass)
            ++ConclusionPageCount;
        // A conclusion that fits on one page carries no page text. The number is not advanced on
        // this path, so counting three pages leaves it at 2; the final pass prints from 1 only if
        // ConclusionPageNo is zero when it starts.
        if (ConclusionPageCount <= 1)
            return QString();
        return PageText(++ConclusionPageNo, ConclusionPageCount);
    }
    if (name == QLatin1String("rec_table_info2")) {
        if (!FinalPass)
            ++RecordTablePageCount;
        // Unlike the conclusion, a single page is labelled too, as "(Страница 1 из 1)". The number
        // also moves during counting, so it has to be back at zero before the final pass while the
        // total is kept.
        return PageText(++RecordTablePageNo, RecordTablePageCount);
    }
    // The total follows from the row count at 5 rows a page, rounded up, so no counting pass is
    // needed: 10 rows give 14 / 5 = 2 pages and 11 rows give 15 / 5 = 3.
    if (name == QLatin1String("pres_corr_hdr_info"))
        return PageText(++CorrelationPageNo, (RowCount(QStringLiteral("frxUserDataSet08")) + 4) / 5);
    return std::nullopt;
}

// Gives the single code shown for a record when several reasons may apply. The order of the checks
// is the ranking: a failed measurement first, then automatic exclusion, then the stored reason. A
// dash is left for a successful record with neither kind of exclusion.
QString PresRecordExcludeCode(const TAdExamRecord &record)
{
    if (!record.IsSuccessful())
        return QStringLiteral("ОИ");
    // AutoExclusion is a set of bits, and adaptation wins over the others: a record with that bit
    // and another one set prints "ПП". Any other nonzero value prints "АВ".
    if (record.AutoExclusion != 0)
        return (record.AutoExclusion & adxAdaptation) ? QStringLiteral("ПП") : QStringLiteral("АВ");
    switch (record.ExcludeReason) {
    case 0:
        return kNone;
    case 2:
        return QStringLiteral("ФП");
    case 3:
        return QStringLiteral("ЛП");
    // Reason 1 and any value not listed above end here, so an unknown reason still shows the
    // record as excluded.
    default:
        return QStringLiteral("РВ");
    }
}

QString PresCommentForPrint(const TAdExamRecord &record)
{
    // The test is on the stored comment, while the printed text comes from GetRecordCommentText,
    // so an empty comment gives a dash without that call.
    return record.Comment.isEmpty() ? kNone : GetRecordCommentText(record);
}
