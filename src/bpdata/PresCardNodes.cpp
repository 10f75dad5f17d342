/*
 * Turns the text found in a card's pugixml nodes into Qt values and back. The node helpers fetch
 * or replace element and attribute text as UTF-8; the parsers and formatters above them work on
 * plain strings and keep no shared state. Reading is lenient: a coded word is known by its first
 * letter, and unknown text gives item 0. Writing uses one fixed word per item, chosen so that the
 * matching parser reads the same item back. Bad input is reported by the return value, except an
 * oversized data block, which throws TPresCardError.
 */
#include "PresCardNodes.h"
#include "PresExam.h"

#include <QStringList>
#include <cstring>
#include <cstdint>

// The base class gets the message as UTF-8 for what(), while m_message keeps the QString itself,
// so Cyrillic text needs no decoding.
TPresCardError::TPresCardError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

QString GetNodeName(pugi::xml_node node)
{
    // The type test matters because other node kinds, such as processing instructions, carry a
    // name too.
    if (!node || node.type() != pugi::node_element)
        return {};
    return QString::fromUtf8(node.name());
}

QString GetNodeText(pugi::xml_node node)
{
    if (!node || node.type() != pugi::node_element)
        return {};
    // Text counts only when it is the sole child. An element with mixed content or nested elements
    // reads as empty rather than as a fragment.
    pugi::xml_node first = node.first_child();
    if (!first || first != node.last_child())
        return {};
    if (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata)
        return {};
    return QString::fromUtf8(first.value());
}

QString GetAttrText(pugi::xml_node node, const char *name)
{
    if (!node)
        return {};
    // A missing attribute yields an empty value in pugixml, so callers can't tell it from one that
    // is present but empty.
    return QString::fromUtf8(node.attribute(name).value());
}

void SetAttrText(pugi::xml_node node, const char *name, const QString &text)
{
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        a = node.append_attribute(name);
    a.set_value(text.toUtf8().constData());
}

pugi::xml_node GetOrAddChildNode(pugi::xml_node node, const char *name)
{
    pugi::xml_node c = node.child(name);
    if (!c)
        c = node.append_child(name);
    return c;
}

void SetChildNodeText(pugi::xml_node node, const char *name, const QString &text)
{
    pugi::xml_node c = GetOrAddChildNode(node, name);
    // Every old child goes, nested elements included, while the element's attributes stay. That
    // leaves at most one text node, which is the only shape GetNodeText reads back.
    while (c.first_child())
        c.remove_child(c.first_child());
    if (!text.isEmpty())
        c.append_child(pugi::node_pcdata).set_value(text.toUtf8().constData());
}

namespace {
QChar FirstLower(const QString &text)
{
    // Empty text gives a null QChar, which matches no letter in the parsers below, so they fall
    // through to 0. Leading spaces are not skipped.
    return text.isEmpty() ? QChar() : text.left(1).toLower().at(0);
}
} // namespace

int ParseSexText(const QString &text)
{
    const QChar c = FirstLower(text);
    if (c == QChar(0x043C)) // м
        return 1;
    if (c == QChar(0x0436)) // ж
        return 2;
    return 0;
}

int ParseHandText(const QString &text)
{
    const QChar c = FirstLower(text);
    if (c == QChar(0x043B)) // л
        return 1;
    if (c == QChar(0x043F)) // п
        return 2;
    return 0;
}

int ParseTherapyTypeText(const QString &text)
{
    const QChar c = FirstLower(text);
    if (c == QChar(0x0430)) // а
        return 1;
    if (c == QChar(0x043A)) // к
        return 2;
    return 0;
}

int ParsePatientCategoryText(const QString &text)
{
    const QChar c = FirstLower(text);
    if (c == QChar(0x043C)) // м
        return 1;
    if (c == QChar(0x0440)) // р
        return 2;
    if (c == QChar(0x0432)) // в
        return 3;
    if (c == QChar(0x0431)) // б
        return 4;
    return 0;
}

int ParseExamMethodText(const QString &text)
{
    const QChar c = FirstLower(text);
    // Any text starting with this letter is item 1, even one that goes on to name both methods,
    // such as "Осц + Ауск".
    if (c == QChar(0x043E)) // о
        return 1;
    // The combined method is written as "Совмещенный" so that it survives a save.
    if (c == QChar(0x0441)) // с
        return 2;
    return 0;
}

