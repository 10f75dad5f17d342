/*
 * Turns the fields of a letter into the complete bytes of a MIME message and the envelope
 * addresses for the transport. Build first refuses line breaks and malformed addresses, then
 * writes the headers, the text as quoted-printable and the attachment as Base64. The header
 * helpers rely on those checks having been made. Each text gets its own charset through
 * CharsetFor: windows-1251 when all of it fits, else UTF-8.
 */
#include "MailMessage.h"

#include "CodePage.h"

#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>
#include <cstring>

namespace MailMessage {

namespace {

// CharsetFor returns this name and the encoders compare with it to choose the conversion, so the
// declared charset and the bytes agree only while all of them use this constant.
const char kCharset[] = "windows-1251";

bool IsAtext(ushort u)
{
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    // The range test must stand before the cast, which keeps only the low byte: U+0421 would
    // become 0x21 and pass as "!".
    return u < 128 && std::strchr("!#$%&'*+-/=?^_`{|}~", char(u)) != nullptr;
}

// Dots may only separate non-empty parts. A domain takes ASCII letters, digits and hyphens and
// needs no dot; the part before the "@" takes the wider set of IsAtext.
bool IsDotAtom(const QString &text, bool domain)
{
    if (text.isEmpty() || text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.'))
        || text.contains(QStringLiteral("..")))
        return false;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == '.')
            continue;
        if (domain ? !((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-')
                   : !IsAtext(u))
            return false;
    }
    return true;
}

bool HasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// An empty text passes. A space counts as printable, a tab does not.
bool IsPlainPrintable(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// A quoted string, the few characters it cannot hold as they are escaped.
QByteArray QuotedValue(const QString &text)
{
    QByteArray quoted = "\"";
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += '\\';
        // The cast keeps one byte, so the result is of use only for ASCII text; callers test that
        // with IsPlainPrintable.
        quoted += char(c.unicode());
    }
    return quoted + "\"";
}

// A display name as an RFC 5322 phrase: a quoted string when ASCII, encoded
// words otherwise.
QByteArray Phrase(const QString &name)
{
    return IsPlainPrintable(name) ? QuotedValue(name) : EncodeHeaderText(name);
}

// Puts each address after the first on a folded line of its own, which keeps long lists within the
// line limits. The addresses have passed IsPlainAddrSpec and are ASCII, so toLatin1 loses nothing.
QByteArray AddressList(const QList<TAddress> &list)
{
    QByteArray out;
    for (const TAddress &a : list) {
        if (!out.isEmpty())
            out += ",\r\n ";
        out += a.Name.isEmpty() ? a.Addr.toLatin1() : Phrase(a.Name) + " <" + a.Addr.toLatin1() + ">";
    }
    return out;
}

// Cuts the Base64 text into lines of 76 characters, each ended by CR LF: 100 bytes make 136
// characters, a line of 76 and one of 60. Empty input gives empty output.
QByteArray Base64Lines(const QByteArray &bytes)
{
    const QByteArray b64 = bytes.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

// A lone CR, a lone LF and a CR LF pair each become one CR LF; the LF of a pair is skipped so that
// it does not count twice. QuotedPrintable needs this, as it takes only CR LF for a line end.
QByteArray CrLf(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 40);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// RFC 2045 quoted-printable of text whose lines end in CR LF: every line of
// the message stays within 76 characters, whatever the length of a typed
// paragraph (servers refuse lines over 998 bytes), and the bytes decode
// back exactly. The line ends typed stay hard line ends.
QByteArray QuotedPrintable(const QByteArray &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() * 3 + text.size() / 70 * 3 + 2);
    qsizetype lineStart = 0;
    // The "<=" lets a text that ends in CR LF make one more pass over an empty last line, where
    // the loop ends through `last`.
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf("\r\n", lineStart);
        const bool last = lineEnd < 0;
        if (last)
            lineEnd = text.size();
        qsizetype column = 0;
        for (qsizetype i = lineStart; i < lineEnd; ++i) {
            const unsigned char c = static_cast<unsigned char>(text.at(i));
            // A blank at a line's end would be taken off on the way.
            const bool blankAtEnd = (c == ' ' || c == '\t') && i + 1 == lineEnd;
            const bool literal = ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t') && !blankAtEnd;
            const int width = literal ? 1 : 3;
            // Room for the '=' of a soft line break, unless this ends the line.
            if (column + width > (i + 1 == lineEnd ? 76 : 75)) {
                out += "=\r\n";
                column = 0;
            }
            if (literal) {
                out += char(c);
            } else {
                out += '=';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
            column += width;
        }
        if (last)
            break;
        out += "\r\n";
        lineStart = lineEnd + 2;
    }
    return out;
}

// The attachment's file name as RFC 2231 has it: a quoted string when it
// is plain ASCII that fits one line; else the name's bytes in the
// message's charset, percent-encoded, in numbered sections of whole
// characters (readers decode each section on its own), each on a line of
// its own within 78 characters.
QByteArray FileNameParameter(const QString &name)
{
    // Built before the name is known to be ASCII; for any other name the test below drops it.
    // "filename=" and the quotes take 11 characters, so a name of up to 65 without escapes passes.
    const QByteArray plain = "filename=" + QuotedValue(name);
    if (IsPlainPrintable(name) && plain.size() + 2 <= 78)
        return " " + plain;
    const QByteArray charset = CharsetFor(name);
    const bool cp1251 = charset == kCharset;
    static const char hex[] = "0123456789ABCDEF";
    // Only the first section carries the charset and the two apostrophes; the later ones hold
    // nothing but encoded bytes.
    QList<QByteArray> sections{charset + "''"};
    for (qsizetype i = 0; i < name.size();) {
        // A surrogate pair is taken as one character, so its UTF-8 bytes cannot be split between
        // sections.
        const qsizetype len = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QString one = name.mid(i, len);
        QByteArray encoded;
        for (const char byte : cp1251 ? CodePage::ToCp1251(one) : one.toUtf8()) {
            const unsigned char b = static_cast<unsigned char>(byte);
            // The lower bound keeps a zero byte from matching the terminator strchr also searches.
            // Bytes outside the set, such as a space, "%" or an apostrophe, are percent-encoded: a
            // space becomes "%20".
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                (b > 0x20 && b < 0x7F && std::strchr("!#$&+-.^_`{|}~", char(b)))) {
                encoded += char(b);
            } else {
                encoded += '%';
                encoded += hex[b >> 4];
                encoded += hex[b & 15];
            }
        }
        // " filename*NN*=" and the ";" after it leave 60 characters a line.
        if (sections.back().size() + encoded.size() > 60 && !sections.back().endsWith('\''))
            sections.push_back(QByteArray());
        sections.back() += encoded;
        i += len;
    }
    // A single section goes without a number; several are numbered from 0, and the trailing "*"
    // marks each as percent-encoded.
    if (sections.size() == 1)
        return " filename*=" + sections.front();
    QByteArray out;
    for (qsizetype k = 0; k < sections.size(); ++k)
        out += (k ? ";\r\n filename*" : " filename*") + QByteArray::number(k) + "*=" + sections[k];
    return out;
}

QByteArray DateHeader()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Minutes east of UTC. The sign is written apart and hours and minutes come from the absolute
    // value, so -210 gives "-0330" and 330 gives "+0530".
    const int offset = now.offsetFromUtc() / 60;
    // The C locale keeps the day and month names English, as the header requires, whatever the
    // system's language.
    const QLocale c = QLocale::c();
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    return (c.toString(now, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

} // namespace

// Splits at the last "@"; an earlier one then stands in the left part, where IsAtext refuses it.
// An "@" that is missing or comes first fails, and so does a text over 254 characters.
bool IsPlainAddrSpec(const QString &text)
{
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || text.size() > 254)
        return false;
    return IsDotAtom(text.left(at), false) && IsDotAtom(text.mid(at + 1), true);
}

// Blank items between commas are skipped, so an empty text succeeds with an empty list and the
// caller must check for that where an address is required. One bad item refuses the whole list:
// `out` is emptied and `badItem` names the item.
bool ParseAddressList(const QString &text, QList<TAddress> &out, QString *badItem)
{
    out.clear();
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString &raw : items) {
        const QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        TAddress address;
        if (item.endsWith(QLatin1Char('>'))) {
            const qsizetype open = item.lastIndexOf(QLatin1Char('<'));
            QString name = open >= 0 ? item.left(open).trimmed() : QString();
            // The length leaves out both brackets: in "Lab <x>" the size is 7 and "<" stands at 4,
            // which leaves 1 character. Without a "<" the address stays empty and is refused
            // below.
            address.Addr = open >= 0 ? item.mid(open + 1, item.size() - open - 2).trimmed() : QString();
            if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
                name = name.mid(1, name.size() - 2);
            // After the outer quotes are off, a quote or bracket left in the name means the item
            // was malformed; clearing the address lets the common check below refuse it.
            if (name.contains(QLatin1Char('"')) || name.contains(QLatin1Char('<')) || name.contains(QLatin1Char('>')))
                address.Addr.clear();
            address.Name = name;
        } else {
            address.Addr = item;
        }
        if (!IsPlainAddrSpec(address.Addr) || HasLineBreak(address.Name)) {
            if (badItem)
                *badItem = item;
            out.clear();
            return false;
        }
        out.push_back(address);
    }
    return true;
}

