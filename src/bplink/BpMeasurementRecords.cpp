/*
 * Turns the raw byte blocks of both recorder types into values and keeps the measurement list and
 * the older recorder's step list paired by index. The byte readers at the top feed the two
 * decoders, which feed GetMeasurementTime(); sorting, day comparison and trimming all rest on that
 * time. ChosenType selects the layout throughout, so it must match the blocks in the list. Padding
 * the step list comes before work on the pairs, and trimming expects a list already sorted by
 * time.
 */
#include "BpMeasurementRecords.h"
#include "BpRecorderWire.h"

#include <algorithm>
#include <numeric>

namespace {

// Any offset outside the block, negative ones included, gives 0, so the decoders need no length
// check of their own.
uint8_t U8(const QByteArray &b, qsizetype at)
{
    return at >= 0 && at < b.size() ? uint8_t(b[at]) : 0;
}

// High byte first: 07 E8 gives 0x07E8 = 2024. Each byte is checked by itself, so a block that ends
// between the two still yields its high byte.
int Be16(const QByteArray &b, qsizetype at)
{
    return int(U8(b, at)) << 8 | U8(b, at + 1);
}

int Le16(const QByteArray &b, qsizetype at)
{
    return int(U8(b, at)) | int(U8(b, at + 1)) << 8;
}

// Goes through 16 bits to recover the sign: FF FF gives -1, not 65535.
int LeS16(const QByteArray &b, qsizetype at)
{
    return int(int16_t(uint16_t(Le16(b, at))));
}

// Each byte is widened to unsigned before the shift; a top byte of 0x80 or more would otherwise
// run into the sign bit of an int.
uint32_t Le32(const QByteArray &b, qsizetype at)
{
    return uint32_t(U8(b, at)) | uint32_t(U8(b, at + 1)) << 8 | uint32_t(U8(b, at + 2)) << 16 |
           uint32_t(U8(b, at + 3)) << 24;
}

// Date and time are replaced independently: 30 February 2024, 10:15:00 becomes 1 January 2000,
// 10:15:00. The year has its own check because QDate also accepts years outside 1 to 9999.
QDateTime ValidatedTime(int year, int month, int day, int hour, int minute, int second)
{
    QDate date(year, month, day);
    if (year < 1 || year > 9999 || !date.isValid())
        date = QDate(2000, 1, 1);
    QTime time(hour, minute, second);
    if (!time.isValid())
        time = QTime(12, 0, 0);
    return QDateTime(date, time);
}

bool InRange(const TBpRecorderData &data, int index)
{
    return index >= 0 && index < data.MeasurementList.size();
}

} // namespace

TKx40Measurement DecodeKx40Measurement(const QByteArray &r)
{
    TKx40Measurement m;
    m.Abpm = U8(r, 0) != 0;
    m.Year = Be16(r, 3);
    m.Month = U8(r, 5);
    m.Day = U8(r, 6);
    m.Hour = U8(r, 7);
    m.Minute = U8(r, 8);
    m.Sad = Be16(r, 11);
    m.Mean = Be16(r, 13);
    m.Dad = Be16(r, 15);
    m.Hr = Be16(r, 19);
    m.Error = U8(r, 21);
    return m;
}

// The two error fields are read as signed numbers, the other 16-bit fields as unsigned.
TRt22mMeasurement DecodeRt22mMeasurement(const QByteArray &b)
{
    TRt22mMeasurement m;
    m.Year = Le16(b, 28);
    m.Month = U8(b, 30);
    m.Day = U8(b, 31);
    m.Hour = U8(b, 32);
    m.Minute = U8(b, 33);
    m.Second = U8(b, 34);
    m.Abpm = U8(b, 36) != 0;
    m.Extraordinary = U8(b, 37) != 0;
    m.Repeated = U8(b, 38) != 0;
    m.OscError = LeS16(b, 40);
    m.OscSad = Le16(b, 42);
    m.OscMean = Le16(b, 44);
    m.OscDad = Le16(b, 46);
    m.Hr = Le16(b, 48);
    m.KorError = LeS16(b, 52);
    m.KorSad = Le16(b, 54);
    m.KorDad = Le16(b, 56);
    m.KorHr = Le16(b, 58);
    m.BatteryChanged = U8(b, 61) != 0;
    m.BatteryBefore = Le16(b, 64);
    m.BatteryAfter = Le16(b, 66);
    return m;
}

