/*
 * Builds the XML card of a blood-pressure exam and puts it on disk. The form's fields first become
 * a list of "name=value" lines, from which the card's text elements are filled by name; norms come
 * from the configuration and measurements from the recorder's raw blocks. The whole document is
 * turned into bytes before a file is opened, so text that XML cannot hold stops the work with the
 * disk untouched. CreateCardFile does this for the user, with progress and messages, while
 * WritePresCardXml does it directly and reports failure by throwing.
 */
#include "PresCardWriter.h"
#include "Common/AppMessageBox.h"
#include "Common/AtomicSave.h"
#include "Common/CommonUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/FileNameSanitizer.h"
#include "Common/OffWindowWork.h"
#include "Common/TypedText.h"
#include "bpdata/PresAnalyseParams.h"
#include "bpdata/PresCardDocument.h"
#include "bpdata/PresCardNodes.h"

#include <QDir>

#include <algorithm>

#include <sstream>

namespace PresCardWriter {

namespace {

// The value passes CheckedXmlText, so this may throw. The temporary UTF-8 array lives to the end
// of the statement, which is long enough because pugixml copies the string.
void AddAttr(pugi::xml_node node, const char *name, const QString &value)
{
    node.append_attribute(name).set_value(CheckedXmlText(name, value).toUtf8().constData());
}

void AddAttr(pugi::xml_node node, const char *name, int value)
{
    AddAttr(node, name, QString::number(value));
}

pugi::xml_node AddElem(pugi::xml_node parent, const char *name)
{
    return parent.append_child(name);
}

// Empty text leaves the element without a text node. The element is returned so that callers can
// add attributes to it.
pugi::xml_node AddText(pugi::xml_node parent, const char *name, const QString &text)
{
    pugi::xml_node e = parent.append_child(name);
    const QByteArray utf8 = CheckedXmlText(name, text).toUtf8();
    if (!utf8.isEmpty())
        e.append_child(pugi::node_pcdata).set_value(utf8.constData());
    return e;
}

// Elements whose text is the description-list value of their own name.
void AddListed(pugi::xml_node parent, const QStringList &list, std::initializer_list<const char *> names)
{
    // A name missing from the list still gets its element, only empty, so the set of elements in a
    // card does not depend on what was filled in.
    for (const char *name : names)
        AddText(parent, name, ListValue(list, QString::fromUtf8(name)));
}

// The last line gets its line break too: "a" and "b" become "a\r\nb\r\n". An empty memo gives an
// empty string, which SetListValue then leaves out of the list.
QString MemoText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// The attribute writers of the card document serve both writers; a new node
// receives the attributes in their order.
void WriteLimitAttributes(pugi::xml_node node, const TPresLimits &l)
{
    TPresCardDocument::WriteMinMaxLimits(node, l);
}

void WriteRangeAttributes(pugi::xml_node node, const TPresLimits &l)
{
    TPresCardDocument::WriteRangeLimits(node, l);
}

void WriteNormAttributes(pugi::xml_node node, const TPresStatNorm &n)
{
    TPresCardDocument::WriteStatNorm(node, n);
}

// Writes a default-constructed measure, since this writer has no control measurements to pass on.
void WriteControlMeasureAttributes(pugi::xml_node node)
{
    TPresCardDocument::WriteVerifyMeasure(node, TPresVerifyMeasure{});
}

// Gives day, month, year, so 5 March 2024 reads "05-03-2024". An invalid date would read
// "00-00-00", which is why FillDescriptionList tests validity before calling.
QString DateText(const QDate &d)
{
    return PadNumberText(d.day(), QStringLiteral("0"), 2) + QLatin1Char('-') +
           PadNumberText(d.month(), QStringLiteral("0"), 2) + QLatin1Char('-') +
           PadNumberText(d.year(), QStringLiteral("0"), 2);
}

// 9:05:07 gives "09:05:07" with seconds and "09:05" without.
QString TimeText(const QTime &t, bool seconds)
{
    QString text = PadNumberText(t.hour(), QStringLiteral("0"), 2) + QLatin1Char(':') +
                   PadNumberText(t.minute(), QStringLiteral("0"), 2);
    if (seconds)
        text += QLatin1Char(':') + PadNumberText(t.second(), QStringLiteral("0"), 2);
    return text;
}

// "Запись" with the attributes every measurement record starts with.
pugi::xml_node AddRecord(pugi::xml_node parent)
{
    pugi::xml_node record = AddElem(parent, "Запись");
    AddAttr(record, "Тип", QStringLiteral("Измерение"));
    AddAttr(record, "Причина_исключения", QStringLiteral("0"));
    return record;
}

// Draws on three sources: the day and night intervals come from the description list, the norms
// and limits from p, and the special intervals and control measurements are fixed values. Elements
// are appended in the order of the calls, so moving a line changes the card's layout.
void WriteAnalyseParams(pugi::xml_node options, const QStringList &list, const TPresAnalyseParams &p)
{
    pugi::xml_node intervals = AddElem(options, "Интервалы_исследования");
    // These two attributes are empty when the form had no valid start time, because the list then
    // has no such line.
    AddAttr(intervals, "День", ListValue(list, QStringLiteral("Интервалы_исследования_день")));
    AddAttr(intervals, "Ночь", ListValue(list, QStringLiteral("Интервалы_исследования_ночь")));
    // Both special intervals begin and end at the same time and so have no length.
    for (const char *name : {"Спец_интервал_1", "Спец_интервал_2"}) {
        pugi::xml_node spec = AddElem(options, name);
        AddAttr(spec, "Начало", QStringLiteral("10:00"));
        AddAttr(spec, "Конец", QStringLiteral("10:00"));
    }
    const char *morning[] = {"Утренний_интервал_1", "Утренний_интервал_2"};
    for (int i = 0; i < 2; ++i) {
        pugi::xml_node m = AddElem(options, morning[i]);
        AddAttr(m, "Начало", FormatTimeOfDay(p.MorningIntervals[i].Begin));
        AddAttr(m, "Конец", FormatTimeOfDay(p.MorningIntervals[i].End));
    }
    AddText(options, "Период_привыкания", QString::number(p.AdaptationTime));
    AddText(options, "Метод_расчета_средних", QString::number(p.AverageMethod));
    AddText(options, "Косинорный_метод", QString::number(p.CosinorMethod));
    AddText(options, "Белый_халат_начальный_интервал", QString::number(p.WhiteCoatFirst));
    AddText(options, "Белый_халат_конечный_интервал", QString::number(p.WhiteCoatLast));

    pugi::xml_node reject = AddElem(options, "Пороги_автовыбраковки");
    WriteLimitAttributes(AddElem(reject, "Систолическое_АД"), p.AutoRejectSad);
    WriteLimitAttributes(AddElem(reject, "Диастолическое_АД"), p.AutoRejectDad);
    WriteLimitAttributes(AddElem(reject, "Пульсовое_АД"), p.AutoRejectPad);
    WriteLimitAttributes(AddElem(reject, "Частота_пульса"), p.AutoRejectHr);

    pugi::xml_node normal = AddElem(options, "Нормальный_диапазон");
    WriteRangeAttributes(AddElem(normal, "Гипертензия_САД"), p.NormalHyperSad);
    WriteRangeAttributes(AddElem(normal, "Гипертензия_ДАД"), p.NormalHyperDad);
    WriteRangeAttributes(AddElem(normal, "Гипотензия_САД"), p.NormalHypoSad);
    WriteRangeAttributes(AddElem(normal, "Гипотензия_ДАД"), p.NormalHypoDad);

    pugi::xml_node stat = AddElem(options, "Анализ_cтатистики"); // Latin "c", as the cards have it
    WriteNormAttributes(AddElem(stat, "Среднее_САД_День"), p.StatSadDay);
    WriteNormAttributes(AddElem(stat, "Среднее_САД_Ночь"), p.StatSadNight);
    WriteNormAttributes(AddElem(stat, "Среднее_САД_Сутки"), p.StatSadAll);
    WriteNormAttributes(AddElem(stat, "Среднее_ДАД_День"), p.StatDadDay);
    WriteNormAttributes(AddElem(stat, "Среднее_ДАД_Ночь"), p.StatDadNight);
    WriteNormAttributes(AddElem(stat, "Среднее_ДАД_Сутки"), p.StatDadAll);

    pugi::xml_node diagram = AddElem(options, "Пороги_диаграмм");
    WriteNormAttributes(AddElem(diagram, "Пороги_САД"), p.DiagramSad);
    WriteNormAttributes(AddElem(diagram, "Пороги_ДАД"), p.DiagramDad);

    pugi::xml_node control = AddElem(options, "Контрольные_измерения");
    for (const char *name : {"КоррекцияОсц", "Поправка_Осц_САД", "Поправка_Осц_ДАД", "КоррекцияКор",
                             "Поправка_Кор_САД", "Поправка_Кор_ДАД"})
        AddAttr(control, name, QStringLiteral("0"));
    AddAttr(control, "Поправка_на_декомпрессию", QStringLiteral("4"));
    // Two groups of three measures, six in all, with the same default content.
    for (const char *when : {"Перед_исследованием", "После_исследования"}) {
        pugi::xml_node group = AddElem(control, when);
        for (const char *name : {"Измерение1", "Измерение2", "Измерение3"})
            WriteControlMeasureAttributes(AddElem(group, name));
    }
}

// Gathers the document in memory. pugixml may hand over its output in several pieces, so each call
// must append and not assign.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void *data, size_t size) override { out.append(static_cast<const char *>(data), size); }
};

} // namespace

