#pragma once
// File names made from outside text (a typed patient name, a recorder's
// texts, a host's patient file) must stay one name inside the folder the user
// chose: separators, NUL and control characters become "_", leading dots and
// trailing blanks go, and an empty result is "_".
#include <QString>

QString SafeFileNameComponent(const QString &name);

// `folder` + the safe form of `name`. False (and `path` empty) when the result
// would not lie directly in `folder`.
bool FileInFolder(const QString &folder, const QString &name, QString &path);
