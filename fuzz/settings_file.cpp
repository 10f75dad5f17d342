// The settings file: whatever the reader makes of the bytes, the writer must
// put down so that it reads back equal.
#include "Common/ConfigFileFormat.h"
#include "Common/ConfigUnit.h"
#include "platform/PasswordProtect.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Clear passwords are sealed on writing: with a key of the run's own,
    // made before the first input so that every input meets the same key.
    static QTemporaryDir keys;
    static const bool keySet = [] {
        PasswordProtect::SetKeyFilePath(keys.path() + QStringLiteral("/settings.key"));
        QString sealed;
        return PasswordProtect::Protect(QStringLiteral("x"), sealed, QStringLiteral("MailPassword"));
    }();
    if (!keySet)
        abort();

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString unread = UnreadablePasswordsWarning(bytes);
    TConfigFile first;
    LoadSettingsFromBytes(first, bytes);
    // Written over itself, a stored password the key cannot open stays as
    // it was, and every other one can be read.
    if (UnreadablePasswordsWarning(SettingsToBytes(first, bytes)) != unread) {
        fprintf(stderr, "unreadable passwords changed by a save\n");
        abort();
    }
    const QByteArray written = SettingsToBytes(first);
    TConfigFile second;
    LoadSettingsFromBytes(second, written);
    if (!(second == first)) {
        fprintf(stderr, "settings differ after a round trip; written:\n%s\n", written.constData());
        abort();
    }
    if (SettingsToBytes(second) != written && first.Mail.MailPassword.isEmpty() && first.Mail.ProxyPassword.isEmpty())
        abort();
    return 0;
}
