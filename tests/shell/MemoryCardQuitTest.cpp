// SIGTERM or SIGHUP while the recorder window copies a full recording from a
// memory card whose reader holds the copy's read (or looks at the card's
// recording for the exam start): the program ends as a quit does, at once,
// without waiting for the reader; the copy's own file beside
// the card goes once the reader answers (the remover's work, the program
// having ended), and no recording is left beside the card.
#include "shell/MainUnit.h"

#include "shell/ProgramRunUnit.h"

#include "ecglink/RawFileCopyFormUnit.h"
#include "ecglink/RegEcgFormUnit.h"
#include "CalcDataWriter.h"
#include "CardReaders.h"
#include "ChildProcess.h"
#include "ModalDriver.h"
#include "RawRecordingWriter.h"
#include "RecorderImage.h"
#include "ShellTestSupport.h"
#include "StallingShare.h"
#include "TestSkip.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

using namespace ShellTest;

namespace {

constexpr uint32_t kId = 4242;
constexpr char kCardVar[] = "VORN_TEST_MEMORY_CARD";
constexpr char kCardsVar[] = "VORN_TEST_MEMORY_CARD_CARDS";
constexpr char kStallVar[] = "VORN_TEST_MEMORY_CARD_STALL";
constexpr char kHoldingVar[] = "VORN_TEST_MEMORY_CARD_HOLDING";
// "look": the exam start's look at the card's recording instead of the copy.
constexpr char kRoadVar[] = "VORN_TEST_MEMORY_CARD_ROAD";
constexpr char kReadyMark[] = "--- the copy waits on the reader ---";
constexpr char kQuitMark[] = "--- the program has quit ---";

void Say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

QByteArray RawFile()
{
    RawRecordingWriter::TKeys keys = RawRecordingWriter::V6HeaderKeys(1, 1000);
    const QByteArray header = RawRecordingWriter::Chunk(256, kId, RawRecordingWriter::TextPayload(keys));
    return header + RawRecordingWriter::V6File(kId, 1, 1000, 6000).mid(4096) + QByteArray(3 * 262144, 'R');
}

QByteArray CalcData()
{
    const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(150, 40, 5);
    return CalcDataWriter::BlockFile(kId, CalcDataWriter::SplitContent(content, 8));
}

class MemoryCardQuit : public TMainWindowTest {};

} // namespace

// The program's side of the test below: the recorder window copies the
// recording from the card; once the copy's dialog shows, the reader holds
// every read (the flag the share's server looks at is made here, so the
// copy's first read is the one held). A thread of the test's own says when
// a read is held, since the old way held the window's thread itself.
TEST_F(MemoryCardQuit, CopyEndedBySignal)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by ASignalDuringTheCopyEndsTheProgramAtOnce";
    const QString card = qEnvironmentVariable(kCardVar);
    const QString cards = qEnvironmentVariable(kCardsVar);
    const QString stall = qEnvironmentVariable(kStallVar);
    const QString holding = qEnvironmentVariable(kHoldingVar);
    TCardReaders readers({card});
    Start({});
    Form->NRegistratorForEcgMonitorsClick();
    TRegEcgForm *reg = FirstChildWindow<TRegEcgForm>(*Form);
    ASSERT_NE(reg, nullptr);
    // No recorder search: this road needs none.
    reg->TimerOnStart->stop();
    std::atomic<bool> watching{true};
    std::thread watch([&] {
        while (watching && !QFileInfo::exists(holding))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (watching)
            Say(kReadyMark);
    });
    const auto holdReads = [stall] {
        QFile flag(stall);
        flag.open(QIODevice::WriteOnly);
    };
    if (qEnvironmentVariable(kRoadVar) == QLatin1String("look")) {
        // The look reads the recording's header: held from its first read.
        holdReads();
        QTimer::singleShot(0, reg, [reg] { reg->PNGButtonImportClick(); });
    } else {
        ModalDriver::OnNext<TRawFileCopyForm>([holdReads](TRawFileCopyForm *) { holdReads(); });
        const QString cardFile = cards + QStringLiteral("/Пробный 2024-03-05 09-30-00.vorn");
        QTimer::singleShot(0, reg, [reg, cardFile] { reg->CopyImportedCardRecord(cardFile, kId); });
    }
    EXPECT_EQ(RunMainWindow(*Form), 0);
    watching = false;
    watch.join();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Form->ChildForms().isEmpty());
    Say(kQuitMark);
}

TEST_F(MemoryCardQuit, ASignalDuringTheCopyEndsTheProgramAtOnce)
{
    if (ChildProcess::IsChild())
        GTEST_SKIP();
    const struct
    {
        const char *Road;
        int Signal;
    } runs[] = {{"copy", SIGTERM}, {"copy", SIGHUP}, {"look", SIGTERM}};
    for (const auto &run : runs) {
        const int signal = run.Signal;
        SCOPED_TRACE(std::string(run.Road) + (signal == SIGTERM ? " SIGTERM" : " SIGHUP"));
        TStallingShare share;
        if (!share.Error.isEmpty())
            GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
        ASSERT_TRUE(WriteBytes(share.Kept() + QStringLiteral("/VornRawData.dat"), RawFile()));
        // The look finds the recording through the card's measurement file.
        if (QLatin1String(run.Road) == QLatin1String("look")) {
            ASSERT_TRUE(WriteBytes(share.Kept() + QStringLiteral("/VornCalcData.dat"), CalcData()));
        }
        const QString cards = Dir + QLatin1Char('/') + QLatin1String(run.Road)
            + (signal == SIGTERM ? QStringLiteral("-term") : QStringLiteral("-hup"));
        ASSERT_TRUE(QDir().mkpath(cards));
        QProcessEnvironment env;
        env.insert(QLatin1String(kRoadVar), QLatin1String(run.Road));
        env.insert(QLatin1String(kCardVar), share.Folder());
        env.insert(QLatin1String(kCardsVar), cards);
        // The server's flag of held reads, beside the mark of a held request.
        env.insert(QLatin1String(kStallVar), QFileInfo(share.HoldingMark()).dir().filePath(QStringLiteral("stall-data")));
        env.insert(QLatin1String(kHoldingVar), share.HoldingMark());

        QProcess child;
        ChildProcess::StartTest(child, QStringLiteral("MemoryCardQuit.CopyEndedBySignal"), env);
        QByteArray output;
        const auto read = [&](const char *mark, int ms) {
            return TestWait::WaitFor(
                       [&] {
                           child.waitForReadyRead(50);
                           output += child.readAll();
                           return output.contains(mark) || child.state() == QProcess::NotRunning;
                       },
                       ms)
                && output.contains(mark);
        };
        const bool ready = read(kReadyMark, 120000);
        EXPECT_TRUE(ready) << output.toStdString();
        if (ready) {
            ::kill(pid_t(child.processId()), signal);
            // The reader holds the read for as long as the test does: the
            // program must not wait for it.
            EXPECT_TRUE(read(kQuitMark, 30000)) << output.toStdString();
            EXPECT_TRUE(share.Holding());
        }
        share.Release();
        EXPECT_TRUE(child.waitForFinished(60000));
        output += child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // Nothing of the copy beside the card: no recording, no temporary.
        EXPECT_TRUE(TestWait::WaitFor(
            [&] { return QDir(cards).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty(); },
            30000))
            << QDir(cards).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
}
