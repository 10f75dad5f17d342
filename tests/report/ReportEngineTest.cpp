// The report engine: bands laid out over sheets, variables with page
// numbers, hooks, rich-text escaping, stopping, and the prepared pages.
#include "TestApp.h"
#include "report/Report.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

using namespace Report;

namespace {

struct TRig {
    TReport R;
    TReportPage *Page = nullptr;
    TUserDataSet *Rows = nullptr;
    TBand *Header = nullptr, *Data = nullptr, *Footer = nullptr;

    explicit TRig(int rows)
    {
        TestApp::EnsureApp();
        Rows = R.AddDataSet(QStringLiteral("Rows"));
        Rows->RangeEndCount = rows;
        Page = R.AddPage();
        Header = Page->AddBand(TBand::PageHeader, QStringLiteral("Header"), 30);
        Header->AddMemo(QStringLiteral("MemoPage"), QRectF(0, 0, 300, 20), QStringLiteral("Лист [Page] из [TotalPages]"));
        Data = Page->AddBand(TBand::MasterData, QStringLiteral("Data"), 40);
        Data->DataSet = Rows;
        Data->AddMemo(QStringLiteral("MemoRow"), QRectF(0, 0, 300, 20), QStringLiteral("строка [row]"));
        Footer = Page->AddBand(TBand::PageFooter, QStringLiteral("Footer"), 20);
        Footer->AddMemo(QStringLiteral("MemoFooter"), QRectF(0, 0, 300, 20), QStringLiteral("низ [Page]"));
        R.OnGetValue = [this](const QString &name) -> std::optional<QString> {
            if (name == QLatin1String("row"))
                return QString::number(Rows->RecNo);
            return std::nullopt;
        };
    }

    QStringList Texts(int sheet) const
    {
        QStringList out;
        for (const TSheetItem &item : R.PreviewPages().Sheet(sheet).Items)
            if (item.Kind == TSheetItem::TextItem)
                out << ItemPlainText(item);
        return out;
    }
};

} // namespace

TEST(ReportEngine, DataBandsFlowOverSheetsWithPageNumbersAndFooters)
{
    TRig rig(60); // 40 units a row: about 25 rows to an A4 sheet
    ASSERT_TRUE(rig.R.PrepareReport());
    const int sheets = rig.R.PreviewPages().GetCount();
    ASSERT_GE(sheets, 3);
    int nextRow = 0;
    const double pageHeight = 297 * kUnitsPerMm, bottomMargin = 10 * kUnitsPerMm;
    for (int s = 0; s < sheets; ++s) {
        const QStringList texts = rig.Texts(s);
        EXPECT_EQ(texts.first(), QStringLiteral("Лист %1 из %2").arg(s + 1).arg(sheets));
        EXPECT_EQ(texts.last(), QStringLiteral("низ %1").arg(s + 1));
        for (const QString &t : texts.mid(1, texts.size() - 2))
            EXPECT_EQ(t, QStringLiteral("строка %1").arg(nextRow++));
        const TSheetItem &footer = rig.R.PreviewPages().Sheet(s).Items.back();
        EXPECT_NEAR(footer.Rect.top(), pageHeight - bottomMargin - 20, 0.01);
        // No row reaches into the footer.
        for (const TSheetItem &item : rig.R.PreviewPages().Sheet(s).Items)
            if (&item != &footer) {
                EXPECT_LE(item.Rect.bottom(), pageHeight - bottomMargin - 20 + 0.01);
            }
    }
    EXPECT_EQ(nextRow, 60);
    // A second preparation starts from scratch.
    ASSERT_TRUE(rig.R.PrepareReport());
    EXPECT_EQ(rig.R.PreviewPages().GetCount(), sheets);
}

