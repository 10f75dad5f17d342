#pragma once
// Print labels of the full-ECG viewer: named moments of the raw recording that
// the ECG report prints the ECG around. They live in the card's label text,
// one CR LF line "raw_sample_label, <sample>, <name>" each, and nowhere else;
// the list keeps at most 64 of them in the order the lines give.
#include <QString>

#include <array>
#include <cstdint>

namespace FullEcg {

constexpr int kMaxPrintLabels = 64;

struct TPrintLabels
{
    int PrintLabelCount = 0;
    std::array<int64_t, kMaxPrintLabels> PrintLabelPositions{};
    std::array<QString, kMaxPrintLabels> PrintLabelNames;

    // Lines that are not print-label lines, or whose name is empty, are
    // skipped without a word; lines past the 64th label are ignored.
    void Parse(const QString &labelsText);
    // The whole label text: nothing but the labels' lines.
    QString Text() const;

    // After every label of an equal position; false when the list is full.
    bool Add(int64_t position, const QString &name);
    bool Rename(int index, const QString &name);
    bool Delete(int index);
    void Clear() { PrintLabelCount = 0; }
    // The label nearest to `sample` (the first of equals), -1 when there is none.
    int Nearest(int64_t sample) const;
};

} // namespace FullEcg
