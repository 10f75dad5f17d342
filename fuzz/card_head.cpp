// The card chooser's look at a file's first bytes, run on every file of a
// folder: any bytes give an answer, never a crash or a scan past the bytes,
// and taking them in two pieces (as they come from a share) answers as
// taking them at once does.
#include "bplink/CardHeadScan.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses where the bytes are cut.
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype cut = bytes.isEmpty() ? 0 : qsizetype(data[0]) % (bytes.size() + 1);

    CardHeadScan::TState whole;
    const CardHeadScan::TKind atOnce = CardHeadScan::Scan(bytes, true, whole);

    CardHeadScan::TState pieces;
    CardHeadScan::TKind inPieces = CardHeadScan::Scan(bytes.first(cut), false, pieces);
    if (pieces.Pos > cut) {
        fprintf(stderr, "the scan stands past the bytes it had\n");
        abort();
    }
    if (inPieces == CardHeadScan::TKind::NeedMore)
        inPieces = CardHeadScan::Scan(bytes, true, pieces);
    if (atOnce == CardHeadScan::TKind::NeedMore || inPieces != atOnce) {
        fprintf(stderr, "pieces answer %d, the whole %d\n", int(inPieces), int(atOnce));
        abort();
    }
    return 0;
}
