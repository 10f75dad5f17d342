/*
 * Turns the records of an exam into display texts, row colours and column widths, without drawing
 * anything. A fill runs from FillExamTableText, which walks the record list, through
 * FillMeasurementRow to FillMethodColumns, all writing cells by logical column id. Those ids are
 * shared by the column table, the visibility flags and the cell writers, so a moved column must
 * move in all of them. Cells are filled whether or not their column is visible; LogicalExamColumn
 * leads from a grid column back to its id.
 */
#include "PresExamTableText.h"

#include "bpdata/PresCardNodes.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

// The position in this table is the column id. The same six captions repeat from ids 5, 11 and 17,
// matching the groups in ExamColumnGroups.
const TExamColumnDef kColumns[ExamColumnCount] = {
    {"#", 32},   {"День", 32}, {"Время", 40}, {"Тип", 40},  {"Плж", 40},   {"САД", 36},  {"СрАД", 36},
    {"ДАД", 36}, {"ПАД", 36},  {"ИДП", 36},   {"ЧП", 34},   {"САД", 36},   {"СрАД", 36}, {"ДАД", 36},
    {"ПАД", 36}, {"ИДП", 36},  {"ЧП", 34},    {"САД", 36},  {"СрАД", 36},  {"ДАД", 36},  {"ПАД", 36},
    {"ИДП", 36}, {"ЧП", 34},   {"Реж", 34},   {"Инфо", 120},
};

// The body-position column is painted as a picture; its text only marks it.
const QString kBodyPositionText = QStringLiteral("х");

// Writes one method's block of six cells from firstCol on, in the caption order of kColumns;
// firstCol is 5 or 11 here.
void FillMethodColumns(TStringMatrix &m, int row, int firstCol, int sad, int mean, int dad, int hr)
{
    m.SetCell(firstCol, row, QString::number(sad));
    m.SetCell(firstCol + 1, row, QString::number(mean));
    m.SetCell(firstCol + 2, row, QString::number(dad));
    // Widened before subtracting so that extreme values cannot overflow int; 120 and 80 give 40.
    m.SetCell(firstCol + 3, row, QString::number(qint64(sad) - dad));
    m.SetCell(firstCol + 4, row, QString::number(DoubleProduct(sad, hr)));
    m.SetCell(firstCol + 5, row, QString::number(hr));
}

// Fills the blocks from columns 5, 11 and 17 independently, so one method may show an error beside
// the other's values. A failed block gets text in its first cell and leaves its other cells
// unwritten.
void FillMeasurementRow(const TAdExamRecord &r, int row, int number, const QString &cardFormat,
                        bool hasKorotkoff, TStringMatrix &m)
{
    const TAdDataRecord &d = r.Data;
    m.SetCell(0, row, QString::number(number));
    m.SetCell(3, row, GetRecordTypeText(r));
    m.SetCell(4, row, kBodyPositionText);
    // With Korotkoff data a failed method shows dashes here, and the code appears in column 17 if
    // the whole record failed. Without it the code must stand here, as the column sets for such
    // cards hide column 17.
    auto methodErrorText = [&](int code) {
        return hasKorotkoff ? QStringLiteral("---") : GetMeasurementErrorCode(cardFormat, code);
    };
    if (d.Error != 0)
        m.SetCell(5, row, methodErrorText(d.Error));
    else
        FillMethodColumns(m, row, 5, OscSadC(d), OscMean(d), OscDadC(d), d.Hr);
    if (d.KorError != 0)
        m.SetCell(11, row, methodErrorText(d.KorError));
    else
        FillMethodColumns(m, row, 11, KorSadC(d), KorotkoffMean(d), KorDadC(d), d.KorHr);
    if (!r.IsSuccessful()) {
        // A failed record reports the error of the method its mode names first: KorError for the
        // two Korotkoff-led modes, else Error.
        const bool korSource = r.AnalyseMode == adamKorotkoff || r.AnalyseMode == adamKorThenOsc;
        m.SetCell(17, row, GetMeasurementErrorCode(cardFormat, korSource ? d.KorError : d.Error));
    } else {
        const auto value = [&](int param) { return TPresExam::GetRecordParam(param, &r); };
        m.SetCell(17, row, QString::number(value(apkSad)));
        m.SetCell(18, row, QString::number(value(apkMean)));
        m.SetCell(19, row, QString::number(value(apkDad)));
        m.SetCell(20, row, QString::number(value(apkPulsePressure)));
        m.SetCell(21, row, QString::number(value(apkDoubleProduct)));
        m.SetCell(22, row, QString::number(value(apkHeartRate)));
        m.SetCell(23, row, AnalyseModeText(r.AnalyseMode));
    }
}

} // namespace

const TExamColumnDef &ExamColumn(int id)
{
    // Out-of-range ids are clamped instead of failing: -1 gives column 0, 30 gives column 24.
    return kColumns[std::clamp(id, 0, ExamColumnCount - 1)];
}

