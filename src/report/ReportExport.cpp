#include "ReportExport.h"

#include "ReportPreview.h"
#include "ReportSheet.h"
#include "Common/AtomicSave.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>

#include <gif_lib.h>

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

QString SheetPath(const QString &path, const QString &ext, int index, int count)
{
    QString base = path;
    if (base.endsWith(ext, Qt::CaseInsensitive))
        base.chop(ext.size());
    return count > 1 ? base + QLatin1Char('_') + QString::number(index + 1) + ext : base + ext;
}

} // namespace

bool ExportPdf(const TPreparedPages &pages, const QString &path, const TPdfInfo &info, QString *error)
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
            if (!PaintSheets(writer, dpi, pages, 0, pages.GetCount() - 1))
                return Fail(error, QStringLiteral("Не удалось создать документ PDF"));
        }
    }
    return AtomicSave::WriteFile(path, bytes, error);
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
    QByteArray bytes;
    auto write = [](GifFileType *gif, const GifByteType *data, int length) -> int {
        static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), length);
        return length;
    };
    int err = 0;
    GifFileType *gif = EGifOpen(&bytes, write, &err);
    if (!gif) {
        Fail(error, QString::fromUtf8(GifErrorString(err)));
        return {};
    }
    int colours = 2;
    while (colours < image.colorCount())
        colours *= 2;
    ColorMapObject *map = GifMakeMapObject(colours, nullptr);
    for (int i = 0; i < colours; ++i) {
        const QRgb c = i < image.colorCount() ? image.color(i) : qRgb(0, 0, 0);
        map->Colors[i] = GifColorType{static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                                      static_cast<GifByteType>(qBlue(c))};
    }
    bool ok = EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < image.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifByteType *>(image.constScanLine(y)), image.width()) == GIF_OK;
    if (!ok)
        Fail(error, QString::fromUtf8(GifErrorString(gif->Error)));
    GifFreeMapObject(map);
    EGifCloseFile(gif, &err);
    return ok ? bytes : QByteArray();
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
                Fail(error, writer.errorString());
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
