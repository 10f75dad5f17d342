// The time and date fields of the pressure card window take a whole value
// typed after select-all: the exam's start on the patient page, and the
// interval bounds of the comparison page, which the page still keeps inside
// the card (a bound typed before the first measurement is set to it).
#include "bpview/PresComparePage.h"
#include "bpview/PresInfoPage.h"
#include "bpview/PressureViewFormUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/ColorPageControlUnit.h"

#include "EditingKeys.h"
#include "PickerKeys.h"
#include "PresViewCard.h"
#include "TestApp.h"
#include "WaitFor.h"

#include <QApplication>
#include <QDateEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace {

class CardWindowPickers : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        previousHook = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            boxes << r.Text;
            return int(AppMessageBox::mrNo);
        });
        view = PresViewCard::OpenWindow(path);
        ASSERT_TRUE(view);
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        AppMessageBox::SetHook(previousHook);
    }

    void TypeWhole(QDateTimeEdit *edit, const QString &keys)
    {
        EditingKeys::Reveal(edit);
        edit->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(TestWait::WaitFor([edit] { return edit->hasFocus(); }));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, keys);
        QTest::keyClick(edit, Qt::Key_Tab);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    QString path;
    std::unique_ptr<TPressureViewForm> view;
    QStringList boxes;
    AppMessageBox::THook previousHook;
};

} // namespace

TEST_F(CardWindowPickers, ExamStartTakesAWholeTimeAndDate)
{
    auto *info = view->findChild<TPresInfoPage *>();
    ASSERT_NE(info, nullptr);
    info->DateTimeExamTime()->setTime(QTime(20, 20));
    TypeWhole(info->DateTimeExamTime(), QStringLiteral("05:00"));
    EXPECT_EQ(info->DateTimeExamTime()->time(), QTime(5, 0));
    TypeWhole(info->DateTimeExamDate(), QStringLiteral("28022026"));
    EXPECT_EQ(info->DateTimeExamDate()->date(), QDate(2026, 2, 28));
    EXPECT_TRUE(view->IsCardModified());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

TEST_F(CardWindowPickers, ComparisonBoundsTakeWholeTimesAndKeepTheirClamp)
{
    auto *compare = view->findChild<TPresComparePage *>();
    ASSERT_NE(compare, nullptr);
    view->PageControlCommon()->setCurrentWidget(view->PageControlAnalyseTypes());
    view->PageControlAnalyseTypes()->setCurrentWidget(compare);
    ASSERT_TRUE(TestWait::DrainPostedEvents());
    QDateEdit *beginDate = compare->DatePicker[0];
    QTimeEdit *beginTime = compare->TimePicker[0];
    ASSERT_TRUE(beginTime->isEnabled());
    // The first bound starts 10 minutes before the card's first
    // measurement, the first interval is an hour long.
    const QDateTime first(beginDate->date(), beginTime->time());
    ASSERT_EQ(first, QDateTime(QDate(2026, 3, 1), QTime(9, 20)));
    const QDateTime end(compare->DatePicker[1]->date(), compare->TimePicker[1]->time());
    ASSERT_EQ(end, QDateTime(QDate(2026, 3, 1), QTime(10, 20)));

    // A whole time inside the interval lands whole, as one change: no hour
    // typed on the way (01:20, before the card) is clamped and kept.
    TypeWhole(beginTime, QStringLiteral("10:05"));
    EXPECT_EQ(QDateTime(beginDate->date(), beginTime->time()), QDateTime(QDate(2026, 3, 1), QTime(10, 5)));
    EXPECT_EQ(QDateTime(compare->DatePicker[1]->date(), compare->TimePicker[1]->time()), end);

    // Before the first measurement: the page keeps the bound in the card.
    TypeWhole(beginTime, QStringLiteral("0500"));
    EXPECT_EQ(QDateTime(beginDate->date(), beginTime->time()), first);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// An hour emptied with Backspace, then a whole-value run of one digit: the
// page keeps the typed time inside the card (before the first measurement
// it becomes the first bound), and the emptied hour is never put back over
// what the page took (10:20, a time nobody typed). The same on the exam's
// start (an hour) and date (a day emptied, then one digit).
TEST_F(CardWindowPickers, AnEmptiedPartTypedAgainIsWhatWasTyped)
{
    auto *compare = view->findChild<TPresComparePage *>();
    ASSERT_NE(compare, nullptr);
    view->PageControlCommon()->setCurrentWidget(view->PageControlAnalyseTypes());
    view->PageControlAnalyseTypes()->setCurrentWidget(compare);
    ASSERT_TRUE(TestWait::DrainPostedEvents());
    QDateEdit *beginDate = compare->DatePicker[0];
    QTimeEdit *beginTime = compare->TimePicker[0];
    const QDateTime first(beginDate->date(), beginTime->time());
    ASSERT_EQ(first, QDateTime(QDate(2026, 3, 1), QTime(9, 20)));
    TypeWhole(beginTime, QStringLiteral("10:05"));
    ASSERT_EQ(beginTime->time(), QTime(10, 5));
    // Fresh focus by Tab: the hour selected, Backspace empties it.
    const auto retype = [](QDateTimeEdit *edit, int backspaces, const QString &digit) {
        EditingKeys::Reveal(edit);
        edit->clearFocus();
        edit->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(TestWait::WaitFor([edit] { return edit->hasFocus(); }));
        for (int i = 0; i < backspaces; ++i)
            QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, digit);
        QTest::keyClick(edit, Qt::Key_Tab);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    retype(beginTime, 1, QStringLiteral("7"));
    EXPECT_EQ(QDateTime(beginDate->date(), beginTime->time()), first);
    retype(beginTime, 1, QStringLiteral("9"));
    EXPECT_EQ(beginTime->time(), QTime(9, 20));

    auto *info = view->findChild<TPresInfoPage *>();
    ASSERT_NE(info, nullptr);
    info->DateTimeExamTime()->setTime(QTime(22, 53));
    retype(info->DateTimeExamTime(), 1, QStringLiteral("7"));
    EXPECT_EQ(info->DateTimeExamTime()->time(), QTime(7, 53));
    info->DateTimeExamDate()->setDate(QDate(2024, 5, 12));
    retype(info->DateTimeExamDate(), 2, QStringLiteral("4"));
    EXPECT_EQ(info->DateTimeExamDate()->date(), QDate(2024, 5, 4));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// The exam's start on the patient page and a bound of the comparison page
// go through the table of key sequences beside a plain field of their
// kind and format (the table's times keep inside the card, which the page
// would otherwise move the bound into).
TEST_F(CardWindowPickers, PickersTypeAsThePlainField)
{
    auto *compare = view->findChild<TPresComparePage *>();
    ASSERT_NE(compare, nullptr);
    view->PageControlCommon()->setCurrentWidget(view->PageControlAnalyseTypes());
    view->PageControlAnalyseTypes()->setCurrentWidget(compare);
    ASSERT_TRUE(TestWait::DrainPostedEvents());
    ASSERT_TRUE(compare->TimePicker[1]->isEnabled());
    EXPECT_GT(PickerKeys::Drive(compare->TimePicker[1], boxes), 0);
    // The exam's start last: its date moves the card.
    auto *info = view->findChild<TPresInfoPage *>();
    ASSERT_NE(info, nullptr);
    EXPECT_GT(PickerKeys::Drive(info->DateTimeExamTime(), boxes), 0);
    EXPECT_GT(PickerKeys::Drive(info->DateTimeExamDate(), boxes), 0);
}
