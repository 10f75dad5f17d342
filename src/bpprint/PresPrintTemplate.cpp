// The blood-pressure report as designed: A4 pages of bands holding memos with
// bracketed names, tables bound to the print form's data sets and the
// pictures the form fills. Positions are report units (1/96 inch).
#include "PresPrintFormUnit.h"

#include "report/Report.h"

using namespace Report;

namespace {

// 190 / 25.4 * 96 = 718.1. The column widths below are written out to add up to this, for example
// 278 + 147 + 147 + 146, so a change here means changing those lists as well.
constexpr double kWidth = 718;   // 190 mm between the margins
constexpr double kRow = 16;      // one table row
constexpr double kLine = 17;     // one line of label and value

// Base style of the report's memos: Arial, centred vertically, wrapping. A caller that wants
// another layout assigns Flags afterwards, which replaces the whole set, so it has to repeat the
// alignment it wants to keep and drops wrapping unless it names TextWordWrap again.
TMemo *Memo(TBand *band, const QString &name, double x, double y, double w, double h, const QString &text,
            int size = 9, bool bold = false, int align = Qt::AlignLeft)
{
    TMemo *memo = band->AddMemo(name, QRectF(x, y, w, h), text);
    memo->Font = QFont(QStringLiteral("Arial"), size);
    memo->Font.setBold(bold);
    memo->Flags = align | Qt::AlignVCenter | Qt::TextWordWrap;
    return memo;
}

TBand *Band(TReportPage *page, TBand::TKind kind, const QString &name, double height,
            TUserDataSet *dataSet = nullptr)
{
    TBand *band = page->AddBand(kind, name, height);
    band->DataSet = dataSet;
    return band;
}

// A page with the shared header and footer.
TReportPage *NewPage(TReport &r, const QString &name, bool continuePrevious = false)
{
    TReportPage *page = r.AddPage(name);
    page->ContinuePrevious = continuePrevious;
    // Must stay the first band added to the page: Page6, Page7 and Page15 fetch it as
    // Bands.front() to hang their own heading under it. mid(4) drops the word Page from the name,
    // so Page1a gets PageHeader1a, PageFooter1a, LineHdr1a and LineFtr1a.
    TBand *header = Band(page, TBand::PageHeader, QStringLiteral("PageHeader") + name.mid(4), 40);
    // Two columns of 359 on two lines of 16. The memo names are the same on every page, unlike the
    // band and line names, which carry the page's suffix.
    const struct {
        const char *Name, *Text;
        double X, Y, W;
    } items[] = {{"MemoHdrPatient", "[header_prefix_patient_name] <b>[patient_name]</b>", 0, 0, 359},
                 {"MemoHdrDiagDoctor", "[header_prefix_diag_doctor] <b>[diag_doctor_name]</b>", 359, 0, 359},
                 {"MemoHdrClinic", "[header_prefix_clinic] <b>[clinic_short_name]</b>", 0, 16, 359},
                 {"MemoHdrExamDate", "[header_prefix_exam_date] <b>[exam_date]</b>", 359, 16, 359}};
    for (const auto &i : items) {
        TMemo *m = Memo(header, QString::fromLatin1(i.Name), i.X, i.Y, i.W, 16, QString::fromUtf8(i.Text), 8);
        // The texts wrap the value in bold tags, which are read as markup only with this set.
        m->AllowHtml = true;
        // One line: a long name is cut at the cell's edge rather than
        // wrapped out of the header's height.
        m->Flags = Qt::AlignLeft | Qt::AlignVCenter;
    }
    TMemo *hidden = Memo(header, QStringLiteral("MemoHdrDoctor"), 0, 0, 1, 1,
                         QStringLiteral("[header_prefix_doctor] [doctor_name]"), 8);
    hidden->Visible = false;
    // The two text lines end at 32, so the rule at 35 clears them and leaves 5 units of the band's
    // 40 above the body.
    header->AddLine(QStringLiteral("LineHdr") + name.mid(4), QRectF(0, 35, kWidth, 0));

    // Three columns starting at 0, 300 and 600. The lower text line ends at 17 + 14 = 31, inside
    // the height of 34.
    TBand *footer = Band(page, TBand::PageFooter, QStringLiteral("PageFooter") + name.mid(4), 34);
    footer->AddLine(QStringLiteral("LineFtr") + name.mid(4), QRectF(0, 1, kWidth, 0));
    Memo(footer, QStringLiteral("MemoFtrMaker"), 0, 3, 300, 14,
         QStringLiteral("[software_manufacturer_short_name]  [software_manufacturer_phone]"), 7);
    Memo(footer, QStringLiteral("MemoFtrInfo"), 0, 17, 300, 14, QStringLiteral("[software_short_info]"), 7);
    Memo(footer, QStringLiteral("MemoFtrDate"), 300, 3, 300, 14,
         QStringLiteral("[footer_prefix_print_date]  [report_print_date], [report_print_time]"), 7);
    Memo(footer, QStringLiteral("MemoFtrPage"), 600, 3, 118, 14, QStringLiteral("Страница [Page] из [TotalPages]"), 7,
         false, Qt::AlignRight);
    return page;
}

TBand *Caption(TReportPage *page, const QString &band, const QString &text, TUserDataSet *ds = nullptr)
{
    TBand *b = Band(page, TBand::MasterData, band, 26, ds);
    Memo(b, band + QStringLiteral("Caption"), 0, 4, kWidth, 20, text, 11, true, Qt::AlignHCenter);
    return b;
}

// Label and value rows, two per line. A value longer than its line (an
// address, a clinic's full name) wraps and pushes the rows below it down.
void Pairs(TBand *band, const QString &stem, const std::vector<std::pair<const char *, const char *>> &pairs,
           double top)
{
    // Even indexes go to the left half and odd ones to the right, while the integer division i / 2
    // gives the line. With top = 22, pair 5 lands at x = 359, y = 22 + 2 * 17 = 56. Label and
    // value take 140 + 215 = 355 of the 359, which leaves a gap of 4 between the halves.
    for (size_t i = 0; i < pairs.size(); ++i) {
        const double x = (i % 2) * 359, y = top + double(i / 2) * kLine;
        // Memo names count from 0 and follow the list order (MemoPatientP0, MemoPatientV0), so
        // inserting a pair renames the memos after it.
        Memo(band, stem + QStringLiteral("P%1").arg(i), x, y, 140, kLine,
             QStringLiteral("[") + QString::fromLatin1(pairs[i].first) + QStringLiteral("]"), 9);
        Memo(band, stem + QStringLiteral("V%1").arg(i), x + 140, y, 215, kLine,
             QStringLiteral("[") + QString::fromLatin1(pairs[i].second) + QStringLiteral("]"), 9, true)
            ->Stretch = true;
    }
    // The + 1 rounds an odd count up to a full line: nine pairs take five lines, 22 + 5 * 17 + 4 =
    // 111. This replaces the height the band was made with, which is why callers create it with 0,
    // and they may place further memos at the new Height.
    band->Height = top + double((pairs.size() + 1) / 2) * kLine + 4;
}

// One row of table cells "[stemK]" over the given column widths.
void Cells(TBand *band, const QString &memoStem, const QString &varStem, const std::vector<double> &widths,
           bool bold = false, double height = kRow)
{
    // Columns are numbered from 1 in both names: column 2 of MemoStdData shows
    // [stat_std_table_data2]. The names hold no row number, so the value has to be answered for
    // the data set's current record.
    double x = 0;
    for (size_t k = 0; k < widths.size(); ++k) {
        TMemo *m = Memo(band, memoStem + QString::number(k + 1), x, 0, widths[k], height,
                        QStringLiteral("[") + varStem + QString::number(k + 1) + QStringLiteral("]"), 8, bold,
                        k == 0 ? Qt::AlignLeft : Qt::AlignHCenter);
        // A cell of several lines makes its whole row taller.
        m->Stretch = true;
        m->Frame = true;
        // Only the sides are framed. The horizontal edges are separate line objects from RowLines,
        // which can be coloured on their own.
        m->FrameSides = TReportObject::LeftSide | TReportObject::RightSide;
        x += widths[k];
    }
    // Overrides the height given to Band, so RowLines, which reads Height, has to be called after
    // this.
    band->Height = height;
}

// Top and bottom lines of a detail row, coloured by the row's place.
void RowLines(TBand *band)
{
    band->AddLine(band->Name + QStringLiteral("Top"), QRectF(0, 0, kWidth, 0));
    // The line is put at the height the band has now, the design height. A row that later grows
    // with its cells needs this line moved down with it; the form finds it under the band's name
    // plus Bottom.
    band->AddLine(band->Name + QStringLiteral("Bottom"), QRectF(0, band->Height, kWidth, 0));
}

// A table of the report: a heading row of doubled height over the column
// widths, then one detail row a record of `data`, each between its lines.
// Returns the detail band.
struct TTableRow {
    // Names for one of the two bands: the band itself, the prefix of its memos and the prefix of
    // its bracketed variables. Cells appends the column number to both prefixes.
    QString Band, MemoStem, VarStem;
};
TBand *TableBands(TReportPage *page, TUserDataSet *data, const std::vector<double> &widths, const TTableRow &heading,
                  const TTableRow &detail)
{
    // The heading is unbound and the detail band carries the data set. Both get the same widths,
    // which keeps the columns aligned.
    TBand *b = Band(page, TBand::MasterData, heading.Band, kRow * 2);
    b->TableHead = true;
    Cells(b, heading.MemoStem, heading.VarStem, widths, true, kRow * 2);
    RowLines(b);
    b = Band(page, TBand::MasterData, detail.Band, kRow, data);
    Cells(b, detail.MemoStem, detail.VarStem, widths);
    RowLines(b);
    return b;
}

void Pictures(TBand *band, const QString &header, const QStringList &names)
{
    // The heading memo takes the band's name plus Header, so the band must be named before this is
    // called, and two picture bands with different names do not clash.
    Memo(band, band->Name + QStringLiteral("Header"), 0, 0, kWidth, 20, header, 10, true, Qt::AlignHCenter);
    double y = 22;
    for (const QString &name : names) {
        // The picture is only an empty place here, known by its name; whoever draws into it must
        // use exactly that name.
        band->AddPicture(name, QRectF(0, y, kWidth, 160));
        y += 162;
    }
    // Heading room of 22 plus 162 for each picture of 160 and its gap of 2: two pictures give 346,
    // three give 508. The pictures stay in one band, so a longer list asks for that much more
    // height in one piece.
    band->Height = y;
}

void BuildCardPages(TReport &r)
{
    // The card section is spread over Page1a to Page1d. The last three are made with
    // ContinuePrevious set, so the order in which they are added matters.
    TReportPage *p = NewPage(r, QStringLiteral("Page1a"));
    TBand *title = Band(p, TBand::ReportTitle, QStringLiteral("ReportTitle1"), 30);
    Memo(title, QStringLiteral("MemoClinicName"), 0, 0, kWidth, 26, QStringLiteral("[clinic_name]"), 12, true,
         Qt::AlignHCenter)
        ->Stretch = true;
    TBand *b = Band(p, TBand::MasterData, QStringLiteral("MasterData1"), 50);
    Memo(b, QStringLiteral("MemoTitle1"), 0, 4, kWidth, 22, QStringLiteral("[title_page_header_line1]"), 14, true,
         Qt::AlignHCenter);
    Memo(b, QStringLiteral("MemoTitle2"), 0, 26, kWidth, 20, QStringLiteral("[title_page_header_line2]"), 11, true,
         Qt::AlignHCenter);
    // The 0 is a placeholder: Pairs sets the height from the number of pairs, here eight, giving
    // 22 + 4 * 17 + 4 = 94.
    b = Band(p, TBand::MasterData, QStringLiteral("MasterData2"), 0);
    Memo(b, QStringLiteral("MemoPatientHeader"), 0, 0, kWidth, 20, QStringLiteral("[patient_info_header]"), 10, true);
    Pairs(b, QStringLiteral("MemoPatient"),
          {{"prefix_patient_name", "patient_name"}, {"prefix_age", "patient_age"}, {"prefix_sex", "patient_sex"},
           {"prefix_growth", "patient_height"}, {"prefix_weight", "patient_weight"},
           {"prefix_address", "patient_address"}, {"prefix_phone", "patient_phone"},
           {"prefix_extra_contact", "patient_extra_contact"}},
          22);
    b = Band(p, TBand::MasterData, QStringLiteral("MasterData3a"), 0);
    Memo(b, QStringLiteral("MemoExamHeader"), 0, 0, kWidth, 20, QStringLiteral("[exam_info_header]"), 10, true);
    Pairs(b, QStringLiteral("MemoExam"),
          {{"prefix_exam_date", "exam_date"}, {"prefix_exam_time", "exam_time"}, {"prefix_exam_len", "exam_len"},
           {"prefix_exam_method", "exam_method"}, {"prefix_exam_total_rec_count", "exam_total_rec_count"},
           {"prefix_exam_succ_rec_count", "exam_succ_rec_count"}, {"prefix_exam_valid", "exam_valid"},
           {"prefix_exam_mode", "exam_mode"}, {"prefix_exam_hand", "exam_hand"},
           {"prefix_exam_hand_size", "exam_hand_size"}, {"prefix_exam_cuff_size", "exam_cuff_size"},
           {"prefix_exam_sleep_quality", "exam_sleep_quality"}},
          22);
    // Placed at the height Pairs has just left, 22 + 6 * 17 + 4 = 128 for twelve pairs, and the
    // band is then enlarged by 21 to 149. Moving this above the Pairs call would put the reason at
    // the top and lose the added room.
    TMemo *reason = Memo(b, QStringLiteral("MemoExamReason"), 0, b->Height, kWidth, kLine,
                         QStringLiteral("[prefix_exam_reason] [exam_reason]"), 9);
    reason->Stretch = true;
    b->Height += kLine + 4;

    b = Band(p, TBand::MasterData, QStringLiteral("MasterData3b"), 0);
    Memo(b, QStringLiteral("MemoStatHeader"), 0, 0, kWidth, 20, QStringLiteral("[exam_stat_header]"), 10, true);
    // y is a running cursor for the whole band: each printed line moves it by kLine, and the
    // band's height is taken from it at the end.
    double y = 22;
    for (const char *period : {"day", "night"}) {
        Memo(b, QStringLiteral("MemoStat_%1").arg(QLatin1String(period)), 0, y, kWidth, kLine,
             QStringLiteral("[exam_stat_%1_header]").arg(QLatin1String(period)), 9, true);
        y += kLine;
        for (const char *stat : {"aver", "index", "var"})
            for (const char *pressure : {"sad", "dad"}) {
                // The loops spell the names the form must answer: day, aver and sad give
                // exam_stat_day_aver_sad_ followed by prefix, value or note. A word changed in one
                // of the lists changes those names and the memo names together.
                const QString stem = QStringLiteral("exam_stat_%1_%2_%3_").arg(QLatin1String(period),
                                                                               QLatin1String(stat),
                                                                               QLatin1String(pressure));
                Memo(b, QStringLiteral("Memo_") + stem + QStringLiteral("p"), 0, y, 220, kLine,
                     QStringLiteral("[") + stem + QStringLiteral("prefix]"), 9);
                Memo(b, QStringLiteral("Memo_") + stem + QStringLiteral("v"), 220, y, 120, kLine,
                     QStringLiteral("[") + stem + QStringLiteral("value]"), 9, true);
                Memo(b, QStringLiteral("Memo_") + stem + QStringLiteral("n"), 340, y, 378, kLine,
                     QStringLiteral("[") + stem + QStringLiteral("note]"), 9);
                y += kLine;
            }
    }
    // These three have no note, so the value takes the remaining 498 of the width instead of 120.
    // They are not tied to one period, and so stand after both.
    for (const char *line : {"exam_stat_aver_pad", "exam_stat_night_fall_sad", "exam_stat_night_fall_dad"}) {
        Memo(b, QStringLiteral("Memo_%1_p").arg(QLatin1String(line)), 0, y, 220, kLine,
             QStringLiteral("[%1_prefix]").arg(QLatin1String(line)), 9);
        Memo(b, QStringLiteral("Memo_%1_v").arg(QLatin1String(line)), 220, y, 498, kLine,
             QStringLiteral("[%1_value]").arg(QLatin1String(line)), 9, true);
        y += kLine;
    }
    // Two periods of one heading and six lines, plus three closing lines, make 17 lines: 22 + 17 *
    // 17 = 311, and 315 with the margin.
    b->Height = y + 4;

    p = NewPage(r, QStringLiteral("Page1b"), true);
    b = Band(p, TBand::MasterData, QStringLiteral("MasterData5"), 0);
    Memo(b, QStringLiteral("MemoClinicHeader"), 0, 0, kWidth, 20, QStringLiteral("[clinic_info_header]"), 10, true);
    Pairs(b, QStringLiteral("MemoClinic"),
          {{"prefix_clinic_name", "clinic_name"}, {"prefix_clinic_division", "clinic_division"},
           {"prefix_clinic_treat_type", "clinic_treat_type"}, {"prefix_clinic_reg_number", "clinic_reg_number"},
           {"prefix_clinic_reg_card", "clinic_reg_card"}, {"prefix_clinic_hyst_number", "clinic_hyst_number"},
           {"prefix_clinic_room_number", "clinic_room_number"}, {"prefix_clinic_doc_diag_name", "clinic_doc_diag_name"},
           {"prefix_clinic_doc_name", "clinic_doc_name"}},
          22);
    // Each free text in a band of its own, so a long one pushes the next down.
    TBand *above = b;
    for (const char *memo : {"therapy", "comment"}) {
        // The bands form a chain: MasterData5, then therapy, then comment. Moving above to the new
        // child on each turn is what builds it; hanging both on MasterData5 would overwrite its
        // single ChildBand and drop therapy.
        TBand *child = Band(p, TBand::Child, QStringLiteral("MasterData5_%1").arg(QLatin1String(memo)), kLine + 2);
        above->ChildBand = child;
        TMemo *m = Memo(child, QStringLiteral("MemoClinic_%1").arg(QLatin1String(memo)), 0, 0, kWidth, kLine,
                        QStringLiteral("[prefix_clinic_%1] [clinic_%1]").arg(QLatin1String(memo)), 9);
        m->Stretch = true;
        // Top alignment replaces the vertical centring Memo sets, and wrapping is named again
        // because the assignment drops it.
        m->Flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        above = child;
    }
    b = Band(p, TBand::MasterData, QStringLiteral("MasterData4"), 0);
    Memo(b, QStringLiteral("MemoDevHeader"), 0, 0, kWidth, 20, QStringLiteral("[dev_info_header]"), 10, true);
    Pairs(b, QStringLiteral("MemoDev"),
          {{"prefix_dev_name", "dev_name"}, {"prefix_dev_serial", "dev_serial"},
           {"prefix_dev_fw_version", "dev_fw_version"}, {"prefix_dev_hw_version", "dev_hw_version"}},
          22);
    // Same scheme as the examination reason: four pairs leave the height at 60, the comment starts
    // there and the band ends at 81.
    TMemo *devComment = Memo(b, QStringLiteral("MemoDevComment"), 0, b->Height, kWidth, kLine,
                             QStringLiteral("[prefix_dev_comment] [dev_comment]"), 9);
    devComment->Stretch = true;
    b->Height += kLine + 4;
    b = Band(p, TBand::MasterData, QStringLiteral("MasterData3d"), 58);
    Memo(b, QStringLiteral("MemoStatNote"), 0, 0, kWidth, 18, QStringLiteral("[exam_stat_note]"), 10, true);
    Memo(b, QStringLiteral("MemoVerifyExist"), 0, 20, kWidth, kLine, QStringLiteral("[exam_verify_exist]"), 9);
    Memo(b, QStringLiteral("MemoModifyExist"), 0, 37, kWidth, kLine, QStringLiteral("[exam_modify_exist]"), 9);
    b = Band(p, TBand::MasterData, QStringLiteral("Header3c"), 22);
    Memo(b, QStringLiteral("MemoMorningHeader"), 0, 2, kWidth, 18, QStringLiteral("[exam_stat_morning_dynamic_header]"),
         10, true);
    // The heading above is a band of its own, outside this data set, so the form can govern these
    // four lines through the rows of frxUserDataSet01a. The height covers two kinds times two
    // pressures.
    b = Band(p, TBand::MasterData, QStringLiteral("MasterData3c"), 4 * kLine,
             r.FindDataSet(QStringLiteral("frxUserDataSet01a")));
    // The cursor starts again at 0 because positions are relative to the band, and this one has no
    // heading inside.
    y = 0;
    for (const char *kind : {"vup", "sup"})
        for (const char *pressure : {"sad", "dad"}) {
            const QString stem = QStringLiteral("exam_stat_%1_%2_").arg(QLatin1String(kind), QLatin1String(pressure));
            Memo(b, QStringLiteral("Memo_") + stem + QStringLiteral("p"), 0, y, 300, kLine,
                 QStringLiteral("[") + stem + QStringLiteral("prefix]"), 9);
            Memo(b, QStringLiteral("Memo_") + stem + QStringLiteral("v"), 300, y, 100, kLine,
                 QStringLiteral("[") + stem + QStringLiteral("value]"), 9, true);
            Memo(b, QStringLiteral("Memo_") + stem + QStringLiteral("n"), 400, y, 318, kLine,
                 QStringLiteral("[") + stem + QStringLiteral("note]"), 9);
            y += kLine;
        }

    p = NewPage(r, QStringLiteral("Page1c"), true);
    b = Band(p, TBand::MasterData, QStringLiteral("MasterData6"), 0);
    Pictures(b, QStringLiteral("[exam_graph_header]"), {QStringLiteral("PictureExamAdAll"), QStringLiteral("PictureExamHrAll")});

    p = NewPage(r, QStringLiteral("Page1d"), true);
    b = Band(p, TBand::MasterData, QStringLiteral("MasterData7"), 0);
    Memo(b, QStringLiteral("MemoAnalyseHeader"), 0, 0, kWidth, 20, QStringLiteral("[exam_analyse_params]"), 10, true);
    // One flowing text instead of a grid of memos: the bracketed names are replaced in place and
    // the br tags break the lines, so the whole paragraph rewraps as values get longer.
    const QString params = QStringLiteral(
        "<b>Пороги автовыбраковки:</b> САД [auto_syst_min]..[auto_syst_max], ДАД [auto_diast_min]..[auto_diast_max], "
        "ПАД [auto_pad_min]..[auto_pad_max], ЧП [auto_hr_min]..[auto_hr_max]<br>"
        "<b>Нормальный диапазон</b> (гипертония / гипотония): САД день [normal_hyper_sad_day] / [normal_hypo_sad_day], "
        "ночь [normal_hyper_sad_night] / [normal_hypo_sad_night], спец 1 [normal_hyper_sad_spec1] / "
        "[normal_hypo_sad_spec1], спец 2 [normal_hyper_sad_spec2] / [normal_hypo_sad_spec2]; ДАД день "
        "[normal_hyper_dad_day] / [normal_hypo_dad_day], ночь [normal_hyper_dad_night] / [normal_hypo_dad_night], "
        "спец 1 [normal_hyper_dad_spec1] / [normal_hypo_dad_spec1], спец 2 [normal_hyper_dad_spec2] / "
        "[normal_hypo_dad_spec2]<br>"
        "<b>Период привыкания:</b> [adaptation_time] минут; <b>метод расчета средних:</b> [sred_calc_method]; "
        "<b>косинорный метод:</b> [cosinor_method] часа (-ов)<br>"
        "<b>\"Белый халат\":</b> первые [time_white_dress_begin] минут, последние [time_white_dress_end] минут<br>"
        "<b>Интервалы:</b> день с [time_day_begin], ночь с [time_night_begin]; спец 1 [time_spec1_begin] - "
        "[time_spec1_end]; спец 2 [time_spec2_begin] - [time_spec2_end]; утро 1 [time_morning_int1_begin] - "
        "[time_morning_int1_end]; утро 2 [time_morning_int2_begin] - [time_morning_int2_end]");
    TMemo *analyse = Memo(b, QStringLiteral("MemoAnalyseParams"), 0, 22, kWidth, kLine, params, 9);
    analyse->AllowHtml = true;
    // The memo and its band are designed for one line, 22 + 17 + 4 = 43, although the text fills
    // many. Without Stretch the rest would have no room.
    analyse->Stretch = true;
    analyse->Flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    b->Height = 22 + kLine + 4;
}

void BuildTablePages(TReport &r)
{
    const std::vector<double> stat4 = {278, 147, 147, 146};
    TReportPage *p = NewPage(r, QStringLiteral("Page4"));
    Caption(p, QStringLiteral("Header1"), QStringLiteral("[page_stat_std_table_header]"));
    TBand *b = Band(p, TBand::MasterData, QStringLiteral("MasterData8"), kRow * 2);
    b->TableHead = true;
    Cells(b, QStringLiteral("MemoStdHdr"), QStringLiteral("stat_std_table_hdr"), stat4, true, kRow * 2);
    RowLines(b);
    // Built from the same steps as TableBands: heading and detail take the same widths, and the
    // heading names end in hdr where the detail names end in data.
    b = Band(p, TBand::MasterData, QStringLiteral("MasterData9"), kRow, r.FindDataSet(QStringLiteral("frxUserDataSet02")));
    Cells(b, QStringLiteral("MemoStdData"), QStringLiteral("stat_std_table_data"), stat4);
    RowLines(b);

    const std::vector<double> stat3 = {278, 220, 220};
    p = NewPage(r, QStringLiteral("Page5"));
    Caption(p, QStringLiteral("Header2"), QStringLiteral("[page_stat_spec_table_header]"));
    // Bound to the same frxUserDataSet02 as the standard table on Page4, so a row count set on it
    // holds for both tables.
    b = TableBands(p, r.FindDataSet(QStringLiteral("frxUserDataSet02")), stat3,
                   {QStringLiteral("MasterData10"), QStringLiteral("MemoSpecHdr"), QStringLiteral("stat_spec_table_hdr")},
                   {QStringLiteral("MasterData11"), QStringLiteral("MemoSpecData"), QStringLiteral("stat_spec_table_data")});

    // The conclusion: its heading repeats on every sheet it runs over, the
    // text goes in pieces of about one sheet, the signatures follow.
    p = NewPage(r, QStringLiteral("Page6"));
    TBand *header = p->Bands.front().get();
    // Being a child of the page header, this heading comes with it on each sheet instead of once
    // at the start of the text.
    TBand *header6 = Band(p, TBand::Child, QStringLiteral("Header6"), 26);
    header->ChildBand = header6;
    Memo(header6, QStringLiteral("MemoReportHeader"), 0, 4, 500, 20, QStringLiteral("[pres_report_header]"), 11, true);
    Memo(header6, QStringLiteral("MemoReportPageNum"), 500, 4, 218, 20, QStringLiteral("[pres_report_page_num]"), 9,
         false, Qt::AlignRight);
    // The bound band has no height of its own. It only steps through the records, and its child
    // Child1 prints the piece of text for the current one.
    b = Band(p, TBand::MasterData, QStringLiteral("MasterDataReport"), 0, r.FindDataSet(QStringLiteral("frxUserDataSet02a")));
    TBand *child1 = Band(p, TBand::Child, QStringLiteral("Child1"), kLine);
    b->ChildBand = child1;
    TMemo *body = Memo(child1, QStringLiteral("MemoReport"), 0, 0, kWidth, kLine, QStringLiteral("[pres_report_body]"), 10);
    body->Stretch = true;
    body->Flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    // Despite its name this is a separate MasterData band and nobody's ChildBand. Chained to
    // Child1 it would come after each piece of the text; here the signatures follow the whole of
    // it.
    TBand *child2 = Band(p, TBand::MasterData, QStringLiteral("Child2"), 70);
    Memo(child2, QStringLiteral("MemoDocCaseSign"), 0, 10, 160, kLine, QStringLiteral("[pres_doc_case_sign]"), 10);
    // The rule runs from 160, where the label ends, to 360, near the base of the label's line (10
    // + 17 = 27). The second signature repeats this 30 units lower.
    child2->AddLine(QStringLiteral("LineDocCase"), QRectF(160, 26, 200, 0));
    Memo(child2, QStringLiteral("MemoDocDiagSign"), 0, 40, 160, kLine, QStringLiteral("[pres_doc_diag_sign]"), 10);
    child2->AddLine(QStringLiteral("LineDocDiag"), QRectF(160, 56, 200, 0));
    Memo(child2, QStringLiteral("MemoSignDate"), 420, 40, 298, kLine, QStringLiteral("Дата: ____________________"), 10);

    p = NewPage(r, QStringLiteral("Page7"));
    header = p->Bands.front().get();
    // Chained to the page header like Header6, so the column heads return on each sheet. The
    // titles take the first 36 units and the heads stand from 40 to 74, the band's full height.
    TBand *header3 = Band(p, TBand::Child, QStringLiteral("Header3"), 74);
    header3->TableHead = true;
    header->ChildBand = header3;
    Memo(header3, QStringLiteral("MemoRecTableHeader"), 0, 0, 500, 20, QStringLiteral("[rec_table_header]"), 11, true);
    Memo(header3, QStringLiteral("MemoRecTableInfo2"), 500, 0, 218, 20, QStringLiteral("[rec_table_info2]"), 9, false,
         Qt::AlignRight);
    Memo(header3, QStringLiteral("MemoRecAnalyseMode"), 0, 20, 500, 16, QStringLiteral("[rec_analyse_mode]"), 9);
    Memo(header3, QStringLiteral("MemoRecTableInfo1"), 500, 20, 218, 16, QStringLiteral("[rec_table_info1]"), 9, false,
         Qt::AlignRight);
    // The body-position column ("Плж") exists only for the newer recorder;
    // the form hides its head and pictures for the other.
    const std::vector<std::pair<double, const char *>> columns = {
        {38, "№"},   {34, "День"}, {46, "Время"}, {86, "Тип"},   {44, "САД"},  {44, "СрАД"}, {44, "ДАД"},
        {44, "ПАД"}, {44, "ЧП"},   {42, "Метод"}, {24, "Плж"},   {44, "Искл."}, {184, "Комментарий"}};
    // Zero-based place of the body-position column. It has to match both the entry in columns and
    // the empty string in vars; a column added before it means changing all three.
    constexpr size_t kBodyColumn = 10;
    double x = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        // The body-position head has a name of its own so that it can be found and hidden. The
        // others keep their place number, so MemoRecHead11 does not exist and the exclusion
        // column's head is MemoRecHead12.
        TMemo *m = Memo(header3, i == kBodyColumn ? QStringLiteral("Memo736") : QStringLiteral("MemoRecHead%1").arg(i + 1),
                        x, 40, columns[i].first, 34, QString::fromUtf8(columns[i].second), 8, true, Qt::AlignHCenter);
        m->Frame = true;
        x += columns[i].first;
    }
    b = Band(p, TBand::MasterData, QStringLiteral("MasterData13"), kRow, r.FindDataSet(QStringLiteral("frxUserDataSet03")));
    // Runs parallel to columns, one name a column. The empty entry holds the place of the picture
    // column and is never read.
    const char *vars[] = {"rec_num",       "rec_day",       "rec_time",     "rec_type",   "rec_sad_value",
                          "rec_srad_value", "rec_dad_value", "rec_pad_value", "rec_hr_value", "rec_mode_str",
                          "",              "rec_exclude_code", "rec_comment"};
    x = 0;
    // Counts text cells only and so falls one behind the column number after the picture: the
    // exclusion code is column 12 but MemoRec11.
    int cell = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i == kBodyColumn) {
            // Drawn 18 by 14 inside a column 24 wide and a row 16 high, which leaves 3 units at
            // each side and 1 above and below.
            b->AddPicture(QStringLiteral("PictureRecTableBodyState"), QRectF(x + 3, 1, 18, 14));
        } else {
            // Eleven cells carry the row's frame; the comment runs on. A
            // comment of several lines makes its whole row taller.
            ++cell;
            // The number is padded to two digits, MemoRec01 to MemoRec11. The twelfth text cell is
            // the comment, the one cell besides the heads' own that is named apart and aligned
            // left.
            TMemo *m = Memo(b, cell <= 11 ? QStringLiteral("MemoRec%1").arg(cell, 2, 10, QLatin1Char('0'))
                                          : QStringLiteral("MemoRecComment"),
                            x, 0, columns[i].first, kRow, QStringLiteral("[%1]").arg(QLatin1String(vars[i])), 8, false,
                            cell == 12 ? Qt::AlignLeft : Qt::AlignHCenter);
            m->Stretch = true;
            m->Frame = true;
            m->FrameSides = TReportObject::LeftSide | TReportObject::RightSide;
        }
        x += columns[i].first;
    }
    // Only a bottom line, under a name different from the one RowLines would give, so code that
    // moves the lines of grown rows has to know this name too.
    b->AddLine(QStringLiteral("LineRecBottom"), QRectF(0, kRow, kWidth, 0));
    // A MasterData band in spite of its name: it follows the last row of the table once and is not
    // a footer of the sheet.
    b = Band(p, TBand::MasterData, QStringLiteral("Footer1"), 52);
    TMemo *legend = Memo(b, QStringLiteral("MemoExcludeInfo"), 0, 4, kWidth, 46,
                         QStringLiteral("Коды исключения:\n"
                                        "ОИ - ошибка при измерении; АВ - автовыбраковка; ПП - период привыкания; "
                                        "РВ - ручная выбраковка;\nФП - функциональная проба; ЛП - лекарственная проба."),
                         8);
    legend->Literal = true;
    legend->Flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}

