// Cards kept on a share that holds their data or goes away. While the share
// holds a card's read or its save, the window keeps answering behind the
// progress window, whose "Прервать" opens nothing, or keeps the card's
// changes in its window, and leaves the file as it was. A share gone, or a
// card gone, is told by the system's cause, never as a file of an unknown
// format.
#include "shell/MainUnit.h"

#include "shell/CommandLineUnit.h"
#include "shell/SingleInstanceUnit.h"

#include "bpdata/PresCardDocument.h"
#include "bpview/PressureViewFormUnit.h"
#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/CodePage.h"
#include "Common/MailArchive.h"
#include "Common/ModalRunner.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "ecglink/RegEcgFormUnit.h"
#include "shell/CardFromRamFormUnit.h"
#include "BpCardBuilder.h"
#include "EnvScope.h"
#include "RawRecordingWriter.h"
#include "ProgressWindow.h"
#include "ShellTestSupport.h"
#include "StalledShare.h"
#include "StallingShare.h"
#include "WaitFor.h"
#include "TestSkip.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QDir>
#include <QMap>
#include <QPushButton>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace ShellTest;

namespace {

enum class TKind { Ecg, Bp };

struct TCardCase {
    const char *Name;
    TKind Kind;
};

// What a user sees of a progress window while the share holds its work:
// the window's own timers keep firing (its loop turns), the progress window
// is up with its text, and its "Прервать" can be pressed.
struct TSeen {
    bool Seen = false;
    bool Turned = false;
    bool AbortShown = false;
    bool Held = false;
    QString Line;
};

class CardOnStallingShare : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        if (!Share.Error.isEmpty())
            GTEST_SKIP() << TestSkip::kProvided << Share.Error.toStdString();
        QObject::connect(&Tick, &QTimer::timeout, [this] { ++Ticks; });
        Tick.start(5);
    }

    // The card in the share's folder: its path as the program sees it.
    QString WriteCard(TKind kind)
    {
        if (kind == TKind::Ecg)
            return WriteEcgCard(Share.Kept() + QStringLiteral("/card.vorn")) ? Share.Folder() + QStringLiteral("/card.vorn")
                                                                             : QString();
        BpCardBuilder builder = BpCardBuilder::Kx40Card();
        builder.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 131, 84, 66));
        return builder.WriteTo(Share.Kept(), QStringLiteral("exam.bpm")).isEmpty() ? QString()
                                                                                    : Share.Folder() + QStringLiteral("/exam.bpm");
    }

    // Every file the share's server keeps, with its bytes: temporary files
    // of a save included.
    QMap<QString, QByteArray> Kept() const
    {
        QMap<QString, QByteArray> files;
        for (const QString &name : QDir(Share.Kept()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            files.insert(name, ReadBytes(Share.Kept() + QLatin1Char('/') + name));
        return files;
    }

    int CardWindows() const
    {
        return int(ChildWindows<TCardView>(*Form).size() + ChildWindows<TPressureViewForm>(*Form).size());
    }

    bool CardModified() const
    {
        if (TCardView *ecg = FirstChildWindow<TCardView>(*Form))
            return ecg->IsModified();
        if (TPressureViewForm *bp = FirstChildWindow<TPressureViewForm>(*Form))
            return bp->IsCardModified();
        return false;
    }

    void EditCard()
    {
        if (TCardView *ecg = FirstChildWindow<TCardView>(*Form))
            ecg->Card()->SetInfoValue(QStringLiteral("Имя"), QStringLiteral("Петров Пётр"));
        if (TPressureViewForm *bp = FirstChildWindow<TPressureViewForm>(*Form)) {
            bp->Card()->Header.Report = QStringLiteral("Заключение врача");
            bp->CardChanged();
        }
    }

    // Once the share holds a request and the progress window is up, waits
    // for the window's loop to turn, looks, runs `meanwhile`, and presses
    // "Прервать".
    void AbortWhileHeld(TSeen &seen, std::function<void()> meanwhile = {})
    {
        StalledShare::WhenReady(
            [this] { return Share.Holding() && TestWindows::VisibleProgressWindow() != nullptr; },
            [this, &seen, meanwhile] {
                const int from = Ticks;
                StalledShare::WhenReady(
                    [this, from] { return Ticks >= from + 20; },
                    [this, &seen, meanwhile] {
                        if (meanwhile)
                            meanwhile();
                        seen.Seen = true;
                        seen.Turned = true;
                        seen.Held = Share.Holding();
                        TMessageForm *progress = TestWindows::VisibleProgressWindow();
                        if (!progress)
                            return;
                        seen.Line = progress->FirstLine();
                        QPushButton *abort = progress->AbortButton();
                        seen.AbortShown = abort && abort->isVisible() && abort->isEnabled();
                        if (abort)
                            abort->click();
                    },
                    [this] { Share.Release(); });
            },
            [this] { Share.Release(); });
    }

    TStallingShare Share;
    QTimer Tick;
    int Ticks = 0;
};

class CardOnStallingShareKinds : public CardOnStallingShare, public ::testing::WithParamInterface<TCardCase> {
};

void PrintTo(const TCardCase &c, std::ostream *os)
{
    *os << c.Name;
}

const TCardCase kCards[] = {{"EcgCardSet", TKind::Ecg}, {"BloodPressureCard", TKind::Bp}};

std::string CaseName(const ::testing::TestParamInfo<TCardCase> &info)
{
    return info.param.Name;
}

} // namespace

