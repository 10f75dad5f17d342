// Time and date fields take typed digits as the plain picker does, part by
// part, and after select-all, Home, a click on the first part or Tab a
// whole time or date typed in one go lands whole, as one change; what the
// field cannot hold is refused with a box, the field keeping its value.
#include "EditingKeys.h"
#include "PickerKeys.h"
#include "TestApp.h"
#include "WaitFor.h"

#include "bpdata/AdExamRecord.h"
#include "bpdialogs/PresAnalyseParamEditFormUnit.h"
#include "bpdialogs/PresEventEditFormUnit.h"
#include "bplink/RegAdDescriptionPage.h"
#include "bplink/RegAdProgPages.h"
#include "cardview/PacientInfoEditUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/PickerTyping.h"
#include "platform/AppFilters.h"
#include "shell/ConfigPresPage.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QDateEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QLineEdit *LineOf(QDateTimeEdit *edit)
{
    return edit->findChild<QLineEdit *>();
}

// A click at text position `pos` of the field (between two characters).
void ClickAt(QDateTimeEdit *edit, int pos)
{
    QLineEdit *line = LineOf(edit);
    const QString text = line->text();
    const int digit = line->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int x = line->fontMetrics().horizontalAdvance(text.left(pos)) + digit / 2 + 2;
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
}

// How the caret is put before typing.
enum class TPut { SelectAll, Home, End, HomeRightRight, ClickFirst, ClickSecond, Tab };

const char *Name(TPut p)
{
    switch (p) {
    case TPut::SelectAll: return "select-all";
    case TPut::Home: return "Home";
    case TPut::End: return "End";
    case TPut::HomeRightRight: return "Home, Right x3";
    case TPut::ClickFirst: return "a click on the first part";
    case TPut::ClickSecond: return "a click on the second part";
    case TPut::Tab: return "Tab";
    }
    return "";
}

void Put(QDateTimeEdit *edit, QWidget *before, TPut how)
{
    switch (how) {
    case TPut::SelectAll: QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier); break;
    case TPut::Home: QTest::keyClick(edit, Qt::Key_Home); break;
    case TPut::End: QTest::keyClick(edit, Qt::Key_End); break;
    case TPut::HomeRightRight:
        QTest::keyClick(edit, Qt::Key_Home);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(edit, Qt::Key_Right);
        break;
    case TPut::ClickFirst: ClickAt(edit, 1); break;
    case TPut::ClickSecond: ClickAt(edit, 4); break;
    case TPut::Tab:
        // A date field before it takes Tab through its own parts first.
        before->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 5 && !edit->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        break;
    }
}

class PickerTyping : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        previousHook = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            boxes << r.Text;
            return int(AppMessageBox::mrOk);
        });
    }
    void TearDown() override { AppMessageBox::SetHook(previousHook); }

    // Focuses `edit` in its shown window (by `before` and Tab when asked),
    // puts the caret, types `keys` and leaves the field by Tab.
    void Type(QDateTimeEdit *edit, QWidget *before, TPut how, const QString &keys)
    {
        QWidget *window = edit->window();
        EditingKeys::Reveal(edit);
        if (auto *area = qobject_cast<QScrollArea *>(window))
            area->ensureWidgetVisible(edit);
        if (how != TPut::Tab) {
            edit->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(TestWait::WaitFor([edit] { return edit->hasFocus(); }));
        }
        Put(edit, before, how);
        ASSERT_TRUE(edit->hasFocus());
        QTest::keyClicks(edit, keys);
        QTest::keyClick(edit, Qt::Key_Tab);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    QStringList boxes;
    AppMessageBox::THook previousHook;
};

} // namespace

