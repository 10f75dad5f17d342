// Rows of the voice-note list from note descriptors.
#include "fullecg/VoiceRecList.h"
#include "fullecg/VoiceRecordUnit.h"

#include <gtest/gtest.h>

namespace {

TAudioRecord Note(uint32_t kind, int year, int month, int day, int h, int m, int s, uint32_t durationMs)
{
    TAudioRecord r;
    for (int i = 0; i < 4; ++i)
        r.Descriptor[size_t(i)] = uint8_t(kind >> (8 * i));
    r.Descriptor[4] = uint8_t(day);
    r.Descriptor[5] = uint8_t(month);
    r.Descriptor[6] = uint8_t(year);
    r.Descriptor[7] = uint8_t(year >> 8);
    r.Descriptor[8] = uint8_t(s);
    r.Descriptor[9] = uint8_t(m);
    r.Descriptor[10] = uint8_t(h);
    r.Duration = durationMs;
    return r;
}

} // namespace

TEST(VoiceRecList, RowTextsTable)
{
    const struct
    {
        TAudioRecord Rec;
        int Index;
        const char *Row;
    } cases[] = {
        {Note(0, 2026, 3, 7, 9, 5, 1, 65'432), 0, "1|2026-03-07|09:05:01|01:05|Отметка врача"},
        {Note(1, 2026, 12, 31, 23, 59, 59, 999), 9, "10|2026-12-31|23:59:59|00:00|Отметка пациента"},
        // Any kind other than 0 is the patient's mark, however high its bytes.
        {Note(0x01000000, 99, 1, 1, 0, 0, 0, 0), 1, "2|99-01-01|00:00:00|00:00|Отметка пациента"},
        // Minutes keep growing past two digits instead of wrapping at an hour.
        {Note(0, 2026, 1, 1, 0, 0, 0, 6'000'000), 2, "3|2026-01-01|00:00:00|100:00|Отметка врача"},
        {Note(0, 2026, 1, 1, 0, 0, 0, 0xffffffffu), 3, "4|2026-01-01|00:00:00|71582:47|Отметка врача"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VoiceRecList::RowTexts(c.Rec, c.Index).join(QLatin1Char('|')), QString::fromUtf8(c.Row)) << c.Row;
    EXPECT_EQ(VoiceRecList::ColumnCaptions().size(), 5);
}
