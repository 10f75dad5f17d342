#include "Common/AtomicSave.h"
#include "Common/CodePage.h"
#include "Common/CrcUnit.h"
#include "Common/DelphiTime.h"
#include "RefusedCalls.h"
#include "StallingShare.h"
#include "WaitFor.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "TestSkip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

TEST(Crc, CatalogueVectors)
{
    const char digits[] = "123456789";
    EXPECT_EQ(Crc16Ccitt(digits, 9), 0x29B1);
    EXPECT_EQ(Crc32(digits, 9), 0xCBF43926u);
    EXPECT_EQ(Crc16Ccitt(digits, 0), 0xFFFF);
    EXPECT_EQ(Crc32(digits, 0), 0u);
    EXPECT_EQ(Crc16Ccitt(digits, -5), 0xFFFF);
    EXPECT_EQ(Crc32(digits, -1), 0u);

    std::vector<uint8_t> v(digits, digits + 9);
    v.push_back(0x55);
    EXPECT_EQ(Crc32OfVector(v, 9), 0xCBF43926u);
    EXPECT_EQ(Crc32OfVector(v, 4), Crc32(digits, 4));
}

// The fast CRC-32 folds wide blocks and runs the short head and tail apart:
// every length around those edges, at every alignment, gives what the
// plain bit-by-bit register gives.
TEST(Crc, Crc32MatchesTheBitwiseRegisterAtEveryLengthAndAlignment)
{
    auto bitwise = [](const uint8_t *p, size_t n) {
        uint32_t r = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            r ^= p[i];
            for (int k = 0; k < 8; ++k)
                r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        }
        return ~r;
    };
    std::vector<uint8_t> bytes(5000);
    uint32_t x = 12345;
    for (uint8_t &b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (size_t n : {511u, 512u, 513u, 1023u, 1024u, 1025u, 4095u, 4096u, 4097u, 4990u})
        lengths.push_back(n);
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t n : lengths)
            ASSERT_EQ(Crc32(bytes.data() + offset, static_cast<int32_t>(n)), bitwise(bytes.data() + offset, n))
                << "offset " << offset << ", " << n << " bytes";
    const QByteArray ones(100000, '\xFF');
    EXPECT_EQ(Crc32(ones), bitwise(reinterpret_cast<const uint8_t *>(ones.constData()), 100000));
}

TEST(CodePage, AllBytesRoundTripBothPages)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    EXPECT_EQ(CodePage::ToCp1251(CodePage::FromCp1251(all)), all);
    EXPECT_EQ(CodePage::ToCp866(CodePage::FromCp866(all)), all);
}

TEST(CodePage, KnownLettersAndUnmappable)
{
    const QString text = QString::fromUtf8("Ёё№ Иванов");
    const QByteArray w = CodePage::ToCp1251(text);
    EXPECT_EQ(static_cast<unsigned char>(w[0]), 0xA8);
    EXPECT_EQ(static_cast<unsigned char>(w[1]), 0xB8);
    EXPECT_EQ(static_cast<unsigned char>(w[2]), 0xB9);
    const QByteArray d = CodePage::ToCp866(text);
    EXPECT_EQ(static_cast<unsigned char>(d[0]), 0xF0);
    EXPECT_EQ(static_cast<unsigned char>(d[1]), 0xF1);
    EXPECT_EQ(static_cast<unsigned char>(d[2]), 0xFC);
    EXPECT_EQ(CodePage::FromCp866(d), text);
    EXPECT_EQ(CodePage::Cp866ToCp1251(d), w);
    // A character outside the page becomes '?'.
    EXPECT_EQ(CodePage::ToCp1251(QString::fromUtf8("a€中")), QByteArray("a\x88?"));
    EXPECT_EQ(CodePage::ToCp866(QString::fromUtf8("€")), QByteArray("?"));
}

