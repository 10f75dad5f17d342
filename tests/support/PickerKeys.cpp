#include "PickerKeys.h"

#include "EditingKeys.h"
#include "WaitFor.h"
#include "WheelNotch.h"

#include "Common/PickerTyping.h"
#include "platform/AppFilters.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace PickerKeys {

namespace {

TStep Keys(const char *text, const char *own = "", int ownPart = -1, const char *box = "")
{
    return {TAct::Keys, QString::fromUtf8(text), 0, QString::fromUtf8(own), ownPart, QString::fromUtf8(box)};
}

TStep Key(int key, const char *own = "", int ownPart = -1, const char *box = "")
{
    return {TAct::Key, QString(), key, QString::fromUtf8(own), ownPart, QString::fromUtf8(box)};
}

TStep SelectAll()
{
    return {TAct::SelectAll, QString(), 0, QString(), -1, QString()};
}

TStep Click(int part)
{
    return {TAct::Click, QString(), part, QString(), -1, QString()};
}

TStep Wheel(int notches)
{
    return {TAct::Wheel, QString(), notches, QString(), -1, QString()};
}

TStep Paste(const char *text, const char *own = "", int ownPart = -1, const char *box = "")
{
    return {TAct::Paste, QString::fromUtf8(text), 0, QString::fromUtf8(own), ownPart, QString::fromUtf8(box)};
}

const char *const kRefused = "Введённое значение не принято";

bool ShowsDate(const QDateTimeEdit *edit)
{
    return edit->displayedSections() & QDateTimeEdit::DateSections_Mask;
}

QString ValueOf(const QDateTimeEdit *edit)
{
    return ShowsDate(edit) ? edit->date().toString(QStringLiteral("dd-MM-yyyy"))
                           : edit->time().toString(QStringLiteral("HH:mm"));
}

QLineEdit *LineOf(QDateTimeEdit *edit)
{
    return edit->findChild<QLineEdit *>();
}

// A click in the middle of part `part` of the field's text.
void ClickPart(QDateTimeEdit *edit, int part)
{
    const QString format = edit->displayFormat();
    int pos = 0;
    for (int seen = -1, i = 0; i < format.size(); ++i) {
        if (format.at(i).isLetter() && (i == 0 || format.at(i - 1) != format.at(i)) && ++seen == part) {
            pos = i + 1;
            break;
        }
    }
    QLineEdit *line = LineOf(edit);
    const QFontMetrics metrics = line->fontMetrics();
    const int x = metrics.horizontalAdvance(line->text().left(pos)) + metrics.horizontalAdvance(QLatin1Char('0')) / 2 + 2;
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
}

struct TState {
    QString Value;
    int Part = -1;
    QStringList Boxes;
};

void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Puts the row's start value in `edit` without a word to its window, gives
// the field a fresh focus (Tab: its first part selected) and runs the
// steps, noting the state after each.
QList<TState> Run(QDateTimeEdit *edit, const TRow &row, QStringList &boxes)
{
    QList<TState> states;
    QWidget *window = edit->window();
    window->activateWindow();
    if (!TestWait::WaitFor([window] { return window->isActiveWindow(); })) {
        ADD_FAILURE() << "the window does not become active";
        return states;
    }
    {
        const QSignalBlocker quiet(edit);
        if (ShowsDate(edit))
            edit->setDate(QDate::fromString(row.Start, QStringLiteral("dd-MM-yyyy")));
        else
            edit->setTime(QTime::fromString(row.Start, QStringLiteral("HH:mm")));
    }
    edit->clearFocus();
    Settle();
    edit->setFocus(Qt::TabFocusReason);
    if (!TestWait::WaitFor([edit] { return edit->hasFocus(); })) {
        ADD_FAILURE() << "the field takes no focus";
        return states;
    }
    Settle();
    boxes.clear();
    for (const TStep &step : row.Steps) {
        switch (step.Act) {
        case TAct::Keys: QTest::keyClicks(edit, step.Text); break;
        case TAct::Key:
            QTest::keyClick(edit, Qt::Key(step.Key),
                            step.Key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            break;
        case TAct::SelectAll: QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier); break;
        case TAct::Click: ClickPart(edit, step.Key); break;
        case TAct::Wheel: TestWheel::Notch(edit, step.Key); break;
        case TAct::Paste:
            QGuiApplication::clipboard()->setText(step.Text);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            break;
        }
        Settle();
        states.append({ValueOf(edit), edit->currentSectionIndex(), boxes});
        boxes.clear();
    }
    edit->clearFocus();
    Settle();
    return states;
}

// A plain field of the kind, format and range of `edit`, in a window of
// its own.
struct TPlain {
    std::unique_ptr<QWidget> Window;
    QDateTimeEdit *Edit = nullptr;

