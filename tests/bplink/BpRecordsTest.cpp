#include "BpLinkFixture.h"
#include "bplink/BpMeasurementRecords.h"

#include <QFile>

using namespace BpRecords;

namespace {

QByteArray Kx40Record(bool abpm, int year, int month, int day, int hour, int minute, int error = 0, int sad = 120)
{
    QByteArray r(22, '\0');
    r[0] = char(abpm);
    r[1] = 7;
    r[3] = char(year >> 8);
    r[4] = char(year & 0xFF);
    r[5] = char(month);
    r[6] = char(day);
    r[7] = char(hour);
    r[8] = char(minute);
    r[9] = 8;
    r[11] = char(sad >> 8);
    r[12] = char(sad & 0xFF);
    r[17] = 9;
    r[21] = char(error);
    return r;
}

QByteArray Rt22mBlock(bool abpm, const QDateTime &when, int oscError = 0)
{
    Rt22mSimMeasurement m;
    m.Abpm = abpm;
    m.When = when;
    m.OscError = oscError;
    return Rt22mRecorderSim::MakeBlock(m);
}

QDateTime At(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2016, 5, day), QTime(hour, minute));
}

TBpRecorderData Kx40List(const std::vector<QByteArray> &records)
{
    TBpRecorderData d;
    d.ChosenType = brtKx40;
    for (size_t i = 0; i < records.size(); ++i) {
        d.MeasurementList << records[i];
        d.StepList << QByteArray(120, char('A' + i));
    }
    return d;
}

QList<int> Days(const TBpRecorderData &d)
{
    QList<int> days;
    for (int i = 0; i < d.MeasurementList.size(); ++i)
        days << MeasurementTimeAt(d, i).date().day();
    return days;
}

} // namespace

