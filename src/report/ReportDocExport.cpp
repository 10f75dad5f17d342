// The document writers of the export: RTF and HTML written here, the
// spreadsheet through libxlsxwriter. Texts go to their places on the sheet,
// pictures are embedded.
#include "ReportExport.h"

#include "ReportSheet.h"
#include "Common/AtomicSave.h"
#include "platform/SystemErrorText.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cerrno>
#include <map>
#include <set>

namespace Report {

namespace {

// 1/96 inch = 15 twips.
int Twips(double units)
{
    return static_cast<int>(units * 15.0 + 0.5);
}

QByteArray RtfEscape(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
            out += '\\';
            out += static_cast<char>(u);
        } else if (c == QLatin1Char('\n')) {
            out += "\\line ";
        } else if (u < 0x20) {
            out += ' ';
        } else if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            out += "\\u" + QByteArray::number(static_cast<short>(u)) + "?";
        }
    }
    return out;
}

QByteArray RtfAlign(int flags)
{
    if (flags & Qt::AlignRight)
        return "\\qr";
    if (flags & Qt::AlignHCenter)
        return "\\qc";
    return "\\ql";
}

QByteArray RtfFrame(const QRectF &r)
{
    return "\\pard\\plain\\pvpg\\phpg\\posx" + QByteArray::number(Twips(r.left())) + "\\posy" +
           QByteArray::number(Twips(r.top())) + "\\absw" + QByteArray::number(Twips(r.width())) + "\\absh-" +
           QByteArray::number(Twips(r.height()));
}

// A one-bit picture is written one bit a pixel.
QByteArray PngBytes(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The resolution a PNG of the image states (Qt writes it from the image's
// dots per metre).
double StatedDpi(int dotsPerMeter)
{
    return dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : kUnitsPerInch;
}

QString CssAlign(int flags)
{
    if (flags & Qt::AlignRight)
        return QStringLiteral("right");
    if (flags & Qt::AlignHCenter)
        return QStringLiteral("center");
    return QStringLiteral("left");
}

QString Px(double v)
{
    return QString::number(v, 'f', 1) + QStringLiteral("px");
}

QString HtmlRuns(const TSheetItem &item)
{
    QString out;
    for (const TTextRun &r : ItemRuns(item)) {
        if (r.Break)
            out += QStringLiteral("<br>");
        else if (r.Bold)
            out += QStringLiteral("<b>") + r.Text.toHtmlEscaped() + QStringLiteral("</b>");
        else
            out += r.Text.toHtmlEscaped();
    }
    return out;
}

// A cell text that is a plain number ("125", "-3", "0,25", "12.5"): its
// value and decimals. Leading zeros ("007") mark a code, kept as text, as are
// times, dates and anything with a unit.
bool CellNumber(const QString &text, double &value, int &decimals)
{
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9]\\d{0,14})([.,](\\d{1,9}))?$"));
    const QRegularExpressionMatch m = number.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    bool ok = false;
    value = QString(text.trimmed()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    decimals = int(m.captured(3).size());
    return ok;
}

} // namespace

bool ExportRtf(const TPreparedPages &pages, const QString &path, const QString &creator, QString *error)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\n"
                     "{\\info{\\author " +
                     RtfEscape(creator) + "}}\n\\paperw11906\\paperh16838\\margl0\\margr0\\margt0\\margb0\n";
    for (int i = 0; i < pages.GetCount(); ++i) {
        if (i > 0)
            rtf += "\\pard\\plain\\sect\\sectd\\sbkpage\n";
        for (const TSheetItem &item : pages.Sheet(i).Items) {
            if (item.Kind == TSheetItem::TextItem) {
                rtf += RtfFrame(item.Rect) + RtfAlign(item.Flags) + "\\f0\\fs" +
                       QByteArray::number(qRound(item.Font.pointSizeF() * 2)) + " ";
                for (const TTextRun &r : ItemRuns(item))
                    rtf += r.Break ? QByteArray("\\line ")
                                   : (r.Bold ? "{\\b " + RtfEscape(r.Text) + "}" : "{" + RtfEscape(r.Text) + "}");
                rtf += "\\par\n";
            } else if (item.Kind == TSheetItem::PictureItem) {
                const QImage image = ItemPicture(item);
                if (image.isNull())
                    continue;
                rtf += RtfFrame(item.Rect) + " {\\pict\\pngblip\\picw" + QByteArray::number(image.width()) +
                       "\\pich" + QByteArray::number(image.height()) + "\\picwgoal" +
                       QByteArray::number(Twips(item.Rect.width())) + "\\pichgoal" +
                       QByteArray::number(Twips(item.Rect.height())) + "\n" + PngBytes(image).toHex() +
                       "}\\par\n";
            }
        }
    }
    rtf += "}\n";
    return AtomicSave::WriteFile(path, rtf, error);
}

