// Every word of the BP report inside its cell, on paper and in its PDF:
// cards of a day, two days and a week whose means fall in every class of
// their norms, every section chosen, printed on each paper of the table
// below and exported; each word the PDF shows is read back with its box and
// held against the sheet it was printed from (see SheetOracle). The
// diagrams' sheet in the workbook keeps each cell's lines in its own rows.
#include "BpCardBuilder.h"
#include "OfficeRender.h"
#include "PaperFit.h"
#include "PrintedText.h"
#include "SheetOracle.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "XlsxGeometry.h"
#include "bpprint/PresPrintFormUnit.h"
#include "bpview/PressureViewFormUnit.h"
#include "report/Report.h"
#include "report/ReportDialogs.h"
#include "report/ReportExport.h"
#include "report/ReportPreview.h"
#include "report/ReportSheet.h"
#include "Common/AppMessageBox.h"
#include "TestSkip.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

namespace {


// The four classes of a mean against its norm: lowered, normal, borderline,
// raised; a mean well inside each.
int MeanOfClass(const TPresStatNorm &norm, int cls)
{
    switch (cls) {
    case 0:
        return norm.NormMin - 6;
    case 1:
        return (norm.NormMin + norm.NormMax) / 2;
    case 2:
        return norm.NormMax + (norm.LimitMax - norm.NormMax + 1) / 2;
    default:
        return norm.LimitMax + 12;
    }
}

struct TCard {
    QTemporaryDir Dir;
    std::unique_ptr<TPressureViewForm> Window;
};

// A card of `hours` hours from 1 March 2026, 09:30, a measurement every
// `seconds`, whose day and night means of SAD and DAD lie in class `cls` of
// the card's own norms (and so the whole exam's in one of its own).
std::unique_ptr<TCard> OpenCard(int hours, int seconds, int cls)
{
    TestApp::EnsureApp();
    auto card = std::make_unique<TCard>();
    BpCardBuilder b = BpCardBuilder::Rt22mCard();
    // The means as measured: no correction by control measurements.
    b.Params.OscCorrection = 0;
    b.Params.KorCorrection = 0;
    const int sadDay = MeanOfClass(b.Params.StatSadDay, cls), sadNight = MeanOfClass(b.Params.StatSadNight, cls);
    const int dadDay = MeanOfClass(b.Params.StatDadDay, cls), dadNight = MeanOfClass(b.Params.StatDadNight, cls);
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 30));
    // Around the mean and back within every four measurements.
    const int swing[4] = {-5, 3, 5, -3};
    for (int i = 0; i * qint64(seconds) < hours * 3600; ++i) {
        const QDateTime when = start.addSecs(qint64(i) * seconds);
        const bool day = when.time() >= QTime(7, 0) && when.time() < QTime(23, 0);
        BpRecord r = BpCardBuilder::Measurement(when, (day ? sadDay : sadNight) + swing[i % 4],
                                                (day ? dadDay : dadNight) + swing[(i + 1) % 4] / 2,
                                                (day ? 74 : 62) + swing[(i + 2) % 4]);
        r.Cuff.clear();
        // What a real exam's table holds besides: a diary's notes, a failed
        // measurement, one the doctor excluded, and an event.
        if (i % 13 == 5)
            r.Comment = i % 2 ? "Поднимался по лестнице на третий этаж, одышка, головокружение" : "Прогулка";
        if (i % 17 == 8)
            r.Data.Error = r.Source.Error = 3;
        if (i % 29 == 11)
            r.Exclude = "1";
        b.Records.push_back(r);
        if (i % 31 == 20)
            b.Records.push_back(BpCardBuilder::Event(when.addSecs(60), "Прием лекарства", "Эналаприл 10 мг"));
    }
    card->Window = std::make_unique<TPressureViewForm>(nullptr, b.WriteTo(card->Dir.path()), nullptr);
    card->Window->resize(1400, 900);
    return card;
}

TPresValueList Sections(std::initializer_list<const char *> keys)
{
    TPresValueList s;
    s.SetValue(QStringLiteral("Тип_карты"), QStringLiteral("rt22m"));
    for (const char *key : keys)
        s.SetValue(QString::fromUtf8(key), QStringLiteral("1"));
    return s;
}

TPresValueList AllSections()
{
    return Sections({"Информация_о_карте", "Данные_о_пациенте", "Данные_о_исследовании", "Результаты_мониторирования",
                     "Данные_о_аппаратуре", "Данные_о_клинике", "График_исследования", "Параметры_анализа",
                     "Статистика_по_исследованию", "Статистика_по_спец_интервалам", "Заключение_врача",
                     "Таблица_измерений_АД", "Все_измерения", "Диаграммы_измерений_АД", "Гистограммы_измерений_АД",
                     "Ночное_снижение_и_утренняя_динамика", "Нагрузка_давлением", "Хронобиологический_анализ",
                     "Корреляционный_анализ", "Белый_халат", "Сравнительный_анализ"});
}

