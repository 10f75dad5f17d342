// A host launch file through its whole cycle with the main window: the task
// opens its window, and each way of ending it writes its result and closes
// the program without the exit question.
#include "shell/MainUnit.h"

#include "cardview/CardViewUnit.h"
#include "Common/CodePage.h"
#include "Common/ConfigUnit.h"
#include "card/EcgCard.h"
#include "ecglink/RegEcgFormUnit.h"
#include "ShellTestSupport.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "WaitFor.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <memory>

using namespace ShellTest;

namespace {

// Each test writes a launch file, starts the main window on it, ends the task in some way and then
// reads the result from that same file, since the program writes its answer back into it. The
// usual order is WriteLaunch, Start, the ending step, WaitClosed, ResultRows. Boxes records the
// message boxes on the way and supplies the answers a test has queued.
class LaunchCycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        Dir = TestPaths::ScratchDir();
        // The main window writes the settings when it goes: keep them here.
        SetSettingsFilePath(Dir + QStringLiteral("/vorndesk.ini"));
        WorkDir = Dir + QStringLiteral("/cards");
        QDir().mkpath(WorkDir);
        // The name is put together from the pieces OpenContext hands over separately: prefix P102,
        // revision r0, extension .vorn. Change one and the other must follow, or the open task
        // finds no file.
        Working = WorkDir + QStringLiteral("/P102.r0.vorn");
        ASSERT_TRUE(WriteEcgCard(Working));
        LaunchFile = Dir + QStringLiteral("/task.ini");
    }
    // Runs even when an ASSERT has ended the test early, so the window goes while Boxes and the
    // paths are still there.
    void TearDown() override { Form.reset(); }

    // The context must end with a line break, because the [Patient] header is appended straight
    // after it. The text is stored in code page 1251, the encoding Result() decodes.
    void WriteLaunch(const QString &context, const QString &patient = QStringLiteral("Name=Иванов Иван\r\nSex=ж\r\nAge=54\r\n"))
    {
        const QString text = QStringLiteral("; written by the host\r\n[Context]\r\nSignature=Vorntact\r\n") + context +
                             QStringLiteral("[Patient]\r\n") + patient;
        ASSERT_TRUE(WriteBytes(LaunchFile, CodePage::ToCp1251(text)));
    }
    // readOnly goes into the file as text, "0" or "1".
    QString OpenContext(const QString &readOnly = QStringLiteral("0")) const
    {
        // Both values go in through one arg() call, so a percent sign in the folder's path is not
        // taken for the second marker.
        return QStringLiteral("Modality=Vorn\r\nDirectory=%1\r\nOperation=Open\r\nExistingFilePrefix=P102\r\n"
                              "UseFileRevision=r0\r\nFileExtension=.vorn\r\nReadOnly=%2\r\n")
            .arg(WorkDir, readOnly);
    }
    // Names a folder but no file: a create task learns its card's name only at the end, and it
    // comes back as NewFilePrefix.
    QString CreateContext() const
    {
        return QStringLiteral("Modality=Vorn\r\nDirectory=%1\r\nOperation=Create\r\n").arg(WorkDir);
    }

    // LaunchFile is read here, so a test that wants another path sets it first. The new window is
    // built before the assignment drops the old one; tests that start several times therefore
    // reset Form between rounds, so that two main windows never exist together.
    void Start()
    {
        Form = std::make_unique<TVornDesk_MainForm>();
        Form->SetCommandLine({QStringLiteral("vorndesk"), QStringLiteral("--kesaini"), LaunchFile});
        ShowAndStart(*Form);
    }

    QString Result() const { return CodePage::FromCp1251(ReadBytes(LaunchFile)); }
    // Returns the lines of the two result sections, headers included, in file order and without
    // blank lines. A file ending in "[Patient]", "Name=x", "[SaveResult]", "Canceled=1" gives the
    // last two lines; a file without a result gives an empty list.
    QStringList ResultRows() const
    {
        QStringList rows;
        bool in = false;
        for (const QString &line : Result().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            // Every header sets the flag anew, so a host section after a result section ends the
            // collecting. It is set before the line is added, which is how the header itself gets
            // into the rows.
            if (line.startsWith(QLatin1Char('[')))
                in = line == QLatin1String("[SaveResult]") || line == QLatin1String("[SaveIndicatorValues]");
            if (in)
                rows << line;
        }
        return rows;
    }
    // The program hides its main window once the host's result is handled;
    // closed child windows are deleted on the way, as the event loop would.
    bool WaitClosed()
    {
        return WaitUntil([this] { return !Form->isVisible(); });
    }
    TCardView *CardWindow() const { return FirstChildWindow<TCardView>(*Form); }
    TRegEcgForm *RecorderWindow() const { return FirstChildWindow<TRegEcgForm>(*Form); }
    bool AskedToExit() const
    {
        return Boxes.Texts().contains(QStringLiteral("Вы действительно хотите выйти из программы?"));
    }

    QString Dir, WorkDir, Working, LaunchFile;
    // Declared before Form, so it is destroyed after it and can still take a box shown while the
    // window goes. Answers are queued before the step that brings up the question.
    TBoxRecorder Boxes;
    std::unique_ptr<TVornDesk_MainForm> Form;
};

} // namespace

