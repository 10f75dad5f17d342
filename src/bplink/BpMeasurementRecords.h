#pragma once
// The measurements a blood-pressure recorder delivered, as the wizard holds
// them: one byte block per measurement and, for the older recorder, one step
// block per measurement, index for index. Every field is read through a
// bounds-checked accessor: a short block reads as zeros beyond its end.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

enum TBpRecorderType { brtKx40 = 1, brtRt22m = 2 };

struct TBpRecorderData {
    int ChosenType = brtKx40; // 1 older recorder, anything else the newer one
    QList<QByteArray> MeasurementList;
    QList<QByteArray> StepList;
    // "Сохранять только актуальные данные исследования"
    bool KeepOnlyActual = true;
};

// Kx40MeasurementRecord, 22 bytes, big-endian numbers.
struct TKx40Measurement {
    bool Abpm = false;
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0;
    int Sad = 0, Mean = 0, Dad = 0, Hr = 0, Error = 0;
};
TKx40Measurement DecodeKx40Measurement(const QByteArray &record);

// Rt22mMeasurementBlock, little-endian numbers.
struct TRt22mMeasurement {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    bool Abpm = false, Extraordinary = false, Repeated = false, BatteryChanged = false;
    int OscError = 0, OscSad = 0, OscMean = 0, OscDad = 0, Hr = 0;
    int KorError = 0, KorSad = 0, KorDad = 0, KorHr = 0;
    int BatteryBefore = 0, BatteryAfter = 0;
};
TRt22mMeasurement DecodeRt22mMeasurement(const QByteArray &block);

// One usable entry of a block's channel slot table.
struct TRt22mChannel {
    uint32_t Kind = 0; // Rt22mChannelKind, 1..11 (others are left out)
    int32_t Rate = 0;
    int32_t Count = 0;
    QByteArray Data;
};
inline constexpr int kRt22mChannelTableOffset = 1024;
inline constexpr int kRt22mChannelSlots = 15;
inline constexpr int kRt22mChannelSlotSize = 32;
// Entries in slot order whose data lie wholly inside the block.
std::vector<TRt22mChannel> Rt22mChannels(const QByteArray &block);

// Date and time of a measurement: the one decoder behind the sorter, the
// description page and the card. An impossible date becomes 1 January 2000,
// an impossible time of day 12:00:00.
QDateTime GetMeasurementTime(const QByteArray &stream, int chosenType);

namespace BpRecords {

QDateTime MeasurementTimeAt(const TBpRecorderData &data, int index);
bool IsAbpmMeasurement(const TBpRecorderData &data, int index);
// Time of the first / last ABPM entry in list order; invalid when none.
QDateTime FirstAbpmTime(const TBpRecorderData &data);
QDateTime LastAbpmTime(const TBpRecorderData &data);
int CompareDays(const QDateTime &first, const QDateTime &second);

int GetMeasurementCount(const TBpRecorderData &data);
int GetSuccessfulMeasurementCount(const TBpRecorderData &data);

// Older recorder: measurements that came without their step block (a
// recorder that stalled in the step read-out), and the line that tells the
// user so; empty when none is missing.
int GetMissingStepCount(const TBpRecorderData &data);
QString MissingStepText(const TBpRecorderData &data);

// After an older recorder's read-out: a step list shorter than the
// measurement list is padded with empty blocks, so that no block lands on
// another measurement; `log` hears both counts when they differ.
void MatchStepList(TBpRecorderData &data, const std::function<void(const QString &)> &log = {});

void DeleteMeasurement(TBpRecorderData &data, int index);
// Stable order by time; the step list follows the same permutation.
void SortMeasurementsByTime(TBpRecorderData &data);
// Drops what does not belong to the current exam (see the work-mode page).
void KeepActualMeasurements(TBpRecorderData &data);

} // namespace BpRecords
