// Texts and layout of the measurement table, the string matrix behind it, the
// conclusion values and the shared table-painting helpers, without a window.
#include "PresStatsFixture.h"
#include "TestApp.h"

#include "bpview/PresConclusionValues.h"
#include "bpview/PresExamTablePage.h"
#include "bpview/PresExamTableText.h"
#include "bpview/PresGridPaint.h"
#include "bpview/StringMatrix.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace PresStatsFixture;

// The event is the second record of the exam, so one fill shows how measurements and events share
// the same 25 columns.
TEST(ExamTableText, MeasurementColumnsWithCorrectionsAndSources)
{
    TPresExam exam;
    Reset(exam);
    TAdExamRecord *r = AddMeasurement(exam, At(0, 9, 5), 131, 85, 72, 100);
    r->Data.KorSad = 128;
    r->Data.KorDad = 83;
    r->Data.KorHr = 71;
    r->Data.KorError = 0;
    r->Data.OscCorrection = 1;
    r->Data.OscSadOffset = 5;
    r->Data.OscDadOffset = -3;
    // In this mode, with KorError 0, the result columns 17 to 22 repeat the Korotkoff columns 11
    // to 16, and column 23 reads "А+О".
    r->AnalyseMode = adamKorThenOsc;
    r->Data.MeasureType = 1;
    // The copy has to be taken before Sad changes to 132: the star in "*Смад" comes from the
    // difference between Data and SourceData.
    r->SourceData = r->Data;
    r->Data.Sad = 132; // edited
    AddEvent(exam, At(0, 9, 30))->Description = QStringLiteral("Сон");
    exam.RecordList[1]->Comment = QStringLiteral("  a  b \r\n\r\n \t\nc");
    exam.NumberRecordDays();
    TStringMatrix m;
    FillExamTableText(exam, QStringLiteral("rt22m"), true, m);
    // The matrix is turned against the screen table: its first index is the column id, 0 to 24,
    // and its second is the record.
    ASSERT_EQ(m.GetRowCount(), 25);
    ASSERT_EQ(m.GetColCount(), 2);
    const QStringList row0 = [&] {
        QStringList cells;
        for (int id = 0; id < 25; ++id)
            cells << m.GetCell(id, 0);
        return cells;
    }();
    // Oscillometry: 132 + 5, mean rescaled (137 - 82) x (100 - 85) / (132 - 85) + 82 = 99.55 -> 100,
    // DAD 85 - 3, double product 137 x 72 / 100 = 98.64 -> 98 (truncated).
    // Korotkoff: mean round(45 / 3) + 83 = 98; source of the result: Korotkoff (mode 3).
    const QStringList expected = {"1",   "1",   "09:05", "*Смад", "х",  "137", "100", "82", "55",
                                  "98",  "72",  "128",   "98",    "83", "45",  "90",  "71", "128",
                                  "98",  "83",  "45",    "90",    "71", "А+О", ""};
    EXPECT_EQ(row0, expected);
    // An event gets no number in column 0; its description goes into the type column 3 behind a
    // prefix.
    EXPECT_EQ(m.GetCell(0, 1), QString());
    EXPECT_EQ(m.GetCell(3, 1), QStringLiteral("Событие: Сон"));
    // A comment is flattened to one line: each line is trimmed, blank ones are dropped and the
    // rest are joined by one space, while the two spaces inside "a  b" stay.
    EXPECT_EQ(m.GetCell(24, 1), QStringLiteral("a  b c"));
}

