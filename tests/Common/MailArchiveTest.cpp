// The mail card archive without windows: what a sent archive holds, what a
// received one may not do, and the saved card going back in.
#include "Common/CodePage.h"
#include "Common/MailArchive.h"
#include "FullDisk.h"
#include "LyingZip.h"
#include "PermissionBits.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "ToolZip.h"
#include "platform/ZipArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

using TestFiles::ReadBytes;
using TestFiles::WriteBytes;

namespace {

struct TEntrySpec {
    QByteArray Name;
    QByteArray Bytes;
    bool Link = false;
    bool Encrypted = false; // AES-256 with a password nobody gives
};

// An archive written entry by entry, names as raw bytes, links as Unix links.
bool WriteZip(const QString &path, const QList<TEntrySpec> &entries)
{
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z)
        return false;
    for (const TEntrySpec &e : entries) {
        zip_source_t *s = zip_source_buffer(z, e.Bytes.constData(), zip_uint64_t(e.Bytes.size()), 0);
        const zip_int64_t i = zip_file_add(z, e.Name.constData(), s, ZIP_FL_ENC_RAW);
        if (i < 0)
            return false;
        zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
        if (e.Link)
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
        if (e.Encrypted && zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_AES_256, "secret") != 0)
            return false;
    }
    return zip_close(z) == 0;
}

QByteArray Info(const QString &kind, const QString &file, const QString &reply = QStringLiteral("doc@clinic.example"))
{
    return MailArchive::InfoText(kind, file, reply);
}

QStringList EntryNames(const QString &path)
{
    QStringList names;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (!z)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
        names << QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
    zip_close(z);
    return names;
}

QByteArray EntryBytes(const QString &path, const QString &name)
{
    QByteArray out;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (!z)
        return out;
    if (zip_file_t *f = zip_fopen(z, name.toUtf8().constData(), 0)) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, qsizetype(n));
        zip_fclose(f);
    }
    zip_close(z);
    return out;
}

// The archive with the card's compressed data overwritten: headers intact.
QByteArray DamagedCopy(QByteArray bytes)
{
    const qsizetype name = bytes.indexOf("DataFiles/c.dat");
    for (qsizetype i = name + 15; i < name + 15 + 16; ++i)
        bytes[i] = char(0xFF);
    return bytes;
}

// "name: opsys/attributes" of every entry.
QStringList EntryAttributes(const QString &path)
{
    QStringList out;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(z, zip_uint64_t(i), 0, &opsys, &attributes);
        out << QStringLiteral("%1: %2/%3").arg(QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0))).arg(opsys).arg(attributes);
    }
    zip_close(z);
    return out;
}

QStringList FilesUnder(const QString &dir)
{
    QStringList found;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next().mid(dir.size() + 1);
    found.sort();
    return found;
}

class MailArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = TestPaths::ScratchDir();
        Out = Dir + QStringLiteral("/out");
        QDir().mkpath(Out + QStringLiteral("/F"));
    }
    void ResetF()
    {
        QDir(Out + QStringLiteral("/F")).removeRecursively();
        QDir().mkpath(Out + QStringLiteral("/F"));
    }
    // Extracts into Out/F; the scratch folder must hold nothing new elsewhere.
    bool ExtractCrafted(const QString &archive, MailArchive::TExtracted &ex, QString &error)
    {
        const QStringList before = FilesUnder(Dir);
        const bool ok = MailArchive::Extract(archive, Out + QStringLiteral("/F"), ex, &error);
        QStringList after = FilesUnder(Dir);
        after.removeIf([](const QString &p) { return p.startsWith(QStringLiteral("out/F/")); });
        EXPECT_EQ(after, before) << qPrintable(archive);
        // Every refusal names the archive first; the cases compare its cause.
        const QString named = QStringLiteral("Невозможно открыть архив карты:\n") + archive + QLatin1Char('\n');
        if (!ok) {
            EXPECT_TRUE(error.startsWith(named)) << error.toStdString();
            error.remove(0, named.size());
        }
        return ok;
    }
    // Writes the entries as Dir/name and extracts them into an empty Out/F.
    bool ExtractEntries(const QString &name, const QList<TEntrySpec> &entries, MailArchive::TExtracted &ex,
                        QString &error)
    {
        const QString archive = Dir + QLatin1Char('/') + name;
        EXPECT_TRUE(WriteZip(archive, entries));
        ResetF();
        return ExtractCrafted(archive, ex, error);
    }
    QString Dir, Out;
};

} // namespace

