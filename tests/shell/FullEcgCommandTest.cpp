// "Карты" → "Полная ЭКГ": offered only with an ECG card window open; its file
// dialog proposes the card's ".raw" and the chosen recording opens in that
// window's viewer, page to the front.
#include "shell/MainUnit.h"

#include "Common/ColorPageControlUnit.h"
#include "Common/ConfigUnit.h"
#include "Common/ModalRunner.h"
#include "cardview/CardViewUnit.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "RawRecordingWriter.h"
#include "ShellTestSupport.h"
#include "TestApp.h"
#include "TestPaths.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include <memory>

using namespace ShellTest;

namespace {

// The fixture runs the real main window on a scratch folder with its own settings file. Tests
// build the window with Start, call its menu handlers directly and answer the file dialog through
// the ModalRunner hook, so no user input is needed. The settings path has to be set before Start
// constructs the form.
class FullEcgCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        Dir = TestPaths::ScratchDir();
        SetSettingsFilePath(Dir + QStringLiteral("/vorndesk.ini"));
    }
    void TearDown() override
    {
        // The hooks capture locals of the test body by reference, and those are gone by now, so
        // the hook is cleared before the form is destroyed and events are pumped.
        ModalRunner::SetHook({});
        Form.reset();
        Pump(10);
    }
    void Start(const QStringList &args)
    {
        Form = std::make_unique<TVornDesk_MainForm>();
        Form->SetCommandLine(QStringList{QStringLiteral("vorndesk")} + args);
        Form->show();
        Pump(250);
    }
    bool CommandEnabled()
    {
        // The menu's own handler runs first, so the state read is the one a user would find on
        // opening the menu.
        Form->MainMenuCardsClick();
        return Form->MainMenuOpenFullEcg->isEnabled();
    }

    QString Dir;
    TBoxRecorder Boxes;
    std::unique_ptr<TVornDesk_MainForm> Form;
};

} // namespace

TEST_F(FullEcgCommand, DisabledWithoutAnEcgCardWindow)
{
    Start({});
    EXPECT_FALSE(CommandEnabled());
    int dialogs = 0;
    ModalRunner::SetHook([&](QDialog &) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    // A direct call bypasses the disabled action, so the handler itself has to stop before any
    // dialog.
    Form->MainMenuOpenFullEcgClick();
    EXPECT_EQ(dialogs, 0);
}

TEST_F(FullEcgCommand, ChosenRecordingOpensInTheCardWindow)
{
    const QString card = QDir(Dir).filePath(QStringLiteral("patient.ecg"));
    ASSERT_TRUE(WriteEcgCard(card));
    Start({card});
    TCardView *view = FirstChildWindow<TCardView>(*Form);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(CommandEnabled());
    EXPECT_FALSE(view->FullEcg()->isVisibleTo(view));

    // The recorder's memory-card names, in a folder of their own, with notes.
    const QString cardDir = QDir(Dir).filePath(QStringLiteral("card"));
    ASSERT_TRUE(QDir().mkpath(cardDir));
    const QString raw = cardDir + QStringLiteral("/VornRawData.dat");
    ASSERT_TRUE(WriteBytes(raw, RawRecordingWriter::V5File(7, 2, 1000, 900)));

    QString proposed, folder;
    QStringList filters;
    // Cancel goes first: after an accepted pass the viewer would already hold 9000 samples, and
    // the check for 0 could not hold.
    for (bool accept : {false, true}) {
        ModalRunner::SetHook([&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            EXPECT_NE(files, nullptr);
            // ASSERT_NE returns void and cannot be used in a lambda returning int, hence the
            // explicit check.
            if (!files)
                return int(QDialog::Rejected);
            // Read before selectFile below replaces the proposal; value(0) gives an empty string
            // if nothing is proposed.
            proposed = QFileInfo(files->selectedFiles().value(0)).fileName();
            folder = files->directory().absolutePath();
            filters = files->nameFilters();
            EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFile);
            if (!accept)
                return int(QDialog::Rejected);
            files->selectFile(raw);
            return int(QDialog::Accepted);
        });
        Form->MainMenuOpenFullEcgClick();
        Pump(10);
        EXPECT_EQ(proposed, QStringLiteral("patient.raw"));
        EXPECT_EQ(folder, QFileInfo(Dir).absoluteFilePath());
        // Fatal, since the next lines index both filters.
        ASSERT_EQ(filters.size(), 2);
        EXPECT_TRUE(filters[0].startsWith(QStringLiteral("Файлы исследований VORN (")));
        EXPECT_TRUE(filters[1].startsWith(QStringLiteral("Все файлы (")));
        // Cancel opens nothing.
        EXPECT_EQ(view->FullEcg()->View().SampleCount, accept ? 9000 : 0);
    }
    EXPECT_TRUE(view->FullSizePanel()->isVisibleTo(view));
    EXPECT_EQ(view->FullSizePages()->currentWidget(), view->FullEcg());
    EXPECT_TRUE(Boxes.Boxes.isEmpty());
}
