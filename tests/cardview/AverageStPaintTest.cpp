// The averaged-ST painters drawn into images: the list's columns before the
// exam start, the measuring point lines and labels of the enlarged complex,
// and the fragment captions.
#include "cardview/AverageStPainter.h"

#include "LegacyCardWriter.h"
#include "TestApp.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

const QRgb kNavy = qRgb(0, 0, 128);
const QRgb kMaroon = qRgb(128, 0, 0);

TAverageStScene Scene(int lead1Step)
{
    TAverageStScene s;
    s.Complex = [lead1Step](int minute) {
        TSTSpectrum c;
        if (minute >= 0)
            for (int i = 0; i < 80; ++i)
                c.A[i] = i >= 40 ? lead1Step : 0;
        return c;
    };
    s.Selected = [](int) { return false; };
    s.MinuteText = [](int m) { return QString::number(m); };
    return s;
}

QImage Paint(bool list, int w, int h, const TAverageStScene &s)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter p(&image);
    if (list)
        AverageStPaint::AverageStListPaint(p, w, h, s);
    else
        AverageStPaint::AverageStCurrentPaint(p, w, h, s);
    return image;
}

int CountColour(const QImage &img, QRect r, QRgb rgb)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += img.pixel(x, y) == rgb;
    return n;
}

// Text may be smoothed: count pixels tinted toward navy.
int CountNavyText(const QImage &img, QRect r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            n += qBlue(c) > qRed(c) + 40 && qBlue(c) > qGreen(c) + 40;
        }
    return n;
}

// Columns of the row whose pixels are mostly the colour (the dotted lines).
QList<int> DottedColumns(const QImage &img, int y0, int y1, QRgb rgb)
{
    QList<int> xs;
    for (int x = 0; x < img.width(); ++x)
        if (CountColour(img, QRect(x, y0, 1, y1 - y0), rgb) >= (y1 - y0) / 3)
            xs << x;
    return xs;
}

} // namespace

TEST(AverageStPaint, ColumnsBeforeTheExamStartShowAStarAndNoCurve)
{
    TestApp::EnsureApp();
    TAverageStScene s = Scene(0);
    s.CurrentMinute = 1; // columns: minute 0 at the right, then -1, -2
    s.ListColumnCount = 3;
    const QImage img = Paint(true, 378, 200, s);
    // The star is navy 14 pt bold near (8, 2) of the lead-1 half of each
    // negative column; the minute-0 column has its small clock text instead.
    EXPECT_GT(CountNavyText(img, QRect(8, 2, 14, 20)), 10);
    EXPECT_GT(CountNavyText(img, QRect(126 + 8, 2, 14, 20)), 10);
    // Black curve only in the minute-0 column (at its baseline).
    const int y0 = 99 / 2;
    EXPECT_EQ(CountColour(img, QRect(252 + 10, y0, 100, 1), qRgb(0, 0, 0)) > 50, true);
    EXPECT_EQ(CountColour(img, QRect(10, y0, 100, 1), qRgb(0, 0, 0)), 0);
    // The lead separator is black across every column.
    EXPECT_EQ(img.pixel(60, 99), qRgb(0, 0, 0));
}

TEST(AverageStPaint, CoincidingIsoAndStPointsDrawOneNavyLine)
{
    TestApp::EnsureApp();
    TAverageStScene s = Scene(500);
    s.SpeedCode = 4;
    const int w = 350, h = 301;
    const int o = AverageSt::GetAverageStLeft(w, 4, {});
    s.Points = {40, 40, 40};
    QImage img = Paint(false, w, h, s);
    // In the lead-2 half, below the labels: one navy column (iso = ST), and
    // the maroon J line on the same column drawn first and painted over.
    EXPECT_EQ(DottedColumns(img, 200, 260, kNavy), QList<int>{AverageSt::SampleX(o, 40, 4)});
    EXPECT_TRUE(DottedColumns(img, 200, 260, kMaroon).isEmpty());

    s.Points = {17, 33, 50};
    img = Paint(false, w, h, s);
    EXPECT_EQ(DottedColumns(img, 200, 260, kNavy),
              (QList<int>{AverageSt::SampleX(o, 17, 4), AverageSt::SampleX(o, 50, 4)}));
    EXPECT_EQ(DottedColumns(img, 200, 260, kMaroon), QList<int>{AverageSt::SampleX(o, 33, 4)});
}

TEST(AverageStPaint, TheLevelLabelReadsTheStMinusIsoSample)
{
    TestApp::EnsureApp();
    TAverageStScene s = Scene(500);
    s.Points = {17, 33, 50};
    // The " B=" box starts at the ST line and is filled navy (its width
    // grows with the text, so 0,50 and 0,00 differ).
    const int o = AverageSt::GetAverageStLeft(350, 2, {});
    const int xS = AverageSt::SampleX(o, 50, 2);
    const QImage a = Paint(false, 350, 301, s);
    EXPECT_GT(CountColour(a, QRect(xS + 1, 21, 40, 8), kNavy), 100);
    s.Points = {40, 40, 40};
    const QImage b = Paint(false, 350, 301, s);
    const int xI = AverageSt::SampleX(o, 40, 2);
    // " A " box ends just left of the line, " B=" box starts on it.
    EXPECT_EQ(b.pixel(xI - 2, 24), kNavy);
    EXPECT_EQ(b.pixel(xI + 2, 24), kNavy);
}

TEST(AverageStPaint, MeasureBarOnlyWithShiftAndJOrStGrabbed)
{
    TestApp::EnsureApp();
    TAverageStScene s = Scene(0);
    s.SpeedCode = 8;
    s.Points = {10, 20, 30};
    s.PointerY = 1; // raised to 5
    const int o = AverageSt::GetAverageStLeft(700, 8, {});
    const QRect bar(AverageSt::SampleX(o, 20, 8) + 1, 4, 4, 3);
    s.MeasureMode = true;
    s.ActivePoint = AverageSt::GrabIso;
    EXPECT_LT(CountColour(Paint(false, 700, 301, s), bar, kNavy), 12);
    s.ActivePoint = AverageSt::GrabSt;
    EXPECT_EQ(CountColour(Paint(false, 700, 301, s), bar, kNavy), 12);
}

TEST(AverageStPaint, FragmentCaptions)
{
    TestApp::EnsureApp();
    TFragment f = LegacyCardWriter::MakeFragment(0, 0, 0);
    for (auto [n, want] : {std::pair{0, "0,00 (ЧСС = 0)"}, {80, "0,80 (ЧСС = 75)"}}) {
        f.Rr[0] = static_cast<uint8_t>(n);
        f.Rr[1] = 0;
        const QString text = AverageStPaint::FragmentCaption2(f);
        EXPECT_TRUE(text.startsWith(" RR = ")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(want).section(' ', 1))) << text.toStdString();
    }
    TAverageStScene s = Scene(0);
    s.FragmentIndex = 2;
    s.CurrentMinute = 65;
    s.FragmentClassText = "ЖЭ";
    EXPECT_EQ(AverageStPaint::FragmentCaption1(s), QString::fromUtf8(" Фрагмент #3, Время 65, ЖЭ"));
}
