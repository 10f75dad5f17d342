#include "FolderDialogUnit.h"

#include "AtomicSave.h"
#include "ConfigUnit.h"
#include "platform/UserFolders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace FileDialogs {

namespace {

int gLookLimitMs = 1000;

QWidget *MainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            return w;
    return QApplication::activeWindow();
}

// Types named by the name alone: Qt's own provider reads the first bytes of
// every listed file to tell its type (and takes a recording's ".raw" for a
// camera's picture); this one never touches a file.
class TNameOnlyIcons : public QFileIconProvider {
public:
    TNameOnlyIcons() { setOptions(DontUseCustomDirectoryIcons); }
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override { return QFileIconProvider::icon(info.isDir() ? Folder : File); }
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QFileDialog::tr("Folder");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QFileDialog::tr("File") : QFileDialog::tr("%1 File").arg(suffix);
    }
};

TNameOnlyIcons &NameOnlyIcons()
{
    static TNameOnlyIcons icons;
    return icons;
}

// Qt's widget dialog, should it be made only as it shows (the desktop's
// own could not be shown), gets the provider then.
class TIconsOnShow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *dialog = qobject_cast<QFileDialog *>(watched); dialog && dialog->iconProvider() != &NameOnlyIcons())
                dialog->setIconProvider(&NameOnlyIcons());
        return false;
    }
};

// Qt's dialog starts where its QtProject settings say it last was, and its
// places are the ones kept there: each is looked at on the window's thread
// before the dialog shows, and a folder on a share that has stopped holds
// the program. The dialog keeps nothing there of the program's.
void ForgetQtsFolders()
{
    // Qt's settings of the user (its QtProject file, which other programs
    // share) are left alone: the program's go beside its own settings.
    static const bool moved = [] {
        const QString settings = UserSettingsFilePath();
        if (settings.isEmpty())
            return false;
        const QString own = QFileInfo(settings).absolutePath() + QStringLiteral("/qt");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, own);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, own);
        return true;
    }();
    Q_UNUSED(moved);
    QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
    if (!qt.childGroups().contains(QStringLiteral("FileDialog")) && !qt.contains(QStringLiteral("Qt/filedialog")))
        return;
    qt.remove(QStringLiteral("FileDialog"));
    qt.remove(QStringLiteral("Qt/filedialog"));
}

// The folders the dialogs last chose, by the dialog's name: a file of the
// program's beside its user settings, "name<TAB>folder" a line, UTF-8.
QString FoldersFile()
{
    const QString settings = UserSettingsFilePath();
    return settings.isEmpty() ? QString() : QFileInfo(settings).absolutePath() + QStringLiteral("/dialog-folders");
}

QHash<QString, QString> &KeptFolders()
{
    static QHash<QString, QString> folders = [] {
        QHash<QString, QString> read;
        QFile file(FoldersFile());
        if (FoldersFile().isEmpty() || !file.open(QIODevice::ReadOnly))
            return read;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const qsizetype tab = line.indexOf('\t');
            if (tab > 0)
                read.insert(QString::fromUtf8(line.left(tab)), QString::fromUtf8(line.mid(tab + 1)));
        }
        return read;
    }();
    return folders;
}

void KeepFolder(const QString &key, const QString &folder)
{
    if (key.isEmpty() || folder.isEmpty() || KeptFolders().value(key) == folder)
        return;
    KeptFolders().insert(key, folder);
    const QString path = FoldersFile();
    if (path.isEmpty())
        return;
    QByteArray text;
    for (auto it = KeptFolders().cbegin(); it != KeptFolders().cend(); ++it)
        if (!it.key().contains(QLatin1Char('\n')) && !it.value().contains(QLatin1Char('\n')))
            text += it.key().toUtf8() + '\t' + it.value().toUtf8() + '\n';
    QDir().mkpath(QFileInfo(path).absolutePath());
    AtomicSave::WriteFile(path, text);
}

// Where the dialog starts: a folder and the name proposed in it.
struct TStart {
    QString Folder;
    QString Name;
};

// The first of `candidates` (each a folder, or, unless `foldersOnly`, a file
// in one) that names a folder. Looked at on a thread of its own: a share
// that has stopped holds that thread, never the window's.
TStart FindStart(const QStringList &candidates, bool foldersOnly)
{
    for (const QString &c : candidates) {
        if (c.isEmpty())
            continue;
        const QFileInfo info(c);
        if (info.isDir())
            return {QDir::cleanPath(info.absoluteFilePath()), QString()};
        if (foldersOnly)
            continue;
        const QFileInfo folder(info.absolutePath());
        if (folder.isDir())
            return {QDir::cleanPath(folder.absoluteFilePath()), info.fileName()};
    }
    return {};
}

struct TLook {
    std::mutex Lock;
    std::condition_variable Told;
    bool Done = false;
    TStart Found;
};