TEST(PickerTypingLay, PartsFillAndMoveOn)
{
    using PickerTyping::Lay;
    const QList<PickerTyping::TPart> time{{2, 23}, {2, 59}};
    const QList<PickerTyping::TPart> date{{2, 31}, {2, 12}, {4, 9999}};
    const struct {
        const char *Run;
        QList<PickerTyping::TPart> Parts;
        int Start;
        QList<int> Values;
        int Next;
        bool Overflow;
    } cases[] = {
        {"0500", time, 0, {5, 0}, 2, false},
        {"05:00", time, 0, {5, 0}, 2, false},
        {"5:3", time, 0, {5, 3}, 1, false},   // "5" cannot go on: the hour is full
        {"9", time, 0, {9, -1}, 1, false},
        {"2", time, 0, {2, -1}, 0, false},    // 20 to 23 may follow
        {"1:", time, 0, {1, -1}, 1, false},   // a separator ends the part
        {":45", time, 0, {-1, 45}, 2, false}, // and skips one not typed
        {"45", time, 1, {-1, 45}, 2, false},
        {"0745", time, 1, {-1, 7}, 2, true},
        {"31122025", date, 0, {31, 12, 2025}, 3, false},
        {"31.12.2025", date, 0, {31, 12, 2025}, 3, false},
        {"1.2.2025", date, 0, {1, 2, 2025}, 3, false},
        {"31122025", date, 1, {-1, 3, 1122}, 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Run);
        const PickerTyping::TLaid laid = Lay(QString::fromLatin1(c.Run), c.Parts, c.Start);
        EXPECT_EQ(laid.Values, c.Values);
        EXPECT_EQ(laid.Next, c.Next);
        EXPECT_EQ(laid.Overflow, c.Overflow);
    }
}