TEST(BpRecords, MeasurementTimeFallsBackForImpossibleValues)
{
    const struct {
        QByteArray bytes;
        int type;
        QDateTime expected;
    } cases[] = {
        {Kx40Record(false, 2015, 3, 5, 9, 7), brtKx40, QDateTime(QDate(2015, 3, 5), QTime(9, 7))},
        {Kx40Record(false, 2015, 13, 5, 9, 7), brtKx40, QDateTime(QDate(2000, 1, 1), QTime(9, 7))},
        {Kx40Record(false, 2015, 2, 30, 25, 7), brtKx40, QDateTime(QDate(2000, 1, 1), QTime(12, 0))},
        {Kx40Record(false, 2015, 3, 5, 9, 60), brtKx40, QDateTime(QDate(2015, 3, 5), QTime(12, 0))},
        {QByteArray(5, '\x07'), brtKx40, QDateTime(QDate(2000, 1, 1), QTime(0, 0))}, // short record
        {Rt22mBlock(true, At(12, 10, 30)), brtRt22m, At(12, 10, 30)},
        {QByteArray(10, '\0'), brtRt22m, QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetMeasurementTime(c.bytes, c.type), c.expected) << c.expected.toString().toStdString();

    // The newer recorder's fields are taken modulo their ranges: month 13 is
    // month 0, no date; hour 26 is hour 2.
    QByteArray b = Rt22mBlock(true, At(12, 10, 30));
    b[30] = 13;
    EXPECT_EQ(GetMeasurementTime(b, brtRt22m), QDateTime(QDate(2000, 1, 1), QTime(10, 30)));
    b = Rt22mBlock(true, At(12, 10, 30));
    b[32] = 26;
    b[31] = char(0xE0 | 12);
    EXPECT_EQ(GetMeasurementTime(b, brtRt22m), QDateTime(QDate(2016, 5, 12), QTime(2, 30)));
}

TEST(BpRecords, SortIsStableAndStepsFollowTheirMeasurements)
{
    TBpRecorderData d = Kx40List({Kx40Record(1, 2016, 5, 12, 10, 0, 0, 101), Kx40Record(1, 2016, 5, 12, 9, 0, 0, 102),
                                  Kx40Record(1, 2016, 5, 12, 10, 0, 0, 103), Kx40Record(1, 2016, 13, 1, 8, 0, 0, 104)});
    SortMeasurementsByTime(d);
    QList<int> sads;
    for (const QByteArray &m : d.MeasurementList)
        sads << DecodeKx40Measurement(m).Sad;
    EXPECT_EQ(sads, QList<int>({104, 102, 101, 103})); // invalid date first, equal times in delivery order
    EXPECT_EQ(d.StepList[0][0], 'D');
    EXPECT_EQ(d.StepList[1][0], 'B');
    EXPECT_EQ(d.StepList[2][0], 'A');
    EXPECT_EQ(d.StepList[3][0], 'C');
}

TEST(BpRecords, ShortStepListIsPaddedAndSortedWithoutShifting)
{
    // As read: measurement 2 lost its block. Written as the protocol stands,
    // sorting would index past the step list and the card would not be made.
    TBpRecorderData d = Kx40List({Kx40Record(1, 2016, 5, 12, 11, 0), Kx40Record(1, 2016, 5, 12, 9, 0),
                                  Kx40Record(1, 2016, 5, 12, 10, 0)});
    d.StepList.removeLast();
    // Missing and empty blocks alike are measurements without cuff data.
    EXPECT_EQ(GetMissingStepCount(d), 1);
    EXPECT_EQ(MissingStepText(d), "Не считаны данные манжеты для 1 из 3 измерений");
    QStringList log;
    MatchStepList(d, [&](const QString &l) { log << l; });
    EXPECT_EQ(MissingStepText(d), "Не считаны данные манжеты для 1 из 3 измерений");
    EXPECT_EQ(log, QStringList({"Измерений: 3, блоков ступенек: 2"}));
    SortMeasurementsByTime(d);
    ASSERT_EQ(d.StepList.size(), 3);
    EXPECT_EQ(d.StepList[0][0], 'B');
    EXPECT_TRUE(d.StepList[1].isEmpty()); // 10:00 had none
    EXPECT_EQ(d.StepList[2][0], 'A');
    DeleteMeasurement(d, 1);
    EXPECT_EQ(d.StepList.size(), 2);
    EXPECT_EQ(MissingStepText(d), ""); // the card holds none without
    d.ChosenType = brtRt22m;             // the newer recorder has no step blocks
    d.StepList.clear();
    EXPECT_EQ(GetMissingStepCount(d), 0);
    DeleteMeasurement(d, 7); // outside: nothing happens
    EXPECT_EQ(d.MeasurementList.size(), 2);
}

TEST(BpRecords, KeepActualMeasurements)
{
    // ABPM on 3 and 4 May, manual on 1, 3 and 5 May.
    TBpRecorderData d = Kx40List({Kx40Record(0, 2016, 5, 1, 8, 0), Kx40Record(1, 2016, 5, 3, 8, 0),
                                  Kx40Record(0, 2016, 5, 3, 12, 0), Kx40Record(1, 2016, 5, 4, 8, 0),
                                  Kx40Record(0, 2016, 5, 5, 8, 0)});
    TBpRecorderData off = d;
    KeepActualMeasurements(d);
    EXPECT_EQ(Days(d), QList<int>({3, 3, 4}));
    EXPECT_EQ(d.StepList.size(), 3);
    EXPECT_EQ(d.StepList[1][0], 'C');
    off.KeepOnlyActual = false;
    KeepActualMeasurements(off);
    EXPECT_EQ(off.MeasurementList.size(), 5);

    // No ABPM: the seven calendar days up to the last measurement.
    TBpRecorderData manual;
    manual.ChosenType = brtRt22m;
    for (const QDateTime &t : {At(2, 23, 59), At(3, 23, 59), At(4, 0, 0), At(7, 12), At(10, 8)})
        manual.MeasurementList << Rt22mBlock(false, t);
    KeepActualMeasurements(manual);
    EXPECT_EQ(Days(manual), QList<int>({4, 7, 10}));

    TBpRecorderData empty;
    KeepActualMeasurements(empty);
    EXPECT_TRUE(empty.MeasurementList.isEmpty());
}

TEST(BpRecords, CountsAndAbpmTimes)
{
    TBpRecorderData d;
    EXPECT_EQ(GetSuccessfulMeasurementCount(d), 0);
    d.ChosenType = brtRt22m;
    d.MeasurementList << Rt22mBlock(false, At(1, 8)) << Rt22mBlock(true, At(2, 8), 3) << Rt22mBlock(true, At(3, 8), -1);
    EXPECT_EQ(GetMeasurementCount(d), 3);
    EXPECT_EQ(GetSuccessfulMeasurementCount(d), 1);
    EXPECT_EQ(FirstAbpmTime(d), At(2, 8));
    EXPECT_EQ(LastAbpmTime(d), At(3, 8));
    EXPECT_EQ(CompareDays(At(2, 23), At(2, 1)), 0);
    EXPECT_EQ(CompareDays(At(3, 0), At(2, 23)), 1);
    EXPECT_EQ(CompareDays(At(1, 0), At(2, 0)), -1);
}

TEST(BpRecords, ChannelSlotsOutsideTheBlockAreSkipped)
{
    QByteArray block(4096, '\0');
    auto slot = [&block](int i, uint32_t kind, uint32_t length, uint32_t offset) {
        const int at = 1024 + i * 32;
        const uint32_t fields[] = {kind, length, 100, length / 2, 0, offset};
        for (int f = 0; f < 6; ++f)
            for (int b = 0; b < 4; ++b)
                block[at + f * 4 + b] = char(fields[f] >> (8 * b));
    };
    slot(0, 9, 16, 4096 - 16);      // ends exactly at the block's end: kept
    slot(1, 9, 17, 4096 - 16);      // one byte beyond: skipped
    slot(2, 10, 0xFFFFFF80u, 0x100); // offset + length wraps in 32 bits: skipped
    slot(3, 12, 16, 2000);          // unknown kind: no channel, later slots go on
    slot(4, 0, 16, 2000);
    slot(5, 7, 8, 2000);
    slot(6, 7, 8, 2100);            // a kind may appear twice
    slot(7, 3, 8, 4096);            // offset at the end: skipped
    const auto channels = Rt22mChannels(block);
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[0].Kind, 9u);
    EXPECT_EQ(channels[0].Data.size(), 16);
    EXPECT_EQ(channels[1].Kind, 7u);
    EXPECT_EQ(channels[2].Kind, 7u);
    // A block too short for the slot table yields nothing.
    EXPECT_TRUE(Rt22mChannels(QByteArray(1100, '\x09')).empty());
}
