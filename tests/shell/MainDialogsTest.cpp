// The main window's open (F3) and configuration (F10) commands, each driven
// through its modal dialog.
#include "shell/MainUnit.h"

#include "bplink/SelectCardFormUnit.h"
#include "cardview/CardViewUnit.h"
#include "cardview/ConclusionPage.h"
#include "Common/PickerDialogUnit.h"
#include "Common/ReportEditFormUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ConfigUnit.h"
#include "shell/ConfigEditFormUnit.h"
#include "ChooserShare.h"
#include "ShellTestSupport.h"
#include "TestApp.h"
#include "TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace ShellTest;

namespace {

class MainDialogs : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        Start({});
        Saved = GlobalConfig();
    }
    void TearDown() override
    {
        TMainWindowTest::TearDown();
        GlobalConfig() = Saved;
    }

    TConfigFile Saved;
};

} // namespace

TEST_F(MainDialogs, OpenCommandChoosesACardAndOpensIt)
{
    const QString cards = Dir + QStringLiteral("/cards/");
    ASSERT_TRUE(QDir().mkpath(cards));
    ASSERT_TRUE(WriteEcgCard(cards + QStringLiteral("a.vorn")));
    ASSERT_TRUE(WriteBpCard(cards + QStringLiteral("b.bpm")));
    GlobalConfig().card_directory = {cards};
    GlobalConfig().Card_Select_Mode = 1;
    EXPECT_TRUE(Form->MainMenuOpenCard->isEnabled());

    int listed = -1;
    WhenModal<TSelectCardForm>(Form.get(), [&](TSelectCardForm *chooser) {
        if (chooser->IsListing() || chooser->CardList->topLevelItemCount() == 0)
            return false;
        listed = chooser->CardList->topLevelItemCount();
        chooser->ButtonSelectCardClick(); // the first card is selected after listing
        return true;
    });
    Form->MainMenuOpenCardClick();
    Settle();
    EXPECT_EQ(listed, 1); // ECG cards only: the remembered mode
    ASSERT_EQ(ChildWindows<TCardView>(*Form).size(), 1);
    EXPECT_EQ(GlobalConfig().Card_Select_Mode, 1);
    EXPECT_EQ(GlobalConfig().FindCardLocation(cards), 0);

    // Cancelled in another mode: the mode is still remembered, nothing opens.
    WhenModal<TSelectCardForm>(Form.get(), [&](TSelectCardForm *chooser) {
        if (chooser->ComboBoxShowMode->count() == 0)
            return false;
        chooser->ComboBoxShowMode->setCurrentIndex(chooser->ComboBoxShowMode->findData(int(smPresCards)));
        chooser->ComboBoxShowModeChange();
        chooser->ButtonCancelClick();
        return true;
    });
    Form->MainMenuOpenCardClick();
    Settle();
    EXPECT_EQ(GlobalConfig().Card_Select_Mode, 2);
    EXPECT_EQ(ChildWindows<TCardView>(*Form).size(), 1);
}

