// Loading ".bpm" cards of both recorder formats built in the test: section
// checks and their messages, header values, records and signal channels.
#include "BpCardBuilder.h"
#include "Common/CodePage.h"
#include "bpdata/PresCardDocument.h"
#include "Common/DelphiTime.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <functional>

namespace {

// The moment is also the exam start that the builder's default KX40 card carries, as the header
// test shows. Records placed at kStart plus some seconds are therefore offsets from the start of
// the exam.
const QDateTime kStart(QDate(2026, 3, 1), QTime(9, 30, 0));

// Goes through a real file because LoadPresCard takes a path. The file name is fixed, so each call
// overwrites the card written before it. The bool from LoadPresCard is dropped; callers look at
// LoadFailed and LoadErrorText of the returned card, which is handed back even when loading
// failed.
std::unique_ptr<TPresCardDocument> LoadDoc(const pugi::xml_document &doc)
{
    const QString path = BpCardBuilder::Save(doc, QDir(TestPaths::ScratchDir()).filePath("c.bpm"));
    auto card = std::make_unique<TPresCardDocument>();
    card->LoadPresCard(path);
    return card;
}

// The spoil callback gets the finished tree before it is saved, so a test can make damage the
// builder's own fields do not express, such as a removed section or a changed attribute.
std::unique_ptr<TPresCardDocument> LoadCard(const BpCardBuilder &b,
                                            const std::function<void(pugi::xml_node root)> &spoil = {})
{
    pugi::xml_document doc;
    b.Build(doc);
    // The default argument is an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (spoil)
        spoil(doc.document_element());
    return LoadDoc(doc);
}

// Writes the bytes as given, without pugixml in between, so malformed XML, a DOCTYPE or invalid
// UTF-8 reaches the loader unchanged.
std::unique_ptr<TPresCardDocument> LoadText(const QByteArray &text)
{
    const QString path = QDir(TestPaths::ScratchDir()).filePath("c.bpm");
    QFile f(path);
    // EXPECT rather than ASSERT: the ASSERT macros return without a value, which does not compile
    // in a function returning a pointer.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    // Closing flushes QFile's buffer; without it the loader could read an empty or shortened card.
    f.close();
    auto card = std::make_unique<TPresCardDocument>();
    card->LoadPresCard(path);
    return card;
}

// Two nested elements share the name "Инфо_о_исследовании". This returns the outer one, which
// holds the device, clinic, options and resume sections; the inner one of the same name is its
// child. On a missing parent pugixml yields a null node, not a crash.
pugi::xml_node ExamDesc(pugi::xml_node root)
{
    return root.child("Исследование_давления").child("Инфо_о_исследовании");
}

// Load error texts start with this heading line, so the tests compare the whole message, heading
// included.
QString Prefixed(const QString &message)
{
    return QStringLiteral("Ошибка при загрузке карты АД:\n") + message;
}

} // namespace

// Each case removes or moves sections of an otherwise valid card. The identifier in brackets at
// the end of the message tells which check refused it, so a changed checking order shows up here
// as well as a lost check.
TEST(PresCardLoad, EachMissingSectionGivesItsMessage)
{
    // The section member is the identifier expected in the message, not the XML element name that
    // the callback removes.
    struct Case {
        const char *section;
        std::function<void(pugi::xml_node)> spoil;
    } cases[] = {
        {"CardInfoNode", [](pugi::xml_node r) { r.remove_child("Инфо_о_карте"); }},
        {"PatientInfoNode", [](pugi::xml_node r) { r.remove_child("Инфо_о_пациенте"); }},
        {"PresExamNode", [](pugi::xml_node r) { r.remove_child("Исследование_давления"); }},
        {"ExamDescNode", [](pugi::xml_node r) { r.child("Исследование_давления").remove_child("Инфо_о_исследовании"); }},
        {"ExamDataNode", [](pugi::xml_node r) { r.child("Исследование_давления").remove_child("Данные_исследования"); }},
        {"ExamInfoNode", [](pugi::xml_node r) { ExamDesc(r).remove_child("Инфо_о_исследовании"); }},
        {"DeviceInfoNode", [](pugi::xml_node r) { ExamDesc(r).remove_child("Инфо_о_аппаратуре"); }},
        {"ClinicInfoNode", [](pugi::xml_node r) { ExamDesc(r).remove_child("Инфо_о_клинике"); }},
        {"ExamOptionsNode", [](pugi::xml_node r) { ExamDesc(r).remove_child("Параметры_анализа"); }},
        {"ResumeNode", [](pugi::xml_node r) { ExamDesc(r).remove_child("Выводы"); }},
        // The first missing one in the checking order is reported.
        {"PatientInfoNode", [](pugi::xml_node r) {
             // Both sections are gone, and the patient section must be the one named, which fixes
             // its check before that of the exam.
             r.remove_child("Исследование_давления");
             r.remove_child("Инфо_о_пациенте");
         }},
        {"DeviceInfoNode", [](pugi::xml_node r) {
             // Same idea inside the exam description: with the resume and the device both gone,
             // the device is reported.
             ExamDesc(r).remove_child("Выводы");
             ExamDesc(r).remove_child("Инфо_о_аппаратуре");
         }},
        // A section of the right name one level too deep does not count.
        {"ResumeNode", [](pugi::xml_node r) {
             // The resume still exists in the document, now under the clinic section. A search
             // through all descendants would find it and wrongly accept the card.
             pugi::xml_node d = ExamDesc(r);
             d.child("Инфо_о_клинике").append_move(d.child("Выводы"));
         }},
    };
    for (const Case &c : cases) {
        auto card = LoadCard(BpCardBuilder::Kx40Card(), c.spoil);
        EXPECT_TRUE(card->LoadFailed) << c.section;
        EXPECT_EQ(card->LoadErrorText,
                  Prefixed(QStringLiteral("Файл поврежден или не является измерением (%1)").arg(c.section)));
        // The checks come before any control is filled.
        EXPECT_TRUE(card->Header.PatientName.isEmpty()) << c.section;
        // Saving a card whose load failed must report 1.
        EXPECT_EQ(card->SavePresCard(), 1);
    }
}