// One time field and one date field: each way of putting the caret, then a
// whole value, a part, or what the field cannot hold.
TEST_F(PickerTyping, WholeValuesLandWholeWhereverTheCaretWas)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    auto *time = new QTimeEdit;
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    auto *date = new QDateEdit;
    date->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    auto *dateBefore = new QLineEdit;
    auto *dotted = new QDateEdit;
    dotted->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    layout->addWidget(before);
    layout->addWidget(time);
    layout->addWidget(dateBefore);
    layout->addWidget(date);
    layout->addWidget(dotted);

    const struct {
        QDateTimeEdit *Edit;
        QWidget *Before;
        QDateTime Start;
        TPut How;
        const char *Keys;
        QDateTime Expected; // invalid: refused, the start kept
        int Changes;        // changes the field tells
    } cases[] = {
        // "05:00" into 20:20, "07:45" into 18:30, however the caret was put.
        {time, before, QDateTime(QDate(2000, 1, 1), QTime(20, 20)), TPut::SelectAll, "05:00",
         QDateTime(QDate(2000, 1, 1), QTime(5, 0)), 1},
        {time, before, QDateTime(QDate(2000, 1, 1), QTime(20, 20)), TPut::SelectAll, "0500",
         QDateTime(QDate(2000, 1, 1), QTime(5, 0)), 1},
        {time, before, QDateTime(QDate(2000, 1, 1), QTime(18, 30)), TPut::SelectAll, "0745",
         QDateTime(QDate(2000, 1, 1), QTime(7, 45)), 1},
        {time, before, QDateTime(QDate(2000, 1, 1), QTime(18, 30)), TPut::Home, "07:45",
         QDateTime(QDate(2000, 1, 1), QTime(7, 45)), 1},
        // Put in the minutes, the keys are the plain field's: a caret after
        // the full minutes takes no digit, the minutes clicked take "07"
        // and nothing after; the hour is never touched.
        {time, before, QDateTime(QDate(2000, 1, 1), QTime(18, 30)), TPut::End, "0745",
         QDateTime(QDate(2000, 1, 1), QTime(18, 30)), 0},
        {time, before, QDateTime(QDate(2000, 1, 1), QTime(18, 30)), TPut::HomeRightRight, "0745",
         QDateTime(QDate(2000, 1, 1), QTime(18, 30)), 0},
        {time, before, QDateTime(QDate(2000, 1, 1), QTime(18, 30)), TPut::ClickSecond, "07:45",
         QDateTime(QDate(2000, 1, 1), QTime(18, 7)), 1},
        {time, before, QDateTime(QDate(2000, 1, 1), QTime(18, 30)), TPut::ClickFirst, "0745",
         QDateTime(QDate(2000, 1, 1), QTime(7, 45)), 1},
        {time, before, QDateTime(QDate(2000, 1, 1), QTime(18, 30)), TPut::Tab, "0745",
         QDateTime(QDate(2000, 1, 1), QTime(7, 45)), 1},
        // One part: the minutes clicked, or Home, Right x3 (a bare caret
        // before the full minutes: the plain field takes nothing); the hour
        // alone, the field left by Tab.
        {time, before, QDateTime(QDate(2000, 1, 1), QTime(18, 30)), TPut::ClickSecond, "05",
         QDateTime(QDate(2000, 1, 1), QTime(18, 5)), 1},
        {time, before, QDateTime(QDate(2000, 1, 1), QTime(18, 30)), TPut::HomeRightRight, "15",
         QDateTime(QDate(2000, 1, 1), QTime(18, 30)), 0},
        {time, before, QDateTime(QDate(2000, 1, 1), QTime(18, 30)), TPut::SelectAll, "9",
         QDateTime(QDate(2000, 1, 1), QTime(9, 30)), 1},
        {time, before, QDateTime(QDate(2000, 1, 1), QTime(18, 30)), TPut::SelectAll, "9:5",
         QDateTime(QDate(2000, 1, 1), QTime(9, 5)), 1},
        // No such hour: refused, the field as it was.
        {time, before, QDateTime(QDate(2000, 1, 1), QTime(18, 30)), TPut::SelectAll, "2530", QDateTime(), 0},
        // The month clicked: "12" is the month's, the year's digits its own.
        {date, dateBefore, QDateTime(QDate(2026, 3, 15), QTime(0, 0)), TPut::ClickSecond, "122025",
         QDateTime(QDate(2025, 12, 15), QTime(0, 0)), -1},
        {date, dateBefore, QDateTime(QDate(2026, 3, 15), QTime(0, 0)), TPut::SelectAll, "31122025",
         QDateTime(QDate(2025, 12, 31), QTime(0, 0)), 1},
        {date, dateBefore, QDateTime(QDate(2026, 3, 15), QTime(0, 0)), TPut::Tab, "31-12-2025",
         QDateTime(QDate(2025, 12, 31), QTime(0, 0)), 1},
        {dotted, date, QDateTime(QDate(2026, 3, 15), QTime(0, 0)), TPut::Home, "1.2.2025",
         QDateTime(QDate(2025, 2, 1), QTime(0, 0)), 1},
        // The 31st of February: refused, whole.
        {date, dateBefore, QDateTime(QDate(2026, 3, 15), QTime(0, 0)), TPut::SelectAll, "31022025", QDateTime(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(Name(c.How)) + " " + c.Keys + " into " + c.Start.toString().toStdString());
        {
            const QSignalBlocker quiet(c.Edit);
            c.Edit->setDateTime(c.Start);
        }
        boxes.clear();
        QSignalSpy changes(c.Edit, &QDateTimeEdit::dateTimeChanged);
        Type(c.Edit, c.Before, c.How, QString::fromLatin1(c.Keys));
        const QDateTime expected = c.Expected.isValid() ? c.Expected : c.Start;
        EXPECT_EQ(c.Edit->dateTime(), expected) << c.Edit->dateTime().toString().toStdString();
        if (c.Changes >= 0) {
            EXPECT_EQ(changes.size(), c.Changes);
        } else {
            EXPECT_GE(changes.size(), 1);
        }
        if (!changes.isEmpty()) {
            EXPECT_EQ(changes.last().at(0).toDateTime(), expected);
        }
        if (c.Expected.isValid()) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Введённое значение не принято: "))) << boxes[0].toStdString();
        }
    }
}

// A field with a range: a time outside it is refused with a box naming the
// range, not moved into it.
TEST_F(PickerTyping, OutsideTheRangeIsRefusedVisibly)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *time = new QTimeEdit;
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    time->setTimeRange(QTime(8, 0), QTime(20, 0));
    layout->addWidget(time);
    time->setTime(QTime(12, 0));
    Type(time, nullptr, TPut::SelectAll, QStringLiteral("0700"));
    EXPECT_EQ(time->time(), QTime(12, 0));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Введённое значение не принято: 07:00\nДопустимо от 08:00 до 20:00.")});
    boxes.clear();
    Type(time, nullptr, TPut::SelectAll, QStringLiteral("1930"));
    EXPECT_EQ(time->time(), QTime(19, 30));
    EXPECT_TRUE(boxes.isEmpty());
}

