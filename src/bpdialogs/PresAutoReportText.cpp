/*
 * Builds the conclusion of a blood-pressure exam as plain text and holds the fixed Russian phrases
 * it is made of. BuildPresConclusionText sets a TComposer over the caller's choices, values and
 * therapy lines; its Compose runs three paragraph methods in turn, which append to one shared list
 * of lines, and then joins that list with line breaks. The phrases come from functions, so a
 * dialog can show the same strings that the text quotes. Two tests compare a combo box's text with
 * those phrases and so decide whether the diary lines and the therapy details get in.
 */
#include "PresAutoReportText.h"

#include "bpstats/PresValueList.h"

namespace PresAutoReport {

namespace {

// The items are narrow literals, so each passes through fromUtf8 to keep its Cyrillic letters. The
// order is kept, which matters because items are later picked by index.
QStringList Utf8List(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

} // namespace

// The order inside a list is part of its meaning: Defaults takes index 0 of each list, DiaryShown
// compares with index 1 of list 4 and TherapyStageShown with index 0 of list 5. Moving an item
// means checking those places too.
QStringList ComboItems(int n)
{
    switch (n) {
    case 1:
        return Utf8List({"в госпитальных условиях", "в амбулаторных условиях", "в условиях типичного рабочего дня",
                         "в условиях нетипичного рабочего дня", "в условиях типичного выходного дня (дня отдыха)",
                         "в условиях нетипичного выходного дня (дня отдыха)"});
    case 2:
        return Utf8List({"при отсутствии обследований и процедур с выраженным прессогенным эффектом",
                         "при наличии обследований и процедур с выраженным прессогенным эффектом"});
    case 3:
        return Utf8List({"со сниженной двигательной (физической) активностью",
                         "с умеренной двигательной (физической) активностью",
                         "с выраженной двигательной (физической) активностью"});
    // These items open with "и" because Conditions sets them right after an item of list 3 with
    // just a blank between: "с умеренной двигательной (физической) активностью" + "и отсутствием
    // эмоциональных прессорных факторов".
    case 4:
        return Utf8List({"и отсутствием эмоциональных прессорных факторов", "и наличием эмоциональных прессорных факторов"});
    case 5:
        return Utf8List({"на фоне антигипертензивной терапии", "при остутствии антигипертензивной терапии",
                         "на 1 день после отмены антигипертензивной терапии",
                         "на 2 день после отмены антигипертензивной терапии"});
    case 6:
        return Utf8List({"при поступлении", "этап подбора", "после подбора"});
    case 7:
        return Utf8List({"хорошая в дневные и ночные часы", "хорошая в дневные и удовлетворительная в ночные часы",
                         "хорошая в дневные часы  и плохая в ночные часы",
                         "плохая в дневные часы  и хорошая в ночные часы"});
    case 8:
        return Utf8List({"без ночных пробуждений", "с разовыми ночными пробуждениями в периоде с 00:00 по 01:30",
                         "с частыми ночными пробуждениями в периоде с 00:00 по 01:30",
                         "с ночными пробуждениями в периоде с 00:00 по 01:30"});
    case 9:
        return Utf8List({"отсутствовал", "менее 1.5 часа в период с 12:00 до 13:00",
                         "более 1.5 часа в период с 12:00 до 14:00"});
    case 10:
        return Utf8List({"не выявлена", "выявлена"});
    case 11:
        return Utf8List({"без учета эффекта \"привыкания\"",
                         "с учетом эффекта \"привыкания\" (исключены из анализа первые 2 часа мониторирования)"});
    case 12:
        return Utf8List({"отсутствие", "незначительное число", "значительное число", "подавляющее число"});
    // These items finish the phrase begun by list 12, so the two are read as one: "незначительное
    // число" + "измерений АД на фоне ...".
    case 13:
        return Utf8List({"измерений АД на фоне нерегулярных пульсовых осцилляций в манжете",
                         "измерений АД на фоне нерегулярных пульсовых осцилляций в тонах Короткова"});
    // These items carry their own full stop, so Equipment adds none after them, unlike the other
    // combo texts.
    case 14:
        return Utf8List({"хорошее совпадение с данными клинического АД, не требующее коррекции программными средствами.",
                         "выявлено отличие от клинического АД, вследствие чего произведена коррекция данных "
                         "регистратора программными средствами."});
    // A number outside 1 ... 14 gives an empty list, on which at(0) is out of range, so callers
    // that index the result must keep to the known numbers.
    default:
        return {};
    }
}

// Index i here belongs to Symptoms[i] of the choices. Conditions reads captions.at(i) up to
// kSymptomCount, so the list must hold that many entries.
QStringList SymptomCaptions()
{
    return Utf8List({"Боли в области сердца", "Перебои в области сердца", "Головная боль", "Головокружение",
                     "Слабость в вечерние часы", "Слабость в дневные часы", "Нарушение зрения"});
}

QString Label1() { return QStringLiteral("Мониторирование проведено"); }
QString Label4()
{
    return QStringLiteral("Ситуационно обусловленнные стрессорные воздействия отмеченные в дневнике пациента:");
}
QString Label5() { return QStringLiteral("Исследование проведено:"); }
QString Label6() { return QStringLiteral("Этап терапии:"); }
QString Label9() { return QStringLiteral("Анализ проведён"); }
QString Label10() { return QStringLiteral("По данным режима полного сохранения информации выявлено:"); }
QString Label16() { return QStringLiteral("Наличие ночных пробуждений:"); }
QString Label17() { return QStringLiteral("Качество сна в дневные часы:"); }
// Quoted in lower case with item text of list 10 behind it, which completes the sentence: "...
// пульса пальпаторно не выявлена."
QString Label22() { return QStringLiteral("Существенная нерегулярность периферического пульса пальпаторно"); }
QString GroupBoxConditions()
{
    return QStringLiteral(" Условия, которые могут существенно повлиять на суточный профиль АД ");
}
QString GroupBoxLoads() { return QStringLiteral(" Физические и эмоциональные нагрузки "); }
QString GroupBoxTherapy() { return QStringLiteral(" Наличие или отсутствие антигипертензивной терапии "); }
// The padding blanks suit a group box title; the composer calls trimmed() on the titles it quotes,
// or the colon would stand after a blank.
QString GroupBoxTolerance() { return QStringLiteral(" Переносимость исследования "); }
QString GroupBoxSymptoms() { return QStringLiteral(" Симптомы "); }
QString GroupBoxControl() { return QStringLiteral(" Контрольные измерения "); }
QString GroupBoxPalpation() { return QStringLiteral(" Результаты пальпации плечевой артерии "); }
QString GroupBoxDataComments()
{
    return QStringLiteral(" Комментарии по результатам статобработки данных и редактирования данных СМАД ");
}

// The whole text is compared, so a difference in case or one extra blank already counts as another
// text. Taking the phrase from ComboItems keeps the test in step when the item is reworded.
bool DiaryShown(const QString &comboBox4Text)
{
    return comboBox4Text == ComboItems(4).at(1);
}

// Index 0 is the item for a patient on therapy. The other three, without therapy or one or two
// days after stopping it, leave the stage and the drug list out of the text.
bool TherapyStageShown(const QString &comboBox5Text)
{
    return comboBox5Text == ComboItems(5).at(0);
}

// Example: "a\r\nb\r\n" becomes "a\nb\n", splits into "a", "b" and "", and loses the last one,
// leaving two lines. Just one trailing empty line goes: "a\n\n" still gives "a" and "".
QStringList MemoLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString t = text;
    // Windows line breaks are reduced first, otherwise the split at '\n' would leave a '\r' at the
    // end of the lines.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace PresAutoReport

// Only the combo texts need filling, for the flags start as false in the struct and a new list is
// empty. Box numbers start at 1 and the array at 0, so n = 14 fills Combo[13].
TPresAutoReportChoices TPresAutoReportChoices::Defaults()
{
    TPresAutoReportChoices c;
    for (int n = 1; n <= PresAutoReport::kComboCount; ++n)
        c.Combo[size_t(n - 1)] = PresAutoReport::ComboItems(n).at(0);
    return c;
}

namespace {

using namespace PresAutoReport;

// One level of indent is three blanks: entries of a paragraph use 3, their details 6 and the
// statistics of a period 9.
const QString kIndent1 = QStringLiteral("   ");
const QString kIndent2 = QStringLiteral("      ");
const QString kIndent3 = QStringLiteral("         ");

QString Lower(const QString &text)
{
    // QString::toLower maps Cyrillic as well as Latin letters.
    return text.toLower();
}

// Holds references to the caller's three objects, so it must not outlive them. One object serves
// one Compose call, because the line list is never emptied and a second call would append the
// paragraphs again.
class TComposer {
public:
    TComposer(const TPresAutoReportChoices &choices, const TPresValueList &values, const QStringList &therapy)
        : c(choices), v(values), therapyLines(therapy)
    {
    }

