// A card made from a recorder (an ECG card from a read-out, a BP card from
// the BP recorder) over a card the user agreed to replace, while another
// workstation (a program with a settings folder of its own) that had that
// card open saves its edit, at a seeded moment of the making: before it
// begins, or held at a seeded step of its write and let go at once or once
// the other has waited or saved. The card's lock keeps the two apart and
// each looks at the card again under it: both cards end in files (one in
// place, the other beside it under "(сохранено)"), each side tells truly
// which went where, and nothing of either program is left.
#include "CardTestUtil.h"
#include "TestSkip.h"

#include "BpCardBuilder.h"
#include "CallKill.h"
#include "ChildProcess.h"
#include "RaceChild.h"
#include "RecorderImage.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "Common/AppMessageBox.h"
#include "Common/AtomicSave.h"
#include "Common/CardSaveGuard.h"
#include "Common/ConfigFileFormat.h"
#include "bpdata/PresCardDocument.h"
#include "bplink/PresCardWriter.h"
#include "card/CreateCardPack.h"
#include "platform/CardLock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <random>

using namespace CardTest;
using namespace CallKill;
using namespace RaceChild;

namespace {

constexpr char kGoVar[] = "VORN_MADERACE_GO";
constexpr char kKindVar[] = "VORN_MADERACE_KIND";
enum TKind { EcgCard = 0, BpCard = 1 };

// Beside the go file, what the other has reached: waiting for the card's
// lock, or saved.
const QString kWaitingMark = QStringLiteral(".waiting");
const QString kSavedMark = QStringLiteral(".saved");

const QString kOld = QStringLiteral("Заключение прежней карты");
const QString kSecond = QStringLiteral("Заключение второй рабочей станции");

QString CardIn(const QString &dir, TKind kind)
{
    return dir + (kind == EcgCard ? QStringLiteral("/card.vorn") : QStringLiteral("/card.bpm"));
}

QStringList MadeInfo(const QString &name)
{
    return {QStringLiteral("Режим_исследования=24"), QStringLiteral("Дата_начала=05-03-24"),
            QStringLiteral("Метка_файла=VORN"), QStringLiteral("Время_начала=09:30"), QStringLiteral("Имя=") + name};
}

// The conclusion of the card at `path`: the new card's is empty.
QString ReportOf(TKind kind, const QString &path)
{
    if (kind == EcgCard) {
        TEcgCard card;
        if (card.LoadCard(path, true) != 0)
            return QStringLiteral("(not read: ") + card.GetLastError() + QLatin1Char(')');
        return card.GetReportText();
    }
    TPresCardDocument card;
    if (!card.LoadPresCard(path))
        return QStringLiteral("(not read: ") + card.LoadErrorText + QLatin1Char(')');
    return card.Header.Report;
}

void WriteTemplate(TKind kind, const QString &dir)
{
    const QString path = CardIn(dir, kind);
    if (kind == EcgCard) {
        QStringList info = MadeInfo(QStringLiteral("Прежний"));
        TCreateCardPack().CreateEcgCard(path, RecorderImage::MakeContent(30, 3, 7).Streams(), 1, info);
        TEcgCard card;
        ASSERT_EQ(card.LoadCard(path, true), 0) << card.GetLastError().toStdString();
        card.SetReportText(kOld);
        ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
        return;
    }
    BpCardBuilder built = BpCardBuilder::Kx40Card();
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 30, 0));
    for (int i = 0; i < 6; ++i)
        built.Records.push_back(BpCardBuilder::Measurement(start.addSecs(i * 1800), 120 + i, 80 - i, 70 + i));
    ASSERT_EQ(built.WriteTo(dir), path);
    TPresCardDocument card;
    ASSERT_TRUE(card.LoadPresCard(path));
    card.Header.Report = kOld;
    card.CardModified = true;
    ASSERT_TRUE(card.SaveCard().Ok);
}

void CopyFolder(const QString &from, const QString &to)
{
    ASSERT_TRUE(QDir().mkpath(to));
    for (const QString &name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name));
}

// What this program's making of the card gave: the file made, and what it
// told of it.
struct TMade {
    bool Ok = false;
    QString File;
    QString Told;
};