// The card's read held by the share: "Прервать" opens nothing and tells
// nothing, the file stays as it was. A card handed over meanwhile (a second
// start) waits its turn and opens once the held one is given up; once the
// share answers the held card opens.
TEST_P(CardOnStallingShareKinds, AnOpenTheShareHoldsIsStoppedAndOpensNothing)
{
    const QString card = WriteCard(GetParam().Kind);
    ASSERT_FALSE(card.isEmpty());
    const QString other = Dir + QStringLiteral("/other.vorn");
    ASSERT_TRUE(WriteEcgCard(other));
    const QMap<QString, QByteArray> before = Kept();
    Start({});

    Share.StallData(std::chrono::seconds(20));
    TSeen seen;
    qsizetype waiting = 0;
    int progressWindows = 0;
    AbortWhileHeld(seen, [&] {
        Form->WMCopyData(2, other);
        waiting = Form->PendingOpeningCount();
        for (QWidget *w : QApplication::topLevelWidgets())
            progressWindows += qobject_cast<TMessageForm *>(w) && w->isVisible() ? 1 : 0;
    });
    const bool opened = Form->OpenCardFile(card, nullptr);
    const bool stillHeld = Share.Holding();
    const int windowsAtStop = CardWindows();
    Share.Release();

    EXPECT_FALSE(opened);
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(progressWindows, 1);
    EXPECT_EQ(windowsAtStop, 0);
    EXPECT_TRUE(seen.Seen && seen.Turned && seen.Held);
    EXPECT_EQ(seen.Line, QStringLiteral("Чтение карты..."));
    EXPECT_TRUE(seen.AbortShown);
    EXPECT_TRUE(stillHeld);
    EXPECT_EQ(Kept(), before);
    // The card handed over opens after the one given up.
    EXPECT_TRUE(WaitUntil([&] {
        TCardView *view = FirstChildWindow<TCardView>(*Form);
        return CardWindows() == 1 && view && view->GetCardFileName() == other;
    }));
    EXPECT_EQ(Form->PendingOpeningCount(), 0);
    EXPECT_EQ(TestWindows::VisibleProgressWindow(), nullptr);
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();

    EXPECT_TRUE(Form->OpenCardFile(card, nullptr));
    EXPECT_EQ(CardWindows(), 1);
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
}

