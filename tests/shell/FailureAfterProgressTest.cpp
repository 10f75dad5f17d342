// Work behind a progress window that ends in a failure after the window has
// shown: the share under it goes away, or the host's launch file it read is
// refused. The failure comes in the program's real box, which stays up
// until the user answers it, and names the file that holds the user's
// edit; nothing ends as if it had gone well.
#include "shell/MainUnit.h"

#include "bpdata/PresCardDocument.h"
#include "bpview/PressureViewFormUnit.h"
#include "cardview/CardViewUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/CodePage.h"
#include "Common/MailArchive.h"
#include "BpCardBuilder.h"
#include "EnvScope.h"
#include "ProgressWindow.h"
#include "ShellTestSupport.h"
#include "ShownBox.h"
#include "StalledShare.h"
#include "StallingShare.h"
#include "WaitFor.h"
#include "TestSkip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// The program's boxes shown for real (no hook), as the user meets them:
// each is read once it is up, left up while the loop turns a good many
// times, then answered ("Да" to a question, else "OK"). A box that goes
// before that was never answered by anyone.
class TRealBoxes {
public:
    struct TShown {
        QString Text;
        bool Answered = false;
    };

    TRealBoxes() : Previous(AppMessageBox::SetHook({}))
    {
        QObject::connect(&Look, &QTimer::timeout, [this] { LookOnce(); });
        Look.start(5);
    }
    ~TRealBoxes()
    {
        Look.stop();
        AppMessageBox::SetHook(Previous);
    }
    TRealBoxes(const TRealBoxes &) = delete;
    TRealBoxes &operator=(const TRealBoxes &) = delete;

    QList<TShown> Shown;

    QStringList Texts() const
    {
        QStringList texts;
        for (const TShown &s : Shown)
            texts << s.Text;
        return texts;
    }
    bool AllAnswered() const
    {
        for (const TShown &s : Shown)
            if (!s.Answered)
                return false;
        return true;
    }

private:
    void LookOnce()
    {
        if (Current && Current->isVisible()) {
            if (++Turns < 20)
                return;
            QAbstractButton *press = nullptr;
            for (QAbstractButton *b : Current->buttons())
                if (b->text() == QStringLiteral("Да") || (!press && b->text() == QStringLiteral("OK")))
                    press = b;
            Shown.last().Answered = press != nullptr;
            Current = nullptr;
            if (press)
                press->click();
            return;
        }
        Current = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && !Seen.contains(box)) {
                Seen << box;
                Current = box;
                Turns = 0;
                // The marks that hold a path together read as what they stand for.
                Shown << TShown{ShownBox::Readable(box->text())};
                return;
            }
    }

    AppMessageBox::THook Previous;
    QTimer Look;
    QPointer<QMessageBox> Current;
    QList<QPointer<QMessageBox>> Seen;
    int Turns = 0;
};

class FailureAfterProgress : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        if (!Share.Error.isEmpty())
            GTEST_SKIP() << TestSkip::kProvided << Share.Error.toStdString();
    }

    // Once the share holds a request and the progress window is up, the
    // share's server goes: the request fails, cut off.
    void DieOnceShown()
    {
        StalledShare::WhenReady(
            [this] { return Share.Holding() && TestWindows::VisibleProgressWindow() != nullptr; },
            [this] {
                ShownLine = TestWindows::VisibleProgressWindow()->FirstLine();
                Share.Die();
            },
            [this] { Share.Release(); });
    }

    // The same, with the share answering again instead.
    void ReleaseOnceShown()
    {
        StalledShare::WhenReady(
            [this] { return Share.Holding() && TestWindows::VisibleProgressWindow() != nullptr; },
            [this] {
                ShownLine = TestWindows::VisibleProgressWindow()->FirstLine();
                Share.Release();
            },
            [this] { Share.Release(); });
    }

    int CardWindows() const
    {
        return int(ChildWindows<TCardView>(*Form).size() + ChildWindows<TPressureViewForm>(*Form).size());
    }

    TStallingShare Share;
    QString ShownLine;
};