TMade Make(TKind kind, const QString &path, const CardSaveGuard::TCardFiles &agreed)
{
    TMade made;
    if (kind == EcgCard) {
        TCreateCardPack pack;
        pack.Agreed = agreed;
        QStringList info = MadeInfo(QStringLiteral("Новый"));
        try {
            pack.CreateEcgCard(path, RecorderImage::MakeContent(30, 3, 11).Streams(), 1, info);
            made.Ok = true;
        } catch (const TCreateCardError &e) {
            made.Told = e.Message();
        }
        made.File = pack.CardFileName;
        if (made.Ok)
            made.Told = pack.BesideNotice;
        return made;
    }
    QStringList boxes;
    const AppMessageBox::THook old = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    TRegAdDescription page;
    page.PatientName = QStringLiteral("Новый");
    made.File = path;
    made.Ok = PresCardWriter::CreateCardFile(nullptr, path, page, TBpRecorderData{}, TConfigFile{}, agreed,
                                             &made.File) == 1;
    AppMessageBox::SetHook(old);
    made.Told = boxes.join(QStringLiteral("\n\n"));
    return made;
}

QProcessEnvironment ChildEnv(TKind kind, const QString &dir, const QString &config, const QString &go)
{
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kKindVar), QString::number(kind));
    env.insert(QString::fromLatin1(kDirVar), dir);
    env.insert(QString::fromLatin1(kConfigVar), config);
    env.insert(QString::fromLatin1(kGoVar), go);
    return env;
}

struct TTally {
    int MadeInPlace = 0, MadeBeside = 0, SecondWaited = 0;
};

// The steps of one making's write (AtomicSave's), counted once.
int MakingSteps(TKind kind, const QString &templ)
{
    const QString dir = TestPaths::ScratchDir() + QStringLiteral("/card");
    CopyFolder(templ, dir);
    int steps = 0;
    AtomicSave::SetStepForTest([&steps](AtomicSave::TStep) { ++steps; });
    const TMade made = Make(kind, CardIn(dir, kind), CardSaveGuard::AgreedIdentity(CardIn(dir, kind)));
    AtomicSave::SetStepForTest({});
    EXPECT_TRUE(made.Ok) << made.Told.toStdString();
    EXPECT_TRUE(made.Told.isEmpty()) << made.Told.toStdString();
    return steps;
}

