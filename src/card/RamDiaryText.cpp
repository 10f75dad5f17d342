#include "RamDiaryText.h"

#include "Common/CodePage.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <optional>

// Windows' Notepad writes its "Юникод" as UTF-16 with a byte-order mark,
// UTF-8 with one, and (its default now) UTF-8 without; older editors write
// UTF-16 without a mark too; the recorder software writes 1251. So a mark
// decides; without one, zero bytes at every other place are UTF-16 (the high
// bytes of digits, dates and line breaks); else the bytes are read in the one
// of UTF-8 and 1251 under which their words are a diary's text, in any
// script, and 1251 where neither reads more plainly (VoteOnWords).
//
// Near misses are told rather than guessed: a UTF-8 diary another editor put
// 1251 characters into (read as 1251 it would garble every name), however
// short and wherever they stand; UTF-16 without a mark that is broken
// somewhere; and bytes that read as a diary's text both ways, which are
// taken as 1251 with the word that would read otherwise shown. The reverse
// mistake is kept off too: a 1251 capital followed by "Ё", "№" or "«" forms a
// valid UTF-8 sequence, but mostly one that decodes into a modifier letter,
// a combining mark or a phonetic letter, which no diary holds.

namespace {

// Characters beyond ASCII that a clinic's diary holds: the letters of
// Russian and of its neighbours' Cyrillic alphabets and of Latin names, and
// the typographic punctuation and symbols that a keyboard or an editor's
// autocorrection gives ("№", "«»", "—", "°", "€", emoji). Not modifier
// letters, combining marks or the letters of other scripts. What UTF-16
// without a mark is recognised by: its wrong byte order reads as CJK.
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

// The UTF-8 character at `at` of `b`: its code point and length; length 0
// where the byte there begins no character (a head's last character, cut by
// the bound, has length -1).
struct TUtf8Char {
    char32_t Code = 0;
    int Length = 0;
};

TUtf8Char Utf8CharAt(QByteArrayView b, qsizetype at)
{
    const qsizetype n = b.size();
    const uchar c = uchar(b[at]);
    if (c < 0x80)
        return {c, 1};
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
    } else {
        return {};
    }
    int k = 1;
    for (; k < len && at + k < n; ++k) {
        const uchar d = uchar(b[at + k]);
        if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xBF))
            return {};
        cp = (cp << 6) | (d & 0x3F);
    }
    if (k < len)
        return {0, -1};
    return {cp, len};
}

// The bytes read as UTF-8.
struct TUtf8Scan {
    qsizetype End = 0;       // where the whole characters end (a head's cut one is left out)
    qsizetype Bad = 0;       // bytes that are part of no UTF-8 character
    qsizetype FirstBad = -1; // the first of them
    qsizetype Wide = 0;      // characters of more than one byte
};

TUtf8Scan ScanUtf8(QByteArrayView b, bool head)
{
    TUtf8Scan s;
    const qsizetype n = b.size();
    qsizetype i = 0;
    while (i < n) {
        const TUtf8Char c = Utf8CharAt(b, i);
        if (c.Length > 0) {
            s.Wide += c.Length > 1;
            i += c.Length;
            continue;
        }
        if (c.Length < 0 && head)
            break;
        if (s.FirstBad < 0)
            s.FirstBad = i;
        ++s.Bad;
        ++i;
    }
    s.End = i;
    return s;
}

