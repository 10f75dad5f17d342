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
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QLayout>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileDialogs {

namespace {

// The program looks at a dialog's start folder first, off the window's
// thread, for this long: Qt's widget dialog looks at it again on the
// window's thread as it opens, so a folder that has not answered by then
// gives way to the home folder, named in the dialog's title.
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

// What the program keeps of each dialog, by the dialog's name, in files of
// its own beside its user settings, "name<TAB>value" a line, UTF-8: the
// folder the dialog last chose ("dialog-folders") and the size and column
// widths it was left with ("dialog-views"). Each is read as a dialog comes
// up, so what one run of the program kept is what the next one finds.
QString KeptFile(const char *name)
{
    const QString settings = UserSettingsFilePath();
    return settings.isEmpty() ? QString() : QFileInfo(settings).absolutePath() + QLatin1Char('/') + QLatin1String(name);
}

QHash<QString, QString> ReadKept(const QString &path)
{
    QHash<QString, QString> read;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return read;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            read.insert(QString::fromUtf8(line.left(tab)), QString::fromUtf8(line.mid(tab + 1)));
    }
    return read;
}

void Keep(const char *name, const QString &key, const QString &value)
{
    const QString path = KeptFile(name);
    if (key.isEmpty() || value.isEmpty() || path.isEmpty())
        return;
    QHash<QString, QString> kept = ReadKept(path);
    if (kept.value(key) == value)
        return;
    kept.insert(key, value);
    QByteArray text;
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        if (!it.key().contains(QLatin1Char('\n')) && !it.value().contains(QLatin1Char('\n')))
            text += it.key().toUtf8() + '\t' + it.value().toUtf8() + '\n';
    QDir().mkpath(QFileInfo(path).absolutePath());
    AtomicSave::WriteFile(path, text);
}

constexpr const char *kFolders = "dialog-folders";
constexpr const char *kViews = "dialog-views";

// Where the dialog starts: a folder and the name proposed in it.
struct TStart {
    QString Folder;
    QString Name;
    // The first folder passed over because the user cannot read it.
    QString Unreadable;
};

// Where to look for the start, in turn: the caller's folder or file, the
// caller's other folder, then the folder this dialog chose last time.
struct TStartAsk {
    QString Start;
    QString Otherwise;
    QString Kept;
    bool FoldersOnly = false;
};

// Unreachable: a folder above it may not be searched, so not even what it
// is can be told.
enum class TReach { Readable, Unreadable, Unreachable, NoFolder };

// Whether the user can list `folder`: by the process's effective ids and
// capabilities, as opening it would find, so root's override counts only
// where the process has it in effect. A folder inside one the user cannot
// search cannot be looked at at all: unreadable too.
TReach Reach(const QString &folder)
{
    const QByteArray local = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(local.constData(), &st) != 0)
        return errno == EACCES ? TReach::Unreachable : TReach::NoFolder;
    if (!S_ISDIR(st.st_mode))
        return TReach::NoFolder;
    return ::faccessat(AT_FDCWD, local.constData(), R_OK | X_OK, AT_EACCESS) == 0 ? TReach::Readable
                                                                                   : TReach::Unreadable;
}