TEST(ExamTableText, ErrorCellsByMethodAndFormat)
{
    TPresExam exam;
    Reset(exam);
    TAdExamRecord *r = AddMeasurement(exam, At(0, 10, 0), 120, 80, 70);
    r->Data.Error = 7;
    r->Data.KorError = 0;
    r->Data.KorSad = 118;
    r->Data.KorDad = 79;
    r->Data.KorHr = 69;
    r->AnalyseMode = adamOscThenKor; // oscillometry failed: Korotkoff takes over
    TStringMatrix m;
    FillExamTableText(exam, QStringLiteral("kx40"), true, m);
    // Column 5 belongs to oscillometry alone, so it shows the failure even though the result
    // column 17 has the Korotkoff 118.
    EXPECT_EQ(m.GetCell(5, 0), QStringLiteral("---"));
    EXPECT_EQ(m.GetCell(6, 0), QString());
    EXPECT_EQ(m.GetCell(17, 0), QStringLiteral("118"));
    EXPECT_EQ(m.GetCell(23, 0), QStringLiteral("О+А"));
    r->AnalyseMode = adamOscillometric; // now failed
    // Both the mode and the third argument differ from the first fill. The same matrix is reused,
    // so column 23, which held "О+А", must come back empty and not keep its old text.
    FillExamTableText(exam, QStringLiteral("kx40"), false, m);
    EXPECT_EQ(m.GetCell(5, 0), QStringLiteral("Ошибка A07"));
    EXPECT_EQ(m.GetCell(17, 0), QStringLiteral("Ошибка A07"));
    EXPECT_EQ(m.GetCell(18, 0), QString());
    EXPECT_EQ(m.GetCell(23, 0), QString());
    EXPECT_EQ(ExamRowClass(*r), ercFailed);

    const struct {
        const char *format;
        int code;
        const char *text;
    } labels[] = {{"kx40", 14, "Ошибка A14"}, {"rt22m", 3, "Ошибка B03"}, {"", 5, "Ошибка X05"}, {"rt22m", 20, "Ошибка B20"}};
    for (const auto &c : labels)
        EXPECT_EQ(GetMeasurementErrorCode(QString::fromLatin1(c.format), c.code), QString::fromUtf8(c.text));
    const struct {
        int mode;
        const char *text;
    } modes[] = {{0, "О"}, {1, "А"}, {2, "О+А"}, {3, "А+О"}, {-1, "О"}, {9, "А+О"}};
    for (const auto &c : modes)
        EXPECT_EQ(AnalyseModeText(c.mode), QString::fromUtf8(c.text));
}

TEST(ExamTableText, RowClassesAndColours)
{
    TAdExamRecord r;
    r.Kind = adrMeasurement;
    // A missing Korotkoff result alone does not make the row a failed one.
    r.Data.KorError = AdKorErrorNoResult;
    int32_t bg = 0, fg = 0;
    EXPECT_EQ(ExamRowClass(r), ercNormal);
    ExamRowColors(ercNormal, true, bg, fg);
    EXPECT_EQ(bg, 0xC04040);
    EXPECT_EQ(fg, 0xFFFFFF);
    r.ExcludeReason = 2;
    EXPECT_EQ(ExamRowClass(r), ercManualExcluded);
    // ExcludeReason is still 2 here, so this checks precedence: the automatic exclusion wins over
    // the manual one.
    r.AutoExclusion = adxAdaptation;
    EXPECT_EQ(ExamRowClass(r), ercAutoExcluded);
    ExamRowColors(ercAutoExcluded, false, bg, fg);
    EXPECT_EQ(bg, 0xD0D0D0);
    EXPECT_EQ(fg, 0);
    ExamRowColors(ercEvent, true, bg, fg);
    EXPECT_EQ(fg, 0xD0FFD0);
    // Both exclusions are still set; the record kind is stronger than either.
    r.Kind = adrEvent;
    EXPECT_EQ(ExamRowClass(r), ercEvent);
    // Type texts and the edited mark.
    TAdExamRecord m;
    m.Data.MeasureType = 0;
    EXPECT_EQ(GetRecordTypeText(m), QStringLiteral("Ручн"));
    m.Data.MeasureType = 7;
    EXPECT_EQ(GetRecordTypeText(m), QStringLiteral("-"));
    m.Data.MeasureType = 1;
    m.Data.KorError = 3;
    EXPECT_EQ(GetRecordTypeText(m), QStringLiteral("*Смад"));
    // With the same code in the source the star goes away, so the mark is worked out by comparison
    // on each call and is not a stored flag.
    m.SourceData.KorError = 3;
    EXPECT_EQ(GetRecordTypeText(m), QStringLiteral("Смад"));
}

