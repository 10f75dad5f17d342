// Every text of the ECG report at its longest, whole inside its cell: a
// card whose patient diary has 105 lines written in sentences (Cyrillic,
// words longer than a cell's line, lines without a blank, and a row whose
// three lines each take more than a sheet), whose patient, doctor,
// address, therapy and clinic are as long as their fields take and whose
// conclusion holds words wider than the line, with every part of the
// report checked. Printed to file on A4 and A5 and exported, each word the
// PDF shows lies inside its own cell and the paper (SheetOracle), and every
// character of every field is there, in order, with ink at its end; the
// same texts are whole in the HTML as an older engine lays it out and in
// the workbook as an office suite does.
#include "FakeReportSource.h"
#include "TestSkip.h"
#include "OfficeRender.h"
#include "PaperFit.h"
#include "PrintedText.h"
#include "SheetOracle.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "WebKitRender.h"
#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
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

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Words of a diary a clinic writes in sentences, and words longer than a
// cell's line (a diagnosis typed without blanks, a drug's full name).
const char *const kDiaryWords[] = {"ИБС.",      "Стенокардия",    "напряжения",  "ФК",        "II.",
                                   "Гипертоническая", "болезнь",   "стадии,",     "риск",      "4.",
                                   "Желудочковая", "экстрасистолия", "после",     "подъема",   "по",
                                   "лестнице,",  "одышка,",        "головокружение", "слабость.", "Принимал"};

QString LongWord(int n)
{
    QString word;
    for (int i = 0; i < 60 + n % 40; ++i)
        word += QChar(0x0430 + (i * 7 + n) % 32);
    return word;
}

// Line n (from 1) of the diary, `length` characters, its number in front
// and again every twelve words, so that each line, and each piece of a line
// a sheet holds, is told apart from the others. Every third line has no
// blank.
QString DiaryLine(int n, int length)
{
    const bool blanks = n % 3 != 0;
    QString line = QStringLiteral("Д%1:").arg(n, 3, 10, QLatin1Char('0'));
    for (int w = n; line.size() < length; ++w) {
        if (blanks)
            line += QLatin1Char(' ');
        line += w % 12 == 11 ? QStringLiteral("Д%1.%2").arg(n, 3, 10, QLatin1Char('0')).arg(w)
                : w % 6 == 5 ? LongWord(w)
                             : QString::fromUtf8(kDiaryWords[w % std::size(kDiaryWords)]);
    }
    line.truncate(length);
    // A line ends with a letter, as written.
    return line.trimmed() + QStringLiteral("ж");
}

// A field's text of `length` characters: a word of its own first, telling
// it from the other fields, then the words of a long name.
QString Field(const QString &first, int length)
{
    QString text = first;
    for (int w = 0; text.size() < length; ++w)
        text += QLatin1Char(' ') + (w % 4 == 3 ? LongWord(w).left(30) : QString::fromUtf8(kDiaryWords[(w * 3) % std::size(kDiaryWords)]));
    text.truncate(length);
    return text.trimmed();
}

// The longest a diary line of this test is: longer than the lines of the
// diaries written in sentences (140 to 330 characters); the card keeps a
// diary as plain text, without a bound of its own on a line.
constexpr int kDiaryLineLength = 420;
// A line that a third of the sheet's width holds only over more than a sheet.
constexpr int kSheetLongLine = 5000;

// Where the diary's lines begin among a card's texts.
constexpr int kDiaryFrom = 7;

struct TLongCard {
    std::unique_ptr<TFakeReportSource> Source;
    QStringList Texts; // every text a user or a diary puts on the sheets
    QString Clinic, ShortClinic;
};

TLongCard LongCard()
{
    TLongCard card;
    card.Source = EverythingOffered();
    TFakeReportSource &s = *card.Source;
    // The card header's text fields take 128 characters.
    s.PatientName = Field(QStringLiteral("Пациентка"), 128);
    s.Doctor = Field(QStringLiteral("Врачевательница"), 128);
    s.Address = Field(QStringLiteral("Адресная"), 128);
    s.Treatment = Field(QStringLiteral("Терапевтическая"), 128);
    s.Report = PrintedText::LongWordsText();
    s.Lines.clear();
    // The first complaint's row holds three texts each longer than a sheet.
    for (int n = 1; n <= 105; ++n)
        s.Lines << DiaryLine(n, n >= 37 && n <= 39 ? kSheetLongLine : kDiaryLineLength);
    card.Clinic = Field(QStringLiteral("Учреждение"), 255);
    card.ShortClinic = Field(QStringLiteral("Клиника"), 128);
    card.Texts << s.PatientName << s.Doctor << s.Address << s.Treatment << card.Clinic << card.ShortClinic << s.Report
               << s.Lines;
    return card;
}