// "Сохранить изменения в карте?" → "Да" with the share holding the write:
// "Прервать" keeps the window open with its changes, tells nothing, and
// the card's files end as they were; once the share answers the same close
// saves the changes.
TEST_P(CardOnStallingShareKinds, ASaveTheShareHoldsIsStoppedAndKeepsTheChanges)
{
    const QString card = WriteCard(GetParam().Kind);
    ASSERT_FALSE(card.isEmpty());
    Start({});
    ASSERT_TRUE(Form->OpenCardFile(card, nullptr));
    ASSERT_EQ(CardWindows(), 1);
    EditCard();
    ASSERT_TRUE(CardModified());
    const QMap<QString, QByteArray> before = Kept();

    Share.Stall(std::chrono::seconds(20));
    TSeen seen;
    AbortWhileHeld(seen);
    const bool closed = Form->CloseCardWindows();
    const bool stillHeld = Share.Holding();
    Share.Release();

    EXPECT_FALSE(closed);
    EXPECT_TRUE(seen.Seen && seen.Turned && seen.Held);
    EXPECT_EQ(seen.Line, QStringLiteral("Запись карты..."));
    EXPECT_TRUE(seen.AbortShown);
    EXPECT_TRUE(stillHeld);
    EXPECT_EQ(CardWindows(), 1);
    EXPECT_TRUE(CardModified());
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("Сохранить изменения в карте?")});
    // The write the share held ends without putting anything in place.
    EXPECT_TRUE(TestWait::WaitFor([&] { return !Share.Holding() && Kept() == before; }, 30000))
        << QStringList(Kept().keys()).join(' ').toStdString();

    EXPECT_TRUE(Form->CloseCardWindows());
    EXPECT_EQ(CardWindows(), 0);
    EXPECT_NE(Kept(), before);
}

// "Переслать карту": the save asked for before the mail, held by the share,
// is stopped with "Прервать": nothing is sent, nothing is told, the card
// keeps its changes and its files end as they were.
TEST_P(CardOnStallingShareKinds, TheSaveBeforeAMailTheShareHoldsIsStoppedAndSendsNothing)
{
    const QString card = WriteCard(GetParam().Kind);
    ASSERT_FALSE(card.isEmpty());
    Start({});
    ASSERT_TRUE(Form->OpenCardFile(card, nullptr));
    EditCard();
    const QMap<QString, QByteArray> before = Kept();

    int dialogs = 0;
    ModalRunner::SetHook([&](QDialog &) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    Share.Stall(std::chrono::seconds(20));
    TSeen seen;
    AbortWhileHeld(seen);
    Form->MainToolButtonSendMailClick();
    const bool stillHeld = Share.Holding();
    Share.Release();
    ModalRunner::SetHook({});

    EXPECT_TRUE(seen.Seen && seen.Turned && seen.Held && seen.AbortShown);
    EXPECT_EQ(seen.Line, QStringLiteral("Запись карты..."));
    EXPECT_TRUE(stillHeld);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("В карту внесены изменения. Сохранить перед отправкой?")});
    EXPECT_EQ(CardWindows(), 1);
    EXPECT_TRUE(CardModified());
    EXPECT_TRUE(TestWait::WaitFor([&] { return !Share.Holding() && Kept() == before; }, 30000));
}

// The share gone while the card is open: the save is refused with the
// system's cause and the window stays with its changes.
TEST_P(CardOnStallingShareKinds, ASaveOnAShareGoneIsToldByItsCause)
{
    const QString card = WriteCard(GetParam().Kind);
    ASSERT_FALSE(card.isEmpty());
    Start({});
    ASSERT_TRUE(Form->OpenCardFile(card, nullptr));
    EditCard();
    Share.Disconnect();

    EXPECT_FALSE(Form->CloseCardWindows());
    EXPECT_EQ(CardWindows(), 1);
    EXPECT_TRUE(CardModified());
    const QStringList boxes = Boxes.Texts();
    ASSERT_EQ(boxes.size(), 2) << boxes.join('|').toStdString();
    EXPECT_TRUE(boxes.at(1).contains(QStringLiteral("нет соединения"))) << boxes.at(1).toStdString();
}

