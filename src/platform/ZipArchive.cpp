#include "ZipArchive.h"

#include "DescriptorCopy.h"
#include "FileNameFit.h"
#include "NewFile.h"

#include "SystemErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ZipArchive {

namespace {

QString DamagedText()
{
    return QStringLiteral("архив повреждён");
}

// What the system refused (a full disk, no permission), in the user's words.
QString SystemCause(zip_error_t *error)
{
    if (zip_error_system_type(error) != ZIP_ET_SYS || zip_error_code_system(error) == 0)
        return QString();
    return SystemErrorText::ForErrno(zip_error_code_system(error));
}

QString WithCause(const QString &text, const QString &cause)
{
    return cause.isEmpty() ? text : text + QStringLiteral(": ") + cause;
}

// Every cause in the user's words, the system's included; the library's
// code only where nothing plainer fits.
QString LibError(zip_error_t *error)
{
    const QString system = SystemCause(error);
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("файл не является архивом ZIP");
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_COMPRESSED_DATA:
        return DamagedText();
    case ZIP_ER_OPEN:
        return WithCause(QStringLiteral("невозможно открыть файл"), system);
    case ZIP_ER_TMPOPEN:
        return WithCause(QStringLiteral("невозможно создать временный файл"), system);
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        return WithCause(QStringLiteral("ошибка чтения файла"), system);
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
    case ZIP_ER_RENAME:
    case ZIP_ER_REMOVE:
        return system.isEmpty() ? QStringLiteral("ошибка записи файла") : system;
    case ZIP_ER_MULTIDISK:
        return QStringLiteral("многотомные архивы не поддерживаются");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("способ сжатия файла в архиве не поддерживается");
    case ZIP_ER_NOENT:
        return QStringLiteral("файл в архиве не найден");
    case ZIP_ER_MEMORY:
        return QStringLiteral("недостаточно памяти");
    // Two entries of one name: which one is meant cannot be told.
    case ZIP_ER_EXISTS:
        return QStringLiteral("в архиве несколько файлов с одним именем");
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
        return QStringLiteral("файл в архиве зашифрован");
    default:
        if (!system.isEmpty())
            return system;
        return QStringLiteral("ошибка работы с архивом (код %1)").arg(zip_error_code_zip(error));
    }
}

QString CodeError(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = LibError(&error);
    zip_error_fini(&error);
    return text;
}

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool IsUtf8(const QByteArray &bytes, QString *text = nullptr)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    if (utf8.hasError())
        return false;
    if (text)
        *text = decoded;
    return true;
}

// What Linux archivers write without the UTF-8 flag: the locale's UTF-8,
// which for the names met here is Latin or Cyrillic letters, digits and a
// little punctuation. An OEM name whose bytes happen to be valid UTF-8
// decodes to other scripts (Cyrillic in 866 gives Samaritan, Sundanese,
// Braille, mathematical signs), never to this.
bool IsLatinOrCyrillicText(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F)
            continue;
        if (c.isLetterOrNumber() || c.isMark()) {
            const QChar::Script script = c.script();
            if (script == QChar::Script_Latin || script == QChar::Script_Cyrillic || script == QChar::Script_Inherited)
                continue;
            return false;
        }
        // No-break space, Latin-1 signs and quotes, dashes, typographic
        // quotes, the ellipsis and the numero sign.
        if ((u >= 0xA0 && u <= 0xBF) || (u >= 0x2010 && u <= 0x2015) || (u >= 0x2018 && u <= 0x201E) || u == 0x2026
            || u == 0x2116)
            continue;
        return false;
    }
    return true;
}

