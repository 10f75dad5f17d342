/*
 * Builds blood pressure cards as XML for the tests, from values held in memory. Kx40Card and
 * Rt22mCard give a builder filled with sample data, to whose Records the caller adds what
 * Measurement, Event and ElevenChannels make. Build turns the builder into a pugixml tree, ToXml
 * turns a tree into UTF-8 text, and Save puts that text in a file. Xml and WriteTo run these steps
 * in one call; a test that needs an altered card calls Build, changes the tree and passes it to
 * ToXml or Save itself. The byte helpers at the end make the binary payloads, which Build stores
 * as Base64.
 */
#include "BpCardBuilder.h"

#include <QFile>
#include <QDir>

namespace {

std::string Num(int v)
{
    return std::to_string(v);
}

// Clock text of a time held as a fraction of a day, the reverse of Tod: 5:30 is 19800 / 86400,
// which times 1440 is minute 330, so "05:30".
std::string Hhnn(double t)
{
    // Adding 0.5 rounds to the nearest minute; a plain cast would drop a minute whenever the
    // double lies just below a whole one. The remainder brings a full day, 1.0, back to "00:00".
    // With t not negative, m stays within 0..1439 and the text fits buf.
    const int m = int(t * 1440.0 + 0.5) % 1440;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", m / 60, m % 60);
    return buf;
}

// Sets the attribute, replacing the value if the node already has that name, so a name occurs once
// per node however often it is set. Values are passed raw: pugixml escapes them when the tree is
// saved.
void Attr(pugi::xml_node n, const std::string &name, const std::string &value)
{
    pugi::xml_attribute a = n.attribute(name.c_str());
    if (!a)
        a = n.append_attribute(name.c_str());
    a.set_value(value.c_str());
}

// Unlike Attr, this appends each time, so a key listed twice gives two elements. Empty text leaves
// the element in place but without a text node.
void Child(pugi::xml_node parent, const std::string &name, const std::string &text)
{
    pugi::xml_node c = parent.append_child(name.c_str());
    if (!text.empty())
        c.append_child(pugi::node_pcdata).set_value(text.c_str());
}

// Keeps the order of the list, which becomes the order of the elements in the card.
void Section(pugi::xml_node parent, const char *name, const BpAttrs &children)
{
    pugi::xml_node s = parent.append_child(name);
    for (const auto &[k, v] : children)
        Child(s, k, v);
}

// The "Дата" and "Время" attributes of a record's values.
void WhenAttrs(pugi::xml_node n, const QDateTime &when)
{
    // Seconds are kept here, while the analysis intervals go through Hhnn and hold minutes only. A
    // QDateTime that was not set gives empty strings, so both attributes are still present, with
    // no value.
    Attr(n, "Дата", when.date().toString(QStringLiteral("dd-MM-yyyy")).toStdString());
    Attr(n, "Время", when.time().toString(QStringLiteral("HH:mm:ss")).toStdString());
}

void Values(pugi::xml_node n, const BpValues &v)
{
    Attr(n, "Режим", Num(v.Mode));
    WhenAttrs(n, v.When);
    Attr(n, "СистАд", Num(v.Sad));
    Attr(n, "СредАд", Num(v.Mean));
    Attr(n, "ДиастАд", Num(v.Dad));
    Attr(n, "Чсс", Num(v.Hr));
    Attr(n, "Ошибка", Num(v.Error));
    // Without Korotkoff values the four attributes are absent, not zero.
    if (v.HasKorotkoff) {
        Attr(n, "КорСистАд", Num(v.KorSad));
        Attr(n, "КорДиастАд", Num(v.KorDad));
        Attr(n, "КорЧсс", Num(v.KorHr));
        Attr(n, "КорОшибка", Num(v.KorError));
    }
    Attr(n, "Повторное", Num(v.Repeated));
    Attr(n, "Внеочередное", Num(v.Unscheduled));
    Attr(n, "Замена_батареи", Num(v.BatteryReplaced));
    Attr(n, "Уровень_батареи_перед", Num(v.BatteryBefore));
    Attr(n, "Уровень_батареи_после", Num(v.BatteryAfter));
    // Extra comes last on purpose of order: through Attr it can add an attribute or replace one
    // written above, for instance with text that is no number.
    for (const auto &[k, val] : v.Extra)
        Attr(n, k, val);
}

// One struct serves two kinds of element. With minMax only Min and Max are written, otherwise only
// Day, Night, Spec1 and Spec2; what the other fields hold never reaches the card.
void Limits(pugi::xml_node n, const char *name, const TPresLimits &l, bool minMax)
{
    pugi::xml_node c = n.append_child(name);
    if (minMax) {
        Attr(c, "Мин", Num(l.Min));
        Attr(c, "Макс", Num(l.Max));
    } else {
        Attr(c, "День", Num(l.Day));
        Attr(c, "Ночь", Num(l.Night));
        Attr(c, "Спец1", Num(l.Spec1));
        Attr(c, "Спец2", Num(l.Spec2));
    }
}

void Norm(pugi::xml_node n, const char *name, const TPresStatNorm &s)
{
    pugi::xml_node c = n.append_child(name);
    Attr(c, "НорМин", Num(s.NormMin));
    Attr(c, "НорМакс", Num(s.NormMax));
    Attr(c, "ПорМакс", Num(s.LimitMax));
}

void Verify(pugi::xml_node n, const char *name, const TPresVerifyMeasure &m)
{
    pugi::xml_node c = n.append_child(name);
    Attr(c, "Номер_измерения", Num(m.Number));
    Attr(c, "Осц_САД_прибора", Num(m.OscSad));
    Attr(c, "Осц_ДАД_прибора", Num(m.OscDad));
    Attr(c, "Кор_САД_прибора", Num(m.KorSad));
    Attr(c, "Кор_ДАД_прибора", Num(m.KorDad));
    Attr(c, "САД_врача", Num(m.DocSad));
    Attr(c, "ДАД_врача", Num(m.DocDad));
}

void ParamsTree(pugi::xml_node o, const TPresAnalyseParams &p)
{
    pugi::xml_node iv = o.append_child("Интервалы_исследования");
    Attr(iv, "День", Hhnn(p.DayBegin));
    Attr(iv, "Дневной_интервал", Num(p.DayInterval));
    Attr(iv, "Ночь", Hhnn(p.NightBegin));
    Attr(iv, "Ночной_интервал", Num(p.NightInterval));
    // Element names count from 1 and the array from 0: SpecIntervals[0] becomes "Спец_интервал_1".
    // The morning intervals and the control measurements below follow the same rule.
    for (int i = 0; i < 8; ++i) {
        pugi::xml_node s = o.append_child(("Спец_интервал_" + Num(i + 1)).c_str());
        Attr(s, "Начало", Hhnn(p.SpecIntervals[i].Begin));
        Attr(s, "Конец", Hhnn(p.SpecIntervals[i].End));
        Attr(s, "Интервал", Num(p.SpecIntervals[i].Interval));
    }
    for (int i = 0; i < 2; ++i) {
        pugi::xml_node s = o.append_child(("Утренний_интервал_" + Num(i + 1)).c_str());
        Attr(s, "Начало", Hhnn(p.MorningIntervals[i].Begin));
        Attr(s, "Конец", Hhnn(p.MorningIntervals[i].End));
    }
    Child(o, "Период_привыкания", Num(p.AdaptationTime));
    Child(o, "Метод_расчета_средних", Num(p.AverageMethod));
    Child(o, "Косинорный_метод", Num(p.CosinorMethod));
    Child(o, "Белый_халат_начальный_интервал", Num(p.WhiteCoatFirst));
    Child(o, "Белый_халат_конечный_интервал", Num(p.WhiteCoatLast));
    pugi::xml_node a = o.append_child("Пороги_автовыбраковки");
    Limits(a, "Систолическое_АД", p.AutoRejectSad, true);
    Limits(a, "Диастолическое_АД", p.AutoRejectDad, true);
    Limits(a, "Пульсовое_АД", p.AutoRejectPad, true);
    Limits(a, "Частота_пульса", p.AutoRejectHr, true);
    pugi::xml_node r = o.append_child("Нормальный_диапазон");
    Limits(r, "Гипертензия_САД", p.NormalHyperSad, false);
    Limits(r, "Гипертензия_ДАД", p.NormalHyperDad, false);
    Limits(r, "Гипотензия_САД", p.NormalHypoSad, false);
    Limits(r, "Гипотензия_ДАД", p.NormalHypoDad, false);
    pugi::xml_node s = o.append_child("Анализ_cтатистики");
    Norm(s, "Среднее_САД_День", p.StatSadDay);
    Norm(s, "Среднее_САД_Ночь", p.StatSadNight);
    Norm(s, "Среднее_САД_Сутки", p.StatSadAll);
    Norm(s, "Среднее_ДАД_День", p.StatDadDay);
    Norm(s, "Среднее_ДАД_Ночь", p.StatDadNight);
    Norm(s, "Среднее_ДАД_Сутки", p.StatDadAll);
    pugi::xml_node d = o.append_child("Пороги_диаграмм");
    Norm(d, "Пороги_САД", p.DiagramSad);
    Norm(d, "Пороги_ДАД", p.DiagramDad);
    pugi::xml_node c = o.append_child("Контрольные_измерения");
    Attr(c, "КоррекцияОсц", Num(p.OscCorrection));
    Attr(c, "Поправка_Осц_САД", Num(p.OscSadOffset));
    Attr(c, "Поправка_Осц_ДАД", Num(p.OscDadOffset));
    Attr(c, "КоррекцияКор", Num(p.KorCorrection));
    Attr(c, "Поправка_Кор_САД", Num(p.KorSadOffset));
    Attr(c, "Поправка_Кор_ДАД", Num(p.KorDadOffset));
    Attr(c, "Поправка_на_декомпрессию", Num(p.DecompressionOffset));
    // Both parents are made before the loop, so they stand in this order while one loop fills the
    // two of them side by side.
    pugi::xml_node before = c.append_child("Перед_исследованием");
    pugi::xml_node after = c.append_child("После_исследования");
    for (int i = 0; i < 3; ++i) {
        Verify(before, ("Измерение" + Num(i + 1)).c_str(), p.VerifyBefore[i]);
        Verify(after, ("Измерение" + Num(i + 1)).c_str(), p.VerifyAfter[i]);
    }
}

// The divisor is a double so that the division keeps its fraction; 7:00 is 25200 / 86400, about
// 0.2917.
double Tod(int h, int m)
{
    return (h * 3600 + m * 60) / 86400.0;
}

// Neighbouring values mostly differ, as in 140, 120, 141, 142, so a reader that mixes up two such
// fields gives a number the test can tell apart.
TPresAnalyseParams SampleParams()
{
    TPresAnalyseParams p;
    p.AutoRejectSad = {60, 260, 0, 0, 0, 0};
    p.AutoRejectDad = {30, 160, 0, 0, 0, 0};
    p.AutoRejectPad = {15, 120, 0, 0, 0, 0};
    p.AutoRejectHr = {35, 180, 0, 0, 0, 0};
    p.NormalHyperSad = {0, 0, 140, 120, 141, 142};
    p.NormalHyperDad = {0, 0, 90, 80, 91, 92};
    p.NormalHypoSad = {0, 0, 100, 90, 101, 102};
    p.NormalHypoDad = {0, 0, 65, 50, 66, 67};
    p.StatSadDay = {100, 135, 140};
    p.StatSadNight = {90, 120, 125};
    p.StatSadAll = {0, 130, 135};
    p.StatDadDay = {65, 85, 90};
    p.StatDadNight = {55, 70, 75};
    p.StatDadAll = {0, 80, 85};
    p.DiagramSad = {110, 130, 1};
    p.DiagramDad = {60, 80, 2};
    p.AdaptationTime = 60;
    p.AverageMethod = 1;
    p.CosinorMethod = 1;
    p.WhiteCoatFirst = 30;
    p.WhiteCoatLast = 45;
    p.DayBegin = Tod(7, 0);
    p.DayInterval = 15;
    p.NightBegin = Tod(23, 0);
    p.NightInterval = 30;
    // Each interval gets its own times and step: i = 1 gives 09:05 to 10:11 every 11, i = 7 gives
    // 15:05 to 16:17 every 17.
    for (int i = 0; i < 8; ++i)
        p.SpecIntervals[i] = {Tod(8 + i, 5), Tod(9 + i, 10 + i), 10 + i};
    // Replaces the first interval with one that runs over midnight, its end smaller than its
    // begin. It has to follow the loop, which would otherwise overwrite it.
    p.SpecIntervals[0] = {Tod(22, 0), Tod(2, 0), 20};
    p.MorningIntervals[0] = {Tod(4, 0), Tod(10, 0)};
    p.MorningIntervals[1] = {Tod(5, 30), Tod(9, 45)};
    p.OscCorrection = 1;
    p.OscSadOffset = 3;
    p.OscDadOffset = -2;
    p.KorCorrection = 1;
    p.KorSadOffset = -4;
    p.KorDadOffset = 5;
    p.DecompressionOffset = 6;
    // The numbering runs on across the two groups: 1 to 3 before the examination, 4 to 6 after it.
    for (int i = 0; i < 3; ++i) {
        p.VerifyBefore[i] = {i + 1, 120 + i, 80 + i, 121 + i, 81 + i, 122 + i, 82 + i};
        p.VerifyAfter[i] = {i + 4, 130 + i, 85 + i, 131 + i, 86 + i, 132 + i, 87 + i};
    }
    return p;
}

// Fills everything but Records, which are left to the caller. The format decides only the Format
// field and the device name here; Build later uses it to decide on the cuff data.
BpCardBuilder SampleCard(const std::string &format)
{
    BpCardBuilder b;
    b.Format = format;
    b.CardInfo = {{"Дата_создания", "01-03-2026"},
                  {"Время_создания", "08:00:00"},
                  {"Дата_изменения", "01-03-2026"},
                  {"Время_изменения", "08:00:00"},
                  {"Программа_создавшая_карту", "VornDesk v3.9.91.8"},
                  {"Программа_изменившая_карту", "VornDesk v3.9.91.8"}};
    // The address holds characters that XML must escape, and the texts go beyond ASCII, so a plain
    // round trip through the card already exercises both.
    b.Patient = {{"Имя", "Иванова Ёлка Петровна"},
                 {"Возраст_лет", "54"},
                 {"Пол", "Женский"},
                 {"Рост_см", "168"},
                 {"Вес_кг", "71"},
                 {"Адрес", "ул. Садовая, 5 <кв. 7> & Co"},
                 {"Телефон", "+7 900 000-00-00"},
                 {"Экстренный_контакт", "Сын — Ø 12 €"}};
    b.ExamInfo = {{"Дата_исследования", "01-03-2026"},
                  {"Время_начала", "09:30:00"},
                  {"Метод_исследования", "Оссциллографический"},
                  {"Режим_исследования", "Взрослый"},
                  {"Рука", "Левая"},
                  {"Охват_руки_см", "31"},
                  {"Размер_манжеты", "2"},
                  {"Качество_сна", "3"},
                  {"Показания_для_установки_монитора", "Головные боли\r\nКонтроль терапии\r\n"}};
    b.Device = {{"Устройство", format == "KX40" ? "РТ-22" : "РТ-22М"},
                {"Серийный_номер", "A-0042"},
                {"Версия_прошивки", "2.1"},
                {"Версия_железа", "1.3"},
                {"Примечания_о_аппаратуре", "Манжета новая\r\n"}};
    b.Clinic = {{"Название_клиники", "Клиника №1"},
                {"Отделение", "Кардиология"},
                {"Вид_лечения", "Амбулаторно"},
                {"Рег_номер", "R-17"},
                {"Рег_карта", "K-9"},
                {"Номер_ист_болезни", "1234"},
                {"Номер_палаты", "12"},
                {"Врач_диагност", "Петров П. П."},
                {"Лечащий_врач", "Сидоров С. С."},
                {"Назначенная_терапия", "Эналаприл 10 мг\r\nАспирин\r\n"},
                {"Примечания", "Без особенностей\r\n"}};
    b.Conclusion = "Суточный профиль АД\r\nв пределах нормы\r\n";
    b.Params = SampleParams();
    return b;
}

} // namespace

