// The full-ECG frame's tools: measuring labels driven with the mouse, print
// labels and body positions on the strip, the popup menus and their jumps into
// the card window, the battery view and the lead chooser.
#include "fullecg/BatteryView.h"
#include "fullecg/FullEcgCardLink.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "fullecg/FullEcgMarks.h"
#include "fullecg/FullEcgMenus.h"
#include "fullecg/MeasureLabels.h"
#include "fullecg/MiniEcgSelectLeadFormUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/GraphControlUnit.h"
#include "Common/GuiHelpersUnit.h"
#include "Common/ModalRunner.h"
#include "card/EcgCardRecords.h"
#include "report/ReportDialogs.h"
#include "FrameFixture.h"
#include "ManualTimerSource.h"
#include "Quantised.h"
#include "RawRecordingWriter.h"
#include "SystemFileDialog.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstring>

using namespace FullEcg;

namespace {

// The card window as the frame's menus see it, with calls written down.
class Link : public TFullEcgHost, public TFullEcgCardLink
{
public:
    // The exam starts at 10:00, so a battery file saved from a Fixture frame is expected to run
    // 10:00, 10:01 and so on, one line per minute.
    int GetExamStartHour() const override { return 10; }
    int GetExamStartMinute() const override { return 0; }
    std::vector<int32_t> GetRrLengths() const override { return Rr; }

    TEcgCard *GetCard() const override { return nullptr; }
    bool HasRrData() const override { return !Rr.empty(); }
    int GetFragmentCount() const override { return int(Fragments.size()); }
    // No range check here or in the position lookup: the index must stay below GetFragmentCount,
    // and both lists must be of equal length.
    TFragment GetFragment(int i) const override { return Fragments[size_t(i)]; }
    TFragmentTime GetFragmentRawPosition(int i) const override { return Positions[size_t(i)]; }
    QString GetFragmentClassText(int) const override { return QStringLiteral("ST"); }
    bool HasFragmentRawPositions() const override { return RawPositions; }
    // Counts with the program's own FragmentPassesType and looks at no position, so a fragment
    // without a valid position is counted too.
    int FragTypeCount(int type) const override
    {
        int n = 0;
        for (const TFragment &f : Fragments)
            n += FragmentPassesType(f, type) ? 1 : 0;
        return n;
    }
    int FragComboItemCount() const override { return int(Combo.size()); }
    // Turns a place in the combo into the fragment class offered there. With Combo {0, 2, 14},
    // class 14 stands at item 2, which is why a jump to an ST fragment is written down as "combo
    // 2".
    int FragComboType(int item) const override { return Combo[size_t(item)]; }
    // The setters and tab calls change no state of the link. They append a line to Calls, so a
    // test can compare the whole sequence, order included.
    void SelectFragComboItem(int item) override { Calls << QStringLiteral("combo %1").arg(item); }
    void SetCurrentFragment(int n) override { Calls << QStringLiteral("fragment %1").arg(n); }
    void SetCurrentMinute(int m) override { Calls << QStringLiteral("minute %1").arg(m); }
    void SetCurrentRrInterval(int i) override { Calls << QStringLiteral("rr %1").arg(i); }
    QString MinuteToHourMinText(int, int m) const override { return QStringLiteral("m%1").arg(m); }
    void ShowHrTab() override { Calls << QStringLiteral("hr"); }
    void ShowStTab() override { Calls << QStringLiteral("st"); }
    void ShowArrhythmiaTab() override { Calls << QStringLiteral("arrhythmia"); }
    void ShowFragmentsTab() override { Calls << QStringLiteral("fragments"); }
    void ShowIntervalsTab() override { Calls << QStringLiteral("intervals"); }

    // A fragment of one type at a moment of the recording.
    void AddFragment(int type, int minute, int ms, bool valid = true)
    {
        TFragment f;
        // All flags start at zero, so the one bit set below decides the fragment's class and no
        // second class can match by chance.
        std::memset(&f, 0, sizeof f);
        // The map gives the flag array (1, 2, or the third for another number) and the mask within
        // its first element. Using it keeps the test fragments in step with the classes the
        // program tests for.
        const TFragTypeBit bit = FragTypeMap[size_t(type)];
        (bit.Byte == 1 ? f.Flags1 : bit.Byte == 2 ? f.Flags2 : f.Flags3)[0] = bit.Mask;
        Fragments.push_back(f);
        // The milliseconds count from the start of the minute: minute 2 with 30000 is 02:30. Each
        // fragment gets its position in the same call, which keeps the two lists parallel.
        Positions.push_back({0, minute, ms, valid ? 1 : 0});
    }

    std::vector<int32_t> Rr;
    std::vector<TFragment> Fragments;
    std::vector<TFragmentTime> Positions;
    std::vector<int> Combo;
    // Set apart from Positions on purpose: a test can say that no raw positions exist while the
    // list still holds fragments with positions.
    bool RawPositions = true;
    // Grows until a test clears it, so a test that checks several jumps in turn clears it between
    // them.
    QStringList Calls;
};

// An opened frame together with the timers and the card it was given. Timers and Card are declared
// before Frame, so they are built first and destroyed last; the frame is handed pointers to both,
// and moving Frame above them would turn that order round.
struct Fixture
{
    ManualTimerSource Timers;
    Link Card;
    std::unique_ptr<TFullEcgFrame> Frame;

    // The defaults give one lead of ten minutes at 1000 Hz. At that rate a sample number is also a
    // time in milliseconds, and many of the expected numbers below lean on this.
    explicit Fixture(int channels = 1, int rate = 1000, int64_t seconds = 600)
        : Frame(OpenTestFrame(&Timers, &Card, channels, rate, seconds, QStringLiteral("tools.raw")))
    {
        // The same object serves twice: as the host when the frame is opened, and here as the link
        // the menus jump through.
        Frame->SetCardLink(&Card);
    }
    int W() const { return Frame->PaintBox121->width(); }
    int H() const { return Frame->PaintBox121->height(); }
    // Calls the frame's handler directly with the modifiers, with no Qt event in between. The drag
    // stays open until the test sends a release or the frame ends it itself.
    void Down(int x, int y, Qt::KeyboardModifiers shift = {})
    {
        Frame->PaintBox121MouseDown(Qt::LeftButton, shift, x, y);
    }
    // Press, one move, release. The move is sent even when both points are the same, so a "click"
    // in these tests is a drag of zero length.
    void Drag(int x0, int y0, int x1, int y1, Qt::KeyboardModifiers shift = {})
    {
        Down(x0, y0, shift);
        Frame->PaintBox121MouseMove(x1, y1);
        Frame->PaintBox121MouseUp(Qt::LeftButton);
    }
    // There must be at least one label: with none, the index would be -1 turned into a huge
    // unsigned number. The reference points into the frame's list, so take a copy where the old
    // values are needed after another drag.
    const TMeasureLabel &Last() const
    {
        return Frame->MeasureLabels().Labels[size_t(Frame->GetLabelCount() - 1)];
    }
};

// Label texts use the system's decimal sign. Building the expected texts with the same sign lets
// the tests pass under a locale with a comma as well as one with a point.
QString Sep()
{
    return QLocale::system().decimalPoint();
}

} // namespace