// A name is decided by what its archive says: the UTF-8 flag or an Info-ZIP
// Unicode Path field (libzip takes the field's name in place of the stored
// one and marks it as UTF-8, so both show as a strict reading equal to the
// raw bytes); else the older programs' code page, unless the bytes are
// UTF-8 of Latin or Cyrillic text. `legacy` tells whether the name came from
// the code page. A name taken as UTF-8 only by its look may still be the
// code page: `codePage` (when given) receives that reading when it differs.
QString EntryName(zip_t *za, zip_uint64_t index, const TLegacyNameDecoder &decoder, bool *legacy = nullptr,
                  QString *codePage = nullptr)
{
    if (legacy)
        *legacy = false;
    if (codePage)
        codePage->clear();
    const char *rawName = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    if (!rawName)
        return QString();
    const QByteArray raw(rawName);
    const char *strict = zip_get_name(za, index, ZIP_FL_ENC_STRICT);
    QString text;
    const bool utf8 = IsUtf8(raw, &text);
    if (utf8 && strict && raw == QByteArray(strict))
        return text;
    const QString oem = decoder ? decoder(raw) : QString::fromLatin1(raw);
    if (utf8 && IsLatinOrCyrillicText(text)) {
        if (codePage && oem != text)
            *codePage = oem;
        return text;
    }
    if (legacy)
        *legacy = true;
    return oem;
}

quint16 Le16(const QByteArray &b, qint64 at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

quint32 Le32(const QByteArray &b, qint64 at)
{
    return quint32(Le16(b, at)) | quint32(Le16(b, at + 2)) << 16;
}

quint64 Le64(const QByteArray &b, qint64 at)
{
    return quint64(Le32(b, at)) | quint64(Le32(b, at + 4)) << 32;
}

// Where the central directory lies: from the end record, or from the Zip64
// end record when the end record's fields are saturated.
bool FindCentralDirectory(QFile &file, qint64 &cdOffset, qint64 &cdSize)
{
    const qint64 size = file.size();
    // The end record sits in the last 22 bytes plus a comment of at most 64 KiB.
    const qint64 tailStart = std::max<qint64>(0, size - 22 - 65535);
    if (!file.seek(tailStart))
        return false;
    const QByteArray tail = file.read(size - tailStart);
    const qint64 end = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > tail.size())
        return false;
    cdSize = Le32(tail, end + 12);
    cdOffset = Le32(tail, end + 16);
    if (cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
        // The Zip64 locator stands right before the end record.
        if (end < 20 || Le32(tail, end - 20) != 0x07064b50)
            return false;
        const quint64 record = Le64(tail, end - 20 + 8);
        if (record > quint64(size) || !file.seek(qint64(record)))
            return false;
        const QByteArray z = file.read(56);
        if (z.size() != 56 || Le32(z, 0) != 0x06064b50)
            return false;
        const quint64 zSize = Le64(z, 40), zOffset = Le64(z, 48);
        if (zSize > quint64(size) || zOffset > quint64(size))
            return false;
        cdSize = qint64(zSize);
        cdOffset = qint64(zOffset);
    }
    return cdOffset + cdSize <= size;
}

// libzip 1.7 sets the UTF-8 flag on every name that reads as UTF-8, legacy
// bytes included ("рак" in 866 is E0 A0 AA, valid UTF-8). The flag of such
// entries is cleared in the written archive, in the central directory and
// in the local headers; nothing else changes and no checksum covers it.
bool ClearUtf8Flags(const QString &path, const QList<QByteArray> &names)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = file.size();
    qint64 cdOffset = 0, cdSize = 0;
    if (!FindCentralDirectory(file, cdOffset, cdSize) || !file.seek(cdOffset))
        return false;
    QByteArray cd = file.read(cdSize);
    QList<qint64> locals;
    for (qint64 at = 0; at + 46 <= cd.size() && Le32(cd, at) == 0x02014b50;) {
        const qint64 nameLength = Le16(cd, at + 28);
        const qint64 next = at + 46 + nameLength + Le16(cd, at + 30) + Le16(cd, at + 32);
        if (next > cd.size())
            return false;
        if ((Le16(cd, at + 8) & 0x800) && names.contains(cd.mid(at + 46, nameLength))) {
            cd[at + 9] = char(uchar(cd[at + 9]) & ~0x08);
            locals << qint64(Le32(cd, at + 42));
        }
        at = next;
    }
    for (const qint64 local : locals) {
        if (local + 8 > size || !file.seek(local))
            return false;
        QByteArray head = file.read(8);
        if (head.size() != 8 || Le32(head, 0) != 0x04034b50)
            return false;
        head[7] = char(uchar(head[7]) & ~0x08);
        if (!file.seek(local + 6) || file.write(head.mid(6, 2)) != 2)
            return false;
    }
    return file.seek(cdOffset) && file.write(cd) == cd.size() && file.flush();
}

} // namespace

