#include "OfficeRender.h"

#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

namespace OfficeRender {

bool Available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("libreoffice")).isEmpty();
}

namespace {

// Each element named `name` of poppler's XML of a PDF, with its page (from 0).
template <typename F>
void ForEachOnPages(QXmlStreamReader &r, const char *name, F each)
{
    int page = -1;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == QLatin1String("page"))
            ++page;
        else if (r.name() == QLatin1String(name))
            each(page, r.attributes());
    }
}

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
    ForEachOnPages(r, "word", [&out, &r](int page, const QXmlStreamAttributes &a) {
        TWord w;
        w.Page = page;
        w.Box = QRectF(QPointF(a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble()),
                       QPointF(a.value(QLatin1String("xMax")).toDouble(), a.value(QLatin1String("yMax")).toDouble()));
        w.Text = r.readElementText();
        out.push_back(w);
    });
    return out;
}

std::vector<TPicture> Pictures(const QString &pdf)
{
    std::vector<TPicture> out;
    if (pdf.isEmpty())
        return out;
    // poppler's converter to XML names each picture's place; it writes the
    // pictures' files beside its output, in a folder of their own.
    const QDir dir(TestPaths::ScratchDir());
    QProcess convert;
    convert.setWorkingDirectory(dir.path());
    convert.start(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-q"), QStringLiteral("-zoom"),
                                                QStringLiteral("1"), QFileInfo(pdf).absoluteFilePath(), dir.filePath(QStringLiteral("pictures"))});
    if (!convert.waitForFinished(120000))
        return out;
    QFile xml(dir.filePath(QStringLiteral("pictures.xml")));
    if (!xml.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader r(&xml);
    ForEachOnPages(r, "image", [&out](int page, const QXmlStreamAttributes &a) {
        out.push_back({page, QRectF(a.value(QLatin1String("left")).toDouble(), a.value(QLatin1String("top")).toDouble(),
                                    a.value(QLatin1String("width")).toDouble(), a.value(QLatin1String("height")).toDouble())});
    });
    return out;
}

// The heights (points from the page's top) at which a line runs across
// the whole of `across` (points) on page `page` of a PDF, as poppler
// draws it at 144 dpi: the middle of each run of dark pixel rows.
std::vector<double> RulesAcross(const QString &pdf, int page, const QRectF &across, std::vector<double> *thickness)
{
    const QString prefix = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("rules"));
    QProcess draw;
    draw.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-gray"),
                                            QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-f"),
                                            QString::number(page + 1), QStringLiteral("-l"), QString::number(page + 1),
                                            pdf, prefix});
    std::vector<double> out;
    if (!draw.waitForFinished(60000))
        return out;
    const QImage image(prefix + QStringLiteral(".png"));
    const double scale = 2.0; // pixels a point
    const int x0 = int(across.left() * scale), x1 = int(across.right() * scale);
    const int y0 = std::max(0, int(across.top() * scale)), y1 = std::min(image.height(), int(across.bottom() * scale));
    int runStart = -1;
    for (int y = y0; y <= y1; ++y) {
        int dark = 0;
        if (y < y1)
            for (int x = x0; x < x1; ++x)
                dark += qGray(image.pixel(x, y)) < 230;
        const bool rule = y < y1 && dark >= (x1 - x0) * 95 / 100;
        if (rule && runStart < 0)
            runStart = y;
        if (!rule && runStart >= 0) {
            out.push_back((runStart + y) / 2.0 / scale);
            if (thickness)
                thickness->push_back((y - runStart) / scale);
            runStart = -1;
        }
    }
    return out;
}

std::vector<TStroke> StrokesAcross(const QString &pdf, int page)
{
    const QString svg = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("page.svg"));
    QProcess draw;
    draw.start(QStringLiteral("pdftocairo"), {QStringLiteral("-svg"), QStringLiteral("-f"), QString::number(page + 1),
                                              QStringLiteral("-l"), QString::number(page + 1), pdf, svg});
    std::vector<TStroke> out;
    QFile file(svg);
    if (!draw.waitForFinished(60000) || !file.open(QIODevice::ReadOnly))
        return out;
    // <path style="fill:none;stroke-width:W;..." d="M x y L x y " transform="matrix(a,0,0,d,e,f)"/>
    static const QRegularExpression stroke(QStringLiteral(
        R"re(<path style="fill:none;stroke-width:([0-9.]+);[^"]*" d="M ([-0-9.]+) ([-0-9.]+) L ([-0-9.]+) ([-0-9.]+) ")re"
        R"re((?: transform="matrix\(([-0-9.]+),0,0,([-0-9.]+),([-0-9.]+),([-0-9.]+)\)")?)re"));
    const QString text = QString::fromUtf8(file.readAll());
    for (auto it = stroke.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(3) != m.captured(5))
            continue;
        const bool mapped = !m.captured(6).isEmpty();
        const double a = mapped ? m.captured(6).toDouble() : 1, d = mapped ? m.captured(7).toDouble() : 1;
        const double e = mapped ? m.captured(8).toDouble() : 0, f = mapped ? m.captured(9).toDouble() : 0;
        const double x1 = a * m.captured(2).toDouble() + e, x2 = a * m.captured(4).toDouble() + e;
        out.push_back({d * m.captured(3).toDouble() + f, std::min(x1, x2), std::max(x1, x2),
                       m.captured(1).toDouble() * std::abs(d)});
    }
    return out;
}

} // namespace OfficeRender
