// The automatic conclusion: the composed text line by line, and the wizard
// that collects the choices.
#include "bpdialogs/PresAutoReportFormUnit.h"
#include "bpdialogs/PresAutoReportText.h"
#include "bpstats/PresValueList.h"

#include "TestApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

// Builds a value list from UTF-8 literals. A key not named here stays unset, which the tests use
// to see how the text prints a missing value.
TPresValueList Values(std::initializer_list<std::pair<const char *, const char *>> items)
{
    TPresValueList v;
    for (const auto &[key, value] : items)
        v.SetValue(QString::fromUtf8(key), QString::fromUtf8(value));
    return v;
}

// A card as the window describes it after a refresh.
TPresValueList TypicalValues()
{
    // No dev_name is set, so the conclusion prints "-" for the recorder. The values begin with a
    // capital letter, and the composed text is expected to lower it in mid-sentence, as in "Левая"
    // giving "левая".
    TPresValueList v = Values({
        {"exam_method", "Осциллометрия"},
        {"exam_sleep_quality", "Хорошее"},
        {"exam_day_begin", "07:00"},
        {"exam_day_end", "23:00"},
        {"exam_day_interval", "15 мин."},
        {"exam_night_begin", "23:00"},
        {"exam_night_end", "07:00"},
        {"exam_night_interval", "30 мин."},
        {"exam_cuff_size", "Взрослая плечевая средняя"},
        {"exam_hand", "Левая"},
        {"exam_stat_verify_exist", "Корректировка по результатам контрольных измерений не проводилась"},
        {"exam_stat_modify_exist", "Экспертная коррекция данных АД не проводилась"},
    });
    // Fills twelve keys, two periods by six measures, such as exam_stat_day_aver_sad_desc, all
    // with the same word. The two lines after the loop replace one day and one night value, so
    // they must stay below it; they show that each slot of the text reads its own key.
    for (const char *period : {"day", "night"})
        for (const char *what : {"aver_sad", "aver_dad", "index_sad", "index_dad", "var_sad", "var_dad"})
            v.SetValue(QStringLiteral("exam_stat_%1_%2_desc").arg(QLatin1String(period), QLatin1String(what)),
                       QStringLiteral("Нормальное"));
    v.SetValue(QStringLiteral("exam_stat_day_aver_dad_desc"), QStringLiteral("Повышенное"));
    v.SetValue(QStringLiteral("exam_stat_night_index_sad_desc"), QStringLiteral("Высокое"));
    // These three keys do not follow the period pattern of the loop; they supply the daily rhythm
    // lines at the end of paragraph 3.
    v.SetValue(QStringLiteral("exam_stat_aver_pad_desc"), QStringLiteral("Нормальное"));
    v.SetValue(QStringLiteral("exam_stat_night_fall_sad_desc"), QStringLiteral("Недостаточное"));
    v.SetValue(QStringLiteral("exam_stat_night_fall_dad_desc"), QStringLiteral("Нормальное"));
    return v;
}

// Empty parts are kept, so blank lines count and a text ending with a break yields one more empty
// item at the end.
QStringList Lines(const QString &text)
{
    return text.split(QLatin1Char('\n'));
}

void ExpectLines(const QString &text, const QStringList &expected)
{
    const QStringList got = Lines(text);
    // Only the lines both lists have are compared, so a shorter text cannot cause an index out of
    // range. The size check after the loop then reports missing or extra lines.
    for (int i = 0; i < std::min(got.size(), expected.size()); ++i)
        EXPECT_EQ(got.at(i), expected.at(i)) << "line " << i + 1;
    EXPECT_EQ(got.size(), expected.size());
}

QStringList U(std::initializer_list<const char *> lines)
{
    QStringList list;
    for (const char *line : lines)
        list << QString::fromUtf8(line);
    return list;
}