// The clinic's names of the settings, for the life of a test.
class TClinicNames {
public:
    TClinicNames(const QString &full, const QString &shortName)
        : Full(GlobalConfig().HealthOfficeName), Short(GlobalConfig().ShortHealthOfficeName)
    {
        GlobalConfig().HealthOfficeName = full;
        GlobalConfig().ShortHealthOfficeName = shortName;
    }
    ~TClinicNames()
    {
        GlobalConfig().HealthOfficeName = Full;
        GlobalConfig().ShortHealthOfficeName = Short;
    }

private:
    QString Full, Short;
};

// The form of the card with every part it offers checked.
std::unique_ptr<TCardPrintForm> OpenForm(TLongCard &card)
{
    TestApp::EnsureApp();
    auto form = std::make_unique<TCardPrintForm>(nullptr, nullptr, std::move(card.Source));
    form->resize(1200, 900);
    form->show();
    QApplication::processEvents();
    for (int i = 0; i < form->ItemList()->count(); ++i)
        form->ItemList()->item(i)->setCheckState(Qt::Checked);
    return form;
}

// The places (points on the printout `pdf`) of the sheets' texts that hold
// a piece of `text`, and what those texts hold together, blanks left out.
struct TPlaces {
    std::vector<PrintedText::TArea> Areas;
    QString Held;
};
TPlaces PlacesOf(const Report::TPreparedPages &pages, const QString &text, const std::optional<QTransform> &placed)
{
    TPlaces out;
    const QString whole = PrintedText::Squeezed(text);
    for (int i = 0; i < pages.GetCount(); ++i)
        for (const Report::TSheetItem &item : pages.Sheet(i).Items) {
            if (item.Kind != Report::TSheetItem::TextItem)
                continue;
            const QString own = PrintedText::Squeezed(Report::ItemPlainText(item));
            if (own.size() < 16 || !whole.contains(own))
                continue;
            const QRectF box = placed ? placed->mapRect(item.Rect) : QRectF(item.Rect.topLeft() * 0.75, item.Rect.size() * 0.75);
            out.Areas.push_back({i, box});
            out.Held += own;
        }
    return out;
}

// What the printout `pdf` of `pages` fails to show of `texts`: a text the
// sheets do not hold whole (once or more), or whose characters are not all
// there inside its places in order, or a word of it without ink at its end.
QStringList MissingTexts(const Report::TPreparedPages &pages, const QString &pdf, const QStringList &texts,
                         const std::optional<QTransform> &placed, double slack, double runOn = 0)
{
    QStringList faults;
    const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdf);
    std::vector<PrintedText::TArea> all;
    for (const QString &text : texts) {
        const QString whole = PrintedText::Squeezed(text);
        TPlaces places = PlacesOf(pages, text, placed);
        const QString head = text.left(24);
        if (places.Held.isEmpty() || places.Held.size() % whole.size() != 0 ||
            places.Held != whole.repeated(places.Held.size() / whole.size())) {
            faults << QStringLiteral("not whole on the sheets: %1 (%2 characters of %3 in %4 places)")
                          .arg(head)
                          .arg(places.Held.size())
                          .arg(whole.size())
                          .arg(places.Areas.size());
            continue;
        }
        if (runOn > 0)
            places.Areas = PrintedText::RunningOnToTheRight(places.Areas, pages.Sheet(0).Size.width() * 0.75, runOn);
        const QString shown = PrintedText::TextInside(words, places.Areas, slack);
        if (shown != places.Held) {
            qsizetype k = 0;
            while (k < shown.size() && k < places.Held.size() && shown[k] == places.Held[k])
                ++k;
            faults << QStringLiteral("%1: %2 of %3 characters, in order up to %4 (\"%5\")")
                          .arg(head)
                          .arg(shown.size())
                          .arg(places.Held.size())
                          .arg(k)
                          .arg(shown.mid(k, 12));
        }
        all.insert(all.end(), places.Areas.begin(), places.Areas.end());
    }
    // Each page drawn once for all the texts.
    const QStringList hidden = PrintedText::HiddenEnds(pdf, words, all, slack);
    if (!hidden.isEmpty())
        faults << QStringLiteral("no ink at the end of ") + hidden.mid(0, 10).join(QLatin1Char(' '));
    return faults;
}

