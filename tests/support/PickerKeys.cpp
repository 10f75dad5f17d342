/*
 * Puts a date or time field and a plain Qt field of the same kind, format and range through the
 * same input, and compares value, current part and message boxes step by step. Drive goes through
 * the fixed tables, then hands the field to Differ for random sequences and to Retyped for parts
 * emptied and typed again. The plain field runs with TPickerTypingFilter taken off the
 * application, which leaves Qt's own behaviour as the measure. `boxes` belongs to the caller and
 * is filled from outside; the runners clear it around each step, so a box counts for the step that
 * raised it.
 */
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
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace PickerKeys {

namespace {

// `own`, `ownPart` and `box` say where the program is meant to differ from the plain field: an
// empty `own` or a negative `ownPart` leaves the plain field's value or part as the expectation,
// and an empty `box` means that no box may appear. So Keys("14:25", "14:25", 1) expects that value
// with the minutes current, whatever the plain field makes of it.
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

// The part, counted from 0, travels in the step's Key field, as the notches do for Wheel.
TStep Click(int part)
{
    return {TAct::Click, QString(), part, QString(), -1, QString()};
}

TStep Wheel(int notches)
{
    return {TAct::Wheel, QString(), notches, QString(), -1, QString()};
}

TStep Undo()
{
    return {TAct::Undo, QString(), 0, QString(), -1, QString()};
}

TStep Redo()
{
    return {TAct::Redo, QString(), 0, QString(), -1, QString()};
}

TStep Paste(const char *text, const char *own = "", int ownPart = -1, const char *box = "")
{
    return {TAct::Paste, QString::fromUtf8(text), 0, QString::fromUtf8(own), ownPart, QString::fromUtf8(box)};
}

// Drive compares this with the start of a box's text, so what follows in the message is left open.
const char *const kRefused = "Введённое значение не принято";

bool ShowsDate(const QDateTimeEdit *edit)
{
    return edit->displayedSections() & QDateTimeEdit::DateSections_Mask;
}

// The form is fixed and not the field's display format, so that the tables, Shown and the
// splitting at '-' or ':' in Differ can rely on it.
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
    // A part begins at a letter that differs from the character before it, and `seen` rises only
    // there because ++seen stands last in the condition. In dd-MM-yyyy part 1 begins at index 3,
    // so pos is 4, one character into the month.
    for (int seen = -1, i = 0; i < format.size(); ++i) {
        if (format.at(i).isLetter() && (i == 0 || format.at(i - 1) != format.at(i)) && ++seen == part) {
            pos = i + 1;
            break;
        }
    }
    QLineEdit *line = LineOf(edit);
    const QFontMetrics metrics = line->fontMetrics();
    // Takes positions in the format for positions in the text, which holds while a part shows as
    // many characters as it has letters. Half a digit more puts the click on a character and not
    // on the gap between two.
    const int x = metrics.horizontalAdvance(line->text().left(pos)) + metrics.horizontalAdvance(QLatin1Char('0')) / 2 + 2;
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
}

void Apply(QDateTimeEdit *edit, const TStep &step)
{
    switch (step.Act) {
    case TAct::Keys: QTest::keyClicks(edit, step.Text); break;
    case TAct::Key:
        QTest::keyClick(edit, Qt::Key(step.Key), step.Key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        break;
    case TAct::SelectAll: QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier); break;
    case TAct::Click: ClickPart(edit, step.Key); break;
    case TAct::Wheel: TestWheel::Notch(edit, step.Key); break;
    case TAct::Paste:
        // The text goes over the real clipboard and Ctrl+V, so a paste passes the event filters as
        // a user's would; the clipboard keeps the text afterwards.
        QGuiApplication::clipboard()->setText(step.Text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        break;
    case TAct::Undo: QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier); break;
    case TAct::Redo: QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); break;
    }
}

struct TState {
    QString Value;
    int Part = -1;
    QStringList Boxes;
};

