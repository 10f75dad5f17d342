// The report's RTF, workbook and HTML as the readers users open them with lay
// them out: comments typed right to left in a word processor, one-line
// table labels in a spreadsheet, the sheets in a reader of HTML that knows
// no grid and in a browser; each beside the ordinary texts around it.
#include "BrowserRender.h"
#include "FakeReportView.h"
#include "OfficeEdit.h"
#include "OfficeRender.h"
#include "PrintedText.h"
#include "RtfTables.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WebKitRender.h"
#include "XlsxGeometry.h"
#include "bpprint/PresPrintFormUnit.h"
#include "report/Report.h"
#include "report/ReportExport.h"
#include "report/ReportSheet.h"
#include "Common/AppMessageBox.h"
#include "TestSkip.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <algorithm>

using namespace PresStatsFixture;

namespace {

struct TExport : ::testing::Test {
    TFakeReportView View;
    TPresValueList Sections;
    std::vector<int> Pairs;
    AppMessageBox::THook OldBox;

    TExport()
    {
        View.Controls.insert(QStringLiteral("EditPatientName"), QStringLiteral("Иванов"));
        View.ExamData.AnalyseParams.DiagramSad = {110, 130, 0};
        View.ExamData.AnalyseParams.DiagramDad = {70, 85, 0};
        for (int i = 0; i < 12; ++i) {
            TAdExamRecord *r = AddMeasurement(View.ExamData, At(0, 8 + i, 0), 100 + 5 * i, 60 + 3 * i, 60 + i);
            r->Data.Day = 1;
        }
        OldBox = AppMessageBox::SetHook([](const AppMessageBox::TRequest &r) {
            ADD_FAILURE() << r.Text.toStdString();
            return int(AppMessageBox::mrOk);
        });
    }
    ~TExport() override { AppMessageBox::SetHook(OldBox); }
    void Choose(std::initializer_list<const char *> keys)
    {
        Sections.Clear();
        Sections.SetValue(QStringLiteral("Тип_карты"), View.Format);
        for (const char *key : keys)
            Sections.SetValue(QString::fromUtf8(key), QStringLiteral("1"));
    }
    std::unique_ptr<TPresPrintForm> Make() { return std::make_unique<TPresPrintForm>(nullptr, Pairs, Sections, View); }
    // The measurements from the first on, in time order.
    std::vector<TAdExamRecord *> Measurements()
    {
        std::vector<TAdExamRecord *> out;
        for (const auto &record : View.ExamData.RecordList)
            if (record->Kind == 1)
                out.push_back(record.get());
        return out;
    }
};

QString Scratch(const char *name)
{
    return QDir(TestPaths::ScratchDir()).filePath(QString::fromUtf8(name));
}

// The first text item of the sheets that is `text`, and its sheet.
std::pair<int, const Report::TSheetItem *> ItemOf(const Report::TPreparedPages &pages, const QString &text)
{
    for (int i = 0; i < pages.GetCount(); ++i)
        for (const Report::TSheetItem &item : pages.Sheet(i).Items)
            if (item.Kind == Report::TSheetItem::TextItem && Report::ItemPlainText(item) == text)
                return {i, &item};
    return {-1, nullptr};
}

// The RTF's paragraphs that hold a text (each from its \pard on), not a
// picture.
QList<QByteArray> RtfParagraphs(const QByteArray &rtf)
{
    QList<QByteArray> out;
    for (const QByteArray &piece : rtf.split('\n'))
        if (piece.startsWith("\\pard\\plain\\intbl") && piece.contains(" {") && !piece.contains(" {\\pict"))
            out << piece;
    return out;
}

// A text as the RTF writes it: every letter beyond ASCII as \uN?.
QByteArray RtfLetters(const QString &text)
{
    QByteArray out;
    for (const QChar c : text)
        out += c.unicode() < 0x80 ? QByteArray(1, char(c.unicode())) : "\\u" + QByteArray::number(short(c.unicode())) + "?";
    return out;
}

QString SortedLetters(QString text)
{
    text = PrintedText::Squeezed(text);
    std::sort(text.begin(), text.end());
    return text;
}

} // namespace

