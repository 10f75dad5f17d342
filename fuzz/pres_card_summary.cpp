// The blood-pressure card probe the main window and the card chooser run on
// every file of a folder: any bytes give a yes or no, never a crash, and a
// card it accepts reads the same the second time.
#include "bpdata/PresCardSummary.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TPresCardSummary first;
    if (!ParsePresCardSummary(bytes, &first))
        return 0;
    TPresCardSummary second;
    if (!ParsePresCardSummary(bytes, &second) || second.PatientName != first.PatientName
        || second.ExamDate != first.ExamDate || second.ExamTime != first.ExamTime) {
        fprintf(stderr, "summary differs between two reads\n");
        abort();
    }
    return 0;
}