QString SexText(int item)
{
    return SexToText(item);
}

QString PatientCategoryText(int item)
{
    return PatientCategoryToText(item);
}

QString ExamMethodText(int item)
{
    return ExamMethodToText(item);
}

QString HandText(int item)
{
    return HandToText(item);
}

QString TreatmentText(int item)
{
    return TherapyTypeToText(item);
}

// The "=" is part of the prefix, so a name does not match a longer one that starts the same way.
// Only that first "=" separates: from "Адрес=a=b" the value is "a=b". The first matching line
// wins, and a missing name gives an empty string, just as an empty value would.
QString ListValue(const QStringList &list, const QString &name)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString &line : list)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

// Keeps the rule that the list holds no empty values: an empty value removes the line, or adds
// none. A changed value stays at its old position. The return right after the change also means
// that the index is not used once a line has been removed.
void SetListValue(QStringList &list, const QString &name, const QString &value)
{
    const QString prefix = name + QLatin1Char('=');
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].startsWith(prefix)) {
            if (value.isEmpty())
                list.removeAt(i);
            else
                list[i] = prefix + value;
            return;
        }
    }
    if (!value.isEmpty())
        list << prefix + value;
}

// The names used here are the only link to the elements written later. A name spelled differently
// in AddListed or WriteAnalyseParams raises no error and just leaves an empty element. Cuff size
// and sleep quality are numbers turned into text, so they are in the list even when 0.
QStringList FillDescriptionList(const TRegAdDescription &p)
{
    QStringList l;
    auto set = [&l](const char *name, const QString &value) { SetListValue(l, QString::fromUtf8(name), value); };
    set("Имя", p.PatientName);
    set("Возраст_лет", p.PatientAge);
    set("Пол", SexText(p.PatientSex));
    set("Рост_см", p.PatientHeight);
    set("Вес_кг", p.PatientWeight);
    set("Адрес", p.PatientAddress);
    set("Телефон", p.PatientPhone);
    set("Экстренный_контакт", p.PatientEmPhone);
    set("Дата_исследования", p.ExamDate.isValid() ? DateText(p.ExamDate) : QString());
    set("Время_начала", p.ExamTime.isValid() ? TimeText(p.ExamTime, true) : QString());
    set("Метод_исследования", ExamMethodText(p.ExamMethod));
    set("Режим_исследования", PatientCategoryText(p.ExamMode));
    set("Рука", HandText(p.Hand));
    set("Охват_руки_см", p.HandSize);
    set("Размер_манжеты", QString::number(p.CuffSize));
    set("Качество_сна", QString::number(p.SleepQuality));
    set("Показания_для_установки_монитора", MemoText(p.ExamReason));
    set("Интервалы_исследования_день", p.DayBegin.isValid() ? TimeText(p.DayBegin, false) : QString());
    set("Интервалы_исследования_ночь", p.NightBegin.isValid() ? TimeText(p.NightBegin, false) : QString());
    set("Устройство", p.DeviceName);
    set("Серийный_номер", p.DeviceSerial);
    set("Версия_прошивки", p.DeviceSwVersion);
    set("Версия_железа", p.DeviceHwVersion);
    set("Примечания_о_аппаратуре", MemoText(p.DeviceNotes));
    set("Название_клиники", p.ClinicName);
    set("Отделение", p.ClinicDept);
    set("Вид_лечения", TreatmentText(p.TerapyType));
    set("Рег_номер", p.RegNumber);
    set("Рег_карта", p.RegCard);
    set("Номер_ист_болезни", p.HistoryNumber);
    set("Номер_палаты", p.RoomNumber);
    set("Врач_диагност", p.DoctorDiagnost);
    set("Лечащий_врач", p.DoctorCase);
    set("Назначенная_терапия", MemoText(p.Terapy));
    set("Примечания", MemoText(p.Notes));
    return l;
}

