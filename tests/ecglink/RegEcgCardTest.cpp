// The card file name and exam description the recorder window makes.
#include "ecglink/RegEcgCardUnit.h"

#include "TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

// Checks how a patient name and an exam start become a card's file name and path, and which lines
// describe the exam. The base name is built first, transliterated for a host launch, and then
// joined to the chosen location.
TEST(RegEcgCard, TransliterationOfTheHostsFileNames)
{
    // A capital that needs several Latin letters gives all of them as capitals, while the slash
    // becomes an underscore.
    EXPECT_EQ(TransliterateName(QStringLiteral("Щётка/Ёж")), QStringLiteral("SHCHyotka_YOj"));
    // The hard sign turns into an apostrophe and the soft sign is dropped.
    EXPECT_EQ(TransliterateName(QStringLiteral("Объезд Мышь")), QStringLiteral("Ob'ezd_Mysh"));
    EXPECT_EQ(TransliterateName(QStringLiteral("Юля Яна Цой Хаус Эхо Жук Шар Чай")),
              QStringLiteral("YUlya_YAna_Coy_Haus_Eho_Juk_SHar_CHay"));
    // The characters a file name cannot hold, « and the double quote.
    EXPECT_EQ(TransliterateName(QStringLiteral("a:b*c?d<e>f|g\\h\"i«j»")), QStringLiteral("a_b_c_d_e_f_g_h_i_j»"));
}

TEST(RegEcgCard, BaseNameFromPatientAndStart)
{
    const QDate d(2024, 3, 5);
    const QTime t(9, 30, 0);
    EXPECT_EQ(CardBaseName(QStringLiteral("Пробный"), d, t, false), QStringLiteral("Пробный 2024-03-05 09-30-00"));
    // With the host flag the spaces before the date and the time become underscores too.
    EXPECT_EQ(CardBaseName(QStringLiteral("Пробный"), d, t, true), QStringLiteral("Probnyy_2024-03-05_09-30-00"));
    EXPECT_EQ(CardStartText(d, t), QStringLiteral("2024-03-05 09-30-00"));
    EXPECT_EQ(CardFilePath(QStringLiteral("/cards"), QStringLiteral("x")), QStringLiteral("/cards/x.vorn"));
    // Without a location the path is empty, so that no card lands in the root or current folder by
    // accident.
    EXPECT_TRUE(CardFilePath(QString(), QStringLiteral("x")).isEmpty());
}

// A name typed in or read from a patient file cannot put the card, or new
// folders, outside the chosen location.
TEST(RegEcgCard, PatientNameStaysOneComponentInsideTheLocation)
{
    const QString dir = TestPaths::ScratchDir();
    const QDate d(2024, 3, 5);
    const QTime t(9, 30, 0);
    struct Case { QString name; bool host; QString base; };
    // Separators and control characters become underscores and leading dots are dropped:
    // "../../etc/x" would be ".._.._etc_x" and ends as "_.._etc_x". Inner dots may stay, since
    // without a separator they lead nowhere.
    const Case cases[] = {
        {QStringLiteral("../../etc/x"), false, QStringLiteral("_.._etc_x 2024-03-05 09-30-00")},
        {QStringLiteral("..\\..\\x"), false, QStringLiteral("_.._x 2024-03-05 09-30-00")},
        {QStringLiteral("a\nb\tc"), false, QStringLiteral("a_b_c 2024-03-05 09-30-00")},
        {QStringLiteral("../../x"), true, QStringLiteral("_.._x_2024-03-05_09-30-00")},
    };
    for (const Case &c : cases) {
        const QString base = CardBaseName(c.name, d, t, c.host);
        EXPECT_EQ(base, c.base) << c.name.toStdString();
        const QString path = CardFilePath(dir, base);
        // A separator left in the name would change the parent folder and fail here.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir).absolutePath()) << c.name.toStdString();
    }
}

TEST(RegEcgCard, ExamDescriptionLeavesEmptyValuesOut)
{
    // Fields not set here must give no line at all, not a key with an empty value. The list is
    // compared in order, so moving a line fails the test as well.
    TRamCardPatient p;
    p.Name = QStringLiteral("Пробный");
    p.Age = QStringLiteral("40");
    p.Male = false;
    p.ExamDate = QDate(2024, 3, 5);
    p.ExamTime = QTime(9, 30);
    p.Clinical = true;
    EXPECT_EQ(ExamDescription(p),
              (QStringList{"Режим_исследования=24", "Дата_начала=05-03-24", "Метка_файла=VORN", "Время_начала=09:30",
                           "Имя=Пробный", "Возраст_лет=40", "Пол=Женский", "Вид_лечения=1"}));
}
