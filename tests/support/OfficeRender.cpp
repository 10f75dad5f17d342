#include "OfficeRender.h"

#include "TestPaths.h"

#include <QDir>
#include <QFile>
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

namespace {

// The profile every conversion of this test program uses: made by the
// first, only read by the others (the tests of a program run one by one).
QString Profile()
{
    static const QString profile = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("profile"));
    return profile;
}

// The documents converted by `filter` in one run, each into a file ending in
// `extension`; empty paths for those that were not.
QStringList ConvertAll(const QStringList &documents, const QString &filter, const QString &extension)
{
    QStringList converted;
    if (documents.isEmpty())
        return converted;
    // Each document goes in under a name of its own: two documents of one
    // name (a report's RTF and its workbook) would be converted to one file.
    const QDir work(TestPaths::ScratchDir());
    QStringList inputs;
    for (int i = 0; i < documents.size(); ++i) {
        const QString suffix = QFileInfo(documents[i]).suffix();
        const QString input = work.filePath(QStringLiteral("%1%2").arg(i + 1).arg(suffix.isEmpty() ? QString()
                                                                                 : QLatin1Char('.') + suffix));
        inputs << (QFile::copy(documents[i], input) ? input : QString());
    }
    const QDir out(work.filePath(QStringLiteral("out")));
    QDir().mkpath(out.path());
    QStringList arguments{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(Profile()).toString(),
                          QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter,
                          QStringLiteral("--outdir"), out.path()};
    for (const QString &input : inputs)
        if (!input.isEmpty())
            arguments << input;
    QProcess office;
    office.start(QStringLiteral("libreoffice"), arguments);
    const bool ran = office.waitForFinished(600000) && office.exitCode() == 0;
    for (const QString &input : inputs) {
        const QString file = out.filePath(QFileInfo(input).completeBaseName() + extension);
        converted << (ran && !input.isEmpty() && QFileInfo::exists(file) ? file : QString());
    }
    return converted;
}

} // namespace

QString Convert(const QString &document, const QString &filter, const QString &extension)
{
    return ConvertAll({document}, filter, extension).value(0);
}

QString ToPdf(const QString &document)
{
    return ToPdfs({document}).value(0);
}

QStringList ToPdfs(const QStringList &documents)
{
    return ConvertAll(documents, QStringLiteral("pdf"), QStringLiteral(".pdf"));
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