void BuildChartPages(TReport &r)
{
    TReportPage *p = NewPage(r, QStringLiteral("Page8"));
    Caption(p, QStringLiteral("MasterData27"), QStringLiteral("[diag_page_header]"));
    // Lays out two pies side by side, systolic in the left half and diastolic in the right. The
    // object names come from the series name: DiagSadAll gives PictureDiagSadAll and
    // MemoDiagSadAll, which is how a series finds its picture and its message.
    const auto pies = [](TBand *b, const QString &sad, const QString &dad, const QString &caption) {
        Memo(b, b->Name + QStringLiteral("Caption"), 0, 0, kWidth, 18, caption, 10, true, Qt::AlignHCenter);
        for (const auto &[name, left] : {std::pair{sad, 0.0}, std::pair{dad, 359.0}}) {
            // A picture of 240 inset by 60 sits in the middle of its half of 359.
            b->AddPicture(QStringLiteral("Picture") + name, QRectF(left + 60, 20, 240, 200));
            // Lies over the middle of the picture: it spans 110 to 130, and the picture's centre
            // is at 120. The two share the place, so for each series the form has to show the one
            // that applies.
            TMemo *none = Memo(b, QStringLiteral("Memo") + name, left + 60, 110, 240, 20,
                               QStringLiteral("Измерения отсутствуют"), 9, false, Qt::AlignHCenter);
            none->Literal = true;
        }
        b->Height = 224;
    };
    pies(Band(p, TBand::MasterData, QStringLiteral("MasterData14"), 0), QStringLiteral("DiagSadAll"),
         QStringLiteral("DiagDadAll"), QStringLiteral("Весь интервал"));
    // The heading's cells grow with their lines; the rows are a band of
    // their own under it, so they move down with it.
    TBand *b = Band(p, TBand::MasterData, QStringLiteral("MasterData26"), kRow * 2);
    b->TableHead = true;
    Cells(b, QStringLiteral("MemoDiagHdr"), QStringLiteral("diag_table_hdr"), {278, 147, 147, 146}, true, kRow * 2);
    // This heading gets no RowLines, so its cells must draw all four sides themselves. The cast is
    // unchecked and holds because Cells has put nothing but memos into the band; adding a line or
    // picture before this loop would break it.
    for (auto &object : b->Objects)
        static_cast<TMemo *>(object.get())->FrameSides = TReportObject::AllSides;
    // A child of the heading rather than a band of its own on the page, which ties the rows to the
    // heading they belong to.
    TBand *rows = Band(p, TBand::Child, QStringLiteral("MasterData26Rows"), kRow * 6);
    b->ChildBand = rows;
    b = rows;
    double y = 0;
    // The rows are fixed, not records of a data set, so the row is part of the name: the second
    // cell of the first row is MemoDiag_sad_sred_2 showing [diag_sad_sred_data2].
    for (const char *row : {"sad_sred", "sad_max", "sad_min", "dad_sred", "dad_max", "dad_min"}) {
        double x = 0;
        const double widths[4] = {278, 147, 147, 146};
        for (int k = 0; k < 4; ++k) {
            TMemo *m = Memo(b, QStringLiteral("MemoDiag_%1_%2").arg(QLatin1String(row)).arg(k + 1), x, y, widths[k], kRow,
                            QStringLiteral("[diag_%1_data%2]").arg(QLatin1String(row)).arg(k + 1), 8, false,
                            k == 0 ? Qt::AlignLeft : Qt::AlignHCenter);
            m->Frame = true;
            // A mean with its class ("134  Пограничное (131...135)") may
            // take two lines: its row grows and the rows under it move down.
            m->Stretch = true;
            x += widths[k];
        }
        y += kRow;
    }
    // Six rows of 16 and a margin of 4 make 100, replacing the 96 the band was created with.
    b->Height = y + 4;
    b = Band(p, TBand::MasterData, QStringLiteral("MasterData28"), 58);
    Memo(b, QStringLiteral("MemoDiagParams"), 0, 2, kWidth, 18, QStringLiteral("Параметры диаграмм:"), 9, true);
    Memo(b, QStringLiteral("MemoDiagSadParams"), 0, 20, kWidth, 18, QStringLiteral("[diag_sad_params]"), 9);
    Memo(b, QStringLiteral("MemoDiagDadParams"), 0, 38, kWidth, 18, QStringLiteral("[diag_dad_params]"), 9);

    p = NewPage(r, QStringLiteral("Page9"), true);
    // Same layout as the whole-interval pies on Page8; the series names alone tell the form which
    // hours to draw.
    pies(Band(p, TBand::MasterData, QStringLiteral("MasterData15"), 0), QStringLiteral("DiagSadDay"),
         QStringLiteral("DiagDadDay"), QStringLiteral("Дневные часы"));
    pies(Band(p, TBand::MasterData, QStringLiteral("MasterData16"), 0), QStringLiteral("DiagSadNight"),
         QStringLiteral("DiagDadNight"), QStringLiteral("Ночные часы"));

    p = NewPage(r, QStringLiteral("Page10"));
    Caption(p, QStringLiteral("MasterDataGistHdr"), QStringLiteral("[gist_page_header]"));
    b = Band(p, TBand::MasterData, QStringLiteral("Header4"), kRow * 2);
    b->TableHead = true;
    Cells(b, QStringLiteral("MemoGistHdr"), QStringLiteral("gist_table_hdr"), {278, 147, 147, 146}, true, kRow * 2);
    RowLines(b);
    // Ten records by design, each one printed through the same four cells, with the heading in the
    // unbound band above.
    b = Band(p, TBand::MasterData, QStringLiteral("DetailDataGistData"), kRow, r.FindDataSet(QStringLiteral("frxUserDataSet04")));
    Cells(b, QStringLiteral("MemoGistData"), QStringLiteral("gist_table_data"), {278, 147, 147, 146});
    RowLines(b);
    // An empty band, used only as a space of 8 between the table and the charts.
    Band(p, TBand::MasterData, QStringLiteral("Footer2"), 8);
    b = Band(p, TBand::MasterData, QStringLiteral("MasterData18"), 0);
    Pictures(b, QStringLiteral("[gist_chart1_header]"),
             {QStringLiteral("PictureGistSadAll"), QStringLiteral("PictureGistDadAll"), QStringLiteral("PictureGistHrAll")});
    p = NewPage(r, QStringLiteral("Page11"), true);
    b = Band(p, TBand::MasterData, QStringLiteral("MasterData19"), 0);
    Pictures(b, QStringLiteral("[gist_chart2_header]"),
             {QStringLiteral("PictureGistSadDayNight"), QStringLiteral("PictureGistDadDayNight"),
              QStringLiteral("PictureGistHrDayNight")});
}

