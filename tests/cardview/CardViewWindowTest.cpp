// The ECG card window on a legacy card and on an XML card: what its pages
// show against the card's own data, and the heart-rate page under the mouse,
// the keys and the zoom timer.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "../card/CardTestUtil.h"
#include "ManualTimerSource.h"
#include "../Common/WidgetTestUtil.h"
#include "Common/AppMessageBox.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/GraphControlUnit.h"
#include "Common/TextTableUnit.h"
#include "cardview/CardViewUnit.h"
#include "cardview/FragmentsPage.h"
#include "Common/RepeatButtonUnit.h"
#include "cardview/HrPage.h"
#include "cardview/InfoPage.h"
#include "cardview/ListPages.h"
#include "cardview/ReportPage.h"
#include "cardview/StPage.h"
#include "card/EcgCard.h"

#include <QApplication>
#include <QTest>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {

// Compares a list on screen with expected rows, where column 0 holds the caption and SubItems[c]
// lands in column c + 1. The ASSERT on the count leaves only this helper, so the calling test runs
// on; it also keeps rows[r] in range. Columns beyond SubItems are not checked.
void ExpectRows(QTreeWidget *list, const CardFilling::TListRows &rows)
{
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(rows.size()));
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        QTreeWidgetItem *item = list->topLevelItem(r);
        EXPECT_EQ(item->text(0), rows[r].Caption) << r;
        for (int c = 0; c < rows[r].SubItems.size(); ++c)
            EXPECT_EQ(item->text(c + 1), rows[r].SubItems[c]) << r << "," << c;
    }
}

// Captions in page order. count() includes tabs hidden with setTabVisible, so a caption here does
// not mean the user sees that tab.
QStringList TabTexts(QTabWidget *pages)
{
    QStringList out;
    for (int i = 0; i < pages->count(); ++i)
        out << pages->tabText(i);
    return out;
}

} // namespace

