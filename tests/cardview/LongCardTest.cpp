// A card whose recording runs past the 1,440 minutes its window and reports
// cover (a recorder left on for two days): the window shows the first day,
// and says so once, as the card opens, with how long the recording is. A
// day that ends a moment late, its last beat inside the day, says nothing.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "LegacyCardWriter.h"
#include "TestApp.h"

#include "Common/ConfigFileFormat.h"
#include "card/EcgCard.h"
#include "cardview/CardTexts.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

constexpr int64_t kMinute = 60000, kHour = 60 * kMinute, kDay = 24 * kHour;

QString PastDay(const char *total)
{
    return QStringLiteral("В карте больше 24 часов; показаны первые 24 часа из ") + QString::fromUtf8(total);
}

// Intervals of 800 ms from the start to `minutes` minutes and `ms` more.
QByteArray Rrn(int minutes, int ms = 0)
{
    std::vector<std::pair<int, uint8_t>> intervals;
    for (int64_t t = 0; t < int64_t(minutes) * 60000 + ms; t += 800)
        intervals.push_back({800, 1});
    return LegacyCardWriter::EncodeRrn(intervals);
}

// Beats 800 ms apart whose intervals end exactly `until` ms into the
// recording (the last one shortened or stretched to fit), then `more`.
struct TBeats {
    QByteArray Rrn;
    int64_t LastBeat = 0; // where the last interval begins
    int64_t End = 0;      // where it ends: the recording's length
};
TBeats Beats(int64_t until, const std::vector<int> &more = {})
{
    std::vector<int> rr(size_t(until / 800), 800);
    const int rest = int(until % 800);
    if (rest >= 400)
        rr.push_back(rest);
    else if (rest > 0)
        rr.back() += rest;
    rr.insert(rr.end(), more.begin(), more.end());
    std::vector<std::pair<int, uint8_t>> intervals;
    TBeats b;
    for (const int ms : rr) {
        intervals.push_back({ms, 1});
        b.LastBeat = b.End;
        b.End += ms;
    }
    b.Rrn = LegacyCardWriter::EncodeRrn(intervals);
    return b;
}

// `blocks` averaged complexes, each minute's its own.
QByteArray Stn(int blocks)
{
    QByteArray stn;
    for (int m = 0; m < blocks; ++m)
        stn += LegacyCardWriter::StnBlock(int8_t(m % 9 - 4), int8_t(m % 5 - 2));
    return stn;
}

// The recorder's heart rate of `minutes` minutes, the last one `last`.
QByteArray Hrn(int minutes, char last = char(75))
{
    QByteArray hrn(minutes, char(75));
    hrn[minutes - 1] = last;
    return hrn;
}

struct TUseRrn {
    explicit TUseRrn(bool on) : Saved(GlobalConfig().UseRRnFile) { GlobalConfig().UseRRnFile = on; }
    ~TUseRrn() { GlobalConfig().UseRRnFile = Saved; }
    bool Saved;
};

} // namespace

// What a card holds past the day is told by its beats: a beat that begins at
// 24:00:00 or later, whether or not the window decodes the beats. A card
// without beats goes by its minutes: a heart rate past the day, or an
// averaged complex of a minute that rate does not call empty. The part-minute
// block a day's streams close with, and a rate of 0, are no such data.
TEST(LongCard, DataPastTheDayIsNoticedStreamByStream)
{
    TestApp::EnsureApp();
    const QByteArray hrnPadded = QByteArray(1440, char(75)) + QByteArray(560, 0);
    QByteArray hrnLonger = hrnPadded;
    hrnLonger[1500] = char(75);
    const TBeats dayAndAMoment = Beats(kDay - 1000, {1105});
    const struct {
        const char *Name;
        std::map<int, QByteArray> Streams;
        int64_t Length; // 0: nothing past the day
    } cases[] = {
        {"RR within the day", {{TEcgCard::StreamRrn, Rrn(1439, 59000)}}, 0},
        {"RR into minute 1,440", {{TEcgCard::StreamRrn, Rrn(1440, 1000)}}, kDay + 1600},
        {"RR of two days", {{TEcgCard::StreamRrn, Rrn(2880)}}, 2 * kDay},
        {"RR of the day, a part minute's complex and rate",
         {{TEcgCard::StreamRrn, dayAndAMoment.Rrn}, {TEcgCard::StreamStn, Stn(1441)}, {TEcgCard::StreamHrn, Hrn(1441)}},
         0},
        {"RR of the day, complexes and rates of two days",
         {{TEcgCard::StreamRrn, dayAndAMoment.Rrn}, {TEcgCard::StreamStn, Stn(2880)}, {TEcgCard::StreamHrn, Hrn(2880)}},
         0},
        {"heart rate padded with zeros", {{TEcgCard::StreamHrn, hrnPadded}}, 0},
        {"heart rate past the day", {{TEcgCard::StreamHrn, hrnLonger}}, 1501 * kMinute},
        {"complexes of a day", {{TEcgCard::StreamStn, Stn(1440)}}, 0},
        {"complexes past the day", {{TEcgCard::StreamStn, Stn(1441)}}, 1441 * kMinute},
        {"complexes past the day, their rate 0",
         {{TEcgCard::StreamStn, Stn(1441)}, {TEcgCard::StreamHrn, Hrn(1441, 0)}}, 0},
        {"complexes past the day's rates",
         {{TEcgCard::StreamStn, Stn(1500)}, {TEcgCard::StreamHrn, Hrn(1441, 0)}}, 1500 * kMinute},
    };
    for (const auto &c : cases) {
        for (const bool useRrn : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (useRrn ? ", RR decoded" : ", RR not decoded"));
            LegacyCardWriter w(1440);
            for (const auto &[stream, bytes] : c.Streams)
                w.Siblings[stream] = bytes;
            const QString path = CardViewTest::WriteLegacy(w, QStringLiteral("long.ecg"));
            ASSERT_FALSE(path.isEmpty());
            TEcgCard card;
            ASSERT_EQ(card.LoadCard(path, useRrn), 0) << card.GetLastError().toStdString();
            EXPECT_EQ(card.RunsPastShownDay(), c.Length > 0);
            EXPECT_EQ(card.GetRecordedLength(), c.Length);
            EXPECT_LE(card.GetMinuteCount(), 1440);
        }
    }
}

