#include "ReportExport.h"

#include "ReportPictureStream.h"
#include "ReportPreview.h"
#include "ReportSheet.h"
#include "Common/AtomicSave.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>


namespace Report {

namespace {

QString XmlText(const QString &s)
{
    return s.toHtmlEscaped();
}

// Author, subject and keywords travel in the document's XMP packet; the
// platform's writer sets only the title and the creator in its info block.
QByteArray XmpPacket(const TPdfInfo &info)
{
    const QString xmp = QStringLiteral(
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n"
        "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>\n"
        "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%3</rdf:li></rdf:Alt></dc:description>\n"
        "<xmp:CreatorTool>%4</xmp:CreatorTool>\n<pdf:Producer>%5</pdf:Producer>\n<pdf:Keywords>%6</pdf:Keywords>\n"
        "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>")
        .arg(XmlText(info.Title), XmlText(info.Author), XmlText(info.Subject), XmlText(info.Creator),
             XmlText(info.Producer), XmlText(info.Keywords));
    return xmp.toUtf8();
}

bool Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// A text string of the document information: UTF-16 with its byte order
// mark, in hex, so no character of the value can end the string early.
QByteArray PdfTextString(const QString &text)
{
    QByteArray utf16("\xFE\xFF");
    for (const QChar c : text) {
        utf16 += char(c.unicode() >> 8);
        utf16 += char(c.unicode() & 0xFF);
    }
    return '<' + utf16.toHex().toUpper() + '>';
}

QString SheetPath(const QString &path, const QString &ext, int index, int count)
{
    QString base = path;
    if (base.endsWith(ext, Qt::CaseInsensitive))
        base.chop(ext.size());
    return count > 1 ? base + QLatin1Char('_') + QString::number(index + 1) + ext : JoinExtension(base, ext);
}

} // namespace

QString JoinExtension(QString base, const QString &extension)
{
    // A name ending in an initial ("Ёжиков Щ.Ю.") would meet the extension's dot.
    if (base.endsWith(QLatin1Char('.')))
        while (base.endsWith(QLatin1Char('.')) || base.endsWith(QLatin1Char(' ')))
            base.chop(1);
    return base + extension;
}

QByteArray SetPdfInfo(const QByteArray &pdf, const TPdfInfo &info)
{
    // The platform's writer puts its own name in the producer and has no
    // author or subject, so the document gets an incremental update: a new
    // information dictionary, an xref section for it alone and a trailer
    // that points to it and, through /Prev, to everything written before.
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    const qsizetype trailer = pdf.lastIndexOf("trailer");
    if (startxref < 0 || trailer < 0 || trailer > startxref)
        return {};
    bool ok = false;
    const qlonglong previous = pdf.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok)
        return {};
    const QByteArray dict = pdf.mid(trailer, startxref - trailer);
    auto entry = [&dict](const char *key, const char *pattern) {
        const QRegularExpression re(QString::fromLatin1(key) + QString::fromLatin1(pattern));
        return re.match(QString::fromLatin1(dict)).captured(1).toLatin1();
    };
    const QByteArray size = entry("/Size", "\\s+(\\d+)");
    const QByteArray root = entry("/Root", "\\s+(\\d+\\s+\\d+\\s+R)");
    const QByteArray id = entry("/ID", "\\s*(\\[[^\\]]*\\])");
    const qlonglong object = size.toLongLong(&ok);
    if (!ok || root.isEmpty())
        return {};
    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    const qsizetype infoOffset = out.size();
    out += QByteArray::number(object) + " 0 obj\n<<\n/Title " + PdfTextString(info.Title) + "\n/Author " +
           PdfTextString(info.Author) + "\n/Subject " + PdfTextString(info.Subject) + "\n/Keywords " +
           PdfTextString(info.Keywords) + "\n/Creator " + PdfTextString(info.Creator) + "\n/Producer " +
           PdfTextString(info.Producer) + "\n/CreationDate (D:" +
           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)\n>>\nendobj\n";
    const qsizetype xref = out.size();
    out += "xref\n" + QByteArray::number(object) + " 1\n" +
           QByteArray::number(infoOffset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<<\n/Size " + QByteArray::number(object + 1) + "\n/Root " + root + "\n/Info " +
           QByteArray::number(object) + " 0 R\n" + (id.isEmpty() ? QByteArray() : "/ID " + id + "\n") + "/Prev " +
           QByteArray::number(previous) + "\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

bool ExportPdf(const TPreparedPages &pages, const QString &path, const TPdfInfo &info, QString *error,
               const TSheetWritten &written)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        const int dpi = 600;
        writer.setResolution(dpi);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(info.Title);
        writer.setCreator(info.Creator);
        writer.setDocumentXmpMetadata(XmpPacket(info));
        if (pages.GetCount() == 0) {
            QPainter blank(&writer); // a document needs one page
        } else {
            if (!PaintSheets(writer, dpi, pages, 0, pages.GetCount() - 1, written))
                return Fail(error, QStringLiteral("Не удалось создать документ PDF"));
        }
    }
    const QByteArray withInfo = SetPdfInfo(bytes, info);
    if (withInfo.isEmpty())
        return Fail(error, QStringLiteral("Не удалось создать документ PDF"));
    return AtomicSave::WriteFile(path, withInfo, error);
}

QString PictureExtension(TPictureFormat format)
{
    switch (format) {
    case TPictureFormat::Bmp:
        return QStringLiteral(".bmp");
    case TPictureFormat::Jpeg:
        return QStringLiteral(".jpg");
    case TPictureFormat::Tiff:
        return QStringLiteral(".tif");
    case TPictureFormat::Gif:
        return QStringLiteral(".gif");
    }
    return QString();
}

QByteArray EncodeGif(const QImage &source, QString *error)
{
    // Sheets are mostly black on white; a fixed ordered palette keeps the
    // colours of the pictures without dithering noise in the texts.
    const QImage image = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    const std::unique_ptr<TPictureStream> gif = NewGifStream(image.width(), image.height(), image.colorTable());
    QByteArray bytes;
    if (gif->AddRows(image))
        bytes = gif->Finish();
    if (bytes.isEmpty())
        Fail(error, QStringLiteral("Не удалось записать картинку GIF"));
    return bytes;
}

QStringList ExportPictures(const TPreparedPages &pages, const QString &path, TPictureFormat format, int dpi,
                           QString *error)
{
    const QString ext = PictureExtension(format);
    QStringList written;
    for (int i = 0; i < pages.GetCount(); ++i) {
        const QImage image = pages.Sheet(i).Render(dpi);
        QByteArray bytes;
        if (format == TPictureFormat::Gif) {
            bytes = EncodeGif(image, error);
        } else {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, format == TPictureFormat::Bmp    ? "bmp"
                                         : format == TPictureFormat::Jpeg ? "jpeg"
                                                                          : "tiff");
            if (format == TPictureFormat::Jpeg)
                writer.setQuality(90);
            if (format == TPictureFormat::Tiff)
                writer.setCompression(1);
            if (!writer.write(image)) {
                Fail(error, image.isNull() ? QStringLiteral("недостаточно памяти для картинки листа")
                                           : QStringLiteral("картинку листа не удалось закодировать"));
                bytes.clear();
            }
        }
        const QString file = SheetPath(path, ext, i, pages.GetCount());
        if (bytes.isEmpty() || !AtomicSave::WriteFile(file, bytes, error))
            return {};
        written << file;
    }
    return written;
}

} // namespace Report