// The first of the caller's candidates (each a folder, or, unless
// `FoldersOnly`, a file in one) that names a folder the user can read, else
// the dialog's last folder or the nearest folder of it still there that the
// user can read, else the nearest readable folder above one passed over as
// unreadable. Looked at on a thread of its own: a share that has stopped
// holds that thread, never the window's.
TStart FindStart(const TStartAsk &ask)
{
    QString unreadable;
    auto readable = [&unreadable](const QString &folder) {
        const TReach reach = Reach(folder);
        if ((reach == TReach::Unreadable || reach == TReach::Unreachable) && unreadable.isEmpty())
            unreadable = folder;
        return reach == TReach::Readable;
    };
    // A folder removed since is no file name: the dialog starts above it.
    auto nearest = [&readable](const QString &from) {
        for (QString folder = QDir::cleanPath(from);;) {
            if (readable(folder))
                return folder;
            const QString above = QFileInfo(folder).path();
            if (above == folder)
                return QString();
            folder = above;
        }
    };
    for (const QString &c : {ask.Start, ask.Otherwise}) {
        if (c.isEmpty())
            continue;
        const QFileInfo info(c);
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        const TReach reach = Reach(path);
        if (reach == TReach::Readable)
            return {path, QString(), unreadable};
        // A file's folder that may not be searched is named, not the file.
        if (reach == TReach::Unreachable && !ask.FoldersOnly) {
            readable(QDir::cleanPath(info.absolutePath()));
            continue;
        }
        if (reach == TReach::Unreadable && unreadable.isEmpty())
            unreadable = path;
        if (ask.FoldersOnly || reach != TReach::NoFolder)
            continue;
        const QString folder = QDir::cleanPath(info.absolutePath());
        if (readable(folder))
            return {folder, info.fileName(), unreadable};
    }
    if (!ask.Kept.isEmpty() && QDir::isAbsolutePath(ask.Kept)) {
        const QString kept = nearest(ask.Kept);
        if (!kept.isEmpty())
            return {kept, QString(), unreadable};
    }
    if (!unreadable.isEmpty())
        return {nearest(unreadable), QString(), unreadable};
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
TStart LookOffWindow(const TStartAsk &ask, bool &late)
{
    late = false;
    auto look = std::make_shared<TLook>();
    std::thread([look, ask] {
        TStart found = FindStart(ask);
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

// The size, view and column widths a dialog was left with.
struct TView {
    QSize Size;
    QFileDialog::ViewMode Mode = QFileDialog::Detail;
    QByteArray Splitter;
    QByteArray Header;
};

QString ViewText(const TView &view)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(view.Size.width())
        .arg(view.Size.height())
        .arg(view.Mode == QFileDialog::List ? 1 : 0)
        .arg(QString::fromLatin1(view.Splitter.toBase64()), QString::fromLatin1(view.Header.toBase64()));
}

std::optional<TView> ViewFromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 5)
        return std::nullopt;
    TView view;
    bool w = false;
    bool h = false;
    view.Size = QSize(parts[0].toInt(&w), parts[1].toInt(&h));
    if (!w || !h || view.Size.width() <= 0 || view.Size.height() <= 0)
        return std::nullopt;
    view.Mode = parts[2] == QLatin1String("1") ? QFileDialog::List : QFileDialog::Detail;
    view.Splitter = QByteArray::fromBase64(parts[3].toLatin1());
    view.Header = QByteArray::fromBase64(parts[4].toLatin1());
    return view;
}

struct TParts {
    QTreeView *Tree = nullptr;
    QAbstractItemView *Places = nullptr;
    QSplitter *Splitter = nullptr;
    bool Ok() const { return Tree && Places && Splitter; }
};

// Qt's widget dialog's own parts; none in the desktop's dialog.
TParts Parts(QFileDialog &dialog)
{
    TParts parts;
    parts.Tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    parts.Places = dialog.findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
    parts.Splitter = dialog.findChild<QSplitter *>(QStringLiteral("splitter"));
    return parts;
}

QRect ScreenArea(const QWidget &dialog)
{
    const QWidget *over = dialog.parentWidget() ? dialog.parentWidget()->window() : &dialog;
    const QScreen *screen = over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The room a window's frame takes on the screen (nothing is known of it
// before it is first shown).
QSize FrameRoom(const QWidget &dialog)
{
    const QSize frame = dialog.frameGeometry().size() - dialog.geometry().size();
    return frame.isValid() && !frame.isEmpty() ? frame : QSize(16, 48);
}

// How wide a column must be for the widest of `texts` and its header.
int ColumnNeed(const QTreeView &tree, int column, const QStringList &texts)
{
    const QStyle *style = tree.style();
    // The item's own margins, and a space each side to spare.
    const int margin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1)
                       + 2 * tree.fontMetrics().horizontalAdvance(QLatin1Char(' '));
    int need = 0;
    for (const QString &text : texts)
        need = std::max(need, tree.fontMetrics().horizontalAdvance(text) + margin);
    const QHeaderView *header = tree.header();
    const QString label = tree.model() ? tree.model()->headerData(column, Qt::Horizontal).toString() : QString();
    need = std::max(need, header->fontMetrics().horizontalAdvance(label)
                              + 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header)
                              + style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin);
    return std::max(need, static_cast<const QAbstractItemView &>(tree).sizeHintForColumn(column));
}

// The widest texts each column of the list shows: sizes of every unit, the
// longest types the program's files have, a date of two-digit day and month,
// in the program's language and the system's.
QStringList SizeSamples()
{
    QStringList texts;
    for (const QLocale &locale : {QLocale(), QLocale::system()})
        for (qint64 unit = 1; unit <= (qint64(1) << 40); unit <<= 10)
            for (const QLocale::DataSizeFormats format : {QLocale::DataSizeIecFormat, QLocale::DataSizeTraditionalFormat})
                texts << locale.formattedDataSize(unit == 1 ? 1023 : unit * 1023 + unit * 99 / 100, 2, format);
    return texts;
}

