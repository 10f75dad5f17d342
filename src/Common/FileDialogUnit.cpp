/*
 * Runs a file dialog whose folder contents arrive through callbacks. Looks at the folders it shows
 * are stored in Listed by path, and Fill draws the list for Folder from that store alone, so an
 * answer for a folder already left is kept but not drawn. Typing adds to the same store through
 * TextChanged, and Complete offers names from it. accept does not close the dialog: it puts the
 * path in Checking, then Checked or NoAnswer, whichever comes first, decides whether to call
 * Finish. Run wraps this in one blocking call.
 */
#include "FileDialogUnit.h"
#include "AppMessageBox.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringListModel>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Judges icons and type names by the extension, so listing a folder opens none of its files.
class TNameOnlyIconProvider : public QFileIconProvider
{
public:
    // An override of one icon overload hides the other, and Fill calls this one for its folder
    // icon.
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }

    // Folders, drives and links are told by what the listing already knows.
    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return QFileIconProvider::icon(Drive);
        if (!info.isFile())
            return QFileIconProvider::icon(info.isDir() ? Folder : File);
        return ByName(info.fileName());
    }

    QString type(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        return TypeByName(info.fileName());
    }

    QIcon ByName(const QString &name) const
    {
        const QIcon themed = QIcon::fromTheme(Mime(name).iconName());
        return themed.isNull() ? QFileIconProvider::icon(File) : themed;
    }

    QString TypeByName(const QString &name) const
    {
        const QMimeType mime = Mime(name);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    // MatchExtension looks at the name alone; the default mode may read the file's contents.
    QMimeType Mime(const QString &name) const { return Mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension); }

    QMimeDatabase Mimes;
};

TNameOnlyIconProvider *Provider()
{
    // Never freed: a dialog's model may ask it until the program ends.
    static auto *provider = new TNameOnlyIconProvider;
    return provider;
}

// Gives the one spelling of a path used as a key in Listed and Asked and compared with Folder:
// "../b" in "/data/a" becomes "/data/b". With no folder shown yet the base is the current
// directory.
QString CleanAbsolute(const QString &base, const QString &path)
{
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath((base.isEmpty() ? QDir::currentPath() : base) + QLatin1Char('/') + path);
}

// Works on the text alone and expects a cleaned path: "/data/a" gives "/data", while "/data", with
// its slash at 0, gives "/".
QString ParentOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString NameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The patterns of "Name (*.a *.b)"; matched without regard to case, as the
// recorders' upper-case names need.
QList<QRegularExpression> Patterns(const QString &filter)
{
    QString inside = filter;
    // The last pair of brackets counts, so "Data (old) (*.dat)" gives "*.dat"; without brackets
    // the whole text is taken as patterns.
    const int open = filter.lastIndexOf(QLatin1Char('('));
    const int close = filter.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open)
        inside = filter.mid(open + 1, close - open - 1);
    QList<QRegularExpression> out;
    // The converted wildcard is anchored at both ends: "*.raw" takes "A.RAW" but not "a.raw.bak".
    // Empty brackets give no pattern at all.
    for (const QString &p : inside.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                                      QRegularExpression::CaseInsensitiveOption));
    return out;
}

} // namespace

