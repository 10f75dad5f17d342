// A received mail card archive: whatever the bytes, unpacking writes only
// inside its own folder; an archive that opens takes its card back in and
// then opens again with the same description and card.
#include "Common/MailArchive.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Everything under `dir` must stay under it: no links, nothing elsewhere.
void CheckContained(const QString &dir)
{
    const QString root = QFileInfo(dir).canonicalFilePath() + QLatin1Char('/');
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        if (f.isSymLink() || !f.canonicalFilePath().startsWith(root)) {
            fprintf(stderr, "entry outside or a link: %s\n", qPrintable(f.filePath()));
            abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir work;
    if (!work.isValid())
        return 0;
    const QString archive = work.path() + QStringLiteral("/card.vorn");
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    const QString f = work.path() + QStringLiteral("/F");
    QDir().mkpath(f);

    MailArchive::TExtracted first;
    QString error;
    const bool opened = MailArchive::Extract(archive, f, first, &error);
    CheckContained(f);
    // Nothing but the archive and the folder may exist beside them.
    if (QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() != 2)
        abort();
    if (!opened) {
        if (error.isEmpty())
            abort();
        return 0;
    }
    if (!first.CardFile.startsWith(QFileInfo(f).absoluteFilePath() + QStringLiteral("/DataFiles/"), Qt::CaseInsensitive))
        abort();
    if (!MailArchive::Repack(archive, f, first.CardFile, true, first.ArchiveIdentity, &error))
        return 0;
    const QString g = work.path() + QStringLiteral("/G");
    QDir().mkpath(g);
    MailArchive::TExtracted second;
    if (!MailArchive::Extract(archive, g, second, &error)) {
        fprintf(stderr, "repacked archive does not open: %s\n", qPrintable(error));
        abort();
    }
    if (second.CardType != first.CardType || second.ReplyAddress != first.ReplyAddress
        || QFileInfo(second.CardFile).fileName() != QFileInfo(first.CardFile).fileName()) {
        fprintf(stderr, "description changed by the repack\n");
        abort();
    }
    QFile a(first.CardFile), b(second.CardFile);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
        abort();
    CheckContained(g);
    return 0;
}