// The fields of a label mean different things by Kind. In a time label (0), A and B are samples
// and C is the height in pixels. In a level label (1), A is the x in pixels, and C and D are
// levels in units of the recording.
TEST(FullEcgCalipers, ClickDragShiftAndTexts)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    const TFullEcgView &v = fr.View();
    // A click without a move: a time label of zero length, no beat rate.
    f.Drag(100, 200, 100, 200);
    ASSERT_EQ(fr.GetLabelCount(), 1);
    EXPECT_EQ(f.Last().Kind, 0);
    EXPECT_EQ(LabelValueText(f.Last(), 1000), QStringLiteral("0") + Sep() + QStringLiteral("000с"));
    EXPECT_FALSE(fr.IsLabelDragging());

    // A drag of 250 ms: seconds and beats per minute.
    const int x250 = int(v.SamplesToPixels(250));
    f.Drag(300, 150, 300 + x250, 160);
    // The pixel for 250 samples is cut to a whole number, so the drag need not cover exactly 250
    // samples. The ends are therefore compared with the view's own conversion, and the text is
    // checked on a label built by hand.
    EXPECT_EQ(f.Last().B - f.Last().A, v.PixelsToSamples(300 + x250) - v.PixelsToSamples(300));
    TMeasureLabel quarter;
    quarter.B = 250;
    // 250 samples at 1000 Hz are 0.25 s, and 60 / 0.25 gives 240 beats per minute.
    EXPECT_EQ(LabelValueText(quarter, 1000), QStringLiteral("0") + Sep() + QStringLiteral("250с (240уд)"));
    // The height follows the mouse: 160 is where the drag ended, not the 150 where it began.
    EXPECT_EQ(f.Last().C, 160);

    // Shift makes the other kind; a level label measures millivolts.
    f.Drag(600, f.H() / 2, 600, f.H() / 2 - 40, Qt::ShiftModifier);
    EXPECT_EQ(f.Last().Kind, 1);
    EXPECT_EQ(f.Last().A, 600);
    EXPECT_EQ(f.Last().D - f.Last().C, -40 * 32); // amplitude index 2: 1 pixel is 32 units
    // 40 pixels of 32 units are 1280 units, shown as 1.600 mV, so 800 units make a millivolt. The
    // upward drag gives a negative difference, yet the text carries no sign.
    EXPECT_EQ(LabelValueText(f.Last(), 1000), QStringLiteral("1") + Sep() + QStringLiteral("600мВ"));
    // From here a plain drag makes a level label, and Shift turns it back into a time label: Shift
    // inverts the current mode and does not stand for one kind.
    fr.SetLabelMode(1);
    f.Drag(800, 100, 800, 120);
    EXPECT_EQ(f.Last().Kind, 1);
    f.Drag(900, 100, 920, 100, Qt::ShiftModifier);
    EXPECT_EQ(f.Last().Kind, 0);

    // The scale and the paper speed move bars on screen but keep their values.
    const TMeasureLabels &labels = fr.MeasureLabels();
    // Labels stand in the order they were made: 0 is the click, 1 the time drag and 2 the first
    // level drag. The texts are kept now to be compared after the view changes.
    const QString levelText = LabelValueText(labels.Labels[2], 1000);
    const QString timeText = LabelValueText(labels.Labels[1], 1000);
    QImage before = fr.RenderMainStrip();
    fr.SetAmplitudeIndex(4);
    fr.SetSpanIndex(3);
    QImage after = fr.RenderMainStrip();
    EXPECT_EQ(LabelValueText(labels.Labels[2], 1000), levelText);
    EXPECT_EQ(LabelValueText(labels.Labels[1], 1000), timeText);
    // LabelScreen is read after the second rendering. The bar's end must have left the row it had
    // at amplitude index 2, while the level stored in D is the same.
    EXPECT_NE(labels.LabelScreen[2].Y2, TMeasureLabels::YOfLevel(labels.Labels[2].D, f.H(), 2));
    // The view is held by reference, so this conversion already uses the new paper speed.
    EXPECT_EQ(labels.LabelScreen[1].X2, int(v.SamplesToPixels(labels.Labels[1].B)));
}

TEST(FullEcgCalipers, GrabbingFirstEndSwapsAndWholeMoveClampsEachEnd)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    const TFullEcgView &v = fr.View();
    f.Drag(200, 150, 400, 150);
    // Copied before the next drag, because grabbing the first end exchanges A and B within the
    // same label.
    const int64_t a = f.Last().A, b = f.Last().B;
    // Grab the first end and drag it past the second: the grabbed end is now B.
    f.Drag(200, 150, 500, 150);
    // Still one label: a press on an existing end grabs it and adds no new one.
    ASSERT_EQ(fr.GetLabelCount(), 1);
    EXPECT_EQ(f.Last().A, b);
    EXPECT_EQ(f.Last().B, v.PixelsToSamples(500));
    EXPECT_NE(f.Last().A, a);

    // Grab the middle (mode 2) and push the whole label against the left edge:
    // each end is clamped, so the label gets shorter.
    const int mid = int(v.SamplesToPixels((f.Last().A + f.Last().B) / 2));
    f.Down(mid, 150);
    EXPECT_EQ(fr.MeasureLabels().LabelDragMode, 2);
    // The label runs from about pixel 400 to 500. Moved left by 450, one end would fall at -50 and
    // stops at sample 0, and the other lands at pixel 50. The height would be 150 - 400 = -250 and
    // stops at row 3.
    fr.PaintBox121MouseMove(mid - 450, 150 - 400);
    fr.PaintBox121MouseUp(Qt::LeftButton);
    EXPECT_EQ(std::min(f.Last().A, f.Last().B), 0);
    EXPECT_EQ(std::max(f.Last().A, f.Last().B), v.PixelsToSamples(500 - 450));
    EXPECT_EQ(f.Last().C, 3);

    // A level label: its lower end grabbed with mode 4 and swapped to D.
    fr.SetLabelMode(1);
    f.Drag(700, 300, 700, 200);
    // A copy, since the press below already swaps C and D in the stored label.
    const TMeasureLabel l = f.Last();
    f.Down(700, 300);
    // The swap happens on the press, before any move. The move then has one case to handle: the
    // end under the mouse is D.
    EXPECT_EQ(fr.MeasureLabels().LabelDragMode, 4);
    EXPECT_EQ(f.Last().C, l.D);
    EXPECT_EQ(f.Last().D, l.C);
    // Far outside the strip on both axes. The x stops at the last column, and the height stops
    // three rows short of H, matching the three-row margin at the top.
    fr.PaintBox121MouseMove(5000, 5000);
    fr.PaintBox121MouseUp(Qt::LeftButton);
    EXPECT_EQ(f.Last().A, f.W() - 1);
    EXPECT_EQ(f.Last().D, TMeasureLabels::LevelOfY(f.H() - 3, f.H(), 2));
}

