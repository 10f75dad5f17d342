/*
 * Reads and writes the settings as "key = value" lines in code page 1251, and decides which file
 * holds them. The table in SingleKeys pairs each one-value key with its reader and writer: Readers
 * turns it into a lower-case lookup for loading, and SettingsToBytes walks it in order for saving,
 * with repeated keys and sample pairs added to both. Start-up loads over the defaults already in
 * GlobalConfig, then normalises the column flags and passes on the port names. Saving also needs
 * the bytes of the earlier file, because a password that cannot be sealed anew keeps its stored
 * form.
 */
#include "ConfigUnit.h"

#include "AppMessageBox.h"

#include "AtomicSave.h"
#include "CodePage.h"
#include "CommonUnit.h"
#include "ConfigFileFormat.h"
#include "DelphiTime.h"
#include "platform/SerialPort.h"
#include "platform/PasswordProtect.h"
#include "platform/UserFolders.h"
#include "Words.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTime>

#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

// Empty means that the path is derived from the program's own file; SetSettingsFilePath fills it
// and BesideSettingsFilePath then returns it unchanged.
QString gSettingsPath;

// ---- value readers ---------------------------------------------------------

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decimal digits, or hexadecimal digits behind "0x"; hex values take all 32
// bits (0xFFFFFFFF is -1), decimal ones must fit a signed 32-bit number.
bool WordToInt(const QByteArray &w, int32_t &out)
{
    if (w.isEmpty())
        return false;
    // A bare "0x" is too short for this branch and fails below at the "x".
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
        uint64_t v = 0;
        for (qsizetype i = 2; i < w.size(); ++i) {
            const int d = HexDigit(w[i]);
            if (d < 0)
                return false;
            // Checked after each digit, v is at most 0xFFFFFFFF before the multiplication, so 64
            // bits cannot overflow however long the word is. "0x100000000" is refused at its ninth
            // digit, while leading zeros do no harm.
            v = v * 16 + d;
            if (v > 0xFFFFFFFFull)
                return false;
        }
        out = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    int64_t v = 0;
    for (char c : w) {
        if (!IsDigit(c))
            return false;
        // The limit is tested digit by digit here too: "2147483647" is read, "2147483648" is
        // refused. On failure `out` keeps its old value, which callers rely on when they preset
        // it.
        v = v * 10 + (c - '0');
        if (v > std::numeric_limits<int32_t>::max())
            return false;
    }
    out = static_cast<int32_t>(v);
    return true;
}

// A list item may carry a sign: the items are not cut by the tokenizer.
bool ItemToInt(const QByteArray &item, int32_t &out)
{
    // The sign is cut off first because WordToInt takes none. A sign with nothing behind it leaves
    // an empty word and fails.
    QByteArray w = item.trimmed();
    bool negative = false;
    if (!w.isEmpty() && (w[0] == '-' || w[0] == '+')) {
        negative = w[0] == '-';
        w.remove(0, 1);
    }
    int32_t v = 0;
    if (!WordToInt(w, v))
        return false;
    // Negated in 32 unsigned bits: "-0x80000000" is the smallest number
    // itself, not an overflow.
    out = negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
    return true;
}

QByteArray TrimBytes(const QByteArray &b)
{
    // Bytes are compared as unsigned: Cyrillic letters in code page 1251 lie above 0x7F, and as a
    // signed char they would be negative and be trimmed like blanks.
    qsizetype s = 0, e = b.size();
    while (s < e && static_cast<unsigned char>(b[s]) <= ' ')
        ++s;
    while (e > s && static_cast<unsigned char>(b[e - 1]) <= ' ')
        --e;
    return b.mid(s, e - s);
}

bool IsSpaceByte(char c)
{
    return c >= 1 && static_cast<unsigned char>(c) <= ' ';
}

// Comma-separated items where blanks also separate, as the classic
// comma-text reader splits them ("40, 200, 7" and "40 200 7" give the same).
QList<QByteArray> SplitCommaText(const QByteArray &s)
{
    QList<QByteArray> items;
    qsizetype p = 0;
    const qsizetype n = s.size();
    while (p < n && IsSpaceByte(s[p]))
        ++p;
    while (p < n) {
        const qsizetype start = p;
        while (p < n && static_cast<unsigned char>(s[p]) > ' ' && s[p] != ',')
            ++p;
        // Two commas in a row give an empty item between them, so "40,,7" becomes "40", "" and "7"
        // and later values keep their positions.
        items.append(s.mid(start, p - start));
        while (p < n && IsSpaceByte(s[p]))
            ++p;
        if (p < n && s[p] == ',') {
            // A comma that is the very last byte still announces an item, so "40," gives "40" and
            // an empty one. The loop would otherwise end before adding it.
            if (p + 1 == n)
                items.append(QByteArray());
            ++p;
            while (p < n && IsSpaceByte(s[p]))
                ++p;
        }
    }
    return items;
}

// "hh:nn" with optional seconds; only the time of day is kept.
bool ParseTimeOfDay(const QByteArray &rest, double &out)
{
    const QList<QByteArray> parts = TrimBytes(rest).split(':');
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int v[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed();
        // Each part has one or two digits, so "7:5" is 07:05 and "007:05" is refused. The digit
        // check below leaves toInt nothing it could fail on.
        if (p.isEmpty() || p.size() > 2)
            return false;
        for (char c : p)
            if (!IsDigit(c))
                return false;
        v[i] = p.toInt();
    }
    // Rejects what the digit checks let through, such as "24:00" or "10:75". `out` is set only on
    // success.
    if (!QTime::isValid(v[0], v[1], v[2]))
        return false;
    out = DelphiTime::FromTime(QTime(v[0], v[1], v[2]));
    return true;
}

