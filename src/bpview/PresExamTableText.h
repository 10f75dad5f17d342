#pragma once
// Texts, colours and column layout of the measurement table, apart from the
// grid that shows them: one row per record (measurements and events in time
// order), 25 logical columns of which the user chooses the visible ones.
#include "StringMatrix.h"
#include "bpdata/PresExam.h"

#include <QString>
#include <array>
#include <cstdint>

constexpr int ExamColumnCount = 25;
using TExamColumnFlags = std::array<bool, ExamColumnCount>;

struct TExamColumnDef {
    const char *Title;
    int Width;
};
const TExamColumnDef &ExamColumn(int id);

// The four column groups of the upper header strip: ids and caption.
struct TExamColumnGroup {
    int First, Last;
    const char *Caption;
};
constexpr TExamColumnGroup ExamColumnGroups[4] = {
    {0, 4, ""}, {5, 10, "Осциллометрия"}, {11, 16, "Тоны Короткова"}, {17, 23, "Итоговые данные"}};

// Column sets of cards without Korotkoff data: the newer recorder shows the
// body position, the older one has none.
inline const QString ExamColumnsNoKorotkoffRt22m = QStringLiteral("1,1,1,1,1,1,1,1,1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,1");
inline const QString ExamColumnsNoKorotkoffKx40 = QStringLiteral("1,1,1,1,0,1,1,1,1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,1");

// Flags from a comma list: item i shows column i when it is exactly "1"; a
// missing item shows its column, items past the 25th are ignored.
TExamColumnFlags LoadExamTableColumns(const QString &list);
// Summed widths of the visible columns first..last.
int GetColumnSpanWidth(const TExamColumnFlags &flags, int first, int last);
// Logical column of a visible (grid) column; -1 when there is none.
int LogicalExamColumn(const TExamColumnFlags &flags, int gridCol);

// "Ошибка A07" (older recorder), "Ошибка B12" (newer), "Ошибка X05" (other).
QString GetMeasurementErrorCode(const QString &cardFormat, int code);
// The comment's lines trimmed, blank ones dropped, joined with single blanks.
QString GetRecordCommentText(const TAdExamRecord &record);
// "Ручн" / "Смад" / "-", with a leading "*" when the values were edited.
QString GetRecordTypeText(const TAdExamRecord &record);
// "О", "А", "О+А", "А+О" for modes 0..3; other modes clamped.
QString AnalyseModeText(int mode);

// Clears `text` and writes every cell: 25 rows (column ids) x records.
void FillExamTableText(const TPresExam &exam, const QString &cardFormat, bool hasKorotkoff,
                       TStringMatrix &text);

// State class of a row, first match wins.
enum TExamRowClass { ercEvent, ercFailed, ercAutoExcluded, ercManualExcluded, ercNormal };
TExamRowClass ExamRowClass(const TAdExamRecord &record);
// Background and text colour of a row as 0x00BBGGRR values.
void ExamRowColors(TExamRowClass cls, bool selected, int32_t &background, int32_t &text);