    explicit TPlain(const QDateTimeEdit *edit) : Window(std::make_unique<QWidget>())
    {
        auto *layout = new QVBoxLayout(Window.get());
        layout->addWidget(new QLineEdit);
        if (qobject_cast<const QTimeEdit *>(edit))
            Edit = new QTimeEdit;
        else if (qobject_cast<const QDateEdit *>(edit))
            Edit = new QDateEdit;
        else
            Edit = new QDateTimeEdit;
        Edit->setDisplayFormat(edit->displayFormat());
        Edit->setDateTimeRange(edit->minimumDateTime(), edit->maximumDateTime());
        Edit->setWrapping(edit->wrapping());
        Edit->setCalendarPopup(edit->calendarPopup());
        Edit->setFont(edit->font());
        layout->addWidget(Edit);
        layout->addWidget(new QLineEdit);
        Window->show();
    }
};

// Runs `row` through the plain field with the program's filter stood aside.
QList<TState> RunPlain(TPlain &plain, const TRow &row, QStringList &boxes)
{
    auto *app = static_cast<QApplication *>(QCoreApplication::instance());
    TPickerTypingFilter *filter = AppFilters::Find<TPickerTypingFilter>(*app);
    if (filter)
        app->removeEventFilter(filter);
    QList<TState> states = Run(plain.Edit, row, boxes);
    if (filter)
        app->installEventFilter(filter);
    return states;
}

QString StepName(const TStep &step)
{
    switch (step.Act) {
    case TAct::Keys: return QStringLiteral("\"%1\"").arg(step.Text);
    case TAct::Key: return QKeySequence(step.Key).toString();
    case TAct::SelectAll: return QStringLiteral("Ctrl+A");
    case TAct::Click: return QStringLiteral("a click on part %1").arg(step.Key);
    case TAct::Wheel: return QStringLiteral("the wheel %1").arg(step.Key);
    case TAct::Paste: return QStringLiteral("a paste of \"%1\"").arg(step.Text);
    }
    return QString();
}

} // namespace