void BuildAnalysisPages(TReport &r)
{
    TReportPage *p = NewPage(r, QStringLiteral("Page12"));
    Caption(p, QStringLiteral("Header5"), QStringLiteral("Степень ночного снижения АД"));
    // A row a band: a cell of several lines (the class of the fourth
    // column) makes its row taller and moves the next one down.
    TBand *b = nullptr;
    // Neither band has a data set, so the row number goes into the names instead: row 2, column 3
    // is MemoNightDown23 showing [night_down_table_data23]. Four cells of 179.5 fill the width
    // exactly.
    for (int row = 1; row <= 2; ++row) {
        b = Band(p, TBand::MasterData, row == 1 ? QStringLiteral("MasterData20") : QStringLiteral("MasterData20Row2"),
                 kRow);
        double x = 0;
        for (int c = 1; c <= 4; ++c) {
            TMemo *m = Memo(b, QStringLiteral("MemoNightDown%1%2").arg(row).arg(c), x, 0, 179.5, kRow,
                            QStringLiteral("[night_down_table_data%1%2]").arg(row).arg(c), 8, false,
                            c == 1 ? Qt::AlignLeft : Qt::AlignHCenter);
            m->Frame = true;
            m->Stretch = true;
            x += 179.5;
        }
    }
    Caption(p, QStringLiteral("Header11"), QStringLiteral("Утренняя динамика АД"));
    // Nine equal columns of about 79.8. The count here decides how many numbered names,
    // morning_table_hdr1 to 9 and morning_table_data1 to 9, the form must answer.
    const std::vector<double> morning(9, kWidth / 9);
    // The set starts with 0 records, so the table has no detail rows until the form sets a count.
    b = TableBands(p, r.FindDataSet(QStringLiteral("frxUserDataSet05")), morning,
                   {QStringLiteral("MasterData29Hdr"), QStringLiteral("MemoMorningHdr"), QStringLiteral("morning_table_hdr")},
                   {QStringLiteral("MasterData29"), QStringLiteral("MemoMorningData"), QStringLiteral("morning_table_data")});
    b = Band(p, TBand::MasterData, QStringLiteral("Footer3"), 60);
    TMemo *legend = Memo(b, QStringLiteral("MemoMorningLegend"), 0, 2, kWidth, 56,
                         QStringLiteral("МАКС - максимальное значение АД; МИН - минимальное значение АД;\n"
                                        "ВУП - величина утреннего подъема; СУП - скорость утреннего подъема;\n"
                                        "УТРМАКС - утренний максимум; УТРМАКСН - утренний максимум, нормированный "
                                        "относительно ночного среднего;\n"
                                        "МаксИУЧ - максимальное значение индекса утренних часов; МаксСУЧ - "
                                        "максимальная скорость утренних часов."),
                         7);
    legend->Literal = true;
    legend->Flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    b = Band(p, TBand::MasterData, QStringLiteral("MasterDataMorningDynamicPics"), 0);
    Pictures(b, QStringLiteral("Тренды САД, ДАД, ЧП"),
             {QStringLiteral("PictureMorningDynamic1"), QStringLiteral("PictureMorningDynamic2"),
              QStringLiteral("PictureMorningDynamic3")});

    p = NewPage(r, QStringLiteral("Page13"));
    Caption(p, QStringLiteral("MasterData21"), QStringLiteral("Анализ нагрузки давлением"));
    const std::vector<double> load(6, kWidth / 6);
    // Two tables of one shape, hypertension load and then hypotension load, told apart by the 1 or
    // 2 inside the memo and variable names.
    for (int t = 1; t <= 2; ++t) {
        b = Band(p, TBand::MasterData, t == 1 ? QStringLiteral("Header12") : QStringLiteral("Header13"), 20 + kRow * 2);
        Memo(b, b->Name + QStringLiteral("Caption"), 0, 0, kWidth, 20,
             t == 1 ? QStringLiteral("Нагрузка повышенным давлением (эпизоды гипертонии):")
                    : QStringLiteral("Нагрузка гипотензией:"),
             10, true);
        // Takes its name from the caption band, so it has to be made before b is pointed at the
        // detail band below.
        TBand *hdr = Band(p, TBand::MasterData, b->Name + QStringLiteral("Row"), kRow * 2);
        hdr->TableHead = true;
        Cells(hdr, QStringLiteral("MemoLoad%1Hdr").arg(t), QStringLiteral("pres_stress_table%1_hdr").arg(t), load, true,
              kRow * 2);
        // The column heads live in hdr, so the caption band shrinks from the 52 it was created
        // with to its 20 of text and a gap of 2.
        b->Height = 22;
        b = Band(p, TBand::MasterData, t == 1 ? QStringLiteral("MasterData32") : QStringLiteral("MasterData33"), kRow,
                 r.FindDataSet(QStringLiteral("frxUserDataSet06")));
        // Both tables read frxUserDataSet06. The table number in the variable name is what
        // separates their values for the same record: pres_stress_table1_data2 and
        // pres_stress_table2_data2.
        Cells(b, QStringLiteral("MemoLoad%1Data").arg(t), QStringLiteral("pres_stress_table%1_data").arg(t), load);
        RowLines(b);
    }
    b = Band(p, TBand::MasterData, QStringLiteral("MasterDataPresStressPics"), 0);
    Pictures(b, QStringLiteral("Тренды САД, ДАД, ЧП"),
             {QStringLiteral("PicturePresStress1"), QStringLiteral("PicturePresStress2"),
              QStringLiteral("PicturePresStress3")});

    p = NewPage(r, QStringLiteral("Page14"));
    Caption(p, QStringLiteral("MasterData34"), QStringLiteral("Хронобиологический анализ"));
    const std::vector<double> cos(7, kWidth / 7);
    // The seven widths serve heading and detail alike; a column added to the vector also adds a
    // pres_cos_table_hdr and a pres_cos_table_data name to answer.
    b = TableBands(p, r.FindDataSet(QStringLiteral("frxUserDataSet07")), cos,
                   {QStringLiteral("Header7"), QStringLiteral("MemoCosHdr"), QStringLiteral("pres_cos_table_hdr")},
                   {QStringLiteral("MasterData22"), QStringLiteral("MemoCosData"), QStringLiteral("pres_cos_table_data")});
    b = Band(p, TBand::MasterData, QStringLiteral("Footer6"), 50);
    legend = Memo(b, QStringLiteral("MemoCosLegend"), 0, 2, kWidth, 46,
                  QStringLiteral("Месор - средний уровень аппроксимирующей косинусоиды (24 часа или 24+12 часа) для "
                                 "САД, СрАД, ДАД и ЧП.\n"
                                 "24-ч/12-ч Амплитуда - амплитуда, или разница между месором, максимальным и "
                                 "минимальным значением косинусоиды.\n"
                                 "24-ч/12-ч Акрофаза - время отставания максимума косинусоиды от начала отсчета "
                                 "времени (обычно с 00:00 - нолуночи)"),
                  7);
    legend->Literal = true;
    legend->Flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    b = Band(p, TBand::MasterData, QStringLiteral("MasterDataCosinorPics"), 0);
    // Four pictures make this the tallest picture band of the report: 22 + 4 * 162 = 670.
    Pictures(b, QStringLiteral("Тренды САД, СрАД, ДАД, ЧП"),
             {QStringLiteral("PictureCosinor1"), QStringLiteral("PictureCosinor2"), QStringLiteral("PictureCosinor3"),
              QStringLiteral("PictureCosinor4")});
}