QStringList TypeSamples()
{
    QStringList texts = {QFileDialog::tr("Folder")};
    for (const char *suffix : {"xlsx", "XLSX", "vorn", "tiff", "TIFF", "jpeg", "JPEG", "html", "HTML", "RAW", "DAT"})
        texts << QFileDialog::tr("%1 File").arg(QLatin1String(suffix));
    return texts;
}

QStringList DateSamples()
{
    const QDateTime late(QDate(2026, 12, 28), QTime(23, 58));
    return {QLocale().toString(late, QLocale::ShortFormat), QLocale::system().toString(late, QLocale::ShortFormat)};
}

// How wide Qt's widget dialog must be for its places and its columns whole
// (each column is widened to what it needs on the way, none narrowed);
// `placesNeed` receives the places' part of it.
int ColumnsWidth(QFileDialog &dialog, const TParts &parts, int &placesNeed)
{
    QHeaderView *header = parts.Tree->header();
    const int columns = header->count();
    const QStringList samples[] = {QStringList(), SizeSamples(), TypeSamples(), DateSamples()};
    int columnsWidth = 0;
    for (int c = 0; c < columns; ++c) {
        if (header->isSectionHidden(c))
            continue;
        const int need = c < 4 ? ColumnNeed(*parts.Tree, c, samples[c]) : header->sectionSize(c);
        if (header->sectionSize(c) < need)
            header->resizeSection(c, need);
        columnsWidth += header->sectionSize(c);
    }
    const int treeNeed = columnsWidth + 2 * parts.Tree->frameWidth()
                         + parts.Tree->verticalScrollBar()->sizeHint().width();
    placesNeed = std::max(parts.Places->width(), parts.Places->sizeHintForColumn(0) + 2 * parts.Places->frameWidth()
                                                     + parts.Places->verticalScrollBar()->sizeHint().width());
    QWidget *right = parts.Splitter->widget(1);
    const int rightAround = right ? right->width() - parts.Tree->width() : 0;
    return dialog.width() - parts.Splitter->width() + placesNeed + parts.Splitter->handleWidth()
           + std::max(0, rightAround) + treeNeed;
}

// Qt's widget dialog opens as wide as its places and its columns whole need,
// within the screen.
void SizeToColumns(QFileDialog &dialog, const TParts &parts, const QRect &area)
{
    int placesNeed = 0;
    const int width = ColumnsWidth(dialog, parts, placesNeed);
    const QSize room = area.size() - FrameRoom(dialog);
    const QSize size(std::min(std::max(width, dialog.width()), room.width()),
                     std::min(std::max(dialog.height(), 480), room.height()));
    dialog.resize(size.expandedTo(dialog.minimumSize()));
    if (QLayout *layout = dialog.layout())
        layout->activate();
    parts.Splitter->setSizes({placesNeed, std::max(0, parts.Splitter->width() - placesNeed)});
}

// Over the window it belongs to, inside the screen.
void Place(QFileDialog &dialog, const QRect &area)
{
    const QWidget *owner = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    const QPoint centre = owner ? owner->frameGeometry().center() : area.center();
    const QSize outer = dialog.size() + FrameRoom(dialog);
    QPoint at(centre.x() - outer.width() / 2, centre.y() - outer.height() / 2);
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
    dialog.move(at);
}

