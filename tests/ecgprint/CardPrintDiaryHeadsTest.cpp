// The patient diary's tables over further sheets: diaries of seeded
// lengths (short entries, entries of several lines, words longer than a
// cell's line, entries longer than a sheet) make the diary's sheets run on
// over one to four further sheets. Every part of a table a further sheet
// holds begins with the table's heads, right under the sheet's title; no
// entry is lost or printed twice; every word lies inside its cell and the
// paper; and the sheets are otherwise those of the same diary laid out
// without repeated heads (the build before), sheet for sheet until the
// first repeated head and column for column after it.
#include "FakeReportSource.h"
#include "OfficeRender.h"
#include "PaperFit.h"
#include "PrintedText.h"
#include "RtfTables.h"
#include "SheetOracle.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "TestSkip.h"
#include "WaitFor.h"
#include "WebKitRender.h"
#include "Common/AppMessageBox.h"
#include "ecgprint/CardPrintFormUnit.h"
#include "report/Report.h"
#include "report/ReportDialogs.h"
#include "report/ReportExport.h"
#include "report/ReportPreview.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPrinter>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <utility>

namespace {

const char *const kWords[] = {"ИБС.",      "Стенокардия", "напряжения", "ФК",      "II.",       "Гипертоническая",
                              "болезнь",   "стадии,",     "риск",       "4.",      "Желудочковая", "экстрасистолия",
                              "после",     "подъема",     "по",         "лестнице,", "одышка,",  "головокружение",
                              "слабость.", "Принимал",    "Щщщ",        "ЖЖЖЖ",    "Шёл"};

// Entry n (from 1) of `length` characters in Cyrillic, its number in front
// so that it is told apart from every other entry; some entries have no
// blank, some hold words longer than a cell's line.
QString Entry(int n, int length, std::mt19937 &random)
{
    const bool blanks = random() % 4 != 0;
    QString text = QStringLiteral("Д%1:").arg(n, 3, 10, QLatin1Char('0'));
    while (text.size() < length) {
        if (blanks)
            text += QLatin1Char(' ');
        if (random() % 9 == 0) {
            const int size = 40 + int(random() % 60);
            for (int i = 0; i < size; ++i)
                text += QChar(0x0430 + int(random() % 32));
        } else {
            text += QString::fromUtf8(kWords[random() % std::size(kWords)]);
        }
    }
    text.truncate(length);
    return text.trimmed() + QStringLiteral("ж");
}

// A diary of seeded lengths: most entries short, some of a few lines, a few
// of many lines, now and then one longer than a sheet; `scale` sets how
// long the diary runs (0: an ordinary diary of the form's two sheets).
QStringList SeededDiary(unsigned seed, int scale)
{
    std::mt19937 random(seed);
    QStringList lines;
    for (int n = 1; n <= 105; ++n) {
        const unsigned kind = random() % 100;
        int length = 6 + int(random() % 24);
        if (kind < unsigned(10 * scale))
            length = 60 + int(random() % 200);
        else if (kind < unsigned(12 * scale))
            length = 300 + int(random() % 700);
        else if (scale == 3 && kind < 12 * 3 + 2 && n > 36)
            length = 2500 + int(random() % 1500);
        lines << Entry(n, length, random);
    }
    return lines;
}

// The diary's tables that have heads: their first entry, entry count, heads.
struct TTable {
    const char *Band;
    int First, Count;
    QStringList Heads;
};
const std::vector<TTable> &Tables()
{
    static const std::vector<TTable> tables = {
        {"Band06DaySleep", 31, 3, {QStringLiteral("Начало"), QStringLiteral("Окончание"), QStringLiteral("Качество сна")}},
        {"Band06NightSleep", 34, 3, {QStringLiteral("Начало"), QStringLiteral("Окончание"), QStringLiteral("Качество сна")}},
        {"Band06Complaints", 37, 36, {QStringLiteral("Жалоба"), QStringLiteral("Начало"), QStringLiteral("Окончание")}},
        {"Band06Physical", 73, 18, {QStringLiteral("Физическая нагрузка"), QStringLiteral("Начало"), QStringLiteral("Окончание")}},
        {"Band06Emotional", 91, 15, {QStringLiteral("Эмоциональная нагрузка"), QStringLiteral("Начало"), QStringLiteral("Окончание")}},
    };
    return tables;
}

// The diary's sheets with and without repeated heads: the report's rows
// are told their heads by the template; without them the engine lays the
// diary out as it did before heads repeated.
Report::TPreparedPages WithoutRepeatedHeads(Report::TReport &report)
{
    std::vector<std::pair<Report::TBand *, Report::TBand *>> rows;
    for (const TTable &t : Tables())
        for (int r = 0; r < t.Count / 3; ++r) {
            Report::TBand *b = report.FindBand(QString::fromLatin1(t.Band) + (r ? QString::number(r + 1) : QString()));
            EXPECT_NE(b, nullptr) << t.Band << r;
            if (b && b->RepeatHead)
                rows.emplace_back(b, std::exchange(b->RepeatHead, nullptr));
        }
    EXPECT_EQ(rows.size(), 1u + 1u + 12u + 6u + 5u);
    // The heads' own bands are then no more than the template's.
    for (auto &[band, head] : rows)
        head->Visible = false;
    report.PrepareReport();
    Report::TPreparedPages before = report.PreviewPages();
    for (auto &[band, head] : rows) {
        band->RepeatHead = head;
        head->Visible = true;
    }
    report.PrepareReport();
    return before;
}

// A sheet's body: its items below the title and above the page footer.
struct TBody {
    double TitleBottom = 0;
    std::vector<const Report::TSheetItem *> Items;
};
TBody BodyOf(const Report::TSheet &sheet)
{
    TBody body;
    const double footerTop = sheet.Size.height() - 10 * Report::kUnitsPerMm - 40 - 0.01;
    bool title = false;
    for (const Report::TSheetItem &item : sheet.Items) {
        if (!title) {
            if (item.Kind == Report::TSheetItem::TextItem && item.Text == QStringLiteral("Дневник пациента")) {
                title = true;
                body.TitleBottom = item.Rect.top() - 6 + 34;
            }
            continue;
        }
        if (item.Rect.top() < footerTop)
            body.Items.push_back(&item);
    }
    EXPECT_TRUE(title);
    return body;
}

// A text item's place among the columns of the diary.
using TColumn = std::pair<long, long>;
TColumn ColumnOf(const Report::TSheetItem &item)
{
    return {std::lround(item.Rect.left() * 10), std::lround(item.Rect.width() * 10)};
}

// Every column's texts read down the sheets (a repeated head left out),
// blanks taken out; and where each item's characters lie in that reading.
struct TReading {
    std::map<TColumn, QString> Columns;
    std::map<const Report::TSheetItem *, std::pair<qsizetype, qsizetype>> Spans;
};
TReading Read(const Report::TPreparedPages &pages)
{
    TReading out;
    for (int s = 0; s < pages.GetCount(); ++s) {
        TBody body = BodyOf(pages.Sheet(s));
        std::vector<const Report::TSheetItem *> texts;
        for (const Report::TSheetItem *item : body.Items)
            if (item->Kind == Report::TSheetItem::TextItem && !item->TableHead)
                texts.push_back(item);
        std::stable_sort(texts.begin(), texts.end(),
                         [](const auto *a, const auto *b) { return a->Rect.top() < b->Rect.top(); });
        for (const Report::TSheetItem *item : texts) {
            QString &column = out.Columns[ColumnOf(*item)];
            const QString own = PrintedText::Squeezed(Report::ItemPlainText(*item));
            out.Spans[item] = {column.size(), column.size() + own.size()};
            column += own;
        }
    }
    return out;
}

// The entry (from 1) whose characters an item of `reading` holds; 0 for
// the fixed texts of the form (labels, headings, heads).
struct TEntries {
    std::map<TColumn, std::vector<std::pair<qsizetype, int>>> Starts; // where each entry begins in its column
    QStringList Faults;
};
TEntries FindEntries(const TReading &reading, const QStringList &lines)
{
    TEntries out;
    for (const auto &[column, text] : reading.Columns) {
        qsizetype from = 0;
        for (int n = 1; n <= lines.size(); ++n) {
            const QString whole = PrintedText::Squeezed(lines[n - 1]);
            const qsizetype at = text.indexOf(whole, from);
            if (at < 0)
                continue;
            out.Starts[column].push_back({at, n});
            out.Starts[column].push_back({at + whole.size(), 0});
            from = at + whole.size();
        }
    }
    for (int n = 1; n <= lines.size(); ++n) {
        const QString whole = PrintedText::Squeezed(lines[n - 1]);
        int found = 0;
        for (const auto &[column, text] : reading.Columns)
            found += int(text.count(whole));
        if (found != 1)
            out.Faults << QStringLiteral("entry %1 printed %2 times").arg(n).arg(found);
    }
    return out;
}

int EntryOf(const TReading &reading, const TEntries &entries, const Report::TSheetItem &item)
{
    const auto span = reading.Spans.at(&item);
    const auto found = entries.Starts.find(ColumnOf(item));
    if (found == entries.Starts.end())
        return 0;
    int entry = 0;
    for (const auto &[at, n] : found->second)
        if (at <= span.first)
            entry = n;
    return entry;
}

const TTable *TableOf(int entry)
{
    for (const TTable &t : Tables())
        if (entry >= t.First && entry < t.First + t.Count)
            return &t;
    return nullptr;
}

// What the sheets fail to show of their tables' heads: a part of a table on
// a further sheet that does not begin with the table's heads right under the
// title, heads repeated where the table begins, heads of another table.
// `continued` counts the sheets that begin with repeated heads.
QStringList HeadFaults(const Report::TPreparedPages &pages, const QStringList &lines, int *continued)
{
    QStringList faults;
    const TReading reading = Read(pages);
    const TEntries entries = FindEntries(reading, lines);
    faults << entries.Faults;
    // Where each table begins: the sheet of its own first heads (the
    // sleep tables both begin with "Начало", in turn), or of its first entry.
    std::map<const TTable *, int> firstSheet;
    *continued = 0;
    for (int s = 0; s < pages.GetCount(); ++s) {
        const TBody body = BodyOf(pages.Sheet(s));
        std::vector<const Report::TSheetItem *> heads;
        std::map<const TTable *, double> tops;
        for (const Report::TSheetItem *item : body.Items) {
            if (item->Kind != Report::TSheetItem::TextItem)
                continue;
            if (item->TableHead) {
                heads.push_back(item);
                continue;
            }
            const int entry = EntryOf(reading, entries, *item);
            if (const TTable *t = TableOf(entry)) {
                if (!tops.count(t) || item->Rect.top() < tops[t])
                    tops[t] = item->Rect.top();
                if (!firstSheet.count(t))
                    firstSheet[t] = s;
            }
            if (entry == 0 && item->Rect.left() < 1 && item->Font.bold())
                for (const TTable &t : Tables())
                    if (item->Text == t.Heads[0] && !firstSheet.count(&t)) {
                        firstSheet[&t] = s;
                        break;
                    }
        }
        // The table whose part stands at the top of the sheet.
        const TTable *going = nullptr;
        for (const auto &[t, top] : tops)
            if (firstSheet[t] < s && (!going || top < tops[going]))
                going = t;
        const QString where = QStringLiteral("sheet %1: ").arg(s + 1);
        if (!going) {
            if (!heads.empty())
                faults << where + QStringLiteral("heads repeated where no table goes on");
            continue;
        }
        ++*continued;
        QStringList shown;
        double top = 1e9, bottom = 0;
        for (const Report::TSheetItem *h : heads) {
            shown << h->Text;
            top = std::min(top, h->Rect.top());
            bottom = std::max(bottom, h->Rect.bottom());
        }
        if (shown != going->Heads) {
            faults << where + QStringLiteral("the part of %1 begins with heads \"%2\"")
                                  .arg(QLatin1String(going->Band), shown.join(QLatin1Char('|')));
            continue;
        }
        if (std::abs(top - body.TitleBottom) > 0.01)
            faults << where + QStringLiteral("heads at %1, not right under the title (%2)").arg(top).arg(body.TitleBottom);
        for (const Report::TSheetItem *item : body.Items)
            if (item->Kind == Report::TSheetItem::TextItem && !item->TableHead && item->Rect.top() < bottom - 0.01)
                faults << where + QStringLiteral("\"%1\" above the end of the heads").arg(item->Text.left(12));
    }
    return faults;
}

// The same sheet: the same items at the same places with the same texts.
bool SameSheet(const Report::TSheet &a, const Report::TSheet &b, QString *why)
{
    if (a.Items.size() != b.Items.size()) {
        *why = QStringLiteral("%1 items, before %2").arg(a.Items.size()).arg(b.Items.size());
        return false;
    }
    for (size_t k = 0; k < a.Items.size(); ++k) {
        const Report::TSheetItem &x = a.Items[k], &y = b.Items[k];
        if (x.Kind != y.Kind || x.Rect != y.Rect || x.Text != y.Text || x.Flags != y.Flags || x.LineGeometry != y.LineGeometry) {
            *why = QStringLiteral("item %1 \"%2\" differs").arg(k).arg(x.Text.left(16));
            return false;
        }
    }
    return true;
}

std::unique_ptr<TCardPrintForm> DiaryForm(const QStringList &lines)
{
    TestApp::EnsureApp();
    auto source = EverythingOffered();
    source->Lines = lines;
    auto form = std::make_unique<TCardPrintForm>(nullptr, nullptr, std::move(source));
    form->resize(1200, 900);
    form->show();
    QApplication::processEvents();
    return form;
}

} // namespace