TFileDialog::TFileDialog(QWidget *owner, const QString &caption, TMode mode) : QDialog(owner), DialogMode(mode)
{
    setWindowTitle(caption);
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    FolderLabel = new QLabel(this);
    FolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FolderLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    UpButton = new QPushButton(QStringLiteral("Вверх"), this);
    UpButton->setAutoDefault(false);
    top->addWidget(FolderLabel, 1);
    top->addWidget(UpButton);
    layout->addLayout(top);

    List = new QTreeWidget(this);
    List->setObjectName(QStringLiteral("fileList"));
    List->setRootIsDecorated(false);
    List->setUniformRowHeights(true);
    List->setHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Размер"), QStringLiteral("Тип"),
                           QStringLiteral("Изменён")});
    List->header()->setStretchLastSection(false);
    List->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    List->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    List->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    List->header()->resizeSection(2, 150);
    if (mode == ChooseFolder)
        for (int c = 1; c < 3; ++c)
            List->hideColumn(c);
    layout->addWidget(List, 1);

    Status = new QLabel(this);
    Status->hide();
    layout->addWidget(Status);

    auto *form = new QFormLayout;
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("fileNameEdit"));
    form->addRow(mode == ChooseFolder ? QStringLiteral("Папка:") : QStringLiteral("Имя файла:"), NameEdit);
    FilterBox = new QComboBox(this);
    FilterLabel = new QLabel(QStringLiteral("Тип файлов:"), this);
    form->addRow(FilterLabel, FilterBox);
    layout->addLayout(form);
    FilterBox->setVisible(false);
    FilterLabel->setVisible(false);

    auto *buttons = new QDialogButtonBox(this);
    OkButton = buttons->addButton(mode == OpenFile   ? QStringLiteral("Открыть")
                                  : mode == SaveFile ? QStringLiteral("Сохранить")
                                                     : QStringLiteral("Выбрать"),
                                  QDialogButtonBox::AcceptRole);
    OkButton->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    // Completion offers what listings brought: a plain list of texts, which
    // looks nothing up.
    CompletionModel = new QStringListModel(this);
    Completer = new QCompleter(CompletionModel, this);
    NameEdit->setCompleter(Completer);

    Deadline = new QTimer(this);
    Deadline->setSingleShot(true);

    connect(buttons, &QDialogButtonBox::accepted, this, &TFileDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFileDialog::reject);
    connect(UpButton, &QPushButton::clicked, this, [this] { SetDirectory(ParentOf(Folder)); });
    connect(List, &QTreeWidget::itemActivated, this, &TFileDialog::ItemActivated);
    connect(List, &QTreeWidget::itemClicked, this, &TFileDialog::ItemClicked);
    // textEdited, unlike textChanged, is not sent by setText, so names put in by the code ask for
    // no completion.
    connect(NameEdit, &QLineEdit::textEdited, this, &TFileDialog::TextChanged);
    connect(FilterBox, &QComboBox::currentIndexChanged, this, &TFileDialog::Fill);
    connect(Deadline, &QTimer::timeout, this, &TFileDialog::NoAnswer);
    resize(640, 420);
}

TFileDialog::~TFileDialog() = default;

void TFileDialog::SetNameFilters(const QStringList &filters)
{
    Filters = filters;
    FilterBox->clear();
    FilterBox->addItems(filters);
    const bool shown = DialogMode != ChooseFolder && !filters.isEmpty();
    FilterBox->setVisible(shown);
    FilterLabel->setVisible(shown);
    // Adding the first filter already redraws through the index change; this call covers a list
    // that was and stays empty.
    Fill();
}

QStringList TFileDialog::NameFilters() const
{
    return Filters;
}

void TFileDialog::SelectNameFilter(const QString &filter)
{
    const int at = Filters.indexOf(filter);
    if (at >= 0)
        FilterBox->setCurrentIndex(at);
}

// A folder seen before is drawn at once from Listed, and the new answer then replaces it through
// Show. A relative `folder` is taken from the one shown.
void TFileDialog::SetDirectory(const QString &folder)
{
    Folder = CleanAbsolute(Folder, folder);
    FolderLabel->setText(QDir::toNativeSeparators(Folder));
    FolderLabel->setToolTip(FolderLabel->text());
    UpButton->setEnabled(Folder != QStringLiteral("/"));
    Fill();
    const QString asked = Folder;
    FolderLook::Ask(asked, this, [this](const TPathLook &look) { Show(look); });
    // A share that does not answer is said to the user; the dialog goes on.
    QTimer::singleShot(AnswerTime, this, [this, asked] {
        // Silent when the user has moved on or an answer is stored, even one from an earlier
        // visit. An answer that comes later still fills the list and replaces this text.
        if (Folder == asked && !Listed.contains(asked))
            SetStatus(QStringLiteral("Папка не отвечает."));
    });
}

void TFileDialog::SelectFile(const QString &name)
{
    if (QDir::isAbsolutePath(name)) {
        const QString path = QDir::cleanPath(name);
        if (ParentOf(path) != Folder)
            SetDirectory(ParentOf(path));
        NameEdit->setText(NameOf(path));
    } else {
        NameEdit->setText(name);
    }
}

