// Every test program runs with user folders of its own. The suite runs many
// programs at once, and two runs of the suite may run side by side (two
// build folders, two users): what one leaves in the user's folders (the
// password key, the file dialog's last folder, the settings kept there, the
// program's single-instance socket in the runtime folder, Qt's own runtime
// folder /tmp/runtime-<user> where there is none) must not reach another,
// nor the user's real ones. Linked into each test program, so it is in place
// before any test runs.
//
// A test program that a test starts again as a child may be killed (that is
// what some tests do to it): it cannot remove what it made. So a child makes
// its folders, and its temporary folder with all it puts there, inside its
// parent's, and the parent removes them with its own at its end.
#include "platform/ProcessEnd.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class TOwnUserFolders {
public:
    TOwnUserFolders()
        : Root(Inside() + QStringLiteral("-XXXXXX"))
    {
        if (!Root.isValid())
            return;
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            Own(name);
        // A test program started by a test keeps the home and runtime folder
        // it was given: its parent's own, or those the test chose for it.
        // Its temporary folder is its own, unless the test chose one.
        if (IsChild()) {
            if (QDir::tempPath() == qEnvironmentVariable(kParentTempVar))
                Own("TMPDIR");
        } else {
            Own("HOME");
            // Private, as the runtime folder must be to be used at all.
            const QString runtime = Own("XDG_RUNTIME_DIR");
            if (!runtime.isEmpty())
                ::chmod(QFile::encodeName(runtime).constData(), 0700);
        }
        // Where the children this program starts make theirs.
        qputenv(kParentVar, QFile::encodeName(Root.path()));
        qputenv(kParentTempVar, QFile::encodeName(QDir::tempPath()));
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

    static constexpr const char *kParentVar = "VORN_TEST_PARENT_FOLDER";
    static constexpr const char *kParentTempVar = "VORN_TEST_PARENT_TEMP";

    static bool IsChild() { return qEnvironmentVariableIsSet("VORN_TEST_CHILD"); }

    // The start of the root's name: in the parent's folder for a child that
    // has one, else in the temporary folder.
    static QString Inside()
    {
        if (IsChild()) {
            const QString parent = qEnvironmentVariable(kParentVar);
            if (!parent.isEmpty() && QFileInfo(parent).isDir())
                return parent + QStringLiteral("/child");
        }
        return QDir::tempPath() + QStringLiteral("/vorndesk-user");
    }

    QTemporaryDir Root;
};

const TOwnUserFolders gOwnUserFolders;

} // namespace
