#include "PickerTyping.h"

#include "AppMessageBox.h"
#include "platform/AppFilters.h"

#include <QApplication>
#include <QClipboard>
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
    laid.Digits = QList<int>(n, 0);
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
            laid.Digits[i] = int(digits.size());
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
    QString Why;   // why it is not a value, where it is not
};

// A year typed with two digits is one of this century; with one or three
// it is no year the user could mean.
int YearTyped(int value, int digits, QString &why)
{
    if (digits == 2)
        return 2000 + value;
    if (digits == 1 || digits == 3)
        why = QStringLiteral("Год вводится четырьмя цифрами или двумя (25 — это 2025).");
    return value;
}

TComposed Compose(const TModel &m, const QDateTime &base, const TLaid &laid)
{
    const QDate d = base.date();
    const QTime t = base.time();
    int year = d.year(), month = d.month(), day = d.day(), hour = t.hour(), minute = t.minute(), second = t.second();
    QString shown = m.Format;
    TComposed c;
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
            *target = m.Kinds[i] == QDateTimeEdit::YearSection ? YearTyped(v, laid.Digits.value(i), c.Why) : v;
        shown.replace(m.Starts[i], m.Parts[i].Width,
                      QStringLiteral("%1").arg(target ? *target : 0, m.Parts[i].Width, 10, QLatin1Char('0')));
    }
    c.Shown = shown;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, t.msec());
    c.Exists = c.Why.isEmpty() && date.isValid() && time.isValid();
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
    QString why = c.Why;
    if (why.isEmpty() && !c.Exists) {
        const bool hasDate = edit->displayedSections() & QDateTimeEdit::DateSections_Mask;
        why = hasDate ? QStringLiteral("Такой даты нет.") : QStringLiteral("Такого времени нет.");
    } else if (why.isEmpty()) {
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

// Keys that take the caret out of the part or the field.
bool IsLeavingKey(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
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
    if (laid.Overflow) {
        // The last part is full: the digit begins a new value of it, the
        // parts before keeping what was typed there.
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
        // Every part from the start of the run on is typed: told, or
        // refused now. A further digit begins a new value of the last part.
        if (takes) {
            Tell(edit, run, composed.Value);
        } else {
            Show(edit, run->Told);
            TellRefused(edit, composed);
        }
        run->Active = false;
    } else if (takes) {
        Show(edit, composed.Value);
    }
    SelectPart(edit, m, laid.Next);
}

// The digits of each part as the field shows them, read between the
// format's separators; false where the text does not follow the format.
bool ShownParts(const QDateTimeEdit *edit, const TModel &m, QStringList &parts)
{
    const QLineEdit *line = LineOf(edit);
    if (!line)
        return false;
    const QString text = line->text();
    const int n = int(m.Parts.size());
    int pos = 0;
    const QString prefix = m.Format.left(m.Starts[0]);
    if (!text.startsWith(prefix))
        return false;
    pos = int(prefix.size());
    for (int i = 0; i < n; ++i) {
        const int end = m.Starts[i] + m.Parts[i].Width;
        const QString literal = i + 1 < n ? m.Format.mid(end, m.Starts[i + 1] - end) : m.Format.mid(end);
        int stop = int(text.size());
        if (!literal.isEmpty()) {
            stop = int(text.indexOf(literal, pos));
            if (stop < 0)
                return false;
        }
        const QString digits = text.mid(pos, stop - pos).trimmed();
        for (const QChar c : digits)
            if (!c.isDigit())
                return false;
        parts << digits;
        pos = stop + int(literal.size());
    }
    return true;
}

// The caret leaves the field (Tab, Return, the focus gone): a part
// emptied with Backspace or Delete gets its value back, the other parts
// keeping what the field shows.
void RestoreEmptied(QDateTimeEdit *edit, const TModel &m)
{
    QStringList parts;
    if (!ShownParts(edit, m, parts) || !parts.contains(QString()))
        return;
    TLaid laid;
    for (const QString &digits : parts) {
        laid.Values << (digits.isEmpty() ? -1 : digits.toInt());
        laid.Digits << int(digits.size());
    }
    const QDateTime held = edit->dateTime();
    const TComposed c = Compose(m, held, laid);
    if (c.Exists && InRange(edit, c.Value) && c.Value != held) {
        Show(edit, held);
        edit->setDateTime(c.Value);
    } else {
        Show(edit, held);
    }
}

// A value pasted: whole in any of the usual forms (separators ":", "-",
// ".", "/", a two-digit year), or the parts from the caret's on; what the
// field cannot hold is refused with the box.
void Paste(QDateTimeEdit *edit, const TModel &m, const QString &pasted)
{
    EndRun(edit);
    const QString text = pasted.trimmed();
    if (text.isEmpty())
        return;
    const int n = int(m.Parts.size());
    TRun *run = RunOf(edit);
    run->Base = run->Told = edit->dateTime();
    const bool typeable = std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isDigit() || QStringLiteral(":-./, ").contains(c);
    });
    TLaid laid = PickerTyping::Lay(text, m.Parts, 0);
    const bool whole = !laid.Overflow && std::all_of(laid.Values.begin(), laid.Values.end(), [](int v) { return v >= 0; });
    if (!whole)
        laid = PickerTyping::Lay(text, m.Parts, StartPart(edit, m));
    if (!typeable || laid.Overflow) {
        TComposed c;
        c.Shown = text;
        const bool hasDate = edit->displayedSections() & QDateTimeEdit::DateSections_Mask;
        c.Why = hasDate ? QStringLiteral("Это не дата в виде %1.").arg(m.Format)
                        : QStringLiteral("Это не время в виде %1.").arg(m.Format);
        TellRefused(edit, c);
        return;
    }
    const TComposed c = Compose(m, run->Base, laid);
    if (c.Exists && InRange(edit, c.Value)) {
        if (c.Value != run->Told)
            Tell(edit, run, c.Value);
    } else {
        TellRefused(edit, c);
    }
    SelectPart(edit, m, std::min(laid.Next, n - 1));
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
        if (!m.Typed)
            return false;
        if (key->matches(QKeySequence::Paste)) {
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            Paste(edit, m, QGuiApplication::clipboard()->text());
            return true;
        }
        bool digit = false;
        if (!IsTypedKey(key, m, digit)) {
            EndRun(edit);
            if (event->type() == QEvent::KeyPress && IsLeavingKey(key))
                RestoreEmptied(edit, m);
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
        if (auto *edit = qobject_cast<QDateTimeEdit *>(watched)) {
            EndRun(edit);
            const TModel m = ModelOf(edit);
            if (m.Typed)
                RestoreEmptied(edit, m);
        }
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
