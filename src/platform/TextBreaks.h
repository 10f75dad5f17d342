#pragma once
// Names a user reads as one (a file path, a port with its device) must not
// be split over two lines of a box: the user would copy or look for half of
// it. A box too narrow for such a name widens or breaks before it instead.
#include <QString>

#include <functional>

namespace TextBreaks {

// `text` with every line-break opportunity inside it taken away: a space
// becomes a no-break space, and a word joiner sits at each place the line
// breaker would otherwise split it ("/", "-", "_" and so on).
QString Unbreakable(QString text);

// `text` with a place to break between the letters of every word wider
// than `maxWidth` (as `width` measures it; a word runs between two places
// the line breaker takes, a name made unbreakable is one word): a file's
// name in a question goes on over the next line. A box never grows wider
// than its screen lets it; a word wider than that runs past its edge, and
// the box's height then leaves the lines below it out.
QString BreakWideWords(const QString &text, int maxWidth, const std::function<int(const QString &)> &width);

// `text` for display, each line that is a path (one that begins with "/",
// as the program puts a file on a line of its own) made unbreakable.
QString KeepPathLinesWhole(const QString &text);

// The same for a box whose lines hold at most `maxWidth` (as `width`
// measures a line): a path that fits stays whole on its line; a wider one
// goes on as many lines as it needs, broken after a "/" only; a single name
// wider than the box keeps its start and its end around a "…" in its
// middle. No line is wider than the box, so none is cut off. With
// `maxLines`, a path whose lines would make the text longer than that keeps
// its first and last lines around a "…" line (a single line cut in its
// middle where fewer are left), the longest path first. A path that a line
// names after its words ("Отсутствует рабочий файл (/…)", a path begun after
// a blank, a bracket or a quote, with two "/" at least) is fitted the same
// way when the path alone is wider than the box: the words stay on a line
// of their own above it, a closing bracket after its last line.
QString FitPathLines(const QString &text, int maxWidth, const std::function<int(const QString &)> &width,
                     int maxLines = 0);

} // namespace TextBreaks