TEST(CardViewWindow, LegacyCardFillsPagesFromTheCard)
{
    TWindowRig rig;
    LegacyCardWriter w(90, QDate(2024, 3, 21), QTime(10, 15));
    LegacyCardWriter::SetText(w.Header.Name, sizeof w.Header.Name, QStringLiteral("Сидорова Анна"));
    LegacyCardWriter::SetText(w.Header.Age, sizeof w.Header.Age, QStringLiteral("33"));
    LegacyCardWriter::SetText(w.Header.Sex, sizeof w.Header.Sex, QStringLiteral("Женский"));
    // Three equal runs of 60 to 89, so the minutes differ and a sum or maximum taken over the
    // wrong minutes is likely to show.
    for (int m = 0; m < 90; ++m)
        w.Header.MinuteRr[m] = static_cast<uint8_t>(60 + m % 30);
    w.Header.Arithm[4].Count[13] = 6; // artefacts show without a fragment
    // Settings a load takes as they are, so only the window could mark the card.
    CardTest::SetValidSettings(w, 10, 50);
    w.Fragments.push_back(CardViewTest::Fragment(12, 0x10));
    const QString path = CardViewTest::WriteLegacy(w);
    ASSERT_FALSE(path.isEmpty());
    TCardView *view = rig.Open(path);
    ASSERT_TRUE(view->Card()->IsLoaded());
    EXPECT_TRUE(rig.Boxes.isEmpty());
    EXPECT_EQ(view->windowTitle(), path);

    EXPECT_EQ(TabTexts(view->UpperPages()), (QStringList{"ЧСС", "Интервалы", "Циркадный индекс", "Полная ЭКГ"}));
    EXPECT_EQ(TabTexts(view->LowerPages()),
              (QStringList{"Информация о пациенте", "ST1/ST2", "Таблица аритмий", "Таблица ST", "Фрагменты", "Аритмии", "Отчет",
                           "Заключение врача", "Дневник пациента"}));
    EXPECT_EQ(view->LowerPages()->currentWidget(), view->InfoPage());

    TPatientInfoPage *info = view->InfoPage();
    EXPECT_EQ(info->EditPatientName->text(), "Сидорова Анна");
    EXPECT_EQ(info->EditPatientAge->text(), "33");
    // The expected word follows the code the loaded card holds, with "0" read as female, rather
    // than the text written to the header above.
    EXPECT_EQ(info->EditPatientSex->text(), view->Card()->GetInfoValue("Пол") == "0" ? "Женский" : "Мужской");
    EXPECT_EQ(info->EditTestDateZ->text(), "21-03-2024");
    EXPECT_EQ(info->EditTestStartTime->text(), "10:15");
    // The stop time is the start of the last minute, not the end of it: 10:15 plus 89 minutes is
    // 11:44, while the duration still counts all 90 minutes as 1:30.
    EXPECT_EQ(info->EditTestStopTime->text(), "11:44");
    EXPECT_EQ(info->EditTestDuration->text(), "1:30");
    EXPECT_EQ(view->GetPatientAgeText(), "33 года");
    EXPECT_EQ(view->GetExamDateText(), "21 марта 2024 года");
    EXPECT_EQ(view->GetExamEndTimeText(), "11:44");
    // The text getter pads the hour to two digits, unlike the "1:30" of the edit field.
    EXPECT_EQ(view->GetExamDurationText(), "01:30");
    EXPECT_EQ(view->GetRegNumber(), "-");

    const TEcgCard &card = *view->Card();
    // The expected rows come from CardFilling run on the same card, so these three calls prove
    // that the window shows those rows, not that the rows are right.
    ExpectRows(view->ArrhythmiaList(), CardFilling::ArrhythmiaHourRows(card));
    ExpectRows(view->StHourList(), CardFilling::StHourRows(card));
    ExpectRows(view->StPage()->ListViewSTFull, CardFilling::StMinuteRows(card));
    // Spot checks against the card's own numbers, not the fill code.
    int q = 0, hourMax = 0;
    // The recording starts at 10:15, so minutes 0 to 44 are those up to 10:59, the part that
    // belongs to the first row, "..11".
    for (int m = 0; m < 45; ++m) {
        q += card.GetMinuteHr(m);
        hourMax = std::max(hourMax, card.GetMinuteHr(m));
    }
    QTreeWidgetItem *first = view->ArrhythmiaList()->topLevelItem(0);
    EXPECT_EQ(first->text(0), "    ..11");
    EXPECT_EQ(first->text(1), QString::number(hourMax));
    EXPECT_EQ(first->text(3), QString::number(q));
    // Four columns, 0 to 3, precede the arrhythmia counts, so count index 13 is in column 17.
    EXPECT_EQ(first->text(4 + 13), "6");
    EXPECT_EQ(view->ArrhythmiaList()->topLevelItem(2)->background(0).color(), QColor(0xFF, 0xC0, 0x80));
    EXPECT_EQ(view->ArrhythmiaList()->topLevelItem(1)->background(0).color(), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(view->StPage()->LabelStInfo[0]->text().trimmed(), "Пациент:  Сидорова Анна");

    TTextTable *hr = view->ReportPage()->HrTable;
    int total = 0;
    for (int m = 0; m < 90; ++m)
        total += card.GetMinuteHr(m);
    EXPECT_EQ(hr->GetCells(0, 0), "Сердечный ритм");
    EXPECT_EQ(hr->GetCells(1, 2), QString::number(total));
    // Integer division cuts the mean down: a total of 6705 over 90 minutes is 74.5 and prints as
    // 74.
    EXPECT_EQ(hr->GetCells(1, 3), QString::number(total / 90) + " уд/мин");
    EXPECT_EQ(hr->GetCells(2, 1), view->GetDayPeriodText());
    EXPECT_EQ(hr->GetCells(3, 1), view->GetNightPeriodText());
    // The second letter of this caption is a Latin p. Strings compare by code point, so retyping
    // the literal wholly in Cyrillic would make the check fail.
    EXPECT_EQ(view->ReportPage()->StTable->GetCells(1, 1), QString::fromUtf8("Пpи пульсе"));
    // The labels are searched for at any depth and matched by text alone, so the checks do not
    // depend on their order or position in the panel.
    const QList<QLabel *> labels = view->ReportPage()->ResPanel3Ins->findChildren<QLabel *>();
    QStringList texts;
    for (QLabel *l : labels)
        texts << l->text();
    EXPECT_TRUE(texts.contains("(ARTF)"));
    EXPECT_TRUE(texts.contains("- Артефактов"));
    EXPECT_FALSE(view->IsModified());
}

TEST(CardViewWindow, XmlCardDrivesTheHeartRatePage)
{
    TWindowRig rig;
    // Twelve fragments are asked for because the fragment band check below takes the one at index
    // 3.
    const QString path = CardViewTest::MakeXmlCard(180, 12, 5);
    ASSERT_FALSE(path.isEmpty());
    TCardView *view = rig.Open(path);
    ASSERT_TRUE(view->Card()->IsLoaded());
    EXPECT_EQ(view->GetPatientName(), "Пётр Ёлкин");
    EXPECT_EQ(view->GetPatientAgeText(), "54 года");
    EXPECT_EQ(view->GetExamBeginTimeText(), "09:45");
    EXPECT_EQ(view->GetTreatmentKindText(), "Амбулаторный");
    EXPECT_EQ(view->GetDoctorName(), "Иванова А. П.");
    EXPECT_EQ(view->InfoPage()->EditPatientAddress->text(), "Москва, ул. Щёлковская, 5");

    THrPage *page = view->HrPage();
    const THrTrendData &data = page->Data();
    ASSERT_EQ(static_cast<int>(data.MinuteHr.size()), view->GetMinuteCount());
    // ASSERT stops at the first differing minute instead of reporting up to one failure per
    // minute.
    for (int m = 0; m < view->GetMinuteCount(); ++m)
        ASSERT_EQ(data.MinuteHr[m], view->GetMinuteHr(m));
    ASSERT_EQ(static_cast<int>(data.Fragments.size()), view->GetFragmentCount());

    // A press in the graph puts the minute cursor there.
    TGraphCustomControl *box = page->PaintBoxHSS;
    // A copy, so the presses and the pixel check below use the layout as it was before the first
    // press.
    const TGraphArea graph = page->View().HrTrendAreas[HrGraph];
    // The press lands 50 pixels into the graph, so the graph must be clearly wider than that for
    // the arithmetic below to hold.
    ASSERT_GT(graph.Width, 200);
    WidgetTest::Press(box, QPoint(graph.Left + 50, graph.Top + 20));
    WidgetTest::Release(box, QPoint(graph.Left + 50, graph.Top + 20));
    EXPECT_TRUE(page->View().MinuteCursorMode);
    // HrZoom is the width of a minute in pixels. At zoom 4 with first minute 0, pixel 50 gives 50
    // / 4 = minute 12.
    const int minute = 50 / page->View().HrZoom + page->View().HrFirstMinute;
    EXPECT_EQ(page->View().HrCursorMinute, minute);
    QImage shot = WidgetTest::Render(box);
    // The middle of that minute's column, where the cursor line is drawn: minute 12 at zoom 4
    // gives 12 * 4 + 2 = 50 pixels from the graph's left edge.
    const int x = graph.Left + (minute - page->View().HrFirstMinute) * page->View().HrZoom + page->View().HrZoom / 2;
    EXPECT_EQ(shot.pixel(x, graph.Top), qRgb(0, 255, 0));

    // Keys move the cursor; End stops at the last minute.
    auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // sendEvent delivers straight to the box before it returns, so the box needs no keyboard
        // focus and the event can live on the stack.
        QKeyEvent e(QEvent::KeyPress, k, m);
        QApplication::sendEvent(box, &e);
    };
    // With Shift an arrow moves the cursor by ten minutes.
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(page->View().HrCursorMinute, minute + 10);
    key(Qt::Key_End);
    EXPECT_EQ(page->View().HrCursorMinute, view->GetMinuteCount() - 1);
    key(Qt::Key_Escape);
    EXPECT_FALSE(page->View().MinuteCursorMode);

    // A press in the fragment band picks the nearest fragment.
    const TGraphArea band = page->View().HrTrendAreas[HrFragmentStrip];
    const int target = data.Fragments[3].Minute;
    WidgetTest::Press(box, QPoint(band.Left + (target - page->View().HrFirstMinute) * page->View().HrZoom, band.Top + 2));
    EXPECT_TRUE(page->View().FragmentCursorMode);
    // Compares minutes rather than the index 3, since two fragments could share a minute and
    // either would then be a correct pick.
    EXPECT_EQ(data.Fragments[page->View().CurrentFragment].Minute, target);
}