// Template words: byte pairs of hex digits; 00 and undecodable pairs become "*".
QString DecodeSampleWord(const QByteArray &w)
{
    QByteArray bytes;
    // The loop needs both digits of a pair, so an odd digit at the end is dropped.
    for (qsizetype i = 0; i + 1 < w.size(); i += 2) {
        const int hi = HexDigit(w[i]);
        const int lo = HexDigit(w[i + 1]);
        int v = 0;
        // A bad second digit leaves the value of the first one alone: "4G" gives the byte 4,
        // whereas "G4" gives 0 and so becomes "*".
        if (hi >= 0)
            v = lo >= 0 ? hi * 16 + lo : hi;
        bytes.append(v == 0 ? '*' : static_cast<char>(v));
    }
    // A word of one digit has no pair at all; it still gets a visible text instead of an empty
    // one.
    if (bytes.isEmpty())
        return QStringLiteral("*");
    return CodePage::FromCp1251(bytes);
}

QByteArray EncodeSampleWord(const QString &text)
{
    return CodePage::ToCp1251(text).toHex().toUpper();
}

bool ReadFont(TWords &w, TFontConfig &font)
{
    QByteArray name = w.GetWord();
    if (name.isEmpty() || name == ",")
        return false;
    // The name is joined token by token up to the comma, since a name such as "Courier New" is
    // more than one word. An empty token means the text ended before the comma, and the value is
    // refused.
    for (;;) {
        const QByteArray t = w.GetToken();
        if (t.isEmpty())
            return false;
        if (t == ",")
            break;
        name += t;
    }
    // Blanks between the name and its comma were collected as part of the name.
    while (!name.isEmpty() && (name.endsWith(' ') || name.endsWith('\t')))
        name.chop(1);
    if (name.isEmpty())
        return false;
    // Parsing fills a local copy and assigns it only at the end, so a value that breaks off
    // halfway leaves the caller's font as it was.
    TFontConfig f;
    f.Name = CodePage::FromCp1251(name);
    if (!WordToInt(w.GetWord(), f.Size) || w.GetWord() != ",")
        return false;
    const QByteArray styles = w.GetWord();
    // With no styles, as in "Arial,8,,204,0x000000", the word just read is already the comma that
    // closes the field; expecting another one would refuse a plain font.
    if (styles != ",") {
        for (char c : styles) {
            switch (c) {
            case 'b': case 'B': f.Style |= fsBold; break;
            case 'i': case 'I': f.Style |= fsItalic; break;
            case 'u': case 'U': f.Style |= fsUnderline; break;
            case 's': case 'S': f.Style |= fsStrikeOut; break;
            // Unknown letters are ignored and do not spoil the value.
            default: break;
            }
        }
        if (w.GetWord() != ",")
            return false;
    }
    int32_t charset = 0;
    if (!WordToInt(w.GetWord(), charset) || w.GetWord() != ",")
        return false;
    // Only the low byte is kept, so 460 (0x1CC) is stored as 204.
    f.Charset = static_cast<uint8_t>(charset & 0xFF);
    if (!WordToInt(w.GetWord(), f.Color))
        return false;
    font = f;
    return true;
}

// ---- value writers ---------------------------------------------------------

// A line break inside a value would end the line early and turn the rest of
// the value into a line of its own.
QByteArray TextBytes(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return CodePage::ToCp1251(t);
}

QByteArray ColourText(int32_t colour)
{
    // The unsigned cast keeps a minus out of the text. Padding goes to six digits but never
    // shortens: 255 gives "0x0000FF", and a colour with its top byte set keeps all eight digits.
    return "0x" + QByteArray::number(static_cast<uint32_t>(colour), 16).toUpper().rightJustified(6, '0');
}

// Decimal where the reader takes it back: it has no sign for a single
// number, so a negative value (a hex value above 0x7FFFFFFF read into 32
// bits) is written as its 32 bits in hex.
QByteArray IntText(int32_t v)
{
    if (v >= 0)
        return QByteArray::number(v);
    return "0x" + QByteArray::number(static_cast<uint32_t>(v), 16).toUpper();
}

// A list item may carry a minus; the smallest number has no positive
// counterpart in 32 bits and goes as hex.
QByteArray ItemText(int32_t v)
{
    if (v == std::numeric_limits<int32_t>::min())
        return "0x80000000";
    return QByteArray::number(v);
}

QByteArray FontText(const TFontConfig &f)
{
    // The letters and the order of the fields must stay what ReadFont expects. A plain font leaves
    // this field empty between its commas.
    QByteArray styles;
    if (f.Style & fsBold)
        styles += 'B';
    if (f.Style & fsItalic)
        styles += 'I';
    if (f.Style & fsUnderline)
        styles += 'U';
    if (f.Style & fsStrikeOut)
        styles += 'S';
    return TextBytes(f.Name) + ',' + IntText(f.Size) + ',' + styles + ','
        + QByteArray::number(f.Charset) + ',' + ColourText(f.Color);
}

// Seconds are written only when the file gave some, so that a value read
// with seconds comes back the same.
QByteArray TimeText(double t)
{
    const QTime time = DelphiTime::ToTime(t);
    if (time.second() != 0)
        return time.toString(QStringLiteral("HH:mm:ss")).toLatin1();
    return FormatTimeHhMm(t).toLatin1();
}

// ---- the key table ---------------------------------------------------------

