// Saving a blood-pressure card back into its file: every value survives a
// round trip, the writer changes only what it owns, and a failed save reports
// itself without touching the card on disk.
#include "BpCardBuilder.h"
#include "Common/CodePage.h"
#include "Common/DelphiTime.h"
#include "bpdata/PresCardDocument.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a card with BpCardBuilder, opens it as a TPresCardDocument, edits it in memory, saves it
// and then looks at the file in two ways. Opening it again shows what the program reads back;
// parsing it with pugixml shows what was really written, foreign content included. Later tests
// swap, move or remove the file between load and save to see where the card goes. The fixed start
// time lets the expected texts be written as literals.
const QDateTime kStart(QDate(2026, 3, 1), QTime(9, 30, 0));

// The optional spoil function gets the root element after the card is built and before it is
// written, so a test can add or remove what the builder does not offer. Returns the path of the
// file written.
QString WriteCard(const BpCardBuilder &b, const std::function<void(pugi::xml_node)> &spoil = {})
{
    pugi::xml_document doc;
    b.Build(doc);
    if (spoil)
        spoil(doc.document_element());
    return BpCardBuilder::Save(doc, QDir(TestPaths::ScratchDir()).filePath("card.bpm"));
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failed load
// the caller still gets a document, never a null pointer.
std::unique_ptr<TPresCardDocument> Open(const QString &path)
{
    auto card = std::make_unique<TPresCardDocument>();
    EXPECT_TRUE(card->LoadPresCard(path)) << card->LoadErrorText.toStdString();
    return card;
}

// Callers have to keep the returned document in a variable, because pugixml nodes are only handles
// into it. The default parse flags drop comments and the XML declaration.
pugi::xml_document Parse(const QString &path)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(path.toLocal8Bit().constData()));
    return doc;
}

// A missing element on the way gives a null node, on which pugixml calls are harmless, so a wrong
// name shows up as an empty text in the caller's check.
pugi::xml_node Section(pugi::xml_node root, const char *name)
{
    pugi::xml_node desc = root.child("Исследование_давления").child("Инфо_о_исследовании");
    return desc.child(name);
}

// Joins the attributes in document order, so comparing two results catches added, removed and
// reordered attributes as well as changed values.
std::string Attrs(pugi::xml_node n)
{
    std::string s;
    for (pugi::xml_attribute a : n.attributes())
        s += std::string(a.name()) + "=" + a.value() + ";";
    return s;
}

// Pairs the records by position, so the order has to match too. The first argument is the document
// that was saved, the second the one read from its file.
void ExpectSameRecords(const TPresCardDocument &a, const TPresCardDocument &b)
{
    // Stops here when the sizes differ, because the loop indexes both lists. It ends only this
    // function; the calling test goes on.
    ASSERT_EQ(a.RecordList.size(), b.RecordList.size());
    for (size_t i = 0; i < a.RecordList.size(); ++i) {
        const TAdExamRecord &x = *a.RecordList[i];
        const TAdExamRecord &y = *b.RecordList[i];
        EXPECT_EQ(x.Kind, y.Kind) << i;
        EXPECT_EQ(x.ExcludeReason, y.ExcludeReason) << i;
        EXPECT_EQ(x.AnalyseMode, y.AnalyseMode) << i;
        EXPECT_EQ(x.Description, y.Description) << i;
        EXPECT_EQ(x.Comment, y.Comment) << i;
        // Works on a copy so that the document under test stays unchanged. The reloaded side is
        // not cleared, so a freshly read record has to come with the flag off.
        TAdDataRecord xd = x.Data;
        xd.Changed = false; // a flag of the session, not of the card
        EXPECT_TRUE(xd == y.Data) << i;
        EXPECT_TRUE(x.SourceData == y.SourceData) << i;
    }
}