// A card handed over by a second start while its share holds everything:
// the second start never looks at the file and is done at once, and the
// running program reads it behind "Чтение карты..." with its loop turning;
// "Прервать" opens nothing and tells nothing. Once the share answers the
// same hand-over opens the card.
TEST_F(CardOnStallingShare, ACardHandedOverByASecondStartIsReadBehindTheProgressWindow)
{
    const QString card = WriteCard(TKind::Ecg);
    ASSERT_FALSE(card.isEmpty());
    Start({});
    const QString name = QStringLiteral("vorndesk-test-") + QUuid::createUuid().toString(QUuid::Id128);
    TInstanceServer server;
    ServeMainWindow(server, *Form);
    ASSERT_TRUE(server.Listen(name));
    const TCommandLineRequest request = ParseCommandLine({QStringLiteral("vorndesk"), card});
    const QMap<QString, QByteArray> before = Kept();

    // A look at the file on this thread would wait out the whole hold,
    // after which the share goes on by itself.
    constexpr auto kHold = std::chrono::seconds(20);
    Share.StallAll(kHold);
    TSeen seen;
    AbortWhileHeld(seen);
    QElapsedTimer handing;
    handing.start();
    const bool handed = HandOverToRunningInstance(request, name);
    const qint64 handOverMs = handing.elapsed();
    EXPECT_TRUE(handed);
    EXPECT_LT(handOverMs, std::chrono::milliseconds(kHold).count() / 2);
    EXPECT_TRUE(WaitUntil([&] { return seen.Seen && Form->PendingOpeningCount() == 0; }, 40000));
    const bool stillHeld = Share.Holding();
    Share.Release();

    EXPECT_TRUE(seen.Turned && seen.Held);
    EXPECT_TRUE(stillHeld);
    EXPECT_EQ(seen.Line, QStringLiteral("Чтение карты..."));
    EXPECT_TRUE(seen.AbortShown);
    EXPECT_EQ(CardWindows(), 0);
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
    EXPECT_EQ(Kept(), before);

    EXPECT_TRUE(HandOverToRunningInstance(request, name));
    EXPECT_TRUE(WaitUntil([&] { return CardWindows() == 1; }));
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cards, CardOnStallingShareKinds, ::testing::ValuesIn(kCards), CaseName);

// A card that cannot be read is told by the system's cause after the
// opening's prefix, with the file: a share gone, a file that is not there.
TEST_F(CardOnStallingShare, ACardThatCannotBeReadIsToldByItsCause)
{
    const QString onShare = WriteCard(TKind::Ecg);
    ASSERT_FALSE(onShare.isEmpty());
    Start({});
    Share.Disconnect();
    const struct {
        QString Path;
        QString Cause;
    } cases[] = {
        {onShare, QStringLiteral("нет соединения")},
        {Dir + QStringLiteral("/нет такой карты.vorn"), QStringLiteral("файл или папка не найдены")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        Boxes.Boxes.clear();
        EXPECT_FALSE(Form->OpenCardFile(c.Path, nullptr));
        EXPECT_EQ(CardWindows(), 0);
        EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("Ошибка при открытии карты:\n") + c.Cause + QStringLiteral("\n(")
                                             + c.Path + QLatin1Char(')')});
    }
}

