// The circadian page's statistics and texts (the worked examples), the moves
// of the marked period's bounds, and the chart and bar painted into images.
#include "cardview/CircadianPainter.h"
#include "cardview/CircadianStats.h"

#include "TestApp.h"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Runs a test body under the Russian locale (decimal comma).
struct TRussianLocale {
    QLocale Saved;
    TRussianLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~TRussianLocale() { QLocale::setDefault(Saved); }
};

TCircadianInput Input(int minutes, int startHour, int begin, int end, bool day, int markedHr, int otherHr)
{
    TCircadianInput in;
    in.StartHour = startHour;
    in.Begin = begin;
    in.End = end;
    in.MarkedIsDay = day;
    in.MinuteHr.resize(minutes);
    for (int i = 0; i < minutes; ++i)
        in.MinuteHr[i] = (i >= begin && i <= end) ? markedHr : otherHr;
    return in;
}

} // namespace

TEST(CircadianStats, PeriodLinesOfTheWorkedExample)
{
    TRussianLocale ru;
    // 24 hours from 10:00, the night marked from minute 720 to 1259.
    const TCircadianStats s = CalcCircadianStats(Input(1440, 10, 720, 1259, false, 60, 80));
    EXPECT_EQ(s.NightLine, "Ночь:  22:00 - 6:59  (Длительность: 9:00)");
    EXPECT_EQ(s.DayLine, "День:  6:59 - 22:00  (Длительность: 15:00)");
    EXPECT_EQ(s.NightPeriodText, "(22:00 - 6:59)");
    EXPECT_EQ(s.DayPeriodText, "(6:59 - 22:00)");
    EXPECT_EQ(s.DayMeanHr, 80);
    EXPECT_EQ(s.NightMeanHr, 60);
    EXPECT_EQ(s.CircadianIndexText, "1,33");
    EXPECT_EQ(s.IndexLine, "Циркадный индекс Ci = 1,33  (Норма: 1,24 - 1,42)");
    EXPECT_EQ(s.DayHrLine, "ЧСС:  80 - 80 уд/мин  (ср. 80)");
    EXPECT_EQ(s.RecordingLine, "Длительность измерения: 24:00  (Средняя ЧСС: 72)");

    // Swapping the roles swaps the lines; the marked minutes stay.
    const TCircadianStats w = CalcCircadianStats(Input(1440, 10, 720, 1259, true, 60, 80));
    EXPECT_EQ(w.DayLine, "День:  22:00 - 6:59  (Длительность: 9:00)");
    EXPECT_EQ(w.NightLine, "Ночь:  6:59 - 22:00  (Длительность: 15:00)");
    EXPECT_EQ(w.DayHrLine, s.NightHrLine);
    EXPECT_EQ(w.CircadianIndexText, "0,75");
}

TEST(CircadianStats, IndexAndRecordingCases)
{
    TRussianLocale ru;
    const struct {
        int Minutes, Begin, End, MarkedHr, OtherHr;
        const char *Index, *Recording, *NightHr;
    } cases[] = {
        // A night without beats counts as 1.0: Ci equals the day mean.
        {120, 60, 119, 0, 80, "80,00", "Длительность измерения: 02:00  (Средняя ЧСС: 40)", "ЧСС:  0 - 0 уд/мин  (ср. 0)"},
        {90, 30, 59, 72, 72, "1,00", "Длительность измерения: 01:30  (Средняя ЧСС: 72)", "ЧСС:  72 - 72 уд/мин  (ср. 72)"},
        // The night covers the whole recording: no day, no index.
        {60, 0, 59, 70, 70, "-", "Длительность измерения: 01:00  (Средняя ЧСС: 70)", "ЧСС:  70 - 70 уд/мин  (ср. 70)"},
    };
    for (const auto &c : cases) {
        const TCircadianStats s = CalcCircadianStats(Input(c.Minutes, 8, c.Begin, c.End, false, c.MarkedHr, c.OtherHr));
        EXPECT_EQ(s.CircadianIndexText, c.Index) << c.Minutes;
        EXPECT_EQ(s.RecordingLine, c.Recording) << c.Minutes;
        EXPECT_EQ(s.NightHrLine, c.NightHr) << c.Minutes;
    }
    const TCircadianStats whole = CalcCircadianStats(Input(60, 8, 0, 59, false, 70, 70));
    EXPECT_EQ(whole.DayHrLine, "-");
    EXPECT_EQ(whole.IndexLine, "-");
    EXPECT_EQ(whole.DayMinHr, 999);
}

