// Value forms of the blood-pressure card: Base64 data nodes, enumerated texts,
// times of day and memo lines.
#include "bpdata/PresCardNodes.h"

#include <gtest/gtest.h>

// Feeds literal texts to the card's parsers and formatters and checks both the success result and
// the value that comes out. Base64 is tried first on bare strings, then through XML nodes, where
// the attributes decide whether the text is decoded at all. Where a value can be both written and
// read, the writer's output goes back through the parser, so a change on one side alone shows up
// here. The tests share no state and can run in any order.
TEST(PresCardBase64, StrictGroupsOfFour)
{
    // Each group of four letters gives up to three bytes. In "QU=D" the first two letters are 16
    // and 20, which make the byte 0x41, "A"; the fill in third place ends the group and the D is
    // ignored. "QU=DQUJD" therefore gives "A" and then "ABC".
    struct Case {
        const char *text;
        bool ok;
        // Compared only when ok is true; what the buffer holds after a refused text is left open.
        QByteArray bytes;
    } cases[] = {
        {"", true, QByteArray()},
        {"QQ==", true, QByteArray("A")},
        {"QUI=", true, QByteArray("AB")},
        {"QUJD", true, QByteArray("ABC")},
        {"QUJDRA==", true, QByteArray("ABCD")},
        {"//79", true, QByteArray("\xFF\xFE\xFD", 3)},
        {"QUJ", false, {}},          // not a multiple of four
        {"QUJDR", false, {}},
        {"QU JD", false, {}},        // white space is not skipped
        {"QUJD\n", false, {}},
        {"Q===", false, {}},         // fill in the second place
        {"QU=D", true, QByteArray("A")}, // a third-place fill decides alone
        {"QU=*", true, QByteArray("A")},
        {"QU=DQUJD", true, QByteArray("AABC")}, // groups stand on their own
        {"QU*D", false, {}},         // outside the alphabet
        {"QUJD QUJD", false, {}},
    };
    for (const Case &c : cases) {
        // The buffer starts filled, so the empty text passes only if decoding clears what was
        // there.
        QByteArray out("junk");
        EXPECT_EQ(DecodeCardBase64(QString::fromLatin1(c.text), out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.bytes) << c.text;
        }
    }
}

TEST(PresCardBase64, NodeNeedsEncodingAndFillAttributes)
{
    struct Case {
        const char *xml;
        // 0 means the node was read, 1 that it was refused. The encoding name is matched in any
        // letter case, while the fill must be exactly "=": " =" is refused.
        int result;
    } cases[] = {
        {"<n Encoding='Base64' Fill='='>QUJD</n>", 0},
        {"<n Encoding='BASE64' Fill='='>QUJD</n>", 0},
        {"<n Encoding='base64' Fill='='/>", 0},
        {"<n Fill='='>QUJD</n>", 1},
        {"<n Encoding='Base64'>QUJD</n>", 1},
        {"<n Encoding='Base64' Fill=' ='>QUJD</n>", 1},
        {"<n Encoding='uue' Fill='='>QUJD</n>", 1},
        {"<n Encoding='Base64' Fill='='>QUJ</n>", 1},
        {"<n Encoding='Base64' Fill='='><x/></n>", 0}, // no plain text: no bytes
    };
    for (const Case &c : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml));
        // Old content makes a node without text prove that it empties the stream and does not
        // merely leave it alone.
        QByteArray stream("previous");
        EXPECT_EQ(ReadBase64Node(doc.first_child(), stream), c.result) << c.xml;
        if (c.result == 0) {
            EXPECT_TRUE(stream.isEmpty() || stream == "ABC") << c.xml;
        }
    }
}

// Codes count from 1, and 0 stands for a text that is not recognised, the dash and the null string
// included. "мальчик" gives the same 1 as the written word "Мужской".
TEST(PresCardCodes, FirstLetterInAnyCaseAndWrittenWords)
{
    EXPECT_EQ(ParseSexText(QStringLiteral("ЖЕНСКИЙ")), 2);
    EXPECT_EQ(ParseSexText(QStringLiteral("мальчик")), 1);
    EXPECT_EQ(ParseSexText(QStringLiteral("-")), 0);
    EXPECT_EQ(ParseSexText(QString()), 0);
    EXPECT_EQ(ParseHandText(QStringLiteral("Правая рука, плечо")), 2);
    EXPECT_EQ(ParseHandText(QStringLiteral("левая")), 1);
    EXPECT_EQ(ParseTherapyTypeText(QStringLiteral("Клинически")), 2);
    EXPECT_EQ(ParseTherapyTypeText(QStringLiteral("амбулаторно")), 1);
    EXPECT_EQ(ParsePatientCategoryText(QStringLiteral("Младенец")), 1);
    EXPECT_EQ(ParsePatientCategoryText(QStringLiteral("РЕБЕНОК")), 2);
    EXPECT_EQ(ParsePatientCategoryText(QStringLiteral("Взрослый")), 3);
    EXPECT_EQ(ParsePatientCategoryText(QStringLiteral("Беременные")), 4);
    EXPECT_EQ(ParsePatientCategoryText(QStringLiteral("Adult")), 0);
    EXPECT_EQ(ParseExamMethodText(QStringLiteral("Осциллометрия")), 1);

    // Runs past both ends of every code range. A code out of range has to be written as a text
    // that reads back as 0: item 3 gives 0 for sex but 3 for the patient category, which has four
    // values.
    for (int item = -1; item <= 5; ++item) {
        EXPECT_EQ(ParseSexText(SexToText(item)), item >= 1 && item <= 2 ? item : 0);
        EXPECT_EQ(ParseHandText(HandToText(item)), item >= 1 && item <= 2 ? item : 0);
        EXPECT_EQ(ParseTherapyTypeText(TherapyTypeToText(item)), item >= 1 && item <= 2 ? item : 0);
        EXPECT_EQ(ParsePatientCategoryText(PatientCategoryToText(item)), item >= 1 && item <= 4 ? item : 0);
    }
    EXPECT_EQ(SexToText(1), QStringLiteral("Мужской"));
    EXPECT_EQ(SexToText(0), QStringLiteral("-"));
    EXPECT_EQ(ExamMethodToText(1), QStringLiteral("Оссциллографический"));
    EXPECT_EQ(ExamMethodToText(0), QStringLiteral("-"));
}

