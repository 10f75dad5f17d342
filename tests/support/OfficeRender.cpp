#include "OfficeRender.h"

#include "TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

namespace OfficeRender {

bool Available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("libreoffice")).isEmpty();
}

QString Convert(const QString &document, const QString &filter, const QString &extension)
{
    const QString work = TestPaths::ScratchDir();
    QProcess office;
    office.start(QStringLiteral("libreoffice"),
                 {QStringLiteral("-env:UserInstallation=") +
                      QUrl::fromLocalFile(QDir(work).filePath(QStringLiteral("profile"))).toString(),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter,
                  QStringLiteral("--outdir"), work, document});
    if (!office.waitForFinished(600000) || office.exitCode() != 0)
        return {};
    const QString converted = QDir(work).filePath(QFileInfo(document).completeBaseName() + extension);
    return QFileInfo::exists(converted) ? converted : QString();
}

QString ToPdf(const QString &document)
{
    return Convert(document, QStringLiteral("pdf"), QStringLiteral(".pdf"));
}

QStringList PageTexts(const QString &pdf)
{
    if (pdf.isEmpty())
        return {};
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished(60000))
        return {};
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

std::vector<TWord> Words(const QString &pdf)
{
    std::vector<TWord> out;
    if (pdf.isEmpty())
        return out;
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished(60000))
        return out;
    QXmlStreamReader r(text.readAllStandardOutput());
    int page = -1;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == QLatin1String("page")) {
            ++page;
        } else if (r.name() == QLatin1String("word")) {
            const auto a = r.attributes();
            TWord w;
            w.Page = page;
            w.Box = QRectF(QPointF(a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble()),
                           QPointF(a.value(QLatin1String("xMax")).toDouble(), a.value(QLatin1String("yMax")).toDouble()));
            w.Text = r.readElementText();
            out.push_back(w);
        }
    }
    return out;
}

} // namespace OfficeRender