QString SexToText(int item)
{
    switch (item) {
    case 1: return QStringLiteral("Мужской");
    case 2: return QStringLiteral("Женский");
    // The dash stands for item 0 and for any value out of range; ParseSexText reads it back as 0.
    // The other formatters here use it the same way.
    default: return QStringLiteral("-");
    }
}

QString HandToText(int item)
{
    switch (item) {
    case 1: return QStringLiteral("Левая");
    case 2: return QStringLiteral("Правая");
    default: return QStringLiteral("-");
    }
}

QString TherapyTypeToText(int item)
{
    switch (item) {
    case 1: return QStringLiteral("Амбулаторно");
    case 2: return QStringLiteral("Клинически");
    default: return QStringLiteral("-");
    }
}

QString PatientCategoryToText(int item)
{
    switch (item) {
    case 1: return QStringLiteral("Младенец");
    case 2: return QStringLiteral("Ребенок");
    case 3: return QStringLiteral("Взрослый");
    case 4: return QStringLiteral("Беременные");
    default: return QStringLiteral("-");
    }
}

QString ExamMethodToText(int item)
{
    switch (item) {
    case 1: return QStringLiteral("Оссциллографический");
    case 2: return QStringLiteral("Совмещенный");
    default: return QStringLiteral("-");
    }
}

namespace {

bool ParseDecimalInt(const QString &text, int &value, bool allowPlus)
{
    // Skips the sign. A lone "-" then has no digits left and is refused by the size test below.
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text.at(0) == QLatin1Char('-');
    if (negative || (allowPlus && !text.isEmpty() && text.at(0) == QLatin1Char('+')))
        i = 1;
    if (i >= text.size())
        return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
        // Tested after each digit so that the 64-bit value can't overflow however long the text
        // is. The extra 1 lets 2147483648 through for the sake of "-2147483648"; without a minus
        // the range test below refuses it.
        if (v > int64_t(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    // Written only on success, so a caller's variable keeps its old value when parsing fails.
    value = int(v);
    return true;
}

} // namespace

bool ParseCardInt(const QString &text, int &value)
{
    // Decimal digits with an optional leading minus, nothing else.
    return ParseDecimalInt(text, value, false);
}

bool ParseCardSignedInt(const QString &text, int &value)
{
    // Differs from ParseCardInt only in accepting a leading plus: "+5" gives 5 here and is refused
    // there.
    return ParseDecimalInt(text, value, true);
}

int CardIntOr(const QString &text, int fallback)
{
    int v = fallback;
    return ParseCardInt(text, v) ? v : fallback;
}

int CardSignedIntOr(const QString &text, int fallback)
{
    int v = fallback;
    return ParseCardSignedInt(text, v) ? v : fallback;
}

QDate ParseCardDate(const QString &text)
{
    // One-digit days and months are accepted as well as the padded form FormatCardDate writes.
    // Text that doesn't parse gives an invalid QDate.
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("d-M-yyyy"));
    return d.isValid() ? d : QDate();
}

QTime ParseCardTime(const QString &text)
{
    const QString t = text.trimmed();
    // The form with seconds is tried first, then the one without, which leaves the seconds at 0.
    // If both fail, the returned time is invalid.
    QTime v = QTime::fromString(t, QStringLiteral("H:m:s"));
    if (!v.isValid())
        v = QTime::fromString(t, QStringLiteral("H:m"));
    return v;
}

QString FormatCardDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd-MM-yyyy"));
}

QString FormatCardTime(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

bool ParseTimeOfDay(const QString &text, double &fraction)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    // The upper bound also keeps the index within the three-element arrays below.
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int v[3] = {0, 0, 0};
    // Hours stop at 23, so "24:00" is refused.
    const int limit[3] = {23, 59, 59};
    for (int i = 0; i < parts.size(); ++i) {
        const QString &p = parts[i];
        if (p.isEmpty() || p.size() > 2)
            return false;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        v[i] = p.toInt();
        if (v[i] > limit[i])
            return false;
    }
    // The result is a fraction of a day in the range 0 to below 1: "06:30" is 23400 / 86400, about
    // 0.2708.
    fraction = (v[0] * 3600 + v[1] * 60 + v[2]) / 86400.0;
    return true;
}

