// What a ".bpm" card holds must come back from a save and a load unchanged,
// whatever characters its texts carry, and loading must cost about the
// card's own size: signed recorder attributes, character references to
// carriage returns and lone surrogates, the loader's memory.
#include "BpCardBuilder.h"
#include "Common/XmlText.h"
#include "bpdata/PresCardDocument.h"
#include "bpdata/PresCardNodes.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QDateTime kStart(QDate(2026, 3, 1), QTime(9, 30, 0));

QString WriteText(const std::string &xml, const char *name = "text.bpm")
{
    const QString path = QDir(TestPaths::ScratchDir()).filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml.data(), qint64(xml.size()));
    return path;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void ReplaceOnce(std::string &s, const std::string &from, const std::string &to)
{
    const size_t at = s.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    s.replace(at, from.size(), to);
}

// Runs in a child process: gives it 128 MB of address space beyond what it
// uses, loads the card and exits 0 when the load succeeded.
void LoadWithLittleAddressSpace(const QString &path)
{
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(128) << 20);
    rlimit limit{};
    limit.rlim_cur = room;
    limit.rlim_max = room;
    setrlimit(RLIMIT_AS, &limit);
    TPresCardDocument card;
    const bool ok = card.LoadPresCard(path);
    std::_Exit(ok ? 0 : 1);
}

} // namespace

TEST(PresCardText, CarriageReturnsAndLoneSurrogatesSurviveSaveAndLoad)
{
    BpCardBuilder b = BpCardBuilder::Rt22mCard();
    b.Records.push_back(BpCardBuilder::Measurement(kStart));
    std::string xml = b.Xml();
    // Header texts the window owns, and an element of another program that
    // the save keeps as it is.
    ReplaceOnce(xml, "<Адрес>", "<Адрес>ул. Мира&#13;кв. 5&#xD800;");
    ReplaceOnce(xml, "<Устройство>", "<Устройство>A&#13;&#10;B");
    ReplaceOnce(xml, "</Инфо_о_клинике>", "<Чужое Поле=\"x&#xDFFF;y\">z&#xD800;&#13;</Чужое></Инфо_о_клинике>");
    const QString path = WriteText(xml);

    TPresCardDocument card;
    ASSERT_TRUE(card.LoadPresCard(path)) << card.LoadErrorText.toStdString();
    const QString address = card.Header.PatientAddress;
    EXPECT_TRUE(address.startsWith(QStringLiteral("ул. Мира\rкв. 5\uFFFD"))) << address.toStdString();
    EXPECT_TRUE(card.Header.DeviceName.startsWith(QStringLiteral("A\r\nB")));
    card.CardModified = true;
    ASSERT_EQ(card.SavePresCard(), 0);

    const QByteArray saved = ReadAll(path);
    EXPECT_EQ(XmlText::FirstBadUtf8(saved), -1) << "the program never writes broken UTF-8";
    TPresCardDocument again;
    ASSERT_TRUE(again.LoadPresCard(path)) << again.LoadErrorText.toStdString();
    EXPECT_EQ(again.Header.PatientAddress, address);
    EXPECT_EQ(again.Header.DeviceName, card.Header.DeviceName);
    pugi::xml_node other = again.XMLDoc().document_element().child("Исследование_давления")
                               .child("Инфо_о_исследовании").child("Инфо_о_клинике").child("Чужое");
    EXPECT_STREQ(other.child_value(), "z\xEF\xBF\xBD\r");
    EXPECT_STREQ(other.attribute("Поле").value(), "x\xEF\xBF\xBDy");
    // A second round changes nothing more.
    ASSERT_EQ(again.SavePresCard(), 0);
    TPresCardDocument third;
    ASSERT_TRUE(third.LoadPresCard(path));
    EXPECT_EQ(third.Header.PatientAddress, address);
}

// The recorder writes its rate, exclusion and analysis mode with an optional
// sign; "+" must not drop the measurement or read as 0. The analysis
// parameters stay minus-only.
TEST(PresCardText, Rt22mAttributesTakeAPlusSign)
{
    BpCardBuilder b = BpCardBuilder::Rt22mCard();
    BpRecord r = BpCardBuilder::Measurement(kStart);
    r.Exclude = "+2";
    r.AnalyseMode = "+3";
    r.Channels = BpCardBuilder::ElevenChannels();
    r.Channels[0].Rate = "+25";
    b.Records.push_back(r);
    const QString path = WriteText(b.Xml(), "plus.bpm");

    TPresCardDocument card;
    ASSERT_TRUE(card.LoadPresCard(path)) << card.LoadErrorText.toStdString();
    ASSERT_EQ(card.RecordList.size(), 1u);
    EXPECT_EQ(card.RecordList[0]->ExcludeReason, 2);
    EXPECT_EQ(card.RecordList[0]->AnalyseMode, 3);
    EXPECT_EQ(card.RecordList[0]->Data.BellRate, 25);
    EXPECT_EQ(card.RecordList[0]->Data.Bell.size(), 2u);
    ASSERT_EQ(card.SavePresCard(), 0);
    TPresCardDocument again;
    ASSERT_TRUE(again.LoadPresCard(path));
    ASSERT_EQ(again.RecordList.size(), 1u);
    EXPECT_EQ(again.RecordList[0]->ExcludeReason, 2);

    struct Case {
        const char *text;
        bool signedOk, plainOk;
        int value;
    };
    const Case cases[] = {{"+25", true, false, 25}, {"-7", true, true, -7}, {"+", false, false, 0},
                          {"+-1", false, false, 0}, {"++1", false, false, 0}, {"12", true, true, 12}};
    for (const Case &c : cases) {
        int v = 0;
        EXPECT_EQ(ParseCardSignedInt(QString::fromLatin1(c.text), v), c.signedOk) << c.text;
        if (c.signedOk) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(ParseCardInt(QString::fromLatin1(c.text), v), c.plainOk) << c.text;
    }
}

// Opening a small card must not reserve the 256 MB file cap: in a process
// that has far less address space left, the card still loads.
TEST(PresCardText, LoadingCostsAboutTheCardsOwnSize)
{
    BpCardBuilder b = BpCardBuilder::Kx40Card();
    b.Records.push_back(BpCardBuilder::Measurement(kStart));
    const QString path = WriteText(b.Xml(), "small.bpm");
    EXPECT_EXIT(LoadWithLittleAddressSpace(path), ::testing::ExitedWithCode(0), "");
}

// Each empty element costs a parsed node many times its four bytes: a card
// of nothing but them is refused before it is parsed.
TEST(PresCardText, CardOfCountlessEmptyElementsIsRefused)
{
    std::string xml = BpCardBuilder::Kx40Card().Xml();
    std::string filler;
    filler.reserve(4 * 2'000'001);
    for (int i = 0; i < 2'000'001; ++i)
        filler += "<a/>";
    ReplaceOnce(xml, "</Инфо_о_клинике>", filler + "</Инфо_о_клинике>");
    TPresCardDocument card;
    EXPECT_FALSE(card.LoadPresCard(WriteText(xml, "empty.bpm")));
    EXPECT_EQ(card.LoadErrorText,
              QStringLiteral("Ошибка при загрузке карты АД:\nКарта содержит слишком много элементов (более 2000000)"));
}
