#include "PickerTyping.h"

#include "AppMessageBox.h"
#include "platform/AppFilters.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMimeData>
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

// What the filter knows of one field: a whole-value run being typed, whether
// the caret was just put where one may start, and the parts emptied with
// Backspace or Delete with the value they held.
class TRun : public QObject
{
public:
    explicit TRun(QObject *parent) : QObject(parent) {}
    bool Active = false;
    QString Keys;
    QDateTime Base;
    QDateTime Told;
    // Select-all, Home, a click or a fresh focus put the caret: typing that
    // starts at the first part now is a whole value.
    bool Armed = false;
    QList<int> Emptied;
    QDateTime Held; // the value before the parts were emptied
    bool CheckQueued = false;
    bool Replaying = false; // digits handed to the plain field's own typing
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

QDateTimeEdit *EditOfLine(QObject *watched)
{
    auto *line = qobject_cast<QLineEdit *>(watched);
    return line ? qobject_cast<QDateTimeEdit *>(line->parentWidget()) : nullptr;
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

// The field's format as the user reads it: "ДД-ММ-ГГГГ", "ЧЧ:ММ".
QString FormatInWords(const QString &format)
{
    QString words;
    for (const QChar c : format) {
        switch (c.unicode()) {
        case u'd': words += QChar(0x0414); break; // Д
        case u'M':
        case u'm': words += QChar(0x041C); break; // М
        case u'y': words += QChar(0x0413); break; // Г
        case u'H':
        case u'h': words += QChar(0x0427); break; // Ч
        case u's': words += QChar(0x0421); break; // С
        default: words += c; break;
        }
    }
    return words;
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

// Puts `text` in the field as an edit of its line, so that undo and redo
// step over it as over a typed change.
void PutText(QDateTimeEdit *edit, const QString &text)
{
    QLineEdit *line = LineOf(edit);
    if (!line || line->text() == text)
        return;
    const int pos = line->cursorPosition();
    const int from = line->selectionStart();
    const int length = int(line->selectedText().size());
    const qsizetype was = line->text().size();
    line->selectAll();
    line->insert(text);
    // The caret where it was, as a value set does.
    if (was != text.size() || line->text().size() != text.size())
        return;
    if (length > 0)
        line->setSelection(pos == from ? from + length : from, pos == from ? -length : length);
    else
        line->setCursorPosition(pos);
}

// Puts `value` in the field as an edit of its line; a field that takes its
// value only when left (no keyboard tracking) gets it at once too.
void Put(QDateTimeEdit *edit, const QDateTime &value)
{
    PutText(edit, edit->locale().toString(value, edit->displayFormat()));
    if (edit->dateTime() != value)
        edit->setDateTime(value);
}

// Shows a value while the run goes on, the field's users told nothing yet.
void Show(QDateTimeEdit *edit, const QDateTime &value)
{
    const QSignalBlocker quiet(edit);
    Put(edit, value);
}

// Tells the field's users the value: one change from the value they last
// saw, whatever was shown in between.
void Tell(QDateTimeEdit *edit, TRun *run, const QDateTime &value)
{
    Show(edit, run->Told);
    Put(edit, value);
    run->Told = edit->dateTime();
}

void SelectPart(QDateTimeEdit *edit, const TModel &m, int part)
{
    part = std::clamp(part, 0, int(m.Parts.size()) - 1);
    edit->setSelectedSection(m.Kinds[part]);
}

// The run's digits, less each one its part cannot take (a 16th month): the
// plain field refuses such a digit where it is typed, keeping the part's
// digits before it.
QString TakenKeys(const QString &keys, const TModel &m)
{
    QString taken;
    for (const QChar c : keys) {
        const TLaid laid = PickerTyping::Lay(taken + c, m.Parts, 0);
        bool fits = true;
        for (int i = 0; i < m.Parts.size(); ++i)
            if (laid.Values[i] > m.Parts[i].Max)
                fits = false;
        if (fits)
            taken += c;
    }
    return taken;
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
    TLaid laid = PickerTyping::Lay(run->Keys, m.Parts, 0);
    if (std::all_of(laid.Values.begin(), laid.Values.end(), [](int v) { return v < 0; }))
        return;
    TComposed c = Compose(m, run->Base, laid);
    QLineEdit *line = LineOf(edit);
    if (!c.Exists && laid.Next == 0 && line) {
        // Left inside its first part ("0" of a day): no value yet, the
        // digits are the plain field's, typed into the part as it would.
        Show(edit, run->Told);
        SelectPart(edit, m, 0);
        run->Replaying = true;
        for (const QChar k : std::as_const(run->Keys)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + k.digitValue(), Qt::NoModifier, QString(k));
            QCoreApplication::sendEvent(edit, &press);
        }
        run->Replaying = false;
        return;
    }
    if (!c.Exists && laid.Next < m.Parts.size()) {
        // Left before its last part: a digit its part could not take is
        // dropped, as the plain field drops it, not the parts typed before.
        const TComposed taken = Compose(m, run->Base, PickerTyping::Lay(TakenKeys(run->Keys, m), m.Parts, 0));
        if (taken.Exists)
            c = taken;
    }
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

bool IsTypedKey(const QKeyEvent *key, const TModel &m)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (mods != Qt::NoModifier || key->text().size() != 1)
        return false;
    const QChar c = key->text().at(0);
    if (c >= u'0' && c <= u'9')
        return true;
    if (QStringLiteral(":-./, ").contains(c))
        return true;
    return !c.isLetterOrNumber() && c.isPrint() && m.Format.contains(c);
}

// Keys that take the caret out of the field or end the dialog: an emptied
// part gets its value back before the key acts on the value.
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

// A key typed inside a whole-value run.
void Type(QDateTimeEdit *edit, const TModel &m, QChar c)
{
    TRun *run = RunOf(edit);
    const int n = int(m.Parts.size());
    if (!run->Active) {
        run->Active = true;
        run->Keys.clear();
        run->Base = run->Told = edit->dateTime();
    }
    // A whole value is typed over every part: a part emptied before it is
    // the run's now (or, the run refused, the value told before), never
    // the old value put back over what the run shows.
    run->Emptied.clear();
    run->Held = QDateTime();
    run->Keys += c;
    const TLaid laid = PickerTyping::Lay(run->Keys, m.Parts, 0);
    for (int i = 1; i < n; ++i) {
        if (laid.Values[i] > m.Parts[i].Max) {
            // A digit a later part cannot take (a 16th month after the day)
            // is refused as the plain field refuses it, the parts typed
            // before kept; a first part that is no value is refused whole.
            run->Keys.chop(1);
            return;
        }
    }
    const TComposed composed = Compose(m, run->Base, laid);
    const bool takes = composed.Exists && InRange(edit, composed.Value);
    if (laid.Next >= n) {
        // Every part is typed: told, or refused now. Further digits are
        // the plain field's.
        if (takes) {
            Tell(edit, run, composed.Value);
        } else {
            Show(edit, run->Told);
            TellRefused(edit, composed);
        }
        run->Active = false;
        run->Armed = false;
        // The caret after the last part, as the plain field leaves it.
        if (QLineEdit *line = LineOf(edit))
            line->setCursorPosition(int(line->text().size()));
        return;
    }
    if (takes)
        Show(edit, composed.Value);
    SelectPart(edit, m, laid.Next);
}

// The digits of each part as the field shows them, read between the
// format's separators, and where each begins; false where the text does not
// follow the format.
bool ShownParts(const QString &text, const TModel &m, QStringList &parts, QList<int> &starts, QList<int> &lengths)
{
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
        const QString digits = text.mid(pos, stop - pos);
        for (const QChar c : digits)
            if (!c.isDigit() && !c.isSpace())
                return false;
        parts << digits.trimmed();
        starts << pos;
        lengths << int(digits.size());
        pos = stop + int(literal.size());
    }
    return true;
}

int PartValue(const QDateTime &value, QDateTimeEdit::Section kind)
{
    switch (kind) {
    case QDateTimeEdit::HourSection: return value.time().hour();
    case QDateTimeEdit::MinuteSection: return value.time().minute();
    case QDateTimeEdit::SecondSection: return value.time().second();
    case QDateTimeEdit::DaySection: return value.date().day();
    case QDateTimeEdit::MonthSection: return value.date().month();
    case QDateTimeEdit::YearSection: return value.date().year();
    default: return 0;
    }
}

// A part emptied with Backspace or Delete gets its value back once the
// caret is out of it (`leaving`: the field is being left, every such part),
// whichever key or click took the caret away; a part typed into again is
// the user's.
// `place`: where the caret goes in its part once restored (-1 its start,
// 1 its end, 0 where it was), for a key about to move it from there.
void CheckEmptied(QDateTimeEdit *edit, bool leaving, int place = 0)
{
    TRun *run = FindRun(edit);
    QLineEdit *line = LineOf(edit);
    if (!run || !line)
        return;
    const TModel m = ModelOf(edit);
    QStringList parts;
    QList<int> starts, lengths;
    if (!m.Typed || !ShownParts(line->text(), m, parts, starts, lengths)) {
        run->Emptied.clear();
        return;
    }
    if (!parts.contains(QString()) && run->Emptied.isEmpty()) {
        run->Held = edit->dateTime();
        return;
    }
    int caretPart = 0;
    {
        const int pos = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        for (int i = 1; i < starts.size(); ++i)
            if (pos >= starts[i])
                caretPart = i;
    }
    const int caret = leaving ? -1 : caretPart;
    // Left empty, or left after the plain field filled it with zeros.
    QList<int> back;
    for (int i = 0; i < parts.size(); ++i)
        if (i != caret && (parts[i].isEmpty() || run->Emptied.contains(i)))
            back << i;
    run->Emptied.clear();
    if (caret >= 0 && parts[caret].isEmpty())
        run->Emptied << caret;
    if (back.isEmpty())
        return;
    if (!run->Held.isValid())
        run->Held = edit->dateTime();
    // The text rebuilt with those parts as they were, the caret kept in its
    // part at the same place.
    const int pos = line->cursorPosition();
    const bool selected = line->hasSelectedText();
    int shift = 0;
    QString text = line->text();
    for (int i = int(parts.size()); i-- > 0;) {
        if (!back.contains(i))
            continue;
        const QString was = QStringLiteral("%1").arg(PartValue(run->Held, m.Kinds[i]), m.Parts[i].Width, 10, QLatin1Char('0'));
        text.replace(starts[i], lengths[i], was);
        if (caretPart > i)
            shift += int(was.size()) - lengths[i];
    }
    if (text == line->text())
        return;
    PutText(edit, text);
    if (place != 0 && back.contains(caretPart))
        line->setCursorPosition(starts[caretPart] + shift + (place > 0 ? m.Parts[caretPart].Width : 0));
    else if (selected)
        edit->setSelectedSection(m.Kinds[caretPart]);
    else
        line->setCursorPosition(pos + shift);
}

// A key that takes the caret out of its part, or a click at text position
// `clicked` (-1: no click): an emptied part gets its value back before the
// plain field would make it 00 (and tell the window so).
bool RestoreBeforeLeaving(QDateTimeEdit *edit, const QKeyEvent *key, int clicked)
{
    QLineEdit *line = LineOf(edit);
    TRun *run = FindRun(edit);
    if (!line || !run)
        return false;
    const TModel m = ModelOf(edit);
    QStringList parts;
    QList<int> starts, lengths;
    if (!m.Typed || !ShownParts(line->text(), m, parts, starts, lengths) || !parts.contains(QString()))
        return false;
    const auto partOf = [&](int at) {
        int part = 0;
        for (int i = 1; i < starts.size(); ++i)
            if (at >= starts[i])
                part = i;
        return part;
    };
    const int caret = partOf(line->hasSelectedText() ? line->selectionStart() : line->cursorPosition());
    const int last = int(parts.size()) - 1;
    int place = 0;
    if (key) {
        if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
            return false;
        // Only where the key takes the caret to another part.
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Home: place = -1; break;
        case Qt::Key_Right:
        case Qt::Key_End: place = 1; break;
        default: return false;
        }
        if ((place < 0 && caret == 0) || (place > 0 && caret == last))
            return false;
    } else if (partOf(clicked) == caret) {
        return false;
    }
    CheckEmptied(edit, true, place);
    if (key)
        return true;
    // The click's place in the text as it now reads.
    const int part = partOf(clicked);
    QStringList now;
    QList<int> nowStarts, nowLengths;
    if (ShownParts(line->text(), m, now, nowStarts, nowLengths))
        line->setCursorPosition(nowStarts[part] + std::min(clicked - starts[part], nowLengths[part]));
    return true;
}

