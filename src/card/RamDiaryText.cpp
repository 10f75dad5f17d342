#include "RamDiaryText.h"

#include "Common/CodePage.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <optional>

// Windows' Notepad writes its "Юникод" as UTF-16 with a byte-order mark,
// UTF-8 with one, and (its default now) UTF-8 without; older editors write
// UTF-16 without a mark too; the recorder software writes 1251. So a mark
// decides; without one, zero bytes at every other place are UTF-16 (the high
// bytes of digits, dates and line breaks), bytes that are UTF-8 holding
// letters of a diary are UTF-8, and anything else is 1251.
//
// Two near misses are told rather than guessed: a UTF-8 diary another editor
// put a 1251 character into (read as 1251 it would garble every name), and
// UTF-16 without a mark that is broken somewhere. The reverse mistake is kept
// off too: a 1251 capital followed by "Ё", "№" or "«" forms a valid UTF-8
// sequence, but one that decodes into a modifier letter, a combining mark or
// a letter of a far script, which no diary holds.

namespace {

// Characters beyond ASCII that a clinic's diary holds: the letters of
// Russian and of its neighbours' Cyrillic alphabets and of Latin names, and
// the typographic punctuation and symbols that a keyboard or an editor's
// autocorrection gives ("№", "«»", "—", "°", "€", emoji). Not modifier
// letters, combining marks or the letters of other scripts.
bool IsDiaryCharacter(char32_t u)
{
    if (u < 0x80)
        return false;
    if (QChar::isLetter(u)) {
        if (QChar::category(u) == QChar::Letter_Modifier)
            return false;
        return (u >= 0x00C0 && u <= 0x024F) || (u >= 0x0400 && u <= 0x052F) || (u >= 0x1E00 && u <= 0x1EFF);
    }
    switch (QChar::category(u)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Other:
    case QChar::Separator_Space:
        return (u >= 0x00A0 && u <= 0x00FF) || (u >= 0x2000 && u <= 0x2BFF) || (u >= 0x1F000 && u <= 0x1FAFF);
    default:
        return false;
    }
}

// The line (counted from 1, as an editor shows it) of unit `at` of a text of
// `size` units, `unit(i)` giving each.
template <typename Unit>
int LineAt(qsizetype size, qsizetype at, Unit unit)
{
    int line = 1;
    for (qsizetype i = 0; i < at && i < size; ++i) {
        const char32_t c = unit(i);
        if (c == U'\n' || (c == U'\r' && (i + 1 == size || unit(i + 1) != U'\n')))
            ++line;
    }
    return line;
}

int LineOfByte(QByteArrayView bytes, qsizetype at)
{
    return LineAt(bytes.size(), at, [&](qsizetype i) { return char32_t(uchar(bytes[i])); });
}

int LineOfChar(const QString &text, qsizetype at)
{
    return LineAt(text.size(), at, [&](qsizetype i) { return char32_t(text.at(i).unicode()); });
}

// The first character of a text that no text file holds (a control other
// than tab, the line and page breaks and the old end-of-file mark; half a
// surrogate pair), -1 when there is none.
qsizetype FirstNonText(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 == text.size() || !text.at(i + 1).isLowSurrogate())
                return i;
            ++i;
            continue;
        }
        if (c.isLowSurrogate())
            return i;
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\v' && u != u'\f' && u != u'\r' && u != 0x1A)
            return i;
    }
    return -1;
}

// The bytes read as UTF-8.
struct TUtf8Scan {
    qsizetype End = 0;       // where the whole characters end (a head's cut one is left out)
    qsizetype Bad = 0;       // bytes that are part of no UTF-8 character
    qsizetype FirstBad = -1; // the first of them
    qsizetype Diary = 0;     // characters beyond ASCII that a diary holds
};

TUtf8Scan ScanUtf8(QByteArrayView b, bool head)
{
    TUtf8Scan s;
    const qsizetype n = b.size();
    qsizetype i = 0;
    while (i < n) {
        const uchar c = uchar(b[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The shortest form only, no surrogates, nothing past U+10FFFF.
        int len = 0;
        uchar lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        }
        if (len > 0) {
            int k = 1;
            for (; k < len && i + k < n; ++k) {
                const uchar d = uchar(b[i + k]);
                if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xBF))
                    break;
                cp = (cp << 6) | (d & 0x3F);
            }
            if (k == len) {
                if (IsDiaryCharacter(cp))
                    ++s.Diary;
                i += len;
                continue;
            }
            if (head && i + k == n)
                break;
        }
        if (s.FirstBad < 0)
            s.FirstBad = i;
        ++s.Bad;
        ++i;
    }
    s.End = i;
    return s;
}

// What to do: the dialog reads the diary again when its dump is chosen.
const char *const kSaveAsUtf8 = "сохраните дневник в кодировке UTF-8 и выберите RAM-файл снова";

