// Per-minute series derived on load: heart rate (from the header and from
// the RR intervals), extremes, ST levels, the marked day or night period, and
// the range rules and modified flags of the accessors.
#include "CardTestUtil.h"

#include <gtest/gtest.h>
#include <ctime>

#include <functional>

using namespace CardTest;

// Header values are RR in hundredths of a second and turn back into rates as 6000 / RR, at most
// 255: 75 gives 80, 80 gives 75, and 23 would give 260. The first 0 ends the recording, so the 90
// after it is never counted.
TEST(MinuteHeartRate, FromHeaderUntilTheFirstZero)
{
    // No minutes are filled in by the writer, so the five bytes copied below are the ones that
    // count.
    LegacyCardWriter w(0);
    const uint8_t rr[] = {75, 80, 23, 0, 90};
    std::copy(std::begin(rr), std::end(rr), w.Header.MinuteRr);
    auto card = Load(w);
    ASSERT_TRUE(card);
    ASSERT_EQ(card->GetMinuteCount(), 3);
    EXPECT_EQ(card->GetMinuteHr(0), 80);
    EXPECT_EQ(card->GetMinuteHr(1), 75);
    EXPECT_EQ(card->GetMinuteHr(2), 255);
    EXPECT_EQ(card->GetMinuteHr(3), 0);
    EXPECT_EQ(card->GetHrMin(), 75);
    EXPECT_EQ(card->GetHrMinMinute(), 1);
    // The capped 255 takes part in the extremes like any other rate.
    EXPECT_EQ(card->GetHrMax(), 255);
    EXPECT_EQ(card->GetHrMaxMinute(), 2);
}

// RR 100 is rate 60 and RR 50 is rate 120. Both come back in later minutes, and a tie must not
// move the extreme away from its first minute.
TEST(MinuteHeartRate, ExtremesKeepTheFirstMinute)
{
    LegacyCardWriter w(0);
    const uint8_t rr[] = {100, 50, 100, 50, 100};
    std::copy(std::begin(rr), std::end(rr), w.Header.MinuteRr);
    auto card = Load(w);
    EXPECT_EQ(card->GetHrMinMinute(), 0);
    EXPECT_EQ(card->GetHrMaxMinute(), 1);
}

// When there is an RR stream, both the rates and the minute count come from it. Intervals adding
// up to 125 s or 128 s give three minutes, the started last one included, and the last minute
// still shows a full-minute rate.
TEST(MinuteHeartRate, FromRrIntervalsReplacesTheHeader)
{
    struct Case {
        std::vector<std::pair<int, uint8_t>> rr;
        std::vector<int> rates;
    };
    const Case cases[] = {
        {std::vector<std::pair<int, uint8_t>>(125, {1000, 0}), {61, 60, 60}},
        {std::vector<std::pair<int, uint8_t>>(160, {800, 0}), {75, 75, 75}},
        {{{700, 0}}, {1}},
    };
    for (const Case &c : cases) {
        LegacyCardWriter w(30); // the header claims 30 minutes
        w.Siblings[TEcgCard::StreamRrn] = LegacyCardWriter::EncodeRrn(c.rr);
        auto card = Load(w);
        ASSERT_TRUE(card);
        // The count must follow the intervals and not the 30 minutes of the header; it also keeps
        // the loop below within the recorded minutes.
        ASSERT_EQ(card->GetMinuteCount(), static_cast<int>(c.rates.size()));
        for (size_t m = 0; m < c.rates.size(); ++m)
            EXPECT_EQ(card->GetMinuteHr(static_cast<int>(m)), c.rates[m]) << c.rr.size() << " intervals, minute " << m;
    }
}

TEST(MinuteHeartRate, FlaggedBeatsDoNotPullTheMean)
{
    // Steady 800 ms with a recorder-flagged short beat and its compensating
    // pause every ten beats: the merged pair equals two normal beats, so the
    // rate stays at 75.
    std::vector<std::pair<int, uint8_t>> rr;
    // The early beat of 300 ms and the pause of 1300 ms add up to 1600, two beats of 800. Each ten
    // rounds last 8.8 s, so the 300 rounds cover 264 s, over four minutes.
    for (int i = 0; i < 300; ++i) {
        if (i % 10 == 5) {
            rr.push_back({300, 255});
            rr.push_back({1300, 0});
        } else {
            rr.push_back({800, 0});
        }
    }
    LegacyCardWriter w(5);
    w.Siblings[TEcgCard::StreamRrn] = LegacyCardWriter::EncodeRrn(rr);
    auto card = Load(w);
    ASSERT_TRUE(card);
    ASSERT_GE(card->GetMinuteCount(), 3);
    // One beat either way is allowed, since a minute's border can fall inside an interval.
    for (int m = 0; m < card->GetMinuteCount(); ++m) {
        EXPECT_GE(card->GetMinuteHr(m), 74) << m;
        EXPECT_LE(card->GetMinuteHr(m), 76) << m;
    }
}