void BuildLastPages(TReport &r)
{
    TReportPage *p = NewPage(r, QStringLiteral("Page15"));
    TBand *header = p->Bands.front().get();
    // The same chaining as Header6 and Header3: as the header's child, the heading returns on each
    // sheet the correlation blocks run over.
    TBand *headerCorr = Band(p, TBand::Child, QStringLiteral("HeaderCorr"), 26);
    header->ChildBand = headerCorr;
    Memo(headerCorr, QStringLiteral("MemoCorrHeader"), 0, 4, 500, 20, QStringLiteral("Корреляционный анализ"), 11, true);
    Memo(headerCorr, QStringLiteral("MemoCorrHdrInfo"), 500, 4, 218, 20, QStringLiteral("[pres_corr_hdr_info]"), 9,
         false, Qt::AlignRight);
    // One record prints a whole block of 180: the name line, then three panels side by side with
    // title, picture and figures. The set starts empty, so the number of blocks is up to the form.
    TBand *b = Band(p, TBand::MasterData, QStringLiteral("MasterDataCorr"), 180, r.FindDataSet(QStringLiteral("frxUserDataSet08")));
    Memo(b, QStringLiteral("MemoCorrName"), 0, 0, kWidth, 16, QStringLiteral("[pres_corr_name]"), 9, true);
    const char *intervals[3] = {"all", "day", "night"};
    const char *titles[3] = {"Весь интервал", "Дневные часы", "Ночные часы"};
    for (int i = 0; i < 3; ++i) {
        // Panels of 239 start every 239.3 units, so the third ends at 478.6 + 239 = 717.6, just
        // inside the width.
        const double x = i * 239.3;
        const QString n = QString::number(i + 1);
        Memo(b, QStringLiteral("MemoCorrTitle") + n, x, 16, 239, 14, QString::fromUtf8(titles[i]), 8, true,
             Qt::AlignHCenter);
        b->AddPicture(QStringLiteral("PictureCorr") + n, QRectF(x, 30, 239, 80));
        const QString in = QLatin1String(intervals[i]);
        // A single arg call fills all six markers, as Qt replaces each occurrence of the same
        // number. For the second panel they become pres_corr_rec_count_day, pres_corr_koef_day and
        // so on.
        TMemo *stats = Memo(b, QStringLiteral("MemoCorrStat") + n, x, 110, 239, 68,
                            QStringLiteral("n: [pres_corr_rec_count_%1]; r: [pres_corr_koef_%1]\n[pres_corr_sko_y_%1]\n"
                                           "[pres_corr_sko_x_%1]\n[pres_corr_func_y_%1]\n[pres_corr_func_x_%1]")
                                .arg(in),
                            7);
        // No wrapping here: the text has exactly five lines by its own breaks, and a wrapped
        // formula would push the last ones out of the fixed 68 units.
        stats->Flags = Qt::AlignLeft | Qt::AlignTop;
    }

    // The last two sections differ in names only, so one loop builds both from this table. Var is
    // the prefix completed with hdr or data, and Pic the one completed with 1 to 3.
    const struct {
        const char *Page, *Header, *Title, *Hdr, *Detail, *Footer, *Pics, *Var, *Pic;
    } last[] = {{"Page16", "Header9", "Анализ феномена \"Белого халата\"", "MasterDataWhiteHdr", "DetailDataWhiteData",
                 "Footer8", "MasterDataPresWhitePics", "pres_white_table_", "PictureWhite"},
                {"Page17", "Header10", "Сравнительный анализ двух интервалов", "MasterDataCmpHdr", "DetailDataCmpData",
                 "Footer7", "MasterDataPresCmpPics", "pres_cmp_table_", "PictureCmp"}};
    const std::vector<double> three = {278, 220, 220};
    for (const auto &l : last) {
        p = NewPage(r, QString::fromLatin1(l.Page));
        Caption(p, QString::fromLatin1(l.Header), QString::fromUtf8(l.Title));
        b = Band(p, TBand::MasterData, QString::fromLatin1(l.Hdr), kRow * 2);
        b->TableHead = true;
        // For Page16 this gives the memos MasterDataWhiteHdrMemo1 to 3 showing
        // [pres_white_table_hdr1] to 3.
        Cells(b, QString::fromLatin1(l.Hdr) + QStringLiteral("Memo"), QString::fromLatin1(l.Var) + QStringLiteral("hdr"),
              three, true, kRow * 2);
        RowLines(b);
        // Both pages use frxUserDataSet09, so a change to its row count reaches the white-coat
        // table and the comparison table alike.
        b = Band(p, TBand::MasterData, QString::fromLatin1(l.Detail), kRow, r.FindDataSet(QStringLiteral("frxUserDataSet09")));
        Cells(b, QString::fromLatin1(l.Detail) + QStringLiteral("Memo"), QString::fromLatin1(l.Var) + QStringLiteral("data"),
              three);
        RowLines(b);
        Band(p, TBand::MasterData, QString::fromLatin1(l.Footer), 8);
        b = Band(p, TBand::MasterData, QString::fromLatin1(l.Pics), 0);
        const QString pic = QString::fromLatin1(l.Pic);
        Pictures(b, QStringLiteral("Тренды САД, ДАД, ЧП"),
                 {pic + QStringLiteral("1"), pic + QStringLiteral("2"), pic + QStringLiteral("3")});
    }
}

} // namespace

