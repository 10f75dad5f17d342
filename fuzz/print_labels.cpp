// Print labels in a card's label text: any bytes as the text (code page 1251,
// as the card keeps it); the labels read must be written back and read again
// unchanged, never more than 64, each with a name and a position not below 0.
#include "fullecg/PrintLabels.h"

#include "Common/CodePage.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = CodePage::FromCp1251(reinterpret_cast<const char *>(data), qsizetype(size));
    FullEcg::TPrintLabels labels;
    labels.Parse(text);
    if (labels.PrintLabelCount < 0 || labels.PrintLabelCount > FullEcg::kMaxPrintLabels)
        __builtin_trap();
    for (int i = 0; i < labels.PrintLabelCount; ++i)
        if (labels.PrintLabelPositions[size_t(i)] < 0 || labels.PrintLabelNames[size_t(i)].isEmpty())
            __builtin_trap();
    FullEcg::TPrintLabels again;
    again.Parse(labels.Text());
    if (again.PrintLabelCount != labels.PrintLabelCount || again.Text() != labels.Text())
        __builtin_trap();
    for (int i = 0; i < labels.PrintLabelCount; ++i)
        if (again.PrintLabelNames[size_t(i)] != labels.PrintLabelNames[size_t(i)] ||
            again.PrintLabelPositions[size_t(i)] != labels.PrintLabelPositions[size_t(i)])
            __builtin_trap();
    return 0;
}