TEST(DelphiTime, EpochAndFractions)
{
    EXPECT_DOUBLE_EQ(DelphiTime::FromDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_DOUBLE_EQ(DelphiTime::FromDateTime(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
    const QDateTime dt(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    EXPECT_EQ(DelphiTime::ToDateTime(DelphiTime::FromDateTime(dt)), dt);
    EXPECT_EQ(DelphiTime::ToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_FALSE(DelphiTime::ToDateTime(1e300).isValid());
    // The date and the time apart are those of the whole value, as stored.
    for (double v : {0.0, 2.75, -1.25, DelphiTime::FromDateTime(dt), 45000.999999999}) {
        EXPECT_EQ(DelphiTime::ToDate(v), DelphiTime::ToDateTime(v).date()) << v;
        EXPECT_EQ(DelphiTime::ToTime(v), DelphiTime::ToDateTime(v).time()) << v;
    }
    EXPECT_FALSE(DelphiTime::ToDate(1e300).isValid());
    EXPECT_FALSE(DelphiTime::ToTime(-1e300).isValid());
}

TEST(AtomicSave, ReplacesAndKeepsOldOnFailure)
{
    const QString dir = TestPaths::ScratchDir();
    const QString path = dir + "/a.txt";
    ASSERT_TRUE(AtomicSave::WriteFile(path, "one"));
    ASSERT_TRUE(AtomicSave::WriteFile(path, "two"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("two"));
    QString err;
    EXPECT_FALSE(AtomicSave::WriteFile(dir + "/missing/b.txt", "x", &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"a.txt"});
}

// A file whose name is as long as the folder takes (a card named so by the
// user): its temporary and kept-old files get names cut to fit, and the save
// and the set save go through, leaving nothing else behind.
TEST(AtomicSave, NameAsLongAsTheFolderTakesIsSaved)
{
    const QString dir = TestPaths::ScratchDir();
    const QString stem = QString(125, QChar(0x0416));  // 250 bytes
    const QString one = dir + QLatin1Char('/') + stem + QStringLiteral(".vorn");
    const QString two = dir + QLatin1Char('/') + stem + QStringLiteral(".grn");
    QString err;
    ASSERT_TRUE(AtomicSave::WriteFile(one, "one", &err)) << err.toStdString();
    ASSERT_TRUE(AtomicSave::WriteFile(one, "two", &err)) << err.toStdString();
    ASSERT_TRUE(AtomicSave::WriteFiles({{one, "three"}, {two, "four"}}, nullptr, &err)) << err.toStdString();
    QFile f(one);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("three"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A rename for AtomicSave: the `nth` from now fails with `error`, the
// others rename.
static AtomicSave::TRenameFunction NthRenameFails(int nth, int error)
{
    auto n = std::make_shared<int>(0);
    return [n, nth, error](const QByteArray &from, const QByteArray &to) {
        if (++*n == nth) {
            errno = error;
            return -1;
        }
        return ::rename(from.constData(), to.constData());
    };
}

// After the rename the folder is flushed too: until then a power cut can
// bring the old directory entry, and so the old file, back.
TEST(AtomicSave, FolderIsFlushedAfterTheRename)
{
    const QString dir = TestPaths::ScratchDir();
    QStringList events;
    AtomicSave::SetRenameForTest([&](const QByteArray &from, const QByteArray &to) {
        events << QStringLiteral("rename ") + QFile::decodeName(to);
        return ::rename(from.constData(), to.constData());
    });
    AtomicSave::SetFolderSyncedForTest([&](const QString &folder) { events << QStringLiteral("sync ") + folder; });
    const bool one = AtomicSave::WriteFile(dir + "/f.txt", "one");
    const bool set = AtomicSave::WriteFiles({{dir + "/s.a", "a"}, {dir + "/s.b", "b"}});
    AtomicSave::SetRenameForTest({});
    AtomicSave::SetFolderSyncedForTest({});
    ASSERT_TRUE(one);
    ASSERT_TRUE(set);
    const QString folder = QFileInfo(dir + "/f.txt").absolutePath();
    EXPECT_EQ(events, (QStringList{"rename " + dir + "/f.txt", "sync " + folder, "rename " + dir + "/s.a",
                                   "rename " + dir + "/s.b", "sync " + folder}));
}

// A set replaces all its files or none: a rename failing part-way puts back
// the files already replaced and removes the ones that were new.
TEST(AtomicSave, SetIsReplacedWholeOrNotAtAll)
{
    const QString dir = TestPaths::ScratchDir() + "/set";
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(AtomicSave::WriteFile(dir + "/x.1", "old1"));
    ASSERT_TRUE(AtomicSave::WriteFile(dir + "/x.3", "old3"));
    QFile::setPermissions(dir + "/x.1", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (int failAt = 1; failAt <= 3; ++failAt) {
        AtomicSave::SetRenameForTest(NthRenameFails(failAt, ENOSPC));
        QString failed, error;
        const bool ok = AtomicSave::WriteFiles({{dir + "/x.1", "new1"}, {dir + "/x.2", "new2"}, {dir + "/x.3", "new3"}},
                                               &failed, &error);
        AtomicSave::SetRenameForTest({});
        EXPECT_FALSE(ok);
        EXPECT_EQ(failed, dir + QStringLiteral("/x.%1").arg(failAt));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(QDir(dir).entryList(QDir::Files), (QStringList{"x.1", "x.3"})) << failAt;
        QFile a(dir + "/x.1"), c(dir + "/x.3");
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), "old1");
        EXPECT_EQ(c.readAll(), "old3");
    }
    ASSERT_TRUE(AtomicSave::WriteFiles({{dir + "/x.1", "new1"}, {dir + "/x.2", "new2"}}));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), (QStringList{"x.1", "x.2", "x.3"}));
    // The replaced file keeps the permissions of the old one.
    EXPECT_FALSE(QFile::permissions(dir + "/x.1") & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

// On a file system without hard links (a FAT stick, many shares) the old
// files are kept as copies; a set whose save fails puts them back exactly as
// they were: bytes, mode and time, so that every account that read the card
// before reads it still, and a later save keeps that mode too.
TEST(AtomicSave, FailedSetWithoutHardLinksLeavesItsFilesAsTheyWere)
{
    const QString dir = TestPaths::ScratchDir() + "/nolinks";
    ASSERT_TRUE(QDir().mkpath(dir));
    const QStringList names = {"card.ecg", "card.hdr", "card.grn"};
    const mode_t modes[] = {0644, 0640, 0664};
    for (int i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(AtomicSave::WriteFile(dir + "/" + names[i], "old" + QByteArray::number(i)));
        ASSERT_EQ(::chmod(QFile::encodeName(dir + "/" + names[i]).constData(), modes[i]), 0);
        const timespec times[2] = {{1500000000, 0}, {1500000000 + i, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dir + "/" + names[i]).constData(), times, 0), 0);
    }
    const auto stats = [&] {
        std::vector<struct stat> all(size_t(names.size()));
        for (int i = 0; i < names.size(); ++i)
            ::stat(QFile::encodeName(dir + "/" + names[i]).constData(), &all[size_t(i)]);
        return all;
    };
    AtomicSave::TFileSet set;
    for (int i = 0; i < names.size(); ++i)
        set.push_back({dir + "/" + names[i], "new" + QByteArray::number(i)});
    for (int failAt = 2; failAt <= 3; ++failAt) {
        SCOPED_TRACE(failAt);
        AtomicSave::SetRenameForTest(NthRenameFails(failAt, EIO));
        bool ok = true;
        ASSERT_TRUE(RefusedCalls::Run(RefusedCalls::HardLinks, [&] { ok = AtomicSave::WriteFiles(set); }));
        AtomicSave::SetRenameForTest({});
        EXPECT_FALSE(ok);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), (QStringList{"card.ecg", "card.grn", "card.hdr"}));
        const std::vector<struct stat> after = stats();
        for (int i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i].toStdString());
            EXPECT_EQ(TestFiles::ReadBytes(dir + "/" + names[i]), "old" + QByteArray::number(i));
            EXPECT_EQ(after[size_t(i)].st_mode & 07777, modes[i]);
            EXPECT_EQ(after[size_t(i)].st_mtim.tv_sec, 1500000000 + i);
        }
    }
    bool ok = false;
    ASSERT_TRUE(RefusedCalls::Run(RefusedCalls::HardLinks, [&] { ok = AtomicSave::WriteFiles(set); }));
    EXPECT_TRUE(ok);
    const std::vector<struct stat> saved = stats();
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(TestFiles::ReadBytes(dir + "/" + names[i]), "new" + QByteArray::number(i));
        EXPECT_EQ(saved[size_t(i)].st_mode & 07777, modes[i]);
    }
}

// A FAT or exFAT stick mounted through FUSE keeps no modes or times, and
// answers ENOSYS to a change of either, and has neither the rename flag
// nor hard links: a file, a set and a new file are saved there all the same.
TEST(AtomicSave, SavesWhereModesCannotBeSet)
{
    const QString dir = TestPaths::ScratchDir() + "/fatstick";
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(AtomicSave::WriteFile(dir + "/one.vorn", "old"));
    AtomicSave::TFileSet set{{dir + "/card.ecg", "new0"}, {dir + "/card.hdr", "new1"}};
    for (const auto &[path, bytes] : set)
        ASSERT_TRUE(AtomicSave::WriteFile(path, "old"));
    bool one = false, both = false, fresh = false;
    QString error;
    ASSERT_TRUE(RefusedCalls::Run(RefusedCalls::Modes | RefusedCalls::HardLinks | RefusedCalls::RenameFlags, [&] {
        one = AtomicSave::WriteFile(dir + "/one.vorn", "new", &error);
        both = AtomicSave::WriteFiles(set);
        fresh = AtomicSave::WriteFile(dir + "/fresh.vorn", "fresh");
    }));
    EXPECT_TRUE(one) << error.toStdString();
    EXPECT_TRUE(both);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(TestFiles::ReadBytes(dir + "/one.vorn"), "new");
    EXPECT_EQ(TestFiles::ReadBytes(dir + "/card.ecg"), "new0");
    EXPECT_EQ(TestFiles::ReadBytes(dir + "/card.hdr"), "new1");
    EXPECT_EQ(TestFiles::ReadBytes(dir + "/fresh.vorn"), "fresh");
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"card.ecg", "card.hdr", "fresh.vorn", "one.vorn"}));
}