std::vector<TRt22mChannel> Rt22mChannels(const QByteArray &block)
{
    std::vector<TRt22mChannel> channels;
    const uint64_t size = uint64_t(block.size());
    for (int i = 0; i < kRt22mChannelSlots; ++i) {
        const qsizetype at = kRt22mChannelTableOffset + qsizetype(i) * kRt22mChannelSlotSize;
        // Slots lie in ascending order, so once one does not fit, no later one can. The whole
        // table takes 15 × 32 = 480 bytes and ends at offset 1504.
        if (at + kRt22mChannelSlotSize > block.size())
            break;
        const uint32_t kind = Le32(block, at);
        // In a block of 2000 bytes, offset 1900 with length 100 is accepted and length 101 is
        // skipped. The offset is tested first, so the subtraction cannot go below zero.
        const uint32_t length = Le32(block, at + 4);
        const uint32_t offset = Le32(block, at + 20);
        // Offset and length are checked apart, so no sum can wrap past the block.
        if (length == 0 || offset >= size || length > size - offset)
            continue;
        if (kind < 1 || kind > 11)
            continue;
        TRt22mChannel c;
        c.Kind = kind;
        c.Rate = int32_t(Le32(block, at + 8));
        c.Count = int32_t(Le32(block, at + 12));
        c.Data = block.mid(qsizetype(offset), qsizetype(length));
        channels.push_back(std::move(c));
    }
    return channels;
}

QDateTime GetMeasurementTime(const QByteArray &stream, int chosenType)
{
    if (chosenType == brtKx40) {
        const TKx40Measurement m = DecodeKx40Measurement(stream);
        return ValidatedTime(m.Year, m.Month, m.Day, m.Hour, m.Minute, 0);
    }
    const TRt22mMeasurement m = DecodeRt22mMeasurement(stream);
    // Fields are folded into range instead of rejected: hour 25 reads as 1, so the 12:00 fallback
    // is not reached here. Month 13 folds to 0 and day 0 stays 0; both make the date invalid and
    // give 1 January 2000.
    return ValidatedTime(m.Year % 10000, m.Month % 13, m.Day & 0x1F, m.Hour % 24, m.Minute % 60, m.Second % 60);
}

