// A card whose recording runs past the 1,440 minutes its window and reports
// cover (a recorder left on for two days): the window shows the first day,
// and says so once, as the card opens.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "LegacyCardWriter.h"
#include "TestApp.h"

#include "card/EcgCard.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

const QString kPastDay = QStringLiteral("В карте больше 24 часов; показаны первые 24");

// Intervals of 800 ms from the start to `minutes` minutes and `ms` more.
QByteArray Rrn(int minutes, int ms = 0)
{
    std::vector<std::pair<int, uint8_t>> intervals;
    for (int64_t t = 0; t < int64_t(minutes) * 60000 + ms; t += 800)
        intervals.push_back({800, 1});
    return LegacyCardWriter::EncodeRrn(intervals);
}

} // namespace

// Each stream that counts minutes tells a card past the day; what ends
// within it (the last interval starting before minute 1,440, a heart-rate
// stream padded with zeros) does not.
TEST(LongCard, AnyStreamRunningPastTheDayIsNoticed)
{
    TestApp::EnsureApp();
    const QByteArray hrnPadded = QByteArray(1440, char(75)) + QByteArray(560, 0);
    QByteArray hrnLonger = hrnPadded;
    hrnLonger[1500] = char(75);
    const struct {
        const char *Name;
        std::map<int, QByteArray> Streams;
        bool PastDay;
    } cases[] = {
        {"RR within the day", {{TEcgCard::StreamRrn, Rrn(1439, 59000)}}, false},
        {"RR into minute 1,440", {{TEcgCard::StreamRrn, Rrn(1440, 1000)}}, true},
        {"RR of two days", {{TEcgCard::StreamRrn, Rrn(2880)}}, true},
        {"heart rate padded with zeros", {{TEcgCard::StreamHrn, hrnPadded}}, false},
        {"heart rate past the day", {{TEcgCard::StreamHrn, hrnLonger}}, true},
        {"complexes of a day", {{TEcgCard::StreamStn, LegacyCardWriter::StnBlock(0, 0).repeated(1440)}}, false},
        {"complexes past the day", {{TEcgCard::StreamStn, LegacyCardWriter::StnBlock(0, 0).repeated(1441)}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        LegacyCardWriter w(1440);
        for (const auto &[stream, bytes] : c.Streams)
            w.Siblings[stream] = bytes;
        const QString path = CardViewTest::WriteLegacy(w, QStringLiteral("long.ecg"));
        ASSERT_FALSE(path.isEmpty());
        TEcgCard card;
        ASSERT_EQ(card.LoadCard(path, true), 0) << card.GetLastError().toStdString();
        EXPECT_EQ(card.RunsPastShownDay(), c.PastDay);
        EXPECT_LE(card.GetMinuteCount(), 1440);
    }
}

// A 48-hour card from a recorder's memory: the window opens on its first
// day with one box; working in it (the trend, the tables, a save) says
// nothing more. A card of 23 hours opens without a word.
TEST(LongCard, ACardOfTwoDaysIsToldOnceAsItOpens)
{
    {
        TWindowRig rig;
        const QString path = CardViewTest::MakeXmlCard(2880, 60, 11, QStringLiteral("two-days.vorn"));
        ASSERT_FALSE(path.isEmpty());
        TCardView *view = rig.Open(path);
        ASSERT_TRUE(view->Card()->IsLoaded());
        std::cout << "two-day card: " << view->Card()->GetRrCount() << " RR intervals" << std::endl;
        EXPECT_GT(view->Card()->GetRrCount(), 200000);
        EXPECT_EQ(view->Card()->GetMinuteCount(), 1440);
        EXPECT_EQ(rig.Boxes, QStringList{kPastDay});
        view->SetHrFirstMinute(1400);
        view->RepaintGraphs();
        TypeConclusion(view, QStringLiteral("Заключение"));
        EXPECT_TRUE(view->SaveCardChanges());
        QApplication::processEvents();
        EXPECT_EQ(rig.Boxes, QStringList{kPastDay});
        // Opened again, it is told again.
        rig.Boxes.clear();
        rig.Open(path);
        EXPECT_EQ(rig.Boxes, QStringList{kPastDay});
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