// A dump handed over by a later start from a share gone away is told by the
// system's cause; one that is not there is told as not found.
TEST_F(CardOnStallingShare, ADumpHandedOverFromAShareGoneIsToldByItsCause)
{
    ASSERT_TRUE(WriteBytes(Share.Kept() + QStringLiteral("/exam.ram"), QByteArray(532480, '\0')));
    const QString onShare = Share.Folder() + QStringLiteral("/exam.ram");
    const QString missing = Dir + QStringLiteral("/нет такого.ram");
    Start({});
    Share.Disconnect();
    const struct {
        QString Path;
        QString Box;
    } cases[] = {
        {onShare, QStringLiteral("Ошибка при открытии файла:\nнет соединения\n(") + onShare + QLatin1Char(')')},
        {missing, QStringLiteral("Файл не найден:\n") + missing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        Boxes.Boxes.clear();
        Form->WMCopyData(2, c.Path);
        EXPECT_TRUE(WaitUntil([&] { return !Boxes.Boxes.isEmpty() && Form->PendingOpeningCount() == 0; }));
        EXPECT_EQ(Boxes.Texts(), QStringList{c.Box});
        EXPECT_TRUE(Form->ChildForms().isEmpty());
    }
}

// A host's task opens its card from a working folder on the share: the read
// the share holds is given up with "Прервать", no card window stays, and the
// host is told the task was cancelled.
TEST_F(CardOnStallingShare, AHostTasksCardTheShareHoldsIsGivenBackCancelled)
{
    ASSERT_TRUE(WriteEcgCard(Share.Kept() + QStringLiteral("/P102.r0.vorn")));
    const QString launch = Dir + QStringLiteral("/task.ini");
    ASSERT_TRUE(WriteBytes(launch, CodePage::ToCp1251(
                                       QStringLiteral("[Context]\r\nSignature=Vorntact\r\nModality=Vorn\r\nDirectory=")
                                       + Share.Folder()
                                       + QStringLiteral("\r\nOperation=Open\r\nExistingFilePrefix=P102\r\n"
                                                        "UseFileRevision=r0\r\nFileExtension=.vorn\r\nReadOnly=0\r\n"
                                                        "[Patient]\r\nName=Иванов Иван\r\n"))));

    Share.StallData(std::chrono::seconds(20));
    TSeen seen;
    AbortWhileHeld(seen);
    Start({QStringLiteral("--kesaini"), launch});
    const bool stillHeld = Share.Holding();
    Share.Release();

    EXPECT_TRUE(seen.Seen && seen.Turned && seen.Held && seen.AbortShown);
    EXPECT_EQ(seen.Line, QStringLiteral("Чтение карты..."));
    EXPECT_TRUE(stillHeld);
    EXPECT_TRUE(WaitUntil([this] { return !Form->isVisible(); }));
    EXPECT_EQ(CardWindows(), 0);
    EXPECT_TRUE(CodePage::FromCp1251(ReadBytes(launch)).contains(QStringLiteral("[SaveResult]\r\nCanceled=1\r\n")));
}

// The ECG card's full recording is looked for by the card's read, off the
// window's thread: with the share holding the look at the recording's name,
// "Чтение карты..." stays up with its loop turning and its "Прервать" opens
// nothing and tells nothing. Once the share answers the card opens with its
// recording shown.
TEST_F(CardOnStallingShare, TheRecordingsLookUpTheShareHoldsIsStoppedWithTheRead)
{
    const QString card = WriteCard(TKind::Ecg);
    ASSERT_FALSE(card.isEmpty());
    ASSERT_TRUE(WriteBytes(Share.Kept() + QStringLiteral("/card.raw"), RawRecordingWriter::V5File(7, 2, 1000, 900)));
    Start({});

    Share.StallName(QStringLiteral("card.raw"), std::chrono::seconds(20));
    TSeen seen;
    AbortWhileHeld(seen);
    const bool opened = Form->OpenCardFile(card, nullptr);
    const bool stillHeld = Share.Holding();
    Share.Release();

    EXPECT_FALSE(opened);
    EXPECT_TRUE(seen.Seen && seen.Turned && seen.Held && seen.AbortShown);
    EXPECT_EQ(seen.Line, QStringLiteral("Чтение карты..."));
    EXPECT_TRUE(stillHeld);
    EXPECT_EQ(CardWindows(), 0);
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();

    ASSERT_TRUE(Form->OpenCardFile(card, nullptr));
    TCardView *view = FirstChildWindow<TCardView>(*Form);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(WaitUntil([view] { return view->FullEcg()->View().SampleCount != 0; }));
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
}

// A card received by mail, from an archive on the share: closed with its
// changes saved while the share holds the archive's update, the update runs
// behind "Обновление файлов карты..." with the loop turning; "Прервать"
// leaves the archive as it was and keeps the saved card in the home folder,
// told. Let go on, the archive takes the saved card.
TEST_F(CardOnStallingShare, AnArchivesUpdateTheShareHoldsIsStoppedAndTheSavedCardKept)
{
    const QString home = Dir + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    const EnvScope homeScope("HOME", QFile::encodeName(home));
    const QString sent = Dir + QStringLiteral("/Петров.vorn");
    ASSERT_TRUE(WriteEcgCard(sent));
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "let go on");
        const QString name = stop ? QStringLiteral("stopped.vorn") : QStringLiteral("written.vorn");
        MailArchive::TSentFiles listed;
        QString error;
        ASSERT_TRUE(MailArchive::Create(Share.Kept() + QLatin1Char('/') + name, QStringList{sent}, QStringLiteral("экг"),
                                        QString(), listed, &error))
            << error.toStdString();
        const QString archive = Share.Folder() + QLatin1Char('/') + name;
        Start({});
        ASSERT_TRUE(Form->OpenCardFile(archive, nullptr));
        TCardView *view = FirstChildWindow<TCardView>(*Form);
        ASSERT_NE(view, nullptr);
        view->Card()->SetReportText(QStringLiteral("Заключение эксперта"));
        const QMap<QString, QByteArray> before = Kept();
        Boxes.Boxes.clear();
        Boxes.Answers = {AppMessageBox::mrYes};

        Share.Stall(std::chrono::seconds(20));
        TSeen seen;
        if (stop)
            AbortWhileHeld(seen);
        else
            StalledShare::WhenReady(
                [this] { return Share.Holding() && TestWindows::VisibleProgressWindow() != nullptr; },
                [this, &seen] {
                    seen.Seen = true;
                    seen.Line = TestWindows::VisibleProgressWindow()->FirstLine();
                    Share.Release();
                },
                [this] { Share.Release(); });
        const bool closed = Form->CloseCardWindows();
        Share.Release();

        EXPECT_TRUE(closed);
        EXPECT_TRUE(seen.Seen);
        EXPECT_EQ(seen.Line, QStringLiteral("Обновление файлов карты..."));
        EXPECT_EQ(CardWindows(), 0);
        const QStringList boxes = Boxes.Texts();
        if (stop) {
            EXPECT_TRUE(seen.Turned && seen.AbortShown);
            const QString kept = home + QStringLiteral("/Петров (сохранено).vorn");
            EXPECT_EQ(boxes, (QStringList{QStringLiteral("Сохранить изменения в карте?"),
                                          QStringLiteral("Обновление файлов карты прервано.\nСохранённая карта оставлена в файле:\n")
                                              + kept}));
            TEcgCard reread;
            EXPECT_EQ(reread.LoadCard(kept, false), 0);
            EXPECT_EQ(reread.GetReportText(), QStringLiteral("Заключение эксперта"));
            // The write the share held ends without putting anything in place.
            EXPECT_TRUE(TestWait::WaitFor([&] { return !Share.Holding() && Kept() == before; }, 30000))
                << QStringList(Kept().keys()).join(' ').toStdString();
        } else {
            EXPECT_EQ(boxes, QStringList{QStringLiteral("Сохранить изменения в карте?")});
            const QString check = Dir + QStringLiteral("/check");
            QDir(check).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(check));
            MailArchive::TExtracted again;
            ASSERT_TRUE(MailArchive::Extract(Share.Kept() + QLatin1Char('/') + name, check, again, &error));
            TEcgCard reread;
            ASSERT_EQ(reread.LoadCard(again.CardFile, false), 0);
            EXPECT_EQ(reread.GetReportText(), QStringLiteral("Заключение эксперта"));
        }
        Form.reset();
    }
}