QString NormalizedEntryName(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return n;
}

TZipReader::~TZipReader()
{
    Close();
}

void TZipReader::Close()
{
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
    m_entries.clear();
    m_identity = {};
}

bool TZipReader::Open(const QString &path, QString *error, TLegacyNameDecoder decoder)
{
    Close();
    // The entries are read from the very file whose identity is taken.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, QStringLiteral("Ошибка чтения архива: ") + SystemErrorText::ForErrno(errno));
        return false;
    }
    m_identity = FileIdentity::TakeOpen(fd);
    if (!m_identity.Known) {
        SetError(error, QStringLiteral("Ошибка чтения архива: ошибка чтения файла"));
        ::close(fd);
        return false;
    }
    int code = 0;
    // No whole-archive consistency check: it refuses valid Zip64 archives of
    // Info-ZIP (a folder entry's local header differs from its central one).
    // What matters is checked where the data is read: each entry's size
    // against its declaration, and its CRC. On success the library owns `fd`.
    m_zip = zip_fdopen(fd, ZIP_RDONLY, &code);
    if (!m_zip) {
        ::close(fd);
        m_identity = {};
        SetError(error, QStringLiteral("Ошибка чтения архива: ") + CodeError(code));
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    QSet<QString> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (!zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW) || zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) != 0) {
            SetError(error, QStringLiteral("Ошибка чтения архива: ") + LibError(zip_get_error(m_zip)));
            Close();
            return false;
        }
        TEntry entry;
        entry.Name = EntryName(m_zip, zip_uint64_t(i), decoder, nullptr, &entry.LegacyName);
        // Without its consistency check libzip lets a name repeat.
        if (names.contains(entry.Name)) {
            SetError(error, QStringLiteral("Ошибка чтения архива: ") + CodeError(ZIP_ER_EXISTS));
            Close();
            return false;
        }
        names.insert(entry.Name);
        entry.Size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        const QString norm = NormalizedEntryName(entry.Name);
        entry.IsDirectory = norm.endsWith(QLatin1Char('/'));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(m_zip, zip_uint64_t(i), 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX) {
            const mode_t mode = mode_t(attributes >> 16);
            const mode_t type = mode & S_IFMT;
            if (type == S_IFDIR)
                entry.IsDirectory = true;
            else if (type != 0 && type != S_IFREG)
                entry.IsLink = true;
        }
        m_entries.push_back(entry);
    }
    return true;
}

bool TZipReader::Stream(int index, const std::function<bool(const char *, int64_t)> &sink, QString *error)
{
    if (!m_zip || index < 0 || index >= m_entries.size())
        return false;
    zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file) {
        SetError(error, QStringLiteral("Ошибка чтения архива: ") + LibError(zip_get_error(m_zip)));
        return false;
    }
    // The data may decompress to more than the headers declare; every check
    // of size made on the listing relies on the declared figure, so an entry
    // that yields another amount is a damaged archive.
    const uint64_t declared = m_entries.at(index).Size;
    uint64_t yielded = 0;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            SetError(error, QStringLiteral("Ошибка чтения архива: ") + LibError(zip_file_get_error(file)));
            ok = false;
            break;
        }
        if (n == 0) {
            if (yielded != declared) {
                SetError(error, QStringLiteral("Ошибка чтения архива: ") + DamagedText());
                ok = false;
            }
            break;
        }
        yielded += uint64_t(n);
        if (yielded > declared) {
            SetError(error, QStringLiteral("Ошибка чтения архива: ") + DamagedText());
            ok = false;
            break;
        }
        if (!(ok = sink(buffer, n)))
            break;
    }
    zip_fclose(file);
    return ok;
}

