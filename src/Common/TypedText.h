#pragma once
// What a text field takes, decided by where its text is stored: a card or
// settings text kept in a single-byte code page holds only that page's
// characters, and a one-line field lands in a line-based file (the label
// lines of a card, the settings file, an archive's description), where a
// line feed would start a record the user never made. Text is refused as
// it is typed or pasted, never changed on its way to the file.
#include <QList>
#include <QString>
#include <QStringView>

namespace TypedText {

// What the stored format of a field holds.
enum class TStore {
    Unicode, // any character (a file name, a password)
    // An XML card (".vorn", ".bpm"), XML 1.0: every character but the C0
    // controls other than tab, line feed and carriage return, and U+FFFE,
    // U+FFFF, which no XML 1.0 reader takes, even as character references
    // (and NUL ends a text).
    Xml10,
    Cp1251,  // card texts and the settings file
    Cp866,   // the legacy card header
    // A new card's header, made from 1251 text turned into 866: what both
    // code pages hold.
    Cp1251To866
};

// The characters of `text` the field refuses, each once, in the order they
// come: control characters (line feeds, tabs and the like) in a one-line
// field, the C0 controls other than tab, line feed and carriage return in
// any field, and every other character the stored format cannot hold,
// whatever its class (a C1 control such as U+0085, a line separator, a
// byte order mark in a code page). A memo makes a line break of a
// paragraph separator, as of a line feed: it keeps that in any store.
// Empty when the text is taken whole.
QString Refused(const QString &text, TStore store, bool oneLine);

// The code points of `text` as they stand: half a surrogate pair without
// its other half is itself (QString::toUcs4 makes it U+FFFD, which a store
// holds, while what is written is a "?").
QList<char32_t> CodePoints(QStringView text);

// What a memo refuses of `text`, each once, in the order they come: what its
// store cannot hold (Refused), and what the memo's document cannot give back
// as typed, whatever the store: the 66 noncharacters (U+FDD0 and U+FDD1 the
// document takes for frame marks and stores a line break in their place,
// and none of them is text anyone reads) and halves of surrogate pairs,
// which no encoding of a file or a mail writes. A line end (a line feed, a
// carriage return, a paragraph separator) is the memo's own line break.
QList<char32_t> MemoRefused(const QString &text, TStore store);

// A memo's text as its store is to keep it, from the raw text of its
// document (QTextDocument::toRawText): the document's paragraph breaks
// (U+2029, and the frame marks a plain memo never holds) become line feeds;
// every other character stays as typed, a no-break space and a line
// separator (U+2028) among them. (The document's plain text makes a space
// and a line feed of those two: the store would not keep what the memo
// shows.)
QString MemoStoredText(QString raw);

// The refused characters as a box names them (a line feed by its name).
QString ShownList(const QString &refused);
QString ShownList(const QList<char32_t> &refused);

// The box that tells why typed or pasted text was not taken.
QString RefusedText(const QString &refused);
QString RefusedText(const QList<char32_t> &refused);

} // namespace TypedText
