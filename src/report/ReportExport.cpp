/*
 * Turns prepared pages into one PDF or into a set of numbered pictures. A PDF is composed in
 * memory, gets its information dictionary appended by SetPdfInfo and only then goes to disk. For
 * pictures, SheetFiles makes the names, PlanSheetSet compares them with what the folder holds,
 * SheetSetQuestion words that plan for the user and RemoveLeftovers deletes the old files it
 * lists. The plan has to be made before the pictures are written, since afterwards the new files
 * themselves would count as existing ones.
 */
#include "ReportExport.h"

#include "ReportExportRun.h"
#include "ReportPictureStream.h"
#include "ReportPreview.h"
#include "ReportSheet.h"
#include "Common/AtomicSave.h"
#include "Common/FileNameSanitizer.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <algorithm>


namespace Report {

namespace {

// Escapes the characters that are markup in XML, so a title with an ampersand or an angle bracket
// cannot break the packet.
QString XmlText(const QString &s)
{
    return s.toHtmlEscaped();
}

// Author, subject and keywords travel in the document's XMP packet; the
// platform's writer sets only the title and the creator in its info block.
QByteArray XmpPacket(const TPdfInfo &info)
{
    // All six values go into a single arg call, which fills the places in one pass. Chained calls
    // would also replace a "%2" that happens to stand in the title.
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

// Always returns false, so a caller can set the message and leave in one statement. The error
// pointer may be null.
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
    // The letter A comes out as <FEFF0041>. Characters outside the basic plane are already two
    // surrogate units in a QString, and each is written high byte first, as UTF-16 requires.
    QByteArray utf16("\xFE\xFF");
    for (const QChar c : text) {
        utf16 += char(c.unicode() >> 8);
        utf16 += char(c.unicode() & 0xFF);
    }
    return '<' + utf16.toHex().toUpper() + '>';
}

} // namespace

QString JoinExtension(QString base, const QString &extension)
{
    // A name ending in an initial ("Ёжиков Щ.Ю.") would meet the extension's dot.
    return TrimNameEnd(base) + extension;
}

QByteArray SetPdfInfo(const QByteArray &pdf, const TPdfInfo &info)
{
    // The platform's writer puts its own name in the producer and has no
    // author or subject, so the document gets an incremental update: a new
    // information dictionary, an xref section for it alone and a trailer
    // that points to it and, through /Prev, to everything written before.
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    // The last trailer is the one in force, and its dictionary must stand before the last
    // startxref. A document without a classic trailer gives an empty result.
    const qsizetype trailer = pdf.lastIndexOf("trailer");
    if (startxref < 0 || trailer < 0 || trailer > startxref)
        return {};
    bool ok = false;
    // Skips the nine letters of "startxref" and takes the first line after them: from "1234", a
    // line end and "%%EOF" it reads 1234, the offset of the previous xref section.
    const qlonglong previous = pdf.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok)
        return {};
    const QByteArray dict = pdf.mid(trailer, startxref - trailer);
    // Gives the first captured group of the key's value, or an empty array when the trailer lacks
    // the key.
    auto entry = [&dict](const char *key, const char *pattern) {
        const QRegularExpression re(QString::fromLatin1(key) + QString::fromLatin1(pattern));
        return re.match(QString::fromLatin1(dict)).captured(1).toLatin1();
    };
    const QByteArray size = entry("/Size", "\\s+(\\d+)");
    const QByteArray root = entry("/Root", "\\s+(\\d+\\s+\\d+\\s+R)");
    const QByteArray id = entry("/ID", "\\s*(\\[[^\\]]*\\])");
    // /Size is one more than the highest object number in use, so it is itself the next free
    // number. With /Size 42 the dictionary becomes object 42 and the new trailer says 43.
    const qlonglong object = size.toLongLong(&ok);
    if (!ok || root.isEmpty())
        return {};
    // The old bytes are copied unchanged, since the offsets in the earlier xref sections count
    // from the start of the file.
    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    // Taken after the line end is added and just before the object is appended: the xref entry
    // must point at the object's first digit.
    const qsizetype infoOffset = out.size();
    out += QByteArray::number(object) + " 0 obj\n<<\n/Title " + PdfTextString(info.Title) + "\n/Author " +
           PdfTextString(info.Author) + "\n/Subject " + PdfTextString(info.Subject) + "\n/Keywords " +
           PdfTextString(info.Keywords) + "\n/Creator " + PdfTextString(info.Creator) + "\n/Producer " +
           PdfTextString(info.Producer) + "\n/CreationDate (D:" +
           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)\n>>\nendobj\n";
    const qsizetype xref = out.size();
    // One subsection with a single entry. The format wants entries of exactly 20 bytes, hence the
    // ten padded digits and the space before the line end.
    out += "xref\n" + QByteArray::number(object) + " 1\n" +
           QByteArray::number(infoOffset).rightJustified(10, '0') + " 00000 n \n";
    // /Root is repeated because a reader starts from the newest trailer; /ID is carried over only
    // when the document had one.
    out += "trailer\n<<\n/Size " + QByteArray::number(object + 1) + "\n/Root " + root + "\n/Info " +
           QByteArray::number(object) + " 0 R\n" + (id.isEmpty() ? QByteArray() : "/ID " + id + "\n") + "/Prev " +
           QByteArray::number(previous) + "\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray ComposePdf(const TPreparedPages &pages, const TPdfInfo &info, QString *error, const TSheetWritten &written,
                      const std::function<bool()> &stop)
{
    QByteArray bytes;
    {
        // This block ends the life of the writer and its buffer before bytes is read, so the
        // document is finished by the time SetPdfInfo searches it for its trailer.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // The same resolution goes to the writer and to PaintSheets; if they differed, the sheets
        // would be painted at the wrong scale.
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
            if (!PaintSheets(writer, dpi, pages, 0, pages.GetCount() - 1, written, stop)) {
                Fail(error, QStringLiteral("Не удалось создать документ PDF"));
                return {};
            }
        }
    }
    // A stop noticed here returns an empty array without setting an error text.
    if (stop && stop())
        return {};
    const QByteArray withInfo = SetPdfInfo(bytes, info);
    if (withInfo.isEmpty())
        Fail(error, QStringLiteral("Не удалось создать документ PDF"));
    return withInfo;
}