// The cause a share gone gives: the request it held was cut off, and
// those after it find no connection.
bool ToldTheShareGone(const QString &text)
{
    return text.contains(QStringLiteral("соединение прервано")) || text.contains(QStringLiteral("нет соединения"));
}

QString Launch(const QString &context)
{
    return QStringLiteral("[Context]\r\n") + context + QStringLiteral("[Patient]\r\nName=Иванов Иван\r\n");
}

} // namespace

// A received blood-pressure archive on the share, its card saved at close:
// the share goes while "Обновление файлов карты..." shows. The archive is
// as it was, and the box says so and names the file in the home folder
// that holds the saved card.
TEST_F(FailureAfterProgress, AnArchivesRepackOnAShareThatGoesIsToldWithTheFileThatHoldsTheEdit)
{
    const QString home = Dir + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    const EnvScope homeScope("HOME", QFile::encodeName(home));
    BpCardBuilder builder = BpCardBuilder::Kx40Card();
    builder.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 131, 84, 66));
    const QString bpm = builder.WriteTo(Dir, QStringLiteral("exam.bpm"));
    ASSERT_FALSE(bpm.isEmpty());
    MailArchive::TSentFiles listed;
    QString error;
    ASSERT_TRUE(MailArchive::Create(Share.Kept() + QStringLiteral("/exam.vorn"), QStringList{bpm}, QStringLiteral("АД"),
                                    QString(), listed, &error))
        << error.toStdString();
    const QByteArray archiveBefore = ReadBytes(Share.Kept() + QStringLiteral("/exam.vorn"));
    Start({});
    ASSERT_TRUE(Form->OpenCardFile(Share.Folder() + QStringLiteral("/exam.vorn"), nullptr));
    TPressureViewForm *view = FirstChildWindow<TPressureViewForm>(*Form);
    ASSERT_NE(view, nullptr);
    view->Card()->Header.Report = QStringLiteral("Заключение эксперта");
    view->CardChanged();

    Share.Stall(std::chrono::seconds(20));
    DieOnceShown();
    bool closed = false;
    QList<TRealBoxes::TShown> shown;
    {
        TRealBoxes boxes;
        closed = Form->CloseCardWindows();
        shown = boxes.Shown;
    }

    EXPECT_EQ(ShownLine, QStringLiteral("Обновление файлов карты..."));
    const QString kept = home + QStringLiteral("/exam (сохранено).bpm");
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0).Text, QStringLiteral("Сохранить изменения в карте?"));
    const QString told = shown.at(1).Text;
    EXPECT_TRUE(told.startsWith(QStringLiteral("Ошибка при обновлении файлов карты:\n"))) << told.toStdString();
    EXPECT_TRUE(ToldTheShareGone(told)) << told.toStdString();
    EXPECT_TRUE(told.endsWith(QStringLiteral("\nСохранённая карта оставлена в файле:\n") + kept)) << told.toStdString();
    EXPECT_TRUE(shown.at(0).Answered && shown.at(1).Answered);
    // The edit is where the box says; the archive is the one received.
    TPresCardDocument reread;
    ASSERT_TRUE(reread.LoadPresCard(kept));
    EXPECT_EQ(reread.Header.Report, QStringLiteral("Заключение эксперта"));
    EXPECT_EQ(ReadBytes(Share.Kept() + QStringLiteral("/exam.vorn")), archiveBefore);
    EXPECT_TRUE(closed);
    EXPECT_EQ(CardWindows(), 0);
}

