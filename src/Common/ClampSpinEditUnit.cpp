#include "ClampSpinEditUnit.h"

#include <QLineEdit>
#include <algorithm>
#include <limits>
#include <optional>

namespace {
std::optional<int> WholeNumber(const QString &text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // A huge number is still a number: it clamps like any other.
    return int(std::clamp<qlonglong>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
} // namespace

int ClampSpinText(const QString &text, int min, int max)
{
    const std::optional<int> v = WholeNumber(text);
    if (!v)
        return min;
    return std::clamp(*v, min, max);
}

TCSpinEdit::TCSpinEdit(QWidget *parent, int min, int max, int step) : QSpinBox(parent)
{
    SetBounds(min, max);
    setSingleStep(step);
    setAlignment(Qt::AlignRight);
    // Typing stays free (a "-" or an emptied field on the way to a number);
    // the rule applies when the entry ends.
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
}

void TCSpinEdit::SetBounds(int min, int max)
{
    if (min == 0 && max == 0)
        setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    else
        setRange(min, max);
}

void TCSpinEdit::ClampSpinEdit()
{
    const QString text = lineEdit()->text();
    const std::optional<int> v = WholeNumber(text);
    if (v && *v >= minimum() && *v <= maximum() && text.trimmed() == QString::number(*v))
        return;
    const int clamped = ClampSpinText(text, minimum(), maximum());
    setValue(clamped);
    // The same value may already be set: the text must still show it.
    lineEdit()->setText(textFromValue(clamped));
}

QValidator::State TCSpinEdit::validate(QString &input, int &pos) const
{
    const std::optional<int> v = WholeNumber(input);
    if (v && *v >= minimum() && *v <= maximum())
        return QValidator::Acceptable;
    // A number past the maximum cannot come back by typing more digits: it
    // takes the maximum at once, as the value-change handlers expect.
    if (v && *v > maximum() && maximum() >= 0) {
        input = textFromValue(maximum());
        pos = int(input.size());
        return QValidator::Acceptable;
    }
    return QValidator::Intermediate;
}

void TCSpinEdit::fixup(QString &input) const
{
    input = textFromValue(ClampSpinText(input, minimum(), maximum()));
}

int TCSpinEdit::valueFromText(const QString &text) const
{
    return ClampSpinText(text, minimum(), maximum());
}