namespace BpRecords {

QDateTime MeasurementTimeAt(const TBpRecorderData &data, int index)
{
    return InRange(data, index) ? GetMeasurementTime(data.MeasurementList[index], data.ChosenType) : QDateTime();
}

bool IsAbpmMeasurement(const TBpRecorderData &data, int index)
{
    if (!InRange(data, index))
        return false;
    const QByteArray &m = data.MeasurementList[index];
    // The same flag bytes that the two decoders read into Abpm, taken directly to spare a full
    // decode.
    return data.ChosenType == brtKx40 ? U8(m, 0) != 0 : U8(m, 36) != 0;
}

QDateTime FirstAbpmTime(const TBpRecorderData &data)
{
    for (int i = 0; i < data.MeasurementList.size(); ++i)
        if (IsAbpmMeasurement(data, i))
            return MeasurementTimeAt(data, i);
    return {};
}

QDateTime LastAbpmTime(const TBpRecorderData &data)
{
    for (int i = int(data.MeasurementList.size()) - 1; i >= 0; --i)
        if (IsAbpmMeasurement(data, i))
            return MeasurementTimeAt(data, i);
    return {};
}

// Compares calendar days and ignores the time of day: 23:59 against 00:01 of the next day gives
// -1.
int CompareDays(const QDateTime &first, const QDateTime &second)
{
    const QDate a = first.date(), b = second.date();
    return a > b ? 1 : a < b ? -1 : 0;
}

int GetMeasurementCount(const TBpRecorderData &data)
{
    return int(data.MeasurementList.size());
}

int GetSuccessfulMeasurementCount(const TBpRecorderData &data)
{
    int count = 0;
    for (const QByteArray &m : data.MeasurementList) {
        // For the newer recorder this is the field decoded as OscError; KorError plays no part in
        // the count.
        const int error = data.ChosenType == brtKx40 ? U8(m, 21) : LeS16(m, 40);
        if (error == 0)
            ++count;
    }
    return count;
}

int GetMissingStepCount(const TBpRecorderData &data)
{
    if (data.ChosenType != brtKx40)
        return 0;
    int count = 0;
    // An absent block and an empty one count alike, so the result is the same before and after
    // MatchStepList(): 5 measurements with 3 filled blocks give 2.
    for (qsizetype i = 0; i < data.MeasurementList.size(); ++i)
        if (i >= data.StepList.size() || data.StepList[i].isEmpty())
            ++count;
    return count;
}

QString MissingStepText(const TBpRecorderData &data)
{
    const int missing = GetMissingStepCount(data);
    if (missing == 0)
        return {};
    return QStringLiteral("Не считаны данные манжеты для %1 из %2 измерений")
        .arg(missing)
        .arg(GetMeasurementCount(data));
}

void MatchStepList(TBpRecorderData &data, const std::function<void(const QString &)> &log)
{
    if (data.ChosenType != brtKx40)
        return;
    const qsizetype measurements = data.MeasurementList.size();
    const qsizetype steps = data.StepList.size();
    if (steps == measurements)
        return;
    if (log)
        log(QStringLiteral("Измерений: %1, блоков ступенек: %2").arg(measurements).arg(steps));
    // Pads at the end only; a step list longer than the measurement list keeps its surplus blocks.
    while (data.StepList.size() < measurements)
        data.StepList.append(QByteArray());
}

void DeleteMeasurement(TBpRecorderData &data, int index)
{
    if (!InRange(data, index))
        return;
    data.MeasurementList.removeAt(index);
    // The same index leaves both lists, or later steps would pair with the wrong measurement. The
    // step list may be shorter, hence its own bound.
    if (data.ChosenType == brtKx40 && index < data.StepList.size())
        data.StepList.removeAt(index);
}

void SortMeasurementsByTime(TBpRecorderData &data)
{
    const int n = int(data.MeasurementList.size());
    std::vector<QDateTime> times(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        times[size_t(i)] = MeasurementTimeAt(data, i);
    // Sorts indexes rather than blocks so that one permutation serves both lists: times 10:00,
    // 08:00, 09:00 give the order 1, 2, 0. Equal times, such as several replaced dates, keep their
    // list order.
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return times[size_t(a)] < times[size_t(b)]; });

    QList<QByteArray> measurements;
    measurements.reserve(n);
    for (int i : order)
        measurements.append(data.MeasurementList[i]);
    data.MeasurementList = std::move(measurements);
    if (data.ChosenType == brtKx40 && !data.StepList.isEmpty()) {
        // Blocks beyond the last measurement pair with none and keep their place.
        QList<QByteArray> steps;
        steps.reserve(data.StepList.size());
        // A measurement without a step block gets an empty one, so that the following blocks stay
        // with their measurements.
        for (int i : order)
            steps.append(i < data.StepList.size() ? data.StepList[i] : QByteArray());
        for (qsizetype i = n; i < data.StepList.size(); ++i)
            steps.append(data.StepList[i]);
        data.StepList = std::move(steps);
    }
}

void KeepActualMeasurements(TBpRecorderData &data)
{
    if (!data.KeepOnlyActual || data.MeasurementList.isEmpty())
        return;
    // Both limits are taken before anything is deleted. Entries without the ABPM flag stay too if
    // their day lies between them.
    const QDateTime first = FirstAbpmTime(data);
    if (first.isValid()) {
        const QDateTime last = LastAbpmTime(data);
        // Runs from the end, so a deletion does not shift the entries still to be visited.
        for (int i = int(data.MeasurementList.size()) - 1; i >= 0; --i) {
            const QDateTime t = MeasurementTimeAt(data, i);
            if (CompareDays(t, last) > 0 || CompareDays(t, first) < 0)
                DeleteMeasurement(data, i);
        }
        return;
    }
    // With no ABPM entry, the last measurement's day and the six before it stay: if the last is on
    // the 10th, the 4th is kept and the 3rd dropped.
    const QDateTime from = MeasurementTimeAt(data, int(data.MeasurementList.size()) - 1).addDays(-6);
    for (int i = int(data.MeasurementList.size()) - 1; i >= 0; --i)
        if (CompareDays(MeasurementTimeAt(data, i), from) < 0)
            DeleteMeasurement(data, i);
}

} // namespace BpRecords