// Comments typed in Hebrew and in Arabic, beside one in Russian, in the
// measurement table: in the RTF each right-to-left paragraph is one, its
// letters at the comment's own size; LibreOffice sets their lines apart,
// each comment whole in its cell, and the rows after them where the sheet
// has them, as for the Russian comment.
TEST_F(TExport, RightToLeftCommentsKeepTheirLinesApartInTheRtf)
{
    const QStringList comments = {
        QStringLiteral("שלום עולם זהו טקסט ארוך בעברית שנכתב כהערה על המדידה של לחץ הדם אצל המטופל במהלך היום"),
        QStringLiteral("المريض يشعر بالدوار بعد صعود الدرج إلى الطابق الثالث وتناول الدواء في الساعة الثانية"),
        QStringLiteral("Пациент отметил головокружение после подъёма по лестнице на третий этаж.")};
    const int rows[3] = {2, 4, 6};
    const std::vector<TAdExamRecord *> measured = Measurements();
    for (int c = 0; c < 3; ++c)
        measured[size_t(rows[c])]->Comment = comments[c];
    Choose({"Таблица_измерений_АД", "Все_измерения"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    for (int c = 0; c < 3; ++c) {
        const auto [sheet, item] = ItemOf(pages, comments[c]);
        ASSERT_TRUE(item) << c;
        ASSERT_GE(Report::LayoutText(item->Font, item->Rect.width(), item->Flags, item->Text, item->Html).size(), 2u) << c;
    }
    const QString path = Scratch("rtl.rtf");
    QString error;
    ASSERT_TRUE(Report::ExportRtf(pages, path, QStringLiteral("-"), &error)) << error.toStdString();
    const QByteArray rtf = TestFiles::ReadBytes(path);

    // Every paragraph names the size of the letters set apart as its own;
    // the right-to-left ones, and only they, are marked so.
    static const QRegularExpression sizes(QStringLiteral("\\\\rtlch\\\\af(\\d+)\\\\afs(\\d+)(\\\\ai)?\\\\ltrch\\\\f(\\d+)\\\\fs(\\d+)"));
    int marked = 0;
    for (const QByteArray &paragraph : RtfParagraphs(rtf)) {
        const QRegularExpressionMatch m = sizes.match(QString::fromLatin1(paragraph));
        ASSERT_TRUE(m.hasMatch()) << paragraph.toStdString();
        EXPECT_EQ(m.captured(1), m.captured(4)) << paragraph.toStdString();
        EXPECT_EQ(m.captured(2), m.captured(5)) << paragraph.toStdString();
        const bool rtl = paragraph.contains(RtfLetters(comments[0]).left(40)) || paragraph.contains(RtfLetters(comments[1]).left(40));
        EXPECT_EQ(paragraph.contains("\\rtlpar"), rtl) << paragraph.toStdString();
        marked += rtl;
    }
    EXPECT_EQ(marked, 2);

    if (!OfficeRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed: the RTF was not laid out";
    const QString pdf = OfficeRender::ToPdf(path);
    ASSERT_FALSE(pdf.isEmpty());
    const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdf);
    const QString own = Scratch("rtl.pdf");
    ASSERT_TRUE(Report::ExportPdf(pages, own, Report::TPdfInfo{}, &error)) << error.toStdString();
    const std::vector<OfficeRender::TWord> ownWords = OfficeRender::Words(own);
    const auto [russianSheet, russian] = ItemOf(pages, comments[2]);
    const double lineHeight = Report::UnitFontMetrics(russian->Font).height() * 0.75;
    const OfficeRender::TWord *ordinary = PrintedText::FindWord(words, russianSheet, QStringLiteral("головокружение"));
    ASSERT_TRUE(ordinary);
    const double ordinaryHeight = ordinary->Box.height();
    EXPECT_LE(ordinaryHeight, lineHeight * 1.2);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const auto [sheet, item] = ItemOf(pages, comments[c]);
        const std::vector<PrintedText::TArea> areas =
            PrintedText::RunningOnToTheRight(PrintedText::AreasOf(pages, comments[c]), pages.Sheet(0).Size.width() * 0.75);
        std::vector<OfficeRender::TWord> inside;
        for (const OfficeRender::TWord &w : words)
            for (const PrintedText::TArea &a : areas)
                if (w.Page == a.Page && a.Box.adjusted(-2, -2, 2, 2).contains(w.Box))
                    inside.push_back(w);
        // Whole (a reader may give right-to-left words in either order).
        QString letters;
        for (const OfficeRender::TWord &w : inside)
            letters += w.Text;
        EXPECT_EQ(SortedLetters(letters).toStdString(), SortedLetters(comments[c]).toStdString());
        // Each line on its own, at the comment's size: the letters as tall as
        // those of a Russian comment, the lines a line apart.
        for (const OfficeRender::TWord &a : inside) {
            EXPECT_LE(a.Box.height(), ordinaryHeight + 0.5) << a.Text.toStdString();
            for (const OfficeRender::TWord &b : inside)
                if (b.Box.top() > a.Box.top() + 1) {
                    EXPECT_GE(b.Box.top() - a.Box.top(), 0.9 * lineHeight) << a.Text.toStdString() << " / " << b.Text.toStdString();
                }
        }
        // The next measurement's row stands where the sheet has it.
        (void)item;
        const QString next = QStringLiteral("%1:00").arg(8 + rows[c] + 1, 2, 10, QLatin1Char('0'));
        const OfficeRender::TWord *expected = PrintedText::FindWord(ownWords, sheet, next);
        const OfficeRender::TWord *shown = PrintedText::FindWord(words, sheet, next);
        ASSERT_TRUE(expected && shown) << next.toStdString();
        EXPECT_NEAR(shown->Box.top(), expected->Box.top(), 2) << next.toStdString();
    }
}

// The load tables' and the comparison's row labels: a label the sheet sets
// on one line in a row of one line stays on its line in the workbook (shrunk
// where the reader measures it wider), never breaking into a second line
// over the next row; LibreOffice shows each whole inside its row. On every
// sheet: a cell that breaks its text into lines has room for two, and a
// text of one line in a taller cell still wraps as before.
TEST_F(TExport, OneLineTableLabelsStayOnTheirRowsInTheSpreadsheet)
{
    const QStringList labels = {QStringLiteral("Границы САД, мм рт.ст."), QStringLiteral("Границы ДАД, мм рт.ст."),
                                QStringLiteral("Индекс площади САД, мм рт.ст."), QStringLiteral("Индекс времени САД, %")};
    for (const char *grid : {"TableLoadPresHyper", "TableLoadPresHypo", "StringGridCompare"}) {
        const QString name = QString::fromLatin1(grid);
        const int columns = name == QLatin1String("StringGridCompare") ? 3 : 6;
        for (int c = 1; c < columns; ++c)
            View.Grids[name][{c, 0}] = QStringLiteral("Сутки %1").arg(c);
        for (int r = 0; r < labels.size(); ++r) {
            View.Grids[name][{0, r + 1}] = labels[r];
            for (int c = 1; c < columns; ++c)
                View.Grids[name][{c, r + 1}] = QString::number(120 + r * 5 + c);
        }
        View.GridRows[name] = int(labels.size()) + 1;
    }
    Choose({"Нагрузка_давлением", "Сравнительный_анализ"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    const QString path = Scratch("labels.xlsx");
    QString error;
    ASSERT_TRUE(Report::ExportXlsx(pages, path, &error)) << error.toStdString();
    std::vector<TXlsxCell> cells;
    for (const TXlsxGeometry &g : ReadXlsxWorksheets(path, &error)) {
        ASSERT_TRUE(g.Error.isEmpty()) << g.Error.toStdString();
        cells.insert(cells.end(), g.Cells.begin(), g.Cells.end());
    }
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    int oneLineRows = 0, tallCells = 0, labelCells = 0;
    for (int i = 0; i < pages.GetCount(); ++i)
        for (const Report::TSheetItem &item : pages.Sheet(i).Items) {
            const QString text = Report::ItemPlainText(item);
            if (item.Kind != Report::TSheetItem::TextItem || !(item.Flags & Qt::TextWordWrap) || text.trimmed().isEmpty() ||
                Report::LayoutText(item.Font, item.Rect.width(), item.Flags, item.Text, item.Html).size() != 1)
                continue;
            const double line = Report::UnitFontMetrics(item.Font).height();
            for (const TXlsxCell &cell : cells) {
                if (cell.Text != text)
                    continue;
                SCOPED_TRACE(text.toStdString());
                if (cell.Area.height() < 2 * line) {
                    EXPECT_FALSE(cell.Wraps);
                    EXPECT_TRUE(cell.Shrinks);
                    ++oneLineRows;
                    labelCells += labels.contains(text);
                } else if (item.Rect.height() >= 2 * line) {
                    // A word alone could break only inside itself.
                    const bool word = !text.trimmed().contains(QRegularExpression(QStringLiteral("\\s")));
                    EXPECT_EQ(cell.Wraps, !word);
                    EXPECT_EQ(cell.Shrinks, word);
                    tallCells += !word;
                }
            }
        }
    EXPECT_GE(labelCells, 3 * int(labels.size()));
    EXPECT_GT(oneLineRows, labelCells);
    EXPECT_GT(tallCells, 0);
    // No cell anywhere breaks a text into lines in less room than two.
    for (const TXlsxCell &cell : cells)
        if (cell.Wraps && !cell.Text.contains(QLatin1Char('\n'))) {
            EXPECT_GE(cell.Area.height(), 2 * 11.0) << cell.Text.toStdString();
        }

    if (!OfficeRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed: the workbook was not laid out";
    const QString pdf = OfficeRender::ToPdf(path);
    ASSERT_FALSE(pdf.isEmpty());
    const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdf);
    for (const QString &label : labels) {
        SCOPED_TRACE(label.toStdString());
        std::vector<PrintedText::TArea> areas;
        for (int i = 0; i < pages.GetCount(); ++i)
            for (const Report::TSheetItem &item : pages.Sheet(i).Items)
                if (item.Kind == Report::TSheetItem::TextItem && Report::ItemPlainText(item) == label) {
                    // A label the sheet wraps (a narrow column of the load
                    // tables) sits in a row exactly as tall as its lines.
                    // LibreOffice sets each line at whole pixels of its screen
                    // (13 for the sheet's 12.3 at 8 points), so its lines,
                    // centred in the row, reach up to a pixel further a line.
                    const auto lines = Report::LayoutText(item.Font, item.Rect.width(), item.Flags, item.Text, item.Html).size();
                    const double more = 0.75 * double(std::max<qsizetype>(1, qsizetype(lines)) - 1);
                    areas.push_back({i, QRectF(item.Rect.topLeft() * 0.75, item.Rect.size() * 0.75).adjusted(0, -more, 0, more)});
                }
        ASSERT_EQ(areas.size(), 3u);
        EXPECT_EQ(PrintedText::TextInside(words, areas, 1).toStdString(),
                  PrintedText::Squeezed(label + label + label).toStdString());
        EXPECT_EQ(PrintedText::HiddenEnds(pdf, words, areas, 1).join(QLatin1Char(' ')).toStdString(), "");
    }
}

// The measurement table's headings over the sheets of a long table: each
// a word alone in a cell two lines tall, as narrow as "Плж", stays whole on
// its line in the workbook (shrunk where the reader measures it wider than
// its cell) where a cell that broke it would show "Пл" over "ж".
TEST_F(TExport, TableHeadingsStayWholeInTheSpreadsheet)
{
    View.Format = QStringLiteral("rt22m");
    for (int i = 0; i < 100; ++i) {
        TAdExamRecord *r = AddMeasurement(View.ExamData, At(0, 20, 15 * i), 120 + i % 9, 80 + i % 5, 70);
        r->Data.Day = 1;
    }
    Choose({"Таблица_измерений_АД", "Все_измерения"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    const QStringList headings = {QStringLiteral("Плж"), QStringLiteral("Метод"), QStringLiteral("Искл."),
                                  QStringLiteral("СрАД")};
    std::vector<int> sheets; // those with the table's heading
    for (int i = 0; i < pages.GetCount(); ++i)
        for (const Report::TSheetItem &item : pages.Sheet(i).Items)
            if (item.Kind == Report::TSheetItem::TextItem && Report::ItemPlainText(item) == headings.front())
                sheets.push_back(i);
    ASSERT_GE(sheets.size(), 3u);
    const QString path = Scratch("headings.xlsx");
    QString error;
    ASSERT_TRUE(Report::ExportXlsx(pages, path, &error)) << error.toStdString();
    int cells = 0;
    for (const TXlsxGeometry &g : ReadXlsxWorksheets(path, &error)) {
        ASSERT_TRUE(g.Error.isEmpty()) << g.Error.toStdString();
        for (const TXlsxCell &cell : g.Cells)
            if (headings.contains(cell.Text)) {
                SCOPED_TRACE(cell.Text.toStdString());
                EXPECT_FALSE(cell.Wraps);
                EXPECT_TRUE(cell.Shrinks);
                ++cells;
            }
    }
    EXPECT_EQ(cells, int(headings.size() * sheets.size()));

    if (!OfficeRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed: the workbook was not laid out";
    const QString pdf = OfficeRender::ToPdf(path);
    ASSERT_FALSE(pdf.isEmpty());
    const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdf);
    for (const QString &heading : headings) {
        SCOPED_TRACE(heading.toStdString());
        std::vector<PrintedText::TArea> areas;
        for (const int i : sheets)
            for (const Report::TSheetItem &item : pages.Sheet(i).Items)
                if (item.Kind == Report::TSheetItem::TextItem && Report::ItemPlainText(item) == heading)
                    areas.push_back({i, QRectF(item.Rect.topLeft() * 0.75, item.Rect.size() * 0.75)});
        ASSERT_EQ(areas.size(), sheets.size());
        int whole = 0;
        for (const OfficeRender::TWord &w : words)
            whole += w.Text == heading;
        EXPECT_EQ(whole, int(sheets.size()));
        EXPECT_EQ(PrintedText::TextInside(words, areas, 1).toStdString(),
                  PrintedText::Squeezed(heading.repeated(int(sheets.size()))).toStdString());
    }
}

// The HTML holds no grid: each band of a sheet is a table, each column of
// its texts a cell. A reader that knows no grid (Qt's own rich text, as in
// viewers built into programs) reads the sheets one after the other, each
// label beside its value on one line, about a page a sheet; a browser still
// lays every text out where the sheet has it.
TEST_F(TExport, HtmlReadsSheetBySheetWithoutGridAndAsTheSheetsInABrowser)
{
    for (int i = 0; i < 60; ++i) {
        TAdExamRecord *r = AddMeasurement(View.ExamData, At(0, 20, 15 * i), 120 + i % 9, 80 + i % 5, 70);
        r->Data.Day = 1;
    }
    Measurements()[3]->Comment = QStringLiteral("Жалобы на давящую боль за грудиной, слабость и одышку при ходьбе.");
    View.Conclusion = QStringLiteral("Суточный профиль АД в пределах нормы.\nРекомендовано повторить через месяц.");
    Choose({"Информация_о_карте", "Данные_о_пациенте", "Заключение_врача", "Таблица_измерений_АД", "Все_измерения"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    const int sheets = pages.GetCount();
    ASSERT_GE(sheets, 3);
    const QString path = Scratch("sheets.html");
    QString error;
    ASSERT_TRUE(Report::ExportHtml(pages, path, QStringLiteral("Отчет"), &error)) << error.toStdString();
    const QString html = QString::fromUtf8(TestFiles::ReadBytes(path));
    EXPECT_FALSE(html.contains(QStringLiteral("grid"))) << "a grid is left";
    EXPECT_EQ(html.count(QStringLiteral("class=\"sheet\"")), sheets);

    QTextDocument document;
    document.setHtml(html);
    document.setPageSize(QSizeF(pages.Sheet(0).Size.width() + 20, pages.Sheet(0).Size.height()));
    EXPECT_LE(document.pageCount(), sheets + sheets / 2) << "sheets laid out as a staircase";
    // The sheets in their order: each sheet's page number after the one before.
    const QString plain = document.toPlainText();
    qsizetype at = 0;
    for (int i = 1; i <= sheets; ++i) {
        const qsizetype found = plain.indexOf(QStringLiteral("Страница %1 из %2").arg(i).arg(sheets), at);
        ASSERT_GE(found, at) << "sheet " << i;
        at = found;
    }
    // A band's texts side by side: each label on the line of its value.
    auto placeOf = [&document](const QString &text) {
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
            if (b.text() == text)
                return document.documentLayout()->blockBoundingRect(b);
        QTextCursor found = document.find(text);
        return found.isNull() ? QRectF() : document.documentLayout()->blockBoundingRect(found.block());
    };
    for (const auto &[label, value] : {std::pair{QStringLiteral("Пациент:"), QStringLiteral("Врач диагност:")},
                                       std::pair{QStringLiteral("11:00"), QStringLiteral("Жалобы на давящую боль")}}) {
        SCOPED_TRACE(label.toStdString());
        const QRectF a = placeOf(label), b = placeOf(value);
        ASSERT_FALSE(a.isNull());
        ASSERT_FALSE(b.isNull());
        // Centred in its row as on the sheet (a row's time beside the middle
        // of its comment of three lines, a label on its value's line).
        EXPECT_NEAR(a.center().y(), b.center().y(), 1) << "not on one line";
    }

    if (!BrowserRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "Chromium is not installed: the HTML was not laid out by a browser";
    const QString own = Scratch("sheets.pdf");
    ASSERT_TRUE(Report::ExportPdf(pages, own, Report::TPdfInfo{}, &error)) << error.toStdString();
    const QString shown = BrowserRender::ToPdf(path);
    ASSERT_FALSE(shown.isEmpty());
    const std::vector<OfficeRender::TWord> sheetWords = OfficeRender::Words(own), browserWords = OfficeRender::Words(shown);
    // Each word alone on its page in both at the sheet's place: on its line,
    // and where it begins a line (of a column, of a cell) at its left (the
    // browser's own glyph widths move the words after it, and the lines of
    // a centred text, a little).
    auto startsLine = [&sheetWords](const OfficeRender::TWord &w) {
        return std::none_of(sheetWords.begin(), sheetWords.end(), [&w](const OfficeRender::TWord &o) {
            return o.Page == w.Page && std::abs(o.Box.top() - w.Box.top()) < 1 && o.Box.right() < w.Box.left() &&
                   o.Box.right() > w.Box.left() - 12;
        });
    };
    auto alone = [](const std::vector<OfficeRender::TWord> &words, const OfficeRender::TWord &w) {
        return std::count_if(words.begin(), words.end(), [&w](const OfficeRender::TWord &o) {
                   return o.Page == w.Page && o.Text == w.Text;
               }) == 1;
    };
    int compared = 0, moved = 0;
    for (const OfficeRender::TWord &w : sheetWords) {
        const OfficeRender::TWord *b = PrintedText::FindWord(browserWords, w.Page, w.Text);
        if (!alone(sheetWords, w) || !b || !alone(browserWords, *b))
            continue;
        ++compared;
        if (std::abs(b->Box.top() - w.Box.top()) > 1.5 || (startsLine(w) && std::abs(b->Box.left() - w.Box.left()) > 5)) {
            ++moved;
            ADD_FAILURE() << "page " << w.Page << " " << w.Text.toStdString() << " at " << w.Box.left() << ","
                          << w.Box.top() << " shown at " << b->Box.left() << "," << b->Box.top();
        }
    }
    EXPECT_GT(compared, 100);
    EXPECT_EQ(moved, 0);
}

// The measurement table's lines are its cells' borders in the RTF: laid
// out by LibreOffice as exported, every word stands where the sheet has
// it; edited there through the suite's own scripting (a row deleted, a
// comment typed on to three lines), the lines still run between the rows
// and none through a text.
TEST_F(TExport, RtfTableLinesAreTheCellsBordersAndFollowTheTableWhenEdited)
{
    const std::vector<TAdExamRecord *> measured = Measurements();
    measured[2]->Comment = QStringLiteral("Пациент отметил головокружение после подъёма по лестнице на третий этаж и слабость.");
    measured[6]->Comment = QStringLiteral("Головная боль.");
    Choose({"Таблица_измерений_АД", "Все_измерения"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    const QString path = Scratch("table.rtf");
    QString error;
    ASSERT_TRUE(Report::ExportRtf(pages, path, QStringLiteral("-"), &error)) << error.toStdString();
    const QByteArray rtf = TestFiles::ReadBytes(path);
    // The table's lines are borders; few lines are left to draw.
    int sheetLines = 0;
    for (int i = 0; i < pages.GetCount(); ++i)
        for (const Report::TSheetItem &item : pages.Sheet(i).Items)
            sheetLines += item.Kind == Report::TSheetItem::LineItem ? 1 : item.Kind == Report::TSheetItem::FrameItem ? 4 : 0;
    const int drawn = int(rtf.count("{\\sn shapeType}{\\sv 20}") + 4 * rtf.count("{\\sn shapeType}{\\sv 1}"));
    EXPECT_GT(rtf.count("\\clbrdrt\\brdrs\\brdrw"), 12 * 5);
    EXPECT_LT(drawn * 10, sheetLines) << drawn << " of " << sheetLines << " lines drawn";

    if (const QString why = OfficeEdit::Unavailable(); !why.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << why.toStdString() << ": the RTF was not edited";
    const QString appended = QStringLiteral(" Через час давление снизилось, головная боль прошла, пациент продолжил "
                                            "обычную работу и отметил лёгкую слабость к вечеру после прогулки.");
    OfficeEdit::TEdit edit;
    edit.DeleteRowsWith = {QStringLiteral("09:00")};
    edit.AppendTo = QStringLiteral("Головная боль.");
    edit.Appended = appended;
    const OfficeEdit::TResult edited = OfficeEdit::EditAndLayOut(path, edit);
    ASSERT_TRUE(edited.Error.isEmpty()) << edited.Error.toStdString();

    // As exported: each word alone on its page in both where the sheet has it.
    const QString own = Scratch("table.pdf");
    ASSERT_TRUE(Report::ExportPdf(pages, own, Report::TPdfInfo{}, &error)) << error.toStdString();
    const std::vector<OfficeRender::TWord> sheetWords = OfficeRender::Words(own), shownWords = OfficeRender::Words(edited.Before);
    auto alone = [](const std::vector<OfficeRender::TWord> &words, const OfficeRender::TWord &w) {
        return std::count_if(words.begin(), words.end(),
                             [&w](const OfficeRender::TWord &o) { return o.Page == w.Page && o.Text == w.Text; }) == 1;
    };
    int compared = 0;
    for (const OfficeRender::TWord &w : sheetWords) {
        const OfficeRender::TWord *b = PrintedText::FindWord(shownWords, w.Page, w.Text);
        if (!alone(sheetWords, w) || !b || !alone(shownWords, *b))
            continue;
        ++compared;
        EXPECT_NEAR(b->Box.top(), w.Box.top(), 1) << w.Text.toStdString();
        // A word that begins a line at its left (the suite's own glyph
        // widths move the words after it a little).
        const bool startsLine = std::none_of(sheetWords.begin(), sheetWords.end(), [&w](const OfficeRender::TWord &o) {
            return o.Page == w.Page && std::abs(o.Box.top() - w.Box.top()) < 1 && o.Box.right() < w.Box.left() &&
                   o.Box.right() > w.Box.left() - 12;
        });
        // The line it begins at its place, on the side it keeps to: its
        // left, its right or its middle within a point.
        auto lineSpan = [](const std::vector<OfficeRender::TWord> &in, const OfficeRender::TWord &first) {
            double right = first.Box.right();
            for (bool grew = true; grew;) {
                grew = false;
                for (const OfficeRender::TWord &o : in)
                    if (o.Page == first.Page && std::abs(o.Box.top() - first.Box.top()) < 1 && o.Box.left() > right - 0.5 &&
                        o.Box.left() < right + 12) {
                        right = o.Box.right();
                        grew = true;
                    }
            }
            return std::pair{first.Box.left(), right};
        };
        if (startsLine) {
            const auto [sheetLeft, sheetRight] = lineSpan(sheetWords, w);
            const auto [shownLeft, shownRight] = lineSpan(shownWords, *b);
            EXPECT_TRUE(std::abs(sheetLeft - shownLeft) <= 1 || std::abs(sheetRight - shownRight) <= 1 ||
                        std::abs(sheetLeft + sheetRight - shownLeft - shownRight) <= 2)
                << w.Text.toStdString() << " at " << w.Box.left() << "," << w.Box.top() << " shown at " << b->Box.left();
        }
    }
    EXPECT_GT(compared, 60);

    // Edited: the row of 09:00 gone, the comment on three lines at least,
    // a line between every two rows below all of the upper one's words,
    // and none through a word.
    const std::vector<OfficeRender::TWord> words = OfficeRender::Words(edited.After);
    std::vector<OfficeRender::TWord> times;
    for (const OfficeRender::TWord &w : words)
        if (w.Page == 0 && QRegularExpression(QStringLiteral("^\\d\\d:00$")).match(w.Text).hasMatch())
            times.push_back(w);
    std::sort(times.begin(), times.end(), [](const auto &a, const auto &b) { return a.Box.top() < b.Box.top(); });
    ASSERT_EQ(times.size(), 11u);
    EXPECT_TRUE(std::none_of(times.begin(), times.end(), [](const auto &t) { return t.Text == QLatin1String("09:00"); }));
    const OfficeRender::TWord *last = PrintedText::FindWord(words, 0, QStringLiteral("прогулки."));
    const OfficeRender::TWord *fourteen = PrintedText::FindWord(words, 0, QStringLiteral("14:00"));
    ASSERT_TRUE(last && fourteen);
    EXPECT_GT(last->Box.top(), fourteen->Box.bottom() + 10) << "the comment was not lengthened";
    const QRectF column(times.front().Box.left(), times.front().Box.top() - 20, times.front().Box.width(),
                        times.back().Box.bottom() - times.front().Box.top() + 40);
    const std::vector<double> rules = OfficeRender::RulesAcross(edited.After, 0, column);
    ASSERT_FALSE(rules.empty());
    auto ruleBetween = [&rules](double top, double bottom) {
        return std::any_of(rules.begin(), rules.end(), [&](double y) { return y > top && y < bottom; });
    };
    EXPECT_TRUE(ruleBetween(times.front().Box.top() - 6, times.front().Box.top())) << "no line above the table";
    EXPECT_TRUE(ruleBetween(times.back().Box.bottom() - 1, times.back().Box.bottom() + 6)) << "no line below the table";
    for (size_t i = 0; i + 1 < times.size(); ++i)
        EXPECT_TRUE(ruleBetween(times[i].Box.bottom() - 1, times[i + 1].Box.top() + 0.5))
            << "no line between the rows of " << times[i].Text.toStdString() << " and " << times[i + 1].Text.toStdString();
    // The lengthened comment's last line above the line under its row.
    EXPECT_TRUE(ruleBetween(last->Box.bottom() - 1, PrintedText::FindWord(words, 0, QStringLiteral("15:00"))->Box.top()));
    for (const OfficeRender::TWord &w : words) {
        if (w.Page != 0 || w.Box.top() < column.top() || w.Box.bottom() > column.bottom())
            continue;
        const double inset = w.Box.height() * 0.3;
        for (const double y : rules)
            EXPECT_FALSE(y > w.Box.top() + inset && y < w.Box.bottom() - inset)
                << "a line at " << y << " through " << w.Text.toStdString();
    }
}

// The RT-22M measurement table edited in Writer as a user edits it: a row
// deleted, one inserted, the last row of one of the reader's tables
// deleted, a comment typed on; and, in a copy, the "Время" column widened
// (each row's cells after it moved right, as Writer writes it). Each body-
// position icon stays on its own row at its place in the row, the inserted
// row has none, and a line runs between every two rows.
TEST_F(TExport, RtfIconsStayOnTheirRowsAndEveryRowKeepsItsLinesWhenEdited)
{
    const std::vector<TAdExamRecord *> measured = Measurements();
    for (size_t i = 0; i < measured.size(); ++i)
        measured[i]->Data.BodyPosition = int(i % 9);
    measured[6]->Comment = QStringLiteral("Головная боль.");
    Choose({"Таблица_измерений_АД", "Все_измерения"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    const QString path = Scratch("icons.rtf");
    QString error;
    ASSERT_TRUE(Report::ExportRtf(pages, path, QStringLiteral("-"), &error)) << error.toStdString();
    const QByteArray rtf = TestFiles::ReadBytes(path);
    EXPECT_FALSE(rtf.contains("{\\sn shapeType}{\\sv 75}")) << "a picture is anchored to the page";

    // The last row of the first of the reader's tables the measurements
    // stand in: the one before the paragraph of a twip that ends it.
    const qsizetype blockEnd = rtf.indexOf("\\pard\\plain\\fs2\\sl-1\\slmult0 \\par\n\\trowd", rtf.indexOf("{08:00}"));
    ASSERT_GT(blockEnd, 0);
    QString blockLast;
    static const QRegularExpression time(QStringLiteral("\\{(\\d\\d:00)\\}"));
    for (auto it = time.globalMatch(QString::fromLatin1(rtf.left(blockEnd))); it.hasNext();)
        blockLast = it.next().captured(1);
    ASSERT_FALSE(blockLast.isEmpty());
    ASSERT_NE(blockLast, QLatin1String("09:00"));
    const QString insertBelow = blockLast == QLatin1String("12:00") ? QStringLiteral("16:00") : QStringLiteral("12:00");
    const QString insertAbove = QStringLiteral("%1:00").arg(insertBelow.left(2).toInt() + 1);

    // The copy with the "Время" column 30 units wider, as Writer saves a
    // column dragged wider.
    const auto [timeSheet, timeItem] = ItemOf(pages, QStringLiteral("08:00"));
    ASSERT_TRUE(timeItem);
    const int edge = qRound(timeItem->Rect.right() * 15), wider = 30 * 15;
    QByteArray widened;
    static const QRegularExpression cellx(QStringLiteral("\\\\cellx(\\d+)"));
    int widenedRows = 0;
    for (const QByteArray &line : rtf.split('\n')) {
        QString text = QString::fromLatin1(line);
        if (text.startsWith(QLatin1String("\\trowd")) && text.count(QLatin1String("\\cellx")) >= 10 &&
            text.contains(QRegularExpression(QStringLiteral("\\\\cellx(%1|%2|%3)(?!\\d)").arg(edge - 1).arg(edge).arg(edge + 1)))) {
            // The cells after it move right; the row's last gives up the
            // room.
            QString out;
            qsizetype from = 0;
            for (auto it = cellx.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                const int x = m.captured(1).toInt();
                out += text.mid(from, m.capturedStart() - from) +
                       QStringLiteral("\\cellx%1").arg(x >= edge - 1 && it.hasNext() ? x + wider : x);
                from = m.capturedEnd();
            }
            text = out + text.mid(from);
            ++widenedRows;
        }
        widened += text.toLatin1() + '\n';
    }
    EXPECT_GE(widenedRows, 12);
    const QString widenedPath = Scratch("icons-widened.rtf");
    ASSERT_TRUE(TestFiles::WriteBytes(widenedPath, widened));

    if (const QString why = OfficeEdit::Unavailable(); !why.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << why.toStdString() << ": the RTF was not edited";
    OfficeEdit::TEdit edit;
    edit.DeleteRowsWith = {QStringLiteral("09:00"), blockLast};
    edit.InsertRowBelow = insertBelow;
    edit.AppendTo = QStringLiteral("Головная боль.");
    edit.Appended = QStringLiteral(" Через час давление снизилось, головная боль прошла, пациент продолжил обычную "
                                   "работу и отметил лёгкую слабость к вечеру после прогулки.");
    edit.AlsoLayOut = {widenedPath};
    const OfficeEdit::TResult edited = OfficeEdit::EditAndLayOut(path, edit);
    ASSERT_TRUE(edited.Error.isEmpty()) << edited.Error.toStdString();

    // The measurement times of the sheet's page, top to bottom, and the icons.
    auto times = [](const QString &pdf) {
        std::vector<OfficeRender::TWord> out;
        for (const OfficeRender::TWord &w : OfficeRender::Words(pdf))
            if (w.Page == 0 && QRegularExpression(QStringLiteral("^\\d\\d:00$")).match(w.Text).hasMatch())
                out.push_back(w);
        std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.Box.top() < b.Box.top(); });
        return out;
    };
    auto icons = [](const QString &pdf) {
        std::vector<QRectF> out;
        for (const OfficeRender::TPicture &p : OfficeRender::Pictures(pdf))
            if (p.Page == 0 && p.Box.width() >= 11 && p.Box.width() <= 16 && p.Box.height() >= 8 && p.Box.height() <= 13)
                out.push_back(p.Box);
        return out;
    };
    // Where each row's icon stands against its time as exported.
    const std::vector<OfficeRender::TWord> before = times(edited.Before);
    const std::vector<QRectF> beforeIcons = icons(edited.Before);
    ASSERT_EQ(before.size(), measured.size());
    ASSERT_EQ(beforeIcons.size(), measured.size());
    const double iconLeft = beforeIcons.front().left();
    double iconDown = 0; // the icon's top below its time's
    for (const OfficeRender::TWord &t : before) {
        const auto own = std::min_element(beforeIcons.begin(), beforeIcons.end(), [&t](const QRectF &a, const QRectF &b) {
            return std::abs(a.center().y() - t.Box.center().y()) < std::abs(b.center().y() - t.Box.center().y());
        });
        EXPECT_NEAR(own->center().y(), t.Box.center().y(), 6) << t.Text.toStdString();
        EXPECT_NEAR(own->left(), iconLeft, 1) << t.Text.toStdString();
        iconDown = own->top() - t.Box.top();
    }
    // Each row's icon on it at the same place, shifted as its column is.
    auto onTheirRows = [&](const QString &pdf, double shift, size_t rows) {
        const std::vector<OfficeRender::TWord> shown = times(pdf);
        const std::vector<QRectF> shownIcons = icons(pdf);
        EXPECT_EQ(shown.size(), rows);
        EXPECT_EQ(shownIcons.size(), rows) << "an icon without its row";
        for (const OfficeRender::TWord &t : shown)
            EXPECT_TRUE(std::any_of(shownIcons.begin(), shownIcons.end(), [&](const QRectF &icon) {
                return std::abs(icon.top() - t.Box.top() - iconDown) <= 1.5 && std::abs(icon.left() - iconLeft - shift) <= 1.5;
            })) << t.Text.toStdString() << " has no icon on its row";
        return shown;
    };
    {
        SCOPED_TRACE("rows deleted and inserted, a comment typed on");
        const std::vector<OfficeRender::TWord> shown = onTheirRows(edited.After, 0, measured.size() - 2);
        ASSERT_GE(shown.size(), 3u);
        const QRectF column(shown.front().Box.left(), shown.front().Box.top() - 20, shown.front().Box.width(),
                            shown.back().Box.bottom() - shown.front().Box.top() + 40);
        const std::vector<double> rules = OfficeRender::RulesAcross(edited.After, 0, column);
        auto rulesBetween = [&rules](double top, double bottom) {
            return std::count_if(rules.begin(), rules.end(), [&](double y) { return y > top && y < bottom; });
        };
        for (size_t i = 0; i + 1 < shown.size(); ++i) {
            const bool inserted = shown[i].Text == insertBelow;
            if (inserted) {
                EXPECT_EQ(shown[i + 1].Text, insertAbove);
            }
            EXPECT_EQ(rulesBetween(shown[i].Box.bottom() - 1, shown[i + 1].Box.top() + 0.5), inserted ? 2 : 1)
                << "between the rows of " << shown[i].Text.toStdString() << " and " << shown[i + 1].Text.toStdString();
        }
        EXPECT_EQ(rulesBetween(shown.back().Box.bottom() - 1, shown.back().Box.bottom() + 6), 1) << "no line below the table";
        for (const OfficeRender::TWord &t : shown)
            for (const double y : rules)
                EXPECT_FALSE(y > t.Box.top() + 2 && y < t.Box.bottom() - 2) << "a line through " << t.Text.toStdString();
    }
    {
        SCOPED_TRACE("the \"Время\" column widened");
        onTheirRows(edited.Also.value(0), wider / 20.0, measured.size());
    }
}

// The measurement table's RTF: each row holds the cells the sheet shows
// (its thirteen columns, the hidden body-position column's empty cell
// between its lines among them), none left of the table's frame or right of
// it, and the row of column heads and the one cell below it, and only they,
// marked to repeat. In Writer, with its last two head cells merged and
// typed in and 30 rows inserted below its last row: the merged cell and its
// text inside the frame, and the heads again at the top of the next page,
// above the rows run on to it.
TEST_F(TExport, RtfTableHeadsRepeatAndEveryRowHoldsTheCellsTheSheetShows)
{
    // Thirty-six measurements: the sheet holds them, but not 30 rows more.
    for (int i = 0; i < 24; ++i)
        AddMeasurement(View.ExamData, At(0, 20 + i / 6, 10 * (i % 6)), 120, 80, 70)->Data.Day = 1;
    Choose({"Таблица_измерений_АД", "Все_измерения"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    ASSERT_EQ(pages.GetCount(), 1);
    const QString path = Scratch("heads.rtf");
    QString error;
    ASSERT_TRUE(Report::ExportRtf(pages, path, QStringLiteral("-"), &error)) << error.toStdString();
    double left = 1e9, right = 0; // the sheet's frame: its outermost line or text
    for (const Report::TSheetItem &item : pages.Sheet(0).Items) {
        const QRectF r = item.Kind == Report::TSheetItem::LineItem ? QRectF(item.LineGeometry.p1(), item.LineGeometry.p2()).normalized()
                                                                   : item.Rect.normalized();
        left = std::min(left, r.left());
        right = std::max(right, r.right());
    }
    const std::vector<RtfTables::TRow> rows = RtfTables::Rows(TestFiles::ReadBytes(path));
    ASSERT_FALSE(rows.empty());
    const QByteArray heads = RtfTables::Letters(QStringLiteral("Комментарий"));
    int measurementRows = 0, headRows = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const RtfTables::TRow &row = rows[r];
        SCOPED_TRACE(r);
        // No cell the sheet does not show: each holds a text, or stands
        // between lines.
        for (qsizetype c = 0; c < row.Cells.size(); ++c)
            EXPECT_TRUE(row.Holds(c) || (row.Borders[c].contains("\\clbrdrl") && row.Borders[c].contains("\\clbrdrr")))
                << "cell " << c << " of " << row.Cells.size();
        const bool measurement = row.HasText("{08:00}") || row.HasText("{19:00}") || row.HasText("{13:00}");
        if (measurement || row.HasText(heads)) {
            EXPECT_EQ(row.Left, qRound(left * 15));
            EXPECT_EQ(row.Edges.back(), qRound(right * 15));
            EXPECT_EQ(row.Edges.size(), 13u);
            EXPECT_EQ(row.Cells.size(), 13);
        }
        measurementRows += measurement;
        // The heads, and the one cell below them, exactly as tall as it says.
        const bool below = r > 0 && rows[r - 1].Head && row.Exact && row.Cells.size() == 1 && !row.Holds(0);
        EXPECT_EQ(row.Head, row.HasText(heads) || below);
        headRows += row.HasText(heads);
    }
    EXPECT_EQ(measurementRows, 3);
    EXPECT_EQ(headRows, 1);

    if (const QString why = OfficeEdit::Unavailable(); !why.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << why.toStdString() << ": the RTF was not edited";
    OfficeEdit::TEdit edit;
    edit.InsertRowBelow = QStringLiteral("19:00");
    edit.InsertedRows = 30;
    edit.MergeLastCellsOf = QStringLiteral("Комментарий");
    edit.TypedInMerged = QStringLiteral(" и примечания врача к измерению, записанные после осмотра пациента");
    const OfficeEdit::TResult edited = OfficeEdit::EditAndLayOut(path, edit);
    ASSERT_TRUE(edited.Error.isEmpty()) << edited.Error.toStdString();
    const std::vector<OfficeRender::TWord> words = OfficeRender::Words(edited.After);
    const double frameRight = right * 0.75;
    // The merged cell within the frame: its words, and no line right of it.
    const OfficeRender::TWord *typed = PrintedText::FindWord(words, 0, QStringLiteral("осмотра"));
    ASSERT_TRUE(typed) << "the merged cell's text is not shown";
    for (const OfficeRender::TWord &w : words)
        EXPECT_LE(w.Box.right(), frameRight + 1) << w.Text.toStdString() << " on page " << w.Page + 1;
    const std::vector<double> beyond = OfficeRender::RulesAcross(edited.After, 0, QRectF(frameRight + 3, 0, 20, 842));
    EXPECT_TRUE(beyond.empty()) << "a line runs on right of the table's frame at " << beyond.front();
    // Lengthened onto a second page, its heads at the top of it, above the
    // rows that ran on to it: where the suite reads an RTF's head rows.
    if (!edited.ReadsRtfHeadings)
        GTEST_SKIP() << TestSkip::kLimit << "this LibreOffice reads no head rows from an RTF (\\trhdr): their repeat was not laid out";
    EXPECT_EQ(edited.HeadingTables, 1);
    const OfficeRender::TWord *legend = nullptr;
    for (const OfficeRender::TWord &w : words)
        if (w.Text == QStringLiteral("Коды"))
            legend = &w;
    ASSERT_TRUE(legend);
    ASSERT_GE(legend->Page, 1) << "the table was not lengthened onto a next page";
    for (int page = 0; page <= legend->Page; ++page) {
        SCOPED_TRACE(page);
        for (const char *head : {"Время", "САД", "Комментарий", "осмотра"}) {
            const OfficeRender::TWord *shown = PrintedText::FindWord(words, page, QString::fromUtf8(head));
            ASSERT_TRUE(shown) << head << " is not on the page";
            if (page > 0) {
                EXPECT_LT(shown->Box.top(), 120) << head;
                for (const OfficeRender::TWord &w : words)
                    if (w.Page == page && QRegularExpression(QStringLiteral("^\\d\\d:\\d0$")).match(w.Text).hasMatch()) {
                        EXPECT_LT(shown->Box.bottom(), w.Box.top()) << head << " / " << w.Text.toStdString();
                    }
            }
        }
    }
}

namespace {

// The words of a PDF page by page, any two of them on a page drawn over one
// another (each a part of the other's box more than a point wide).
QStringList OverlappingWords(const std::vector<OfficeRender::TWord> &words)
{
    QStringList out;
    for (size_t a = 0; a < words.size(); ++a)
        for (size_t b = a + 1; b < words.size(); ++b) {
            const OfficeRender::TWord &x = words[a], &y = words[b];
            if (x.Page != y.Page)
                continue;
            const QRectF both = x.Box.intersected(y.Box);
            if (both.width() > 1 && both.height() > 0.5 * std::min(x.Box.height(), y.Box.height()))
                out << x.Text + QStringLiteral(" / ") + y.Text;
        }
    return out;
}

} // namespace

// The HTML in an engine of an older generation (QtWebKit, as mail readers
// and the viewers built into programs), shown no Arial: a comment mixing
// right-to-left and left-to-right text laid out whole in the sheet's word
// order, no two words drawn over each other (a label runs into no value),
// and a word of 1,000 characters typed without a blank whole within the
// page, in a comment and in the conclusion. Qt's rich text sets the mixed
// comment right to left too, and Chromium in the sheet's order.
TEST_F(TExport, HtmlReadsWholeAndInTheSheetsOrderInAnOlderEngineWithoutArial)
{
    const QString mixed = QStringLiteral("ضغط 140/90 بعد الدواء ABC-12");
    QString longWord;
    for (int i = 1; i <= 200; ++i)
        longWord += QStringLiteral("Q%1Z").arg(i, 3, 10, QLatin1Char('0'));
    ASSERT_EQ(longWord.size(), 1000);
    const std::vector<TAdExamRecord *> measured = Measurements();
    measured[2]->Comment = mixed;
    measured[5]->Comment = longWord;
    View.Conclusion = QStringLiteral("Заключение: ") + longWord;
    Choose({"Информация_о_карте", "Данные_о_пациенте", "Данные_о_исследовании", "Заключение_врача", "Таблица_измерений_АД",
            "Все_измерения"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    const QString path = Scratch("older.html");
    QString error;
    ASSERT_TRUE(Report::ExportHtml(pages, path, QStringLiteral("Отчет"), &error)) << error.toStdString();
    const QString html = QString::fromUtf8(TestFiles::ReadBytes(path));
    EXPECT_FALSE(html.contains(QStringLiteral("display:flex")));
    static const QRegularExpression family(QStringLiteral("font-family:([^;\"]*)"));
    int families = 0;
    for (auto it = family.globalMatch(html); it.hasNext(); ++families)
        EXPECT_TRUE(it.next().captured(1).endsWith(QStringLiteral(",sans-serif")));
    EXPECT_GT(families, 20);

    QTextDocument document;
    document.setHtml(html);
    const QTextCursor found = document.find(QStringLiteral("ABC-12"));
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(found.block().textDirection(), Qt::RightToLeft);

    if (!WebKitRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "wkhtmltopdf is not installed: the HTML was not laid out by QtWebKit";
    const QString shown = WebKitRender::ToPdf(path, WebKitRender::TFonts::WithoutArialOrTwins);
    ASSERT_FALSE(shown.isEmpty());
    const QString fonts = WebKitRender::PdfFonts(shown);
    EXPECT_FALSE(fonts.contains(QStringLiteral("Liberation")) || fonts.contains(QStringLiteral("Arial"))) << fonts.toStdString();
    EXPECT_FALSE(fonts.contains(QStringLiteral("Serif"))) << fonts.toStdString();
    const std::vector<OfficeRender::TWord> words = OfficeRender::Words(shown);
    EXPECT_EQ(OverlappingWords(words).join(QStringLiteral(", ")).toStdString(), "");
    // The label and its value apart, on one line.
    const OfficeRender::TWord *label = nullptr, *value = nullptr;
    for (const OfficeRender::TWord &w : words)
        if (w.Text == QStringLiteral("измерений") && !label &&
            std::any_of(words.begin(), words.end(), [&w](const OfficeRender::TWord &o) {
                return o.Page == w.Page && o.Text == QStringLiteral("Число") && std::abs(o.Box.top() - w.Box.top()) < 1 &&
                       o.Box.right() <= w.Box.left() && o.Box.right() > w.Box.left() - 12;
            }))
            label = &w;
    ASSERT_TRUE(label) << "no label \"Число измерений\"";
    for (const OfficeRender::TWord &w : words)
        if (w.Page == label->Page && w.Box.left() > label->Box.left() && std::abs(w.Box.top() - label->Box.top()) < 2 &&
            (!value || w.Box.left() < value->Box.left()))
            value = &w;
    ASSERT_TRUE(value) << "no value beside the label";
    EXPECT_GE(value->Box.left(), label->Box.right() + 2) << value->Text.toStdString();
    // The mixed comment in the sheet's order: the number right of the code,
    // as the sheet draws it.
    const QString own = Scratch("older.pdf");
    ASSERT_TRUE(Report::ExportPdf(pages, own, Report::TPdfInfo{}, &error)) << error.toStdString();
    const std::vector<OfficeRender::TWord> sheetWords = OfficeRender::Words(own);
    auto leftOf = [](const std::vector<OfficeRender::TWord> &in, const QString &text) {
        for (const OfficeRender::TWord &w : in)
            if (w.Text == text)
                return w.Box.left();
        return -1.0;
    };
    ASSERT_GE(leftOf(sheetWords, QStringLiteral("ABC-12")), 0);
    ASSERT_GE(leftOf(words, QStringLiteral("ABC-12")), 0);
    EXPECT_EQ(leftOf(sheetWords, QStringLiteral("140/90")) > leftOf(sheetWords, QStringLiteral("ABC-12")),
              leftOf(words, QStringLiteral("140/90")) > leftOf(words, QStringLiteral("ABC-12")));
    // The long word whole, twice, every piece within the page.
    QString pieces;
    for (const OfficeRender::TWord &w : words)
        if (w.Text.contains(QLatin1Char('Q')) || w.Text.contains(QLatin1Char('Z'))) {
            EXPECT_GE(w.Box.left(), 0) << w.Text.toStdString();
            EXPECT_LE(w.Box.right(), 595.3) << w.Text.toStdString();
            pieces += w.Text;
        }
    int whole = 0;
    for (int i = 1; i <= 200; ++i)
        whole += int(pieces.count(QStringLiteral("Q%1Z").arg(i, 3, 10, QLatin1Char('0'))));
    EXPECT_EQ(whole, 400);

    // Chromium sets the mixed comment in the sheet's order too.
    if (!BrowserRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "Chromium is not installed: the HTML was not laid out by a browser";
    const QString browser = BrowserRender::ToPdf(path);
    ASSERT_FALSE(browser.isEmpty());
    const std::vector<OfficeRender::TWord> browserWords = OfficeRender::Words(browser);
    ASSERT_GE(leftOf(browserWords, QStringLiteral("ABC-12")), 0);
    EXPECT_EQ(leftOf(sheetWords, QStringLiteral("140/90")) > leftOf(sheetWords, QStringLiteral("ABC-12")),
              leftOf(browserWords, QStringLiteral("140/90")) > leftOf(browserWords, QStringLiteral("ABC-12")));
}

// Comments holding a right-to-left run with Arabic-Indic digits, in a
// left-to-right line and as a line of their own, in the HTML: in the older
// engine (QtWebKit) and in Chromium every word apart from every other and
// inside its comment's column, each number whole and the run in the
// sheet's order (its second number left of its first).
TEST_F(TExport, HtmlRunsOfTheOtherDirectionWithArabicDigitsStayWholeInEveryEngine)
{
    const QString run = QStringLiteral("ضغط ١٥٠/٩٥ بعد ٣٠ دقيقة");
    const QStringList comments = {QStringLiteral("Давление: ") + run, run,
                                  QStringLiteral("Жалоба: ") + run + QStringLiteral(" после подъёма")};
    const std::vector<TAdExamRecord *> measured = Measurements();
    for (size_t i = 0; i < measured.size(); ++i)
        measured[i]->Comment = comments[int(i % 3)];
    Choose({"Таблица_измерений_АД", "Все_измерения"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    const QString path = Scratch("digits.html");
    QString error;
    ASSERT_TRUE(Report::ExportHtml(pages, path, QStringLiteral("Отчет"), &error)) << error.toStdString();
    const bool webkit = WebKitRender::Available(), browser = BrowserRender::Available();
    if (!webkit && !browser)
        GTEST_SKIP() << TestSkip::kProvided << "neither wkhtmltopdf nor Chromium is installed: the HTML was not laid out";
    auto commentWord = [](const QString &text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; }) ||
               QStringList{QStringLiteral("Давление:"), QStringLiteral("Жалоба:"), QStringLiteral("после"), QStringLiteral("подъёма")}
                   .contains(text);
    };
    for (const bool older : {true, false}) {
        SCOPED_TRACE(older ? "QtWebKit" : "Chromium");
        if (older ? !webkit : !browser)
            continue;
        const QString pdf = older ? WebKitRender::ToPdf(path) : BrowserRender::ToPdf(path);
        ASSERT_FALSE(pdf.isEmpty());
        const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdf);
        EXPECT_EQ(OverlappingWords(words).join(QStringLiteral(", ")).toStdString(), "");
        // The comment column from the heads centred over the first column
        // (0 to 38) and over it (534 to 718).
        const OfficeRender::TWord *first = PrintedText::FindWord(words, 0, QStringLiteral("№"));
        const OfficeRender::TWord *head = PrintedText::FindWord(words, 0, QStringLiteral("Комментарий"));
        ASSERT_TRUE(first && head);
        const double scale = (head->Box.center().x() - first->Box.center().x()) / (626 - 19);
        const double cellLeft = head->Box.center().x() - 92 * scale, cellRight = head->Box.center().x() + 92 * scale;
        int inside = 0;
        for (const OfficeRender::TWord &w : words)
            if (commentWord(w.Text)) {
                EXPECT_GE(w.Box.left(), cellLeft - 1) << w.Text.toStdString() << " at " << w.Box.left();
                EXPECT_LE(w.Box.right(), cellRight + 1) << w.Text.toStdString() << " at " << w.Box.right();
                ++inside;
            }
        EXPECT_GT(inside, 4 * int(measured.size()));
        int numbers = 0, ordered = 0;
        for (const OfficeRender::TWord &w : words)
            if (w.Text == QStringLiteral("١٥٠/٩٥")) {
                ++numbers;
                for (const OfficeRender::TWord &o : words)
                    if (o.Text == QStringLiteral("٣٠") && o.Page == w.Page && std::abs(o.Box.center().y() - w.Box.center().y()) < 2) {
                        EXPECT_LT(o.Box.right(), w.Box.left()) << "page " << w.Page + 1 << " at " << w.Box.top();
                        ++ordered;
                    }
            }
        EXPECT_EQ(numbers, int(measured.size()));
        EXPECT_GT(ordered, 0);
    }
}

// The HTML in the older engine on a machine that has Liberation Sans but no
// Arial (the engine does not take the one for the other by itself): the
// labels' words whole, each as often as on the sheets, and a comment typed
// right to left with numbers and a code in it laid out whole, its words
// apart and in the sheet's order.
TEST_F(TExport, HtmlWordsStayWholeInAnOlderEngineThatHasLiberationSansButNoArial)
{
    View.Format = QStringLiteral("rt22m");
    View.Controls.insert(QStringLiteral("EditPatientName"), QStringLiteral("Иванов (Иван Петрович)"));
    const QString mixed = QStringLiteral("ضغط 150/95 بعد المشي XY-7 …");
    for (TAdExamRecord *r : Measurements())
        r->Comment = mixed;
    View.Print.SetValue(QStringLiteral("sup_sad_value_1"), QStringLiteral("-27 мм рт.ст./час"));
    Choose({"Информация_о_карте", "Данные_о_пациенте", "Данные_о_исследовании", "Результаты_мониторирования",
            "Таблица_измерений_АД", "Все_измерения"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    const QString path = Scratch("liberation.html");
    QString error;
    ASSERT_TRUE(Report::ExportHtml(pages, path, QStringLiteral("Отчет"), &error)) << error.toStdString();
    const QString own = Scratch("liberation.pdf");
    ASSERT_TRUE(Report::ExportPdf(pages, own, Report::TPdfInfo{}, &error)) << error.toStdString();
    const std::vector<OfficeRender::TWord> sheetWords = OfficeRender::Words(own);
    if (!WebKitRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "wkhtmltopdf is not installed: the HTML was not laid out by QtWebKit";
    const QString shown = WebKitRender::ToPdf(path, WebKitRender::TFonts::WithoutArial);
    ASSERT_FALSE(shown.isEmpty());
    const QString fonts = WebKitRender::PdfFonts(shown);
    EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSans"))) << fonts.toStdString();
    const std::vector<OfficeRender::TWord> words = OfficeRender::Words(shown);
    auto count = [](const std::vector<OfficeRender::TWord> &in, const QString &text) {
        return std::count_if(in.begin(), in.end(), [&text](const OfficeRender::TWord &w) { return w.Text == text; });
    };
    for (const char *word : {"рт.ст./час", "Плж", "исследования:", "Петрович)", "150/95", "XY-7"}) {
        const QString text = QString::fromUtf8(word);
        SCOPED_TRACE(word);
        EXPECT_GT(count(sheetWords, text), 0);
        EXPECT_EQ(count(words, text), count(sheetWords, text));
    }
    EXPECT_EQ(OverlappingWords(words).join(QStringLiteral(", ")).toStdString(), "");
    // Each comment's number right of its code, as the sheet draws it.
    int compared = 0;
    for (const OfficeRender::TWord &code : words)
        if (code.Text == QStringLiteral("XY-7"))
            for (const OfficeRender::TWord &number : words)
                if (number.Text == QStringLiteral("150/95") && number.Page == code.Page &&
                    std::abs(number.Box.center().y() - code.Box.center().y()) < 2) {
                    EXPECT_GT(number.Box.left(), code.Box.right()) << code.Page;
                    ++compared;
                }
    EXPECT_EQ(compared, count(sheetWords, QStringLiteral("XY-7")));
    const OfficeRender::TWord *sheetCode = nullptr, *sheetNumber = nullptr;
    for (const OfficeRender::TWord &w : sheetWords) {
        if (!sheetCode && w.Text == QStringLiteral("XY-7"))
            sheetCode = &w;
        if (!sheetNumber && w.Text == QStringLiteral("150/95"))
            sheetNumber = &w;
    }
    ASSERT_TRUE(sheetCode && sheetNumber);
    EXPECT_GT(sheetNumber->Box.left(), sheetCode->Box.right());
}
