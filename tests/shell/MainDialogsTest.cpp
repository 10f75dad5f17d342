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