TEST_F(LaunchCycle, OpenTaskClosedWithoutChangesIsCancelled)
{
    WriteLaunch(OpenContext());
    Start();
    TCardView *view = CardWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsHostLaunched());
    EXPECT_EQ(view->GetCardFileName(), Working);
    EXPECT_TRUE(Form->HostResultPending());
    // Nothing else may be opened meanwhile.
    EXPECT_FALSE(Form->MainToolButtonReg->isEnabled());
    EXPECT_FALSE(Form->MainMenuOpenRam->isEnabled());
    EXPECT_FALSE(Form->MainMenuReg->menuAction()->isEnabled());
    EXPECT_EQ(Form->StatusPanel1->text(), QStringLiteral(" <База данных KESA> :: P102.r0.vorn"));

    // Closing the child window only begins the ending; the result is read after WaitClosed, when
    // the main window has handled it.
    view->CloseForm();
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(ResultRows(), (QStringList{"[SaveResult]", "Canceled=1"}));
    EXPECT_FALSE(AskedToExit());
    // The host's comment line is not written back; its sections are.
    EXPECT_TRUE(Result().startsWith(QStringLiteral("[Context]\r\nSignature=Vorntact\r\n")));
    EXPECT_TRUE(Result().contains(QStringLiteral("[Patient]\r\nName=Иванов Иван\r\n")));
}

TEST_F(LaunchCycle, OpenTaskSavedWritesANewRevisionAndLeavesTheWorkingFile)
{
    WriteLaunch(OpenContext());
    // Taken before the program starts, so that any write to the working file during the task shows
    // in the comparison below.
    const QByteArray before = ReadBytes(Working);
    Start();
    TCardView *view = CardWindow();
    ASSERT_NE(view, nullptr);
    // The change is what makes closing ask about saving; the queued mrYes answers it. The working
    // file is r0, so the saved copy is expected as r1 beside it.
    view->Card()->SetInfoValue(QStringLiteral("Имя"), QStringLiteral("Иванов И. И."));
    Boxes.Answers = {AppMessageBox::mrYes};
    view->CloseForm();
    ASSERT_TRUE(WaitClosed());

    EXPECT_EQ(ResultRows(), (QStringList{"[SaveResult]", "UpdatedFileRevision=r1"}));
    EXPECT_EQ(ReadBytes(Working), before);
    // A fresh card object reads the new revision from disk, which shows that the change reached
    // the file and not just the window's copy. LoadCard returns 0 on success.
    TEcgCard saved;
    ASSERT_EQ(saved.LoadCard(WorkDir + QStringLiteral("/P102.r1.vorn"), false), 0);
    EXPECT_EQ(saved.GetInfoValue(QStringLiteral("Имя")), QStringLiteral("Иванов И. И."));
    EXPECT_FALSE(AskedToExit());
}

