#pragma once
// What the first bytes of an XML file tell of it before it is read on: the
// root element, and which exam the card holds. A folder of cards also holds
// recordings, exports and documents; only a file whose root is "Карта" is
// read further, and a card of a kind the chooser does not show only as far
// as its exam element. The scan walks the markup without building anything
// and takes its bytes a piece at a time, so the reader can stop between
// pieces.
#include <QByteArrayView>

namespace CardHeadScan {

enum class TKind {
    NeedMore, // the bytes so far tell nothing yet
    NoCard,   // not a card's markup: read no further
    Ecg,      // root "Карта" whose first exam is "Исследование_экг"
    Pres      // root "Карта" whose first exam is "Исследование_давления"
};

// Where a scan stands between pieces: it resumes at Pos, always the start of
// a piece of markup not yet taken.
struct TState {
    qsizetype Pos = 0;
    int Depth = 0; // 0 before the root, 1 among the root's children
    bool RootSeen = false;
};

// Scans `bytes` (the file from its first byte, as far as read) on from
// `state`. `complete`: no more bytes will come, so what is still open is no
// card. Names match in UTF-8 and in code page 1251, as blood-pressure cards
// may be written in either.
TKind Scan(QByteArrayView bytes, bool complete, TState &state);

} // namespace CardHeadScan