bool TZipReader::Read(int index, QByteArray &out, int64_t maxBytes, QString *error)
{
    out.clear();
    const bool ok = Stream(index, [&](const char *data, int64_t n) {
        if (out.size() + n > maxBytes) {
            SetError(error, QStringLiteral("Файл в архиве слишком велик: ") + m_entries.at(index).Name);
            return false;
        }
        out.append(data, qsizetype(n));
        return true;
    }, error);
    if (!ok)
        out.clear();
    return ok;
}

bool TZipReader::ExtractTo(int index, int fd, int64_t &budget, QString *error)
{
    return Stream(index, [&](const char *data, int64_t n) {
        if (n > budget) {
            SetError(error, QStringLiteral("Архив слишком велик"));
            return false;
        }
        budget -= n;
        for (int64_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, data + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                SetError(error,
                         QStringLiteral("Ошибка записи файла: ") + SystemErrorText::ForErrno(w < 0 ? errno : ENOSPC));
                return false;
            }
            done += w;
        }
        return true;
    }, error);
}

TZipWriter::~TZipWriter()
{
    Discard();
}

void TZipWriter::Discard()
{
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
    DropWork();
}

void TZipWriter::DropWork()
{
    if (!m_work.isEmpty())
        NewFile::Remove(QFile::encodeName(m_work));
    m_work.clear();
}

QString TZipWriter::Moved() const
{
    return QStringLiteral("Архив перемещён или изменён другой программой: ") + m_path;
}

QString TZipWriter::NotWritten(int err) const
{
    return QStringLiteral("Ошибка записи архива ") + m_path + QStringLiteral(": ") + SystemErrorText::ForErrno(err);
}

bool TZipWriter::CopyAside(const FileIdentity::TFileIdentity *readBefore, QString *error)
{
    const QByteArray native = QFile::encodeName(m_path);
    const int in = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetError(error, errno == ENOENT ? QStringLiteral("Архив не найден: ") + m_path
                                        : QStringLiteral("Невозможно открыть архив ") + m_path + QStringLiteral(": ")
                                              + SystemErrorText::ForErrno(errno));
        return false;
    }
    struct stat st {};
    m_source = FileIdentity::TakeOpen(in);
    if (!m_source.Known || ::fstat(in, &st) != 0) {
        ::close(in);
        SetError(error, QStringLiteral("Невозможно открыть архив: ") + m_path);
        return false;
    }
    // Another file at the path (another patient's archive, say) is never
    // updated in place of the one that was read.
    if (readBefore && *readBefore != m_source) {
        ::close(in);
        m_source = {};
        SetError(error, Moved());
        return false;
    }
    // The archive's name may be as long as the folder takes: the work copy's
    // is cut before its random part, and short enough again for the
    // library's own temporary file beside it at the commit.
    const QFileInfo where(m_path);
    QByteArray temp = QFile::encodeName(where.path() + QLatin1Char('/')
                                        + FileNameFit::Fit(where.fileName(), QString::fromLatin1(kTempNameTail),
                                                           FileNameFit::NameMax(where.path()) - kTempNameExtra));
    // The new archive takes the place of the old one and keeps its mode.
    const int out = NewFile::CreateTemporary(temp, mode_t(st.st_mode & 0777));
    if (out < 0) {
        const int err = errno;
        ::close(in);
        SetError(error, NotWritten(err));
        return false;
    }
    m_work = QFile::decodeName(temp);
    int err = DescriptorCopy::Copy(in, out);
    ::close(in);
    if (::close(out) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        DropWork();
        // The temporary copy is no name the user knows: the archive is.
        SetError(error, NotWritten(err));
        return false;
    }
    return true;
}