BpCardBuilder BpCardBuilder::Kx40Card()
{
    return SampleCard("KX40");
}

// Differs from Kx40Card in the format and the device name. Measurements added to it get no cuff
// element, even though Measurement fills Cuff.
BpCardBuilder BpCardBuilder::Rt22mCard()
{
    return SampleCard("RT22M");
}

BpRecord BpCardBuilder::Measurement(const QDateTime &when, int sad, int dad, int hr)
{
    BpRecord r;
    r.Data.When = when;
    r.Data.Sad = sad;
    r.Data.Dad = dad;
    // Diastolic plus a third of the pulse pressure, in whole numbers: 120 over 80 gives 80 + 40 /
    // 3 = 93.
    r.Data.Mean = dad + (sad - dad) / 3;
    r.Data.Hr = hr;
    // Copied once Data is complete, so the source values start equal to the current ones. A later
    // change to Data leaves Source as it was, which is how a test makes an edited measurement.
    r.Source = r.Data;
    r.Cuff = Kx40Cuff({{160, 10}, {150, 40}, {140, 90}});
    return r;
}

// Of Data only When is written for an event; Build skips the measurement values, cuff and
// channels.
BpRecord BpCardBuilder::Event(const QDateTime &when, const std::string &description, const std::string &comment)
{
    BpRecord r;
    r.IsEvent = true;
    r.Data.When = when;
    r.Description = description;
    r.Comment = comment;
    return r;
}