bool ExportPdf(const TPreparedPages &pages, const QString &path, const TPdfInfo &info, QString *error,
               const TSheetWritten &written)
{
    // Nothing is written unless the whole document was composed, so a failure up to here leaves an
    // earlier file at the path untouched.
    const QByteArray bytes = ComposePdf(pages, info, error, written);
    return !bytes.isEmpty() && AtomicSave::WriteFile(path, bytes, error);
}

QString PictureExtension(TPictureFormat format)
{
    // The extensions carry their dot, because SheetFiles joins them to the name as they are.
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
    // The whole picture is handed over as one block of rows. If that fails, bytes stays empty and
    // takes the same error path as an empty result from Finish.
    if (gif->AddRows(image))
        bytes = gif->Finish();
    if (bytes.isEmpty())
        Fail(error, QStringLiteral("Не удалось записать картинку GIF"));
    return bytes;
}

QByteArray EncodeSheet(const QImage &image, TPictureFormat format, QString *error)
{
    if (format == TPictureFormat::Gif)
        return EncodeGif(image, error);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // GIF has already returned above, so the last branch is reached for TIFF.
    QImageWriter writer(&buffer, format == TPictureFormat::Bmp    ? "bmp"
                                 : format == TPictureFormat::Jpeg ? "jpeg"
                                                                  : "tiff");
    if (format == TPictureFormat::Jpeg)
        writer.setQuality(90);
    if (format == TPictureFormat::Tiff)
        writer.setCompression(1);
    if (!writer.write(image)) {
        // A null image is reported as lack of memory, any other failure as an encoding error.
        Fail(error, image.isNull() ? QStringLiteral("недостаточно памяти для картинки листа")
                                   : QStringLiteral("картинку листа не удалось закодировать"));
        return {};
    }
    return bytes;
}

