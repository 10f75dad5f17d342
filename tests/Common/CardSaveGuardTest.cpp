/*
 * Checks how a card kept in several files is recognised again before it is written over, and what
 * the user is told about it. A test builds a small set in a temporary directory, records it with
 * TakeIdentity, changes the disk and then asks Decide, Check or ReadUnchanged how the disk
 * compares. The identity has to be taken before the change, because it is the reference for the
 * later answers. The question and notice texts are compared in Russian, and one of them also
 * depends on which windows have registered a card as open.
 */
#include "Common/CardSaveGuard.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <cerrno>

namespace {

// Creates the file or cuts an old one to nothing first. A failed ASSERT returns from this helper
// alone, so the calling test is marked failed but still runs on.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

// A set of three files, of which the third did not exist when it was read.
TEST(CardSaveGuard, DecidesBySetAsAWhole)
{
    using CardSaveGuard::TDecision;
    // The contents decide, not whether it is the very same file: "INF" in place of "inf" has the
    // same length yet gives SaveBeside, while deleting a.inf and writing "inf" again gives Save.
    // Foreign data outweighs a loss: in the last case a.ecg is gone, which alone would mean
    // SaveWhole, but the new a.rr turns the answer into SaveBeside.
    struct Case {
        const char *what;
        std::function<void(const QString &dir)> change;
        TDecision expected;
    };
    const std::vector<Case> cases = {
        {"untouched", [](const QString &) {}, TDecision::Save},
        {"one file deleted", [](const QString &d) { QFile::remove(d + "/a.inf"); }, TDecision::SaveWhole},
        {"all deleted", [](const QString &d) { QFile::remove(d + "/a.ecg"); QFile::remove(d + "/a.inf"); },
         TDecision::SaveWhole},
        {"one file replaced", [](const QString &d) { QFile::remove(d + "/a.inf"); Write(d + "/a.inf", "INF"); },
         TDecision::SaveBeside},
        {"one file put back as a copy of its bytes",
         [](const QString &d) { QFile::remove(d + "/a.inf"); Write(d + "/a.inf", "inf"); }, TDecision::Save},
        {"a file the set lacked appeared", [](const QString &d) { Write(d + "/a.rr", "other patient"); },
         TDecision::SaveBeside},
        {"deleted and another put beside", [](const QString &d) { QFile::remove(d + "/a.ecg"); Write(d + "/a.rr", "x"); },
         TDecision::SaveBeside},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        Write(dir.filePath("a.ecg"), "ecg");
        Write(dir.filePath("a.inf"), "inf");
        // a.rr is listed although it is not on the disk. Its absence becomes part of the identity,
        // and that is what makes its later appearance count as a change.
        const auto known = CardSaveGuard::TakeIdentity({dir.filePath("a.ecg"), dir.filePath("a.inf"), dir.filePath("a.rr")});
        c.change(dir.path());
        EXPECT_EQ(CardSaveGuard::Decide(known), c.expected) << c.what;
    }
}

// What a road that takes the files away as they are gets: the bytes the
// card read, or nothing when any file is no longer those bytes.
TEST(CardSaveGuard, ReadsTheSetOnlyWhileItHoldsTheBytesRead)
{
    struct Case {
        const char *what;
        std::function<void(const QString &dir)> change;
        bool read;
    };
    // Builds the new file beside the old one and renames it in, so the path ends up holding a
    // different file and not the old one rewritten. QFile::rename does not overwrite, hence the
    // remove before it. "fni" has the length and letters of "inf", so a comparison of sizes could
    // not tell them apart.
    const auto replace = [](const QString &d, const QByteArray &bytes) {
        Write(d + "/new.inf", bytes);
        ASSERT_TRUE(QFile::remove(d + "/a.inf"));
        ASSERT_TRUE(QFile::rename(d + "/new.inf", d + "/a.inf"));
    };
    const std::vector<Case> cases = {
        {"untouched", [](const QString &) {}, true},
        {"a copy with the same bytes put in its place", [&](const QString &d) { replace(d, "inf"); }, true},
        {"another file put in its place", [&](const QString &d) { replace(d, "fni"); }, false},
        {"rewritten in place", [](const QString &d) { Write(d + "/a.inf", "fni"); }, false},
        {"a link to the same bytes", [](const QString &d) {
             // Read through the link, the bytes would match. The expected refusal shows that a
             // link standing where a file was read counts as a change by itself.
             Write(d + "/elsewhere.inf", "inf");
             QFile::remove(d + "/a.inf");
             ASSERT_TRUE(QFile::link(d + "/elsewhere.inf", d + "/a.inf"));
         }, false},
        {"one file deleted", [](const QString &d) { QFile::remove(d + "/a.inf"); }, false},
        {"a file the set lacked appeared", [](const QString &d) { Write(d + "/a.rr", "other patient"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        Write(dir.filePath("a.ecg"), "ecg");
        Write(dir.filePath("a.inf"), "inf");
        const auto known = CardSaveGuard::TakeIdentity({dir.filePath("a.ecg"), dir.filePath("a.inf"), dir.filePath("a.rr")});
        c.change(dir.path());
        CardSaveGuard::TFileBytes bytes;
        ASSERT_EQ(CardSaveGuard::ReadUnchanged(known, bytes), c.read);
        if (c.read) {
            // The absent a.rr gets no entry, not even an empty one.
            const CardSaveGuard::TFileBytes expected{{dir.filePath("a.ecg"), "ecg"}, {dir.filePath("a.inf"), "inf"}};
            EXPECT_EQ(bytes, expected);
        } else {
            // One changed file empties the whole result, although a.ecg could still be read as
            // before.
            EXPECT_TRUE(bytes.empty());
        }
    }
}

TEST(CardSaveGuard, TheOverwriteQuestionNamesAWindowThatHasTheCardOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("card.xml");
    Write(path, "x");
    // The window below has the card open through this link while the question is asked about the
    // real path, so the two names must be matched as one file.
    ASSERT_TRUE(QFile::link(path, dir.filePath("link.xml")));
    const QString plain = QStringLiteral("Файл карты уже присутствует. Перезаписать?\n") + path;
    EXPECT_EQ(CardSaveGuard::OverwriteQuestion(path), plain);
    bool modified = false;
    {
        auto window = std::make_unique<QObject>();
        // Both callbacks are asked again at each question: setting modified below changes the text
        // with no second registration.
        CardSaveGuard::RegisterOpenCard(window.get(), [&] { return dir.filePath("link.xml"); }, [&] { return modified; });
        // An empty optional means that no window has the card open; false means that one has it
        // open without unsaved changes.
        EXPECT_EQ(CardSaveGuard::OpenCardModified(path), std::optional<bool>(false));
        EXPECT_TRUE(CardSaveGuard::OverwriteQuestion(path).startsWith(plain + "\n\nЭта карта открыта в окне программы."));
        modified = true;
        EXPECT_TRUE(CardSaveGuard::OverwriteQuestion(path).contains("несохранённые изменения"));
        // A writer replaces a link at its path, not the card the window has
        // open through it.
        EXPECT_EQ(CardSaveGuard::OverwriteQuestion(dir.filePath("link.xml")),
                  QStringLiteral("Файл карты уже присутствует. Перезаписать?\n") + dir.filePath("link.xml"));
        EXPECT_EQ(CardSaveGuard::OpenCardModified(dir.filePath("other.xml")), std::nullopt);
    }
    // Nothing unregisters the card. Destroying the window object at the end of the block has to be
    // enough.
    EXPECT_EQ(CardSaveGuard::OpenCardModified(path), std::nullopt);
}

// The notice after a save names what was found: the very files gone, or the
// file that could not be read and why.
TEST(CardSaveGuard, TheNoticeNamesTheFilesFoundAndTheCause)
{
    QTemporaryDir dir;
    const QString ecg = dir.filePath("a.ecg"), inf = dir.filePath("a.inf"), rr = dir.filePath("a.rr");
    Write(ecg, "ecg");
    Write(inf, "inf");
    const auto known = CardSaveGuard::TakeIdentity({ecg, inf, rr});
    ASSERT_TRUE(QFile::remove(inf));
    const CardSaveGuard::TVerdict gone = CardSaveGuard::Check(known);
    EXPECT_EQ(gone.Decision, CardSaveGuard::TDecision::SaveWhole);
    EXPECT_EQ(gone.Missing, QStringList{inf});
    // With a.ecg as both the card and the saved path, the notice may name the lost a.inf and
    // nothing else.
    const QString removed = CardSaveGuard::NoticeText(gone, ecg, ecg);
    EXPECT_TRUE(removed.contains("\n" + inf + "\n")) << removed.toStdString();
    EXPECT_FALSE(removed.contains(ecg)) << removed.toStdString();

    // Built by hand, so the text for EACCES is checked without needing a file that really cannot
    // be read, which a run as root would not get from permissions.
    const CardSaveGuard::TVerdict unreadable{CardSaveGuard::TDecision::SaveBeside, {}, ecg, EACCES, {}};
    EXPECT_EQ(CardSaveGuard::NoticeText(unreadable, ecg, dir.filePath("a (сохранено).ecg")),
              "Файл карты не удаётся прочитать (нет прав доступа):\n" + ecg
                  + "\n\nПроверить, что это та же карта, нельзя; чтобы ничего не затереть, карта сохранена в "
                    "новый файл:\n"
                  + dir.filePath("a (сохранено).ecg"));
    EXPECT_EQ(CardSaveGuard::BesideFailure(unreadable, "x"), "файл карты не удаётся прочитать: нет прав доступа");
    // A verdict without an error of its own falls back to the caller's text.
    EXPECT_EQ(CardSaveGuard::BesideFailure({}, "x"), "x");
}