TEST(ExamTableText, ColumnFlagsAndWidths)
{
    auto shown = [](const TExamColumnFlags &f) {
        int n = 0;
        for (bool b : f)
            n += b;
        return n;
    };
    EXPECT_EQ(shown(LoadExamTableColumns(QString())), 25);
    // Columns past the end of the saved text stay shown: three zeros hide ids 0 to 2 and leave 25
    // - 3 = 22.
    const TExamColumnFlags three = LoadExamTableColumns(QStringLiteral("0,0,0"));
    EXPECT_EQ(shown(three), 22);
    EXPECT_FALSE(three[2]);
    EXPECT_TRUE(three[3]);
    // Neither the word "true" nor the number 2 counts as shown.
    EXPECT_FALSE(LoadExamTableColumns(QStringLiteral("true,2,1"))[0]);
    EXPECT_FALSE(LoadExamTableColumns(QStringLiteral("true,2,1"))[1]);
    // The text has 29 zeros, more than there are columns; the surplus ones must be ignored.
    EXPECT_EQ(shown(LoadExamTableColumns(QString(29, QLatin1Char('0')).replace(QStringLiteral("0"), QStringLiteral("0,")))), 0);
    // Ids 6, 8 and 9 are hidden, and those from 10 on are shown because the text ends before them.
    TExamColumnFlags f = LoadExamTableColumns(QStringLiteral("1,1,1,1,1,1,0,1,0,0"));
    // Both ends of the span count and hidden columns add nothing, so 5 to 10 sums ids 5, 7 and 10.
    // A reversed span is 0 wide.
    EXPECT_EQ(GetColumnSpanWidth(f, 5, 10), 36 + 36 + 34);
    EXPECT_EQ(GetColumnSpanWidth(f, 7, 5), 0);
    // Turns a position among the shown columns into an id: ids 0 to 5 fill positions 0 to 5, id 6
    // is hidden, so position 6 is id 7. A position past the last shown column gives -1.
    EXPECT_EQ(LogicalExamColumn(f, 6), 7);
    EXPECT_EQ(LogicalExamColumn(f, 30), -1);
    int all = 0;
    for (int id = 0; id < ExamColumnCount; ++id)
        all += ExamColumn(id).Width;
    EXPECT_EQ(all, 980);
}

TEST(StringMatrix, ResizeKeepsTextsAndIgnoresOutOfRange)
{
    TStringMatrix m;
    EXPECT_EQ(m.GetRowCount(), 0);
    EXPECT_EQ(m.GetCell(0, 0), QString());
    m.Resize(25, 3);
    m.SetCell(24, 2, QStringLiteral("x"));
    // Each of these three writes is just outside the 25 x 3 size and must be dropped without
    // disturbing the stored cell.
    m.SetCell(25, 0, QStringLiteral("y"));
    m.SetCell(0, 3, QStringLiteral("y"));
    m.SetCell(-1, 0, QStringLiteral("y"));
    EXPECT_EQ(m.GetCell(24, 2), QStringLiteral("x"));
    // With no rows the matrix reports no columns either, whatever count was asked for.
    m.Resize(0, 5);
    EXPECT_EQ(m.GetColCount(), 0);
    m.Resize(-3, -1);
    EXPECT_EQ(m.GetRowCount(), 0);
    m.Resize(2, 2);
    m.SetCell(1, 1, QStringLiteral("k"));
    // Changing the column count must keep each text at its own row and column, both when growing
    // and when shrinking back; new cells are empty.
    m.Resize(3, 4);
    EXPECT_EQ(m.GetCell(1, 1), QStringLiteral("k"));
    EXPECT_EQ(m.GetCell(2, 3), QString());
    m.Resize(2, 2);
    EXPECT_EQ(m.GetCell(1, 1), QStringLiteral("k"));
}

TEST(ConclusionValues, IntervalsCorrectionsAndExpertEdits)
{
    const struct {
        int minutes;
        const char *text;
    } intervals[] = {{0, ""}, {30, "30 мин."}, {60, "1 ч."}, {90, "1 ч. 30 мин."}};
    for (const auto &c : intervals)
        EXPECT_EQ(FormatIntervalMinutes(c.minutes), QString::fromUtf8(c.text));

    TPresCardDocument card;
    Reset(card);
    card.Header.ExamMethod = 1;
    card.Header.CuffSize = 2;
    card.Header.DeviceName = QStringLiteral("РТ-22М");
    card.AnalyseParams.DayInterval = 15;
    // The array counts from 0 and the value names from 1, so index 2 fills the exam_spec3 names.
    // Intervals left unset add no name at all, which is why IndexOfName gives -1 below.
    card.AnalyseParams.SpecIntervals[2] = {TimeOfDay(13, 0), TimeOfDay(14, 30), 20};
    // Excluding a measurement is not an expert correction: exam_stat_modify_exist still says that
    // none was made.
    AddMeasurement(card, At(0, 10, 0), 120)->ExcludeReason = 1;
    TPresValueList v;
    SetConclusionValues(card, v);
    EXPECT_EQ(v.Value(QStringLiteral("exam_method")), QStringLiteral("Осциллометрия"));
    EXPECT_EQ(v.Value(QStringLiteral("exam_cuff_size")), QStringLiteral("Взрослая плечевая средняя"));
    EXPECT_EQ(v.Value(QStringLiteral("exam_day_begin")), QStringLiteral("07:00"));
    EXPECT_EQ(v.Value(QStringLiteral("exam_night_end")), QStringLiteral("07:00"));
    EXPECT_EQ(v.Value(QStringLiteral("exam_day_interval")), QStringLiteral("15 мин."));
    EXPECT_EQ(v.IndexOfName(QStringLiteral("exam_night_interval")), -1);
    EXPECT_EQ(v.IndexOfName(QStringLiteral("exam_spec1_begin")), -1);
    EXPECT_EQ(v.Value(QStringLiteral("exam_spec3_end")), QStringLiteral("14:30"));
    EXPECT_EQ(v.Value(QStringLiteral("exam_spec3_interval")), QStringLiteral("20 мин."));
    EXPECT_EQ(v.Value(QStringLiteral("exam_stat_verify_exist")),
              QStringLiteral("Корректировка по результатам контрольных измерений не проводилась"));
    EXPECT_EQ(v.Value(QStringLiteral("exam_stat_modify_exist")), QStringLiteral("Экспертная коррекция данных АД не проводилась"));
    card.RecordList[0]->Data.Error = 4; // a changed error code alone counts
    card.AnalyseParams.KorCorrection = 1;
    // The second fill goes into the same list, so new texts have to replace those already stored
    // under the same names.
    SetConclusionValues(card, v);
    EXPECT_EQ(v.Value(QStringLiteral("exam_stat_modify_exist")), QStringLiteral("Проведена экспертная коррекция данных АД"));
    EXPECT_EQ(v.Value(QStringLiteral("exam_stat_verify_exist")),
              QStringLiteral("Проведена корректировка по результатам контрольных измерений"));
}

