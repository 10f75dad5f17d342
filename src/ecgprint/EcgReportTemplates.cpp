/*
 * Builds the templates of the printable ECG reports: pages of bands holding memos, lines and
 * pictures, with bracketed placeholders where card values belong. CreateEcgReport makes an empty
 * report, names it and hands it to the builder of the requested part, which registers the data
 * sets first, since its data bands look them up or keep the returned pointer. Most builders start
 * a page with StandardPage and then add bands from top to bottom. The strip builders share
 * StripPage and add their own memos and pictures to the band it returns. Placeholder, band and
 * picture names link a template to the code that fills it, so renaming one breaks that link
 * without a compile error.
 */
#include "EcgReportTemplates.h"

#include "report/Report.h"

#include <algorithm>

namespace {

using Report::TBand;
using Report::TMemo;
using Report::TReport;
using Report::TReportPage;
using Report::TUserDataSet;

// Usable width of an A4 sheet with 10 mm margins, in report units.
constexpr double kWidth = 190.0 * Report::kUnitsPerMm;
// A diary row of one line.
constexpr double kDiaryRow = 18;

// Indexed by part number, so the order must follow the switch in CreateEcgReport: entry 3 names
// the fragment strips that BuildReport03 lays out. Too many entries fail to compile, but too few
// leave null pointers at the end without any error.
const char *const kCaptions[kEcgPartCount] = {"Отчет",
                                              "Таблицы аритмий и ST",
                                              "Графики ЧСС и ST",
                                              "Графики фрагментов",
                                              "Графики аритмий",
                                              "Дополнительно",
                                              "Дневник пациента",
                                              "Средние комплексы ST",
                                              "Фрагменты полной ЭКГ"};

// Adds a memo and sets its look in one call; the returned pointer lets a caller chain the rarer
// settings such as Stretch or Frame.
TMemo *Text(TBand *band, const QString &name, double x, double y, double w, double h, const QString &text,
            int pt = 9, int flags = Qt::AlignLeft | Qt::AlignVCenter, bool bold = false)
{
    TMemo *m = band->AddMemo(name, QRectF(x, y, w, h), text);
    m->Font.setPointSize(pt);
    m->Font.setBold(bold);
    m->Flags = flags;
    // HTML is switched on only by a literal "<b>" in the template text. A memo meant to mix plain
    // and bold text must therefore carry the tag here, while one that is bold throughout uses the
    // `bold` argument instead.
    m->AllowHtml = text.contains(QLatin1String("<b>"));
    return m;
}

// The suffix `p` goes into the band's and every item's name, so that pages of one report, such as
// "00" and "00b", do not share names.
void AddPageHeader(TReportPage *page, const QString &p)
{
    // Two text rows of 18 end at 36 and the rule lies at 39, which leaves 3 units below it inside
    // the height of 42. A third row would need both the height and the rule moved.
    TBand *b = page->AddBand(TBand::PageHeader, QStringLiteral("PageHeader") + p, 42);
    // A long name wraps in its place and the header grows with it, on every
    // sheet alike.
    const int value = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    Text(b, QStringLiteral("Memo") + p + QStringLiteral("hdr1"), 0, 0, 70, 18, QStringLiteral("[header_prefix_patient_name]"));
    Text(b, QStringLiteral("Memo") + p + QStringLiteral("hdr2"), 70, 0, 280, 18, QStringLiteral("<b>[patient_name]</b>"), 9, value)
        ->Stretch = true;
    Text(b, QStringLiteral("Memo") + p + QStringLiteral("hdr3"), 0, 18, 70, 18, QStringLiteral("[header_prefix_doctor]"));
    Text(b, QStringLiteral("Memo") + p + QStringLiteral("hdr4"), 70, 18, 280, 18, QStringLiteral("<b>[doctor_name]</b>"), 9, value)
        ->Stretch = true;
    Text(b, QStringLiteral("Memo") + p + QStringLiteral("hdr5"), 360, 0, 70, 18, QStringLiteral("[header_prefix_clinic]"));
    Text(b, QStringLiteral("Memo") + p + QStringLiteral("hdr6"), 430, 0, kWidth - 430, 18,
         QStringLiteral("<b>[clinic_short_name]</b>"), 9, value)
        ->Stretch = true;
    // Prefix and date share one right-aligned memo, so they stay together at the sheet's edge
    // whatever their lengths. Only the date is bold, hence the tag rather than a bold font.
    Text(b, QStringLiteral("Memo") + p + QStringLiteral("hdr7"), 360, 18, kWidth - 360, 18,
         QStringLiteral("[header_prefix_exam_date] <b>[exam_date]</b>"), 9, Qt::AlignRight | Qt::AlignVCenter);
    b->AddLine(QStringLiteral("Line") + p + QStringLiteral("hdr"), QRectF(0, 39, kWidth, 0));
}

// Adds one of two footers under the same rule. With `pageCounter` it is a single row with the
// print date and time on the left and the page number on the right. Otherwise it is two rows, at 6
// and 22, with the software's details on the left and in the middle and the print date above the
// time on the right, without a page number.
void AddPageFooter(TReportPage *page, const QString &p, bool pageCounter)
{
    TBand *b = page->AddBand(TBand::PageFooter, QStringLiteral("PageFooter") + p, 40);
    b->AddLine(QStringLiteral("Line") + p + QStringLiteral("ftr"), QRectF(0, 2, kWidth, 0));
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    if (pageCounter) {
        Text(b, QStringLiteral("Memo") + p + QStringLiteral("ftr1"), 0, 6, 400, 16,
             QStringLiteral("[footer_prefix_print_date]  [report_print_date], [report_print_time]"), 8);
        Text(b, QStringLiteral("Memo") + p + QStringLiteral("PageNumber"), kWidth - 200, 6, 200, 16,
             QStringLiteral("Страница [Page] из [TotalPages]"), 8, right);
        return;
    }
    Text(b, QStringLiteral("Memo") + p + QStringLiteral("ftr1"), 0, 6, 220, 16, QStringLiteral("[software_manufacturer_short_name]"), 8);
    Text(b, QStringLiteral("Memo") + p + QStringLiteral("ftr2"), 0, 22, 220, 16, QStringLiteral("[software_manufacturer_phone]"), 8);
    Text(b, QStringLiteral("Memo") + p + QStringLiteral("ftr3"), 220, 6, kWidth - 440, 16, QStringLiteral("[software_short_info]"), 8,
         Qt::AlignHCenter | Qt::AlignVCenter);
    Text(b, QStringLiteral("Memo") + p + QStringLiteral("ftr4"), kWidth - 220, 6, 220, 16,
         QStringLiteral("[footer_prefix_print_date]  [report_print_date]"), 8, right);
    Text(b, QStringLiteral("Memo") + p + QStringLiteral("ftr5"), kWidth - 220, 22, 220, 16, QStringLiteral("[report_print_time]"), 8, right);
}

// The header must stay the first band added: StripPage takes it back as the front of the page's
// band list. DiaryTitle and BuildReport05 search for it by kind and do not depend on its place.
TReportPage *StandardPage(TReport *r, const QString &p, bool pageCounter = false)
{
    TReportPage *page = r->AddPage(QStringLiteral("Page") + p);
    AddPageHeader(page, p);
    AddPageFooter(page, p, pageCounter);
    return page;
}

// The text starts 6 units down and is 24 high, which leaves 4 of the band's 34 below it. The band
// is returned so that DiaryTitle can attach it to the page header.
TBand *Title(TReportPage *page, const QString &name, const QString &text)
{
    TBand *b = page->AddBand(TBand::Child, name, 34);
    Text(b, QStringLiteral("Memo") + name, 0, 6, kWidth, 24, text, 14, Qt::AlignHCenter | Qt::AlignVCenter, true);
    return b;
}

// Caption and value pairs, two to a row. A value longer than its line (an
// address, a therapy) wraps and pushes everything below it down.
void Pairs(TBand *b, double y, const std::vector<std::pair<const char *, const char *>> &pairs)
{
    // Pairs fill the rows from left to right: even indexes go to the left half, odd ones to the
    // right, and each two share a row. With y = 64, pair 5 lands in the right half at 64 + 2 * 18
    // = 100.
    for (size_t i = 0; i < pairs.size(); ++i) {
        const double x = (i % 2) * (kWidth / 2);
        const double top = y + (i / 2) * 18;
        Text(b, QString(), x, top, 150, 18, QString::fromUtf8(pairs[i].first) + QLatin1Char(':'));
        // The value starts after the label's 150 units and is 155 narrower than half the sheet, so
        // 5 units stay free before the next column or the edge.
        Text(b, QString(), x + 150, top, kWidth / 2 - 155, 18, QString::fromUtf8(pairs[i].second), 9,
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, true)
            ->Stretch = true;
    }
}

// Lays out the main report on two pages: the first holds the patient data, the heart-rate table
// and the ST table in one data band, the second the doctor's conclusion and signature. The
// conclusion has a page of its own because its length is open, while everything on the first page
// sits at computed offsets.
void BuildReport00(TReport *r)
{
    r->AddDataSet(QStringLiteral("frxUserDataSet00"));
    TReportPage *page = StandardPage(r, QStringLiteral("00"), true);
    TBand *title = page->AddBand(TBand::ReportTitle, QStringLiteral("ReportTitle00"), 30);
    Text(title, QStringLiteral("Memo00Clinic"), 0, 0, kWidth, 26, QStringLiteral("[clinic_name]"), 12,
         Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, true)
        ->Stretch = true;
    // Everything down to the ST table is placed inside this one band, so its height must cover the
    // last row. The sixteen pairs take eight rows and end at 64 + 8 * 18 = 208, the heart-rate
    // table starts at 230, and the last ST row runs from 432 to 450. Rows added to either table
    // shift `y` for what follows, but not this height.
    TBand *b = page->AddBand(TBand::MasterData, QStringLiteral("MasterData00"), 560);
    b->DataSet = r->FindDataSet(QStringLiteral("frxUserDataSet00"));
    const int centre = Qt::AlignHCenter | Qt::AlignVCenter;
    Text(b, QStringLiteral("Memo00Title1"), 0, 4, kWidth, 24, QStringLiteral("[title_page_header_line1]"), 14, centre, true);
    Text(b, QStringLiteral("Memo00Title2"), 0, 28, kWidth, 22, QStringLiteral("[title_page_header_line2]"), 11, centre, true);
    Pairs(b, 64,
          {{"[prefix_patient_name]", "[patient_name]"}, {"[prefix_age]", "[patient_age]"},
           {"[prefix_growth]", "[patient_height]"},     {"[prefix_sex]", "[patient_sex]"},
           {"[prefix_weight]", "[patient_weight]"},     {"[prefix_address]", "[patient_address]"},
           {"[prefix_exam_date]", "[exam_date]"},       {"[prefix_begin_time]", "[exam_begin_time]"},
           {"[prefix_duration]", "[exam_duration]"},    {"[prefix_end_time]", "[exam_end_time]"},
           {"[prefix_reg_number]", "[exam_reg_number]"}, {"[prefix_treatment_kind]", "[exam_terapy_type]"},
           {"[prefix_reg_card]", "[exam_card_number]"},  {"[prefix_room_number]", "[patient_room_number]"},
           {"[prefix_case_rec_number]", "[exam_history_number]"}, {"[prefix_treatment]", "[exam_treatment]"}});
    // Heart-rate table.
    double y = 230;
    // The three period columns share what the 200-unit label column leaves of the sheet, so the
    // widths add up to kWidth.
    const double cw = (kWidth - 200) / 3;
    Text(b, QString(), 0, y, 200, 18, QStringLiteral("[prefix_heart_rate]"), 9, Qt::AlignLeft | Qt::AlignVCenter, true);
    // The first string of a pair is the column's title and the second the time span printed under
    // it. The entire period has no span, so its second string is empty. The order must match
    // `periods` below, as both are indexed by the same column.
    const char *const heads[3][2] = {{"[prefix_entire_period]", ""}, {"[exam_prefix_day]", "[exam_daily_time]"},
                                     {"[exam_prefix_night]", "[exam_nightly_time]"}};
    for (int c = 0; c < 3; ++c) {
        Text(b, QString(), 200 + c * cw, y, cw, 18, QString::fromUtf8(heads[c][0]), 9, centre, true);
        Text(b, QString(), 200 + c * cw, y + 18, cw, 18, QString::fromUtf8(heads[c][1]), 8, centre);
    }
    const char *const rows[4][2] = {{"[prefix_qrs_count]", "qrs_count"}, {"[prefix_average_hr]", "average_hr"},
                                    {"[prefix_minimal_hr]", "minimal_hr"}, {"[prefix_maximal_hr]", "maximal_hr"}};
    const char *const periods[3] = {"_total", "_daily", "_nightly"};
    y += 40;
    // Each value's placeholder is put together from the row's stem and the column's suffix:
    // "average_hr" in column 1 gives "[average_hr_daily]". A new row therefore needs values under
    // all three suffixes.
    for (const auto &row : rows) {
        Text(b, QString(), 0, y, 200, 18, QString::fromUtf8(row[0]));
        for (int c = 0; c < 3; ++c)
            Text(b, QString(), 200 + c * cw, y, cw, 18,
                 QLatin1Char('[') + QString::fromLatin1(row[1]) + QLatin1String(periods[c]) + QLatin1Char(']'), 8, centre);
        y += 18;
    }
    Text(b, QString(), 0, y, 200, 18, QStringLiteral("[prefix_circadian_index]"));
    // The index is one value for the whole exam, so its memo spans all three period columns.
    Text(b, QString(), 200, y, 3 * cw, 18, QStringLiteral("[circadian_index]"), 8);
    b->AddLine(QStringLiteral("Line00Hr"), QRectF(0, y + 22, kWidth, 0));
    // ST table.
    y += 34;
    Text(b, QString(), 0, y, kWidth, 18, QStringLiteral("[prefix_st_table_header]"), 9, Qt::AlignLeft | Qt::AlignVCenter, true);
    y += 20;
    const double sw = kWidth / 4;
    const char *const stHead[4] = {"[prefix_table_on_1st_lead]", "[prefix_table_hr]", "[prefix_table_on_2nd_lead]",
                                   "[prefix_table_hr]"};
    for (int c = 0; c < 4; ++c)
        Text(b, QString(), c * sw, y, sw, 18, QString::fromUtf8(stHead[c]), 9, centre, true);
    const char *const stRows[2][4] = {{"[st1_max_level]", "[st1_max_level_hr]", "[st2_max_level]", "[st2_max_level_hr]"},
                                      {"[st1_min_level]", "[st1_min_level_hr]", "[st2_min_level]", "[st2_min_level_hr]"}};
    // `y` still points at the heads when the loop starts, so it moves down before a row is written
    // and not after. Moving the step to the end would print the first row over the heads.
    for (const auto &row : stRows) {
        y += 18;
        for (int c = 0; c < 4; ++c)
            Text(b, QString(), c * sw, y, sw, 18, QString::fromUtf8(row[c]), 8, centre);
    }

    // The second page repeats the header and the counting footer under the suffix "00b".
    // Conclusion, report text and signature are separate bands, so the signature's place follows
    // from the bands above it and not from a fixed offset.
    TReportPage *second = StandardPage(r, QStringLiteral("00b"), true);
    TBand *conclusion = second->AddBand(TBand::Child, QStringLiteral("Child1"), 30);
    Text(conclusion, QStringLiteral("Memo00Conclusion"), 0, 6, kWidth, 22, QStringLiteral("[prefix_conclusion]"), 12,
         Qt::AlignLeft | Qt::AlignVCenter, true);
    TBand *report = second->AddBand(TBand::Child, QStringLiteral("BandReport"), 24);
    TMemo *memo = Text(report, QStringLiteral("MemoReport"), 0, 0, kWidth, 22, QStringLiteral("[doctor_report]"), 10,
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
    // The doctor's text has no fixed length; the memo starts as one line of 22 and may grow, and
    // it is aligned to the top so that the first line stays under the heading.
    memo->Stretch = true;
    TBand *sign = second->AddBand(TBand::Child, QStringLiteral("Child2"), 50);
    Text(sign, QStringLiteral("Memo00Sign"), 0, 20, 100, 20, QStringLiteral("[prefix_doctor_sign]"), 10);
    sign->AddLine(QStringLiteral("Line00Sign"), QRectF(100, 38, 200, 0));
    Text(sign, QStringLiteral("Memo77"), 320, 20, kWidth - 320, 20, QString(), 10);
}

// Widths for `need.size()` columns sharing `total`: a column gets at least
// what its widest text needs, the others share the rest evenly.
std::vector<double> FitColumns(double total, const std::vector<double> &need)
{
    double sum = 0;
    for (const double n : need)
        sum += n;
    // When the needs alone fill or exceed the total, all columns shrink by the same factor and the
    // promise of enough room is given up. Needs of 60 and 60 in a total of 100 become 50 and 50.
    // Handling this case first also guarantees that the loop below has room left to share.
    if (sum >= total) {
        std::vector<double> scaled;
        for (const double n : need)
            scaled.push_back(n * total / sum);
        return scaled;
    }
    std::vector<bool> fixed(need.size(), false);
    // A column that needs more than the even share is fixed at its need, which lowers the share of
    // the others and can push another one over, so the passes repeat until nothing changes. For a
    // total of 100 and needs of 50, 30 and 10, the share is 33.3 and fixes the first, then 25
    // fixes the second, then 20 suits the third: the result is 50, 30 and 20. A repeated pass has
    // fixed at least one more column, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        double rest = total;
        int flexible = 0;
        for (size_t i = 0; i < need.size(); ++i)
            fixed[i] ? rest -= need[i] : ++flexible;
        const double share = flexible > 0 ? rest / flexible : 0;
        for (size_t i = 0; i < need.size(); ++i)
            if (!fixed[i] && need[i] > share) {
                fixed[i] = true;
                changed = true;
            }
    }
    // The sums are taken again because `rest` and `flexible` lived inside the loop. The last
    // flexible column is not fixed as long as its need fits the remainder, and the needs add up to
    // less than the total, so some column is left to take up the rest. The division is evaluated
    // only for a flexible column, hence never with a zero count.
    double rest = total;
    int flexible = 0;
    for (size_t i = 0; i < need.size(); ++i)
        fixed[i] ? rest -= need[i] : ++flexible;
    std::vector<double> widths(need.size());
    for (size_t i = 0; i < need.size(); ++i)
        widths[i] = fixed[i] ? need[i] : rest / flexible;
    return widths;
}

// Room for a cell's texts at their fonts: the heading (6 pt bold), the rows
// (7 pt) and the totals row (`totalPt`, bold when `totalBold`), with a
// margin each side inside the frame.
double CellNeed(const QString &heading, const QString &row, const QString &total, int totalPt, bool totalBold)
{
    // Sizes and weights here must follow those the table cells are created with in BuildReport01.
    // If a cell's font grows there and not here, its column is measured too narrow and the text no
    // longer fits its frame.
    QFont head(QStringLiteral("Arial"), 6);
    head.setBold(true);
    QFont body(QStringLiteral("Arial"), 7);
    QFont sum(QStringLiteral("Arial"), totalPt);
    sum.setBold(totalBold);
    return std::max({Report::TextWidth(head, heading), Report::TextWidth(body, row), Report::TextWidth(sum, total)}) +
           6;
}

// Lefts of columns of the given widths from x = 0.
std::vector<double> ColumnLefts(const std::vector<double> &widths)
{
    // Running sum of the widths, one left edge per column: widths of 50, 30 and 20 give 0, 50 and
    // 80.
    std::vector<double> lefts;
    double x = 0;
    for (const double w : widths) {
        lefts.push_back(x);
        x += w;
    }
    return lefts;
}

// Lays out two tables on one page, the arrhythmia counts and the ST levels. Both data bands use
// the same row set, so an hour's row stands at the same index in each table. Column widths are
// measured from sample texts before any cell is placed, because heads, rows and footer of a table
// must share the same edges.
void BuildReport01(TReport *r)
{
    r->AddDataSet(QStringLiteral("frxUserDataSet01"));
    TUserDataSet *rows = r->AddDataSet(QStringLiteral("frxUserDataSet01a"));
    TReportPage *page = StandardPage(r, QStringLiteral("01"));
    const int centre = Qt::AlignHCenter | Qt::AlignVCenter;
    // Arrhythmia table: time, two rates, QRS and the fourteen classes. The
    // texts that set the widths: headings as the report names them, counts
    // of hours and totals of exams, rates of three digits, "Max = 888".
    const double tw = 64;
    // These heads, the widths in `need` and the names in `cols` are parallel lists of 18 columns:
    // time, two rates, QRS and fourteen classes. Adding or moving a column means changing all
    // three in the same order.
    QStringList heads{QStringLiteral("[page1_arithm_table_time]"), QStringLiteral("[page1_arithm_table_max_hr]"),
                      QStringLiteral("[page1_arithm_table_min_hr]")};
    for (const char *c : {"QRS", "PAUSE", "ISVB", "SVPB", "GSVB", "PSVT", "IAB", "PAB", "AB", "COUP", "VT", "IDVR",
                          "BIG", "TRIG", "ARTF"})
        heads << QString::fromLatin1(c);
    // The words measured here are the printed headings, not the entries of `heads`, since the
    // length of a placeholder says nothing about the text that replaces it. The total samples
    // include "Max = " and "Min = " because the footer cell of a rate column holds such a text.
    std::vector<double> need{tw, CellNeed(QStringLiteral("Пульс Max"), QStringLiteral("888"), QStringLiteral("Max = 888"), 7, true),
                             CellNeed(QStringLiteral("Пульс Min"), QStringLiteral("888"), QStringLiteral("Min = 888"), 7, true)};
    // QRS counts run higher than the class counts, so this column is measured with one more digit
    // in a row and two more in the total.
    need.push_back(CellNeed(heads[3], QStringLiteral("8888"), QStringLiteral("888888"), 7, true));
    for (int i = 4; i < heads.size(); ++i)
        need.push_back(CellNeed(heads[i], QStringLiteral("888"), QStringLiteral("8888"), 7, true));
    const std::vector<double> aw = FitColumns(kWidth, need);
    const std::vector<double> ax = ColumnLefts(aw);
    TBand *ah = page->AddBand(TBand::Child, QStringLiteral("Header01Arithm"), 52);
    // Marks the band as the table's head. Title and column heads share it, so they belong
    // together; the title ends at 28 and the framed cells run from 30 to 50 of the band's 52.
    ah->TableHead = true;
    Text(ah, QStringLiteral("Memo01ArithmHeader"), 0, 4, kWidth, 24, QStringLiteral("[page1_arithm_table_header]"), 12, centre, true);
    for (int i = 0; i < heads.size(); ++i)
        Text(ah, QString(), ax[i], 30, aw[i], 20, heads[i], 6, centre, true)->Frame = true;
    TBand *ad = page->AddBand(TBand::MasterData, QStringLiteral("MasterData01Arithm"), 16);
    ad->DataSet = rows;
    const char *const cols[18] = {"arithm_time", "arithm_hr_max", "arithm_hr_min", "arithm_qrs",  "arithm_pause",
                                  "arithm_isvb", "arithm_svpb",   "arithm_gsvb",   "arithm_psvt", "arithm_iab",
                                  "arithm_pab",  "arithm_ab",     "arithm_coup",   "arithm_vt",   "arithm_idvr",
                                  "arithm_big",  "arithm_trig",   "arithm_artf"};
    for (int i = 0; i < 18; ++i)
        Text(ad, QString(), ax[i], 0, aw[i], 16, QLatin1Char('[') + QString::fromLatin1(cols[i]) + QLatin1Char(']'), 7,
             centre)->Frame = true;
    TBand *af = page->AddBand(TBand::Child, QStringLiteral("Footer01Arithm"), 24);
    Text(af, QString(), 0, 0, aw[0], 16, QStringLiteral("[page1_arithm_table_total]"), 7, centre, true)->Frame = true;
    // Starts at 1 because the first cell already holds the caption of the totals row. The other
    // cells reuse the row's names with a suffix, so "arithm_qrs" gives "[arithm_qrs_sum]".
    for (int i = 1; i < 18; ++i)
        Text(af, QString(), ax[i], 0, aw[i], 16,
             QLatin1Char('[') + QString::fromLatin1(cols[i]) + QStringLiteral("_sum]"), 7, centre, true)->Frame = true;
    // ST table: levels such as "-0,25", rates of three digits; the limits
    // row at 6 pt.
    const QStringList stHeads{QStringLiteral("[page1_st_table_time]"), QStringLiteral("ST1 Min"), QStringLiteral("[page1_st_table_hr]"),
                              QStringLiteral("[page1_st_table_decline_st1]"), QStringLiteral("ST1 Max"), QStringLiteral("[page1_st_table_hr]"),
                              QStringLiteral("[page1_st_table_rise_st1]"), QStringLiteral("ST2 Min"), QStringLiteral("[page1_st_table_hr]"),
                              QStringLiteral("[page1_st_table_decline_st2]"), QStringLiteral("ST2 Max"), QStringLiteral("[page1_st_table_hr]"),
                              QStringLiteral("[page1_st_table_rise_st2]")};
    // The printed forms of the twelve heads after the time column, used for measuring only. They
    // must keep the order of `stHeads` from its second entry on, because `stNeed` begins with the
    // fixed time width and takes these after it.
    const QString stShown[12] = {QStringLiteral("ST1 Min"),      QStringLiteral("ЧСС"), QStringLiteral("Снижение ST1"),
                                 QStringLiteral("ST1 Max"),      QStringLiteral("ЧСС"), QStringLiteral("Подъем ST1"),
                                 QStringLiteral("ST2 Min"),      QStringLiteral("ЧСС"), QStringLiteral("Снижение ST2"),
                                 QStringLiteral("ST2 Max"),      QStringLiteral("ЧСС"), QStringLiteral("Подъем ST2")};
    std::vector<double> stNeed{tw};
    for (const QString &h : stShown)
        stNeed.push_back(CellNeed(h, QStringLiteral("-8,88"), QStringLiteral("-8,88"), 6, false));
    const std::vector<double> sw = FitColumns(kWidth, stNeed);
    const std::vector<double> sx = ColumnLefts(sw);
    TBand *sh = page->AddBand(TBand::Child, QStringLiteral("Header01St"), 52);
    sh->TableHead = true;
    Text(sh, QStringLiteral("Memo01StHeader"), 0, 4, kWidth, 24, QStringLiteral("[page1_st_table_header]"), 12, centre, true);
    for (int i = 0; i < stHeads.size(); ++i)
        Text(sh, QString(), sx[i], 30, sw[i], 20, stHeads[i], 6, centre, true)->Frame = true;
    TBand *sd = page->AddBand(TBand::MasterData, QStringLiteral("MasterData01St"), 16);
    sd->DataSet = rows;
    const char *const stCols[13] = {"st_time",   "st_st1_min", "st_st1_min_hr", "st_st1_dn",  "st_st1_max",
                                    "st_st1_max_hr", "st_st1_up", "st_st2_min", "st_st2_min_hr", "st_st2_dn",
                                    "st_st2_max", "st_st2_max_hr", "st_st2_up"};
    for (int i = 0; i < 13; ++i)
        Text(sd, QString(), sx[i], 0, sw[i], 16, QLatin1Char('[') + QString::fromLatin1(stCols[i]) + QLatin1Char(']'), 7,
             centre)->Frame = true;
    TBand *sf = page->AddBand(TBand::Child, QStringLiteral("Footer01St"), 24);
    // Twelve names for thirteen columns: the first column holds the row's caption, so entry i goes
    // to column i + 1. The entries for declines and rises are sums, the others are limits, in the
    // order of the heads above.
    const char *const limits[12] = {"st_st1_min_limit", "st_st1_min_limit_hr", "st_st1_dn_sum", "st_st1_max_limit",
                                    "st_st1_max_limit_hr", "st_st1_up_sum", "st_st2_min_limit", "st_st2_min_limit_hr",
                                    "st_st2_dn_sum", "st_st2_max_limit", "st_st2_max_limit_hr", "st_st2_up_sum"};
    Text(sf, QString(), 0, 0, sw[0], 16, QStringLiteral("[page1_st_table_limit]"), 7, centre, true)->Frame = true;
    for (int i = 0; i < 12; ++i)
        Text(sf, QString(), sx[i + 1], 0, sw[i + 1], 16,
             QLatin1Char('[') + QString::fromLatin1(limits[i]) + QLatin1Char(']'), 6, centre)->Frame = true;
}

// Lays out four graphs one below the other, each as a heading band and a band of three pictures:
// the scale column, the graph and the time axis. These are the three parts DrawTrendPicture can
// draw, and the numbers 01 to 04 in the names match its graph numbers.
void BuildReport02(TReport *r)
{
    r->AddDataSet(QStringLiteral("frxUserDataSet02"));
    TReportPage *page = StandardPage(r, QStringLiteral("02"));
    Title(page, QStringLiteral("Title02"), QStringLiteral("[page2_header]"));
    const char *const heads[4] = {"[page2_hr_graph_header]", "[page2_marks_graph_header]", "[page2_st1_graph_header]",
                                  "[page2_st2_graph_header]"};
    // Graph heights in mm; the time axis lies 4 mm under the graph (1 mm
    // under the thin marks strip).
    const double heights[4] = {70, 5, 50, 50};
    const double mm = Report::kUnitsPerMm;
    for (int g = 0; g < 4; ++g) {
        const QString n = QStringLiteral("0%1").arg(g + 1);
        TBand *h = page->AddBand(TBand::Child, QStringLiteral("Header02Graph") + n, 18);
        Text(h, QStringLiteral("Memo02Graph") + n, 0, 0, kWidth, 18, QString::fromUtf8(heads[g]), 10,
             Qt::AlignLeft | Qt::AlignVCenter, true);
        TBand *b = page->AddBand(TBand::Child, QStringLiteral("Band02Graph") + n, 0);
        // The axis position follows from the graph's height, and the band's height from the axis.
        // Graph 1 is 70 mm high, so its axis lies at 74 mm and the band is 81 mm; the marks strip
        // is 5 mm with its axis at 6 mm and a band of 13 mm. Changing an entry of `heights` moves
        // the rest along.
        const double graph = heights[g] * mm, timeTop = (heights[g] + (g == 1 ? 1 : 4)) * mm;
        b->AddPicture(QStringLiteral("Picture") + n + QStringLiteral("level"), QRectF(0, 0, 10 * mm, graph));
        // The 10 mm scale and the 180 mm graph together are as wide as the 190 mm axis picture
        // below, so the axis picture also covers the strip under the scale.
        b->AddPicture(QStringLiteral("Picture") + n + QStringLiteral("graph"), QRectF(10 * mm, 0, 180 * mm, graph));
        b->AddPicture(QStringLiteral("Picture") + n + QStringLiteral("time"), QRectF(0, timeTop, 190 * mm, 7 * mm));
        b->Height = timeTop + 7 * mm;
    }
}

// A strip report's sheet: the page header with its title child "Child1",
// the no-data row on "frxUserDataSet<p>" and the strip rows on
// "frxUserDataSet<p>a" in "MasterData1" (returned), sized to the sheet as
// they print.
TBand *StripPage(TReport *r, const QString &p)
{
    // Two sets are needed because the page prints two kinds of rows: this one drives the single
    // no-data line, the set with the suffix "a" the strips.
    r->AddDataSet(QStringLiteral("frxUserDataSet") + p);
    TUserDataSet *rows = r->AddDataSet(QStringLiteral("frxUserDataSet") + p + QLatin1Char('a'));
    // The strip set starts with a count of zero, so the template itself asks for no strip rows.
    rows->RangeEndCount = 0;
    const double mm = Report::kUnitsPerMm;
    TReportPage *page = StandardPage(r, p);
    // Relies on StandardPage having added the page header before any other band.
    TBand *header = page->Bands.front().get();
    TBand *child = page->AddBand(TBand::Child, QStringLiteral("Child1"), 6 * mm);
    // The placeholder takes the last digit of `p`, so "03" gives "[page3_header]". This works for
    // one-digit parts only: "13" would ask for page 3 as well.
    TMemo *title = Text(child, QStringLiteral("Memo6"), 0, 0, kWidth, 6 * mm, QStringLiteral("[page%1_header]").arg(p.right(1)), 10,
                        Qt::AlignHCenter | Qt::AlignVCenter);
    title->Font.setItalic(true);
    title->Font.setUnderline(true);
    header->ChildBand = child;
    TBand *none = page->AddBand(TBand::MasterData, QStringLiteral("MasterData2"), 10 * mm);
    none->DataSet = r->FindDataSet(QStringLiteral("frxUserDataSet") + p);
    // Part "07" has no test of its own and gets the last text, so a new strip part would silently
    // print the message about complexes until it is added here.
    const QString noData = p == QLatin1String("03")   ? QStringLiteral("[page3_no_selected_fragments]")
                           : p == QLatin1String("04") ? QStringLiteral("[page4_no_selected_arithm]")
                           : p == QLatin1String("08") ? QStringLiteral("[page8_no_selected_fragments]")
                                                      : QStringLiteral("[page7_no_selected_complexes]");
    TMemo *memo = Text(none, QStringLiteral("Memo7"), 0, 0, kWidth, 10 * mm, noData, 10, Qt::AlignHCenter | Qt::AlignVCenter);
    memo->Font.setItalic(true);
    memo->Font.setUnderline(true);
    memo->Color = Qt::gray;
    // Rows take their height from their pictures, sized to the sheet before they print.
    TBand *detail = page->AddBand(TBand::MasterData, QStringLiteral("MasterData1"), 4 * mm);
    detail->DataSet = rows;
    return detail;
}

// One row holds a caption line of 4 mm and, under it, two framed pictures side by side, 10 mm and
// 180 mm wide, which fill the sheet's 190 mm. The three memos have no placeholder; they are
// reached by name. The band keeps the starting height from StripPage, which covers the caption
// line only.
void BuildReport03(TReport *r)
{
    const double mm = Report::kUnitsPerMm;
    TBand *detail = StripPage(r, QStringLiteral("03"));
    Text(detail, QStringLiteral("Memo01"), 0, 0, 10 * mm, 4 * mm, QString(), 8);
    Text(detail, QStringLiteral("Memo02"), 10 * mm, 0, 20 * mm, 4 * mm, QString(), 8);
    Text(detail, QStringLiteral("Memo03"), 30 * mm, 0, 105 * mm, 4 * mm, QString(), 8);
    detail->AddPicture(QStringLiteral("Picture01"), QRectF(0, 4 * mm, 10 * mm, 60 * mm))->Frame = true;
    detail->AddPicture(QStringLiteral("Picture02"), QRectF(10 * mm, 4 * mm, 180 * mm, 60 * mm))->Frame = true;
}

void BuildReport04(TReport *r)
{
    const double mm = Report::kUnitsPerMm;
    TBand *detail = StripPage(r, QStringLiteral("04"));
    Text(detail, QStringLiteral("Memo01hdr"), 0, 0, kWidth, 4 * mm, QString(), 8);
    detail->AddPicture(QStringLiteral("Picture01level"), QRectF(0, 4 * mm, 10 * mm, 10 * mm))->Frame = true;
    detail->AddPicture(QStringLiteral("Picture01graph"), QRectF(10 * mm, 4 * mm, 180 * mm, 10 * mm))->Frame = true;
    // The axis starts where the 10 mm graph ends, at 4 + 10 = 14 mm. Whoever resizes the graph
    // must move this picture by the same amount.
    detail->AddPicture(QStringLiteral("Picture01time"), QRectF(0, 14 * mm, 190 * mm, 7 * mm))->Frame = true;
}

void BuildReport07(TReport *r)
{
    const double mm = Report::kUnitsPerMm;
    TBand *detail = StripPage(r, QStringLiteral("07"));
    for (int k = 1; k <= 4; ++k) {
        const QString n = QStringLiteral("0%1").arg(k);
        // Four blocks of 46 mm stand 48 mm apart, which leaves a gap of 2 mm between them. The
        // last one starts at 144 mm and ends at 190 mm, the sheet's full width, so a wider block
        // or a fifth one does not fit.
        const double x = 48 * (k - 1) * mm;
        TMemo *time = Text(detail, QStringLiteral("Memo") + n + QStringLiteral("time"), x, 2 * mm, 23 * mm, 5 * mm, QString(), 8,
                           Qt::AlignLeft | Qt::AlignVCenter);
        time->Frame = true;
        time->GapX = 4;
        // Time and heart rate share the block's width, 23 mm each, and are aligned to opposite
        // sides. The frames of the two memos meet the first picture at 7 mm, and the second
        // picture follows directly at 17 mm.
        TMemo *hr = Text(detail, QStringLiteral("Memo") + n + QStringLiteral("hr"), x + 23 * mm, 2 * mm, 23 * mm, 5 * mm, QString(), 8,
                         Qt::AlignRight | Qt::AlignVCenter);
        hr->Frame = true;
        hr->GapX = 4;
        detail->AddPicture(QStringLiteral("Picture") + n + QStringLiteral("up"), QRectF(x, 7 * mm, 46 * mm, 10 * mm))->Frame = true;
        detail->AddPicture(QStringLiteral("Picture") + n + QStringLiteral("dn"), QRectF(x, 17 * mm, 46 * mm, 10 * mm))->Frame = true;
    }
}

// One row a label, fixed at 79 mm: three rows to a sheet.
void BuildReport08(TReport *r)
{
    const double mm = Report::kUnitsPerMm;
    TBand *detail = StripPage(r, QStringLiteral("08"));
    // The height is the sum of the parts below: 4 mm of captions, 60 mm of strip and 15 mm for the
    // picture across the whole width. Three such rows take 237 mm of a sheet.
    detail->Height = 79 * mm;
    Text(detail, QStringLiteral("Memo01"), 0, 0, 10 * mm, 4 * mm, QString(), 8);
    Text(detail, QStringLiteral("Memo02"), 10 * mm, 0, 25 * mm, 4 * mm, QString(), 8);
    Text(detail, QStringLiteral("Memo03"), 35 * mm, 0, 155 * mm, 4 * mm, QString(), 8);
    detail->AddPicture(QStringLiteral("Picture01"), QRectF(0, 4 * mm, 10 * mm, 60 * mm))->Frame = true;
    detail->AddPicture(QStringLiteral("Picture02"), QRectF(10 * mm, 4 * mm, 180 * mm, 60 * mm))->Frame = true;
    detail->AddPicture(QStringLiteral("Picture03"), QRectF(0, 64 * mm, 190 * mm, 15 * mm))->Frame = true;
}

// Lays out a three-column list with its title, its heads and a line for the case without data.
// Heads and rows use the same edges, at 0, 420 and 580, written out in both places, so a column
// must be moved in both.
void BuildReport05(TReport *r)
{
    r->AddDataSet(QStringLiteral("frxUserDataSet05"));
    TUserDataSet *rows = r->AddDataSet(QStringLiteral("frxUserDataSet05a"));
    TReportPage *page = StandardPage(r, QStringLiteral("05"));
    TBand *header = nullptr;
    for (auto &b : page->Bands)
        if (b->Kind == TBand::PageHeader)
            header = b.get();
    TBand *child = page->AddBand(TBand::Child, QStringLiteral("Child1"), 34);
    Text(child, QStringLiteral("Memo05Header"), 0, 6, kWidth, 24, QStringLiteral("[page5_header]"), 13,
         Qt::AlignHCenter | Qt::AlignVCenter, true);
    // Ties the title to the page header rather than leaving it as a band of the page's flow, in
    // the same way as the strip and diary pages do.
    header->ChildBand = child;
    const int right = Qt::AlignRight | Qt::AlignVCenter, centre = Qt::AlignHCenter | Qt::AlignVCenter;
    TBand *heading = page->AddBand(TBand::Child, QStringLiteral("Header05"), 24);
    heading->TableHead = true;
    Text(heading, QString(), 0, 2, 420, 20, QStringLiteral("[arithm_info_header]"), 10, Qt::AlignLeft | Qt::AlignVCenter, true);
    Text(heading, QString(), 420, 2, 160, 20, QStringLiteral("[arithm_type_header]"), 10, centre, true);
    Text(heading, QString(), 580, 2, kWidth - 580, 20, QStringLiteral("[arithm_sum_header]"), 10, right, true);
    TBand *detail = page->AddBand(TBand::MasterData, QStringLiteral("MasterData05"), 20);
    detail->DataSet = rows;
    Text(detail, QString(), 0, 0, 420, 20, QStringLiteral("[arithm_info_text]"), 10);
    Text(detail, QString(), 420, 0, 160, 20, QStringLiteral("[arithm_type_text]"), 10, centre);
    Text(detail, QString(), 580, 0, kWidth - 580, 20, QStringLiteral("[arithm_sum_text]"), 10, right);
    TBand *none = page->AddBand(TBand::Child, QStringLiteral("NoData05"), 40);
    Text(none, QStringLiteral("Memo05NoData"), 0, 8, kWidth, 24, QStringLiteral("[page5_no_selected_data]"), 11, centre);
}

// The diary's cells: framed, each as tall as its text needs broken into its
// width (a diagnosis written in full, a complaint in sentences), and every
// cell of its row as tall as the tallest. A text that fits its line prints
// as on the questionnaire's form.
TMemo *DiaryCell(TBand *b, double x, double y, double w, const QString &text, int flags = Qt::AlignLeft | Qt::AlignVCenter,
                 bool bold = false)
{
    TMemo *m = Text(b, QString(), x, y, w, kDiaryRow, text, 8, flags, bold);
    m->Frame = true;
    m->Stretch = true;
    // A line that fills its cell keeps off the cell's lines, so it never
    // runs into the text of the cell beside it.
    m->GapX = 2;
    return m;
}

// A heading over the diary's cells ("Время приема пищи").
void DiaryHeading(TBand *b, double y, const QString &text)
{
    Text(b, QString(), 0, y, kWidth, kDiaryRow, text, 8, Qt::AlignLeft | Qt::AlignVCenter, true);
}

// One row of `columns` equal cells holding the diary lines from `line` on.
void DiaryLineCells(TBand *b, double y, int columns, int line)
{
    const double w = kWidth / columns;
    for (int c = 0; c < columns; ++c)
        DiaryCell(b, c * w, y, w, QStringLiteral("[diary_line_%1]").arg(line + c));
}

// Each row of the diary is a band of its own, so that the rows a long text
// makes taller go on to the next sheet (under the page header and the
// title) instead of past the paper's edge. A table's heads, and the heading
// above them, print in one band with its first row, never alone at a
// sheet's foot.
TBand *DiaryBand(TReportPage *page, const QString &name, double height)
{
    return page->AddBand(TBand::Child, name, height);
}

// The column heads of a diary table, `y` down in `b`.
void DiaryHeads(TBand *b, double y, const QStringList &heads)
{
    // Uses the same equal split as DiaryLineCells, so heads stand over their cells only while both
    // are given the same number of columns.
    const double w = kWidth / heads.size();
    for (int c = 0; c < heads.size(); ++c)
        DiaryCell(b, c * w, y, w, heads[c], Qt::AlignHCenter | Qt::AlignVCenter, true);
}

// A table of `rows` rows under its heads (and `heading`, when given), `gap`
// below what stands above it as the form leaves it. A table that runs on to
// a further sheet (rows grown with long entries) starts there with its
// heads again, so a reader of that sheet knows its columns.
void DiaryTable(TReportPage *page, const QString &name, double gap, const QString &heading, const QStringList &heads,
                int firstLine, int rows)
{
    // The height is not known until the optional heading has been placed, so the band starts at 0
    // and is set after its first row. With a gap of 8 and a heading, the heading lies at 8, the
    // heads at 26 and the first row at 44, which makes the band 62 high.
    TBand *b = DiaryBand(page, name, 0);
    double y = gap;
    if (!heading.isEmpty()) {
        DiaryHeading(b, y, heading);
        y += kDiaryRow;
    }
    DiaryHeads(b, y, heads);
    y += kDiaryRow;
    DiaryLineCells(b, y, static_cast<int>(heads.size()), firstLine);
    b->Height = y + kDiaryRow;
    // A second copy of the heads, kept apart from the first band because that one already prints
    // them above its first row. The first band and all later rows point to this copy as the heads
    // to repeat.
    TBand *repeated = DiaryBand(page, name + QStringLiteral("Heads"), kDiaryRow);
    repeated->TableHead = true;
    DiaryHeads(repeated, 0, heads);
    b->RepeatHead = repeated;
    for (int r = 1; r < rows; ++r) {
        TBand *row = DiaryBand(page, name + QString::number(r + 1), kDiaryRow);
        DiaryLineCells(row, 0, static_cast<int>(heads.size()), firstLine + r * static_cast<int>(heads.size()));
        row->RepeatHead = repeated;
    }
}

// The title "Дневник пациента" under the page header of every sheet the
// diary takes.
void DiaryTitle(TReportPage *page, const QString &name)
{
    // Needs the page header to exist already, so it is called after StandardPage.
    TBand *title = Title(page, name, QStringLiteral("Дневник пациента"));
    for (auto &band : page->Bands)
        if (band->Kind == TBand::PageHeader)
            band->ChildBand = title;
}

void BuildReport06(TReport *r)
{
    r->AddDataSet(QStringLiteral("frxUserDataSet06"));
    // Label i belongs to diary line i + 1, so the order here is the order of the stored lines and
    // not a matter of layout.
    const char *const labels[24] = {
        "Номер исследования", "Фамилия пациента", "Имя пациента", "Отчество пациента", "Пол пациента",
        "Возраст пациента", "Рост пациента", "Вес пациента", "Мед. учреждение, направившее на исследование",
        "Отделение учреждения", "№ истории болезни", "Медработник, проводивший исследование",
        "Дата и время проведения исследования", "Дата и время приема данных исследования", "Клинический диагноз 1",
        "Клинический диагноз 2", "Клинический диагноз 3", "Цель исследования",
        "Обоснование проведения мониторирования", "Уровень АД", "Проводимая терапия 1", "Проводимая терапия 2",
        "Проводимая терапия 3", "Дата предыдущего исследования по методу ХМ"};
    TReportPage *first = StandardPage(r, QStringLiteral("06"));
    DiaryTitle(first, QStringLiteral("Title06"));
    for (int i = 0; i < 24; ++i) {
        TBand *b = DiaryBand(first, QStringLiteral("Band06Line%1").arg(i + 1), kDiaryRow);
        DiaryCell(b, 0, 0, 300, QString::fromUtf8(labels[i]));
        DiaryCell(b, 300, 0, kWidth - 300, QStringLiteral("[diary_line_%1]").arg(i + 1));
    }
    TBand *meals = DiaryBand(first, QStringLiteral("Band06Meals"), 8 + 2 * kDiaryRow);
    DiaryHeading(meals, 8, QStringLiteral("Время приема пищи"));
    DiaryLineCells(meals, 8 + kDiaryRow, 6, 25);
    const QStringList sleep{QStringLiteral("Начало"), QStringLiteral("Окончание"), QStringLiteral("Качество сна")};
    DiaryTable(first, QStringLiteral("Band06DaySleep"), 8, QStringLiteral("Дневной сон"), sleep, 31, 1);
    DiaryTable(first, QStringLiteral("Band06NightSleep"), 8, QStringLiteral("Ночной сон"), sleep, 34, 1);

    TReportPage *second = StandardPage(r, QStringLiteral("06b"));
    DiaryTitle(second, QStringLiteral("Title06b"));
    DiaryTable(second, QStringLiteral("Band06Complaints"), 0, QStringLiteral("Дневник наблюдений пациента"),
               {QStringLiteral("Жалоба"), QStringLiteral("Начало"), QStringLiteral("Окончание")}, 37, 12);
    DiaryTable(second, QStringLiteral("Band06Physical"), 8, QString(),
               {QStringLiteral("Физическая нагрузка"), QStringLiteral("Начало"), QStringLiteral("Окончание")}, 73, 6);
    DiaryTable(second, QStringLiteral("Band06Emotional"), 8, QString(),
               {QStringLiteral("Эмоциональная нагрузка"), QStringLiteral("Начало"), QStringLiteral("Окончание")}, 91, 5);
}

} // namespace

