// The card window's full-ECG page: a ".raw" beside the card opens in the
// embedded viewer; a missing or unreadable one leaves the page hidden; a
// recording that does not answer is never waited for by the window.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "ProgressWindow.h"
#include "RawRecordingWriter.h"
#include "StalledShare.h"
#include "TestFiles.h"
#include "WaitFor.h"
#include "Common/ColorPageControlUnit.h"
#include "cardview/CardViewUnit.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "fullecg/RawFormat.h"
#include "fullecg/RawNewFragmentDialogUnit.h"
#include "cardview/CardObject.h"
#include "Common/GraphControlUnit.h"
#include "Common/ModalRunner.h"
#include "card/EcgCard.h"
#include "cardview/HrPage.h"
#include "cardview/IntervalsPage.h"
#include "Common/ConfigFileFormat.h"
#include "Common/MessageFormUnit.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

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
        if (!c.Raw.isEmpty()) {
            ASSERT_TRUE(TestFiles::WriteBytes(RawBeside(card), c.Raw));
        }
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

namespace {

// A card opened with a one-minute 2-channel recording at 1000 Hz beside it.
TCardView *OpenWithRaw(TWindowRig &rig, const QString &name, QTime start)
{
    LegacyCardWriter w(30, QDate(2024, 3, 21), start);
    const QString card = CardViewTest::WriteLegacy(w, name);
    EXPECT_TRUE(TestFiles::WriteBytes(RawBeside(card), RawRecordingWriter::V5File(3, 2, 1000, 6000)));
    return rig.Open(card);
}

} // namespace

TEST(CardViewFullEcg, PrintLabelsLiveInTheCardAndReachTheReport)
{
    TWindowRig rig;
    TCardView *view = OpenWithRaw(rig, QStringLiteral("labels.ecg"), QTime(23, 30));
    ASSERT_TRUE(FullEcgTabShown(view));
    TFullEcgFrame *frame = view->FullEcg();
    view->Card()->SetLabelsText(QStringLiteral("RAW_SAMPLE_LABEL, 1800000, Пик, ночью\r\n"
                                               "raw_sample_label, -4, плохая\r\nraw_sample_label, 500, Начало\r\n"));
    frame->LoadPrintLabels();
    ASSERT_EQ(frame->GetPrintLabelCount(), 2);

    TCardObject *data = view->CardObject();
    EXPECT_EQ(data->GetFullEcgLabelCount(), 2);
    EXPECT_EQ(data->GetFullEcgLabelPosition(0), 1800000);
    EXPECT_EQ(data->GetFullEcgLabelTimeText(0), QStringLiteral("00:00:00")); // 23:30 + 1,800 s
    EXPECT_EQ(data->GetFullEcgLabelTimeText(1), QStringLiteral("23:30:00"));
    EXPECT_EQ(data->GetFullEcgLabelTimeText(2), QString());
    EXPECT_EQ(data->GetFullEcgLabelPosition(-1), 0);
    EXPECT_EQ(data->GetRawSample(1234, 1), frame->RawData().GetSample(1, 1234));
    EXPECT_NE(data->GetRawSample(1234, 1), data->GetRawSample(1234, 0));

    // "Добавить" at the menu point names the label in the dialog; the card
    // holds only label lines afterwards and is marked changed.
    ModalRunner::SetHook([](QDialog &d) {
        auto &dialog = dynamic_cast<TRawNewFragmentDialog &>(d);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Новый фрагмент"));
        EXPECT_EQ(dialog.GetName(), QStringLiteral("Фрагмент без названия"));
        dialog.SetName(QStringLiteral("  Экстрасистола "));
        dialog.ButtonOkClick();
        return dialog.result();
    });
    frame->MainPopupPoint = QPoint(0, 10);
    frame->NAddPrintLabelClick();
    ModalRunner::SetHook({});
    ASSERT_EQ(frame->GetPrintLabelCount(), 3);
    EXPECT_EQ(frame->GetPrintLabelName(0), QStringLiteral("Экстрасистола")); // sample 0, before 500
    EXPECT_TRUE(view->Card()->IsModified());
    EXPECT_EQ(view->Card()->GetLabelsText(),
              QStringLiteral("raw_sample_label, 0, Экстрасистола\r\nraw_sample_label, 1800000, Пик, ночью\r\n"
                             "raw_sample_label, 500, Начало\r\n"));

    // "Удалить" takes the label nearest the menu point, however far away.
    frame->MainPopupPoint = QPoint(frame->PaintBox121->width() - 1, 10);
    frame->NDeletePrintLabelClick();
    frame->NDeletePrintLabelClick();
    EXPECT_EQ(frame->GetPrintLabelCount(), 1);
    EXPECT_EQ(frame->GetPrintLabelName(0), QStringLiteral("Пик, ночью"));
    frame->DeletePrintLabel(5);
    EXPECT_EQ(frame->GetPrintLabelCount(), 1);

    view->ShowFullEcgTabs(false);
    EXPECT_EQ(data->GetFullEcgLabelCount(), 0);
    EXPECT_EQ(data->GetFullEcgLabelTimeText(0), QString());
    view->ShowFullEcgTabs(true);
    frame->NDeleteAllPrintLabelsClick();
    EXPECT_EQ(data->GetFullEcgLabelCount(), 0);
    EXPECT_EQ(view->Card()->GetLabelsText(), QString());
}