TEST(CardViewWindow, ZoomIsNormalisedAndItsCaptionTimesOut)
{
    TWindowRig rig;
    TCardView *view = rig.Open(CardViewTest::MakeXmlCard(600, 4, 9));
    THrPage *page = view->HrPage();
    // A zoom above the range is cut to 16, while zero, a negative or an unsupported value such as
    // 3 becomes 1 rather than the nearest step.
    const struct {
        int asked, got;
    } zooms[] = {{3, 1}, {32, 16}, {0, 1}, {8, 8}, {-4, 1}, {16, 16}};
    for (const auto &z : zooms) {
        view->SetHrZoom(z.asked);
        EXPECT_EQ(page->View().HrZoom, z.got) << z.asked;
    }
    EXPECT_TRUE(page->View().HrZoomPending);
    // The two advances pin the timeout from both sides: the caption is still pending at 3999 and
    // gone at 4000, counted from the last SetHrZoom call in the loop.
    rig.Timers.Advance(3999);
    EXPECT_TRUE(page->View().HrZoomPending);
    rig.Timers.Advance(1);
    EXPECT_FALSE(page->View().HrZoomPending);

    // The first minute stays within the series at every zoom.
    view->SetHrZoom(1);
    view->SetHrFirstMinute(100000);
    const int visible = page->VisibleMinutes();
    // The last allowed first minute leaves the view full: with 500 minutes visible it is 100. When
    // all 600 fit, the difference is zero or negative and the limit is 0.
    EXPECT_EQ(page->View().HrFirstMinute, std::max(600 - visible, 0));
    view->SetHrFirstMinute(-5);
    EXPECT_EQ(page->View().HrFirstMinute, 0);
}

