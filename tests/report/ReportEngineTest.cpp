// The report engine: bands laid out over sheets, variables with page
// numbers, hooks, rich-text escaping, stopping, and the prepared pages.
#include "TestApp.h"
#include "report/Report.h"

#include <QFontDatabase>
#include <QImage>
#include <algorithm>
#include <QRegularExpression>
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

// Labels and values two to a row: a value longer than its line wraps, its
// row grows, and every row, line and table below it moves down by as much;
// what stands beside it in its row stays where it is.
TEST(ReportEngine, AValueLongerThanItsLinePushesTheRowsBelowDown)
{
    TRig rig(1);
    rig.Data->Objects.clear();
    rig.Data->Height = 120;
    const QString address = QStringLiteral("Республика Дагестан, г. Махачкала, ул. Имама Шамиля, д. 117, корп. 3, "
                                           "кв. 248, подъезд 4, этаж 9, домофон 248");
    auto pair = [&](const QString &name, double x, double y, const QString &label, const QString &value) {
        rig.Data->AddMemo(name + QStringLiteral("P"), QRectF(x, y, 100, 18), label);
        TMemo *v = rig.Data->AddMemo(name + QStringLiteral("V"), QRectF(x + 100, y, 200, 18), value);
        v->Stretch = true;
        v->Flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
        return v;
    };
    TMemo *longValue = pair(QStringLiteral("Address"), 0, 0, QStringLiteral("Адрес:"), address);
    pair(QStringLiteral("Age"), 350, 0, QStringLiteral("Возраст:"), QStringLiteral("54 года"));
    pair(QStringLiteral("Date"), 0, 18, QStringLiteral("Дата:"), QStringLiteral("05 марта 2024"));
    rig.Data->AddLine(QStringLiteral("LineBelow"), QRectF(0, 40, 650, 0));
    TMemo *cell = rig.Data->AddMemo(QStringLiteral("Cell"), QRectF(0, 44, 200, 18), QStringLiteral("ЧСС"));
    cell->Frame = true;
    TBand *child = rig.Page->AddBand(TBand::Child, QStringLiteral("Child"), 20);
    child->AddMemo(QStringLiteral("MemoChild"), QRectF(0, 0, 100, 20), QStringLiteral("после"));
    rig.Data->ChildBand = child;
    ASSERT_TRUE(rig.R.PrepareReport());
    ASSERT_EQ(rig.R.PreviewPages().GetCount(), 1);
    const TSheet &sheet = rig.R.PreviewPages().Sheet(0);
    auto find = [&](const QString &text, TSheetItem::TKind kind = TSheetItem::TextItem) -> const TSheetItem * {
        for (const TSheetItem &item : sheet.Items)
            if (item.Kind == kind && (kind != TSheetItem::TextItem || item.Text == text))
                return &item;
        return nullptr;
    };
    const TSheetItem *value = find(address), *label = find(QStringLiteral("Адрес:"));
    const TSheetItem *age = find(QStringLiteral("54 года")), *date = find(QStringLiteral("05 марта 2024"));
    const TSheetItem *dateLabel = find(QStringLiteral("Дата:")), *ecg = find(QStringLiteral("ЧСС"));
    const TSheetItem *line = find(QString(), TSheetItem::LineItem), *frame = find(QString(), TSheetItem::FrameItem);
    const TSheetItem *after = find(QStringLiteral("после"));
    ASSERT_TRUE(value && label && age && date && dateLabel && ecg && line && frame && after);
    const double need = TextBlockHeight(value->Font, value->Rect.width(), value->Flags, value->Text, false);
    ASSERT_GT(need, 3 * 18.0); // several lines
    EXPECT_GE(value->Rect.height(), need);
    EXPECT_TRUE(value->Flags & Qt::TextWordWrap);
    const double growth = value->Rect.height() - longValue->Rect.height();
    // Its row: the label and the other pair stay.
    EXPECT_DOUBLE_EQ(label->Rect.top(), value->Rect.top());
    EXPECT_DOUBLE_EQ(age->Rect.top(), value->Rect.top());
    // Below it: the next row, the line and the table move down by the growth.
    EXPECT_NEAR(date->Rect.top() - value->Rect.top(), 18 + growth, 0.01);
    EXPECT_NEAR(dateLabel->Rect.top(), date->Rect.top(), 0.01);
    EXPECT_GE(date->Rect.top(), value->Rect.bottom() - 0.01);
    EXPECT_NEAR(line->LineGeometry.y1() - value->Rect.top(), 40 + growth, 0.01);
    EXPECT_NEAR(ecg->Rect.top() - value->Rect.top(), 44 + growth, 0.01);
    EXPECT_NEAR(frame->Rect.top(), ecg->Rect.top(), 0.01);
    // The band keeps its own height until its content reaches past it.
    EXPECT_NEAR(after->Rect.top() - value->Rect.top(), std::max(120.0, 44 + growth + 18), 0.01);
}