// Paragraph 3 as TypicalValues must produce it: daytime diastolic is raised, the night systolic
// load is high, and the night fall of systolic pressure is insufficient. The last, empty entry is
// the blank line that closes the paragraph.
const char *const kParagraph3Typical[] = {
    "3. Анализ проведён без учета эффекта \"привыкания\".",
    "   По данным режима полного сохранения информации выявлено:",
    "      отсутствие измерений АД на фоне нерегулярных пульсовых осцилляций в манжете.",
    "   По данным статобработки и расчета основных групп показателей:",
    "      В дневные часы:",
    "         Среднее САД - нормальное, ДАД - повышенное.",
    "         Показатели нагрузки давлением ИВСАД - нормальное, ИВДАД - нормальное.",
    "         Вариабельность САД - нормальное, ДАД - нормальное.",
    "      В ночные часы:",
    "         Среднее САД - нормальное, ДАД - нормальное.",
    "         Показатели нагрузки давлением ИВСАД - высокое, ИВДАД - нормальное.",
    "         Вариабельность САД - нормальное, ДАД - нормальное.",
    "   Суточный ритм АД: ",
    "      среднее пульсовое АД - нормальное;",
    "      степень ночного снижения САД - недостаточное;",
    "      степень ночного снижения ДАД - нормальное.",
    "",
};

} // namespace

TEST(PresAutoReportText, FirstItemsWithoutSymptomsOrDeviceName)
{
    // The default choices include therapy, so the stage and both drug lines are expected, while
    // the diary block is left out and the symptoms read as absent.
    const QString text = BuildPresConclusionText(TPresAutoReportChoices::Defaults(), TypicalValues(),
                                                 U({"Лизиноприл 10 мг утром", "Амлодипин 5 мг вечером"}));
    QStringList expected = U({
        "1. Мониторирование проведено в госпитальных условиях при отсутствии обследований и процедур с выраженным "
        "прессогенным эффектом, со сниженной двигательной (физической) активностью и отсутствием эмоциональных "
        "прессорных факторов.",
        "   Исследование проведено: на фоне антигипертензивной терапии.",
        "   Этап терапии: при поступлении.",
        "   Название принимаемых препаратов и время применения:",
        "      Лизиноприл 10 мг утром",
        "      Амлодипин 5 мг вечером",
        "   Переносимость исследования: хорошая в дневные и ночные часы.",
        "   Качество сна в ночные часы: хорошее.",
        "   Наличие ночных пробуждений: без ночных пробуждений.",
        "   Качество сна в дневные часы: отсутствовал.",
        "   Симптомы:",
        "      отсутствуют.",
        "",
        "2. Для проведения исследования применён регистратор \"-\".",
        "   Метод исследования: осциллометрия.",
        "   Дневной интервал настроен с 07:00 до 23:00, период между измерениями 15 мин.", // one full stop
        "   Ночной интервал настроен с 23:00 до 07:00, период между измерениями 30 мин.",
        "   Манжета: взрослая плечевая средняя.",
        "   Рука: левая.",
        "   Контрольные измерения:",
        "      хорошее совпадение с данными клинического АД, не требующее коррекции программными средствами.",
        "   Корректировка по результатам контрольных измерений не проводилась.",
        "   Экспертная коррекция данных АД не проводилась.",
        "   Результаты пальпации плечевой артерии:",
        "      существенная нерегулярность периферического пульса пальпаторно не выявлена.",
        "",
    });
    for (const char *line : kParagraph3Typical)
        expected << QString::fromUtf8(line);
    // Every line ends with a break, so the text ends with an empty line.
    expected << QString();
    ExpectLines(text, expected);
    // The first break ends the last sentence and the second ends the blank line after it.
    EXPECT_TRUE(text.endsWith(QStringLiteral(".\n\n")));
}

