// A card another program wrote, opened in the card window and only looked at:
// closing it asks nothing and leaves the file as it was, byte for byte,
// although the load repaired and recomputed what that program left in it. An
// edit still asks and is saved.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "ForeignXmlCard.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Common/AppMessageBox.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/GraphControlUnit.h"
#include "card/EcgCard.h"
#include "cardview/CircadianPage.h"
#include "cardview/HrPage.h"
#include "cardview/StPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

QString ForeignCard(const QString &name)
{
    const QString made = CardViewTest::MakeXmlCard(600, 12, 62, name + QStringLiteral("_made.vorn"));
    const QString path = QDir(TestPaths::ScratchDir()).filePath(name + QStringLiteral(".vorn"));
    if (made.isEmpty() || !ForeignXmlCard::Rewrite(made, path))
        return QString();
    return path;
}

// Every page of the window shown, the heart-rate cursor moved, the averaged
// complexes shown, a fragment picked: what a doctor does to read a card.
void LookAtEveryPage(TCardView *view)
{
    view->show();
    for (TColorPageControl *pages : {view->UpperPages(), view->LowerPages(), view->FullSizePages()})
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            QApplication::processEvents();
        }
    view->ShowStTab();
    view->StPage()->CheckBoxAverageSt->setChecked(true);
    QApplication::processEvents();
    view->SetHrCursorMinute(200);
    view->SelectFragment(3);
    view->ShowCircadianTab();
    view->CircadianPage()->PopupCircadeMenuPopup();
    QApplication::processEvents();
    view->ShowHrTab();
    QApplication::processEvents();
}

} // namespace

TEST(CardViewForeignCard, LookedAtOnlyClosesWithoutAQuestionAndKeepsTheFile)
{
    const QString path = ForeignCard(QStringLiteral("foreign_look"));
    ASSERT_FALSE(path.isEmpty());
    const QByteArray bytes = TestFiles::ReadBytes(path);
    TWindowRig rig;
    rig.Answer = AppMessageBox::mrYes; // a question, if one came, would save
    TCardView *view = rig.Open(path);
    ASSERT_TRUE(view->Card()->IsLoaded()) << rig.Boxes.join('\n').toStdString();
    // The load did repair and recompute: the thresholds into their range,
    // the period into the recording, the levels from the averaged complexes.
    EXPECT_EQ(view->GetStRiseThreshold(), 148);
    EXPECT_LT(view->GetMarkedPeriodEnd(), view->GetMinuteCount());
    ASSERT_TRUE(view->HasStComplexes());
    EXPECT_EQ(view->Card()->GetReportText(), QStringLiteral("Ритм синусовый.\r\nБлокад нет"));
    EXPECT_FALSE(view->IsModified()) << "after loading";

    LookAtEveryPage(view);
    EXPECT_FALSE(view->IsModified()) << "after looking";
    view->close();
    QApplication::processEvents();
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
    EXPECT_TRUE(TestFiles::ReadBytes(path) == bytes) << "the card file was rewritten";
}

TEST(CardViewForeignCard, AnEditAsksAndIsSaved)
{
    const QString path = ForeignCard(QStringLiteral("foreign_edit"));
    ASSERT_FALSE(path.isEmpty());
    const QByteArray bytes = TestFiles::ReadBytes(path);
    TWindowRig rig;
    TCardView *view = rig.Open(path);
    ASSERT_TRUE(view->Card()->IsLoaded());
    LookAtEveryPage(view);
    const bool day = view->IsMarkedPeriodDay();
    view->ShowCircadianTab();
    view->CircadianPage()->MenuItem20->trigger(); // "Поменять период День <-> Ночь"
    EXPECT_TRUE(view->IsModified());

    rig.Answer = AppMessageBox::mrYes;
    view->close();
    QApplication::processEvents();
    EXPECT_EQ(rig.Boxes, QStringList{QStringLiteral("Сохранить изменения в карте?")});
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(TestFiles::ReadBytes(path) == bytes);

    TEcgCard saved;
    ASSERT_EQ(saved.LoadCard(path, false), 0) << saved.GetLastError().toStdString();
    EXPECT_EQ(saved.IsMarkedPeriodDay() != 0, !day);
    // The repairs of the load went with the edit.
    const auto *h = reinterpret_cast<const TEcgCardHeader *>(saved.GetMainStream().constData());
    EXPECT_EQ(h->StRiseThreshold, 148);
}
