// The list of the program's own files, read at every start from the user's
// settings folder (whatever a crash, another version or another hand left
// there): a list read is written back as it was read, and read again gives
// the same list.
#include "platform/OwnFiles.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OwnFiles::TList first;
    if (!OwnFiles::Parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), first))
        return 0;
    const QByteArray written = OwnFiles::Format(first);
    OwnFiles::TList second;
    if (!OwnFiles::Parse(written, second) || !(second == first)) {
        fprintf(stderr, "the list differs after a round trip; written:\n%s\n", written.constData());
        abort();
    }
    if (OwnFiles::Format(second) != written)
        abort();
    return 0;
}
