/*
 * Drives the card writer at three depths: BuildPresCardXml into a document in memory,
 * WritePresCardXml to a file, and CreateCardFile, which returns 1 or 0 and reports a failure in a
 * message box. Recorder input is either a hand-filled byte block or one made by the recorder
 * simulator, and the resulting nodes are looked up by their Russian names. Written files are read
 * back by the program's own loader or by a separate XML reader. Tests that expect boxes install a
 * hook that records them, and must put the previous hook back because it refers to their local
 * variables.
 */
#include "BpLinkFixture.h"
#include "MemoDraws.h"
#include "OtherXmlReader.h"
#include "Common/Cp1251Validator.h"
#include "TestApp.h"
#include "Common/AppMessageBox.h"
#include "Common/FileNameSanitizer.h"
#include "Common/TypedText.h"
#include "bplink/RegAdDescriptionPage.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace PresCardWriter;

namespace {

// A missing node gives an empty string just as an empty element does, so where the difference
// matters the element itself has to be tested too.
QString Text(pugi::xml_node n)
{
    return QString::fromUtf8(n.child_value());
}

// An absent attribute reads as an empty string; presence is checked through AttrNames instead.
QString Attr(pugi::xml_node n, const char *name)
{
    return QString::fromUtf8(n.attribute(name).value());
}

// Names come in document order, so comparing the list pins the order of the attributes as well as
// their set.
QStringList AttrNames(pugi::xml_node n)
{
    QStringList names;
    for (pugi::xml_attribute a : n.attributes())
        names << QString::fromUtf8(a.name());
    return names;
}

// Nodes returned here are handles into doc and are good only while this object lives. An
// xml_document cannot be copied, which is why Build fills a Built passed by reference. Note that
// Info goes through two nested elements of the same name, while Options sits beside the inner one.
// A wrong step gives a null node, whose children and texts are all empty.
struct Built {
    pugi::xml_document doc;
    pugi::xml_node Card() const { return doc.child("Карта"); }
    pugi::xml_node Exam() const { return Card().child("Исследование_давления"); }
    pugi::xml_node Info() const { return Exam().child("Инфо_о_исследовании").child("Инфо_о_исследовании"); }
    pugi::xml_node Options() const { return Exam().child("Инфо_о_исследовании").child("Параметры_анализа"); }
    pugi::xml_node Records() const { return Exam().child("Данные_исследования"); }
};

// The clock is a parameter with a fixed default, 14 May 2016 08:09:10, so the creation stamps can
// be compared with literals. The exam mode is handed over separately from the description list,
// and the config is a fresh default one, not the global one.
void Build(Built &b, const TRegAdDescription &page, const TBpRecorderData &data,
           const QDateTime &now = QDateTime(QDate(2016, 5, 14), QTime(8, 9, 10)))
{
    TConfigFile config;
    BuildPresCardXml(b.doc, FillDescriptionList(page), page.ExamMode, data, config, now);
}

// Makes one simulated measurement with the two error codes under test. The channel list is uneven
// on purpose of the checks that follow: channel 7 appears twice, and each channel has its own
// filler byte, so a written element can be traced to its source by content.
QByteArray Rt22mBlock(int oscError, int korError, const QDateTime &when = QDateTime(QDate(2016, 5, 12), QTime(10, 30, 15)))
{
    Rt22mSimMeasurement m;
    m.When = when;
    m.OscError = oscError;
    m.KorError = korError;
    m.Channels = {{7, 250, QByteArray(8, '\1')}, {12, 1, QByteArray(4, '\2')}, {7, 250, QByteArray(6, '\3')},
                  {5, 25, QByteArray(4, '\4')}};
    return Rt22mRecorderSim::MakeBlock(m);
}

} // namespace