// What an integer that cannot be read, or lies outside its range, turns into.
struct IntRule {
    bool keepOnBad = true; // else badValue
    int32_t badValue = 0;
    enum { None, Clamp, OutsideGives } range = None;
    int32_t lo = 0, hi = 0, outside = 0;
};

// KeepClamp holds on to the current value when the text is unreadable; the Bad variants replace
// it. BadOutside uses one value both for unreadable text and for numbers out of range.
IntRule KeepClamp(int32_t lo, int32_t hi) { IntRule r; r.range = IntRule::Clamp; r.lo = lo; r.hi = hi; return r; }
IntRule Bad(int32_t v) { IntRule r; r.keepOnBad = false; r.badValue = v; return r; }
IntRule BadClamp(int32_t v, int32_t lo, int32_t hi) { IntRule r = Bad(v); r.range = IntRule::Clamp; r.lo = lo; r.hi = hi; return r; }
IntRule BadOutside(int32_t v, int32_t lo, int32_t hi) { IntRule r = Bad(v); r.range = IntRule::OutsideGives; r.lo = lo; r.hi = hi; r.outside = v; return r; }

int32_t ApplyRule(const IntRule &r, bool ok, int32_t read, int32_t current)
{
    // The range is applied after the substitute is chosen, so a kept value is also brought into
    // range. With KeepClamp(5, 60) a read 90 gives 60; with BadOutside(25, 0, 65535) both "abc"
    // and 70000 give 25.
    int32_t v = ok ? read : (r.keepOnBad ? current : r.badValue);
    if (r.range == IntRule::Clamp)
        v = v < r.lo ? r.lo : (v > r.hi ? r.hi : v);
    else if (r.range == IntRule::OutsideGives && (v < r.lo || v > r.hi))
        v = r.outside;
    return v;
}

// One key of the file that holds a single value. Either `write` or `writeSealed` is filled, not
// both: SettingsToBytes chooses by testing `writeSealed`, and UnreadablePasswordsWarning takes a
// filled `writeSealed` as the mark of a password.
struct KeyDef {
    QByteArray key;
    // Reads the value part of a line; `w` stands behind the "=".
    std::function<void(TConfigFile &, TWords &w)> read;
    std::function<QByteArray(const TConfigFile &)> write;
    // Sealed values instead get what the file held for the key so far, and
    // add to `warning` when they keep it.
    std::function<QByteArray(const TConfigFile &, const QByteArray &stored, QString &warning)> writeSealed;
};

// A setting lives on the settings object itself or in its mail block.
template <class Owner, class Config>
auto &Part(Config &c)
{
    // The returned reference is const when the configuration is, so the same helper serves the
    // readers, which change the field, and the writers, which only look at it.
    if constexpr (std::is_same_v<Owner, TMailConfig>)
        return c.Mail;
    else
        return c;
}

template <class Owner>
KeyDef TextKey(const char *key, QString Owner::*field)
{
    return {key,
            [field](TConfigFile &c, TWords &w) {
                // The value is the whole rest of the line, so commas and blanks inside it survive;
                // blanks around it do not.
                Part<Owner>(c).*field = CodePage::FromCp1251(TrimBytes(w.GetRest()));
            },
            [field](const TConfigFile &c) { return TextBytes(Part<Owner>(c).*field); }, {}};
}

// A stored value the key cannot open stays in the file as it is: the user
// heard of it at start-up, and it may open again once the right key is
// back. Only a password changed since it was read, that cannot be sealed,
// keeps what the file held and makes the save say so; writing it empty
// would lose it for good.
// A stored password as the user knows it: the mail setup window's group and
// the field's label there.
QString PasswordShownName(const QString &key)
{
    // Only two password keys exist, so anything but "ProxyPassword" is named as the mail one. A
    // third password would need a branch of its own.
    return key == QLatin1String("ProxyPassword") ? QStringLiteral("«Proxy сервер» — «Пароль»")
                                                 : QStringLiteral("«Передача почты» — «Пароль»");
}

// "Пароль окна «Настройка Почты» (…)" or "Пароли …" for the keys named.
QString PasswordsShownText(const QStringList &keys)
{
    QStringList shown;
    for (const QString &key : keys)
        shown << PasswordShownName(key);
    return (keys.size() == 1 ? QStringLiteral("Пароль окна «Настройка Почты» (%1)")
                             : QStringLiteral("Пароли окна «Настройка Почты» (%1)"))
        .arg(shown.join(QStringLiteral(", ")));
}

// Builds the key of a password, whose written value depends on the earlier file as well as on the
// setting. Reading, checking and sealing all pass the same key name to PasswordProtect.
KeyDef PasswordKey(const char *key, QString TMailConfig::*field)
{
    const QString name = QString::fromLatin1(key);
    KeyDef def{key,
               [field, name](TConfigFile &c, TWords &w) {
                   c.Mail.*field = PasswordProtect::Unprotect(CodePage::FromCp1251(TrimBytes(w.GetRest())), name);
               },
               {},
               {}};
    def.writeSealed = [field, name](const TConfigFile &c, const QByteArray &stored, QString &warning) {
        const QString &clear = c.Mail.*field;
        const QString storedText = CodePage::FromCp1251(stored);
        QString before;
        // The stored text is opened again at saving to tell two empty passwords apart: one the
        // user has cleared, written as empty, and one that could not be opened at loading, whose
        // stored text stays.
        const bool readable = PasswordProtect::TryUnprotect(storedText, name, before);
        // Unreadable, it read as empty: still empty, the user typed nothing new.
        if (clear.isEmpty())
            return readable ? QByteArray() : stored;
        QString sealed, reason;
        // Sealing is tried before any fallback, so an unchanged password is sealed anew whenever
        // that works, and a stored clear value is replaced by a sealed one.
        if (PasswordProtect::Protect(clear, sealed, name, &reason))
            return sealed.toLatin1();
        // An older clear value still stands in clear: that is worth a word.
        if (readable && clear == before && PasswordProtect::IsSealed(storedText))
            return stored;
        // Both passwords may fail in one save; the line break keeps their messages apart in the
        // shared text.
        if (!warning.isEmpty())
            warning += QLatin1Char('\n');
        warning += QStringLiteral("%1 не сохранён, в файле настроек оставлено прежнее значение:\n%2")
                       .arg(PasswordsShownText({name}), reason);
        return stored;
    };
    return def;
}

