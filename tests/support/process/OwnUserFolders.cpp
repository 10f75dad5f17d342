// Every test program runs with user folders of its own. The suite runs many
// programs at once, and what one leaves in the user's folders (the password
// key, the file dialog's last folder, the settings kept there) must not reach
// another, nor the user's real ones. Linked into each test program, so it is
// in place before any test runs.
#include "platform/ProcessEnd.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

namespace {

class TOwnUserFolders {
public:
    TOwnUserFolders()
    {
        if (!Root.isValid())
            return;
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            const QString folder = Root.path() + QLatin1Char('/') + QLatin1String(name);
            if (QDir().mkpath(folder))
                qputenv(name, QDir::toNativeSeparators(folder).toLocal8Bit());
        }
        ProcessEnd::AtEnd([this] { Root.remove(); });
    }

private:
    QTemporaryDir Root{QDir::tempPath() + QStringLiteral("/vorndesk-user-XXXXXX")};
};

const TOwnUserFolders gOwnUserFolders;

} // namespace