// Seeded diaries whose second sheet runs on over one to four further
// sheets (and the first over a second now and then): each part of a table on
// a further sheet begins with its heads; nothing lost, nothing twice; every
// word inside its cell and the paper in the PDF; the sheets before the first
// repeated head as they were, and every column's text down the sheets the
// same as before.
TEST(CardPrintDiaryHeads, EveryPartOfATableOnAFurtherSheetBeginsWithItsHeads)
{
    std::map<int, int> sheetsSeen; // the diary's sheet count, by how often
    int continuedSheets = 0, unchanged = 0;
    for (unsigned seed = 1; seed <= 16; ++seed) {
        const int scale = int(seed % 4);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " scale " << scale);
        const QStringList lines = SeededDiary(seed, scale);
        std::unique_ptr<TCardPrintForm> form = DiaryForm(lines);
        Report::TReport &report = *form->PartReport(6);
        const Report::TPreparedPages before = WithoutRepeatedHeads(report);
        const Report::TPreparedPages &pages = report.PreviewPages();
        ++sheetsSeen[pages.GetCount()];

        int continued = 0;
        EXPECT_EQ(HeadFaults(pages, lines, &continued).mid(0, 12).join(QLatin1Char('\n')).toStdString(), "");
        continuedSheets += continued;
        int beforeContinued = 0;
        // The reference shows the fault the heads mend.
        if (continued > 0) {
            EXPECT_NE(HeadFaults(before, lines, &beforeContinued), QStringList());
        }

        // As before up to the first sheet that begins with repeated heads.
        int firstRepeat = pages.GetCount();
        for (int s = 0; s < pages.GetCount() && firstRepeat == pages.GetCount(); ++s)
            for (const Report::TSheetItem &item : pages.Sheet(s).Items)
                if (item.TableHead)
                    firstRepeat = s;
        for (int s = 0; s < std::min(firstRepeat, before.GetCount()); ++s) {
            QString why;
            EXPECT_TRUE(SameSheet(pages.Sheet(s), before.Sheet(s), &why)) << "sheet " << s + 1 << ": " << why.toStdString();
        }
        if (firstRepeat == pages.GetCount()) {
            EXPECT_EQ(pages.GetCount(), before.GetCount());
            ++unchanged;
        }
        // Every column reads down the sheets as before.
        const TReading now = Read(pages), then = Read(before);
        EXPECT_EQ(now.Columns.size(), then.Columns.size());
        for (const auto &[column, text] : then.Columns)
            EXPECT_TRUE(now.Columns.count(column) && now.Columns.at(column) == text) << column.first << " " << column.second;

        // Every word inside its cell and the paper.
        const QString pdf = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("diary%1.pdf").arg(seed));
        QString error;
        ASSERT_TRUE(Report::ExportPdf(pages, pdf, {}, &error)) << error.toStdString();
        EXPECT_EQ(SheetOracle::Faults(pages, pdf).mid(0, 12).join(QLatin1Char('\n')).toStdString(), "");
    }
    // The seeds made diaries of two sheets up to six, and continued tables.
    EXPECT_GT(continuedSheets, 10);
    EXPECT_GT(unchanged, 0);
    EXPECT_TRUE(sheetsSeen.count(2) || sheetsSeen.count(3));
    EXPECT_GE(sheetsSeen.rbegin()->first, 5);
    for (const auto &[count, times] : sheetsSeen)
        std::printf("diary of %d sheets: %d seeds\n", count, times);
}