// Flags kept as bool: read as an integer, true when not 0. Without a rule an
// unreadable value keeps the flag as it was.
template <class Owner>
KeyDef FlagKey(const char *key, bool Owner::*field, IntRule rule = {})
{
    return {key,
            [field, rule](TConfigFile &c, TWords &w) {
                int32_t v = 0;
                const bool ok = WordToInt(w.GetWord(), v);
                bool &flag = Part<Owner>(c).*field;
                // The flag goes through the same rule as a number, as 1 or 0. Without a rule any
                // readable number but 0 switches it on, and an unreadable one leaves it alone.
                flag = ApplyRule(rule, ok, v, flag ? 1 : 0) != 0;
            },
            [field](const TConfigFile &c) { return QByteArray(Part<Owner>(c).*field ? "1" : "0"); }, {}};
}

template <class Owner>
KeyDef IntKey(const char *key, int32_t Owner::*field, IntRule rule)
{
    return {key,
            [field, rule](TConfigFile &c, TWords &w) {
                int32_t v = 0;
                const bool ok = WordToInt(w.GetWord(), v);
                // The reference is both the current value that the rule may keep and the place
                // where the result goes.
                int32_t &value = Part<Owner>(c).*field;
                value = ApplyRule(rule, ok, v, value);
            },
            [field](const TConfigFile &c) { return IntText(Part<Owner>(c).*field); }, {}};
}

KeyDef ColourKey(const char *key, int32_t TConfigFile::*field)
{
    return {key,
            [field](TConfigFile &c, TWords &w) {
                int32_t v = 0;
                // No range applies, since all 32 bits can be a colour; an unreadable word leaves
                // the earlier one standing.
                if (WordToInt(w.GetWord(), v))
                    c.*field = v;
            },
            [field](const TConfigFile &c) { return ColourText(c.*field); }, {}};
}

KeyDef FontKey(const char *key, TFontConfig TConfigFile::*field)
{
    return {key, [field](TConfigFile &c, TWords &w) { ReadFont(w, c.*field); },
            [field](const TConfigFile &c) { return FontText(c.*field); }, {}};
}

KeyDef TimeKey(const char *key, double TConfigFile::*field, int h, int m)
{
    return {key,
            [field, h, m](TConfigFile &c, TWords &w) {
                double t = 0;
                // An unreadable time gives the key's own fallback and not the value held so far.
                // The fallbacks in SingleKeys equal the page 4 defaults of SetDefaults, so a
                // change belongs in both places.
                c.*field = ParseTimeOfDay(w.GetRest(), t) ? t : DelphiTime::FromTime(QTime(h, m));
            },
            [field](const TConfigFile &c) { return TimeText(c.*field); }, {}};
}

// A norm key reads exactly `fields.size()` values; fewer zero them all.
template <class Record>
KeyDef NormKey(QByteArray key, std::function<Record &(TConfigFile &)> rec, std::vector<int32_t Record::*> fields)
{
    return {key,
            [rec, fields](TConfigFile &c, TWords &w) {
                const QList<QByteArray> items = SplitCommaText(w.GetRest());
                Record &r = rec(c);
                // With the two fields Min and Max, "60,300" gives 60 and 300, "60" gives 0 and 0,
                // and "60,x" gives 60 and 0. Items beyond the last field are ignored.
                const bool enough = items.size() >= qsizetype(fields.size());
                for (size_t i = 0; i < fields.size(); ++i) {
                    int32_t v = 0;
                    if (enough && !ItemToInt(items[qsizetype(i)], v))
                        v = 0;
                    r.*fields[i] = enough ? v : 0;
                }
            },
            [rec, fields](const TConfigFile &c) {
                // The accessor takes a changeable configuration because the reader writes through
                // it. Here the record must only be read, as the caller handed over a const object.
                Record &r = rec(const_cast<TConfigFile &>(c));
                QByteArray out;
                for (auto f : fields) {
                    if (!out.isEmpty())
                        out += ',';
                    out += ItemText(r.*f);
                }
                return out;
            }, {}};
}