    QString Compose()
    {
        // The calls must stay in this order, since the numbers "1. ", "2. " and "3. " are written
        // inside the methods and not counted.
        Conditions();
        Equipment();
        Statistics();
        QString text;
        for (const QString &line : lines)
            text += line + QLatin1Char('\n');
        return text;
    }

private:
    // Takes the box number from 1, so Combo(14) reads index 13; the number is not checked.
    QString Combo(int n) const { return c.Combo[size_t(n - 1)]; }
    QString V(const char *key) const { return v.Value(QString::fromLatin1(key)); }
    // Serves keys put together at run time, such as those of the special intervals and the period
    // statistics.
    QString V(const QString &key) const { return v.Value(key); }

    // Paragraph 1. The opening sentence joins items of lists 1 to 4, and the optional diary and
    // therapy parts follow the texts of boxes 4 and 5.
    void Conditions()
    {
        lines << QStringLiteral("1. ") + Label1() + ' ' + Combo(1) + ' ' + Combo(2) + QStringLiteral(", ") + Combo(3)
                     + ' ' + Combo(4) + '.';
        // Diary lines held in the choices are ignored unless box 4 shows the matching item, so
        // text left in a hidden memo stays out of the conclusion.
        if (DiaryShown(Combo(4))) {
            lines << kIndent1 + Label4();
            for (const QString &line : c.DiaryLines)
                lines << kIndent2 + line;
        }
        lines << kIndent1 + Label5() + ' ' + Combo(5) + '.';
        // The stage and the drug list stand or fall together, under the same condition.
        if (TherapyStageShown(Combo(5))) {
            lines << kIndent1 + Label6() + ' ' + Combo(6) + '.';
            lines << kIndent1 + QStringLiteral("Название принимаемых препаратов и время применения:");
            for (const QString &line : therapyLines)
                lines << kIndent2 + line;
        }
        lines << kIndent1 + GroupBoxTolerance().trimmed() + QStringLiteral(": ") + Combo(7) + '.';
        // The stored word continues a sentence after the colon, hence the lower case.
        lines << kIndent1 + QStringLiteral("Качество сна в ночные часы: ") + Lower(V("exam_sleep_quality")) + '.';
        lines << kIndent1 + Label16() + ' ' + Combo(8) + '.';
        lines << kIndent1 + Label17() + ' ' + Combo(9) + '.';
        lines << kIndent1 + GroupBoxSymptoms().trimmed() + ':';
        const QStringList captions = SymptomCaptions();
        // Records whether the last line is a symptom. Without it the code below would look for a
        // semicolon in the heading, which has none.
        bool any = false;
        for (int i = 0; i < kSymptomCount; ++i)
            if (c.Symptoms[size_t(i)]) {
                lines << kIndent2 + Lower(captions.at(i)) + ';';
                any = true;
            }
        if (any) {
            // The reference points into the list, so it has to be used before another line is
            // appended, which may move the elements.
            QString &last = lines.last();
            // Turns the last symptom's semicolon into a full stop: "головная боль;" becomes
            // "головная боль.". The first semicolon found is the closing one only as long as no
            // caption contains one itself.
            last[last.indexOf(QLatin1Char(';'))] = QLatin1Char('.');
        } else {
            lines << kIndent2 + QStringLiteral("отсутствуют.");
        }
        // The empty entry sets a blank line between this paragraph and the next.
        lines << QString();
    }