// A save into a share whose server dies while it holds the write fails, and
// its temporary file cannot be removed then; once the share is back, the
// next file made in that folder removes it, so nothing of the failed save
// stays on the server.
TEST(AtomicSave, TemporaryOfASaveIntoAShareThatDiedGoesOnceTheShareIsBack)
{
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    const QString card = share.Folder() + "/card.vorn";
    share.Stall();
    std::future<bool> saved = std::async(std::launch::async, [&] {
        QString error;
        return AtomicSave::WriteFile(card, QByteArray(4096, 'c'), &error);
    });
    ASSERT_TRUE(TestWait::WaitFor([&] { return share.Holding(); }, 30000));
    share.Die();
    EXPECT_FALSE(saved.get());
    // Left on the server, out of reach while the share is gone.
    EXPECT_EQ(QDir(share.Kept()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    ASSERT_TRUE(share.Revive()) << share.Error.toStdString();
    QString error;
    ASSERT_TRUE(AtomicSave::WriteFile(share.Folder() + "/other.vorn", "other", &error)) << error.toStdString();
    EXPECT_EQ(QDir(share.Kept()).entryList(QDir::Files | QDir::Hidden), QStringList{"other.vorn"});
}

// Streamed sets (contents written in chunks, too large to hold): a producer
// that gives up, or a rename that fails, leaves every old file and no
// temporary one.
TEST(AtomicSave, StreamedSetIsReplacedWholeOrNotAtAll)
{
    const QString dir = TestPaths::ScratchDir() + "/streams";
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(AtomicSave::WriteFile(dir + "/r.raw", "old raw"));
    auto chunked = [](const QByteArray &text) -> AtomicSave::TProducer {
        return [text](const AtomicSave::TWriteFunction &write, QString &) {
            for (qsizetype at = 0; at < text.size(); at += 3)
                if (!write(text.constData() + at, std::min<qsizetype>(3, text.size() - at)))
                    return false;
            return true;
        };
    };
    const AtomicSave::TProducer givesUp = [](const AtomicSave::TWriteFunction &write, QString &reason) {
        write("partial", 7);
        reason = QStringLiteral("stopped");
        return false;
    };
    QString failed, error;
    EXPECT_FALSE(AtomicSave::WriteStreams({{dir + "/r.raw", chunked("new raw data")}, {dir + "/r.wav", givesUp}},
                                          &failed, &error));
    EXPECT_EQ(failed, dir + "/r.wav");
    EXPECT_EQ(error, QStringLiteral("stopped"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"r.raw"});

    AtomicSave::SetRenameForTest(NthRenameFails(2, ENOSPC));
    const bool renamed =
        AtomicSave::WriteStreams({{dir + "/r.raw", chunked("new raw data")}, {dir + "/r.wav", chunked("wav")}});
    AtomicSave::SetRenameForTest({});
    EXPECT_FALSE(renamed);
    QFile raw(dir + "/r.raw");
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), QByteArray("old raw"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"r.raw"});

    ASSERT_TRUE(AtomicSave::WriteStreams({{dir + "/r.raw", chunked("new raw data")}, {dir + "/r.wav", chunked("")}}));
    raw.close();
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), QByteArray("new raw data"));
    EXPECT_EQ(QFileInfo(dir + "/r.wav").size(), 0);
}

