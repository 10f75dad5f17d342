// The keyboard habits one filter on the application gives every window:
// page controls turn with Ctrl+Tab from any control on them, and one-line
// edits select their text when the focus comes other than by a click, and
// a click into a time field picks the part that typed digits replace.
#include "TestApp.h"
#include "PageKeys.h"
#include "WaitFor.h"

#include "bpdata/AdExamRecord.h"
#include "bpdialogs/PresAnalyseParamEditFormUnit.h"
#include "bpdialogs/PresEventEditFormUnit.h"
#include "bplink/RegAdDescriptionPage.h"
#include "bplink/RegAdProgPages.h"
#include "platform/EditAutoSelect.h"
#include "platform/PageSwitchKeys.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using TestKeys::CtrlTab;

namespace {

bool ActivateAndFocus(QWidget &window, QWidget *field)
{
    window.show();
    window.activateWindow();
    field->setFocus(Qt::MouseFocusReason);
    return TestWait::WaitFor([field] { return field->hasFocus(); });
}


// An outer page control of five pages; the first holds a table and a nested
// page control, the third is hidden and the fourth disabled.
struct NestedPages {
    QWidget Window;
    QTabWidget *Outer = new QTabWidget(&Window);
    QTabWidget *Inner = new QTabWidget;
    QTableWidget *Table = new QTableWidget(3, 3);
    QLineEdit *InnerField = new QLineEdit;

    NestedPages()
    {
        auto *layout = new QVBoxLayout(&Window);
        layout->addWidget(Outer);
        auto *first = new QWidget;
        auto *firstLayout = new QVBoxLayout(first);
        firstLayout->addWidget(Table);
        firstLayout->addWidget(Inner);
        Inner->addTab(InnerField, QStringLiteral("a"));
        Inner->addTab(new QWidget, QStringLiteral("b"));
        Outer->addTab(first, QStringLiteral("1"));
        for (const char *name : {"2", "3", "4", "5"})
            Outer->addTab(new QWidget, QString::fromLatin1(name));
        Outer->setTabVisible(2, false);
        Outer->setTabEnabled(3, false);
        Window.resize(500, 400);
    }
};

} // namespace

TEST(PageSwitchKeys, CtrlTabTurnsTheOutermostPageControlFromAnyControlAndWraps)
{
    TestApp::EnsureApp();
    NestedPages w;
    ASSERT_TRUE(ActivateAndFocus(w.Window, w.Table));
    w.Table->setCurrentCell(0, 0);

    CtrlTab();
    EXPECT_EQ(w.Outer->currentIndex(), 1);
    EXPECT_EQ(w.Table->currentColumn(), 0) << "the table must not take the key for its cells";
    // The focus stays on the page control, so the keys go on working.
    ASSERT_TRUE(w.Outer->isAncestorOf(QApplication::focusWidget()));
    CtrlTab(); // the hidden and the disabled page are stepped over
    EXPECT_EQ(w.Outer->currentIndex(), 4);
    CtrlTab(); // past the last page to the first
    EXPECT_EQ(w.Outer->currentIndex(), 0);
    CtrlTab(true); // and back round
    EXPECT_EQ(w.Outer->currentIndex(), 4);
    CtrlTab(true);
    EXPECT_EQ(w.Outer->currentIndex(), 1);

    // From a field on a nested page control the outer one turns too, as the
    // original platform's page controls did.
    w.Outer->setCurrentIndex(0);
    ASSERT_TRUE(ActivateAndFocus(w.Window, w.InnerField));
    CtrlTab();
    EXPECT_EQ(w.Outer->currentIndex(), 1);
    EXPECT_EQ(w.Inner->currentIndex(), 0);
}

TEST(PageSwitchKeys, OtherKeysAndControlsOffAPageControlAreLeftAlone)
{
    TestApp::EnsureApp();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *pages = new QTabWidget;
    auto *outside = new QTableWidget(3, 3);
    pages->addTab(new QWidget, QStringLiteral("1"));
    pages->addTab(new QWidget, QStringLiteral("2"));
    layout->addWidget(outside);
    layout->addWidget(pages);
    ASSERT_TRUE(ActivateAndFocus(window, outside));
    outside->setCurrentCell(0, 0);
    CtrlTab();
    EXPECT_EQ(pages->currentIndex(), 0);
    QTest::keyClick(outside, Qt::Key_Tab, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), 0);
}