// Lets the answers a step has queued run before the state is read; without it a value or box that
// comes through a posted event would be put down to the next step.
void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Puts the row's start value in `edit` without a word to its window, gives
// the field a fresh focus (Tab: its first part selected) and runs the
// steps, noting the state after each.
bool Begin(QDateTimeEdit *edit, const TRow &row)
{
    QWidget *window = edit->window();
    // A widget holds the keyboard focus only in the active window, and the field and its plain
    // counterpart sit in different windows that take turns.
    window->activateWindow();
    if (!TestWait::WaitFor([window] { return window->isActiveWindow(); })) {
        ADD_FAILURE() << "the window does not become active";
        return false;
    }
    {
        // Under the blocker of Differ or Retyped this one puts back the blocked state it found, so
        // the field stays quiet after it.
        const QSignalBlocker quiet(edit);
        if (ShowsDate(edit))
            edit->setDate(QDate::fromString(row.Start, QStringLiteral("dd-MM-yyyy")));
        else
            edit->setTime(QTime::fromString(row.Start, QStringLiteral("HH:mm")));
    }
    // A field that still has the focus would get no focus-in event, so it gives the focus up first
    // and takes it again as if by Tab.
    edit->clearFocus();
    Settle();
    edit->setFocus(Qt::TabFocusReason);
    if (!TestWait::WaitFor([edit] { return edit->hasFocus(); })) {
        ADD_FAILURE() << "the field takes no focus";
        return false;
    }
    Settle();
    return true;
}

QList<TState> Run(QDateTimeEdit *edit, const TRow &row, QStringList &boxes)
{
    QList<TState> states;
    if (!Begin(edit, row))
        return states;
    boxes.clear();
    for (const TStep &step : row.Steps) {
        Apply(edit, step);
        Settle();
        states.append({ValueOf(edit), edit->currentSectionIndex(), boxes});
        boxes.clear();
    }
    // Boxes raised as the field is left stay in `boxes` until the next run clears it, so they are
    // charged to no step.
    edit->clearFocus();
    Settle();
    return states;
}

// A plain field of the kind, format and range of `edit`, in a window of
// its own.
struct TPlain {
    // Owns the fields: the layout hands them to the window as children, so `Edit` lives as long as
    // `Window`.
    std::unique_ptr<QWidget> Window;
    QDateTimeEdit *Edit = nullptr;

