// Error labels and texts by recorder format, and a record's comment on one line.
#include "bpdata/AdExamRecord.h"
#include "bpdata/PresErrorText.h"

#include <gtest/gtest.h>

TEST(PresErrorText, LabelsAndTextsByFormat)
{
    const struct {
        const char *Format;
        int Code;
        const char *Label, *Text;
    } cases[] = {
        {"kx40", 3, "Ошибка A03", "Ошибка A03: Неизвестная ошибка"},
        {"kx40", 7, "Ошибка A07", "Ошибка A07: Утечка воздуха"},
        {"kx40", 14, "Ошибка A14", "Ошибка A14: Утечка воздуха"},
        {"kx40", 19, "Ошибка A19", "Ошибка A19: Превышено время измерения"},
        {"kx40", 20, "Ошибка A20", "Ошибка A20: Неизвестная ошибка"},
        {"rt22m", 12, "Ошибка B12", "Ошибка B12: Батарея разряжена"},
        {"rt22m", 13, "Ошибка B13", "Ошибка B13: Неизвестная ошибка"},
        {"rt22m", 20, "Ошибка B20", "Ошибка B20: Измерение по методу не проводилось"},
        {"rt22m", 123, "Ошибка B123", "Ошибка B123: Неизвестная ошибка"},
        {"rt22m", -1, "Ошибка B0-1", "Ошибка B0-1: Неизвестная ошибка"},
        // The format is compared exactly: another case is another format.
        {"KX40", 7, "Ошибка X07", "Ошибка X07: Неизвестная ошибка"},
        {"", 5, "Ошибка X05", "Ошибка X05: Неизвестная ошибка"},
        {"abpm", 1, "Ошибка X01", "Ошибка X01: Неизвестная ошибка"},
    };
    for (const auto &c : cases) {
        const QString format = QString::fromLatin1(c.Format);
        EXPECT_EQ(GetMeasurementErrorCode(format, c.Code), QString::fromUtf8(c.Label)) << c.Format << c.Code;
        EXPECT_EQ(GetMeasurementErrorText(format, c.Code), QString::fromUtf8(c.Text)) << c.Format << c.Code;
    }
    // Every listed code has its own text; the gaps and both ends do not.
    int known = 0;
    for (int code = -2; code <= 25; ++code)
        known += GetKx40ErrorText(code) != QStringLiteral("Неизвестная ошибка");
    EXPECT_EQ(known, 15);
    known = 0;
    for (int code = -2; code <= 25; ++code)
        known += GetRt22mErrorText(code) != QStringLiteral("Неизвестная ошибка");
    EXPECT_EQ(known, 13);
}

TEST(PresErrorText, CommentOnOneLine)
{
    const struct {
        const char *Comment, *Line;
    } cases[] = {
        // Four lines: blanks around, an empty one, spaces and a tab, one word.
        {"  два  слова \r\n\r\n \t\nконец", "два  слова конец"},
        {"a\rb\nc", "a b c"},
        {"", ""},
        {" \r\n\t ", ""},
        {"\x01текст\x1f", "текст"},
    };
    for (const auto &c : cases) {
        TAdExamRecord r;
        r.Comment = QString::fromUtf8(c.Comment);
        EXPECT_EQ(GetRecordCommentText(r), QString::fromUtf8(c.Line)) << c.Comment;
    }
}