const QList<TRow> &TimeRows()
{
    // Times from 10:00 on: a bound of the comparison page keeps inside the
    // card it shows (from 09:20).
    static const QList<TRow> rows{
        {QStringLiteral("the hour retyped"), QStringLiteral("10:40"),
         {Keys("12"), Key(Qt::Key_Backtab), Keys("13")}},
        {QStringLiteral("the minutes retyped (Tab to them)"), QStringLiteral("10:40"),
         // The plain field takes no digit past its full last part.
         {Key(Qt::Key_Tab), Keys("15"), Keys("20", "10:20")}},
        {QStringLiteral("the minutes clicked and retyped"), QStringLiteral("10:40"),
         // The plain field takes no digit where a click put the caret.
         {Click(1), Keys("15", "10:15"), Keys("20", "10:20")}},
        {QStringLiteral("two parts retyped one after the other"), QStringLiteral("10:40"),
         {Keys("11"), Keys("05"), Key(Qt::Key_Backtab), Keys("12"), Keys("30")}},
        {QStringLiteral("Backspace on the hour, then Tab"), QStringLiteral("10:40"),
         {Key(Qt::Key_Backspace), Key(Qt::Key_Tab, "10:40"), Key(Qt::Key_Tab, "10:40")}},
        {QStringLiteral("Backspace on the minutes, then Tab out"), QStringLiteral("10:40"),
         {Key(Qt::Key_Tab), Key(Qt::Key_Backspace), Key(Qt::Key_Tab, "10:40")}},
        {QStringLiteral("Up, Down and the wheel"), QStringLiteral("10:40"),
         {Key(Qt::Key_Up), Key(Qt::Key_Tab), Key(Qt::Key_Down), Wheel(1), Wheel(1), Wheel(-1), Key(Qt::Key_Backtab),
          Wheel(-1)}},
        {QStringLiteral("a fresh focus, then a whole time"), QStringLiteral("10:40"),
         {Keys("14:25"), Key(Qt::Key_Tab)}},
        {QStringLiteral("select-all, then a whole time"), QStringLiteral("10:40"),
         {SelectAll(), Keys("14:25", "14:25", 1), Key(Qt::Key_Tab, "14:25")}},
        {QStringLiteral("select-all, then a whole time without its colon"), QStringLiteral("10:40"),
         {SelectAll(), Keys("1425", "14:25", 1)}},
        {QStringLiteral("Home, then a whole time"), QStringLiteral("10:40"),
         {Key(Qt::Key_Home), Keys("14:25", "14:25", 1)}},
        {QStringLiteral("a click on the hour, then a whole time"), QStringLiteral("10:40"),
         {Click(0), Keys("1425", "14:25", 1)}},
        {QStringLiteral("select-all, then a paste"), QStringLiteral("10:40"),
         {SelectAll(), Paste("14:25")}},
        {QStringLiteral("select-all, then a paste with a dot"), QStringLiteral("10:40"),
         {SelectAll(), Paste("14.25", "14:25", 1)}},
        {QStringLiteral("select-all, then no such time"), QStringLiteral("10:40"),
         {SelectAll(), Keys("2530", "10:40", 1, kRefused)}},
    };
    return rows;
}