// The attribute is matched without regard to letter case and stored in lower case, so "Rt22M"
// becomes "rt22m". The match is otherwise exact: "RT22" lacks its last letter and "kx40 " has a
// trailing blank, and both are refused.
TEST(PresCardLoad, FormatAttributeDecidesTheCardFormat)
{
    struct Case {
        const char *format;
        bool ok;
        const char *stored;
    } cases[] = {
        {"KX40", true, "kx40"}, {"kx40", true, "kx40"}, {"Rt22M", true, "rt22m"},
        {"RT22", false, nullptr}, {"", false, nullptr}, {"kx40 ", false, nullptr},
    };
    for (const Case &c : cases) {
        BpCardBuilder b = BpCardBuilder::Kx40Card();
        b.Format = c.format;
        auto card = LoadCard(b);
        EXPECT_EQ(card->LoadFailed, !c.ok) << c.format;
        if (c.ok) {
            EXPECT_EQ(card->CardFormat, QLatin1String(c.stored));
        } else {
            // The message quotes the value as the card spells it: "RT22" stays in capitals, and
            // the trailing blank of "kx40 " is kept inside the quotes.
            EXPECT_EQ(card->LoadErrorText,
                      Prefixed(QStringLiteral("Данный формат карты не поддерживается (\"%1\")")
                                   .arg(QString::fromUtf8(c.format))));
        }
    }
    // A missing attribute gives the same message as an empty one.
    auto card = LoadCard(BpCardBuilder::Kx40Card(),
                         [](pugi::xml_node r) { r.child("Исследование_давления").remove_attribute("Формат"); });
    EXPECT_EQ(card->LoadErrorText, Prefixed(QStringLiteral("Данный формат карты не поддерживается (\"\")")));

    // The root element's name is not checked; the format attribute and the sections decide.
    BpCardBuilder other = BpCardBuilder::Rt22mCard();
    other.RootName = "Другая_карта";
    EXPECT_FALSE(LoadCard(other)->LoadFailed);
}

TEST(PresCardLoad, QuotedFormatValueIsCutAt200Characters)
{
    // The message goes into a message box; a card must not fill it.
    BpCardBuilder b = BpCardBuilder::Kx40Card();
    // 300 characters in two runs: the first 200 are 150 times 'a' and then 50 times 'b'. The
    // change of letter shows that the beginning is kept, not the end.
    b.Format = std::string(150, 'a') + std::string(150, 'b');
    auto card = LoadCard(b);
    const QString expected = QString(150, QLatin1Char('a')) + QString(50, QLatin1Char('b'));
    EXPECT_EQ(card->LoadErrorText,
              Prefixed(QStringLiteral("Данный формат карты не поддерживается (\"%1\")").arg(expected)));
}

TEST(PresCardLoad, PlatformFailuresAndRefusedFiles)
{
    // A path that does not exist makes LoadPresCard return false. Just the start of the message is
    // compared, as the text after it is not fixed here.
    auto missing = std::make_unique<TPresCardDocument>();
    EXPECT_FALSE(missing->LoadPresCard(QDir(TestPaths::ScratchDir()).filePath("none.bpm")));
    EXPECT_TRUE(missing->LoadErrorText.startsWith(Prefixed(QStringLiteral("Невозможно открыть файл карты"))));

    // The inner element is never closed, so the parser meets the wrong end tag.
    auto broken = LoadText("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Карта><Инфо_о_карте></Карта>");
    EXPECT_TRUE(broken->LoadFailed);
    EXPECT_TRUE(broken->LoadErrorText.startsWith(Prefixed(QStringLiteral("Ошибка разбора XML"))));

    // Entities declared in a DTD are never expanded: a DOCTYPE refuses the card.
    const std::string xml = BpCardBuilder::Kx40Card().Xml();
    // The DOCTYPE has to stand before the root element. The entity it declares is not used
    // anywhere in the card, so the declaration alone must cause the refusal.
    const size_t rootAt = xml.find("<Карта");
    std::string withDtd = xml;
    withDtd.insert(rootAt, "<!DOCTYPE Карта [<!ENTITY x \"xxxxxxxx\">]>\n");
    auto dtd = LoadText(QByteArray::fromStdString(withDtd));
    EXPECT_TRUE(dtd->LoadFailed);
    EXPECT_EQ(dtd->LoadErrorText,
              Prefixed(QStringLiteral("Карта содержит объявление DOCTYPE, которое не допускается")));
    // The same text without the inserted line loads, which pins the refusal on the DOCTYPE.
    EXPECT_FALSE(LoadText(QByteArray::fromStdString(xml))->LoadFailed);

    // Bytes that are not the UTF-8 the card declares refuse the card: read with
    // replacement marks, the texts would go back into the file spoiled.
    const qsizetype nameAt = QByteArray::fromStdString(xml).indexOf("Иванова");
    // Also catches -1 from a failed search, which would leave the spoiled bytes without a known
    // position.
    ASSERT_GT(nameAt, 0);
    // One sample for each way to break UTF-8: Windows-1251 text (0xC8 opens a two-byte sequence,
    // 0xE2 cannot continue it), a lone continuation byte, an overlong zero, a surrogate half, a
    // code point above U+10FFFF, and a three-byte sequence cut after two bytes, where the next
    // letter's lead byte follows.
    const QByteArray spoils[] = {
        CodePage::ToCp1251(QStringLiteral("Иванова")), QByteArray("\x80"), QByteArray("\xC0\x80", 2),
        QByteArray("\xED\xA0\x80"), QByteArray("\xF4\x90\x80\x80"), QByteArray("\xE2\x82"),
    };
    // The spoiled bytes go in directly before the name, so the reported position must equal
    // nameAt. It is a byte offset from the start of the file and points at the first byte of the
    // bad sequence.
    for (const QByteArray &spoil : spoils) {
        QByteArray text = QByteArray::fromStdString(xml);
        text.insert(nameAt, spoil);
        auto card = LoadText(text);
        EXPECT_EQ(card->LoadErrorText,
                  Prefixed(QStringLiteral("Ошибка разбора XML в позиции %1: недопустимый байт в тексте UTF-8")
                               .arg(nameAt)))
            << spoil.toHex().toStdString();
    }
    // A lead byte as the very last byte of the file has nothing to continue it. The check must
    // cover text after the root element and stop at the end of the data; the position is the index
    // of that last byte.
    const QByteArray cut = QByteArray::fromStdString(xml) + "\xD0";
    EXPECT_EQ(LoadText(cut)->LoadErrorText,
              Prefixed(QStringLiteral("Ошибка разбора XML в позиции %1: недопустимый байт в тексте UTF-8")
                           .arg(cut.size() - 1)));
}

