#include "platform/FileIdentity.h"
#include "platform/FileNameFit.h"
#include "platform/SystemErrorText.h"
#include "PermissionBits.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Puts the modification time back where it was, as a program that rewrites a
// file in the same clock tick leaves it.
void SetTime(const QString &path, const FileIdentity::TFileIdentity &id)
{
    struct timespec times[2] = {{id.ModifiedSec, id.ModifiedNsec}, {id.ModifiedSec, id.ModifiedNsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

TEST(FileIdentity, TellsTheFileReadFromWhateverStandsThereLater)
{
    using FileIdentity::TState;
    QTemporaryDir dir;
    const QString path = dir.filePath("card.xml");
    const QString other = dir.filePath("other.xml");
    Write(path, "first patient");
    const auto id = FileIdentity::Take(path);
    ASSERT_TRUE(id.Known);
    EXPECT_EQ(FileIdentity::Compare(id, path), TState::Same);

    // Same size, same time, other bytes: only the digest sees it.
    Write(path, "second patie!");
    SetTime(path, id);
    EXPECT_EQ(FileIdentity::Compare(id, path), TState::Changed);
    EXPECT_EQ(FileIdentity::Compare(FileIdentity::Take(path, false), path), TState::Same);

    // Replaced by another file, by a copy of the very same bytes (as a sync
    // tool puts a file back), by a link to the same bytes, then gone.
    Write(path, "first patient");
    const auto back = FileIdentity::Take(path);
    Write(other, "other patient");
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    EXPECT_EQ(FileIdentity::Compare(back, path), TState::Changed);
    Write(other, "first patient");
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    EXPECT_EQ(FileIdentity::Compare(back, path), TState::Same);
    const auto replaced = FileIdentity::Take(path);
    Write(other, "first patient");
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(other, path));
    EXPECT_EQ(FileIdentity::Compare(replaced, path), TState::Changed);
    EXPECT_FALSE(FileIdentity::Take(path).Known);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(FileIdentity::Compare(replaced, path), TState::Missing);
}

// A file that stands there but cannot be read, or a folder that may not be
// searched, is told with its reason, not taken for another file.
TEST(FileIdentity, WhatCannotBeReadIsToldWithItsReason)
{
    TPermissionBitsApply bits;
    ASSERT_TRUE(bits.Applies());
    QTemporaryDir dir;
    const QString folder = dir.filePath("cards");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/card.xml";
    Write(path, "first patient");
    const auto id = FileIdentity::Take(path);
    ASSERT_TRUE(id.Known);
    const auto noDigest = FileIdentity::Take(path, false);

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    const FileIdentity::TCheck unreadable = FileIdentity::Check(id, path);
    EXPECT_EQ(unreadable.State, FileIdentity::TState::Unreadable);
    EXPECT_EQ(unreadable.Error, EACCES);
    // Without a digest the file needs no reading: the very file is the same.
    EXPECT_EQ(FileIdentity::Check(noDigest, path).State, FileIdentity::TState::Same);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);

    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0600), 0);
    const FileIdentity::TCheck closed = FileIdentity::Check(id, path);
    int error = 0;
    const QString sibling = FileIdentity::FreeSiblingName(path, QStringLiteral("копия"), &error);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    EXPECT_EQ(closed.State, FileIdentity::TState::Unreadable);
    EXPECT_EQ(closed.Error, EACCES);
    EXPECT_TRUE(sibling.isEmpty());
    EXPECT_EQ(error, EACCES);

    const QString longName = folder + '/' + QString(245, 'x') + ".xml";
    Write(longName, "x");
    // A name too long for the tag is cut before it, so that the folder takes it.
    const QString cut = FileIdentity::FreeSiblingName(longName, QStringLiteral("копия"), &error);
    EXPECT_EQ(cut, folder + '/' + QString(238, 'x') + QStringLiteral(" (копия).xml"));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(FileIdentity::FreeSiblingName(path, QStringLiteral("копия"), &error).isEmpty());
    EXPECT_EQ(error, 0);
}

// A pipe put at a card's path has no writer: opening it to read would wait
// for one for ever, and the window with it.
TEST(FileIdentity, APipeAtThePathIsNoFileAndNothingWaitsOnIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("card.xml");
    Write(path, "first patient");
    const auto id = FileIdentity::Take(path);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    QByteArray bytes = "left";
    EXPECT_FALSE(FileIdentity::ReadWhole(path, bytes).Known);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(FileIdentity::Take(path).Known);
    EXPECT_EQ(FileIdentity::Compare(id, path), FileIdentity::TState::Changed);
}

TEST(FileIdentity, FreeSiblingNameOverwritesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Иванов И.И. 2026.xml");
    Write(path, "x");
    const QString first = FileIdentity::FreeSiblingName(path, QStringLiteral("копия"));
    EXPECT_EQ(first, dir.filePath("Иванов И.И. 2026 (копия).xml"));
    Write(first, "y");
    EXPECT_EQ(FileIdentity::FreeSiblingName(path, QStringLiteral("копия")), dir.filePath("Иванов И.И. 2026 (копия 2).xml"));
    // A dangling link holds its name too.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("Иванов И.И. 2026 (копия 2).xml")));
    EXPECT_EQ(FileIdentity::FreeSiblingName(path, QStringLiteral("копия")), dir.filePath("Иванов И.И. 2026 (копия 3).xml"));
}