// Every time and date field of the event dialog, the recorder wizard's
// pages, the analysis parameters, the settings' pressure page and the ECG
// patient dialog: a whole value after select-all, Home, a click on its
// first part and Tab.
TEST_F(PickerTyping, EveryFieldOfTheFormsTakesWholeValues)
{
    TAdExamRecord event;
    event.Kind = 2;
    const struct {
        const char *Name;
        std::function<std::unique_ptr<QWidget>()> Make;
        int Fields;
    } forms[] = {
        {"event", [&] { return std::make_unique<TPresEventEditForm>(event, nullptr, true); }, 1},
        {"wizard programming", [] { return std::make_unique<TRegAdProgPage>(nullptr); }, 6},
        {"wizard description", [] { return std::make_unique<TRegAdDescriptionPage>(nullptr); }, 4},
        {"analysis parameters", [] { return std::make_unique<TPresAnalyseParamEditForm>(nullptr); }, 10},
        {"settings", [] { return std::make_unique<TConfigPresPage>(nullptr); }, 4},
        {"ECG patient", [] { return std::make_unique<TPacientInfoEditForm>(nullptr); }, 2},
    };
    for (const auto &f : forms) {
        SCOPED_TRACE(f.Name);
        std::unique_ptr<QWidget> window = f.Make();
        window->resize(900, 700);
        const QList<QDateTimeEdit *> edits = window->findChildren<QDateTimeEdit *>();
        EXPECT_GE(edits.size(), f.Fields);
        for (QDateTimeEdit *edit : edits) {
            if (!edit->isEnabled() || edit->isReadOnly())
                continue;
            SCOPED_TRACE(edit->objectName().toStdString() + " " + edit->displayFormat().toStdString());
            const bool isDate = edit->displayFormat().contains(QLatin1Char('d'));
            for (const TPut how : {TPut::SelectAll, TPut::Home, TPut::ClickFirst, TPut::Tab}) {
                SCOPED_TRACE(Name(how));
                // Tab comes from the field before it in the window's order.
                QWidget *before = edit->previousInFocusChain();
                while (before && (before->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
                    before = before->previousInFocusChain();
                if (how == TPut::Tab && (!before || before->window() != window.get()))
                    continue;
                {
                    const QSignalBlocker quiet(edit);
                    edit->setDateTime(QDateTime(QDate(2026, 3, 15), QTime(18, 30)));
                }
                boxes.clear();
                Type(edit, before, how, isDate ? QStringLiteral("31122025") : QStringLiteral("07:45"));
                if (isDate) {
                    EXPECT_EQ(edit->date(), QDate(2025, 12, 31));
                } else {
                    EXPECT_EQ(edit->time().toString(QStringLiteral("HH:mm")), QStringLiteral("07:45"));
                }
                EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
            }
        }
        window->hide();
    }
}

// The same forms: every field goes through the table of key sequences
// beside a plain field of its kind and format, and differs from it only
// where the table says.
TEST_F(PickerTyping, EveryFieldOfTheFormsTypesAsThePlainField)
{
    TAdExamRecord event;
    event.Kind = 2;
    const struct {
        const char *Name;
        std::function<std::unique_ptr<QWidget>()> Make;
    } forms[] = {
        {"event", [&] { return std::make_unique<TPresEventEditForm>(event, nullptr, true); }},
        {"wizard programming", [] { return std::make_unique<TRegAdProgPage>(nullptr); }},
        {"wizard description", [] { return std::make_unique<TRegAdDescriptionPage>(nullptr); }},
        {"analysis parameters", [] { return std::make_unique<TPresAnalyseParamEditForm>(nullptr); }},
        {"settings", [] { return std::make_unique<TConfigPresPage>(nullptr); }},
        {"ECG patient", [] { return std::make_unique<TPacientInfoEditForm>(nullptr); }},
    };
    for (const auto &f : forms) {
        SCOPED_TRACE(f.Name);
        std::unique_ptr<QWidget> window = f.Make();
        window->resize(900, 700);
        int driven = 0;
        for (QDateTimeEdit *edit : window->findChildren<QDateTimeEdit *>()) {
            if (!edit->isEnabled() || edit->isReadOnly())
                continue;
            SCOPED_TRACE(edit->objectName().toStdString() + " " + edit->displayFormat().toStdString());
            EXPECT_GT(PickerKeys::Drive(edit, boxes), 0);
            ++driven;
        }
        EXPECT_GT(driven, 0);
        window->hide();
    }
}

namespace {

// Runs `action` on the popup (a menu, the calendar) as soon as one is open,
// from whichever event loop runs then (a menu's own).
void WhenPopupOpen(const std::function<void(QWidget *)> &action)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            poll->stop();
            poll->deleteLater();
            action(popup);
        }
    });
    poll->start();
}

