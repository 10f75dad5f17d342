#pragma once
// Text drawn for a memo from every plane and class of code points (letters
// of several scripts, controls, combining marks, format characters, private
// use, the 66 noncharacters, halves of surrogate pairs, unassigned code
// points, and UTF-8 that encodes surrogates one by one, as CESU-8 does),
// typed key by key, pasted or committed by an input method, and what the memo must make of it: taken and
// given back code point for code point (its line ends as line feeds), or
// refused with the box that names exactly what it cannot keep. The oracle
// is written from the stores' rules, not from the program's check.
#include "Common/TypedText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QPlainTextEdit;

namespace MemoDraws {

struct TDraw {
    QString Text;           // what reaches the memo
    bool Typed;             // key by key, else pasted whole
    QByteArray Bytes;       // pasted as these bytes of "text/plain" (CESU-8), when not empty
    bool Committed = false; // not pasted but committed whole by an input method
    QString Name() const;
};

// Each of the 66 noncharacters once, typed and pasted, then `count` seeded
// draws of one to six code points.
QList<TDraw> Draws(unsigned seed, int count);

// What a memo of `store` must do with `draw`: the text it adds, and the
// boxes it shows (typed: one a refused key; pasted: one naming every
// refused character, the text then not taken).
struct TExpected {
    QString Added;
    QStringList Boxes;
};
TExpected Expected(const TDraw &draw, TypedText::TStore store);

// Puts the draw at the end of the memo, as typed or pasted.
void Enter(QPlainTextEdit *memo, const TDraw &draw);

// The code points of a text, as hex, for a failure's message.
std::string Codes(const QString &text);

} // namespace MemoDraws