TEST(ReportEngine, HooksHideBandsChangeMemosAndSeeTheFreeSpace)
{
    TRig rig(5);
    std::vector<double> freeSpace;
    int begins = 0;
    rig.R.OnBeginDoc = [&] { ++begins; };
    rig.R.OnBeforePrint = [&](TBand *band, TReportObject *object) {
        if (band == rig.Data && !object) {
            freeSpace.push_back(rig.R.FreeSpace());
            band->Visible = rig.Rows->RecNo != 2;
        }
        if (object && object->Name == QLatin1String("MemoRow")) {
            static_cast<TMemo *>(object)->Text = QStringLiteral("запись [row]");
            object->Rect.setWidth(150);
        }
    };
    int after = 0;
    rig.R.OnAfterPrint = [&](TBand *band, TReportObject *object) { after += band == rig.Data && !object; };
    ASSERT_TRUE(rig.R.PrepareReport());
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(after, 4);
    EXPECT_EQ(rig.Texts(0).mid(1, 4), (QStringList{"запись 0", "запись 1", "запись 3", "запись 4"}));
    ASSERT_EQ(freeSpace.size(), 5u);
    EXPECT_DOUBLE_EQ(freeSpace[0] - freeSpace[1], 40);
    EXPECT_DOUBLE_EQ(freeSpace[2], freeSpace[3]); // the hidden row took no room
    EXPECT_EQ(rig.R.FindMemo(QStringLiteral("MemoRow"))->Rect.width(), 150);
    EXPECT_EQ(rig.R.FindBand(QStringLiteral("Footer")), rig.Footer);
    EXPECT_EQ(rig.R.FindPicture(QStringLiteral("MemoRow")), nullptr);
    EXPECT_EQ(rig.R.FindObject(QStringLiteral("нет")), nullptr);
}

TEST(ReportEngine, StoppedPreparationKeepsWhatWasMadeAndSaysSo)
{
    TRig rig(1000);
    rig.R.OnBeforePrint = [&](TBand *band, TReportObject *object) {
        if (band == rig.Data && !object && rig.Rows->RecNo == 30)
            rig.R.StopReport();
    };
    EXPECT_FALSE(rig.R.PrepareReport());
    EXPECT_GE(rig.R.PreviewPages().GetCount(), 1);
    EXPECT_LE(rig.R.PreviewPages().GetCount(), 2);
    rig.R.OnBeforePrint = nullptr;
    rig.Rows->RangeEndCount = 3;
    EXPECT_TRUE(rig.R.PrepareReport()); // a stop does not outlive its preparation
}

TEST(ReportEngine, RichMemoRendersOnlyItsOwnTagsAndValuesStayLiteral)
{
    TRig rig(1);
    TMemo *memo = rig.Data->AddMemo(QStringLiteral("MemoName"), QRectF(0, 20, 400, 20),
                                    QStringLiteral("Пациент: <b>[name]</b>"));
    memo->AllowHtml = true;
    TMemo *plain = rig.Data->AddMemo(QStringLiteral("MemoPlain"), QRectF(0, 40, 400, 20), QStringLiteral("[name]"));
    rig.R.OnGetValue = [](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("name"))
            return QStringLiteral("<i>Иванов</i> & <br>Ко");
        return std::nullopt;
    };
    ASSERT_TRUE(rig.R.PrepareReport());
    const TSheet &sheet = rig.R.PreviewPages().Sheet(0);
    const TSheetItem *rich = nullptr, *literal = nullptr;
    for (const TSheetItem &item : sheet.Items) {
        if (item.Text.startsWith(QStringLiteral("Пациент")))
            rich = &item;
        if (item.Text.startsWith(QStringLiteral("<i>")))
            literal = &item;
    }
    ASSERT_TRUE(rich && literal);
    EXPECT_FALSE(literal->Html);
    EXPECT_EQ(ItemPlainText(*rich), QStringLiteral("Пациент: <i>Иванов</i> & <br>Ко"));
    const std::vector<TTextRun> runs = ItemRuns(*rich);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[0].Bold);
    EXPECT_TRUE(runs[1].Bold);
    EXPECT_EQ(runs[1].Text, QStringLiteral("<i>Иванов</i> & <br>Ко"));
    (void)plain;
    // The rich memo paints; a bold run is wider than the same text plain.
    const QImage image = sheet.Render(96);
    EXPECT_EQ(image.width(), qRound(210 * kUnitsPerMm - 0.5));
}