    explicit TPlain(const QDateTimeEdit *edit) : Window(std::make_unique<QWidget>())
    {
        auto *layout = new QVBoxLayout(Window.get());
        // A neighbour on either side gives Tab and Backtab somewhere to go, so the focus can leave
        // the field as it does in a form.
        layout->addWidget(new QLineEdit);
        if (qobject_cast<const QTimeEdit *>(edit))
            Edit = new QTimeEdit;
        else if (qobject_cast<const QDateEdit *>(edit))
            Edit = new QDateEdit;
        else
            Edit = new QDateTimeEdit;
        // Format, limits and wrapping decide what a digit or a step may do, and the font decides
        // where ClickPart lands, so they are copied.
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
    // The filter sits on the application and would see the plain field's events too. It is off for
    // this run alone: a failed Begin also comes back through here, so the filter goes on again.
    auto *app = static_cast<QApplication *>(QCoreApplication::instance());
    TPickerTypingFilter *filter = AppFilters::Find<TPickerTypingFilter>(*app);
    if (filter)
        app->removeEventFilter(filter);
    QList<TState> states = Run(plain.Edit, row, boxes);
    if (filter)
        app->installEventFilter(filter);
    return states;
}


// The part of the shown text left empty (Backspace, Delete), or -1.
int EmptyPart(QDateTimeEdit *edit)
{
    // The format's non-letters become a character class that splits the shown text: with
    // dd-MM-yyyy, "12--2024" falls into "12", "" and "2024", so part 1 is empty. Escaping keeps a
    // '-' or ']' from having its special meaning inside the brackets.
    QString separators;
    for (const QChar c : edit->displayFormat())
        if (!c.isLetter() && !separators.contains(c))
            separators += c;
    const QStringList parts = LineOf(edit)->text().split(
        QRegularExpression(QStringLiteral("[%1]").arg(QRegularExpression::escape(separators))));
    for (int i = 0; i < parts.size(); ++i)
        if (parts[i].trimmed().isEmpty())
            return i;
    return -1;
}

// The lists run side by side, one entry a step, and end with the step that lost the focus; they
// are empty when Begin failed.
struct TTrace {
    QList<TState> States;
    QList<int> EmptyBefore; // per step, the part empty before it (-1: none)
    QList<bool> Focus;      // per step, whether the field has the focus after it
};

// Like Run, noting what the differential needs besides.
TTrace Trace(QDateTimeEdit *edit, const TRow &row, QStringList &boxes)
{
    TTrace trace;
    if (!Begin(edit, row))
        return trace;
    boxes.clear();
    for (const TStep &step : row.Steps) {
        // Read ahead of the step, since the step may fill the part again or leave it.
        trace.EmptyBefore << EmptyPart(edit);
        Apply(edit, step);
        Settle();
        trace.States.append({ValueOf(edit), edit->currentSectionIndex(), boxes});
        trace.Focus << edit->hasFocus();
        boxes.clear();
        // Further keys would go to a field that no longer has the focus. The step that lost it is
        // still recorded, so a sequence of Retyped can end on such a step.
        if (!edit->hasFocus())
            break;
    }
    edit->clearFocus();
    Settle();
    return trace;
}

TTrace TracePlain(TPlain &plain, const TRow &row, QStringList &boxes)
{
    auto *app = static_cast<QApplication *>(QCoreApplication::instance());
    TPickerTypingFilter *filter = AppFilters::Find<TPickerTypingFilter>(*app);
    if (filter)
        app->removeEventFilter(filter);
    TTrace trace = Trace(plain.Edit, row, boxes);
    if (filter)
        app->installEventFilter(filter);
    return trace;
}

// Writes a step as the tables spell it, so that a failing random sequence can be copied into them
// as a row; the expectations for value, part and box are not written.
QString StepCode(const TStep &step)
{
    static const QHash<int, const char *> keys{
        {Qt::Key_Backspace, "Qt::Key_Backspace"}, {Qt::Key_Delete, "Qt::Key_Delete"}, {Qt::Key_Left, "Qt::Key_Left"},
        {Qt::Key_Right, "Qt::Key_Right"},         {Qt::Key_Up, "Qt::Key_Up"},         {Qt::Key_Down, "Qt::Key_Down"},
        {Qt::Key_Home, "Qt::Key_Home"},           {Qt::Key_End, "Qt::Key_End"},       {Qt::Key_Tab, "Qt::Key_Tab"},
        {Qt::Key_Backtab, "Qt::Key_Backtab"}};
    switch (step.Act) {
    case TAct::Keys: return QStringLiteral("Keys(\"%1\")").arg(step.Text);
    case TAct::Key: return QStringLiteral("Key(%1)").arg(QString::fromLatin1(keys.value(step.Key, "?")));
    case TAct::SelectAll: return QStringLiteral("SelectAll()");
    case TAct::Click: return QStringLiteral("Click(%1)").arg(step.Key);
    case TAct::Wheel: return QStringLiteral("Wheel(%1)").arg(step.Key);
    case TAct::Paste: return QStringLiteral("Paste(\"%1\")").arg(step.Text);
    case TAct::Undo: return QStringLiteral("Undo()");
    case TAct::Redo: return QStringLiteral("Redo()");
    }
    return QString();
}

// A value inside the field's range, this side of 1990 to 2040.
QDateTime RandomValue(QRandomGenerator &random, const QDateTimeEdit *edit)
{
    const bool date = ShowsDate(edit);
    const QDateTime low = std::max(edit->minimumDateTime(), QDateTime(QDate(1990, 1, 1), QTime(0, 0)));
    const QDateTime high = std::min(edit->maximumDateTime(), QDateTime(QDate(2040, 12, 31), QTime(23, 59)));
    QDateTime start = low;
    if (date) {
        // The count of days includes both ends: from 1 May to 3 May daysTo is 2, so bounded(3)
        // adds 0, 1 or 2 days.
        start = QDateTime(low.date().addDays(qint64(random.bounded(quint64(low.date().daysTo(high.date())) + 1))),
                          low.time());
    } else {
        // Counts in minutes of the day. A range of 09:20 to 17:30 within one day gives 560 to
        // 1050, so bounded(491) reaches both ends; a range over several days runs on to 1439,
        // which is 23:59.
        const int from = QTime(0, 0).secsTo(low.time()) / 60;
        const int to = low.date() == high.date() ? QTime(0, 0).secsTo(high.time()) / 60 : 24 * 60 - 1;
        start.setTime(QTime(0, 0).addSecs(60 * (from + int(random.bounded(to - from + 1)))));
    }
    return start;
}

// The same forms as ValueOf, so a drawn value can be a row's start and be compared as text with
// what a field holds.
QString Shown(const QDateTimeEdit *edit, const QDateTime &value)
{
    return ShowsDate(edit) ? value.date().toString(QStringLiteral("dd-MM-yyyy"))
                           : value.time().toString(QStringLiteral("HH:mm"));
}

// Builds a row from the generator alone, so a seed gives the same rows for the same format and
// range; one more draw anywhere here changes whatever follows it. Paste is not among the steps
// drawn, and none carries an expectation of its own.
TRow RandomRow(QRandomGenerator &random, const QDateTimeEdit *edit, int index)
{
    const bool date = ShowsDate(edit);
    QChar separator = QLatin1Char(':');
    for (const QChar c : edit->displayFormat())
        if (!c.isLetter())
            separator = c;
    const int parts = date ? 3 : 2;
    TRow row{QStringLiteral("random sequence %1").arg(index), Shown(edit, RandomValue(random, edit)), {}};
    static const int kKeys[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,
                                Qt::Key_Down,      Qt::Key_Home,   Qt::Key_End,  Qt::Key_Tab,   Qt::Key_Backtab};
    const int steps = 3 + int(random.bounded(10));
    for (int i = 0; i < steps; ++i) {
        // A number from 0 to 99 shares the steps out: 36 in a hundred are digits, 5 separators, 30
        // keys, 9 clicks, 5 wheel turns, 4 select-alls, 7 undos and 4 redos.
        const int r = int(random.bounded(100));
        if (r < 36)
            row.Steps << Keys(QString(QChar(u'0' + random.bounded(10))).toLatin1().constData());
        else if (r < 41)
            row.Steps << Keys(QString(separator).toLatin1().constData());
        else if (r < 71)
            row.Steps << Key(kKeys[random.bounded(int(std::size(kKeys)))]);
        else if (r < 80)
            row.Steps << Click(int(random.bounded(parts)));
        else if (r < 85)
            row.Steps << Wheel(random.bounded(2) ? 1 : -1);
        else if (r < 89)
            row.Steps << SelectAll();
        else if (r < 96)
            row.Steps << Undo();
        else
            row.Steps << Redo();
    }
    return row;
}

bool Typed(const TStep &step)
{
    return step.Act == TAct::Keys;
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
    case TAct::Undo: return QStringLiteral("Ctrl+Z");
    case TAct::Redo: return QStringLiteral("Ctrl+Shift+Z");
    }
    return QString();
}

} // namespace