// Returns the text unchanged or throws; nothing is silently dropped or replaced. The name serves
// only the message, where it tells the user which field to correct.
QString CheckedXmlText(const char *name, const QString &text)
{
    const QString refused = TypedText::Refused(text, TypedText::TStore::Xml10, false);
    if (!refused.isEmpty())
        throw TBpCardWriteError(QStringLiteral("Текст \"") + QString::fromUtf8(name)
                                + QStringLiteral("\" содержит символы, которые нельзя сохранить в карте:\n")
                                + TypedText::ShownList(refused));
    return text;
}

// Pads on the left: 7 with "0" and width 2 gives "07", while 123 stays as it is.
QString PadNumberText(int number, const QString &pad, int width)
{
    QString text = QString::number(number);
    // An empty pad would never make the text longer, and the loop below would not end.
    if (pad.isEmpty())
        return text;
    while (text.size() < width)
        text = pad + text;
    return text;
}

// The fill character takes the place of "=" at the end of the Base64 text. One zero byte encodes
// as "AA==", or as "AA**" with the fill '*'. Whoever decodes it must know the character, so the
// measurement writers store it in the "Fill" attribute.
QString StreamToBase64(const QByteArray &stream, char fill)
{
    if (stream.isEmpty())
        return {};
    QByteArray b64 = stream.toBase64();
    if (fill != '=')
        b64.replace('=', fill);
    return QString::fromLatin1(b64);
}

