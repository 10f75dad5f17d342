// What a card's load reads: each file of the card once, its identity taken
// from those very bytes (never from a second read), and a file that is no
// card no further than the first bytes that tell so.
#include "CardTestUtil.h"
#include "card/EcgCard.h"
#include "card/RamDump.h"
#include "ProcessReads.h"
#include "RecorderImage.h"
#include "TestPaths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct TCardKind {
    const char *Name;
    bool Legacy;
};

void PrintTo(const TCardKind &kind, std::ostream *out) { *out << kind.Name; }

// A card of a megabyte or more: a second read of it stands out from the probes
// of its first bytes.
QString WriteCard(const TCardKind &kind)
{
    const QString dir = TestPaths::ScratchDir() + QLatin1Char('/');
    if (kind.Legacy) {
        LegacyCardWriter w(1440, QDate(2024, 3, 21), QTime(9, 15));
        w.Siblings[2] = QByteArray(4 << 20, '\x30'); // the RR stream of a full day and more
        const QString path = dir + QStringLiteral("legacy.ecg");
        return w.Write(path) ? path : QString();
    }
    const QString ram = dir + QStringLiteral("day.ram");
    const QByteArray image = RecorderImage::BuildImage(RecorderImage::MakeContent(600, 300, 77).Streams());
    if (!RecorderImage::WriteFile(ram, RecorderImage::DumpFromImage(image, RecorderImage::DumpSizeFor(image))))
        return {};
    TRamCardPatient patient;
    patient.Name = QStringLiteral("Кузнецов");
    patient.ExamDate = QDate(2024, 3, 21);
    patient.ExamTime = QTime(9, 15);
    const QString path = dir + QStringLiteral("day.vorn");
    QString error;
    return MakeCardFromRamFile(ram, path, patient, error) ? path : QString();
}

class CardReads : public ::testing::TestWithParam<TCardKind> {};

} // namespace

TEST_P(CardReads, ALoadReadsEachFileOnceAndTheIdentityIsOfThoseBytes)
{
    const QString path = WriteCard(GetParam());
    ASSERT_FALSE(path.isEmpty());
    qint64 cardBytes = 0;
    for (const QString &file : CardTest::CardFiles(GetParam().Legacy, path))
        cardBytes += QFileInfo(file).size();
    ASSERT_GT(cardBytes, 1 << 20);

    TEcgCard card;
    const int64_t before = ProcessReads::BytesRead();
    ASSERT_GE(before, 0);
    ASSERT_EQ(card.LoadCard(path, false), 0) << card.GetLastError().toStdString();
    const int64_t read = ProcessReads::BytesRead() - before;
    // The probes look at a header each; the card's bytes come once.
    EXPECT_GE(read, cardBytes);
    EXPECT_LT(read, cardBytes + (256 << 10)) << "card " << cardBytes << " bytes, read " << read;

    // The identity kept for the save is the file as read: unchanged, it is
    // the same; rewritten with the same size and time, it is not.
    const CardSaveGuard::TCardFiles &files = card.GetReadFiles();
    ASSERT_FALSE(files.empty());
    EXPECT_TRUE(files.front().second.Known);
    EXPECT_FALSE(files.front().second.Digest.isEmpty());
    EXPECT_EQ(FileIdentity::Compare(files.front().second, files.front().first), FileIdentity::TState::Same);
    QFile file(files.front().first);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
    ASSERT_TRUE(file.seek(file.size() / 2));
    const char middle = file.peek(1).at(0);
    ASSERT_EQ(file.write(QByteArray(1, char(middle ^ 0x55))), 1);
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(FileIdentity::Compare(files.front().second, files.front().first), FileIdentity::TState::Changed);
}

INSTANTIATE_TEST_SUITE_P(Formats, CardReads,
                         ::testing::Values(TCardKind{"Xml", false}, TCardKind{"LegacySet", true}),
                         [](const auto &info) { return std::string(info.param.Name); });

// A recording is no card: the load looks at its first bytes and stops there.
TEST(CardReadsOfOtherFiles, ARecordingIsReadNoFurtherThanItsFirstBytes)
{
    const QString path = TestPaths::ScratchDir() + QStringLiteral("/recording.raw");
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    ASSERT_TRUE(raw.write(QByteArray(64 << 10, '\x7f')) > 0);
    ASSERT_TRUE(raw.resize(256LL << 20)); // the rest sparse
    raw.close();
    TEcgCard card;
    const int64_t before = ProcessReads::BytesRead();
    EXPECT_NE(card.LoadCard(path, false), 0);
    EXPECT_EQ(card.DetectCardFormat(path), 0);
    EXPECT_LT(ProcessReads::BytesRead() - before, 64 << 10);
}
