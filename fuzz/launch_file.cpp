// The host's launch file: what is written back must read as what was read
// (every key gives the same value), and writing that again changes nothing;
// the checks must hold on whatever the entries say.
#include "shell/HostLaunchUnit.h"

#include <cstdio>
#include <cstdlib>

namespace {

QString NameOf(const QString &entry)
{
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    return eq < 0 ? entry : entry.left(eq);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TLaunchContext first;
    first.SetText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QByteArray written = first.Text();
    TLaunchContext second;
    second.SetText(written);
    for (const QString &entry : first.Entries()) {
        const QString name = NameOf(entry);
        if (second.HasName(name) != first.HasName(name) || second.Value(name) != first.Value(name)) {
            fprintf(stderr, "entry %s differs after a round trip; written:\n%s\n", entry.toUtf8().constData(),
                    written.constData());
            abort();
        }
    }
    if (second.Text() != written)
        abort();
    first.Check();
    (void)first.GetWorkingFileName(QString());
    first.SetResultFailed(first.CheckMessage());
    (void)first.Text();
    return 0;
}
