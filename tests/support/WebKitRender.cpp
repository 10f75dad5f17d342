/*
 * Prints HTML to PDF by running wkhtmltopdf and lists a PDF's fonts by running pdffonts. Each
 * print gets its own scratch folder, which holds the PDF, the font configuration if one is needed,
 * and the engine's runtime directory. Failures come back as empty strings without a cause, so
 * callers should ask first whether the engine is there.
 */
#include "WebKitRender.h"

#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace WebKitRender {

namespace {

QString Program()
{
    return QStandardPaths::findExecutable(QStringLiteral("wkhtmltopdf"));
}

// The system's fonts less Arial, and less the faces fontconfig gives for it.
const char *const kWithoutArial = R"XML(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont>
    <rejectfont>
      <pattern><patelt name="family"><string>Arial</string></patelt></pattern>
%1    </rejectfont>
  </selectfont>
</fontconfig>
)XML";
const char *const kArialsTwins = R"XML(      <pattern><patelt name="family"><string>Liberation Sans</string></patelt></pattern>
      <pattern><patelt name="family"><string>Liberation Sans Narrow</string></patelt></pattern>
      <pattern><patelt name="family"><string>Arimo</string></patelt></pattern>
      <pattern><patelt name="family"><string>Helvetica</string></patelt></pattern>
)XML";

} // namespace

bool Available()
{
    return !Program().isEmpty();
}

QString ToPdf(const QString &html, TFonts fonts)
{
    const QDir work(TestPaths::ScratchDir());
    // The last suffix alone is replaced: card.v2.html gives card.v2-webkit.pdf.
    const QString pdf = work.filePath(QFileInfo(html).completeBaseName() + QStringLiteral("-webkit.pdf"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.path());
    if (fonts != TFonts::System) {
        QFile config(work.filePath(QStringLiteral("fonts.conf")));
        // FONTCONFIG_FILE replaces the default configuration, so the text includes the system's
        // own file and then rejects faces from it. The %1 place takes the further rejected
        // families, or nothing when only Arial is to go.
        const QByteArray text = QString::fromLatin1(kWithoutArial)
                                    .arg(fonts == TFonts::WithoutArialOrTwins ? QLatin1String(kArialsTwins) : QLatin1String())
                                    .toUtf8();
        if (!config.open(QIODevice::WriteOnly) || config.write(text) != text.size())
            return {};
        // Closing flushes the text to disk before the engine starts and reads it.
        config.close();
        env.insert(QStringLiteral("FONTCONFIG_FILE"), config.fileName());
    }
    QProcess engine;
    engine.setProcessEnvironment(env);
    engine.start(Program(), {QStringLiteral("--quiet"), QStringLiteral("--page-size"), QStringLiteral("A4"),
                             QStringLiteral("-T"), QStringLiteral("0"), QStringLiteral("-B"), QStringLiteral("0"),
                             QStringLiteral("-L"), QStringLiteral("0"), QStringLiteral("-R"), QStringLiteral("0"),
                             QStringLiteral("--disable-smart-shrinking"), QStringLiteral("--enable-local-file-access"),
                             QFileInfo(html).absoluteFilePath(), pdf});
    // The wait also returns false when the program could not be started. The limit is five
    // minutes; an engine still running then is killed as the QProcess goes out of scope.
    if (!engine.waitForFinished(300000) || engine.exitCode() != 0)
        return {};
    return QFileInfo::exists(pdf) ? pdf : QString();
}

QString PdfFonts(const QString &pdf)
{
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdf});
    // A failed start or a minute's timeout gives an empty string. The exit code is not looked at,
    // so what the tool printed is returned even if it failed.
    if (!fonts.waitForFinished(60000))
        return {};
    return QString::fromUtf8(fonts.readAllStandardOutput());
}

} // namespace WebKitRender
