#include "PickerTyping.h"

#include "AppMessageBox.h"
#include "platform/AppFilters.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>

namespace PickerTyping {

TLaid Lay(const QString &run, const QList<TPart> &parts, int start)
{
    TLaid laid;
    const int n = int(parts.size());
    laid.Values = QList<int>(n, -1);
    int i = std::clamp(start, 0, n);
    QString digits;
    bool justFull = false; // the part before was filled by its digits: a separator after it only confirms it
    for (const QChar c : run) {
        if (c.isDigit()) {
            if (i >= n) {
                laid.Overflow = true;
                break;
            }
            digits += c;
            justFull = false;
            const int value = digits.toInt();
            laid.Values[i] = value;
            if (digits.size() >= parts[i].Width || value * 10 > parts[i].Max) {
                ++i;
                digits.clear();
                justFull = true;
            }
        } else {
            if (!digits.isEmpty() || !justFull)
                i = std::min(i + 1, n);
            digits.clear();
            justFull = false;
        }
    }
    laid.Next = i;
    return laid;
}

} // namespace PickerTyping

namespace {

using PickerTyping::TLaid;
using PickerTyping::TPart;

// The parts of a field as its format draws them. Only fixed-width numeric
// parts are typed here (every field of the program has such); a field of
// another format keeps Qt's own typing.
struct TModel {
    QList<TPart> Parts;
    QList<QDateTimeEdit::Section> Kinds;
    QList<int> Starts; // where each part begins in the shown text
    QString Format;
    bool Typed = false;
};

TModel ModelOf(const QDateTimeEdit *edit)
{
    TModel m;
    m.Format = edit->displayFormat();
    const QString &f = m.Format;
    for (int pos = 0; pos < f.size();) {
        const QChar c = f.at(pos);
        int len = 1;
        while (pos + len < f.size() && f.at(pos + len) == c)
            ++len;
        if (c.isLetter() || c == u'\'') {
            struct TToken {
                char Letter;
                int Len;
                QDateTimeEdit::Section Kind;
                int Max;
            };
            static const TToken kTokens[] = {{'H', 2, QDateTimeEdit::HourSection, 23},
                                             {'m', 2, QDateTimeEdit::MinuteSection, 59},
                                             {'s', 2, QDateTimeEdit::SecondSection, 59},
                                             {'d', 2, QDateTimeEdit::DaySection, 31},
                                             {'M', 2, QDateTimeEdit::MonthSection, 12},
                                             {'y', 4, QDateTimeEdit::YearSection, 9999}};
            const TToken *token = nullptr;
            for (const TToken &t : kTokens)
                if (c == QLatin1Char(t.Letter) && len == t.Len)
                    token = &t;
            if (!token)
                return {};
            m.Parts.append({len, token->Max});
            m.Kinds.append(token->Kind);
            m.Starts.append(pos);
        }
        pos += len;
    }
    m.Typed = !m.Parts.isEmpty();
    return m;
}

// The part that holds text position `pos` (a caret just after a part's
// last digit is still in it).
int PartAt(const TModel &m, int pos)
{
    for (int i = 0; i < m.Parts.size(); ++i)
        if (pos <= m.Starts[i] + m.Parts[i].Width)
            return i;
    return int(m.Parts.size()) - 1;
}

QLineEdit *LineOf(const QDateTimeEdit *edit)
{
    return edit->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
}

// Where typing starts: a selection over more than one part (select-all)
// starts at the first part it covers, else the part of the caret (after
// Home the first, after End the last, after a click or Tab the part chosen).
int StartPart(const QDateTimeEdit *edit, const TModel &m)
{
    const QLineEdit *line = LineOf(edit);
    if (!line)
        return 0;
    if (line->hasSelectedText()) {
        const int from = line->selectionStart();
        return PartAt(m, from);
    }
    return PartAt(m, line->cursorPosition());
}

// A typed run not yet ended: the digits and separators typed since the
// caret was put, the value before them and the value last told.
class TRun : public QObject
{
public:
    explicit TRun(QObject *parent) : QObject(parent) {}
    bool Active = false;
    QString Keys;
    int Start = 0;
    QDateTime Base;
    QDateTime Told;
};

TRun *FindRun(QDateTimeEdit *edit)
{
    for (QObject *child : edit->children())
        if (auto *run = dynamic_cast<TRun *>(child))
            return run;
    return nullptr;
}

TRun *RunOf(QDateTimeEdit *edit)
{
    if (TRun *run = FindRun(edit))
        return run;
    return new TRun(edit);
}

struct TComposed {
    QDateTime Value;
    bool Exists = false;
    QString Shown; // the value as typed, in the field's format
};

TComposed Compose(const TModel &m, const QDateTime &base, const TLaid &laid)
{
    const QDate d = base.date();
    const QTime t = base.time();
    int year = d.year(), month = d.month(), day = d.day(), hour = t.hour(), minute = t.minute(), second = t.second();
    QString shown = m.Format;
    for (int i = int(m.Parts.size()); i-- > 0;) {
        const int v = laid.Values[i];
        int *target = nullptr;
        switch (m.Kinds[i]) {
        case QDateTimeEdit::HourSection: target = &hour; break;
        case QDateTimeEdit::MinuteSection: target = &minute; break;
        case QDateTimeEdit::SecondSection: target = &second; break;
        case QDateTimeEdit::DaySection: target = &day; break;
        case QDateTimeEdit::MonthSection: target = &month; break;
        case QDateTimeEdit::YearSection: target = &year; break;
        default: break;
        }
        if (target && v >= 0)
            *target = v;
        shown.replace(m.Starts[i], m.Parts[i].Width,
                      QStringLiteral("%1").arg(target ? *target : 0, m.Parts[i].Width, 10, QLatin1Char('0')));
    }
    TComposed c;
    c.Shown = shown;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, t.msec());
    c.Exists = date.isValid() && time.isValid();
    if (c.Exists) {
        c.Value = base;
        c.Value.setDate(date);
        c.Value.setTime(time);
        c.Exists = c.Value.isValid();
    }
    return c;
}

