#pragma once
// At the program's start: what a program that ended without its own end (a
// crash, a kill, a logout) left of its files is swept, off the window's
// thread (its files may lie on a share that does not answer), and the user
// is told of each save that was cut off and how it was put right.
#include <QString>
#include <QStringList>

class QWidget;

namespace LeftAtStart {

// Starts the sweep; its box comes over `window` once it is done (none when
// nothing was found).
void Sweep(QWidget *window);

// The box's text for the sweep's texts (empty: no box).
QString BoxText(const QStringList &texts);

} // namespace LeftAtStart
