#pragma once
// HTML as an engine of an older generation lays it out: wkhtmltopdf's
// QtWebKit, the same class of engine as mail readers and the viewers built
// into programs, printed to an A4 PDF with no margins.
#include <QString>

namespace WebKitRender {

// Whether wkhtmltopdf can be run.
bool Available();
// The fonts the engine is shown: the system's, the system's without Arial
// (as on a machine that has Liberation Sans only), or without Arial and
// without the faces that stand in for it (Liberation Sans).
enum class TFonts { System, WithoutArial, WithoutArialOrTwins };
// The page printed to PDF in a scratch folder. The PDF's path, empty when
// it could not be printed.
QString ToPdf(const QString &html, TFonts fonts = TFonts::System);
// The names of the fonts a PDF embeds.
QString PdfFonts(const QString &pdf);

} // namespace WebKitRender
