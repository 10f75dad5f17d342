#pragma once
// Archives laid out byte for byte as the archivers that send cards write
// them (header versions, flags, name bytes and extra fields; data stored,
// times fixed), so tests need none of those tools installed.
#include <QByteArray>
#include <QList>
#include <QString>

namespace ToolZip {

enum class TTool {
    PythonZipfile,  // UTF-8 names with the UTF-8 flag
    DebianZip,      // Info-ZIP 3.0 on Linux: UTF-8 names without the flag, UT and ux fields
    DebianZipZip64, // the same with -fz: Zip64 fields everywhere, Zip64 end records
    SevenZip,       // p7zip: UTF-8 names with the flag, NTFS times field
    OemNoFlag,      // older Windows programs: code page 866, no flag, no field
    OemUnicodePath, // Info-ZIP on Windows: code page 866 plus the Unicode Path field (0x7075)
};

struct TFile {
    QString Name; // "/" separated; a name ending in "/" is a folder entry
    QByteArray Data;
};

QByteArray Build(TTool tool, const QList<TFile> &files);
const char *ToolName(TTool tool);

} // namespace ToolZip