TEST(AnalysisTablePaint, ScaleColorFrameAndColumnSharing)
{
    // Channels are cut, not rounded: 255 x 0.92 = 234.6 gives 234. Above the range they stop at
    // 255, as 200 x 1.5 = 300 does below.
    EXPECT_EQ(ScaleColor(Qt::white, 0.92), QColor(234, 234, 234));
    EXPECT_EQ(ScaleColor(QColor(232, 192, 224), 0.92), QColor(213, 176, 206));
    EXPECT_EQ(ScaleColor(QColor(255, 10, 200), 1.5), QColor(255, 15, 255));

    QImage img(10, 6, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&img);
        DrawCellFrame(p, QRect(0, 0, 10, 6));
    }
    // White runs along the left and top edges and takes the corners (0, 5) and (9, 0) from the
    // grey right and bottom edges; the black inside is left untouched.
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(0, 5), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(9, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(9, 3), qRgb(128, 128, 128));
    EXPECT_EQ(img.pixel(4, 5), qRgb(128, 128, 128));
    EXPECT_EQ(img.pixel(4, 3), qRgb(0, 0, 0));

    TestApp::EnsureApp();
    TStringGrid grid;
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.SetColCount(6);
    grid.SetColWidths(0, 99);
    grid.resize(100 + 761, 200); // 761 pixels right of the name column
    grid.show();
    FitGridColumns(&grid, 1, 150);
    // Five columns share 761 pixels at 152 each, one of them for the grid line, which leaves a
    // width of 151. The odd pixel goes to the last column, hence 152.
    for (int c = 1; c <= 4; ++c)
        EXPECT_EQ(grid.ColWidths(c), 151);
    EXPECT_EQ(grid.ColWidths(5), 152);
    grid.resize(80, 200); // narrower than the name column
    FitGridColumns(&grid, 1, 150);
    // With no room left the third argument acts as the smallest width, and the last column gets no
    // extra.
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(grid.ColWidths(c), 150);

    QStringList lines;
    const QFontMetrics metrics(grid.font());
    EXPECT_EQ(GetTextLinesHeight(lines, QStringLiteral("a\nb"), metrics), 2 * metrics.height());
    EXPECT_EQ(lines.size(), 2);
}

TEST(ExamTableText, BodyPositionsOutsideTheRangeShowTheEndPictures)
{
    // Pixmaps need the application object to exist first. They are compared as images because
    // QImage compares by content.
    TestApp::EnsureApp();
    EXPECT_EQ(TPresExamTablePage::BodyPositionPicture(-1).toImage(), TPresExamTablePage::BodyPositionPicture(0).toImage());
    EXPECT_EQ(TPresExamTablePage::BodyPositionPicture(12).toImage(), TPresExamTablePage::BodyPositionPicture(8).toImage());
    // Guards the two checks above, which would also pass if every position gave the same picture.
    EXPECT_NE(TPresExamTablePage::BodyPositionPicture(1).toImage(), TPresExamTablePage::BodyPositionPicture(8).toImage());
}