// How many things a reading of a word holds that no diary's text does. A
// diary holds words of letters of one script each, written as words are
// (a capital after a small letter is no word's), digits and punctuation
// between them. The 1251 reading of UTF-8 beyond ASCII is none of that:
// each character becomes a capital "Р", "С", "О", "Ф" or "Г" and one or more
// of 1251's upper half, which mixes small letters, capitals of the Serbian
// and Ukrainian alphabets, quotes and signs ("РЎРјРёСЂРЅРѕРІР°", "О±ПЂ",
// "С‚"), and 0x98, which 1251 has no character for. The UTF-8 reading of 1251
// that happens to be valid UTF-8 is a capital and "Ё", "№" or "«" taken as one
// character: a modifier letter or a combining mark with nothing before it, a
// phonetic or Coptic letter, a spacing accent, a control. Each such thing
// counts once; format characters (a soft hyphen, joiners) count for nothing.
int Oddities(QStringView reading)
{
    enum class TPrev { Space, Letter, Mark, Digit, Sign };
    // The character at `i` (a pair's halves as one; a lone half as itself),
    // and where the next begins.
    auto at = [&](qsizetype i, qsizetype &after) -> char32_t {
        const QChar c = reading[i];
        after = i + 1;
        if (c.isHighSurrogate() && after < reading.size() && reading[after].isLowSurrogate())
            return QChar::surrogateToUcs4(c, reading[after++]);
        return c.unicode();
    };
    // The next character that is not a format one, 0 at the end.
    auto next = [&](qsizetype i) -> char32_t {
        while (i < reading.size()) {
            const char32_t u = at(i, i);
            if (QChar::category(u) != QChar::Other_Format)
                return u;
        }
        return 0;
    };
    int odd = 0;
    TPrev prev = TPrev::Space;
    int script = -1;       // of the word's letters so far; -1 between words
    bool afterSmall = false; // the word's last letter is a small one
    for (qsizetype i = 0, after = 0; i < reading.size(); i = after) {
        const char32_t u = at(i, after);
        const QChar::Category category = QChar::category(u);
        if (category == QChar::Other_Format)
            continue;
        const bool letter = QChar::isLetter(u);
        const bool mark = QChar::isMark(u);
        if (!letter && !mark) {
            script = -1;
            afterSmall = false;
        }
        if (QChar::isSpace(u)) {
            prev = TPrev::Space;
            continue;
        }
        if (category == QChar::Other_Control || category == QChar::Other_PrivateUse || category == QChar::Other_NotAssigned
            || category == QChar::Other_Surrogate || QChar::isNonCharacter(u)) {
            ++odd;
            prev = TPrev::Sign;
            continue;
        }
        if (mark) {
            if (prev != TPrev::Letter && prev != TPrev::Mark)
                ++odd;
            prev = TPrev::Mark;
            continue;
        }
        if (letter) {
            if (category == QChar::Letter_Modifier) {
                if (prev != TPrev::Letter && prev != TPrev::Mark)
                    ++odd;
                prev = TPrev::Letter;
                continue;
            }
            int own = QChar::script(u);
            if (own == QChar::Script_Coptic || (u >= 0x0250 && u <= 0x02AF))
                ++odd;
            if (own == QChar::Script_Inherited)
                own = QChar::Script_Common;
            if (script >= 0 && own != script)
                ++odd;
            script = own;
            if (afterSmall && (category == QChar::Letter_Uppercase || category == QChar::Letter_Titlecase))
                ++odd;
            afterSmall = category == QChar::Letter_Lowercase;
            prev = TPrev::Letter;
            continue;
        }
        if (QChar::isDigit(u)) {
            prev = TPrev::Digit;
            continue;
        }
        if (u >= 0x80) {
            const bool afterWord = prev == TPrev::Letter || prev == TPrev::Mark;
            if (category == QChar::Symbol_Modifier)
                ++odd; // an accent with no letter under it
            else if (category == QChar::Punctuation_Open && (afterWord || prev == TPrev::Digit))
                ++odd; // an opening quote glued to the word before it
            else if (afterWord && QChar::isLetter(next(after)) && u != 0x2019 && u != 0x2010 && u != 0x2011)
                ++odd; // a sign inside a word (an apostrophe or a hyphen may stand there)
        }
        prev = TPrev::Sign;
    }
    return odd;
}

// The words of bytes without a mark (runs between ASCII white space, which
// both readings share) that hold a character of more than one byte in UTF-8,
// each read both ways: as 1251, and as UTF-8 where another editor may have
// put 1251 characters into it (a byte outside UTF-8 read as 1251). A word
// whose UTF-8 reading holds fewer oddities speaks for UTF-8, one whose 1251
// reading does for 1251; so does one that holds bytes outside UTF-8 and
// reads as 1251 as plainly (1251 needs no other editor). Words of ASCII and
// 1251 bytes alone read the same both ways and say nothing, however many.
struct TVotes {
    int Utf8 = 0;
    int Cp1251 = 0;
    qsizetype Odd1251 = -1; // the first word that reads with an oddity in 1251
    qsizetype Odd1251End = -1;
    qsizetype Doubt = -1; // the first word that reads as plainly in UTF-8, or not plainly in 1251
    qsizetype DoubtEnd = -1;
};