// Names the program makes from a long name fit the folder: cut before the
// tag by whole letters (a letter is never split into bytes), kept apart by
// number, and fitting also with the longest suffix asked for.
TEST(FileIdentity, FreeSiblingNameOfALongNameFitsTheFolder)
{
    QTemporaryDir dir;
    QString emoji = QString(60, QChar(0x0416));
    for (int i = 0; i < 30; ++i)
        emoji += QString::fromUcs4(U"\U0001F600", 1);
    struct TCase {
        const char *What;
        QString Base;
        QString Suffix;
        qsizetype Longest;
    };
    const TCase cases[] = {
        {"Latin letters", QString(248, QLatin1Char('a')), QStringLiteral(".xml"), 0},
        {"two-byte letters", QString(124, QChar(0x0416)), QStringLiteral(".vorn"), 0},
        {"letters of four bytes, a longer suffix asked for", emoji, QStringLiteral(".c"), 4},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        const QString &base = c.Base;
        const QString path = dir.filePath(base + c.Suffix);
        Write(path, "x");
        QStringList made;
        for (int round = 0; round < 2; ++round) {
            int error = -1;
            const QString name = FileNameFit::FreeSiblingName(
                path, QStringLiteral("сохранено"), [](const QString &) { return true; }, &error, c.Longest);
            ASSERT_FALSE(name.isEmpty());
            EXPECT_EQ(error, 0);
            const QString file = QFileInfo(name).fileName();
            const qsizetype suffixBytes = std::max<qsizetype>(QFile::encodeName(c.Suffix).size(), c.Longest);
            const QString stem = file.chopped(c.Suffix.size());
            EXPECT_LE(QFile::encodeName(stem).size() + suffixBytes, 255) << file.toStdString();
            EXPECT_TRUE(file.endsWith(c.Suffix));
            const QString tag = round == 0 ? QStringLiteral(" (сохранено)") : QStringLiteral(" (сохранено 2)");
            ASSERT_TRUE(stem.endsWith(tag)) << file.toStdString();
            const QString kept = stem.chopped(tag.size());
            EXPECT_TRUE(base.startsWith(kept));
            EXPECT_FALSE(kept.isEmpty() || kept.back().isHighSurrogate()) << "a letter split";
            EXPECT_FALSE(made.contains(name));
            made << name;
            Write(name, "y");
        }
    }
    // A tag that alone is too long for the folder: no name, and why.
    int error = 0;
    EXPECT_TRUE(FileIdentity::FreeSiblingName(dir.filePath("a.xml"), QString(300, QLatin1Char('t')),
                                              [](const QString &) { return true; }, &error)
                    .isEmpty());
    EXPECT_EQ(error, ENAMETOOLONG);
}

// A second name for an open file is that very file, whatever stands at the
// name it was opened under by then; a name taken is never replaced.
TEST(FileIdentity, SecondNameIsTheOpenFileAndReplacesNothing)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("запись.raw"), second = dir.filePath("запись (сохранено).raw");
    Write(first, "the recording shown");
    QFile open(first);
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));
    // Another file put at the name meanwhile.
    Write(dir.filePath("other"), "another exam");
    ASSERT_EQ(::rename(QFile::encodeName(dir.filePath("other")).constData(), QFile::encodeName(first).constData()), 0);
    int error = -1;
    ASSERT_TRUE(FileNameFit::SecondName(open.handle(), second, &error));
    EXPECT_EQ(error, 0);
    QFile made(second);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_EQ(made.readAll(), QByteArray("the recording shown"));
    EXPECT_FALSE(FileNameFit::SecondName(open.handle(), first, &error));
    EXPECT_EQ(error, EEXIST);
    QFile other(first);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("another exam"));
}

TEST(SystemErrorText, CausesAreToldInRussian)
{
    EXPECT_EQ(SystemErrorText::ForErrno(ENOSPC), QStringLiteral("недостаточно места на диске"));
    EXPECT_EQ(SystemErrorText::ForErrno(EHOSTDOWN), QStringLiteral("компьютер недоступен"));
    EXPECT_EQ(SystemErrorText::ForErrno(4095), QStringLiteral("системная ошибка 4095"));
    // What a save meets on a stick through FUSE or a share is told in words.
    for (const int err : {ENOSYS, EOPNOTSUPP, ENOTSUP, EMLINK, EBADF, ENOLCK, EOVERFLOW, EUCLEAN, EREMOTEIO, EPROTO})
        EXPECT_FALSE(SystemErrorText::ForErrno(err).startsWith(QStringLiteral("системная ошибка"))) << err;

    QTemporaryDir dir;
    QFile missing(dir.filePath("no/such/file"));
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
    EXPECT_EQ(SystemErrorText::ForFile(missing), QStringLiteral("файл или папка не найдены"));
    if (::geteuid() != 0) {
        const QString locked = dir.filePath("locked");
        Write(locked, "x");
        QFile::setPermissions(locked, QFileDevice::ReadOwner);
        QFile f(locked);
        EXPECT_FALSE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(SystemErrorText::ForFile(f), QStringLiteral("нет прав доступа"));
    }
    QFile full(QStringLiteral("/dev/full"));
    if (full.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        full.write(QByteArray(16, 'x'));
        EXPECT_EQ(SystemErrorText::ForFile(full), QStringLiteral("недостаточно места на диске"));
    }
}