// The table behind loading and saving: a new single-value setting needs its entry here and nowhere
// else in this source. The order of the entries is the order of the lines in the file.
const std::vector<KeyDef> &SingleKeys()
{
    static const std::vector<KeyDef> keys = [] {
        using C = TConfigFile;
        using M = TMailConfig;
        std::vector<KeyDef> k;
        k.push_back(TextKey("HealthOfficeName", &C::HealthOfficeName));
        k.push_back(TextKey("ShortHealthOfficeName", &C::ShortHealthOfficeName));
        k.push_back(FlagKey("ShowPagePhysLimit", &C::ShowPagePhysLimit));
        k.push_back(ColourKey("PagePhysLimitColor", &C::PagePhysLimitColor));
        k.push_back(FlagKey("ShowPageUserLimit", &C::ShowPageUserLimit));
        k.push_back(ColourKey("PageUserLimitColor", &C::PageUserLimitColor));
        k.push_back(FlagKey("ShowAppHints", &C::ShowAppHints));
        k.push_back(FlagKey("ShowGraphHints", &C::ShowGraphHints));
        k.push_back(ColourKey("HintsColor", &C::HintsColor));
        k.push_back(FontKey("HintsFont", &C::HintsFont));
        k.push_back(FontKey("AppDocReportFont", &C::AppDocReportFont));
        k.push_back(FlagKey("UseRRnFile", &C::UseRRnFile));
        k.push_back(FlagKey("SearchComDevices", &C::SearchComDevices));
        k.push_back(FlagKey("SearchUsbDevices", &C::SearchUsbDevices));
        k.push_back(FlagKey("SearchBthDevices", &C::SearchBthDevices));
        // Both search times are held within 5 to 60: a stored 3 is raised to 5.
        k.push_back(IntKey("UsbSearchTime", &C::UsbSearchTime, KeepClamp(5, 60)));
        k.push_back(IntKey("BthSearchTime", &C::BthSearchTime, KeepClamp(5, 60)));
        k.push_back(IntKey("BthRegisterDevices", &C::BthRegisterDevices, KeepClamp(0, 1)));
        k.push_back(IntKey("BthIdentifyDevices", &C::BthIdentifyDevices, KeepClamp(0, 1)));
        k.push_back(TextKey("BthPinCode", &C::BthPinCode));

        // Positions in these four arrays serve as indexes into PresNorms, Auto, Normal and Stat,
        // so they must follow the enums in the header; swapping two names would load one norm into
        // another's place.
        static const char *const groups[] = {"Baby", "Child", "Adult", "Preg"};
        static const char *const autoNames[] = {"Auto_Syst_BP", "Auto_Diast_BP", "Auto_Pulse_BP", "Auto_HR"};
        static const char *const normalNames[] = {"Normal_Hyper_SAD", "Normal_Hyper_DAD", "Normal_Hypo_SAD",
                                                  "Normal_Hypo_DAD"};
        static const char *const statNames[] = {"Stat_SAD_Day", "Stat_SAD_Night", "Stat_SAD_All",
                                                "Stat_DAD_Day", "Stat_DAD_Night", "Stat_DAD_All"};
        for (int g = 0; g < 4; ++g) {
            // Each group gives 4 + 4 + 6 = 14 keys, 56 in all, with names such as
            // "Pres_Adult_Stat_SAD_Day". The accessors capture g and i by value because they run
            // long after these loops have ended.
            const QByteArray prefix = QByteArray("Pres_") + groups[g] + '_';
            for (int i = 0; i < 4; ++i)
                k.push_back(NormKey<TPresLimits>(prefix + autoNames[i],
                                                 [g, i](C &c) -> TPresLimits & { return c.PresNorms[g].Auto[i]; },
                                                 {&TPresLimits::Min, &TPresLimits::Max}));
            // Auto keys carry Min and Max, while Normal keys carry the other four fields of the
            // same record type. Fields that a key does not name are left untouched by loading.
            for (int i = 0; i < 4; ++i)
                k.push_back(NormKey<TPresLimits>(
                    prefix + normalNames[i], [g, i](C &c) -> TPresLimits & { return c.PresNorms[g].Normal[i]; },
                    {&TPresLimits::Day, &TPresLimits::Night, &TPresLimits::Spec1, &TPresLimits::Spec2}));
            for (int i = 0; i < 6; ++i)
                k.push_back(NormKey<TPresStatNorm>(
                    prefix + statNames[i], [g, i](C &c) -> TPresStatNorm & { return c.PresNorms[g].Stat[i]; },
                    {&TPresStatNorm::NormMin, &TPresStatNorm::NormMax, &TPresStatNorm::LimitMax}));
        }

        // These five have a substitute for unreadable text but no range, so any number that can be
        // read is accepted.
        k.push_back(IntKey("Pres_Adaptation_Time", &C::Pres_Adaptation_Time, Bad(30)));
        k.push_back(IntKey("Pres_Sred_Calc_Method", &C::Pres_Sred_Calc_Method, Bad(0)));
        k.push_back(IntKey("Pres_Cosinor_Mode", &C::Pres_Cosinor_Mode, Bad(0)));
        k.push_back(IntKey("Pres_White_Dres_Time1", &C::Pres_White_Dres_Time1, Bad(0)));
        k.push_back(IntKey("Pres_White_Dres_Time2", &C::Pres_White_Dres_Time2, Bad(0)));
        k.push_back(TimeKey("Pres_Morning_Int1_Begin", &C::Pres_Morning_Int1_Begin, 4, 0));
        k.push_back(TimeKey("Pres_Morning_Int1_End", &C::Pres_Morning_Int1_End, 10, 0));
        k.push_back(TimeKey("Pres_Morning_Int2_Begin", &C::Pres_Morning_Int2_Begin, 6, 0));
        k.push_back(TimeKey("Pres_Morning_Int2_End", &C::Pres_Morning_Int2_End, 12, 0));
        // Unreadable text gives 1, while a readable number is pulled to the nearest end of the
        // range: 7 becomes 2.
        k.push_back(IntKey("Card_Select_Mode", &C::Card_Select_Mode, BadClamp(1, 0, 2)));
        k.push_back(TextKey("Pres_Print_Main_Config", &C::Pres_Print_Main_Config));
        k.push_back(TextKey("Pres_Print_Corr_Config", &C::Pres_Print_Corr_Config));
        k.push_back(TextKey("Pres_Exam_Table_Column_Config", &C::Pres_Exam_Table_Column_Config));
        k.push_back(TextKey("MailSenderName", &M::MailSenderName));
        k.push_back(TextKey("MailSenderAddress", &M::MailSenderAddress));
        k.push_back(TextKey("MailReplyName", &M::MailReplyName));
        k.push_back(TextKey("MailReplyAddress", &M::MailReplyAddress));
        k.push_back(TextKey("MailServer", &M::MailServer));
        k.push_back(IntKey("MailPort", &M::MailPort, BadOutside(25, 0, 65535)));
        // With this rule, which the two proxy flags share, only a readable 0 switches the flag
        // off; 2 or unreadable text switches it on.
        k.push_back(FlagKey("MailAuthentication", &M::MailAuthentication, BadOutside(1, 0, 1)));
        k.push_back(TextKey("MailLogin", &M::MailLogin));
        k.push_back(PasswordKey("MailPassword", &M::MailPassword));
        k.push_back(IntKey("UseSSL", &M::UseSSL, BadClamp(0, 0, 4)));
        k.push_back(FlagKey("UseProxy", &M::UseProxy, BadOutside(1, 0, 1)));
        k.push_back(TextKey("ProxyServer", &M::ProxyServer));
        // A file without this key leaves the port at 0, the field's initial value; 1080 comes in
        // only for a value that is unreadable or out of range.
        k.push_back(IntKey("ProxyPort", &M::ProxyPort, BadOutside(1080, 0, 65535)));
        k.push_back(FlagKey("ProxyAuthentication", &M::ProxyAuthentication, BadOutside(1, 0, 1)));
        k.push_back(TextKey("ProxyLogin", &M::ProxyLogin));
        k.push_back(PasswordKey("ProxyPassword", &M::ProxyPassword));
        k.push_back(IntKey("ProxyVersion", &M::ProxyVersion, BadOutside(2, 0, 2)));
        k.push_back(IntKey("MailFileFormat", &M::MailFileFormat, BadOutside(0, 0, 1)));
        k.push_back(IntKey("MailGraphicsQuality", &M::MailGraphicsQuality, BadOutside(0, 0, 4)));
        // Not in the original layout: kept last, so the older keys keep their places.
        k.push_back(TextKey("Serial_Port_Map", &C::SerialPortMap));
        return k;
    }();
    return keys;
}

