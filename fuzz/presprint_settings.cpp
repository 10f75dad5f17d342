// The two saved print settings of the blood-pressure report, as the settings
// file hands them over: any text reads as a mask and six row sets, and what
// is written back reads as the same again.
#include "bpprint/PresPrintSections.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\n');
    const QString main = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString corr = split < 0 ? QString() : QString::fromUtf8(bytes.mid(split + 1));
    const int mask = ParsePresPrintMainConfig(main);
    const std::array<int, 6> rows = ParsePresPrintCorrConfig(corr);
    if (ParsePresPrintMainConfig(QString::number(mask)) != mask ||
        ParsePresPrintCorrConfig(FormatPresPrintCorrConfig(rows)) != rows) {
        std::fprintf(stderr, "settings do not read back\n");
        std::abort();
    }
    return 0;
}
