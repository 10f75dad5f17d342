/*
 * Pins down the small shared helpers by tables of inputs and exact results: plural forms, padding,
 * rounding, date and number texts, file checks, the tokenizer TWords and the alpha blending of
 * DrawAlphaImage. Most cases sit on a limit, such as the last byte searched in a file or a value
 * that plain rounding gets wrong. File tests write into a scratch directory, and image tests build
 * their picture blocks byte by byte. Expected blends come from a second formula written here, so
 * an error in the drawing code is not repeated in the expectation.
 */
#include "Common/CommonUnit.h"
#include "Common/DelphiTime.h"
#include "Common/IconsUnit.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "Common/Words.h"

#include <QDate>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QWidget>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Gives a day number as a double. The fraction is the time of day, so adding 0.75 means 18:00.
double Date(int y, int m, int d)
{
    return DelphiTime::FromDate(QDate(y, m, d));
}

// Uses one path for each call, so a returned path holds its bytes until the next call. The file is
// flushed and closed when f goes out of scope, before the caller reads it.
QString WriteFile(const QByteArray &bytes)
{
    const QString path = TestPaths::ScratchDir() + "/f.bin";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(CommonHelpers, PluralForms)
{
    // Russian plural rules: form 0 for 1, 21 and 101, form 1 for endings 2 to 4, form 2 for the
    // rest. The numbers 11, 12, 14 and 111 take form 2 in spite of their last digit, and so do the
    // negative numbers, even -1.
    const struct {
        int n, form;
    } cases[] = {{1, 0}, {21, 0}, {101, 0}, {2, 1}, {3, 1}, {4, 1}, {22, 1}, {0, 2}, {5, 2}, {11, 2},
                 {12, 2}, {14, 2}, {100, 2}, {111, 2}, {-1, 2}, {-2, 2}, {-11, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(PluralFormIndex(c.n), c.form) << c.n;
}

TEST(CommonHelpers, PaddingAndNumberTexts)
{
    EXPECT_EQ(IntToStrZeroPad(7, 3), "007");
    EXPECT_EQ(IntToStrZeroPad(1234, 2), "1234");
    EXPECT_EQ(IntToStrZeroPad(42, 0), "42");
    EXPECT_EQ(IntToStrZeroPad(-5, 4), "00-5"); // zeros go in front of the sign
    // The flag tells where the text stands: false pads in front of it, true behind it. A text
    // longer than the width is kept whole, never cut.
    EXPECT_EQ(PadText("5", false, 2, '0'), "05");
    EXPECT_EQ(PadText("ab", true, 4, '.'), "ab..");
    EXPECT_EQ(PadText("abc", false, 2, '0'), "abc");
    EXPECT_EQ(PadText("", false, 0, '0'), "");
}

TEST(CommonHelpers, RoundHalfAwayFromZero)
{
    // The last value is the largest double below 0.5. Adding 0.5 to it rounds up to 1.0, so the
    // common floor(x + 0.5) would answer 1 where 0 is right. At 1e15 the half can still be held
    // exactly, and the result must not lose it.
    const struct {
        double x, r;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {-0.5, -1}, {0.5, 1}, {-1.5, -2}, {1.49, 1},
                 {0.0, 0}, {7.0, 7}, {1e15 + 0.5, 1e15 + 1}, {0.49999999999999994, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(RoundHalfAway(c.x), c.r) << c.x;
    // Negative zero compares equal to zero, so the kept sign is checked through signbit.
    EXPECT_TRUE(std::signbit(RoundHalfAway(-0.3)));
    EXPECT_FALSE(std::signbit(RoundHalfAway(0.3)));
    EXPECT_TRUE(std::isnan(RoundHalfAway(std::nan(""))));
}

TEST(CommonHelpers, SexFromText)
{
    // The code is 2 for female, 1 for male and 0 for unknown. The index below has no unknown: it
    // is 0 for female and 1 for male, and an empty text counts as 1.
    EXPECT_EQ(SexCodeFromText(QString::fromUtf8("   Женский")), 2);
    EXPECT_EQ(SexCodeFromText("female"), 2);
    EXPECT_EQ(SexCodeFromText("M"), 1);
    EXPECT_EQ(SexCodeFromText(QString::fromUtf8("муж.")), 1);
    EXPECT_EQ(SexCodeFromText(""), 0);
    EXPECT_EQ(SexCodeFromText("  "), 0);
    EXPECT_EQ(SexCodeFromText("x"), 0);
    EXPECT_EQ(SexIndexFromText(""), 1);
    EXPECT_EQ(SexIndexFromText("female"), 0);
    EXPECT_EQ(SexIndexFromText(QString::fromUtf8(" Ж")), 0);
    EXPECT_EQ(SexIndexFromText("male"), 1);
}

TEST(CommonHelpers, TrailingSeparator)
{
    // The separator follows the style of the path: a backslash where the path uses them, otherwise
    // a slash. An empty path stays empty, as a lone separator would turn it into the root.
    EXPECT_EQ(EnsureTrailingBackslash(""), "");
    EXPECT_EQ(EnsureTrailingBackslash("C:\\Cards"), "C:\\Cards\\");
    EXPECT_EQ(EnsureTrailingBackslash("C:\\Cards\\"), "C:\\Cards\\");
    EXPECT_EQ(EnsureTrailingBackslash("/home/u/cards"), "/home/u/cards/");
    EXPECT_EQ(EnsureTrailingBackslash("/home/u/cards/"), "/home/u/cards/");
    EXPECT_EQ(EnsureTrailingBackslash("cards"), "cards/");
    EXPECT_TRUE(GetTempDirectory().endsWith('/'));
}

TEST(CommonHelpers, FixedFormatDatesAndTimes)
{
    // The outputs never depend on the locale or on earlier calls.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(FormatDateDdMmYy(Date(2014, 3, 5)), "05-03-14");
    // Late times stay on their day, and 00:07:59 below gives 00:07: both formats cut and do not
    // round.
    EXPECT_EQ(FormatDateDdMmYy(Date(1999, 12, 31) + 0.99), "31-12-99");
    EXPECT_EQ(FormatTimeHhMm(Date(2014, 3, 5) + 0.75), "18:00");
    EXPECT_EQ(FormatTimeHhMm(DelphiTime::FromTime(QTime(0, 7, 59))), "00:07");
    // The default locale holds for the whole process, so it is set back for the tests that follow.
    QLocale::setDefault(QLocale::c());

    // A date of 0 means the text was refused. The year passed in is 2026, and a two-digit year
    // falls between 50 years before it and 49 after, so 76 is 1976 and 75 is 2075. Three digits
    // are taken as they stand. One separator may trail; two, or a blank in front, spoil the date.
    const struct {
        const char *text;
        double date;
    } cases[] = {
        {"05.03.2014", Date(2014, 3, 5)},
        {"05/03/14", Date(2014, 3, 5)},
        {"5 3 14", Date(2014, 3, 5)},
        {"05-03-14-", Date(2014, 3, 5)},
        {"05-03", Date(2026, 3, 5)},
        {"05-03-", Date(2026, 3, 5)},
        {"1-1-75", Date(2075, 1, 1)},
        {"1-1-76", Date(1976, 1, 1)},
        {"29.02.2024", Date(2024, 2, 29)},
        {"1.1.100", Date(100, 1, 1)},
        {"31-02-14", 0},
        {" 05.03.2014", 0},
        {"05. 03.2014", 0},
        {"05-03-14--", 0},
        {"05", 0},
        {"", 0},
        {"13-13-13", 0},
        {"01-01-20145", 0}, // the year stops at 2014 and "5" is left over
        {"0-1-14", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseDateDdMmYy(QString::fromLatin1(c.text), 2026), c.date) << c.text;
    EXPECT_EQ(ParseDateDdMmYy("05-03"), Date(QDate::currentDate().year(), 3, 5));
}

TEST(CommonHelpers, StringList4)
{
    TStringList4 t;
    EXPECT_EQ(t.GetCount(), 0);
    t.AddRow("a", "b", "c", "d");
    t.AddRow("1", "2", "3", "4");
    ASSERT_EQ(t.GetCount(), 2);
    QString c0, c1, c2, c3;
    t.GetRow(1, c0, c1, c2, c3);
    EXPECT_EQ(QStringList({c0, c1, c2, c3}), QStringList({"1", "2", "3", "4"}));
    t.GetRow(0, c0, c1, c2, c3);
    EXPECT_EQ(QStringList({c0, c1, c2, c3}), QStringList({"a", "b", "c", "d"}));
    // Valid rows are 0 and 1. The row equal to the count and a negative one must both throw before
    // a string is touched.
    EXPECT_THROW(t.GetRow(2, c0, c1, c2, c3), std::out_of_range);
    EXPECT_THROW(t.GetRow(-1, c0, c1, c2, c3), std::out_of_range);
    t.Clear();
    EXPECT_EQ(t.GetCount(), 0);
}

TEST(CommonHelpers, XmlSniffing)
{
    // The words are found in either case of letters. A file that fails the check is reported by an
    // exception, not by a false result, so callers have to catch it.
    EXPECT_TRUE(IsXmlFile(WriteFile("<?XML Version=\"1.0\" ENCODING=\"UTF-8\"?><a/>")));
    EXPECT_THROW(IsXmlFile(WriteFile("")), std::runtime_error);
    EXPECT_THROW(IsXmlFile(WriteFile("<?xml version=\"1.0\"?>")), std::runtime_error);
    EXPECT_THROW(IsXmlFile(TestPaths::ScratchDir() + "/none.xml"), std::runtime_error);
    // Only the first 1023 bytes count.
    const QByteArray head = "xml version ";
    // The head has 12 bytes and "encoding" has 8, so 1003 blanks make the word end exactly on byte
    // 1023. In the second file the blanks fill all 1023 bytes, and the word starts just past the
    // limit.
    const QByteArray exact = head + QByteArray(1023 - head.size() - 8, ' ') + "encoding";
    ASSERT_EQ(exact.size(), 1023);
    EXPECT_TRUE(IsXmlFile(WriteFile(exact)));
    EXPECT_THROW(IsXmlFile(WriteFile(head + QByteArray(1023 - head.size(), ' ') + "encoding")), std::runtime_error);
    // A zero byte ends the text.
    EXPECT_THROW(IsXmlFile(WriteFile(QByteArray("xml version", 11) + '\0' + "encoding")), std::runtime_error);
}

TEST(CommonHelpers, FileSizesBeyond2GiB)
{
    const QString dir = TestPaths::ScratchDir();
    QFile big(dir + "/big.vorn");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // A sparse file: no disk space is used.
    ASSERT_TRUE(big.resize(qint64(3) << 30));
    big.close();
    QFile small(dir + "/a.txt");
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write("12345");
    small.close();

    // 3 GiB is 3221225472 bytes, above the signed 32-bit limit of 2147483647, so a size held in an
    // int would come out wrong. A missing file gives 0, the same as an empty one.
    EXPECT_EQ(GetFileSizeByName(dir + "/big.vorn"), int64_t(3) << 30);
    EXPECT_EQ(GetFileSizeByName(dir + "/missing"), 0);
    // This variant takes a wildcard pattern; here each pattern matches one file or none.
    EXPECT_EQ(GetFileSizeByFind(dir + "/*.vorn"), int64_t(3) << 30);
    EXPECT_EQ(GetFileSizeByFind(dir + "/a.*"), 5);
    EXPECT_EQ(GetFileSizeByFind(dir + "/*.none"), 0);
}

TEST(CommonHelpers, PointInControlUsesParentCoordinates)
{
    TestApp::EnsureApp();
    QWidget parent;
    QWidget child(&parent);
    // Covers x from 10 to 39 and y from 20 to 59 in the parent. Points at 10 + 30 = 40 and 20 + 40
    // = 60 are already outside.
    child.setGeometry(10, 20, 30, 40);
    EXPECT_TRUE(PointInControl(&child, 10, 20));
    EXPECT_TRUE(PointInControl(&child, 39, 59));
    EXPECT_FALSE(PointInControl(&child, 40, 30));
    EXPECT_FALSE(PointInControl(&child, 15, 60));
    EXPECT_FALSE(PointInControl(&child, 9, 30));
}

TEST(Words, TokensAndWords)
{
    TWords w(2);
    w.SetText("");
    EXPECT_EQ(w.GetWord(), "");
    EXPECT_EQ(w.GetRest(), "");

    w.SetText("  HealthOfficeName = Orlanta Company");
    EXPECT_EQ(w.GetWord(), "HealthOfficeName");
    EXPECT_EQ(w.GetWord(), "=");
    // GetRest keeps the blank in front and does not move the reading position, so the next GetWord
    // still finds "Orlanta".
    EXPECT_EQ(w.GetRest(), " Orlanta Company");
    EXPECT_EQ(w.GetWord(), "Orlanta");

    w.SetText("UsbSearchTime=-5");
    EXPECT_EQ(w.GetWord(), "UsbSearchTime");
    EXPECT_EQ(w.GetWord(), "=");
    // The minus is a word of its own, so a reader of settings has to join it to the number itself.
    EXPECT_EQ(w.GetWord(), "-");
    EXPECT_EQ(w.GetWord(), "5");
    EXPECT_EQ(w.GetWord(), "");

    // Blank runs are tokens of their own; CR stands alone; LF vanishes.
    w.SetText("ab  c\rd\n\ne\x01" "f");
    EXPECT_EQ(w.GetToken(), "ab");
    EXPECT_EQ(w.GetToken(), "  ");
    EXPECT_EQ(w.GetToken(), "c");
    EXPECT_EQ(w.GetToken(), "\r");
    // The line feeds between d and e are dropped without ending the token, whereas the control
    // byte after e does end it.
    EXPECT_EQ(w.GetToken(), "de");
    EXPECT_EQ(w.GetToken(), "f"); // the control byte is skipped before a token
    EXPECT_EQ(w.GetToken(), "");

    // Cyrillic (upper half) and Latin/digits are different classes.
    w.SetText("\xC8\xE2\xE0\xED" "ov12_x\xEE");
    // The letters are single bytes above 0x7F. A word ends where the class changes, even with no
    // blank between, while digits and the underscore go with the Latin letters.
    EXPECT_EQ(w.GetWord(), "\xC8\xE2\xE0\xED");
    EXPECT_EQ(w.GetWord(), "ov12_x");
    EXPECT_EQ(w.GetWord(), "\xEE");

    // Only a doubled "<" or ">" makes a two-character word, so "<=" falls into two. Pairs are
    // taken from the left: "<<<" is "<<" and then "<".
    const struct {
        const char *text;
        QList<QByteArray> words;
    } cases[] = {
        {"a<<b", {"a", "<<", "b"}},
        {"a<=b", {"a", "<", "=", "b"}},
        {"<<<", {"<<", "<"}},
        {">>>>", {">>", ">>"}},
        {"x,y", {"x", ",", "y"}},
    };
    for (const auto &c : cases) {
        w.SetText(c.text);
        QList<QByteArray> got;
        // An empty word marks the end of the text, and this loop depends on it to stop.
        for (QByteArray t = w.GetWord(); !t.isEmpty(); t = w.GetWord())
            got.append(t);
        EXPECT_EQ(got, c.words) << c.text;
    }

    // A zero byte ends the text.
    w.SetText(QByteArray("ab\0cd", 5));
    EXPECT_EQ(w.GetWord(), "ab");
    EXPECT_EQ(w.GetRest(), "");
    EXPECT_EQ(w.GetWord(), "");

    // Any other mode: only controls, blanks and CR are special.
    TWords other(1);
    other.SetText("a<=b\xC8 c");
    // In this mode letters, signs and upper-half bytes share one class, so the word runs on to the
    // blank.
    EXPECT_EQ(other.GetWord(), "a<=b\xC8");
    EXPECT_EQ(other.GetCharClass('<'), 'c');
    EXPECT_TRUE(other.IsBlank(" \t"));
    EXPECT_FALSE(other.IsBlank(""));
    EXPECT_FALSE(other.IsBlank(" x"));
}

namespace {

// Builds a 40-byte header followed by 4 bytes for each pixel, in the order blue, green, red,
// alpha. The callback counts y from the top while the rows are stored from the bottom: in a 2 by 2
// image pixel (0, 0) has index 2 and starts at byte 48. Just the header size, width and height are
// filled in; the other fields stay zero.
QByteArray AlphaImage(int w, int h, const std::function<QRgb(int x, int y)> &pixel)
{
    QByteArray b(40 + w * h * 4, '\0');
    auto *p = reinterpret_cast<uchar *>(b.data());
    qToLittleEndian<int32_t>(40, p);
    qToLittleEndian<int32_t>(w, p + 4);
    qToLittleEndian<int32_t>(h, p + 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = pixel(x, y);
            uchar *q = p + 40 + ((h - 1 - y) * w + x) * 4; // bottom-up
            q[0] = qBlue(c);
            q[1] = qGreen(c);
            q[2] = qRed(c);
            q[3] = qAlpha(c);
        }
    return b;
}

// For s 255, d 100, a 77 and shift 2 the product is 155 * 77 = 11935, shifted 2983, divided by 255
// it is 11, and the result is 111.
int Blend(int s, int d, int a, int shift)
{
    // Written out independently: arithmetic shift first, then a division that
    // truncates toward zero.
    const int prod = (s - d) * a;
    // An arithmetic shift rounds down, but division truncates toward zero, so a negative product
    // is rounded up in size first: -255 with shift 1 gives -(256 / 2) = -128. The shift must stay
    // below 31, since 1 << shift is an int.
    const int shifted = prod >= 0 ? prod / (1 << shift) : -((-prod + (1 << shift) - 1) / (1 << shift));
    const int q = shifted / 255;
    return d + q;
}

} // namespace

TEST(DrawAlphaImage, ExactChannelFormula)
{
    const QRgb canvasColour = qRgb(200, 100, 30);
    // With shift 31 a positive product becomes 0 and a negative one -1, and -1 / 255 is 0, so the
    // canvas keeps its colour. That expectation is written out directly because Blend cannot take
    // such a shift.
    const struct {
        QRgb src;
        int shift;
        QRgb expect;
    } cases[] = {
        {qRgba(10, 20, 250, 0), 0, canvasColour},     // transparent: unchanged
        {qRgba(10, 20, 250, 255), 0, qRgb(10, 20, 250)}, // opaque: replaced exactly
        // half-way, each half truncated toward the canvas value
        {qRgba(10, 21, 251, 255), 1, qRgb(Blend(10, 200, 255, 1), Blend(21, 100, 255, 1), Blend(251, 30, 255, 1))},
        {qRgba(199, 101, 29, 255), 1, qRgb(200, 100, 30)},
        {qRgba(0, 255, 0, 128), 0, qRgb(Blend(0, 200, 128, 0), Blend(255, 100, 128, 0), Blend(0, 30, 128, 0))},
        {qRgba(0, 255, 0, 77), 2, qRgb(Blend(0, 200, 77, 2), Blend(255, 100, 77, 2), Blend(0, 30, 77, 2))},
        {qRgba(255, 0, 255, 255), 31, canvasColour},
    };
    for (const auto &c : cases) {
        QImage canvas(4, 3, QImage::Format_RGB32);
        canvas.fill(canvasColour);
        // Just the pixel at (1, 0) carries the tested colour. Drawn at (1, 1) it lands on canvas
        // pixel (2, 1), and the transparent rest must leave (1, 2) alone.
        const QByteArray img = AlphaImage(2, 2, [&](int x, int y) { return x == 1 && y == 0 ? c.src : qRgba(0, 0, 0, 0); });
        ASSERT_TRUE(DrawAlphaImage(canvas, 1, 1, c.shift, img));
        EXPECT_EQ(canvas.pixel(2, 1), c.expect) << std::hex << c.src << " shift " << c.shift;
        EXPECT_EQ(canvas.pixel(1, 2), canvasColour);
    }
    EXPECT_EQ(qRed(qRgb(Blend(10, 200, 255, 1), 0, 0)), 105); // 200 + (-190*255 >> 1)/255 = 200 - 95
    EXPECT_EQ(Blend(199, 200, 255, 1), 200);                   // -255 >> 1 = -128; /255 -> 0

    // Rows are stored bottom-up: the first row in memory is the picture's bottom.
    QImage canvas(3, 3, QImage::Format_ARGB32);
    canvas.fill(qRgba(0, 0, 0, 255));
    const QByteArray img = AlphaImage(1, 3, [](int, int y) { return qRgba(y * 100, 0, 0, 255); });
    ASSERT_TRUE(DrawAlphaImage(canvas, 2, 0, 0, img));
    EXPECT_EQ(qRed(canvas.pixel(2, 0)), 0);
    EXPECT_EQ(qRed(canvas.pixel(2, 2)), 200);

    // Partly outside the canvas: the rest is drawn, nothing crashes.
    EXPECT_TRUE(DrawAlphaImage(canvas, -1, 2, 0, AlphaImage(3, 3, [](int, int) { return qRgba(9, 9, 9, 255); })));
    // The 3 by 3 image starts at (-1, 2), so its visible part is x 0 to 1 in row 2. Row 1 lies
    // above it and stays black.
    EXPECT_EQ(canvas.pixel(0, 2), qRgba(9, 9, 9, 255));
    EXPECT_EQ(canvas.pixel(0, 1), qRgba(0, 0, 0, 255));

    // A block shorter than its header promises is refused.
    QByteArray cut = AlphaImage(2, 2, [](int, int) { return qRgba(1, 1, 1, 255); });
    // A 2 by 2 image needs 40 + 16 = 56 bytes; 55 must be refused as a whole, not drawn in part.
    cut.chop(1);
    EXPECT_FALSE(DrawAlphaImage(canvas, 0, 0, 0, cut));
    EXPECT_FALSE(DrawAlphaImage(canvas, 0, 0, 0, QByteArray(39, '\0')));
    QByteArray negative = AlphaImage(1, 1, [](int, int) { return 0u; });
    // Offset 8 holds the height. In bitmap headers a negative height commonly means rows stored
    // from the top, but this drawing code does not accept it.
    qToLittleEndian<int32_t>(-1, negative.data() + 8);
    EXPECT_FALSE(DrawAlphaImage(canvas, 0, 0, 0, negative));
    // A forged header whose pixel count overflows 64 bits when multiplied out.
    QByteArray forged = AlphaImage(2, 2, [](int, int) { return qRgba(1, 1, 1, 255); });
    // Width times height times 4 is then 2^64 - 2^34 + 4, which wraps to a negative 64-bit number.
    // A plain test for enough bytes would let that pass, so the size has to be checked without the
    // full product.
    qToLittleEndian<int32_t>(0x7FFFFFFF, forged.data() + 4);
    qToLittleEndian<int32_t>(0x7FFFFFFF, forged.data() + 8);
    EXPECT_FALSE(DrawAlphaImage(canvas, 0, 0, 0, forged));
}

TEST(DrawAlphaImage, NavigationImagesAreWellFormed)
{
    for (int i = niFirst; i <= niLast; ++i) {
        const QByteArray &img = NavigationImage(static_cast<TNavImage>(i));
        // The pixel part is 24 * 24 * 4 = 2304 bytes. Offset 14, read below, holds the bits per
        // pixel.
        ASSERT_EQ(img.size(), 40 + 2304);
        const auto *p = reinterpret_cast<const uchar *>(img.constData());
        EXPECT_EQ(qFromLittleEndian<int32_t>(p + 4), 24);
        EXPECT_EQ(qFromLittleEndian<int32_t>(p + 8), 24);
        EXPECT_EQ(qFromLittleEndian<int16_t>(p + 14), 32);
        QImage canvas(24, 24, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        EXPECT_TRUE(DrawAlphaImage(canvas, 0, 0, 0, img));
        EXPECT_NE(canvas.pixel(12, 12), qRgb(255, 255, 255)) << i; // something is drawn at the middle
    }
    EXPECT_NE(NavigationImage(niFirst), NavigationImage(niLast));
}