// The exports that keep the sheets apart show the heads where the sheets
// have them: the RTF (a section a sheet) marks each repeated head as a head
// row, to repeat again where Writer runs the part on over a page; the
// workbook (a page a sheet) and the PDF begin each continued part with its
// heads; the HTML (the sheets one below another) holds them as often. Laid
// out by Writer, Calc and an older HTML engine, each head shows as often as
// the sheets show it, and on the workbook's pages above the entries it heads.
TEST(CardPrintDiaryHeads, TheExportsShowTheHeadsWhereTheSheetsHaveThem)
{
    const QStringList lines = SeededDiary(2, 2);
    std::unique_ptr<TCardPrintForm> form = DiaryForm(lines);
    Report::TReport &report = *form->PartReport(6);
    report.PrepareReport();
    const Report::TPreparedPages &pages = report.PreviewPages();
    int continued = 0;
    ASSERT_EQ(HeadFaults(pages, lines, &continued), QStringList());
    ASSERT_GE(continued, 2);
    // The heads of the tables of the second sheet, as often as the sheets
    // show them (their own and repeated), and which sheets repeat them.
    const QStringList heads{QStringLiteral("Жалоба"), QStringLiteral("Физическая"), QStringLiteral("Эмоциональная")};
    std::map<QString, int> shown;
    std::map<int, QString> repeatedOn;
    for (int s = 0; s < pages.GetCount(); ++s)
        for (const Report::TSheetItem &item : pages.Sheet(s).Items)
            for (const QString &h : heads)
                if (item.Kind == Report::TSheetItem::TextItem && item.Text.startsWith(h)) {
                    ++shown[h];
                    if (item.TableHead)
                        repeatedOn[s] = h;
                }
    ASSERT_EQ(int(repeatedOn.size()), continued);

    const QDir scratch(TestPaths::ScratchDir());
    const QString rtf = scratch.filePath(QStringLiteral("diary.rtf")), xlsx = scratch.filePath(QStringLiteral("diary.xlsx")),
                  html = scratch.filePath(QStringLiteral("diary.html"));
    QString error;
    ASSERT_TRUE(Report::ExportRtf(pages, rtf, QStringLiteral("VornDesk"), &error)) << error.toStdString();
    ASSERT_TRUE(Report::ExportXlsx(pages, xlsx, &error)) << error.toStdString();
    ASSERT_TRUE(Report::ExportHtml(pages, html, QStringLiteral("Дневник"), &error)) << error.toStdString();
    QFile file(rtf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int headRows = 0, repeatedRows = 0;
    for (const RtfTables::TRow &row : RtfTables::Rows(file.readAll()))
        for (const QString &h : heads)
            if (row.HasText(RtfTables::Letters(h))) {
                ++headRows;
                repeatedRows += row.Head;
            }
    EXPECT_EQ(headRows, shown[heads[0]] + shown[heads[1]] + shown[heads[2]]);
    EXPECT_EQ(repeatedRows, continued);

    auto count = [&heads](const std::vector<OfficeRender::TWord> &words) {
        std::map<QString, int> out;
        for (const OfficeRender::TWord &w : words)
            for (const QString &h : heads)
                if (w.Text.startsWith(h))
                    ++out[h];
        return out;
    };
    if (!OfficeRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed: the RTF and the workbook were not laid out";
    const QStringList pdfs = OfficeRender::ToPdfs({rtf, xlsx});
    ASSERT_EQ(pdfs.size(), 2);
    for (const QString &pdf : pdfs) {
        SCOPED_TRACE(pdf.toStdString());
        ASSERT_FALSE(pdf.isEmpty());
        const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdf);
        // Writer may run a part on over a further page of its own, with the
        // heads again: never fewer than the sheets show.
        for (const auto &[h, n] : count(words))
            EXPECT_GE(n, shown[h]) << h.toStdString();
        if (pdf != pdfs[1])
            continue;
        EXPECT_EQ(count(words), shown);
        // A page a sheet: on each continued one the heads stand above every
        // entry.
        for (const auto &[s, h] : repeatedOn) {
            const OfficeRender::TWord *head = PrintedText::FindWord(words, s, h);
            ASSERT_NE(head, nullptr) << "page " << s + 1;
            for (const OfficeRender::TWord &w : words)
                if (w.Page == s && w.Text.startsWith(QStringLiteral("Д0"))) {
                    EXPECT_LT(head->Box.bottom(), w.Box.top() + 0.5) << "page " << s + 1 << " " << w.Text.toStdString();
                }
        }
    }
    if (!WebKitRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "wkhtmltopdf is not installed: the HTML was not laid out";
    const QString htmlPdf = WebKitRender::ToPdf(html);
    ASSERT_FALSE(htmlPdf.isEmpty());
    EXPECT_EQ(count(OfficeRender::Words(htmlPdf)), shown);
}