// Takes the path for a file first and corrects that once the look arrives: for "/data/x" the
// dialog shows "/data" with "x" in the box, and goes into "/data/x" if that is a folder. A folder
// dialog waits for the look before it names anything.
void TFileDialog::Propose(const QString &path)
{
    if (path.isEmpty()) {
        if (Folder.isEmpty())
            SetDirectory(QDir::currentPath());
        return;
    }
    const QString whole = CleanAbsolute(Folder, path);
    // A folder's own name is not proposed until it is known to be one.
    if (DialogMode != ChooseFolder)
        SelectFile(whole);
    else if (Folder.isEmpty())
        SetDirectory(QDir::currentPath());
    // Set before the look is asked for, so Settled is false until the answer comes.
    ProposalPending = true;
    FolderLook::Ask(whole, this, [this, whole](const TPathLook &look) {
        ProposalPending = false;
        ProposedNotDir = !look.Dir;
        if (!look.Dir)
            return;
        if (DialogMode == ChooseFolder) {
            SelectFile(whole);
        } else if (NameEdit->text() == NameOf(whole) && Folder == ParentOf(whole)) {
            // Nothing typed or chosen meanwhile: the folder itself is shown.
            NameEdit->clear();
            // The box had to be emptied first: "x" left there would now mean "/data/x/x".
            SetDirectory(whole);
        }
    });
}

bool TFileDialog::Settled() const
{
    // Listed also holds answers for missing or unreadable folders, so those settle too.
    return !ProposalPending && Listed.contains(Folder);
}

QString TFileDialog::SelectedFile() const
{
    if (!Chosen.isEmpty())
        return Chosen;
    const QString text = NameEdit->text();
    if (text.isEmpty())
        return DialogMode == ChooseFolder ? Folder : QString();
    return TypedPath(text);
}

QString TFileDialog::TypedPath(const QString &text) const
{
    // "~/a" becomes the home folder plus "/a", the text after the tilde; "~bob" is an ordinary
    // name in Folder.
    if (text == QStringLiteral("~") || text.startsWith(QStringLiteral("~/")))
        return QDir::cleanPath(QDir::homePath() + text.mid(1));
    return CleanAbsolute(Folder, text);
}

void TFileDialog::Show(const TPathLook &look)
{
    Listed.insert(look.Path, look);
    if (look.Path == Folder)
        Fill();
}

bool TFileDialog::Takes(const TFolderEntry &entry) const
{
    if (entry.Dir)
        return true;
    if (DialogMode == ChooseFolder)
        return false;
    if (FilterBox->currentIndex() < 0)
        return true;
    for (const QRegularExpression &p : Patterns(FilterBox->currentText()))
        if (p.match(entry.Name).hasMatch())
            return true;
    return false;
}