TEST(ReportEngine, StretchedMemoGrowsItsBandAndChildBandsFollow)
{
    TRig rig(1);
    rig.Data->Objects.clear();
    TMemo *memo = rig.Data->AddMemo(QStringLiteral("MemoLong"), QRectF(0, 0, 300, 20), QStringLiteral("[text]"));
    memo->Stretch = true;
    memo->Flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    TBand *child = rig.Page->AddBand(TBand::Child, QStringLiteral("Child"), 20);
    child->AddMemo(QStringLiteral("MemoChild"), QRectF(0, 0, 100, 20), QStringLiteral("после"));
    rig.Data->ChildBand = child;
    rig.R.OnGetValue = [](const QString &) -> std::optional<QString> {
        return QStringLiteral("первая\nвторая\nтретья\nчетвертая\nпятая");
    };
    ASSERT_TRUE(rig.R.PrepareReport());
    const auto &items = rig.R.PreviewPages().Sheet(0).Items;
    const TSheetItem *text = nullptr, *after = nullptr;
    for (const TSheetItem &item : items) {
        if (item.Text.startsWith(QStringLiteral("первая")))
            text = &item;
        if (item.Text == QStringLiteral("после"))
            after = &item;
    }
    ASSERT_TRUE(text && after);
    EXPECT_GT(text->Rect.height(), 60);
    EXPECT_GE(after->Rect.top(), text->Rect.bottom());
}

TEST(ReportEngine, PreparedPagesCountExtendAndCut)
{
    TRig a(1), b(60);
    ASSERT_TRUE(a.R.PrepareReport());
    ASSERT_TRUE(b.R.PrepareReport());
    TPreparedPages &pages = a.R.PreviewPages();
    const int bCount = b.R.PreviewPages().GetCount();
    pages.AddFrom(b.R.PreviewPages());
    ASSERT_EQ(pages.GetCount(), 1 + bCount);
    EXPECT_EQ(pages.Sheet(1).PlainText(), b.R.PreviewPages().Sheet(0).PlainText());
    pages.DeletePage(-1);
    pages.DeletePage(pages.GetCount());
    EXPECT_EQ(pages.GetCount(), 1 + bCount);
    pages.DeletePage(0);
    EXPECT_EQ(pages.GetCount(), bCount);
    EXPECT_EQ(pages.Sheet(0).PlainText(), b.R.PreviewPages().Sheet(0).PlainText());
    EXPECT_FALSE(pages.Picture(0).isNull());
    // The copies do not change when the source is prepared again.
    b.Rows->RangeEndCount = 1;
    ASSERT_TRUE(b.R.PrepareReport());
    EXPECT_EQ(pages.GetCount(), bCount);
}