// The host's launch file on the share: its read at start and the write of
// the task's result run behind a progress window with the loop turning.
// "Прервать" on the read starts no task; on the write it leaves the file as
// the host wrote it. Let go on, the result reaches the file.
TEST_F(CardOnStallingShare, TheLaunchFilesReadAndResultTheShareHoldsAreStopped)
{
    const QString work = Dir + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(WriteEcgCard(work + QStringLiteral("/P7.r0.vorn")));
    const QByteArray task = CodePage::ToCp1251(QStringLiteral("[Context]\r\nSignature=Vorntact\r\nModality=Vorn\r\nDirectory=")
                                               + work
                                               + QStringLiteral("\r\nOperation=Open\r\nExistingFilePrefix=P7\r\n"
                                                                "UseFileRevision=r0\r\nFileExtension=.vorn\r\nReadOnly=0\r\n"));
    const QString kept = Share.Kept() + QStringLiteral("/task.ini");
    const QString launch = Share.Folder() + QStringLiteral("/task.ini");
    ASSERT_TRUE(WriteBytes(kept, task));

    {
        SCOPED_TRACE("the read");
        Share.StallData(std::chrono::seconds(20));
        TSeen seen;
        AbortWhileHeld(seen);
        Start({QStringLiteral("--kesaini"), launch});
        EXPECT_TRUE(WaitUntil([&] { return seen.Seen; }, 40000));
        const bool stillHeld = Share.Holding();
        Share.Release();
        EXPECT_TRUE(seen.Turned && seen.Held && seen.AbortShown);
        EXPECT_TRUE(stillHeld);
        EXPECT_EQ(seen.Line, QStringLiteral("Чтение файла запуска..."));
        Settle();
        EXPECT_TRUE(Form->isVisible());
        EXPECT_EQ(CardWindows(), 0);
        EXPECT_FALSE(Form->HostResultPending());
        EXPECT_EQ(ReadBytes(kept), task);
        Form.reset();
    }
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "the result, stopped" : "the result, let go on");
        Start({QStringLiteral("--kesaini"), launch});
        ASSERT_TRUE(WaitUntil([&] { return CardWindows() == 1; }));
        ASSERT_TRUE(Form->HostResultPending());
        Share.Stall(std::chrono::seconds(20));
        TSeen seen;
        if (stop)
            AbortWhileHeld(seen);
        else
            StalledShare::WhenReady(
                [this] { return Share.Holding() && TestWindows::VisibleProgressWindow() != nullptr; },
                [this, &seen] {
                    seen.Seen = true;
                    seen.Line = TestWindows::VisibleProgressWindow()->FirstLine();
                    Share.Release();
                },
                [this] { Share.Release(); });
        // Closed unchanged: the task goes back cancelled.
        Form->CloseCardWindows();
        EXPECT_TRUE(WaitUntil([&] { return seen.Seen && !Form->HostResultPending(); }, 40000));
        Share.Release();
        EXPECT_EQ(seen.Line, QStringLiteral("Запись результата в файл запуска..."));
        EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
        if (stop) {
            EXPECT_TRUE(seen.Turned && seen.Held && seen.AbortShown);
            // The write the share held ends without putting anything in place.
            EXPECT_TRUE(TestWait::WaitFor(
                [&] {
                    return !Share.Holding()
                           && QDir(Share.Kept()).entryList(QDir::Files | QDir::Hidden)
                                  == QStringList{QStringLiteral("task.ini")};
                },
                30000))
                << QDir(Share.Kept()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
            EXPECT_EQ(ReadBytes(kept), task);
        } else {
            EXPECT_TRUE(CodePage::FromCp1251(ReadBytes(kept)).contains(QStringLiteral("[SaveResult]\r\nCanceled=1\r\n")));
            ASSERT_TRUE(WriteBytes(kept, task));
        }
        Form.reset();
    }
}