// pugixml copies a node together with its name, so a copy under another name is put together from
// the attributes and the child subtrees. It is independent afterwards: later changes to the source
// do not reach it.
pugi::xml_node CopyNodeAs(pugi::xml_node parent, pugi::xml_node node, const char *name)
{
    pugi::xml_node copy = parent.append_child(name);
    for (pugi::xml_attribute a : node.attributes())
        copy.append_copy(a);
    for (pugi::xml_node c : node.children())
        copy.append_copy(c);
    return copy;
}

void WriteKx40MeasurementNode(const TBpRecorderData &data, int index, pugi::xml_node parent)
{
    // Checked before anything is appended, so a bad index leaves the parent as it was.
    if (index < 0 || index >= data.MeasurementList.size())
        throw TBpCardWriteError(QStringLiteral("Неверный номер измерения %1").arg(index));
    const QByteArray &stream = data.MeasurementList[index];
    const TKx40Measurement m = DecodeKx40Measurement(stream);
    const QDateTime when = GetMeasurementTime(stream, brtKx40);

    pugi::xml_node record = AddRecord(parent);
    pugi::xml_node values = AddElem(record, "Данные");
    AddAttr(values, "Режим", m.Abpm ? 1 : 0);
    AddAttr(values, "Дата", DateText(when.date()));
    AddAttr(values, "Время", TimeText(when.time(), false));
    AddAttr(values, "СистАд", m.Sad);
    AddAttr(values, "СредАд", m.Mean);
    AddAttr(values, "ДиастАд", m.Dad);
    AddAttr(values, "Чсс", m.Hr);
    AddAttr(values, "Ошибка", m.Error);
    // Must follow the last attribute of "Данные": the copy holds what is there at this moment, and
    // an attribute added later would be missing from it.
    CopyNodeAs(record, values, "ДанныеИсх");

    // A measurement without its block (the recorder sent fewer) gets an empty cuff.
    const QByteArray steps = index < data.StepList.size() ? data.StepList[index] : QByteArray();
    // Step blocks carry no link to their measurement here; they are paired by position alone,
    // block i with measurement i.
    pugi::xml_node cuff = AddText(record, "Манжета", StreamToBase64(steps, '='));
    AddAttr(cuff, "Encoding", QStringLiteral("Base64"));
    AddAttr(cuff, "Fill", QStringLiteral("="));
    AddElem(record, "Комментарий");
}

