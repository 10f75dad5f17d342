// The HTML export's texts as the writer gives them to a reader: each run of
// the other direction than its paragraph's in a span of its own that says
// its direction, each word of such a paragraph in a box, the sheet's fonts named with the families made to their
// measure before the kind of face, and a word marked to be broken inside
// only where the sheet breaks it (never one of a script written without
// blanks, which the reader breaks by its own rules).
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "report/ReportExport.h"
#include "report/ReportSheet.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Report;

namespace {

// The HTML of one sheet holding `text` in a box `width` units wide.
QString Exported(const QString &text, double width, const QString &family = QStringLiteral("Arial"), bool html = false)
{
    TPreparedPages pages;
    TSheet sheet;
    sheet.Size = QSizeF(210, 297) * kUnitsPerMm;
    TSheetItem item;
    item.Kind = TSheetItem::TextItem;
    item.Rect = QRectF(40, 40, width, 200);
    item.Text = text;
    item.Html = html;
    item.Flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    item.Font = QFont(family, 9);
    sheet.Items.push_back(item);
    pages.Add(sheet);
    const QString path = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("text.html"));
    QString error;
    EXPECT_TRUE(ExportHtml(pages, path, QStringLiteral("Отчет"), &error)) << error.toStdString();
    return QString::fromUtf8(TestFiles::ReadBytes(path));
}

// The paragraphs of the text as written: each with its direction.
QStringList Paragraphs(const QString &html)
{
    static const QRegularExpression paragraph(QStringLiteral("<div dir=\"(ltr|rtl)\">(.*?)</div>"));
    QStringList out;
    for (auto it = paragraph.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out << m.captured(1) + QLatin1Char('|') + m.captured(2);
    }
    return out;
}

} // namespace

// Written below with a word's box ("<span class=\"w\">" and its end) as "["
// and "]", and a box laid out left to right as "{" and "}": in a paragraph of
// both directions the right-to-left text stands in boxes, each
// left-to-right run inside it in one.
TEST(ReportHtmlText, EachRunOfTheOtherDirectionIsASpanOfItsOwn)
{
    TestApp::EnsureApp();
    struct TCase {
        const char *Text;
        bool Html;
        const char *Written;
    };
    const TCase cases[] = {
        // Numbers and a code in an Arabic comment, each laid out on its own.
        {"ضغط 150/95 بعد المشي XY-7 …", false, "rtl|[ضغط] {150/95} [بعد] [المشي] {XY-7} […]"},
        // A number after Latin letters goes with them; one before them is
        // a run of its own, the blank between them the paragraph's.
        {"לחץ ABC 12 גבוה", false, "rtl|[לחץ] {ABC 12} [גבוה]"},
        {"לחץ 12 ABC גבוה", false, "rtl|[לחץ] {12} {ABC} [גבוה]"},
        // Terminators and marks stay with their number; a full stop after
        // the code is the paragraph's.
        {"לחץ 12% XY.", false, "rtl|[לחץ] {12%} {XY}[.]"},
        // After Arabic letters a number is an Arabic number, which takes no
        // terminator.
        {"ضغط 12% XY.", false, "rtl|[ضغط] {12}[%] {XY}[.]"},
        // The reverse: Arabic with its number in a Russian comment, in
        // either kind of digits.
        {"Давление ضغط 150 высокое", false, "ltr|Давление <span dir=\"rtl\">[ضغط] {150}</span> высокое"},
        {"Давление: ضغط ١٥٠/٩٥ بعد ٣٠ دقيقة", false, "ltr|Давление: <span dir=\"rtl\">[ضغط] {١٥٠/٩٥} [بعد] {٣٠} [دقيقة]</span>"},
        {"Давление 150/95 (норма)", false, "ltr|Давление 150/95 (норма)"},
        {"مرحبا بالعالم", false, "rtl|مرحبا بالعالم"},
        // Bold inside the box.
        {"<b>ضغط XY</b>-7", true, "rtl|[<b>ضغط</b>]<b> </b>{<b>XY</b>-7}"},
        // Characters the page must escape.
        {"ضغط <a&b>", false, "rtl|[ضغط] [&lt;]{a&amp;b}[&gt;]"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        const QStringList paragraphs = Paragraphs(Exported(QString::fromUtf8(c.Text), 600, QStringLiteral("Arial"), c.Html));
        ASSERT_EQ(paragraphs.size(), 1) << paragraphs.join(QLatin1Char('\n')).toStdString();
        const QString written = QString::fromUtf8(c.Written)
                                    .replace(QLatin1Char('['), QStringLiteral("<span class=\"w\">"))
                                    .replace(QLatin1Char('{'), QStringLiteral("<span class=\"w\" dir=\"ltr\">"))
                                    .replace(QLatin1Char(']'), QStringLiteral("</span>"))
                                    .replace(QLatin1Char('}'), QStringLiteral("</span>"));
        EXPECT_EQ(paragraphs.front().toStdString(), written.toStdString());
    }
}

TEST(ReportHtmlText, OnlyAWordWiderThanItsBoxIsBrokenInside)
{
    TestApp::EnsureApp();
    const QString thai = QStringLiteral("ผู้ป่วยมีอาการเจ็บหน้าอกและหายใจลำบากหลังจากเดินขึ้นบันได");
    const QString latin = QString(40, QLatin1Char('W'));
    struct TCase {
        QString Text;
        double Width;
        QString Written;
    };
    const TCase cases[] = {
        {QStringLiteral("мм рт.ст./час Плж исследования: Петрович)"), 120, QStringLiteral("ltr|мм рт.ст./час Плж исследования: Петрович)")},
        {QStringLiteral("код ") + latin + QStringLiteral(" конец"), 100,
         QStringLiteral("ltr|код <span style=\"word-break:break-all\">") + latin + QStringLiteral("</span> конец")},
        {latin, 1000, QStringLiteral("ltr|") + latin},
        // A sentence of a script written without blanks, wider than its box:
        // the reader breaks it between its words.
        {thai, 100, QStringLiteral("ltr|") + thai},
        {QStringLiteral("漢字仮名交じり文の長い一文がここにあります漢字仮名交じり文"), 60,
         QStringLiteral("ltr|漢字仮名交じり文の長い一文がここにあります漢字仮名交じり文")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const QString html = Exported(c.Text, c.Width);
        const QStringList paragraphs = Paragraphs(html);
        ASSERT_EQ(paragraphs.size(), 1);
        EXPECT_EQ(paragraphs.front().toStdString(), c.Written.toStdString());
        // Nothing else breaks a word: an engine that measures a word wider
        // than the sheet does leaves it whole.
        EXPECT_FALSE(html.contains(QStringLiteral("word-wrap:break-word")));
    }
}

TEST(ReportHtmlText, FontsAreNamedWithTheirTwinsBeforeTheKindOfFace)
{
    TestApp::EnsureApp();
    const std::pair<const char *, const char *> cases[] = {
        {"Arial", "'Arial','Liberation Sans',sans-serif"},
        {"Times New Roman", "'Times New Roman','Liberation Serif',serif"},
        {"Courier New", "'Courier New','Liberation Mono',monospace"},
        {"Liberation Sans", "'Liberation Sans','Arial',sans-serif"},
        {"Tahoma", "'Tahoma',sans-serif"},
    };
    static const QRegularExpression family(QStringLiteral("font-family:([^;\"]*)"));
    for (const auto &[font, named] : cases) {
        SCOPED_TRACE(font);
        const QRegularExpressionMatch m = family.match(Exported(QStringLiteral("Текст"), 200, QString::fromLatin1(font)));
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(m.captured(1).toStdString(), named);
    }
}