// The host's task, its launch file on the share: the result's write meets
// the share going while "Запись результата в файл запуска..." shows. The
// box names the file and the cause before the program ends.
TEST_F(FailureAfterProgress, AHostResultOnAShareThatGoesIsToldBeforeTheProgramEnds)
{
    const QString work = Dir + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(WriteEcgCard(work + QStringLiteral("/P7.r0.vorn")));
    const QString launch = Share.Folder() + QStringLiteral("/task.ini");
    ASSERT_TRUE(WriteBytes(Share.Kept() + QStringLiteral("/task.ini"),
                           CodePage::ToCp1251(Launch(QStringLiteral("Signature=Vorntact\r\nModality=Vorn\r\nDirectory=") + work
                                                     + QStringLiteral("\r\nOperation=Open\r\nExistingFilePrefix=P7\r\n"
                                                                      "UseFileRevision=r0\r\nFileExtension=.vorn\r\n"
                                                                      "ReadOnly=0\r\n")))));
    Start({QStringLiteral("--kesaini"), launch});
    ASSERT_TRUE(WaitUntil([&] { return CardWindows() == 1; }));
    ASSERT_TRUE(Form->HostResultPending());

    Share.Stall(std::chrono::seconds(20));
    DieOnceShown();
    QList<TRealBoxes::TShown> shown;
    {
        TRealBoxes boxes;
        // Closed unchanged: the task goes back cancelled.
        Form->CloseCardWindows();
        EXPECT_TRUE(WaitUntil([&] { return !Form->isVisible(); }, 40000));
        shown = boxes.Shown;
    }

    EXPECT_EQ(ShownLine, QStringLiteral("Запись результата в файл запуска..."));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.at(0).Answered);
    EXPECT_TRUE(shown.at(0).Text.startsWith(QStringLiteral("Ошибка при записи результата в файл запуска:\n") + launch
                                             + QLatin1Char('\n')))
        << shown.at(0).Text.toStdString();
    EXPECT_TRUE(ToldTheShareGone(shown.at(0).Text)) << shown.at(0).Text.toStdString();
    EXPECT_FALSE(Form->HostResultPending());
}

// A launch file the program refuses, read from the share while it held the
// read long enough for "Чтение файла запуска..." to show: the refusal's box
// stays up until answered, and only then does the program end. A file with
// our signature takes the refusal as its result.
TEST_F(FailureAfterProgress, ALaunchFileRefusedAfterAHeldReadIsToldBeforeTheProgramEnds)
{
    const struct {
        const char *What;
        QString Context;
        QString Message;
        bool Written;
    } cases[] = {
        {"wrong modality",
         QStringLiteral("Signature=Vorntact\r\nModality=Holter\r\nDirectory=/tmp\r\nOperation=Create\r\n"),
         QStringLiteral("Неверно указан режим запуска (Context.Modality)"), true},
        {"no signature", QStringLiteral("Modality=Vorn\r\nDirectory=/tmp\r\nOperation=Create\r\n"),
         QStringLiteral("Отсутствует сигнатура файла (Context.Signature)"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const QString kept = Share.Kept() + QStringLiteral("/task.ini");
        const QByteArray task = CodePage::ToCp1251(Launch(c.Context));
        ASSERT_TRUE(WriteBytes(kept, task));
        ShownLine.clear();

        Share.StallData(std::chrono::seconds(20));
        ReleaseOnceShown();
        QList<TRealBoxes::TShown> shown;
        {
            TRealBoxes boxes;
            Start({QStringLiteral("--kesaini"), Share.Folder() + QStringLiteral("/task.ini")});
            EXPECT_TRUE(WaitUntil([&] { return !Form->isVisible(); }, 40000));
            shown = boxes.Shown;
        }

        EXPECT_EQ(ShownLine, QStringLiteral("Чтение файла запуска..."));
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.at(0).Text, QStringLiteral("Ошибка в параметрах запуска:\n") + c.Message);
        EXPECT_TRUE(shown.at(0).Answered);
        EXPECT_EQ(CardWindows(), 0);
        if (c.Written)
            EXPECT_TRUE(CodePage::FromCp1251(ReadBytes(kept)).contains(QStringLiteral("[SaveResult]\r\nFailed=") + c.Message));
        else
            EXPECT_EQ(ReadBytes(kept), task);
        Form.reset();
    }
}