// A level is the header byte less 128, times the device scale, and the range is the largest
// deviation but not below 100. Levels set by hand live beside the header until RebuildStLevels
// derives them again.
TEST(StLevels, ScaledFromTheHeaderWithARange)
{
    LegacyCardWriter w(20);
    auto card = Load(w);
    EXPECT_EQ(card->GetStLevel(0, 5), 0);
    EXPECT_EQ(card->GetStLevelRange(), 100);

    w.Header.DeviceScale = 40;
    // Two bytes per minute, so this is minute 7 of the second lead: (118 - 128) * 40 = -400.
    w.Header.StLead2[2 * 7] = 118;
    w.Header.StLead2[2 * 7 + 1] = 0; // only the first byte of each pair counts
    // If it were counted, this byte would give (200 - 128) * 40 = 2880 and widen the range, which
    // is expected to stay at 400.
    w.Header.StLead1[2 * 30] = 200;  // beyond the 20 recorded minutes
    card = Load(w);
    EXPECT_EQ(card->GetStLevel(1, 7), -400);
    EXPECT_EQ(card->GetStLevel(0, 7), 0);
    EXPECT_EQ(card->GetStLevelRange(), 400);
    // There are just two leads, 0 and 1, so lead 2 reads as 0; so does minute 20, one past the
    // last.
    EXPECT_EQ(card->GetStLevel(2, 7), 0);
    EXPECT_EQ(card->GetStLevel(1, 20), 0);

    // Replaces the derived value in memory; the header byte is untouched, which is why the rebuild
    // brings back -400 and the range of 400.
    card->SetStLevel(1, 7, 55);
    card->SetStLevelRange(60);
    EXPECT_EQ(card->GetStLevel(1, 7), 55);
    card->RebuildStLevels();
    EXPECT_EQ(card->GetStLevel(1, 7), -400);
    EXPECT_EQ(card->GetStLevelRange(), 400);
}

// With no stored period the card proposes one from its start time. Whichever of 07:00 and 22:00
// comes first in the recording decides: 22:00 first gives the night, 07:00 first the day. From
// 20:30, 22:00 is minute 90 and 07:00 minute 630.
TEST(DayNightBounds, ComputedFromTheClock)
{
    struct Case {
        QTime start;
        int minutes;
        // Begin and end are minute indexes counted from the start of the recording, not times of
        // day; day is 1 for a day period and 0 for a night.
        int begin, end, day;
    };
    const Case cases[] = {
        {QTime(20, 30), 720, 90, 630, 0},  // night 22:00 .. 07:00
        {QTime(6, 0), 1440, 60, 960, 1},   // day 07:00 .. 22:00
        {QTime(9, 0), 120, 119, 119, 0},   // neither hour: the last minute alone
        {QTime(23, 10), 290, 0, 288, 0},   // whole night, shortened by one minute
        {QTime(21, 0), 120, 60, 119, 0},   // only 22 o'clock: to the end
        {QTime(5, 0), 180, 0, 120, 0},     // only 7 o'clock: from the start
    };
    for (const Case &c : cases) {
        LegacyCardWriter w(c.minutes, QDate(2024, 3, 21), c.start);
        auto card = Load(w);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->GetMarkedPeriodBegin(), c.begin) << c.start.toString(QStringLiteral("hh:mm")).toStdString();
        EXPECT_EQ(card->GetMarkedPeriodEnd(), c.end) << c.start.toString(QStringLiteral("hh:mm")).toStdString();
        EXPECT_EQ(card->IsMarkedPeriodDay(), c.day);
        EXPECT_FALSE(card->IsModified()) << "a proposed period is no change of the card";
    }
}