TEST_F(MailArchiveTest, SentArchiveHoldsDescriptionThenFilesAndOpensBack)
{
    const QString card = Dir + QStringLiteral("/Пациент 1.dat");
    ASSERT_TRUE(WriteBytes(card, QByteArray(5000, 'a')));
    ASSERT_TRUE(WriteBytes(Dir + QStringLiteral("/Пациент 1.arn"), "arn-bytes"));
    const QString archive = Dir + QStringLiteral("/send/Пациент 1.vorn");
    QDir().mkpath(Dir + QStringLiteral("/send"));
    MailArchive::TSentFiles sent;
    QString error;
    QList<int> positions;
    ASSERT_TRUE(MailArchive::Create(archive, {card, Dir + QStringLiteral("/Пациент 1.arn")}, QStringLiteral("ЭКГ"),
                                    QStringLiteral("doc@clinic.example"), sent, &error,
                                    [&](const QString &, int pos, int total) {
                                        positions << pos;
                                        EXPECT_EQ(total, 3);
                                    }))
        << qPrintable(error);
    EXPECT_EQ(positions, (QList<int>{1, 2, 3}));
    EXPECT_EQ(ReadBytes(archive).left(4), QByteArray("PK\x03\x04", 4));
    EXPECT_EQ(EntryNames(archive), (QStringList{QStringLiteral("Info.txt"), QStringLiteral("DataFiles/Пациент 1.dat"),
                                               QStringLiteral("DataFiles/Пациент 1.arn")}));
    const QByteArray info = EntryBytes(archive, QStringLiteral("Info.txt"));
    EXPECT_EQ(info, CodePage::ToCp1251(QStringLiteral("Тип_карты=ЭКГ\r\nИмя_файла_карты=DataFiles\\Пациент 1.dat\r\n"
                                                      "Адрес_для_ответа=doc@clinic.example\r\n")));
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(0), qMakePair(QStringLiteral("Info.txt"), int64_t(info.size())));
    EXPECT_EQ(sent.at(1), qMakePair(QStringLiteral("Пациент 1.dat"), int64_t(5000)));

    MailArchive::TExtracted ex;
    ASSERT_TRUE(MailArchive::Extract(archive, Out + QStringLiteral("/F"), ex, &error)) << qPrintable(error);
    EXPECT_EQ(ex.CardType, QStringLiteral("экг"));
    EXPECT_EQ(ex.CardFile, Out + QStringLiteral("/F/DataFiles/Пациент 1.dat"));
    EXPECT_EQ(ex.ReplyAddress, QStringLiteral("doc@clinic.example"));
    EXPECT_EQ(ReadBytes(ex.CardFile), QByteArray(5000, 'a'));
    EXPECT_EQ(ex.EntryList.split(QLatin1Char('\n')).size(), 3);
}