// Two separate limits: the size of the whole file, and the decoded size of a single data node. The
// second card stays below the first limit, so each message can come from its own check alone.
TEST(PresCardLoad, OversizedFileAndDataNodeAreRefused)
{
    const QString big = QDir(TestPaths::ScratchDir()).filePath("big.bpm");
    {
        // The inner scope closes the file before it is loaded. It begins with a valid card and is
        // then extended to one byte above 256 MiB.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(BpCardBuilder::Kx40Card().Xml()));
        ASSERT_TRUE(f.resize(256LL * 1024 * 1024 + 1)); // sparse
    }
    TPresCardDocument card;
    EXPECT_FALSE(card.LoadPresCard(big));
    EXPECT_EQ(card.LoadErrorText, Prefixed(QStringLiteral("Файл карты больше 256 МБ")));
    // Removed here because the next cards use another file name and would not overwrite it.
    QFile::remove(big);

    // One data node decoding to just over 64 MiB.
    BpCardBuilder b = BpCardBuilder::Kx40Card();
    b.Records.push_back(BpCardBuilder::Measurement(kStart));
    pugi::xml_document doc;
    b.Build(doc);
    pugi::xml_node cuff = doc.document_element().child("Исследование_давления").child("Данные_исследования")
                              .child("Запись").child("Манжета");
    // Four base64 characters decode to three bytes. 67108864 / 3 is 22369621 in integers, plus 2
    // gives 22369623 groups: 89478492 characters that decode to 67108869 bytes, five above the
    // limit. A whole number of groups keeps the text length valid, so size is the reason for
    // refusal.
    const size_t chars = (64u * 1024 * 1024 / 3 + 2) * 4;
    // The base64 text is the first child node of the cuff element, so the value is set there and
    // not on the element itself.
    cuff.first_child().set_value(std::string(chars, 'A').c_str());
    auto huge = LoadDoc(doc);
    EXPECT_TRUE(huge->LoadFailed);
    EXPECT_EQ(huge->LoadErrorText, Prefixed(QStringLiteral("Блок данных измерения больше 64 МБ")));
}

// Loads a card without records, so this covers the header texts and also what the summary fields
// show when there is nothing to count.
TEST(PresCardLoad, HeaderValuesFillTheHeader)
{
    auto card = LoadCard(BpCardBuilder::Kx40Card());
    ASSERT_FALSE(card->LoadFailed) << card->LoadErrorText.toStdString();
    const TPresCardHeader &h = card->Header;
    EXPECT_EQ(h.PatientName, QStringLiteral("Иванова Ёлка Петровна"));
    EXPECT_EQ(h.PatientAge, 54);
    EXPECT_EQ(h.PatientSex, 2);
    EXPECT_EQ(h.PatientHeight, 168);
    EXPECT_EQ(h.PatientWeight, 71);
    // The markup characters come back as plain text after being escaped in the XML.
    EXPECT_EQ(h.PatientAddress, QStringLiteral("ул. Садовая, 5 <кв. 7> & Co"));
    // Ø does not exist in Windows-1251, so a detour through that code page would lose it.
    EXPECT_EQ(h.PatientExtraContact, QStringLiteral("Сын — Ø 12 €"));
    EXPECT_EQ(h.ExamDate, QDate(2026, 3, 1));
    EXPECT_EQ(h.ExamTime, QTime(9, 30, 0));
    EXPECT_EQ(h.ExamMethod, 1);
    EXPECT_EQ(h.ExamMode, 3);
    EXPECT_EQ(card->PatientCategory, 3);
    EXPECT_EQ(h.Hand, 1);
    EXPECT_EQ(h.HandSize, 31);
    EXPECT_EQ(h.CuffSize, 2);
    EXPECT_EQ(h.SleepQuality, 3);
    EXPECT_EQ(h.ExamReason, QStringLiteral("Головные боли\nКонтроль терапии"));
    EXPECT_EQ(h.DeviceName, QStringLiteral("РТ-22"));
    EXPECT_EQ(h.DeviceNotes, QStringLiteral("Манжета новая"));
    EXPECT_EQ(h.TerapyType, 1);
    EXPECT_EQ(h.DoctorCase, QStringLiteral("Сидоров С. С."));
    EXPECT_EQ(h.Terapy, QStringLiteral("Эналаприл 10 мг\nАспирин"));
    EXPECT_EQ(h.Report, QStringLiteral("Суточный профиль АД\nв пределах нормы"));
    // With no records the counts are zero, the length is a dash, and the share of valid samples is
    // 0.0 percent instead of a division by zero.
    EXPECT_EQ(h.SamplesTotal, QStringLiteral("0"));
    EXPECT_EQ(h.SamplesSuccess, QStringLiteral("0"));
    EXPECT_EQ(h.ExamLen, QStringLiteral("-"));
    // The decimal separator follows the default locale, so the expected text is built with QLocale
    // as well.
    EXPECT_EQ(h.Validity, QLocale().toString(0.0, 'f', 1) + QLatin1Char('%'));
    EXPECT_TRUE(card->LoadWarnings.isEmpty());
}