TEST(PresAutoReportText, DiaryTherapyStageSymptomsAndSpecialIntervals)
{
    TPresAutoReportChoices c = TPresAutoReportChoices::Defaults();
    // Combo counts from 0 but ComboItems from 1, so Combo[3] takes its text from ComboItems(4).
    // Item 1 is the choice with emotional factors present, which brings the diary lines into the
    // text.
    c.Combo[3] = PresAutoReport::ComboItems(4).at(1);
    // The blank line in the middle is kept and prints as the six-space indent alone; the closing
    // break adds no further line.
    c.DiaryLines = PresAutoReport::MemoLines(QStringLiteral("Ссора на работе\r\n\r\nОпоздание на поезд\r\n"));
    c.Combo[5] = PresAutoReport::ComboItems(6).at(2);
    c.Combo[6] = PresAutoReport::ComboItems(7).at(2);
    // Checked in screen order 17, 11, 13: the text keeps the boxes' own order.
    c.Symptoms = {true, false, true, false, false, false, true};
    TPresValueList v = TypicalValues();
    v.SetValue(QStringLiteral("dev_name"), QStringLiteral("РТ-22М"));
    // The day still has its begin and end, so its line is printed, with the period given as not
    // specified.
    v.SetValue(QStringLiteral("exam_day_interval"), QString()); // period 0: key absent
    // The night end is still 07:00 from TypicalValues, so the interval has no length and its line
    // says that there is none.
    v.SetValue(QStringLiteral("exam_night_begin"), QStringLiteral("07:00")); // begin = end
    // Unlike the night, a special interval without length prints no line at all; the same goes for
    // the second one, which has a begin but no end.
    v.SetValue(QStringLiteral("exam_spec1_begin"), QStringLiteral("12:00")); // begin = end
    v.SetValue(QStringLiteral("exam_spec1_end"), QStringLiteral("12:00"));
    v.SetValue(QStringLiteral("exam_spec2_begin"), QStringLiteral("13:00")); // begin only
    // The fifth interval comes directly after the night line in the expected text, so skipped
    // intervals leave no gap and the ordinal word follows the key's number, not the count of
    // printed lines.
    v.SetValue(QStringLiteral("exam_spec5_begin"), QStringLiteral("14:00"));
    v.SetValue(QStringLiteral("exam_spec5_end"), QStringLiteral("16:30"));
    v.SetValue(QStringLiteral("exam_spec5_interval"), QStringLiteral("1 ч. 30 мин."));
    // A special interval with both ends but no period is still printed, with the period not
    // specified.
    v.SetValue(QStringLiteral("exam_spec8_begin"), QStringLiteral("18:00"));
    v.SetValue(QStringLiteral("exam_spec8_end"), QStringLiteral("19:00"));

    const QStringList got = Lines(BuildPresConclusionText(c, v, U({"Бисопролол 5 мг"})));
    // Only the beginning up to the cuff line is listed; what follows depends on values this test
    // leaves as they were.
    const QStringList expectedHead = U({
        "1. Мониторирование проведено в госпитальных условиях при отсутствии обследований и процедур с выраженным "
        "прессогенным эффектом, со сниженной двигательной (физической) активностью и наличием эмоциональных "
        "прессорных факторов.",
        "   Ситуационно обусловленнные стрессорные воздействия отмеченные в дневнике пациента:",
        "      Ссора на работе",
        "      ",
        "      Опоздание на поезд",
        "   Исследование проведено: на фоне антигипертензивной терапии.",
        "   Этап терапии: после подбора.",
        "   Название принимаемых препаратов и время применения:",
        "      Бисопролол 5 мг",
        "   Переносимость исследования: хорошая в дневные часы  и плохая в ночные часы.",
        "   Качество сна в ночные часы: хорошее.",
        "   Наличие ночных пробуждений: без ночных пробуждений.",
        "   Качество сна в дневные часы: отсутствовал.",
        "   Симптомы:",
        "      боли в области сердца;",
        "      головная боль;",
        "      нарушение зрения.",
        "",
        "2. Для проведения исследования применён регистратор \"РТ-22М\".",
        "   Метод исследования: осциллометрия.",
        "   Дневной интервал настроен с 07:00 до 23:00, период между измерениями не указан.",
        "   Ночной интервал между измерениями отсутствует.",
        "   Пятый спец. интервал настроен с 14:00 до 16:30, период между измерениями 1 ч. 30 мин.",
        "   Восьмой спец. интервал настроен с 18:00 до 19:00, период между измерениями не указан.",
        "   Манжета: взрослая плечевая средняя.",
    });
    // Stops the test here if the text is too short, since the loop below reads got by index up to
    // the length of the expected list.
    ASSERT_GE(got.size(), expectedHead.size());
    for (int i = 0; i < expectedHead.size(); ++i)
        EXPECT_EQ(got.at(i), expectedHead.at(i)) << "line " << i + 1;
}

