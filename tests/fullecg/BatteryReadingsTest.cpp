// Battery readings as the user reads them: the information window's lowest
// and highest level over the minutes that recorded, and the battery view's
// cursor box written with the user's decimal separator.
#include "fullecg/BatteryView.h"
#include "fullecg/RawFileInfo.h"
#include "fullecg/RawUnit.h"

#include "RawInfoLines.h"
#include "RawRecordingWriter.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

namespace W = RawRecordingWriter;
using namespace FullEcg;

namespace {

class TLocaleScope
{
public:
    explicit TLocaleScope(const QLocale &l) : Old(QLocale()) { QLocale::setDefault(l); }
    ~TLocaleScope() { QLocale::setDefault(Old); }

private:
    QLocale Old;
};

// Battery code of frame f: well above zero, so a pause's zeros cannot pass for a reading.
int BatteryCode(int64_t f)
{
    return 2600 + int((f * 7919) % 700);
}

// V6 frames of one channel at 200 Hz with the battery codes above.
QByteArray Frames(int frameSize, int64_t first, int64_t count)
{
    QByteArray s = W::V6Frames(1, 200, frameSize, first, count);
    for (int64_t k = 0; k < count; ++k) {
        auto *t = reinterpret_cast<uint8_t *>(s.data()) + k * frameSize + frameSize - 8;
        const int v = BatteryCode(first + k);
        t[4] = uint8_t((t[4] & 0x0F) | ((v & 0x0F) << 4));
        t[5] = uint8_t(v >> 4);
    }
    return s;
}

} // namespace

// 90 s of data from 10:00:00, a pause, and a minute more from 10:05:00: the
// minutes 10:01 (half a pause) to 10:04 read zeros in their records, yet the
// window's lowest level is the lowest one the recorder measured.
TEST(BatteryReadings, InfoWindowExtremesOverRecordedMinutesOnly)
{
    const int F = W::V6MinFrameSize(1, 200);
    QByteArray f = W::Chunk(256, 1, W::TextPayload(W::V6HeaderKeys(1, 200)));
    f += W::DataChunks(1, Frames(F, 0, 9000), {4000});
    f += W::Chunk(256, 1, W::TextPayload(W::EventKeys("exam_continue", "2024-03-05, 10:05:00")));
    f += W::DataChunks(1, Frames(F, 9000, 6000), {4000});
    const QString path = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("battery-pause.raw"));
    ASSERT_TRUE(TestFiles::WriteBytes(path, f));
    TRawData raw;
    ASSERT_EQ(raw.Load(path, 120), 0) << raw.GetErrorText().toStdString();
    raw.PrepareView();
    ASSERT_EQ(raw.GetBatLevelCount(), 6);
    EXPECT_EQ(raw.GetBatLevelMin(1), 0); // the record keeps the pause's zeros
    EXPECT_EQ(raw.GetBatLevelMax(3), 0);

    int64_t lo = -1, hi = -1;
    int loMv = 0, hiMv = 0;
    for (int64_t fr = 0; fr < 15000; ++fr) {
        const int mv = BatteryCode(fr) * 3300 / 4095;
        const int64_t minute = fr < 9000 ? fr / 6000 : 5 + (fr - 9000) / 6000;
        if (lo < 0 || mv < loMv)
            lo = minute, loMv = mv;
        if (hi < 0 || mv > hiMv)
            hi = minute, hiMv = mv;
    }
    auto text = [](int mv, int64_t minute) {
        return QString::number(mv / 1000.0, 'f', 2) + QStringLiteral(" В (10:0%1)").arg(minute);
    };
    const auto lines = RawFileInfo::Build(raw, 10, 0);
    EXPECT_EQ(ValueOf(lines, QStringLiteral("Мин. уровень батареи:")), text(loMv, lo));
    EXPECT_EQ(ValueOf(lines, QStringLiteral("Макс. уровень батареи:")), text(hiMv, hi));

    int32_t mn = 0, mx = 0;
    EXPECT_FALSE(raw.GetRecordedBatRange(3, mn, mx));
    ASSERT_TRUE(raw.GetRecordedBatRange(1, mn, mx));
    EXPECT_GT(mn, 2000);
}

TEST(BatteryReadings, CursorBoxUsesTheUserSeparatorScaleKeepsThePoint)
{
    TestApp::EnsureApp();
    {
        TLocaleScope ru(QLocale(QLocale::Russian, QLocale::Russia));
        EXPECT_EQ(BatteryLevelLine(870), QStringLiteral("Уровень батареи = 0,87 В"));
    }
    {
        TLocaleScope c(QLocale::c());
        EXPECT_EQ(BatteryLevelLine(2345), QStringLiteral("Уровень батареи = 2.35 В"));
    }
}

// The box is drawn from the line above: with a comma separator it differs
// from the one drawn with a point, while the scale column is the same.
TEST(BatteryReadings, CursorBoxPixelsFollowTheSeparator)
{
    TestApp::EnsureApp();
    TBatteryPlotInput in;
    in.Levels = {870, 870, 870};
    in.Scale = BatteryScale(870);
    in.CursorTimeText = QStringLiteral("10:00");
    auto draw = [&in](const QLocale &l) {
        TLocaleScope scope(l);
        QImage plot(400, 200, QImage::Format_RGB16);
        DrawBatteryPlot(plot, in);
        QImage scale(48, 200, QImage::Format_RGB16);
        DrawBatteryScale(scale, 0, in.Scale);
        return std::make_pair(plot, scale);
    };
    const auto [commaPlot, commaScale] = draw(QLocale(QLocale::Russian, QLocale::Russia));
    const auto [pointPlot, pointScale] = draw(QLocale::c());
    EXPECT_NE(commaPlot, pointPlot);
    EXPECT_EQ(commaScale, pointScale);
}
