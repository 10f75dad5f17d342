#pragma once
// Splits one line of 8-bit text into tokens by character class. The settings
// reader and the full-ECG label reader both use mode 2, in which punctuation
// stands alone, Latin letters/digits/"_" form words and the upper half of the
// code page (Cyrillic) forms words of its own.
#include <QByteArray>

class TWords {
public:
    explicit TWords(int mode = 2);

    void SetMode(int mode);
    void SetText(const QByteArray &text);
    void SetPos(int index);

    // 's' skipped control, 'p' blank, 'e' CR, 'o' punctuation, 'x' upper half, 'c' word.
    char GetCharClass(unsigned char byte) const { return m_class[byte]; }
    // LF bytes are stepped over; 0 at the end of the text or at a zero byte.
    char PeekChar();
    char NextChar();

    QByteArray GetToken();
    bool IsBlank(const QByteArray &text) const;
    QByteArray GetWord();
    // The text from the cursor to its end (or a zero byte); the cursor stays.
    QByteArray GetRest() const;

private:
    QByteArray m_text;
    int m_pos = 0;
    char m_class[256];
};
