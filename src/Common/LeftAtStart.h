#pragma once
// At the program's start: what a program that ended without its own end (a
// crash, a kill, a logout) left of its files is swept, off the window's
// thread (its files may lie on a share that does not answer), and the user
// is told of each save that was cut off and how it was put right.
#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

namespace LeftAtStart {

// Starts the sweep; its box comes over `window` once it is done (none when
// nothing was found). What the box names is told (Told) once it has been
// shown: a program ended before names it again at the next start.
void Sweep(QWidget *window);

// The box's text for the sweep's texts (empty: no box).
QString BoxText(const QStringList &texts);

// A file holding the user's edit that the user is yet to be told of, noted
// for the next start until told (a program ended first never tells):
// - a received archive's card kept in a file of its own, the archive
//   unchanged;
// - a card saved beside whose recording is being copied beside it (its
//   name beside the card, and where it lies).
// 0 where nothing was noted.
uint64_t NoteKept(const QString &archive, const QString &kept);
uint64_t NoteCarry(const QString &card, const QString &recording, const QString &from);
// - the voice notes of that recording being copied beside the card.
uint64_t NoteNotesCarry(const QString &card, const QString &notes, const QString &from);
// The box naming it has been shown (a program ending at the system's
// word shows none: the note stays for the next start).
void Told(uint64_t note);
// Nothing is left to tell (the recording reached its name).
void Drop(uint64_t note);

} // namespace LeftAtStart