TEST(CircadianStats, BoundMovesKeepThePeriodValid)
{
    const struct {
        int Begin, End, Bound, Minute, N, NewBegin, NewEnd;
    } cases[] = {
        {100, 200, 1, 150, 300, 150, 200}, // plain move
        {100, 299, 1, 0, 300, 1, 299},     // never the whole recording: stops at 1
        {100, 200, 1, -50, 300, 0, 200},   // clamped to the first minute
        {100, 200, 2, 50, 300, 50, 50},    // last bound left of the first: the first follows
        {0, 200, 2, 400, 300, 0, 298},     // clamped, then kept short of the whole
        {100, 200, 2, 210, 300, 100, 210},
        {100, 200, 1, 250, 300, 250, 250}, // first bound past the last: the last follows
        {0, 0, 1, 5, 1, 0, 0},             // one minute: the period keeps it, first <= last
        {0, 0, 2, 5, 1, 0, 0},
    };
    for (const auto &c : cases) {
        const TMarkedPeriod p = MoveMarkedPeriodBound({c.Begin, c.End}, c.Bound, c.Minute, c.N);
        EXPECT_EQ(p.Begin, c.NewBegin) << c.Begin << "," << c.End << " " << c.Bound << "->" << c.Minute;
        EXPECT_EQ(p.End, c.NewEnd) << c.Begin << "," << c.End << " " << c.Bound << "->" << c.Minute;
    }
    // A press grabs the nearer bound: the middle of [x(b), x(e + 1)).
    EXPECT_EQ(NearerPeriodBound(149, 1000, 1000, {100, 200}), 1);
    EXPECT_EQ(NearerPeriodBound(150, 1000, 1000, {100, 200}), 2);
    EXPECT_EQ(CircadianMinuteAt(501, 1000, 1440), 721);
    EXPECT_EQ(CircadianMinuteAt(3, 1000, 100), 0);
}

namespace {

struct TChartRig {
    TCircadianChartData Data;
    QImage Image{476, 236, QImage::Format_RGB32};
    QImage Scratch;
    THrTrendAreas Areas = ComputeHrTrendAreas(476, 236); // graph (38, 1, 400, 200)

    TChartRig()
    {
        TestApp::EnsureApp();
        Data.MinuteHr.assign(200, 70);
        Data.MinHr = 50;
        Data.MaxHr = 90;
        Data.StartHour = 10;
    }
    void Paint(bool fullRange = false)
    {
        Image.fill(Qt::magenta);
        QPainter p(&Image);
        CircadianPaint::CircadeBoxPaint(p, Scratch, Image.width(), Image.height(), Areas, Data, fullRange);
    }
    QRgb Graph(int x, int y) const { return Image.pixel(38 + x, 1 + y); }
};

const QRgb kGrey = qRgb(224, 224, 224);

} // namespace

TEST(CircadianChart, DayWhiteNightGreyWithAZeroLengthMarkedPeriod)
{
    for (bool day : {false, true}) {
        TChartRig rig;
        rig.Data.Begin = rig.Data.End = 100; // two pixels per minute: x 200..201
        rig.Data.MarkedIsDay = day;
        rig.Paint();
        const QRgb marked = day ? qRgb(255, 255, 255) : kGrey;
        const QRgb other = day ? kGrey : qRgb(255, 255, 255);
        EXPECT_EQ(rig.Graph(201, 3), marked) << day;
        EXPECT_EQ(rig.Graph(202, 3), other) << day;
        EXPECT_EQ(rig.Graph(199, 3), other) << day;
    }
    // A column narrower than a minute still shows one pixel.
    TChartRig rig;
    rig.Data.MinuteHr.assign(1440, 70);
    rig.Data.Begin = rig.Data.End = 725; // 400 / 1440 pixels per minute: column 201
    rig.Paint();
    EXPECT_EQ(rig.Graph(201, 3), kGrey);
    EXPECT_EQ(rig.Graph(202, 3), qRgb(255, 255, 255));
    EXPECT_EQ(rig.Graph(199, 3), qRgb(255, 255, 255));
}