TEST(PresAutoReportText, TypedTextsLeaveTheirDependantsOutAndMissingValuesLeaveSlots)
{
    TPresAutoReportChoices c = TPresAutoReportChoices::Defaults();
    // Typed text matches no list item, so it goes into the sentence as it stands but does not
    // bring in its dependent block, even though DiaryLines is filled.
    c.Combo[3] = QStringLiteral("и спокойной обстановкой"); // typed: the diary is not shown
    c.DiaryLines = U({"не попадёт в текст"});
    c.Combo[4] = QStringLiteral("без лекарств"); // typed: no stage, no drug list
    c.Symptoms[4] = true;
    // The value list is empty, so every value slot is missing at once; the drug list is filled
    // only to show that it stays out.
    const QStringList got = Lines(BuildPresConclusionText(c, TPresValueList(), U({"не попадёт тоже"})));
    EXPECT_FALSE(got.join(QLatin1Char('\n')).contains(QStringLiteral("попадёт")));
    EXPECT_TRUE(got.at(0).endsWith(QStringLiteral("активностью и спокойной обстановкой.")));
    // The fixed positions are part of the check: therapy at 1 means no diary lines came before it,
    // and tolerance at 2 means neither stage nor drug heading stands between them.
    EXPECT_EQ(got.at(1), QStringLiteral("   Исследование проведено: без лекарств."));
    EXPECT_EQ(got.at(2), QStringLiteral("   Переносимость исследования: хорошая в дневные и ночные часы."));
    // A missing value leaves its label and full stop in place, so the reader sees an open slot
    // instead of losing the line.
    EXPECT_EQ(got.at(3), QStringLiteral("   Качество сна в ночные часы: ."));
    // Symptoms[4] is box 15. As the only one checked it is also the last, so it ends with a full
    // stop.
    EXPECT_EQ(got.at(7), QStringLiteral("      слабость в вечерние часы."));
    EXPECT_TRUE(got.contains(QStringLiteral("2. Для проведения исследования применён регистратор \"-\".")));
    // With neither begin nor end set, the day gets the same wording as an interval whose begin
    // equals its end.
    EXPECT_TRUE(got.contains(QStringLiteral("   Дневной интервал между измерениями отсутствует.")));
    EXPECT_TRUE(got.contains(QStringLiteral("   Манжета: .")));
    EXPECT_TRUE(got.contains(QStringLiteral("         Среднее САД - , ДАД - .")));
    EXPECT_TRUE(got.contains(QStringLiteral("   .")));

    // Therapy chosen with an empty therapy memo still prints the heading.
    const QStringList bare = Lines(BuildPresConclusionText(TPresAutoReportChoices::Defaults(), TPresValueList(), {}));
    // The heading at 3 is followed at once by the tolerance line, so an empty drug list adds no
    // blank line.
    EXPECT_EQ(bare.at(3), QStringLiteral("   Название принимаемых препаратов и время применения:"));
    EXPECT_EQ(bare.at(4), QStringLiteral("   Переносимость исследования: хорошая в дневные и ночные часы."));
}

// A break ends a line and does not open a new one: "a\n" is one line, a lone "\n" is one empty
// line, and an empty text has none. A CR LF pair counts as one break.
TEST(PresAutoReportText, MemoLinesAsTheMemoHoldsThem)
{
    EXPECT_TRUE(PresAutoReport::MemoLines(QString()).isEmpty());
    EXPECT_EQ(PresAutoReport::MemoLines(QStringLiteral("a")), U({"a"}));
    EXPECT_EQ(PresAutoReport::MemoLines(QStringLiteral("a\n")), U({"a"}));
    EXPECT_EQ(PresAutoReport::MemoLines(QStringLiteral("a\r\n\r\nb")), U({"a", "", "b"}));
    EXPECT_EQ(PresAutoReport::MemoLines(QStringLiteral("\n")), U({""}));
}

