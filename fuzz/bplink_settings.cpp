// The newer recorder's parameter replies as the wizard shows them: any bytes
// for any parameter become display lines of a 28-line list, and a clock
// value read back and written again gives the same bytes when it was valid;
// any clock value has its text.
#include "bplink/Rt22mParamsUnit.h"

#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t id = data[0];
    const QByteArray value(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QStringList list;
    Rt22mParams::PutParamLines(list, id, value);
    if (list.size() != 28)
        std::abort();
    // Whatever the recorder's clock holds is shown field by field.
    static const QRegularExpression clockText(QStringLiteral("^\\d{4,5}-\\d\\d\\d?-\\d\\d\\d?, \\d\\d\\d?:\\d\\d\\d?:\\d\\d\\d?$"));
    if (!clockText.match(TRt22mClock::FromValue(value).Text()).hasMatch())
        std::abort();
    const QDateTime when = Rt22mParams::ClockFromValue(value);
    if (when.isValid() && value.size() >= 7 && when.date().year() > 0 &&
        Rt22mParams::ClockValue(when).left(7) != value.left(7))
        std::abort();
    Rt22mParams::TextFromBlock(value);
    return 0;
}