QString NotUtf8(QByteArrayView body, const TUtf8Scan &scan)
{
    const uchar byte = uchar(body[scan.FirstBad]);
    QString cause = QStringLiteral("файл в кодировке UTF-8, но в строке %1 байт 0x%2 в ней недопустим")
                        .arg(LineOfByte(body, scan.FirstBad))
                        .arg(QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0')));
    if (scan.Bad > 1)
        cause += QStringLiteral(" (всего таких байтов: %1)").arg(scan.Bad);
    return cause + QStringLiteral("\nИсправьте эту строку, ") + QString::fromUtf8(kSaveAsUtf8);
}

QString Utf16WithoutMarkBroken(int line)
{
    return QStringLiteral("файл в кодировке UTF-16 без метки порядка байтов, но в строке %1 не является текстом\nИсправьте эту строку, ").arg(line)
           + QString::fromUtf8(kSaveAsUtf8);
}

// Even-length UTF-16 units decoded; the head's last pair half kept.
QString DecodeUtf16(QByteArrayView units, QStringConverter::Encoding encoding)
{
    QStringDecoder decode(encoding, QStringConverter::Flag::Stateless);
    return decode(units);
}

// Without a mark, UTF-16 shows by its zero bytes: the one of the two byte
// orders whose text is nearly all of what a diary holds (ASCII text, its
// line breaks, letters and signs of a diary), if either is.
std::optional<QStringConverter::Encoding> Utf16WithoutMark(QByteArrayView units)
{
    if (!units.contains('\0'))
        return std::nullopt;
    if (units.size() % 2 != 0)
        units.chop(1);
    for (QStringConverter::Encoding encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        const QString text = DecodeUtf16(units, encoding);
        qsizetype characters = 0, diary = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t u = text.at(i).unicode();
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                u = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                ++i;
            }
            ++characters;
            if ((u >= 0x20 && u < 0x7F) || u == U'\t' || u == U'\n' || u == U'\r' || IsDiaryCharacter(u))
                ++diary;
        }
        if (characters > 0 && diary * 4 >= characters * 3)
            return encoding;
    }
    return std::nullopt;
}

} // namespace

QString RamDiaryText(const QByteArray &bytes, bool head, QString &text)
{
    const QString noText = QStringLiteral("файл не является текстом (1251, UTF-8 или UTF-16)");
    struct TMark {
        QByteArrayView Bytes;
        QStringConverter::Encoding Encoding;
    };
    static const TMark marks[] = {{"\xEF\xBB\xBF", QStringConverter::Utf8},
                                  {"\xFF\xFE", QStringConverter::Utf16LE},
                                  {"\xFE\xFF", QStringConverter::Utf16BE}};
    const TMark *mark = nullptr;
    for (const TMark &m : marks)
        if (QByteArrayView(bytes).startsWith(m.Bytes))
            mark = &m;
    const qsizetype markSize = mark ? mark->Bytes.size() : 0;
    QByteArrayView body = QByteArrayView(bytes).sliced(markSize);
    // NULs an editor padded the file with at its end are no part of the text.
    while (!body.isEmpty() && body.back() == '\0')
        body.chop(1);
    // In UTF-16 the padding may have taken the zero byte of the last unit.
    const QByteArrayView units =
        body.size() % 2 != 0 && bytes.size() > markSize + body.size() ? QByteArrayView(bytes).sliced(markSize, body.size() + 1) : body;

    enum class TKind { Utf8, Utf16, Cp1251 } kind = TKind::Cp1251;
    QStringConverter::Encoding utf16 = QStringConverter::Utf16LE;
    bool unmarked16 = false;
    if (mark) {
        kind = mark->Encoding == QStringConverter::Utf8 ? TKind::Utf8 : TKind::Utf16;
        utf16 = mark->Encoding;
    } else if (const auto found = Utf16WithoutMark(units)) {
        kind = TKind::Utf16;
        utf16 = *found;
        unmarked16 = true;
    } else {
        const TUtf8Scan scan = ScanUtf8(body, head);
        if (scan.Bad == 0 && scan.Diary > 0)
            kind = TKind::Utf8;
        // Mostly UTF-8 (two of a diary's characters or more to each bad
        // byte): read as 1251, its every letter would be wrong.
        else if (scan.Bad > 0 && scan.Diary >= 2 * scan.Bad)
            return NotUtf8(body, scan);
    }

    switch (kind) {
    case TKind::Utf8: {
        const TUtf8Scan scan = ScanUtf8(body, head);
        if (scan.Bad > 0)
            return NotUtf8(body, scan);
        // A mark repeated after the first is dropped, as in UTF-16.
        QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = decode(body.first(scan.End));
        break;
    }
    case TKind::Utf16: {
        QByteArrayView whole = units;
        const bool odd = whole.size() % 2 != 0;
        if (odd)
            whole.chop(1);
        text = DecodeUtf16(whole, utf16);
        // A head keeps to itself the first half of a pair it cut.
        if (head && !text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
        // Whole, a character cut in two at the end is no text.
        const qsizetype bad = odd && !head ? text.size() : FirstNonText(text);
        if (bad >= 0)
            return unmarked16 ? Utf16WithoutMarkBroken(LineOfChar(text, bad)) : noText;
        break;
    }
    case TKind::Cp1251:
        text = CodePage::FromCp1251(body.data(), body.size());
        // The one byte 1251 gives no character.
        if (const qsizetype stray = text.indexOf(QChar(0x0098)); stray >= 0)
            return QStringLiteral("в строке %1 байт 0x98, которому нет символа в кодировке 1251").arg(LineOfChar(text, stray));
        break;
    }
    if (FirstNonText(text) >= 0)
        return noText;
    return {};
}