bool TZipWriter::Open(const QString &path, bool truncate, QString *error, TLegacyNameDecoder decoder,
                      const FileIdentity::TFileIdentity *readBefore)
{
    Discard();
    m_decoder = std::move(decoder);
    m_path = path;
    m_legacyUtf8.clear();
    m_source = {};
    m_written = {};
    int code = 0;
    if (truncate) {
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!m_zip)
            SetError(error, QStringLiteral("Ошибка создания архива: ") + CodeError(code));
        return m_zip != nullptr;
    }
    // An update works on a copy: the archive itself is replaced only by a
    // complete new one, and only while it is still the file that was read.
    if (!CopyAside(readBefore, error))
        return false;
    m_zip = zip_open(QFile::encodeName(m_work).constData(), 0, &code);
    if (!m_zip) {
        SetError(error, QStringLiteral("Ошибка чтения архива: ") + CodeError(code));
        DropWork();
        return false;
    }
    return true;
}

int TZipWriter::FindNormalized(const QString &name) const
{
    return Find(name, nullptr);
}

int TZipWriter::Find(const QString &name, bool *byCodePage) const
{
    if (byCodePage)
        *byCodePage = false;
    if (!m_zip)
        return -1;
    // Two entries may differ only in letter case (both come out as files
    // of their own here): the one named exactly is the one meant. A name
    // whose bytes read as UTF-8 only by chance matches in its code-page
    // reading too, as the archive was read when its card was unpacked.
    const QString wanted = NormalizedEntryName(name);
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    int found[4] = {-1, -1, -1, -1}; // exact, exact in the code page, other case, other case in the code page
    for (zip_int64_t i = 0; i < count; ++i) {
        if (!zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW))
            continue;
        QString codePage;
        const QString asRead = EntryName(m_zip, zip_uint64_t(i), m_decoder, nullptr, &codePage);
        const QString readings[2] = {NormalizedEntryName(asRead), NormalizedEntryName(codePage)};
        for (int r = 0; r < 2; ++r) {
            if (readings[r].isEmpty())
                continue;
            if (found[r] < 0 && readings[r] == wanted)
                found[r] = int(i);
            else if (found[2 + r] < 0 && readings[r].compare(wanted, Qt::CaseInsensitive) == 0)
                found[2 + r] = int(i);
        }
    }
    for (int rank = 0; rank < 4; ++rank)
        if (found[rank] >= 0) {
            if (byCodePage)
                *byCodePage = rank % 2 == 1;
            return found[rank];
        }
    return -1;
}

bool TZipWriter::Place(const QString &name, zip_source_t *source, QString *error)
{
    if (!source) {
        SetError(error, QStringLiteral("Ошибка создания архива: ") + LibError(zip_get_error(m_zip)));
        return false;
    }
    // A replaced entry is removed and added anew under its stored name (its
    // "\" and code page kept): libzip counts attributes equal to the old
    // entry's as unchanged and then lets a file source's own Unix mode win,
    // so a re-packed card would lose its archive attribute.
    bool byCodePage = false;
    const zip_int64_t old = Find(name, &byCodePage);
    QByteArray stored = name.toUtf8();
    zip_flags_t encoding = ZIP_FL_ENC_UTF_8;
    QByteArray legacy;
    if (m_encoder && m_encoder(name, legacy) && !legacy.isEmpty()) {
        stored = legacy;
        encoding = ZIP_FL_ENC_GUESS;
        QString asUtf8;
        if (IsUtf8(legacy, &asUtf8) && asUtf8 != name)
            m_legacyUtf8 << legacy;
    }
    if (old >= 0) {
        stored = QByteArray(zip_get_name(m_zip, zip_uint64_t(old), ZIP_FL_ENC_RAW));
        encoding = ZIP_FL_ENC_GUESS;
        // An old name in the code page keeps meaning that once re-added.
        bool legacyName = false;
        EntryName(m_zip, zip_uint64_t(old), m_decoder, &legacyName);
        if ((legacyName || byCodePage) && IsUtf8(stored))
            m_legacyUtf8 << stored;
    }
    if (old >= 0 && zip_delete(m_zip, zip_uint64_t(old)) != 0) {
        zip_source_free(source);
        SetError(error, QStringLiteral("Ошибка создания архива: ") + LibError(zip_get_error(m_zip)));
        return false;
    }
    const zip_int64_t index = zip_file_add(m_zip, stored.constData(), source, encoding);
    if (index < 0) {
        zip_source_free(source);
        SetError(error, QStringLiteral("Ошибка создания архива: ") + LibError(zip_get_error(m_zip)));
        return false;
    }
    zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    zip_file_set_external_attributes(m_zip, zip_uint64_t(index), 0, ZIP_OPSYS_DOS, 0x20);
    return true;
}