const QList<TRow> &DateRows()
{
    // March: the plain field waits for a second digit of a day from 4 on
    // only in a month of 31 days.
    static const QList<TRow> rows{
        {QStringLiteral("the day retyped"), QStringLiteral("12-03-2024"),
         {Keys("15"), Key(Qt::Key_Backtab), Keys("20")}},
        {QStringLiteral("the month, then the year"), QStringLiteral("12-03-2024"),
         {Key(Qt::Key_Tab), Keys("04"), Keys("2025")}},
        {QStringLiteral("two parts retyped one after the other"), QStringLiteral("12-03-2024"),
         {Keys("20"), Keys("05"), Key(Qt::Key_Backtab), Keys("06")}},
        {QStringLiteral("the month typed twice: the second pair is the year's"), QStringLiteral("12-02-2024"),
         {Key(Qt::Key_Tab), Keys("03"), Keys("04", "12-03-2004"), Key(Qt::Key_Tab, "12-03-2004")}},
        {QStringLiteral("Backspace on the day, then Tab"), QStringLiteral("12-03-2024"),
         {Key(Qt::Key_Backspace), Key(Qt::Key_Tab, "12-03-2024")}},
        {QStringLiteral("Backspace on the year, then Tab out"), QStringLiteral("12-03-2024"),
         {Key(Qt::Key_Tab), Key(Qt::Key_Tab), Key(Qt::Key_Backspace), Key(Qt::Key_Tab, "12-03-2024")}},
        {QStringLiteral("Up, Down and the wheel"), QStringLiteral("12-03-2024"),
         {Key(Qt::Key_Up), Key(Qt::Key_Tab), Key(Qt::Key_Down), Wheel(1), Key(Qt::Key_Tab), Wheel(-1)}},
        {QStringLiteral("a fresh focus, then a whole date"), QStringLiteral("12-03-2024"),
         {Keys("31122025"), Key(Qt::Key_Tab)}},
        {QStringLiteral("select-all, then a whole date with dots"), QStringLiteral("12-03-2024"),
         {SelectAll(), Keys("31.12.2025", "31-12-2025", 2), Key(Qt::Key_Tab, "31-12-2025", 2)}},
        {QStringLiteral("select-all, then a two-digit year"), QStringLiteral("12-03-2024"),
         {SelectAll(), Keys("31.12.25", "31-12-2025", 2), Key(Qt::Key_Tab, "31-12-2025", 2)}},
        {QStringLiteral("Home, then a whole date"), QStringLiteral("12-03-2024"),
         {Key(Qt::Key_Home), Keys("31122025", "31-12-2025", 2)}},
        {QStringLiteral("select-all, then a paste with dots"), QStringLiteral("12-03-2024"),
         {SelectAll(), Paste("31.12.2025", "31-12-2025", 2)}},
        {QStringLiteral("select-all, then a paste with slashes"), QStringLiteral("12-03-2024"),
         {SelectAll(), Paste("01/02/2026", "01-02-2026", 2)}},
        {QStringLiteral("select-all, then no such date"), QStringLiteral("12-03-2024"),
         {SelectAll(), Keys("31022025", "12-03-2024", 2, kRefused)}},
        {QStringLiteral("select-all, then a year of one digit"), QStringLiteral("12-03-2024"),
                  // The day and month show as typed until the year is refused.
         {SelectAll(), Keys("31.12.5", "31-12-2024", 2), Key(Qt::Key_Tab, "12-03-2024", 2, kRefused)}},
    };
    return rows;
}

int Drive(QDateTimeEdit *edit, QStringList &boxes)
{
    EditingKeys::Reveal(edit);
    if (auto *area = qobject_cast<QScrollArea *>(edit->window()))
        area->ensureWidgetVisible(edit);
    const bool date = ShowsDate(edit);
    if (date && (edit->displayedSections() & QDateTimeEdit::TimeSections_Mask)) {
        ADD_FAILURE() << "no table for a field of date and time: " << edit->displayFormat().toStdString();
        return 0;
    }
    TPlain plain(edit);
    int ran = 0;
    for (const TRow &row : date ? DateRows() : TimeRows()) {
        SCOPED_TRACE(row.Name.toStdString());
        const QList<TState> program = Run(edit, row, boxes);
        const QList<TState> expected = RunPlain(plain, row, boxes);
        if (program.size() != row.Steps.size() || expected.size() != row.Steps.size())
            return ran;
        for (int i = 0; i < row.Steps.size(); ++i) {
            const TStep &step = row.Steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + StepName(step).toStdString());
            const QString value = step.Own.isEmpty() ? expected[i].Value : step.Own;
            const int part = step.OwnPart >= 0 ? step.OwnPart : expected[i].Part;
            EXPECT_EQ(program[i].Value.toStdString(), value.toStdString())
                << "the plain field holds " << expected[i].Value.toStdString();
            EXPECT_EQ(program[i].Part, part) << "the plain field has part " << expected[i].Part;
            EXPECT_TRUE(expected[i].Boxes.isEmpty());
            if (step.Box.isEmpty()) {
                EXPECT_TRUE(program[i].Boxes.isEmpty()) << program[i].Boxes.join(QLatin1Char('|')).toStdString();
            } else {
                EXPECT_EQ(program[i].Boxes.size(), 1);
                EXPECT_TRUE(program[i].Boxes.value(0).startsWith(step.Box))
                    << program[i].Boxes.join(QLatin1Char('|')).toStdString();
            }
        }
        ++ran;
    }
    return ran;
}

} // namespace PickerKeys
