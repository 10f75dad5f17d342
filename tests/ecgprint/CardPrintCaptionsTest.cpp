// The captions of the strip sheets at their longest: the full-ECG labels'
// names (report 08) as long as the name dialog's line takes, in Cyrillic of
// the widest letters, with blanks and without; the fragment sheet's
// captions (report 03) with the highest fragment number a card holds and
// every class flag of a fragment set. Exported and printed to file on A4
// and A5, every word lies inside its place and the paper, and every
// character of each caption is in the PDF's text, in order, with ink at its
// end; each row keeps its pictures whole below its caption.
#include "FakeReportSource.h"
#include "PaperFit.h"
#include "PrintedText.h"
#include "SheetOracle.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "Common/AppMessageBox.h"
#include "cardview/CardFilling.h"
#include "ecgprint/CardPrintFormUnit.h"
#include "report/Report.h"
#include "report/ReportDialogs.h"
#include "report/ReportExport.h"
#include "report/ReportPreview.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The widest capital letters of the Cyrillic alphabet, and words of them.
const QString kWide = QStringLiteral("ЖШЩЮМФЫДЦ");

QString WideText(int length, bool blanks, int seed)
{
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += blanks && i % 9 == 8 ? QChar(QLatin1Char(' ')) : kWide[(i * 5 + seed) % kWide.size()];
    return text.trimmed();
}

// The longest name the label dialog's line takes.
int LongestLabel()
{
    TestApp::EnsureApp();
    return QLineEdit().maxLength();
}

// Every class flag of a fragment set: its class text as the card gives it.
QString EveryClassFlag()
{
    QString text;
    for (int byte = 1; byte <= 3; ++byte)
        text += CardFilling::FragTypeText(byte, 0xFF);
    return text.trimmed();
}

struct TCaptions {
    std::unique_ptr<TFakeReportSource> Source;
    QStringList Texts; // every caption as the sheets must show it
};

TCaptions LongCaptions()
{
    TCaptions c;
    c.Source = EverythingOffered();
    TFakeReportSource &s = *c.Source;
    // Labels: as long as a name can be, with blanks and without; a name of
    // a few lines; one a little too long for its line; a short one.
    const int longest = LongestLabel();
    s.LabelTexts = {WideText(180, true, 1), WideText(longest, false, 2), QStringLiteral("ЖШЩ ") + WideText(66, false, 3),
                    WideText(longest, true, 4), QStringLiteral("Метка")};
    s.Labels = int(s.LabelTexts.size());
    s.LabelPositions.assign(size_t(s.Labels), 0);
    // Fragments: the last of the 640 a card holds, every flag set, at the
    // latest clock time.
    s.Fragments = 3;
    s.SelectedSlots = {639, 638, 0};
    s.TypeTexts = {EveryClassFlag(), EveryClassFlag().section(QLatin1Char(' '), 1), QStringLiteral("Кнопка")};
    s.Captions = {QStringLiteral("23:59:59"), QStringLiteral("23:58:07"), QStringLiteral("0:00")};
    for (const QString &label : s.LabelTexts)
        c.Texts << label;
    for (int n = 0; n < s.Fragments; ++n)
        c.Texts << QStringLiteral("Фрагмент ") + s.TypeTexts[n];
    c.Texts << QStringLiteral("№640") << QStringLiteral("23:59:59");
    return c;
}

std::unique_ptr<TCardPrintForm> OpenForm(TCaptions &c)
{
    TestApp::EnsureApp();
    auto form = std::make_unique<TCardPrintForm>(nullptr, nullptr, std::move(c.Source));
    form->resize(1200, 900);
    form->show();
    QApplication::processEvents();
    // The strip sheets only: the fragments and the full ECG.
    for (int i = 0; i < form->ItemList()->count(); ++i) {
        const QString caption = form->ItemList()->item(i)->text();
        const bool strips = caption == QStringLiteral("Графики фрагментов") || caption == QStringLiteral("Фрагменты полной ЭКГ");
        form->ItemList()->item(i)->setCheckState(strips ? Qt::Checked : Qt::Unchecked);
    }
    return form;
}

// What the PDF `pdf` of `pages` (the export: a sheet a page at its own
// size) fails to show of `texts`: a text not found whole on the sheets, or
// whose characters are not all inside its places in order, or a word of it
// without ink at its end.
QStringList MissingTexts(const Report::TPreparedPages &pages, const QString &pdf, const QStringList &texts)
{
    QStringList faults;
    const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdf);
    std::vector<PrintedText::TArea> all;
    for (const QString &text : texts) {
        const QString whole = PrintedText::Squeezed(text);
        std::vector<PrintedText::TArea> areas;
        QString held;
        for (int i = 0; i < pages.GetCount(); ++i)
            for (const Report::TSheetItem &item : pages.Sheet(i).Items) {
                const QString own = PrintedText::Squeezed(Report::ItemPlainText(item));
                if (item.Kind != Report::TSheetItem::TextItem || own.isEmpty() || !whole.contains(own) ||
                    (own.size() < 16 && own != whole))
                    continue;
                areas.push_back({i, QRectF(item.Rect.topLeft() * 0.75, item.Rect.size() * 0.75)});
                held += own;
            }
        if (held != whole) {
            faults << QStringLiteral("not whole on the sheets: %1 (%2 of %3 characters)").arg(text.left(24)).arg(held.size()).arg(whole.size());
            continue;
        }
        const QString shown = PrintedText::TextInside(words, areas, 2);
        if (shown != held)
            faults << QStringLiteral("%1: %2 of %3 characters shown inside its places").arg(text.left(24)).arg(shown.size()).arg(held.size());
        all.insert(all.end(), areas.begin(), areas.end());
    }
    const QStringList hidden = PrintedText::HiddenEnds(pdf, words, all, 2);
    if (!hidden.isEmpty())
        faults << QStringLiteral("no ink at the end of ") + hidden.mid(0, 10).join(QLatin1Char(' '));
    return faults;
}

