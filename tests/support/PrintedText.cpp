/*
 * Builds long conclusions with known content and checks how much of them survives printing to PDF
 * or export to HTML. Texts are compared after Squeezed has taken out the blanks, because wrapping
 * changes spaces and line ends but not the order of the characters. Places come from the report's
 * sheets through AreasOf, can be widened for a reader, and then select PDF words in TextInside and
 * HiddenEnds. ShownFaults and ParagraphFaults gather readable messages, so an empty list means the
 * check passed. Boxes are in points and pages count from 0.
 */
#include "PrintedText.h"

#include "TestPaths.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace PrintedText {

QString LongWordsText()
{
    QString link = QStringLiteral("https://example.org/archive/");
    for (int i = 0; link.size() < 300; ++i)
        link += QStringLiteral("holter-%1/").arg(i, 3, 10, QLatin1Char('0'));
    // The base has 28 characters and each piece adds 11, so 25 pieces reach 303 and the cut brings
    // the link to exactly 300.
    link.truncate(300);
    QString number;
    for (int i = 0; i < 200; ++i)
        number += QChar('0' + (i * 7 + i / 10) % 10);
    // The step 5 shares no factor with 32, so a run of 32 letters holds each letter from U+0430 to
    // U+044F once; i / 32 shifts the next run by one, so neighbouring runs differ.
    QString word;
    for (int i = 0; i < 300; ++i)
        word += QChar(0x0430 + (i * 5 + i / 32) % 32);
    // Enough of them to fill the conclusion's sheet and run on to the next.
    QStringList records;
    for (int i = 1; i <= 7; ++i)
        records << QStringLiteral("Запись %1 по ссылке ").arg(i) + link + QStringLiteral(" номер ") + number +
                       QStringLiteral("\nслово ") + word + QStringLiteral(" конец.\nСАД\t120\tДАД\t80");
    return records.join(QLatin1Char('\n'));
}

QString Squeezed(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(text).remove(blanks);
}

// Sheet units times 0.75 give points: a rectangle 96 units wide becomes 72 points, one inch. A
// text carried over several sheets yields one area for each piece.
std::vector<TArea> AreasOf(const Report::TPreparedPages &pages, const QString &text)
{
    const QString whole = Squeezed(text);
    std::vector<TArea> out;
    for (int i = 0; i < pages.GetCount(); ++i)
        for (const Report::TSheetItem &item : pages.Sheet(i).Items) {
            if (item.Kind != Report::TSheetItem::TextItem)
                continue;
            // Pieces under 16 characters are passed over, since a short label or value could occur
            // in the conclusion by chance.
            const QString own = Squeezed(Report::ItemPlainText(item));
            if (own.size() >= 16 && whole.contains(own))
                out.push_back({i, QRectF(item.Rect.topLeft() * 0.75, item.Rect.size() * 0.75)});
        }
    return out;
}

QString TextInside(const std::vector<OfficeRender::TWord> &words, const std::vector<TArea> &areas, double slack)
{
    QString out;
    for (const OfficeRender::TWord &w : words)
        for (const TArea &a : areas)
            if (a.Page == w.Page && a.Box.adjusted(-slack, -slack, slack, slack).contains(w.Box)) {
                out += w.Text;
                // Stops at the first area that holds the word, so a word lying in two overlapping
                // areas is taken once.
                break;
            }
    return out;
}

std::vector<TArea> AsWideAsThePage(std::vector<TArea> areas, double pageWidth)
{
    for (TArea &a : areas) {
        a.Box.setLeft(0);
        a.Box.setRight(pageWidth);
    }
    return areas;
}

// Growth stops at the page edge: with a page 595 points wide and 12 points to add, a right edge at
// 590 moves to 595, not 602.
std::vector<TArea> RunningOnToTheRight(std::vector<TArea> areas, double pageWidth, double points)
{
    for (TArea &a : areas)
        a.Box.setRight(std::min(pageWidth, a.Box.right() + points));
    return areas;
}