bool ExportHtml(const TPreparedPages &pages, const QString &path, const QString &title, QString *error)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
                   title.toHtmlEscaped() +
                   QStringLiteral("</title>\n<style>.sheet{position:relative;margin:8px auto;border:1px solid #bbb;"
                                  "page-break-after:always;overflow:hidden}"
                                  ".t{position:absolute;white-space:pre-wrap;overflow:hidden;margin:0}"
                                  ".p,.l{position:absolute}</style></head>\n<body>\n");
    for (int i = 0; i < pages.GetCount(); ++i) {
        const TSheet &sheet = pages.Sheet(i);
        html += QStringLiteral("<div class=\"sheet\" style=\"width:%1;height:%2\">\n")
                    .arg(Px(sheet.Size.width()), Px(sheet.Size.height()));
        for (const TSheetItem &item : sheet.Items) {
            const QRectF &r = item.Rect;
            const QString box = QStringLiteral("left:%1;top:%2;width:%3;height:%4")
                                    .arg(Px(r.left()), Px(r.top()), Px(r.width()), Px(r.height()));
            if (item.Kind == TSheetItem::TextItem) {
                html += QStringLiteral("<div class=\"t\" style=\"%1;font-family:'%2';font-size:%3pt;text-align:%4%5\">")
                            .arg(box, item.Font.family().toHtmlEscaped(), QString::number(item.Font.pointSizeF()),
                                 CssAlign(item.Flags),
                                 item.Font.bold() ? QStringLiteral(";font-weight:bold") : QString()) +
                        HtmlRuns(item) + QStringLiteral("</div>\n");
            } else if (item.Kind == TSheetItem::PictureItem) {
                const QImage image = ItemPicture(item);
                if (image.isNull())
                    continue;
                // A two-colour strip packs eight pixels a byte in a PNG; a
                // GIF would spend a byte on each before compressing.
                const bool twoColour = image.depth() == 1;
                const QByteArray bytes = twoColour ? PngBytes(image) : EncodeGif(image);
                html += QStringLiteral("<img class=\"p\" style=\"%1\" src=\"data:image/%2;base64,%3\" alt=\"\">\n")
                            .arg(box, twoColour ? QStringLiteral("png") : QStringLiteral("gif"),
                                 QString::fromLatin1(bytes.toBase64()));
            } else if (item.Kind == TSheetItem::LineItem) {
                const QLineF &l = item.LineGeometry;
                const QRectF lr = QRectF(l.p1(), l.p2()).normalized();
                html += QStringLiteral("<div class=\"l\" style=\"left:%1;top:%2;width:%3;height:%4;"
                                       "border-top:%5 solid black\"></div>\n")
                            .arg(Px(lr.left()), Px(lr.top()), Px(lr.width()), Px(lr.height()), Px(item.PenWidth));
            } else if (item.Kind == TSheetItem::FrameItem) {
                html += QStringLiteral("<div class=\"l\" style=\"%1;border:1px solid black\"></div>\n").arg(box);
            }
        }
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</body></html>\n");
    return AtomicSave::WriteFile(path, html.toUtf8(), error);
}