// F3, Down, Down, Enter, as a user types it: the keys go to the list of
// cards (not to the folders, of which there are two), so the third card
// opens.
TEST_F(MainDialogs, TheKeysOfTheOpenCommandGoToTheListOfCards)
{
    const QString cards = Dir + QStringLiteral("/cards/");
    const QString other = Dir + QStringLiteral("/other/");
    ASSERT_TRUE(QDir().mkpath(cards));
    ASSERT_TRUE(QDir().mkpath(other));
    const QString names[] = {QStringLiteral("Антонов"), QStringLiteral("Борисов"), QStringLiteral("Васильев")};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WriteEcgCard(cards + QStringLiteral("%1.vorn").arg(i), names[i], QDate(2024, 3, 21), QTime(8, i),
                                 QStringLiteral("Холтер")));
    ASSERT_TRUE(WriteEcgCard(other + QStringLiteral("x.vorn")));
    GlobalConfig().card_directory = {cards, other};
    GlobalConfig().Card_Select_Mode = 1;
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));

    bool focusInList = false;
    WhenModal<TSelectCardForm>(Form.get(), [&](TSelectCardForm *chooser) {
        if (chooser->IsListing() || chooser->CardList->topLevelItemCount() < 3
            || QApplication::activeWindow() != chooser)
            return false;
        focusInList = QApplication::focusWidget() == chooser->CardList;
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})
            QTest::keyClick(QApplication::focusWidget(), key);
        // A chooser the keys did not end is closed, so that the test goes on.
        TestWait::WaitFor(
            [&] { return !chooser->isVisible() || (!chooser->IsCheckingRow() && !chooser->IsListing()); });
        if (chooser->isVisible())
            chooser->ButtonCancelClick();
        return true;
    });
    QTest::keyClick(Form.get(), Qt::Key_F3);
    EXPECT_TRUE(WaitUntil([&] { return !ChildWindows<TCardView>(*Form).isEmpty(); }));
    Settle();
    EXPECT_TRUE(focusInList);
    ASSERT_EQ(ChildWindows<TCardView>(*Form).size(), 1);
    EXPECT_EQ(FirstChildWindow<TCardView>(*Form)->GetCardFileName(), cards + QStringLiteral("2.vorn"));
}

TEST_F(MainDialogs, ConfigurationCommandWritesTheSettingsOnlyOnOk)
{
    EXPECT_TRUE(Form->MainMenuConfig->isEnabled());
    const TConfigFile before = GlobalConfig();
    WhenModal<TConfigEditForm>(Form.get(), [](TConfigEditForm *dialog) {
        dialog->EditTitle->setText(QStringLiteral("Не сохранится"));
        dialog->ButtonCancel->click();
        return true;
    });
    Form->MainMenuConfigClick();
    EXPECT_TRUE(GlobalConfig() == before);

    WhenModal<TConfigEditForm>(Form.get(), [](TConfigEditForm *dialog) {
        dialog->EditTitle->setText(QStringLiteral("  Кардиоцентр "));
        dialog->ButtonOk->click();
        return true;
    });
    Form->MainMenuConfigClick();
    EXPECT_EQ(GlobalConfig().HealthOfficeName, QStringLiteral("Кардиоцентр"));
}

TEST_F(MainDialogs, ConclusionFontFromTheSettingsReachesOpenEcgCardsAtOnce)
{
    const QString card = Dir + QStringLiteral("/font_card.vorn");
    ASSERT_TRUE(WriteEcgCard(card));
    ASSERT_TRUE(Form->OpenCardFile(card, nullptr));
    Settle();
    auto *view = FirstChildWindow<TCardView>(*Form);
    ASSERT_NE(view, nullptr);
    TConclusionPage *page = view->ConclusionPage();
    view->ShowReportEditor();
    QPointer<TReportEditForm> editor = page->ReportEditor;
    ASSERT_TRUE(editor);
    ASSERT_NE(page->ReportEdit->font().family(), QStringLiteral("DejaVu Serif"));

    const PickerDialogs::TFontHook previous = PickerDialogs::SetFontHook([](QWidget *, TFontConfig &f) {
        f.Name = QStringLiteral("DejaVu Serif");
        f.Size = 15;
        f.Style = fsBold;
        return true;
    });
    WhenModal<TConfigEditForm>(Form.get(), [](TConfigEditForm *dialog) {
        dialog->SpeedButtonDocReportFont->click();
        dialog->ButtonOk->click();
        return true;
    });
    Form->MainMenuConfigClick();
    PickerDialogs::SetFontHook(previous);
    ASSERT_EQ(GlobalConfig().AppDocReportFont.Name, QStringLiteral("DejaVu Serif"));

    for (QPlainTextEdit *memo : {page->ReportEdit, editor->Memo1}) {
        EXPECT_EQ(memo->font().family(), QStringLiteral("DejaVu Serif")) << memo->objectName().toStdString();
        EXPECT_TRUE(memo->font().bold());
        EXPECT_EQ(memo->document()->defaultFont(), memo->font()) << "the text typed afterwards";
    }
    // Typed after the change, the text carries no font of its own.
    editor->Memo1->setFocus();
    QTest::keyClicks(editor->Memo1, QStringLiteral("Sinus"));
    const QTextCharFormat typed = editor->Memo1->textCursor().charFormat();
    EXPECT_FALSE(typed.hasProperty(QTextFormat::FontFamilies) || typed.hasProperty(QTextFormat::FontPointSize) ||
                 typed.hasProperty(QTextFormat::FontPixelSize));

    // Closing the editor hands the page its text; the page keeps the new font.
    editor->close();
    Settle();
    EXPECT_EQ(page->ReportEdit->toPlainText(), QStringLiteral("Sinus"));
    EXPECT_EQ(page->ReportEdit->font().family(), QStringLiteral("DejaVu Serif"));
}

