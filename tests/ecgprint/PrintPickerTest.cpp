// The print form's pickers and the full-ECG report: cells and scrolling of
// the fragment strip, marks toggled in the card, labels taken off the print,
// the shift menus, and report 08's rows at their label times.
#include "FakeReportSource.h"
#include "TestApp.h"
#include "ecgprint/CardPrintFormUnit.h"
#include "ecgprint/PrintPicker.h"
#include "report/Report.h"

#include "Common/GraphControlUnit.h"

#include <QAction>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// Builds a print form over a prepared source. The form owns the source, so the Source pointer is
// valid only as long as Form lives; tests use it to see what the form changed in the card.
struct TPickerRig {
    TFakeReportSource *Source = nullptr;
    std::unique_ptr<TCardPrintForm> Form;

    explicit TPickerRig(const std::function<void(TFakeReportSource &)> &setUp)
    {
        // Qt needs an application object before the first widget is made, so this comes ahead of
        // the form.
        TestApp::EnsureApp();
        auto source = std::make_unique<TFakeReportSource>();
        // The card is filled before the form gets it, so the form never meets a half-prepared
        // source.
        setUp(*source);
        // The raw pointer has to be taken before the move, which leaves the local unique_ptr
        // empty.
        Source = source.get();
        Form = std::make_unique<TCardPrintForm>(nullptr, nullptr, std::move(source));
    }

    // The picker laid out `width` pixels wide.
    TPrintPicker *Picker(int part, int width)
    {
        TPrintPicker *p = part == 3 ? Form->FragmentPicker() : Form->FullEcgPicker();
        p->resize(width, 100);
        // Called by hand because Qt may hold back the resize event of a widget that isn't visible,
        // and the capacity has to follow the new width at once.
        p->PanelResize();
        return p;
    }
};

// Collects the text items of the preview sheet by sheet, leaving out other kinds of items, so a
// test can look for a text without knowing its place.
QStringList Texts(const Report::TReport &r)
{
    QStringList out;
    for (int i = 0; i < r.PreviewPages().GetCount(); ++i)
        for (const auto &item : r.PreviewPages().Sheet(i).Items)
            if (item.Kind == Report::TSheetItem::TextItem)
                out << item.Text;
    return out;
}

} // namespace

TEST(PrintPicker, CellsAndFirstItemClamp)
{
    // Cells are 160 pixels wide: 827 holds five whole ones. A panel narrower than one cell still
    // counts as one, so the capacity doesn't drop to zero.
    EXPECT_EQ(PrintPicker::Capacity(827), 5);
    EXPECT_EQ(PrintPicker::Capacity(100), 1);
    struct TCase {
        int N, Count, Capacity, Top;
    };
    // The last allowed first item is the count less the capacity, but at least 0: with 12 items
    // and 5 cells, 10 and 20 both become 7 and 6 stays. Three items in five cells leave 0 as the
    // one possible value.
    for (const TCase &c : {TCase{10, 12, 5, 7}, TCase{-3, 12, 5, 0}, TCase{20, 12, 5, 7}, TCase{6, 12, 5, 6},
                           TCase{2, 3, 5, 0}, TCase{0, 0, 5, 0}})
        EXPECT_EQ(PrintPicker::ClampTop(c.N, c.Count, c.Capacity), c.Top) << c.N << ' ' << c.Count;
}

