#pragma once
// A document edited as a user edits it in LibreOffice Writer, through the
// office suite's own scripting interface (Python-UNO): tables' rows
// deleted and inserted, a row's last two cells merged, texts typed on at
// the end of a cell; laid out to PDF before and after the edit, in one run
// of the suite.
#include <QString>
#include <QStringList>

namespace OfficeEdit {

// Whether the suite and its scripting interface can be run; otherwise why not.
QString Unavailable();

struct TEdit {
    QStringList DeleteRowsWith;  // each: the table row whose cell holds this text
    QString AppendTo;            // a cell holding this text ...
    QString Appended;            // ... gets this typed at its end
    QString InsertRowBelow;      // empty rows inserted below the row whose cell holds this text
    QStringList AlsoLayOut;      // other documents laid out to PDF as they are, in the same run
    int InsertedRows = 1;        // how many rows go below InsertRowBelow's, one after the other
    QString MergeLastCellsOf;    // the last two cells of the row whose cell holds this text merged ...
    QString TypedInMerged;       // ... and this typed at the merged cell's end
};
struct TResult {
    QString Before; // the document as opened, laid out to PDF
    QString After;  // the same after the edit
    QStringList Also; // the other documents' PDFs, in their order
    int HeadingTables = 0;         // the document's tables that repeat their head rows, as read
    bool ReadsRtfHeadings = false; // whether the suite reads an RTF's head rows (\trhdr) at all
    QString Error;  // what went wrong, empty when all were made
};
TResult EditAndLayOut(const QString &document, const TEdit &edit);

} // namespace OfficeEdit