void BpCardBuilder::Build(pugi::xml_document &doc) const
{
    // Drops what the document held, so the same one can be built into again.
    doc.reset();
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child(RootName.c_str());
    pugi::xml_node info = root.append_child("Инфо_о_карте");
    for (const auto &[k, v] : CardInfo)
        Child(info, k, v);
    Attr(info.append_child("Формат_карты"), "Версия", "1.0");
    Section(root, "Инфо_о_пациенте", Patient);
    pugi::xml_node exam = root.append_child("Исследование_давления");
    Attr(exam, "Формат", Format);
    Attr(exam, "Тип", "1");
    Attr(exam, "Версия", "1.0");
    // The same name is used twice, one inside the other: this node is the container, and the
    // section added next is its child. A path to the examination fields needs both steps.
    pugi::xml_node desc = exam.append_child("Инфо_о_исследовании");
    Section(desc, "Инфо_о_исследовании", ExamInfo);
    Section(desc, "Инфо_о_аппаратуре", Device);
    Section(desc, "Инфо_о_клинике", Clinic);
    ParamsTree(desc.append_child("Параметры_анализа"), Params);
    Section(desc, "Выводы", {{"Заключение_лечащего_врача", Conclusion}});
    pugi::xml_node data = exam.append_child("Данные_исследования");
    // Records are written in the order they were added; nothing sorts them by time.
    for (const BpRecord &r : Records) {
        pugi::xml_node rec = data.append_child("Запись");
        if (r.IsEvent) {
            // A Type given by the caller replaces the default word only. IsEvent alone decides
            // which structure is written.
            Attr(rec, "Тип", r.Type.empty() ? "событие" : r.Type);
            WhenAttrs(rec.append_child("Данные"), r.Data.When);
            Child(rec, "Описание", r.Description);
            Child(rec, "Комментарий", r.Comment);
            continue;
        }
        Attr(rec, "Тип", r.Type.empty() ? "измерение" : r.Type);
        Attr(rec, "Причина_исключения", r.Exclude);
        // An empty analysis mode leaves the attribute out, while the exclusion reason above is
        // written even when empty.
        if (!r.AnalyseMode.empty())
            Attr(rec, "Режим_анализа", r.AnalyseMode);
        Values(rec.append_child("Данные"), r.Data);
        Values(rec.append_child("ДанныеИсх"), r.Source);
        // The cuff element is present in this format even if Cuff is empty; it then has its
        // attributes and no text.
        if (Format == "KX40") {
            pugi::xml_node cuff = rec.append_child("Манжета");
            Attr(cuff, "Encoding", "Base64");
            Attr(cuff, "Fill", "=");
            const QByteArray b64 = r.Cuff.toBase64();
            if (!b64.isEmpty())
                cuff.append_child(pugi::node_pcdata).set_value(b64.constData());
        }
        for (const BpChannel &c : r.Channels) {
            pugi::xml_node n = rec.append_child(c.Name.c_str());
            if (!c.Channel.empty())
                Attr(n, "Канал", c.Channel);
            Attr(n, "Формат", c.Format);
            // The count is in bytes of the raw payload, not in samples or Base64 characters: three
            // 16-bit values give 6. It still comes from Payload when UseText puts other text in
            // the element, so the two can be made to disagree.
            Attr(n, "Число", Num(int(c.Payload.size())));
            if (!c.Rate.empty())
                Attr(n, "Частота", c.Rate);
            Attr(n, "Encoding", c.Encoding);
            Attr(n, "Fill", c.Fill);
            // UseText writes Text as it stands, which lets a test store content that is not
            // Base64.
            const std::string text = c.UseText ? c.Text : c.Payload.toBase64().toStdString();
            if (!text.empty())
                n.append_child(pugi::node_pcdata).set_value(text.c_str());
        }
        Child(rec, "Комментарий", r.Comment);
    }
}