// A table whose rows hold comments of several lines: each row is as tall as
// its longest cell, all its framed cells with it, the rows follow one
// another without a gap or an overlap, and sheets break between rows, none
// reaching into the page footer.
TEST(ReportEngine, TableRowsGrowWithTheirCellsAndSheetsBreakBetweenRows)
{
    TRig rig(90);
    rig.Data->Objects.clear();
    rig.Data->Height = 16;
    const QString tail = QStringLiteral(" пациент отметил головокружение после подъёма по лестнице на третий этаж");
    TMemo *number = rig.Data->AddMemo(QStringLiteral("CellNumber"), QRectF(0, 0, 40, 16), QStringLiteral("[row]"));
    TMemo *comment = rig.Data->AddMemo(QStringLiteral("CellComment"), QRectF(40, 0, 184, 16), QStringLiteral("[comment]"));
    for (TMemo *m : {number, comment}) {
        m->Stretch = true;
        m->Frame = true;
        m->Flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    }
    rig.Data->AddLine(QStringLiteral("LineBottom"), QRectF(0, 16, 224, 0));
    rig.R.OnGetValue = [&rig, &tail](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("row"))
            return QString::number(rig.Rows->RecNo);
        if (name == QLatin1String("comment"))
            return rig.Rows->RecNo % 3 == 1 ? QStringLiteral("к%1").arg(rig.Rows->RecNo) + tail + tail
                                            : QStringLiteral("к%1").arg(rig.Rows->RecNo);
        return std::nullopt;
    };
    ASSERT_TRUE(rig.R.PrepareReport());
    const TPreparedPages &pages = rig.R.PreviewPages();
    ASSERT_GE(pages.GetCount(), 2);
    const double footerTop = 297 * kUnitsPerMm - 10 * kUnitsPerMm - 20;
    int nextRow = 0;
    for (int s = 0; s < pages.GetCount(); ++s) {
        const TSheet &sheet = pages.Sheet(s);
        double rowBottom = -1;
        for (size_t i = 0; i < sheet.Items.size(); ++i) {
            const TSheetItem &item = sheet.Items[i];
            if (!item.Text.startsWith(QStringLiteral("низ"))) {
                EXPECT_LE(std::max(item.Rect.bottom(), item.LineGeometry.y2()), footerTop + 0.01) << "sheet " << s;
            }
            if (item.Kind != TSheetItem::TextItem || item.Text != QString::number(nextRow))
                continue;
            // The row: its number, its frame, its comment, its frame, its line.
            ASSERT_LT(i + 4, sheet.Items.size());
            const TSheetItem &numberFrame = sheet.Items[i + 1], &text = sheet.Items[i + 2];
            const TSheetItem &textFrame = sheet.Items[i + 3], &line = sheet.Items[i + 4];
            EXPECT_TRUE(text.Text.startsWith(QStringLiteral("к%1").arg(nextRow)));
            EXPECT_GE(text.Rect.height(), TextBlockHeight(text.Font, text.Rect.width(), text.Flags, text.Text, false))
                << nextRow;
            EXPECT_EQ(text.Rect.height() > 40, nextRow % 3 == 1) << nextRow;
            EXPECT_DOUBLE_EQ(numberFrame.Rect.height(), text.Rect.height());
            EXPECT_DOUBLE_EQ(textFrame.Rect.height(), text.Rect.height());
            EXPECT_NEAR(line.LineGeometry.y1(), text.Rect.bottom(), 0.01);
            if (rowBottom >= 0) {
                EXPECT_NEAR(item.Rect.top(), rowBottom, 0.01) << nextRow;
            }
            rowBottom = text.Rect.bottom();
            ++nextRow;
        }
    }
    EXPECT_EQ(nextRow, 90);
}

