#include "FullEcgView.h"

#include "Common/CommonUnit.h"

#include <QStringList>

#include <algorithm>

namespace FullEcg {

int MiniModeSeconds(int mode)
{
    static const int kSeconds[kMiniModeCount] = {60, 120, 300, 600, 1800, 3600};
    return kSeconds[std::clamp(mode, 0, kMiniModeCount - 1)];
}

int64_t MulDiv64(int64_t a, int64_t b, int64_t c)
{
    if (c == 0)
        return 0;
    // Rounded half away from zero, as the platform's MulDiv does.
    const __int128 p = static_cast<__int128>(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const __int128 ap = p < 0 ? -p : p;
    const __int128 ac = c < 0 ? -static_cast<__int128>(c) : c;
    const __int128 q = (ap + ac / 2) / ac;
    return static_cast<int64_t>(negative ? -q : q);
}

int64_t TFullEcgView::Clamp(int64_t a) const
{
    return std::clamp<int64_t>(a, 0, LastIndex());
}

int64_t TFullEcgView::SamplesToPixels(int64_t n) const
{
    return (n << (SpanIndex + 6)) / Rate();
}

int64_t TFullEcgView::PixelsToSamples(int64_t x) const
{
    return (x * Rate()) >> (SpanIndex + 6);
}

int64_t TFullEcgView::GetVisibleSampleCount() const
{
    return std::max<int64_t>(1, PixelsToSamples(MainWidth));
}

int TFullEcgView::GetVisibleRowCount() const
{
    return std::max(1, MiniHeight / std::max(1, RowHeight));
}

int64_t TFullEcgView::GetSamplesPerRow() const
{
    const int64_t rows = GetVisibleRowCount();
    return (MiniSpan() + rows - 1) / rows;
}

bool TFullEcgView::SetMainPosition(int64_t a)
{
    const int64_t last = LastIndex();
    CursorSample = Clamp(a);
    const int64_t visible = GetVisibleSampleCount();
    FirstSample = CursorSample + visible - 1 > last ? Clamp(SampleCount - visible) : CursorSample;
    LastSample = Clamp(FirstSample + visible - 1);
    const int64_t miniFirst = MiniFirstSample;
    if (FirstSample < MiniFirstSample)
        SetMiniPosition(FirstSample);
    if (LastSample > MiniLastSample)
        SetMiniPosition(LastSample - MiniSpan() + 1);
    return MiniFirstSample != miniFirst;
}

void TFullEcgView::SetMiniPosition(int64_t a)
{
    a = Clamp(a);
    const int64_t c = MiniSpan();
    if (a + c - 1 > LastIndex())
        a = Clamp(SampleCount - c);
    MiniFirstSample = a;
    MiniLastSample = Clamp(a + c - 1);
}

int64_t TFullEcgView::TimePosition(int64_t h, int64_t m, int64_t s, int64_t ms) const
{
    const int64_t r = Rate();
    return Clamp(MulDiv64(ms, r, 1000) + m * r * 60 + h * r * 3600 + s * r);
}

int64_t TFullEcgView::FragmentPosition(int64_t h, int64_t m, int64_t s, int64_t ms) const
{
    const int64_t r = Rate();
    // The fragment's time marks the end of its strip: start 3.62 s before it.
    return Clamp(MulDiv64(ms, r, 1000) + m * r * 60 + h * r * 3600 + s * r - MulDiv64(3620, r, 1000));
}

int64_t TFullEcgView::MinutePosition(int64_t h, int64_t m) const
{
    const int64_t r = Rate();
    return Clamp(m * r * 60 + h * r * 3600 - GetVisibleSampleCount() / 2);
}

int64_t TFullEcgView::NavTarget(TNavBox box) const
{
    const int64_t r = Rate();
    switch (box) {
    case nbToStart: return 0;
    case nbMinDown: return FirstSample - 60 * r;
    case nbSecDown: return FirstSample - r;
    case nbSecUp: return FirstSample + r;
    case nbMinUp: return FirstSample + 60 * r;
    default: return SampleCount;
    }
}

void TFullEcgView::SetSpanIndex(int i)
{
    SpanIndex = std::clamp(i, 0, 3);
    SetMainPosition(FirstSample);
}

void TFullEcgView::SetAmplitudeIndex(int i)
{
    AmplitudeIndex = std::clamp(i, 0, 4);
}

void TFullEcgView::SetMiniMode(int m)
{
    MiniMode = std::clamp(m, 0, kMiniModeCount - 1);
    SetMiniPosition(FirstSample);
    SetMainPosition(FirstSample);
}

void TFullEcgView::SetRowHeight(int h)
{
    RowHeight = std::clamp(h, 32, 128);
    SetMiniMode(FitMiniMode());
}

int TFullEcgView::FitMiniMode() const
{
    const int64_t target = int64_t(GetVisibleRowCount()) * MiniWidth / std::max(1, RowHeight / 2);
    int best = 5;
    int64_t distance = 7200;
    for (int m = 0; m < kMiniModeCount; ++m) {
        const int64_t d = std::abs(MiniModeSeconds(m) - target);
        if (d < distance) {
            distance = d;
            best = m;
        }
    }
    return best;
}

int64_t TFullEcgView::OverviewPosition(int x, int width) const
{
    if (SampleCount <= 0)
        return 0;
    return std::clamp<int64_t>(MulDiv64(x, SampleCount, std::max(1, width)), 0, SampleCount - 1);
}

int64_t TFullEcgView::MiniHeaderPosition(int y) const
{
    const int64_t p = GetSamplesPerRow() * (y / std::max(1, RowHeight)) + MiniFirstSample;
    return std::clamp<int64_t>(p, 0, std::max<int64_t>(0, SampleCount - 1));
}

int64_t TFullEcgView::MiniRowsPosition(int x, int y) const
{
    const int64_t spr = GetSamplesPerRow();
    const int64_t p = spr * (y / std::max(1, RowHeight)) + MiniFirstSample + int64_t(x) * spr / std::max(1, MiniWidth) -
                      GetVisibleSampleCount() / 2;
    return std::clamp<int64_t>(p, 0, std::max<int64_t>(0, SampleCount - 1));
}

QString ClockText(int64_t seconds)
{
    seconds %= 86400;
    if (seconds < 0)
        seconds += 86400;
    return IntToStrZeroPad(int(seconds / 3600), 2) + QLatin1Char(':') + IntToStrZeroPad(int(seconds / 60 % 60), 2) +
           QLatin1Char(':') + IntToStrZeroPad(int(seconds % 60), 2);
}

QString RecordingChangedText(int64_t clockSeconds)
{
    return QStringLiteral("Файл полной записи изменён на диске: начиная с %1 запись показать нельзя.")
        .arg(ClockText(clockSeconds));
}

QString RecordingGapText(int64_t fromClockSeconds, int64_t toClockSeconds)
{
    return QStringLiteral("Файл полной записи изменён на диске: с %1 по %2 запись показать нельзя.")
        .arg(ClockText(fromClockSeconds), ClockText(toClockSeconds));
}

QString RecordingReplacedText()
{
    return QStringLiteral("Файл полной записи заменён на диске другой записью: эту запись показать нельзя.");
}

QString RecordingDamagedText(int64_t clockSeconds)
{
    return QStringLiteral("Файл полной записи повреждён после %1: запись показана до этого времени.")
        .arg(ClockText(clockSeconds));
}

QString RecordingChangedText(const std::vector<TLostStretch> &stretches)
{
    // More than this many would not fit the line, nor be read.
    constexpr size_t kNamed = 3;
    if (stretches.empty())
        return QString();
    const TLostStretch &first = stretches.front();
    const TLostStretch &last = stretches.back();
    if (stretches.size() == 1)
        return last.ToEnd ? RecordingChangedText(last.From) : RecordingGapText(last.From, last.To);
    if (stretches.size() > kNamed) {
        if (last.ToEnd)
            return QStringLiteral("Файл полной записи изменён на диске в нескольких местах начиная с %1: эти места "
                                  "записи и всё с %2 до конца показать нельзя, остальное показано.")
                .arg(ClockText(first.From), ClockText(last.From));
        return QStringLiteral("Файл полной записи изменён на диске в нескольких местах между %1 и %2: эти места "
                              "записи показать нельзя, остальное показано.")
            .arg(ClockText(first.From), ClockText(last.To));
    }
    QStringList parts;
    for (const TLostStretch &s : stretches)
        parts << (s.ToEnd ? QStringLiteral("начиная с %1").arg(ClockText(s.From))
                          : QStringLiteral("с %1 по %2").arg(ClockText(s.From), ClockText(s.To)));
    const QString lastPart = parts.takeLast();
    return QStringLiteral("Файл полной записи изменён на диске: %1 и %2 запись показать нельзя.")
        .arg(parts.join(QStringLiteral(", ")), lastPart);
}

QString RecordingUnreachableText(int64_t clockSeconds, const QString &cause)
{
    return QStringLiteral("Файл полной записи стал недоступен (%1): запись с %2 показать нельзя, пока он не станет "
                          "доступен снова.")
        .arg(cause, ClockText(clockSeconds));
}

} // namespace FullEcg