// Each strip row keeps its pictures: as many as its rows have, each whole
// on its sheet, none over a caption.
QStringList PictureFaults(const Report::TPreparedPages &pages, int expected)
{
    QStringList faults;
    int count = 0;
    for (int i = 0; i < pages.GetCount(); ++i) {
        const Report::TSheet &sheet = pages.Sheet(i);
        for (const Report::TSheetItem &p : sheet.Items) {
            if (p.Kind != Report::TSheetItem::PictureItem)
                continue;
            ++count;
            if (p.Rect.height() < 10 || p.Rect.bottom() > sheet.Size.height() - 10 * Report::kUnitsPerMm - 40 + 0.01)
                faults << QStringLiteral("sheet %1: a picture cut (%2 high, down to %3)").arg(i + 1).arg(p.Rect.height()).arg(p.Rect.bottom());
            for (const Report::TSheetItem &t : sheet.Items)
                if (t.Kind == Report::TSheetItem::TextItem && !t.Text.isEmpty() && t.Rect.intersected(p.Rect).height() > 0.5)
                    faults << QStringLiteral("sheet %1: \"%2\" over a picture").arg(i + 1).arg(t.Text.left(16));
        }
    }
    if (count != expected)
        faults << QStringLiteral("%1 pictures, not %2").arg(count).arg(expected);
    return faults;
}

std::vector<PaperFit::TOutput> CaptionOutputs()
{
    std::vector<PaperFit::TOutput> out;
    for (const PaperFit::TOutput &o : PaperFit::Outputs())
        if (!o.Paper || o.Paper->Name == std::string("A4") || o.Paper->Name == std::string("A5"))
            out.push_back(o);
    return out;
}

class CardPrintCaptions : public ::testing::TestWithParam<PaperFit::TOutput> {};

} // namespace

TEST_P(CardPrintCaptions, LabelsAndFragmentCaptionsAtTheirLongestStayWhole)
{
    const PaperFit::TOutput output = GetParam();
    TCaptions c = LongCaptions();
    const QStringList texts = c.Texts;
    const int labels = c.Source->Labels, fragments = c.Source->Fragments;
    std::unique_ptr<TCardPrintForm> form = OpenForm(c);
    const QString pdf = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("captions.pdf"));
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
    EXPECT_EQ(SheetOracle::Faults(pages, pdf).mid(0, 12).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(PictureFaults(pages, 3 * labels + 2 * fragments).join(QLatin1Char('\n')).toStdString(), "");
    if (!output.Paper) {
        EXPECT_EQ(MissingTexts(pages, pdf, texts).join(QLatin1Char('\n')).toStdString(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, CardPrintCaptions, ::testing::ValuesIn(CaptionOutputs()),
                         [](const testing::TestParamInfo<PaperFit::TOutput> &info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A caption its line holds prints as designed: on its one line, unbroken,
// its row's strips right under it. Captions of two lines (every class flag
// set) take their second line from their strips: the fragment sheet still
// holds as many rows as chosen, each as tall as the others.
TEST(CardPrintCaptionsRows, CaptionsKeepTheirRowsAndTheSheetsTheirRowCount)
{
    for (const bool every : {false, true}) {
        SCOPED_TRACE(every ? "every class flag" : "ordinary captions");
        TCaptions c;
        c.Source = EverythingOffered();
        c.Source->Fragments = 10;
        c.Source->SelectedSlots.clear();
        for (int f = 0; f < 10; ++f) {
            c.Source->SelectedSlots.push_back(f);
            c.Source->TypeTexts << (every ? EveryClassFlag() : QStringLiteral("ISVB"));
        }
        std::unique_ptr<TCardPrintForm> form = OpenForm(c);
        const Report::TPreparedPages &pages = form->PartReport(3)->PreviewPages();
        ASSERT_EQ(pages.GetCount(), 2);
        std::vector<double> rowHeights;
        for (int s = 0; s < 2; ++s) {
            std::vector<const Report::TSheetItem *> captions, strips;
            for (const Report::TSheetItem &item : pages.Sheet(s).Items) {
                if (item.Kind == Report::TSheetItem::TextItem && item.Text.startsWith(QStringLiteral("Фрагмент ")))
                    captions.push_back(&item);
                if (item.Kind == Report::TSheetItem::PictureItem && item.Rect.width() > 100)
                    strips.push_back(&item);
            }
            ASSERT_EQ(captions.size(), 5u);
            ASSERT_EQ(strips.size(), 5u);
            for (size_t k = 0; k < 5; ++k) {
                EXPECT_EQ(bool(captions[k]->Flags & Qt::TextWordWrap), every);
                if (!every) {
                    EXPECT_NEAR(captions[k]->Rect.height(), 4 * Report::kUnitsPerMm, 0.01);
                }
                // The strip right under its caption's lines.
                EXPECT_NEAR(strips[k]->Rect.top(), captions[k]->Rect.bottom(), 0.01);
                rowHeights.push_back(strips[k]->Rect.bottom() - captions[k]->Rect.top());
            }
        }
        for (double h : rowHeights)
            EXPECT_NEAR(h, rowHeights.front(), 1.01);
    }
}
