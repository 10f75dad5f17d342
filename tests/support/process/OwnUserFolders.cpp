// Every test program runs with user folders of its own. The suite runs many
// programs at once, and two runs of the suite may run side by side (two
// build folders, two users): what one leaves in the user's folders (the
// password key, the file dialog's last folder, the settings kept there, the
// program's single-instance socket in the runtime folder, Qt's own runtime
// folder /tmp/runtime-<user> where there is none) must not reach another,
// nor the user's real ones. Linked into each test program, so it is in place
// before any test runs.
#include "platform/ProcessEnd.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class TOwnUserFolders {
public:
    TOwnUserFolders()
    {
        if (!Root.isValid())
            return;
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            Own(name);
        // A test program started by a test keeps the home and runtime folder
        // it was given: its parent's own, or those the test chose for it.
        if (!qEnvironmentVariableIsSet("VORN_TEST_CHILD")) {
            Own("HOME");
            // Private, as the runtime folder must be to be used at all.
            const QString runtime = Own("XDG_RUNTIME_DIR");
            if (!runtime.isEmpty())
                ::chmod(QFile::encodeName(runtime).constData(), 0700);
        }
        ProcessEnd::AtEnd([this] { Root.remove(); });
    }

private:
    // A folder of this program's own for the variable `name`; its path, or
    // empty when it could not be made (the variable is left then).
    QString Own(const char *name)
    {
        const QString folder = Root.path() + QLatin1Char('/') + QLatin1String(name);
        if (!QDir().mkpath(folder))
            return {};
        qputenv(name, QDir::toNativeSeparators(folder).toLocal8Bit());
        return folder;
    }

    QTemporaryDir Root{QDir::tempPath() + QStringLiteral("/vorndesk-user-XXXXXX")};
};

const TOwnUserFolders gOwnUserFolders;

} // namespace
