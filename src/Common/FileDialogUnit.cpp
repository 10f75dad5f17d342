#include "FileDialogUnit.h"

#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>

namespace FileDialogs {

namespace {

class TNameOnlyIconProvider : public QFileIconProvider
{
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }

    // Folders, drives and links are told by what the listing already knows.
    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return QFileIconProvider::icon(Drive);
        if (!info.isFile())
            return QFileIconProvider::icon(info.isDir() ? Folder : File);
        const QIcon themed = QIcon::fromTheme(ByName(info).iconName());
        return themed.isNull() ? QFileIconProvider::icon(File) : themed;
    }

    QString type(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType mime = ByName(info);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QMimeType ByName(const QFileInfo &info) const
    {
        return Mimes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }

    QMimeDatabase Mimes;
};

QString Run(QWidget *owner, const QString &caption, const QString &path, const QString &filter,
            QFileDialog::Options options, QFileDialog::AcceptMode mode)
{
    // No folder yet: the dialog would look at a proposed file before it has
    // the provider.
    QFileDialog dialog(owner, caption, QString(), filter);
    dialog.setOptions(options);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setAcceptMode(mode);
    Prepare(dialog);
    const QFileInfo start(path);
    if (!path.isEmpty() && start.isDir()) {
        dialog.setDirectory(path);
    } else if (!path.isEmpty()) {
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

QAbstractFileIconProvider *NameOnlyIconProvider()
{
    // Never freed: a dialog's model may ask it until the program ends.
    static auto *provider = new TNameOnlyIconProvider;
    return provider;
}

void Prepare(QFileDialog &dialog)
{
    // The platform's dialogs sniff content too, out of the program's reach.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(NameOnlyIconProvider());
}

void NameOnlyModels(QObject *root)
{
    if (!root)
        return;
    for (QFileSystemModel *model : root->findChildren<QFileSystemModel *>())
        if (model->iconProvider() != NameOnlyIconProvider())
            model->setIconProvider(NameOnlyIconProvider());
}

QString GetOpenFileName(QWidget *owner, const QString &caption, const QString &path, const QString &filter,
                        QFileDialog::Options options)
{
    return Run(owner, caption, path, filter, options, QFileDialog::AcceptOpen);
}

QString GetSaveFileName(QWidget *owner, const QString &caption, const QString &path, const QString &filter,
                        QFileDialog::Options options)
{
    return Run(owner, caption, path, filter, options, QFileDialog::AcceptSave);
}

} // namespace FileDialogs