// With -1 for every choice, the fields written as words become a dash, while cuff size and sleep
// quality are written as the number itself, "-1".
TEST(PresCardWriter, DescriptionPageTexts)
{
    TRegAdDescription p;
    p.PatientSex = p.ExamMethod = p.ExamMode = p.Hand = p.TerapyType = -1;
    p.CuffSize = p.SleepQuality = -1;
    p.ExamReason = QStringList({"одна строка"});
    Built b;
    Build(b, p, {});
    pugi::xml_node patient = b.Card().child("Инфо_о_пациенте");
    EXPECT_EQ(Text(patient.child("Пол")), "-");
    EXPECT_TRUE(patient.child("Имя")); // an empty edit is an empty element, never a missing one
    EXPECT_EQ(Text(patient.child("Имя")), "");
    EXPECT_EQ(Text(b.Info().child("Метод_исследования")), "-");
    EXPECT_EQ(Text(b.Info().child("Режим_исследования")), "-");
    EXPECT_EQ(Text(b.Info().child("Рука")), "-");
    EXPECT_EQ(Text(b.Info().child("Размер_манжеты")), "-1");
    EXPECT_EQ(Text(b.Info().child("Качество_сна")), "-1");
    // Each memo line is closed by CR LF, the last one included, so a single line gains an ending;
    // a memo without lines, as the device notes below, stays empty.
    EXPECT_EQ(Text(b.Info().child("Показания_для_установки_монитора")), "одна строка\r\n");
    EXPECT_EQ(Text(b.Exam().child("Инфо_о_исследовании").child("Инфо_о_клинике").child("Вид_лечения")), "-");
    EXPECT_EQ(Text(b.Exam().child("Инфо_о_исследовании").child("Инфо_о_аппаратуре").child("Примечания_о_аппаратуре")), "");

    // The combined method keeps its name, so that the card reads it back.
    p.ExamMethod = 2;
    p.PatientSex = 2;
    Built c;
    Build(c, p, {});
    EXPECT_EQ(Text(c.Info().child("Метод_исследования")), "Совмещенный");
    EXPECT_EQ(Text(c.Card().child("Инфо_о_пациенте").child("Пол")), "Женский");
}

// Repeats the same checks for four exam categories. Limits that depend on the category are
// compared with what GetPressureNorms gives for it, so the test follows the preset table; the
// literals, such as 80, 23:00 and 4, have to hold for all four.
TEST(PresCardWriter, HeaderStampsAndPresets)
{
    TRegAdDescription p = SamplePage();
    TConfigFile config;
    for (int category : {0, 1, 3, 7}) {
        SCOPED_TRACE(category);
        p.ExamMode = category;
        Built b;
        Build(b, p, {});
        pugi::xml_node info = b.Card().child("Инфо_о_карте");
        EXPECT_EQ(Text(info.child("Дата_создания")), "14-05-2016");
        EXPECT_EQ(Text(info.child("Время_создания")), "08:09:10");
        EXPECT_EQ(Text(info.child("Время_изменения")), "08:09:10");
        EXPECT_EQ(Text(info.child("Программа_создавшая_карту")), "VornDesk v3.9.91.8");
        EXPECT_EQ(Attr(info.child("Формат_карты"), "Версия"), "1.0");
        // The recorder data is default-constructed here, so this is the format written when no
        // recorder type has been set.
        EXPECT_EQ(Attr(b.Exam(), "Формат"), "KX40");
        TPresAnalyseParams expected{};
        config.GetPressureNorms(category, expected);
        pugi::xml_node sad = b.Options().child("Пороги_автовыбраковки").child("Систолическое_АД");
        // Every limit group has its own attribute set: a pair for rejection, four day parts for
        // the normal range, three bounds for the diagrams.
        EXPECT_EQ(AttrNames(sad), QStringList({"Мин", "Макс"}));
        EXPECT_EQ(Attr(sad, "Макс").toInt(), expected.AutoRejectSad.Max);
        pugi::xml_node hyper = b.Options().child("Нормальный_диапазон").child("Гипертензия_САД");
        EXPECT_EQ(AttrNames(hyper), QStringList({"День", "Ночь", "Спец1", "Спец2"}));
        EXPECT_EQ(Attr(hyper, "Ночь").toInt(), expected.NormalHyperSad.Night);
        pugi::xml_node diagram = b.Options().child("Пороги_диаграмм").child("Пороги_ДАД");
        EXPECT_EQ(AttrNames(diagram), QStringList({"НорМин", "НорМакс", "ПорМакс"}));
        EXPECT_EQ(Attr(diagram, "НорМакс"), "80");
        EXPECT_EQ(Attr(b.Options().child("Интервалы_исследования"), "Ночь"), "23:00");
        EXPECT_EQ(Attr(b.Options().child("Спец_интервал_2"), "Конец"), "10:00");
        EXPECT_EQ(Attr(b.Options().child("Контрольные_измерения"), "Поправка_на_декомпрессию"), "4");
        EXPECT_EQ(AttrNames(b.Options().child("Контрольные_измерения").child("После_исследования").child("Измерение3")).size(), 7);
        EXPECT_TRUE(b.Options().child("Анализ_cтатистики").child("Среднее_ДАД_Сутки"));
        // Without measurements the element for the records is still written, only with no
        // children.
        EXPECT_TRUE(b.Records());
        EXPECT_FALSE(b.Records().first_child());
    }
    // "Не указано" and any other index take the adult presets.
    TPresAnalyseParams adult{}, none{};
    // Both structures start zeroed, so a field that the call leaves alone cannot make them differ.
    config.GetPressureNorms(3, adult);
    config.GetPressureNorms(0, none);
    EXPECT_EQ(adult, none);
}

