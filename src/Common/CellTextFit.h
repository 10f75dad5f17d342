#pragma once
// One rule for every painted table: a text that does not fit its cell keeps
// its start and shows a visible cut ("…") at its end. Centring a wider text
// would clip it at both ends, and a clipped start turns "−24,0" into "24,0" or
// "138" into "38".
#include <QFontMetrics>
#include <QRect>
#include <QString>

struct TCellTextFit {
    int Left = 0;  // x of the text's start
    QString Text;  // the whole text, or its start followed by "…"
};

// `preferredLeft` is where the cell's alignment puts the whole text. When the
// text then lies inside the cell it stays there; otherwise it starts
// `insetLeft` pixels into the cell and is cut to end `insetRight` pixels
// before the cell's right edge.
TCellTextFit FitCellText(const QFontMetrics &metrics, const QString &text, const QRect &cell, int preferredLeft,
                         int insetLeft, int insetRight);