TEST(CardViewWindow, ShortExamHidesTheScrollBar)
{
    TWindowRig rig;
    LegacyCardWriter w(30);
    TCardView *view = rig.Open(CardViewTest::WriteLegacy(w));
    // isVisible() is false for every child of a window that is not shown, so without this the
    // check below would pass whatever the page did.
    view->show();
    QApplication::processEvents();
    EXPECT_FALSE(view->HrPage()->ScrollBarHSS->isVisible());
    EXPECT_EQ(view->HrPage()->View().HrFirstMinute, 0);
    view->SetHrZoom(16);
    view->SetHrZoom(16);
    // Whether 30 minutes fit at zoom 16 depends on the graph's width, as they need 480 pixels, so
    // the expectation is taken from the page. The zoom is set twice to cover a repeated call.
    EXPECT_EQ(view->HrPage()->ScrollBarHSS->isVisible(), view->HrPage()->VisibleMinutes() < 30);
}

namespace {

// The main window as far as a host-launched card window asks it.
class TFakeMain : public QWidget, public TMainFormServices {
public:
    // Directory must end with a slash, because GetWorkingFileName simply appends to it. Results
    // gathers cancelled and saved outcomes in one list, so a test sees both their kind and their
    // number.
    QString Directory, Prefix;
    QStringList Results;
    int Restores = 0;
    QMdiSubWindow *AddMdiChild(QWidget *) override { return nullptr; }
    void PostMainMessage(TMainMessage, QObject *) override {}
    QString GetWorkingDirectory() const override { return Directory; }
    QString GetExistingFilePrefix() const override { return Prefix; }
    QString GetUseFileRevision() const override { return QString(); }
    QString GetWorkingFileName(const QString &revision) const override { return Directory + revision; }
    bool NextFileRevision(QString &) const override { return false; }
    bool IsInWorkingDirectory(const QString &path) const override
    {
        // Only files directly in the folder count, not those in subfolders. cleanPath drops the
        // trailing slash of Directory and resolves "..", so "../exam.raw" compares as the parent
        // folder and is refused.
        return QDir::cleanPath(QFileInfo(path).absolutePath()) == QDir::cleanPath(Directory);
    }
    void SaveResultCanceled() override { Results << QStringLiteral("canceled"); }
    void SaveResultUpdatedRevision(const QString &r) override { Results << r; }
    void SetHostCardResult(const QString &, const QString &, const QString &, const QString &) override {}
    void RestoreWindowClick(QObject *) override { ++Restores; }
    void UpdateCardArchive(const TPackCardInfo &, bool) override {}
};

} // namespace

