#include "CardHeadScan.h"

#include "Common/CodePage.h"

#include <QByteArray>
#include <QString>

#include <string_view>

namespace CardHeadScan {

namespace {

// A name in both encodings a card may be written in.
struct TName {
    explicit TName(const QString &name) : Utf8(name.toUtf8()), Cp1251(CodePage::ToCp1251(name)) {}
    bool Is(std::string_view bytes) const
    {
        return bytes == std::string_view(Utf8.constData(), size_t(Utf8.size()))
               || bytes == std::string_view(Cp1251.constData(), size_t(Cp1251.size()));
    }
    QByteArray Utf8, Cp1251;
};

const TName &CardRoot()
{
    static const TName name(QStringLiteral("Карта"));
    return name;
}
const TName &EcgExam()
{
    static const TName name(QStringLiteral("Исследование_экг"));
    return name;
}
const TName &PresExam()
{
    static const TName name(QStringLiteral("Исследование_давления"));
    return name;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr size_t npos = std::string_view::npos;

// Whether `text` starts at `pos`: yes, no, or too few bytes to tell.
enum class TStarts { Yes, No, Short };
TStarts StartsAt(std::string_view s, size_t pos, std::string_view text)
{
    const std::string_view rest = s.substr(pos, text.size());
    if (rest.size() < text.size())
        return text.substr(0, rest.size()) == rest ? TStarts::Short : TStarts::No;
    return rest == text ? TStarts::Yes : TStarts::No;
}

// Offset just past `end` searched from `from`; npos while it is not there yet.
size_t PastText(std::string_view s, size_t from, std::string_view end)
{
    const size_t at = s.find(end, from);
    return at == npos ? npos : at + end.size();
}

// The '>' that closes markup begun before `from`: quoted values may hold '>'
// and '/', and a document type's internal subset (within brackets) may hold
// '>'. `last` gets the last character before it outside quotes and blanks
// ('/' for a tag that closes itself). npos while it is not there yet.
size_t ClosingBracket(std::string_view s, size_t from, char &last)
{
    int brackets = 0;
    last = 0;
    for (size_t i = from; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            i = s.find(c, i + 1);
            if (i == npos)
                return npos;
            last = c;
        } else if (c == '>' && brackets <= 0) {
            return i;
        } else if (!IsSpace(c)) {
            brackets += c == '[' ? 1 : c == ']' ? -1 : 0;
            last = c;
        }
    }
    return npos;
}

// A start tag at `pos` ('<' then its name): its name, whether it closes
// itself and the offset past its '>'. False while the tag is not whole;
// `bad` when it is no tag at all.
bool StartTag(std::string_view s, size_t pos, std::string_view &name, bool &selfClosing, size_t &past, bool &bad)
{
    size_t i = pos + 1;
    while (i < s.size() && !IsSpace(s[i]) && s[i] != '/' && s[i] != '>')
        ++i;
    if (i == s.size())
        return false;
    name = s.substr(pos + 1, i - pos - 1);
    if (name.empty() || name.front() == '<' || name.front() == '=') {
        bad = true;
        return false;
    }
    char last = 0;
    const size_t close = ClosingBracket(s, i, last);
    if (close == npos)
        return false;
    selfClosing = last == '/';
    past = close + 1;
    return true;
}

// Past a document type declaration at `pos` (after "<!DOCTYPE").
size_t PastDoctype(std::string_view s, size_t pos)
{
    char last = 0;
    const size_t close = ClosingBracket(s, pos, last);
    return close == npos ? npos : close + 1;
}

// Comments and processing instructions at `pos` (a '<'), and before the
// root a document type, after it CDATA: past them, npos while unfinished;
// `kind` No when `pos` holds none of them, Short when too few bytes tell.
size_t PastAside(std::string_view s, size_t pos, bool prolog, TStarts &kind)
{
    static constexpr std::pair<std::string_view, std::string_view> kAsides[] = {
        {"<?", "?>"}, {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<!DOCTYPE", ">"}};
    bool shortSeen = false;
    for (const auto &[open, close] : kAsides) {
        if (prolog ? open == "<![CDATA[" : open == "<!DOCTYPE")
            continue;
        const TStarts starts = StartsAt(s, pos, open);
        if (starts == TStarts::Yes) {
            kind = TStarts::Yes;
            return open == "<!DOCTYPE" ? PastDoctype(s, pos + open.size()) : PastText(s, pos + open.size(), close);
        }
        shortSeen = shortSeen || starts == TStarts::Short;
    }
    kind = shortSeen ? TStarts::Short : TStarts::No;
    return npos;
}

} // namespace

TKind Scan(QByteArrayView bytes, bool complete, TState &state)
{
    const std::string_view s(bytes.data(), size_t(bytes.size()));
    const TKind more = complete ? TKind::NoCard : TKind::NeedMore;
    size_t pos = size_t(state.Pos);
    if (pos == 0) {
        const TStarts bom = StartsAt(s, 0, "\xEF\xBB\xBF");
        if (bom == TStarts::Short && !s.empty())
            return more;
        if (bom == TStarts::Yes)
            state.Pos = qsizetype(pos = 3);
    }
    while (!state.RootSeen) {
        while (pos < s.size() && IsSpace(s[pos]))
            ++pos;
        state.Pos = qsizetype(pos);
        if (pos + 1 >= s.size())
            return more;
        if (s[pos] != '<')
            return TKind::NoCard;
        TStarts aside = TStarts::No;
        size_t past = PastAside(s, pos, true, aside);
        if (aside == TStarts::Short || (aside == TStarts::Yes && past == npos))
            return more;
        if (aside == TStarts::Yes) {
            pos = past;
            continue;
        }
        if (s[pos + 1] == '!' || s[pos + 1] == '/')
            return TKind::NoCard;
        std::string_view name;
        bool selfClosing = false, bad = false;
        if (!StartTag(s, pos, name, selfClosing, past, bad))
            return bad ? TKind::NoCard : more;
        // An empty root holds no exam.
        if (!CardRoot().Is(name) || selfClosing)
            return TKind::NoCard;
        state.RootSeen = true;
        state.Depth = 1;
        state.Pos = qsizetype(pos = past);
    }
    for (;;) {
        const size_t lt = s.find('<', pos);
        if (lt == npos) {
            state.Pos = qsizetype(s.size()); // text: nothing in it to come back to
            return more;
        }
        pos = lt;
        state.Pos = qsizetype(pos);
        if (pos + 1 >= s.size())
            return more;
        TStarts aside = TStarts::No;
        size_t past = PastAside(s, pos, false, aside);
        if (aside == TStarts::Short || (aside == TStarts::Yes && past == npos))
            return more;
        if (aside == TStarts::Yes) {
            pos = past;
            continue;
        }
        if (s[pos + 1] == '!')
            return TKind::NoCard;
        if (s[pos + 1] == '/') {
            past = s.find('>', pos + 2);
            if (past == npos)
                return more;
            pos = past + 1;
            // The root closed without an exam in it.
            if (--state.Depth <= 0)
                return TKind::NoCard;
            continue;
        }
        std::string_view name;
        bool selfClosing = false, bad = false;
        if (!StartTag(s, pos, name, selfClosing, past, bad))
            return bad ? TKind::NoCard : more;
        if (state.Depth == 1) {
            if (EcgExam().Is(name))
                return TKind::Ecg;
            if (PresExam().Is(name))
                return TKind::Pres;
        }
        if (!selfClosing)
            ++state.Depth;
        pos = past;
    }
}

} // namespace CardHeadScan