// Draws the pages with pdftoppm and looks for dark pixels under each word's last character. The
// PDF's text layer still holds words that a clip or another item hides, so reading the text alone
// would not find them.
QStringList HiddenEnds(const QString &pdf, const std::vector<OfficeRender::TWord> &words,
                       const std::vector<TArea> &areas, double slack)
{
    constexpr int kDpi = 144;
    constexpr double kScale = kDpi / 72.0;
    QStringList hidden;
    std::map<int, QImage> pages;
    for (const OfficeRender::TWord &w : words) {
        const bool inside = std::any_of(areas.begin(), areas.end(), [&](const TArea &a) {
            return a.Page == w.Page && a.Box.adjusted(-slack, -slack, slack, slack).contains(w.Box);
        });
        if (!inside)
            continue;
        // Each page is drawn once, when its first word comes up, and kept for the words that
        // follow.
        auto page = pages.find(w.Page);
        if (page == pages.end()) {
            // The same file name serves for each page; that works because QImage has loaded the
            // pixels into memory before the next page is drawn. pdftoppm counts pages from 1,
            // hence w.Page + 1, and -singlefile keeps the page number out of the file name.
            const QString prefix = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("page"));
            QProcess draw;
            draw.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-gray"),
                                                    QStringLiteral("-f"), QString::number(w.Page + 1), QStringLiteral("-l"),
                                                    QString::number(w.Page + 1), QStringLiteral("-singlefile"),
                                                    QStringLiteral("-png"), pdf, prefix});
            draw.waitForFinished(60000);
            page = pages.emplace(w.Page, QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8))
                       .first;
        }
        const QImage &image = page->second;
        // The word's last character (as wide as its characters are on
        // average, two points at least), over the word's height.
        const double last = std::max(2.0, w.Box.width() / std::max<qsizetype>(1, w.Text.size()));
        // Points become pixels at scale 2: a word of 5 characters 30 points wide has a last
        // character of 6 points, 12 pixels. Clipping to the image keeps pixel() within its bounds;
        // with an image that failed to load the rectangle is empty and the word counts as hidden.
        const QRect end = QRectF(QPointF((w.Box.right() - last) * kScale, w.Box.top() * kScale),
                                 QPointF(w.Box.right() * kScale, w.Box.bottom() * kScale))
                              .toAlignedRect()
                              .intersected(image.rect());
        bool ink = false;
        for (int y = end.top(); y <= end.bottom() && !ink; ++y)
            for (int x = end.left(); x <= end.right() && !ink; ++x)
                ink = qGray(image.pixel(x, y)) < 128;
        if (!ink)
            hidden << w.Text;
    }
    return hidden;
}

// The pointer leads into `words`, so it holds as long as that vector lives and is not changed.
const OfficeRender::TWord *FindWord(const std::vector<OfficeRender::TWord> &words, int page, const QString &text)
{
    for (const OfficeRender::TWord &w : words)
        if (w.Page == page && w.Text == text)
            return &w;
    return nullptr;
}

} // namespace PrintedText