bool ExportXlsx(const TPreparedPages &pages, const QString &path, QString *error)
{
    // The library writes only to a named file: it writes into a private
    // folder, and the result reaches the chosen place through the atomic save.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        if (error)
            *error = QStringLiteral("не удалось создать временную папку");
        return false;
    }
    const QByteArray tmp = QFile::encodeName(dir.filePath(QStringLiteral("report.xlsx")));
    lxw_workbook *book = workbook_new(tmp.constData());
    if (!book) {
        if (error)
            *error = QStringLiteral("Не удалось создать документ");
        return false;
    }
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    lxw_format *boldFormat = workbook_add_format(book);
    format_set_bold(boldFormat);
    // Numbers keep the decimals they were printed with: one format for each
    // count of decimals and weight.
    std::map<std::pair<int, bool>, lxw_format *> numberFormats;
    auto numberFormat = [&](int decimals, bool bold) {
        lxw_format *&f = numberFormats[{decimals, bold}];
        if (!f) {
            f = workbook_add_format(book);
            const QByteArray pattern = decimals > 0 ? "0." + QByteArray(decimals, '0') : QByteArray("0");
            format_set_num_format(f, pattern.constData());
            if (bold)
                format_set_bold(f);
        }
        return f;
    };
    std::vector<lxw_row_t> breaks;
    std::vector<QByteArray> keep; // picture bytes must live until the book is closed
    lxw_row_t rowOffset = 0;
    for (int i = 0; i < pages.GetCount(); ++i) {
        const TSheet &sheet = pages.Sheet(i);
        // Rows and columns are the distinct tops and lefts of the sheet's items.
        std::set<int> tops, lefts;
        for (const TSheetItem &item : sheet.Items)
            if (item.Kind == TSheetItem::TextItem || item.Kind == TSheetItem::PictureItem) {
                tops.insert(qRound(item.Rect.top() / 4));
                lefts.insert(qRound(item.Rect.left() / 8));
            }
        auto indexOf = [](const std::set<int> &s, int v) { return static_cast<int>(std::distance(s.begin(), s.find(v))); };
        std::map<std::pair<int, int>, std::pair<QString, bool>> cells;
        for (const TSheetItem &item : sheet.Items) {
            const int row = indexOf(tops, qRound(item.Rect.top() / 4));
            const int col = indexOf(lefts, qRound(item.Rect.left() / 8));
            if (item.Kind == TSheetItem::TextItem) {
                auto &cell = cells[{row, col}];
                const QString text = ItemPlainText(item);
                cell.first = cell.first.isEmpty() ? text : cell.first + QLatin1Char(' ') + text;
                cell.second = cell.second || item.Font.bold();
            } else if (item.Kind == TSheetItem::PictureItem) {
                const QImage image = ItemPicture(item);
                if (image.isNull())
                    continue;
                keep.push_back(PngBytes(image));
                // The library sizes a picture by the resolution its PNG
                // states (96 dpi when none) before it applies the scale.
                lxw_image_options options{};
                options.x_scale = item.Rect.width() / image.width() * StatedDpi(image.dotsPerMeterX()) / kUnitsPerInch;
                options.y_scale = item.Rect.height() / image.height() * StatedDpi(image.dotsPerMeterY()) / kUnitsPerInch;
                worksheet_insert_image_buffer_opt(ws, rowOffset + row, col,
                                                  reinterpret_cast<const unsigned char *>(keep.back().constData()),
                                                  static_cast<size_t>(keep.back().size()), &options);
            }
        }
        for (const auto &[at, cell] : cells) {
            double value = 0;
            int decimals = 0;
            if (CellNumber(cell.first, value, decimals))
                worksheet_write_number(ws, rowOffset + at.first, at.second, value, numberFormat(decimals, cell.second));
            else
                worksheet_write_string(ws, rowOffset + at.first, at.second, cell.first.toUtf8().constData(),
                                       cell.second ? boldFormat : nullptr);
        }
        rowOffset += static_cast<lxw_row_t>(tops.size()) + 1;
        if (i + 1 < pages.GetCount())
            breaks.push_back(rowOffset);
    }
    breaks.push_back(0);
    if (breaks.size() > 1)
        worksheet_set_h_pagebreaks(ws, breaks.data());
    // The library's own texts are English and name no cause; the system's
    // cause of its failed write is left in errno.
    errno = 0;
    const lxw_error result = workbook_close(book);
    const int closeErrno = errno;
    if (result != LXW_NO_ERROR) {
        if (error)
            *error = closeErrno != 0 ? SystemErrorText::ForErrno(closeErrno)
                                     : QStringLiteral("документ не удалось составить");
        return false;
    }
    QFile file(QFile::decodeName(tmp));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = SystemErrorText::ForFile(file);
        return false;
    }
    return AtomicSave::WriteFile(path, file.readAll(), error);
}

} // namespace Report
