/*
 * Runs headless Chromium as a child process, waits for it and hands back the path of the file it
 * wrote. ToPdf and Screenshot choose the output path and the option that goes with it; Run does
 * the work and turns a timeout, a non-zero exit code or a missing output file into an empty path.
 */
#include "BrowserRender.h"

#include "TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace BrowserRender {

namespace {

QString Browser()
{
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

QString Run(const QString &html, const QString &option, const QString &output, const QStringList &more = {})
{
    const QString work = TestPaths::ScratchDir();
    QProcess browser;
    browser.start(Browser(), QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                                         QStringLiteral("--disable-gpu"), QStringLiteral("--no-pdf-header-footer"),
                                         QStringLiteral("--user-data-dir=") + QDir(work).filePath(QStringLiteral("profile")),
                                         option + output} +
                                 more + QStringList{QUrl::fromLocalFile(QFileInfo(html).absoluteFilePath()).toString()});
    // The wait ends after five minutes at most, and at once with false when the browser could not
    // be started.
    if (!browser.waitForFinished(300000) || browser.exitCode() != 0)
        return {};
    return QFileInfo::exists(output) ? output : QString();
}

} // namespace

bool Available()
{
    return !Browser().isEmpty();
}

QString ToPdf(const QString &html)
{
    // Only the last suffix is replaced: "a.b.html" becomes "a.b.pdf".
    const QString pdf = QDir(TestPaths::ScratchDir()).filePath(QFileInfo(html).completeBaseName() + QStringLiteral(".pdf"));
    return Run(html, QStringLiteral("--print-to-pdf="), pdf);
}

QString Screenshot(const QString &html, const QSize &window)
{
    const QString png = QDir(TestPaths::ScratchDir()).filePath(QFileInfo(html).completeBaseName() + QStringLiteral(".png"));
    return Run(html, QStringLiteral("--screenshot="), png,
               {QStringLiteral("--window-size=%1,%2").arg(window.width()).arg(window.height())});
}

} // namespace BrowserRender