// Two identical measurements go in and two records come out: equal blocks are not merged. The
// record's layout is checked by names and order, then a few values are traced back to their bytes.
TEST(PresCardWriter, OlderRecorderRecord)
{
    TBpRecorderData d;
    d.ChosenType = brtKx40;
    // Bytes 3 and 4 are the year, high byte first: 0x07DF is 2015. Byte 5 is the month and byte 6
    // the day, so 3 and 5 read as 05-03-2015; bytes 7 and 8 give 09:07. Byte 12 is the systolic
    // pressure, 130, and byte 21 the error code, 4. Values above 127 need the cast because char
    // may be signed.
    QByteArray r(22, '\0');
    r[1] = 7;
    r[3] = char(0x07);
    r[4] = char(0xDF);
    r[5] = 3;
    r[6] = 5;
    r[7] = 9;
    r[8] = 7;
    r[12] = char(130);
    r[14] = char(99);
    r[16] = char(85);
    r[20] = char(71);
    r[21] = 4;
    d.MeasurementList << r << r;
    // Step blocks are matched to measurements by position: the first record gets the simulated
    // steps, the second an empty block, and the third block has no measurement to belong to.
    d.StepList << Kx40RecorderSim::DefaultSteps(1) << QByteArray() << QByteArray(8, 'x'); // one block too many
    Built b;
    Build(b, SamplePage(), d);
    pugi::xml_node rec = b.Records().first_child();
    EXPECT_EQ(AttrNames(rec), QStringList({"Тип", "Причина_исключения"}));
    pugi::xml_node values = rec.child("Данные");
    EXPECT_EQ(AttrNames(values), QStringList({"Режим", "Дата", "Время", "СистАд", "СредАд", "ДиастАд", "Чсс", "Ошибка"}));
    EXPECT_EQ(Attr(values, "Режим"), "0");
    EXPECT_EQ(Attr(values, "Дата"), "05-03-2015");
    EXPECT_EQ(Attr(values, "Время"), "09:07");
    EXPECT_EQ(Attr(values, "СистАд"), "130");
    EXPECT_EQ(Attr(values, "Ошибка"), "4");
    // The second element repeats the attributes of the first, in the same order.
    EXPECT_EQ(AttrNames(rec.child("ДанныеИсх")), AttrNames(values));
    // Base64 makes four characters of every three bytes, so 160 characters stand for 118 to 120
    // bytes of steps.
    EXPECT_EQ(Text(rec.child("Манжета")).size(), 160);
    EXPECT_EQ(Attr(rec.child("Манжета"), "Fill"), "=");
    pugi::xml_node second = rec.next_sibling();
    // An empty step block still gets its element. The text alone would not show that, as a missing
    // element also reads empty; the Encoding attribute does.
    EXPECT_EQ(Text(second.child("Манжета")), "");
    EXPECT_EQ(Attr(second.child("Манжета"), "Encoding"), "Base64");
    EXPECT_FALSE(second.next_sibling()); // the extra block is not written
    // The order of the children is part of the check, so they are gathered as they stand in the
    // document.
    QStringList children;
    for (pugi::xml_node c : rec.children())
        children << QString::fromUtf8(c.name());
    EXPECT_EQ(children, QStringList({"Данные", "ДанныеИсх", "Манжета", "Комментарий"}));
}

