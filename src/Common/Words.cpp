/*
 * Sorts bytes into classes through a 256-entry table and cuts text into runs of one class.
 * PeekChar and NextChar move a shared cursor, GetToken builds on them, and GetWord drops blank
 * tokens. SetText rewinds the cursor, so SetPos has to come after it.
 */
#include "Words.h"

TWords::TWords(int mode)
{
    SetMode(mode);
}

void TWords::SetMode(int mode)
{
    for (int b = 0; b < 256; ++b) {
        char k;
        if (b == 9 || b == 32)
            k = 'p';
        else if (b == 13)
            k = 'e';
        else if (b < 32)
            k = 's';
        else if (mode != 2)
            k = 'c';
        else if ((b >= 33 && b <= 47) || (b >= 58 && b <= 64) || (b >= 91 && b <= 94) || b == 96
                 || (b >= 123 && b <= 127))
            k = 'o';
        else if (b >= 128)
            k = 'x';
        else
            k = 'c';
        m_class[b] = k;
    }
}

void TWords::SetText(const QByteArray &text)
{
    m_text = text;
    m_pos = 0;
}

void TWords::SetPos(int index)
{
    m_pos = index < 0 ? 0 : index;
}

char TWords::PeekChar()
{
    // Even peeking moves the cursor past line feeds, so a run continues across one: "ab", LF, "cd"
    // gives "abcd".
    while (m_pos < m_text.size() && m_text[m_pos] == '\n')
        ++m_pos;
    if (m_pos >= m_text.size())
        return 0;
    return m_text[m_pos];
}

char TWords::NextChar()
{
    const char c = PeekChar();
    // The cursor stays on a zero byte, so each later read ends there until SetPos or SetText moves
    // it.
    if (c != 0)
        ++m_pos;
    return c;
}

QByteArray TWords::GetToken()
{
    char c;
    while ((c = PeekChar()) != 0 && GetCharClass(static_cast<unsigned char>(c)) == 's')
        NextChar();
    QByteArray token;
    if (c == 0)
        return token;
    const char kind = GetCharClass(static_cast<unsigned char>(c));
    token.append(NextChar());
    if (kind == 'o' || kind == 'e') {
        // "<<" and ">>" are the only two-character punctuation tokens.
        if ((c == '<' || c == '>') && PeekChar() == c)
            token.append(NextChar());
        return token;
    }
    // In mode 2 "ab=12" gives "ab", "=" and "12"; a skipped control byte also ends a run.
    while ((c = PeekChar()) != 0 && GetCharClass(static_cast<unsigned char>(c)) == kind)
        token.append(NextChar());
    return token;
}

bool TWords::IsBlank(const QByteArray &text) const
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (GetCharClass(static_cast<unsigned char>(c)) != 'p')
            return false;
    return true;
}

QByteArray TWords::GetWord()
{
    for (;;) {
        QByteArray t = GetToken();
        if (t.isEmpty() || !IsBlank(t))
            return t;
    }
}

QByteArray TWords::GetRest() const
{
    if (m_pos >= m_text.size())
        return {};
    // Copied as it stands: line feeds and control bytes that GetToken would drop are kept here.
    QByteArray rest = m_text.mid(m_pos);
    const qsizetype zero = rest.indexOf('\0');
    if (zero >= 0)
        rest.truncate(zero);
    return rest;
}
