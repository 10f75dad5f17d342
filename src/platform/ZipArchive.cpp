#include "ZipArchive.h"

#include <QFile>
#include <QStringDecoder>

#include <zip.h>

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

// The usual causes in the user's words; the library's own (English) text
// only where no plain cause fits.
QString LibError(zip_error_t *error)
{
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
        return QStringLiteral("невозможно открыть файл");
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
        return QString::fromUtf8(zip_error_strerror(error));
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

// Names carry the UTF-8 flag or, from older Windows programs, the OEM code
// page; a name that is not valid UTF-8 can only be the latter.
QString DecodeName(const char *raw, const TLegacyNameDecoder &decoder)
{
    const QByteArray bytes(raw);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decoder ? decoder(bytes) : QString::fromLatin1(bytes);
}


quint16 Le16(const QByteArray &b, qint64 at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

quint32 Le32(const QByteArray &b, qint64 at)
{
    return quint32(Le16(b, at)) | quint32(Le16(b, at + 2)) << 16;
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
    // The end record sits in the last 22 bytes plus a comment of at most 64 KiB.
    const qint64 tailStart = std::max<qint64>(0, size - 22 - 65535);
    if (!file.seek(tailStart))
        return false;
    const QByteArray tail = file.read(size - tailStart);
    const qint64 end = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > tail.size())
        return false;
    const qint64 cdSize = Le32(tail, end + 12), cdOffset = Le32(tail, end + 16);
    if (cdOffset + cdSize > size || !file.seek(cdOffset))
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
}

bool TZipReader::Open(const QString &path, QString *error, TLegacyNameDecoder decoder)
{
    Close();
    int code = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_zip) {
        SetError(error, QStringLiteral("Ошибка чтения архива: ") + CodeError(code));
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        const char *raw = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw || zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) != 0) {
            SetError(error, QStringLiteral("Ошибка чтения архива: ") + LibError(zip_get_error(m_zip)));
            Close();
            return false;
        }
        TEntry entry;
        entry.Name = DecodeName(raw, decoder);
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
                SetError(error, QStringLiteral("Ошибка записи файла: ") + QString::fromLocal8Bit(std::strerror(errno)));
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
}

bool TZipWriter::Open(const QString &path, bool truncate, QString *error, TLegacyNameDecoder decoder)
{
    Discard();
    m_decoder = std::move(decoder);
    int code = 0;
    m_path = path;
    m_legacyUtf8.clear();
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | (truncate ? ZIP_TRUNCATE : 0), &code);
    if (!m_zip) {
        SetError(error, QStringLiteral("Ошибка создания архива: ") + CodeError(code));
        return false;
    }
    return true;
}

int TZipWriter::FindNormalized(const QString &name) const
{
    if (!m_zip)
        return -1;
    // Two entries may differ only in letter case (both come out as files
    // of their own here): the one named exactly is the one meant.
    const QString wanted = NormalizedEntryName(name);
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    int other = -1;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw)
            continue;
        const QString stored = NormalizedEntryName(DecodeName(raw, m_decoder));
        if (stored == wanted)
            return int(i);
        if (other < 0 && stored.compare(wanted, Qt::CaseInsensitive) == 0)
            other = int(i);
    }
    return other;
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
    const zip_int64_t old = FindNormalized(name);
    QByteArray stored = name.toUtf8();
    zip_flags_t encoding = ZIP_FL_ENC_UTF_8;
    QByteArray legacy;
    if (m_encoder && m_encoder(name, legacy) && !legacy.isEmpty()) {
        stored = legacy;
        encoding = ZIP_FL_ENC_GUESS;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString asUtf8 = utf8.decode(legacy);
        if (!utf8.hasError() && asUtf8 != name)
            m_legacyUtf8 << legacy;
    }
    if (old >= 0) {
        stored = QByteArray(zip_get_name(m_zip, zip_uint64_t(old), ZIP_FL_ENC_RAW));
        encoding = ZIP_FL_ENC_GUESS;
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
    void *copy = std::malloc(size_t(std::max<qsizetype>(bytes.size(), 1)));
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

bool TZipWriter::Commit(QString *error)
{
    if (!m_zip)
        return false;
    if (zip_close(m_zip) != 0) {
        SetError(error, QStringLiteral("Ошибка записи архива: ") + LibError(zip_get_error(m_zip)));
        Discard();
        return false;
    }
    m_zip = nullptr;
    if (!m_legacyUtf8.isEmpty() && !ClearUtf8Flags(m_path, m_legacyUtf8)) {
        SetError(error, QStringLiteral("Ошибка записи архива: ") + DamagedText());
        return false;
    }
    return true;
}

} // namespace ZipArchive