// A card's start is the clock reading the recorder wrote: in a zone with
// summer time, a start inside the hour skipped in spring is still that
// reading, not midnight.
TEST(DayNightBounds, AStartInTheHourSkippedInSpringIsTheRecordersClock)
{
    // An unset variable and an empty one both read as an empty array, so whether TZ was set is
    // kept separately in order to restore it exactly.
    const QByteArray zoneBefore = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take up the changed TZ; it is called again once the old value is back.
    tzset();
    // On this date clocks in Berlin go from 02:00 straight to 03:00, so 02:30 does not exist as a
    // local time there.
    LegacyCardWriter w(720, QDate(2024, 3, 31), QTime(2, 30));
    auto card = Load(w);
    // The zone is restored before the first assertion: a failing ASSERT leaves the test at once
    // and would pass the Berlin zone on to the tests after it.
    if (hadZone)
        qputenv("TZ", zoneBefore);
    else
        qunsetenv("TZ");
    tzset();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->GetMarkedPeriodBegin(), 0); // only 7 o'clock, 270 minutes in
    // From 02:30 to 07:00 is 270 minutes. Had the start fallen back to midnight, the end would be
    // 420.
    EXPECT_EQ(card->GetMarkedPeriodEnd(), 270);
    EXPECT_EQ(card->IsMarkedPeriodDay(), 0);
}

// The stored end of 2000 comes down to the last minute, 999. The period would then be the whole
// recording, which is shortened by one minute, to 998.
TEST(DayNightBounds, StoredPeriodIsClampedIntoTheRecording)
{
    LegacyCardWriter w(1000);
    SetValidSettings(w, 0, 2000, 1);
    auto card = Load(w);
    EXPECT_EQ(card->GetMarkedPeriodBegin(), 0);
    EXPECT_EQ(card->GetMarkedPeriodEnd(), 998);
    EXPECT_EQ(card->IsMarkedPeriodDay(), 1);
    EXPECT_FALSE(card->IsModified()) << "repaired on loading, stored by the next save of an edit";

    // An end before its begin is raised to the begin, giving a period of one minute.
    SetValidSettings(w, 100, 50);
    card = Load(w);
    EXPECT_EQ(card->GetMarkedPeriodBegin(), 100);
    EXPECT_EQ(card->GetMarkedPeriodEnd(), 100);

    SetValidSettings(w, 100, 500);
    card = Load(w);
    EXPECT_FALSE(card->IsModified());
    // Drops the stored 100 to 500 and proposes a period from the clock. Unlike the proposal on
    // loading, this is an edit and marks the card.
    card->ResetDayNightBounds();
    EXPECT_EQ(card->GetMarkedPeriodBegin(), 90); // 20:30 start: night from 22:00
    EXPECT_EQ(card->GetMarkedPeriodEnd(), 630);
    EXPECT_TRUE(card->IsModified());
}

TEST(DayNightBounds, ShortRecordingsKeepValidMinuteIndexes)
{
    // One recorded minute: shortening a whole-recording period would give
    // minute -1, stored as 65535 in the header.
    for (const QTime start : {QTime(9, 0), QTime(2, 0)}) {
        LegacyCardWriter w(1, QDate(2024, 3, 21), start);
        QString path;
        auto card = Load(w, true, &path);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->GetMarkedPeriodBegin(), 0);
        EXPECT_EQ(card->GetMarkedPeriodEnd(), 0);
        // An empty name saves to the file the card was loaded from. The header is then read from
        // disk, since the 16-bit fields are where a -1 would show.
        ASSERT_EQ(card->SaveCard(QString()), 0);
        const QByteArray main = ReadAll(path);
        const TEcgCardHeader *h = HeaderOf(main);
        ASSERT_TRUE(h);
        EXPECT_EQ(EcgCardLayout::GetU16(h->PeriodBegin), 0);
        EXPECT_EQ(EcgCardLayout::GetU16(h->PeriodEnd), 0);
    }
}

TEST(DayNightBounds, NoRecordedMinuteGivesAnEmptyPeriodAtZero)
{
    // The probe refuses such a file, but the loader itself (and the XML card,
    // which has no such check) can meet a header without minutes.
    LegacyCardWriter w(0);
    const QString path = NewCardPath();
    ASSERT_TRUE(w.Write(path));
    // Calls the loader directly and not through the Load helper, because the probe would turn the
    // file away.
    TEcgCard card;
    ASSERT_EQ(card.LoadLegacyCard(path), 0);
    EXPECT_EQ(card.GetMinuteCount(), 0);
    EXPECT_EQ(card.GetMarkedPeriodBegin(), 0);
    EXPECT_EQ(card.GetMarkedPeriodEnd(), 0);
    // Without minutes there are no arrhythmia periods either, so loops over them do not run.
    EXPECT_EQ(card.GetArithmPeriodCount(), 0);
    ASSERT_EQ(card.SaveCard(QString()), 0);
    const QByteArray main = ReadAll(path);
    const TEcgCardHeader *h = HeaderOf(main);
    ASSERT_TRUE(h);
    EXPECT_EQ(EcgCardLayout::GetU16(h->PeriodBegin), 0);
    EXPECT_EQ(EcgCardLayout::GetU16(h->PeriodEnd), 0);
}