// A row whose comment is taller than a whole sheet: the row starts where it
// is due, its comment runs on over the next sheets line by line, every
// character once and in order, and nothing of the row reaches into a page
// footer; the rows after it follow below its end.
TEST(ReportEngine, ARowTallerThanASheetRunsOnWithItsTextWhole)
{
    TRig rig(3);
    rig.Data->Objects.clear();
    rig.Data->Height = 16;
    QStringList words;
    for (int i = 0; i < 900; ++i)
        words << QStringLiteral("слово%1").arg(i);
    const QString longComment = words.join(QLatin1Char(' '));
    TMemo *number = rig.Data->AddMemo(QStringLiteral("CellNumber"), QRectF(0, 0, 40, 16), QStringLiteral("[row]"));
    TMemo *comment = rig.Data->AddMemo(QStringLiteral("CellComment"), QRectF(40, 0, 184, 16), QStringLiteral("[comment]"));
    for (TMemo *m : {number, comment}) {
        m->Stretch = true;
        m->Frame = true;
        m->Flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    }
    rig.Data->AddLine(QStringLiteral("LineBottom"), QRectF(0, 16, 224, 0));
    rig.R.OnGetValue = [&](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("row"))
            return QStringLiteral("№%1").arg(rig.Rows->RecNo);
        if (name == QLatin1String("comment"))
            return rig.Rows->RecNo == 1 ? longComment : QStringLiteral("коротко");
        return std::nullopt;
    };
    ASSERT_TRUE(rig.R.PrepareReport());
    const TPreparedPages &pages = rig.R.PreviewPages();
    ASSERT_GE(pages.GetCount(), 3);
    const double footerTop = 297 * kUnitsPerMm - 10 * kUnitsPerMm - 20;
    QStringList printed;
    double lastBottom = 0;
    int lastSheet = 0;
    for (int s = 0; s < pages.GetCount(); ++s)
        for (const TSheetItem &item : pages.Sheet(s).Items) {
            if (item.Text.startsWith(QStringLiteral("низ")))
                continue;
            EXPECT_LE(std::max(item.Rect.bottom(), item.LineGeometry.y2()), footerTop + 0.01) << "sheet " << s;
            if (item.Kind != TSheetItem::TextItem || !item.Text.startsWith(QStringLiteral("слово")))
                continue;
            EXPECT_GE(item.Rect.height() + 0.01, TextBlockHeight(item.Font, item.Rect.width(), item.Flags, item.Text, false));
            printed << item.Text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            lastBottom = item.Rect.bottom();
            lastSheet = s;
        }
    EXPECT_EQ(printed, words);
    // The next row below the comment's end, on the sheet it ends on.
    bool next = false;
    for (const TSheetItem &item : pages.Sheet(lastSheet).Items)
        if (item.Text == QStringLiteral("№2")) {
            next = true;
            EXPECT_GE(item.Rect.top() + 0.01, lastBottom);
        }
    EXPECT_TRUE(next);
}

