#pragma once
// The bracketed names of the nine ECG reports and their values. Each report
// resolves its own names first, then the names all reports share; a name
// nobody knows prints "-".
#include <QString>

#include <optional>

class TEcgReportSource;
class TStringList4;

struct TEcgReportContext {
    const TEcgReportSource *Source = nullptr;
    double PrintTime = 0;          // days since 1899-12-30
    int ArithmRecNo = 0;           // RecNo of report 01's detail rows
    int DeviationRecNo = 0;        // RecNo of report 05's detail rows
    QString HealthOfficeName;      // printed as stored
    QString ShortHealthOfficeName; // printed as stored, may be empty
};

namespace EcgReportTexts {
// Branding of the page footers, in one place.
extern const char *const ManufacturerShortName;
extern const char *const ManufacturerPhone;
QString SoftwareShortInfo();
} // namespace EcgReportTexts

// "05 марта 2014 года".
QString GetPrintDateText(double printTime);
// "hh:nn:ss" with its own pattern; no shared formatting state is touched.
QString GetPrintTimeText(double printTime);

// The fourteen shared names; nullopt for any other.
std::optional<QString> GetCommonReportValue(const TEcgReportContext &context, const QString &name);
// Report `part` 0..8: own names, then shared names, then "-".
QString GetEcgReportValue(int part, const TEcgReportContext &context, const QString &name);
// One cell of the deviation count table for printing: "" for a missing row
// or an empty description; sub-items (leading blank) indented by eight blanks.
QString GetDeviationTableCell(const TStringList4 &table, int row, int column);