TEST(CardViewFullEcg, JumpsBetweenTheRecordingAndThePages)
{
    TWindowRig rig;
    const bool useRrn = GlobalConfig().UseRRnFile;
    GlobalConfig().UseRRnFile = true;
    LegacyCardWriter w(30, QDate(2024, 3, 21), QTime(10, 15));
    // 100 intervals of 500 ms, laid from -800 ms: interval i starts at -800 + 500 i.
    w.Siblings[TEcgCard::StreamRrn] =
        LegacyCardWriter::EncodeRrn(std::vector<std::pair<int, uint8_t>>(100, {500, uint8_t(0)}));
    const QString card = CardViewTest::WriteLegacy(w, QStringLiteral("jumps.ecg"));
    ASSERT_TRUE(TestFiles::WriteBytes(RawBeside(card), RawRecordingWriter::V5File(3, 2, 1000, 6000)));
    TCardView *view = rig.Open(card);
    GlobalConfig().UseRRnFile = useRrn;
    ASSERT_EQ(view->GetRrCount(), 100);
    TFullEcgFrame *frame = view->FullEcg();
    QToolButton *rrButton = view->IntervalsPage()->SpeedButtonRRtoFullECG;
    QToolButton *hrButton = view->HrPage()->SpeedButton115;
    const auto currentRr = [view] { return view->IntervalsPage()->Navigator().CurrentRr; };
    ASSERT_TRUE(rrButton->isEnabled());
    ASSERT_TRUE(hrButton->isEnabled());

    // From the RR graph: the first interval starts the recording (clamped from
    // -800 ms), a later one at its start, the last one at its own start.
    const std::pair<int, int64_t> rr[] = {{0, 0}, {10, 4200}, {99, 48700}, {500, 48700}};
    for (const auto &[current, sample] : rr) {
        view->SetCurrentRrInterval(current);
        view->ShowHrTab();
        rrButton->click();
        EXPECT_EQ(frame->View().FirstSample, sample) << current;
        EXPECT_EQ(view->FullSizePages()->currentWidget(), frame);
    }

    // And back: the menu's RR jump finds the interval the moment falls in.
    frame->SetMainPosition(4300);
    frame->PopupMenuMainRowPopup(QPoint(0, 10));
    frame->NJumpFromRawToRRClick();
    EXPECT_EQ(currentRr(), 10);
    EXPECT_EQ(view->FullSizePages()->currentWidget(), static_cast<QWidget *>(view->IntervalsPage()));
    frame->SetMainPosition(59000); // past the last interval
    frame->PopupMenuMainRowPopup(QPoint(0, 10));
    frame->NJumpFromRawToRRClick();
    EXPECT_EQ(currentRr(), 99);

    // The heart-rate jump and the trend's button.
    frame->NJumpFromRawToHRClick();
    EXPECT_TRUE(view->MainPanel()->isVisibleTo(view));
    EXPECT_EQ(view->UpperPages()->currentWidget(), static_cast<QWidget *>(view->HrPage()));
    frame->SetMainPosition(30000);
    hrButton->click();
    EXPECT_EQ(frame->View().FirstSample, 0); // the cursor minute 0
    EXPECT_EQ(view->FullSizePages()->currentWidget(), frame);

    view->CloseFullEcg();
    EXPECT_FALSE(rrButton->isEnabled());
    EXPECT_FALSE(hrButton->isEnabled());
}

