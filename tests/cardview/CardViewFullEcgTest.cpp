// The card window's full-ECG page: a ".raw" beside the card opens in the
// embedded viewer; a missing or unreadable one leaves the page hidden.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "RawRecordingWriter.h"
#include "TestFiles.h"
#include "Common/ColorPageControlUnit.h"
#include "cardview/CardViewUnit.h"
#include "fullecg/FullEcgFrameUnit.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

bool FullEcgTabShown(TCardView *view)
{
    TColorPageControl *pages = view->UpperPages();
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i) == QStringLiteral("Полная ЭКГ"))
            return pages->isTabVisible(i);
    return false;
}

QString RawBeside(const QString &card)
{
    const QFileInfo info(card);
    return info.path() + QStringLiteral("/") + info.completeBaseName() + QStringLiteral(".raw");
}

} // namespace

TEST(CardViewFullEcg, RawRecordingBesideTheCardOpensInTheViewer)
{
    struct TCase
    {
        const char *Name;
        QByteArray Raw; // empty: no file
        bool Shown;
        int Boxes;
    };
    const TCase cases[] = {
        {"no raw file", {}, false, 0},
        {"readable", RawRecordingWriter::V5File(3, 2, 1000, 6000), true, 0},
        {"damaged", QByteArray(64, 'z'), false, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TWindowRig rig;
        LegacyCardWriter w(30, QDate(2024, 3, 21), QTime(10, 15));
        const QString card = CardViewTest::WriteLegacy(w, QStringLiteral("card%1.ecg").arg(int(&c - cases)));
        ASSERT_FALSE(card.isEmpty());
        if (!c.Raw.isEmpty())
            ASSERT_TRUE(TestFiles::WriteBytes(RawBeside(card), c.Raw));
        TCardView *view = rig.Open(card);
        EXPECT_EQ(FullEcgTabShown(view), c.Shown);
        EXPECT_EQ(rig.Boxes.size(), c.Boxes);
        if (c.Shown) {
            EXPECT_EQ(view->FullEcg()->View().SampleCount, 60000);
            EXPECT_EQ(view->FullEcg()->GetVisibleLeadMask(), 3);
            EXPECT_EQ(view->FullEcg()->GetExamStartHour(), 10);
            view->ShowFullEcgTab();
            EXPECT_TRUE(view->FullSizePanel()->isVisibleTo(view));
            EXPECT_EQ(view->FullSizePages()->currentWidget(), view->FullEcg());
        }
    }
}