TEST(PresCardWriter, NewerRecorderRecord)
{
    // The analysis mode is "1" only when the first code is non-zero and the second is zero. So {3,
    // 0} and {-5, 0} give "1", whatever the sign, while {0, 0} and {3, -2} give "0".
    const struct {
        int osc, kor;
        const char *mode;
    } cases[] = {{3, 0, "1"}, {0, 0, "0"}, {3, -2, "0"}, {-5, 0, "1"}};
    for (const auto &c : cases) {
        TBpRecorderData d;
        d.ChosenType = brtRt22m;
        d.MeasurementList << Rt22mBlock(c.osc, c.kor);
        Built b;
        Build(b, SamplePage(), d);
        pugi::xml_node rec = b.Records().first_child();
        EXPECT_EQ(Attr(rec, "Режим_анализа"), c.mode) << c.osc << " " << c.kor;
        EXPECT_EQ(Attr(rec.child("Данные"), "Ошибка"), QString::number(c.osc));
        EXPECT_EQ(Attr(rec.child("Данные"), "КорОшибка"), QString::number(c.kor));
        // This recorder's time carries seconds; the older one's is hours and minutes only.
        EXPECT_EQ(Attr(rec.child("Данные"), "Время"), "10:30:15");
        QStringList children;
        // The channel attribute is glued to the element name, so "Данные_экг" with channel 1 reads
        // "Данные_экг1"; elements without the attribute keep their bare name. The four channels of
        // the block end up as three data elements.
        for (pugi::xml_node n : rec.children())
            children << QString::fromUtf8(n.name()) + QString::fromUtf8(n.attribute("Канал").value());
        EXPECT_EQ(children, QStringList({"Данные", "ДанныеИсх", "Данные_экг1", "Данные_экг1", "Данные_акселерометраY",
                                         "Комментарий"}));
        // Looking up by name finds the first of the two ECG elements, which holds the eight bytes
        // of 1. Its count is 4, not 8, since it counts two-byte samples.
        pugi::xml_node ecg = rec.child("Данные_экг");
        EXPECT_EQ(AttrNames(ecg), QStringList({"Канал", "Формат", "Число", "Частота", "Encoding", "Fill"}));
        EXPECT_EQ(Attr(ecg, "Число"), "4");
        EXPECT_EQ(Text(ecg), QString::fromLatin1(QByteArray(8, '\1').toBase64()));
    }
}

TEST(PresCardWriter, ImpossibleRecorderDateIsWrittenAsTheSorterReadsIt)
{
    // Written from the raw bytes, this block would give "45-13-2016", which
    // the card window reads as the day the card is opened.
    TBpRecorderData d;
    d.ChosenType = brtRt22m;
    QByteArray block = Rt22mBlock(0, 0);
    // Byte 30 is the month and byte 31 the day. With 13 and 45 the whole date is replaced by
    // 01-01-2000 rather than mended part by part, and the time stays as the block was built.
    block[30] = 13;
    block[31] = 45;
    block[34] = 75;
    d.MeasurementList << block;
    Built b;
    Build(b, SamplePage(), d);
    pugi::xml_node values = b.Records().first_child().child("Данные");
    EXPECT_EQ(Attr(values, "Дата"), "01-01-2000");
    EXPECT_EQ(Attr(values, "Время"), "10:30:15");
}

