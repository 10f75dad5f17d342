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
// end. A child leaves its user folders there at its own end as well: the
// program's list of its own files is in its settings folder, and a thread of
// the program that a share lets go just then may still write that list while
// the folder is being removed. The removal then fails half-way, the folder
// stays without the list, and the remover the program started at its end,
// finding the folder and no list, takes it that nothing was left, as the
// program's own settings folder, which outlives the program, would tell it.
// Sockets are made in these folders, whose paths the system keeps short
// (108 bytes): the names stay short.
//
// What a test leaves in the temporary folder is a fault the run must see,
// though the folder goes with the program: at its end, after every other
// clean-up, anything still in it (but the folders of the children it
// started) is named on the error stream and, where VORN_TEST_LEFT names a
// folder (the suite's runner gives one), in a note left there, which fails
// the run.
#include "platform/ProcessEnd.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class TOwnUserFolders {
public:
    TOwnUserFolders()
        : InParent(!ParentFolder().isEmpty()), Root(Inside() + QStringLiteral("-XXXXXX"))
    {
        if (!Root.isValid())
            return;
        // Nor at an end other than the test program's own.
        Root.setAutoRemove(!InParent);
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
            if (Temp) {
                // A child's folder is its test's to look at: what the
                // program under test leaves there is often what it checks.
                if (!IsChild())
                    TellLeft();
                Temp->remove();
            }
            // A child's are its parent's to remove (see above).
            if (!InParent)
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

    // Names what the program's tests left in its temporary folder, where
    // anything is left.
    void TellLeft() const
    {
        const QDir temp(Temp->path());
        QStringList left;
        for (const QFileInfo &entry :
             temp.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            // A child's own folder: a child that was killed could not remove it.
            static const QRegularExpression child(QStringLiteral("^child-[A-Za-z0-9]{6}$"));
            if (entry.isDir() && !entry.isSymLink() && child.match(entry.fileName()).hasMatch())
                continue;
            left << entry.fileName() + (entry.isDir() && !entry.isSymLink() ? QStringLiteral("/") : QString());
        }
        if (left.isEmpty())
            return;
        const std::string text = std::string(program_invocation_name) + " --gtest_filter=" + GTEST_FLAG_GET(filter)
                                 + " left in its temporary folder " + QFile::encodeName(temp.path()).toStdString()
                                 + ": " + left.join(QStringLiteral(", ")).toLocal8Bit().toStdString() + "\n";
        std::fputs(text.c_str(), stderr);
        const QByteArray notes = qgetenv(kLeftVar);
        if (notes.isEmpty())
            return;
        QByteArray note = notes + "/left-XXXXXX";
        const int fd = ::mkstemp(note.data());
        bool told = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        if (fd >= 0 && ::close(fd) != 0)
            told = false;
        if (!told)
            std::fprintf(stderr, "%s: the note of what was left could not be written in %s (%s)\n",
                         program_invocation_name, notes.constData(), std::strerror(errno));
    }

    static constexpr const char *kParentVar = "VORN_TEST_PARENT_FOLDER";
    static constexpr const char *kLeftVar = "VORN_TEST_LEFT";
    static constexpr const char *kParentTempVar = "VORN_TEST_PARENT_TEMP";

    static bool IsChild() { return qEnvironmentVariableIsSet("VORN_TEST_CHILD"); }

    // The parent's folder, for a child that has one; else empty.
    static QString ParentFolder()
    {
        if (!IsChild())
            return {};
        const QString parent = qEnvironmentVariable(kParentVar);
        return !parent.isEmpty() && QFileInfo(parent).isDir() ? parent : QString();
    }

    // The start of the root's name: in the parent's folder for a child that
    // has one, else in the temporary folder.
    static QString Inside()
    {
        const QString parent = ParentFolder();
        if (!parent.isEmpty())
            return parent + QStringLiteral("/child");
        return QDir::tempPath() + QStringLiteral("/vorndesk-user");
    }

    // A child's root lies in its parent's folder.
    bool InParent;
    QTemporaryDir Root;
    std::unique_ptr<QTemporaryDir> Temp;
};

const TOwnUserFolders gOwnUserFolders;

} // namespace
