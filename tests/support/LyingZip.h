#pragma once
// A mail card archive whose card entry declares another uncompressed size
// than its data really gives: the size patched in both the local and the
// central header, so that the listing stays consistent.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace LyingZip {

// "Info.txt" naming "c.dat", then "DataFiles/c.dat" holding `content`
// (deflated) but declaring `declaredSize` bytes.
bool Write(const QString &path, const QByteArray &content, uint32_t declaredSize);

} // namespace LyingZip
