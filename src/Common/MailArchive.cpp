#include "MailArchive.h"

#include "CardSaveGuard.h"
#include "platform/FileIdentity.h"

#include "AtomicSave.h"
#include "CodePage.h"
#include "CommonUnit.h"
#include "MailMessage.h"
#include "TypedText.h"
#include "platform/SystemErrorText.h"
#include "platform/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace MailArchive {

namespace {

const char16_t kDataFolder[] = u"DataFiles";
// "Info.txt" is three short lines; anything big is no description.
constexpr int64_t kMaxInfoBytes = 64 * 1024;

QString BadName(const QString &name)
{
    return QStringLiteral("Недопустимое имя файла в архиве: ") + name;
}

// A stored name that stays inside the extraction folder: relative, no drive
// letter, no ".." component.
bool IsSafeRelativeName(const QString &normalized)
{
    if (normalized.isEmpty() || normalized.startsWith(QLatin1Char('/')))
        return false;
    if (normalized.size() >= 2 && normalized.at(1) == QLatin1Char(':') && normalized.at(0).isLetter())
        return false;
    for (const QString &part : normalized.split(QLatin1Char('/')))
        if (part == QStringLiteral(".."))
            return false;
    return true;
}

// The text after the first "=" of the line of `name`. An editor may have
// put blanks around the "=": they are no part of the name or the value (the
// card's own name comes after "DataFiles\\" and keeps its blanks).
QString ValueOf(const QStringList &lines, const QString &name)
{
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            qsizetype from = eq + 1;
            while (from < line.size() && (line.at(from) == QLatin1Char(' ') || line.at(from) == QLatin1Char('\t')))
                ++from;
            return line.mid(from);
        }
    }
    return QString();
}

QString StemOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

bool WriteEntry(ZipArchive::TZipReader &zip, int index, const QString &path, int64_t &budget, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0) {
        *error = QStringLiteral("Невозможно создать файл ") + path + QStringLiteral(": ")
            + SystemErrorText::ForErrno(errno);
        return false;
    }
    bool ok = zip.ExtractTo(index, fd, budget, error);
    // A disk that fills may say so only at the close.
    if (::close(fd) != 0 && ok) {
        *error = QStringLiteral("Ошибка записи файла: ") + SystemErrorText::ForErrno(errno);
        ok = false;
    }
    return ok;
}