// A link at the path: a save of a file that was opened through it writes
// the file it leads to; a new file replaces the link itself and leaves that
// file alone, also as part of a set and when the link leads nowhere.
TEST(AtomicSave, ALinkAtThePathIsFollowedOrReplacedAsAsked)
{
    const QString dir = TestPaths::ScratchDir();
    QDir().mkpath(dir + "/other");
    const QString target = dir + "/other/t.raw", link = dir + "/l.raw", link2 = dir + "/l.wav";
    auto read = [](const QString &p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    };
    ASSERT_TRUE(AtomicSave::WriteFile(target, "other"));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(AtomicSave::WriteFile(link, "followed"));
    EXPECT_EQ(read(target), "followed");
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    ASSERT_TRUE(AtomicSave::CanWrite(link, nullptr, AtomicSave::TLinks::ReplaceEntry));
    ASSERT_TRUE(AtomicSave::WriteFile(link, "new", nullptr, {}, AtomicSave::TLinks::ReplaceEntry));
    EXPECT_EQ(read(target), "followed");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(read(link), "new");

    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(QFile::link(dir + "/nowhere", link2));
    const AtomicSave::TProducer text = [](const AtomicSave::TWriteFunction &write, QString &) {
        return write("streamed", 8);
    };
    ASSERT_TRUE(AtomicSave::WriteStreams({{link, text}, {link2, text}}, nullptr, nullptr,
                                         AtomicSave::TLinks::ReplaceEntry));
    EXPECT_EQ(read(target), "followed");
    EXPECT_FALSE(QFileInfo::exists(dir + "/nowhere"));
    for (const QString &p : {link, link2}) {
        EXPECT_FALSE(QFileInfo(p).isSymLink()) << p.toStdString();
        EXPECT_EQ(read(p), "streamed");
    }
}

// Moving aside gives a file a free name and never takes one in use.
TEST(AtomicSave, MoveAsideNeverReplaces)
{
    const QString dir = TestPaths::ScratchDir();
    ASSERT_TRUE(AtomicSave::WriteFile(dir + "/a", "a"));
    ASSERT_TRUE(AtomicSave::WriteFile(dir + "/b", "b"));
    QString error;
    EXPECT_FALSE(AtomicSave::MoveAside(dir + "/a", dir + "/b", &error));
    EXPECT_EQ(error, QStringLiteral("файл уже существует"));
    EXPECT_TRUE(AtomicSave::MoveAside(dir + "/a", dir + "/c", &error));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), (QStringList{"b", "c"}));
    QFile b(dir + "/b");
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), "b");
}