// The writer changes no text: what XML 1.0 cannot hold is refused with the
// box naming the text and the characters, and no card is written; what it
// holds goes in as it came.
TEST(PresCardWriter, TextTheCardCannotHoldIsRefusedByNameNeverBlanked)
{
    TestApp::EnsureApp();
    QTemporaryDir dir;
    AppMessageBox::TRequest shown;
    // The hook stands in for the message box: it keeps the last request and answers OK at once, so
    // nobody has to click.
    auto previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        shown = r;
        return int(AppMessageBox::mrOk);
    });
    TBpRecorderData d;
    d.ChosenType = brtRt22m;
    d.MeasurementList << Rt22mBlock(0, 0);
    TConfigFile config;
    const QString file = dir.path() + "/card.bpm";
    TRegAdDescription page = SamplePage();
    page.PatientName = QStringLiteral("Иван\x01ов\x1F");
    EXPECT_EQ(CreateCardFile(nullptr, file, page, d, config), 0);
    // All refused characters are listed in one box, in the order they occur in the name, and the
    // text is called by its element name in the card.
    EXPECT_EQ(shown.Text.toStdString(), "Ошибка при создании карты:\nТекст \"Имя\" содержит символы, которые нельзя "
                                        "сохранить в карте:\nU+0001  U+001F");
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also be
    // noticed.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    page = SamplePage();
    // U+FFFE is no control character, yet XML 1.0 excludes it as well.
    page.Notes = QStringList({QStringLiteral("a\uFFFEb")});
    EXPECT_EQ(CreateCardFile(nullptr, file, page, d, config), 0);
    EXPECT_TRUE(shown.Text.endsWith(QStringLiteral("\"Примечания\" содержит символы, которые нельзя сохранить в "
                                                   "карте:\nU+FFFE")))
        << shown.Text.toStdString();
    AppMessageBox::SetHook(previous);

    page = SamplePage();
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the 0
    // and the 4 would become part of it. U+007F is allowed by XML 1.0 and must come back
    // unchanged.
    page.DeviceSerial = QString::fromLatin1("22\x7F" "04");
    page.Notes = QStringList({"a\tb", "Ωμέγα \U0001F600"});
    auto doc = WriteAndLoad(dir.path(), d, page);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Header.DeviceSerial, QString::fromLatin1("22\x7F" "04"));
    // The two note lines come back joined by a line feed; tab, Greek letters and a character
    // outside the basic plane survive.
    EXPECT_EQ(doc->Header.Notes.toStdString(), "a\tb\nΩμέγα \U0001F600");
}