namespace {

// "q_07.jpg" → 7; -1 for a name without a sheet number.
int SheetNumber(const QString &file)
{
    // At most nine digits are accepted, so the number always fits an int. The pattern is compiled
    // once and kept for later calls.
    static const QRegularExpression numbered(QStringLiteral("_(\\d{1,9})\\.[^./]*$"));
    const QRegularExpressionMatch m = numbered.match(file);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The file names of `files` for a question: runs of sheet numbers one after
// another as "first … last", at most a few runs, and the count.
QString NameRuns(QStringList files)
{
    // Names without a number compare as -1 and come first, in the order they were given.
    std::stable_sort(files.begin(), files.end(),
                     [](const QString &a, const QString &b) { return SheetNumber(a) < SheetNumber(b); });
    QStringList runs;
    constexpr int kMostRuns = 4;
    for (qsizetype i = 0; i < files.size();) {
        qsizetype end = i + 1;
        // Sheets 1, 2, 3 and 7 form two runs, "q_01.jpg … q_03.jpg" and "q_07.jpg". The test for a
        // number of at least 0 keeps an unnumbered name (-1) from running on into sheet 0.
        while (end < files.size() && SheetNumber(files[i]) >= 0 &&
               SheetNumber(files[end]) == SheetNumber(files[end - 1]) + 1)
            ++end;
        const QString first = QFileInfo(files[i]).fileName();
        const QString last = QFileInfo(files[end - 1]).fileName();
        // A fifth run is replaced by an ellipsis and ends the loop; the count appended below still
        // covers all the files.
        if (runs.size() == kMostRuns) {
            runs << QStringLiteral("…");
            break;
        }
        runs << (end - i == 1   ? first
                 : end - i == 2 ? first + QStringLiteral(", ") + last
                                : first + QStringLiteral(" … ") + last);
        i = end;
    }
    return runs.join(QStringLiteral(", ")) + QStringLiteral(" (файлов: %1)").arg(files.size());
}

} // namespace

QStringList SheetFiles(const QString &stem, const QString &extension, int count)
{
    if (count == 1)
        return {stem + extension};
    // Numbers are padded to the width of the count, so sorting by name gives the order of the
    // sheets: 12 sheets run from "q_01" to "q_12". A single sheet gets no number at all.
    const int width = int(QString::number(count).size());
    QStringList files;
    for (int i = 1; i <= count; ++i)
        files << stem + QLatin1Char('_') + QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0')) + extension;
    return files;
}

bool ExportPictures(const TPreparedPages &pages, const QStringList &files, TPictureFormat format, int dpi,
                    QString *error, QString *failedPath, const TSheetWritten &written)
{
    // Checked before the encoder is made, so a list of the wrong length writes nothing.
    if (files.size() != pages.GetCount())
        return Fail(error, QStringLiteral("число файлов не совпадает с числом листов"));
    TSheetEncoder encoder(pages, format, dpi);
    return WritePictureSet(files, encoder, error, failedPath, nullptr, written);
}

// Only looks at the folder and changes nothing in it. Replaced holds the target files that already
// exist, Leftovers other files there whose names fit the same stem.
TSheetSet PlanSheetSet(const QStringList &files, const QString &stem, const QStringList &extensions)
{
    TSheetSet set;
    set.Files = files;
    for (const QString &file : files)
        if (AtomicSave::EntryExists(file))
            set.Replaced << file;
    const QFileInfo stemInfo(stem);
    const QDir folder = stemInfo.dir();
    const QString name = stemInfo.fileName();
    QStringList own;
    for (const QString &file : files)
        own << QFileInfo(file).fileName();
    // Hidden and system entries are asked for too, since the System filter is what makes Qt list
    // links whose target is gone.
    for (const QString &entry : folder.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!entry.startsWith(name) || own.contains(entry))
            continue;
        const QString tail = entry.mid(name.size());
        for (const QString &ext : extensions) {
            if (tail.size() < ext.size() || !tail.endsWith(ext, Qt::CaseInsensitive))
                continue;
            // For the stem "q", "q_07.jpg" leaves "_07" and counts as a leftover. "q_a.jpg" and
            // "q2_01.jpg" leave "_a" and "2_01" and are not touched.
            const QString number = tail.left(tail.size() - ext.size());
            // "q.jpg" (an earlier single sheet) or "q_<digits>.jpg".
            bool digits = number.size() > 1 && number.front() == QLatin1Char('_');
            // isDigit also accepts the digits of other scripts, so the second test limits the
            // match to 0–9, the digits SheetFiles writes.
            for (qsizetype i = 1; digits && i < number.size(); ++i)
                digits = number.at(i).isDigit() && number.at(i).unicode() < 0x80;
            if (number.isEmpty() || digits) {
                const QString path = folder.filePath(entry);
                const QFileInfo info(path);
                // isFile follows a link and is false when the target is gone, so links are tested
                // for separately. Devices and sockets that the System filter let in drop out here.
                if (info.isSymLink() || info.isFile())
                    set.Leftovers << path;
                // The first extension that fits settles the entry, so no file is listed twice.
                break;
            }
        }
    }
    return set;
}

QString SheetSetQuestion(const TSheetSet &set)
{
    // An empty string means there is nothing to ask about: no file would be replaced or deleted.
    if (set.Replaced.isEmpty() && set.Leftovers.isEmpty())
        return QString();
    QString text = QStringLiteral("Экспорт запишет картинки: ") + NameRuns(set.Files) + QStringLiteral(".\n");
    if (!set.Replaced.isEmpty())
        text += QStringLiteral("Уже существуют и будут заменены: ") + NameRuns(set.Replaced) + QStringLiteral(".\n");
    if (!set.Leftovers.isEmpty())
        text += QStringLiteral("Под тем же именем лежат картинки прежнего экспорта, они будут удалены: ") +
                NameRuns(set.Leftovers) + QStringLiteral(".\n");
    // The closing question names just what will happen: replacing, deleting or both.
    return text + (set.Leftovers.isEmpty() ? QStringLiteral("Заменить файлы?")
                                           : set.Replaced.isEmpty() ? QStringLiteral("Удалить прежние файлы?")
                                                                    : QStringLiteral("Заменить файлы и удалить прежние?"));
}

QStringList RemoveLeftovers(const TSheetSet &set)
{
    QStringList failed;
    // A file that was already gone is no failure. Only paths that still exist after the attempt
    // are returned, for the caller to report.
    for (const QString &file : set.Leftovers)
        if (!QFile::remove(file) && AtomicSave::EntryExists(file))
            failed << file;
    return failed;
}

} // namespace Report