// A step with no expectation of its own holds the field to the plain one; a string behind the key
// names the value the program is to show instead. In the last row 25 is no hour, so after "2530"
// the field is to hold 10:40 again, with the minutes current and one box that begins with
// kRefused.
const QList<TRow> &TimeRows()
{
    // Times from 10:00 on: a bound of the comparison page keeps inside the
    // card it shows (from 09:20).
    static const QList<TRow> rows{
        {QStringLiteral("the hour retyped"), QStringLiteral("10:40"),
         {Keys("12"), Key(Qt::Key_Backtab), Keys("13")}},
        // The minutes full, further digits are refused as in the plain
        // field: only typing from the first part is a whole value.
        {QStringLiteral("the minutes retyped (Tab to them)"), QStringLiteral("10:40"),
         {Key(Qt::Key_Tab), Keys("15"), Keys("20")}},
        {QStringLiteral("the minutes clicked and retyped"), QStringLiteral("10:40"),
         {Click(1), Keys("15"), Keys("20")}},
        {QStringLiteral("End, then a digit"), QStringLiteral("10:40"), {Key(Qt::Key_End), Keys("0")}},
        {QStringLiteral("the minutes emptied, then Right"), QStringLiteral("13:51"),
         {Keys("13"), Key(Qt::Key_Delete), Key(Qt::Key_Right), Keys("5")}},
        // An emptied part gets its value back as the caret leaves it, by an
        // arrow or a click as by Tab: the plain field makes it 00.
        {QStringLiteral("the hour emptied, then Right"), QStringLiteral("10:40"),
         {Key(Qt::Key_Backspace), Key(Qt::Key_Right, "10:40"), Keys("30", "10:40"), Key(Qt::Key_Tab, "10:40")}},
        {QStringLiteral("the hour emptied, then a click on the minutes"), QStringLiteral("10:40"),
         {Key(Qt::Key_Backspace), TStep{TAct::Click, QString(), 1, QStringLiteral("10:40"), -1, QString()},
          Key(Qt::Key_Tab, "10:40")}},
        {QStringLiteral("a typed part undone and redone"), QStringLiteral("10:40"),
         {Key(Qt::Key_Tab), Keys("15"), Undo(), Redo(), Undo()}},
        {QStringLiteral("undo after select-all"), QStringLiteral("12:50"), {SelectAll(), Undo(), Keys("1")}},
        // Found by the random sequences: the caret after a whole time is
        // where the plain field leaves it; Backtab from an emptied hour. A
        // whole time shows each digit as it comes (the plain field holds
        // the value until the hour is done).
        {QStringLiteral("a whole time, redo, a digit"), QStringLiteral("15:52"),
         {Keys("1", "01:52"), Keys("9"), Keys("8"), Redo(), Keys("7")}},
        {QStringLiteral("a whole time, Backspace, a digit"), QStringLiteral("15:29"),
         {Keys("1", "01:29"), Keys("9"), Keys("9"), Key(Qt::Key_Backspace), Keys("2")}},
        {QStringLiteral("the hour emptied, then Backtab"), QStringLiteral("15:46"),
         {Key(Qt::Key_Delete), Key(Qt::Key_Backtab, "15:46")}},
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

// Values are in ValueOf's dd-MM-yyyy form whatever the field displays. Typed with dots, "31.12.25"
// is to become 31-12-2025, while "31.12.5" shows 31-12-2024, the day and month new and the start's
// year kept, until Tab brings back 12-03-2024 with a box.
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
        // The second pair goes to the year, as in the plain field: never a
        // year of this century nobody typed.
        {QStringLiteral("the month typed twice keeps the year"), QStringLiteral("12-02-2024"),
         {Key(Qt::Key_Tab), Keys("03"), Keys("04"), Key(Qt::Key_Tab)}},
        {QStringLiteral("the year typed alone, two digits"), QStringLiteral("01-07-2002"),
         {Click(2), Keys("4"), Keys("6"), Key(Qt::Key_Tab)}},
        {QStringLiteral("a day typed after the wheel"), QStringLiteral("20-05-2013"), {Wheel(-1), Keys("2")}},
        // Left inside the first part, the digit is the plain field's.
        {QStringLiteral("a digit of the day, Left, a digit"), QStringLiteral("28-08-2030"),
         {Click(0), Keys("0", "28-08-2030"), Key(Qt::Key_Left), Keys("3")}},
        {QStringLiteral("the day emptied, then Right"), QStringLiteral("11-07-2022"),
         {Key(Qt::Key_Delete), Key(Qt::Key_Right, "11-07-2022"), Keys("5", "11-07-2022")}},
        // Typed from the first part, the "1" is the month at once (the
        // plain field holds it unfinished) and the "6" is refused as there;
        // Tab then goes on from a whole month.
        {QStringLiteral("the day retyped overflowing into the month"), QStringLiteral("12-02-2024"),
         {Keys("15"), Keys("16", "15-01-2024"), Key(Qt::Key_Tab, "15-01-2024", 2)}},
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

// Returns how many rows were run in both fields, which includes rows whose expectations failed,
// since EXPECT goes on. A row that cannot be started ends the drive at once, without the random
// sequences.
int Drive(QDateTimeEdit *edit, QStringList &boxes)
{
    EditingKeys::Reveal(edit);
    if (auto *area = qobject_cast<QScrollArea *>(edit->window()))
        area->ensureWidgetVisible(edit);
    const bool date = ShowsDate(edit);
    // ShowsDate is true for such a field too, and ValueOf would then compare its date and pass
    // over its time.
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
            // A step's own expectation goes before the plain field's, for the value and the part
            // separately: Key(Qt::Key_Right, "10:40") fixes the value and still takes the part
            // from the plain field.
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
    // Differ reports its differences itself; the count here proves that steps were compared at
    // all. Retyped must bring through as many sequences as it was asked for.
    EXPECT_GT(Differ(edit, boxes, kSeed, kSequences), 0);
    EXPECT_EQ(Retyped(edit, boxes, kSeed, kRetyped), kRetyped);
    return ran;
}

int Differ(QDateTimeEdit *edit, QStringList &boxes, unsigned seed, int count)
{
    // A field that differs is told by its first sequences; the rest would
    // only repeat them.
    constexpr int kMaxDiffering = 20;
    EditingKeys::Reveal(edit);
    if (auto *area = qobject_cast<QScrollArea *>(edit->window()))
        area->ensureWidgetVisible(edit);
    TPlain plain(edit);
    // The field's window answers a change of it (a bound kept inside the
    // card): the differential is about the field's own typing.
    const QSignalBlocker quiet(edit);
    QRandomGenerator random(seed);
    int compared = 0, differing = 0;
    for (int n = 0; n < count; ++n) {
        const TRow row = RandomRow(random, edit, n);
        const TTrace program = Trace(edit, row, boxes);
        const TTrace expected = TracePlain(plain, row, boxes);
        bool armed = true; // a fresh focus: typing from the first part is a whole value
        // `run` holds while digits typed from an armed field go on; `own` stays set once a step
        // was exempt, since from then on the two undo histories may differ.
        bool run = false, own = false;
        QString held = row.Start; // the program's value before a part was emptied
        // A trace ends where its field lost the focus, so the comparison covers the steps both
        // fields reached; the Focus check tells a field that left earlier than the other.
        const qsizetype steps = std::min(program.States.size(), expected.States.size());
        for (qsizetype i = 0; i < steps; ++i) {
            const TStep &step = row.Steps[i];
            const TState &p = program.States[i];
            const TState &e = expected.States[i];
            // While a part is empty `held` stands still, so it is the value from before the
            // emptying. For 10:40 with Tab, Backspace, Right it is still 10:40 at Right.
            if (program.EmptyBefore[i] < 0)
                held = i == 0 ? row.Start : program.States[i - 1].Value;
            bool exempt = false;
            bool lost = false;
            // The program may read digits from an armed field as a whole value, where the plain
            // field goes its own way, so such steps need not be alike. In "1", "4", Tab, "2" from
            // a fresh focus the first three are exempt; Tab disarms the field, so the last is held
            // to the plain field, unless the two have parted by then.
            if (Typed(step) && (run || armed)) {
                run = exempt = true;
            } else if (run) {
                run = false;
                exempt = true; // the step that ends the run tells it
            }
            // Typing leaves `armed` as it was; another step sets it anew, to true for select-all,
            // Home and a click on the first part and to false for the rest.
            if (!Typed(step))
                armed = step.Act == TAct::SelectAll || (step.Act == TAct::Key && step.Key == Qt::Key_Home)
                        || (step.Act == TAct::Click && step.Key == 0);
            const int emptied = std::max(program.EmptyBefore[i], expected.EmptyBefore[i]);
            const bool leaving = step.Act == TAct::Key && (step.Key == Qt::Key_Tab || step.Key == Qt::Key_Backtab);
            // The two fields may treat an emptied part differently as it is left, so the step is
            // exempt once the caret is outside it in either field, the program's field has lost
            // the focus or Tab was pressed.
            if (emptied >= 0 && (p.Part != emptied || e.Part != emptied || !program.Focus[i] || leaving)) {
                exempt = true;
                // Left, the emptied part holds its value again.
                const int part = program.EmptyBefore[i];
                const QRegularExpression separator(QStringLiteral("[-:]"));
                // The exemption does not cover a part whose value fails to come back: with 10:40
                // held and the hour emptied, a Right that leaves 10:40 passes, while one that
                // leaves 00:40 is `lost` and counts as a difference.
                lost = part >= 0 && !Typed(step) && (p.Part != part || !program.Focus[i] || leaving)
                       && p.Value.split(separator).value(part) != held.split(separator).value(part);
            }
            // Undo and redo lead back through earlier steps, so they are exempt if one of those
            // was.
            if (step.Act == TAct::Undo || step.Act == TAct::Redo)
                exempt = exempt || own;
            own = own || exempt;
            const bool same = p.Value == e.Value && p.Part == e.Part && e.Boxes.isEmpty()
                              && program.Focus[i] == expected.Focus[i];
            // An exempt step may raise a box, as for a refused whole value; a step outside the
            // exemptions may not.
            if (same && !lost && (exempt || p.Boxes.isEmpty())) {
                ++compared;
                continue;
            }
            // An allowed difference ends the sequence without a failure: later steps would start
            // from different states, and comparing them would tell nothing.
            if (exempt && !lost && e.Boxes.isEmpty())
                break; // the program's own from here on
            ++differing;
            QStringList code;
            // The steps up to the one that differs, in the form of a table row; what came after
            // had no part in it.
            for (qsizetype j = 0; j <= i; ++j)
                code << StepCode(row.Steps[j]);
            ADD_FAILURE() << "sequence " << n << " (seed " << seed << ") differs at step " << i + 1 << " ("
                          << StepName(step).toStdString() << "): the field holds " << p.Value.toStdString()
                          << " part " << p.Part << (p.Boxes.isEmpty() ? "" : " with a box")
                          << (lost ? " (an emptied part left without its value " + held.toStdString() + ")" : "")
                          << ", the plain field " << e.Value.toStdString() << " part " << e.Part
                          << "\n  {\"...\", \"" << row.Start.toStdString() << "\", {"
                          << code.join(QStringLiteral(", ")).toStdString() << "}},";
            break;
        }
        if (differing >= kMaxDiffering)
            break;
    }
    std::cout << "[ differential ] " << edit->displayFormat().toStdString() << " " << edit->objectName().toStdString()
              << ": " << count << " sequences, seed " << seed << ", " << compared << " steps compared, " << differing
              << " differing" << std::endl;
    return compared;
}

namespace {

// How an emptied part is typed again.
enum class TRoad {
    RunDigit, // select-all or Home, one digit: a whole-value run of one digit
    RunWhole, // select-all or Home, a whole value
    Digit,    // one digit into the emptied part itself
    Paste     // a whole value pasted
};

const char *RoadName(TRoad road)
{
    switch (road) {
    case TRoad::RunDigit: return "a whole-value run of one digit";
    case TRoad::RunWhole: return "a whole-value run";
    case TRoad::Digit: return "a digit into the emptied part";
    case TRoad::Paste: return "a paste";
    }
    return "";
}

} // namespace

// Each sequence tabs to a random part, empties it, types again along one of the four roads and
// tabs on, in both fields. Returns how many ended on the expected value with the part truly
// emptied and no box.
int Retyped(QDateTimeEdit *edit, QStringList &boxes, unsigned seed, int count)
{
    EditingKeys::Reveal(edit);
    if (auto *area = qobject_cast<QScrollArea *>(edit->window()))
        area->ensureWidgetVisible(edit);
    TPlain plain(edit);
    // The plain field's window has taken the activation its showing asks
    // for: come late, it would take the field's fresh focus away.
    TestWait::WaitFor([&plain] { return plain.Window->isActiveWindow(); });
    Settle();
    // As in Differ: the field's own typing, not what its window makes of it.
    const QSignalBlocker quiet(edit);
    // Mixing in a constant gives a stream apart from the one Differ draws from the same seed.
    QRandomGenerator random(seed ^ 0x5EED0131u);
    const bool date = ShowsDate(edit);
    const int parts = date ? 3 : 2;
    int passed = 0;
    for (int n = 0; n < count; ++n) {
        // The roads take turns in the enum's order, so sequences 0, 4 and 8 are runs of one digit;
        // a road added to TRoad needs the 4 raised as well.
        const auto road = TRoad(n % 4);
        TRow row{QStringLiteral("an emptied part typed again %1").arg(n), Shown(edit, RandomValue(random, edit)), {}};
        // Tab from the fresh focus to the part, whose text is then selected:
        // Backspace or Delete empties it.
        const int part = int(random.bounded(parts));
        for (int i = 0; i < part; ++i)
            row.Steps << Key(Qt::Key_Tab);
        row.Steps << Key(random.bounded(2) ? Qt::Key_Backspace : Qt::Key_Delete);
        // Index of the step after the emptying. With part 1 the steps begin Tab, Backspace, so it
        // is 2: EmptyBefore[2] must be 1, and removing step 2 - 1 takes the Backspace out again.
        const int emptying = int(row.Steps.size());
        QString typed; // the value typed or pasted whole, as the field shows it
        switch (road) {
        case TRoad::RunDigit:
        case TRoad::RunWhole:
            row.Steps << (random.bounded(2) ? SelectAll() : Key(Qt::Key_Home));
            if (road == TRoad::RunDigit) {
                row.Steps << Keys(QString(QChar(u'0' + random.bounded(10))).toLatin1().constData());
            } else {
                // Typed in one of several forms, 14:25 as 1425, 14:25 or 14.25, while `typed`
                // holds the one form in which ValueOf reports it.
                const QDateTime value = RandomValue(random, edit);
                typed = Shown(edit, value);
                static const char *const kTimes[] = {"HHmm", "HH:mm", "HH.mm"};
                static const char *const kDates[] = {"ddMMyyyy", "dd.MM.yyyy", "dd-MM-yyyy", "dd/MM/yyyy"};
                const char *form = date ? kDates[random.bounded(int(std::size(kDates)))]
                                        : kTimes[random.bounded(int(std::size(kTimes)))];
                row.Steps << Keys(value.toString(QString::fromLatin1(form)).toLatin1().constData());
            }
            break;
        case TRoad::Digit:
            row.Steps << Keys(QString(QChar(u'0' + random.bounded(10))).toLatin1().constData());
            break;
        case TRoad::Paste: {
            const QDateTime value = RandomValue(random, edit);
            typed = Shown(edit, value);
            row.Steps << Paste(value.toString(QString::fromLatin1(date ? "dd.MM.yyyy" : "HH:mm")).toLatin1().constData());
            break;
        }
        }
        // Left, the field takes its value.
        row.Steps << Key(Qt::Key_Tab);
        SCOPED_TRACE(QStringLiteral("%1 from %2, part %3 emptied, then %4")
                         .arg(row.Name, row.Start)
                         .arg(part)
                         .arg(QString::fromLatin1(RoadName(road)))
                         .toStdString());
        const TTrace program = Trace(edit, row, boxes);
        const TTrace expected = TracePlain(plain, row, boxes);
        // Trace stops at the step that loses the focus, so with full lists at most the closing Tab
        // did. A sequence skipped here is not counted as passed, which also fails Drive's check of
        // the number.
        if (program.States.size() != row.Steps.size() || expected.States.size() != row.Steps.size()) {
            ADD_FAILURE() << "the field lost the focus before it was left";
            continue;
        }
        // The sequence does what it says: the part is empty when it is typed again.
        const bool emptied = program.EmptyBefore[emptying] == part && expected.EmptyBefore[emptying] == part;
        EXPECT_TRUE(emptied) << "the field's empty part " << program.EmptyBefore[emptying]
                             << ", the plain field's " << expected.EmptyBefore[emptying];
        // A whole value lands whole (the one thing the program does as the
        // plain field does not); a whole-value run of one digit takes what
        // the same run takes where no part was emptied (the table and the
        // random sequences hold such runs to the plain field); a digit into
        // the emptied part, what the plain field takes.
        QString value = typed.isEmpty() ? expected.States.last().Value : typed;
        // Runs the row again on the program's own field with the emptying step taken out and
        // expects the same end value. Should that run end early, the plain field's value stays the
        // expectation.
        if (road == TRoad::RunDigit) {
            TRow unemptied = row;
            unemptied.Steps.removeAt(emptying - 1);
            const TTrace alone = Trace(edit, unemptied, boxes);
            if (alone.States.size() == unemptied.Steps.size())
                value = alone.States.last().Value;
        }
        const QString took = program.States.last().Value;
        QStringList code;
        for (const TStep &step : row.Steps)
            code << StepCode(step);
        EXPECT_EQ(took.toStdString(), value.toStdString())
            << "the plain field takes " << expected.States.last().Value.toStdString() << "\n  {\"...\", \""
            << row.Start.toStdString() << "\", {" << code.join(QStringLiteral(", ")).toStdString() << "}},";
        bool noBox = true;
        for (const TState &state : program.States)
            noBox = noBox && state.Boxes.isEmpty();
        EXPECT_TRUE(noBox) << "a box";
        if (emptied && took == value && noBox)
            ++passed;
    }
    std::cout << "[ retyped ] " << edit->displayFormat().toStdString() << " " << edit->objectName().toStdString()
              << ": " << count << " sequences, seed " << seed << ", " << passed << " as expected" << std::endl;
    return passed;
}

} // namespace PickerKeys