// Lists the fields one by one: a new header field has to be added here, or its loss in a save goes
// unnoticed. The patient category belongs to the document, so the round trip checks it separately.
void ExpectSameHeader(const TPresCardHeader &a, const TPresCardHeader &b)
{
    EXPECT_EQ(a.PatientName, b.PatientName);
    EXPECT_EQ(a.PatientAge, b.PatientAge);
    EXPECT_EQ(a.PatientSex, b.PatientSex);
    EXPECT_EQ(a.PatientHeight, b.PatientHeight);
    EXPECT_EQ(a.PatientWeight, b.PatientWeight);
    EXPECT_EQ(a.PatientAddress, b.PatientAddress);
    EXPECT_EQ(a.PatientPhone, b.PatientPhone);
    EXPECT_EQ(a.PatientExtraContact, b.PatientExtraContact);
    EXPECT_EQ(a.ExamDate, b.ExamDate);
    EXPECT_EQ(a.ExamTime, b.ExamTime);
    EXPECT_EQ(a.ExamMethod, b.ExamMethod);
    EXPECT_EQ(a.ExamMode, b.ExamMode);
    EXPECT_EQ(a.Hand, b.Hand);
    EXPECT_EQ(a.HandSize, b.HandSize);
    EXPECT_EQ(a.CuffSize, b.CuffSize);
    EXPECT_EQ(a.SleepQuality, b.SleepQuality);
    EXPECT_EQ(a.ExamReason, b.ExamReason);
    EXPECT_EQ(a.DeviceName, b.DeviceName);
    EXPECT_EQ(a.DeviceSerial, b.DeviceSerial);
    EXPECT_EQ(a.DeviceSwVersion, b.DeviceSwVersion);
    EXPECT_EQ(a.DeviceHwVersion, b.DeviceHwVersion);
    EXPECT_EQ(a.DeviceNotes, b.DeviceNotes);
    EXPECT_EQ(a.ClinicName, b.ClinicName);
    EXPECT_EQ(a.ClinicDept, b.ClinicDept);
    EXPECT_EQ(a.TerapyType, b.TerapyType);
    EXPECT_EQ(a.RegNumber, b.RegNumber);
    EXPECT_EQ(a.RegCard, b.RegCard);
    EXPECT_EQ(a.HistoryNumber, b.HistoryNumber);
    EXPECT_EQ(a.RoomNumber, b.RoomNumber);
    EXPECT_EQ(a.DoctorDiagnost, b.DoctorDiagnost);
    EXPECT_EQ(a.DoctorCase, b.DoctorCase);
    EXPECT_EQ(a.Terapy, b.Terapy);
    EXPECT_EQ(a.Notes, b.Notes);
    EXPECT_EQ(a.Report, b.Report);
}

// Six measurements half an hour apart, from 09:30 to 12:00, and then one event at 10:15. The event
// is the last element although it falls between the second and third measurements. With rt22m set,
// the measurements also carry channels and an analysis mode.
BpCardBuilder CardWithRecords(bool rt22m)
{
    BpCardBuilder b = rt22m ? BpCardBuilder::Rt22mCard() : BpCardBuilder::Kx40Card();
    for (int i = 0; i < 6; ++i) {
        BpRecord r = BpCardBuilder::Measurement(kStart.addSecs(i * 1800), 118 + i, 76 + i, 64 + i);
        r.Comment = "замер " + std::to_string(i);
        if (i == 2) {
            r.Data.HasKorotkoff = true;
            r.Data.KorSad = 121;
            r.Data.KorDad = 79;
            r.Data.KorHr = 66;
            r.Data.KorError = 0;
            // Copied after the Korotkoff values are set, so this record has them in its source
            // data as well.
            r.Source = r.Data;
        }
        // Set in Data alone, after the source data is settled, so the error must not leak into the
        // source when the card is saved.
        if (i == 3)
            r.Data.Error = 7;
        if (rt22m) {
            r.Channels = BpCardBuilder::ElevenChannels();
            // Gives the modes 0, 1, 2, 3, 0, 1, so each of the four values is written at least
            // once.
            r.AnalyseMode = std::to_string(i % 4);
        }
        b.Records.push_back(r);
    }
    b.Records.push_back(BpCardBuilder::Event(kStart.addSecs(2700), "Нажатие кнопки", "кнопка"));
    return b;
}

} // namespace