// The entries' names as the archive is read. Names the archive does not
// mark as UTF-8 but whose bytes read as UTF-8 of Latin or Cyrillic text are
// taken that way, as Linux archivers write them; an older Windows archiver
// writes the DOS code page, whose bytes may happen to read so too ("тАФ"
// reads as "—"). When only the code page finds the card "Info.txt" names,
// the archive came from such a program and all its names are read so.
QStringList ChooseNames(const QList<ZipArchive::TEntry> &entries, const QString &cardEntry)
{
    QStringList asRead, inCodePage;
    for (const ZipArchive::TEntry &e : entries) {
        asRead << ZipArchive::NormalizedEntryName(e.Name);
        inCodePage << ZipArchive::NormalizedEntryName(e.LegacyName.isEmpty() ? e.Name : e.LegacyName);
    }
    auto holdsCard = [&](const QStringList &names) {
        for (int i = 0; i < names.size(); ++i)
            if (!entries.at(i).IsDirectory && names.at(i).compare(cardEntry, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    return holdsCard(asRead) || !holdsCard(inCodePage) ? asRead : inCodePage;
}

// The files of the saved card in folder/DataFiles: with `siblings` every
// regular file sharing the card's stem, else the card alone.
QStringList CardSet(const QString &folder, const QString &cardFile, bool siblings, QString *dataFolder)
{
    const QFileInfo card(cardFile);
    if (!card.isFile() || card.isSymLink())
        return {};
    *dataFolder = EnsureTrailingBackslash(QDir::cleanPath(folder)) + QString::fromUtf16(kDataFolder);
    QStringList names;
    if (siblings) {
        const QString stem = StemOf(card.fileName());
        const QFileInfoList list =
            QDir(*dataFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo &f : list)
            if (!f.isSymLink() && f.isFile() && StemOf(f.fileName()) == stem)
                names << f.fileName();
    } else if (QFileInfo(card.absolutePath()) == QFileInfo(*dataFolder)) {
        names << card.fileName();
    }
    return names;
}

struct TDescription {
    QString Kind, File, Reply;
};

// "Info.txt" as every reader of the archive takes it.
TDescription ParseDescription(const QByteArray &infoBytes)
{
    // An editor that saved it may have written UTF-8 with its mark.
    static const QByteArray utf8Mark("\xEF\xBB\xBF");
    QStringList lines = (infoBytes.startsWith(utf8Mark) ? QString::fromUtf8(infoBytes.mid(utf8Mark.size()))
                                                        : CodePage::FromCp1251(infoBytes))
                            .split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    TDescription d;
    d.Kind = ValueOf(lines, QStringLiteral("Тип_карты")).trimmed().toLower();
    d.File = ValueOf(lines, QStringLiteral("Имя_файла_карты"));
    d.Reply = ValueOf(lines, QStringLiteral("Адрес_для_ответа"));
    return d;
}

// The card "Info.txt" names is one plain name in the data folder, never a
// path: its entry name (with "/") in `cardEntry`. The sender holds a card's
// name to this same rule, so that what it sends opens here.
bool DescribedCardEntry(const QString &described, QString &cardEntry)
{
    cardEntry = ZipArchive::NormalizedEntryName(described);
    const QString prefix = QString::fromUtf16(kDataFolder) + QLatin1Char('/');
    const QString cardName = cardEntry.mid(prefix.size());
    return cardEntry.startsWith(prefix, Qt::CaseInsensitive) && !cardName.isEmpty()
        && !cardName.contains(QLatin1Char('/')) && cardName != QStringLiteral(".") && cardName != QStringLiteral("..");
}

// "Info.txt" read and checked; the card's entry name (with "/") in `cardEntry`.
bool ReadDescription(ZipArchive::TZipReader &zip, TDescription &d, QString &cardEntry, QString *error)
{
    int infoIndex = -1;
    for (int i = 0; i < zip.Entries().size() && infoIndex < 0; ++i) {
        const ZipArchive::TEntry &e = zip.Entries().at(i);
        const QString norm = ZipArchive::NormalizedEntryName(e.Name);
        if (!e.IsDirectory && norm.compare(QStringLiteral("Info.txt"), Qt::CaseInsensitive) == 0)
            infoIndex = i;
    }
    QByteArray infoBytes;
    if (infoIndex >= 0 && !zip.Read(infoIndex, infoBytes, kMaxInfoBytes, error))
        return false;
    if (infoBytes.isEmpty()) {
        *error = QStringLiteral("Отсутствует файл описания архива");
        return false;
    }
    d = ParseDescription(infoBytes);
    if (d.Kind.isEmpty()) {
        *error = QStringLiteral("Отсутствует описание архива (CardType)");
        return false;
    }
    if (d.File.isEmpty()) {
        *error = QStringLiteral("Отсутствует описание архива (CardFile)");
        return false;
    }
    if (d.Kind != QStringLiteral("экг") && d.Kind != QStringLiteral("ад")) {
        *error = QStringLiteral("Неверное описание архива (CardType)");
        return false;
    }
    if (!DescribedCardEntry(d.File, cardEntry)) {
        *error = BadName(d.File);
        return false;
    }
    return true;
}

// Writes every entry under `root` by its chosen name.
bool WriteEntries(ZipArchive::TZipReader &zip, const QStringList &names, const QString &root, QString *error)
{
    int64_t budget = kMaxUnpackedBytes;
    QDir dir(root);
    for (int i = 0; i < names.size(); ++i) {
        const QString &norm = names.at(i);
        if (zip.Entries().at(i).IsDirectory) {
            if (!dir.mkpath(norm)) {
                *error = QStringLiteral("Невозможно создать папку: ") + root + norm;
                return false;
            }
            continue;
        }
        const qsizetype slash = norm.lastIndexOf(QLatin1Char('/'));
        if (slash > 0 && !dir.mkpath(norm.left(slash))) {
            *error = QStringLiteral("Невозможно создать папку: ") + root + norm.left(slash);
            return false;
        }
        if (!WriteEntry(zip, i, root + norm, budget, error))
            return false;
    }
    return true;
}

} // namespace

QString CardNameNotDescribedText(const QString &cardFileName)
{
    QString shown = cardFileName;
    for (QChar &c : shown)
        if (c.category() == QChar::Other_Control)
            c = QChar(0xFFFD);
    // What code page 1251 lacks, a line break, and the backslash that would
    // make the name a path where the receiver reads it.
    const QList<uint> lacking = TypedText::Refused(cardFileName, TypedText::TStore::Cp1251, true).toUcs4();
    QString refused;
    for (const char32_t c : cardFileName.toUcs4())
        if ((c == '\\' || lacking.contains(c)) && !refused.toUcs4().contains(c))
            refused += QChar::fromUcs4(c);
    return QStringLiteral("Имя файла карты нельзя записать в описание архива:\n") + shown
           + QStringLiteral("\nЭтих символов описание архива не хранит:\n") + TypedText::ShownList(refused)
           + QStringLiteral("\nПереименуйте файл карты.");
}

QByteArray InfoText(const QString &cardKind, const QString &cardFileName, const QString &replyAddress)
{
    const QString text = QStringLiteral("Тип_карты=") + cardKind + QStringLiteral("\r\nИмя_файла_карты=DataFiles\\")
        + cardFileName + QStringLiteral("\r\nАдрес_для_ответа=") + replyAddress + QStringLiteral("\r\n");
    return CodePage::ToCp1251(text);
}

bool Create(const QString &archivePath, const QStringList &files, const QString &cardKind,
            const QString &replyAddress, TSentFiles &sent, QString *error, const TProgress &progress)
{
    sent.clear();
    TFileContents contents;
    for (const QString &path : files) {
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("Файл не найден: ") + path;
            return false;
        }
        errno = 0;
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            const int err = errno;
            *error = QStringLiteral("Ошибка чтения файла ") + path + QStringLiteral(": ")
                + SystemErrorText::ForErrno(err ? err : EIO);
            return false;
        }
        contents.append({QFileInfo(path).fileName(), std::move(bytes)});
    }
    return Create(archivePath, contents, cardKind, replyAddress, sent, error, progress);
}