// The class words of the means in the card's statistics table (rows 2 and
// 3, columns 1 to 3), as "row/column/word".
QStringList MeanClasses(const TPressureViewForm &window)
{
    QStringList out;
    for (int row = 2; row <= 3; ++row)
        for (int col = 1; col <= 3; ++col) {
            const QString cell = window.GridCell(QStringLiteral("StringGridStatisticTable"), col, row);
            for (const char *word : {"Пониженное", "Нормальное", "Пограничное", "Повышенное"})
                if (cell.contains(QString::fromUtf8(word)))
                    out << QStringLiteral("%1/%2/%3").arg(row).arg(col).arg(QString::fromUtf8(word));
        }
    return out;
}

// "Печать" of the form's sheets into a PDF on `paper`, as the print
// dialog chose it; empty when it did not print.
QString PrintOn(TPresPrintForm &form, const PaperFit::TPaper &paper, const QString &path, QStringList &boxes)
{
    const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&boxes](const AppMessageBox::TRequest &r) {
        boxes << r.Caption + QLatin1Char('|') + r.Text;
        return int(AppMessageBox::mrOk);
    });
    const Report::TPrintHook oldPrint = Report::SetPrintHook([&](QWidget *, QPrinter &printer, const QString &) {
        PaperFit::ChooseFile(printer, paper, path);
        return true;
    });
    std::optional<bool> printed;
    form.PrintPrepared([&printed](bool p) { printed = p; });
    EXPECT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 240000));
    Report::SetPrintHook(oldPrint);
    AppMessageBox::SetHook(oldBox);
    return printed.value_or(false) ? path : QString();
}

// The size, in points, of the first page of a PDF.
QSizeF FirstPageSize(const std::vector<SheetOracle::TPage> &pages)
{
    return pages.empty() ? QSizeF() : pages.front().Size;
}

struct TSpan {
    const char *Name;
    int Hours, Seconds;
};
const TSpan kSpans[] = {{"Day", 24, 900}, {"TwoDays", 48, 900}, {"Week", 7 * 24, 7 * 24 * 3600 / 727}};

using TCase = std::tuple<TSpan, PaperFit::TOutput>;

// Named by its span and output in the test's output.
[[maybe_unused]] void PrintTo(const TSpan &span, std::ostream *out)
{
    *out << span.Name;
}
std::string CaseName(const testing::TestParamInfo<TCase> &info)
{
    std::string name = std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

class PresPrintCells : public ::testing::TestWithParam<TCase> {};

} // namespace

// Four cards of the span, their day and night means lowered, normal,
// borderline and raised (the whole exam's normal, borderline and raised),
// every section chosen, exported or printed on a paper: every word of every
// sheet lies inside its own text, crosses no line of the sheet, covers no
// other word and keeps off the paper's edge.
TEST_P(PresPrintCells, EveryWordStaysInItsCell)
{
    const auto &[span, output] = GetParam();
    const QDir scratch(TestPaths::ScratchDir());
    std::set<QString> classes;
    std::vector<int> pairs = {0x0001, 0x0102};
    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(testing::Message() << span.Name << ", " << output.Name << ", means of class " << cls);
        auto card = OpenCard(span.Hours, span.Seconds, cls);
        for (const QString &c : MeanClasses(*card->Window))
            classes.insert(c);
        TPresPrintForm form(nullptr, pairs, AllSections(), *card->Window);
        const Report::TPreparedPages &pages = form.Report01()->PreviewPages();
        ASSERT_GT(pages.GetCount(), 10);
        const QString pdf = scratch.filePath(QStringLiteral("report%1.pdf").arg(cls));
        // The export writes A4.
        QSizeF paper = QPageSize(QPageSize::A4).size(QPageSize::Point);
        if (!output.Paper) {
            QString error;
            ASSERT_TRUE(Report::ExportPdf(pages, pdf, {}, &error)) << error.toStdString();
        } else {
            QStringList boxes;
            ASSERT_FALSE(PrintOn(form, *output.Paper, pdf, boxes).isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
            paper = QPageSize(output.Paper->Size).size(QPageSize::Point);
        }
        EXPECT_EQ(SheetOracle::Faults(pages, pdf).join(QLatin1Char('\n')).toStdString(), "");
        // Each page the paper chosen (turned or upright).
        const QSizeF size = FirstPageSize(SheetOracle::ReadPdf(pdf));
        EXPECT_NEAR(std::min(size.width(), size.height()), std::min(paper.width(), paper.height()), 1);
        EXPECT_NEAR(std::max(size.width(), size.height()), std::max(paper.width(), paper.height()), 1);
    }
    // The cards hit every class of every mean the diagrams' table shows:
    // the whole exam's three, the day's and the night's four, SAD and DAD.
    EXPECT_EQ(classes.size(), 2u * (3 + 4 + 4)) << QStringList(classes.begin(), classes.end()).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Spans, PresPrintCells, ::testing::Combine(::testing::ValuesIn(kSpans), ::testing::ValuesIn(PaperFit::Outputs())),
                         CaseName);

