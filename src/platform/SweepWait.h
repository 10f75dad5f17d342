#pragma once
// A card's files while a sweep puts a cut-off save of them right (see
// OwnFiles): the sweep finishes or undoes the save file by file, so for a
// moment the card's name may be empty, or a set may hold new and old files
// together. An open or a save of a card waits here until no sweep is at
// work on its files: none holds the lock of a list that names them in a
// save (a sweep of this program's start or of another program's; a program
// still saving them holds its own), and this program's start is not yet to
// come to such a list. A sweep of another program, whatever its settings
// folder and on whatever computer, is known by the card's lock (CardLock).
#include <QString>

#include <functional>

namespace SweepWait {

// This program's start sweeps what ended programs left, from Begun to Ended.
void Begun();
void Ended();

// Whether a sweep may be at work on the files of the card at `path` now (a
// legacy set's files are those of its name with any extension).
bool Unsettled(const QString &path);

// Waits until no sweep is at work on the card at `path`, looking again now
// and then; true then, false as soon as `goOn` (asked between the looks)
// says no. `waiting` is told once, when the wait begins.
bool UntilSettled(const QString &path, const std::function<bool()> &goOn = {},
                  const std::function<void()> &waiting = {});

// What a wait for the card at `path` tells the user: a sweep finishing a
// save that was cut off, or (`sweep` false) another program's save; on its
// second line, the card.
QString WaitText(const QString &path, bool sweep = true);

// This program's start left the card at `card` for a later try (`left`;
// another program held it), or has come back to it: while left, an open
// of it waits for no sweep of this program's (only for another program's,
// by the card's lock).
void LeftForLater(const QString &card, bool left);

// This program's start is putting the card at `card` right (empty: none
// now): told to the watcher, which shows it while it lasts.
void Working(const QString &card);
void SetWorkingWatcher(std::function<void(const QString &card)> watcher);

// Tests: told when a wait begins (the card was not settled at the first
// look); whether this program's start is still sweeping.
void SetWaitingForTest(std::function<void(const QString &path)> waiting);
bool SweepingForTest();

} // namespace SweepWait