// The setters take any int, and the values are brought into the recording at the latest on saving.
// Simply cut to 16 bits, 70000 would be stored as 4464; it has to become 99, the last of the 100
// minutes.
TEST(DayNightBounds, SetterValuesAreClampedWhenWrittenToTheHeader)
{
    LegacyCardWriter w(100);
    SetValidSettings(w);
    QString path;
    auto card = Load(w, true, &path);
    card->SetMarkedPeriodBegin(-5);
    card->SetMarkedPeriodEnd(70000);
    ASSERT_EQ(card->SaveCard(QString()), 0);
    const QByteArray main = ReadAll(path);
    const TEcgCardHeader *h = HeaderOf(main);
    EXPECT_EQ(EcgCardLayout::GetU16(h->PeriodBegin), 0);
    EXPECT_EQ(EcgCardLayout::GetU16(h->PeriodEnd), 99);
}

// Getters check their index against what the card holds, not just against the table sizes: minute
// 100 is inside the 1440-minute table but past this recording.
TEST(Accessors, IndexesOutsideTheirRangeGiveEmptyValues)
{
    LegacyCardWriter w(100);
    // Class 13 is the last of the 14 in a record, so this shows that the highest valid index still
    // reads its value.
    w.Header.Arithm[3].Count[13] = 9;
    auto card = Load(w);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->GetArithmPeriodCount(), 20);
    EXPECT_EQ(card->GetArithmCount(3, 13), 9);
    // Each probe lies just outside a limit or asks for something this card lacks: it has no
    // fragments, no RR intervals and no ST complexes, so even index 0 gives an empty record.
    const int zeros[] = {
        card->GetMinuteHr(1440), card->GetMinuteHr(100), card->GetMinuteHr(-1),
        card->GetArithmCount(0, 14), card->GetArithmCount(20, 0), card->GetArithmCount(-1, 0),
        card->GetShownArithmCount(20, 0), card->IsStComplexSelected(1440), card->IsStComplexSelected(-1),
        card->IsFragmentSelected(640), card->IsArithmClassSelected(14), card->HasEventMark(20),
        card->GetEventMarkMinute(-1), card->GetMinuteFirstRr(0), card->GetStLevel(0, 100),
        card->GetArithmRecord(20).Count[0], card->GetFragment(0).Hour[0], card->GetStComplex(0).A[78],
    };
    for (size_t i = 0; i < std::size(zeros); ++i)
        EXPECT_EQ(zeros[i], 0) << "probe " << i;

    // Out-of-range setters change nothing and mark nothing.
    card->SetArithmCount(20, 0, 5);
    card->SetArithmCount(0, 14, 5);
    card->ToggleStComplexSelected(1440);
    card->ToggleFragmentSelected(640);
    card->ToggleArithmClassSelected(14);
    // Index 0 is out of range as well, as the card has no fragment; the setter must not add one.
    card->SetFragment(0, TFragment{});
    EXPECT_EQ(card->GetArithmCount(0, 0), 0);
}

