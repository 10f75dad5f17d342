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
    // Clear passwords are sealed on writing: with a key of the run's own.
    static QTemporaryDir keys;
    static const bool keySet = [] {
        PasswordProtect::SetKeyFilePath(keys.path() + QStringLiteral("/settings.key"));
        return true;
    }();
    (void)keySet;

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // With a usable key every sealed password can at least be tried: nothing
    // to report at start-up.
    if (PasswordProtect::KeyUsable() && !UnreadablePasswordsWarning(bytes).isEmpty())
        abort();
    TConfigFile first;
    LoadSettingsFromBytes(first, bytes);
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