// On a share that stopped answering the open command is run twice: the
// first chooser's listing, closed, stops its read at the next piece of the
// file, and the second lists the folder only once that listing has ended.
TEST_F(MainDialogs, OpenTwiceOnAStalledShareListsTheFolderOnceAndTheClosedListingStopsItsRead)
{
    const QString cards = Dir + QStringLiteral("/share/");
    ASSERT_TRUE(QDir().mkpath(cards));
    ChooserShare::WriteBp(cards + QStringLiteral("a.bpm"), "Белова");
    // Under a card's bound: read on whole unless the listing is given up.
    ChooserShare::WriteSparse(cards + QStringLiteral("z.vorn"), ChooserShare::kDeclaration + ChooserShare::kEcgStart, 48LL << 20);
    GlobalConfig().card_directory = {cards};
    GlobalConfig().Card_Select_Mode = smEcgCards;
    constexpr int64_t kStallAt = 4LL << 20;
    ChooserShare::TShareInPlace share(kStallAt);

    bool stalledFirst = false;
    WhenModal<TSelectCardForm>(Form.get(), [&](TSelectCardForm *chooser) {
        if (!share.Share->Stalled)
            return false;
        stalledFirst = chooser->IsListing();
        QTest::keyClick(chooser, Qt::Key_Escape);
        return true;
    });
    Form->MainMenuOpenCard->trigger(); // F3
    Settle();
    ASSERT_TRUE(stalledFirst);
    const int64_t readByTheFirst = share.Share->Bytes;

    // Again, in the blood-pressure mode, while the first read still waits.
    GlobalConfig().Card_Select_Mode = smPresCards;
    bool queued = false, released = false;
    int waitingAtOnce = -1;
    QStringList rows;
    WhenModal<TSelectCardForm>(Form.get(), [&](TSelectCardForm *chooser) {
        if (!released) {
            if (!chooser->IsListing() || (share.Share->MostWaiting < 2 && !chooser->ListingQueued()))
                return false;
            queued = chooser->ListingQueued();
            waitingAtOnce = share.Share->MostWaiting;
            EXPECT_EQ(chooser->FrontPanel(), chooser->Panel4);
            share.Share->Release();
            released = true;
        }
        if (chooser->IsListing())
            return false;
        for (int i = 0; i < chooser->CardList->topLevelItemCount(); ++i)
            rows << chooser->CardList->topLevelItem(i)->text(0);
        chooser->ButtonCancel->click();
        return true;
    });
    Form->MainMenuOpenCard->trigger(); // F3
    Settle();
    EXPECT_TRUE(queued);
    EXPECT_EQ(waitingAtOnce, 1);
    EXPECT_EQ(rows, QStringList{QStringLiteral("Белова")});
    // The first listing read the piece it waited for and no more; the second
    // read only the ECG file's first bytes.
    EXPECT_LE(readByTheFirst, kStallAt + (64 << 10));
    EXPECT_LT(share.Share->Bytes, kStallAt + (2LL << 20)) << "the closed listing read on";
}