TEST(FullEcgCalipers, SixtyFifthDropsOldestAndDeleteCommands)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    // The list on its own: 65 clicks without the strip's repaints.
    TMeasureLabels labels;
    // The presses step 15 pixels across and 60 down over eight heights, so labels at the same
    // height are 120 pixels apart. A press too near an earlier label would grab it, and the count
    // would come out short.
    for (int i = 0; i < 65; ++i) {
        labels.MouseDown(10 + i * 15, 40 + (i % 8) * 60, false, fr.View(), f.W(), f.H());
        labels.EndDrag();
    }
    EXPECT_EQ(labels.LabelCount, 64);
    EXPECT_EQ(labels.Labels[0].A, fr.View().PixelsToSamples(25)); // the first one is gone
    // The newest label, number 64 counted from 0, was pressed at x = 970 and now fills the last
    // slot.
    EXPECT_EQ(labels.Labels[63].A, fr.View().PixelsToSamples(10 + 64 * 15));

    f.Drag(100, 100, 200, 100);
    f.Drag(300, 200, 400, 200);
    fr.NDeleteLastLabelClick();
    ASSERT_EQ(fr.GetLabelCount(), 1);
    // The label at height 100 was made first, so the command took away the newer one.
    EXPECT_EQ(f.Last().C, 100);
    fr.NDeleteAllLabelsClick();
    EXPECT_EQ(fr.GetLabelCount(), 0);
    // Deleting from an empty list must change nothing.
    fr.NDeleteAllLabelsClick();
    EXPECT_EQ(fr.GetLabelCount(), 0);
}

TEST(FullEcgCalipers, LostGrabEndsTheDragAndMenuWaitsForNoDrag)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    // Only the press is sent, so the drag is still under way in the checks that follow.
    f.Down(100, 100);
    ASSERT_TRUE(fr.IsLabelDragging());
    EXPECT_EQ(fr.PaintBox121->cursor().shape(), Qt::BlankCursor);
    // A right click during the drag opens no menu.
    emit fr.PaintBox121->customContextMenuRequested(QPoint(100, 100));
    EXPECT_FALSE(fr.PopupMenuMainRow->isVisible());
    QWidget other;
    // Qt lets only a visible widget grab the mouse, so the window has to be shown first.
    other.show();
    other.grabMouse();
    const int64_t b = f.Last().B;
    // No release ever reaches the strip after the grab went elsewhere. The next move has to notice
    // this and end the drag without following the mouse; otherwise the label's end would jump to
    // pixel 400.
    fr.PaintBox121MouseMove(400, 100);
    EXPECT_FALSE(fr.IsLabelDragging());
    EXPECT_EQ(f.Last().B, b);
    EXPECT_NE(fr.PaintBox121->cursor().shape(), Qt::BlankCursor);
    other.releaseMouse();
}

TEST(FullEcgCalipers, BarRowAndColoursOnTheStrip)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    // The grid is off so that its lines cannot touch the pixels looked at below.
    fr.SetShowTimeGrid(false);
    f.Drag(200, 120, 600, 120);
    fr.SetLabelMode(1);
    f.Drag(900, 300, 900, 100);
    const QImage img = fr.RenderMainStrip();
    // Time bar: rows y - 2 .. y + 1 between the ends, outside the value box.
    EXPECT_NE(img.pixel(220, 117), Quantised(kTimeLabelColour));
    // Column 220 is near the left end of the bar, which runs from 200 to 600, well clear of the
    // value box in its middle. Rows 118 and 121 are the first and last of the bar, rows 117 and
    // 122 the ones just outside.
    EXPECT_EQ(img.pixel(220, 118), Quantised(kTimeLabelColour));
    EXPECT_EQ(img.pixel(220, 121), Quantised(kTimeLabelColour));
    EXPECT_NE(img.pixel(220, 122), Quantised(kTimeLabelColour));
    // Two pixels before the start: the bar is not lengthened past its ends.
    EXPECT_NE(img.pixel(198, 120), Quantised(kTimeLabelColour));
    // Level bar: columns a - 2 .. a + 1 between its heights.
    EXPECT_NE(img.pixel(897, 290), Quantised(kLevelLabelColour));
    EXPECT_EQ(img.pixel(898, 110), Quantised(kLevelLabelColour));
    EXPECT_EQ(img.pixel(901, 290), Quantised(kLevelLabelColour));
    EXPECT_NE(img.pixel(902, 290), Quantised(kLevelLabelColour));

    // Where bars cross, the kind of the last label is drawn on top.
    f.Drag(300, 200, 300, 60);
    // The label mode is still 1, so the last drag made a level label at column 300. It crosses the
    // time bar at row 120.
    EXPECT_EQ(fr.RenderMainStrip().pixel(300, 119), Quantised(kLevelLabelColour));
    fr.SetLabelMode(0);
    f.Drag(700, 40, 800, 40);
    // The same pixel changes colour although neither bar there was touched. The new time label
    // lifts all time labels above the level labels, so drawing order goes by kind and not by age.
    EXPECT_EQ(fr.RenderMainStrip().pixel(300, 119), Quantised(kTimeLabelColour));

    // With axes: every second pixel of the ends' full-height columns and full-width rows.
    fr.SetShowLabelAxes(true);
    const QImage axes = fr.RenderMainStrip();
    // Slot 0 is the time label and slot 1 the first level label, at the places the last rendering
    // gave them.
    const TLabelScreen &time = fr.MeasureLabels().LabelScreen[0];
    const TLabelScreen &level = fr.MeasureLabels().LabelScreen[1];
    // The dots fall on even rows and columns counted from the strip's corner: 300 and 20 are
    // drawn, 301 and 21 are not.
    EXPECT_EQ(axes.pixel(time.X1, 300), Quantised(kTimeLabelColour));
    EXPECT_NE(axes.pixel(time.X1, 301), Quantised(kTimeLabelColour));
    EXPECT_EQ(axes.pixel(20, level.Y1), Quantised(kLevelLabelColour));
    EXPECT_NE(axes.pixel(21, level.Y1), Quantised(kLevelLabelColour));
}