TEST(PresCardLoad, NumbersAreClampedAndMissingElementsGiveEmptyValues)
{
    // The member pointer lets one table check different int fields of the header.
    struct Case {
        const char *element;
        const char *text;
        int TPresCardHeader::*field;
        int expected;
    } cases[] = {
        {"Размер_манжеты", "12", &TPresCardHeader::CuffSize, 8},
        {"Размер_манжеты", "-1", &TPresCardHeader::CuffSize, 0},
        {"Размер_манжеты", "два", &TPresCardHeader::CuffSize, 0},
        {"Качество_сна", "7", &TPresCardHeader::SleepQuality, 4},
        {"Охват_руки_см", "1001", &TPresCardHeader::HandSize, 1000},
        {"Охват_руки_см", "-4", &TPresCardHeader::HandSize, 0},
        {"Метод_исследования", "-", &TPresCardHeader::ExamMethod, 0},
        {"Рука", "ПРАВАЯ и ещё слова", &TPresCardHeader::Hand, 2},
    };
    // The table gives the ranges: cuff size ends at 8, sleep quality at 4, arm girth at 1000, and
    // negative values become 0. Text that is no number gives 0. The hand is recognised in capitals
    // and with further words after it.
    for (const Case &c : cases) {
        BpCardBuilder b = BpCardBuilder::Kx40Card();
        // ExamInfo is a list of name and value pairs; the matching value is replaced in place, so
        // the other values of the card stay valid.
        for (auto &[k, v] : b.ExamInfo)
            if (k == c.element)
                v = c.text;
        auto card = LoadCard(b);
        EXPECT_EQ(card->Header.*c.field, c.expected) << c.element << " " << c.text;
    }

    // The sections themselves remain and just their elements are missing, so the card must load
    // with empty texts and zeros. The one element left, an age of 2000, is cut to 1000.
    BpCardBuilder b = BpCardBuilder::Kx40Card();
    b.Patient = {{"Возраст_лет", "2000"}};
    b.Device.clear();
    b.Clinic.clear();
    auto card = LoadCard(b);
    ASSERT_FALSE(card->LoadFailed);
    EXPECT_EQ(card->Header.PatientAge, 1000);
    EXPECT_TRUE(card->Header.PatientName.isEmpty());
    EXPECT_EQ(card->Header.PatientSex, 0);
    EXPECT_EQ(card->Header.PatientWeight, 0);
    EXPECT_TRUE(card->Header.DeviceName.isEmpty());
    EXPECT_EQ(card->Header.TerapyType, 0);
}

TEST(PresCardLoad, DamagedExamStartWarnsOnce)
{
    BpCardBuilder b = BpCardBuilder::Kx40Card();
    // The first two ExamInfo entries are the date and the time. Both are spoiled, yet one common
    // warning is expected.
    b.ExamInfo[0].second = "45-13-2016";
    b.ExamInfo[1].second = "25:61:00";
    // Taken before loading, as a lower bound for the substituted start. The second of slack below
    // allows for a time kept without its milliseconds.
    const QDateTime before = QDateTime::currentDateTime();
    auto card = LoadCard(b);
    ASSERT_FALSE(card->LoadFailed);
    EXPECT_EQ(card->LoadWarnings, QStringList{QStringLiteral("Дата или время начала исследования в карте повреждены")});
    // The pickers show the moment of loading.
    EXPECT_GE(QDateTime(card->Header.ExamDate, card->Header.ExamTime), before.addSecs(-1));
}