// Keys that add one entry per line, in the order they are written.
struct ListKey {
    const char *key;
    QStringList TConfigFile::*list;
    bool skipEmpty;
};
const ListKey kListKeys[] = {
    {"mailaddress", &TConfigFile::mailaddress, false},
    {"mailcopyaddress", &TConfigFile::mailcopyaddress, false},
    {"mailsubject", &TConfigFile::mailsubject, false},
    {"raw_sample_label", &TConfigFile::raw_sample_label, false},
    {"card_directory", &TConfigFile::card_directory, true},
};

using ReadFn = std::function<void(TConfigFile &, TWords &)>;

// Lower-case lookup from key to reader, built once on first use. LoadSettingsFromBytes lowers the
// key it finds in the file, so upper and lower case do not matter there.
const QHash<QByteArray, ReadFn> &Readers()
{
    static const QHash<QByteArray, ReadFn> readers = [] {
        QHash<QByteArray, ReadFn> r;
        for (const KeyDef &k : SingleKeys())
            r.insert(k.key.toLower(), k.read);
        for (const ListKey &lk : kListKeys) {
            const auto list = lk.list;
            const bool skipEmpty = lk.skipEmpty;
            // These keys are inserted as spelled in kListKeys, so that table must stay in lower
            // case or the lookup would miss them.
            r.insert(lk.key, [list, skipEmpty](TConfigFile &c, TWords &w) {
                const QByteArray v = TrimBytes(w.GetRest());
                // Readers of lists append and never clear. Loading into an object that already
                // holds entries adds the new ones behind them.
                if (!(skipEmpty && v.isEmpty()))
                    (c.*list).append(CodePage::FromCp1251(v));
            });
        }
        r.insert("sample", [](TConfigFile &c, TWords &w) {
            const QByteArray name = w.GetWord().toLower();
            const QByteArray text = w.GetWord().toLower();
            // A line lacking either word is dropped whole, so the two lists grow together and stay
            // paired by index.
            if (name.isEmpty() || text.isEmpty())
                return;
            c.SampleNames.append(DecodeSampleWord(name));
            c.SampleTexts.append(DecodeSampleWord(text));
        });
        return r;
    }();
    return readers;
}

QList<QByteArray> SplitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.append(bytes.mid(start, i - start));
            // The "\n" of a "\r\n" pair is stepped over so that it does not end a second, empty
            // line. Files with "\r", "\n" or "\r\n" all split the same way.
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // Keeps a last line that has no line break; text that does end with one gets no extra empty
    // line.
    if (start < n)
        lines.append(bytes.mid(start));
    return lines;
}

} // namespace

QString BesideSettingsFilePath()
{
    if (!gSettingsPath.isEmpty())
        return gSettingsPath;
    const QString app = QCoreApplication::applicationFilePath();
    const QFileInfo fi(app);
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension is replaced: "a.b.exe" gives "a.b.ini". A name without a dot, or
    // with just a leading one, is kept whole and ".ini" is added.
    const QString base = dot > 0 ? name.left(dot) : name;
    return fi.absolutePath() + QLatin1Char('/') + base + QStringLiteral(".ini");
}

