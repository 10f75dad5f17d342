// Every checked text box of the ECG card window (the conclusion, of an XML
// card and of a legacy one) and of the patient dialog takes the editing and
// moving keys as a plain Qt box does, beside the refusals that hold.
#include "cardview/CardViewUnit.h"
#include "cardview/PacientInfoEditUnit.h"
#include "Common/AppMessageBox.h"
#include "card/EcgCard.h"

#include "CardViewTestCards.h"
#include "EditingKeys.h"
#include "TestApp.h"

#include <QDateEdit>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include <memory>

namespace {

class EcgEditingKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        previousHook = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            boxes << r.Text;
            return int(AppMessageBox::mrNo);
        });
    }
    void TearDown() override { AppMessageBox::SetHook(previousHook); }

    void DriveAll(QWidget *window, int atLeast)
    {
        const QList<QWidget *> fields = EditingKeys::CheckedFields(window);
        EXPECT_GE(fields.size(), atLeast) << window->metaObject()->className();
        for (QWidget *field : fields) {
            SCOPED_TRACE(std::string(window->metaObject()->className()) + " / " + field->metaObject()->className()
                         + " " + field->objectName().toStdString());
            boxes.clear();
            EditingKeys::Drive(field, boxes);
        }
    }

    QStringList boxes;
    AppMessageBox::THook previousHook;
};

} // namespace

TEST_F(EcgEditingKeys, CardWindowAndPatientDialog)
{
    const QString xmlCard = CardViewTest::MakeXmlCard(30, 2, 5, QStringLiteral("keys.vorn"));
    ASSERT_FALSE(xmlCard.isEmpty());
    const QString legacyCard = CardViewTest::WriteLegacy(CardViewTest::StCardWriter(30), QStringLiteral("keys.ecg"));
    ASSERT_FALSE(legacyCard.isEmpty());
    for (const QString &card : {xmlCard, legacyCard}) {
        SCOPED_TRACE(card.toStdString());
        auto view = std::make_unique<TCardView>(nullptr, card, nullptr, false, false);
        ASSERT_TRUE(view->Card()->IsLoaded());
        view->resize(1200, 800);
        DriveAll(view.get(), 1);
    }
    TPacientInfoEditForm patient(nullptr);
    DriveAll(&patient, 5);
}