TEST(CardViewWindow, HostRecordingBesideTheCardStaysInTheWorkingFolder)
{
    TWindowRig rig;
    const QString card = CardViewTest::WriteLegacy(LegacyCardWriter(30));
    TFakeMain main;
    main.Directory = QFileInfo(card).absolutePath() + QLatin1Char('/');
    main.Prefix = QStringLiteral("exam");
    {
        // The inner block destroys the window before Results is checked. main is declared outside
        // it because the window still reports to it while being destroyed.
        TCardView view(&main, card, nullptr, true, false, &rig.Timers);
        EXPECT_EQ(view.RawRecordingPath(), main.Directory + QStringLiteral("exam.raw"));
        // A prefix that climbs out of the folder is not followed.
        main.Prefix = QStringLiteral("../exam");
        EXPECT_EQ(view.RawRecordingPath(), QString());
    }
    // Destroyed while the host still waited: a cancelled result, once.
    EXPECT_EQ(main.Results, QStringList{"canceled"});

    TPackCardInfo pack;
    pack.ArchiveFile = QStringLiteral("/mail/in/card.zip");
    TCardView fromArchive(nullptr, card, &pack, false, false, &rig.Timers);
    EXPECT_EQ(fromArchive.windowTitle(), "/mail/in/card.zip");
    // For a card out of an archive the recording is looked for beside the archive, under its base
    // name, not beside the unpacked card file.
    EXPECT_EQ(fromArchive.RawRecordingPath(), "/mail/in/card.raw");
}

// The fragments page's two window buttons: one gives the lower pages the whole
// main panel, the other asks the main window to lay its windows out again.
TEST(CardViewWindow, FragmentsWindowButtonsMaximiseAndRestore)
{
    TWindowRig rig;
    const QString card = CardViewTest::WriteLegacy(LegacyCardWriter(30), QStringLiteral("windowbuttons.ecg"));
    TFakeMain main;
    TCardView view(&main, card, nullptr, false, false, &rig.Timers);
    view.resize(1200, 800);
    view.show();
    QApplication::processEvents();
    view.ShowFragmentsTab();
    QApplication::processEvents();
    TFragmentsPage *page = view.FragmentsPage();
    EXPECT_EQ(page->RepeatButton5->toolTip(), QStringLiteral("Развернуть окно фрагментов"));
    EXPECT_EQ(page->RepeatButton6->toolTip(), QStringLiteral("Восстановить размеры окон"));
    // Guards the later visibility check: the upper pages must take up room before the click for
    // their disappearance to mean anything.
    ASSERT_GT(view.UpperPages()->height(), 0);

    QTest::mouseClick(page->RepeatButton5, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(view.UpperPages()->isVisible());
    // Leaves up to 10 pixels for whatever else the panel keeps besides the lower pages.
    EXPECT_GE(view.LowerPages()->height(), view.MainPanel()->height() - 10);
    EXPECT_EQ(main.Restores, 0);
    // The next layout of the window brings the upper pages back.
    view.resize(1100, 760);
    QApplication::processEvents();
    EXPECT_TRUE(view.UpperPages()->isVisible());
    EXPECT_GT(view.UpperPages()->height(), 100);

    QTest::mouseClick(page->RepeatButton6, Qt::LeftButton);
    // The page only passes the request on; the fake counts it and moves nothing, so one click must
    // give exactly one call.
    EXPECT_EQ(main.Restores, 1);
}
