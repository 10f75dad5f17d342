#include "TypedText.h"

#include "CodePage.h"

#include <QStringList>

namespace TypedText {

namespace {

bool IsLineBreakOrControl(char32_t c)
{
    // C0 and C1 controls, and the two Unicode separators that readers of
    // text take as line ends.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool IsXml10Char(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

bool Holds(TStore store, char32_t c)
{
    unsigned char byte = 0;
    switch (store) {
    case TStore::Unicode:
        return true;
    case TStore::Xml10:
        return IsXml10Char(c);
    case TStore::Cp1251:
        return c <= 0xFFFF && CodePage::CharToCp1251(QChar(char16_t(c)), byte);
    case TStore::Cp866:
        return c <= 0xFFFF && CodePage::CharToCp866(QChar(char16_t(c)), byte);
    case TStore::Cp1251To866:
        return Holds(TStore::Cp1251, c) && Holds(TStore::Cp866, c);
    }
    return true;
}

// Whether a character drawn alone shows nothing a reader could name: a
// control, a mark that combines with the letter before it (an accent typed
// with a dead key), a format character (a zero-width joiner), a blank, a
// noncharacter or one not assigned.
bool DrawsNothingAlone(char32_t c)
{
    if (IsLineBreakOrControl(c) || QChar::isNonCharacter(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return true;
    default:
        return false;
    }
}

// How a refused character is named in the box: one that draws nothing
// alone by its code ("U+0301"), so that no name in the box is blank.
QString Shown(char32_t c)
{
    if (c == '\n' || c == '\r')
        return QStringLiteral("перевод строки");
    // Told apart from the line feed a memo takes.
    if (c == 0x2028 || c == 0x2029)
        return QStringLiteral("перевод строки (U+%1)").arg(QString::number(uint(c), 16).toUpper());
    if (c == '\t')
        return QStringLiteral("табуляция");
    if (DrawsNothingAlone(c))
        return QStringLiteral("U+") + QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    return QStringView(QChar::fromUcs4(c)).toString();
}

} // namespace

QList<char32_t> CodePoints(QStringView text)
{
    QList<char32_t> out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out << QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        } else {
            out << c.unicode();
        }
    }
    return out;
}

namespace {

QList<char32_t> RefusedCodes(const QString &text, TStore store, bool oneLine, bool memo)
{
    QList<char32_t> refused;
    for (const char32_t c : CodePoints(text)) {
        const bool control = IsLineBreakOrControl(c);
        // A memo keeps its line breaks and tabs, never another C0 control
        // (a form feed, an escape): no reader shows one, and an XML card
        // cannot hold one, whichever store the memo has.
        const bool stray = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        // The memo's document turns a pasted paragraph separator into a
        // line break of its own, which every store keeps as a line feed.
        const bool memoBreak = !oneLine && c == 0x2029;
        // What the memo's document cannot give back as it was typed.
        const bool unkept = memo && (QChar::isNonCharacter(c) || QChar::isSurrogate(c));
        const bool bad = (oneLine && control) || stray || unkept || (!memoBreak && !Holds(store, c));
        if (bad && !refused.contains(c))
            refused << c;
    }
    return refused;
}

// Put together one by one (QString::fromUcs4 would take a byte order mark
// for the order of the bytes, and drop it).
QString Joined(const QList<char32_t> &codes)
{
    QString out;
    for (const char32_t c : codes)
        out += QStringView(QChar::fromUcs4(c));
    return out;
}

} // namespace

QString Refused(const QString &text, TStore store, bool oneLine)
{
    return Joined(RefusedCodes(text, store, oneLine, false));
}

QList<char32_t> MemoRefused(const QString &text, TStore store)
{
    return RefusedCodes(text, store, false, true);
}

QString MemoStoredText(QString raw)
{
    for (QChar &c : raw)
        if (c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1))
            c = QLatin1Char('\n');
    return raw;
}

QString ShownList(const QList<char32_t> &refused)
{
    // Right-to-left letters would turn the line round (and the blanks
    // between them): a left-to-right mark keeps each in its place.
    const QString ltrMark(QChar(0x200E));
    QStringList names;
    for (const char32_t c : refused) {
        QString name = Shown(c);
        const QChar::Direction d = QChar::direction(c);
        if (d == QChar::DirR || d == QChar::DirAL)
            name = ltrMark + name + ltrMark;
        if (!names.contains(name))
            names << name;
    }
    return names.join(QStringLiteral("  "));
}

QString ShownList(const QString &refused)
{
    return ShownList(CodePoints(refused));
}

QString RefusedText(const QList<char32_t> &refused)
{
    return QStringLiteral("Введённый текст не принят: эти символы нельзя сохранить в этом поле:\n")
           + ShownList(refused);
}

QString RefusedText(const QString &refused)
{
    return RefusedText(CodePoints(refused));
}

} // namespace TypedText