// The wizard's description page: each text field and memo refuses, as
// pasted, what the card cannot hold (XML 1.0), with the box naming it, and
// a one-line field takes one line; the card written from the page holds
// every text exactly, as another XML reader (Python's) reads it.
TEST(PresCardWriter, WizardFieldsTakeWhatTheCardHoldsWhole)
{
    TestApp::EnsureApp();
    QStringList boxes;
    auto previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    TRegAdDescriptionPage page(nullptr);
    // A one-line field differs from a memo only for the line feed and the tab, which only the memo
    // takes.
    const struct {
        const char *Name;
        QString Text;
        bool LineTakes, MemoTakes;
    } cases[] = {
        {"NUL", QString(QChar(0)), false, false},
        {"SOH", QString(QChar(1)), false, false},
        {"U+FFFE", QString(QChar(0xFFFE)), false, false},
        {"U+FFFF", QString(QChar(0xFFFF)), false, false},
        {"line feed", QStringLiteral("\n"), false, true},
        {"tab", QStringLiteral("\t"), false, true},
        {"beyond 1251", QStringLiteral("Ωμέγα \U0001F600"), true, true},
    };
    const std::pair<QLineEdit *, const char *> lines[] = {
        {page.EditPatientName, "Имя"}, {page.EditPatientAddress, "Адрес"}, {page.EditPatientPhone, "Телефон"},
        {page.EditPatientEmPhone, "Экстренный_контакт"}, {page.EditClinicName, "Название_клиники"},
        {page.EditClinicDept, "Отделение"}, {page.EditRegNumber, "Рег_номер"}, {page.EditRegCard, "Рег_карта"},
        {page.EditHistoryNumber, "Номер_ист_болезни"}, {page.EditRoomNumber, "Номер_палаты"},
        {page.EditDoctorDiagnost, "Врач_диагност"}, {page.EditDoctorCase, "Лечащий_врач"},
    };
    const std::pair<QPlainTextEdit *, const char *> memos[] = {
        {page.MemoExamReason, "Показания_для_установки_монитора"},
        {page.MemoDeviceNotes, "Примечания_о_аппаратуре"},
        {page.MemoTerapy, "Назначенная_терапия"},
        {page.MemoNotes, "Примечания"},
    };
    // Collects, per element name, everything a field has accepted over all the cases. In the end a
    // one-line field holds just the last case with its "x", and a memo holds "x", line feed, "x",
    // tab, "x" and the Greek text.
    QHash<QString, QString> expected;
    // Pastes at the end of the field and checks box and content. The leading "x" is an allowed
    // letter: if it showed up after a refusal, the field would have taken part of the paste
    // instead of turning it down whole.
    auto paste = [&](QWidget *field, bool takes, const QString &text, const QString &tag) {
        boxes.clear();
        QApplication::clipboard()->setText(QStringLiteral("x") + text);
        // The caret goes to the end first, so that each paste appends and the field can be
        // compared with the running text.
        if (auto *line = qobject_cast<QLineEdit *>(field)) {
            line->end(false);
            line->paste();
        } else {
            auto *memo = static_cast<QPlainTextEdit *>(field);
            memo->moveCursor(QTextCursor::End);
            memo->paste();
        }
        QApplication::processEvents();
        if (takes) {
            expected[tag] += QStringLiteral("x") + text;
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
        } else {
            // Exactly one box is expected, and its wording is the same as for the text without the
            // "x".
            EXPECT_EQ(boxes, QStringList{TypedText::RefusedText(text)});
        }
        // Compared after refusals too, which shows that earlier content was left untouched.
        const QString shown = qobject_cast<QLineEdit *>(field) ? static_cast<QLineEdit *>(field)->text()
                                                              : static_cast<QPlainTextEdit *>(field)->toPlainText();
        EXPECT_EQ(shown.toStdString(), expected.value(tag).toStdString());
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        for (const auto &[field, tag] : lines)
            paste(field, c.LineTakes, c.Text, QString::fromUtf8(tag));
        for (const auto &[field, tag] : memos)
            paste(field, c.MemoTakes, c.Text, QString::fromUtf8(tag));
    }
    AppMessageBox::SetHook(previous);

    QTemporaryDir dir;
    TBpRecorderData d;
    d.ChosenType = brtRt22m;
    d.MeasurementList << Rt22mBlock(0, 0);
    const QString file = dir.path() + QStringLiteral("/card.bpm");
    TConfigFile config;
    const TRegAdDescription description = page.Description();
    // Called directly rather than through CreateCardFile, so a failure would arrive as an
    // exception and not as a box.
    ASSERT_NO_THROW(WritePresCardXml(file, FillDescriptionList(description), description.ExamMode, d, config));
    QString error;
    // The reader reports trouble through error, so that is checked before any text is used.
    const auto texts = OtherXmlReader::LeafTexts(file, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        QString read = OtherXmlReader::LeafText(texts, it.key());
        // A memo's lines end in CR LF, one after the last.
        read.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // The expected texts of memos and one-line fields share one table; only a memo's text gets
        // the extra line ending.
        const bool memo = std::any_of(std::begin(memos), std::end(memos),
                                      [&](const auto &m) { return QString::fromUtf8(m.second) == it.key(); });
        EXPECT_EQ(read.toStdString(), (it.value() + (memo ? QStringLiteral("\n") : QString())).toStdString());
    }
}