    // Equal ends mean that no interval is set, and two empty strings are equal as well, so both
    // cases print `absent`. Otherwise "07:00", "23:00" and "20 мин." give "... настроен с 07:00 до
    // 23:00, период между измерениями 20 мин.". Both texts passed in bring their own indent.
    void Interval(const QString &begin, const QString &end, const QString &period, const QString &setUp,
                  const QString &absent)
    {
        if (begin != end)
            lines << Sentence(setUp + Lower(begin) + QStringLiteral(" до ") + Lower(end)
                              + QStringLiteral(", период между измерениями ") + PeriodText(period));
        else
            lines << absent;
    }

    // A period reads "20 мин." already: its stop ends the sentence too.
    static QString Sentence(const QString &text)
    {
        return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
    }

    // An empty period reads "не указан", to which Sentence then adds the full stop.
    static QString PeriodText(const QString &period)
    {
        return period.isEmpty() ? QStringLiteral("не указан") : period;
    }

    // Paragraph 2. The day and night intervals leave a line whether set or not, while a special
    // interval appears only when it is set.
    void Equipment()
    {
        const QString device = V("dev_name");
        lines << QStringLiteral("2. Для проведения исследования применён регистратор \"")
                     + (device.isEmpty() ? QStringLiteral("-") : device) + QStringLiteral("\".");
        lines << kIndent1 + QStringLiteral("Метод исследования: ") + Lower(V("exam_method")) + '.';
        Interval(V("exam_day_begin"), V("exam_day_end"), V("exam_day_interval"),
                 kIndent1 + QStringLiteral("Дневной интервал настроен с "),
                 kIndent1 + QStringLiteral("Дневной интервал между измерениями отсутствует."));
        Interval(V("exam_night_begin"), V("exam_night_end"), V("exam_night_interval"),
                 kIndent1 + QStringLiteral("Ночной интервал настроен с "),
                 kIndent1 + QStringLiteral("Ночной интервал между измерениями отсутствует."));
        // Indexed by k - 1, so the array must be as long as the loop below runs.
        static const char *const ordinals[] = {"Первый", "Второй", "Третий", "Четвертый",
                                               "Пятый",  "Шестой", "Седьмой", "Восьмой"};
        for (int k = 1; k <= 8; ++k) {
            // For k = 3 the stem is "exam_spec3_", and "begin", "end" and "interval" are added to
            // it to form the three keys.
            const QString stem = QStringLiteral("exam_spec%1_").arg(k);
            const QString b = V(stem + QStringLiteral("begin"));
            const QString e = V(stem + QStringLiteral("end"));
            // Stricter than Interval: one missing end is enough to skip the entry, and no line
            // says that it is absent.
            if (b.isEmpty() || e.isEmpty() || b == e)
                continue;
            lines << Sentence(kIndent1 + QString::fromUtf8(ordinals[k - 1])
                              + QStringLiteral(" спец. интервал настроен с ") + Lower(b) + QStringLiteral(" до ")
                              + Lower(e) + QStringLiteral(", период между измерениями ")
                              + PeriodText(V(stem + QStringLiteral("interval"))));
        }
        lines << kIndent1 + QStringLiteral("Манжета: ") + Lower(V("exam_cuff_size")) + '.';
        lines << kIndent1 + QStringLiteral("Рука: ") + Lower(V("exam_hand")) + '.';
        lines << kIndent1 + GroupBoxControl().trimmed() + ':';
        lines << kIndent2 + Combo(14);
        // This value and the next open their lines, so they keep their case; they must come
        // without a closing full stop, which is added here.
        lines << kIndent1 + V("exam_stat_verify_exist") + '.';
        lines << kIndent1 + V("exam_stat_modify_exist") + '.';
        lines << kIndent1 + GroupBoxPalpation().trimmed() + ':';
        lines << kIndent2 + Lower(Label22()) + ' ' + Combo(10) + '.';
        lines << QString();
    }

