#pragma once
// The report's sections as the chooser offers them, the two saved print
// settings texts, and the report section list the print form and the
// report's values read. No widget here: the chooser maps its check boxes
// onto these rows.
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class TPresExam;
class TPresValueList;

struct TPresSectionRow {
    const char *Control; // check box or radio button name
    const char *Caption;
    int Bit;             // bit of the saved mask, -1 for none
    const char *Key;     // name in the report section list
    const char *Parent;  // the control whose check enables this one, or null
};

// The 22 rows in the chooser's order ("RadioButton02" has no bit: it is the
// opposite of bit 12).
const std::vector<TPresSectionRow> &PresSectionRows();
// The rows whose check alone makes a report (sub-items and the two radio
// buttons do not count on their own).
bool IsPresTopSection(const TPresSectionRow &row);

// Parameter names by correlation index 0..5.
const QStringList &PresCorrParamNames();
// X index * 256 + Y index.
inline int PresCorrPairCode(int x, int y) { return x * 256 + y; }

// The first comma-separated item as a number; 0 when missing or not a number.
int ParsePresPrintMainConfig(const QString &text);
// Six row bit sets (bit j = column j); missing or non-numeric items are 0.
std::array<int, 6> ParsePresPrintCorrConfig(const QString &text);
QString FormatPresPrintCorrConfig(const std::array<int, 6> &rows);

// "(Анализ произведен по ...)" from the methods of the successful
// measurements (current values; exclusions play no part).
QString PresAnalysisTypeText(const TPresExam &exam);

// Report section list: "Тип_карты", then every row's key with "1" when that
// control is enabled and checked (absent otherwise), with "Тип_анализа"
// placed after "Только_участвующие_в_анализе".
struct TPresSectionState {
    bool Checked = false;
    bool Enabled = true;
};
void BuildPresSectionList(const QString &cardFormat, const std::vector<TPresSectionState> &rows,
                          const QString &analysisType, TPresValueList &list);
// A key is chosen when its value is not empty.
bool IsPresSectionChosen(const TPresValueList &list, const QString &key);