QByteArray EncodeHeaderText(const QString &text)
{
    if (IsPlainPrintable(text))
        return text.toLatin1();
    // 42 bytes make 56 Base64 characters: with the charset's wrapping each
    // word stays within the 75 characters RFC 2047 allows. A word holds
    // whole characters only, as the RFC asks, so a UTF-8 sequence is never
    // split between two.
    const QByteArray charset = CharsetFor(text);
    const bool cp1251 = charset == kCharset;
    QByteArray out, word;
    auto flush = [&] {
        if (word.isEmpty())
            return;
        // The words are joined by a folded line; a reader drops the blank between neighbouring
        // encoded words, so none is added to the text.
        if (!out.isEmpty())
            out += "\r\n ";
        // With windows-1251 the wrapping takes 19 characters, so a full word of 56 comes to
        // exactly 75.
        out += "=?" + charset + "?B?" + word.toBase64() + "?=";
        word.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, len);
        const QByteArray bytes = cp1251 ? CodePage::ToCp1251(one) : one.toUtf8();
        // Closes the word before the character that would overfill it: 43 Cyrillic letters in
        // windows-1251 give words of 42 and 1 bytes.
        if (word.size() + bytes.size() > 42)
            flush();
        word += bytes;
        i += len;
    }
    flush();
    return out;
}

