#pragma once
// HTML as a browser lays it out: printed to PDF, or photographed, by a
// headless browser (Chromium) with a profile of its own per run.
#include <QSize>
#include <QString>

namespace BrowserRender {

// Whether a browser can be run.
bool Available();
// The page printed to PDF in a scratch folder: the PDF's path, empty when
// it could not be printed.
QString ToPdf(const QString &html);
// A picture of the page's top in a window of `window` pixels: the PNG's
// path, empty when none could be made.
QString Screenshot(const QString &html, const QSize &window);

} // namespace BrowserRender
