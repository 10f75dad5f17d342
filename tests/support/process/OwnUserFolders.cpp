// Every test program runs with user folders of its own. The suite runs many
// programs at once, and two runs of the suite may run side by side (two
// build folders, two users): what one leaves in the user's folders (the
// password key, the file dialog's last folder, the settings kept there, the
// program's single-instance socket in the runtime folder, Qt's own runtime
// folder /tmp/runtime-<user> where there is none) must not reach another,
// nor the user's real ones. Its temporary folder is its own too: a test that
// looks at the temporary folder as a whole (what an extraction left there)
// sees its own program's files alone, never what other test programs or the
// user's own VornDesk make there meanwhile. CTest runs each test in a
// program of its own, so each test has one of its own. Linked into each test
// program, so it is in place before any test runs.
//
// A test program that a test starts again as a child may be killed (that is
// what some tests do to it): it cannot remove what it made. So a child makes
// its folders inside its parent's, and its temporary folder inside its
// parent's temporary folder, and the parent removes them with its own at its
// end. Sockets are made in these folders, whose paths the system keeps short
// (108 bytes): the names stay short.
#include "platform/ProcessEnd.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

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
                OwnTemp(QDir::tempPath() + QStringLiteral("/child-XXXXXX"));
        } else {
            OwnTemp(QDir::tempPath() + QStringLiteral("/tmp-XXXXXX"));
            Own("HOME");
            // Private, as the runtime folder must be to be used at all.
            const QString runtime = Own("XDG_RUNTIME_DIR");
            if (!runtime.isEmpty())
                ::chmod(QFile::encodeName(runtime).constData(), 0700);
        }
        // Where the children this program starts make theirs.
        qputenv(kParentVar, QFile::encodeName(Root.path()));
        qputenv(kParentTempVar, QFile::encodeName(QDir::tempPath()));
        ProcessEnd::AtEnd([this] {
            if (Temp)
                Temp->remove();
            Root.remove();
        });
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

    void OwnTemp(const QString &pattern)
    {
        auto temp = std::make_unique<QTemporaryDir>(pattern);
        if (!temp->isValid())
            return;
        // Tests that run a piece as another user (root's tests) hand it
        // files of theirs in here, as they would in the system's temporary
        // folder: others may pass through, but not list it.
        ::chmod(QFile::encodeName(temp->path()).constData(), 0711);
        qputenv("TMPDIR", QFile::encodeName(temp->path()));
        Temp = std::move(temp);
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
    std::unique_ptr<QTemporaryDir> Temp;
};

const TOwnUserFolders gOwnUserFolders;

} // namespace