bool Create(const QString &archivePath, const TFileContents &files, const QString &cardKind,
            const QString &replyAddress, TSentFiles &sent, QString *error, const TProgress &progress)
{
    sent.clear();
    if (files.isEmpty())
        return false;
    const int total = int(files.size()) + 1;
    ZipArchive::TZipWriter zip;
    if (!zip.Open(archivePath, true, error))
        return false;
    if (progress)
        progress(QStringLiteral("Info.txt"), 1, total);
    const QByteArray info = InfoText(cardKind, files.first().first, replyAddress);
    // The description is one line per value in code page 1251, and names
    // the card by one plain name: a card name it cannot give back as the
    // entry written would be sent in an archive no receiver can open.
    QString described;
    if (!DescribedCardEntry(ParseDescription(info).File, described)
        || described != QString::fromUtf16(kDataFolder) + QLatin1Char('/') + files.first().first) {
        *error = CardNameNotDescribedText(files.first().first);
        return false;
    }
    if (!zip.AddBytes(QStringLiteral("Info.txt"), info, error))
        return false;
    sent.append({QStringLiteral("Info.txt"), int64_t(info.size())});
    for (int i = 0; i < files.size(); ++i) {
        const auto &[name, bytes] = files.at(i);
        if (progress)
            progress(name, i + 2, total);
        if (!zip.AddBytes(QString::fromUtf16(kDataFolder) + QLatin1Char('/') + name, bytes, error))
            return false;
        sent.append({name, int64_t(bytes.size())});
    }
    return zip.Commit(error);
}