// Each record tries one rule for reading a measurement. Its systolic value is 100 plus its
// position in the card, so the values left in the list tell which records were accepted.
TEST(PresCardLoad, Kx40MeasurementValues)
{
    BpCardBuilder b = BpCardBuilder::Kx40Card();
    // The size is read before the record is pushed, so the first record gets 100 at kStart and the
    // next 101 fifteen minutes later. Records that the loader skips use up a number too.
    auto add = [&](std::function<void(BpRecord &)> change) {
        BpRecord r = BpCardBuilder::Measurement(kStart.addSecs(60 * 15 * qint64(b.Records.size())),
                                                100 + int(b.Records.size()));
        change(r);
        b.Records.push_back(r);
    };
    add([](BpRecord &r) { r.Type = "ИЗМЕРЕНИЕ"; r.Exclude = "2"; r.Comment = "первое"; });           // 100
    add([](BpRecord &r) { r.Type = "измерение "; });                                                  // skipped
    add([](BpRecord &r) { r.Data.Extra = {{"КорСистАд", "130"}}; });                                 // 102: no error text
    // The Korotkoff attributes have two spellings. An empty first one falls back to the second, so
    // the error is 0 and the pressure 118 counts.
    add([](BpRecord &r) { r.Data.Extra = {{"КорОшибка", ""}, {"КоррОшибка", "0"}, {"КоррСистАд", "118"}}; }); // 103
    // Here the first spelling holds text, although not a number. It is taken as it is and gives
    // the error value 20; the valid second spelling is not consulted.
    add([](BpRecord &r) { r.Data.Extra = {{"КорОшибка", "x"}, {"КоррОшибка", "0"}}; });              // 104
    // A Korotkoff pulse of 0 is replaced by the ordinary pulse, so 72 is expected for it.
    add([](BpRecord &r) {                                                                             // 105
        r.Data.HasKorotkoff = true;
        r.Data.KorError = 0;
        r.Data.KorSad = 125;
        r.Data.KorDad = 82;
        r.Data.KorHr = 0;
        r.Data.Hr = 72;
        r.Data.Repeated = 1;
        r.Data.BatteryBefore = 3100;
        r.Data.Mode = 5;
    });
    add([](BpRecord &r) { r.Data.Extra = {{"СистАд", ""}}; });                                       // skipped
    add([](BpRecord &r) { r.Source.Extra = {{"Дата", "31-02-2026"}}; });                             // skipped
    // Unreadable optional numbers count as 0 and do not cost the record, unlike an empty systolic
    // value or an impossible date.
    add([](BpRecord &r) { r.Data.Extra = {{"Повторное", "да"}}; r.Exclude = "abc"; });               // 108
    add([](BpRecord &r) { r.Cuff = QByteArray(10, '\x01'); });                                       // 109
    // KX40 cuff words have the high byte first: bytes 1 and 2 make 0x0078, a pressure of 120, and
    // bytes 3 and 4 make 0x012C, an amplitude of 300.
    add([](BpRecord &r) {                                                                             // 110
        r.Cuff = BpCardBuilder::Kx40Cuff({}, 40);
        r.Cuff[1] = 0x00;
        r.Cuff[2] = 0x78;
        r.Cuff[3] = 0x01;
        r.Cuff[4] = 0x2C;
    });
    add([](BpRecord &r) { r.Cuff = QByteArray(); r.Source.Mode = 0; });                             // 111: empty cuff
    // The counter i follows the order in which the records were added, so it equals the systolic
    // value minus 100. The extra nodes are appended after the loop and do not shift it.
    auto card = LoadCard(b, [](pugi::xml_node root) {
        pugi::xml_node data = root.child("Исследование_давления").child("Данные_исследования");
        int i = 0;
        for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling(), ++i) {
            if (i == 1)
                r.set_name("ЗАПИСЬ"); // any letter case of the element name
            if (i == 11)
                r.child("Манжета").attribute("Fill").set_value("==");
        }
        // A record without its comment element is skipped.
        pugi::xml_node last = data.append_copy(data.first_child());
        last.remove_child("Комментарий");
        data.append_child("Что_то").append_attribute("Тип") = "измерение";
    });
    ASSERT_FALSE(card->LoadFailed) << card->LoadErrorText.toStdString();

    std::vector<int> sads;
    for (const auto &r : card->RecordList)
        sads.push_back(r->Data.Sad);
    // Twelve records were added; 101, 106, 107 and 111 are missing, which leaves eight.
    EXPECT_EQ(sads, (std::vector<int>{100, 102, 103, 104, 105, 108, 109, 110}));
    // Looks a record up by its systolic value. It throws when there is none, since it returns a
    // reference and has nothing to refer to.
    auto rec = [&](int sad) -> const TAdExamRecord & {
        for (const auto &r : card->RecordList)
            if (r->Data.Sad == sad)
                return *r;
        throw std::runtime_error("no record");
    };
    const TAdExamRecord &r100 = rec(100);
    EXPECT_EQ(r100.ExcludeReason, 2);
    EXPECT_EQ(r100.AnalyseMode, 0);
    EXPECT_EQ(r100.Comment, QStringLiteral("первое"));
    EXPECT_EQ(r100.Data.MeasureType, 1);
    // Integer arithmetic: a third of the difference 100 - 80 is 6, so the mean is 86.
    EXPECT_EQ(r100.Data.Mean, 80 + 20 / 3);
    // 20 is the value of the error field when the card has no usable Korotkoff result.
    EXPECT_EQ(r100.Data.KorError, 20);
    EXPECT_EQ(r100.Data.Bell.size(), 3u);
    EXPECT_EQ(r100.Data.BellRate, 100);
    EXPECT_FLOAT_EQ(r100.Data.Bell[2].Pressure, 140.0f);
    EXPECT_FLOAT_EQ(r100.Data.Bell[2].Amplitude, 90.0f);
    EXPECT_TRUE(r100.SourceData.Bell.empty()) << "the cuff fills the current data only";
    EXPECT_EQ(r100.SourceData.BellRate, 0);
    EXPECT_EQ(r100.Data.DateTime, DelphiTime::FromDateTime(kStart));
    // Node refers to the record's element in the loaded XML, so the raw attribute can still be
    // read through it.
    EXPECT_EQ(r100.Node.attribute("Причина_исключения").as_int(), 2);

    EXPECT_EQ(rec(102).Data.KorError, 20);
    EXPECT_EQ(rec(102).Data.KorSad, 0) << "no error text: no Korotkoff result";
    EXPECT_EQ(rec(103).Data.KorError, 0);
    EXPECT_EQ(rec(103).Data.KorSad, 118);
    EXPECT_EQ(rec(104).Data.KorError, 20) << "not a number, no fallback to the second name";
    const TAdExamRecord &r105 = rec(105);
    EXPECT_EQ(r105.Data.KorSad, 125);
    EXPECT_EQ(r105.Data.KorDad, 82);
    EXPECT_EQ(r105.Data.KorHr, 72);
    EXPECT_EQ(r105.Data.Repeated, 1);
    EXPECT_EQ(r105.Data.BatteryBefore, 3100);
    EXPECT_EQ(r105.Data.MeasureType, 1);
    EXPECT_EQ(rec(108).Data.Repeated, 0);
    EXPECT_EQ(rec(108).ExcludeReason, 0);
    EXPECT_TRUE(rec(109).Data.Bell.empty());
    EXPECT_EQ(rec(109).Data.BellRate, 100);
    ASSERT_EQ(rec(110).Data.Bell.size(), 29u);
    EXPECT_FLOAT_EQ(rec(110).Data.Bell[0].Pressure, 120.0f);
    EXPECT_FLOAT_EQ(rec(110).Data.Bell[0].Amplitude, 300.0f);
    EXPECT_EQ(rec(110).Data.Bell[0].Aux, 0);
    EXPECT_EQ(rec(110).Data.Bell[0].Position, 0);

    EXPECT_TRUE(card->HasKorotkoffData);
    // The total counts the accepted records, not the elements found in the card.
    EXPECT_EQ(card->Header.SamplesTotal, QStringLiteral("8"));
    EXPECT_EQ(card->CardFormat, QStringLiteral("kx40"));
}

// The Korotkoff error sits in the source data of a record that is then dropped for its cuff
// encoding. The flag describes the whole card and has to survive the loss of the record.
TEST(PresCardLoad, KorotkoffFlagIsSetEvenBySkippedRecords)
{
    BpCardBuilder b = BpCardBuilder::Kx40Card();
    BpRecord r = BpCardBuilder::Measurement(kStart);
    r.Source.HasKorotkoff = true;
    r.Source.KorError = 0;
    r.Cuff = QByteArray();
    b.Records.push_back(r);
    auto card = LoadCard(b, [](pugi::xml_node root) {
        root.child("Исследование_давления").child("Данные_исследования").child("Запись").child("Манжета")
            .attribute("Encoding").set_value("hex");
    });
    EXPECT_TRUE(card->RecordList.empty());
    EXPECT_TRUE(card->HasKorotkoffData);
}