TEST(FullEcgMarks, FlagsTrianglesAndBodyPictures)
{
    Fixture f(3, 1000, 600);
    TFullEcgFrame &fr = *f.Frame;
    fr.SetShowTimeGrid(false);
    const TFullEcgView &v = fr.View();
    const int W = f.W(), H = f.H();
    // One label on each side of the middle, because the side on which the flag flies depends on
    // the half it stands in.
    const int64_t left = v.PixelsToSamples(W / 4), right = v.PixelsToSamples(W * 3 / 4);
    fr.AddPrintLabel(left, QStringLiteral("a"));
    fr.AddPrintLabel(right, QStringLiteral("b"));
    const QImage img = fr.RenderMainStrip();
    const QImage &flag = PrintLabelPicture(0);
    // The flag's lower edge is 12 pixels above the foot of the strip.
    const int top = H - 12 - flag.height();
    // Colours are written in the VCL order with red in the lowest byte, so 0x0000FF is red and
    // 0xFF0000 is blue.
    const QRgb red = Quantised(0x0000FF);
    // Left of the half width the flag flies right of its pole, right of it left.
    const int xl = int(v.SamplesToPixels(left)), xr = int(v.SamplesToPixels(right));
    EXPECT_EQ(img.pixel(xl + 3, top + 5), red);
    EXPECT_NE(img.pixel(xl - 3, top + 5), red);
    EXPECT_EQ(img.pixel(xr - 3, top + 5), red);
    EXPECT_NE(img.pixel(xr + 3, top + 5), red);

    // The mini rows: a red triangle whose tip is 9 pixels under its top.
    const QImage mini = fr.RenderMiniRows();
    const int64_t spr = v.GetSamplesPerRow();
    // The mini view wraps the recording into rows of spr samples. The quotient k / spr gives the
    // row and the remainder, scaled to the image's width, the column. With 60000 samples a row, k
    // = 150000 falls in row 2, halfway across.
    const int64_t k = left - v.MiniFirstSample;
    const int tx = int((k % spr) * mini.width() / spr);
    // The triangle's top is 12 pixels above the bottom edge of its row.
    const int ty = int((k / spr) * v.RowHeight + v.RowHeight - 12);
    EXPECT_EQ(mini.pixel(tx, ty + 4), red);
    EXPECT_EQ(mini.pixel(tx, ty + 9), qRgb(0, 0, 0));
    EXPECT_NE(mini.pixel(tx, ty + 11), red);

    // Body positions: the picture of each sample's code, centred on it.
    fr.SetShowBodyPosition(true);
    const QImage body = fr.RenderMainStrip();
    // The code is taken from the frame's own classification, so the test holds for whichever
    // position the recording has there.
    const int code = fr.ClassifyBodyPosition(1000);
    const QImage &picture = BodyPositionPicture(code);
    const int cx = int(v.SamplesToPixels(1000 - v.FirstSample));
    const int cy = H - 16 - picture.height() + picture.height() / 2;
    // One pixel is enough. The picture is drawn shifted by half its size, so its centre falls on
    // that pixel over the strip's background, and blending and 16-bit rounding come out as they do
    // on the strip.
    QImage expected(1, 1, QImage::Format_RGB16);
    expected.fill(VclColor::ToQColor(kStripBack));
    {
        QPainter p(&expected);
        p.drawImage(-picture.width() / 2, -picture.height() / 2, picture);
    }
    EXPECT_EQ(body.pixel(cx, cy), expected.pixel(0, 0));
    // If the picture's centre had the background's colour, the check above would pass with no
    // picture drawn at all.
    EXPECT_NE(expected.pixel(0, 0), Quantised(kStripBack));
}

// A print label's flag falls where the user measures: the value of the
// measuring label stays whole over it (the flag shows where the box is not),
// and so over a body-position picture.
TEST(FullEcgMarks, MeasuringLabelValueStaysReadableOverFlagsAndBodyPictures)
{
    Fixture f(3, 1000, 600);
    TFullEcgFrame &fr = *f.Frame;
    fr.SetShowTimeGrid(false);
    const TFullEcgView &v = fr.View();
    const int H = f.H();
    const QImage &flag = PrintLabelPicture(0);
    const int flagTop = H - 12 - flag.height();
    // A time label whose bar runs through the flag's cloth.
    const int y = flagTop + 5;
    f.Drag(400, y, 700, y);
    const QFontMetrics fm(LabelFont());
    const int th = fm.height(), tw = fm.horizontalAdvance(LabelValueText(f.Last(), v.Rate()));
    // The box is centred on the 300-pixel bar with two pixels to spare on each side of the text. A
    // text 96 wide gives a box 100 wide starting at 500. The height is rounded down to an even
    // number: 15 gives 14, seven rows above y and seven from y down.
    const QRect box(400 + (300 - tw - 4) / 2, y - th / 2, tw + 4, th / 2 * 2);
    const QImage without = fr.RenderMainStrip();
    // The reference picture, taken before any flag or body picture is on the strip.
    const QImage alone = without.copy(box);

    // The flag's pole on the first digit of the value.
    const int pole = box.left() + 4;
    // The extra sample makes up for rounding when the pixel becomes a sample and then a pixel
    // again. The assertion below stops the test if the pole still misses its column.
    fr.AddPrintLabel(v.FirstSample + v.PixelsToSamples(pole) + 1, QStringLiteral("a"));
    ASSERT_EQ(v.SamplesToPixels(fr.GetPrintLabelPosition(0) - v.FirstSample), pole);
    const QImage flagged = fr.RenderMainStrip();
    EXPECT_TRUE(flagged.copy(box) == alone) << "the flag shows over the value";
    // Its pole still shows under the box.
    EXPECT_NE(flagged.pixel(pole, flagTop + flag.height() - 2), without.pixel(pole, flagTop + flag.height() - 2));

    fr.SetShowBodyPosition(true);
    // The flag is still there, so the box now has to cover both pictures.
    EXPECT_TRUE(fr.RenderMainStrip().copy(box) == alone) << "a body picture shows over the value";
}

TEST(FullEcgMenus, MainMenuStates)
{
    // The first four members go into the state function, and the others are the item states
    // expected back.
    struct TCase
    {
        int Labels, Mode, Print;
        bool Rr;
        bool DeleteLabels, Time, JumpRr, Add, Edit;
    };
    // The print label counts are the edges: with none there is nothing to edit, with 63 one more
    // may be added, and with 64 adding is off. The 64 measuring labels in the last row take no
    // item away.
    const TCase cases[] = {
        {0, 0, 0, false, false, true, false, true, false},
        {1, 1, 63, true, true, false, true, true, true},
        {64, 0, 64, true, true, true, true, false, true},
    };
    for (const TCase &c : cases) {
        const TMainMenuState s = MainMenuState(c.Labels, c.Mode, true, c.Rr, true, false, c.Print, false);
        EXPECT_EQ(s.DeleteLabels, c.DeleteLabels);
        EXPECT_EQ(s.LabelModeTime, c.Time);
        EXPECT_EQ(s.LabelModeLevel, !c.Time);
        EXPECT_EQ(s.RrIntervals, c.Rr);
        EXPECT_EQ(s.JumpToRr, c.JumpRr);
        EXPECT_EQ(s.AddPrintLabel, c.Add);
        EXPECT_EQ(s.EditPrintLabels, c.Edit);
    }
}