TEST(ReportEngine, StretchedTextTallerThanASheetRunsOnAndTheNextBandCanMoveUp)
{
    TRig rig(0);
    TBand *text = rig.Page->AddBand(TBand::Child, QStringLiteral("Text"), 24);
    TMemo *memo = text->AddMemo(QStringLiteral("MemoText"), QRectF(0, 4, 500, 20), QString());
    memo->Stretch = true;
    memo->Flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    QStringList lines;
    for (int i = 0; i < 120; ++i)
        lines << QStringLiteral("строка заключения %1").arg(i);
    memo->Text = lines.join(QLatin1Char('\n'));
    TBand *after = rig.Page->AddBand(TBand::Child, QStringLiteral("After"), 30);
    after->AddMemo(QStringLiteral("MemoAfter"), QRectF(0, 0, 300, 20), QStringLiteral("подпись"));
    double sheetBody = 0, freeBeforeAfter = 0;
    rig.R.OnBeforePrint = [&](TBand *band, TReportObject *object) {
        if (object || band != after)
            return;
        sheetBody = rig.R.SheetBodySpace();
        freeBeforeAfter = rig.R.FreeSpace();
        rig.R.MovePrintPosition(-10);
    };
    ASSERT_TRUE(rig.R.PrepareReport());
    ASSERT_GE(rig.R.PreviewPages().GetCount(), 2);
    // Every line once, in order, each sheet's share inside its body.
    QStringList printed;
    const double bottom = 297 * kUnitsPerMm - 10 * kUnitsPerMm - 20;
    for (int s = 0; s < rig.R.PreviewPages().GetCount(); ++s)
        for (const TSheetItem &item : rig.R.PreviewPages().Sheet(s).Items)
            if (item.Kind == TSheetItem::TextItem && item.Text.startsWith(QStringLiteral("строка"))) {
                printed << item.Text.split(QLatin1Char('\n'));
                EXPECT_LE(item.Rect.bottom(), bottom + 0.01) << "sheet " << s;
            }
    EXPECT_EQ(printed, lines);
    EXPECT_NEAR(sheetBody, 297 * kUnitsPerMm - 20 * kUnitsPerMm - 30 - 20, 0.01);
    // The band after the text printed 10 units higher than where it was due.
    const TSheet &last = rig.R.PreviewPages().Sheet(rig.R.PreviewPages().GetCount() - 1);
    double textBottom = 0, signTop = 0;
    for (const TSheetItem &item : last.Items) {
        if (item.Kind == TSheetItem::TextItem && item.Text.startsWith(QStringLiteral("строка")))
            textBottom = item.Rect.bottom();
        if (item.Text == QStringLiteral("подпись"))
            signTop = item.Rect.top();
    }
    EXPECT_NEAR(signTop, bottom - freeBeforeAfter - 10, 0.01);
    EXPECT_GT(textBottom, 0);
}

// A text run on over sheets is broken into the sheet's lines; beside them
// each sheet's piece keeps the characters as typed, the typed line ends
// only, for the documents whose reader breaks lines itself: the pieces
// together are the text, blanks at a paragraph's start, empty lines and a
// word wider than the line included.
TEST(ReportEngine, ATextRunOnOverSheetsKeepsItsTypedFormForTheDocuments)
{
    TRig rig(0);
    TBand *text = rig.Page->AddBand(TBand::Child, QStringLiteral("Text"), 24);
    TMemo *memo = text->AddMemo(QStringLiteral("MemoText"), QRectF(0, 4, 300, 20), QString());
    memo->Stretch = true;
    memo->Flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    QStringList paragraphs;
    for (int i = 0; i < 40; ++i) {
        QStringList words;
        for (int w = 0; w < 6 + i % 9; ++w)
            words << QStringLiteral("слово%1-%2").arg(i).arg(w);
        paragraphs << (i % 5 == 0 ? QStringLiteral("  ") : QString()) + words.join(QLatin1Char(' '));
        if (i % 7 == 0)
            paragraphs << QString() << QStringLiteral("   ");
        if (i == 20)
            paragraphs << QString(400, QChar(0x0436));
    }
    const QString typed = paragraphs.join(QLatin1Char('\n'));
    memo->Text = typed;
    ASSERT_TRUE(rig.R.PrepareReport());
    ASSERT_GE(rig.R.PreviewPages().GetCount(), 2);
    QString joined;
    int pieces = 0;
    for (int s = 0; s < rig.R.PreviewPages().GetCount(); ++s)
        for (const TSheetItem &item : rig.R.PreviewPages().Sheet(s).Items) {
            if (item.Kind != TSheetItem::TextItem || item.Flow.isEmpty())
                continue;
            ++pieces;
            // The sheet's lines hold the same characters, bar the blanks a
            // broken line does not begin with.
            EXPECT_EQ(QString(item.Text).remove(QLatin1Char(' ')).remove(QLatin1Char('\n')),
                      QString(item.Flow).remove(QLatin1Char(' ')).remove(QLatin1Char('\n')))
                << "sheet " << s;
            // A piece that begins a typed paragraph follows the line end
            // that closed the piece before.
            if (!joined.isEmpty() && !typed.startsWith(joined + item.Flow))
                joined += QLatin1Char('\n');
            joined += item.Flow;
        }
    EXPECT_EQ(pieces, rig.R.PreviewPages().GetCount());
    EXPECT_EQ(joined.toStdString(), typed.toStdString());
}