// A memory dump or a patient file named on a first start's command line, on
// a share that holds everything: it is looked at behind "Проверка файла..."
// with the loop turning, and "Прервать" opens nothing. Once the share
// answers, the same start opens its window.
TEST_F(CardOnStallingShare, AFileOnAFirstStartsCommandLineTheShareHoldsIsStopped)
{
    const struct {
        const char *Name;
        QByteArray Bytes;
        std::function<int(TVornDesk_MainForm &)> Windows;
    } cases[] = {
        {"rec.ram", QByteArray(512, '\0'),
         [](TVornDesk_MainForm &form) { return int(ChildWindows<TCardFromRamForm>(form).size()); }},
        {"patient.txt", CodePage::ToCp1251(QStringLiteral("Иванов Иван\r\n")),
         [](TVornDesk_MainForm &form) { return int(ChildWindows<TRegEcgForm>(form).size()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QString::fromLatin1(c.Name);
        ASSERT_TRUE(WriteBytes(Share.Kept() + QLatin1Char('/') + name, c.Bytes));
        const QString file = Share.Folder() + QLatin1Char('/') + name;

        Share.StallAll(std::chrono::seconds(20));
        TSeen seen;
        AbortWhileHeld(seen);
        Start({file});
        EXPECT_TRUE(WaitUntil([&] { return seen.Seen; }, 40000));
        const bool stillHeld = Share.Holding();
        Share.Release();
        EXPECT_TRUE(seen.Turned && seen.Held && seen.AbortShown);
        EXPECT_TRUE(stillHeld);
        EXPECT_EQ(seen.Line, QStringLiteral("Проверка файла..."));
        Settle();
        EXPECT_EQ(c.Windows(*Form), 0);
        EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
        Form.reset();

        Start({file});
        EXPECT_TRUE(WaitUntil([&] { return c.Windows(*Form) == 1; }));
        Form.reset();
    }
}

// The voice notes beside the card's recording, held by the share: they are
// read off the window's thread behind the recording's progress window, and
// "Прервать" shows the recording without them, telling nothing.
TEST_F(CardOnStallingShare, VoiceNotesTheShareHoldsAreLeftWithoutHoldingTheWindow)
{
    const QString card = WriteCard(TKind::Ecg);
    ASSERT_FALSE(card.isEmpty());
    ASSERT_TRUE(WriteBytes(Share.Kept() + QStringLiteral("/card.raw"), RawRecordingWriter::V5File(7, 2, 1000, 900)));
    ASSERT_TRUE(WriteBytes(Share.Kept() + QStringLiteral("/card.wav"), QByteArray(64, '\0')));
    Start({});

    Share.StallName(QStringLiteral("card.wav"), std::chrono::seconds(20));
    TSeen seen;
    AbortWhileHeld(seen);
    const bool opened = Form->OpenCardFile(card, nullptr);
    const bool stillHeld = Share.Holding();
    Share.Release();

    EXPECT_TRUE(opened);
    EXPECT_TRUE(seen.Seen && seen.Turned && seen.Held && seen.AbortShown);
    EXPECT_EQ(seen.Line, QStringLiteral("Загрузка полной записи ЭКГ..."));
    EXPECT_TRUE(stillHeld);
    TCardView *view = FirstChildWindow<TCardView>(*Form);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->FullEcg()->View().SampleCount, 0);
    EXPECT_TRUE(view->FullEcg()->GetVoiceRecords().empty());
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
}