void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A time field and a date field with its calendar, in a shown window.
struct TFields {
    QWidget Window;
    QLineEdit *Before = new QLineEdit;
    QTimeEdit *Time = new QTimeEdit;
    QDateEdit *Date = new QDateEdit;

    TFields()
    {
        auto *layout = new QVBoxLayout(&Window);
        Time->setDisplayFormat(QStringLiteral("HH:mm"));
        Date->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
        Date->setCalendarPopup(true);
        layout->addWidget(Before);
        layout->addWidget(Time);
        layout->addWidget(Date);
        Window.show();
        Window.activateWindow();
    }

    // `edit` at `value`, freshly focused by Tab.
    bool Focus(QDateTimeEdit *edit, const QDateTime &value)
    {
        {
            const QSignalBlocker quiet(edit);
            edit->setDateTime(value);
        }
        // A popup just closed (the context menu, the calendar) gives the
        // window its activation back in its own time: a focus set before
        // that is lost.
        QWidget *window = edit->window();
        window->activateWindow();
        if (!TestWait::WaitFor([window] { return window->isActiveWindow(); }))
            return false;
        Before->setFocus(Qt::OtherFocusReason);
        edit->setFocus(Qt::TabFocusReason);
        const bool focused = TestWait::WaitFor([edit] { return edit->hasFocus(); });
        Settle();
        return focused;
    }
};

} // namespace

