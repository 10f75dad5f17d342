// Words wider than a box's line get places to break between their letters;
// every other word, and every letter, stays as it was.
#include "platform/TextBreaks.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QChar kBreak(0x200B);

// Ten pixels a character; the marks that hold a name together take none.
int Width(const QString &text)
{
    int width = 0;
    for (const QChar c : text)
        if (c != QChar(0x2060) && !c.isLowSurrogate())
            width += 10;
    return width;
}

} // namespace

TEST(WideWordBreaks, OnlyWordsWiderThanTheLineBreakAndOnlyBetweenLetters)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const QString accent = QStringLiteral("e") + QChar(0x301);   // a letter and its mark
    const struct {
        const char *What;
        QString Text;
        QString Shown; // empty: not told exactly
    } cases[] = {
        {"words that fit", QStringLiteral("Файл занят\nЗаменить его?"), QStringLiteral("Файл занят\nЗаменить его?")},
        {"a wide word on its line", QStringLiteral("ab ЖЖЖЖЖЖЖЖЖЖ cd\nЗаменить?"),
         QStringLiteral("ab ") + QStringList(10, QStringLiteral("Ж")).join(kBreak) + QStringLiteral(" cd\nЗаменить?")},
        {"letters of two units and marks",
         TextBreaks::Unbreakable(QStringLiteral("xxxx") + emoji + accent + accent + QStringLiteral("xxxx")), {}},
        {"a name held together", TextBreaks::Unbreakable(QStringLiteral("COM3 (/dev/ttyUSB0)")), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const QString shown = TextBreaks::BreakWideWords(c.Text, 90, Width);
        // Only places to break were added, never inside a letter.
        EXPECT_EQ(QString(shown).remove(kBreak), c.Text);
        if (!c.Shown.isEmpty()) {
            EXPECT_EQ(shown.toStdString(), c.Shown.toStdString());
        }
        for (qsizetype i = shown.indexOf(kBreak); i >= 0; i = shown.indexOf(kBreak, i + 1)) {
            ASSERT_LT(i + 1, shown.size());
            EXPECT_FALSE(shown.at(i + 1).isLowSurrogate() || shown.at(i + 1).isMark()) << i;
        }
        // No run between two places to break is wider than the line.
        QString run;
        for (const QChar ch : shown) {
            if (ch == kBreak || ch == QLatin1Char(' ') || ch == QLatin1Char('\n'))
                run.clear();
            else
                run += ch;
            EXPECT_LE(Width(run), 90) << run.toStdString();
        }
    }
}