TVotes VoteOnWords(QByteArrayView b)
{
    TVotes votes;
    auto isBlank = [](uchar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    // Each byte's 1251 character, and both readings of a word, made once:
    // a diary of four megabytes may hold a million words.
    static const QString cp1251 = [] {
        QByteArray all(256, Qt::Uninitialized);
        for (int c = 0; c < 256; ++c)
            all[c] = char(c);
        return CodePage::FromCp1251(all);
    }();
    QString utf8, in1251;
    const qsizetype n = b.size();
    qsizetype i = 0;
    while (i < n) {
        if (isBlank(uchar(b[i]))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        utf8.resize(0);
        bool wide = false, stray = false;
        while (i < n && !isBlank(uchar(b[i]))) {
            const TUtf8Char c = Utf8CharAt(b, i);
            if (c.Length > 0) {
                wide = wide || c.Length > 1;
                if (QChar::requiresSurrogates(c.Code)) {
                    utf8 += QChar(QChar::highSurrogate(c.Code));
                    utf8 += QChar(QChar::lowSurrogate(c.Code));
                } else {
                    utf8 += QChar(char16_t(c.Code));
                }
                i += c.Length;
            } else {
                stray = true;
                utf8 += cp1251[uchar(b[i])];
                ++i;
            }
        }
        if (!wide)
            continue;
        const int odd8 = Oddities(utf8);
        in1251.resize(0);
        for (qsizetype k = start; k < i; ++k)
            in1251 += cp1251[uchar(b[k])];
        const int odd1251 = Oddities(in1251);
        if (odd8 < odd1251)
            ++votes.Utf8;
        else if (odd1251 < odd8 || stray)
            ++votes.Cp1251;
        if (odd1251 > 0 && votes.Odd1251 < 0) {
            votes.Odd1251 = start;
            votes.Odd1251End = i;
        }
        // The word to show where the reading is in doubt: one that reads as
        // plainly in UTF-8, or not plainly in 1251.
        if ((odd8 <= odd1251 || odd1251 > 0) && votes.Doubt < 0) {
            votes.Doubt = start;
            votes.DoubtEnd = i;
        }
    }
    return votes;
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

// A word of the diary as a box shows it: its bytes in `encoding`, cut short.
QString ShownWord(QByteArrayView body, qsizetype start, qsizetype end, bool utf8)
{
    constexpr qsizetype kLongest = 40;
    const QByteArrayView word = body.sliced(start, end - start);
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8 ? QString(decode(word)) : CodePage::FromCp1251(word.data(), word.size());
    if (text.size() > kLongest)
        text = text.left(kLongest) + QChar(0x2026);
    return text;
}

// Bytes that read as text both ways, as plainly, are taken as 1251, as the
// Part says; the user is shown the first word that would read otherwise and
// how to have it read as UTF-8 (the mark decides).
QString ReadAs1251NotUtf8(QByteArrayView body, const TVotes &votes)
{
    return QStringLiteral("Дневник пациента прочитан в кодировке 1251, хотя читается и в UTF-8 "
                          "(строка %1: «%2», в UTF-8 «%3»); если он записан в UTF-8, сохраните его "
                          "в кодировке «UTF-8 с BOM» и выберите RAM-файл снова")
        .arg(LineOfByte(body, votes.Doubt))
        .arg(ShownWord(body, votes.Doubt, votes.DoubtEnd, false), ShownWord(body, votes.Doubt, votes.DoubtEnd, true));
}

// Bytes outside UTF-8 whose 1251 reading is no diary's text either (a word
// of UTF-8 strewn with other bytes, or of 1251 with signs inside it): both
// are named, the user knows which the diary was written in.
QString Neither(QByteArrayView body, const TUtf8Scan &scan, const TVotes &votes)
{
    return QStringLiteral("файл не читается ни в кодировке 1251, ни в UTF-8: в строке %1 слово «%2» "
                          "не похоже на текст в 1251, а в строке %3 байт 0x%4 недопустим в UTF-8\n"
                          "Исправьте эти строки, ")
               .arg(LineOfByte(body, votes.Odd1251))
               .arg(ShownWord(body, votes.Odd1251, votes.Odd1251End, false))
               .arg(LineOfByte(body, scan.FirstBad))
               .arg(QString::number(uchar(body[scan.FirstBad]), 16).toUpper().rightJustified(2, QLatin1Char('0')))
           + QString::fromUtf8(kSaveAsUtf8);
}

} // namespace

QString RamDiaryText(const QByteArray &bytes, bool head, QString &text, QString *doubt)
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
    QString inDoubt;
    QStringConverter::Encoding utf16 = QStringConverter::Utf16LE;
    bool unmarked16 = false;
    if (mark) {
        kind = mark->Encoding == QStringConverter::Utf8 ? TKind::Utf8 : TKind::Utf16;
        utf16 = mark->Encoding;
    } else if (const auto found = Utf16WithoutMark(units)) {
        kind = TKind::Utf16;
        utf16 = *found;
        unmarked16 = true;
    } else if (const TUtf8Scan scan = ScanUtf8(body, head); scan.Wide > 0) {
        // Characters of more than one byte in UTF-8: each word holding one
        // speaks for the reading under which it is a diary's text. UTF-8
        // where more words do; the Part's 1251, without a word, where no
        // word does and every one is plainly text in 1251. Else the reading
        // is in doubt: bytes outside UTF-8 are told (the user can mend
        // them), valid UTF-8 is read as 1251 and a word it would differ in
        // shown.
        const TVotes votes = VoteOnWords(body.first(scan.End));
        const bool utf8 = votes.Utf8 > votes.Cp1251;
        const bool plain1251 = votes.Utf8 == 0 && votes.Odd1251 < 0;
        if (utf8 || !plain1251) {
            if (scan.Bad > 0 && votes.Utf8 == 0)
                return Neither(body, scan, votes);
            if (scan.Bad > 0)
                return NotUtf8(body, scan);
            if (utf8)
                kind = TKind::Utf8;
        }
        if (kind == TKind::Cp1251 && scan.Bad == 0 && votes.Doubt >= 0)
            inDoubt = ReadAs1251NotUtf8(body, votes);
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
    // Only of text taken: bytes that are no text have nothing to doubt.
    if (doubt)
        *doubt = inDoubt;
    return {};
}