namespace {

bool ExtractNamed(const QString &archivePath, const QString &folder, TExtracted &out, QString *error)
{
    out = TExtracted();
    ZipArchive::TZipReader zip;
    if (!zip.Open(archivePath, error, [](const QByteArray &raw) { return CodePage::FromCp866(raw); }))
        return false;
    const QList<ZipArchive::TEntry> &entries = zip.Entries();
    if (entries.size() > kMaxEntries) {
        *error = QStringLiteral("Архив содержит слишком много файлов (больше %1)").arg(kMaxEntries);
        return false;
    }
    int64_t declared = 0;
    for (const ZipArchive::TEntry &e : entries) {
        // Sizes near the limit cannot overflow: each is checked before it is added.
        if (e.Size > uint64_t(kMaxUnpackedBytes) || declared + int64_t(e.Size) > kMaxUnpackedBytes) {
            *error = QStringLiteral("Архив слишком велик (больше 2 ГБ)");
            return false;
        }
        declared += int64_t(e.Size);
    }
    // Every name is judged before the description is read: a bad name is
    // refused whatever "Info.txt" says (and again in the reading taken).
    for (const ZipArchive::TEntry &e : entries)
        if (e.IsLink || !IsSafeRelativeName(ZipArchive::NormalizedEntryName(e.Name))) {
            *error = BadName(e.Name);
            return false;
        }

    TDescription d;
    QString normFile;
    if (!ReadDescription(zip, d, normFile, error))
        return false;
    const QStringList names = ChooseNames(entries, normFile);
    const QString root = EnsureTrailingBackslash(QDir::cleanPath(folder));
    QStringList entryList;
    for (int i = 0; i < entries.size(); ++i) {
        if (!IsSafeRelativeName(names.at(i))) {
            *error = BadName(entries.at(i).Name);
            return false;
        }
        entryList << root + names.at(i);
    }
    if (!WriteEntries(zip, names, root, error))
        return false;

    // The stored folder's letter case is whatever the sender wrote, but on
    // this file system names differing in case are different files: the
    // name exactly as described wins, then the name exact in another folder
    // case, and only then the first name equal regardless of case.
    const QString prefix = QString::fromUtf16(kDataFolder) + QLatin1Char('/');
    const QString cardName = normFile.mid(prefix.size());
    QString card;
    int cardRank = 3;
    for (const QString &path : entryList) {
        const QString rel = path.mid(root.size());
        if (rel.compare(normFile, Qt::CaseInsensitive) != 0 || !QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
            continue;
        const int rank = rel == normFile ? 0 : rel.mid(prefix.size()) == cardName ? 1 : 2;
        if (rank < cardRank) {
            card = path;
            cardRank = rank;
        }
    }
    if (card.isEmpty()) {
        *error = QStringLiteral("Неверное описание архива (CardFile)");
        return false;
    }
    out.EntryList = entryList.join(QLatin1Char('\n'));
    out.CardType = d.Kind;
    out.CardFile = card;
    out.ReplyAddress = MailMessage::IsPlainAddrSpec(d.Reply) ? d.Reply : QString();
    out.ArchiveIdentity = zip.Identity();
    return true;
}

} // namespace

QString NamedByArchive(const QString &text, const QString &archivePath, const QString &folder)
{
    const QString archive = QDir::toNativeSeparators(archivePath);
    QString named = text;
    named.replace(EnsureTrailingBackslash(QDir::cleanPath(folder)), archive + QLatin1Char('/'));
    if (!named.contains(archive))
        named += QStringLiteral("\n(") + archive + QLatin1Char(')');
    return named;
}

QString ArchiveErrorText(const QString &archivePath, const QString &cause)
{
    return QStringLiteral("Невозможно открыть архив карты:\n") + QDir::toNativeSeparators(archivePath)
           + QLatin1Char('\n') + cause;
}

bool Extract(const QString &archivePath, const QString &folder, TExtracted &out, QString *error)
{
    // The box names the archive the user opened, whatever its cause names.
    QString cause;
    if (ExtractNamed(archivePath, folder, out, &cause))
        return true;
    if (error)
        *error = ArchiveErrorText(archivePath, cause);
    return false;
}

bool Repack(const QString &archivePath, const QString &folder, const QString &cardFile, bool siblings,
            FileIdentity::TFileIdentity &archive, QString *error, const std::function<bool()> &beforePlace)
{
    QString dataFolder;
    const QStringList names = CardSet(folder, cardFile, siblings, &dataFolder);
    if (names.isEmpty()) {
        *error = QStringLiteral("Файл не найден: ") + cardFile;
        return false;
    }
    ZipArchive::TZipWriter zip;
    if (!zip.Open(archivePath, false, error, [](const QByteArray &raw) { return CodePage::FromCp866(raw); }, &archive))
        return false;
    for (const QString &name : names)
        if (!zip.AddFile(QString::fromUtf16(kDataFolder) + QLatin1Char('/') + name, dataFolder + QLatin1Char('/') + name,
                         error))
            return false;
    if (!zip.Commit(error, beforePlace))
        return false;
    archive = zip.Written();
    return true;
}

QString KeepCard(const QString &place, const QString &folder, const QString &cardFile, bool siblings)
{
    QString dataFolder;
    const QStringList names = CardSet(folder, cardFile, siblings, &dataFolder);
    if (names.isEmpty() || place.isEmpty())
        return QString();
    QList<QByteArray> contents;
    for (const QString &name : names) {
        QFile file(dataFolder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        contents << file.readAll();
        if (file.error() != QFileDevice::NoError)
            return QString();
    }
    const QString cardName = QFileInfo(cardFile).fileName();
    const QString stem = StemOf(cardName);
    const QString base = EnsureTrailingBackslash(QDir::cleanPath(place));
    // One new name for the whole set: every file of it must be free.
    const auto setPaths = [&](const QString &keptCard) {
        const QString keptStem = StemOf(QFileInfo(keptCard).fileName());
        QStringList paths;
        for (const QString &name : names)
            paths << base + keptStem + name.mid(stem.size());
        return paths;
    };
    const QString keptCard = FileIdentity::FreeSiblingName(base + cardName, CardSaveGuard::BesideTag(), [&](const QString &candidate) {
        for (const QString &path : setPaths(candidate)) {
            const QFileInfo there(path);
            if (there.exists() || there.isSymLink())
                return false;
        }
        return true;
    });
    if (keptCard.isEmpty())
        return QString();
    const QStringList paths = setPaths(keptCard);
    AtomicSave::TFileSet set;
    for (int i = 0; i < names.size(); ++i)
        set.emplace_back(paths.at(i), contents.at(i));
    return AtomicSave::WriteFiles(set) ? keptCard : QString();
}

QString ExtractFolderName(const QDateTime &now)
{
    return now.toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
}

} // namespace MailArchive