// The sender holds a card's name to the receiver's own rule: every archive
// it makes opens with its card, and a name the receiver would refuse (or
// read as another) is refused before anything is sent, naming what it lacks.
TEST_F(MailArchiveTest, WhatTheSenderMakesTheReceiverOpens)
{
    const struct {
        QString Name;
        bool Sent;
    } cases[] = {
        {QStringLiteral("Иванов И.И. (копия).bpm"), true},
        {QStringLiteral("..Петров.bpm"), true},
        {QStringLiteral("Иванов\\Петров.bpm"), false},
        {QStringLiteral("a\\..\\..\\b.bpm"), false},
        {QStringLiteral("Әлиева.bpm"), false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        const QString folder = Dir + QStringLiteral("/send-%1").arg(++n);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString card = folder + QLatin1Char('/') + c.Name;
        ASSERT_TRUE(WriteBytes(card, "card-bytes"));
        const QString archive = folder + QStringLiteral("/sent.vorn");
        MailArchive::TSentFiles sent;
        QString error;
        const bool made = MailArchive::Create(archive, {card}, QStringLiteral("АД"), QString(), sent, &error);
        EXPECT_EQ(made, c.Sent) << error.toStdString();
        if (!made) {
            EXPECT_EQ(error, MailArchive::CardNameNotDescribedText(c.Name));
            continue;
        }
        ResetF();
        MailArchive::TExtracted ex;
        ASSERT_TRUE(MailArchive::Extract(archive, Out + QStringLiteral("/F"), ex, &error)) << error.toStdString();
        EXPECT_EQ(ex.CardFile, Out + QStringLiteral("/F/DataFiles/") + c.Name);
        EXPECT_EQ(ReadBytes(ex.CardFile), QByteArray("card-bytes"));
    }
    EXPECT_TRUE(MailArchive::CardNameNotDescribedText(QStringLiteral("Иванов\\Петров.bpm"))
                    .contains(QStringLiteral("не хранит:\n\\\n")));
}

// "Info.txt" an editor saved: with UTF-8's mark, or blanks around each "=",
// it still gives the card's type, file and reply address; the card's own
// name keeps its blanks.
TEST_F(MailArchiveTest, ADescriptionAnEditorSavedIsReadAsWritten)
{
    const QString lines = QStringLiteral("Тип_карты=ЭКГ\r\nИмя_файла_карты=DataFiles\\ Иванов .dat\r\n"
                                         "Адрес_для_ответа=doc@clinic.example\r\n");
    QString spaced = lines;
    spaced.replace(QLatin1Char('='), QStringLiteral(" \t= "));
    const struct {
        const char *Name;
        QByteArray Info;
    } cases[] = {
        {"1251 as written", CodePage::ToCp1251(lines)},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + lines.toUtf8()},
        {"blanks around \"=\"", CodePage::ToCp1251(spaced)},
        {"UTF-8 with its mark and blanks", QByteArray("\xEF\xBB\xBF") + spaced.toUtf8()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        MailArchive::TExtracted ex;
        QString error;
        ASSERT_TRUE(ExtractEntries(QStringLiteral("edited.vorn"),
                                   {{"Info.txt", c.Info}, {CodePage::ToCp866(QStringLiteral("DataFiles/ Иванов .dat")), "card"}},
                                   ex, error))
            << error.toStdString();
        EXPECT_EQ(ex.CardType, QStringLiteral("экг"));
        EXPECT_EQ(ex.CardFile, Out + QStringLiteral("/F/DataFiles/ Иванов .dat"));
        EXPECT_EQ(ex.ReplyAddress, QStringLiteral("doc@clinic.example"));
    }
}

TEST_F(MailArchiveTest, LegacyArchivesWithBackslashesAndOemNamesOpen)
{
    // The older program stored Windows paths and OEM names.
    const QByteArray oemName = CodePage::ToCp866(QStringLiteral("Иванов.dat"));
    const QString archive = Dir + QStringLiteral("/legacy.vorn");
    ASSERT_TRUE(WriteZip(archive, {{"Info.txt", Info(QStringLiteral("АД"), QStringLiteral("Иванов.dat"))},
                                   {"DataFiles\\" + oemName, "card"}}));
    MailArchive::TExtracted ex;
    QString error;
    ASSERT_TRUE(ExtractCrafted(archive, ex, error)) << qPrintable(error);
    EXPECT_EQ(ex.CardType, QStringLiteral("ад"));
    EXPECT_EQ(ReadBytes(ex.CardFile), QByteArray("card"));
    EXPECT_TRUE(ex.CardFile.endsWith(QStringLiteral("/DataFiles/Иванов.dat")));
}

// Names that differ only in letter case are different files here: the card
// is the entry named exactly as "Info.txt" says, in whichever order the
// entries come; a name that differs in case is taken only when no exact one
// is there.
TEST_F(MailArchiveTest, CardNamedExactlyWinsOverNamesOfOtherCase)
{
    const QByteArray info = Info(QStringLiteral("ЭКГ"), QStringLiteral("two_hour.vorn"));
    const struct {
        const char *Name;
        QList<TEntrySpec> Entries;
        QByteArray Card;
    } cases[] = {
        {"exact first", {{"Info.txt", info}, {"DataFiles/two_hour.vorn", "exact"}, {"DataFiles/TWO_HOUR.VORN", "other"}},
         "exact"},
        {"exact last", {{"Info.txt", info}, {"DataFiles/TWO_HOUR.VORN", "other"}, {"DataFiles/two_hour.vorn", "exact"}},
         "exact"},
        {"folder of another case",
         {{"Info.txt", info}, {"datafiles/two_hour.vorn", "name"}, {"DATAFILES/TWO_HOUR.VORN", "other"}}, "name"},
        {"only another case", {{"Info.txt", info}, {"DataFiles/Two_Hour.Vorn", "only"}, {"DataFiles/x.dat", "x"}},
         "only"},
        {"two of another case",
         {{"Info.txt", info}, {"DataFiles/Two_Hour.vorn", "first"}, {"DataFiles/TWO_HOUR.vorn", "second"}}, "first"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        MailArchive::TExtracted ex;
        QString error;
        ASSERT_TRUE(ExtractEntries(QStringLiteral("cases.vorn"), c.Entries, ex, error)) << qPrintable(error);
        EXPECT_EQ(ReadBytes(ex.CardFile).toStdString(), c.Card.toStdString());
    }

    // The saved card goes back into its own entry; the other stays as it came.
    const QString archive = Dir + QStringLiteral("/back.vorn");
    MailArchive::TExtracted ex;
    QString error;
    ASSERT_TRUE(ExtractEntries(QStringLiteral("back.vorn"), cases[0].Entries, ex, error)) << qPrintable(error);
    ASSERT_TRUE(WriteBytes(ex.CardFile, "saved"));
    for (bool siblings : {true, false}) {
        ASSERT_TRUE(
            MailArchive::Repack(archive, Out + QStringLiteral("/F"), ex.CardFile, siblings, ex.ArchiveIdentity, &error))
            << qPrintable(error);
        QStringList names = EntryNames(archive);
        names.sort();
        EXPECT_EQ(names.join(" | ").toStdString(), "DataFiles/TWO_HOUR.VORN | DataFiles/two_hour.vorn | Info.txt");
        EXPECT_EQ(EntryBytes(archive, QStringLiteral("DataFiles/two_hour.vorn")).toStdString(), "saved");
        EXPECT_EQ(EntryBytes(archive, QStringLiteral("DataFiles/TWO_HOUR.VORN")).toStdString(), "other");
    }
}

TEST_F(MailArchiveTest, CraftedArchivesWriteNothingOutsideTheFolder)
{
    const QByteArray info = Info(QStringLiteral("ЭКГ"), QStringLiteral("c.dat"));
    QList<TEntrySpec> many{{"Info.txt", info}, {"DataFiles/c.dat", "c"}};
    for (int i = 0; i < 63; ++i)
        many.push_back({"DataFiles/x" + QByteArray::number(i), "x"});
    const struct {
        const char *Name;
        QList<TEntrySpec> Entries;
        QString Message;
    } cases[] = {
        {"traversal", {{"Info.txt", info}, {"DataFiles/c.dat", "c"}, {"DataFiles/../../evil", "x"}},
         QStringLiteral("Недопустимое имя файла в архиве: DataFiles/../../evil")},
        {"backslash traversal", {{"Info.txt", info}, {"..\\evil", "x"}, {"DataFiles/c.dat", "c"}},
         QStringLiteral("Недопустимое имя файла в архиве: ..\\evil")},
        {"absolute", {{"Info.txt", info}, {"/tmp/evil", "x"}}, QStringLiteral("Недопустимое имя файла в архиве: /tmp/evil")},
        {"drive", {{"Info.txt", info}, {"C:\\evil", "x"}}, QStringLiteral("Недопустимое имя файла в архиве: C:\\evil")},
        {"symlink", {{"Info.txt", info}, {"DataFiles", "..", true}, {"DataFiles/c.dat", "c"}},
         QStringLiteral("Недопустимое имя файла в архиве: DataFiles")},
        {"card path", {{"Info.txt", Info(QStringLiteral("ЭКГ"), QStringLiteral("..\\..\\c.dat"))}, {"c.dat", "c"}},
         QStringLiteral("Недопустимое имя файла в архиве: DataFiles\\..\\..\\c.dat")},
        {"65 entries", many, QStringLiteral("Архив содержит слишком много файлов (больше 64)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString archive = Dir + QStringLiteral("/crafted.vorn");
        ASSERT_TRUE(WriteZip(archive, c.Entries));
        MailArchive::TExtracted ex;
        QString error;
        EXPECT_FALSE(ExtractCrafted(archive, ex, error));
        EXPECT_EQ(error, c.Message);
        // Names are judged before anything is written.
        EXPECT_TRUE(FilesUnder(Out + QStringLiteral("/F")).isEmpty());
        EXPECT_TRUE(ex.CardFile.isEmpty());
    }
}

TEST_F(MailArchiveTest, DeclaredSizesBeyondTwoGigabytesAreRefused)
{
    // Two stored entries whose headers claim 1.5 GiB each: patched in both
    // the local and the central header so the archive stays consistent.
    const QString archive = Dir + QStringLiteral("/bomb.vorn");
    ASSERT_TRUE(WriteZip(archive, {{"Info.txt", Info(QStringLiteral("ЭКГ"), QStringLiteral("c.dat"))},
                                   {"DataFiles/c.dat", "AAAA"},
                                   {"DataFiles/d.dat", "BBBB"}}));
    QByteArray bytes = ReadBytes(archive);
    const quint32 claim = 0x60000000u;
    auto patch = [&](const QByteArray &sig, int sizeOffset, int nameLenOffset, int headerLen) {
        for (qsizetype at = bytes.indexOf(sig); at >= 0; at = bytes.indexOf(sig, at + 4)) {
            const int nameLen = uchar(bytes[at + nameLenOffset]) | uchar(bytes[at + nameLenOffset + 1]) << 8;
            if (bytes.mid(at + headerLen, nameLen).startsWith("DataFiles/"))
                for (int k = 0; k < 4; ++k)
                    bytes[at + sizeOffset + k] = char((claim >> (8 * k)) & 0xFF);
        }
    };
    patch(QByteArray("PK\x03\x04", 4), 22, 26, 30);
    patch(QByteArray("PK\x01\x02", 4), 24, 28, 46);
    ASSERT_TRUE(WriteBytes(archive, bytes));
    MailArchive::TExtracted ex;
    QString error;
    EXPECT_FALSE(ExtractCrafted(archive, ex, error));
    EXPECT_EQ(error, QStringLiteral("Архив слишком велик (больше 2 ГБ)"));
    EXPECT_TRUE(FilesUnder(Out + QStringLiteral("/F")).isEmpty());
}

TEST_F(MailArchiveTest, EntriesGivingOtherThanTheirDeclaredSizeAreRefused)
{
    // 48 MiB of zeros squeeze into a few dozen KiB: the size checks on the
    // listing see only the declared figure.
    const QByteArray big(48 * 1024 * 1024, '\0');
    const struct {
        const char *Name;
        QByteArray Content;
        uint32_t Declared;
    } cases[] = {
        {"more than declared", big, 1000},
        {"less than declared", QByteArray(5000, 'c'), 6000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString archive = Dir + QStringLiteral("/lying.vorn");
        ASSERT_TRUE(LyingZip::Write(archive, c.Content, c.Declared));
        ResetF();
        MailArchive::TExtracted ex;
        QString error;
        EXPECT_FALSE(ExtractCrafted(archive, ex, error));
        EXPECT_EQ(error, QStringLiteral("Ошибка чтения архива: архив повреждён"));
        EXPECT_TRUE(ex.CardFile.isEmpty());
        // The reading stopped near the declared size, not at the data's end.
        const QFileInfo card(Out + QStringLiteral("/F/DataFiles/c.dat"));
        EXPECT_LE(card.size(), qint64(c.Declared) + 64 * 1024);
    }
}

TEST_F(MailArchiveTest, DamagedOrIncompleteArchivesGiveTheirMessage)
{
    const QString good = Dir + QStringLiteral("/good.vorn");
    ASSERT_TRUE(WriteZip(good, {{"Info.txt", Info(QStringLiteral("ЭКГ"), QStringLiteral("c.dat"))},
                                {"DataFiles/c.dat", QByteArray(3000, 'c')}}));
    const QString twice = Dir + QStringLiteral("/twice.vorn");
    ASSERT_TRUE(WriteZip(twice, {{"Info.txt", Info(QStringLiteral("ЭКГ"), QStringLiteral("c.dat"))},
                                 {"DataFiles/c.dat", "one"}, {"DataFiles/d.dat", "two"}}));
    const QString encrypted = Dir + QStringLiteral("/encrypted.vorn");
    ASSERT_TRUE(WriteZip(encrypted, {{"Info.txt", Info(QStringLiteral("ЭКГ"), QStringLiteral("c.dat"))},
                                     {"DataFiles/c.dat", "card", false, true}}));
    const struct {
        const char *Name;
        QByteArray Bytes;
        QString Message; // empty: any message of the reader
    } cases[] = {
        {"PK but no archive", QByteArray("PK\x03\x04 this is not an archive"),
         QStringLiteral("Ошибка чтения архива: файл не является архивом ZIP")},
        {"truncated", ReadBytes(good).left(ReadBytes(good).size() - 30),
         QStringLiteral("Ошибка чтения архива: файл не является архивом ZIP")},
        {"bad data", DamagedCopy(ReadBytes(good)), QStringLiteral("Ошибка чтения архива: архив повреждён")},
        {"two entries of one name", ReadBytes(twice).replace("DataFiles/d.dat", "DataFiles/c.dat"),
         QStringLiteral("Ошибка чтения архива: в архиве несколько файлов с одним именем")},
        {"encrypted entry", ReadBytes(encrypted), QStringLiteral("Ошибка чтения архива: файл в архиве зашифрован")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Dir + QStringLiteral("/bad.vorn");
        ASSERT_TRUE(WriteBytes(path, c.Bytes));
        MailArchive::TExtracted ex;
        QString error;
        ResetF();
        EXPECT_FALSE(ExtractCrafted(path, ex, error));
        EXPECT_EQ(error.toStdString(), c.Message.toStdString());
    }
    // A good archive and a temporary disk without room: the cause in the
    // program's words, a full disk named as one.
    {
        SCOPED_TRACE("full disk");
        MailArchive::TExtracted ex;
        QString error;
        bool opened = true;
        ResetF();
        ASSERT_TRUE(
            FullDisk::Run([&] { opened = MailArchive::Extract(good, Out + QStringLiteral("/F"), ex, &error); }));
        EXPECT_FALSE(opened);
        EXPECT_EQ(error, QStringLiteral("Невозможно открыть архив карты:\n") + good
                             + QStringLiteral("\nОшибка записи файла: недостаточно места на диске"));
    }
    const struct {
        const char *Name;
        QList<TEntrySpec> Entries;
        QString Message;
    } described[] = {
        {"no Info.txt", {{"DataFiles/c.dat", "c"}}, QStringLiteral("Отсутствует файл описания архива")},
        {"empty Info.txt", {{"Info.txt", ""}, {"DataFiles/c.dat", "c"}}, QStringLiteral("Отсутствует файл описания архива")},
        {"no kind", {{"Info.txt", CodePage::ToCp1251(QStringLiteral("Имя_файла_карты=DataFiles\\c.dat\r\n"))}},
         QStringLiteral("Отсутствует описание архива (CardType)")},
        {"no file", {{"Info.txt", CodePage::ToCp1251(QStringLiteral("Тип_карты=ЭКГ\r\n"))}},
         QStringLiteral("Отсутствует описание архива (CardFile)")},
        {"other kind", {{"Info.txt", Info(QStringLiteral("ЭЭГ"), QStringLiteral("c.dat"))}, {"DataFiles/c.dat", "c"}},
         QStringLiteral("Неверное описание архива (CardType)")},
        {"card missing", {{"Info.txt", Info(QStringLiteral("ад"), QStringLiteral("d.dat"))}, {"DataFiles/c.dat", "c"}},
         QStringLiteral("Неверное описание архива (CardFile)")},
    };
    for (const auto &c : described) {
        SCOPED_TRACE(c.Name);
        MailArchive::TExtracted ex;
        QString error;
        EXPECT_FALSE(ExtractEntries(QStringLiteral("described.vorn"), c.Entries, ex, error));
        EXPECT_EQ(error, c.Message);
    }
}

TEST_F(MailArchiveTest, ReplyAddressIsTakenOnlyAsOnePlainAddress)
{
    const struct {
        QString Reply;
        QString Taken;
    } cases[] = {
        {QStringLiteral("doc@clinic.example"), QStringLiteral("doc@clinic.example")},
        {QStringLiteral("a@x.example, b@y.example"), QString()},
        {QStringLiteral("Врач <doc@clinic.example>"), QString()},
        {QStringLiteral("\"x\"@y.example"), QString()},
        {QStringLiteral("doc@clinic.example\rBcc: all@y.example"), QString()},
        {QStringLiteral("no-at-sign"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.Reply));
        const QString path = Dir + QStringLiteral("/reply.vorn");
        ASSERT_TRUE(WriteZip(path, {{"Info.txt", Info(QStringLiteral("ЭКГ"), QStringLiteral("c.dat"), c.Reply)},
                                    {"DataFiles/c.dat", "c"}}));
        ResetF();
        MailArchive::TExtracted ex;
        QString error;
        ASSERT_TRUE(MailArchive::Extract(path, Out + QStringLiteral("/F"), ex, &error)) << qPrintable(error);
        EXPECT_EQ(ex.ReplyAddress, c.Taken);
    }
}

TEST_F(MailArchiveTest, RepackTakesOnlyRegularFilesOfTheCardsStem)
{
    const QString archive = Dir + QStringLiteral("/received.vorn");
    ASSERT_TRUE(WriteZip(archive, {{"Info.txt", Info(QStringLiteral("ЭКГ"), QStringLiteral("c.dat"))},
                                   {"DataFiles\\c.dat", "old card"},
                                   {"DataFiles\\c.arn", "old arn"}}));
    const QString f = Out + QStringLiteral("/F");
    MailArchive::TExtracted ex;
    QString error;
    ASSERT_TRUE(MailArchive::Extract(archive, f, ex, &error)) << qPrintable(error);
    ASSERT_TRUE(WriteBytes(ex.CardFile, "saved card"));
    ASSERT_TRUE(WriteBytes(f + QStringLiteral("/DataFiles/c.txt"), "new diary"));
    ASSERT_TRUE(WriteBytes(f + QStringLiteral("/DataFiles/other.dat"), "not the card"));
    ASSERT_TRUE(WriteBytes(Dir + QStringLiteral("/secret"), "outside"));
    ASSERT_TRUE(QFile::link(Dir + QStringLiteral("/secret"), f + QStringLiteral("/DataFiles/c.lbs")));

    ASSERT_TRUE(MailArchive::Repack(archive, f, ex.CardFile, true, ex.ArchiveIdentity, &error)) << qPrintable(error);
    const QStringList names = EntryNames(archive);
    EXPECT_EQ(names.size(), 4) << qPrintable(names.join(QLatin1Char(',')));
    EXPECT_TRUE(names.contains(QStringLiteral("Info.txt")));
    EXPECT_EQ(EntryBytes(archive, QStringLiteral("DataFiles\\c.dat")), QByteArray("saved card"));
    EXPECT_EQ(EntryBytes(archive, QStringLiteral("DataFiles\\c.arn")), QByteArray("old arn"));
    EXPECT_EQ(EntryBytes(archive, QStringLiteral("DataFiles/c.txt")), QByteArray("new diary"));
    EXPECT_FALSE(names.contains(QStringLiteral("DataFiles/c.lbs")));
    EXPECT_FALSE(names.contains(QStringLiteral("DataFiles/other.dat")));
    // No temporary archive is left beside it.
    EXPECT_EQ(QDir(Dir).entryList({QStringLiteral("received.vorn*")}, QDir::Files), QStringList{QStringLiteral("received.vorn")});

    // The blood-pressure card goes back alone; a card that is gone is named.
    ASSERT_TRUE(WriteBytes(ex.CardFile, "bp saved"));
    ASSERT_TRUE(MailArchive::Repack(archive, f, ex.CardFile, false, ex.ArchiveIdentity, &error));
    EXPECT_EQ(EntryBytes(archive, QStringLiteral("DataFiles\\c.dat")), QByteArray("bp saved"));
    QFile::remove(ex.CardFile);
    EXPECT_FALSE(MailArchive::Repack(archive, f, ex.CardFile, true, ex.ArchiveIdentity, &error));
    EXPECT_EQ(error, QStringLiteral("Файл не найден: ") + ex.CardFile);
}

TEST_F(MailArchiveTest, RepackedEntriesKeepTheArchiveAttribute)
{
    const QString card = Dir + QStringLiteral("/c.dat");
    ASSERT_TRUE(WriteBytes(card, "card"));
    ASSERT_TRUE(WriteBytes(Dir + QStringLiteral("/c.arn"), "arn"));
    const QString archive = Dir + QStringLiteral("/c.vorn");
    MailArchive::TSentFiles sent;
    QString error;
    ASSERT_TRUE(MailArchive::Create(archive, {card, Dir + QStringLiteral("/c.arn")}, QStringLiteral("ЭКГ"), QString(),
                                    sent, &error))
        << qPrintable(error);
    const QStringList sentAttributes = {QStringLiteral("Info.txt: 0/32"), QStringLiteral("DataFiles/c.dat: 0/32"),
                                        QStringLiteral("DataFiles/c.arn: 0/32")};
    EXPECT_EQ(EntryAttributes(archive), sentAttributes);

    const QString f = Out + QStringLiteral("/F");
    MailArchive::TExtracted ex;
    ASSERT_TRUE(MailArchive::Extract(archive, f, ex, &error)) << qPrintable(error);
    ASSERT_TRUE(WriteBytes(ex.CardFile, "saved card"));
    ASSERT_TRUE(WriteBytes(f + QStringLiteral("/DataFiles/c.txt"), "diary"));
    for (bool siblings : {true, false}) {
        ASSERT_TRUE(MailArchive::Repack(archive, f, ex.CardFile, siblings, ex.ArchiveIdentity, &error))
            << qPrintable(error);
        QStringList attributes = EntryAttributes(archive);
        attributes.sort();
        EXPECT_EQ(attributes, (QStringList{QStringLiteral("DataFiles/c.arn: 0/32"), QStringLiteral("DataFiles/c.dat: 0/32"),
                                           QStringLiteral("DataFiles/c.txt: 0/32"), QStringLiteral("Info.txt: 0/32")}));
        EXPECT_EQ(EntryNames(archive).first(), QStringLiteral("Info.txt"));
        EXPECT_EQ(EntryBytes(archive, QStringLiteral("DataFiles/c.dat")), QByteArray("saved card"));
    }
}

// Names as the archivers that send cards write them. A name is read by what
// its archive says (the UTF-8 flag, a Unicode Path field); without either it
// is the DOS code page, unless it is UTF-8 of Latin or Cyrillic letters as
// Linux archivers write it. "сон рак" and "тик" in 866 happen to be valid
// UTF-8 (of Sundanese, Samaritan and a mathematical sign); "тАФ" in 866 is
// the UTF-8 of a dash, so "Ivanov тАФ 2" from the older program looks like
// Latin text: the reading that holds the card "Info.txt" names is taken.
TEST_F(MailArchiveTest, NamesAreReadAsTheirArchiverWroteThem)
{
    using ToolZip::TTool;
    const struct {
        TTool Tool;
        QString Card;
    } cases[] = {
        {TTool::PythonZipfile, QStringLiteral("сон рак.vorn")},
        {TTool::DebianZip, QStringLiteral("сон рак.vorn")},
        {TTool::DebianZip, QStringLiteral("Ёлкин – №2 «А».vorn")},
        {TTool::DebianZipZip64, QStringLiteral("сон рак.vorn")},
        {TTool::SevenZip, QStringLiteral("сон рак.vorn")},
        {TTool::OemNoFlag, QStringLiteral("сон рак.vorn")},
        {TTool::OemNoFlag, QStringLiteral("тик.vorn")},
        {TTool::OemNoFlag, QStringLiteral("Иванов.dat")},
        {TTool::OemNoFlag, QStringLiteral("Ivanov тАФ 2.vorn")},
        {TTool::DebianZip, QStringLiteral("Ivanov — 2.vorn")},
        {TTool::OemUnicodePath, QStringLiteral("сон рак.vorn")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(ToolZip::ToolName(c.Tool)) + ": " + c.Card.toStdString());
        // Info-ZIP also stores the folder itself.
        const QList<ToolZip::TFile> files{{QStringLiteral("Info.txt"), Info(QStringLiteral("ЭКГ"), c.Card)},
                                          {QStringLiteral("DataFiles/"), {}},
                                          {QStringLiteral("DataFiles/") + c.Card, "card"},
                                          {QStringLiteral("DataFiles/другой.txt"), "other"}};
        const QString archive = Dir + QStringLiteral("/tool.vorn");
        ASSERT_TRUE(WriteBytes(archive, ToolZip::Build(c.Tool, files)));
        ResetF();
        MailArchive::TExtracted ex;
        QString error;
        if (!ExtractCrafted(archive, ex, error)) {
            ADD_FAILURE() << qPrintable(error);
            continue;
        }
        EXPECT_EQ(ex.CardFile, Out + QStringLiteral("/F/DataFiles/") + c.Card);
        EXPECT_EQ(ReadBytes(ex.CardFile), QByteArray("card"));

        // Saved back, the card's entry keeps its name and reads the same.
        ASSERT_TRUE(WriteBytes(ex.CardFile, "saved"));
        ASSERT_TRUE(
            MailArchive::Repack(archive, Out + QStringLiteral("/F"), ex.CardFile, true, ex.ArchiveIdentity, &error))
            << qPrintable(error);
        const QString g = Out + QStringLiteral("/G");
        QDir(g).removeRecursively();
        QDir().mkpath(g);
        MailArchive::TExtracted again;
        ASSERT_TRUE(MailArchive::Extract(archive, g, again, &error)) << qPrintable(error);
        EXPECT_EQ(again.CardFile, g + QStringLiteral("/DataFiles/") + c.Card);
        EXPECT_EQ(ReadBytes(again.CardFile), QByteArray("saved"));
        EXPECT_EQ(FilesUnder(g).size(), 4);
    }
}

// A repack reads the archive it replaces: moved away, replaced or rewritten
// meanwhile, nothing is written where it stood, no temporary file is left,
// and the cause is told.
TEST_F(MailArchiveTest, UpdateReplacesOnlyTheArchiveItRead)
{
    const QString archive = Dir + QStringLiteral("/inbox/received.vorn");
    const QString moved = Dir + QStringLiteral("/moved.vorn");
    QDir().mkpath(Dir + QStringLiteral("/inbox"));
    auto make = [&] {
        return WriteZip(archive, {{"Info.txt", Info(QStringLiteral("ЭКГ"), QStringLiteral("c.dat"))},
                                  {"DataFiles/c.dat", "old card"}});
    };
    ASSERT_TRUE(make());
    const QByteArray original = ReadBytes(archive);
    const QString f = Out + QStringLiteral("/F");
    MailArchive::TExtracted ex;
    QString error;
    ASSERT_TRUE(MailArchive::Extract(archive, f, ex, &error)) << qPrintable(error);
    ASSERT_TRUE(WriteBytes(ex.CardFile, "saved card"));

    // Moved away before the repack: no new archive at the old path.
    ASSERT_TRUE(QFile::rename(archive, moved));
    EXPECT_FALSE(MailArchive::Repack(archive, f, ex.CardFile, true, ex.ArchiveIdentity, &error));
    EXPECT_EQ(error, QStringLiteral("Архив не найден: ") + archive);
    EXPECT_EQ(QDir(Dir + QStringLiteral("/inbox")).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(ReadBytes(moved), original);
    ASSERT_TRUE(QFile::rename(moved, archive));

    // Changed while the update was being made.
    const struct {
        const char *Name;
        std::function<void()> Change;
        // What stands at the old path afterwards: the archive as made (its
        // entries dated to the second it was made) or not, and what follows.
        bool KeepsMade;
        QByteArray Left;
    } cases[] = {
        {"moved away", [&] { ASSERT_TRUE(QFile::rename(archive, moved)); }, false, QByteArray()},
        {"replaced by another file",
         [&] {
             ASSERT_TRUE(QFile::rename(archive, moved));
             ASSERT_TRUE(WriteBytes(archive, "another"));
         },
         false, "another"},
        {"rewritten in place",
         [&] {
             QFile file(archive);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("tail");
         },
         true, "tail"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(moved);
        QFile::remove(archive);
        ASSERT_TRUE(make());
        const QByteArray made = ReadBytes(archive);
        ZipArchive::TZipWriter zip;
        ASSERT_TRUE(zip.Open(archive, false, &error)) << qPrintable(error);
        ASSERT_TRUE(zip.AddBytes(QStringLiteral("DataFiles/c.dat"), "saved card", &error));
        c.Change();
        EXPECT_FALSE(zip.Commit(&error));
        EXPECT_EQ(error, QStringLiteral("Архив перемещён или изменён другой программой: ") + archive);
        EXPECT_EQ(ReadBytes(archive), (c.KeepsMade ? made : QByteArray()) + c.Left);
        QStringList left = QDir(Dir + QStringLiteral("/inbox")).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, c.Left.isEmpty() ? QStringList() : QStringList{QStringLiteral("received.vorn")});
    }
}

// The saved card goes back only into the archive it was unpacked from, as
// that archive was then: another patient's archive put in its place, the
// same file rewritten without a change of size or time, the archive moved
// away, or a disk without room each leave what stands at the path as it
// is, leave no temporary file, and name the archive and the cause.
TEST_F(MailArchiveTest, RepackGoesOnlyIntoTheArchiveItUnpacked)
{
    const QString inbox = Dir + QStringLiteral("/inbox");
    const QString archive = inbox + QStringLiteral("/Иванов.vorn");
    const QString petrov = Dir + QStringLiteral("/Петров.vorn");
    ASSERT_TRUE(WriteZip(petrov, {{"Info.txt", Info(QStringLiteral("АД"), QStringLiteral("Петров.bpm"))},
                                  {"DataFiles/" + QStringLiteral("Петров.bpm").toUtf8(), "Petrov's card"}}));
    const QString moved = Dir + QStringLiteral("/moved.vorn");
    const QString notFound = QStringLiteral("Архив не найден: ");
    const QString changed = QStringLiteral("Архив перемещён или изменён другой программой: ");
    const struct {
        const char *Name;
        std::function<void()> Change;
        bool FullDisk;
        QString Message; // followed by the archive's path, and for the full disk by its cause
    } cases[] = {
        {"another patient's archive renamed over it",
         [&] {
             ASSERT_TRUE(QFile::copy(petrov, inbox + QStringLiteral("/incoming.part")));
             // As a mail program saves: a new file renamed over the old one.
             ASSERT_EQ(::rename(QFile::encodeName(inbox + QStringLiteral("/incoming.part")).constData(),
                                QFile::encodeName(archive).constData()),
                       0);
         },
         false, changed},
        {"rewritten in place, size and time kept",
         [&] {
             struct stat before {};
             ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &before), 0);
             QFile file(archive);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             const QByteArray bytes = file.readAll();
             ASSERT_TRUE(file.seek(0));
             ASSERT_EQ(file.write(QByteArray(bytes).replace("old card", "new card")), bytes.size());
             file.close();
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(archive).constData(), times, 0), 0);
         },
         false, changed},
        {"moved away", [&] { ASSERT_TRUE(QFile::rename(archive, moved)); }, false, notFound},
        {"no room on the disk", [] {}, true, QStringLiteral("Ошибка записи архива ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(inbox).removeRecursively();
        QDir().mkpath(inbox);
        QFile::remove(moved);
        ASSERT_TRUE(WriteZip(archive, {{"Info.txt", Info(QStringLiteral("ЭКГ"), QStringLiteral("Иванов.dat"))},
                                       {"DataFiles/" + QStringLiteral("Иванов.dat").toUtf8(), "old card"},
                                       {"DataFiles/" + QStringLiteral("Иванов.arn").toUtf8(), "old arn"}}));
        ResetF();
        const QString f = Out + QStringLiteral("/F");
        MailArchive::TExtracted ex;
        QString error;
        ASSERT_TRUE(MailArchive::Extract(archive, f, ex, &error)) << qPrintable(error);
        ASSERT_TRUE(ex.ArchiveIdentity.Known);
        ASSERT_TRUE(WriteBytes(ex.CardFile, "saved card"));
        c.Change();
        const QByteArray standing = ReadBytes(archive);
        const QStringList inboxBefore = QDir(inbox).entryList(QDir::Files | QDir::Hidden);

        bool repacked = true;
        auto repack = [&] {
            repacked = MailArchive::Repack(archive, f, ex.CardFile, true, ex.ArchiveIdentity, &error);
        };
        if (c.FullDisk)
            ASSERT_TRUE(FullDisk::Run(repack));
        else
            repack();
        EXPECT_FALSE(repacked);
        EXPECT_EQ(error.toStdString(),
                  (c.Message + archive + (c.FullDisk ? QStringLiteral(": недостаточно места на диске") : QString()))
                      .toStdString());
        EXPECT_EQ(ReadBytes(archive), standing);
        EXPECT_EQ(QDir(inbox).entryList(QDir::Files | QDir::Hidden), inboxBefore);
        // The saved card is still there to be kept.
        EXPECT_EQ(ReadBytes(ex.CardFile), QByteArray("saved card"));
    }
}

// A card that could not go back is kept where it lasts: the files the
// repack would have taken, under the card's name marked as saved, never
// over a file that is there already; a folder it cannot write in gets
// nothing.
TEST_F(MailArchiveTest, ARefusedCardIsKeptUnderANameThatOverwritesNothing)
{
    const QString archive = Dir + QStringLiteral("/received.vorn");
    ASSERT_TRUE(WriteZip(archive, {{"Info.txt", Info(QStringLiteral("ЭКГ"), QStringLiteral("Иванов.dat"))},
                                   {"DataFiles/" + QStringLiteral("Иванов.dat").toUtf8(), "old card"},
                                   {"DataFiles/" + QStringLiteral("Иванов.arn").toUtf8(), "old arn"}}));
    const QString f = Out + QStringLiteral("/F");
    MailArchive::TExtracted ex;
    QString error;
    ASSERT_TRUE(MailArchive::Extract(archive, f, ex, &error)) << qPrintable(error);
    ASSERT_TRUE(WriteBytes(ex.CardFile, "saved card"));
    const QString place = Dir + QStringLiteral("/place");
    QDir().mkpath(place);

    EXPECT_EQ(MailArchive::KeepCard(place, f, ex.CardFile, true), place + QStringLiteral("/Иванов (сохранено).dat"));
    EXPECT_EQ(ReadBytes(place + QStringLiteral("/Иванов (сохранено).dat")), QByteArray("saved card"));
    EXPECT_EQ(ReadBytes(place + QStringLiteral("/Иванов (сохранено).arn")), QByteArray("old arn"));
    // A name the set would take is held by another file: the whole set
    // moves on to a number where every name is free.
    ASSERT_TRUE(WriteBytes(place + QStringLiteral("/Иванов (сохранено 2).arn"), "someone's"));
    EXPECT_EQ(MailArchive::KeepCard(place, f, ex.CardFile, true), place + QStringLiteral("/Иванов (сохранено 3).dat"));
    EXPECT_EQ(ReadBytes(place + QStringLiteral("/Иванов (сохранено 2).arn")), QByteArray("someone's"));
    EXPECT_EQ(ReadBytes(place + QStringLiteral("/Иванов (сохранено 3).arn")), QByteArray("old arn"));
    // A blood-pressure card is kept alone: its one name is free at 2.
    EXPECT_EQ(MailArchive::KeepCard(place, f, ex.CardFile, false), place + QStringLiteral("/Иванов (сохранено 2).dat"));
    EXPECT_EQ(ReadBytes(place + QStringLiteral("/Иванов (сохранено 2).arn")), QByteArray("someone's"));
    EXPECT_EQ(QDir(place).entryList(QDir::Files | QDir::Hidden).size(), 6);

    const QString locked = Dir + QStringLiteral("/locked");
    QDir().mkpath(locked);
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    {
        TPermissionBitsApply bits;
        ASSERT_TRUE(bits.Applies());
        EXPECT_EQ(MailArchive::KeepCard(locked, f, ex.CardFile, true), QString());
    }
    EXPECT_EQ(QDir(locked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_EQ(MailArchive::KeepCard(Dir + QStringLiteral("/no such folder"), f, ex.CardFile, true), QString());
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}
