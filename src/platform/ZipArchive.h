#pragma once
// Standard ZIP archives on libzip: a reader that lists entries and reads one
// into memory, and a writer that builds a new archive entry by entry. Both
// report failures as Russian texts; nothing here touches the file system
// beyond the archive itself.
#include "FileIdentity.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

struct zip;
struct zip_source;

namespace ZipArchive {

// Turns a stored name without the UTF-8 flag into text; the caller knows
// which code page older programs wrote (Latin-1 when none is given).
using TLegacyNameDecoder = std::function<QString(const QByteArray &)>;
// The other way: the bytes of a name in the older programs' code page, false
// when some character of it has no place there.
using TLegacyNameEncoder = std::function<bool(const QString &, QByteArray &)>;

struct TEntry {
    QString Name;          // UTF-8 when flagged, from a Unicode Path field, or UTF-8 of Latin or
                           // Cyrillic text; any other name goes through the legacy decoder
    QString LegacyName;    // for a name taken as UTF-8 without the archive saying so: its
                           // reading through the legacy decoder; empty otherwise
    uint64_t Size = 0;     // uncompressed size the archive declares
    bool IsDirectory = false;
    bool IsLink = false;   // a Unix symbolic link, or any entry that is not a plain file or folder
};

class TZipReader {
public:
    TZipReader() = default;
    ~TZipReader();
    TZipReader(const TZipReader &) = delete;
    TZipReader &operator=(const TZipReader &) = delete;

    bool Open(const QString &path, QString *error, TLegacyNameDecoder decoder = {});
    void Close();
    const QList<TEntry> &Entries() const { return m_entries; }
    // The file the entries are read from, as it was opened (its digest
    // included): whatever stands at the path later can be told apart.
    const FileIdentity::TFileIdentity &Identity() const { return m_identity; }
    // Reads entry `index` whole; more than `maxBytes` is a failure, so a
    // size the archive understates cannot grow a buffer without bound. Here
    // and in ExtractTo, data that gives more or fewer bytes than the entry
    // declares fails as a damaged archive.
    bool Read(int index, QByteArray &out, int64_t maxBytes, QString *error);
    // Streams entry `index` to `fd`; `budget` is lowered by what was written
    // and running out of it is a failure.
    bool ExtractTo(int index, int fd, int64_t &budget, QString *error);

private:
    // Hands the entry's bytes to `sink` piece by piece; a false from it stops.
    bool Stream(int index, const std::function<bool(const char *, int64_t)> &sink, QString *error);
    zip *m_zip = nullptr;
    QList<TEntry> m_entries;
    FileIdentity::TFileIdentity m_identity;
};

// What the temporary file beside an archive being written adds to the
// archive's name (here and in the library): a name the program makes for a
// new archive leaves room for it.
constexpr char kTempNameTail[] = ".XXXXXX";
constexpr qsizetype kTempNameExtra = sizeof(kTempNameTail) - 1;

class TZipWriter {
public:
    TZipWriter() = default;
    ~TZipWriter();
    TZipWriter(const TZipWriter &) = delete;
    TZipWriter &operator=(const TZipWriter &) = delete;

    // Opens `path` for writing. With `truncate` the archive starts empty;
    // otherwise `path` must exist, its entries stay and AddBytes/AddFile
    // replace those of the same name (the new one goes last). Nothing
    // reaches `path` before Commit, which writes a temporary file beside it
    // and renames it over; an update is refused at Commit when `path` is no
    // longer the file it read (moved away, replaced or rewritten). With
    // `readBefore` (the archive as the caller read it earlier) the update
    // is refused already here when `path` is no longer that file.
    bool Open(const QString &path, bool truncate, QString *error, TLegacyNameDecoder decoder = {},
              const FileIdentity::TFileIdentity *readBefore = nullptr);
    // Names of entries added from now on are stored through `encoder`
    // without the UTF-8 flag, so that tools which ignore the flag read them;
    // a name it cannot hold is stored in UTF-8 with the flag.
    void SetLegacyNameEncoder(TLegacyNameEncoder encoder) { m_encoder = std::move(encoder); }
    // Deflate at level 6, DOS archive attribute, as the older program wrote.
    bool AddBytes(const QString &name, const QByteArray &bytes, QString *error);
    // The file is read at Commit.
    bool AddFile(const QString &name, const QString &file, QString *error);
    // Index of an existing entry whose name equals `name` once "\" is read
    // as "/": the one of the same letter case, else the first of another;
    // -1 when none.
    int FindNormalized(const QString &name) const;
    // `beforePlace`, when given, is asked right before an update replaces
    // the archive: false leaves the archive as it was (with no error).
    bool Commit(QString *error, const std::function<bool()> &beforePlace = {});
    void Discard();
    // The archive Commit left at the path, so that a later update can tell
    // it apart from whatever another program puts there.
    const FileIdentity::TFileIdentity &Written() const { return m_written; }

private:
    // FindNormalized, telling whether the name matched in its code-page reading.
    int Find(const QString &name, bool *byCodePage) const;
    QString Moved() const;
    QString NotWritten(int err) const;
    bool Place(const QString &name, zip_source *source, QString *error);
    bool CopyAside(const FileIdentity::TFileIdentity *readBefore, QString *error);
    void DropWork();
    zip *m_zip = nullptr;
    TLegacyNameDecoder m_decoder;
    TLegacyNameEncoder m_encoder;
    QString m_path;
    QString m_work; // the copy an update is made in, beside `m_path`
    FileIdentity::TFileIdentity m_source; // the file an update read, as it stood then
    FileIdentity::TFileIdentity m_written;
    QList<QByteArray> m_legacyUtf8; // legacy names libzip will take for UTF-8
};

// "\" read as "/": the older program stored Windows paths.
QString NormalizedEntryName(const QString &name);

} // namespace ZipArchive