TExamColumnFlags LoadExamTableColumns(const QString &list)
{
    // Splitting an empty string would yield one empty item and so hide column 0; an empty list
    // instead leaves all columns to the padding below, which shows them.
    QStringList items = list.isEmpty() ? QStringList() : list.split(QLatin1Char(','));
    while (items.size() < ExamColumnCount)
        items << QStringLiteral("1");
    TExamColumnFlags flags{};
    for (int i = 0; i < ExamColumnCount; ++i)
        flags[size_t(i)] = items[i] == QLatin1String("1");
    return flags;
}

// Ids outside the table are skipped, and first > last gives 0. Columns 0 to 4 all visible make
// 32+32+40+40+40 = 184; with column 4 hidden, 144.
int GetColumnSpanWidth(const TExamColumnFlags &flags, int first, int last)
{
    int width = 0;
    for (int id = std::max(first, 0); id <= last && id < ExamColumnCount; ++id)
        if (flags[size_t(id)])
            width += kColumns[id].Width;
    return width;
}

// Counts visible columns from the left until gridCol is reached. With only column 4 hidden, grid
// column 3 is id 3 and grid column 4 is id 5.
int LogicalExamColumn(const TExamColumnFlags &flags, int gridCol)
{
    if (gridCol < 0)
        return -1;
    for (int id = 0, visible = 0; id < ExamColumnCount; ++id) {
        if (!flags[size_t(id)])
            continue;
        if (visible == gridCol)
            return id;
        ++visible;
    }
    return -1;
}

QString GetMeasurementErrorCode(const QString &cardFormat, int code)
{
    QString text = QStringLiteral("Ошибка ");
    if (cardFormat == QLatin1String("kx40"))
        text += QLatin1Char('A');
    else if (cardFormat == QLatin1String("rt22m"))
        text += QLatin1Char('B');
    else
        text += QLatin1Char('X');
    // Pads to two digits: 7 becomes "07", 12 stays as it is and 123 is not cut.
    if (code < 10)
        text += QLatin1Char('0');
    return text + QString::number(code);
}

QString GetRecordCommentText(const TAdExamRecord &record)
{
    // Static, so the pattern is built once and not for each row of a fill.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList parts;
    for (const QString &line : record.Comment.split(lineBreak)) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            parts << t;
    }
    return parts.join(QLatin1Char(' '));
}

QString GetRecordTypeText(const TAdExamRecord &record)
{
    QString text;
    switch (record.Data.MeasureType) {
    case 0: text = QStringLiteral("Ручн"); break;
    case 1: text = QStringLiteral("Смад"); break;
    default: text = QStringLiteral("-"); break;
    }
    return record.IsEdited() ? QLatin1Char('*') + text : text;
}

QString AnalyseModeText(int mode)
{
    // fromUtf8 is needed below because the Cyrillic letters are multi-byte in these char strings.
    static const char *const texts[4] = {"О", "А", "О+А", "А+О"};
    return QString::fromUtf8(texts[std::clamp(mode, 0, 3)]);
}

// Row i is record i of RecordList, events included, so a row number can index the records. The
// clear matters because many cells are skipped for events and failed measurements.
void FillExamTableText(const TPresExam &exam, const QString &cardFormat, bool hasKorotkoff, TStringMatrix &m)
{
    m.Clear();
    m.Resize(ExamColumnCount, int(exam.RecordList.size()));
    // Counts measurements alone: a measurement, an event and a measurement show 1, no number and
    // 2.
    int number = 0;
    for (size_t i = 0; i < exam.RecordList.size(); ++i) {
        const TAdExamRecord &r = *exam.RecordList[i];
        const int row = int(i);
        m.SetCell(1, row, QString::number(r.Data.Day));
        m.SetCell(2, row, FormatTimeOfDay(r.GetEffectiveTime()));
        if (r.Kind == adrMeasurement)
            FillMeasurementRow(r, row, ++number, cardFormat, hasKorotkoff, m);
        else
            m.SetCell(3, row, QStringLiteral("Событие: ") + r.Description);
        m.SetCell(24, row, GetRecordCommentText(r));
    }
}

// The order of the tests ranks the states: a failed record that is also excluded counts as failed,
// and an automatic exclusion hides a manual one.
TExamRowClass ExamRowClass(const TAdExamRecord &record)
{
    if (record.Kind == adrEvent)
        return ercEvent;
    if (!record.IsSuccessful())
        return ercFailed;
    if (record.AutoExclusion != 0)
        return ercAutoExcluded;
    if (record.ExcludeReason != 0)
        return ercManualExcluded;
    return ercNormal;
}

void ExamRowColors(TExamRowClass cls, bool selected, int32_t &background, int32_t &text)
{
    // Indexed by TExamRowClass, so both orders must agree. With blue in the high byte, 0xD0D0FF
    // for failed rows is a light red.
    static const int32_t kBackground[5] = {0xD0FFD0, 0xD0D0FF, 0xD0D0D0, 0xFFD0D0, 0xFFFFFF};
    const int32_t own = kBackground[cls];
    // A selected row swaps its class colour into the text, so its state still shows on the blue
    // selection background.
    if (selected) {
        background = 0xC04040;
        text = own;
    } else {
        background = own;
        text = 0x000000;
    }
}