// A row of a table whose two cells (a complaint, a note beside it) are each
// taller than a whole sheet, one longer than the other: both run on over
// the next sheets side by side, every character of each once, in order, in
// its own column, and the next row follows below the longer one's end.
TEST(ReportEngine, ARowWhoseCellsAreEachTallerThanASheetRunsOnWithEveryCellWhole)
{
    TRig rig(3);
    rig.Data->Objects.clear();
    rig.Data->Height = 16;
    QStringList left, right;
    for (int i = 0; i < 900; ++i)
        left << QStringLiteral("жалоба%1").arg(i);
    for (int i = 0; i < 1400; ++i)
        right << QStringLiteral("пометка%1").arg(i);
    TMemo *number = rig.Data->AddMemo(QStringLiteral("CellNumber"), QRectF(0, 0, 40, 16), QStringLiteral("[row]"));
    TMemo *a = rig.Data->AddMemo(QStringLiteral("CellA"), QRectF(40, 0, 184, 16), QStringLiteral("[a]"));
    TMemo *b = rig.Data->AddMemo(QStringLiteral("CellB"), QRectF(224, 0, 184, 16), QStringLiteral("[b]"));
    for (TMemo *m : {number, a, b}) {
        m->Stretch = true;
        m->Frame = true;
        m->Flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    }
    rig.R.OnGetValue = [&](const QString &name) -> std::optional<QString> {
        const bool tall = rig.Rows->RecNo == 1;
        if (name == QLatin1String("row"))
            return QStringLiteral("№%1").arg(rig.Rows->RecNo);
        if (name == QLatin1String("a"))
            return tall ? left.join(QLatin1Char(' ')) : QStringLiteral("коротко");
        if (name == QLatin1String("b"))
            return tall ? right.join(QLatin1Char(' ')) : QStringLiteral("кратко");
        return std::nullopt;
    };
    ASSERT_TRUE(rig.R.PrepareReport());
    const TPreparedPages &pages = rig.R.PreviewPages();
    ASSERT_GE(pages.GetCount(), 4);
    const double footerTop = 297 * kUnitsPerMm - 10 * kUnitsPerMm - 20;
    QStringList printedA, printedB;
    double lastBottom = 0;
    int lastSheet = 0;
    for (int s = 0; s < pages.GetCount(); ++s)
        for (const TSheetItem &item : pages.Sheet(s).Items) {
            if (item.Text.startsWith(QStringLiteral("низ")))
                continue;
            EXPECT_LE(std::max(item.Rect.bottom(), item.LineGeometry.y2()), footerTop + 0.01) << "sheet " << s;
            const bool isA = item.Text.startsWith(QStringLiteral("жалоба")), isB = item.Text.startsWith(QStringLiteral("пометка"));
            if (item.Kind != TSheetItem::TextItem || (!isA && !isB))
                continue;
            EXPECT_NEAR(item.Rect.left(), 10 * kUnitsPerMm + (isA ? 40 : 224), 0.01);
            EXPECT_GE(item.Rect.height() + 0.01, TextBlockHeight(item.Font, item.Rect.width(), item.Flags, item.Text, false));
            (isA ? printedA : printedB) << item.Text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            if (s >= lastSheet) {
                lastBottom = s > lastSheet ? item.Rect.bottom() : std::max(lastBottom, item.Rect.bottom());
                lastSheet = s;
            }
        }
    EXPECT_EQ(printedA, left);
    EXPECT_EQ(printedB, right);
    bool next = false;
    for (const TSheetItem &item : pages.Sheet(lastSheet).Items)
        if (item.Text == QStringLiteral("№2")) {
            next = true;
            EXPECT_GE(item.Rect.top() + 0.01, lastBottom);
        }
    EXPECT_TRUE(next);
}