// Slashes, backslashes and line feeds become underscores, leading dots and trailing blanks go, and
// a name with nothing left becomes one underscore. So "../../etc/passwd" turns into
// "_.._etc_passwd", one file name directly in the folder, while inner spaces and Cyrillic letters
// stay.
TEST(PresCardWriter, CardFileStaysInTheChosenFolder)
{
    const struct {
        const char *name;
        const char *file;
    } cases[] = {{"Иванов 2016-05-12 10-30.bpm", "Иванов 2016-05-12 10-30.bpm"},
                 {"../../etc/passwd", "_.._etc_passwd"},
                 {"..\\card.bpm", "_card.bpm"},
                 {"...", "_"},
                 {"a\nb .bpm  ", "a_b .bpm"},
                 {"", "_"}};
    QTemporaryDir dir;
    for (const auto &c : cases) {
        const QString path = CardFileInFolder(dir.path(), QString::fromUtf8(c.name));
        EXPECT_EQ(path, dir.path() + "/" + QString::fromUtf8(c.file)) << c.name;
    }
    // Without a folder the joined path would start at the root, so this is an error and not a
    // path.
    EXPECT_THROW(CardFileInFolder(QString(), "x.bpm"), TBpCardWriteError);
}

TEST(PresCardWriter, FailedSaveIsShownAndLeavesNoFile)
{
    QTemporaryDir dir;
    // A plain file used as a folder makes the save fail for any user, root included, which a
    // permission bit would not.
    QFile blocker(dir.path() + "/not-a-folder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppMessageBox::TRequest shown;
    auto previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        shown = r;
        return int(AppMessageBox::mrOk);
    });
    TBpRecorderData d;
    TConfigFile config;
    const QString file = dir.path() + "/not-a-folder/card.bpm";
    EXPECT_EQ(CreateCardFile(nullptr, file, SamplePage(), d, config), 0);
    AppMessageBox::SetHook(previous);
    EXPECT_TRUE(shown.Text.startsWith("Ошибка при создании карты:\n")) << shown.Text.toStdString();
    // The text of every recorder road: the file on a line of its own, then
    // the cause in the program's own words.
    EXPECT_EQ(shown.Text, "Ошибка при создании карты:\nНевозможно создать файл карты:\n" + file
                              + "\nчасть пути не является папкой");
    EXPECT_EQ(shown.Caption, "Ошибка");
    EXPECT_EQ(shown.Icon, AppMessageBox::IconError);
    EXPECT_FALSE(QFile::exists(file));

    // A card that can be written replaces an existing file as a whole.
    const QString good = dir.path() + "/card.bpm";
    // The old content is there to prove replacement: the loader can read the result only if none
    // of it remains in the way.
    QFile old(good);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    EXPECT_EQ(CreateCardFile(nullptr, good, SamplePage(), d, config), 1);
    TPresCardDocument doc;
    EXPECT_TRUE(doc.LoadPresCard(good)) << doc.LoadErrorText.toStdString();
    // The two files are the blocker and the card.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left
}

