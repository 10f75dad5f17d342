#pragma once
// The program talks Russian also when the system fails it: every cause that
// comes from errno (or from a Qt file error) is told in the program's own
// words, a full disk as a full disk wherever it happens.
#include <QFileDevice>
#include <QString>

namespace SystemErrorText {

// The cause for an errno value: "недостаточно места на диске", "нет прав
// доступа", ...; an errno the program has no words for gives
// "системная ошибка N".
QString ForErrno(int err);

// The same for what a QFile reported: its errno where Qt kept one in the
// error string's place (Qt does not expose errno), else by its error kind.
QString ForFile(const QFileDevice &file);

} // namespace SystemErrorText