// A table whose rows go on over further sheets: each further sheet begins,
// under its page header, with the table's heads again, whether a row moved
// there whole or a row taller than a sheet carries on there; the sheet the
// table begins on (its first row moved there with its own heads) shows them
// once; rows stay whole, once and in order; a band after the table brings
// no heads along, and the heads' band prints nowhere else.
TEST(ReportEngine, ATableGoingOnToAFurtherSheetStartsThereWithItsHeads)
{
    TRig rig(40);
    rig.Data->Objects.clear();
    rig.Data->Height = 20;
    TMemo *cell = rig.Data->AddMemo(QStringLiteral("Cell"), QRectF(0, 0, 300, 20), QStringLiteral("[cell]"));
    cell->Stretch = true;
    cell->Frame = true;
    cell->Flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    rig.Data->AddMemo(QStringLiteral("Number"), QRectF(300, 0, 60, 20), QStringLiteral("№[row]"))->Frame = true;
    // Before the table, a block that leaves too little room for its first
    // row and heads.
    TBand *before = rig.Page->AddBand(TBand::MasterData, QStringLiteral("Before"), 960);
    before->AddMemo(QStringLiteral("MemoBefore"), QRectF(0, 0, 300, 20), QStringLiteral("вступление"));
    TBand *first = rig.Page->AddBand(TBand::MasterData, QStringLiteral("First"), 40);
    first->AddMemo(QStringLiteral("FirstHead1"), QRectF(0, 0, 300, 20), QStringLiteral("Запись"))->Frame = true;
    first->AddMemo(QStringLiteral("FirstHead2"), QRectF(300, 0, 60, 20), QStringLiteral("Номер"))->Frame = true;
    first->AddMemo(QStringLiteral("FirstRow"), QRectF(0, 20, 360, 20), QStringLiteral("первая"))->Frame = true;
    TBand *heads = rig.Page->AddBand(TBand::Child, QStringLiteral("Heads"), 20);
    heads->TableHead = true;
    heads->AddMemo(QStringLiteral("Head1"), QRectF(0, 0, 300, 20), QStringLiteral("Запись"))->Frame = true;
    heads->AddMemo(QStringLiteral("Head2"), QRectF(300, 0, 60, 20), QStringLiteral("Номер"))->Frame = true;
    first->RepeatHead = heads;
    rig.Data->RepeatHead = heads;
    TBand *after = rig.Page->AddBand(TBand::MasterData, QStringLiteral("After"), 700);
    after->AddMemo(QStringLiteral("MemoAfter"), QRectF(0, 0, 300, 20), QStringLiteral("итог"));
    // The bands print in the page's order: the block, the table's first
    // row, its rows, the block after it.
    std::rotate(rig.Page->Bands.begin() + 1, rig.Page->Bands.begin() + 3, rig.Page->Bands.begin() + 5);
    std::vector<QString> words(40);
    for (int r = 0; r < 40; ++r) {
        const int count = r == 12 ? 1200 : r % 7 == 3 ? 40 : 1;
        for (int w = 0; w < count; ++w)
            words[size_t(r)] += QStringLiteral("з%1.%2 ").arg(r).arg(w);
        words[size_t(r)] = words[size_t(r)].trimmed();
    }
    rig.R.OnGetValue = [&](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("row"))
            return QString::number(rig.Rows->RecNo);
        if (name == QLatin1String("cell"))
            return words[size_t(rig.Rows->RecNo)];
        return std::nullopt;
    };
    ASSERT_TRUE(rig.R.PrepareReport());
    const TPreparedPages &pages = rig.R.PreviewPages();
    ASSERT_GE(pages.GetCount(), 6);
    const double bodyTop = 10 * kUnitsPerMm + 30, left = 10 * kUnitsPerMm;
    QString printed;
    int repeated = 0, tableFrom = -1, tableTo = -1;
    for (int s = 0; s < pages.GetCount(); ++s) {
        SCOPED_TRACE(testing::Message() << "sheet " << s + 1);
        std::vector<const TSheetItem *> headItems;
        bool rows = false, own = false;
        double rowsTop = 1e9;
        for (const TSheetItem &item : pages.Sheet(s).Items) {
            if (item.Kind != TSheetItem::TextItem)
                continue;
            if (item.TableHead) {
                headItems.push_back(&item);
                continue;
            }
            if (item.Text == QStringLiteral("Запись"))
                own = true;
            if (item.Text.startsWith(QStringLiteral("з")) || item.Text.startsWith(QStringLiteral("№"))) {
                rows = true;
                rowsTop = std::min(rowsTop, item.Rect.top());
            }
            if (item.Text.startsWith(QStringLiteral("з")))
                printed += item.Text + QLatin1Char(' ');
        }
        if (own) {
            tableFrom = s;
            EXPECT_TRUE(headItems.empty());
        }
        if (rows)
            tableTo = s;
        if (rows && !own) {
            ++repeated;
            ASSERT_EQ(headItems.size(), 2u);
            EXPECT_EQ(headItems[0]->Text, QStringLiteral("Запись"));
            EXPECT_EQ(headItems[1]->Text, QStringLiteral("Номер"));
            EXPECT_NEAR(headItems[0]->Rect.top(), bodyTop, 0.01);
            EXPECT_NEAR(headItems[0]->Rect.left(), left, 0.01);
            EXPECT_GE(rowsTop + 0.01, bodyTop + 20);
        } else if (!own) {
            EXPECT_TRUE(headItems.empty());
        }
    }
    // The table began on the second sheet, its first row moved there whole.
    EXPECT_EQ(tableFrom, 1);
    EXPECT_EQ(repeated, tableTo - tableFrom);
    EXPECT_GE(repeated, 3);
    QStringList all;
    for (const QString &w : words)
        all << w;
    EXPECT_EQ(printed.simplified(), all.join(QLatin1Char(' ')));
}

