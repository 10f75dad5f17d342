#pragma once
// An XML ECG card as another program writes one: the document laid out its own
// way (no indentation, Base64 wrapped at 76 columns, lower-case CRCs) and a
// main stream whose header holds what this program would repair, normalise or
// derive differently on loading: ST thresholds and points out of their
// ranges, a stored day/night period past the recording's end, text fields
// that fill their whole width, blank-padded numbers, non-zero reserved bytes,
// another device tag and per-minute ST levels that the averaged complexes do
// not give; and a conclusion of its own.
#include <QString>

namespace ForeignXmlCard {

// Rewrites the XML card at `source` (made by this program) to `target` in the
// other program's form; false when either file could not be handled.
bool Rewrite(const QString &source, const QString &target);

} // namespace ForeignXmlCard