TEST(FullEcgMenus, MiniMenuCaptionsVisibilityAndFragmentJumps)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    // No fragments: the fragment items are hidden.
    fr.PopupMenuMiniRowPopup(QPoint(10, 10));
    EXPECT_FALSE(fr.NMiniRawShowFragments->isVisible());
    EXPECT_FALSE(fr.NJumpFromMiniRawToFrag->isEnabled());

    f.Card.AddFragment(14, 0, 10000);  // ST at 00:10
    f.Card.AddFragment(2, 1, 0);       // PAUSE at 01:00
    f.Card.AddFragment(14, 2, 30000);  // ST at 02:30
    f.Card.AddFragment(14, 3, 0, false);
    // The combo offers all, class 2 and class 14, in that order, which sets the item numbers
    // expected further down.
    f.Card.Combo = {0, 2, 14};
    f.Card.RawPositions = false;
    fr.PopupMenuMiniRowPopup(QPoint(10, 10));
    EXPECT_TRUE(fr.NMiniRawShowFragments->isVisible());
    // Having fragments makes the submenu visible, but it needs raw positions to be enabled. The
    // captions are filled in all the same.
    EXPECT_FALSE(fr.NMiniRawShowFragments->isEnabled());
    // The items are indexed by class number, with 0 for all classes and 22 for hiding the marks.
    // All four fragments count, the one without a valid position too.
    EXPECT_EQ(fr.NMiniRawShowFragmentsItems[0]->text(), QStringLiteral("Все типы фрагментов (4)"));
    EXPECT_EQ(fr.NMiniRawShowFragmentsItems[14]->text(), QStringLiteral("ST (3)"));
    EXPECT_TRUE(fr.NMiniRawShowFragmentsItems[14]->isVisible());
    // A class with no fragment is hidden, while class 21 still has its caption set to a count of
    // 0.
    EXPECT_FALSE(fr.NMiniRawShowFragmentsItems[3]->isVisible());
    EXPECT_EQ(fr.NMiniRawShowFragmentsItems[21]->text(), QStringLiteral("NORMAL (0)"));
    EXPECT_TRUE(fr.NMiniRawShowFragmentsItems[22]->isChecked()); // "Скрыть все"

    // The ST fragment at 02:30 is the third card fragment, the second ST one.
    const TFullEcgView &v = fr.View();
    fr.SetMiniMode(5);
    const int64_t at = 147 * 1000; // inside its mark (from 3.62 s before its 150 s, 1009 samples)
    const int64_t spr = v.GetSamplesPerRow();
    const int64_t k = at - v.MiniFirstSample;
    const QPoint point(int((k % spr) * fr.PaintBox22->width() / spr) + 1, int(k / spr) * v.RowHeight + 2);
    // Choosing a class also brings the marks back: until now the item that hides them all was the
    // checked one.
    fr.SetFragmentFilter(14);
    fr.PopupMenuMiniRowPopup(point);
    // The popup keeps the index in the card's whole list, whatever the filter.
    ASSERT_EQ(fr.GetMiniPopupFragment(), 2);
    EXPECT_TRUE(fr.NJumpFromMiniRawToFrag->isEnabled());
    EXPECT_TRUE(fr.NMiniRawShowFragmentsItems[14]->isChecked());
    fr.NJumpFromMiniRawToFragClick();
    // With the filter on, the card's combo is set first, and the fragment is then numbered within
    // that class: the third of all is the second ST, index 1. The tab is opened last.
    EXPECT_EQ(f.Card.Calls, QStringList({"combo 2", "fragment 1", "fragments"}));

    f.Card.Calls.clear();
    fr.SetFragmentFilter(0);
    fr.PopupMenuMiniRowPopup(point);
    fr.NJumpFromMiniRawToFragClick();
    // Without a filter the combo goes to item 0, and the number is the index in the whole list
    // again.
    EXPECT_EQ(f.Card.Calls, QStringList({"combo 0", "fragment 2", "fragments"}));

    // A filter class the combo does not offer: nothing happens.
    f.Card.Calls.clear();
    f.Card.Combo = {0, 2};
    fr.SetFragmentFilter(14);
    fr.PopupMenuMiniRowPopup(point);
    fr.NJumpFromMiniRawToFragClick();
    EXPECT_TRUE(f.Card.Calls.isEmpty());

    // Outside every mark, or with the marks hidden, there is no fragment to go to.
    fr.PopupMenuMiniRowPopup(QPoint(1, 1));
    // The earliest mark belongs to the fragment at 00:10 and begins 3.62 s before it, at 6.38 s,
    // so a point at the very start of the recording meets none.
    EXPECT_EQ(fr.GetMiniPopupFragment(), -1);
    fr.SetShowFragments(false);
    fr.PopupMenuMiniRowPopup(point);
    EXPECT_EQ(fr.GetMiniPopupFragment(), -1);
}

TEST(FullEcgMenus, JumpsFromTheStrip)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    f.Card.Rr.assign(100, 1000); // starts -800, 200, 1200, ...; the last at 98,200 ms
    // The intervals were filled in after the frame had been opened, so the view is reset before
    // anything depends on them.
    fr.ResetView();
    fr.SetMainPosition(125 * 1000);
    fr.PopupMenuMainRowPopup(QPoint(0, 10));
    // Column 0 of the strip is its first sample, so the position just set is also the moment the
    // menu acts on. At 125 s that is minute 2.
    EXPECT_EQ(fr.MainPopupSample, 125 * 1000);
    EXPECT_TRUE(fr.NJumpFromRawToRR->isEnabled());
    fr.NJumpFromRawToHRClick();
    fr.NJumpFromRawToSTClick();
    fr.NJumpFromRawToArythmClick();
    fr.NJumpFromRawToRRClick(); // past the last interval: the last
    fr.SetMainPosition(0);
    fr.PopupMenuMainRowPopup(QPoint(0, 10));
    fr.NJumpFromRawToRRClick(); // t = 0 lies in interval 0 (-800 .. 200)
    fr.SetMainPosition(1500);
    fr.PopupMenuMainRowPopup(QPoint(0, 10));
    // The intervals start at -800 + 1000 * i, so 1500 ms lies in interval 2, from 1200 up to 2200.
    fr.NJumpFromRawToRRClick();
    EXPECT_EQ(f.Card.Calls, QStringList({"minute 2", "hr", "minute 2", "st", "minute 2", "arrhythmia", "rr 99",
                                         "intervals", "rr 0", "intervals", "rr 2", "intervals"}));

    // The interval search on its own, the empty cases included.
    TRrTimeline rr;
    // An empty timeline gives 0 too, so 0 does not prove that an interval exists; the menu item is
    // offered only when there is RR data.
    EXPECT_EQ(RrIntervalAt(rr, 5000), 0);
    rr.Assign({1000});
    EXPECT_EQ(RrIntervalAt(rr, 5000), 0);
    rr.Assign({1000, 1000, 1000});
    // Each interval includes its start and not its end: 1199 is the last millisecond of interval
    // 1, and 1200 already belongs to interval 2.
    EXPECT_EQ(RrIntervalAt(rr, 1199), 1);
    EXPECT_EQ(RrIntervalAt(rr, 1200), 2);
    EXPECT_EQ(RrIntervalAt(rr, 900000), 2);
}

