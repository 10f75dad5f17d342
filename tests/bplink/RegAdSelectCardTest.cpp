// The recorder wizard's card button runs the program's card chooser and puts
// the chosen card into its field; the chooser's mode is remembered either way.
#include "bplink/RegAdFormUnit.h"

#include "bplink/SelectCardFormUnit.h"
#include "Common/ConfigFileFormat.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Must be called before the click that opens the chooser, because that click does not return until
// the modal dialog closes. The timer keeps firing inside the dialog's own event loop every 20 ms
// and calls act until it returns true; false means not ready yet. Being a child of context, the
// timer goes with it.
void WhenChooserShown(QObject *context, std::function<bool(TSelectCardForm *)> act)
{
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (auto *dialog = qobject_cast<TSelectCardForm *>(QApplication::activeModalWidget()))
            if (act(dialog))
                timer->deleteLater();
    });
    timer->start(20);
}

} // namespace

TEST(RegAdSelectCard, ChosenFileGoesIntoTheCardField)
{
    TestApp::EnsureApp();
    // The test changes the global settings, so a copy is kept and put back at the end.
    const TConfigFile saved = GlobalConfig();
    const QString dir = TestPaths::ScratchDir() + QLatin1Char('/');
    ASSERT_TRUE(TestFiles::WriteBytes(dir + QStringLiteral("notes.txt"), "x"));
    GlobalConfig().card_directory = {dir};
    GlobalConfig().Card_Select_Mode = 0;

    TRegAdForm wizard(nullptr);
    WhenChooserShown(&wizard, [](TSelectCardForm *chooser) {
        // The card list fills after the dialog appears; choosing has to wait until listing is over
        // and a row exists.
        if (chooser->IsListing() || chooser->CardList->topLevelItemCount() == 0)
            return false;
        chooser->ButtonSelectCardClick();
        return true;
    });
    wizard.PNGButtonSelectCardClick();
    EXPECT_EQ(wizard.EditCardName->text(), dir + QStringLiteral("notes.txt"));

    WhenChooserShown(&wizard, [](TSelectCardForm *chooser) {
        if (chooser->ComboBoxShowMode->count() == 0)
            return false;
        // Changes the mode and then cancels: the field must keep the earlier file while the mode
        // is stored.
        chooser->ComboBoxShowMode->setCurrentIndex(chooser->ComboBoxShowMode->findData(int(smEcgCards)));
        chooser->ButtonCancelClick();
        return true;
    });
    wizard.PNGButtonSelectCardClick();
    EXPECT_EQ(wizard.EditCardName->text(), dir + QStringLiteral("notes.txt"));
    EXPECT_EQ(GlobalConfig().Card_Select_Mode, int(smEcgCards));
    GlobalConfig() = saved;
}