// Another recording opened in the card window from a share that stops
// answering: the window keeps answering behind the progress window, whose
// "Прервать" gives the open up; the full-ECG page goes, as after any open
// that did not succeed, but without a box.
TEST(CardViewFullEcg, OpenGivenUpOnAStalledShareLeavesThePageHiddenWithoutABox)
{
    TWindowRig rig;
    TCardView *view = OpenWithRaw(rig, QStringLiteral("stalled.ecg"), QTime(10, 15));
    ASSERT_TRUE(FullEcgTabShown(view));
    view->show();
    const QString other = QFileInfo(RawBeside(view->GetCardFileName())).path() + QStringLiteral("/other.raw");
    ASSERT_TRUE(RawRecordingWriter::WriteV6File(other, 4, 12, 500, 600, 65536));
    auto share = std::make_shared<TStalledShare>(1 << 20);
    view->FullEcg()->RawData().SetFileReads(share);
    bool answered = false;
    bool gaveUp = false;
    StalledShare::WhenReady(
        [&] {
            auto *form = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
            return share->Stalled && form && form->AbortButton();
        },
        [&] {
            answered = true;
            view->repaint();
            QTest::mouseClick(qobject_cast<TMessageForm *>(QApplication::activeModalWidget())->AbortButton(),
                              Qt::LeftButton);
        },
        [&] {
            gaveUp = true;
            share->Release();
        });
    EXPECT_EQ(view->OpenFullEcg(other, true), 1);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(gaveUp);
    EXPECT_TRUE(rig.Boxes.isEmpty());
    EXPECT_FALSE(FullEcgTabShown(view));
    EXPECT_FALSE(view->FullEcg()->RawData().IsLoaded());
    share->Release();
    ASSERT_TRUE(TestWait::WaitFor([&] { return share.use_count() == 2; }));
}

// "Полная ЭКГ" on a recording that does not answer at all (its very opening
// waits, as on a share that stopped): whether the card knows its exam's id,
// which the open looks at first, or not, the window goes on answering
// behind the progress window from the first read of the file on, and
// "Прервать" gives the open up without a box. Once the file answers, the
// open given up ends, and the same file asked for again opens as what it is.
TEST(CardViewFullEcg, RecordingThatDoesNotAnswerIsReadBehindTheProgressWindow)
{
    const std::optional<uint32_t> ids[] = {0xA1B2C3D4u, std::nullopt};
    for (const std::optional<uint32_t> &id : ids) {
        SCOPED_TRACE(id ? "a card that knows its exam's id" : "a card that knows none");
        const QString name = id ? QStringLiteral("pipe_id") : QStringLiteral("pipe_no_id");
        const QString card = CardViewTest::MakeXmlCard(120, 5, 11, name + QStringLiteral(".vorn"), id);
        ASSERT_FALSE(card.isEmpty());
        TWindowRig rig;
        TCardView *view = rig.Open(card);
        ASSERT_TRUE(view->Card()->IsLoaded());
        view->show();
        const QString raw = QFileInfo(card).absolutePath() + QStringLiteral("/stalled_") + name + QStringLiteral(".raw");
        TStalledPipe pipe(raw);
        ASSERT_TRUE(pipe.Made);

        bool answered = false;
        bool gaveUp = false;
        StalledShare::WhenReady(
            [] {
                TMessageForm *form = TestWindows::VisibleProgressWindow();
                return form && form->AbortButton() && form->AbortButton()->isVisible();
            },
            [&] {
                // On the window's thread while the file still holds its reader.
                answered = pipe.Answered();
                view->repaint();
                TMessageForm *form = TestWindows::VisibleProgressWindow();
                EXPECT_EQ(form->FirstLine(), QStringLiteral("Загрузка полной записи ЭКГ..."));
                EXPECT_EQ(form->AbortButton()->text(), QStringLiteral("Прервать"));
                QTest::mouseClick(form->AbortButton(), Qt::LeftButton);
            },
            [&] {
                gaveUp = true;
                pipe.Release();
            });
        EXPECT_EQ(view->OpenFullEcg(raw, true), 1);
        EXPECT_TRUE(answered);
        EXPECT_FALSE(gaveUp);
        EXPECT_TRUE(rig.Boxes.isEmpty());
        EXPECT_FALSE(FullEcgTabShown(view));
        EXPECT_EQ(TestWindows::VisibleProgressWindow(), nullptr);

        // The file answers: the open given up ends first, then the new one
        // finds no recording there and says so.
        pipe.Release();
        rig.Boxes.clear();
        EXPECT_EQ(view->OpenFullEcg(raw, true), 1);
        EXPECT_EQ(rig.Boxes, QStringList{RawFormat::NotRawText()});
    }
}