bool InRange(const QDateTimeEdit *edit, const QDateTime &value)
{
    return value >= edit->minimumDateTime() && value <= edit->maximumDateTime();
}

// Told once the key is over: a box opened from inside the field's key
// handling would run under it.
void TellRefused(QDateTimeEdit *edit, const TComposed &c)
{
    QString why;
    if (!c.Exists) {
        const bool hasDate = edit->displayedSections() & QDateTimeEdit::DateSections_Mask;
        why = hasDate ? QStringLiteral("Такой даты нет.") : QStringLiteral("Такого времени нет.");
    } else {
        const QString format = edit->displayFormat();
        why = QStringLiteral("Допустимо от %1 до %2.")
                  .arg(edit->minimumDateTime().toString(format), edit->maximumDateTime().toString(format));
    }
    const QString text = QStringLiteral("Введённое значение не принято: %1\n%2").arg(c.Shown, why);
    const QPointer<QWidget> window(edit->window());
    QMetaObject::invokeMethod(
        qApp,
        [window, text] {
            AppMessageBox::Show(window, text, QStringLiteral("Ошибка"), AppMessageBox::IconWarning);
        },
        Qt::QueuedConnection);
}

// Shows a value while the run goes on, the field's users told nothing yet.
void Show(QDateTimeEdit *edit, const QDateTime &value)
{
    const QSignalBlocker quiet(edit);
    edit->setDateTime(value);
}

// Tells the field's users the value: one change from the value they last
// saw, whatever was shown in between.
void Tell(QDateTimeEdit *edit, TRun *run, const QDateTime &value)
{
    Show(edit, run->Told);
    edit->setDateTime(value);
    run->Told = edit->dateTime();
}

void SelectPart(QDateTimeEdit *edit, const TModel &m, int part)
{
    part = std::clamp(part, 0, int(m.Parts.size()) - 1);
    edit->setSelectedSection(m.Kinds[part]);
}