// A word wider than its line goes on over lines of its own, each line full
// and none wider than the width, every character once and in order; a
// letter with its accent and a character beyond the basic plane stay whole;
// a line narrower than a letter still moves on a letter a line. Laid out
// again, as a text run on over sheets is, each line stays one line.
TEST(ReportEngine, AWordWiderThanItsLineIsBrokenInsideItself)
{
    TestApp::EnsureApp();
    const QFont font(QStringLiteral("Arial"), 10);
    QString link = QStringLiteral("https://example.org/");
    while (link.size() < 300)
        link += QStringLiteral("holter-%1/").arg(link.size());
    const struct {
        QString Text;
        bool Html;
        double Width;
        int AtLeast; // lines
    } cases[] = {
        {QStringLiteral("См. ") + link + QStringLiteral(" далее"), false, 200, 8},
        {QString(200, QLatin1Char('7')), false, 100, 10},
        {QStringLiteral("<b>") + QString(300, QChar(0x0449)) + QStringLiteral("</b> и <b>конец</b>"), true, 150, 10},
        {QStringLiteral("\U0001F600").repeated(40) + QStringLiteral("е\u0301").repeated(30), false, 40, 5},
        {QString(5, QChar(0x0428)), false, 2, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text.left(40).toStdString());
        const std::vector<TRunLine> lines = LayoutText(font, c.Width, Qt::TextWordWrap, c.Text, c.Html);
        ASSERT_GE(int(lines.size()), c.AtLeast);
        QString joined;
        for (size_t k = 0; k < lines.size(); ++k) {
            const TRunLine &line = lines[k];
            joined += line.Text;
            // Each character seen whole: no line begins with an accent or
            // with the second half of a pair.
            ASSERT_FALSE(line.Text.isEmpty());
            EXPECT_FALSE(line.Text.front().isLowSurrogate() || line.Text.front().category() == QChar::Mark_NonSpacing)
                << k;
            if (line.Text.trimmed().size() > 2) {
                EXPECT_LE(line.Width, c.Width + 0.01) << k;
                // Full: the next line's first character would not fit.
                if (k + 1 < lines.size() && !line.Text.endsWith(QLatin1Char(' '))) {
                    QFont drawn = font;
                    drawn.setBold(c.Html);
                    const QString next = lines[k + 1].Text.left(lines[k + 1].Text.front().isHighSurrogate() ? 2 : 1);
                    EXPECT_GT(TextWidth(drawn, line.Text + next), c.Width - 0.01)
                        << k;
                }
            }
            EXPECT_EQ(LayoutText(font, c.Width, Qt::TextWordWrap, line.Text, false).size(), 1u) << k;
        }
        QString plain;
        for (const TTextRun &run : c.Html ? ParseRuns(c.Text) : PlainRuns(c.Text, false))
            plain += run.Text;
        EXPECT_EQ(joined.toStdString(), plain.toStdString());
    }
    // A word that fits a line of its own still moves on whole.
    const std::vector<TRunLine> lines =
        LayoutText(font, 100, Qt::TextWordWrap, QStringLiteral("начало длинноеслово"), false);
    ASSERT_EQ(lines.size(), 2u) << TextWidth(font, QStringLiteral("начало длинноеслово"));
    EXPECT_EQ(lines[1].Text, QStringLiteral("длинноеслово"));
}