TEST(PrintPicker, TracesShareOneScaleAndNeedARange)
{
    std::vector<int> leads[2];
    for (int j = 0; j < 500; ++j) {
        leads[0].push_back(j % 21 - 10); // -10 .. 10
        leads[1].push_back(j % 11 - 5);  // -5 .. 5
    }
    const QRect rect(2, 2, 156, 48);
    const std::vector<QPoint> p0 = PrintPicker::FragmentLeadPoints(leads, 0, rect);
    const std::vector<QPoint> p1 = PrintPicker::FragmentLeadPoints(leads, 1, rect);
    ASSERT_EQ(p0.size(), 500u);
    EXPECT_EQ(p0.front().x(), 2);
    EXPECT_EQ(p0.back().x(), 2 + 155);
    auto span = [](const std::vector<QPoint> &p) {
        // Pixel rows grow downwards, so the smallest y is the top of the trace and the largest its
        // bottom.
        const auto [lo, hi] = std::minmax_element(p.begin(), p.end(), [](QPoint a, QPoint b) { return a.y() < b.y(); });
        return std::pair{lo->y(), hi->y()};
    };
    const auto [top0, bottom0] = span(p0);
    const auto [top1, bottom1] = span(p1);
    EXPECT_GE(top0, rect.top());
    EXPECT_LE(bottom0, rect.bottom());
    EXPECT_GT(bottom0 - top0, 40) << "the wider lead fills its strip";
    // Lead 1 spans 10 units against 20 in lead 0. On the shared scale it must come out half as
    // high, within rounding.
    EXPECT_NEAR(bottom1 - top1, (bottom0 - top0) / 2, 2) << "the narrower one keeps its size against it";
    EXPECT_NEAR((top1 + bottom1) / 2, (top0 + bottom0) / 2, 1) << "both centred";

    // A recording channel: +range at the top, -range at the bottom.
    const QRect cell(10, 20, 156, 48);
    const std::vector<QPoint> ch =
        PrintPicker::ChannelPoints([](int i) { return i == 0 ? 100 : i == 1 ? -100 : 0; }, 3, 100, cell);
    ASSERT_EQ(ch.size(), 3u);
    EXPECT_EQ(ch[0], QPoint(10, 20));
    // Three samples divide the 155 pixel steps in two, and 77.5 is cut to 77. The lowest value
    // lands on 20 + 48 = 68, and zero on the middle at 44.
    EXPECT_EQ(ch[1], QPoint(10 + 77, 20 + 48));
    EXPECT_EQ(ch[2], QPoint(10 + 155, 20 + 24));
    // No traces without a vertical scale or a step across the cell.
    EXPECT_TRUE(PrintPicker::ChannelPoints([](int) { return 5; }, 700, 0, cell).empty());
    EXPECT_TRUE(PrintPicker::ChannelPoints([](int) { return 5; }, 1, 100, cell).empty());
}

TEST(PrintPicker, TwelveFragmentsScrollAndADoubleClickTogglesTheMark)
{
    // The mark is set through SetFragmentSelected, not in Marks, so that the selected list and its
    // count are right before the form reads them.
    TPickerRig rig([](TFakeReportSource &s) {
        s.Marks.assign(12, false);
        s.SetFragmentSelected(8, true);
    });
    TCardPrintForm &form = *rig.Form;
    form.FormShow();
    TPrintPicker *picker = rig.Picker(3, 827);
    EXPECT_EQ(form.GetFragmentListCapacity(), 5);
    ASSERT_TRUE(picker->ScrollBar->isEnabled());
    EXPECT_EQ(picker->ScrollBar->pageStep(), 5);
    EXPECT_EQ(picker->ScrollBar->maximum(), 12 - 5);
    // Moving the bar has to reach the form through its signal, which the next check on
    // FragmentListTop confirms.
    picker->ScrollBar->setValue(picker->ScrollBar->maximum());
    EXPECT_EQ(form.FragmentListTop, 7) << "fragments 8 to 12 shown";
    form.SetFragmentListTop(10);
    EXPECT_EQ(form.FragmentListTop, 7);

    // The cell of fragment 9 (index 8) is the second one and carries the mark.
    picker->MenuPopup(170);
    EXPECT_TRUE(picker->NSelectForPrint->isEnabled());
    EXPECT_TRUE(picker->NSelectForPrint->isChecked());
    const int before = rig.Source->FragmentCountReads;
    // DblClick takes no position and works on the cell of the last press, so the press must come
    // first. Pixel 170 lies in cell 1, and with item 7 at the left that is index 8.
    picker->MouseDown(Qt::LeftButton, 170, 20);
    picker->DblClick();
    EXPECT_FALSE(rig.Source->IsFragmentSelected(8));
    EXPECT_GT(rig.Source->FragmentCountReads, before) << "report 03 prepared again";
    EXPECT_EQ(rig.Source->GetSelectedFragmentCount(), 0);
    // The check mark is brought up to date when the menu opens, so the menu has to be opened again
    // before it is read.
    picker->MenuPopup(170);
    EXPECT_FALSE(picker->NSelectForPrint->isChecked());
    picker->NSelectForPrint->trigger();
    EXPECT_TRUE(rig.Source->IsFragmentSelected(8));

    // Past the last item the menu item is disabled and a double click does nothing.
    TPickerRig few([](TFakeReportSource &s) { s.Marks.assign(3, false); });
    TPrintPicker *short3 = few.Picker(3, 827);
    EXPECT_FALSE(short3->ScrollBar->isEnabled());
    // Pixel 645 lies in cell 4, while the three fragments take up cells 0 to 2.
    short3->MenuPopup(4 * 160 + 5);
    EXPECT_FALSE(short3->NSelectForPrint->isEnabled());
    short3->MouseDown(Qt::LeftButton, 4 * 160 + 5, 20);
    short3->DblClick();
    EXPECT_EQ(few.Source->GetSelectedFragmentCount(), 0);
}