// Three documents in a row: the first is edited and saved, the second is read from that file and
// saved unedited, the third is read from the result. The first pair shows that edits arrive, the
// second that a save without edits drifts nowhere.
TEST(PresCardSave, RoundTripKeepsEveryValue)
{
    for (bool rt22m : {false, true}) {
        SCOPED_TRACE(rt22m ? "RT22M" : "KX40");
        const QString path = WriteCard(CardWithRecords(rt22m));
        auto first = Open(path);
        ASSERT_EQ(first->RecordList.size(), 7u);

        // Change everything the window can change.
        TPresCardHeader &h = first->Header;
        // Holds markup characters that have to be escaped, and an emoji that takes two UTF-16
        // units in a QString.
        h.PatientName = QStringLiteral("Пётр <Сидоров> & сын 漢字 😀");
        h.PatientAge = 61;
        h.PatientSex = 1;
        h.PatientHeight = 180;
        h.PatientWeight = 90;
        h.PatientAddress = QStringLiteral("  пробелы по краям  ");
        // An emptied field has to replace the old text in the file; a writer that skipped empty
        // values would bring the old phone back on the next load.
        h.PatientPhone.clear();
        h.PatientExtraContact = QStringLiteral("Дочь");
        h.ExamDate = QDate(2026, 2, 27);
        h.ExamTime = QTime(8, 15, 42);
        h.ExamMethod = 2;
        h.ExamMode = 4;
        h.Hand = 2;
        h.HandSize = 28;
        h.CuffSize = 8;
        h.SleepQuality = 4;
        // The empty line in the middle has to survive the change of line ends on the way to the
        // file and back.
        h.ExamReason = QStringLiteral("первая строка\n\nтретья строка");
        h.DeviceName = QStringLiteral("РТ-22М");
        h.DeviceSerial = QStringLiteral("Z-1");
        h.DeviceSwVersion = QStringLiteral("3.0");
        h.DeviceHwVersion = QStringLiteral("2.0");
        h.DeviceNotes = QStringLiteral("одна");
        h.ClinicName = QStringLiteral("Клиника №2");
        h.ClinicDept = QStringLiteral("Терапия");
        h.TerapyType = 2;
        h.RegNumber = QStringLiteral("R-18");
        h.RegCard = QStringLiteral("K-10");
        h.HistoryNumber = QStringLiteral("4321");
        h.RoomNumber = QStringLiteral("3");
        h.DoctorDiagnost = QStringLiteral("Врач А");
        h.DoctorCase = QStringLiteral("Врач Б");
        h.Terapy = QStringLiteral("a\nb\nc");
        h.Notes = QString();
        h.Report = QStringLiteral("Заключение:\nнорма");

        TPresAnalyseParams &p = first->AnalyseParams;
        p.AutoRejectSad = {70, 250, 0, 0, 0, 0};
        p.NormalHyperDad = {0, 0, 88, 77, 66, 55};
        p.StatSadNight = {91, 121, 126};
        p.DiagramSad = {111, 131, 3};
        p.AdaptationTime = 15;
        p.AverageMethod = 0;
        p.CosinorMethod = 0;
        p.WhiteCoatFirst = 10;
        p.WhiteCoatLast = 20;
        // Times of day are fractions of a day: 06:30 is 23400 / 86400, about 0.271. Whole minutes
        // are used because the card keeps these times as hours and minutes.
        p.DayBegin = (6 * 3600 + 30 * 60) / 86400.0;
        p.NightBegin = (22 * 3600 + 15 * 60) / 86400.0;
        p.SpecIntervals[0].Begin = 3600 / 86400.0;
        p.SpecIntervals[1].End = 23 * 3600 / 86400.0;
        p.MorningIntervals[0] = {3 * 3600 / 86400.0, 11 * 3600 / 86400.0};
        p.OscCorrection = 0;
        p.OscSadOffset = -7;
        p.KorCorrection = 1;
        p.KorDadOffset = 2;
        p.DecompressionOffset = 0;
        p.VerifyBefore[1] = {5, 1, 2, 3, 4, 5, 6};
        p.VerifyAfter[2] = {0, -1, -2, -3, -4, -5, -6};
        // Runs before the measurement is edited below, so the values set by hand there are the
        // last ones to reach the record.
        first->ApplyControlCorrections();

        TAdExamRecord &edited = *first->RecordList[1];
        edited.Data.Sad = 150;
        edited.Data.Mean = 110;
        edited.Data.Dad = 95;
        edited.Data.Hr = 88;
        edited.Data.Error = 0;
        // The builder gave this record no Korotkoff values, so the save has to add them and not
        // just update them.
        edited.Data.KorSad = 149;
        edited.Data.KorDad = 94;
        edited.Data.KorHr = 87;
        edited.Data.KorError = 0;
        edited.Data.Changed = true;
        edited.ExcludeReason = 3;
        edited.Comment = QStringLiteral("исправлено\nврачом");
        if (rt22m)
            edited.AnalyseMode = 3;
        // Here only the exclusion changes; neither the data nor its Changed flag is touched, and
        // the reason still has to reach the file.
        first->RecordList[0]->ExcludeReason = 1;
        TAdExamRecord *event = nullptr;
        for (auto &r : first->RecordList)
            if (r->Kind == adrEvent)
                event = r.get();
        // The pointer is used right below, so the test has to stop if the card has no event.
        ASSERT_TRUE(event);
        event->Description = QStringLiteral("Прием лекарств");
        event->Comment.clear();
        auto added = std::make_unique<TAdExamRecord>();
        added->Kind = adrEvent;
        added->Description = QStringLiteral("Сон");
        added->Comment = QStringLiteral("лег спать");
        // 4000 seconds after the start is 10:36:40, between the third and fourth measurements.
        added->Data.DateTime = DelphiTime::FromDateTime(kStart.addSecs(4000));
        // The comparison covers the source data of events as well, so it is set to match.
        added->SourceData = added->Data;
        first->AddRecord(std::move(added));
        // Both calls come after the event is added and the exam start is changed, so they work on
        // the final list and header.
        first->SetRecordsExamStart();
        first->NumberRecordDays();
        first->CardModified = true;

        ASSERT_EQ(first->SavePresCard(), 0);
        EXPECT_FALSE(first->CardModified);
        auto second = Open(path);
        ExpectSameHeader(first->Header, second->Header);
        EXPECT_TRUE(first->AnalyseParams == second->AnalyseParams);
        // Nothing above sets the category: the 4 comes from the built card and has to outlive the
        // save.
        EXPECT_EQ(second->PatientCategory, 4);
        ExpectSameRecords(*first, *second);
        EXPECT_EQ(second->CardFormat, first->CardFormat);
        EXPECT_EQ(second->HasKorotkoffData, true);

        // Saving what was just loaded changes nothing that the program reads.
        ASSERT_EQ(second->SavePresCard(), 0);
        auto third = Open(path);
        ExpectSameHeader(second->Header, third->Header);
        EXPECT_TRUE(second->AnalyseParams == third->AnalyseParams);
        ExpectSameRecords(*second, *third);
    }
}