bool TZipWriter::AddBytes(const QString &name, const QByteArray &bytes, QString *error)
{
    if (!m_zip)
        return false;
    // The library takes no buffer of an empty entry: it would never free it.
    if (bytes.isEmpty())
        return Place(name, zip_source_buffer(m_zip, nullptr, 0, 0), error);
    void *copy = std::malloc(size_t(bytes.size()));
    if (!copy) {
        SetError(error, QStringLiteral("Недостаточно памяти"));
        return false;
    }
    std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
    zip_source_t *source = zip_source_buffer(m_zip, copy, zip_uint64_t(bytes.size()), 1);
    if (!source)
        std::free(copy);
    return Place(name, source, error);
}

bool TZipWriter::AddFile(const QString &name, const QString &file, QString *error)
{
    if (!m_zip)
        return false;
    return Place(name, zip_source_file(m_zip, QFile::encodeName(file).constData(), 0, 0), error);
}

bool TZipWriter::Commit(QString *error, const std::function<bool()> &beforePlace)
{
    if (!m_zip)
        return false;
    if (zip_close(m_zip) != 0) {
        // An update names the archive the user knows (the library wrote a
        // temporary file beside it); a new archive is named by its caller.
        SetError(error, (m_work.isEmpty() ? QStringLiteral("Ошибка записи архива: ")
                                          : QStringLiteral("Ошибка записи архива ") + m_path + QStringLiteral(": "))
                            + LibError(zip_get_error(m_zip)));
        Discard();
        return false;
    }
    m_zip = nullptr;
    // The library put a new file of its own at the work copy's name.
    if (!m_work.isEmpty())
        NewFile::Renewed(QFile::encodeName(m_work));
    const QString written = m_work.isEmpty() ? m_path : m_work;
    if (!m_legacyUtf8.isEmpty() && !ClearUtf8Flags(written, m_legacyUtf8)) {
        SetError(error, QStringLiteral("Ошибка записи архива: ") + DamagedText());
        DropWork();
        return false;
    }
    if (m_work.isEmpty())
        return true;
    // Moved away, replaced or rewritten meanwhile: what was read is no
    // longer what stands there, and nothing may appear in its place.
    if (FileIdentity::Compare(m_source, m_path) != FileIdentity::TState::Same) {
        SetError(error, Moved());
        DropWork();
        return false;
    }
    if (beforePlace && !beforePlace()) {
        DropWork();
        return false;
    }
    m_written = FileIdentity::Take(m_work);
    if (::rename(QFile::encodeName(m_work).constData(), QFile::encodeName(m_path).constData()) != 0) {
        SetError(error, QStringLiteral("Невозможно заменить архив ") + m_path + QStringLiteral(": ")
                            + SystemErrorText::ForErrno(errno));
        m_written = {};
        DropWork();
        return false;
    }
    NewFile::Named(QFile::encodeName(m_work));
    m_work.clear();
    return true;
}

} // namespace ZipArchive