void WriteRt22mMeasurementNode(const TBpRecorderData &data, int index, pugi::xml_node parent)
{
    if (index < 0 || index >= data.MeasurementList.size())
        throw TBpCardWriteError(QStringLiteral("Неверный номер измерения %1").arg(index));
    const QByteArray &block = data.MeasurementList[index];
    const TRt22mMeasurement m = DecodeRt22mMeasurement(block);
    const QDateTime when = GetMeasurementTime(block, brtRt22m);

    pugi::xml_node record = AddRecord(parent);
    // Is 1 only when the Osc result failed and the Kor result did not. With OscError 3 and
    // KorError 0 it is 1; if both are nonzero, or OscError is 0, it is 0.
    AddAttr(record, "Режим_анализа", m.OscError != 0 && m.KorError == 0 ? 1 : 0);
    pugi::xml_node values = AddElem(record, "Данные");
    AddAttr(values, "Режим", m.Abpm ? 1 : 0);
    AddAttr(values, "Дата", DateText(when.date()));
    AddAttr(values, "Время", TimeText(when.time(), true));
    AddAttr(values, "СистАд", m.OscSad);
    AddAttr(values, "СредАд", m.OscMean);
    AddAttr(values, "ДиастАд", m.OscDad);
    AddAttr(values, "Чсс", m.Hr);
    AddAttr(values, "Повторное", m.Repeated ? 1 : 0);
    AddAttr(values, "Внеочередное", m.Extraordinary ? 1 : 0);
    AddAttr(values, "Замена_батареи", m.BatteryChanged ? 1 : 0);
    AddAttr(values, "Уровень_батареи_перед", m.BatteryBefore);
    AddAttr(values, "Уровень_батареи_после", m.BatteryAfter);
    AddAttr(values, "Ошибка", m.OscError);
    AddAttr(values, "КорСистАд", m.KorSad);
    AddAttr(values, "КорДиастАд", m.KorDad);
    AddAttr(values, "КорЧсс", m.KorHr);
    AddAttr(values, "КорОшибка", m.KorError);
    // Taken after the Kor values as well, so the copy holds the full set of attributes.
    CopyNodeAs(record, values, "ДанныеИсх");

    // Both tables are indexed by Kind - 1 and have eleven entries, so Kind must lie between 1 and
    // 11 and the tables must stay in step. Kind 5, for instance, reads index 4 in each and gives
    // "Данные_акселерометра" with channel "Y".
    static const char *const nodeNames[] = {"Данные_колокола", "Данные_разметки", "Данные_батареи",
                                            "Данные_акселерометра", "Данные_акселерометра",
                                            "Данные_акселерометра", "Данные_экг", "Данные_экг",
                                            "Данные_давления", "Данные_пульсаций", "Данные_короткова"};
    static const char *const channelNames[] = {nullptr, nullptr, nullptr, "X", "Y", "Z", "1", "2",
                                               nullptr, nullptr, nullptr};
    for (const TRt22mChannel &c : Rt22mChannels(block)) {
        pugi::xml_node node = AddText(record, nodeNames[c.Kind - 1], StreamToBase64(c.Data, '='));
        // Channels whose node name is used once have no channel name and get no "Канал" attribute.
        if (channelNames[c.Kind - 1])
            AddAttr(node, "Канал", QString::fromLatin1(channelNames[c.Kind - 1]));
        AddAttr(node, "Формат", QStringLiteral("1"));
        AddAttr(node, "Число", c.Count);
        AddAttr(node, "Частота", c.Rate);
        AddAttr(node, "Encoding", QStringLiteral("Base64"));
        AddAttr(node, "Fill", QStringLiteral("="));
    }
    AddElem(record, "Комментарий");
}