namespace PrintedText {

namespace {

QString LongLink(int length)
{
    QString link = QStringLiteral("https://example.org/archive/");
    for (int i = 0; link.size() < length; ++i)
        link += QStringLiteral("holter-%1/").arg(i, 3, 10, QLatin1Char('0'));
    link.truncate(length);
    return link;
}

// Digits step by 7 modulo 10 and each ten is shifted by one: 0741852963 is followed by 1852963074.
// ShownFaults calls this again with the same length to get the text it looks for.
QString LongNumber(int length)
{
    QString number;
    for (int i = 0; i < length; ++i)
        number += QChar('0' + (i * 7 + i / 10) % 10);
    return number;
}

QString LongWord(int length)
{
    QString word;
    for (int i = 0; i < length; ++i)
        word += QChar(0x0430 + (i * 5 + i / 32) % 32);
    return word;
}

// The mark is escaped so that one with a meaning in patterns, such as a dot or an asterisk,
// matches itself.
QRegularExpression NumberedWord(QChar mark)
{
    return QRegularExpression(QRegularExpression::escape(QString(mark)) + QStringLiteral("\\d{4}"));
}

} // namespace

// The numbering runs on through the parts: 82 numbers in the first paragraph, 600 in the short
// lines, 40 in the table and 150 in the last paragraph, 872 in all. Four digits are enough for
// that, and NumberedWord relies on exactly four.
QString NumberedConclusion(QChar mark)
{
    int n = 0;
    auto next = [&] { return QString(mark) + QStringLiteral("%1").arg(++n, 4, 10, QLatin1Char('0')); };
    QStringList paragraphs;
    QStringList first;
    for (int i = 0; i < 40; ++i)
        first << next();
    first << LongLink(300) << next() << LongNumber(200) << next() << LongWord(500);
    for (int i = 0; i < 40; ++i)
        first << next();
    paragraphs << first.join(QLatin1Char(' '));
    for (int block = 0; block < 60; ++block) {
        for (int line = 0; line < 10; ++line)
            paragraphs << next() + QStringLiteral(" кратко");
        paragraphs << QString();
    }
    for (int row = 0; row < 20; ++row)
        paragraphs << next() + QStringLiteral("\tСАД\t120\tДАД\t80\t") + next();
    QStringList last;
    for (int i = 0; i < 150; ++i)
        last << next();
    paragraphs << last.join(QLatin1Char(' '));
    return paragraphs.join(QLatin1Char('\n'));
}

// Finds matches anywhere in the text, so two numbered words that a reader has glued together still
// count as two.
QStringList NumberedWords(const QString &text, QChar mark)
{
    QStringList out;
    for (auto it = NumberedWord(mark).globalMatch(text); it.hasNext();)
        out << it.next().captured();
    return out;
}

QStringList ShownFaults(const QString &pdf, const QString &conclusion, QChar mark)
{
    if (pdf.isEmpty())
        return {QStringLiteral("no PDF")};
    QStringList faults;
    // In reading order by their places: line by line down each page, each
    // line from the left (poppler's own order reads a table by columns).
    std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdf);
    // Two sorts are needed: a single comparison that treated nearly equal heights as equal would
    // not be a consistent ordering. This one goes by page and height, the next puts each line in
    // order from the left.
    std::stable_sort(words.begin(), words.end(), [](const auto &a, const auto &b) {
        return a.Page != b.Page ? a.Page < b.Page : a.Box.center().y() < b.Box.center().y();
    });
    for (size_t line = 0; line < words.size();) {
        // A line takes the words whose centre is less than half the first word's height below that
        // word's centre: with a centre at 100 and a height of 12, those above 106.
        size_t end = line + 1;
        while (end < words.size() && words[end].Page == words[line].Page &&
               words[end].Box.center().y() - words[line].Box.center().y() < words[line].Box.height() / 2)
            ++end;
        std::stable_sort(words.begin() + std::ptrdiff_t(line), words.begin() + std::ptrdiff_t(end),
                         [](const auto &a, const auto &b) { return a.Box.left() < b.Box.left(); });
        line = end;
    }
    QString joined;
    QStringList shown;
    std::vector<TArea> pages;
    std::vector<OfficeRender::TWord> numbered;
    for (const OfficeRender::TWord &w : words) {
        joined += w.Text;
        const QStringList own = NumberedWords(w.Text, mark);
        shown += own;
        if (!own.isEmpty())
            numbered.push_back(w);
        // Gives each page, including one without words, an area of 20000 by 20000 points, so that
        // HiddenEnds leaves out no numbered word for its place.
        if (w.Page >= int(pages.size()))
            for (int p = int(pages.size()); p <= w.Page; ++p)
                pages.push_back({p, QRectF(-1e4, -1e4, 2e4, 2e4)});
    }
    const QStringList typed = NumberedWords(conclusion, mark);
    if (shown != typed) {
        // Finds where the two lists part. If the third of four words is missing, k is 2 and the
        // message names the typed third word, then what was shown in its place.
        qsizetype k = 0;
        while (k < shown.size() && k < typed.size() && shown[k] == typed[k])
            ++k;
        faults << QStringLiteral("%1 of %2 numbered words shown, in order up to %3 (then %4)")
                      .arg(shown.size())
                      .arg(typed.size())
                      .arg(k < typed.size() ? typed[k] : QStringLiteral("the end"))
                      .arg(shown.mid(k, 4).join(QLatin1Char(' ')));
    }
    // A long word is broken over several lines; joined in reading order without blanks, its parts
    // must give the whole again. Words the conclusion does not hold are not asked for.
    for (const QString &word : {LongLink(300), LongNumber(200), LongWord(500)})
        if (conclusion.contains(word) && !joined.contains(Squeezed(word)))
            faults << QStringLiteral("not whole: ") + word.left(20);
    for (const QString &word : HiddenEnds(pdf, numbered, pages))
        faults << QStringLiteral("no ink at the end of ") + word;
    // Words drawn over one another: a block run under the next one.
    for (size_t a = 0; a < words.size(); ++a)
        for (size_t b = a + 1; b < words.size() && words[b].Page == words[a].Page; ++b) {
            const QRectF both = words[a].Box.intersected(words[b].Box);
            const double least = std::min(words[a].Box.width() * words[a].Box.height(),
                                          words[b].Box.width() * words[b].Box.height());
            if (!both.isEmpty() && both.width() * both.height() > 0.25 * least)
                faults << words[a].Text + QStringLiteral(" over ") + words[b].Text;
        }
    return faults;
}