// Every channel holds 16-bit words, low byte first. The expected values include the extremes of
// each type, so a wrong sign or byte order shows. Decoded channels go to Data, while SourceData
// keeps its empty state.
TEST(PresCardLoad, Rt22mChannelsDecodeLittleEndian)
{
    BpCardBuilder b = BpCardBuilder::Rt22mCard();
    BpRecord r = BpCardBuilder::Measurement(kStart);
    r.AnalyseMode = "2";
    r.Channels = BpCardBuilder::ElevenChannels();
    b.Records.push_back(r);
    auto card = LoadCard(b);
    ASSERT_FALSE(card->LoadFailed);
    ASSERT_EQ(card->RecordList.size(), 1u);
    const TAdExamRecord &e = *card->RecordList[0];
    const TAdDataRecord &d = e.Data;
    EXPECT_EQ(e.AnalyseMode, 2);
    ASSERT_EQ(d.Bell.size(), 2u);
    EXPECT_EQ(d.BellRate, 10);
    EXPECT_FLOAT_EQ(d.Bell[0].Amplitude, 3.0f);
    EXPECT_FLOAT_EQ(d.Bell[0].Pressure, 150.0f);
    EXPECT_EQ(d.Bell[0].Aux, 7);
    EXPECT_EQ(d.Bell[0].Position, 12);
    EXPECT_FLOAT_EQ(d.Bell[1].Amplitude, 0.5f);
    EXPECT_EQ(d.Bell[1].Aux, 65535) << "unsigned words are zero-extended";
    EXPECT_EQ(d.Bell[1].Position, 65535);
    ASSERT_EQ(d.Marks.size(), 3u);
    EXPECT_EQ(d.MarkRate, 100);
    EXPECT_EQ(d.Marks[1].Kind, 2);
    EXPECT_EQ(d.Marks[2].Kind, 65535);
    EXPECT_EQ(d.Battery, (std::vector<uint16_t>{3000, 65535, 2999}));
    EXPECT_EQ(d.BatteryRate, 1);
    // The marked window of 0.1 s to 0.3 s covers samples 1 to 3 at 10 Hz, where x is 1000 and y
    // and z are 0. The extreme values in sample 4 lie outside it and must not affect the body
    // position.
    EXPECT_EQ(d.AccelX, (std::vector<int16_t>{1000, 1000, 1000, 1000, -1}));
    EXPECT_EQ(d.AccelY, (std::vector<int16_t>{0, 0, 0, 0, -32768}));
    EXPECT_EQ(d.AccelZ, (std::vector<int16_t>{0, 0, 0, 0, 32767}));
    EXPECT_EQ(d.AccelRate, 10) << "the x node gives the rate of all three";
    ASSERT_EQ(d.Ecg1.size(), 3u);
    EXPECT_FLOAT_EQ(d.Ecg1[0], 1.0f);
    EXPECT_FLOAT_EQ(d.Ecg1[1], -1.5f);
    EXPECT_FLOAT_EQ(d.Ecg1[2], -0.001f);
    EXPECT_EQ(d.EcgRate, 250);
    ASSERT_EQ(d.Ecg2.size(), 2u);
    EXPECT_FLOAT_EQ(d.Ecg2[0], 0.007f);
    // Pressure words are unsigned and count 1/128 units: 65535 gives 511.99. Pulsation uses the
    // same scale with signed words. Division by 128 is exact in float, so comparing whole vectors
    // is sound.
    EXPECT_EQ(d.Pressure, (std::vector<float>{120.0f, 65535.0f / 128.0f, 0.5f}));
    EXPECT_EQ(d.PressureRate, 50);
    EXPECT_EQ(d.Pulsation, (std::vector<float>{1.0f, -1.0f / 128.0f, -2.0f}));
    EXPECT_EQ(d.PulsationRate, 51);
    EXPECT_EQ(d.Korotkoff, (std::vector<int16_t>{5, -5, -1, 32767}));
    EXPECT_EQ(d.KorotkoffRate, 1000);
    // Marked window 0.1 s to 0.3 s: the x axis reads upright.
    EXPECT_EQ(d.BodyPosition, 0);
    // -1 means that no position was determined, as for a record without accelerometer data.
    EXPECT_EQ(e.SourceData.BodyPosition, -1);
    EXPECT_TRUE(e.SourceData.AccelX.empty());
    EXPECT_TRUE(e.SourceData.Bell.empty());
    EXPECT_EQ(e.SourceData.AccelRate, 0);
}

TEST(PresCardLoad, Rt22mChannelPayloadEdges)
{
    // Separates two outcomes: a channel that is accepted or ignored leaves the record in the list,
    // while a bad rate, encoding, fill or text drops the whole record.
    struct Case {
        const char *what;
        std::function<void(BpChannel &)> change;
        bool kept;
        // The normal payload has 5 samples in 10 bytes. With an odd byte added it still gives 5,
        // and a single byte gives 0.
        size_t accelX; // samples of the x axis when kept
    } cases[] = {
        {"trailing odd byte ignored", [](BpChannel &c) { c.Payload.append('\x05'); }, true, 5},
        {"one byte only", [](BpChannel &c) { c.Payload = QByteArray(1, '\x05'); }, true, 0},
        {"empty payload", [](BpChannel &c) { c.Payload.clear(); }, true, 0},
        {"lower-case channel", [](BpChannel &c) { c.Channel.assign(1, 'x'); }, true, 5},
        {"format 2 ignored", [](BpChannel &c) { c.Format.assign(1, '2'); }, true, 0},
        {"channel w ignored", [](BpChannel &c) { c.Channel.assign(1, 'w'); }, true, 0},
        {"rate 0", [](BpChannel &c) { c.Rate.assign(1, '0'); }, false, 0},
        {"rate missing", [](BpChannel &c) { c.Rate.clear(); }, false, 0},
        {"rate not a number", [](BpChannel &c) { c.Rate = "10Hz"; }, false, 0},
        {"encoding", [](BpChannel &c) { c.Encoding = "base-64"; }, false, 0},
        {"fill", [](BpChannel &c) { c.Fill = ""; }, false, 0},
        {"text length", [](BpChannel &c) { c.UseText = true; c.Text = "AAA"; }, false, 0},
        {"line break in text", [](BpChannel &c) { c.UseText = true; c.Text = "AAAA\nAAAA"; }, false, 0},
    };
    for (const Case &c : cases) {
        BpCardBuilder b = BpCardBuilder::Rt22mCard();
        BpRecord r = BpCardBuilder::Measurement(kStart);
        r.Channels = BpCardBuilder::ElevenChannels();
        c.change(r.Channels[3]); // accelerometer x
        b.Records.push_back(r);
        // The second record is intact and shows that a bad channel costs just its own record. When
        // the first one is dropped, this one with 131 moves to index 0.
        b.Records.push_back(BpCardBuilder::Measurement(kStart.addSecs(900), 131));
        auto card = LoadCard(b);
        ASSERT_FALSE(card->LoadFailed);
        EXPECT_EQ(card->RecordList.size(), c.kept ? 2u : 1u) << c.what;
        if (c.kept) {
            EXPECT_EQ(card->RecordList[0]->Data.AccelX.size(), c.accelX) << c.what;
        } else {
            EXPECT_EQ(card->RecordList[0]->Data.Sad, 131) << c.what;
        }
    }

    // Rates are read from the x axis and lead 1 only; the last matching node wins.
    BpCardBuilder b = BpCardBuilder::Rt22mCard();
    BpRecord r = BpCardBuilder::Measurement(kStart);
    r.Channels = BpCardBuilder::ElevenChannels();
    // Neither the zero rate here nor the missing one on channel 7 drops the record, because those
    // two rates are not read.
    r.Channels[4].Rate = "0";
    r.Channels[7].Rate.clear();
    // A second node for the pulsation channel. Its single word -128 gives -1.0 and replaces the
    // earlier three samples; the nodes are not joined.
    BpChannel later = r.Channels[9];
    later.Payload = BpCardBuilder::Le16({-128});
    r.Channels.push_back(later);
    // The mode is held within 0 to 3: 7 becomes 3, and the -2 of the next record becomes 0.
    r.AnalyseMode = "7";
    b.Records.push_back(r);
    BpRecord r2 = BpCardBuilder::Measurement(kStart.addSecs(900));
    r2.AnalyseMode = "-2";
    b.Records.push_back(r2);
    auto card = LoadCard(b);
    ASSERT_EQ(card->RecordList.size(), 2u);
    EXPECT_EQ(card->RecordList[0]->Data.Pulsation, (std::vector<float>{-1.0f}));
    EXPECT_EQ(card->RecordList[0]->AnalyseMode, 3);
    EXPECT_EQ(card->RecordList[1]->AnalyseMode, 0);
    EXPECT_EQ(card->RecordList[1]->Data.BodyPosition, -1) << "no accelerometer channels";
}