void BuildPresReportTemplate(TReport &r)
{
    r.DocumentName = QStringLiteral("Отчет АД");
    // The footer of every sheet prints [TotalPages], a number known only after the whole report
    // has been laid out once.
    r.TwoPass = true;
    const struct {
        const char *Name;
        int Rows;
    } dataSets[] = {{"frxUserDataSet01", 1},  {"frxUserDataSet01a", 1}, {"frxUserDataSet02", 37},
                    {"frxUserDataSet02a", 1}, {"frxUserDataSet03", 0},  {"frxUserDataSet04", 10},
                    {"frxUserDataSet05", 0},  {"frxUserDataSet06", 10}, {"frxUserDataSet07", 4},
                    {"frxUserDataSet08", 0},  {"frxUserDataSet09", 10}};
    // The sets must exist before the builders run, since those look them up by name with
    // FindDataSet while making their bands. The counts are starting values; sets with 0 rows wait
    // for the form to give them a count from the examination.
    for (const auto &d : dataSets)
        r.AddDataSet(QString::fromLatin1(d.Name))->RangeEndCount = d.Rows;
    // The builders add pages in report order. Pages with ContinuePrevious depend on the page added
    // just before them, so moving a builder or a page changes what they continue.
    BuildCardPages(r);
    BuildTablePages(r);
    BuildChartPages(r);
    BuildAnalysisPages(r);
    BuildLastPages(r);
}