// Replaces what doc held. The time comes in as an argument, so the same input gives the same
// document. Refused text or a bad index throws out of here and leaves doc partly built, so it must
// not be saved after an exception.
void BuildPresCardXml(pugi::xml_document &doc, const QStringList &list, int patientCategory,
                      const TBpRecorderData &data, const TConfigFile &config, const QDateTime &now)
{
    doc.reset();
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    decl.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node card = AddElem(doc, "Карта");

    pugi::xml_node info = AddElem(card, "Инфо_о_карте");
    // Creation and change times come from the one `now`, so a new card has them equal.
    const QString date = now.date().toString(QStringLiteral("dd-MM-yyyy"));
    const QString time = now.time().toString(QStringLiteral("hh:mm:ss"));
    const QString program = QString::fromLatin1(kProgramNameVersion);
    AddText(info, "Дата_создания", date);
    AddText(info, "Время_создания", time);
    AddText(info, "Дата_изменения", date);
    AddText(info, "Время_изменения", time);
    AddText(info, "Программа_создавшая_карту", program);
    AddText(info, "Программа_изменившая_карту", program);
    AddAttr(AddText(info, "Формат_карты", QStringLiteral("VornDesk")), "Версия", QStringLiteral("1.0"));

    AddListed(AddElem(card, "Инфо_о_пациенте"), list,
              {"Имя", "Возраст_лет", "Пол", "Рост_см", "Вес_кг", "Адрес", "Телефон", "Экстренный_контакт"});

    pugi::xml_node exam = AddElem(card, "Исследование_давления");
    // Other types than brtKx40 are labelled RT22M. The measurement loop below makes the same
    // choice, and the two must agree, because the label names the format of the records that
    // follow.
    AddAttr(exam, "Формат", data.ChosenType == brtKx40 ? QStringLiteral("KX40") : QStringLiteral("RT22M"));
    AddAttr(exam, "Тип", QStringLiteral("1"));
    AddAttr(exam, "Версия", QStringLiteral("1.0"));
    // This name occurs on two levels: the outer element groups the sections, and the inner one
    // holds the exam's own fields.
    pugi::xml_node outer = AddElem(exam, "Инфо_о_исследовании");
    AddListed(AddElem(outer, "Инфо_о_исследовании"), list,
              {"Дата_исследования", "Время_начала", "Режим_исследования", "Метод_исследования", "Рука",
               "Охват_руки_см", "Размер_манжеты", "Качество_сна", "Показания_для_установки_монитора"});
    AddListed(AddElem(outer, "Инфо_о_аппаратуре"), list,
              {"Устройство", "Серийный_номер", "Версия_прошивки", "Версия_железа", "Примечания_о_аппаратуре"});
    AddListed(AddElem(outer, "Инфо_о_клинике"), list,
              {"Название_клиники", "Отделение", "Вид_лечения", "Рег_номер", "Рег_карта", "Номер_ист_болезни",
               "Номер_палаты", "Врач_диагност", "Лечащий_врач", "Назначенная_терапия", "Примечания"});

    // Value-initialised, so a field that GetPressureNorms might leave alone still has a defined
    // value when it is written.
    TPresAnalyseParams params{};
    config.GetPressureNorms(patientCategory, params);
    WriteAnalyseParams(AddElem(outer, "Параметры_анализа"), list, params);
    AddText(AddElem(outer, "Выводы"), "Заключение_лечащего_врача", QString());

    pugi::xml_node examData = AddElem(exam, "Данные_исследования");
    // The card keeps the order of the list, which the pairing of step blocks by index relies on.
    for (int i = 0; i < data.MeasurementList.size(); ++i) {
        if (data.ChosenType == brtKx40)
            WriteKx40MeasurementNode(data, i, examData);
        else
            WriteRt22mMeasurementNode(data, i, examData);
    }
}