TEST(FullEcgMenus, ToggleItemsAndPrintLabelItems)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    fr.PopupMenuMainRowPopup(QPoint(10, 10));
    EXPECT_TRUE(fr.NShowTimeGrids->isChecked());
    EXPECT_TRUE(fr.NShowRRIntervals->isChecked());
    // The card has no RR data, so the submenu is disabled although its item for showing the
    // intervals stays checked.
    EXPECT_FALSE(fr.NRRIntervals->isEnabled());
    EXPECT_FALSE(fr.NEditPrintLabel->isEnabled());
    fr.NShowTimeGrids->trigger();
    fr.NShowRRAxes->trigger();
    fr.NLabelModeLevel->trigger();
    fr.AddPrintLabel(10, QStringLiteral("x"));
    fr.PopupMenuMainRowPopup(QPoint(10, 10));
    EXPECT_FALSE(fr.NShowTimeGrids->isChecked());
    EXPECT_TRUE(fr.NShowRRAxes->isChecked());
    EXPECT_TRUE(fr.NLabelModeLevel->isChecked());
    // The two label modes exclude each other: switching level on has to clear time.
    EXPECT_FALSE(fr.NLabelModeTime->isChecked());
    EXPECT_TRUE(fr.NEditPrintLabel->isEnabled());
    EXPECT_TRUE(fr.NDeleteAllPrintLabels->isEnabled());
    // Resetting the view also drops the print labels and hides the fragment marks.
    fr.ResetView();
    EXPECT_EQ(fr.GetPrintLabelCount(), 0);
    EXPECT_FALSE(fr.GetShowFragments());
}

TEST(FullEcgBattery, ScaleLayoutAndSteps)
{
    // Each pair holds a level and the top of the scale chosen for it. A scale serves up to nine
    // tenths of its top: 450 still fits 500, while 451 needs 1000. Above 2250 the top stays at
    // 3000, however large the level.
    const std::pair<int, int> scales[] = {{0, 500},     {450, 500},   {451, 1000},  {900, 1000}, {901, 1500},
                                          {1350, 1500}, {1351, 2000}, {2250, 2500}, {2251, 3000}, {9999, 3000}};
    for (const auto &[g, max] : scales)
        EXPECT_EQ(BatteryScale(g).Max, max) << g;
    EXPECT_EQ(BatteryScale(1351).Step, 100);
    EXPECT_EQ(BatteryScale(901).Step, 50);

    // The time axis takes the lowest 24 rows and each scale 48 columns, with a one-pixel line
    // between them and the plot. That leaves 1000 - 2 * 49 = 902 columns and 300 - 24 - 1 = 275
    // rows.
    const TBatteryRects r = BatteryLayout(1000, 300);
    EXPECT_EQ(r.TimeAxis, QRect(0, 276, 1000, 24));
    EXPECT_EQ(r.LeftScale, QRect(0, 0, 48, 275));
    EXPECT_EQ(r.RightScale, QRect(952, 0, 48, 275));
    EXPECT_EQ(r.Plot, QRect(49, 0, 902, 275));
    const TBatteryRects tiny = BatteryLayout(30, 10);
    // A box too small for the scales gives widths of 0, never negative ones.
    EXPECT_EQ(tiny.Plot.width(), 0);
    EXPECT_EQ(tiny.RightScale.width(), 0);

    EXPECT_EQ(BatteryAxisSteps(30).Label, 1);
    EXPECT_EQ(BatteryAxisSteps(121).Tick, 5);
    EXPECT_TRUE(BatteryAxisSteps(721).HoursOnly);
    EXPECT_EQ(BatteryGridStep(361), 30);
    EXPECT_EQ(BatteryMinuteAt(10, 49, 902, 2), 0); // left of the plot: minute 0
    // Past the right edge the answer is the last record, 121 - 1 = 120.
    EXPECT_EQ(BatteryMinuteAt(5000, 49, 902, 121), 120);
    // This sample lies in minute 16, but with a single record the cursor has to stay on minute 0.
    EXPECT_EQ(BatteryCursorMinute(999999, 1000, 1), 0);
    EXPECT_EQ(BatteryCursorMinute(125 * 1000, 1000, 10), 2);
}

// "Сохранить данные по уровню батареи" writes the typed name whole with
// ".txt" after it, unless it already ends so (in any letter case): dates
// and initials keep their dots, another extension stays part of the name.
// A file standing there is replaced only after the question names it; "Нет"
// shows the dialog again.
TEST(FullEcgBattery, ExportAsksBeforeReplacingTheTxtFileItWrites)
{
    TOpenFrame f(3, 200, 180);
    TFullEcgFrame &fr = *f.Frame;
    QAction *save = nullptr;
    for (QAction *a : fr.PopupMenuBatteryRow->actions())
        if (a->text() == QStringLiteral("Сохранить данные по уровню батареи"))
            save = a;
    // Stops here if the caption is not in the menu, since triggering a null action would crash.
    ASSERT_NE(save, nullptr);
    const QDir folder(TestPaths::ScratchDir());
    const QString existing = folder.filePath(QStringLiteral("bat.txt"));
    const QByteArray kept("kept\r\n");

    struct TCase
    {
        const char *Typed;
        int Answer; // to the question; mrNone where none may come
        bool Replaced;
        const char *Written; // the file written where no question comes
    };
    const TCase cases[] = {
        {"bat", AppMessageBox::mrNo, false, nullptr},
        {"bat.txt", AppMessageBox::mrNo, false, nullptr},
        {"bat", AppMessageBox::mrYes, true, nullptr},
        {"other", AppMessageBox::mrNone, false, "other.txt"},
        {"bat.csv", AppMessageBox::mrNone, false, "bat.csv.txt"},
        {"Иванов 14.03", AppMessageBox::mrNone, false, "Иванов 14.03.txt"},
        {"Петров А.В.", AppMessageBox::mrNone, false, "Петров А.В.txt"},
        {"bat.TXT", AppMessageBox::mrNone, false, "bat.TXT"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + (c.Answer == AppMessageBox::mrYes ? " yes" : " no"));
        // Written afresh for each case, because the case answered with yes replaces it.
        ASSERT_TRUE(TestFiles::WriteBytes(existing, kept));
        const QString written = c.Written ? folder.filePath(QString::fromUtf8(c.Written)) : QString();
        // A file left by an earlier run must not pass for the one this case is to write.
        if (c.Written)
            QFile::remove(written);
        QStringList shown, questions;
        // The first call answers with the typed name and later ones with an empty path, which
        // cancels. Without that, a refused replacement would bring the dialog back for ever.
        const auto oldFile = Report::SetFileHook([&](const Report::TFileRequest &r) {
            shown << r.ProposedPath;
            return shown.size() == 1 ? folder.filePath(QString::fromUtf8(c.Typed)) : QString();
        });
        const auto oldBox = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            questions << r.Text;
            EXPECT_EQ(r.Caption, QStringLiteral("Сохранить данные по уровню батареи"));
            EXPECT_EQ(r.Buttons, AppMessageBox::ButtonsYesNo);
            return c.Answer;
        });
        save->trigger();
        // The hooks hold references to this pass's lists, so the former ones are put back before
        // the lists go out of scope.
        Report::SetFileHook(oldFile);
        AppMessageBox::SetHook(oldBox);

        if (c.Answer == AppMessageBox::mrNone) {
            EXPECT_TRUE(questions.isEmpty());
            EXPECT_TRUE(TestFiles::ReadBytes(written).startsWith("10:00\t"));
            EXPECT_EQ(TestFiles::ReadBytes(existing), kept);
        } else {
            // The question names the file that would really be written, so "bat" is asked about as
            // bat.txt.
            EXPECT_EQ(questions, QStringList{QStringLiteral("bat.txt уже существует.\nЗаменить его?")});
            EXPECT_EQ(TestFiles::ReadBytes(existing) == kept, !c.Replaced);
            // "Нет" goes back to the dialog, at the name that was refused.
            if (c.Answer == AppMessageBox::mrNo) {
                // value(1) gives an empty string when the dialog was shown only once, so a missing
                // second call fails the check and does not crash.
                EXPECT_EQ(shown.value(1), existing);
            }
        }
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("bat"))));
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("bat.csv"))));
        // This name would appear if ".03" were taken for an extension and replaced by ".txt".
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Иванов 14.txt"))));
    }
}

