// Print labels as the card's label text keeps them: which lines are read,
// where a new label goes, which label the menu's "nearest" finds.
#include "fullecg/PrintLabels.h"

#include <gtest/gtest.h>

using FullEcg::TPrintLabels;

TEST(PrintLabels, ReadsOnlyWellFormedLines)
{
    // Position and Name are compared only when Read is true; rejected lines carry 0 and "" as
    // fillers.
    struct TCase
    {
        const char *Line;
        bool Read;
        int64_t Position;
        const char *Name;
    };
    const TCase cases[] = {
        {"raw_sample_label, 1200, Пик", true, 1200, "Пик"},
        {"RAW_SAMPLE_LABEL, 1200, Пик", true, 1200, "Пик"},
        {"raw_sample_label,7,  Ночью, при подъёме, 2 раза  ", true, 7, "Ночью, при подъёме, 2 раза"},
        {"raw_sample_label, -5, Пик", false, 0, ""},
        {"raw_sample_label, 12x, Пик", false, 0, ""},
        {"raw_sample_label, abc, Пик", false, 0, ""},
        {"raw_sample_label 1200, Пик", false, 0, ""},
        {"raw_sample_label, 1200 Пик", false, 0, ""},
        {"raw_sample_label, 1200,   ", false, 0, ""},
        {"raw_sample_label, 1200", false, 0, ""},
        {"other_label, 1200, Пик", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Line);
        TPrintLabels labels;
        // The appended line ending must not end up in the name. Only the first two commas separate
        // fields: the third case keeps its later commas and loses just the outer spaces.
        labels.Parse(QString::fromUtf8(c.Line) + QStringLiteral("\r\n"));
        // ASSERT stops the test here on a wrong count, before entry 0 is looked at.
        ASSERT_EQ(labels.PrintLabelCount, c.Read ? 1 : 0);
        if (c.Read) {
            EXPECT_EQ(labels.PrintLabelPositions[0], c.Position);
            EXPECT_EQ(labels.PrintLabelNames[0], QString::fromUtf8(c.Name));
        }
    }
}

TEST(PrintLabels, KeepsFileOrderAndAtMost64)
{
    // The unreadable first line must not use up a slot, so entry 0 is still the label at 1000.
    QString text = QStringLiteral("garbage\r\n");
    // Positions fall from 1000 to 931, so sorting would show. The first 64 lines stay, ending with
    // L63 at 937; L64 to L69 are dropped.
    for (int i = 0; i < 70; ++i)
        text += QStringLiteral("raw_sample_label, %1, L%2\r\n").arg(1000 - i).arg(i);
    TPrintLabels labels;
    labels.Parse(text);
    ASSERT_EQ(labels.PrintLabelCount, 64);
    EXPECT_EQ(labels.PrintLabelPositions[0], 1000); // file order, not sorted
    EXPECT_EQ(labels.PrintLabelNames[63], QStringLiteral("L63"));
    EXPECT_FALSE(labels.Add(5, QStringLiteral("lost")));
    EXPECT_EQ(labels.PrintLabelCount, 64);
}

TEST(PrintLabels, AddGoesAfterEqualPositionsAndTextHoldsOnlyLabels)
{
    TPrintLabels labels;
    // The two lines end differently, "\n" and "\r\n"; both must be read, while Text writes "\r\n"
    // throughout.
    labels.Parse(QStringLiteral("raw_sample_label, 100, A\nraw_sample_label, 200, B\r\n"));
    struct TStep
    {
        int64_t Position;
        const char *Name;
        int Index;
    };
    // Index is the place right after that step's own Add. From A, B the list grows to A, A2, B,
    // then first, A, A2, B, then last lands at 4; B2 goes behind B, takes 4 and pushes last to 5.
    const TStep steps[] = {{100, "A2", 1}, {50, "first", 0}, {300, "last", 4}, {200, "B2", 4}};
    for (const TStep &s : steps) {
        ASSERT_TRUE(labels.Add(s.Position, QString::fromUtf8(s.Name)));
        int at = -1;
        for (int i = 0; i < labels.PrintLabelCount; ++i)
            if (labels.PrintLabelNames[size_t(i)] == QString::fromUtf8(s.Name))
                at = i;
        EXPECT_EQ(at, s.Index) << s.Name;
    }
    EXPECT_EQ(labels.Text(), QStringLiteral("raw_sample_label, 50, first\r\nraw_sample_label, 100, A\r\n"
                                            "raw_sample_label, 100, A2\r\nraw_sample_label, 200, B\r\n"
                                            "raw_sample_label, 200, B2\r\nraw_sample_label, 300, last\r\n"));
    TPrintLabels again;
    again.Parse(labels.Text());
    EXPECT_EQ(again.Text(), labels.Text());
}

TEST(PrintLabels, NearestRenameDelete)
{
    TPrintLabels labels;
    EXPECT_EQ(labels.Nearest(10), -1);
    labels.Parse(QStringLiteral("raw_sample_label, 100, A\r\nraw_sample_label, 300, B\r\n"
                                "raw_sample_label, 300, C\r\n"));
    // 200 is equally far from 100 and 300, and the lower index wins; 201 is nearer to 300. B and C
    // share a position, so B is found. Distance has no limit.
    const std::pair<int64_t, int> nearest[] = {{0, 0}, {199, 0}, {200, 0}, {201, 1}, {300, 1}, {10000000, 1}};
    for (const auto &[sample, index] : nearest)
        EXPECT_EQ(labels.Nearest(sample), index) << sample;
    // Three labels make 0 to 2 the valid indices; 3 is one past the end.
    EXPECT_FALSE(labels.Rename(3, QStringLiteral("x")));
    EXPECT_TRUE(labels.Rename(2, QStringLiteral("Новое")));
    EXPECT_FALSE(labels.Delete(-1));
    EXPECT_FALSE(labels.Delete(3));
    EXPECT_TRUE(labels.Delete(0));
    ASSERT_EQ(labels.PrintLabelCount, 2);
    // Deleting A moved the renamed label from index 2 to 1.
    EXPECT_EQ(labels.PrintLabelNames[1], QStringLiteral("Новое"));
    EXPECT_EQ(labels.Nearest(0), 0);
}