namespace {

// The card's file as it is written.
QByteArray PresCardXmlBytes(const QStringList &description, int patientCategory, const TBpRecorderData &data,
                            const TConfigFile &config)
{
    pugi::xml_document doc;
    BuildPresCardXml(doc, description, patientCategory, data, config, QDateTime::currentDateTime());
    StringWriter writer;
    // The document already has its own declaration node, so pugixml does not add another. The
    // encoding given here has to match the one that node declares.
    doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
    return QByteArray::fromStdString(writer.out);
}

// Writes the card's bytes at `fileName`, reading `stop` between pieces and
// before the card is put in place: a stopped write leaves nothing, and the
// card that stood there as it was. The new card takes the place of what
// stands at its name; a link there does not lead it into another
// patient's file.
bool SaveCardBytes(const QString &fileName, const QByteArray &bytes, TWorkStop *stop, QString *error,
                   AtomicSave::TUnderLock *lock = nullptr)
{
    // A share takes the card in pieces; a stop is seen between them.
    constexpr qint64 kPiece = 256 * 1024;
    AtomicSave::TStreamSet set;
    set.emplace_back(fileName, [&](const AtomicSave::TWriteFunction &write, QString &) {
        // 600 KB, or 614400 bytes, goes out as two pieces of 262144 and a last one of 90112, with
        // the stop read before each.
        for (qint64 at = 0; at < bytes.size(); at += kPiece) {
            if (stop && stop->Stopped())
                return false;
            if (!write(bytes.constData() + at, std::min(kPiece, bytes.size() - at)))
                return false;
        }
        return true;
    });
    // Stays empty when there is no stop to ask, as when WritePresCardXml calls.
    std::function<bool()> beforePlace;
    if (stop)
        beforePlace = [stop] { return stop->BeginPlacing(); };
    return AtomicSave::WriteStreams(set, nullptr, error, AtomicSave::TLinks::ReplaceEntry, beforePlace, lock);
}

} // namespace

// Writes on the calling thread, with no progress, no way to stop and no check against a file the
// user agreed to replace. A caller that needs these uses CreateCardFile.
void WritePresCardXml(const QString &fileName, const QStringList &description, int patientCategory,
                      const TBpRecorderData &data, const TConfigFile &config)
{
    QString error;
    // The bytes are an argument and so are complete before the save begins; a refused text throws
    // without touching the file.
    if (!SaveCardBytes(fileName, PresCardXmlBytes(description, patientCategory, data, config), nullptr, &error))
        throw TBpCardWriteError(AtomicSave::CannotCreateText(QDir::toNativeSeparators(fileName), error, true));
}

