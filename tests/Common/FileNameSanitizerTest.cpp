// Outside text made into a file name never leaves the chosen folder.
#include "Common/FileNameSanitizer.h"

#include <gtest/gtest.h>

TEST(FileNameSanitizer, SeparatorsControlsDotsAndLength)
{
    const struct {
        QString In;
        int Max;
        QString Out;
    } cases[] = {
        {QStringLiteral("Иванов И.И."), 0, QStringLiteral("Иванов И.И.")},
        {QStringLiteral("../../etc/passwd"), 0, QStringLiteral("_.._etc_passwd")},
        {QStringLiteral("..\\..\\win"), 0, QStringLiteral("_.._win")},
        {QStringLiteral("a\tb\nc") + QChar(0) + QStringLiteral("d"), 0, QStringLiteral("a_b_c_d")},
        {QStringLiteral("...скрытый  "), 0, QStringLiteral("скрытый")},
        {QStringLiteral(".. "), 0, QStringLiteral("_")},
        {QString(), 0, QStringLiteral("_")},
        {QStringLiteral("абвгд"), 3, QStringLiteral("абв")},
        {QStringLiteral("аб  гд"), 4, QStringLiteral("аб")}, // a cut never ends in a blank
    };
    for (const auto &c : cases)
        EXPECT_EQ(SanitizeFileName(c.In, c.Max), c.Out) << c.In.toStdString();
}