// Two rows; the lower one's second page hands the focus to a field of the
// upper one when shown, as a page whose keys belong to a graph elsewhere.
// Ctrl+Tab goes on turning the row the user works in: the one turned last or
// clicked last, until Tab moves the focus on.
TEST(PageSwitchKeys, CtrlTabTurnsTheRowTheUserWorksInWhereverAPageSendsTheFocus)
{
    TestApp::EnsureApp();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QTabWidget *rows[2] = {new QTabWidget, new QTabWidget};
    QLineEdit *fields[2][3];
    for (int r = 0; r < 2; ++r) {
        layout->addWidget(rows[r]);
        for (int p = 0; p < 3; ++p) {
            fields[r][p] = new QLineEdit;
            rows[r]->addTab(fields[r][p], QString::number(p));
        }
    }
    QTabWidget *upper = rows[0], *lower = rows[1];
    QObject::connect(lower, &QTabWidget::currentChanged, lower, [&](int page) {
        if (page == 1)
            fields[0][0]->setFocus();
    });
    ASSERT_TRUE(ActivateAndFocus(window, fields[1][0]));

    CtrlTab();
    ASSERT_EQ(lower->currentIndex(), 1);
    ASSERT_TRUE(fields[0][0]->hasFocus());
    CtrlTab();
    EXPECT_EQ(lower->currentIndex(), 2);
    EXPECT_EQ(upper->currentIndex(), 0);
    CtrlTab(true);
    CtrlTab(true);
    EXPECT_EQ(lower->currentIndex(), 0);
    EXPECT_EQ(upper->currentIndex(), 0);

    // A click in the upper row makes it the one that turns.
    QTest::mouseClick(fields[0][0], Qt::LeftButton);
    CtrlTab();
    EXPECT_EQ(upper->currentIndex(), 1);
    EXPECT_EQ(lower->currentIndex(), 0);

    // Tab takes the focus on to the lower row: the keys follow it there.
    upper->setCurrentIndex(0);
    lower->setCurrentIndex(1);
    fields[0][0]->setFocus();
    QTest::keyClick(fields[0][0], Qt::Key_Tab);
    ASSERT_TRUE(lower->isAncestorOf(QApplication::focusWidget()));
    CtrlTab();
    EXPECT_EQ(lower->currentIndex(), 2);
    EXPECT_EQ(upper->currentIndex(), 0);
}

TEST(EditAutoSelect, FocusBySelectionRulesOfTheOriginalPlatform)
{
    TestApp::EnsureApp();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *name = new QLineEdit(QStringLiteral("Фрагмент без названия"));
    auto *other = new QLineEdit(QStringLiteral("другое"));
    auto *readOnly = new QLineEdit(QStringLiteral("только чтение"));
    readOnly->setReadOnly(true);
    auto *time = new QTimeEdit(QTime(7, 30));
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    for (QWidget *w : {static_cast<QWidget *>(name), static_cast<QWidget *>(other), static_cast<QWidget *>(readOnly),
                       static_cast<QWidget *>(time)})
        layout->addWidget(w);

    // Opening the window focuses the first field with its text selected.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(TestWait::WaitFor([name] { return name->hasFocus(); }));
    EXPECT_EQ(name->selectedText(), name->text());

    // A click puts the caret where it lands and keeps it there when the
    // window goes behind another and comes back.
    other->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(other->hasSelectedText());
    QWidget front;
    front.show();
    front.activateWindow();
    ASSERT_TRUE(TestWait::WaitFor([&front] { return QApplication::activeWindow() == &front; }));
    front.hide();
    window.activateWindow();
    ASSERT_TRUE(TestWait::WaitFor([other] { return other->hasFocus(); }));
    EXPECT_FALSE(other->hasSelectedText());

    // The program moving the focus selects; a read-only field stays as it is
    // and a time field keeps its own choice (its first part).
    name->setFocus();
    EXPECT_EQ(name->selectedText(), name->text());
    readOnly->setFocus();
    EXPECT_FALSE(readOnly->hasSelectedText());
    time->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(time->findChild<QLineEdit *>()->selectedText(), QStringLiteral("07"));
}

// A click into a time field and the digits typed set the part clicked, then
// the next, as in the system's time picker: in every time field of the
// recorder wizard's pages, the event dialog and the analysis parameters.
TEST(EditAutoSelect, TimeFieldsTakeTypedDigitsAfterAClick)
{
    TestApp::EnsureApp();
    TAdExamRecord event;
    event.Kind = 2;
    TPresEventEditForm eventDialog(event, nullptr, true);
    TRegAdProgPage programming(nullptr);
    TRegAdDescriptionPage description(nullptr);
    TPresAnalyseParamEditForm parameters(nullptr);
    struct TField {
        QWidget *Window;
        QDateTimeEdit *Edit;
    };
    QList<TField> fields{{&eventDialog, eventDialog.DateTimeEventTime},
                         {&programming, programming.DateTimeProgDayBegin},
                         {&programming, programming.DateTimeProgNightBegin},
                         {&programming, programming.DateTimeProgSpec1Begin},
                         {&programming, programming.DateTimeProgSpec1End},
                         {&programming, programming.DateTimeProgSpec2Begin},
                         {&programming, programming.DateTimeProgSpec2End},
                         {&description, description.DateTimeExamTime},
                         {&description, description.DateTimeDayBegin},
                         {&description, description.DateTimeNightBegin}};
    for (const QString &name : {QStringLiteral("DateTimeDayBegin"), QStringLiteral("DateTimeMorningInt2End")})
        fields.append({&parameters, parameters.TimeEdit(name)});
    for (const TField &f : fields) {
        ASSERT_NE(f.Edit, nullptr);
        SCOPED_TRACE(f.Window->metaObject()->className());
        f.Window->show();
        f.Edit->setTime(QTime(7, 0));
        if (auto *area = qobject_cast<QScrollArea *>(f.Window))
            area->ensureWidgetVisible(f.Edit);
        QLineEdit *line = f.Edit->findChild<QLineEdit *>();
        ASSERT_NE(line, nullptr);
        // The hour, clicked after its first digit; the minutes, on their last.
        const int digit = line->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(digit + 3, line->height() / 2));
        QTest::keyClicks(f.Edit, QStringLiteral("1430"));
        EXPECT_EQ(f.Edit->time(), QTime(14, 30));
        const int minutesEnd = line->fontMetrics().horizontalAdvance(QStringLiteral("14:3"));
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(minutesEnd + digit + 2, line->height() / 2));
        QTest::keyClicks(f.Edit, QStringLiteral("05"));
        EXPECT_EQ(f.Edit->time(), QTime(14, 5));
        f.Window->hide();
    }
}