// The battery export takes a typed name by the rule every typed file name
// follows: blanks and dots before ".txt" are dropped; a name that is empty,
// only dots or blanks, or a hidden file's is refused with a box, and the
// dialog comes again at the name refused.
TEST(FullEcgBattery, ExportTakesTheTypedNameByTheRuleOfEveryTypedName)
{
    TOpenFrame f(3, 200, 180);
    TFullEcgFrame &fr = *f.Frame;
    const struct {
        const char *Typed;
        const char *Written; // null: refused
        const char *Box;
    } cases[] = {
        {"Petrov A.V", "Petrov A.V.txt", nullptr},
        {"trail .txt", "trail.txt", nullptr},
        {"trail ", "trail.txt", nullptr},
        {"levels.TXT", "levels.TXT", nullptr},
        {"...", nullptr, "Укажите имя файла"},
        {" .. ", nullptr, "Укажите имя файла"},
        {".hidden", nullptr, "Имя файла не может начинаться с точки:\n.hidden"},
        {".txt", nullptr, "Имя файла не может начинаться с точки:\n.txt"},
    };
    // Each pass asks for the scratch folder anew, and the listing below must hold that case's file
    // and nothing else.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        const QDir folder(TestPaths::ScratchDir());
        QStringList shown, boxes;
        const auto oldFile = Report::SetFileHook([&](const Report::TFileRequest &r) {
            shown << r.ProposedPath;
            return shown.size() == 1 ? folder.filePath(QString::fromUtf8(c.Typed)) : QString();
        });
        const auto oldBox = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            boxes << r.Text;
            return int(AppMessageBox::mrOk);
        });
        fr.N3Click();
        Report::SetFileHook(oldFile);
        AppMessageBox::SetHook(oldBox);
        // Hidden files are listed too; otherwise a refused name such as ".hidden" could be written
        // without the test noticing.
        const QStringList files = folder.entryList(QDir::Files | QDir::Hidden);
        if (c.Written) {
            EXPECT_EQ(files, QStringList{QString::fromUtf8(c.Written)});
            EXPECT_TRUE(TestFiles::ReadBytes(folder.filePath(QString::fromUtf8(c.Written))).startsWith("10:00\t"));
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        } else {
            EXPECT_TRUE(files.isEmpty()) << files.join(' ').toStdString();
            EXPECT_EQ(boxes, QStringList{QString::fromUtf8(c.Box)});
            // The refused name comes back exactly as typed, with no ".txt" added and no blanks or
            // dots removed.
            EXPECT_EQ(shown.value(1), folder.filePath(QString::fromUtf8(c.Typed)));
        }
    }
}

TEST(FullEcgBattery, NoRecordsDrawsTheCurveAtTheBottom)
{
    TestApp::EnsureApp();
    QImage plot(200, 100, QImage::Format_RGB16);
    TBatteryPlotInput in;
    in.Scale = BatteryScale(0);
    DrawBatteryPlot(plot, in);
    // With no records the curve lies on the lowest row, 99 of a plot 100 high.
    EXPECT_EQ(plot.pixel(150, 99), Quantised(0xFF0000));
    // The scale for level 0 tops out at 500, so 50 is a tenth of the height, ten rows above row
    // 99. Column 8 is a multiple of four and carries a dot, column 9 does not.
    EXPECT_EQ(plot.pixel(8, 89), qRgb(0, 0, 0)); // the 50 mV row, every fourth pixel
    EXPECT_NE(plot.pixel(9, 89), qRgb(0, 0, 0));
}

TEST(FullEcgBattery, ViewCursorExportAndFailure)
{
    Fixture f(2, 1000, 600);
    TFullEcgFrame &fr = *f.Frame;
    // Ten minutes of recording give one battery record per minute, and the positions and file
    // lines below count on ten.
    ASSERT_EQ(fr.RawData().GetBatLevelCount(), 10);
    fr.NShowBatteryLevelClick();
    // Lets the events waiting after the switch run before sizes and visibility are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fr.IsBatteryShown());
    EXPECT_FALSE(fr.Panel121->isVisible());
    // Five samples into minute 4: the cursor has to stand on the minute that holds the position,
    // not only on an exact start.
    fr.SetMainPosition(4 * 60 * 1000 + 5);
    const QImage img = fr.RenderBattery();
    const int x = fr.BatteryPlot.left() + BatteryMinuteX(4, fr.BatteryPlot.width(), 10);
    int red = 0;
    for (int y = 0; y < fr.BatteryPlot.height(); ++y)
        red += img.pixel(x, y) == Quantised(0x0000FF);
    // A share of the column is enough, so other things drawn across the cursor do not fail the
    // test.
    EXPECT_GT(red, fr.BatteryPlot.height() / 4);

    // A click on the plot moves the strip to the minute's start.
    // The first column of minute 7.
    const int x7 = fr.BatteryPlot.left() + (7 * (fr.BatteryPlot.width() - 1) + 8) / 9;
    // Ten records span nine steps over width - 1 columns, and adding 8 before dividing by 9 rounds
    // up. With a width of 902, 7 * 901 / 9 is 700.8, so the first column of minute 7 is 701.
    fr.PaintBox121BatteryMouseDown(Qt::LeftButton, x7);
    fr.PaintBox121BatteryMouseUp(Qt::LeftButton);
    EXPECT_EQ(fr.View().CursorSample, 7 * 60 * 1000);
    fr.SetBatteryMode(5);
    // A mode above the last one is brought down to 2, the mode that reads each minute's maximum.
    EXPECT_EQ(fr.GetBatteryMode(), 2);
    EXPECT_EQ(fr.GetBatteryLevel(3), fr.RawData().GetBatLevelMax(3));
    fr.NShowEcgGraphClick();
    EXPECT_FALSE(fr.IsBatteryShown());

    const QString path = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("battery.txt"));
    ASSERT_TRUE(fr.SaveBatteryLevels(path));
    // Each line has the clock time from the exam's start, then average, minimum and maximum. All
    // three are written although the view is still in the maximum mode.
    QByteArray expected;
    for (int i = 0; i < 10; ++i)
        expected += QStringLiteral("10:%1\t%2\t%3\t%4\r\n")
                        .arg(i, 2, 10, QLatin1Char('0'))
                        .arg(fr.RawData().GetBatLevelAverage(i))
                        .arg(fr.RawData().GetBatLevelMin(i))
                        .arg(fr.RawData().GetBatLevelMax(i))
                        .toLatin1();
    EXPECT_EQ(TestFiles::ReadBytes(path), expected);

    QStringList boxes;
    AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Caption + QLatin1Char('|') + r.Text;
        return int(AppMessageBox::mrOk);
    });
    // The folder does not exist, so the file cannot be opened. The save has to return false and
    // name the path in one box.
    const QString bad = QStringLiteral("/nonexistent-folder-w/battery.txt");
    EXPECT_FALSE(fr.SaveBatteryLevels(bad));
    AppMessageBox::SetHook({});
    EXPECT_EQ(boxes, QStringList(QStringLiteral("Ошибка|Ошибка при сохранении файла:\n") + bad));
}