// Judged over the whole text: a single character outside code page 1251 moves all of it to UTF-8.
QByteArray CharsetFor(const QString &text)
{
    return CodePage::FitsCp1251(text) ? QByteArray(kCharset) : QByteArray("utf-8");
}

// Must choose as CharsetFor does, because Build declares the body's charset with that and takes
// the bytes from here.
QByteArray EncodeText(const QString &text)
{
    return CharsetFor(text) == kCharset ? CodePage::ToCp1251(text) : text.toUtf8();
}

// `out` is written only at the end, so a refusal leaves it as it was. `error` may be null.
bool Build(const TFields &f, TBuilt &out, QString *error)
{
    auto refuse = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const struct {
        const QString *Value;
        const char16_t *Label;
    } headers[] = {
        {&f.To, u"Куда"},
        {&f.Cc, u"Копия"},
        {&f.Subject, u"Тема"},
        {&f.SenderName, u"Имя отправителя"},
        {&f.SenderAddress, u"Адрес отправителя"},
        {&f.ReplyAddress, u"Адрес для ответа"},
        {&f.AttachmentName, u"Файл"},
    };
    // A line break in one of these values could start a header line of its own, so they are
    // checked before anything is assembled. The error is then just the field's label.
    for (const auto &h : headers)
        if (HasLineBreak(*h.Value))
            return refuse(QString::fromUtf16(h.Label));

    QList<TAddress> to, cc, reply;
    QString bad;
    if (!ParseAddressList(f.To, to, &bad))
        return refuse(QStringLiteral("Неверный адрес в поле \"Куда\": ") + bad);
    if (!ParseAddressList(f.Cc, cc, &bad))
        return refuse(QStringLiteral("Неверный адрес в поле \"Копия\": ") + bad);
    if (!ParseAddressList(f.ReplyAddress, reply, &bad))
        return refuse(QStringLiteral("Неверный адрес для ответа: ") + bad);
    if (!IsPlainAddrSpec(f.SenderAddress))
        return refuse(QStringLiteral("Неверный адрес отправителя: ") + f.SenderAddress);
    // Needed after parsing: a field of nothing but commas and blanks parses without error into an
    // empty list.
    if (to.isEmpty())
        return refuse(QStringLiteral("Не указан адрес назначения"));

    // The "=_" cannot occur in either part: quoted-printable follows "=" with hex digits or a line
    // end, and Base64 has no "_". So neither body can imitate the boundary.
    const QByteArray boundary = "=_VornDesk_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    QByteArray m;
    m += "Date: " + DateHeader() + "\r\n";
    m += "From: " + AddressList({{f.SenderName, f.SenderAddress}}) + "\r\n";
    if (!reply.isEmpty())
        m += "Reply-To: " + AddressList(reply) + "\r\n";
    m += "To: " + AddressList(to) + "\r\n";
    if (!cc.isEmpty())
        m += "Cc: " + AddressList(cc) + "\r\n";
    m += "Subject: " + EncodeHeaderText(f.Subject) + "\r\n";
    // The sender's domain forms the right half; IsPlainAddrSpec has already made sure there is an
    // "@" to cut at.
    m += "Message-ID: <" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "."
        + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "@"
        + f.SenderAddress.mid(f.SenderAddress.lastIndexOf(QLatin1Char('@')) + 1).toLatin1() + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=" + CharsetFor(f.Body) + "\r\n";
    m += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    // The last CR LF belongs to the boundary that follows, not to the text.
    m += QuotedPrintable(CrLf(EncodeText(f.Body))) + "\r\n";
    // The name the standard gives goes with the disposition; the type keeps
    // it as encoded words inside quotes, which the standard does not allow
    // but which mail readers that know no other form look for there.
    const QByteArray name = IsPlainPrintable(f.AttachmentName) ? QuotedValue(f.AttachmentName)
                                                                : "\"" + EncodeHeaderText(f.AttachmentName) + "\"";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: application/octet-stream;\r\n name=" + name + "\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "Content-Disposition: attachment;\r\n" + FileNameParameter(f.AttachmentName) + "\r\n\r\n";
    // Ends its last line itself, so the closing boundary starts on a new line without another CR
    // LF.
    m += Base64Lines(f.Attachment);
    m += "--" + boundary + "--\r\n";

    out.Message = m;
    out.EnvelopeFrom = f.SenderAddress;
    // The transport delivers to this list, not to the headers, so the copy addresses must be added
    // as well. An address given twice stays twice.
    out.EnvelopeTo.clear();
    for (const TAddress &a : to)
        out.EnvelopeTo << a.Addr;
    for (const TAddress &a : cc)
        out.EnvelopeTo << a.Addr;
    return true;
}

} // namespace MailMessage