TEST(PrintPicker, FragmentCellShowsGradientsMarkAndNumber)
{
    TPickerRig rig([](TFakeReportSource &s) {
        s.Marks.assign(4, false);
        s.SetFragmentSelected(1, true);
    });
    QImage img(320, 100, QImage::Format_RGB32);
    // A colour that the cell doesn't use, so an unpainted pixel can't pass for a painted one.
    img.fill(Qt::magenta);
    {
        // The inner block ends the painter before the pixels are read from the image.
        QPainter q(&img);
        rig.Form->PaintBox03FragListPaint(q, 0, 0, 100);
        rig.Form->PaintBox03FragListPaint(q, 1, 160, 100);
    }
    EXPECT_EQ(img.pixelColor(1, 50), QColor(Qt::black)) << "the frame";
    // The first strip starts at row 2 and is 48 pixels high, so the second begins at row 50. Both
    // rows checked are the start of a gradient.
    EXPECT_EQ(img.pixelColor(80, 2), QColor(240, 255, 240)) << "lead 0 strip starts light green";
    EXPECT_EQ(img.pixelColor(80, 50), QColor(240, 240, 255)) << "lead 1 strip starts light blue";
    // The flat trace of lead 0 lies on its strip's lower middle.
    EXPECT_EQ(img.pixelColor(80, 2 + 46), QColor(Qt::black));
    // The two pixels share a row of the gradient, so they are equal unless a mark covers the
    // first.
    EXPECT_EQ(img.pixelColor(144, 6), img.pixelColor(100, 6)) << "no mark on an unmarked fragment";
    EXPECT_EQ(img.pixelColor(160 + 144, 6), QColor(0, 128, 0)) << "the print mark";
    EXPECT_EQ(img.pixelColor(3, 3), QColor(0, 96, 0)) << "the number's box";
}

TEST(PrintPicker, ShiftMenusCaptionEachChannelAndResetAll)
{
    TPickerRig rig([](TFakeReportSource &s) { s.Labels = 0; });
    TCardPrintForm &form = *rig.Form;
    QMenu *menu = form.FullEcgShiftMenu();
    ASSERT_NE(menu, nullptr);
    QAction *up1 = menu->findChild<QAction *>(QStringLiteral("NReport08Chan1ShiftUp"));
    QAction *down3 = menu->findChild<QAction *>(QStringLiteral("NReport08Chan3ShiftDn"));
    QAction *clear = menu->findChild<QAction *>(QStringLiteral("NReport08ClearShift"));
    ASSERT_TRUE(up1 && down3 && clear);
    // Captions and enabled states are worked out when the menu opens. The test calls the handler
    // itself, again after the shifts, since triggering an action alone isn't relied on to refresh
    // them.
    form.PopupMenu08OptionsPopup();
    EXPECT_FALSE(clear->isEnabled());
    // One step is 5 mm: two up give +10 for channel 1, one down gives -5 for channel 3. At +10 the
    // limit is reached and the up item is disabled.
    up1->trigger();
    up1->trigger();
    down3->trigger();
    form.PopupMenu08OptionsPopup();
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("1 канал = +10 мм"));
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("2 канал = 0 мм"));
    EXPECT_EQ(menu->actions().at(2)->text(), QStringLiteral("3 канал = -5 мм"));
    EXPECT_FALSE(up1->isEnabled());
    EXPECT_TRUE(clear->isEnabled());
    clear->trigger();
    // FullEcgShift is indexed from zero, so entries 0 and 2 are the two channels shifted above.
    EXPECT_EQ(form.FullEcgShift[0], 0);
    EXPECT_EQ(form.FullEcgShift[2], 0);

    form.PopupMenu03OptionsPopup();
    EXPECT_EQ(form.FragmentShiftMenu()->actions().at(0)->text(), QStringLiteral("1 канал = 0 мм"));
}

