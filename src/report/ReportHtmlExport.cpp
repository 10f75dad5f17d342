// The HTML writer of the export: each sheet a block of the page, its
// pictures embedded.
#include "ReportExport.h"

#include "ReportDocWriters.h"
#include "ReportSheet.h"
#include "Common/AtomicSave.h"

namespace Report {

namespace {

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

} // namespace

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
                const QByteArray bytes = twoColour ? DocWriters::PngFile(image) : EncodeGif(image);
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

} // namespace Report