// Puts foreign and incomplete content into the file, saves without any edit and compares the raw
// XML. What the program does not know has to stay; what it does know is put into its own written
// form.
TEST(PresCardSave, WritesOnlyWhatItOwns)
{
    BpCardBuilder b = CardWithRecords(true);
    b.Patient.push_back({"Пол", "мужчина"}); // a second "Пол": only the first one is used
    // Entry 2 of the patient list is the first "Пол". The short "ж" is read as female, and the
    // save writes it out as "Женский".
    b.Patient[2].second = "ж";
    const QString path = WriteCard(b, [](pugi::xml_node root) {
        root.append_attribute("Создатель") = "чужая программа";
        root.child("Инфо_о_пациенте").append_child("Полис").text().set("12345");
        root.insert_child_before(pugi::node_comment, root.first_child()).set_value(" заметка ");
        pugi::xml_node o = Section(root, "Параметры_анализа");
        // Removes an attribute to see that the save does not bring it back.
        o.child("Интервалы_исследования").remove_attribute("Дневной_интервал");
        // One digit for the hour on purpose: the save is expected to rewrite it as "07:30".
        o.child("Интервалы_исследования").attribute("День").set_value("7:30");
        // These sections stay absent after the save, unlike "Утренний_интервал_2" removed below,
        // which the save creates again with both times at 00:00.
        for (int i = 3; i <= 8; ++i)
            o.remove_child(("Спец_интервал_" + std::to_string(i)).c_str());
        o.remove_child("Утренний_интервал_2");
        Section(root, "Выводы").append_child("Вывод_программы").text().set("авто");
        pugi::xml_node data = root.child("Исследование_давления").child("Данные_исследования");
        // A record of a type the program does not know has to stay in the file, still in last
        // place.
        data.append_child("Запись").append_attribute("Тип") = "неизвестно";
    });
    // Read before the save, because the file at this path is replaced by it.
    pugi::xml_document before = Parse(path);
    auto card = Open(path);
    ASSERT_EQ(card->SavePresCard(), 0);
    pugi::xml_document after = Parse(path);
    pugi::xml_node root = after.document_element();

    EXPECT_STREQ(root.attribute("Создатель").value(), "чужая программа");
    EXPECT_STREQ(root.child("Инфо_о_пациенте").child("Полис").text().get(), "12345");
    // A second load with wider flags, since the default ones would hide the comment and the
    // declaration that are checked here.
    pugi::xml_document full;
    ASSERT_TRUE(full.load_file(path.toLocal8Bit().constData(), pugi::parse_default | pugi::parse_declaration | pugi::parse_comments));
    EXPECT_EQ(full.first_child().type(), pugi::node_declaration);
    EXPECT_EQ(full.document_element().first_child().type(), pugi::node_comment);
    EXPECT_STREQ(Section(root, "Выводы").child("Вывод_программы").text().get(), "авто");
    // The sex text is put into the writer's form; the duplicate is left alone.
    pugi::xml_node patient = root.child("Инфо_о_пациенте");
    EXPECT_STREQ(patient.child("Пол").text().get(), "Женский");
    EXPECT_STREQ(patient.child("Пол").next_sibling("Пол").text().get(), "мужчина");

    pugi::xml_node info = root.child("Инфо_о_карте");
    EXPECT_STREQ(info.child("Дата_создания").text().get(), "01-03-2026");
    EXPECT_STREQ(info.child("Время_создания").text().get(), "08:00:00");
    EXPECT_EQ(QString::fromUtf8(info.child("Дата_изменения").text().get()),
              QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")));
    // Pins the full program name and version, so a change of version needs a change here.
    EXPECT_STREQ(info.child("Программа_изменившая_карту").text().get(), "VornDesk v3.9.91.8");
    EXPECT_STREQ(info.child("Формат_карты").attribute("Версия").value(), "1.0");
    pugi::xml_node exam = root.child("Исследование_давления");
    EXPECT_EQ(Attrs(exam), Attrs(before.document_element().child("Исследование_давления")));

    pugi::xml_node o = Section(root, "Параметры_анализа");
    EXPECT_STREQ(o.child("Интервалы_исследования").attribute("День").value(), "07:30");
    EXPECT_FALSE(o.child("Интервалы_исследования").attribute("Дневной_интервал"));
    EXPECT_STREQ(o.child("Интервалы_исследования").attribute("Ночной_интервал").value(), "30");
    EXPECT_FALSE(o.child("Спец_интервал_3"));
    EXPECT_STREQ(o.child("Спец_интервал_2").attribute("Интервал").value(), "11");
    pugi::xml_node morning2 = o.last_child();
    EXPECT_STREQ(morning2.name(), "Утренний_интервал_2") << "appended at the end of the section";
    EXPECT_STREQ(morning2.attribute("Начало").value(), "00:00");
    EXPECT_STREQ(morning2.attribute("Конец").value(), "00:00");

    // Unedited measurements keep "Данные" and "ДанныеИсх" as they were.
    pugi::xml_node recBefore = before.document_element().child("Исследование_давления")
                                   .child("Данные_исследования").child("Запись");
    pugi::xml_node recAfter = exam.child("Данные_исследования").child("Запись");
    // Walks the records of both files side by side, which relies on the save keeping their order.
    for (; recBefore && recAfter; recBefore = recBefore.next_sibling(), recAfter = recAfter.next_sibling()) {
        if (std::string(recBefore.attribute("Тип").value()) != "измерение")
            continue;
        EXPECT_EQ(Attrs(recBefore.child("Данные")), Attrs(recAfter.child("Данные")));
        EXPECT_EQ(Attrs(recBefore.child("ДанныеИсх")), Attrs(recAfter.child("ДанныеИсх")));
        EXPECT_STREQ(recBefore.child("Данные_экг").text().get(), recAfter.child("Данные_экг").text().get());
        // The mode attribute is only required to be present; its value is covered by the round
        // trip.
        EXPECT_TRUE(recAfter.attribute("Режим_анализа"));
    }
    EXPECT_STREQ(exam.child("Данные_исследования").last_child().attribute("Тип").value(), "неизвестно");
}

// A card may name the Korotkoff values in two ways, with one "р" or with two. This one has only
// the second form; an edit is written under the first, and the old attribute stays beside it with
// its old value.
TEST(PresCardSave, EditedMeasurementWritesTheFirstKorotkoffNames)
{
    BpCardBuilder b = BpCardBuilder::Kx40Card();
    BpRecord r = BpCardBuilder::Measurement(kStart);
    // Extra holds raw attribute names and values, which lets the test use names other than those
    // the builder writes for Korotkoff data.
    r.Data.Extra = {{"КоррСистАд", "119"}, {"КоррДиастАд", "77"}, {"КоррЧсс", "60"}, {"КоррОшибка", "0"}};
    r.Source = r.Data;
    b.Records.push_back(r);
    const QString path = WriteCard(b);
    auto card = Open(path);
    ASSERT_EQ(card->RecordList.size(), 1u);
    EXPECT_EQ(card->RecordList[0]->Data.KorSad, 119);
    card->RecordList[0]->Data.KorSad = 125;
    card->RecordList[0]->Data.Changed = true;
    ASSERT_EQ(card->SavePresCard(), 0);
    pugi::xml_document doc = Parse(path);
    pugi::xml_node data = doc.document_element().child("Исследование_давления").child("Данные_исследования")
                              .child("Запись").child("Данные");
    EXPECT_STREQ(data.attribute("КорСистАд").value(), "125");
    EXPECT_STREQ(data.attribute("КоррСистАд").value(), "119");
    // Both names are now in the file, 125 under the first and 119 under the second, and the first
    // one wins on reading. The source data still has only the old name and so keeps 119.
    EXPECT_EQ(Open(path)->RecordList[0]->Data.KorSad, 125);
    EXPECT_EQ(Open(path)->RecordList[0]->SourceData.KorSad, 119);
}

TEST(PresCardSave, NewEventGetsOneElementAndDeletionRemovesIt)
{
    const QString path = WriteCard(CardWithRecords(false));
    auto card = Open(path);
    // Counts elements in the tree of the open document, not in the file, so it shows changes
    // before any save.
    auto count = [&]() {
        int n = 0;
        for (pugi::xml_node r : card->ExamDataNode().children("Запись"))
            n += r ? 1 : 0;
        return n;
    };
    const int records = count();
    auto ev = std::make_unique<TAdExamRecord>();
    ev->Kind = adrEvent;
    ev->Description = QStringLiteral("Прогулка");
    ev->Data.DateTime = DelphiTime::FromDateTime(kStart.addSecs(600));
    // The document takes ownership; the returned pointer is good until the record is removed.
    TAdExamRecord *added = card->AddRecord(std::move(ev));
    ASSERT_EQ(card->SavePresCard(), 0);
    // The second save has to reuse the element made by the first. If it appended again, the count
    // would grow by two.
    ASSERT_EQ(card->SavePresCard(), 0);
    EXPECT_EQ(count(), records + 1);
    EXPECT_EQ(added->ParentNode, card->ExamDataNode());
    pugi::xml_node node = added->Node;
    EXPECT_STREQ(node.attribute("Тип").value(), "Событие");
    EXPECT_STREQ(node.child("Данные").attribute("Дата").value(), "01-03-2026");
    // 600 seconds after the 09:30 start.
    EXPECT_STREQ(node.child("Данные").attribute("Время").value(), "09:40:00");

    auto reloaded = Open(path);
    EXPECT_EQ(reloaded->RecordList.size(), card->RecordList.size());

    // Takes the element out of the tree at once, as the count shows before the next save. The
    // pointer must not be used after this.
    card->RemoveRecord(added);
    EXPECT_EQ(count(), records);
    ASSERT_EQ(card->SavePresCard(), 0);
    EXPECT_EQ(Open(path)->RecordList.size(), card->RecordList.size());

    // A card event deleted in the window leaves the file at the next save.
    TAdExamRecord *cardEvent = nullptr;
    for (auto &r : card->RecordList)
        if (r->Kind == adrEvent)
            cardEvent = r.get();
    ASSERT_TRUE(cardEvent);
    card->RemoveRecord(cardEvent);
    ASSERT_EQ(card->SavePresCard(), 0);
    auto last = Open(path);
    // The built card had a single event, so only measurements may be left.
    for (const auto &r : last->RecordList)
        EXPECT_EQ(r->Kind, adrMeasurement);
}

// Tries two places that cannot be written, then the real one, with the same document. After each
// failure the edit is still in memory and the flag still set, so the last save succeeds without
// repeating the edit.
TEST(PresCardSave, FailedSaveReportsAndKeepsTheCardModified)
{
    const QString path = WriteCard(CardWithRecords(false));
    auto card = Open(path);
    card->Header.PatientName = QStringLiteral("Новое имя");
    card->CardModified = true;
    // The card's place is taken by a folder: the replacement cannot happen.
    const QString blocked = QDir(TestPaths::ScratchDir()).filePath("blocked.bpm");
    ASSERT_TRUE(QDir().mkpath(blocked + "/inside"));
    card->CardFileName = blocked;
    EXPECT_EQ(card->SavePresCard(), 1);
    EXPECT_TRUE(card->CardModified);
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    // Second cause of failure: the folder itself does not exist.
    card->CardFileName = QDir(TestPaths::ScratchDir()).filePath("none/card.bpm");
    EXPECT_EQ(card->SavePresCard(), 1);
    // The real file was not the target of either attempt and still holds the old name.
    EXPECT_EQ(Open(path)->Header.PatientName, QStringLiteral("Иванова Ёлка Петровна"));

    card->CardFileName = path;
    EXPECT_EQ(card->SavePresCard(), 0);
    EXPECT_EQ(Open(path)->Header.PatientName, QStringLiteral("Новое имя"));

    // A document that never loaded a card has nothing to write: the save fails and creates no
    // file.
    TPresCardDocument never;
    never.CardFileName = QDir(TestPaths::ScratchDir()).filePath("never.bpm");
    EXPECT_EQ(never.SavePresCard(), 1);
    EXPECT_FALSE(QFile::exists(never.CardFileName));
}

TEST(PresCardSave, TheCardIsReplacedNotOverwritten)
{
    // A second name of the old file shows what the card held before the save:
    // the new card is written beside it and moved over it, so an interrupted
    // save can never leave a half-written card behind.
    const QString path = WriteCard(CardWithRecords(false));
    const QString before = QDir(TestPaths::ScratchDir()).filePath("before.bpm");
    // link() fails when the new name already exists, so a leftover has to go first.
    QFile::remove(before);
    // A hard link is a second name for the same inode. Moving a new file over the first name
    // leaves the second on the old content, while writing in place would show through both.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(before).constData()), 0);
    auto card = Open(path);
    card->Header.PatientName = QStringLiteral("Новое имя");
    ASSERT_EQ(card->SavePresCard(), 0);
    EXPECT_EQ(Open(path)->Header.PatientName, QStringLiteral("Новое имя"));
    EXPECT_EQ(Open(before)->Header.PatientName, QStringLiteral("Иванова Ёлка Петровна"));
    QFile::remove(before);
}

TEST(PresCardSave, DamagedExamStartTextIsKeptUntilTheUserSetsOne)
{
    BpCardBuilder b = CardWithRecords(false);
    // Entries 0 and 1 are the exam date and the start time. Neither text can be parsed, so the
    // header has no valid value to write in their place.
    b.ExamInfo[0].second = "45-13-2016";
    b.ExamInfo[1].second = "9 часов";
    const QString path = WriteCard(b);
    auto card = Open(path);
    ASSERT_EQ(card->SavePresCard(), 0);
    pugi::xml_document doc = Parse(path);
    // The section has the same name as the element around it, so this looks up the inner one of
    // the two.
    pugi::xml_node info = Section(doc.document_element(), "Инфо_о_исследовании");
    EXPECT_STREQ(info.child("Дата_исследования").text().get(), "45-13-2016");
    EXPECT_STREQ(info.child("Время_начала").text().get(), "9 часов");

    // Only the time is set, so only its text may be rewritten; the damaged date next to it has to
    // stay.
    card->Header.ExamTime = QTime(9, 0, 0);
    ASSERT_EQ(card->SavePresCard(), 0);
    // Assigning a new document ends the old tree and the nodes taken from it, so info has to be
    // looked up again.
    doc = Parse(path);
    info = Section(doc.document_element(), "Инфо_о_исследовании");
    EXPECT_STREQ(info.child("Дата_исследования").text().get(), "45-13-2016");
    EXPECT_STREQ(info.child("Время_начала").text().get(), "09:00:00");
}

TEST(PresCardSave, TextsOutsideCodePage1251Survive)
{
    // Mixes characters windows-1251 has, such as the dash and "№", with ones it lacks, such as
    // "Ł", "漢" and the emoji.
    const QString name = QStringLiteral("Łukasz Žák 漢字 😀 — №");
    // A UTF-8 card keeps every character.
    auto card = Open(WriteCard(BpCardBuilder::Rt22mCard()));
    card->Header.PatientName = name;
    card->Header.Report = QStringLiteral("ΔАД > 10 ‰");
    ASSERT_EQ(card->SavePresCard(), 0);
    auto again = Open(card->CardFileName);
    EXPECT_EQ(again->Header.PatientName, name);
    EXPECT_EQ(again->Header.Report, QStringLiteral("ΔАД > 10 ‰"));

    // A card declared in windows-1251 is read as such and written back in it,
    // with characters the code page lacks as character references.
    std::string xml = BpCardBuilder::Kx40Card().Xml();
    const std::string utf8Decl = "encoding=\"UTF-8\"";
    // Changes only the declared encoding; the bytes are converted to match when the file is
    // written below.
    xml.replace(xml.find(utf8Decl), utf8Decl.size(), "encoding=\"windows-1251\"");
    const QString path = QDir(TestPaths::ScratchDir()).filePath("cp1251.bpm");
    {
        // The inner block closes the file and so flushes it before the card is opened.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CodePage::ToCp1251(QString::fromStdString(xml)));
    }
    auto legacy = Open(path);
    EXPECT_EQ(legacy->Header.PatientName, QStringLiteral("Иванова Ёлка Петровна"));
    legacy->Header.PatientName = name;
    ASSERT_EQ(legacy->SavePresCard(), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // "漢" is U+6F22, which is 28450 in decimal.
    EXPECT_TRUE(bytes.contains("&#28450;")) << "漢 as a reference";
    // Element names cannot hold character references, so they have to be in the bytes of the code
    // page itself.
    EXPECT_TRUE(bytes.contains(CodePage::ToCp1251(QStringLiteral("Инфо_о_пациенте"))));
    EXPECT_EQ(Open(path)->Header.PatientName, name);
}

namespace {

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Whatever took the card's place while it was open is left as it stands; the
// edited card goes beside it, and the card then lives in that new file.
TEST(PresCardSave, AnotherFileAtTheCardsPathIsNeverOverwritten)
{
    struct Case {
        const char *what;
        // Runs after the card is loaded and before it is saved. An ASSERT inside ends only this
        // function, not the test.
        std::function<void(const QString &path, const QString &other)> change;
    };
    const Case cases[] = {
        {"another card moved over it",
         [](const QString &path, const QString &other) {
             // After the rename the other card is found only under the card's path; its own name
             // no longer exists, so its bytes are compared only in the link case.
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
         }},
        {"a link to another card put in its place",
         [](const QString &path, const QString &other) {
             // The old file has to go first, because QFile::link does not replace an existing
             // name.
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::link(other, path));
         }},
        {"rewritten in place by another program, same size and time",
         [](const QString &path, const QString &) {
             struct stat before {};
             ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
             QByteArray bytes = FileBytes(path);
             const QByteArray from = QStringLiteral("Иванова").toUtf8(), to = QStringLiteral("Петрова").toUtf8();
             // Both surnames have seven Cyrillic letters, 14 bytes in UTF-8, so the swap leaves
             // the file size as it was.
             ASSERT_EQ(from.size(), to.size());
             bytes.replace(from, to);
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite)); // the same inode, not truncated
             ASSERT_EQ(f.write(bytes), bytes.size());
             // Closed before the times are put back; a later flush would set the modification time
             // anew.
             f.close();
             // Restores access and modification time to the nanosecond. With inode and size
             // unchanged too, what still differs is the content and the change time, which the
             // kernel sets by itself.
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = TestPaths::ScratchDir();
        const QString path = CardWithRecords(false).WriteTo(dir);
        // The other patient's card lives in another folder.
        BpCardBuilder otherCard = BpCardBuilder::Rt22mCard();
        otherCard.Patient[0].second = "Другой Пациент";
        const QString other = otherCard.WriteTo(TestPaths::ScratchDir(), QStringLiteral("other.bpm"));

        auto card = Open(path);
        card->Header.Report = QStringLiteral("Заключение этого пациента");
        card->CardModified = true;
        c.change(path, other);
        const bool link = QFileInfo(path).isSymLink();
        // Taken after the swap: this is what stands at the path when the save begins, read through
        // the link if there is one.
        const QByteArray standing = FileBytes(path);
        const QByteArray otherBytes = FileBytes(other);

        ASSERT_EQ(card->SavePresCard(), 0);
        // A link has to stay a link and not turn into a plain file.
        EXPECT_EQ(QFileInfo(path).isSymLink(), link);
        EXPECT_EQ(FileBytes(path), standing);
        if (link) {
            EXPECT_EQ(FileBytes(other), otherBytes);
        }
        const QString beside = QDir(dir).filePath(QStringLiteral("card (сохранено).bpm"));
        // The new name is the old one with a mark before the extension, in the same folder as the
        // card and not in that of the link's target.
        EXPECT_EQ(card->CardFileName, beside);
        EXPECT_FALSE(card->CardModified);
        EXPECT_EQ(Open(beside)->Header.Report, QStringLiteral("Заключение этого пациента"));

        // The next save goes to the card's new file, which is the one it wrote.
        card->Header.Report = QStringLiteral("Второе заключение");
        ASSERT_EQ(card->SavePresCard(), 0);
        // The document now knows this file as its own, so no further copy may appear beside it.
        EXPECT_EQ(card->CardFileName, beside);
        EXPECT_EQ(Open(beside)->Header.Report, QStringLiteral("Второе заключение"));
        EXPECT_EQ(FileBytes(path), standing);
        // Hidden files are counted as well, so a temporary file left by either save would make
        // more than two.
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
    }
}

// The path is free at the time of the save, so the card keeps its name and gets no mark. The file
// has to hold the records as well as the edited report, which the comparison with the moved
// original shows.
TEST(PresCardSave, ACardWhoseFileIsGoneIsWrittenWhole)
{
    const QString path = WriteCard(CardWithRecords(true));
    auto card = Open(path);
    card->Header.Report = QStringLiteral("Новое заключение");
    ASSERT_TRUE(QFile::rename(path, path + ".moved"));
    ASSERT_EQ(card->SavePresCard(), 0);
    EXPECT_EQ(card->CardFileName, path);
    auto again = Open(path);
    EXPECT_EQ(again->Header.Report, QStringLiteral("Новое заключение"));
    ExpectSameRecords(*card, *again);
    ExpectSameRecords(*Open(path + ".moved"), *again);
}

// A card opened through a link is the card the link leads to: its saves go
// there, as long as that file is still the one read.
TEST(PresCardSave, ACardOpenedThroughALinkIsSavedIntoItsTarget)
{
    const QString target = WriteCard(CardWithRecords(false));
    const QString link = QDir(TestPaths::ScratchDir()).filePath("link.bpm");
    ASSERT_TRUE(QFile::link(target, link));
    auto card = Open(link);
    card->Header.Report = QStringLiteral("Через ссылку");
    ASSERT_EQ(card->SavePresCard(), 0);
    // Moving the new file over the link itself would have turned it into a plain file and left the
    // target with the old report.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(card->CardFileName, link);
    EXPECT_EQ(Open(target)->Header.Report, QStringLiteral("Через ссылку"));
    // The target is now the file the first save wrote, and it has to be recognised as the card's
    // own again.
    card->Header.Report = QStringLiteral("Ещё раз");
    ASSERT_EQ(card->SavePresCard(), 0);
    EXPECT_EQ(Open(target)->Header.Report, QStringLiteral("Ещё раз"));
}

// A failed save names its cause in the program's own words.
TEST(PresCardSave, AFailedSaveNamesItsCause)
{
    // The folder is kept in a variable because the test removes it whole and later checks that it
    // has stayed away.
    const QString dir = TestPaths::ScratchDir();
    const QString path = CardWithRecords(false).WriteTo(dir);
    auto card = Open(path);
    card->CardModified = true;
    ASSERT_TRUE(QDir(dir).removeRecursively());
    // SaveCard gives the outcome with a cause in words, where SavePresCard gives only 0 or 1.
    const TPresCardSaveResult result = card->SaveCard();
    EXPECT_FALSE(result.Ok);
    // The message ends with the folder, not the file; the path can be worked out although the
    // folder is gone.
    EXPECT_EQ(result.Cause, QStringLiteral("папка карты не найдена (удалена или переименована): ")
                                + QFileInfo(path).absolutePath());
    EXPECT_TRUE(card->CardModified);
    // The save must not create the missing folder again.
    EXPECT_FALSE(QFileInfo::exists(dir));
}