// After the key or click is done: the caret may have left an emptied part.
void CheckEmptiedLater(QDateTimeEdit *edit)
{
    TRun *run = RunOf(edit);
    if (run->CheckQueued)
        return;
    run->CheckQueued = true;
    const QPointer<QDateTimeEdit> field(edit);
    QMetaObject::invokeMethod(
        edit,
        [field] {
            if (!field)
                return;
            RunOf(field)->CheckQueued = false;
            CheckEmptied(field, false);
        },
        Qt::QueuedConnection);
}

// A value pasted: whole in any of the usual forms (separators ":", "-",
// ".", "/", a two-digit year), or the parts from the caret's on; what the
// field cannot hold is refused with the box.
void Paste(QDateTimeEdit *edit, const TModel &m, const QString &pasted)
{
    EndRun(edit);
    CheckEmptied(edit, true);
    const QString text = pasted.trimmed();
    if (text.isEmpty())
        return;
    const int n = int(m.Parts.size());
    TRun *run = RunOf(edit);
    run->Base = run->Told = edit->dateTime();
    run->Armed = false;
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
        const QString format = FormatInWords(m.Format);
        c.Why = hasDate ? QStringLiteral("Это не дата в виде %1.").arg(format)
                        : QStringLiteral("Это не время в виде %1.").arg(format);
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

// The field's own context menu: its "Вставить" pastes as Ctrl+V does.
void TakeMenuPaste(QMenu *menu)
{
    QDateTimeEdit *edit = EditOfLine(menu->parent());
    if (!edit)
        return;
    // The line's menu names its actions with their keys ("Вставить\tCtrl+V").
    const QString keys = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction *action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 1) != keys || action->property("vornPaste").toBool())
            continue;
        action->setProperty("vornPaste", true);
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        const QPointer<QDateTimeEdit> field(edit);
        QObject::connect(action, &QAction::triggered, edit, [field] {
            if (!field)
                return;
            const TModel m = ModelOf(field);
            if (m.Typed)
                Paste(field, m, QGuiApplication::clipboard()->text());
        });
    }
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
        const bool press = event->type() == QEvent::KeyPress;
        if (key->matches(QKeySequence::Paste)) {
            if (!press) {
                event->accept();
                return true;
            }
            Paste(edit, m, QGuiApplication::clipboard()->text());
            return true;
        }
        TRun *run = RunOf(edit);
        if (run->Replaying)
            return false;
        if (IsTypedKey(key, m) && (run->Active || (run->Armed && StartPart(edit, m) == 0))) {
            if (!press) {
                // The field takes the key: no shortcut of the window runs on it.
                event->accept();
                return true;
            }
            CheckEmptied(edit, false);
            Type(edit, m, key->text().at(0));
            return true;
        }
        if (!press)
            return false;
        // Every other key is the plain field's.
        EndRun(edit);
        CheckEmptied(edit, IsLeavingKey(key));
        // A digit typed into an emptied part makes it the user's again:
        // what the plain field makes of it stands when the caret moves on
        // (the plain field moves on by itself after a part's last digit).
        if (IsTypedKey(key, m) && key->text().at(0).isDigit())
            run->Emptied.clear();
        RestoreBeforeLeaving(edit, key, -1);
        run->Armed = (key->key() == Qt::Key_Home && !(key->modifiers() & Qt::ShiftModifier))
                     || key->matches(QKeySequence::SelectAll);
        CheckEmptiedLater(edit);
        return false;
    }
    case QEvent::FocusIn:
        if (auto *edit = qobject_cast<QDateTimeEdit *>(watched)) {
            // The calendar closed or the window come back: not a fresh focus.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            RunOf(edit)->Armed = reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
        }
        return false;
    case QEvent::FocusOut:
        if (auto *edit = qobject_cast<QDateTimeEdit *>(watched)) {
            EndRun(edit);
            CheckEmptied(edit, true);
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: {
        // A click anywhere ends the typing first, on a button that takes no
        // focus (a tool bar's "Сохранить") too: it acts on the value told.
        if (auto *edit = qobject_cast<QDateTimeEdit *>(QApplication::focusWidget())) {
            EndRun(edit);
            CheckEmptied(edit, watched != edit && EditOfLine(watched) != edit);
            if (TRun *run = FindRun(edit))
                run->Armed = false;
        }
        QDateTimeEdit *edit = EditOfLine(watched);
        if (!edit)
            edit = qobject_cast<QDateTimeEdit *>(watched);
        if (edit && edit->isEnabled() && !edit->isReadOnly() && ModelOf(edit).Typed) {
            if (event->type() != QEvent::Wheel && edit == EditOfLine(watched)) {
                auto *line = static_cast<QLineEdit *>(watched);
                const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
                // The press is taken here: the text under the pointer has
                // changed, the caret goes where the user pointed.
                if (event->type() == QEvent::MouseButtonPress
                    && RestoreBeforeLeaving(edit, nullptr, line->cursorPositionAt(at))) {
                    RunOf(edit)->Armed = true;
                    return true;
                }
            }
            // A click on the text may put the caret in the first part: typing
            // from there is a whole value. The calendar's button and the
            // wheel put no caret.
            RunOf(edit)->Armed = event->type() != QEvent::Wheel && EditOfLine(watched) == edit;
            CheckEmptiedLater(edit);
        }
        return false;
    }
    case QEvent::Drop:
        if (QDateTimeEdit *edit = EditOfLine(watched)) {
            auto *drop = static_cast<QDropEvent *>(event);
            const TModel m = ModelOf(edit);
            if (!edit->isEnabled() || edit->isReadOnly() || !m.Typed || !drop->mimeData() || !drop->mimeData()->hasText())
                return false;
            drop->acceptProposedAction();
            Paste(edit, m, drop->mimeData()->text());
            return true;
        }
        return false;
    case QEvent::Show:
        if (auto *menu = qobject_cast<QMenu *>(watched))
            TakeMenuPaste(menu);
        return false;
    default:
        return false;
    }
}