QString UserSettingsFilePath()
{
    const QString base = UserFolders::ConfigFolder();
    // Without a folder for user settings the result is empty, and SettingsFilePath then falls back
    // to the file beside the program.
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/VornDesk/") + QFileInfo(BesideSettingsFilePath()).fileName();
}

QString SettingsFilePath()
{
    // Whatever keeps the save from replacing the file beside the program (its
    // folder, the file's own mode, a folder in its place) sends the user's
    // settings to their own folder: the save's own checks decide.
    const QString beside = BesideSettingsFilePath();
    // Checked on each call, so the answer can change while the program runs if access to the file
    // changes.
    if (AtomicSave::CanWrite(beside))
        return beside;
    const QString user = UserSettingsFilePath();
    // With no user folder the path beside the program is returned although it cannot be written; a
    // save then fails there and the message at exit names that path.
    return user.isEmpty() ? beside : user;
}

void SetSettingsFilePath(const QString &path)
{
    // Only the path changes: nothing is loaded or moved, and later loads and saves simply use it.
    gSettingsPath = path;
}

// Lays the file's values over those in `config`. Keys that do not occur keep their present values,
// of a repeated single-value key the last readable line counts, and unknown keys are passed over.
void LoadSettingsFromBytes(TConfigFile &config, const QByteArray &bytes)
{
    const auto &readers = Readers();
    TWords w(2);
    for (const QByteArray &line : SplitLines(bytes)) {
        w.SetText(line);
        const QByteArray key = w.GetWord().toLower();
        // This test also moves `w` past the "=", which is where every reader expects to start.
        if (key.isEmpty() || w.GetWord() != "=")
            continue;
        const auto it = readers.constFind(key);
        if (it != readers.constEnd())
            it.value()(config, w);
    }
    // Done after all lines, since the two names may come in either order. If just one is empty it
    // takes the other's text; if both are, both stay empty.
    if (!config.HealthOfficeName.isEmpty() && config.ShortHealthOfficeName.isEmpty())
        config.ShortHealthOfficeName = config.HealthOfficeName;
    else if (config.HealthOfficeName.isEmpty() && !config.ShortHealthOfficeName.isEmpty())
        config.HealthOfficeName = config.ShortHealthOfficeName;
}

namespace {

// A file that cannot be read counts as empty.
QByteArray ReadSettingsBytes(const QString &path, bool *ok = nullptr)
{
    QFile f(path);
    QByteArray bytes;
    const bool opened = f.open(QIODevice::ReadOnly);
    if (opened)
        bytes = f.readAll();
    // Tells an empty file, which counts as read, from one that could not be opened or broke off
    // with an error; the bytes alone do not show the difference.
    if (ok)
        *ok = opened && f.error() == QFileDevice::NoError;
    return bytes;
}

} // namespace

bool LoadSettingsFromFile(TConfigFile &config, const QString &path)
{
    bool ok = false;
    // The bytes are applied even when reading failed; with none, the settings keep their values
    // and only the result reports it.
    LoadSettingsFromBytes(config, ReadSettingsBytes(path, &ok));
    return ok;
}

namespace {

// What the lines of `bytes` give `key` (the last line wins, as on reading).
QByteArray StoredValue(const QByteArray &bytes, const QByteArray &key)
{
    QByteArray value;
    const QByteArray wanted = key.toLower();
    TWords w(2);
    for (const QByteArray &line : SplitLines(bytes)) {
        w.SetText(line);
        // The same test of key and "=" as in loading, so both agree on which lines count. The
        // second GetWord leaves `w` behind the "=" for GetRest below.
        if (w.GetWord().toLower() != wanted || w.GetWord() != "=")
            continue;
        value = TrimBytes(w.GetRest());
    }
    return value;
}

} // namespace

// Builds the whole file from `config`; `previous` is consulted for the stored passwords alone, so
// other lines of the earlier file are not carried over.
QByteArray SettingsToBytes(const TConfigFile &config, const QByteArray &previous, QString *warning)
{
    QByteArray out;
    QString warnings;
    auto line = [&out](const QByteArray &key, const QByteArray &value) {
        out += key;
        out += " = ";
        out += value;
        out += "\r\n";
    };
    for (const KeyDef &k : SingleKeys())
        line(k.key, k.writeSealed ? k.writeSealed(config, StoredValue(previous, k.key), warnings) : k.write(config));
    // One Sample line holds a name and its text, so only indexes present in both lists can be
    // written: 5 names and 4 texts give 4 lines.
    const qsizetype pairs = qMin(config.SampleNames.size(), config.SampleTexts.size());
    for (qsizetype i = 0; i < pairs; ++i)
        line("Sample", EncodeSampleWord(config.SampleNames[i]) + ' ' + EncodeSampleWord(config.SampleTexts[i]));
    for (const ListKey &lk : kListKeys)
        for (const QString &entry : config.*lk.list)
            line(lk.key, TextBytes(entry));
    // Assigned even when there is nothing to tell, which clears any text the caller's string held
    // before.
    if (warning)
        *warning = warnings;
    return out;
}