TEST(PresCardLoad, EventsAndEmptyExamData)
{
    // The records are written out of time order: one hour after the start, ten minutes before it,
    // one of an unknown type, and a measurement after one minute. The first, second and fourth are
    // kept and come out sorted by time.
    BpCardBuilder b = BpCardBuilder::Rt22mCard();
    b.Records.push_back(BpCardBuilder::Event(kStart.addSecs(3600), "Нажатие кнопки", "прием\nлекарства"));
    BpRecord upper = BpCardBuilder::Event(kStart.addSecs(-600), "Включение");
    upper.Type = "СОБЫТИЕ";
    b.Records.push_back(upper);
    BpRecord other = BpCardBuilder::Event(kStart, "Иное");
    other.Type = "заметка";
    b.Records.push_back(other);
    b.Records.push_back(BpCardBuilder::Measurement(kStart.addSecs(60)));
    auto card = LoadCard(b, [](pugi::xml_node root) {
        pugi::xml_node data = root.child("Исследование_давления").child("Данные_исследования");
        // A copy of the first event with an empty date and a time lacking seconds, which must not
        // become a fourth record.
        pugi::xml_node broken = data.append_copy(data.first_child());
        broken.child("Данные").attribute("Время").set_value("10:00");
        broken.child("Данные").attribute("Дата").set_value("");
    });
    ASSERT_EQ(card->RecordList.size(), 3u);
    const TAdExamRecord &first = *card->RecordList[0];
    EXPECT_EQ(first.Kind, adrEvent);
    EXPECT_EQ(first.Description, QStringLiteral("Включение"));
    EXPECT_EQ(first.Data.Day, 1);
    // The header start 9:30 is laid on the first measurement, which the recorder stamped 9:31. All
    // times move back by 60 seconds, so the event at 10:30 has the effective time 10:29. Times are
    // in days, so the tolerance of 1e-9 is below a tenth of a millisecond.
    const TAdExamRecord &last = *card->RecordList[2];
    EXPECT_EQ(last.Description, QStringLiteral("Нажатие кнопки"));
    EXPECT_EQ(last.Comment, QStringLiteral("прием\nлекарства"));
    EXPECT_EQ(last.SourceData.DateTime, last.Data.DateTime);
    // The exam start of the header sits on the first measurement.
    EXPECT_NEAR(last.GetEffectiveTime(), DelphiTime::FromDateTime(kStart.addSecs(3600 - 60)), 1e-9);
    // Events do not count as samples. The single measurement gives a length of one minute, since
    // the last minute is included.
    EXPECT_EQ(card->Header.SamplesTotal, QStringLiteral("1"));
    EXPECT_EQ(card->Header.ExamLen, QStringLiteral("00ч 01м"));

    BpCardBuilder empty = BpCardBuilder::Kx40Card();
    auto none = LoadCard(empty);
    EXPECT_TRUE(none->RecordList.empty());
    EXPECT_EQ(none->Header.SamplesTotal, QStringLiteral("0"));
    EXPECT_EQ(none->Header.SamplesSuccess, QStringLiteral("0"));
    EXPECT_EQ(none->Header.ExamLen, QStringLiteral("-"));
}