TEST(FullEcgLeads, ChooserTablesAndMask)
{
    TestApp::EnsureApp();
    // Mask is the choice passed in, with bit 0 for lead I, bit 1 for II and so on; Checked is the
    // button that must come up selected.
    struct TCase
    {
        int Channels, Mask;
        const char *Checked;
        int Buttons;
    };
    const TCase cases[] = {
        {12, 5, "Каналы I, II, III", 16}, {12, 56, "Каналы aVR, aVL, aVF", 16}, {3, 5, "Каналы I, III", 7},
        {2, 4, "Каналы I, II", 3},         {1, 1, "Канал I", 1},                 {7, 3, "Канал I", 1},
    };
    for (const TCase &c : cases) {
        TMiniEcgSelectLeadForm form(nullptr, c.Channels, c.Mask);
        ASSERT_EQ(int(form.Buttons.size()), c.Buttons) << c.Channels;
        QString checked;
        for (QRadioButton *b : form.Buttons)
            if (b->isChecked())
                checked = b->text();
        EXPECT_EQ(checked, QString::fromUtf8(c.Checked)) << c.Channels << " " << c.Mask;
    }
    TMiniEcgSelectLeadForm form(nullptr, 12, 7);
    form.Buttons[3]->setChecked(true);
    form.ButtonOkClick();
    // The single leads come first, so button 3 is the fourth lead alone, bit 3, which is 8.
    EXPECT_EQ(form.GetLeadMask(), 8);
    form.ButtonDefaultClick();
    // OK is pressed again after choosing the default, and the mask is then read from the form.
    form.ButtonOkClick();
    EXPECT_EQ(form.GetLeadMask(), 7);

    // Through the frame's menu command.
    Fixture f(3, 1000, 60);
    // Stands in for running the dialog: it makes the choice, presses OK and hands back the result.
    // The cast to a reference throws if a different dialog is opened.
    ModalRunner::SetHook([](QDialog &d) {
        auto &chooser = dynamic_cast<TMiniEcgSelectLeadForm &>(d);
        chooser.Buttons[4]->setChecked(true); // "Каналы I, III"
        chooser.ButtonOkClick();
        return chooser.result();
    });
    f.Frame->NMiniRawVisibleChannelsClick();
    ModalRunner::SetHook({});
    EXPECT_EQ(f.Frame->GetVisibleLeadMask(), 5);
}

TEST(FullEcgMarks, FragmentMarksWithClassTextsUnderTheTint)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    f.Card.AddFragment(14, 5, 0);        // marked
    f.Card.AddFragment(2, 6, 0);         // filtered out
    f.Card.AddFragment(14, 7, 0, false); // no valid position
    fr.SetMiniMode(5);
    fr.SetFragmentFilter(14);
    const TFullEcgView &v = fr.View();
    const QImage img = fr.RenderMiniRows();
    // Finds where a fragment's mark at the given minute would be, using the program's own span
    // functions. A mark can run over a row's end; the first piece is used, as the class text is
    // looked for at its start.
    const auto spanOf = [&](int minute) {
        const TSampleSpan s = FragmentMarkSpan({0, minute, 0, 1}, 1000, v.LastIndex());
        return MiniRowSpans(v, s.First, s.Last).front();
    };
    // Counts pixels of the text colour in the top 12 rows of the mark, from 2 to 19 columns in,
    // without reading past the image's right edge.
    const auto textPixels = [&](const TRowSpan &s) {
        int n = 0;
        for (int y = s.Row * v.RowHeight; y < s.Row * v.RowHeight + 12; ++y)
            for (int x = s.Left + 2; x < s.Left + 20 && x < img.width(); ++x)
                n += img.pixel(x, y) == Quantised(0x400000);
        return n;
    };
    EXPECT_GT(textPixels(spanOf(5)), 0);
    EXPECT_EQ(textPixels(spanOf(6)), 0);
    // The span is worked out as if the position were valid, so this looks exactly where the text
    // would stand if the invalid flag were ignored.
    EXPECT_EQ(textPixels(spanOf(7)), 0);
    fr.SetShowFragments(false);
    const QImage hidden = fr.RenderMiniRows();
    const TRowSpan s5 = spanOf(5);
    EXPECT_NE(hidden.pixel(s5.Left + 1, s5.Row * v.RowHeight + v.RowHeight - 3), Quantised(0xD0C0FF));
    // The first picture was taken before the marks were hidden. The same pixel in both shows that
    // the tint comes from the mark and not from the strip beneath.
    EXPECT_EQ(img.pixel(s5.Left + 1, s5.Row * v.RowHeight + v.RowHeight - 3), Quantised(0xD0C0FF));
}

// The battery export asks through the system's dialog with its caption, the
// text filter and no name of its own, and writes the name typed there.
TEST(FullEcgBattery, ExportAsksThroughTheSystemsDialog)
{
    TOpenFrame f(3, 200, 180);
    const QDir folder(TestPaths::ScratchDir());
    SystemFileDialog::TSeen seen;
    // Set up before the click, because the click does not return until the dialog has been
    // answered.
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        // Looked at before the name is typed; afterwards the name field would no longer show what
        // the program had put there.
        seen = SystemFileDialog::Look(dialog);
        SystemFileDialog::TypeAndTake(dialog, folder.filePath(QStringLiteral("Иванов 14.03")));
    });
    f.Frame->N3Click();
    EXPECT_EQ(seen.Title, QStringLiteral("Сохранить данные по уровню батареи"));
    EXPECT_EQ(seen.Filters, QStringList{QStringLiteral("Текстовые файлы (*.txt)")});
    EXPECT_EQ(seen.Name, QString());
    EXPECT_EQ(seen.Accept, QFileDialog::AcceptSave);
    EXPECT_TRUE(seen.Owned);
    EXPECT_TRUE(seen.NameFocused);
    // One file only: ".03" stays part of the name and ".txt" is added after it, as with the hooked
    // dialog.
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList{QStringLiteral("Иванов 14.03.txt")});
    EXPECT_TRUE(TestFiles::ReadBytes(folder.filePath(QStringLiteral("Иванов 14.03.txt"))).startsWith("10:00\t"));
}
