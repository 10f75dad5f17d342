#pragma once
// The saves of a card window, run off the window's thread: the same writes
// as AtomicSave's, with a last word asked right before the first rename, so
// that a save the user stopped while its share held it puts nothing in
// place and the card's file stays as it was.
#include "AtomicSave.h"

#include <functional>

namespace StoppableSave {

// AtomicSave::WriteFile; `beforePlace` (when given) false abandons the save
// with nothing put in place.
// `underLock`: a card's save (AtomicSave::TUnderLock).
bool WriteFile(const QString &path, const QByteArray &bytes, QString *error,
               const std::function<bool()> &beforePlace, AtomicSave::TUnderLock *underLock = nullptr);

// AtomicSave::WriteFiles, with the same last word before the set's first rename.
bool WriteFiles(const AtomicSave::TFileSet &files, QString *failedPath, QString *error,
                const std::function<bool()> &beforePlace, AtomicSave::TUnderLock *underLock = nullptr);

} // namespace StoppableSave