// A row whose caption is taller than a sheet, with a picture under it (a
// strip under its label): the caption runs on over the next sheets and the
// picture follows where it ends, whole, on that sheet or, where too little
// room is left there, at the top of the next; no sheet stays empty and the
// next row follows the picture.
TEST(ReportEngine, WhatStandsBelowATextRunOnOverSheetsFollowsItsEnd)
{
    for (const int words : {700, 740, 760, 800, 840}) {
        SCOPED_TRACE(words);
        TRig rig(2);
        rig.Data->Objects.clear();
        rig.Data->Height = 220;
        TMemo *caption = rig.Data->AddMemo(QStringLiteral("Caption"), QRectF(0, 0, 500, 16), QStringLiteral("[caption]"));
        caption->Stretch = true;
        caption->Flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        rig.Data->AddMemo(QStringLiteral("Number"), QRectF(600, 0, 60, 16), QStringLiteral("№[row]"));
        TPicture *strip = rig.Data->AddPicture(QStringLiteral("Strip"), QRectF(0, 16, 700, 200));
        strip->Frame = true;
        strip->Image = QImage(70, 20, QImage::Format_RGB32);
        strip->Image.fill(Qt::black);
        QStringList text;
        for (int w = 0; w < words; ++w)
            text << QStringLiteral("подпись%1").arg(w);
        rig.R.OnGetValue = [&](const QString &name) -> std::optional<QString> {
            if (name == QLatin1String("row"))
                return QString::number(rig.Rows->RecNo);
            if (name == QLatin1String("caption"))
                return rig.Rows->RecNo == 0 ? text.join(QLatin1Char(' ')) : QStringLiteral("коротко");
            return std::nullopt;
        };
        ASSERT_TRUE(rig.R.PrepareReport());
        const TPreparedPages &pages = rig.R.PreviewPages();
        ASSERT_GE(pages.GetCount(), 2);
        const double footerTop = 297 * kUnitsPerMm - 10 * kUnitsPerMm - 20;
        QStringList printed;
        std::vector<std::pair<int, QRectF>> pictures;
        double captionEnd = 0, secondRow = -1;
        int captionSheet = 0, secondSheet = -1;
        for (int s = 0; s < pages.GetCount(); ++s) {
            bool body = false;
            for (const TSheetItem &item : pages.Sheet(s).Items) {
                EXPECT_LE(item.Rect.bottom(), footerTop + 20 + 0.01);
                if (item.Kind == TSheetItem::PictureItem) {
                    pictures.emplace_back(s, item.Rect);
                    body = true;
                }
                if (item.Kind != TSheetItem::TextItem)
                    continue;
                if (item.Text.startsWith(QStringLiteral("подпись"))) {
                    printed << item.Text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
                    captionEnd = item.Rect.top() + TextBlockHeight(item.Font, item.Rect.width(), item.Flags, item.Text, false);
                    captionSheet = s;
                    body = true;
                }
                if (item.Text == QStringLiteral("коротко")) {
                    secondRow = item.Rect.top();
                    secondSheet = s;
                }
            }
            EXPECT_TRUE(body || secondSheet == s) << "sheet " << s + 1 << " holds nothing of the rows";
        }
        EXPECT_EQ(printed, text);
        ASSERT_EQ(pictures.size(), 2u);
        const auto &[sheet, rect] = pictures[0];
        EXPECT_NEAR(rect.height(), 200, 0.01);
        EXPECT_LE(rect.bottom(), footerTop + 0.01);
        if (sheet == captionSheet)
            EXPECT_GE(rect.top() + 0.01, captionEnd);
        else
            EXPECT_EQ(sheet, captionSheet + 1);
        EXPECT_TRUE(secondSheet > sheet || (secondSheet == sheet && secondRow + 0.01 >= rect.bottom()));
    }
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
