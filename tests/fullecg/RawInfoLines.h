#pragma once
// Reading the raw-file information window's lines by their label.
#include "fullecg/RawFileInfo.h"

#include <QString>

#include <vector>

// The value of the first line whose label starts with `label`.
inline QString ValueOf(const std::vector<RawFileInfo::TLine> &lines, const QString &label)
{
    for (const auto &l : lines)
        if (l.Label.startsWith(label))
            return l.Value;
    return QStringLiteral("<missing>");
}