QString CardFileInFolder(const QString &folder, const QString &name)
{
    // Used only when FileInFolder accepts the name; otherwise the exception carries the rejected
    // name to the message.
    QString path;
    if (!FileInFolder(folder, name, path))
        throw TBpCardWriteError(QStringLiteral("Недопустимое имя файла карты: ") + name);
    return path;
}

// Returns 1 when a card was written and 0 otherwise. A failure is shown to the user here, so the
// caller need not report it again, while a stop ends without a message. madeFile may be null and
// is set only on success; its path can differ from fileName when the card went beside an existing
// one.
int CreateCardFile(QWidget *owner, const QString &fileName, const TRegAdDescription &page,
                   const TBpRecorderData &data, const TConfigFile &config, const CardSaveGuard::TCardFiles &agreed,
                   QString *madeFile)
{
    QString message;
    try {
        const QStringList list = FillDescriptionList(page);
        // Built before the work leaves this thread, so the work needs neither the form's page nor
        // the recorder data. A text refused here is caught below and shown, and no write is
        // started. The exam mode doubles as the patient category that selects the norms.
        const QByteArray bytes = PresCardXmlBytes(list, page.ExamMode, data, config);
        // The folder may be on a share, and another program may be saving
        // the card: the card is written off the window's thread, its wait
        // told, and "Прервать" leaves the card that stood there. Under the
        // card's lock the file there is still the one the user agreed to
        // replace; one another program saved since is kept, and the new
        // card goes beside it.
        struct TWritten {
            bool Ok = false;
            bool Stopped = false;
            QString Error;
            QString File;
            QString Beside;
        } written;
        // fileName, bytes and agreed are captured by value, so the work has its own copies and
        // does not lean on the caller's references.
        if (!OffWindowWork::Run<TWritten>(
                owner, QStringLiteral("Запись карты..."),
                [fileName, bytes, agreed](TWorkStop &stop) {
                    TWritten w;
                    const CardSaveGuard::TAgreedReplace replaced = CardSaveGuard::ReplaceAgreed(
                        fileName, agreed, &stop,
                        [&](const QString &target, AtomicSave::TUnderLock *lock, QString &error) {
                            // Writes to the target it is handed and not to fileName, since the
                            // card may have to go beside the existing file. The lock is passed on
                            // so that the write takes place under it.
                            return SaveCardBytes(target, bytes, &stop, &error, lock);
                        });
                    w.Ok = replaced.Ok;
                    // A stop counts whether the replacement reported it or the flag was set
                    // meanwhile.
                    w.Stopped = replaced.Stopped || stop.Stopped();
                    w.Error = replaced.Error;
                    w.File = replaced.SavedPath;
                    w.Beside = CardSaveGuard::AgreedNoticeText(replaced, fileName);
                    return w;
                },
                written))
            return 0;
        // Tested before Stopped: if the stop came too late and the card is in place, the result is
        // a written card, not a cancelled one.
        if (written.Ok) {
            if (madeFile)
                *madeFile = written.File;
            if (!written.Beside.isEmpty())
                AppMessageBox::Show(owner, written.Beside, QStringLiteral("Инфо"), AppMessageBox::IconInformation,
                                    AppMessageBox::ButtonsOk);
            return 1;
        }
        if (written.Stopped)
            return 0;
        // Falls through to the message box at the end, which the exception paths share.
        message = AtomicSave::CannotCreateText(QDir::toNativeSeparators(written.File), written.Error, true);
    } catch (const TBpCardWriteError &e) {
        message = e.Message();
    } catch (const std::exception &e) {
        // what() returns plain bytes, taken here as text in the system's local encoding.
        message = QString::fromLocal8Bit(e.what());
    }
    AppMessageBox::Show(owner, QStringLiteral("Ошибка при создании карты:\n") + message, QStringLiteral("Ошибка"),
                        AppMessageBox::IconError, AppMessageBox::ButtonsOk);
    return 0;
}

} // namespace PresCardWriter