TEST(CircadianChart, CurveRowFollowsTheRangeFlag)
{
    TChartRig rig;
    rig.Paint(false);
    // L = 2 x (50 / 2 - 1) = 48; 198 pixels over 90 - 48.
    auto row = [](int lower, int v) {
        const int K = static_cast<int>(198.0 / (90 - lower) * 65536);
        return 199 - (((v - lower) * K) >> 16);
    };
    EXPECT_EQ(rig.Graph(1, row(48, 70)), GraphPaint::Bgr(0x800000).rgb());
    rig.Paint(true);
    EXPECT_EQ(rig.Graph(1, row(0, 70)), GraphPaint::Bgr(0x800000).rgb());
}

TEST(CircadianChart, NoMinutesDrawsBackgroundsAndFramesOnly)
{
    TChartRig rig;
    rig.Data.MinuteHr.clear();
    rig.Data.FragmentMinutes = {3, 5};
    rig.Paint();
    EXPECT_EQ(rig.Image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(rig.Image.pixel(37, 50), qRgb(0, 0, 0)); // graph frame
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 400; x += 7)
            ASSERT_EQ(rig.Graph(x, y), qRgb(255, 255, 255));
    // Band silver, axis white, no ticks.
    EXPECT_EQ(rig.Image.pixel(38 + 5, 236 - 34 + 3), GraphPaint::Bgr(0xC0C0C0).rgb());
    EXPECT_EQ(rig.Image.pixel(38 + 1, 236 - 21 + 2), qRgb(255, 255, 255));
}

TEST(CircadianChart, TimeAxisSteps)
{
    const struct {
        double C;
        int Tick, Label;
    } cases[] = {{10.5, 1, 5}, {10.0, 1, 10}, {5.0, 2, 20}, {3.4, 2, 20}, {2.0, 3, 30}, {1.0, 6, 60},
                 {1000.0 / 1440, 12, 120}, {0.3, 20, 240}, {0.15, 30, 480}, {0.1, 60, 960}};
    for (const auto &c : cases) {
        int tick = 0, label = 0;
        CircadianPaint::TimeAxisSteps(c.C, tick, label);
        EXPECT_EQ(tick, c.Tick) << c.C;
        EXPECT_EQ(label, c.Label) << c.C;
    }
}

TEST(CircadianChart, DayNightBarColoursTheMarkedSpan)
{
    TestApp::EnsureApp();
    TCircadianChartData d;
    d.MinuteHr.assign(100, 70);
    d.Begin = 20;
    d.End = 39; // 4 pixels per minute: [80, 4 + 156 + 1)
    d.MarkedIsDay = false;
    const TDayNightAreas a = ComputeDayNightAreas(476, 20);
    QImage img(476, 20, QImage::Format_RGB32);
    img.fill(Qt::magenta);
    QImage scratch;
    QPainter p(&img);
    CircadianPaint::TimeBoxPaint(p, scratch, 476, 20, a, d);
    p.end();
    const QRgb navy = GraphPaint::Bgr(0x800000).rgb(), yellow = GraphPaint::Bgr(0x00FFFF).rgb();
    EXPECT_EQ(img.pixel(38 + 79, 18), yellow);
    EXPECT_EQ(img.pixel(38 + 80, 18), navy);
    EXPECT_EQ(img.pixel(38 + 160, 18), navy);
    EXPECT_EQ(img.pixel(38 + 161, 18), yellow);
    EXPECT_EQ(img.pixel(10, 10), qRgb(255, 255, 255));
}
