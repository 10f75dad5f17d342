/*
 * Converts between the card's label text and a fixed-size list of named sample positions, and
 * edits that list. Positions and names sit in two arrays under the same index, so every insertion
 * or removal shifts both together. Parse replaces the whole list and Text writes it back in list
 * order.
 */
#include "PrintLabels.h"

#include "Common/CodePage.h"
#include "Common/Words.h"

#include <QStringList>

namespace FullEcg {

namespace {

// Must stay in lower case, because ParseLine lowers the word it has read before comparing.
const char kKey[] = "raw_sample_label";

// One line of the label text; false when it is not a usable label line.
bool ParseLine(const QByteArray &line, int64_t &position, QString &name)
{
    TWords words(2);
    words.SetText(line);
    // Each GetWord call moves on to the next word, so the order of these tests is the order of the
    // line's parts.
    if (words.GetWord().toLower() != kKey || words.GetWord() != ",")
        return false;
    bool ok = false;
    // A negative position starts with the "-" word and fails here too.
    position = words.GetWord().toLongLong(&ok);
    if (!ok || words.GetWord() != ",")
        return false;
    // The name is the rest of the line: commas and all.
    name = CodePage::FromCp1251(words.GetRest()).trimmed();
    return !name.isEmpty();
}

} // namespace

void TPrintLabels::Parse(const QString &labelsText)
{
    PrintLabelCount = 0;
    // The card keeps its texts in code page 1251; the tokenizer reads those bytes.
    const QByteArray bytes = CodePage::ToCp1251(labelsText);
    for (const QByteArray &raw : bytes.split('\n')) {
        if (PrintLabelCount >= kMaxPrintLabels)
            break;
        QByteArray line = raw;
        while (line.endsWith('\r'))
            line.chop(1);
        int64_t position = 0;
        QString name;
        if (!ParseLine(line, position, name))
            continue;
        PrintLabelPositions[size_t(PrintLabelCount)] = position;
        PrintLabelNames[size_t(PrintLabelCount)] = name;
        ++PrintLabelCount;
    }
}

QString TPrintLabels::Text() const
{
    QString text;
    for (int i = 0; i < PrintLabelCount; ++i)
        text += QLatin1String(kKey) + QStringLiteral(", ") + QString::number(PrintLabelPositions[size_t(i)]) +
                QStringLiteral(", ") + PrintLabelNames[size_t(i)] + QStringLiteral("\r\n");
    return text;
}

bool TPrintLabels::Add(int64_t position, const QString &name)
{
    if (PrintLabelCount >= kMaxPrintLabels)
        return false;
    int at = 0;
    // Stops at the first larger position: adding 200 to 100, 200, 300 gives index 2, after the
    // equal one. Parse does not sort, so the result is in ascending order only if the list already
    // was.
    while (at < PrintLabelCount && PrintLabelPositions[size_t(at)] <= position)
        ++at;
    // Runs from the end down, so no entry is overwritten before it has been copied.
    for (int i = PrintLabelCount; i > at; --i) {
        PrintLabelPositions[size_t(i)] = PrintLabelPositions[size_t(i - 1)];
        PrintLabelNames[size_t(i)] = PrintLabelNames[size_t(i - 1)];
    }
    PrintLabelPositions[size_t(at)] = position;
    PrintLabelNames[size_t(at)] = name;
    ++PrintLabelCount;
    return true;
}

bool TPrintLabels::Rename(int index, const QString &name)
{
    if (index < 0 || index >= PrintLabelCount)
        return false;
    PrintLabelNames[size_t(index)] = name;
    return true;
}

bool TPrintLabels::Delete(int index)
{
    if (index < 0 || index >= PrintLabelCount)
        return false;
    for (int i = index; i + 1 < PrintLabelCount; ++i) {
        PrintLabelPositions[size_t(i)] = PrintLabelPositions[size_t(i + 1)];
        PrintLabelNames[size_t(i)] = PrintLabelNames[size_t(i + 1)];
    }
    --PrintLabelCount;
    // The slot just freed still holds a copy of the last name, so it is emptied.
    PrintLabelNames[size_t(PrintLabelCount)].clear();
    return true;
}

// Looks at every label, as the list may be unsorted. The strict comparison keeps the earlier of
// equals: for labels at 100 and 200, sample 150 gives index 0.
int TPrintLabels::Nearest(int64_t sample) const
{
    int best = -1;
    int64_t bestDistance = 0;
    for (int i = 0; i < PrintLabelCount; ++i) {
        const int64_t d = PrintLabelPositions[size_t(i)] > sample ? PrintLabelPositions[size_t(i)] - sample
                                                                   : sample - PrintLabelPositions[size_t(i)];
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace FullEcg