// Setters of shown or derived data, such as ST levels, leave the card unmodified, while those for
// the card's own data mark it. Setting an equal value marks it too: SetFragment below writes back
// the very record it read.
TEST(Accessors, WhichSettersMarkTheCardModified)
{
    LegacyCardWriter w(100);
    SetValidSettings(w);
    // SetFragment ignores an index without a fragment, so its case needs one to act on.
    w.Fragments.push_back(LegacyCardWriter::MakeFragment(0, 5, 1));
    struct Case {
        const char *name;
        std::function<void(TEcgCard &)> act;
        bool marks;
    };
    // ToggleStComplexSelected marks the card although that selection is not kept in the file, as
    // the round-trip test below shows.
    const std::vector<Case> cases = {
        {"SetShownArithmCount", [](TEcgCard &c) { c.SetShownArithmCount(1, 2, 3); }, false},
        {"SetShownArithmRecord", [](TEcgCard &c) { c.SetShownArithmRecord(1, TArithm{}); }, false},
        {"SetStLevel", [](TEcgCard &c) { c.SetStLevel(0, 1, 5); }, false},
        {"SetStLevelRange", [](TEcgCard &c) { c.SetStLevelRange(5); }, false},
        {"RebuildStLevels", [](TEcgCard &c) { c.RebuildStLevels(); }, false},
        {"RebuildStComplexes", [](TEcgCard &c) { c.RebuildStComplexes(); }, false},
        {"ExtendStComplexCount", [](TEcgCard &c) { c.ExtendStComplexCount(); }, false},
        {"SetArithmCount", [](TEcgCard &c) { c.SetArithmCount(1, 2, 3); }, true},
        {"SetArithmRecord", [](TEcgCard &c) { c.SetArithmRecord(1, TArithm{}); }, true},
        {"SetDeviceScale", [](TEcgCard &c) { c.SetDeviceScale(40); }, true},
        {"ToggleStComplexSelected", [](TEcgCard &c) { c.ToggleStComplexSelected(3); }, true},
        {"ToggleFragmentSelected", [](TEcgCard &c) { c.ToggleFragmentSelected(3); }, true},
        {"ToggleArithmClassSelected", [](TEcgCard &c) { c.ToggleArithmClassSelected(3); }, true},
        {"SetFragment", [](TEcgCard &c) { c.SetFragment(0, c.GetFragment(0)); }, true},
        {"SetPrintParts", [](TEcgCard &c) { c.SetPrintParts(3); }, true},
        {"SetStRiseThreshold", [](TEcgCard &c) { c.SetStRiseThreshold(140); }, true},
        {"SetStDropThreshold", [](TEcgCard &c) { c.SetStDropThreshold(110); }, true},
        {"SetStBaselinePoint", [](TEcgCard &c) { c.SetStBaselinePoint(1); }, true},
        {"SetStJPoint", [](TEcgCard &c) { c.SetStJPoint(1); }, true},
        {"SetStLevelPoint", [](TEcgCard &c) { c.SetStLevelPoint(1); }, true},
        {"SetMarkedPeriodDay", [](TEcgCard &c) { c.SetMarkedPeriodDay(1); }, true},
        {"SetMarkedPeriodBegin", [](TEcgCard &c) { c.SetMarkedPeriodBegin(1); }, true},
        {"SetMarkedPeriodEnd", [](TEcgCard &c) { c.SetMarkedPeriodEnd(1); }, true},
        {"SetInfoValue", [](TEcgCard &c) { c.SetInfoValue(QStringLiteral("Имя"), QStringLiteral("А")); }, true},
        {"SetExamStart", [](TEcgCard &c) { c.SetExamStart(45000.5); }, true},
        {"SetLabelsText", [](TEcgCard &c) { c.SetLabelsText(QStringLiteral("x")); }, true},
    };
    QString path;
    auto first = Load(w, true, &path);
    ASSERT_TRUE(first);
    for (const Case &c : cases) {
        // A new card for each case, since a modified flag left by one setter would hide the result
        // of the next.
        TEcgCard card;
        ASSERT_EQ(card.LoadCard(path, true), 0);
        ASSERT_FALSE(card.IsModified()) << "fresh load";
        c.act(card);
        EXPECT_EQ(card.IsModified(), c.marks) << c.name;
    }
}