// Padding sets a least width and never cuts, so 2016 stays whole at width 2. Two bytes give three
// Base64 characters and one "=". In a name=value list the value starts after the first "=", so
// "x=y" survives; setting an empty value adds no entry and removes an existing one, and a missing
// name reads as empty.
TEST(PresCardWriter, SmallHelpers)
{
    EXPECT_EQ(PadNumberText(7, "0", 2), "07");
    EXPECT_EQ(PadNumberText(2016, "0", 2), "2016");
    EXPECT_EQ(StreamToBase64({}), "");
    EXPECT_EQ(StreamToBase64("ab"), "YWI=");
    QStringList list;
    SetListValue(list, "Имя", "x=y");
    SetListValue(list, "Адрес", "");
    EXPECT_EQ(list, QStringList({"Имя=x=y"}));
    EXPECT_EQ(ListValue(list, "Имя"), "x=y");
    EXPECT_EQ(ListValue(list, "Адрес"), "");
    SetListValue(list, "Имя", "");
    EXPECT_TRUE(list.isEmpty());
}

// The wizard's memos fed code points drawn from every plane and class,
// typed and pasted: the new card, read by another XML reader, holds each
// memo's text code point for code point, and what a memo could not give back
// was refused with the box naming it.
TEST(PresCardWriter, WizardMemosGiveDrawnTextBackOrRefuseItByName)
{
    TestApp::EnsureApp();
    QStringList boxes;
    auto previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    TRegAdDescriptionPage page(nullptr);
    page.show();
    const std::pair<QPlainTextEdit *, const char *> memos[] = {
        {page.MemoExamReason, "Показания_для_установки_монитора"},
        {page.MemoDeviceNotes, "Примечания_о_аппаратуре"},
        {page.MemoTerapy, "Назначенная_терапия"},
        {page.MemoNotes, "Примечания"},
    };
    QHash<QString, QString> expected;
    // Starts from a fixed seed and moves on by one per memo, 21 to 24, with 60 draws each, so the
    // memos get different text.
    unsigned seed = 21;
    for (const auto &[memo, tag] : memos) {
        SCOPED_TRACE(tag);
        // Begins with what the memo already shows; each draw then adds only the part expected to
        // be accepted.
        QString text = MemoText(*memo);
        for (const MemoDraws::TDraw &draw : MemoDraws::Draws(seed++, 60)) {
            SCOPED_TRACE(draw.Name().toStdString());
            const MemoDraws::TExpected e = MemoDraws::Expected(draw, TypedText::TStore::Xml10);
            boxes.clear();
            MemoDraws::Enter(memo, draw);
            // Work the memo has queued must run before the boxes are compared, or a late one would
            // be counted with the next draw.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            // Left-to-right marks are invisible, so they are dropped from the actual and the
            // expected boxes alike before comparing. Joining the texts then checks their number
            // and order too.
            for (QString &b : boxes)
                b.remove(QChar(0x200E));
            QStringList wanted = e.Boxes;
            for (QString &b : wanted)
                b.remove(QChar(0x200E));
            EXPECT_EQ(boxes.join(QLatin1Char('|')).toStdString(), wanted.join(QLatin1Char('|')).toStdString());
            text += e.Added;
        }
        // Compared once per memo after all its draws, so an edit that disturbed earlier text would
        // show here.
        EXPECT_EQ(MemoDraws::Codes(MemoText(*memo)), MemoDraws::Codes(text));
        expected[QString::fromUtf8(tag)] = text;
    }
    AppMessageBox::SetHook(previous);

    QTemporaryDir dir;
    TBpRecorderData d;
    d.ChosenType = brtRt22m;
    d.MeasurementList << Rt22mBlock(0, 0);
    const QString file = dir.path() + QStringLiteral("/card.bpm");
    TConfigFile config;
    const TRegAdDescription description = page.Description();
    ASSERT_NO_THROW(WritePresCardXml(file, FillDescriptionList(description), description.ExamMode, d, config));
    QString error;
    const auto texts = OtherXmlReader::LeafTexts(file, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        QString read = OtherXmlReader::LeafText(texts, it.key());
        // A memo's lines end in CR LF, one after the last.
        read.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(MemoDraws::Codes(read), MemoDraws::Codes(it.value() + QStringLiteral("\n")));
    }
}