// How long the recording is, in the box: whole hours from an hour past the
// day, then minutes, then seconds, each rounded to the nearest and never to
// the day itself; the genitive each number takes after "из".
TEST(LongCard, TheBoxSaysHowLongTheRecordingIs)
{
    const struct {
        int64_t Length;
        const char *Total;
    } cases[] = {
        {kDay + 1, "24 часов 1 секунды"},
        {kDay + 300, "24 часов 1 секунды"},
        {kDay + 1499, "24 часов 1 секунды"},
        {kDay + 1500, "24 часов 2 секунд"},
        {kDay + 11000, "24 часов 11 секунд"},
        {kDay + 21000, "24 часов 21 секунды"},
        {kDay + 59499, "24 часов 59 секунд"},
        {kDay + 59500, "24 часов 1 минуты"},
        {kDay + 89999, "24 часов 1 минуты"},
        {kDay + 90000, "24 часов 2 минут"},
        {kDay + 21 * kMinute, "24 часов 21 минуты"},
        {kDay + 59 * kMinute + 29999, "24 часов 59 минут"},
        {kDay + 59 * kMinute + 30000, "25"},
        {kDay + kHour, "25"},
        {kDay + kHour + 29 * kMinute, "25"},
        {kDay + kHour + 30 * kMinute, "26"},
        {31 * kHour, "31"},
        {2 * kDay - 200, "48"},
        {2 * kDay, "48"},
        {2 * kDay + 20 * kMinute, "48"},
        {72 * kHour, "72"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Length);
        EXPECT_EQ(CardTexts::PastDayText(c.Length), PastDay(c.Total));
    }
}

// Cards of every length about the day's end, each opened in the window as
// the user opens it, with the beats decoded and without: the box comes
// exactly where a beat begins at midnight or later, and says how long the
// recording runs; a day that closes its streams with a part minute after
// midnight, its last beat inside the day, opens without one.
TEST(LongCard, EachLengthAboutTheDaysEndIsToldExactlyWhenDataIsNotShown)
{
    const struct {
        const char *Name;
        TBeats Beats;
        int Minutes; // complexes and heart rates
        char LastRate;
        const char *Total; // nullptr: no box
    } cases[] = {
        {"1,439 minutes", Beats(1439 * kMinute), 1439, char(75), nullptr},
        {"1,440 minutes exactly", Beats(kDay), 1440, char(75), nullptr},
        {"100 ms past, last beat at 23:59:59", Beats(kDay - 1000, {1100}), 1441, char(0), nullptr},
        {"0.5 s past, last beat at 23:59:59", Beats(kDay - 1000, {1500}), 1441, char(75), nullptr},
        {"a beat at 24:00:00", Beats(kDay, {800}), 1441, char(75), "24 часов 1 секунды"},
        {"one beat at 24:00:01", Beats(kDay - 1000, {2000, 800}), 1441, char(75), "24 часов 2 секунд"},
        {"59 s past with beats", Beats(kDay + 59000), 1441, char(75), "24 часов 59 секунд"},
        {"1 minute past with beats", Beats(kDay + kMinute), 1441, char(75), "24 часов 1 минуты"},
        {"25 hours", Beats(25 * kHour), 1500, char(75), "25"},
        {"48 hours", Beats(2 * kDay), 2880, char(75), "48"},
    };
    for (const auto &c : cases) {
        // The case as built: where its last beat begins and its recording ends.
        ASSERT_EQ(c.Total != nullptr, c.Beats.LastBeat >= kDay) << c.Name;
        LegacyCardWriter w(1440, QDate(2024, 3, 21), QTime(9, 0));
        w.Siblings[TEcgCard::StreamRrn] = c.Beats.Rrn;
        w.Siblings[TEcgCard::StreamStn] = Stn(c.Minutes);
        w.Siblings[TEcgCard::StreamHrn] = Hrn(c.Minutes, c.LastRate);
        const QString path = CardViewTest::WriteLegacy(w, QStringLiteral("day-end.ecg"));
        ASSERT_FALSE(path.isEmpty());
        for (const bool useRrn : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (useRrn ? ", RR decoded" : ", RR not decoded"));
            const TUseRrn setting(useRrn);
            TWindowRig rig;
            TCardView *view = rig.Open(path);
            ASSERT_TRUE(view->Card()->IsLoaded());
            EXPECT_EQ(rig.Boxes, c.Total ? QStringList{PastDay(c.Total)} : QStringList())
                << rig.Boxes.join('|').toStdString();
            EXPECT_EQ(view->Card()->GetRecordedLength(), c.Total ? c.Beats.End : 0);
            EXPECT_LE(view->Card()->GetMinuteCount(), 1440);
        }
    }
}