// The diagrams' sheets of the four cards in the workbook: every line of a
// cell's text lies in rows of the cell's own (as tall as a line), so a
// reader shows "134  Пограничное (131...135)" in its row and the maximum
// under it in the next; laid out by LibreOffice, each framed cell shows its
// own words and no other.
TEST(PresPrintCellsXlsx, TheDiagramsTableKeepsEachCellsLinesInItsOwnRows)
{
    const QDir scratch(TestPaths::ScratchDir());
    std::vector<int> pairs;
    QStringList workbooks;
    std::vector<std::unique_ptr<TCard>> cards;
    std::vector<std::unique_ptr<TPresPrintForm>> forms;
    int twoLineCells = 0;
    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(cls);
        cards.push_back(OpenCard(24, 900, cls));
        forms.push_back(std::make_unique<TPresPrintForm>(nullptr, pairs, Sections({"Диаграммы_измерений_АД"}),
                                                         *cards.back()->Window));
        const Report::TPreparedPages &pages = forms.back()->Report01()->PreviewPages();
        const QString path = scratch.filePath(QStringLiteral("diagrams%1.xlsx").arg(cls));
        QString error;
        ASSERT_TRUE(Report::ExportXlsx(pages, path, &error)) << error.toStdString();
        workbooks << path;
        const std::vector<TXlsxGeometry> sheets = ReadXlsxWorksheets(path, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(sheets.size(), 1u);
        const TXlsxGeometry &g = sheets.front();
        ASSERT_TRUE(g.Error.isEmpty()) << g.Error.toStdString();
        // The report's sheets one below the other, at whole pixels.
        std::vector<double> tops;
        double top = 0;
        for (int i = 0; i < pages.GetCount(); ++i) {
            tops.push_back(top);
            top += std::floor(pages.Sheet(i).Size.height() + 0.001);
        }
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        int placed = 0;
        for (const TXlsxCell &cell : g.Cells) {
            SCOPED_TRACE(cell.Text.toStdString());
            const QString text = QString(cell.Text).remove(blanks);
            // The text of the sheet whose rectangle holds the cell's middle.
            const Report::TSheetItem *own = nullptr;
            QRectF ownArea;
            for (int i = 0; i < pages.GetCount(); ++i)
                for (const Report::TSheetItem &item : pages.Sheet(i).Items) {
                    const QRectF area = item.Rect.translated(0, tops[size_t(i)]);
                    if (item.Kind == Report::TSheetItem::TextItem &&
                        Report::ItemPlainText(item).remove(blanks).contains(text) && area.contains(cell.Area.center()))
                        own = &item, ownArea = area;
                }
            if (!own) {
                ADD_FAILURE() << "a cell outside the text it comes from";
                continue;
            }
            ++placed;
            EXPECT_TRUE(ownArea.adjusted(-1, -1, 1, 1).contains(cell.Area));
            const double line = Report::UnitFontMetrics(own->Font).height();
            EXPECT_GE(cell.Area.height(), line - 1);
            const auto lines = Report::LayoutText(own->Font, own->Rect.width(), own->Flags, own->Text, own->Html);
            twoLineCells += lines.size() == 2 && cell.Text == lines.front().Text;
        }
        EXPECT_GT(placed, 30);
    }
    // Means with their class on two lines were among them.
    EXPECT_GT(twoLineCells, 0);

    if (!OfficeRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed: the workbooks were not laid out";
    const QStringList pdfs = OfficeRender::ToPdfs(workbooks);
    ASSERT_EQ(pdfs.size(), workbooks.size());
    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(cls);
        ASSERT_FALSE(pdfs[cls].isEmpty());
        const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdfs[cls]);
        const Report::TPreparedPages &pages = forms[size_t(cls)]->Report01()->PreviewPages();
        int framed = 0;
        for (int i = 0; i < pages.GetCount(); ++i) {
            std::vector<QRectF> frames;
            for (const Report::TSheetItem &item : pages.Sheet(i).Items)
                if (item.Kind == Report::TSheetItem::FrameItem)
                    frames.push_back(item.Rect);
            for (const Report::TSheetItem &item : pages.Sheet(i).Items) {
                if (item.Kind != Report::TSheetItem::TextItem ||
                    std::none_of(frames.begin(), frames.end(),
                                 [&](const QRectF &f) { return f.adjusted(-1, -1, 1, 1).contains(item.Rect); }))
                    continue;
                const QString text = Report::ItemPlainText(item);
                SCOPED_TRACE(text.toStdString());
                const PrintedText::TArea area{i, QRectF(item.Rect.topLeft() * 0.75, item.Rect.size() * 0.75)};
                EXPECT_EQ(PrintedText::TextInside(words, {area}, 1).toStdString(),
                          PrintedText::Squeezed(text).toStdString());
                ++framed;
            }
        }
        EXPECT_GE(framed, 28);
    }
}
