/*
 * Turns a loaded recording into label and value pairs for display, holding no state of its own.
 * Build first handles a recording that is not loaded, then scans the battery minutes for their
 * extremes, and last assembles the lines in display order. FormatDuration and BatteryText shape
 * the figures that need more than a plain number, both through Pad.
 */
#include "RawFileInfo.h"

#include "RawUnit.h"

#include <QDir>
#include <QFileInfo>

namespace RawFileInfo {

namespace {

// Fills with zeros on the left up to `width`, so 7 at width 3 gives "007"; a longer number is not
// cut.
QString Pad(int64_t value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// A battery level in millivolts with the clock time of its minute.
QString BatteryText(int32_t millivolts, int minute, int startHour, int startMinute)
{
    // Minutes are counted from the start hour, then carried into hours that wrap at midnight: a
    // start of 22:50 and minute 95 give a total of 145, so hour (2 + 22) % 24 = 0 and minute 25,
    // shown as 00:25.
    const int64_t total = int64_t(startMinute) + minute;
    const int64_t hh = (total / 60 + startHour) % 24;
    const int64_t mm = total % 60;
    return QString::number(millivolts / 1000.0, 'f', 2) + QStringLiteral(" В (") + Pad(hh, 2) + QLatin1Char(':')
        + Pad(mm, 2) + QLatin1Char(')');
}

} // namespace

QString FormatDuration(int64_t count, int32_t rate)
{
    // Multiplying before dividing keeps the milliseconds: 22500125 samples at 250 Hz are 90000500
    // ms, shown as "1д 01:00:00.500". The rate is tested first, so zero never divides.
    const int64_t ms = rate > 0 && count > 0 ? count * 1000 / rate : 0;
    const int64_t days = ms / 86'400'000;
    QString text = Pad((ms / 3'600'000) % 24, 2) + QLatin1Char(':') + Pad((ms / 60'000) % 60, 2) + QLatin1Char(':')
        + Pad((ms / 1000) % 60, 2) + QLatin1Char('.') + Pad(ms % 1000, 3);
    if (days != 0)
        text.prepend(QString::number(days) + QStringLiteral("д "));
    return text;
}

std::vector<TLine> Build(const TRawData &raw, int startHour, int startMinute)
{
    const QString title = QStringLiteral("Информация о файле:");
    if (!raw.IsLoaded())
        return {{title, {}}, {}, {{}, QStringLiteral("Файл не загружен.")}};

    const QFileInfo file(raw.GetFileName());
    QString batMin = QStringLiteral("-");
    QString batMax = QStringLiteral("-");
    // The lowest and highest single reading over the minutes that recorded
    // something (a pause measured no battery); the first minute wins a tie.
    int lo = -1, hi = -1;
    int32_t loValue = 0, hiValue = 0;
    for (int k = 0; k < raw.GetBatLevelCount(); ++k) {
        int32_t mn = 0, mx = 0;
        if (!raw.GetRecordedBatRange(k, mn, mx))
            continue;
        // A negative index means no reading yet, so the first recorded minute sets both extremes
        // whatever its values. With minute 0 a pause, minute 1 at 3900 to 4000 and minute 2 at
        // 3850 to 4000, lo ends at 2 and hi at 1.
        if (lo < 0 || mn < loValue) {
            lo = k;
            loValue = mn;
        }
        if (hi < 0 || mx > hiValue) {
            hi = k;
            hiValue = mx;
        }
    }
    // Both indexes are set by the same first recorded minute, so testing one covers both; with
    // none recorded the dashes stay.
    if (lo >= 0) {
        batMin = BatteryText(loValue, lo, startHour, startMinute);
        batMax = BatteryText(hiValue, hi, startHour, startMinute);
    }
    return {
        {title, {}},
        {},
        {QStringLiteral("Имя файла:\t\t"), file.fileName()},
        {QStringLiteral("Расположение файла:\t"), QDir::toNativeSeparators(file.absolutePath())},
        // The recording shown, as loaded: the file at its name may since have
        // been deleted, cut or replaced by another one.
        {QStringLiteral("Размер файла:\t\t"), QString::number(raw.GetFileSize()) + QStringLiteral(" байт(а)")},
        {QStringLiteral("ID файла:\t\t"), QStringLiteral("%1").arg(raw.GetRecordingId(), 8, 16, QLatin1Char('0')).toUpper()},
        {},
        {QStringLiteral("Информация о исследовании:"), {}},
        {},
        {QStringLiteral("Длительность:\t\t"), FormatDuration(raw.GetSampleCount(), raw.GetSampleRate())},
        {QStringLiteral("Частота отсчетов:\t\t"), QString::number(raw.GetSampleRate()) + QStringLiteral(" Гц")},
        {QStringLiteral("Число отсчетов:\t\t"), QString::number(raw.GetSampleCount())},
        {QStringLiteral("Разрядность отсчетов:\t"), QStringLiteral("12 бит(а)")},
        {QStringLiteral("Число каналов:\t\t"), QString::number(raw.GetChannelCount())},
        {QStringLiteral("Мин. уровень батареи:\t"), batMin},
        {QStringLiteral("Макс. уровень батареи:\t"), batMax},
    };
}

} // namespace RawFileInfo