// A second start hands over another card while the host's task runs: it is
// refused with a notice and the task, its window and its result stay.
TEST_F(LaunchCycle, CardsHandedOverDuringATaskAreRefused)
{
    const QString other = Dir + QStringLiteral("/other.vorn");
    ASSERT_TRUE(WriteEcgCard(other));
    // One task leaves a card window open and the other a recorder window; the refusal must hold
    // for both.
    const QString tasks[] = {OpenContext(), CreateContext()};
    for (const QString &task : tasks) {
        SCOPED_TRACE(task.toStdString());
        WriteLaunch(task);
        const QByteArray launchBefore = ReadBytes(LaunchFile);
        Start();
        ASSERT_TRUE(Form->HostResultPending());
        const QList<TMdiChildForm *> before = Form->ChildForms();
        ASSERT_EQ(before.size(), 1);
        const qsizetype boxes = Boxes.Boxes.size();
        // Two refusals are queued although a single notice is expected, and what is left of them
        // is cleared at the end of the round.
        Boxes.Answers = {AppMessageBox::mrNo, AppMessageBox::mrNo};

        Form->WMCopyData(2, other);
        // Settle rather than WaitClosed, because here the main window has to stay visible.
        Settle();
        EXPECT_EQ(Form->ChildForms(), before);
        EXPECT_TRUE(Form->HostResultPending());
        EXPECT_TRUE(Form->isVisible());
        // Compared byte for byte, so a result written too early would show.
        EXPECT_EQ(ReadBytes(LaunchFile), launchBefore);
        ASSERT_EQ(Boxes.Boxes.size(), boxes + 1);
        EXPECT_EQ(Boxes.Boxes.last().Text,
                  QStringLiteral("Во время выполнения задания базы данных другие файлы не открываются:\n") + other);
        Boxes.Answers.clear();
        Form.reset();
    }
}

TEST_F(LaunchCycle, ReadOnlyCardDropsChangesAfterTheNotice)
{
    WriteLaunch(OpenContext(QStringLiteral("1")));
    Start();
    TCardView *view = CardWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsReadOnly());
    // The card object accepts the change even though the window is read-only; it is on closing
    // that the change is dropped, after the notice.
    view->Card()->SetInfoValue(QStringLiteral("Имя"), QStringLiteral("x"));
    view->CloseForm();
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(Boxes.Boxes.first().Text,
              QStringLiteral("Карта открыта только для просмотра.\nВнесенные изменения сохраняться не будут."));
    EXPECT_EQ(ResultRows(), (QStringList{"[SaveResult]", "Canceled=1"}));
    EXPECT_FALSE(QFileInfo::exists(WorkDir + QStringLiteral("/P102.r1.vorn")));
}

TEST_F(LaunchCycle, CreateTaskFillsTheRecorderWindow)
{
    WriteLaunch(CreateContext());
    Start();
    TRegEcgForm *reg = RecorderWindow();
    ASSERT_NE(reg, nullptr);
    EXPECT_TRUE(reg->IsHostLaunched());
    EXPECT_EQ(reg->EditPacientName->text(), QStringLiteral("Иванов Иван"));
    EXPECT_EQ(reg->EditAge->text(), QStringLiteral("54"));
    // Sex=ж in the launch file selects the first entry.
    EXPECT_EQ(reg->ComboBoxSex->currentIndex(), 0);
    EXPECT_EQ(reg->ComboBoxCardLocation->currentText(), WorkDir);
    // The host has fixed the folder, so neither the list nor the button beside it may change it.
    EXPECT_FALSE(reg->ComboBoxCardLocation->isEnabled());
    EXPECT_FALSE(reg->PNGButtonSelectLocation->isEnabled());

    // The recorder window reports its card; the main window writes it back.
    Form->SetHostCardResult(QStringLiteral("Иванов 2026-12-13.vorn"), QStringLiteral("2026-12-13 10-05-00"),
                            QStringLiteral("23:50"), QStringLiteral("42"));
    // The result is set before the message is posted, since the main window writes it back when it
    // handles CardCreated. The file name is split on the way: "Иванов 2026-12-13.vorn" becomes the
    // prefix "Иванов 2026-12-13" and the extension ".vorn".
    Form->PostMainMessage(TMainMessage::CardCreated, reg);
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(ResultRows(), (QStringList{"[SaveResult]", "NewFilePrefix=Иванов 2026-12-13", "FileExtension=.vorn",
                                         "[SaveIndicatorValues]", "RecordingStart=2026-12-13 10-05-00",
                                         "RecordingDuration=23:50", "EcgFragmentCount=42"}));
    EXPECT_FALSE(AskedToExit());
}