// Edits one card, saves it and reads the file into a second object, so what is compared has really
// been through the file.
TEST(Accessors, ToggledFlagsAndSelectionsRoundTrip)
{
    LegacyCardWriter w(100);
    SetValidSettings(w);
    w.Fragments.push_back(LegacyCardWriter::MakeFragment(0, 5, 1));
    // Hour and minute are stored three times each; 1:07 makes minute 67.
    w.Header.EventMarks[2] = TEventMark{1, {1, 1, 1}, {7, 7, 7}};
    QString path;
    auto card = Load(w, true, &path);
    EXPECT_EQ(card->HasEventMark(2), 1);
    EXPECT_EQ(card->GetEventMarkMinute(2), 67);
    EXPECT_EQ(card->HasEventMark(3), 0);

    // Index 9 has no fragment, as there is just one. The selection flags cover the 640 possible
    // places and do not depend on it.
    card->ToggleFragmentSelected(9);
    card->ToggleArithmClassSelected(13);
    card->ToggleStComplexSelected(4);
    EXPECT_EQ(card->IsStComplexSelected(4), 1);
    // The top bit is set to show that the value comes back as unsigned 16 bits.
    card->SetPrintParts(0x8123);
    card->SetArithmCount(19, 13, 200);
    // GetFragment's result is copied and edited here; the card changes only through SetFragment.
    TFragment f = card->GetFragment(0);
    std::fill(std::begin(f.Flags2), std::end(f.Flags2), uint8_t{0x40});
    std::fill(std::begin(f.Samples), std::end(f.Samples), uint8_t{1}); // samples are not saved
    card->SetFragment(0, f);
    ASSERT_EQ(card->SaveCard(QString()), 0);
    EXPECT_FALSE(card->IsModified());

    TEcgCard again;
    ASSERT_EQ(again.LoadCard(path, true), 0);
    EXPECT_EQ(again.IsFragmentSelected(9), 1);
    // The neighbouring flag must stay clear, so that a wrong bit position is noticed.
    EXPECT_EQ(again.IsFragmentSelected(8), 0);
    EXPECT_EQ(again.IsArithmClassSelected(13), 1);
    EXPECT_EQ(again.IsStComplexSelected(4), 0); // kept only while the card is open
    EXPECT_EQ(again.GetPrintParts(), 0x8123);
    EXPECT_EQ(again.GetArithmCount(19, 13), 200);
    EXPECT_EQ(again.GetFragment(0).Flags2[2], 0x40);
    // The samples come back as first written, not as the ones set above.
    EXPECT_EQ(again.GetFragment(0).Samples[0], w.Fragments[0].Samples[0]);
    EXPECT_EQ(again.GetEventMarkMinute(2), 67);
}

// Minutes past the end of the STN stream get zero complexes: ten blocks in a recording of 30
// minutes grow to 30.
TEST(Accessors, ExtendStComplexCountFillsUpToTheMinuteCount)
{
    LegacyCardWriter w(30);
    w.Siblings[TEcgCard::StreamStn] = LegacyCardWriter::StnBlock(1, 1).repeated(10);
    auto card = Load(w);
    EXPECT_EQ(card->GetStComplexCount(), 10);
    card->ExtendStComplexCount();
    EXPECT_EQ(card->GetStComplexCount(), 30);
    EXPECT_EQ(card->GetStComplex(20).A[78], 0);

    // With no STN stream at all the count stays 0, so a card without complexes does not gain empty
    // ones.
    w.Siblings.erase(TEcgCard::StreamStn);
    card = Load(w);
    card->ExtendStComplexCount();
    EXPECT_EQ(card->GetStComplexCount(), 0);
}

TEST(MinuteHeartRate, DegenerateIntervalsKeepRatesInRange)
{
    // Shrinking intervals pull the running mean down to a few ms, then
    // zero-length ones push it through zero; long pauses follow.
    std::vector<std::pair<int, uint8_t>> rr;
    // Each interval is nine tenths of the one before, less 1 ms, from 800 down to the last value
    // of at least 5.
    for (int ms = 800; ms >= 5; ms = ms * 9 / 10 - 1)
        rr.push_back({std::max(ms, 5), 0});
    // Two of three intervals are 0 ms, and each seventh carries the flag, so flagged beats also
    // meet a mean close to zero.
    for (int i = 0; i < 5000; ++i)
        rr.push_back({i % 3 == 0 ? 5 : 0, static_cast<uint8_t>(i % 7 == 0 ? 255 : 0)});
    // Each pause is about five and a half minutes long, so whole minutes pass without a beat.
    // Fifty of them add some 273 minutes.
    for (int i = 0; i < 50; ++i)
        rr.push_back({327675, 0});
    LegacyCardWriter w(5);
    w.Siblings[TEcgCard::StreamRrn] = LegacyCardWriter::EncodeRrn(rr);
    auto card = Load(w);
    ASSERT_TRUE(card);
    // With no minutes the loop below would check nothing and the test would pass for the wrong
    // reason.
    ASSERT_GT(card->GetMinuteCount(), 0);
    for (int m = 0; m < card->GetMinuteCount(); ++m) {
        EXPECT_GE(card->GetMinuteHr(m), 0) << m;
        EXPECT_LE(card->GetMinuteHr(m), 255) << m;
    }
}