// Lays out the memo's present text at its inner width and lets the memo wrap and grow only when
// that takes more than one line. Text, font and rectangle must be set before the call, and it has
// to be repeated when one of them changes. Both branches write both settings, so a memo that held
// a long caption goes back to a single line for a short one.
void FitStripCaption(TMemo *memo)
{
    const bool wraps =
        Report::LayoutText(memo->Font, memo->TextRect(memo->Rect).width(), Qt::TextWordWrap, memo->Text, false).size() > 1;
    memo->Stretch = wraps;
    memo->Flags = wraps ? memo->Flags | Qt::TextWordWrap : memo->Flags & ~Qt::TextWordWrap;
}

// A part outside the range gives an empty string instead of reading past the table.
QString EcgPartCaption(int part)
{
    return part >= 0 && part < kEcgPartCount ? QString::fromUtf8(kCaptions[part]) : QString();
}

// The caller owns the returned report. The template is complete in structure but carries
// placeholders and empty pictures, not card data. A part outside 0 to 8 still returns a report,
// but one without pages and with no caption after the dash in its name, so a null check does not
// detect it.
std::unique_ptr<TReport> CreateEcgReport(int part)
{
    auto r = std::make_unique<TReport>();
    // The full-ECG report has always carried this document name.
    r->DocumentName = QStringLiteral("VornDesk - ") +
                      (part == 8 ? QStringLiteral("Фрагменты полной ЧСС") : EcgPartCaption(part));
    switch (part) {
    case 0: BuildReport00(r.get()); break;
    case 1: BuildReport01(r.get()); break;
    case 2: BuildReport02(r.get()); break;
    case 3: BuildReport03(r.get()); break;
    case 4: BuildReport04(r.get()); break;
    case 5: BuildReport05(r.get()); break;
    case 6: BuildReport06(r.get()); break;
    case 7: BuildReport07(r.get()); break;
    case 8: BuildReport08(r.get()); break;
    default: break;
    }
    return r;
}

// Makes a report of one page with a single fixed text. It uses neither StandardPage nor a data
// set, so it has no header, footer or placeholders.
std::unique_ptr<TReport> CreateCommonReport()
{
    auto r = std::make_unique<TReport>();
    TReportPage *page = r->AddPage(QStringLiteral("PageCommon"));
    TBand *b = page->AddBand(TBand::Child, QStringLiteral("BandCommon"), 24);
    b->AddMemo(QStringLiteral("MemoCommon"), QRectF(0, 0, kWidth, 20), QStringLiteral("Страница - заглушка"));
    return r;
}