void Round(TKind kind, const QString &root, const QString &templ, int steps, std::mt19937 &rng, int round,
           TTally &tally)
{
    // 0: the other's save is done before the making begins; else the making
    // is held at its step `at`.
    const int at = std::uniform_int_distribution<int>(0, steps)(rng);
    const bool atOnce = rng() % 2 == 0;
    SCOPED_TRACE(testing::Message() << "round " << round << ": the making held at its step " << at << " of "
                                    << steps << (atOnce ? ", let go at once" : ", let go after the other"));
    const QString dir = root + QStringLiteral("/round") + QString::number(round);
    const QString configB = TestPaths::ScratchDir(), go = TestPaths::ScratchDir() + QStringLiteral("/go");
    CopyFolder(templ, dir);
    const QString path = CardIn(dir, kind);

    TChild b;
    ChildProcess::StartTest(b.Process, QStringLiteral("MadeCardLockRaceChild.Second"),
                            ChildEnv(kind, dir, configB, go));
    ASSERT_TRUE(b.Has("LOADED")) << b.Output.toStdString();
    // The user agrees to replace the card as it stands now.
    const CardSaveGuard::TCardFiles agreed = CardSaveGuard::AgreedIdentity(path);
    // Told at a step of the making, on whatever thread writes it (a BP
    // card is written off the window's thread): the child's pipe belongs
    // to this thread, so what the other has reached is seen by its marks.
    const auto letGo = [&] {
        EXPECT_TRUE(TestFiles::WriteBytes(go, {}));
        if (!atOnce) {
            EXPECT_TRUE(TestWait::WaitFor(
                [&] { return QFileInfo::exists(go + kWaitingMark) || QFileInfo::exists(go + kSavedMark); },
                120000));
        }
    };
    if (at == 0) {
        letGo();
        EXPECT_TRUE(b.Has("SAVED")) << b.Output.toStdString();
    }
    int step = 0;
    AtomicSave::SetStepForTest([&](AtomicSave::TStep) {
        if (++step == at)
            letGo();
    });
    const TMade made = Make(kind, path, agreed);
    AtomicSave::SetStepForTest({});
    EXPECT_TRUE(b.Has("SAVED")) << b.Output.toStdString();
    EXPECT_TRUE(b.End());
    EXPECT_TRUE((ChildProcess::TResult{true, b.Process.exitCode(), b.Output}.Passed())) << b.Output.toStdString();

    const QList<QByteArray> saved = Told(b.Output, "SAVED").split(':');
    ASSERT_EQ(saved.value(0), "0") << "the other's save failed: "
                                   << QString::fromUtf8(QByteArray::fromHex(saved.value(2))).toStdString();
    const QString bFile = QString::fromUtf8(QByteArray::fromHex(saved.value(1)));
    if (b.Output.contains("\nWAITING"))
        ++tally.SecondWaited;
    const std::string told = "made " + made.File.toStdString() + ", told:\n" + made.Told.toStdString()
                             + "\nthe other saved to " + bFile.toStdString();
    ASSERT_TRUE(made.Ok) << told;

    // Both in files: the new card (no conclusion) and the other's edit.
    EXPECT_EQ(ReportOf(kind, made.File).toStdString(), "") << told;
    EXPECT_EQ(ReportOf(kind, bFile).toStdString(), kSecond.toStdString()) << told;
    EXPECT_NE(made.File, bFile) << told;
    // One of them in place, the other beside it; what each told is so.
    if (made.File == path) {
        ++tally.MadeInPlace;
        EXPECT_TRUE(made.Told.isEmpty()) << told;
        EXPECT_TRUE(QFileInfo(bFile).fileName().contains(QStringLiteral("(сохранено)"))) << told;
    } else {
        ++tally.MadeBeside;
        EXPECT_EQ(bFile, path) << told;
        EXPECT_TRUE(QFileInfo(made.File).fileName().contains(QStringLiteral("(сохранено)"))) << told;
        EXPECT_TRUE(made.Told.contains(QDir::toNativeSeparators(path) + QLatin1Char('\n'))) << told;
        EXPECT_TRUE(made.Told.endsWith(QDir::toNativeSeparators(made.File))) << told;
        EXPECT_TRUE(made.Told.contains(QStringLiteral("изменён другой программой"))) << told;
    }
    // Two cards, nothing else: no lock file, no temporary, no list.
    const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(files.size(), 2) << files.join(QLatin1Char(' ')).toStdString() << "\n" << told;
    for (const QString &name : files) {
        EXPECT_FALSE(CardLock::IsLockName(name)) << "left: " << name.toStdString() << "\n" << told;
        EXPECT_FALSE(Ours(name)) << "left: " << name.toStdString() << "\n" << told;
    }
    EXPECT_FALSE(ListLeft(configB)) << told;
}

void Rounds(TKind kind, const QString &root, unsigned seed, int rounds)
{
    TestApp::EnsureApp();
    const QString templ = TestPaths::ScratchDir();
    WriteTemplate(kind, templ);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const int steps = MakingSteps(kind, templ);
    ASSERT_GT(steps, 0);
    std::mt19937 rng(seed);
    TTally tally;
    for (int round = 1; round <= rounds && !::testing::Test::HasFailure(); ++round)
        Round(kind, root, templ, steps, rng, round, tally);
    std::printf("MADERACE: %d rounds (seed %u) | made in place %d, beside %d | the other waited %d\n", rounds, seed,
                tally.MadeInPlace, tally.MadeBeside, tally.SecondWaited);
}

} // namespace