TEST(PresCardCodes, CombinedExamMethodSurvivesWriteAndRead)
{
    // Written as "-" it would come back as "not given".
    EXPECT_EQ(ExamMethodToText(2), QStringLiteral("Совмещенный"));
    EXPECT_EQ(ParseExamMethodText(ExamMethodToText(2)), 2);
    EXPECT_EQ(ParseExamMethodText(QStringLiteral("совмещенный")), 2);
    EXPECT_EQ(ParseExamMethodText(QStringLiteral("-")), 0);
}

TEST(PresCardForms, TimesOfDayIntegersAndLines)
{
    struct Case {
        const char *text;
        bool ok;
        // Expected minute of the day: 7:30 is 7 * 60 + 30 = 450. Seconds are accepted but not
        // written back, so 23:59:59 is expected as 1439, "23:59".
        int minute;
    } times[] = {
        {"07:30", true, 450}, {"7:30", true, 450},    {"23:59:59", true, 1439}, {"00:00", true, 0},
        {"25:00", false, 0},  {"12:60", false, 0},    {"", false, 0},           {"12", false, 0},
        {"1:2:3:4", false, 0}, {"ab:cd", false, 0},   {"-1:00", false, 0},
    };
    for (const Case &c : times) {
        double t = -1;
        EXPECT_EQ(ParseTimeOfDay(QString::fromLatin1(c.text), t), c.ok) << c.text;
        if (c.ok) {
            // Compared as text, which also shows that a one-digit hour comes back with two digits.
            EXPECT_EQ(FormatTimeOfDay(t), QStringLiteral("%1:%2")
                                              .arg(c.minute / 60, 2, 10, QLatin1Char('0'))
                                              .arg(c.minute % 60, 2, 10, QLatin1Char('0')));
        }
    }

    int v = 5;
    EXPECT_TRUE(ParseCardInt(QStringLiteral("-3"), v));
    EXPECT_EQ(v, -3);
    // One above the 32-bit maximum gives the fallback and does not wrap round; the two limits
    // themselves are still accepted.
    EXPECT_EQ(CardIntOr(QStringLiteral("2147483648"), 0), 0);
    EXPECT_EQ(CardIntOr(QStringLiteral("-2147483648"), 0), INT32_MIN);
    EXPECT_EQ(CardIntOr(QStringLiteral("2147483647"), 0), INT32_MAX);
    // The fallback 9 differs from anything these texts could yield, so a parser that took "+5" or
    // " 5" as 5 would be caught. In the same way "12ab" must not pass as 12.
    EXPECT_EQ(CardIntOr(QStringLiteral("-"), 9), 9);
    EXPECT_EQ(CardIntOr(QStringLiteral("+5"), 9), 9);
    EXPECT_EQ(CardIntOr(QStringLiteral(" 5"), 9), 9);
    EXPECT_EQ(CardIntOr(QStringLiteral("99999999999999999999"), 9), 9);
    EXPECT_EQ(CardIntOr(QStringLiteral("12ab"), 7), 7);
    EXPECT_EQ(CardIntOr(QString(), 4), 4);

    EXPECT_EQ(ParseCardDate(QStringLiteral("01-03-2026")), QDate(2026, 3, 1));
    // Day 45 and month 13 give an invalid date; they are not carried over into a later month.
    EXPECT_FALSE(ParseCardDate(QStringLiteral("45-13-2016")).isValid());
    EXPECT_EQ(ParseCardTime(QStringLiteral("09:05:07")), QTime(9, 5, 7));
    EXPECT_FALSE(ParseCardTime(QStringLiteral("24:00:00")).isValid());
    EXPECT_EQ(FormatCardDate(QDate(2026, 3, 1)), QStringLiteral("01-03-2026"));
    EXPECT_EQ(FormatCardTime(QTime(7, 5, 0)), QStringLiteral("07:05:00"));

    // CRLF, a lone CR and a lone LF each end a line, and one line end at the very end of the text
    // is dropped.
    EXPECT_EQ(CardLinesToText(QStringLiteral("a\r\nb\r\n")), QStringLiteral("a\nb"));
    EXPECT_EQ(CardLinesToText(QStringLiteral("a\rb\n\nc")), QStringLiteral("a\nb\n\nc"));
    EXPECT_EQ(TextToCardLines(QStringLiteral("a\nb")), QStringLiteral("a\r\nb\r\n"));
    // No text means no lines, not one empty line.
    EXPECT_EQ(TextToCardLines(QString()), QString());
    // An empty last line survives a save and the next load.
    EXPECT_EQ(TextToCardLines(QStringLiteral("a\n")), QStringLiteral("a\r\n\r\n"));
    // Writing adds one line end and reading takes one away, so the two cancel out: "\n" becomes
    // "\r\n\r\n" and then "\n" again.
    for (const char *text : {"a", "a\n", "a\n\nb", "\nb", "\n", "a\n\n"}) {
        const QString t = QString::fromLatin1(text);
        EXPECT_EQ(CardLinesToText(TextToCardLines(t)), t) << text;
    }
}