TEST(PresAutoReportForm, StepsDependantsAndComposedText)
{
    TestApp::EnsureApp();
    const TPresValueList values = TypicalValues();
    TPresAutoReportForm form(nullptr, values, U({"Лизиноприл 10 мг утром"}));
    EXPECT_EQ(form.PanelHeader->text(), QStringLiteral("Создание заключения (шаг 1 из 3)"));
    EXPECT_EQ(form.States->currentWidget(), form.PanelState00);
    EXPECT_FALSE(form.ButtonBack->isEnabled());
    // The form is never shown here, so isVisible would be false for every widget. isHidden tells
    // apart the widgets that were hidden explicitly, and the checks below rely on that.
    EXPECT_TRUE(form.Label4->isHidden());
    EXPECT_TRUE(form.Memo1->isHidden());
    EXPECT_FALSE(form.Label6->isHidden());
    for (int n = 1; n <= PresAutoReport::kComboCount; ++n) {
        EXPECT_TRUE(form.ComboBox(n)->isEditable()) << n;
        EXPECT_EQ(form.ComboBox(n)->currentIndex(), 0) << n;
    }

    // The diary follows the shown text: picked, then typed over.
    form.ComboBox(4)->setCurrentIndex(1);
    EXPECT_FALSE(form.Memo1->isHidden());
    form.Memo1->setPlainText(QStringLiteral("Ссора на работе"));
    // Setting the line edit's text leaves the combo's current index at 1. The memo must therefore
    // follow the shown text; a check of the index alone would keep it open.
    form.ComboBox(4)->lineEdit()->setText(QStringLiteral("и спокойной обстановкой"));
    EXPECT_TRUE(form.Memo1->isHidden());
    EXPECT_EQ(form.ComboBox(4)->count(), 2); // typing inserts no item
    // Picking the item again puts its text back into the edit, and the memo returns. Its content
    // was only hidden, not cleared, and the final text below expects it.
    form.ComboBox(4)->setCurrentIndex(1);
    EXPECT_FALSE(form.Memo1->isHidden());

    form.StepNext();
    EXPECT_EQ(form.PanelHeader->text(), QStringLiteral("Создание заключения (шаг 2 из 3)"));
    EXPECT_EQ(form.States->currentWidget(), form.PanelState01);
    EXPECT_TRUE(form.ButtonBack->isEnabled());
    // Item 1 is a choice without therapy, so the stage label and combo go away. The combo is set
    // back to item 0 afterwards because the expected choices at the end use the default therapy.
    form.ComboBox(5)->setCurrentIndex(1);
    EXPECT_TRUE(form.Label6->isHidden());
    EXPECT_TRUE(form.ComboBox(6)->isHidden());
    form.ComboBox(5)->setCurrentIndex(0);
    // Box 14 is the fourth symptom box, so it must arrive as Symptoms[3] in the composed choices.
    form.CheckBox(14)->setChecked(true);
    form.StepNext();
    EXPECT_EQ(form.PanelHeader->text(), QStringLiteral("Создание заключения (шаг 3 из 3)"));
    EXPECT_EQ(form.ButtonNext->text(), QStringLiteral("Сформировать"));
    EXPECT_TRUE(form.ButtonNext->font().bold());
    // Going back from the last step must undo both changes to the Next button, its caption and its
    // bold font.
    form.StepBack();
    EXPECT_EQ(form.ButtonNext->text(), QStringLiteral("Далее >>"));
    EXPECT_FALSE(form.ButtonNext->font().bold());
    EXPECT_TRUE(form.CheckBox(14)->isChecked()); // choices stay while moving
    form.StepBack();
    form.StepBack(); // nothing before the first step
    // Step counts from 0 while the header counts from 1, so 0 is "шаг 1 из 3".
    EXPECT_EQ(form.Step, 0);
    // Moving between the steps composes nothing; the text appears only when Next is pressed on the
    // last step.
    EXPECT_TRUE(form.ResultText.isEmpty());

    form.StepNext();
    form.StepNext();
    // The first two calls lead from step 0 to step 2; this third one finds no further step, so it
    // composes the text and accepts the dialog.
    form.StepNext();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The choices are rebuilt by hand and passed through the same builder, so the comparison tests
    // what the form collected, not the wording.
    TPresAutoReportChoices expected = TPresAutoReportChoices::Defaults();
    expected.Combo[3] = PresAutoReport::ComboItems(4).at(1);
    expected.DiaryLines = U({"Ссора на работе"});
    expected.Symptoms[3] = true;
    EXPECT_EQ(form.ResultText, BuildPresConclusionText(expected, values, U({"Лизиноприл 10 мг утром"})));
    // Checks the symptom against a literal as well, since the comparison above would also hold if
    // the builder dropped it on both sides.
    EXPECT_TRUE(form.ResultText.contains(QStringLiteral("\n      головокружение.\n")));
}

TEST(PresAutoReportForm, CancelEndsWithoutText)
{
    TestApp::EnsureApp();
    const TPresValueList values;
    TPresAutoReportForm form(nullptr, values, {});
    // Cancel is pressed from the second step, so a wizard already under way must also end without
    // text.
    form.StepNext();
    // Clicking the button itself also tests its connection to the dialog, which a direct call of a
    // handler would pass by.
    form.ButtonCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(form.ResultText.isEmpty());
}