void TFileDialog::Fill()
{
    // This deletes the row items: a pointer to one must not be used after Fill.
    List->clear();
    const auto found = Listed.constFind(Folder);
    if (found == Listed.constEnd()) {
        SetStatus(QStringLiteral("Чтение папки…"));
        return;
    }
    // The reference points into the hash, so the loop must not insert into Listed.
    const TPathLook &look = *found;
    if (!look.Dir) {
        SetStatus(look.Exists ? QStringLiteral("Это не папка.") : QStringLiteral("Папка не найдена."));
        return;
    }
    // A folder that exists but could not be listed keeps the message; entries that did come are
    // still drawn.
    SetStatus(look.Listed ? QString() : QStringLiteral("Папка не читается."));
    const QIcon folderIcon = Provider()->icon(QFileIconProvider::Folder);
    const QLocale locale;
    QList<QTreeWidgetItem *> items;
    for (const TFolderEntry &entry : look.Entries) {
        if (!Takes(entry))
            continue;
        auto *item = new QTreeWidgetItem;
        item->setText(0, entry.Name);
        item->setData(0, Qt::UserRole, entry.Dir);
        item->setIcon(0, entry.Dir ? folderIcon : Provider()->ByName(entry.Name));
        // Without details the size and date are unknown, and their cells stay empty rather than
        // show a zero.
        if (!entry.Dir && entry.Detailed) {
            item->setText(1, locale.formattedDataSize(entry.Size));
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        }
        item->setText(2, entry.Dir ? QStringLiteral("Папка") : Provider()->TypeByName(entry.Name));
        if (entry.Detailed)
            item->setText(3, entry.Modified.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
        items.append(item);
    }
    List->addTopLevelItems(items);
}

void TFileDialog::SetStatus(const QString &text)
{
    Status->setText(text);
    Status->setVisible(!text.isEmpty());
}

void TFileDialog::ItemClicked(QTreeWidgetItem *item)
{
    // In a file dialog a click on a folder leaves the box alone, so a typed name is not
    // overwritten by the folder's.
    if (!item->data(0, Qt::UserRole).toBool() || DialogMode == ChooseFolder)
        NameEdit->setText(item->text(0));
}

void TFileDialog::ItemActivated(QTreeWidgetItem *item)
{
    if (item->data(0, Qt::UserRole).toBool()) {
        NameEdit->clear();
        // At the root no slash is added: "/" and "data" make "/data". SetDirectory deletes `item`
        // through Fill, so its text is taken before and nothing may use it after.
        SetDirectory(Folder + (Folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + item->text(0));
        return;
    }
    NameEdit->setText(item->text(0));
    accept();
}

void TFileDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter on a row has done what the row does: the list passes the key
    // on, and the default button would choose the folder just gone into.
    if (List->hasFocus() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        return;
    QDialog::keyPressEvent(event);
}

void TFileDialog::TextChanged(const QString &text)
{
    // The text splits at its last slash: with Folder "/data", "sub/ab" completes in "/data/sub"
    // and keeps "sub/" as typed.
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    const QString typedFolder = slash < 0 ? QString() : text.left(slash + 1);
    const QString folder = slash < 0 ? Folder : TypedPath(typedFolder);
    if (Listed.contains(folder)) {
        Complete(folder, typedFolder);
        return;
    }
    // One look at a time for a folder, or each keystroke would start another.
    if (Asked.contains(folder))
        return;
    Asked.insert(folder);
    FolderLook::Ask(folder, this, [this](const TPathLook &look) {
        // This relies on the answer's Path being the very text asked for; otherwise the folder
        // would stay in Asked and typing would not ask for it again.
        Asked.remove(look.Path);
        Listed.insert(look.Path, look);
        if (look.Path == Folder)
            Fill();
        // Offered only while the box still names that folder.
        const QString now = NameEdit->text();
        const int at = now.lastIndexOf(QLatin1Char('/'));
        const QString typed = at < 0 ? QString() : now.left(at + 1);
        if ((at < 0 ? Folder : TypedPath(typed)) == look.Path)
            Complete(look.Path, typed);
    });
}

void TFileDialog::Complete(const QString &folder, const QString &prefix)
{
    QStringList names;
    // The completer compares whole texts, so the folder part is put before each name: "sub/" and
    // "abc" make "sub/abc".
    for (const TFolderEntry &entry : Listed.value(folder).Entries)
        if (Takes(entry))
            names.append(prefix + entry.Name);
    if (names == CompletionModel->stringList())
        return;
    CompletionModel->setStringList(names);
    const QString text = NameEdit->text();
    // New names may come after the keystroke that wanted them, so the popup is opened here. It
    // stays shut when the box has lost the focus, is empty or holds only the folder part.
    if (NameEdit->hasFocus() && !text.isEmpty() && text != prefix) {
        Completer->setCompletionPrefix(text);
        Completer->complete();
    }
}

void TFileDialog::accept()
{
    // A path in Checking means a look is still out; a second Enter or click must not start
    // another.
    if (!Checking.isEmpty())
        return;
    QString text = NameEdit->text();
    // An empty box falls back on the current row if that is a file; with a folder or no row the
    // dialog stays open.
    if (text.isEmpty() && DialogMode != ChooseFolder) {
        QTreeWidgetItem *item = List->currentItem();
        if (!item || item->data(0, Qt::UserRole).toBool())
            return;
        text = item->text(0);
    }
    // Empty text gets this far only in a folder dialog, where it means the folder shown.
    Checking = text.isEmpty() ? Folder : TypedPath(text);
    OkButton->setEnabled(false);
    Deadline->start(AnswerTime);
    FolderLook::Ask(Checking, this, [this](const TPathLook &look) { Checked(look); });
}

void TFileDialog::Checked(const TPathLook &look)
{
    // Drops an answer that comes after NoAnswer has given up, which would otherwise end the dialog
    // a second time or judge an older path.
    if (look.Path != Checking)
        return;
    Deadline->stop();
    Checking.clear();
    OkButton->setEnabled(true);
    const QString caption = windowTitle();
    if (look.Dir) {
        if (DialogMode == ChooseFolder) {
            Finish(look.Path);
        } else {
            NameEdit->clear();
            // Stored before SetDirectory, so its Fill draws the rows at once.
            Listed.insert(look.Path, look);
            SetDirectory(look.Path);
        }
        return;
    }
    const QString shown = QDir::toNativeSeparators(look.Path);
    if (DialogMode == ChooseFolder) {
        AppMessageBox::Show(this, (look.Exists ? QStringLiteral("Это не папка:\n") : QStringLiteral("Папка не найдена:\n")) + shown,
                            caption, AppMessageBox::IconWarning);
        return;
    }
    if (!look.Exists) {
        if (DialogMode == SaveFile)
            Finish(look.Path);
        else
            AppMessageBox::Show(this, QStringLiteral("Файл не найден:\n") + shown, caption, AppMessageBox::IconWarning);
        return;
    }
    // The question is asked only for a save over an existing file with ConfirmOverwrite on; any
    // answer but mrYes keeps the dialog open.
    if (DialogMode == SaveFile && ConfirmOverwrite &&
        AppMessageBox::Show(this, NameOf(look.Path) + QStringLiteral(" уже существует.\nЗаменить его?"), caption,
                            AppMessageBox::IconWarning, AppMessageBox::ButtonsYesNo, AppMessageBox::mrNo) !=
            AppMessageBox::mrYes)
        return;
    Finish(look.Path);
}

void TFileDialog::NoAnswer()
{
    const QString path = Checking;
    // An empty Checking makes Checked ignore an answer that still comes; the copy above keeps the
    // path for use below.
    Checking.clear();
    OkButton->setEnabled(true);
    // A folder must be one; a file is handed back as typed, and what opens
    // or writes it waits behind its own progress window.
    if (DialogMode == ChooseFolder)
        AppMessageBox::Show(this, QStringLiteral("Папка не отвечает:\n") + QDir::toNativeSeparators(path), windowTitle(),
                            AppMessageBox::IconWarning);
    else
        Finish(path);
}

// Calls QDialog::accept by name, since the override would start another check. Chosen is set
// first, because SelectedFile returns it once the dialog has closed.
void TFileDialog::Finish(const QString &path)
{
    Chosen = path;
    QDialog::accept();
}

namespace FileDialogs {

namespace {

QString Run(QWidget *owner, const QString &caption, const QString &path, const QString &filter,
            QFileDialog::Options options, TFileDialog::TMode mode)
{
    TFileDialog dialog(owner, caption, mode);
    // The filters come before Propose, so the first listing drawn is already narrowed; "A (*.a);;B
    // (*.b)" makes two of them.
    dialog.SetNameFilters(filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts));
    dialog.SetConfirmOverwrite(!options.testFlag(QFileDialog::DontConfirmOverwrite));
    dialog.Propose(path);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.SelectedFile();
}

} // namespace

QAbstractFileIconProvider *NameOnlyIconProvider()
{
    return Provider();
}

void NameOnlyModels(QObject *root)
{
    if (!root)
        return;
    // Models at any depth below `root` are found, but one created later needs another call.
    for (QFileSystemModel *model : root->findChildren<QFileSystemModel *>())
        if (model->iconProvider() != NameOnlyIconProvider())
            model->setIconProvider(NameOnlyIconProvider());
}

// The overwrite option has no effect here, as Checked asks only in SaveFile mode.
QString GetOpenFileName(QWidget *owner, const QString &caption, const QString &path, const QString &filter,
                        QFileDialog::Options options)
{
    return Run(owner, caption, path, filter, options, TFileDialog::OpenFile);
}

QString GetSaveFileName(QWidget *owner, const QString &caption, const QString &path, const QString &filter,
                        QFileDialog::Options options)
{
    return Run(owner, caption, path, filter, options, TFileDialog::SaveFile);
}

} // namespace FileDialogs
