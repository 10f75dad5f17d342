#pragma once
// A full recording and its voice notes carry the recorder's measurement id
// in every block (at the same place in every variant), as the memory-card
// files of the exam do. Read from the first block alone, it tells whose
// recording a file is before the file is read any further.
#include "RawFileReads.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace RecordingIds {

// The id of the raw recording at `path` (open at `fd`), read through
// `reads`; none when the file does not begin as a recording.
std::optional<uint32_t> OfRaw(const QString &path, TRawFileReads &reads = TRawFileReads::Plain());
std::optional<uint32_t> OfRaw(int fd, TRawFileReads &reads = TRawFileReads::Plain());

// Whether the voice-note file open at `fd` holds the notes of the recording
// `recordingId` (its first block is a note of that id).
bool VoiceOf(int fd, uint32_t recordingId);

} // namespace RecordingIds
