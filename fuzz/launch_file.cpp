// The host's launch file: the entries read, written back and read again must
// be the same, and the checks must hold on whatever the entries say.
#include "shell/HostLaunchUnit.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TLaunchContext first;
    first.SetText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    TLaunchContext second;
    second.SetText(first.Text());
    if (second.Entries() != first.Entries()) {
        fprintf(stderr, "entries differ after a round trip; written:\n%s\n", first.Text().constData());
        abort();
    }
    first.Check();
    (void)first.GetWorkingFileName(QString());
    first.SetResultFailed(first.CheckMessage());
    (void)first.Text();
    return 0;
}
