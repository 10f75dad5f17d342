#pragma once
// One rule for every file name built from outside text (a typed patient
// name, a patient file, a card field): such text must never change which
// folder a file lands in.
#include <QString>

// Replaces "/", "\", NUL and control characters with "_", strips leading
// dots and trailing blanks, and gives "_" when nothing is left. With a
// `maxLength` above 0 the result is cut to that many characters (and
// stripped again, so a cut never ends in a blank).
QString SanitizeFileName(const QString &name, int maxLength = 0);

// `folder` + the sanitised `name`. False (and `path` empty) when the result
// would not lie directly in `folder`.
bool FileInFolder(const QString &folder, const QString &name, QString &path);
