#pragma once
// HTML as an engine of an older generation lays it out: wkhtmltopdf's
// QtWebKit, the same class of engine as mail readers and the viewers built
// into programs, printed to an A4 PDF with no margins.
#include <QString>

namespace WebKitRender {

// Whether wkhtmltopdf can be run.
bool Available();
// The page printed to PDF in a scratch folder; with `withoutArial` the
// engine is shown a font set without Arial and without the faces that
// stand in for it (Liberation Sans). The PDF's path, empty when it could
// not be printed.
QString ToPdf(const QString &html, bool withoutArial = false);
// The names of the fonts a PDF embeds.
QString PdfFonts(const QString &pdf);

} // namespace WebKitRender