// The outputs the test prints to: the export, and print to file on A4 and A5.
std::vector<PaperFit::TOutput> LongTextOutputs()
{
    std::vector<PaperFit::TOutput> out;
    for (const PaperFit::TOutput &o : PaperFit::Outputs())
        if (!o.Paper || o.Paper->Name == std::string("A4") || o.Paper->Name == std::string("A5"))
            out.push_back(o);
    return out;
}

// The engine shrinks the sheets to its page: where a sheet's x lands on the
// page, fitted over the first word of every diary line (the line's number,
// at its cell's left edge).
std::pair<double, double> PageColumns(const Report::TPreparedPages &pages, const std::vector<OfficeRender::TWord> &words)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int line = 1; line <= 105; ++line) {
        const QString number = QStringLiteral("Д%1:").arg(line, 3, 10, QLatin1Char('0'));
        const Report::TSheetItem *item = nullptr;
        for (int i = 0; i < pages.GetCount() && !item; ++i)
            for (const Report::TSheetItem &it : pages.Sheet(i).Items)
                if (it.Kind == Report::TSheetItem::TextItem && Report::ItemPlainText(it).startsWith(number)) {
                    item = &it;
                    break;
                }
        const auto word = std::find_if(words.begin(), words.end(), [&](const OfficeRender::TWord &w) { return w.Text.startsWith(number); });
        if (!item || word == words.end())
            continue;
        const double x = item->Rect.left(), y = word->Box.left();
        n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double scale = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0.75;
    return {scale, n > 0 ? (sy - scale * sx) / n : 0};
}

// What an HTML printout fails to show of `texts`, where its lines break
// and its pages end as the engine chose: each piece of a text the sheets
// hold is found whole, in order, among the words lying wholly in its
// cell's columns (read down the pages), so a text that ran out of its cell
// or lost a word fails.
QStringList ColumnFaults(const Report::TPreparedPages &pages, const std::vector<OfficeRender::TWord> &words,
                         const QStringList &texts)
{
    const auto [scale, shift] = PageColumns(pages, words);
    QStringList faults;
    for (const QString &text : texts) {
        const QString whole = PrintedText::Squeezed(text);
        for (int i = 0; i < pages.GetCount(); ++i)
            for (const Report::TSheetItem &item : pages.Sheet(i).Items) {
                if (item.Kind != Report::TSheetItem::TextItem)
                    continue;
                const QString own = PrintedText::Squeezed(Report::ItemPlainText(item));
                if (own.size() < 16 || !whole.contains(own))
                    continue;
                const double left = item.Rect.left() * scale + shift - 1, right = item.Rect.right() * scale + shift + 1;
                std::vector<const OfficeRender::TWord *> column;
                for (const OfficeRender::TWord &w : words)
                    if (w.Box.left() >= left && w.Box.right() <= right)
                        column.push_back(&w);
                std::stable_sort(column.begin(), column.end(), [](const auto *a, const auto *b) {
                    return a->Page != b->Page ? a->Page < b->Page
                           : std::abs(a->Box.center().y() - b->Box.center().y()) > 1 ? a->Box.center().y() < b->Box.center().y()
                                                                                      : a->Box.left() < b->Box.left();
                });
                QString read;
                for (const OfficeRender::TWord *w : column)
                    read += w->Text;
                if (!read.contains(own))
                    faults << QStringLiteral("sheet %1: not whole in its cell: ").arg(i + 1) + own.left(24);
            }
    }
    return faults;
}

class CardPrintLongTexts : public ::testing::TestWithParam<PaperFit::TOutput> {};

} // namespace