// Lays Qt's widget dialog out as it shows: as the user left it last time
// (within the screen), else wide enough for its columns; the desktop's own
// dialog keeps its own. Hands the widget dialog the filters as written
// (it matches any case itself) should it stand in for the desktop's.
class TDialogView : public QObject {
public:
    TDialogView(const QString &key, const QStringList &filters) : Key(key), Filters(filters) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QFileDialog *>(watched);
        if (event->type() != QEvent::Show || !dialog || Laid)
            return false;
        const TParts parts = Parts(*dialog);
        if (!parts.Ok())
            return false;
        Laid = true;
        if (dialog->iconProvider() != &NameOnlyIcons())
            dialog->setIconProvider(&NameOnlyIcons());
        if (!Filters.isEmpty() && dialog->nameFilters() != Filters) {
            const qsizetype chosen = dialog->nameFilters().indexOf(dialog->selectedNameFilter());
            dialog->setNameFilters(Filters);
            dialog->selectNameFilter(Filters.value(std::max<qsizetype>(chosen, 0)));
        }
        if (QLayout *layout = dialog->layout())
            layout->activate();
        const QRect area = ScreenArea(*dialog);
        const std::optional<TView> kept =
            Key.isEmpty() ? std::nullopt : ViewFromText(ReadKept(KeptFile(kViews)).value(Key));
        if (kept) {
            const QSize room = area.size() - FrameRoom(*dialog);
            dialog->setViewMode(kept->Mode);
            dialog->resize(kept->Size.boundedTo(room).expandedTo(dialog->minimumSize()));
            if (QLayout *layout = dialog->layout())
                layout->activate();
            parts.Splitter->restoreState(kept->Splitter);
            parts.Tree->header()->restoreState(kept->Header);
            // A size the user shrank it to comes back no smaller than what
            // shows the path, the filter, the places and every column whole,
            // at the widths the user gave them. What is around the list is
            // measured as laid out, so once more after a squeezed layout has
            // been widened.
            for (int pass = 0; pass < 3; ++pass) {
                int placesNeed = 0;
                const QSize need(ColumnsWidth(*dialog, parts, placesNeed), dialog->minimumSizeHint().height());
                if (dialog->width() >= need.width() && dialog->height() >= need.height())
                    break;
                dialog->resize(dialog->size().expandedTo(need).boundedTo(room).expandedTo(dialog->minimumSize()));
                if (QLayout *layout = dialog->layout())
                    layout->activate();
                parts.Splitter->setSizes({placesNeed, std::max(0, parts.Splitter->width() - placesNeed)});
            }
        } else {
            SizeToColumns(*dialog, parts, area);
        }
        Place(*dialog, area);
        return false;
    }

    // What the user left the widget dialog with, kept for its next time.
    void KeepView(QFileDialog &dialog) const
    {
        const TParts parts = Parts(dialog);
        if (Key.isEmpty() || !Laid || !parts.Ok())
            return;
        TView view;
        view.Size = dialog.size();
        view.Mode = dialog.viewMode();
        view.Splitter = parts.Splitter->saveState();
        view.Header = parts.Tree->header()->saveState();
        Keep(kViews, Key, ViewText(view));
    }

private:
    QString Key;
    QStringList Filters;
    bool Laid = false;
};

