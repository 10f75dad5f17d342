/*
 * Builds a ZIP archive whose card entry declares a false uncompressed size. Write lets libzip
 * produce a correct archive with an info text and the deflated card, then reads the closed file
 * back, patches the size with Patch and stores it again. The compressed data and checksum stay as
 * libzip wrote them.
 */
#include "LyingZip.h"

#include "Common/MailArchive.h"
#include "TestFiles.h"

#include <QFile>

#include <zip.h>

namespace LyingZip {

namespace {

void PutLe32(QByteArray &bytes, qsizetype at, uint32_t value)
{
    // Lowest byte first: 0x12345678 becomes 78 56 34 12.
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = char((value >> (8 * k)) & 0xFF);
}

// Every header of signature `sig` whose name is the card's gets the size.
void Patch(QByteArray &bytes, const QByteArray &sig, int sizeOffset, int nameLenOffset, int headerLen,
           uint32_t declared)
{
    for (qsizetype at = bytes.indexOf(sig); at >= 0; at = bytes.indexOf(sig, at + 4)) {
        const int nameLen = uchar(bytes[at + nameLenOffset]) | uchar(bytes[at + nameLenOffset + 1]) << 8;
        // The name check leaves Info.txt alone and skips chance matches of the signature inside
        // compressed data.
        if (bytes.mid(at + headerLen, nameLen) == "DataFiles/c.dat")
            PutLe32(bytes, at + sizeOffset, declared);
    }
}

} // namespace

bool Write(const QString &path, const QByteArray &content, uint32_t declaredSize)
{
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z)
        return false;
    const QByteArray info = MailArchive::InfoText(QStringLiteral("ЭКГ"), QStringLiteral("c.dat"), QString());
    zip_file_add(z, "Info.txt", zip_source_buffer(z, info.constData(), zip_uint64_t(info.size()), 0), 0);
    const zip_int64_t card =
        zip_file_add(z, "DataFiles/c.dat", zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0), 0);
    // libzip reads the source buffers while closing, so info and content must live until then.
    if (card < 0 || zip_set_file_compression(z, zip_uint64_t(card), ZIP_CM_DEFLATE, 9) != 0 || zip_close(z) != 0)
        return false;
    QByteArray bytes = TestFiles::ReadBytes(path);
    // The size is stored twice, in the local header and in the central directory, at different
    // offsets; both copies must agree.
    Patch(bytes, QByteArray("PK\x03\x04", 4), 22, 26, 30, declaredSize);
    Patch(bytes, QByteArray("PK\x01\x02", 4), 24, 28, 46, declaredSize);
    return TestFiles::WriteBytes(path, bytes);
}

} // namespace LyingZip