TEST_P(CardPrintLongTexts, EveryTextAtItsLongestStaysWholeInItsCell)
{
    const PaperFit::TOutput output = GetParam();
    TLongCard card = LongCard();
    const TClinicNames clinic(card.Clinic, card.ShortClinic);
    const QStringList texts = card.Texts;
    std::unique_ptr<TCardPrintForm> form = OpenForm(card);
    const QString pdf = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("report.pdf"));
    if (!output.Paper) {
        form->BuildCommonReport();
        QString error;
        ASSERT_TRUE(Report::ExportPdf(form->CommonReport()->PreviewPages(), pdf, {}, &error)) << error.toStdString();
    } else {
        QStringList boxes;
        const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&boxes](const AppMessageBox::TRequest &r) {
            boxes << r.Text;
            return int(AppMessageBox::mrOk);
        });
        const Report::TPrintHook old = Report::SetPrintHook([&](QWidget *, QPrinter &printer, const QString &) {
            PaperFit::ChooseFile(printer, *output.Paper, pdf);
            return true;
        });
        form->ButtonPrintClick();
        EXPECT_TRUE(TestWait::WaitFor([&form] { return !Report::PrintRunning(form.get()); }, 300000));
        Report::SetPrintHook(old);
        AppMessageBox::SetHook(oldBox);
        ASSERT_EQ(form->result(), QDialog::Accepted);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    }
    const Report::TPreparedPages &pages = form->CommonReport()->PreviewPages();
    // The diary's rows grew with their lines and went on over more sheets
    // than the form's two.
    const Report::TPreparedPages &diary = form->PartReport(6)->PreviewPages();
    EXPECT_GT(diary.GetCount(), 4);
    EXPECT_EQ(SheetOracle::Faults(pages, pdf).join(QLatin1Char('\n')).toStdString(), "");
    QString why;
    const std::optional<QTransform> placed = SheetOracle::Placement(pages, pdf, &why);
    ASSERT_TRUE(placed) << why.toStdString();
    EXPECT_EQ(MissingTexts(pages, pdf, texts, placed, 2).join(QLatin1Char('\n')).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Outputs, CardPrintLongTexts, ::testing::ValuesIn(LongTextOutputs()),
                         [](const testing::TestParamInfo<PaperFit::TOutput> &info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// The same report exported to HTML and laid out by an engine of an older
// generation, and to a workbook laid out by an office suite: every text
// whole, once or as often as the sheets hold it, in order; no word drawn
// over another; ink at the end of each (nothing cut at a cell's edge).
TEST(CardPrintLongTextsExports, EveryTextAtItsLongestShowsWholeInABrowserAndASpreadsheet)
{
    const bool webkit = WebKitRender::Available(), office = OfficeRender::Available();
    if (!webkit && !office)
        GTEST_SKIP() << TestSkip::kProvided << "neither wkhtmltopdf nor LibreOffice is installed";
    TLongCard card = LongCard();
    const TClinicNames clinic(card.Clinic, card.ShortClinic);
    const QStringList texts = card.Texts;
    std::unique_ptr<TCardPrintForm> form = OpenForm(card);
    form->BuildCommonReport();
    const Report::TPreparedPages &pages = form->CommonReport()->PreviewPages();
    const QDir scratch(TestPaths::ScratchDir());
    if (webkit) {
        SCOPED_TRACE("HTML in wkhtmltopdf");
        const QString html = scratch.filePath(QStringLiteral("report.html"));
        QString error;
        ASSERT_TRUE(Report::ExportHtml(pages, html, QStringLiteral("Отчет"), &error)) << error.toStdString();
        const QString pdf = WebKitRender::ToPdf(html);
        ASSERT_FALSE(pdf.isEmpty());
        const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdf);
        EXPECT_EQ(ColumnFaults(pages, words, texts).join(QLatin1Char('\n')).toStdString(), "");
        std::vector<PrintedText::TArea> everywhere;
        for (const OfficeRender::TWord &w : words)
            if (everywhere.empty() || everywhere.back().Page != w.Page)
                everywhere.push_back({w.Page, QRectF(-1e4, -1e4, 2e4, 2e4)});
        EXPECT_EQ(PrintedText::HiddenEnds(pdf, words, everywhere).join(QLatin1Char(' ')).toStdString(), "");
        QStringList over;
        for (size_t a = 0; a < words.size(); ++a)
            for (size_t b = a + 1; b < words.size() && words[b].Page == words[a].Page; ++b) {
                const QRectF both = words[a].Box.intersected(words[b].Box);
                const double least = std::min(words[a].Box.width() * words[a].Box.height(),
                                              words[b].Box.width() * words[b].Box.height());
                if (!both.isEmpty() && both.width() * both.height() > 0.25 * least)
                    over << words[a].Text.left(12) + QStringLiteral(" over ") + words[b].Text.left(12);
            }
        EXPECT_EQ(over.mid(0, 10).join(QLatin1Char('\n')).toStdString(), "");
    }
    if (office) {
        SCOPED_TRACE("workbook in LibreOffice");
        const QString xlsx = scratch.filePath(QStringLiteral("report.xlsx"));
        QString error;
        ASSERT_TRUE(Report::ExportXlsx(pages, xlsx, &error)) << error.toStdString();
        const QString pdf = OfficeRender::ToPdf(xlsx);
        ASSERT_FALSE(pdf.isEmpty());
        // The office suite's glyph boxes stand a little taller than the
        // sheet's; a line it measures a little wider runs on to the right
        // where nothing stands there (the conclusion's, a field's), never in
        // the diary's cells, which stand side by side.
        EXPECT_EQ(MissingTexts(pages, pdf, texts.mid(0, kDiaryFrom), std::nullopt, 4, 12).join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(MissingTexts(pages, pdf, texts.mid(kDiaryFrom), std::nullopt, 4).join(QLatin1Char('\n')).toStdString(), "");
    }
    if (!webkit)
        GTEST_SKIP() << TestSkip::kProvided << "wkhtmltopdf is not installed: the HTML was not laid out";
    if (!office)
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed: the workbook was not laid out";
}

// A signing doctor's name of one line, in a workbook laid out by an office
// suite: its closing bracket stays (the suite measures the name a little
// wider than the sheet does).
TEST(CardPrintLongTextsExports, AOneLineSignatureKeepsItsLastLetterInASpreadsheet)
{
    if (!OfficeRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed";
    const QDir scratch(TestPaths::ScratchDir());
    QStringList workbooks, signatures;
    std::vector<std::unique_ptr<TCardPrintForm>> forms;
    for (const QString &doctor : {QStringLiteral("Петрова А. В."), QStringLiteral("Шереметьева-Кушнарёва Евдокия Всеволодовна")}) {
        TLongCard card;
        card.Source = std::make_unique<TFakeReportSource>();
        card.Source->Doctor = doctor;
        forms.push_back(OpenForm(card));
        const QString xlsx = scratch.filePath(QStringLiteral("signature%1.xlsx").arg(workbooks.size()));
        QString error;
        ASSERT_TRUE(Report::ExportXlsx(forms.back()->PartReport(0)->PreviewPages(), xlsx, &error)) << error.toStdString();
        workbooks << xlsx;
        signatures << QLatin1Char('(') + doctor + QLatin1Char(')');
    }
    const QStringList pdfs = OfficeRender::ToPdfs(workbooks);
    ASSERT_EQ(pdfs.size(), workbooks.size());
    for (qsizetype k = 0; k < pdfs.size(); ++k) {
        SCOPED_TRACE(signatures[k].toStdString());
        const Report::TPreparedPages &pages = forms[size_t(k)]->PartReport(0)->PreviewPages();
        std::vector<PrintedText::TArea> areas;
        for (int i = 0; i < pages.GetCount(); ++i)
            for (const Report::TSheetItem &item : pages.Sheet(i).Items)
                if (item.Kind == Report::TSheetItem::TextItem && Report::ItemPlainText(item) == signatures[k])
                    areas.push_back({i, QRectF(item.Rect.topLeft() * 0.75, item.Rect.size() * 0.75)});
        ASSERT_EQ(areas.size(), 1u);
        const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdfs[k]);
        EXPECT_EQ(PrintedText::TextInside(words, areas, 4).toStdString(), PrintedText::Squeezed(signatures[k]).toStdString());
        EXPECT_EQ(PrintedText::HiddenEnds(pdfs[k], words, areas, 4).join(QLatin1Char(' ')).toStdString(), "");
    }
}

// An ordinary diary (short entries, empty ones) prints as the form: two
// sheets, lines 1 to 36 on the first and 37 to 105 on the second, every
// cell one row of 18 units, each row right under the one before.
TEST(CardPrintDiary, AnOrdinaryDiaryKeepsTheFormsTwoSheetsAndRows)
{
    TLongCard card;
    card.Source = EverythingOffered();
    for (int i = 0; i < 105; i += 4)
        card.Source->Lines[i].clear();
    std::unique_ptr<TCardPrintForm> form = OpenForm(card);
    const Report::TPreparedPages &pages = form->PartReport(6)->PreviewPages();
    ASSERT_EQ(pages.GetCount(), 2);
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        std::vector<double> tops;
        for (const Report::TSheetItem &item : pages.Sheet(s).Items) {
            if (item.Kind == Report::TSheetItem::FrameItem) {
                EXPECT_NEAR(item.Rect.height(), 18, 0.001);
                tops.push_back(item.Rect.top());
            }
            const QString text = Report::ItemPlainText(item);
            if (item.Kind == Report::TSheetItem::TextItem && text.startsWith(QStringLiteral("запись "))) {
                const int line = text.mid(7).toInt();
                EXPECT_EQ(s, line > 36 ? 1 : 0) << line;
            }
        }
        // The rows follow one another by whole rows (the gaps between the
        // blocks included).
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end(), [](double a, double b) { return std::abs(a - b) < 0.001; }), tops.end());
        ASSERT_GT(tops.size(), 10u);
        for (size_t k = 1; k < tops.size(); ++k) {
            const double step = tops[k] - tops[k - 1];
            EXPECT_TRUE(std::abs(step - 18) < 0.001 || std::abs(step - 26) < 0.001 || std::abs(step - 44) < 0.001)
                << step;
        }
    }
}