// The caret was put elsewhere, the field left or another key pressed: what
// was typed is told, or refused with the field back at its value.
void EndRun(QDateTimeEdit *edit)
{
    TRun *run = FindRun(edit);
    if (!run || !run->Active)
        return;
    run->Active = false;
    const TModel m = ModelOf(edit);
    if (!m.Typed)
        return;
    const TLaid laid = PickerTyping::Lay(run->Keys, m.Parts, run->Start);
    if (std::all_of(laid.Values.begin(), laid.Values.end(), [](int v) { return v < 0; }))
        return;
    const TComposed c = Compose(m, run->Base, laid);
    if (c.Exists && InRange(edit, c.Value)) {
        if (c.Value != run->Told)
            Tell(edit, run, c.Value);
        else
            Show(edit, run->Told);
        return;
    }
    Show(edit, run->Told);
    TellRefused(edit, c);
}

bool IsTypedKey(const QKeyEvent *key, const TModel &m, bool &digit)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (mods != Qt::NoModifier || key->text().size() != 1)
        return false;
    const QChar c = key->text().at(0);
    digit = c >= u'0' && c <= u'9';
    if (digit)
        return true;
    if (QStringLiteral(":-./, ").contains(c))
        return true;
    return !c.isLetterOrNumber() && c.isPrint() && m.Format.contains(c);
}

void Type(QDateTimeEdit *edit, const TModel &m, QChar c)
{
    TRun *run = RunOf(edit);
    const int n = int(m.Parts.size());
    if (!run->Active) {
        run->Active = true;
        run->Keys.clear();
        run->Start = StartPart(edit, m);
        run->Base = run->Told = edit->dateTime();
    }
    run->Keys += c;
    TLaid laid = PickerTyping::Lay(run->Keys, m.Parts, run->Start);
    if (laid.Overflow && run->Start > 0) {
        // More digits than the parts from the caret on take: a whole value
        // typed from elsewhere than its start.
        const TLaid whole = PickerTyping::Lay(run->Keys, m.Parts, 0);
        if (!whole.Overflow) {
            run->Start = 0;
            laid = whole;
        }
    }
    if (laid.Overflow) {
        // The digit begins a new value of the last part.
        run->Keys.chop(1);
        EndRun(edit);
        run->Active = true;
        run->Keys = c;
        run->Start = n - 1;
        run->Base = run->Told = edit->dateTime();
        laid = PickerTyping::Lay(run->Keys, m.Parts, run->Start);
    }
    const TComposed composed = Compose(m, run->Base, laid);
    const bool takes = composed.Exists && InRange(edit, composed.Value);
    if (laid.Next >= n) {
        // Every part from the start of the run on is typed.
        if (takes)
            Tell(edit, run, composed.Value);
        if (run->Start == 0) {
            // A whole value: told, or refused now.
            if (!takes) {
                Show(edit, run->Told);
                TellRefused(edit, composed);
            }
            run->Active = false;
        }
        // From a later part the run may still become a whole value.
    } else if (takes) {
        Show(edit, composed.Value);
    }
    SelectPart(edit, m, laid.Next);
}

} // namespace

TPickerTypingFilter::TPickerTypingFilter(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("TPickerTypingFilter"));
}

void TPickerTypingFilter::Install(QApplication &app)
{
    if (!AppFilters::Find<TPickerTypingFilter>(app))
        app.installEventFilter(new TPickerTypingFilter(&app));
}

bool TPickerTypingFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
        auto *edit = qobject_cast<QDateTimeEdit *>(watched);
        if (!edit || !edit->isEnabled() || edit->isReadOnly())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const TModel m = ModelOf(edit);
        bool digit = false;
        if (!m.Typed || !IsTypedKey(key, m, digit)) {
            EndRun(edit);
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride) {
            // The field takes the key: no shortcut of the window runs on it.
            event->accept();
            return true;
        }
        Type(edit, m, key->text().at(0));
        return true;
    }
    case QEvent::FocusOut:
        if (auto *edit = qobject_cast<QDateTimeEdit *>(watched))
            EndRun(edit);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        // A click anywhere ends the typing first, on a button that takes no
        // focus (a tool bar's "Сохранить") too: it acts on the value told.
        if (auto *edit = qobject_cast<QDateTimeEdit *>(QApplication::focusWidget()))
            EndRun(edit);
        return false;
    default:
        return false;
    }
}
