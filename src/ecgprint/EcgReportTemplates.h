#pragma once
// The nine ECG report definitions: bands, memos with bracketed names,
// picture places and data sets, found later by their component names
// ("Memo00PageNumber", "MemoReport", "Child1", "frxUserDataSet01a" ...).
#include <QString>

#include <memory>

namespace Report {
class TMemo;
class TReport;
}

inline constexpr int kEcgPartCount = 9;

// The list text and panel caption of part 0..8; "" for any other number.
QString EcgPartCaption(int part);
// The definition of report `part` (0..8), without hooks.
std::unique_ptr<Report::TReport> CreateEcgReport(int part);
// The assembly report: one A4 page with a placeholder memo.
std::unique_ptr<Report::TReport> CreateCommonReport();

// A strip sheet's caption (a fragment's class text, a full-ECG label's
// name), its text set for the row: on its one line as designed while the
// line holds it; else wrapping in its place, its row growing with its lines
// and the strips below moving down, so no letter runs past the cell.
void FitStripCaption(Report::TMemo *memo);