TEST(PrintPicker, FullEcgReportPrintsEachLabelAndTheLastRemovalDropsThePart)
{
    TPickerRig rig([](TFakeReportSource &s) {
        // Starting one minute before midnight makes the first label fall into the next day: 12199
        // samples at 200 Hz are 60.995 s, so the clock must wrap to 00:00:00.995.
        s.StartHour = 23;
        s.StartMinute = 59;
        // 60.995 s after 23:59 at 200 Hz, and a second label.
        s.LabelPositions = {200 * 60 + 199, 200 * 300};
        // Must match the number of positions, because the form asks for the count and the
        // positions separately.
        s.Labels = 2;
        s.Raw.SampleRate = 200;
        s.Raw.SampleCount = 200 * 3600;
        s.Raw.SampleRange = 2000;
        // A sawtooth repeating every 50 samples, taller with each channel: it peaks at 490 in
        // channel 0 and 1470 in channel 2, within the range of 2000.
        s.Raw.Sample = [](int channel, qint64 i) { return static_cast<int>((i % 50) * 10 * (channel + 1)); };
    });
    TCardPrintForm &form = *rig.Form;
    form.FormShow();
    Report::TReport *r = form.PartReport(8);
    ASSERT_EQ(r->PreviewPages().GetCount(), 1) << "three rows to a sheet";
    const QStringList texts = Texts(*r);
    EXPECT_TRUE(texts.contains(QStringLiteral("00:00:00.995"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("№2")));
    EXPECT_TRUE(texts.contains(QStringLiteral("метка 2")));
    EXPECT_EQ(form.FullEcgWindowLength, 1407) << "200 Hz at 25 mm/s across 180 mm";

    form.SetFullEcgHZoom(2);
    // Twice the zoom shows half the samples: 1407 / 2, cut to 703.
    EXPECT_EQ(form.FullEcgWindowLength, 703);
    form.SetFullEcgHZoom(2); // the same value prepares nothing

    TPrintPicker *picker = rig.Picker(8, 827);
    picker->MenuPopup(10);
    EXPECT_TRUE(picker->NSelectForPrint->isChecked()) << "every listed label prints";
    form.NReport08SelectForPrintClick(0);
    ASSERT_EQ(rig.Source->Labels, 1);
    // Looks each row up through ItemToPart, because a row number isn't a part number once parts
    // are left out of the list.
    auto hasPart8 = [&form] {
        for (int i = 0; i < form.ItemList()->count(); ++i)
            if (form.ItemToPart(i) == 8)
                return true;
        return false;
    };
    EXPECT_TRUE(hasPart8());
    // Index 0 again: after the first removal the second label has moved down into its place.
    form.NReport08SelectForPrintClick(0);
    EXPECT_EQ(rig.Source->Labels, 0);
    EXPECT_FALSE(hasPart8());
    // With its part gone, the selection must rest on a row that still exists, here the first one,
    // the title part.
    EXPECT_EQ(form.ItemList()->currentRow(), 0);
    EXPECT_EQ(form.ItemToPart(0), 0);
}