// The other workstation: it had the card open before the making, and saves
// its edit as the card window does once told.
TEST(MadeCardLockRaceChild, Second)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by MadeCardLockRace";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    TestApp::EnsureApp();
    const TKind kind = TKind(qEnvironmentVariableIntValue(kKindVar));
    const QString path = CardIn(qEnvironmentVariable(kDirVar), kind);
    const auto waiting = [](const QString &text) {
        Say("WAITING:" + text.toUtf8().toHex());
        TestFiles::WriteBytes(qEnvironmentVariable(kGoVar) + kWaitingMark, {});
    };
    const auto saved = [] { TestFiles::WriteBytes(qEnvironmentVariable(kGoVar) + kSavedMark, {}); };
    const auto go = [] { return QFileInfo::exists(qEnvironmentVariable(kGoVar)); };
    if (kind == EcgCard) {
        TEcgCard card;
        ASSERT_EQ(card.LoadCard(path, true), 0) << card.GetLastError().toStdString();
        Say("LOADED");
        ASSERT_TRUE(TestWait::WaitFor(go, 120000));
        card.SetReportText(kSecond);
        const TEcgCard::TSaveOutcome outcome = TEcgCard::WriteSave(card.PrepareSave(QString()), {}, {}, waiting);
        const int result = card.FinishSave(outcome);
        Say("SAVED:" + QByteArray::number(result) + ':' + card.GetFileName().toUtf8().toHex() + ':'
            + card.GetLastError().toUtf8().toHex());
        saved();
        return;
    }
    TPresCardDocument card;
    ASSERT_TRUE(card.LoadPresCard(path));
    Say("LOADED");
    ASSERT_TRUE(TestWait::WaitFor(go, 120000));
    card.Header.Report = kSecond;
    card.CardModified = true;
    const TPresCardSaveResult result = card.FinishSave(TPresCardDocument::WriteSave(card.PrepareSave(), {}, {}, waiting));
    Say("SAVED:" + QByteArray(result.Ok ? "0" : "1") + ':' + result.SavedPath.toUtf8().toHex() + ':'
        + result.Cause.toUtf8().toHex());
    saved();
}

TEST(MadeCardLockRace, EcgCardFromARecorder) { Rounds(EcgCard, TestPaths::ScratchDir(), 1401, 20); }

TEST(MadeCardLockRace, BpCardFromARecorder) { Rounds(BpCard, TestPaths::ScratchDir(), 1402, 20); }

// No card stood at the name when the making was asked for (no question),
// and another program's card came there before the new one was written:
// it is kept as it came, the new card goes beside it and the user is told
// so; where none came, the new card is made in place, with nothing told.
TEST(MadeCardLockRace, ACardThatAppearsWhileTheNewIsMadeIsKept)
{
    TestApp::EnsureApp();
    for (const TKind kind : {EcgCard, BpCard})
        for (const bool appears : {true, false}) {
            SCOPED_TRACE(testing::Message() << (kind == EcgCard ? "ECG card" : "BP card")
                                            << (appears ? ", another appears" : ", none appears"));
            const QString templ = TestPaths::ScratchDir();
            WriteTemplate(kind, templ);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            const QString dir = TestPaths::ScratchDir();
            const QString path = CardIn(dir, kind);
            const CardSaveGuard::TCardFiles agreed = CardSaveGuard::AgreedIdentity(path);
            const QByteArray other = TestFiles::ReadBytes(CardIn(templ, kind));
            ASSERT_FALSE(other.isEmpty());
            if (appears) {
                ASSERT_TRUE(TestFiles::WriteBytes(path, other));
            }

            const TMade made = Make(kind, path, agreed);
            const std::string told = "made " + made.File.toStdString() + ", told:\n" + made.Told.toStdString();
            ASSERT_TRUE(made.Ok) << told;
            EXPECT_EQ(ReportOf(kind, made.File).toStdString(), "") << told;
            const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
            if (appears) {
                EXPECT_EQ(TestFiles::ReadBytes(path), other) << told;
                EXPECT_NE(made.File, path) << told;
                EXPECT_TRUE(QFileInfo(made.File).fileName().contains(QStringLiteral("(сохранено)"))) << told;
                EXPECT_TRUE(made.Told.contains(QStringLiteral("Пока создавалась карта, под её именем появился файл")))
                    << told;
                EXPECT_TRUE(made.Told.contains(QLatin1Char('\n') + QDir::toNativeSeparators(path) + QLatin1Char('\n')))
                    << told;
                EXPECT_TRUE(made.Told.endsWith(QDir::toNativeSeparators(made.File))) << told;
                EXPECT_EQ(files.size(), 2) << files.join(QLatin1Char(' ')).toStdString() << "\n" << told;
            } else {
                EXPECT_EQ(made.File, path) << told;
                EXPECT_TRUE(made.Told.isEmpty()) << told;
                EXPECT_EQ(files, QStringList{QFileInfo(path).fileName()}) << told;
            }
            for (const QString &name : files) {
                EXPECT_FALSE(CardLock::IsLockName(name)) << "left: " << name.toStdString() << "\n" << told;
                EXPECT_FALSE(Ours(name)) << "left: " << name.toStdString() << "\n" << told;
            }
        }
}