// Each filter of a ";;" list as its own entry.
QStringList FilterList(const QString &filter)
{
    QStringList list;
    for (const QString &f : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            list << f.trimmed();
    return list;
}

QString Run(const TAsk &ask, QFileDialog::FileMode mode, QFileDialog::AcceptMode accept)
{
    const bool folders = mode == QFileDialog::Directory;
    TStartAsk where;
    where.Start = ask.Start;
    where.Otherwise = ask.Otherwise;
    where.Kept = ask.Key.isEmpty() ? QString() : ReadKept(KeptFile(kFolders)).value(ask.Key);
    where.FoldersOnly = folders;
    bool late = false;
    TStart start = LookOffWindow(where, late);
    if (folders)
        start.Name.clear();
    QString note;
    if (!start.Unreadable.isEmpty())
        note = UnreadableNote(QDir::toNativeSeparators(start.Unreadable));
    if (start.Folder.isEmpty()) {
        // The folder named is the one that held the look: a file's folder.
        if (late) {
            const QString first = !ask.Start.isEmpty() ? ask.Start : !ask.Otherwise.isEmpty() ? ask.Otherwise : where.Kept;
            note = NotAnsweringNote(QDir::toNativeSeparators(
                folders || first == where.Kept ? first : QFileInfo(first).absolutePath()));
        }
        start.Folder = UserFolders::HomeFolder();
    }
    // The proposed name stays the user's, in whatever folder answers.
    if (!folders && start.Name.isEmpty() && accept == QFileDialog::AcceptSave) {
        if (!ask.Name.isEmpty())
            start.Name = ask.Name;
        else if (!ask.Start.isEmpty() && start.Folder != QDir::cleanPath(QFileInfo(ask.Start).absoluteFilePath()))
            start.Name = QFileInfo(ask.Start).fileName();
    }
    if (ask.StartedIn)
        *ask.StartedIn = start.Folder;
    ForgetQtsFolders();
    QWidget *owner = ask.Owner ? ask.Owner : MainWindow();
    const QString startPath = start.Name.isEmpty() ? start.Folder : QDir(start.Folder).filePath(start.Name);
    const QStringList filters = FilterList(ask.Filter);
    QString chosen;
    {
        // On the heap, as Qt's own functions make it: a window closed while
        // the dialog is open takes the dialog with it.
        // The desktop's own dialog has no title of its own (Qt gives one to
        // its widget dialog alone): each has the one Qt's widget dialog shows.
        QString caption = ask.Caption;
        if (caption.isEmpty())
            caption = folders ? QFileDialog::tr("Find Directory")
                              : accept == QFileDialog::AcceptSave ? QFileDialog::tr("Save As") : QFileDialog::tr("Open");
        const QPointer<QFileDialog> dialog = new QFileDialog(owner, caption, startPath, ask.Filter);
        dialog->setFileMode(mode);
        dialog->setOptions(ask.Options | QFileDialog::DontUseCustomDirectoryIcons);
        if (folders)
            dialog->setOption(QFileDialog::ShowDirsOnly, true);
        dialog->setAcceptMode(accept);
        dialog->setSupportedSchemes({QStringLiteral("file")});
        dialog->setIconProvider(&NameOnlyIcons());
        // Qt's widget dialog is made with the dialog; where it is not, the
        // desktop's own is to be shown, and its patterns are handed over in
        // both cases of each letter.
        QStringList handed = filters;
        if (!Parts(*dialog).Ok() && !filters.isEmpty()) {
            for (QString &f : handed)
                f = AnyCaseFilter(f);
            dialog->setNameFilters(handed);
        }
        TDialogView view(ask.Key, filters);
        dialog->installEventFilter(&view);
        if (ask.SelectedFilter && !ask.SelectedFilter->isEmpty())
            dialog->selectNameFilter(handed.value(filters.indexOf(*ask.SelectedFilter), *ask.SelectedFilter));
        if (!note.isEmpty())
            dialog->setWindowTitle(dialog->windowTitle() + QStringLiteral(" — ") + note);
        const int result = dialog->exec();
        if (dialog && result == QDialog::Accepted) {
            chosen = dialog->selectedFiles().value(0);
            if (ask.SelectedFilter) {
                const QString selected = dialog->selectedNameFilter();
                const qsizetype at = dialog->nameFilters().indexOf(selected);
                *ask.SelectedFilter = at >= 0 ? filters.value(at, selected) : selected;
            }
        }
        if (dialog) {
            dialog->removeEventFilter(&view);
            view.KeepView(*dialog);
        }
        delete dialog.data();
    }
    // Whatever the dialog kept of its folders on its way out goes too.
    ForgetQtsFolders();
    if (!chosen.isEmpty())
        Keep(kFolders, ask.Key, folders ? chosen : QFileInfo(chosen).absolutePath());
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

QString UnreadableNote(const QString &folder)
{
    return QStringLiteral("нет прав на чтение папки: ") + folder;
}

TFolderLook LookAtFolderOf(const QString &path)
{
    TFolderLook look;
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir())
        return look;
    look.Missing = true;
    for (QString above = folder;;) {
        const QString parent = QFileInfo(above).path();
        if (parent == above)
            break;
        above = parent;
        if (QFileInfo(above).isDir()) {
            look.Nearest = above;
            break;
        }
    }
    return look;
}

QString MissingFolderText()
{
    return QStringLiteral("Папка не существует");
}

void SetStartLookLimitForTest(int milliseconds)
{
    gLookLimitMs = milliseconds;
}

namespace {

// Each letter of a pattern in both its cases; a set in brackets stays as
// written.
QString AnyCasePatterns(const QString &patterns)
{
    QString out;
    bool inSet = false;
    for (const QChar c : patterns) {
        if (inSet) {
            out += c;
            inSet = c != QLatin1Char(']');
            continue;
        }
        if (c == QLatin1Char('[')) {
            out += c;
            inSet = true;
            continue;
        }
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        if (c.isLetter() && lower != upper)
            out += QLatin1Char('[') + lower + upper + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

} // namespace

QString AnyCaseFilter(const QString &filter)
{
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return AnyCasePatterns(filter);
    return filter.left(open + 1) + AnyCasePatterns(filter.mid(open + 1, close - open - 1)) + filter.mid(close);
}

void KeepFolder(const QString &key, const QString &folder)
{
    Keep(kFolders, key, folder);
}

QString KeptFolderThere(const QString &key, QString *note)
{
    const QString kept = key.isEmpty() ? QString() : ReadKept(KeptFile(kFolders)).value(key);
    if (kept.isEmpty() || !QDir::isAbsolutePath(kept))
        return {};
    TStartAsk where;
    where.Start = kept;
    where.FoldersOnly = true;
    bool late = false;
    const TStart start = LookOffWindow(where, late);
    const QString folder = QDir::cleanPath(kept);
    if (!late && start.Folder == folder)
        return folder;
    if (note)
        *note = late ? NotAnsweringNote(QDir::toNativeSeparators(folder))
                     : start.Unreadable.isEmpty() ? QString() : UnreadableNote(QDir::toNativeSeparators(start.Unreadable));
    return {};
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