namespace {

// `previousPath` is the file whose stored passwords are kept when they
// cannot be written anew: the one being replaced, or the one beside the
// program that the settings were read from.
bool WriteSettingsFile(const TConfigFile &config, const QString &path, const QString &previousPath, QString *error,
                       QString *warning)
{
    // The earlier file is read in full before the write may replace it. If it cannot be opened,
    // `previous` stays empty and the password keys see no stored value.
    QByteArray previous;
    QFile old(previousPath);
    if (old.open(QIODevice::ReadOnly))
        previous = old.readAll();
    return AtomicSave::WriteFile(path, SettingsToBytes(config, previous, warning), error,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

bool SaveSettingsToFile(const TConfigFile &config, const QString &path, QString *error, QString *warning)
{
    return WriteSettingsFile(config, path, path, error, warning);
}

QString DefaultExamTableColumnConfig()
{
    // One flag for each of the 25 columns; 0 leaves a column out.
    return QStringLiteral("1,1,1,1,1,1,0,1,0,0,1,1,0,1,0,0,1,1,1,1,1,0,1,1,1");
}

QString NormalizedExamTableColumnConfig(const QString &text)
{
    const QString source = text.isEmpty() ? DefaultExamTableColumnConfig() : text;
    QStringList items;
    // Only an exact "0" counts as off. Anything else, such as "2", "00" or an empty item, becomes
    // "1".
    for (const QByteArray &item : SplitCommaText(CodePage::ToCp1251(source)))
        items.append(QString::fromLatin1(item.trimmed()) == QLatin1String("0") ? QStringLiteral("0")
                                                                               : QStringLiteral("1"));
    while (items.size() < kExamTableColumnCount)
        items.append(QStringLiteral("0"));
    // Padding and cutting come before the fixed columns are set, so that each index below exists.
    // With 25 columns, "1,0,1" first gets 22 zeros, and then the fixed columns are switched on
    // whatever the text said.
    items = items.mid(0, kExamTableColumnCount);
    for (int col : kExamTableFixedColumns)
        items[col] = QStringLiteral("1");
    return items.join(QLatin1Char(','));
}

bool SettingsFileExists()
{
    // Looks in the same two places as FileToLoad, so a positive answer means there is a file to
    // load.
    return QFileInfo::exists(SettingsFilePath()) || QFileInfo::exists(BesideSettingsFilePath());
}

namespace {

// Until the user has a file of their own, the one beside the program gives
// the starting values.
QString FileToLoad()
{
    const QString path = SettingsFilePath();
    return QFileInfo::exists(path) ? path : BesideSettingsFilePath();
}

} // namespace

void LoadSettings()
{
    LoadSettingsFromFile(GlobalConfig(), FileToLoad());
}

QString UnreadablePasswordsWarning(const QByteArray &bytes)
{
    QStringList unread;
    QString reason;
    for (const KeyDef &k : SingleKeys()) {
        if (!k.writeSealed)
            continue;
        const QString name = QString::fromLatin1(k.key);
        QString clear, why;
        // The text is taken from the same bytes that were loaded, because the setting itself is
        // empty after a failure and would not show whether a password had been stored.
        if (PasswordProtect::TryUnprotect(CodePage::FromCp1251(StoredValue(bytes, k.key)), name, clear, &why))
            continue;
        unread << name;
        // One message serves all failed passwords, so it gives the first reason found.
        if (reason.isEmpty())
            reason = why;
    }
    if (unread.isEmpty())
        return QString();
    return (unread.size() == 1 ? QStringLiteral("%1 не прочитан из файла настроек:\n%2")
                               : QStringLiteral("%1 не прочитаны из файла настроек:\n%2"))
        .arg(PasswordsShownText(unread), reason);
}

void NormalizeExamTableColumnConfig()
{
    TConfigFile &c = GlobalConfig();
    c.Pres_Exam_Table_Column_Config = NormalizedExamTableColumnConfig(c.Pres_Exam_Table_Column_Config);
}

bool SaveSettings(QString *error, QString *warning)
{
    const QString path = SettingsFilePath();
    if (path != BesideSettingsFilePath()) {
        const QString folder = QFileInfo(path).absolutePath();
        // The mode is narrowed to the owner only for a folder created here; one that exists
        // already keeps its own permissions.
        if (!QFileInfo(folder).isDir() && QDir().mkpath(folder))
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // On the first save to the user's folder no file stands there yet, so FileToLoad names the one
    // beside the program and passwords that cannot be sealed keep the text stored there.
    return WriteSettingsFile(GlobalConfig(), path, FileToLoad(), error, warning);
}

bool LoadConfigAtStartup(QString *warning)
{
    // Cleared before any return, so an old text cannot be taken for a warning of this start.
    if (warning)
        warning->clear();
    if (!GlobalConfig().IsValid())
        return false;
    if (SettingsFileExists()) {
        // Read once and used twice: loading and the password check below see the same contents
        // even if the file changes meanwhile.
        const QByteArray bytes = ReadSettingsBytes(FileToLoad());
        LoadSettingsFromBytes(GlobalConfig(), bytes);
        if (warning)
            *warning = UnreadablePasswordsWarning(bytes);
    }
    // Has to follow loading, which may bring a flag text of any length. It runs without a file
    // too, when the still empty text turns into the default columns.
    NormalizeExamTableColumnConfig();
    // Uses the map just loaded, so it must not move ahead of the loading step.
    SerialPortNames::SetExplicitMappings(GlobalConfig().SerialPortMap);
    return true;
}

bool SaveConfigAtExit(QWidget *parent)
{
    if (!GlobalConfig().IsValid())
        return false;
    QString warning;
    if (!SaveSettings(nullptr, &warning)) {
        AppMessageBox::ShowError(parent, QStringLiteral("Невозможно сохранить файл настроек:\n") + SettingsFilePath());
        return false;
    }
    // The file was written at this point; the warning only tells of a password that kept its
    // earlier stored value, so the result is still true.
    if (!warning.isEmpty())
        AppMessageBox::ShowError(parent, warning);
    return true;
}