QString FormatTimeOfDay(double t)
{
    const int m = MinuteOfDay(t);
    // Seconds are not shown; minute 390 becomes "06:30".
    return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString CardLinesToText(const QString &cardText)
{
    QString t = cardText;
    // The pairs must be replaced before single "\r" characters, or each "\r\n" would turn into two
    // line breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Only one final break is dropped, the one TextToCardLines puts after the last line.
    // "a\r\nb\r\n" becomes "a\nb", and any further empty lines at the end survive.
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t;
}

QString TextToCardLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    // A final "\n" is kept: it stands before an empty last line.
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString out;
    // Each line gets its own ending, the last included. "a\n" splits into "a" and an empty line
    // and is stored as "a\r\n\r\n", which CardLinesToText turns back into "a\n".
    for (const QString &line : t.split(QLatin1Char('\n')))
        out += line + QStringLiteral("\r\n");
    return out;
}

namespace {
int Base64Value(char16_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // Covers "=", spaces and line breaks too, so a payload wrapped over several lines is refused
    // by the decoder.
    return -1;
}
} // namespace

bool DecodeCardBase64(const QString &text, QByteArray &out)
{
    out.clear();
    const qsizetype n = text.size();
    // Only whole groups of four are accepted. Empty text passes and decodes to no bytes.
    if (n % 4 != 0)
        return false;
    out.reserve(n / 4 * 3);
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    for (qsizetype i = 0; i < n; i += 4) {
        const int a = Base64Value(p[i]);
        const int b = Base64Value(p[i + 1]);
        if (a < 0 || b < 0)
            return false;
        // Four 6-bit values make three bytes: "TWFu" is 19, 22, 5, 46, and gives 77, 97, 110, or
        // "Man". On a later failure the bytes decoded so far stay in out, so callers must heed the
        // result.
        out.append(char((a << 2) | (b >> 4)));
        // A fill in the third place means one byte; the fourth character of
        // such a group is not looked at.
        if (p[i + 2] == '=')
            continue;
        const int c = Base64Value(p[i + 2]);
        if (c < 0)
            return false;
        out.append(char(((b & 0x0F) << 4) | (c >> 2)));
        if (p[i + 3] == '=')
            continue;
        const int d = Base64Value(p[i + 3]);
        if (d < 0)
            return false;
        out.append(char(((c & 0x03) << 6) | d));
    }
    return true;
}

int ReadBase64Node(pugi::xml_node node, QByteArray &stream)
{
    // Cleared first, so the stream is empty on every failure, including a throw. Returns 0 on
    // success and 1 when the node is missing, its attributes don't match or its text doesn't
    // decode.
    stream.clear();
    if (!node)
        return 1;
    if (GetAttrText(node, "Encoding").toLower() != QLatin1String("base64"))
        return 1;
    if (GetAttrText(node, "Fill") != QLatin1String("="))
        return 1;
    // Size the payload before decoding so a huge node never gets allocated.
    pugi::xml_node textNode = node.first_child();
    if (textNode && textNode == node.last_child()
        && (textNode.type() == pugi::node_pcdata || textNode.type() == pugi::node_cdata)) {
        const size_t chars = std::strlen(textNode.value());
        // The estimate ignores fill characters and can exceed the real size by up to 2 bytes,
        // hence the allowance. The exact limit is checked after decoding.
        if (chars / 4 * 3 > size_t(PresCardMaxDataNodeBytes) + 2)
            throw TPresCardError(QStringLiteral("Блок данных измерения больше 64 МБ"));
    }
    // Decoding goes into a local array so that a partial result never reaches the caller. A node
    // without text decodes to an empty stream and still returns 0.
    QByteArray bytes;
    if (!DecodeCardBase64(GetNodeText(node), bytes))
        return 1;
    if (bytes.size() > PresCardMaxDataNodeBytes)
        throw TPresCardError(QStringLiteral("Блок данных измерения больше 64 МБ"));
    stream = std::move(bytes);
    return 0;
}