    // The period is the middle part of the keys: "day" with "aver_sad" reads
    // "exam_stat_day_aver_sad_desc". A new period therefore needs values under the same six names.
    void PeriodStatistics(const QString &period)
    {
        const auto key = [&](const char *what) {
            return V(QStringLiteral("exam_stat_") + period + QLatin1Char('_') + QString::fromLatin1(what)
                     + QStringLiteral("_desc"));
        };
        lines << kIndent3 + QStringLiteral("Среднее САД - ") + Lower(key("aver_sad")) + QStringLiteral(", ДАД - ")
                     + Lower(key("aver_dad")) + '.';
        lines << kIndent3 + QStringLiteral("Показатели нагрузки давлением ИВСАД - ") + Lower(key("index_sad"))
                     + QStringLiteral(", ИВДАД - ") + Lower(key("index_dad")) + '.';
        lines << kIndent3 + QStringLiteral("Вариабельность САД - ") + Lower(key("var_sad")) + QStringLiteral(", ДАД - ")
                     + Lower(key("var_dad")) + '.';
    }

    // Paragraph 3. The same PeriodStatistics runs for day and night, so both blocks have the same
    // layout and differ in their keys alone.
    void Statistics()
    {
        lines << QStringLiteral("3. ") + Label9() + ' ' + Combo(11) + '.';
        lines << kIndent1 + Label10();
        lines << kIndent2 + Combo(12) + ' ' + Combo(13) + '.';
        lines << kIndent1 + QStringLiteral("По данным статобработки и расчета основных групп показателей:");
        lines << kIndent2 + QStringLiteral("В дневные часы:");
        PeriodStatistics(QStringLiteral("day"));
        lines << kIndent2 + QStringLiteral("В ночные часы:");
        PeriodStatistics(QStringLiteral("night"));
        lines << kIndent1 + QStringLiteral("Суточный ритм АД: ");
        // The three rhythm lines form one enumeration: the first two end with a semicolon and the
        // last with a full stop.
        lines << kIndent2 + QStringLiteral("среднее пульсовое АД - ") + Lower(V("exam_stat_aver_pad_desc")) + ';';
        lines << kIndent2 + QStringLiteral("степень ночного снижения САД - ") + Lower(V("exam_stat_night_fall_sad_desc"))
                     + ';';
        lines << kIndent2 + QStringLiteral("степень ночного снижения ДАД - ") + Lower(V("exam_stat_night_fall_dad_desc"))
                     + '.';
        lines << QString();
    }

    const TPresAutoReportChoices &c;
    const TPresValueList &v;
    const QStringList &therapyLines;
    QStringList lines;
};

} // namespace

QString BuildPresConclusionText(const TPresAutoReportChoices &choices, const TPresValueList &values,
                                const QStringList &therapyLines)
{
    // The composer is a temporary that lives until the text has been returned, so its references
    // to the arguments stay valid throughout.
    return TComposer(choices, values, therapyLines).Compose();
}