// A 48-hour card from a recorder's memory: the window opens on its first
// day with one box; working in it (the trend, the tables, a save) says
// nothing more, and the save keeps every stream of the second day byte for
// byte. A card of 23 hours opens without a word.
TEST(LongCard, ACardOfTwoDaysIsToldOnceAsItOpens)
{
    {
        TWindowRig rig;
        const QString path = CardViewTest::MakeXmlCard(2880, 60, 11, QStringLiteral("two-days.vorn"));
        ASSERT_FALSE(path.isEmpty());
        // The recorder's beats of these 48 hours run a little longer than
        // their minutes; still 48 hours to the nearest.
        int64_t length = 0;
        for (const RecorderImage::TRrEntry &rr : RecorderImage::MakeContent(2880, 60, 11).Rr)
            length += int64_t(rr.Value) * 5;
        ASSERT_GE(length, 2 * kDay);
        ASSERT_LT(length, 2 * kDay + 30 * kMinute);
        TEcgCard before;
        ASSERT_EQ(before.LoadCard(path, true), 0);
        ASSERT_EQ(before.GetStnStream().size(), 2880 * 64);
        TCardView *view = rig.Open(path);
        ASSERT_TRUE(view->Card()->IsLoaded());
        std::cout << "two-day card: " << view->Card()->GetRrCount() << " RR intervals, "
                  << view->Card()->GetRecordedLength() << " ms" << std::endl;
        EXPECT_GT(view->Card()->GetRrCount(), 200000);
        EXPECT_EQ(view->Card()->GetRecordedLength(), length);
        EXPECT_EQ(view->Card()->GetMinuteCount(), 1440);
        EXPECT_EQ(rig.Boxes, QStringList{PastDay("48")});
        view->SetHrFirstMinute(1400);
        view->RepaintGraphs();
        TypeConclusion(view, QStringLiteral("Заключение"));
        EXPECT_TRUE(view->SaveCardChanges());
        QApplication::processEvents();
        EXPECT_EQ(rig.Boxes, QStringList{PastDay("48")});

        TEcgCard after;
        ASSERT_EQ(after.LoadCard(path, true), 0);
        EXPECT_TRUE(after.GetReportText().contains(QStringLiteral("Заключение")));
        for (const int stream : {TEcgCard::StreamGrn, TEcgCard::StreamRrn, TEcgCard::StreamFrn, TEcgCard::StreamStn,
                                 TEcgCard::StreamHrn, TEcgCard::StreamArn, TEcgCard::StreamSgn}) {
            SCOPED_TRACE(stream);
            EXPECT_TRUE(after.GetStream(stream) == before.GetStream(stream));
        }
        EXPECT_EQ(after.GetMainStream().mid(12780), before.GetMainStream().mid(12780));

        // Opened again, it is told again.
        rig.Boxes.clear();
        rig.Open(path);
        EXPECT_EQ(rig.Boxes, QStringList{PastDay("48")});
    }
    {
        TWindowRig rig;
        const QString path = CardViewTest::MakeXmlCard(23 * 60, 60, 11, QStringLiteral("one-day.vorn"));
        ASSERT_FALSE(path.isEmpty());
        TCardView *view = rig.Open(path);
        ASSERT_TRUE(view->Card()->IsLoaded());
        EXPECT_FALSE(view->Card()->RunsPastShownDay());
        EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('|').toStdString();
    }
}
