#pragma once
// Copying an exam's full recording and voice notes from the memory card
// beside its card, byte for byte, in 256 KB chunks. Both copies land under
// temporary names and replace "<card>.raw" and "<card>.wav" together only
// when both are complete, so a failed or cancelled copy leaves neither a
// partial file nor a damaged earlier copy.
#include <QByteArray>
#include <QString>
#include <functional>

namespace RecordCopy {

constexpr qint64 ChunkSize = 262144;
constexpr int PathLabelWidth = 370;

struct THooks
{
    // A copy begins: the dialog shows its caption and both names.
    std::function<void(const QString &caption, const QString &source, const QString &destination)> Started;
    // Before each chunk: true stops the copy (result 2).
    std::function<bool()> Cancelled;
    // Before each chunk, 0..100.
    std::function<void(int percent)> Progress;
    // Once both copies are written, right before they take their names:
    // false abandons them (result 2), as a stop at the last moment does.
    std::function<bool()> Placing;
};

struct TResult
{
    int Result = 0; // 0 copied, 1 error, 2 cancelled
    QString ErrorText;
};

// The full recording, then (unless `voiceSource` is empty) the voice notes.
// `buffer` is the one chunk buffer (resized to ChunkSize when smaller).
TResult CopyRecord(const QString &rawSource, const QString &rawDestination, const QString &voiceSource,
                   const QString &voiceDestination, const THooks &hooks, QByteArray &buffer);

// A path made to fit `maxWidth`: characters from the 16th on are dropped
// until it fits, then "..." stands where they were; the first 15 characters
// and the end stay.
QString ShortenPath(const QString &path, const std::function<int(const QString &)> &width,
                    int maxWidth = PathLabelWidth);

} // namespace RecordCopy
