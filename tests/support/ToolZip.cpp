/*
 * Builds small ZIP archives in memory, imitating the headers of particular archivers. Each file is
 * first turned into a record of the header values that differ between tools; one shared writer
 * then lays out the local headers with their data and gathers the central directory alongside. The
 * directory and the end records follow once all offsets are known. Sizes and offsets are held in
 * 32 bits even in the Zip64 layout, which changes the form of the archive and not its capacity.
 */
#include "ToolZip.h"

#include "Common/CodePage.h"
#include "Common/CrcUnit.h"

namespace ToolZip {

namespace {

// ZIP numbers are little-endian: 0x0314 is written as the bytes 14 03.
void Put16(QByteArray &b, quint32 v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void Put32(QByteArray &b, quint32 v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

void Put64(QByteArray &b, quint64 v)
{
    Put32(b, quint32(v & 0xFFFFFFFF));
    Put32(b, quint32(v >> 32));
}

// The stated length counts the body alone, without the four bytes of id and length in front of it.
QByteArray Field(quint16 id, const QByteArray &body)
{
    QByteArray f;
    Put16(f, id);
    Put16(f, quint32(body.size()));
    return f + body;
}

// One entry as the tool lays it out.
struct TRecord {
    QByteArray Name;
    QByteArray Data;
    quint16 MadeBy = 0;
    // The two headers keep separate versions because a folder written with -fz states 45 in its
    // local header and 10 in its central one.
    quint16 NeedLocal = 10;
    quint16 NeedCentral = 10;
    quint16 Flags = 0;
    quint32 External = 0;
    QByteArray LocalExtra, CentralExtra;
    bool Zip64 = false;
};

bool IsAscii(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

constexpr quint32 kTime = 0x6B20B688; // the UT fields' Unix time (2026-12-15)

TRecord Profile(TTool tool, const TFile &f)
{
    TRecord r;
    r.Data = f.Data;
    const bool folder = f.Name.endsWith(QLatin1Char('/'));
    switch (tool) {
    case TTool::PythonZipfile:
        r.Name = f.Name.toUtf8();
        r.MadeBy = 0x0314;
        r.NeedLocal = r.NeedCentral = 20;
        r.Flags = IsAscii(f.Name) ? 0 : 0x800;
        // In the entries marked as made on Unix the upper 16 bits hold the file mode and the low
        // byte the DOS attributes, where 0x10 marks a folder.
        r.External = folder ? 0x41FD0010 : 0x01800000;
        break;
    case TTool::DebianZip:
    case TTool::DebianZipZip64: {
        r.Name = f.Name.toUtf8();
        r.MadeBy = 0x031E;
        r.External = folder ? 0x41ED0010 : 0x81A40000;
        QByteArray ut, times, ux;
        ut.append(char(3));
        Put32(times, kTime);
        Put32(times, kTime);
        ux.append(char(1)).append(char(4));
        Put32(ux, 0);
        ux.append(char(4));
        Put32(ux, 0);
        r.LocalExtra = Field(0x5455, ut + times) + Field(0x7875, ux);
        // The flag byte 3 announces two times and the local field carries both, 1 + 8 = 9 bytes.
        // The central field keeps the same flag but only the first time, 5 bytes.
        r.CentralExtra = Field(0x5455, ut + times.left(4)) + Field(0x7875, ux);
        if (tool == TTool::DebianZipZip64) {
            // -fz marks every local header Zip64, folders too, but the
            // central record of a folder still needs only version 1.0.
            r.Zip64 = true;
            r.NeedLocal = 45;
            r.NeedCentral = folder ? 10 : 45;
        }
        break;
    }
    case TTool::SevenZip: {
        r.Name = f.Name.toUtf8();
        r.MadeBy = 0x033F;
        r.Flags = IsAscii(f.Name) ? 0 : 0x800;
        r.NeedLocal = r.NeedCentral = folder ? 20 : 10;
        r.External = folder ? 0x41ED8010 : 0x81A48020;
        // The NTFS field, with the modification time only, in the central
        // record alone.
        QByteArray ntfs;
        Put32(ntfs, 0);
        Put16(ntfs, 1);
        Put16(ntfs, 24);
        Put64(ntfs, 0x01DD8C45F1CF8132ull);
        Put64(ntfs, 0);
        Put64(ntfs, 0);
        r.CentralExtra = Field(0x000A, ntfs);
        break;
    }
    case TTool::OemNoFlag:
        r.Name = CodePage::ToCp866(f.Name);
        r.MadeBy = 0x0014;
        r.NeedLocal = r.NeedCentral = 20;
        r.External = folder ? 0x10 : 0x20;
        break;
    case TTool::OemUnicodePath: {
        r.Name = CodePage::ToCp866(f.Name);
        r.MadeBy = 0x001E;
        r.External = folder ? 0x10 : 0x20;
        if (!IsAscii(f.Name)) {
            QByteArray up;
            up.append(char(1));
            // The checksum is taken over the code page 866 name, the very bytes in the header, so
            // that a reader can tell whether the UTF-8 name still belongs to them.
            Put32(up, Crc32(r.Name));
            up += f.Name.toUtf8();
            r.LocalExtra = r.CentralExtra = Field(0x7075, up);
        }
        break;
    }
    }
    return r;
}

} // namespace

const char *ToolName(TTool tool)
{
    switch (tool) {
    case TTool::PythonZipfile: return "Python zipfile";
    case TTool::DebianZip: return "Debian zip";
    case TTool::DebianZipZip64: return "Debian zip -fz";
    case TTool::SevenZip: return "7z";
    case TTool::OemNoFlag: return "DOS code page, no flag";
    case TTool::OemUnicodePath: return "DOS code page with Unicode Path";
    }
    return "";
}

QByteArray Build(TTool tool, const QList<TFile> &files)
{
    QByteArray out, cd;
    bool zip64 = false;
    for (const TFile &f : files) {
        const TRecord r = Profile(tool, f);
        zip64 = zip64 || r.Zip64;
        const quint32 crc = r.Data.isEmpty() ? 0 : Crc32(r.Data);
        const quint32 size = quint32(r.Data.size());
        // Taken before anything of this entry is appended, because the central record must point
        // at the first byte of the local header.
        const quint32 offset = quint32(out.size());

        QByteArray localExtra = r.LocalExtra;
        QByteArray centralExtra = r.CentralExtra;
        if (r.Zip64) {
            QByteArray sizes;
            // The uncompressed size comes first, then the compressed one; they are equal because
            // the data is stored.
            Put64(sizes, size);
            Put64(sizes, size);
            localExtra += Field(0x0001, sizes);
            centralExtra += Field(0x0001, sizes.left(8)); // the uncompressed size only
        }
        Put32(out, 0x04034B50);
        Put16(out, r.NeedLocal);
        Put16(out, r.Flags);
        Put16(out, 0); // stored
        Put16(out, 0);
        // A DOS date with day 1, month 1 and year 0, which is 1 January 1980; the time before it
        // is midnight.
        Put16(out, 0x21);
        Put32(out, crc);
        Put32(out, r.Zip64 ? 0xFFFFFFFF : size);
        Put32(out, r.Zip64 ? 0xFFFFFFFF : size);
        Put16(out, quint32(r.Name.size()));
        Put16(out, quint32(localExtra.size()));
        out += r.Name + localExtra + r.Data;

        Put32(cd, 0x02014B50);
        Put16(cd, r.MadeBy);
        Put16(cd, r.NeedCentral);
        Put16(cd, r.Flags);
        Put16(cd, 0);
        Put16(cd, 0);
        Put16(cd, 0x21);
        Put32(cd, crc);
        // The compressed size stays real even for Zip64. Only the uncompressed size below is set
        // to all ones, which is why the central extra field holds a single number.
        Put32(cd, size);
        Put32(cd, r.Zip64 ? 0xFFFFFFFF : size);
        Put16(cd, quint32(r.Name.size()));
        Put16(cd, quint32(centralExtra.size()));
        Put16(cd, 0);
        Put16(cd, 0);
        Put16(cd, 0);
        Put32(cd, r.External);
        Put32(cd, offset);
        cd += r.Name + centralExtra;
    }
    const quint64 cdOffset = quint64(out.size());
    out += cd;
    if (zip64) {
        const quint64 record = quint64(out.size());
        Put32(out, 0x06064B50);
        // The record's length without its first 12 bytes: 2 + 2 + 4 + 4 and four numbers of 8
        // bytes make 44.
        Put64(out, 44);
        Put16(out, 0x031E);
        Put16(out, 45);
        Put32(out, 0);
        Put32(out, 0);
        Put64(out, quint64(files.size()));
        Put64(out, quint64(files.size()));
        Put64(out, quint64(cd.size()));
        Put64(out, cdOffset);
        Put32(out, 0x07064B50);
        Put32(out, 0);
        Put64(out, record);
        Put32(out, 1);
    }
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, quint32(files.size()));
    Put16(out, quint32(files.size()));
    Put32(out, quint32(cd.size()));
    // All ones here send the reader to the Zip64 record for the offset. An empty file list never
    // sets zip64, so the archive is then just this 22-byte end record.
    Put32(out, zip64 ? 0xFFFFFFFF : quint32(cdOffset));
    Put16(out, 0);
    return out;
}

} // namespace ToolZip