std::string BpCardBuilder::ToXml(const pugi::xml_document &doc)
{
    struct W : pugi::xml_writer {
        std::string s;
        // pugixml may deliver the output in several pieces, so each is appended.
        void write(const void *d, size_t n) override { s.append(static_cast<const char *>(d), n); }
    } w;
    doc.save(w, "  ", pugi::format_indent, pugi::encoding_utf8);
    return w.s;
}

std::string BpCardBuilder::Xml() const
{
    pugi::xml_document doc;
    Build(doc);
    return ToXml(doc);
}

QString BpCardBuilder::Save(const pugi::xml_document &doc, const QString &path)
{
    QFile f(path);
    // Opened without the Text flag, so the bytes go out unchanged on each platform. If the file
    // can't be opened nothing is written, and the path is returned all the same.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const std::string s = ToXml(doc);
        f.write(s.data(), qint64(s.size()));
    }
    return path;
}

// The directory must already exist, since QFile does not create it.
QString BpCardBuilder::WriteTo(const QString &dir, const QString &name) const
{
    pugi::xml_document doc;
    Build(doc);
    return Save(doc, QDir(dir).filePath(name));
}

// Lays out 120 bytes: byte 0 stays zero, then come up to 29 steps of four bytes, each two 16-bit
// numbers with the high byte first, the opposite of Le16. The step {160, 10} fills bytes 1 to 4
// with 00 A0 00 0A. The 29th step ends at byte 116, just before the count at 117; further steps
// are not stored.
QByteArray BpCardBuilder::Kx40Cuff(const std::vector<std::pair<int, int>> &steps, int countByte)
{
    QByteArray b(120, '\0');
    for (size_t i = 0; i < steps.size() && i < 29; ++i) {
        b[int(1 + 4 * i)] = char(steps[i].first >> 8);
        b[int(2 + 4 * i)] = char(steps[i].first & 0xFF);
        b[int(3 + 4 * i)] = char(steps[i].second >> 8);
        b[int(4 + 4 * i)] = char(steps[i].second & 0xFF);
    }
    // A countByte of 0 or more is written as given, so a test can state a count that differs from
    // the steps.
    b[117] = char(countByte >= 0 ? countByte : int(steps.size()));
    return b;
}