// The start, or an empty folder when the look did not end within the limit
// (`late` then says so). The window's events are served meanwhile, its
// input kept for later.
TStart LookOffWindow(const QStringList &candidates, bool foldersOnly, bool &late)
{
    late = false;
    auto look = std::make_shared<TLook>();
    std::thread([look, candidates, foldersOnly] {
        TStart found = FindStart(candidates, foldersOnly);
        const std::lock_guard<std::mutex> g(look->Lock);
        look->Found = std::move(found);
        look->Done = true;
        look->Told.notify_all();
    }).detach();
    {
        // A local folder answers at once: no loop of events for it.
        std::unique_lock<std::mutex> g(look->Lock);
        if (look->Told.wait_for(g, std::chrono::milliseconds(std::min(gLookLimitMs, 50)), [&] { return look->Done; }))
            return look->Found;
    }
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const std::lock_guard<std::mutex> g(look->Lock);
        if (look->Done || waited.elapsed() >= gLookLimitMs)
            loop.quit();
    });
    poll.start(10);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    const std::lock_guard<std::mutex> g(look->Lock);
    if (look->Done)
        return look->Found;
    late = true;
    return {};
}

QString Run(const TAsk &ask, QFileDialog::FileMode mode, QFileDialog::AcceptMode accept)
{
    const QString kept = ask.Key.isEmpty() ? QString() : KeptFolders().value(ask.Key);
    bool late = false;
    TStart start = LookOffWindow({ask.Start, ask.Otherwise, kept}, mode == QFileDialog::Directory, late);
    if (mode == QFileDialog::Directory)
        start.Name.clear();
    QString note;
    if (start.Folder.isEmpty()) {
        // The folder named is the one that held the look: a file's folder.
        if (late) {
            const QString first = !ask.Start.isEmpty() ? ask.Start : !ask.Otherwise.isEmpty() ? ask.Otherwise : kept;
            note = NotAnsweringNote(QDir::toNativeSeparators(
                mode == QFileDialog::Directory || first == kept ? first : QFileInfo(first).absolutePath()));
        }
        start.Folder = UserFolders::HomeFolder();
        // The proposed name stays the user's, in the folder that answers.
        if (mode != QFileDialog::Directory && !ask.Start.isEmpty() && !QFileInfo(ask.Start).fileName().isEmpty()
            && accept == QFileDialog::AcceptSave)
            start.Name = QFileInfo(ask.Start).fileName();
    }
    if (ask.StartedIn)
        *ask.StartedIn = start.Folder;
    ForgetQtsFolders();
    QWidget *owner = ask.Owner ? ask.Owner : MainWindow();
    const QString startPath = start.Name.isEmpty() ? start.Folder : QDir(start.Folder).filePath(start.Name);
    QString chosen;
    {
        // On the heap, as Qt's own functions make it: a window closed while
        // the dialog is open takes the dialog with it.
        const QPointer<QFileDialog> dialog = new QFileDialog(owner, ask.Caption, startPath, ask.Filter);
        dialog->setFileMode(mode);
        dialog->setOptions(ask.Options | QFileDialog::DontUseCustomDirectoryIcons);
        if (mode == QFileDialog::Directory)
            dialog->setOption(QFileDialog::ShowDirsOnly, true);
        dialog->setAcceptMode(accept);
        dialog->setSupportedSchemes({QStringLiteral("file")});
        dialog->setIconProvider(&NameOnlyIcons());
        TIconsOnShow icons;
        dialog->installEventFilter(&icons);
        if (ask.SelectedFilter && !ask.SelectedFilter->isEmpty())
            dialog->selectNameFilter(*ask.SelectedFilter);
        if (!note.isEmpty())
            dialog->setWindowTitle(dialog->windowTitle() + QStringLiteral(" — ") + note);
        const int result = dialog->exec();
        if (dialog && result == QDialog::Accepted) {
            chosen = dialog->selectedFiles().value(0);
            if (ask.SelectedFilter)
                *ask.SelectedFilter = dialog->selectedNameFilter();
        }
        if (dialog)
            dialog->removeEventFilter(&icons);
        delete dialog.data();
    }
    // Whatever the dialog kept of its folders on its way out goes too.
    ForgetQtsFolders();
    if (!chosen.isEmpty())
        KeepFolder(ask.Key, mode == QFileDialog::Directory ? chosen : QFileInfo(chosen).absolutePath());
    return chosen;
}

} // namespace

QAbstractFileIconProvider *NameOnlyIconProvider()
{
    return &NameOnlyIcons();
}

QString NotAnsweringNote(const QString &folder)
{
    return QStringLiteral("папка не отвечает: ") + folder;
}

void SetStartLookLimitForTest(int milliseconds)
{
    gLookLimitMs = milliseconds;
}

QString OpenFileName(const TAsk &ask)
{
    return Run(ask, QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
}

QString SaveFileName(const TAsk &ask)
{
    return Run(ask, QFileDialog::AnyFile, QFileDialog::AcceptSave);
}

QString ExistingDirectory(const TAsk &ask)
{
    return Run(ask, QFileDialog::Directory, QFileDialog::AcceptOpen);
}

} // namespace FileDialogs

bool SelectDirectoryAdv(const QString &caption, const QString &root, QString &directory)
{
    FileDialogs::TAsk ask;
    ask.Caption = caption;
    ask.Start = directory;
    ask.Otherwise = root;
    ask.Key = QStringLiteral("folder");
    QString startedIn;
    ask.StartedIn = &startedIn;
    const QString chosen = FileDialogs::ExistingDirectory(ask);
    // A directory the dialog could not start in names no folder.
    if (!directory.isEmpty() && startedIn != QDir::cleanPath(QFileInfo(directory).absoluteFilePath()))
        directory.clear();
    if (chosen.isEmpty())
        return false;
    directory = QDir::toNativeSeparators(chosen);
    return true;
}