TEST_F(LaunchCycle, RecorderWindowClosedWithoutACardIsCancelled)
{
    WriteLaunch(CreateContext());
    Start();
    ASSERT_NE(RecorderWindow(), nullptr);
    RecorderWindow()->CloseForm();
    // The program closes once the host's result is handled.
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(ResultRows(), (QStringList{"[SaveResult]", "Canceled=1"}));
}

TEST_F(LaunchCycle, ExitWhileTheHostWaitsIsCancelled)
{
    WriteLaunch(CreateContext());
    Start();
    // Exit through the menu does ask, unlike the end of a task, so a yes is queued.
    Boxes.Answers = {AppMessageBox::mrYes};
    Form->MenuExitClick();
    Settle();
    // The file is read after the window is gone, so a result written during its destruction counts
    // as well.
    Form.reset();
    EXPECT_EQ(ResultRows(), (QStringList{"[SaveResult]", "Canceled=1"}));
}

TEST_F(LaunchCycle, RejectedFilesAndTheBloodPressureTask)
{
    struct Case {
        const char *what;
        // Not used by the "wrong signature" case, which writes its whole file itself.
        QString context;
        QStringList boxes;
        QStringList rows; // empty: the file must stay as it was
    };
    const QString failedModality = QStringLiteral("Неверно указан режим запуска (Context.Modality)");
    // A card under the name a tab makes: the tab, not a missing file, stops the task.
    ASSERT_TRUE(QFile::copy(Working, WorkDir + QStringLiteral("/P1\t02.r0.vorn")));
    // Positions count from 1: in "P1", tab, "02" the tab is the third character.
    const QString tabInPrefix = QStringLiteral("Недопустимый управляющий символ табуляция (U+0009) в позиции 3 "
                                               "(Context.ExistingFilePrefix)");
    // "Иванов" has six letters, so the carriage return after it is the seventh character.
    const QString crInName = QStringLiteral("Недопустимый управляющий символ возврат каретки (U+000D) в позиции 7 "
                                            "(Patient.Name)");
    // For a rejected parameter, Failed= carries the box's text without its heading line. A file
    // with a foreign signature gets no result at all. The path escape leads back to the existing
    // P102.r0.vorn, so it is the path in the prefix that is refused, not a missing file.
    const Case cases[] = {
        {"wrong signature", QStringLiteral("Modality=Vorn\r\n"),
         {"Ошибка в параметрах запуска:\nОтсутствует сигнатура файла (Context.Signature)"},
         {}},
        {"wrong modality", QStringLiteral("Modality=Holter\r\n"),
         {"Ошибка в параметрах запуска:\n" + failedModality},
         {"[SaveResult]", "Failed=" + failedModality}},
        {"path escape", OpenContext().replace("ExistingFilePrefix=P102", "ExistingFilePrefix=../cards/P102"),
         {"Ошибка в параметрах запуска:\nНе указан префикс файла (Context.ExistingFilePrefix)"},
         {"[SaveResult]", "Failed=Не указан префикс файла (Context.ExistingFilePrefix)"}},
        {"tab in the prefix", OpenContext().replace("ExistingFilePrefix=P102", "ExistingFilePrefix=P1\t02"),
         {"Ошибка в параметрах запуска:\n" + tabInPrefix},
         {"[SaveResult]", "Failed=" + tabInPrefix}},
        {"carriage return in the patient's name", CreateContext(),
         {"Ошибка в параметрах запуска:\n" + crInName},
         {"[SaveResult]", "Failed=" + crInName}},
        {"blood-pressure task", QStringLiteral("Modality=Zel\r\nDirectory=/x\r\nOperation=Create\r\n"),
         {"Эта версия не поддерживает команды KESA для карт АД"},
         {"[SaveResult]", "Canceled=1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The whole list of boxes is compared below, so those of the previous case must go first.
        Boxes.Boxes.clear();
        QString context = c.context;
        // The special files are picked by the case's description; renaming a case in the table
        // means renaming it here.
        if (QString::fromLatin1(c.what) == QLatin1String("wrong signature")) {
            ASSERT_TRUE(WriteBytes(LaunchFile, "[Context]\r\nSignature=Other\r\nModality=Vorn\r\n"));
        } else if (QString::fromLatin1(c.what) == QLatin1String("carriage return in the patient's name")) {
            WriteLaunch(context, QStringLiteral("Name=Иванов\rИван\r\nSex=ж\r\nAge=54\r\n"));
        } else {
            WriteLaunch(context);
        }
        const QByteArray before = ReadBytes(LaunchFile);
        Start();
        EXPECT_TRUE(WaitClosed());
        EXPECT_EQ(Boxes.Texts(), c.boxes);
        if (c.rows.isEmpty())
            EXPECT_EQ(ReadBytes(LaunchFile), before);
        else
            EXPECT_EQ(ResultRows(), c.rows);
        EXPECT_TRUE(Form->ChildForms().isEmpty());
        EXPECT_FALSE(Form->HostResultPending());
        Form.reset();
    }
}

TEST_F(LaunchCycle, ResultThatCannotBeWrittenIsReported)
{
    // The launch file's folder disappears while the host waits.
    const QString hostDir = Dir + QStringLiteral("/host");
    QDir().mkpath(hostDir);
    LaunchFile = hostDir + QStringLiteral("/task.ini");
    WriteLaunch(CreateContext());
    Start();
    ASSERT_NE(RecorderWindow(), nullptr);
    // Removed only after Start has read the task, so that reading succeeds and the writing of the
    // result fails. The program must still close, after one box with the path and the reason.
    ASSERT_TRUE(QDir(hostDir).removeRecursively());
    RecorderWindow()->CloseForm();
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(Boxes.Texts(), QStringList{"Ошибка при записи результата в файл запуска:\n" + LaunchFile
                                         + "\nфайл или папка не найдены"});
}

TEST_F(LaunchCycle, UnreadableLaunchFileStartsNoTask)
{
    // No file is written under this name. The program is expected to come up as an ordinary start:
    // no box, no pending result, and the close query still attached.
    LaunchFile = Dir + QStringLiteral("/missing.ini");
    Start();
    EXPECT_TRUE(Boxes.Boxes.isEmpty());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->HostResultPending());
    EXPECT_TRUE(Form->IsCloseQueryAttached());
}

TEST_F(LaunchCycle, WorkingFileThatIsNoCardIsReportedAndCancelled)
{
    // Overwrites the card SetUp made; the launch file itself stays valid, so the failure comes
    // from loading the card.
    ASSERT_TRUE(WriteBytes(Working, "not a card"));
    WriteLaunch(OpenContext());
    Start();
    ASSERT_TRUE(WaitClosed());
    ASSERT_EQ(Boxes.Boxes.size(), 1);
    // Loading the same file here supplies the expected error text, so the test does not depend on
    // the loader's wording.
    TEcgCard probe;
    ASSERT_NE(probe.LoadCard(Working, false), 0);
    EXPECT_EQ(Boxes.Boxes.first().Text,
              QStringLiteral("Ошибка при открытии карты:\n") + probe.GetLastError() + "\n(" + Working + ")");
    EXPECT_EQ(CardWindow(), nullptr);
    // A card that cannot be loaded ends as Canceled, whereas a rejected launch parameter ends as
    // Failed with its reason.
    EXPECT_EQ(ResultRows(), (QStringList{"[SaveResult]", "Canceled=1"}));
}