// Low byte first, keeping the lower 16 bits: 1000 becomes E8 03 and -7 becomes F9 FF. 0xFFFF and
// -1 give the same two bytes.
QByteArray BpCardBuilder::Le16(const std::vector<int> &values)
{
    QByteArray b;
    for (int v : values) {
        b.append(char(v & 0xFF));
        b.append(char((v >> 8) & 0xFF));
    }
    return b;
}

// Entries are joined with no count or separator, so their length must be the one the reader
// expects; the sample uses four values, 8 bytes each.
QByteArray BpCardBuilder::BellEntries(const std::vector<std::vector<int>> &entries)
{
    QByteArray b;
    for (const auto &e : entries)
        b += Le16(e);
    return b;
}

// Four bytes per entry, kind first: {1, 10} becomes 01 00 0A 00.
QByteArray BpCardBuilder::MarkEntries(const std::vector<std::pair<int, int>> &entries)
{
    QByteArray b;
    for (const auto &[kind, pos] : entries)
        b += Le16({kind, pos});
    return b;
}

std::vector<BpChannel> BpCardBuilder::ElevenChannels()
{
    auto ch = [](const char *name, const char *channel, const char *rate, QByteArray payload) {
        BpChannel c;
        c.Name = name;
        c.Channel = channel;
        c.Rate = rate;
        c.Payload = std::move(payload);
        return c;
    };
    // The accelerometer and ECG channels repeat an element name and differ in their channel label
    // and rate, so a reader can't find them by name alone. Y and Z end with -32768 and 32767, the
    // limits of a signed 16-bit value. Fields the lambda does not set keep the defaults of
    // BpChannel.
    return {
        ch("Данные_колокола", "", "10", BellEntries({{128 * 3, 128 * 150, 7, 12}, {64, 128 * 140, 0xFFFF, 0xFFFF}})),
        ch("Данные_разметки", "", "100", MarkEntries({{1, 10}, {2, 30}, {0xFFFF, 0xFFFF}})),
        ch("Данные_батареи", "", "1", Le16({3000, 0xFFFF, 2999})),
        ch("Данные_акселерометра", "X", "10", Le16({1000, 1000, 1000, 1000, 0xFFFF})),
        ch("Данные_акселерометра", "Y", "11", Le16({0, 0, 0, 0, -32768})),
        ch("Данные_акселерометра", "Z", "12", Le16({0, 0, 0, 0, 32767})),
        ch("Данные_экг", "1", "250", Le16({1000, -1500, 0xFFFF})),
        ch("Данные_экг", "2", "251", Le16({7, -7})),
        ch("Данные_давления", "", "50", Le16({128 * 120, 0xFFFF, 64})),
        ch("Данные_пульсаций", "", "51", Le16({128, 0xFFFF, -256})),
        ch("Данные_короткова", "", "1000", Le16({5, -5, 0xFFFF, 32767})),
    };
}
