#pragma once
// Documents as an office suite lays them out: converted to PDF by
// LibreOffice (with a profile of its own per conversion), then read back
// with poppler's tools as a reader of the printout would see them.
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

namespace OfficeRender {

// Whether LibreOffice can be run.
bool Available();
// The document converted to PDF in a scratch folder: the PDF's path, empty
// when it could not be converted. `pages` ("195-238") keeps the PDF to those
// pages of the printout: a long workbook is laid out whole but written in
// part, in a fraction of the time.
QString ToPdf(const QString &document, const QString &pages = QString());
// The text of each page of a PDF, runs side by side kept apart.
QStringList PageTexts(const QString &pdf);

struct TWord {
    int Page = 0;  // from 0
    QString Text;
    QRectF Box;    // points from the page's top-left corner
};
// Every word of a PDF with its box.
std::vector<TWord> Words(const QString &pdf);

} // namespace OfficeRender