// The calendar opened and closed with Escape: digits typed then are the
// plain field's (into the part the caret is in), never a year of this
// century made from two digits; with and without the program's filter
// the field ends the same.
TEST_F(PickerTyping, DigitsAfterTheCalendarsEscapeAreThePlainFields)
{
    QDate ended[2];
    for (const bool filtered : {true, false}) {
        SCOPED_TRACE(filtered ? "the program's field" : "the plain field");
        auto *app = static_cast<QApplication *>(QCoreApplication::instance());
        TPickerTypingFilter *filter = AppFilters::Find<TPickerTypingFilter>(*app);
        ASSERT_NE(filter, nullptr);
        if (!filtered)
            app->removeEventFilter(filter);
        TFields f;
        f.Date->setDate(QDate(2026, 12, 25));
        // The field not focused before: the click on its button gives it.
        f.Before->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(TestWait::WaitFor([&] { return f.Before->hasFocus(); }));
        bool closed = false;
        WhenPopupOpen([&](QWidget *popup) {
            QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
            closed = true;
        });
        // The calendar's button, at the field's right end.
        QTest::mouseClick(f.Date, Qt::LeftButton, {}, QPoint(f.Date->width() - 6, f.Date->height() / 2));
        EXPECT_TRUE(TestWait::WaitFor([&] { return closed && !QApplication::activePopupWidget(); }));
        Settle();
        QTest::keyClicks(f.Date, QStringLiteral("07"));
        QTest::keyClick(f.Date, Qt::Key_Tab);
        Settle();
        ended[filtered ? 0 : 1] = f.Date->date();
        if (!filtered)
            app->installEventFilter(filter);
    }
    EXPECT_EQ(ended[0], ended[1]);
    EXPECT_EQ(ended[0].year(), 2026);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// A part emptied with Backspace gets its value back when the caret leaves
// it by an arrow or a click, as by Tab: never 00, whatever is typed next.
TEST_F(PickerTyping, AnEmptiedPartComesBackWhicheverWayTheCaretLeaves)
{
    TFields f;
    const QDateTime start(QDate(2000, 1, 1), QTime(9, 40));
    const struct {
        const char *Name;
        std::function<void(QTimeEdit *)> Leave;
    } ways[] = {
        {"Right", [](QTimeEdit *t) { QTest::keyClick(t, Qt::Key_Right); }},
        {"Tab", [](QTimeEdit *t) { QTest::keyClick(t, Qt::Key_Tab); }},
        {"a click on the minutes",
         [](QTimeEdit *t) {
             QLineEdit *line = LineOf(t);
             const int x = line->fontMetrics().horizontalAdvance(line->text()) - 2;
             QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.Name);
        ASSERT_TRUE(f.Focus(f.Time, start));
        QTest::keyClick(f.Time, Qt::Key_Backspace);
        Settle();
        way.Leave(f.Time);
        Settle();
        EXPECT_EQ(f.Time->time(), QTime(9, 40));
        EXPECT_EQ(LineOf(f.Time)->text(), QStringLiteral("09:40"));
        EXPECT_EQ(f.Time->currentSection(), QDateTimeEdit::MinuteSection);
        QTest::keyClicks(f.Time, QStringLiteral("30"));
        QTest::keyClick(f.Time, Qt::Key_Tab);
        Settle();
        EXPECT_EQ(f.Time->time().hour(), 9) << f.Time->time().toString().toStdString();
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// Ctrl+Z undoes a typed part and Ctrl+Shift+Z does it again, as in the
// plain field; a whole time typed from the first part is undone too, and
// the context menu offers "Отменить действие" after it.
TEST_F(PickerTyping, UndoAndRedoStepOverTypedChanges)
{
    TFields f;
    ASSERT_TRUE(f.Focus(f.Time, QDateTime(QDate(2000, 1, 1), QTime(10, 40))));
    QTest::keyClick(f.Time, Qt::Key_Tab);
    QTest::keyClicks(f.Time, QStringLiteral("15"));
    Settle();
    ASSERT_EQ(f.Time->time(), QTime(10, 15));
    QTest::keyClick(f.Time, Qt::Key_Z, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(f.Time->time(), QTime(10, 40));
    QTest::keyClick(f.Time, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    Settle();
    EXPECT_EQ(f.Time->time(), QTime(10, 15));

    ASSERT_TRUE(f.Focus(f.Time, QDateTime(QDate(2000, 1, 1), QTime(10, 40))));
    QTest::keyClick(f.Time, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(f.Time, QStringLiteral("14:25"));
    Settle();
    ASSERT_EQ(f.Time->time(), QTime(14, 25));
    EXPECT_TRUE(LineOf(f.Time)->isUndoAvailable());
    QTest::keyClick(f.Time, Qt::Key_Z, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(f.Time->time(), QTime(10, 40));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// "Вставить" from the field's context menu lands a dotted date whole, as
// Ctrl+V does; text that is no date is refused with the box naming the
// format in the user's letters.
TEST_F(PickerTyping, TheContextMenusPasteLandsAsCtrlV)
{
    TFields f;
    const struct {
        const char *Pasted;
        QDate Expected; // invalid: refused
    } cases[] = {
        {"31.12.2025", QDate(2025, 12, 31)},
        {"31/12/25", QDate(2025, 12, 31)},
        {"завтра", QDate()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Pasted);
        ASSERT_TRUE(f.Focus(f.Date, QDateTime(QDate(2024, 3, 12), QTime(0, 0))));
        QTest::keyClick(f.Date, Qt::Key_A, Qt::ControlModifier);
        QApplication::clipboard()->setText(QString::fromUtf8(c.Pasted));
        boxes.clear();
        bool pasted = false;
        WhenPopupOpen([&](QWidget *popup) {
            // The line's own paste ("Вставить" in Russian): named by its keys.
            const QString keys = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
            for (QAction *action : popup->actions())
                if (action->text().section(QLatin1Char('\t'), 1) == keys) {
                    EXPECT_TRUE(action->isEnabled());
                    action->trigger();
                    pasted = true;
                }
            popup->close();
        });
        QLineEdit *line = LineOf(f.Date);
        const QPoint at(line->width() / 2, line->height() / 2);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, line->mapToGlobal(at));
        QCoreApplication::sendEvent(f.Date, &menu);
        EXPECT_TRUE(TestWait::WaitFor([&] { return pasted && !QApplication::activePopupWidget(); }));
        Settle();
        if (c.Expected.isValid()) {
            EXPECT_EQ(f.Date->date(), c.Expected);
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
        } else {
            EXPECT_EQ(f.Date->date(), QDate(2024, 3, 12));
            EXPECT_EQ(boxes, QStringList{QStringLiteral("Введённое значение не принято: завтра\n"
                                                        "Это не дата в виде ДД-ММ-ГГГГ.")});
        }
    }
}