QStringList HtmlParagraphs(const QString &html)
{
    static const QRegularExpression paragraph(QStringLiteral("<p\\b[^>]*>(.*?)</p>"),
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression lineBreak(QStringLiteral("<br\\b[^>]*>"));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression reference(QStringLiteral("&#(x?)([0-9a-fA-F]+);"));
    QStringList out;
    for (auto it = paragraph.globalMatch(html); it.hasNext();) {
        // Line feeds of the HTML's own source are blanks; only a break is one.
        QString text = it.next().captured(1);
        // Must come before the breaks are turned into line feeds, or those of the source could not
        // be told from real breaks.
        text.replace(QRegularExpression(QStringLiteral("[\r\n]+")), QStringLiteral(" "));
        text.replace(lineBreak, QStringLiteral("\n")).remove(tag);
        QString decoded;
        qsizetype at = 0;
        // Decodes numeric references, copying the text between them: both &#1040; and &#x410; give
        // U+0410.
        for (auto r = reference.globalMatch(text); r.hasNext();) {
            const auto m = r.next();
            decoded += text.mid(at, m.capturedStart() - at);
            decoded += QChar::fromUcs4(m.captured(2).toUInt(nullptr, m.captured(1).isEmpty() ? 10 : 16));
            at = m.capturedEnd();
        }
        decoded += text.mid(at);
        // The ampersand comes last, so that a typed "&lt;" exported as "&amp;lt;" comes back as
        // "&lt;" and not as "<".
        decoded.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        out << decoded;
    }
    return out;
}

// Walks through the document's paragraphs and the typed ones side by side, joining pieces until
// they make up the typed paragraph that is due. Empty typed lines do not count.
QStringList ParagraphFaults(const QStringList &paragraphs, const QString &conclusion, int sheets)
{
    QStringList typed;
    for (const QString &p : conclusion.split(QLatin1Char('\n')))
        if (!Squeezed(p).isEmpty())
            typed << Squeezed(p);
    const QString whole = Squeezed(conclusion);
    QStringList faults;
    qsizetype next = 0;
    QString piece;
    int splits = 0;
    for (const QString &p : paragraphs) {
        // Five characters are the length of one numbered word, the mark and four digits, so a
        // paragraph holding just that is still checked.
        const QString own = Squeezed(p);
        // The conclusion's paragraphs, not the sheet's titles and values.
        if (own.size() < 5 || !whole.contains(own))
            continue;
        if (p.contains(QLatin1Char('\n')))
            faults << QStringLiteral("a line break inside: ") + p.left(40);
        if (next >= typed.size()) {
            faults << QStringLiteral("more than typed: ") + p.left(40);
            continue;
        }
        piece += own;
        // For a typed "abcdefghij", a paragraph "abcde" counts as one split, and "fghij" after it
        // completes the match. A paragraph in three pieces counts two splits.
        if (piece == typed[next]) {
            piece.clear();
            ++next;
        } else if (typed[next].startsWith(piece)) {
            ++splits;
        } else {
            // `next` stays where it is, so when a typed paragraph is missing the ones after it are
            // reported too, and the final count tells how far the match went.
            faults << QStringLiteral("not a paragraph typed: ") + p.left(40);
            piece.clear();
        }
    }
    if (next < typed.size())
        faults << QStringLiteral("%1 of %2 paragraphs found whole").arg(next).arg(typed.size());
    // The end of a sheet can split one paragraph at most, so more splits than sheets means the
    // text was broken elsewhere.
    if (splits > sheets)
        faults << QStringLiteral("%1 paragraphs split over %2 sheets").arg(splits).arg(sheets);
    return faults;
}

} // namespace PrintedText
