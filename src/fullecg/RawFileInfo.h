// The text of the raw-file information window, built apart from the window so
// that it can be checked line by line.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class TRawData;

namespace RawFileInfo {

// One line of the text: a label in regular type followed by a value in bold.
struct TLine
{
    QString Label;
    QString Value;
};

// "[Dд ]hh:mm:ss.mmm"; a rate of 0 or less gives a zero duration.
QString FormatDuration(int64_t count, int32_t rate);

// The lines the window shows; the start hour and minute give the time of day
// of the battery minutes.
std::vector<TLine> Build(const TRawData &raw, int startHour, int startMinute);

} // namespace RawFileInfo