// Covers a full parameter section, an empty one and a damaged one. The fallback depends on what is
// missing: an absent element, an empty element and an absent attribute can lead to different
// values.
TEST(PresCardLoad, AnalysisParametersAndTheirDefaults)
{
    auto full = LoadCard(BpCardBuilder::Kx40Card());
    const TPresAnalyseParams &p = full->AnalyseParams;
    EXPECT_EQ(p.AutoRejectHr.Max, 180);
    EXPECT_EQ(p.NormalHypoDad.Spec2, 67);
    EXPECT_EQ(p.StatDadAll.LimitMax, 85);
    EXPECT_EQ(p.DiagramDad.LimitMax, 2);
    EXPECT_EQ(p.WhiteCoatLast, 45);
    EXPECT_EQ(MinuteOfDay(p.NightBegin), 23 * 60);
    EXPECT_EQ(p.NightInterval, 30);
    // The array index is one below the number in the element name, so this is the eighth special
    // interval.
    EXPECT_EQ(MinuteOfDay(p.SpecIntervals[7].End), 16 * 60 + 17);
    EXPECT_EQ(p.SpecIntervals[7].Interval, 17);
    EXPECT_EQ(MinuteOfDay(p.MorningIntervals[1].Begin), 5 * 60 + 30);
    EXPECT_EQ(p.KorDadOffset, 5);
    EXPECT_EQ(p.DecompressionOffset, 6);
    EXPECT_EQ(p.VerifyAfter[2].DocDad, 89);

    // Empties the section but leaves its element, because a card without the element would be
    // refused. The result must equal default-constructed parameters.
    auto empty = LoadCard(BpCardBuilder::Kx40Card(), [](pugi::xml_node root) {
        pugi::xml_node o = ExamDesc(root).child("Параметры_анализа");
        while (o.first_child())
            o.remove_child(o.first_child());
    });
    ASSERT_FALSE(empty->LoadFailed);
    const TPresAnalyseParams zero;
    EXPECT_TRUE(empty->AnalyseParams == zero);

    auto spoiled = LoadCard(BpCardBuilder::Kx40Card(), [](pugi::xml_node root) {
        pugi::xml_node o = ExamDesc(root).child("Параметры_анализа");
        o.child("Интервалы_исследования").attribute("День").set_value("25:00");
        o.child("Интервалы_исследования").attribute("Ночь").set_value("7:30");
        // The old element is removed first: remove_child takes the first child of that name, which
        // after prepending would be the new empty one. An empty first morning interval reads as
        // 4:00 to 10:00, while the missing second one stays at 0.
        o.remove_child("Утренний_интервал_1");
        o.prepend_child("Утренний_интервал_1");
        o.remove_child("Утренний_интервал_2");
        o.child("Пороги_автовыбраковки").child("Систолическое_АД").attribute("Мин").set_value("много");
        // The number does not fit an int. It counts as unreadable and gives 0, not the largest
        // value.
        o.child("Пороги_автовыбраковки").child("Систолическое_АД").attribute("Макс").set_value("99999999999");
        o.child("Контрольные_измерения").remove_attribute("Поправка_на_декомпрессию");
        // The missing begin reads as 0, but the interval length of the same element is still
        // taken.
        o.child("Спец_интервал_3").remove_attribute("Начало");
    });
    const TPresAnalyseParams &s = spoiled->AnalyseParams;
    EXPECT_EQ(s.DayBegin, 0);
    EXPECT_EQ(MinuteOfDay(s.NightBegin), 7 * 60 + 30);
    EXPECT_EQ(MinuteOfDay(s.MorningIntervals[0].Begin), 4 * 60);
    EXPECT_EQ(MinuteOfDay(s.MorningIntervals[0].End), 10 * 60);
    EXPECT_EQ(s.MorningIntervals[1].Begin, 0);
    EXPECT_EQ(s.MorningIntervals[1].End, 0);
    EXPECT_EQ(s.AutoRejectSad.Min, 0);
    EXPECT_EQ(s.AutoRejectSad.Max, 0);
    EXPECT_EQ(s.DecompressionOffset, 4);
    EXPECT_EQ(s.SpecIntervals[2].Begin, 0);
    EXPECT_EQ(s.SpecIntervals[2].Interval, 12);

    // An empty decompression correction counts as missing and gives 4.
    auto emptyDecompression = LoadCard(BpCardBuilder::Kx40Card(), [](pugi::xml_node root) {
        ExamDesc(root).child("Параметры_анализа").child("Контрольные_измерения")
            .attribute("Поправка_на_декомпрессию").set_value("");
    });
    EXPECT_EQ(emptyDecompression->AnalyseParams.DecompressionOffset, 4);
    // A negative correction is a real value, so the default 4 must not replace it and it is not
    // raised to 0.
    BpCardBuilder negative = BpCardBuilder::Kx40Card();
    negative.Params.DecompressionOffset = -3;
    EXPECT_EQ(LoadCard(negative)->AnalyseParams.DecompressionOffset, -3);
}

// Checks the steps after reading: sorting by time, numbering the days, copying the corrections and
// filling the summary.
TEST(PresCardLoad, RecordsArePreparedAfterLoading)
{
    BpCardBuilder b = BpCardBuilder::Kx40Card();
    // Written out of order, with two at the same recorder time.
    b.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 3, 2), QTime(7, 10)), 140));
    b.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 3, 1), QTime(23, 40)), 120));
    b.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 3, 1), QTime(23, 40)), 121));
    BpRecord failed = BpCardBuilder::Measurement(QDateTime(QDate(2026, 3, 2), QTime(1, 0)), 130);
    // A measurement with an error stays in the list and in the total but is not a success: 3 of 4
    // gives 75.0 percent.
    failed.Data.Error = 3;
    b.Records.push_back(failed);
    // With the start equal to the first recorder time there is no shift, so midnight falls between
    // the two records at 23:40 and the one at 1:00, which begins day 2.
    b.ExamInfo[1].second = "23:40:00"; // exam start on the first measurement
    auto card = LoadCard(b);
    ASSERT_EQ(card->RecordList.size(), 4u);
    std::vector<int> sads, days;
    for (const auto &r : card->RecordList) {
        sads.push_back(r->Data.Sad);
        days.push_back(r->Data.Day);
        EXPECT_EQ(r->Data.OscSadOffset, 3) << "corrections copied";
        EXPECT_EQ(r->SourceData.OscSadOffset, 0);
    }
    // 120 and 121 have the same time and must keep their order from the file, which requires a
    // stable sort.
    EXPECT_EQ(sads, (std::vector<int>{120, 121, 130, 140}));
    EXPECT_EQ(days, (std::vector<int>{1, 1, 2, 2}));
    // From 23:40 to 7:10 is 7 hours 30 minutes; the last minute is counted in, which gives 31.
    EXPECT_EQ(card->Header.ExamLen, QStringLiteral("07ч 31м"));
    EXPECT_EQ(card->Header.SamplesSuccess, QStringLiteral("3"));
    EXPECT_EQ(card->Header.Validity, QLocale().toString(75.0, 'f', 1) + QLatin1Char('%'));
}
